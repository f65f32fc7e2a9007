// UTF-8 decoder, encoder and byte-index stepping used by text layout, editing and case mapping.
#include "jx/Utf8.h"

#include <cstdint>

namespace jx {

namespace utf8_detail {
// Decodes and encodes UTF-8 one code point at a time and moves byte indices by whole characters.
// The continuation-byte test here serves both the strict decoder and the two stepping functions.
// The decoder moves its cursor only on success, so the index form and the character count
// recognise a rejection by the unmoved cursor and step one byte themselves. The stepping functions
// look at continuation bytes alone and do not validate: over a truncated E4 B8 utf8Next moves two
// bytes, where the decoder rejects E4 and a walk moves one.
constexpr bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}
} // namespace utf8_detail

uint32_t decodeUtf8(const char*& cursor, const char* end) noexcept {
    using utf8_detail::isContinuation;
    const char* const start = cursor;
    if (start >= end) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(start);
    const auto* const limit = reinterpret_cast<const unsigned char*>(end);
    const uint32_t b0 = *p++;
    if (b0 < 0x80) {
        cursor = start + 1;
        return b0;
    }
    // Forms of two bytes and more all need b1, so a lead byte at the very end is rejected before
    // anything past it is read.
    if (isContinuation(static_cast<unsigned char>(b0)) || p >= limit) return kUtf8Error;
    const uint32_t b1 = *p++;
    if (!isContinuation(static_cast<unsigned char>(b1))) return kUtf8Error;
    if ((b0 & 0xE0) == 0xC0) {
        // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        const uint32_t cp = ((b0 & 0x1F) << 6) | (b1 & 0x3F);
        if (cp < 0x80) return kUtf8Error; // overlong (C0 and C1 leads)
        cursor = start + 2;
        return cp;
    }
    if (p >= limit) return kUtf8Error;
    const uint32_t b2 = *p++;
    if (!isContinuation(static_cast<unsigned char>(b2))) return kUtf8Error;
    if ((b0 & 0xF0) == 0xE0) {
        const uint32_t cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        // E0 80 80 would give 0 and ED A0 80 would give 0xD800, so both are refused.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return kUtf8Error; // overlong or surrogate
        cursor = start + 3;
        return cp;
    }
    // One- to three-byte leads have returned by now; the mask lets F0 to F7 through and refuses F8
    // to FF.
    if (p >= limit || (b0 & 0xF8) != 0xF0) return kUtf8Error;
    const uint32_t b3 = *p;
    if (!isContinuation(static_cast<unsigned char>(b3))) return kUtf8Error;
    const uint32_t cp = ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return kUtf8Error; // overlong or beyond Unicode
    cursor = start + 4;
    return cp;
}

uint32_t decodeUtf8At(const char* text, int32_t& index, int32_t length) noexcept {
    if (index < 0) {
        // Never read before the text; step towards it like a rejected byte.
        ++index;
        return kUtf8Error;
    }
    if (index >= length) {
        // Nothing left to decode, but the index still moves on: every call makes progress, so a walk
        // never stalls whatever bound its loop tests.
        if (index < INT32_MAX) ++index;
        return 0;
    }
    const char* cursor = text + index;
    const uint32_t codePoint = decodeUtf8(cursor, text + length);
    const auto consumed = static_cast<int32_t>(cursor - (text + index));
    // The index is below length here, so an unmoved cursor can only mean a rejected byte, not the
    // end.
    index += consumed > 0 ? consumed : 1;
    return codePoint;
}

int encodeUtf8(uint32_t codePoint, char* out) noexcept {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    // This has to come before the three-byte branch so that the replacement falls into it:
    // 0x110000 becomes 0xFFFF and is written as EF BF BF.
    if (codePoint > 0x10FFFF) codePoint = 0xFFFF;
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

int32_t utf8Length(const char* text, int32_t n) noexcept {
    if (text == nullptr || n <= 0) return 0;
    const char* cursor = text;
    const char* const end = text + n;
    int32_t count = 0;
    while (cursor < end && *cursor != '\0') {
        const char* const before = cursor;
        decodeUtf8(cursor, end);
        if (cursor == before) ++cursor; // a rejected byte counts as one character
        ++count;
    }
    return count;
}

void utf8Prev(const char* text, int32_t& index) noexcept {
    if (index <= 0) return;
    --index;
    // Up to three more bytes are crossed while the current one is a continuation: from index 2
    // behind C3 A9 the first step lands on A9, the second on C3.
    for (int stepped = 1; stepped < 4 && index > 0; ++stepped) {
        if (!utf8_detail::isContinuation(static_cast<unsigned char>(text[index]))) break;
        --index;
    }
}

void utf8Next(const char* text, int32_t& index, int32_t length) noexcept {
    if (index >= length) return;
    ++index;
    // The index > 0 test keeps a negative index from reading before the text; such an index just
    // moves up by one.
    for (int stepped = 1; stepped < 4 && index > 0 && index < length; ++stepped) {
        if (!utf8_detail::isContinuation(static_cast<unsigned char>(text[index]))) break;
        ++index;
    }
}

} // namespace jx
