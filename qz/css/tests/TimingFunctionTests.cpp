// Timing functions: cubic-bezier against points solved independently, steps() in every jump mode, and the
// two evaluation forms of transitions and keyframe animations.
#include "qz/css/TimingFunctions.h"

#include "jx/Easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz::css {
namespace {

struct Curve {
    double x1, y1, x2, y2;
    double x(double s) const { return bez(x1, x2, s); }
    double y(double s) const { return bez(y1, y2, s); }
    static double bez(double p1, double p2, double s) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    }
    // The parameter where x reaches `target` (x rises monotonically for x1, x2 in 0..1).
    double parameterOf(double target) const {
        double lo = 0, hi = 1;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (x(mid) < target ? lo : hi) = mid;
        }
        return lo;
    }
};

TEST(CubicBezier, EndsAndOutOfRangeInputsClamp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double t, expected;
    } cases[] = {{0.0, 0.0}, {-0.5, 0.0}, {nan, 0.0}, {1.0, 1.0}, {7.0, 1.0}};
    for (const Case& c : cases)
        EXPECT_EQ(cubicBezier(0.25, 0.1, 0.25, 1.0, c.t), c.expected) << c.t;
    EXPECT_NEAR(cubicBezier(0.42, 0.0, 0.58, 1.0, 0.5), 0.5, 1e-6);
}

TEST(CubicBezier, LandsOnTheCurveWithinTheSolverToleranceIncludingOvershootAndFlatSlopes) {
    const Curve curves[] = {
        {0.25, 0.1, 0.25, 1.0},     {0.42, 0.0, 1.0, 1.0}, {0.0, 0.0, 0.58, 1.0},
        {0.68, -0.55, 0.265, 1.55}, {0.0, 1.0, 1.0, 0.0}, // x'(s) vanishes at both ends
        {1.0, 0.0, 0.0, 1.0}, // x'(s) vanishes in the middle: Newton stalls and bisection takes over
        {0.5, 2.0, 0.5, -1.0},      {0.9, 0.1, 0.1, 0.9},
    };
    for (const Curve& c : curves) {
        for (int i = 1; i < 100; ++i) {
            const double t = i / 100.0;
            // Every parameter whose x is within 1e-6 of t is an acceptable answer: y must lie in their range.
            const double sLo = c.parameterOf(t - 1e-6), sHi = c.parameterOf(t + 1e-6);
            double yMin = c.y(sLo), yMax = yMin;
            for (int k = 1; k <= 64; ++k) {
                const double y = c.y(sLo + (sHi - sLo) * k / 64);
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
            const double got = cubicBezier(c.x1, c.y1, c.x2, c.y2, t);
            EXPECT_GE(got, yMin - 1e-9) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " t=" << t;
            EXPECT_LE(got, yMax + 1e-9) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " t=" << t;
        }
    }
}

TEST(StepsTiming, JumpModesCountsAndClamping) {
    struct Case {
        int32_t count;
        uint8_t position;
        double t, expected;
    } cases[] = {
        {1, JumpStart, 0.0, 1.0}, // step-start jumps at once
        {1, JumpEnd, 0.999, 0.0}, // step-end holds until the end
        {1, JumpEnd, 1.0, 1.0},     {4, JumpNone, 0.5, 2.0 / 3.0},
        {4, JumpNone, 1.0, 1.0},    {1, JumpNone, 0.5, 0.0},
        {1, JumpNone, 1.0, 1.0},    {0, JumpEnd, 0.5, 0.0}, // a count below 1 counts as 1
        {-3, JumpStart, 0.2, 1.0},  {3, JumpBoth, 0.0, 0.25},
        {3, JumpBoth, 1.0, 1.0},    {3, JumpBoth, 0.5, 0.5},
        {4, JumpStart, 0.3, 0.5},   {4, JumpEnd, 0.3, 0.25},
        {4, JumpEnd, 1.7, 1.0},     // t clamps to 1
        {4, JumpStart, -2.0, 0.25}, // t clamps to 0
        {4, 9, 0.3, 0.3},           // an unknown position passes t through
        {4, 9, 1.5, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(stepsTiming(c.count, c.position, c.t), c.expected)
            << c.count << " " << int(c.position) << " " << c.t;
}

TEST(TimingForms, TransitionFormLeavesKeywordsToTheManagerAndKeyframeFormAppliesThem) {
    const double t = 0.3;
    EXPECT_EQ(evaluateTiming(TimingKeyword, 0, 0, 0, 0, 0, 0, t), t);
    EXPECT_EQ(evaluateTiming(99, 0, 0, 0, 0, 0, 0, t), t);
    EXPECT_EQ(evaluateTiming(TimingCubicBezier, 0, 0, 0.42, 0, 0.58, 1, t), cubicBezier(0.42, 0, 0.58, 1, t));
    EXPECT_EQ(evaluateTiming(TimingStepStart, JumpEnd, 5, 0, 0, 0, 0, t), 1.0);
    EXPECT_EQ(evaluateTiming(TimingStepEnd, JumpStart, 5, 0, 0, 0, 0, t), 0.0);
    EXPECT_EQ(evaluateTiming(TimingSteps, JumpEnd, 5, 0, 0, 0, 0, t), stepsTiming(5, JumpEnd, t));

    const double quad = jx::easingFunction(jx::Easing::EaseInQuad)(t);
    EXPECT_NE(quad, t);
    EXPECT_EQ(evaluateKeyframeTiming(TimingKeyword, jx::Easing::EaseInQuad, 0, 0, 0, 0, 0, 0, t), quad);
    for (uint32_t identity : {uint32_t(jx::Easing::Default), uint32_t(jx::Easing::Linear), 44u, 200u})
        EXPECT_EQ(evaluateKeyframeTiming(TimingKeyword, identity, 0, 0, 0, 0, 0, 0, t), t) << identity;
    EXPECT_EQ(evaluateKeyframeTiming(TimingSteps, jx::Easing::EaseInQuad, JumpStart, 2, 0, 0, 0, 0, t), 0.5);
    EXPECT_EQ(evaluateKeyframeTiming(7, jx::Easing::EaseInQuad, 0, 0, 0, 0, 0, 0, t), t);
}

} // namespace
} // namespace qz::css
