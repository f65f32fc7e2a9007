// CSS timing functions: cubic-bezier(), steps() with its jump modes, step-start and step-end, and the two
// forms transitions and keyframe animations evaluate them in. Plain functions without state.
#pragma once

#include <cstdint>

namespace qz::css {

// Timing kinds of a timing function record.
enum TimingKind : uint8_t {
    TimingKeyword = 0,
    TimingCubicBezier = 1,
    TimingStepStart = 2,
    TimingStepEnd = 3,
    TimingSteps = 4
};
// Jump positions of steps().
enum StepsPosition : uint8_t { JumpStart = 0, JumpEnd = 1, JumpNone = 2, JumpBoth = 3 };

// The curve through (0,0), (x1,y1), (x2,y2), (1,1) at input t: 0 for t <= 0 or NaN, 1 for t >= 1, else the
// y of the curve point whose x is within 1e-6 of t. No allocation, at most 39 evaluations of x.
double cubicBezier(double x1, double y1, double x2, double y2, double t);
// steps(count, position) at t (clamped to 0..1); a count below 1 counts as 1; an unknown position gives t.
double stepsTiming(int32_t count, uint8_t position, double t);
// The transitions' form: a keyword easing (kind 0) leaves t unchanged, the manager applies it.
double evaluateTiming(uint8_t kind, uint8_t position, int32_t count, double x1, double y1, double x2,
                      double y2, double t);
// The keyframe animations' form: kind 0 applies the keyword easing of jx::easingFunction(easing).
double evaluateKeyframeTiming(uint8_t kind, uint32_t easing, uint8_t position, int32_t count, double x1,
                              double y1, double x2, double y2, double t);

} // namespace qz::css
