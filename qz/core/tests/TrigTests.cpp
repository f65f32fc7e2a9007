// The evaluator's sine, cosine and tangent against correctly rounded values over the whole double range
// and near multiples of pi/2, where a short pi loses every digit; the exact reduction's quadrants.
#include "qz/core/Trig.h"

#include "testsupport/UlpDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace qz {
namespace {

using test::ulpDistance;

double trigCaseValue(const std::string& shown) {
    if (shown == "nan") return std::nan("");
    if (shown == "inf") return HUGE_VAL;
    if (shown == "-inf") return -HUGE_VAL;
    return std::strtod(shown.c_str(), nullptr);
}

// The cases are correctly rounded; ours rest on the C library's sin, cos and tan within pi/4, which are
// within an ulp, plus a correction term.
constexpr uint64_t kTrigUlps = 2;

TEST(Trig, CloseToCorrectlyRoundedOverTheWholeRange) {
    std::ifstream file(QZ_TRIG_CASES);
    ASSERT_TRUE(file) << "missing " << QZ_TRIG_CASES;
    struct Function {
        const char* name;
        double (*f)(double);
    };
    const Function functions[] = {{"sin", trigSin}, {"cos", trigCos}, {"tan", trigTan}};
    int cases = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string x;
        in >> x;
        const double arg = trigCaseValue(x);
        for (const Function& function : functions) {
            std::string shown;
            in >> shown;
            const double expected = trigCaseValue(shown), got = function.f(arg);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << function.name << "(" << x << ") = " << got;
                continue;
            }
            EXPECT_LE(ulpDistance(got, expected), kTrigUlps)
                << function.name << "(" << x << ") = " << std::hexfloat << got << ", not " << expected;
        }
        ++cases;
    }
    EXPECT_GT(cases, 4000);
}

TEST(Trig, ReductionFindsTheNearestQuadrant) {
    struct Case {
        double x;
        int quadrant;
        double remainder; // x - quadrant * pi/2 in doubles: within 1e-14 of the true one, relatively
    };
    const double halfPi = 1.5707963267948966;
    const Case cases[] = {
        {1.0, 1, 1.0 - halfPi},
        {2.0, 1, 2.0 - halfPi},
        {3.0, 2, 3.0 - 2 * halfPi},
        {-3.0, 2, -3.0 + 2 * halfPi},
        {5.0, 3, 5.0 - 3 * halfPi},
        {7.0, 0, 7.0 - 4 * halfPi},
        {-7.0, 0, -7.0 + 4 * halfPi},
        {100.0, 0, 100.0 - 64 * halfPi},
        // The double nearest pi: the remainder is pi's own rounding error, which only an exact reduction
        // finds.
        {3.141592653589793, 2, -1.2246467991473532e-16},
    };
    for (const Case& c : cases) {
        const trig_detail::ReducedAngle a = trig_detail::reduceByHalfPi(c.x);
        EXPECT_EQ(a.quadrant, c.quadrant) << c.x;
        EXPECT_NEAR(a.hi + a.lo, c.remainder, 1e-14 * std::fabs(c.remainder)) << c.x;
        EXPECT_LE(std::fabs(a.lo), std::fabs(a.hi) * 0x1p-52) << c.x;
    }
}

TEST(Trig, KeepsSignsOfZeroAndAnswersNaNForInfinities) {
    EXPECT_TRUE(std::signbit(trigSin(-0.0)));
    EXPECT_FALSE(std::signbit(trigSin(0.0)));
    EXPECT_TRUE(std::signbit(trigTan(-0.0)));
    EXPECT_EQ(trigCos(-0.0), 1.0);
    for (double x : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        EXPECT_TRUE(std::isnan(trigSin(x))) << x;
        EXPECT_TRUE(std::isnan(trigCos(x))) << x;
        EXPECT_TRUE(std::isnan(trigTan(x))) << x;
    }
}

} // namespace
} // namespace qz
