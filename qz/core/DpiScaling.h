// DPI scaling and CSS length helpers: toolkit sizes are written for 96 DPI and become device pixels through
// a widget's DPI ratio. Single values, pairs, edge insets, resource texts ("12", "12px", "1.5e1") and
// tagged values convert here; size constraints merge and clamp; DPI-dependent distances come from the UI
// context's defaults; values map onto logarithmic ranges. All are pure functions of their arguments, the
// defaults record aside.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

class Value;

// Integer values at or below this are unset (the value itself is the unset marker) and never scaled.
inline constexpr int32_t kUnsetSize = -5555;
// The unrestricted size constraint.
inline constexpr int32_t kUnrestrictedSize = 30000;
// The largest size of a preferred content size that nothing limits.
inline constexpr int32_t kUnboundedSize = 10000;

// Six values scaled one by one.
struct EdgeInsets {
    int32_t values[6] = {};
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// From 96 to a DPI. A ratio with equal members, or with a zero member, scales nothing.
struct DpiRatio {
    uint16_t from = 96;
    uint16_t to = 96;

    // From in the low half, to in the high half.
    uint32_t packed() const noexcept { return from | (uint32_t(to) << 16); }
    static DpiRatio unpack(uint32_t packed) noexcept {
        return {static_cast<uint16_t>(packed & 0xFFFF), static_cast<uint16_t>(packed >> 16)};
    }
    // The ratio of a scale factor: {96, round(scale × 96)}, halves away from zero.
    static DpiRatio fromScale(float scale) noexcept;
    bool isIdentity() const noexcept { return from == to || from == 0 || to == 0; }

    // (v × to + from / 2) / from in 64 bits, truncating, saturated to ±2147483647; unset values and 0 stay.
    int32_t scale(int32_t value) const noexcept;
    // The inverse: (v × from + to / 2) / to.
    int32_t unscale(int32_t value) const noexcept;
    // value × to / from for float lengths; 0, unset values (at or below -5555) and equal members keep it.
    float scaleFloat(float value) const noexcept {
        if (value == 0.0f || value <= float(kUnsetSize) || from == to || from == 0) return value;
        return value * float(to) / float(from);
    }
    // The same for double lengths.
    double scaleDouble(double value) const noexcept {
        if (value == 0.0 || value <= double(kUnsetSize) || from == to || from == 0) return value;
        return value * double(to) / double(from);
    }
    void scalePair(int32_t& a, int32_t& b) const noexcept {
        a = scale(a);
        b = scale(b);
    }
    static EdgeInsets scaleInsets(const EdgeInsets& insets, uint32_t packedRatio) noexcept;
    static void unscaleInsets(EdgeInsets& destination, const EdgeInsets& insets,
                              uint32_t packedRatio) noexcept;
};

// A number text optionally ending in "px" (already device pixels); other numbers are scaled by the ratio.
// A text that does not start like a number (optional '-', optional '.', a digit) gives the default.
int32_t parseCssLength(DpiRatio ratio, std::string_view text, int32_t defaultValue);
float parseCssNumber(DpiRatio ratio, std::string_view text, float defaultValue);
// Integers scale by the ratio, doubles scale and round half away from zero, strings parse as lengths;
// null and any other type give the default.
int32_t valueToPixels(DpiRatio ratio, const Value* value, int32_t defaultValue);
float valueToPixelsF(DpiRatio ratio, const Value* value, float defaultValue);

// Minimum, preferred and maximum width and height, and a flag word: the size constraints of a widget.
// The flag word tells on which available size the constraints depend (1 height, 2 width, 3 both).
struct PreferredSize {
    int32_t minWidth = 0;
    int32_t prefWidth = 0;
    int32_t maxWidth = kUnboundedSize;
    int32_t minHeight = 0;
    int32_t prefHeight = 0;
    int32_t maxHeight = kUnboundedSize;
    uint32_t dependency = 0;

    // Each value becomes the larger of the two; the flag words are or-ed.
    void merge(const PreferredSize& other) noexcept;
    friend bool operator==(const PreferredSize&, const PreferredSize&) = default;
};

// A value between a minimum and a maximum, either of which may be unset; a minimum of 30000 (an
// unrestricted available size) answers the maximum, or 30000 without one.
int32_t resolveSizeConstraint(int32_t minimum, int32_t value, int32_t maximum);

// The defaults' drag distance for an axis (0 x, 1 y; 0 for others) at a DPI, truncated.
int32_t dragThresholdForDpi(int32_t axis, int32_t dpi);
// The defaults' scroll step at a DPI, truncated.
int32_t scrollStepForDpi(int32_t dpi);

struct LogRange {
    double min = 0.0;
    double max = 0.0;
};
// min × 2^(log2(max / min) × t); min unless 0 < min < max.
double logRangeMap(const LogRange& range, double t);
// 1 / log2(max / min); 1 unless 0 < min < max.
double logRangeSlope(const LogRange& range);
// The inverse of logRangeMap with x clamped to the range; 0 unless 0 < min < max.
double logRangeUnmap(const LogRange& range, double x);

} // namespace qz
