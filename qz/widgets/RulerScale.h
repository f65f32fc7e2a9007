// The ruler's scale: where its ticks and time labels fall for a visible range, and how a time label
// reads. Pure arithmetic with bounded loops, so that extreme or non-finite views stay cheap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// The tick kinds, by index: large every tenth, medium halfway between, small otherwise.
enum class RulerTickKind : uint8_t { Small, Medium, Large };

// Floored modulo 10 of a tick index, for negative indexes too.
RulerTickKind rulerKindOfIndex(double index);

// A run of equally spaced marks along one axis: the mark j (0, 1, ...) has the value (first + j) × step
// and the index first + j. Its on-screen position is origin + (value - viewStart) × extent / span.
struct RulerSteps {
    double first = 0.0; // index of the first mark (a whole number)
    double step = 0.0;
    double viewStart = 0.0;
    double span = 0.0;
    double origin = 0.0;
    double extent = 1.0;

    // The first multiple of the step at or below the view start (one step further down for a negative
    // start), as an index.
    static double firstIndex(double viewStart, double step);
    double value(int64_t j) const { return (first + double(j)) * step; }
    double position(int64_t j) const { return origin + (value(j) - viewStart) * extent / span; }
    // Calls f(j, value, position) for j = 0, 1, ... while the position is finite and below
    // origin + extent, at most extent + 1 times.
    template <class F>
    void forEach(F&& f) const {
        const double end = origin + extent;
        const int64_t limit = int64_t(extent) + 1;
        for (int64_t j = 0; j < limit; ++j) {
            const double v = value(j);
            const double p = position(j);
            if (!(p < end) || p != p || v != v) return; // also stops at NaN
            f(j, v, p);
        }
    }
    bool valid() const;
};

// k is the DPI ratio (dpi / 96); extent the ruler's length in pixels (at least 1).
RulerSteps rulerPixelSteps(double viewStart, double viewEnd, double origin, int32_t extent, double k);
RulerSteps rulerTimeTickSteps(double viewStart, double viewEnd, double origin, int32_t extent, double k);
RulerSteps rulerTimeLabelSteps(double viewStart, double viewEnd, double origin, int32_t extent, double k);

// The label of a time value on a ruler whose labels are `step` seconds apart: "[-]M:SS.mmm" from
// round(1000 H) milliseconds, H = |value| rounded to whole steps. Answers the length written (at most
// size - 1, terminated), or 0 when H is not finite or its milliseconds exceed a 64-bit count.
size_t formatRulerTime(double value, double step, char* out, size_t size);

// Log-scale frequency marks: 10 Hz, 100 Hz, then doubling while not above `endHz`; at most `limit`.
// Calls f(frequency, kind): kind by floor(log10(f)) mod 3 (0 large, 1 small, 2 medium).
template <class F>
void forEachRulerLogFrequency(double endHz, int64_t limit, F&& f);

RulerTickKind rulerKindOfFrequency(double hz);

template <class F>
void forEachRulerLogFrequency(double endHz, int64_t limit, F&& f) {
    double hz = 10.0;
    for (int64_t j = 0; j < limit; ++j) {
        if (!(hz <= endHz) || hz - hz != 0.0) return; // stops at infinity and NaN
        f(hz, rulerKindOfFrequency(hz));
        hz = j == 0 ? 100.0 : hz * 2.0;
    }
}

} // namespace qz
