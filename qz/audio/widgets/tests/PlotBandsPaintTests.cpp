// What the band painters record: fills and outlines by style, values off scale, the single and the
// per-column gradient, thick bands, the value curve, and the gradient mesh split by the vertex capacity.
#include "qz/audio/widgets/PlotBands.h"

#include "qz/audio/widgets/tests/PlotBandsTestSupport.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/ReferenceScene.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

class PlotBandsPaint : public PaintedTreeFixture {};

WaveformStyle bandStyle(uint32_t top, uint32_t bottom, uint32_t upper, uint32_t lower) {
    WaveformStyle s;
    s.topFillColor = top;
    s.bottomFillColor = bottom;
    s.upperLineColor = upper;
    s.lowerLineColor = lower;
    return s;
}

TEST_F(PlotBandsPaint, FillsAndOutlinesByStyle) {
    // Rect 10,20 100×100, y range -1 … 1: value v sits at row 20 + 100 × (1 − (v + 1) / 2).
    const ColumnRange cols[2] = {{-0.5f, 0.5f}, {0.0f, 1.4f}};
    struct Case {
        const char* name;
        WaveformStyle style;
        std::string expected;
    };
    WaveformStyle linesOff = bandStyle(0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0);
    linesOff.drawLines = false;
    WaveformStyle thin = bandStyle(0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD);
    thin.lineWidth = 0.5f;
    const Case cases[] = {
        {"fill only, anti-aliased", bandStyle(0xFF0000AA, 0xFF0000BB, 0, 0),
         // 1.4 is 20 % above the top: drawn 10 % of the height above the rect (row 10).
         "SpanStrip spans 2 45 95 10 70 10 50 0xFF0000BB 0xFF0000AA 1\n"},
        {"fill and both lines", bandStyle(0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD),
         "SpanStrip spans 2 45 95 10 70 10 50 0xFF0000BB 0xFF0000AA 0\n"
         "BeginPath\nMoveTo 10 95\nLineTo 60 70\nStroke 1 0x00000012 0xFF0000DD\n"
         "BeginPath\nMoveTo 10 45\nLineTo 60 10\nStroke 1 0x00000012 0xFF0000CC\n"},
        {"thin lines keep the fill anti-aliased", thin,
         "SpanStrip spans 2 45 95 10 70 10 50 0xFF0000BB 0xFF0000AA 1\n"
         "BeginPath\nMoveTo 10 95\nLineTo 60 70\nStroke 0.5 0x00000012 0xFF0000DD\n"
         "BeginPath\nMoveTo 10 45\nLineTo 60 10\nStroke 0.5 0x00000012 0xFF0000CC\n"},
        {"only the upper line", bandStyle(0, 0, 0xFF0000CC, 0),
         "BeginPath\nMoveTo 10 45\nLineTo 60 10\nStroke 1 0x00000012 0xFF0000CC\n"},
        {"a transparent line colour is not stroked", bandStyle(0, 0, 0x000000CC, 0), ""},
        {"lines switched off", linesOff, "SpanStrip spans 2 45 95 10 70 10 50 0xFF0000BB 0xFF0000AA 1\n"},
        {"fill on but no fill colours", bandStyle(0, 0, 0, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plotMinMaxBand(list, {10, 20, 100, 100}, {-1.0f, 1.0f}, cols, 2, c.style);
        EXPECT_EQ(printed(), c.expected);
    }
}

TEST_F(PlotBandsPaint, NothingForEmptyRectsColumnsOrRanges) {
    const ColumnRange cols[1] = {{0.0f, 0.5f}};
    const WaveformStyle style = bandStyle(0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD);
    const float nan = std::nanf("");
    struct Case {
        jx::RectT<int> rect;
        PlotYRange y;
        int32_t count;
    };
    const Case cases[] = {{{0, 0, 0, 50}, {-1, 1}, 1},   {{0, 0, 50, 0}, {-1, 1}, 1},
                          {{0, 0, 50, 50}, {1, -1}, 1},  {{0, 0, 50, 50}, {1, 1}, 1},
                          {{0, 0, 50, 50}, {nan, 1}, 1}, {{0, 0, 50, 50}, {-1, 1}, 0},
                          {{0, 0, -5, -5}, {-1, 1}, -3}};
    for (const Case& c : cases) {
        plotMinMaxBand(list, c.rect, c.y, cols, c.count, style);
        plotDilatedBand(list, c.rect, c.y, cols, c.count, 4.0f, style);
        plotBandWithThickCentre(list, c.rect, c.y, cols, c.count, 4.0f, style);
        plotValueCurve(list, c.rect, c.y, &cols[0].min, c.count, 0xFF0000AA, 1.0f);
        EXPECT_EQ(printed(), "") << c.rect.w << "x" << c.rect.h << " y " << c.y.min << ".." << c.y.max;
    }
    // NaN samples land on the bottom edge instead of reaching the renderer.
    const ColumnRange nanColumn[1] = {{nan, nan}};
    plotMinMaxBand(list, {0, 0, 10, 10}, {-1, 1}, nanColumn, 1, bandStyle(0xFF0000AA, 0, 0, 0));
    EXPECT_EQ(printed(), "SpanStrip spans 1 10 10 0 10 0x00000000 0xFF0000AA 1\n");
}

TEST_F(PlotBandsPaint, ThickBands) {
    // A flat line at 0 over rect 0,0 10×100: row 50. A disc of diameter 4 (r 2, L 2) widens it by
    // sqrt(4 − d²) at distance d.
    const ColumnRange flat[3] = {{0, 0}, {0, 0}, {0, 0}};
    const WaveformStyle style = bandStyle(0xFF0000AA, 0, 0, 0);
    plotDilatedBand(list, {0, 0, 30, 100}, {-1, 1}, flat, 3, 4.0f, style);
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "SpanStrip spans 3 48 52 48 52 48 52 0 10 0x00000000 0xFF0000AA 1\n");
    EXPECT_EQ(printed(), expected) << "each column's own disc row reaches r";

    // One column {−0.5, 0.5}: rows 25 … 75; its centre line (row 50) ±2, the neighbours get the disc only.
    const ColumnRange one[3] = {{0, 0}, {-0.5f, 0.5f}, {0, 0}};
    plotBandWithThickCentre(list, {0, 0, 30, 100}, {-1, 1}, one, 3, 4.0f, style);
    std::snprintf(expected, sizeof(expected),
                  "SpanStrip spans 3 %g %g 25 75 %g %g 0 10 0x00000000 0xFF0000AA 1\n", 50 - 2.0f, 50 + 2.0f,
                  50 - 2.0f, 50 + 2.0f);
    EXPECT_EQ(printed(), expected);
    plotDilatedBand(list, {0, 0, 30, 100}, {-1, 1}, one, 3, 2.0f, style);
    std::snprintf(expected, sizeof(expected),
                  "SpanStrip spans 3 25 75 24 76 25 75 0 10 0x00000000 0xFF0000AA 1\n");
    EXPECT_EQ(printed(), expected) << "r 1: the band widened by 1 and carried to its neighbours at p[1] = 0";
    // An absurd thickness costs no more than count² and still paints.
    plotDilatedBand(list, {0, 0, 30, 100}, {-1, 1}, flat, 3, 1e30f, style);
    EXPECT_NE(printed().find("SpanStrip spans 3"), std::string::npos);
    plotDilatedBand(list, {0, 0, 30, 100}, {-1, 1}, flat, 3, std::nanf(""), style);
    EXPECT_EQ(printed(), "SpanStrip spans 3 50 50 50 50 50 50 0 10 0x00000000 0xFF0000AA 1\n")
        << "NaN: no disc";
}

TEST_F(PlotBandsPaint, SingleGradientOverThePlot) {
    WaveformStyle style = bandStyle(0xFF0000AA, 0, 0, 0);
    style.useGradient = true;
    style.gradientStops.insertStop(0.25f, 0xFF00FF00);
    style.gradientStops.insertStop(1.5f, 0xFFFF0000);
    const ColumnRange cols[2] = {{0.0f, 1.0f}, {-1.0f, 0.0f}};
    plotMinMaxBand(list, {0, 10, 20, 100}, {-1, 1}, cols, 2, style);
    EXPECT_EQ(
        printed(),
        "LinearGradientStops 0 10 0 110 stops 2 0 0xFF00FF00 0.25 0xFFFF0000 1\n"
        "SpanStripPaint spans 2 10 60 60 110 0 10 0 1 1\n"); // the list's paint 0, printed as index and scope
    // One stop is no gradient: the two fill colours serve.
    style.gradientStops.clear();
    style.gradientStops.insertStop(0.5f, 0xFF00FF00);
    plotMinMaxBand(list, {0, 10, 20, 100}, {-1, 1}, cols, 2, style);
    EXPECT_EQ(printed(), "SpanStrip spans 2 10 60 60 110 0 10 0x00000000 0xFF0000AA 1\n");
}

TEST_F(PlotBandsPaint, PerColumnGradientStops) {
    GradientStopList stops;
    stops.insertStop(0.7f, 0xFF0000FF);
    stops.insertStop(0.3f, 0xFFFF0000);
    BandGradientEntry e[kMaxBandGradientEntries];
    ASSERT_EQ(bandGradientEntries(stops, e), 4u) << "stops at 0.3 and 0.7 extended to 0 and 1";
    EXPECT_EQ(e[0].color, 0xFFFF0000u);
    EXPECT_EQ(e[0].position, 0.0f);
    EXPECT_EQ(e[3].color, 0xFF0000FFu);
    EXPECT_EQ(e[3].position, 1.0f);
    // Repeated and descending positions are dropped; at most 17 stops are taken.
    GradientStopList many;
    for (int i = 0; i < 30; ++i)
        many.insertStop(float(i) / 29.0f, 0xFF000000u + uint32_t(i));
    many.insertStop(0.5f, 0xFFFFFFFF);
    EXPECT_EQ(bandGradientEntries(many, e), 18u) << "17 stops and the end at 1";
    EXPECT_EQ(bandGradientEntries(GradientStopList{}, e), 0u);

    // Blend 1 stretches the gradient over each band: a band 20 … 60 puts 0.3 at row 32.
    float rows[4];
    bandGradientStopRows({0, 0, 10, 100}, {20.0f, 60.0f}, e, 0, 1.0f, rows);
    BandGradientEntry two[2] = {{0, 0.0f}, {0, 0.3f}};
    bandGradientStopRows({0, 0, 10, 100}, {20.0f, 60.0f}, two, 2, 1.0f, rows);
    EXPECT_FLOAT_EQ(rows[1], 32.0f);
    bandGradientStopRows({0, 0, 10, 100}, {20.0f, 60.0f}, two, 2, 1e-7f, rows);
    EXPECT_NEAR(rows[1], 30.0f, 1e-3) << "blend near 0 pins the stop to the plot rect (row 30)";
    bandGradientStopRows({0, 0, 10, 100}, {40.0f, 40.0f}, two, 2, 0.5f, rows);
    EXPECT_EQ(rows[1], 40.0f) << "an empty band puts every stop on its upper edge";

    // Mesh: 3 columns × 3 stop intervals, 2 quads per interval pair, blend 0.5 (style's 0.5).
    WaveformStyle style = bandStyle(0xFF0000AA, 0, 0, 0);
    style.useGradient = true;
    style.gradientBlend = 0.5f;
    style.gradientStops = stops;
    const ColumnRange cols[3] = {{-0.5f, 0.5f}, {-0.5f, 0.5f}, {0.0f, 0.0f}};
    plotMinMaxBand(list, {0, 0, 30, 100}, {-1, 1}, cols, 3, style);
    const std::string mesh = printed();
    EXPECT_EQ(mesh.rfind("Mesh vertices 24 ", 0), 0u)
        << mesh
        << "6 quads: 3 stop intervals towards each neighbour; the flat column's stops coincide but its "
           "neighbour's do not";
    // Inverted bands (upper edge below the lower) have no stop apart anywhere: no quad.
    const ColumnRange inverted[2] = {{0.5f, -0.5f}, {0.5f, -0.5f}};
    plotMinMaxBand(list, {0, 0, 30, 100}, {-1, 1}, inverted, 2, style);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(mesh.find("Mesh", 5), std::string::npos) << "one mesh below the capacity";
}

TEST_F(PlotBandsPaint, ValueCurve) {
    const float values[5] = {-1.0f, 0.0f, 1.0f, 2.0f, 0.5f};
    plotValueCurve(list, {0, 0, 3, 100}, {-1, 1}, values, 5, 0xFF0000AA, 2.0f);
    // 2 segments: points at x 0, 1.5, 3 take values[0], values[2], values[4].
    EXPECT_EQ(printed(),
              "BeginPath\nMoveTo 0 100\nLineTo 1.5 0\nLineTo 3 25\nStroke 2 0x0000001A 0xFF0000AA\n");
    plotValueCurve(list, {0, 0, 100, 100}, {-1, 1}, values, 1, 0xFF0000AA, 2.0f);
    plotValueCurve(list, {0, 0, 1, 100}, {-1, 1}, values, 5, 0xFF0000AA, 2.0f);
    EXPECT_EQ(printed(), "") << "one value, or a rect one pixel wide: no segment";
}

using PlotBandsMesh = context_test::ContextFixture;

TEST_F(PlotBandsMesh, GradientMeshSplitAtTheVertexCapacity) {
    TearDown();
    pmw::ContextConfig config;
    config.verticesPerBlock = 16; // four quads per mesh
    makeContext(&config);
    DrawList d(list);
    EXPECT_EQ(d.maxVerticesPerBuffer(), 16u);
    GradientStopList stops;
    stops.insertStop(0.0f, 0xFF0000FF);
    stops.insertStop(1.0f, 0xFFFF0000);
    std::vector<ColumnRange> cols(11, ColumnRange{10.0f, 90.0f}); // 10 quads
    fillBandGradientColumns(d, {0, 0, 11, 100}, cols.data(), 11, 0.0f, 1.0f, stops, 1.0f);
    std::vector<uint32_t> meshVertices;
    for (const context_test::RawCommand& c : commands()) {
        ASSERT_EQ(c.type, uint32_t(pmw::Cmd::Mesh));
        uint32_t n;
        std::memcpy(&n, c.payload, 4);
        meshVertices.push_back(n);
    }
    EXPECT_EQ(meshVertices, (std::vector<uint32_t>{16, 16, 8}));
    d.clear();
}

// A band 25 … 75 px over a 100 px plot with a red-to-blue gradient at blend 0.5: the stops' rows clamp to
// the band's edges, so the CPU reference renderer shows red at the top edge fading linearly to blue at the
// bottom edge, and the background outside the band.
TEST(PlotBandsReference, GradientBandWithBlendHalf) {
    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const WaveformStyle style = redToBlueBandBlendedHalf();
    const std::vector<ColumnRange> cols(17, ColumnRange{-0.5f, 0.5f});
    const std::vector<uint8_t> px = stage.draw(16, 100, [&](DrawList& d) {
        plotMinMaxBand(d, {0, 0, 17, 100}, {-1.0f, 1.0f}, cols.data(), 17, style);
    });
    ASSERT_EQ(px.size(), 16u * 100u * 4u);
    const auto at = [&](int x, int y, int c) { return int(px[(size_t(y) * 16 + x) * 4 + c]); };
    for (int y : {30, 50, 70}) {
        const double t = (y + 0.5 - 25.0) / 50.0;
        SCOPED_TRACE(y);
        EXPECT_NEAR(at(8, y, 0), 255.0 * (1.0 - t), 2.0);
        EXPECT_NEAR(at(8, y, 1), 0.0, 1.0);
        EXPECT_NEAR(at(8, y, 2), 255.0 * t, 2.0);
        EXPECT_EQ(at(8, y, 3), 255);
    }
    for (int y : {10, 90})
        EXPECT_EQ(at(8, y, 0) + at(8, y, 1) + at(8, y, 2), 3 * 255) << "outside the band, row " << y;
}

} // namespace
} // namespace qz::testing
