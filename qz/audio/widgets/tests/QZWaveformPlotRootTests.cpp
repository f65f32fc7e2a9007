// The waveform plot root: view bookkeeping when data changes, the logarithmic axis switch, the zoom
// record and anchored zoom with its event, the coordinate helpers, the paint with layers and split
// channels, and bad views and data.
#include "qz/audio/widgets/QZWaveformPlotRoot.h"

#include "qz/audio/widgets/PlotLayerPhosphor.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Counts the Custom "zoom" events that bubble up from the plot root.
class PlotZoomListener : public QZWidget {
public:
    // The event goes on to the base class after counting, so listening does not change how it is
    // handled.
    bool onEvent(const WidgetEvent& e) override {
        if (e.type == EventType::Custom && e.id == jx::hashId("zoom")) ++zoomEvents;
        return QZWidget::onEvent(e);
    }
    int zoomEvents = 0;
};

// Marks where it paints with a 1 × 1 rect of its colour.
class MarkerPlotLayer : public PlotLayer {
public:
    explicit MarkerPlotLayer(uint32_t c) : color(c) {}
    // The background mark sits in row 0 and the overlay mark in row 1, so a paint trace tells the
    // passes apart by y and the layers by colour.
    void paintBackground(DrawList& list, const jx::RectT<int>& r) override {
        list.fillRect(float(r.x), 0, 1, 1, color);
    }
    void paintOverlay(DrawList& list, const jx::RectT<int>& r) override {
        list.fillRect(float(r.x), 1, 1, 1, color);
    }
    void onStyleChanged() override { ++styleChanges; }
    uint32_t color;
    int styleChanges = 0;
};

class WaveformPlotRoot : public PaintedTreeFixture {
protected:
    // The listener sits between the root and the plot so that events bubbling up from the plot
    // pass through it. The expected numbers in the tests rest on the plot's 400 × 100 px, unless a
    // test sets its own rect.
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        makeRoot({0, 0, 600, 400});
        listener = new PlotZoomListener;
        root->insertChildRelative(listener, ChildRelation::Before, nullptr, 0);
        listener->rect = {0, 0, 400, 100};
        plot = new QZWaveformPlotRoot;
        listener->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
        plot->rect = {0, 0, 400, 100};
    }
    // The block points into the fixture's two vectors instead of owning samples, and the next call
    // refills them, so an earlier block should not be used after that. Both channel pointers are
    // filled in even for one channel; the channel count says how many are meant.
    AudioBlock samples(uint32_t frames, uint32_t channels = 1) {
        buffer.assign(frames, 0.5f);
        other.assign(frames, -0.5f);
        return {buffer.data(), other.data(), channels, frames};
    }
    PlotZoomListener* listener = nullptr;
    QZWaveformPlotRoot* plot = nullptr;
    std::vector<float> buffer, other;
};

TEST_F(WaveformPlotRoot, DataChangesAndTheView) {
    plot->setSampleData(samples(1000), nullptr, true);
    EXPECT_EQ(plot->extent, (jx::RangeD{0, 1000}));
    // 250 … 500 is the second quarter of 1000 frames; with 2000 frames that quarter becomes 500 …
    // 1000.
    plot->setViewRange({250, 500});
    plot->setSampleData(samples(2000), nullptr, false);
    EXPECT_EQ(plot->view, (jx::RangeD{500, 1000})) << "a new frame count keeps the relative place";
    EXPECT_EQ(plot->extent, (jx::RangeD{0, 2000}));
    plot->setSampleData(samples(2000), nullptr, false);
    EXPECT_EQ(plot->view, (jx::RangeD{500, 1000})) << "the same frame count leaves the view";

    // Sample to spectrum and back resets the view even without resetView.
    plot->setSpectrumData(samples(513), false, {0, 22050}, {0, 22050});
    EXPECT_TRUE(plot->frequencyData);
    EXPECT_EQ(plot->view, (jx::RangeD{0, 22050}));
    plot->setViewRange({100, 200});
    // The view of 100 … 200 was in hertz and means nothing in frames, so the change of data kind
    // shows all 300 frames.
    plot->setSampleData(samples(300), nullptr, false);
    EXPECT_FALSE(plot->frequencyData);
    EXPECT_EQ(plot->view, (jx::RangeD{0, 300}));
    // No data: extent and view collapse to [0, 0].
    plot->setSampleData(samples(0), nullptr, false);
    EXPECT_EQ(plot->view, (jx::RangeD{0, 0}));
}

