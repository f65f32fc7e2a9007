// The driver's command-line grammar and reply text helpers: tokens, named key=value arguments, numbers,
// buttons, modifier lists, key names, and the JSON string writer every reply that quotes text uses.
// Everything here reads text other processes wrote: no input makes it read outside the view it was given.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

class ByteBuffer;

// The next blank-separated token (blanks are space and tab); `rest` then starts right after it. Empty,
// with `rest` empty, when only blanks are left.
std::string_view nextToken(std::string_view& rest);

// The value of the first key=value pair whose key equals `name` ignoring ASCII case; a value may be
// quoted ("..." may hold blanks). Answers false when there is none, or when an earlier quoted value is
// never closed; the value may be empty (key=).
bool findNamedArgument(std::string_view rest, std::string_view name, std::string_view& value);

// A decimal number as the C runtime's atol reads it from the first 31 bytes of the token (sign, digits,
// then anything), saturated to the 32-bit range instead of overflowing; 0 without digits.
int32_t parseNumber(std::string_view token);
// A widget or viewport id hash as atol reads it from the first 31 bytes (blanks, sign, digits), kept to its
// low 32 bits as the ids are: unlike parseNumber, ids of 2^31 and above come through.
uint32_t parseIdHash(std::string_view token);
// A float as atof reads it from the first 31 bytes; values that are not finite give 0.
float parseFloat(std::string_view token);
// "left" 1, "middle" 2, "right" 3; anything else, and nothing, the left button.
int32_t parseButton(std::string_view token);
// Parts split at '+' or '|': ctrl 1, shift 2, alt 4, super/cmd/meta 8; unknown parts add nothing.
uint32_t parseModifiers(std::string_view token);
// The toolkit key code a key name gives; 0 when it names no key.
int32_t parseKeyName(std::string_view token);

// Appends the text as a quoted JSON string: '"' and '\' escaped, the control bytes as \b \f \n \r \t or
// \u00XX, every other byte (UTF-8 included) as it is.
void appendJsonString(ByteBuffer& out, std::string_view text);
// The same escaping without the quotes.
void appendJsonEscaped(ByteBuffer& out, std::string_view text);
// The longest prefix of `text` that fits `limit` bytes without splitting a UTF-8 sequence.
std::string_view cutAtUtf8Boundary(std::string_view text, size_t limit);

} // namespace qz
