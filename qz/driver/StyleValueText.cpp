#include "qz/driver/StyleValueText.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qz {

namespace {

// The shortest round-trip digits come from std::to_chars in exponent form; the fixed form is built from
// the same digits, padded with zeros, so a large integral value prints as 104385890000, not with the
// exact binary value's digits. The shorter form wins, fixed on a tie.
template <typename T>
std::string shortest(T value) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string exponentForm(text, result.ptr);
    const size_t e = exponentForm.find('e');
    if (e == std::string::npos) return exponentForm; // inf or nan
    const bool negative = exponentForm[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (exponentForm[i] != '.') digits += exponentForm[i];
    const int exponent = std::atoi(exponentForm.c_str() + e + 1);
    std::string fixed = negative ? "-" : "";
    if (exponent >= 0) {
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            fixed += digits + std::string(whole - digits.size(), '0');
        } else {
            fixed += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    } else {
        fixed += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    return exponentForm.size() < fixed.size() ? exponentForm : fixed;
}

} // namespace

std::string cssNumberText(float value) { return shortest(value); }

std::string cssNumberText(double value) { return shortest(value); }

std::string cssColorText(uint32_t color) {
    const unsigned r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF, a = color >> 24;
    char text[48];
    if (a == 255) std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    else std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.3f)", r, g, b, double(float(a) * (1.0f / 255.0f)));
    return text;
}

} // namespace qz