TEST_F(WaveformPlotRoot, LogarithmicAxis) {
    struct Case {
        jx::RangeD bins;
        double lowHz, highHz;
    };
    // A range from 0 starts at 20 Hz, since a logarithm has no place for zero. The ranges 0 … 1
    // and the inverted 500 … 100 fall back to 20 … 22050. With 0 … 15 the top lies below 20 Hz, so
    // the low end is held just under it and the range neither closes nor turns over.
    const Case cases[] = {{{0, 24000}, 20, 24000},
                          {{0, 1}, 20, 22050},
                          {{500, 100}, 20, 22050},
                          {{30, 5000}, 30, 5000},
                          {{0, 15}, 15 - 1e-8, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bins.max);
        // Going back to the linear axis first makes the later switch do the conversion anew for
        // each case, with data already in place.
        plot->setLogFrequency(false);
        plot->setSpectrumData(samples(513), true, c.bins, c.bins);
        plot->setLogFrequency(true);
        // On the logarithmic axis the view is held in octaves, so it is turned back into hertz
        // before comparing; the tolerance is relative because of that round trip.
        const jx::RangeD hz = plot->toDisplayRange(plot->view);
        EXPECT_NEAR(hz.min, c.lowHz, 1e-6 * c.lowHz);
        EXPECT_NEAR(hz.max, c.highHz, 1e-6 * c.highHz);
        EXPECT_EQ(plot->view, plot->extent);
    }
    plot->setLogFrequency(false);
    EXPECT_EQ(plot->view, plot->binRange) << "off again: the bin range in hertz";
    // Sample data on a logarithmic axis spreads over 20 … 22050 Hz.
    plot->setSampleData(samples(100), nullptr, true);
    plot->setLogFrequency(true);
    EXPECT_DOUBLE_EQ(plot->extent.min, octaveOfFrequency(20));
    // 440 Hz is MIDI note 69, and 69 / 12 = 5.75 octaves above note 0.
    EXPECT_DOUBLE_EQ(octaveOfFrequency(440), 5.75);
    EXPECT_NEAR(frequencyOfOctave(0), 8.1758, 1e-4) << "octave 0 is MIDI note 0";
    plot->setLogFrequency(false);
    EXPECT_EQ(plot->view, (jx::RangeD{0, 100}));
}

