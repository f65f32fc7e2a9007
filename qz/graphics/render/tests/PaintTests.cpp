// Paint records: the worked gradient cases, box shadows, image patterns, full tables, and the stored
// inverse against numpy's inv(S * P) for random states and placements.
#include "qz/graphics/render/Paint.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include "PaintInverseTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the numbers that the paint constructors store: box extents, radius, feather, colours,
// stops and the inverse matrix. Most tests build one record and then map a known point through its
// inverse with paintSpacePoint, which shows where the paint's own origin and axes lie. A table of
// reference matrices covers arbitrary states, which this helper builds from six floats in the
// order a to f. The last test fills the context's fixed paint and pattern tables.
pmw::Transform stateOf(const float* s) {
    pmw::Transform t;
    t.a = s[0], t.b = s[1], t.c = s[2], t.d = s[3], t.e = s[4], t.f = s[5];
    return t;
}

TEST(Paints, LinearGradientAlongX) {
    pmw::PaintRecord paint;
    pmw::makeLinearGradient(paint, pmw::Transform(), 0, 0, 10, 0, 0xFF0000FFu, 0x80FF0000u);
    EXPECT_EQ(paint.extent[0], 100000.0f);
    // Half the gradient's length, 10 / 2 = 5, is added to 100000. The start maps to y = 100000 and
    // the middle to 100005, so the box edge lies at the middle and the feather of 10 spans both
    // ends.
    EXPECT_EQ(paint.extent[1], 100005.0f);
    EXPECT_EQ(paint.feather, 10.0f);
    EXPECT_EQ(paint.radius, 0.0f);
    EXPECT_EQ(paint.length, 10.0f);
    float px, py;
    pmw::paintSpacePoint(paint.inverse, 5, 0, px, py);
    EXPECT_NEAR(px, 0.0f, 1e-3f);
    EXPECT_NEAR(py, 100005.0f, 1e-2f);
    EXPECT_EQ(paint.inner[0], 1.0f);
    EXPECT_EQ(paint.inner[3], 1.0f);
    EXPECT_EQ(paint.outer[2], 1.0f);
    // Red sits in the lowest byte and alpha in the highest: 0x80 is 128, which scales to about
    // 0.502.
    EXPECT_FLOAT_EQ(paint.outer[3], 128 * 0.003921569f);
    EXPECT_EQ(paint.stopCount, 0);
}

TEST(Paints, CoincidingEndsRunDownwards) {
    pmw::PaintRecord paint;
    pmw::makeLinearGradient(paint, pmw::Transform(), 3, 4, 3, 4, 0, 0);
    EXPECT_EQ(paint.feather, 1.0f);
    float px, py;
    // Ends that coincide give no direction, so the axis falls back to positive y. A point 10 below
    // the start lands at 100000 + 10, and the feather is raised from 0 to 1.
    pmw::paintSpacePoint(paint.inverse, 3, 14, px, py);
    EXPECT_NEAR(px, 0.0f, 1e-3f);
    EXPECT_NEAR(py, 100010.0f, 1e-2f);
}

TEST(Paints, RadialAndBoxGradients) {
    pmw::PaintRecord paint;
    pmw::makeRadialGradient(paint, pmw::Transform(), 5, 6, 10, 10.5f, 0, 0);
    // The radii differ by 0.5, which is raised to the minimum feather of 1. Radius and extent take
    // the mean, (10 + 10.5) / 2 = 10.25.
    EXPECT_EQ(paint.feather, 1.0f);
    EXPECT_EQ(paint.radius, 10.25f);
    EXPECT_EQ(paint.extent[0], 10.25f);
    float px, py;
    pmw::paintSpacePoint(paint.inverse, 5, 6, px, py);
    EXPECT_EQ(px, 0.0f);
    EXPECT_EQ(py, 0.0f);
    pmw::makeRadialGradient(paint, pmw::Transform(), 0, 0, 2, 30, 0, 0);
    EXPECT_EQ(paint.feather, 28.0f);

    pmw::makeBoxGradient(paint, pmw::Transform(), 10, 20, 40, 60, 4, 0.25f, 0, 0);
    EXPECT_EQ(paint.extent[0], 20.0f);
    EXPECT_EQ(paint.extent[1], 30.0f);
    EXPECT_EQ(paint.feather, 1.0f);
    // The box's centre, (10 + 40 / 2, 20 + 60 / 2) = (30, 50), must be the origin of paint space.
    pmw::paintSpacePoint(paint.inverse, 30, 50, px, py);
    EXPECT_EQ(px, 0.0f);
    EXPECT_EQ(py, 0.0f);
}

