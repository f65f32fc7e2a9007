// DPI scaling, CSS length parsing, size-constraint helpers and logarithmic ranges.
#include "qz/core/DpiScaling.h"

#include "qz/base/ThreadState.h"
#include "qz/base/Value.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

// Converts sizes written for 96 DPI to device pixels and back, from integers, floats, tagged
// values and texts. Integers in both directions share one rounding routine that swaps the ratio's
// members, while float paths multiply and divide without rounding. Texts are first checked for a
// numeric start, then cut down to their number, then scaled unless they end in px. Unset markers
// and 0 pass through unchanged, so a size can be scaled before anyone asks whether it was set. The
// drag and scroll distances read the current defaults at each call; the constraint and logarithmic
// helpers depend on their arguments alone.
constexpr int64_t kSaturate = 2147483647;

bool isUnscaled(int64_t value) {
    return value <= kUnsetSize || value == 0;
}

// Adds half the denominator and then truncates toward zero: 10 from 96 to 120 is (1200 + 48) / 96
// = 13. Negative halves therefore move toward zero: -3 from 96 to 144 is (-432 + 48) / 96 = -4,
// while 3 gives 5. The product is formed in 64 bits because it can exceed 32 before the division.
int32_t scaleBy(int32_t value, uint16_t numerator, uint16_t denominator) {
    if (isUnscaled(value) || numerator == denominator || numerator == 0 || denominator == 0) return value;
    const int64_t r = (int64_t(value) * numerator + denominator / 2) / denominator;
    if (r >= kSaturate) return static_cast<int32_t>(kSaturate);
    if (r < -kSaturate) return static_cast<int32_t>(-kSaturate);
    return static_cast<int32_t>(r);
}

// Whether a text starts like a number: an optional '-', an optional '.', then a digit.
bool looksNumeric(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '.') ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool isNumberCharacter(char c) {
    return c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || (c >= '0' && c <= '9');
}

// The leading number characters, at most 63, NUL-terminated in `out`.
void copyNumber(std::string_view text, char (&out)[64]) {
    // The C number parsers need a terminated string and a string_view has none, hence the copy.
    // For "12px" the copy stops at the p and holds "12".
    size_t n = 0;
    while (n < text.size() && n < 63 && isNumberCharacter(text[n])) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

bool endsInPx(std::string_view text) {
    return text.size() >= 2 && text.substr(text.size() - 2) == "px";
}

float scaleFloat(float value, DpiRatio ratio) {
    // The identity test also covers a zero member, so the division below never sees a zero `from`.
    if (value <= float(kUnsetSize) || value == 0.0f || ratio.isIdentity()) return value;
    return value * float(ratio.to) / float(ratio.from);
}

} // namespace

DpiRatio DpiRatio::fromScale(float scale) noexcept {
    // Unscaled is by far the most common case, and every layout step of a widget with children asks.
    if (scale == 1.0f) return {};
    // A scale of 1.25 gives {96, 120}. A scale that rounds to 0 DPI gives a zero member, which
    // makes the ratio an identity instead of shrinking sizes to nothing.
    const int32_t dpi = roundToInt32(double(scale) * 96.0);
    return {96, static_cast<uint16_t>(std::clamp(dpi, 0, 0xFFFF))};
}

int32_t DpiRatio::scale(int32_t value) const noexcept {
    return scaleBy(value, to, from);
}

int32_t DpiRatio::unscale(int32_t value) const noexcept {
    return scaleBy(value, from, to);
}

EdgeInsets DpiRatio::scaleInsets(const EdgeInsets& insets, uint32_t packedRatio) noexcept {
    const DpiRatio ratio = unpack(packedRatio);
    EdgeInsets out;
    for (int i = 0; i < 6; ++i)
        out.values[i] = ratio.scale(insets.values[i]);
    return out;
}

void DpiRatio::unscaleInsets(EdgeInsets& destination, const EdgeInsets& insets,
                             uint32_t packedRatio) noexcept {
    const DpiRatio ratio = unpack(packedRatio);
    // Each value is read before its own slot is written, so destination and insets may be the same
    // object.
    for (int i = 0; i < 6; ++i)
        destination.values[i] = ratio.unscale(insets.values[i]);
}

int32_t parseCssLength(DpiRatio ratio, std::string_view text, int32_t defaultValue) {
    if (!looksNumeric(text)) return defaultValue;
    char number[64];
    copyNumber(text, number);
    // Integer parsing stops at a point or exponent: "1.5e1" gives 1 here, and 15 in
    // parseCssNumber. strtoll pins huge numbers to its own limits, and the clamp then brings them
    // into 32 bits before the cast.
    const long long parsed = std::strtoll(number, nullptr, 10);
    const int32_t value = static_cast<int32_t>(std::clamp<long long>(parsed, -kSaturate - 1, kSaturate));
    return endsInPx(text) ? value : ratio.scale(value);
}

