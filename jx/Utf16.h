// UTF-8 <-> platform wide strings, used only at platform boundaries (file names, window texts, clipboard,
// fonts). Invalid input is replaced by U+FFFD, never rejected. On Windows wide strings are UTF-16 and the
// conversion is the system's; elsewhere wchar_t holds UTF-32 and our own converter behaves the same.
#pragma once

#include "jx/ImmutableString.h"

#include <string>
#include <string_view>

namespace jx {

// A new wide string; empty for an empty view or when conversion fails.
std::wstring utf8ToWide(std::string_view utf8);
// Fills `target`, reusing its storage. True on success (an empty view gives an empty string and true);
// on failure `target` is emptied and false is answered.
bool utf8ToWide(std::string_view utf8, std::wstring& target);
// A new string from a NUL-terminated wide text; the empty form for null, empty input or failure.
ImmutableString utf16ToUtf8(const wchar_t* wide);
// Sets `target` to the conversion (the empty form for null or empty input). False only when a
// non-empty input converted to nothing.
bool wideToImmutableString(const wchar_t* wide, ImmutableString& target);

} // namespace jx
