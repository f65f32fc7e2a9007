// The solver's two-lane exp and junction power against the C library over the ranges the diodes use.
#include "audioplugins/valdora/CircuitMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace valdora::circuit_math;

TEST(CircuitMath, ExpMatchesTheLibraryToAFewUlp) {
    struct Case {
        double from;
        double to;
    };
    const Case ranges[] = {{-500.0, -20.0}, {-20.0, 20.0}, {-1e-3, 1e-3}, {16.0, 16.36}, {-1e-300, 1e-300}};
    for (const Case& r : ranges) {
        for (int i = 0; i <= 2000; i += 2) {
            const double x[2] = {r.from + (r.to - r.from) * i / 2001.0,
                                 r.from + (r.to - r.from) * (i + 1) / 2001.0};
            double y[2];
            exp2(x, y);
            for (int lane = 0; lane < 2; ++lane) {
                const double want = std::exp(x[lane]);
                ASSERT_NEAR(y[lane], want, 1e-15 * want) << "exp(" << x[lane] << ")";
            }
        }
    }
    const double exact[2] = {0.0, 1.0};
    double y[2];
    exp2(exact, y);
    EXPECT_EQ(y[0], 1.0);
    EXPECT_NEAR(y[1], std::numbers::e, 1e-15 * std::numbers::e);
}

TEST(CircuitMath, JunctionPowerMatchesTheLibraryToAFewUlp) {
    struct Case {
        double from;
        double to;
    };
    // 1 - v for the diode voltages below the capacitance's knee at 0.5: from 0.5 up, across powers of two
    // (where the rough value's polynomials meet) and up to the voltages of absurd input.
    const Case ranges[] = {{0.5, 2.0}, {0.999, 1.001}, {1.999, 2.001}, {2.0, 200.0}, {200.0, 1e6}, {1e6, 1e200}};
    for (const Case& r : ranges) {
        for (int i = 0; i <= 2000; i += 2) {
            const double x[2] = {r.from + (r.to - r.from) * i / 2001.0,
                                 r.from + (r.to - r.from) * (i + 1) / 2001.0};
            double c[2];
            double dc[2];
            junctionPower2(x, c, dc);
            for (int lane = 0; lane < 2; ++lane) {
                // In long double: -0.4 as a double is off by 2e-17, which at x = 1e200 moves the power by 1e-14.
                const auto wantC = static_cast<double>(std::pow(static_cast<long double>(x[lane]), -0.4L));
                const auto wantDc = static_cast<double>(0.4L * std::pow(static_cast<long double>(x[lane]), -1.4L));
                ASSERT_NEAR(c[lane], wantC, 2e-15 * wantC) << "c(" << x[lane] << ")";
                // Seven factors of x^-0.2 carry its rounding seven times over.
                ASSERT_NEAR(dc[lane], wantDc, 8e-15 * wantDc) << "dc(" << x[lane] << ")";
            }
        }
    }
    const double one[2] = {1.0, 1.0};
    double c[2];
    double dc[2];
    junctionPower2(one, c, dc);
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(dc[0], 0.4);
}

} // namespace
