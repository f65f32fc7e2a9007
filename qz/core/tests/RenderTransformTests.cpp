// Render-transform arithmetic: forward and inverse mapping, degenerate transforms, saturation, the
// record pool and the matrix handed to a draw list.
#include "qz/core/RenderTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

TEST(RenderTransform, QuarterTurnAboutTheCentreMapsAndComesBack) {
    RenderTransform t;
    t.rotation = 90.0f;
    t.relativeCenter = {0.5f, 0.5f};
    const Point size{100, 50};
    // The centre is (50, 25). The point lies 50 to the right of it, and the quarter turn carries
    // that to 50 along positive y: (50, 75).
    EXPECT_EQ(t.mapPoint(size, {100, 25}), (Point{50, 75}));
    EXPECT_EQ(t.unmapPoint(size, {50, 75}), (Point{100, 25}));
    // The same through the general inverse of an extra identity matrix.
    t.hasMatrix = 1;
    EXPECT_EQ(t.unmapPoint(size, {50, 75}), (Point{100, 25}));
}

TEST(RenderTransform, MappingTable) {
    struct Case {
        const char* name;
        RenderTransform t;
        Point point, mapped;
    };
    RenderTransform scaled;
    scaled.scale = 2.0f;
    scaled.relativeCenter = {0.5f, 0.5f};
    RenderTransform moved;
    moved.translate = {10.5f, -3.0f}; // halves round away from zero
    RenderTransform withMatrix;
    withMatrix.hasMatrix = 1;
    withMatrix.matrix = {1, 0, 0, 1, 5, 7};
    withMatrix.scale = 2.0f;
    // (60, 30) is (10, 5) from the centre (50, 25); doubled, that is (20, 10), giving (70, 35). In
    // the second case 1 + 10.5 = 11.5 becomes 12. In the third the matrix gives (6, 8) and the
    // scale (12, 16); scaling first would give (7, 9).
    const Case cases[] = {
        {"scale about the centre", scaled, {60, 30}, {70, 35}},
        {"translation rounds half away from zero", moved, {1, 1}, {12, -2}},
        {"extra matrix applies first", withMatrix, {1, 1}, {12, 16}},
    };
    const Point size{100, 50};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.t.mapPoint(size, c.point), c.mapped);
    }
    EXPECT_EQ(scaled.unmapPoint(size, {70, 35}), (Point{60, 30}));
    EXPECT_EQ(withMatrix.unmapPoint(size, {12, 16}), (Point{1, 1}));
}

TEST(RenderTransform, DegenerateTransformsStayDefined) {
    const Point size{100, 50};
    RenderTransform flat;
    flat.scale = 0.0f;
    flat.relativeCenter = {0.25f, 0.5f};
    flat.translate = {3.0f, 4.0f};
    // Scale 0 sends all points to one spot, so there is no inverse to compute. The answer is the
    // centre, 0.25 * 100 and 0.5 * 50, whatever the point, and translate plays no part in it.
    for (Point p : {Point{0, 0}, Point{-500, 900}, Point{INT32_MAX, INT32_MIN}})
        EXPECT_EQ(flat.unmapPoint(size, p), (Point{25, 25})) << p.x;

    RenderTransform singular;
    singular.hasMatrix = 1;
    // The determinant is 1 * 4 - 2 * 2 = 0, so the matrix has no inverse and the point comes back
    // unchanged.
    singular.matrix = {1, 2, 2, 4, 0, 0};
    EXPECT_EQ(singular.unmapPoint(size, {17, -9}), (Point{17, -9}));

    // Results beyond the 32-bit range saturate and NaN becomes 0.
    RenderTransform huge;
    huge.scale = 1e30f;
    EXPECT_EQ(huge.mapPoint(size, {5, -5}), (Point{INT32_MAX, INT32_MIN}));
    RenderTransform broken;
    broken.scale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(broken.mapPoint(size, {5, 5}), (Point{0, 0}));
    // The negative half tells the rounding rules apart: floor(x + 0.5) would give -2 here.
    EXPECT_EQ(roundToInt32(-2.5), -3);
    EXPECT_EQ(roundToInt32(2.5), 3);
}

TEST(RenderTransform, PoolHandsOutRecordsUntilReleased) {
    const uint16_t a = RenderTransform::allocate();
    const uint16_t b = RenderTransform::allocate();
    ASSERT_NE(a, 0xFFFF);
    ASSERT_NE(a, b);
    // Writing through one index must not show through the other: b still reads 0.
    RenderTransform::get(a)->rotation = 45.0f;
    EXPECT_EQ(RenderTransform::get(a)->rotation, 45.0f);
    EXPECT_EQ(RenderTransform::get(b)->rotation, 0.0f);
    RenderTransform::release(a);
    // A released index answers null just as 0xFFFF does, the value that allocate must not return
    // above.
    EXPECT_EQ(RenderTransform::get(a), nullptr);
    EXPECT_EQ(RenderTransform::get(0xFFFF), nullptr);
    RenderTransform::release(b);
}

} // namespace
} // namespace qz::testing
