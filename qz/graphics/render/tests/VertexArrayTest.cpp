// Array helpers: index rebasing, point and rectangle transforms, quad indices, matrix inversion and
// the fill helpers.
#include "qz/graphics/render/VertexArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The sum is kept to 16 bits, so adding 65535 is the same as subtracting 1: index 0 becomes 65535
// and 65535 becomes 65534.
TEST(VertexArray, OffsetIndicesRebasesModulo65536) {
    const uint16_t source[] = {0, 1, 2, 65535, 9, 10, 11, 12, 13};
    uint16_t copy[9];
    pmw::offsetIndices(source, 9, copy, 0);
    EXPECT_EQ(std::memcmp(copy, source, sizeof(source)), 0);
    uint16_t wrapped[9];
    pmw::offsetIndices(source, 9, wrapped, 65535);
    const uint16_t expected[] = {65535, 0, 1, 65534, 8, 9, 10, 11, 12};
    EXPECT_EQ(std::memcmp(wrapped, expected, sizeof(expected)), 0);
    // Source and destination may be the same array.
    uint16_t inPlace[3] = {1, 2, 3};
    pmw::offsetIndices(inPlace, 3, inPlace, 10);
    EXPECT_EQ(inPlace[0], 11);
    EXPECT_EQ(inPlace[2], 13);
    // A count of zero must leave the destination untouched.
    uint16_t untouched = 77;
    pmw::offsetIndices(source, 0, &untouched, 5);
    EXPECT_EQ(untouched, 77);
}

TEST(VertexArray, TransformPointsAppliesTheMatrix) {
    struct Case {
        pmw::Transform m;
        float x, y, ex, ey;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, 3, -4, 3, -4},
        {{2, 0, 0, 3, 10, 20}, 1, 1, 12, 23},
        {{0, 1, -1, 0, 5, 0}, 2, 3, 2, 2}, // quarter turn: (a x + c y + e, b x + d y + f)
    };
    for (const Case& c : cases) {
        const float in[] = {c.x, c.y};
        float out[2];
        pmw::transformPoints(in, 1, out, c.m);
        EXPECT_FLOAT_EQ(out[0], c.ex);
        EXPECT_FLOAT_EQ(out[1], c.ey);
    }
}

// Corners come out as (x0, y0), (x1, y0), (x1, y1), (x0, y1). The texture values are all 9, so
// reading them by mistake, or stepping by less than a whole record, would spoil the second
// rectangle.
TEST(VertexArray, TransformRectCornersReadsOnlyTheRectangle) {
    struct Record {
        float x0, y0, x1, y1;
        float texture[4];
    };
    static_assert(sizeof(Record) == 32);
    const Record records[] = {{0, 0, 4, 2, {9, 9, 9, 9}}, {1, 1, 2, 3, {9, 9, 9, 9}}};
    float out[16];
    pmw::transformRectCorners(records, 2, pmw::Transform{}, out);
    const float expected[] = {0, 0, 4, 0, 4, 2, 0, 2, 1, 1, 2, 1, 2, 3, 1, 3};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    // Scaling by 2 and moving by 1 takes the third corner (4, 2) to (9, 5).
    pmw::transformRectCorners(records, 1, pmw::Transform{2, 0, 0, 2, 1, 1}, out);
    EXPECT_FLOAT_EQ(out[4], 9);
    EXPECT_FLOAT_EQ(out[5], 5);
}

// Each quad uses four vertices and six indices: base, +1, +2, then base, +2, +3. From 65534 the
// third index wraps to 0 and the last to 1.
TEST(VertexArray, WriteQuadIndices) {
    uint16_t out[12];
    pmw::writeQuadIndices(out, 2, 8);
    const uint16_t expected[] = {8, 9, 10, 8, 10, 11, 12, 13, 14, 12, 14, 15};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(expected)), 0);
    uint16_t wrap[6];
    pmw::writeQuadIndices(wrap, 1, 65534);
    EXPECT_EQ(wrap[1], 65535);
    EXPECT_EQ(wrap[2], 0);
    EXPECT_EQ(wrap[5], 1);
}

// A determinant of zero (1 x 4 - 2 x 2), or one as small as 0.0005 x 0.001, counts as not
// invertible, and the result is then the identity.
TEST(VertexArray, InvertTransform) {
    struct Case {
        pmw::Transform m;
        bool invertible;
        pmw::Transform expected;
    };
    const Case cases[] = {
        {{2, 0, 0, 4, 6, 8}, true, {0.5f, 0, 0, 0.25f, -3, -2}},
        {{1, 2, 2, 4, 0, 0}, false, {}},
        {{0.0005f, 0, 0, 0.001f, 0, 0}, false, {}},
        {{0, 1, -1, 0, 3, 0}, true, {0, -1, 1, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        // Filled with 7 so that a failed inversion has to overwrite the output as well.
        pmw::Transform out{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(c.m.invert(out), c.invertible);
        const float got[] = {out.a, out.b, out.c, out.d, out.e, out.f};
        const float want[] = {c.expected.a, c.expected.b, c.expected.c,
                              c.expected.d, c.expected.e, c.expected.f};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    }
}

// The new offsets need the old scale: e is -6 / 2 = -3. Writing `a` before computing `e` would
// give a wrong offset when both are the same object.
TEST(VertexArray, InvertInPlaceReadsTheSourceFirst) {
    pmw::Transform m{2, 0, 0, 4, 6, 8};
    ASSERT_TRUE(m.invert(m));
    EXPECT_FLOAT_EQ(m.a, 0.5f);
    EXPECT_FLOAT_EQ(m.d, 0.25f);
    EXPECT_FLOAT_EQ(m.e, -3);
    EXPECT_FLOAT_EQ(m.f, -2);
}

TEST(VertexArray, FillHelpersWriteExactlyCountElements) {
    std::vector<uint32_t> colors(9, 0);
    const uint32_t value = 0xAABBCCDDu;
    // Starts one element in, leaving a guard value at each end to reveal a write before or after
    // the range.
    pmw::fillColors(colors.data() + 1, 7, &value);
    EXPECT_EQ(colors[0], 0u);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(colors[size_t(i)], value);
    EXPECT_EQ(colors[8], 0u);

    std::vector<float> pairs(10, -1.0f);
    const float pair[] = {0.25f, 0.75f};
    // The count is in pairs, so 3 writes six floats, at positions 2 to 7.
    pmw::fillVec2(pairs.data() + 2, 3, pair);
    const float expected[] = {-1, -1, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, -1, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pairs[size_t(i)], expected[i]) << i;
}

} // namespace