float parseCssNumber(DpiRatio ratio, std::string_view text, float defaultValue) {
    if (!looksNumeric(text)) return defaultValue;
    char number[64];
    copyNumber(text, number);
    const float value = std::strtof(number, nullptr);
    return endsInPx(text) ? value : scaleFloat(value, ratio);
}

int32_t valueToPixels(DpiRatio ratio, const Value* value, int32_t defaultValue) {
    if (!value) return defaultValue;
    switch (value->type()) {
    case Value::kInt:
        return ratio.scale(value->getInt());
    case Value::kDouble: {
        const double d = value->getDouble();
        // Doubles round once, after scaling, so they can differ from the integer case: at 96 to
        // 144, -3.0 becomes -4.5 and then -5, where the integer -3 gives -4.
        if (d <= kUnsetSize || d == 0.0 || ratio.isIdentity()) return roundToInt32(d);
        return roundToInt32(d * ratio.to / ratio.from);
    }
    case Value::kString: {
        // Kept in a local because the view passed on points into its characters.
        const jx::ImmutableString text = value->toString();
        return parseCssLength(ratio, std::string_view(text.data(), text.size()), defaultValue);
    }
    default:
        return defaultValue;
    }
}

float valueToPixelsF(DpiRatio ratio, const Value* value, float defaultValue) {
    if (!value) return defaultValue;
    switch (value->type()) {
    case Value::kInt:
    case Value::kDouble:
        // Integers keep their fraction here: 5 from 96 to 120 gives 6.25, where valueToPixels
        // gives 6.
        return scaleFloat(value->getFloat(), ratio);
    case Value::kString: {
        const jx::ImmutableString text = value->toString();
        return parseCssNumber(ratio, std::string_view(text.data(), text.size()), defaultValue);
    }
    default:
        return defaultValue;
    }
}

// When both sides have minimum <= preferred <= maximum, the merged values do too. Maxima also
// grow, so merging never tightens a limit.
void PreferredSize::merge(const PreferredSize& other) noexcept {
    minWidth = std::max(minWidth, other.minWidth);
    prefWidth = std::max(prefWidth, other.prefWidth);
    maxWidth = std::max(maxWidth, other.maxWidth);
    minHeight = std::max(minHeight, other.minHeight);
    prefHeight = std::max(prefHeight, other.prefHeight);
    maxHeight = std::max(maxHeight, other.maxHeight);
    dependency |= other.dependency;
}

int32_t resolveSizeConstraint(int32_t minimum, int32_t value, int32_t maximum) {
    const bool maxSet = maximum > kUnsetSize;
    // The maximum is applied after the minimum and wins when they conflict: minimum 100, value 50,
    // maximum 80 gives 100, then 80.
    if (value == kUnsetSize || value < minimum) value = minimum;
    if (maxSet && value > maximum) value = maximum;
    if (minimum == kUnrestrictedSize) return maxSet ? maximum : kUnrestrictedSize;
    return value;
}

int32_t dragThresholdForDpi(int32_t axis, int32_t dpi) {
    const UIDefaults& defaults = currentDefaults();
    // Multiplies before dividing so the fraction is lost once, at the end: a distance of 5 at 120
    // DPI is 600 / 96 = 6.
    if (axis == 0) return defaults.dragDistanceX * dpi / 96;
    if (axis == 1) return defaults.dragDistanceY * dpi / 96;
    return 0;
}

int32_t scrollStepForDpi(int32_t dpi) {
    return currentDefaults().scrollStep * dpi / 96;
}

namespace {
// Written so that a NaN bound fails the comparisons and the range counts as invalid, sending
// callers to their fallback value.
bool isLogRange(const LogRange& range) {
    return 0.0 < range.min && range.min < range.max;
}
} // namespace

// Equal steps of t multiply the result by equal factors: for 1 to 1024, t = 0.5 gives 2^(10 × 0.5)
// = 32. t is not clamped, so values outside 0 to 1 leave the range.
double logRangeMap(const LogRange& range, double t) {
    if (!isLogRange(range)) return range.min;
    return range.min * std::exp2(std::log2(range.max / range.min) * t);
}

// How far t moves when the mapped value doubles: 0.1 for a range from 1 to 1024.
double logRangeSlope(const LogRange& range) {
    if (!isLogRange(range)) return 1.0;
    return 1.0 / std::log2(range.max / range.min);
}

double logRangeUnmap(const LogRange& range, double x) {
    if (!isLogRange(range)) return 0.0;
    // Clamping first keeps zero and negative x away from the logarithm; they map to 0. For 1 to
    // 1024, x = 32 gives 5 / 10 = 0.5.
    return std::log2(std::clamp(x, range.min, range.max) / range.min) / std::log2(range.max / range.min);
}

} // namespace qz
