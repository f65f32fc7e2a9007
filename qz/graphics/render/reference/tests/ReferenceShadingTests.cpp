// The reference renderer's pixel formulas against scipy and numpy, and its blur kernel against the
// binomial row it is folded from.
#include "qz/graphics/render/reference/ReferenceShading.h"

#include "ShadingTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace qz::reference;

// The formulas are called with floats while the grid is stored as doubles, so exact equality
// cannot be expected.
constexpr double kTolerance = 2e-5;
constexpr size_t kCols = sizeof(shading_table::kXs) / sizeof(double);
constexpr size_t kRows = sizeof(shading_table::kYs) / sizeof(double);

// Calls f with x, y and the index of that point in the expected tables. These are row by row with
// x running fastest, so the index is row * kCols + col; a table written column by column would be
// compared at the wrong points.
template <typename F>
void forGrid(F f) {
    for (size_t row = 0; row < kRows; ++row)
        for (size_t col = 0; col < kCols; ++col)
            f(float(shading_table::kXs[col]), float(shading_table::kYs[row]), row * kCols + col);
}

TEST(ReferenceShading, RoundedBoxDistanceMatchesNumpy) {
    const double* box = shading_table::kBox;
    forGrid([&](float x, float y, size_t i) {
        EXPECT_NEAR(roundedBoxDistance(x, y, float(box[0]), float(box[1]), float(box[2])),
                    shading_table::kDistance[i], kTolerance)
            << x << ", " << y;
    });
}

// The density is computed from roundedBoxDistance, so an error there fails this test too. The
// order of tables must follow kSigmas, as s indexes both.
TEST(ReferenceShading, BoxShadowDensityMatchesScipyErf) {
    const double* tables[3] = {shading_table::kShadow0, shading_table::kShadow1, shading_table::kShadow2};
    const double* box = shading_table::kBox;
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(shading_table::kSigmas[s]);
        forGrid([&](float x, float y, size_t i) {
            const float d = roundedBoxDistance(x, y, float(box[0]), float(box[1]), float(box[2]));
            EXPECT_NEAR(shadowDensity(d, float(shading_table::kSigmas[s])), tables[s][i], kTolerance)
                << x << ", " << y;
        });
    }
}

TEST(ReferenceShading, ClipCoverageMatchesNumpy) {
    const float* clip = shading_table::kClip;
    forGrid([&](float x, float y, size_t i) {
        EXPECT_NEAR(clipCoverage(x, y, clip, clip + 4), shading_table::kCoverage[i], kTolerance)
            << x << ", " << y;
    });
}

TEST(ReferenceShading, BlurKernelFoldsBinomialRowTwelveIntoLinearTaps) {
    // Row 12 without its two outermost entries on each side; neighbouring pairs share one linear tap.
    double c[13];
    c[0] = 1;
    // Each binomial comes from the one before: 1, 12, 66, 220, 495, 792, 924 up to the centre.
    for (int k = 1; k <= 12; ++k)
        c[k] = c[k - 1] * (12 - k + 1) / k;
    // Dropping 1 and 12 on both sides leaves 4096 - 26 = 4070, so the weights are divided by 4070
    // and still sum to one.
    const double total = c[6] + 2 * (c[5] + c[4] + c[3] + c[2]);
    EXPECT_NEAR(kBlurCentreWeight, c[6] / total, 1e-7);
    for (int tap = 0; tap < 2; ++tap) {
        // Tap 0 joins the entries 1 and 2 texels from the centre, 792 and 495: weight 1287 / 4070,
        // offset (792 + 2 x 495) / 1287, about 1.385. Tap 1 joins 220 and 66 at 3 and 4 texels,
        // offset about 3.231.
        const double near = c[5 - 2 * tap], far = c[4 - 2 * tap];
        EXPECT_NEAR(kBlurWeights[tap], (near + far) / total, 1e-7);
        EXPECT_NEAR(kBlurOffsets[tap], ((1 + 2 * tap) * near + (2 + 2 * tap) * far) / (near + far), 1e-7);
    }
    EXPECT_NEAR(kBlurCentreWeight + 2 * (kBlurWeights[0] + kBlurWeights[1]), 1.0, 1e-7);
}

TEST(ReferenceShading, BlendFactorsFollowTheirNumbers) {
    // Red 0.2 and alpha 0.8 are complements, so factors 3 and 6 both give 0.8 on red; only the
    // alpha column tells them apart.
    const Rgba s{0.2f, 0.4f, 0.6f, 0.8f}, d{0.1f, 0.3f, 0.5f, 0.25f};
    struct Case {
        uint32_t factor;
        float colour; // on the red channel
        float alpha;
    };
    // Factor 10 is the smaller of source alpha and one minus destination alpha, min(0.8, 0.75) =
    // 0.75, but 1 on the alpha channel. The unlisted number 42 falls back to 1.
    const Case cases[] = {{0, 0, 0},         {1, 1, 1},         {2, 0.2f, 0.8f},   {3, 0.8f, 0.2f},
                          {4, 0.1f, 0.25f},  {5, 0.9f, 0.75f},  {6, 0.8f, 0.8f},   {7, 0.2f, 0.2f},
                          {8, 0.25f, 0.25f}, {9, 0.75f, 0.75f}, {10, 0.75f, 1.0f}, {42, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_FLOAT_EQ(blendFactor(c.factor, s, d, s.r, d.r, false), c.colour);
        EXPECT_FLOAT_EQ(blendFactor(c.factor, s, d, s.a, d.a, true), c.alpha);
    }
}

TEST(ReferenceShading, DashCoverageHasGapsAtZeroAndSoftEdges) {
    EXPECT_FLOAT_EQ(dashCoverage(2.5f, 10.0f, 0.5f, 0.0f), 1.0f); // inside a dash
    EXPECT_FLOAT_EQ(dashCoverage(7.5f, 10.0f, 0.5f, 0.0f), 0.0f); // in the gap
    // With a period of 10 and half of it drawn, a phase of 5 carries 2.5 into the gap whichever
    // way it shifts, so this check does not fix the phase's sign.
    EXPECT_FLOAT_EQ(dashCoverage(2.5f, 10.0f, 0.5f, 5.0f), 0.0f); // the phase moves the gap
    const float edge = dashCoverage(0.1f, 10.0f, 0.5f, 0.0f);     // within 1.5 px of a dash start
    EXPECT_GT(edge, 0.0f);
    EXPECT_LT(edge, 1.0f);
}

} // namespace
