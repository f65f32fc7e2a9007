// Byte tests on block texts shared by the StyleEdit sources.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace qz::styleedit {

// The bullet that stands for every character of a password.
inline constexpr std::string_view kBullet = "\xE2\x80\xA2";

// Float to int, halves away from zero.
inline int32_t roundToInt(float v) {
    return int32_t(std::lround(v));
}

inline bool isLineBreakByte(char c) {
    return c == '\r' || c == '\n';
}

// Length of the line break that ends a block text (0, 1 or 2 bytes); a final NUL counts as one.
inline int32_t finalBreakLength(std::string_view text) {
    const size_t n = text.size();
    if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n') return 2;
    if (n >= 1 && (isLineBreakByte(text[n - 1]) || text[n - 1] == '\0')) return 1;
    return 0;
}

} // namespace qz::styleedit
