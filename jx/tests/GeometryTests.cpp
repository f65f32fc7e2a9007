// Rectangle intersection: overlap in either orientation, the first rectangle's orientation kept, and the
// empty answers.
#include "jx/Geometry.h"

#include <gtest/gtest.h>

namespace {

using Rect = jx::RectT<int32_t>;

TEST(Geometry, IntersectKeepsTheFirstRectanglesOrientation) {
    struct Case {
        const char* what;
        Rect a, b, expected;
    };
    // Sizes may be negative, so the overlap is worked out on spans. With a = {10, 0, -10, 10}, a
    // covers x 0 to 10 and b covers 5 to 15; they share 5 to 10, handed back from a's own starting
    // edge as x 10, width -5. An empty answer keeps a's x and y and zeroes both sizes, even where
    // the edges touch along a height of 10.
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 2, 10, 4}, {5, 2, 5, 4}},
        {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {"covering", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
        {"negative width of a stays negative", {10, 0, -10, 10}, {5, 0, 10, 10}, {10, 0, -5, 10}},
        {"negative height of a stays negative", {0, 10, 10, -10}, {0, 0, 10, 4}, {0, 4, 10, -4}},
        {"b facing the other way", {0, 0, 10, 10}, {8, 8, -4, -4}, {4, 4, 4, 4}},
        {"empty b", {3, 4, 10, 10}, {5, 5, 0, 7}, {3, 4, 0, 0}},
        {"disjoint", {3, 4, 10, 10}, {20, 20, 5, 5}, {3, 4, 0, 0}},
        {"touching edges only", {0, 0, 10, 10}, {10, 0, 5, 10}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rect::intersect(c.a, c.b), c.expected) << c.what;
}

TEST(Geometry, IntersectWorksOnFloats) {
    // These values are exact in binary, so plain equality holds: x runs from 1.0 to 2.5, y from
    // 0.5 to 1.0.
    const jx::RectT<float> r =
        jx::RectT<float>::intersect({0.5f, 0.5f, 2.0f, 2.0f}, {1.0f, 0.0f, 4.0f, 1.0f});
    EXPECT_EQ(r, (jx::RectT<float>{1.0f, 0.5f, 1.5f, 0.5f}));
}

} // namespace
