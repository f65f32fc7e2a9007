// Timing function evaluation: Newton's method with a bisection fallback for cubic-bezier, floor arithmetic
// for steps().
#include "qz/css/TimingFunctions.h"

#include "jx/Easing.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

// Maps a progress t to an eased progress without keeping any state between calls.
// evaluateKeyframeTiming resolves keyword easings itself and hands the other known kinds to
// evaluateTiming, which picks cubicBezier or stepsTiming. The curve is given as x and y over a
// parameter s, so cubicBezier first solves x(s) = t and then returns y(s). Kinds without a case
// return t unchanged.
double cubicBezier(double x1, double y1, double x2, double y2, double t) {
    // The negated test also sends NaN to 0.
    if (!(t > 0.0)) return 0.0;
    if (t >= 1.0) return 1.0;
    const double cx = 3.0 * x1, bx = 3.0 * (x2 - x1) - cx, ax = 1.0 - cx - bx;
    const double cy = 3.0 * y1, by = 3.0 * (y2 - y1) - cy, ay = 1.0 - cy - by;
    auto x = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
    auto dx = [&](double s) { return (3.0 * ax * s + 2.0 * bx) * s + cx; };
    auto y = [&](double s) { return ((ay * s + by) * s + cy) * s; };
    constexpr double kEpsilon = 1e-6;

    double s = t;
    bool newtonStalled = false;
    for (int step = 0; step < 7; ++step) {
        const double error = x(s) - t;
        if (std::fabs(error) < kEpsilon) return y(s);
        const double slope = dx(s);
        // Dividing by a nearly flat slope would throw s far away, so the walk stops here and
        // bisection takes over.
        if (std::fabs(slope) < kEpsilon) {
            newtonStalled = true;
            break;
        }
        s -= error / slope;
    }
    if (!newtonStalled && std::fabs(x(s) - t) < kEpsilon) return y(s);

    // Bisection restarts from t: a Newton walk that left 0..1 says nothing about where the root lies.
    double lo = 0.0, hi = 1.0;
    s = t;
    for (int round = 0; round < 32; ++round) {
        const double xs = x(s);
        if (std::fabs(xs - t) < kEpsilon) return y(s);
        if (xs < t)
            lo = s;
        else
            hi = s;
        s = (lo + hi) * 0.5;
    }
    return y(s);
}

double stepsTiming(int32_t count, uint8_t position, double t) {
    const double n = count < 1 ? 1.0 : double(count);
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double f = std::floor(n * t);
    // With n = 4 and t = 0.3, f is 1: JumpStart gives 2/4, JumpEnd 1/4, JumpNone 1/3 and JumpBoth
    // 2/5.
    switch (position) {
    case JumpStart:
        return std::min(f + 1.0, n) / n;
    case JumpEnd:
        return t >= 1.0 ? 1.0 : f / n;
    case JumpNone:
        // A single step would divide by n - 1 = 0, so it holds 0 until t reaches 1.
        if (n < 2.0) return t >= 1.0 ? 1.0 : 0.0;
        return std::min(f, n - 1.0) / (n - 1.0);
    case JumpBoth:
        return std::min(f + 1.0, n + 1.0) / (n + 1.0);
    default:
        return t;
    }
}

double evaluateTiming(uint8_t kind, uint8_t position, int32_t count, double x1, double y1, double x2,
                      double y2, double t) {
    switch (kind) {
    case TimingCubicBezier:
        return cubicBezier(x1, y1, x2, y2, t);
    case TimingStepStart:
        return stepsTiming(1, JumpStart, t);
    case TimingStepEnd:
        return stepsTiming(1, JumpEnd, t);
    case TimingSteps:
        return stepsTiming(count, position, t);
    default:
        return t;
    }
}

double evaluateKeyframeTiming(uint8_t kind, uint32_t easing, uint8_t position, int32_t count, double x1,
                              double y1, double x2, double y2, double t) {
    // Keywords must be handled before the call below, since evaluateTiming has no case for them
    // and would return t.
    if (kind == TimingKeyword) return jx::easingFunction(jx::Easing(easing))(t);
    if (kind > TimingSteps) return t;
    return evaluateTiming(kind, position, count, x1, y1, x2, y2, t);
}

} // namespace qz::css