TEST(Paints, StopsAreClampedAndCapped) {
    uint32_t colors[10];
    float offsets[10];
    for (int i = 0; i < 10; ++i) {
        colors[i] = 0xFF000000u | uint32_t(i * 20);
        // The offsets run from -0.5 to 1.75 in steps of 0.25, so both ends need clamping: stop 0
        // goes from -0.5 to 0, and stop 7 from 1.25 to 1.
        offsets[i] = float(i) * 0.25f - 0.5f;
    }
    // A NaN passes through a careless clamp because its comparisons are false; here it must come
    // out as 0.
    offsets[3] = std::nanf("");
    pmw::PaintRecord paint;
    EXPECT_FALSE(pmw::makeLinearGradientStops(paint, pmw::Transform(), 0, 0, 1, 0, colors, offsets, 0, 0));
    ASSERT_TRUE(pmw::makeLinearGradientStops(paint, pmw::Transform(), 0, 0, 0.5f, 0, colors, offsets, 10, 7));
    EXPECT_EQ(paint.stopCount, 8);
    EXPECT_EQ(paint.stopFlag, 1);
    EXPECT_EQ(paint.length, 1.0f);
    EXPECT_EQ(paint.stopOffsets[0], 0.0f);
    EXPECT_EQ(paint.stopOffsets[3], 0.0f);
    EXPECT_EQ(paint.stopOffsets[4], 0.5f);
    EXPECT_EQ(paint.stopOffsets[7], 1.0f);
    // Each stop takes four floats, so index 20 is the red of stop 5, whose byte is 5 * 20 = 100.
    EXPECT_FLOAT_EQ(paint.stopColors[4 * 5], 100 * 0.003921569f);
    // Stop 9 has red 9 * 20 = 180. It sets the outer colour although the table keeps just the
    // first eight stops.
    EXPECT_FLOAT_EQ(paint.outer[0], 180 * 0.003921569f) << "the outer colour is the last stop given";
}

TEST(Paints, BoxShadows) {
    pmw::PaintRecord paint;
    pmw::makeBoxShadow(paint, pmw::Transform(), 0, 0, -10, 20, 50, 0.1f, 0x00FFFFFFu, false, 4, 4, 1);
    // The half width of -5 is clamped to 0. That also limits the radius of 50 to 0, while the
    // feather of 0.1 is raised to 0.5.
    EXPECT_EQ(paint.extent[0], 0.0f);
    EXPECT_EQ(paint.extent[1], 10.0f);
    EXPECT_EQ(paint.radius, 0.0f);
    EXPECT_EQ(paint.feather, 0.5f);
    EXPECT_EQ(paint.inner[3], 0.0f);
    EXPECT_EQ(paint.outer[0], 0.0f);
    EXPECT_EQ(paint.outer[1], 0.0f);
    float px, py;
    pmw::paintSpacePoint(paint.inverse, -5, 10, px, py);
    EXPECT_EQ(px, 0.0f) << "a negative width still moves the centre";
    EXPECT_EQ(py, 0.0f);

    pmw::makeBoxShadow(paint, pmw::Transform(), 0, 0, 40, 20, 6, 3, 0xFF000000u, true, 30, 10, 9);
    EXPECT_EQ(paint.radius, 6.0f);
    EXPECT_EQ(paint.outer[0], 1.0f);
    // The cut-out is stored as half sizes, 30 / 2 and 10 / 2, and its radius of 9 is limited to
    // the smaller half, 5.
    EXPECT_EQ(paint.outer[1], 15.0f);
    EXPECT_EQ(paint.outer[2], 5.0f);
    EXPECT_EQ(paint.outer[3], 5.0f);
    pmw::makeBoxShadow(paint, pmw::Transform(), 0, 0, 40, 20, 6, 3, 0xFF000000u, true, 0, 10, 9);
    EXPECT_EQ(paint.outer[1], 0.0f);
}

