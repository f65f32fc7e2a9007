// The band auto-scroll rule at the margin the tree view uses (30 px).
#include "qz/widgets/listengine/AutoScroll.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(AutoScrollStep, QuadraticNearTheBandLinearBeyondAndCapped) {
    struct Case {
        int32_t position;
        int32_t step;
    };
    // Band [100, 500], margin 30: 30 * 30 / 60 = 15 at the margin, (e - 30) / 3 more beyond, at most 45.
    const Case cases[] = {
        {100, 0},  {500, 0},  {300, 0},  {510, 1},  {90, -1},  {530, 15},   {70, -15},
        {531, 15}, {590, 35}, {10, -35}, {620, 45}, {700, 45}, {-500, -45}, {499, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::autoScrollStep(c.position, 100, 500, 30), c.step) << c.position;
    for (int32_t p = -2000; p < 3000; p += 7) {
        const int32_t step = qz::autoScrollStep(p, 100, 500, 30);
        ASSERT_LE(step, 45) << p;
        ASSERT_GE(step, -45) << p;
    }
    EXPECT_EQ(qz::autoScrollStep(INT_MIN, 100, 500, 30), -45); // no overflow far away
    EXPECT_EQ(qz::autoScrollStep(INT_MAX, 100, 500, 30), 45);
}

} // namespace
