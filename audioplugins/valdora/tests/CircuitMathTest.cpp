// The solver's two-lane exp and junction power, and their four-lane twins where the processor runs them,
// against the C library over the ranges the diodes use.
#include "audioplugins/valdora/CircuitMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace valdora::circuit_math;

// Each width's functions, as pointers: the four-lane ones only where the processor runs them.
struct Width {
    const char* name;
    int lanes;
    void (*exp)(const double*, double*);
    void (*junctionPower)(const double*, double*, double*);
};

std::vector<Width> widths() {
    std::vector<Width> w = {{"two lanes", 2, &exp2, &junctionPower2}};
#if defined(__x86_64__)
    if (hasFourLanes()) w.push_back({"four lanes", 4, &exp4, &junctionPower4});
#endif
    return w;
}

struct Range {
    double from;
    double to;
};

// Hands `check` the 2001 points spread evenly over the range, `lanes` at a time; stops at the first fatal
// failure, as an assertion in the loop itself would.
template <class Check>
void forEachBatch(const Range& r, int lanes, Check check) {
    for (int i = 0; i <= 2000 && !::testing::Test::HasFatalFailure(); i += lanes) {
        double x[4];
        for (int lane = 0; lane < lanes; ++lane)
            x[lane] = r.from + (r.to - r.from) * (i + lane) / 2001.0;
        check(x);
    }
}

TEST(CircuitMath, ExpMatchesTheLibraryToAFewUlp) {
    const Range ranges[] = {{-500.0, -20.0}, {-20.0, 20.0}, {-1e-3, 1e-3}, {16.0, 16.36}, {-1e-300, 1e-300}};
    for (const Width& width : widths()) {
        for (const Range& r : ranges) {
            forEachBatch(r, width.lanes, [&](const double* x) {
                double y[4];
                width.exp(x, y);
                for (int lane = 0; lane < width.lanes; ++lane) {
                    const double want = std::exp(x[lane]);
                    ASSERT_NEAR(y[lane], want, 1e-15 * want) << width.name << ": exp(" << x[lane] << ")";
                }
            });
        }
        if (HasFatalFailure()) return;
        const double exact[4] = {0.0, 1.0, 0.0, 1.0};
        double y[4];
        width.exp(exact, y);
        EXPECT_EQ(y[0], 1.0) << width.name;
        EXPECT_NEAR(y[1], std::numbers::e, 1e-15 * std::numbers::e) << width.name;
    }
}

TEST(CircuitMath, JunctionPowerMatchesTheLibraryToAFewUlp) {
    // 1 - v for the diode voltages below the capacitance's knee at 0.5: from 0.5 up, across powers of two
    // (where the rough value's polynomials meet) and up to the voltages of absurd input.
    const Range ranges[] = {{0.5, 2.0},   {0.999, 1.001}, {1.999, 2.001},
                            {2.0, 200.0}, {200.0, 1e6},   {1e6, 1e200}};
    for (const Width& width : widths()) {
        for (const Range& r : ranges) {
            forEachBatch(r, width.lanes, [&](const double* x) {
                double c[4];
                double dc[4];
                width.junctionPower(x, c, dc);
                for (int lane = 0; lane < width.lanes; ++lane) {
                    // In long double: -0.4 as a double is off by 2e-17, which at x = 1e200 moves the power by
                    // 1e-14.
                    const auto wantC =
                        static_cast<double>(std::pow(static_cast<long double>(x[lane]), -0.4L));
                    const auto wantDc =
                        static_cast<double>(0.4L * std::pow(static_cast<long double>(x[lane]), -1.4L));
                    ASSERT_NEAR(c[lane], wantC, 2e-15 * wantC) << width.name << ": c(" << x[lane] << ")";
                    // Seven factors of x^-0.2 carry its rounding seven times over.
                    ASSERT_NEAR(dc[lane], wantDc, 8e-15 * wantDc) << width.name << ": dc(" << x[lane] << ")";
                }
            });
        }
        if (HasFatalFailure()) return;
        const double one[4] = {1.0, 1.0, 1.0, 1.0};
        double c[4];
        double dc[4];
        width.junctionPower(one, c, dc);
        EXPECT_EQ(c[0], 1.0) << width.name;
        EXPECT_EQ(dc[0], 0.4) << width.name;
    }
}

} // namespace