TEST_F(WaveformPlotRoot, ZoomRecordAndClamp) {
    struct Case {
        const char* name;
        uint32_t frames;
        bool log;
        double requested, expectedMax, expectedZoom;
        int events; // a zoom that changes nothing sends none
    };
    // The upper limit is the frame count over the narrowest view: 1000 / 16 = 62.5. For 4 frames
    // that would be 0.25, so it is raised to 1 and the range of zooms does not invert. A request
    // of 0.01 is likewise lifted to 1, which the full view already has, hence no event.
    const Case cases[] = {
        // 400 px: one frame per 25 px is a view of 16 frames.
        {"1000 frames", 1000, false, 1e9, 62.5, 62.5, 1},
        {"log axis", 1000, true, 1e9, 24.0, 24.0, 1},
        {"shorter than the plot", 4, false, 50.0, 1.0, 1.0, 0},
        // An empty extent zooms to 1 over an empty view instead of dividing 0 by 0.
        {"no data", 0, false, 3.0, 1.0, 0.0, 1},
        {"below the minimum", 1000, false, 0.01, 62.5, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot->setLogFrequency(c.log);
        plot->setSampleData(samples(c.frames), nullptr, true);
        // The listener's count runs on through the cases, so each one compares the difference.
        const int before = listener->zoomEvents;
        plot->setZoom({c.requested, 1.0}, {0, 0}, true);
        const ZoomInfo z = plot->getZoom();
        EXPECT_DOUBLE_EQ(z.maxX(), c.expectedMax);
        EXPECT_GE(z.maxX(), z.minX());
        EXPECT_FALSE(z.linked);
        // Only the horizontal axis zooms: the vertical factor stays 1 and the two are not linked.
        EXPECT_EQ(z.zoomY(), 1.0);
        EXPECT_NEAR(plot->zoomFactor(), c.expectedZoom, 1e-9);
        EXPECT_TRUE(std::isfinite(plot->view.min) && std::isfinite(plot->view.max));
        EXPECT_EQ(listener->zoomEvents - before, c.events);
    }
}

TEST_F(WaveformPlotRoot, AnchoredZoomKeepsThePointAndStaysInside) {
    struct Case {
        const char* name;
        jx::RangeD view;
        int32_t anchor;
        double zoom;
        jx::RangeD expected;
    };
    // Zoom is measured against the whole extent, not the current view: 5 on 1000 frames gives 200.
    // In the middle case pixel 200 lies on frame 400, and a width of 250 puts 125 on each side:
    // 275 … 525. In the fourth case frame 50 with a width of 500 would give −200 … 300, which is
    // shifted to 0 … 500 with its width kept.
    const Case cases[] = {
        {"anchor at the left edge", {200, 600}, 0, 5, {200, 400}},
        {"anchor at the right edge", {200, 600}, 400, 5, {400, 600}},
        {"anchor in the middle", {200, 600}, 200, 4, {275, 525}},
        {"pushed back at the start", {0, 100}, 200, 2, {0, 500}},
        {"pushed back at the end", {900, 1000}, 200, 2, {500, 1000}},
    };
    plot->setSampleData(samples(1000), nullptr, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot->setViewRange(c.view);
        plot->setZoom({c.zoom, 1.0}, {c.anchor, 0}, true);
        EXPECT_NEAR(plot->view.min, c.expected.min, 1e-9);
        EXPECT_NEAR(plot->view.max, c.expected.max, 1e-9);
    }
}

TEST_F(WaveformPlotRoot, CoordinateHelpers) {
    plot->setSampleData(samples(1000), nullptr, true);
    plot->setViewRange({100, 300});
    // Frame 200 is halfway through 100 … 300, so 200 px plus the rect's x of 10.
    EXPECT_DOUBLE_EQ(plot->valueToPixelX(200, {10, 0, 400, 100}), 210.0);
    // Pixel 100 is a quarter of 400 px, so 100 + 200 / 4 = 150.
    EXPECT_DOUBLE_EQ(plot->pixelToValueX(100), 150.0);
    // The top row is 1 and the bottom −1, so a quarter of the way down is 1 − 2 × 0.25 = 0.5.
    EXPECT_DOUBLE_EQ(plot->pixelToValueY(25), 0.5);
    plot->setViewRange({300, 100});
    EXPECT_EQ(plot->valueToPixelX(200, {10, 0, 400, 100}), 0.0) << "an inverted view";
    // Without a size there is nothing to divide by, so both helpers must return a fixed end of
    // their range.
    plot->rect = {0, 0, 0, 0};
    EXPECT_EQ(plot->pixelToValueX(50), 300.0) << "no width: the view start";
    EXPECT_EQ(plot->pixelToValueY(50), -1.0) << "no height: the bottom";
}

TEST_F(WaveformPlotRoot, PaintsLayersAroundSplitChannels) {
    auto* below = new MarkerPlotLayer(0xFF0000AA);
    auto* above = new MarkerPlotLayer(0xFF0000BB);
    plot->addLayer(below);
    plot->addLayer(above);
    EXPECT_EQ(below->owner, plot);
    // Both channels start green and the right one then turns red, so the colour in the trace names
    // the channel.
    for (WaveformStyle* s : {&plot->leftStyle, &plot->rightStyle})
        s->topFillColor = 0xFF00FF00;
    plot->rightStyle.topFillColor = 0xFFFF0000;
    plot->splitChannels = true;
    plot->yRange = {-1, 1};
    // Four pixels for four frames put one sample in each column, which keeps the expected spans
    // short.
    plot->rect = {0, 0, 4, 100};
    plot->setSampleData(samples(4, 2), nullptr, true);
    const std::string split = painted(plot);
    // Each channel gets half the height. 0.5 lies a quarter of the way down the upper 50 rows, at
    // 12.5; −0.5 lies three quarters down the lower half, at 50 + 37.5 = 87.5. Both layers paint
    // their background before the channels and their overlay after them.
    EXPECT_EQ(split, "Save\nIntersectScissor 0 0 4 100\n"
                     "FillRect 0 0 1 1 0xFF0000AA\nFillRect 0 0 1 1 0xFF0000BB\n"
                     "SpanStrip spans 4 12.5 12.5 12.5 12.5 12.5 12.5 12.5 12.5 0 1 0x00000000 0xFF00FF00 1\n"
                     "SpanStrip spans 4 87.5 87.5 87.5 87.5 87.5 87.5 87.5 87.5 0 1 0x00000000 0xFFFF0000 1\n"
                     "FillRect 0 1 1 1 0xFF0000AA\nFillRect 0 1 1 1 0xFF0000BB\nRestore\n")
        << split;

    // Without split only channel 0, over the whole rect; baseline 1 reaches down to 0 (row 50).
    plot->splitChannels = false;
    plot->baseline = kBaselineZero;
    plot->setScanLimit(7);
    const std::string one = painted(plot);
    EXPECT_NE(one.find("SpanStrip spans 4 25 50 25 50 25 50 25 50 0 1"), std::string::npos) << one;
    // The right channel's red must not appear anywhere once the split is off.
    EXPECT_EQ(one.find("0xFFFF0000"), std::string::npos);

    // A disabled layer is skipped; without waveform only layers paint; without data the layers still do.
    below->setEnabled(false);
    plot->drawWaveform = false;
    EXPECT_EQ(painted(plot),
              "Save\nIntersectScissor 0 0 4 100\nFillRect 0 0 1 1 0xFF0000BB\nFillRect 0 1 1 1 0xFF0000BB\n"
              "Restore\n");
    plot->setSampleData(samples(0), nullptr, true);
    // Without data the two layer passes each have their own save, clip and restore, while with
    // data they share one.
    EXPECT_EQ(painted(plot), "Save\nIntersectScissor 0 0 4 100\nFillRect 0 0 1 1 0xFF0000BB\nRestore\n"
                             "Save\nIntersectScissor 0 0 4 100\nFillRect 0 1 1 1 0xFF0000BB\nRestore\n");
    // Style changes reach every layer, enabled or not; a removed layer is the caller's again.
    plot->onPaddingRectChanged(plot->getPaddingRect());
    // A count of exactly one also shows that adding the layers and painting did not call it.
    EXPECT_EQ(below->styleChanges, 1);
    EXPECT_EQ(above->styleChanges, 1);
    plot->removeLayer(below);
    delete below;
}

// The style's "--waveform-left" and "--waveform-right" colour every part of the two channels' styles; a
// style without them leaves the colours as they were.
TEST_F(WaveformPlotRoot, ChannelColoursComeFromTheStyle) {
    // A colour that none of the sheets contain, so a part that still has it was left untouched.
    constexpr uint32_t kBefore = 0xff102030u;
    struct Case {
        const char* sheet;
        uint32_t left, right;
    };
    // The packed colours hold red in the lowest byte: #ff0000 in the sheet becomes 0xff0000ff.
    const Case cases[] = {
        {":root{--waveform-left:#ff0000;--waveform-right:#0000ff}", 0xff0000ffu, 0xffff0000u},
        {":root{--waveform-right:#00ff00}", kBefore, 0xff00ff00u},
        {"", kBefore, kBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        // A new tree for each sheet keeps colours resolved in one case from reaching the next.
        makeRoot({0, 0, 600, 400});
        auto* p = new QZWaveformPlotRoot;
        root->insertChildRelative(p, ChildRelation::Before, nullptr, 0);
        p->rect = {0, 0, 400, 100};
        auto* layer = new MarkerPlotLayer(0xff000000u);
        p->addLayer(layer);
        for (WaveformStyle* s : {&p->leftStyle, &p->rightStyle})
            s->topFillColor = s->bottomFillColor = s->upperLineColor = s->lowerLineColor = kBefore;
        settleTree();
        p->onPaddingRectChanged(p->getPaddingRect()); // as the style pass and a resize call it
        const std::pair<const WaveformStyle*, uint32_t> expected[] = {{&p->leftStyle, c.left},
                                                                      {&p->rightStyle, c.right}};
        for (const auto& [s, colour] : expected) {
            EXPECT_EQ(s->topFillColor, colour);
            EXPECT_EQ(s->bottomFillColor, colour);
            EXPECT_EQ(s->upperLineColor, colour);
            EXPECT_EQ(s->lowerLineColor, colour);
        }
        // At least one, not exactly one, because settling the tree may already have notified the
        // layer before the direct call.
        EXPECT_GE(layer->styleChanges, 1);
    }
}

// The phosphor trace's values per pixel column for each channel mode, from a first channel at 0.5 and a
// second at -0.25: one channel, the other, their mean, both, or both stacked into the halves of the range.
TEST_F(WaveformPlotRoot, PhosphorChannelModesPickTheirTraces) {
    struct Case {
        int32_t mode;
        float primary;
        float secondary; // NAN: no second trace
    };
    // The mean is (0.5 − 0.25) / 2 = 0.125. Stacking halves each value and moves it into its half
    // of the range: (0.5 + 1) / 2 = 0.75 above and (−0.25 − 1) / 2 = −0.625 below.
    const Case cases[] = {
        {PlotLayerPhosphor::kFirst, 0.5f, NAN},        {PlotLayerPhosphor::kSecond, -0.25f, NAN},
        {PlotLayerPhosphor::kMean, 0.125f, NAN},       {PlotLayerPhosphor::kOverlaid, 0.5f, -0.25f},
        {PlotLayerPhosphor::kStacked, 0.75f, -0.625f},
    };
    // Constant channels give the same value however many frames share a column, here ten, so the
    // traces can be compared at each pixel.
    buffer.assign(4000, 0.5f);
    other.assign(4000, -0.25f);
    plot->setSampleData({buffer.data(), other.data(), 2, 4000}, nullptr, true);
    auto* layer = new PlotLayerPhosphor;
    plot->addLayer(layer);
    // Painting fills the plot's per-column ranges; the check below makes sure there is one for
    // each pixel before the layer is asked for traces.
    painted(plot);
    const int32_t width = plot->getPaddingRect().w;
    ASSERT_EQ(plot->columns[0].size(), size_t(width));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        layer->channelMode = c.mode;
        layer->prepareFrame(uint32_t(width), 100, 1.0 / 60.0);
        ASSERT_EQ(layer->primaryValues.size(), size_t(width));
        for (float v : layer->primaryValues)
            ASSERT_FLOAT_EQ(v, c.primary);
        if (std::isnan(c.secondary)) {
            EXPECT_TRUE(layer->secondaryValues.empty());
            continue;
        }
        ASSERT_EQ(layer->secondaryValues.size(), size_t(width));
        for (float v : layer->secondaryValues)
            ASSERT_FLOAT_EQ(v, c.secondary);
    }
    // Another mode writes nothing: the last traces stay.
    layer->channelMode = 7;
    layer->prepareFrame(uint32_t(width), 100, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(layer->primaryValues.front(), 0.75f);
    EXPECT_FLOAT_EQ(layer->secondaryValues.front(), -0.625f);
}

TEST_F(WaveformPlotRoot, ThickModesScaleTheirLine) {
    plot->leftStyle.topFillColor = 0xFF00FF00;
    plot->rect = {0, 0, 3, 100};
    plot->setSampleData(samples(3), nullptr, true);
    plot->drawMode = QZWaveformPlotRoot::kDilatedBand;
    plot->lineThickness = 4.0f;
    EXPECT_NE(painted(plot).find("SpanStrip spans 3 23 27 23 27 23 27"), std::string::npos)
        << "r 2 around row 25";
    plot->lineThickness = QZWaveformPlotRoot::kUnsetThickness;
    EXPECT_NE(painted(plot).find("SpanStrip spans 3 25 25 25 25 25 25"), std::string::npos)
        << "unset: no disc";
    // A thickness of 2 reaches one pixel to each side of row 25, so the span is 24 … 26.
    plot->drawMode = QZWaveformPlotRoot::kBandWithThickCentre;
    plot->lineThickness = 2.0f;
    EXPECT_NE(painted(plot).find("SpanStrip spans 3 24 26 24 26 24 26"), std::string::npos);
}

TEST_F(WaveformPlotRoot, ValueMapperAndMappings) {
    // Spectrum bins 0 … 21 over 0 … 22050 Hz: bin k at 1050 k Hz; the mapper adds the column's x.
    std::vector<float> bins(22);
    // Each bin holds its own index, so a column's range tells directly which bins it was built
    // from.
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = float(i);
    plot->rect = {0, 0, 2, 100};
    plot->yRange = {-1000, 1000};
    plot->setSpectrumData({bins.data(), nullptr, 1, 22}, true, {0, 22050}, {0, 22050});
    // The view spans 2100 Hz over two pixels, 1050 Hz each. Column 0 starts at 1050 Hz and covers
    // bins 1 … 2, so with x added it becomes 1051 … 1052.
    plot->setViewRange({1050, 3150});
    plot->valueMapper = [](double x, float v) { return float(v + x); };
    plot->leftStyle.topFillColor = 0xFF00FF00;
    painted(plot);
    ASSERT_EQ(plot->columns[0].size(), 2u);
    EXPECT_EQ(plot->columns[0][0], (ColumnRange{1051.0f, 1052.0f}));
    EXPECT_EQ(plot->columns[0][1], (ColumnRange{2102.0f, 2103.0f})) << "bins 2 … 3 plus x 2100";
    // An x mapping of its own replaces the built-in one.
    plot->valueMapper = nullptr;
    // Each x is sent to position 5 whatever the view, and bin 5 holds 5, so both ends of the
    // column read 5.
    plot->xMapping = [](double) { return 5.0; };
    plot->setViewRange({0, 1});
    painted(plot);
    EXPECT_EQ(plot->columns[0][1], (ColumnRange{5.0f, 5.0f}));
}

TEST_F(WaveformPlotRoot, BadViewsAndDataPaintWithoutHarm) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // A NaN, an infinity and a value near the float limit stand in the data itself, so the column
    // ranges and pixel rows have to cope with them as well.
    std::vector<float> data = {0.0f, std::nanf(""), std::numeric_limits<float>::infinity(), -1e38f};
    plot->leftStyle.topFillColor = 0xFF00FF00;
    plot->leftStyle.upperLineColor = 0xFF0000FF;
    const jx::RangeD views[] = {{nan, 4}, {0, inf}, {-inf, inf}, {1e300, -1e300}, {3, 3}, {-1e300, 1e300}};
    const PlotYRange yRanges[] = {{-1, 1}, {1, -1}, {0, 0}, {std::nanf(""), 1}};
    const jx::RectT<int32_t> rects[] = {{0, 0, 400, 100}, {0, 0, 0, 0}, {0, 0, 1, 1}};
    // The loops make 2 × 3 × 6 × 4 = 144 combinations of axis, rect, view and value range.
    for (bool log : {false, true})
        for (const jx::RectT<int32_t>& r : rects)
            for (const jx::RangeD& v : views)
                for (PlotYRange y : yRanges) {
                    plot->rect = r;
                    plot->setLogFrequency(log);
                    // The data is set again with a view reset in each round, so a bad view left by
                    // the previous round does not carry over.
                    plot->setSampleData({data.data(), data.data(), 2, 4}, nullptr, true);
                    plot->setViewRange(v);
                    plot->setYRange(y);
                    // A NaN and then an infinite factor, anchored at the left and at the right
                    // edge; for the empty rect both anchors are 0.
                    plot->setZoom({nan, 1}, {0, 0}, true);
                    plot->setZoom({inf, 1}, {r.w, 0}, true);
                    // The trace is not compared; what counts is that painting returns.
                    painted(plot);
                    // A NaN view start is accepted only where the requested start was itself not
                    // finite; from a finite start the zooms must not produce one.
                    EXPECT_FALSE(std::isnan(plot->view.min) && std::isfinite(v.min))
                        << "zoom made a NaN view";
                }
}

} // namespace
} // namespace qz::testing