TEST(Paints, ImagePatternsSpanTheirRectangle) {
    pmw::ImagePatternRecord pattern;
    EXPECT_FALSE(pmw::makeImagePattern(pattern, pmw::Transform(), 0, 0, 10, 10, 0, 0xFFFF));
    EXPECT_FALSE(pmw::makeImagePattern(pattern, pmw::Transform(), 0, 0, 0, 10, 0, 3));
    ASSERT_TRUE(pmw::makeImagePattern(pattern, pmw::Transform(), 10, 20, 40, 80, 0, 3));
    EXPECT_EQ(pattern.texture, 3u);
    float u, v;
    // The far corner, (10 + 40, 20 + 80), maps to (1, 1) and the near one to (0, 0), so the image
    // covers the rectangle exactly once.
    pmw::paintSpacePoint(pattern.inverse, 50, 100, u, v);
    EXPECT_FLOAT_EQ(u, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    pmw::paintSpacePoint(pattern.inverse, 10, 20, u, v);
    EXPECT_FLOAT_EQ(u, 0.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(Paints, SingularStatesInvertToTheIdentity) {
    pmw::Transform flat;
    // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists.
    flat.a = 1, flat.b = 2, flat.c = 2, flat.d = 4;
    pmw::PaintRecord paint;
    pmw::makeBoxGradient(paint, flat, 0, 0, 10, 10, 0, 1, 0, 0);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(paint.inverse[i], identity[i]) << i;
}

TEST(Paints, InverseMatchesNumpy) {
    for (size_t row = 0; row < std::size(kPaintInverseRows); ++row) {
        const PaintInverseRow& r = kPaintInverseRows[row];
        const pmw::Transform state = stateOf(r.state);
        const float* a = r.arguments;
        float got[9];
        switch (r.kind) {
        case 0: {
            pmw::PaintRecord paint;
            pmw::makeLinearGradient(paint, state, a[0], a[1], a[2], a[3], 0, 0);
            std::copy(paint.inverse, paint.inverse + 9, got);
            break;
        }
        case 1: {
            pmw::PaintRecord paint;
            // The comparison covers the inverse alone, so radius, feather and colours are fixed
            // values here.
            pmw::makeBoxGradient(paint, state, a[0], a[1], a[2], a[3], 0, 1, 0, 0);
            std::copy(paint.inverse, paint.inverse + 9, got);
            break;
        }
        case 2: {
            pmw::PaintRecord paint;
            pmw::makeRadialGradient(paint, state, a[0], a[1], 1, 2, 0, 0);
            std::copy(paint.inverse, paint.inverse + 9, got);
            break;
        }
        default: {
            pmw::ImagePatternRecord pattern;
            ASSERT_TRUE(pmw::makeImagePattern(pattern, state, a[0], a[1], a[2], a[3], a[4], 1));
            std::copy(pattern.inverse, pattern.inverse + 9, got);
            break;
        }
        }
        // The tolerance is relative for entries above 1 in magnitude and absolute below: an entry
        // of 250 may be off by 0.0025, an entry of 0.01 by 0.00001.
        for (int i = 0; i < 9; ++i)
            ASSERT_LE(std::fabs(got[i] - r.inverse[i]), 1e-5 * std::max(std::fabs(r.inverse[i]), 1.0))
                << "row " << row << " kind " << r.kind << " entry " << i << ": " << got[i] << " vs "
                << r.inverse[i];
    }
}

TEST(Paints, TablesFillAndStop) {
    context_test::TestAllocator allocator;
    pmw::ContextConfig config;
    config.paintEntries = 2;
    config.patternEntries = 1;
    pmw::Context* context = pmw::Context::create(&allocator, &config);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(pmw::nextPaint(*context), nullptr);
    EXPECT_NE(pmw::nextPaint(*context), nullptr);
    // A full table answers with null and leaves the count at its capacity, so callers must test
    // the pointer they get.
    EXPECT_EQ(pmw::nextPaint(*context), nullptr);
    EXPECT_EQ(context->paintCount, 2u);
    EXPECT_NE(pmw::nextPattern(*context), nullptr);
    EXPECT_EQ(pmw::nextPattern(*context), nullptr);
    // Starting a frame empties both tables, which makes their entries available again.
    context->beginFrame(10, 10, 1);
    EXPECT_EQ(context->paintCount, 0u);
    EXPECT_EQ(context->patternCount, 0u);
    pmw::Context::destroy(context);
}

} // namespace
