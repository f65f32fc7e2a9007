// The two platform conversions behind jx/Utf16.h, with the contract of MultiByteToWideChar and
// WideCharToMultiByte (CP_UTF8, flags 0): invalid input becomes U+FFFD, a zero capacity asks for the
// needed count, a too-small buffer or a length beyond int range fails with 0.
#pragma once

namespace jx::utf16_platform {

// Wide units for `length` UTF-8 bytes (written when capacity > 0); 0 on failure.
int utf8ToWideUnits(const char* utf8, int length, wchar_t* out, int capacity) noexcept;
// UTF-8 bytes for `length` wide units, or for the NUL-terminated text including its NUL when length is
// -1 (written when capacity > 0); 0 on failure.
int wideToUtf8Bytes(const wchar_t* wide, int length, char* out, int capacity) noexcept;

} // namespace jx::utf16_platform
