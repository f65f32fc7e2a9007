// The ruler's step choices and the time label format.
#include "qz/widgets/RulerScale.h"

#include <cmath>
#include <cstdio>

namespace qz {

namespace {

constexpr double kTickDensity = 10.0;   // pixels per smallest tick step before rounding up to a power of 10
constexpr double kLabelDensity = 100.0; // pixels per label step before rounding up
// Largest millisecond count a 64-bit integer holds exactly enough to format.
constexpr double kMaxMillis = 9.2e18;

// Nearest whole number, ties to even, from exact operations only (the C library's rounding-mode
// functions do not agree across platforms).
double roundHalfEven(double x) {
    const double low = std::floor(x);
    const double fraction = x - low;
    if (fraction > 0.5) return low + 1.0;
    if (fraction < 0.5) return low;
    return std::fmod(low, 2.0) == 0.0 ? low : low + 1.0;
}

// 10^e, exact or correctly rounded for |e| <= 22 (where 10^|e| is exact) on every C library; some
// libraries' pow is an ulp off there, which moves labels that sit on a half millisecond.
double powerOfTen(double e) {
    constexpr double kExactLimit = 22.0;
    if (!(std::fabs(e) <= kExactLimit)) return std::pow(10.0, e);
    double p = 1.0;
    for (int i = 0; i < int(std::fabs(e)); ++i)
        p *= 10.0;
    return e < 0.0 ? 1.0 / p : p;
}

double powerOfTenAbove(double x) {
    return powerOfTen(std::floor(std::log10(x)) + 1.0);
}

RulerSteps makeSteps(double viewStart, double viewEnd, double origin, int32_t extent, double step) {
    RulerSteps s;
    s.step = step;
    s.viewStart = viewStart;
    s.span = viewEnd - viewStart;
    s.origin = origin;
    s.extent = double(extent < 1 ? 1 : extent);
    s.first = RulerSteps::firstIndex(viewStart, step);
    return s;
}

// Divides a step whose on-screen spacing is `spacing` by 5, 4 or 2 when that many fit.
double subdivide(double step, double spacing, double five, double four, double two, bool inclusive) {
    const auto fits = [&](double limit) { return inclusive ? spacing >= limit : spacing > limit; };
    if (fits(five)) return step / 5.0;
    if (fits(four)) return step / 4.0;
    if (fits(two)) return step / 2.0;
    return step;
}

} // namespace

RulerTickKind rulerKindOfIndex(double index) {
    double m = std::fmod(index, 10.0);
    if (m < 0.0) m += 10.0;
    if (m == 0.0) return RulerTickKind::Large;
    return m == 5.0 ? RulerTickKind::Medium : RulerTickKind::Small;
}

RulerTickKind rulerKindOfFrequency(double hz) {
    double m = std::fmod(std::floor(std::log10(hz)), 3.0);
    if (m < 0.0) m += 3.0;
    if (m == 0.0) return RulerTickKind::Large;
    return m == 1.0 ? RulerTickKind::Small : RulerTickKind::Medium;
}

double RulerSteps::firstIndex(double viewStart, double step) {
    const double whole = std::floor(std::fabs(viewStart) / step);
    return viewStart >= 0.0 ? whole : -whole - 1.0;
}

bool RulerSteps::valid() const {
    return std::isfinite(step) && step > 0.0 && std::isfinite(first) && std::isfinite(span) && span > 0.0;
}

RulerSteps rulerPixelSteps(double viewStart, double viewEnd, double origin, int32_t extent, double k) {
    const double n = double(extent < 1 ? 1 : extent);
    return makeSteps(viewStart, viewEnd, origin, extent,
                     powerOfTenAbove(kTickDensity * k * (viewEnd - viewStart) / n));
}

RulerSteps rulerTimeTickSteps(double viewStart, double viewEnd, double origin, int32_t extent, double k) {
    const RulerSteps coarse = rulerPixelSteps(viewStart, viewEnd, origin, extent, k);
    const double spacing = coarse.step * coarse.extent / coarse.span;
    const double d = kTickDensity * k;
    return makeSteps(viewStart, viewEnd, origin, extent,
                     subdivide(coarse.step, spacing, 5.0 * d, 4.0 * d, 2.0 * d, true));
}

RulerSteps rulerTimeLabelSteps(double viewStart, double viewEnd, double origin, int32_t extent, double k) {
    const double n = double(extent < 1 ? 1 : extent);
    const double f = kLabelDensity * k;
    const double span = viewEnd - viewStart;
    const double v = powerOfTenAbove(f * span / n);
    const double spacing = v * n / span;
    return makeSteps(viewStart, viewEnd, origin, extent,
                     subdivide(v, spacing, 5.0 * f, 4.0 * f, 2.0 * f, false));
}

size_t formatRulerTime(double value, double step, char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = '\0';
    const double h = roundHalfEven(std::fabs(value) / step) * step;
    const double millisF = roundHalfEven(1000.0 * h);
    if (!std::isfinite(millisF) || millisF > kMaxMillis) return 0;
    const int64_t millis = int64_t(millisF);
    const int64_t minutes = millis / 60000;
    const int64_t seconds = millis / 1000 - 60 * minutes;
    const char* sign = value < 0.0 && h != 0.0 ? "-" : "";
    const int written =
        std::snprintf(out, size, "%s%lld:%02lld.%03lld", sign, static_cast<long long>(minutes),
                      static_cast<long long>(seconds), static_cast<long long>(millis % 1000));
    if (written < 0) return 0;
    return size_t(written) < size ? size_t(written) : size - 1;
}

} // namespace qz
