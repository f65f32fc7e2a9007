// The POSIX side of the UTF-8/wide conversions, where wchar_t holds UTF-32. Invalid input is replaced
// by U+FFFD one maximal ill-formed subpart at a time, as the Windows converter does, so that code and
// tests behave the same on both sides.
#include "jx/Utf16Platform.h"
#include "jx/Utf8.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace jx::utf16_platform {

namespace utf16_posix_detail {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one character at `p` (p < end), advancing p over it, or over the maximal ill-formed subpart
// (at least one byte) answering U+FFFD.
uint32_t decodeReplacing(const unsigned char*& p, const unsigned char* end) noexcept {
    const uint32_t b0 = *p++;
    if (b0 < 0x80) return b0;
    int trail = 0;
    uint32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the first trail byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        trail = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        trail = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // overlong below
        else if (b0 == 0xED)
            high = 0x9F; // surrogates above
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        trail = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return kReplacement; // continuation byte, C0/C1 or F5..FF
    }
    for (int i = 0; i < trail; ++i) {
        if (p >= end || *p < low || *p > high)
            return kReplacement; // the bytes consumed so far form the ill-formed subpart
        cp = (cp << 6) | (*p++ & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

// Surrogates and values beyond Unicode cannot be stored in UTF-8 text: they become U+FFFD.
int encodeUtf8Replacing(uint32_t cp, char* out) noexcept {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    return encodeUtf8(cp, out);
}

} // namespace utf16_posix_detail

int utf8ToWideUnits(const char* utf8, int length, wchar_t* out, int capacity) noexcept {
    if (utf8 == nullptr || length == 0 || capacity < 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const bool countNul = length < 0;
    const auto* end = p + (countNul ? std::strlen(utf8) + 1 : static_cast<size_t>(length));
    int count = 0;
    while (p < end) {
        const uint32_t cp = utf16_posix_detail::decodeReplacing(p, end);
        if (capacity > 0) {
            if (count >= capacity) return 0;
            out[count] = static_cast<wchar_t>(cp);
        }
        ++count;
    }
    return count;
}

int wideToUtf8Bytes(const wchar_t* wide, int length, char* out, int capacity) noexcept {
    if (wide == nullptr || length == 0 || capacity < 0) return 0;
    const size_t units = length < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(length);
    int count = 0;
    for (size_t i = 0; i < units; ++i) {
        char encoded[4];
        const int n = utf16_posix_detail::encodeUtf8Replacing(static_cast<uint32_t>(wide[i]), encoded);
        if (count > INT_MAX - n) return 0;
        if (capacity > 0) {
            if (count + n > capacity) return 0;
            for (int k = 0; k < n; ++k)
                out[count + k] = encoded[k];
        }
        count += n;
    }
    return count;
}

} // namespace jx::utf16_platform
