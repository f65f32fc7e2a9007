// UTF-8 decoding, encoding and byte-index stepping. Every function reads only inside the range it is
// given and never fails: a rejected byte sequence yields kUtf8Error and walks advance over it by one byte.
#pragma once

#include <cstdint>

namespace jx {

// What the decoder answers for a rejected sequence (the same value as a valid U+FFFF).
inline constexpr uint32_t kUtf8Error = 0xFFFF;

// The code point at `cursor`, advancing it over its bytes; 0 at the end. Rejects overlong forms,
// surrogates, code points above U+10FFFF and truncated sequences: kUtf8Error, cursor unchanged.
uint32_t decodeUtf8(const char*& cursor, const char* end) noexcept;
// Decodes at text + index (end = text + length) and advances the index by the bytes consumed, or by 1
// when nothing was consumed (a rejected byte, or the end of the text, which answers 0).
uint32_t decodeUtf8At(const char* text, int32_t& index, int32_t length) noexcept;
// Writes 1 to 4 bytes into `out` (room for 4) and answers the count. Code points above U+10FFFF become
// U+FFFF (3 bytes); surrogate code points are encoded like any other 3-byte value.
int encodeUtf8(uint32_t codePoint, char* out) noexcept;
// Code points in the first n bytes (0 for n <= 0), each rejected byte counting one; stops at a NUL.
int32_t utf8Length(const char* text, int32_t n) noexcept;
// Steps `index` back over one character (at most 4 bytes); nothing at index <= 0.
void utf8Prev(const char* text, int32_t& index) noexcept;
// Steps `index` forward over one character (at most 4 bytes), never past `length`.
void utf8Next(const char* text, int32_t& index, int32_t length) noexcept;

} // namespace jx
