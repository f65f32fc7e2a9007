// The scrolling waveform plot: scroll values, ruler and zoom slider kept in step with the root's view by
// data changes, zoom (slider, anchored zoom, the root's event), scrolling and ruler input; no data; the
// plot without scrolling; and the three ruler placements.
#include "qz/audio/widgets/QZWaveformPlot.h"

#include "qz/core/DpiScaling.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"

#include <cmath>
#include <vector>

namespace qz::testing {
namespace {

class WaveformPlot : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        makeRoot({0, 0, 800, 600});
        plot = new QZWaveformPlot;
        root->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
        plot->setRect({0, 0, 400, 300});
        settleTree();
        frames.assign(44100, 0.25f);
    }
    AudioBlock block(uint32_t n) { return {frames.data(), nullptr, 1, n}; }
    // Scroll bar, slider, ruler and view agree.
    void expectConsistent() {
        const QZWaveformPlotRoot& r = plot->root;
        const double W = std::round(plot->contentWidth());
        const double width = r.extent.max - r.extent.min;
        if (width > 0 && plot->scrollable) {
            EXPECT_EQ(plot->scrollInfo.x, int64_t(std::round((r.view.min - r.extent.min) / width * W)));
            EXPECT_EQ(plot->scrollInfo.maxX, int64_t(W) - r.getPaddingRect().w);
        }
        const ZoomInfo z = r.getZoom();
        EXPECT_NEAR(plot->zoomSlider.getValueDouble(), logRangeUnmap({z.minX(), z.maxX()}, z.zoomX()), 1e-12);
        if (!r.frequencyData) {
            EXPECT_NEAR(plot->ruler.getViewStart(), r.view.min / 44100.0, 1e-9);
            EXPECT_NEAR(plot->ruler.getViewEnd(), r.view.max / 44100.0, 1e-9);
        }
        EXPECT_EQ(plot->ruler.getMaxZoom(), z.maxX());
    }
    QZWaveformPlot* plot = nullptr;
    std::vector<float> frames;
};

TEST_F(WaveformPlot, NoDataPaintsLayersOnlyAndCannotScroll) {
    const int32_t w = plot->root.getPaddingRect().w;
    EXPECT_GT(w, 0);
    EXPECT_EQ(plot->root.getPaddingRect().h, 300 - 20 - plot->barLayoutX.rect.h) << "the ruler strip above";
    const ScrollInfo s = plot->getScrollInfo();
    EXPECT_EQ(s.minX, 0);
    EXPECT_EQ(s.maxX, 0);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.maxY, 0);
    EXPECT_EQ(painted(&plot->root), "");
}

TEST_F(WaveformPlot, SecondsOnTheRulerAndTheScrollRange) {
    plot->setSampleData(block(44100), nullptr, true);
    EXPECT_EQ(plot->ruler.getFullEnd(), 1.0) << "44100 frames are one second, whatever the data's rate";
    expectConsistent();
    EXPECT_EQ(plot->scrollInfo.maxX, 0) << "the whole extent is visible";
    // Anchored zoom through the container keeps the point under the anchor.
    const int32_t w = plot->root.getPaddingRect().w;
    plot->setZoom({4.0, 1.0}, {w / 2, 0}, true);
    EXPECT_NEAR(plot->root.view.min, 44100.0 * 3 / 8, 1e-6);
    EXPECT_NEAR(plot->root.view.max, 44100.0 * 5 / 8, 1e-6);
    expectConsistent();
    EXPECT_EQ(plot->scrollInfo.maxX, 3 * w);
    // Scrolling to the right end shows the view ending at the extent's end.
    plot->setScrollPosition(plot->scrollInfo.maxX, 0, true);
    EXPECT_NEAR(plot->root.view.max, 44100.0, 1e-6);
    expectConsistent();
}

TEST_F(WaveformPlot, ZoomSliderKeepsTheViewStart) {
    plot->setSampleData(block(44100), nullptr, true);
    plot->root.setViewRange({1000, 45100 - 1000});
    plot->setZoom({2.0, 1.0}, {0, 0}, true);
    const double start = plot->root.view.min;
    plot->zoomSlider.setValueDouble(0.5);
    const ZoomInfo z = plot->root.getZoom();
    EXPECT_NEAR(z.zoomX(), logRangeMap({1.0, z.maxX()}, 0.5), 1e-9);
    EXPECT_DOUBLE_EQ(plot->root.view.min, start);
    expectConsistent();
    // Near the end the view is pushed back to end at the extent's end.
    plot->root.setViewRange({40000, 44100});
    plot->zoomSlider.setValueDouble(0.0);
    EXPECT_EQ(plot->root.view.max, 44100.0);
    EXPECT_EQ(plot->root.view.min, 0.0);
    expectConsistent();
}

TEST_F(WaveformPlot, TheRootsZoomEventSyncsEverything) {
    plot->setSampleData(block(44100), nullptr, true);
    plot->root.setZoom({8.0, 1.0}, {0, 0}, true); // as a pinch through the kinetic scroller does
    expectConsistent();
    EXPECT_GT(plot->scrollInfo.maxX, 0);
}

TEST_F(WaveformPlot, NotScrollable) {
    plot->setSampleData(block(44100), nullptr, true);
    plot->setScrollable(false);
    EXPECT_EQ(plot->getScrollAxisX().scrollbar, ScrollbarMode::Off);
    plot->setZoom({4.0, 1.0}, {0, 0}, true);
    EXPECT_NEAR(plot->root.view.max, 44100.0 / 4, 1e-6) << "zoom still narrows the view";
    EXPECT_EQ(plot->scrollInfo.maxX, 0);
    EXPECT_EQ(plot->scrollInfo.x, 0);
    plot->setScrollPosition(50, 0, false);
    EXPECT_NEAR(plot->root.view.min, 0.0, 1e-9) << "scrolling does not move the view";
}

TEST_F(WaveformPlot, RulerInput) {
    // A frequency ruler without its logarithmic flag passes hertz straight to the root.
    std::vector<float> bins(513, -60.0f);
    plot->setSpectrumData({bins.data(), nullptr, 1, 513}, true, {0, 22050}, {0, 22050});
    plot->ruler.setType(RulerType::Frequency);
    plot->ruler.setLogScale(false);
    plot->ruler.setRanges(1000, 3000, 0, 22050);
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(&plot->ruler, changed);
    EXPECT_NEAR(plot->root.view.min, 1000, 1e-9);
    EXPECT_NEAR(plot->root.view.max, 3000, 1e-9);
    expectConsistent();
    // A time ruler over sample data speaks seconds.
    plot->setSampleData(block(44100), nullptr, true);
    plot->ruler.setType(RulerType::Time);
    plot->ruler.setFullRangeClampView(0.25, 0.5, 0, 1, false);
    dispatchEvent(&plot->ruler, changed);
    EXPECT_NEAR(plot->root.view.min, 11025, 1e-6);
    EXPECT_NEAR(plot->root.view.max, 22050, 1e-6);
    expectConsistent();
}

// A logarithmic frequency ruler speaks octave positions, a logarithmic MIDI-note ruler note numbers; both
// reach the root's log-frequency view as hertz.
TEST_F(WaveformPlot, LogRulerInputIsConvertedToHertz) {
    struct Case {
        RulerType type;
        double from, to; // in the ruler's units
        double fromHz, toHz;
    };
    const Case cases[] = {
        {RulerType::Frequency, 5.75, 6.75, 440, 880}, // 440 x 2^(v - 5.75)
        {RulerType::Frequency, 2.75, 7.75, 55, 1760},
        {RulerType::MidiNote, 69, 81, 440, 880},       // 440 x 2^((v - 69) / 12)
        {RulerType::MidiNote, 57, 96, 220, 2093.0045}, // C7
    };
    std::vector<float> bins(513, -60.0f);
    plot->root.setLogFrequency(true);
    plot->setSpectrumData({bins.data(), nullptr, 1, 513}, true, {0, 22050}, {20, 22050});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        plot->ruler.setType(c.type);
        plot->ruler.setLogScale(true);
        plot->ruler.setFullRangeClampView(c.from, c.to, c.from - 10, c.to + 10, false);
        WidgetEvent changed(EventType::Changed);
        dispatchEvent(&plot->ruler, changed);
        const jx::RangeD hz = plot->root.toDisplayRange(plot->root.view);
        EXPECT_NEAR(hz.min, c.fromHz, 1e-3 * c.fromHz);
        EXPECT_NEAR(hz.max, c.toHz, 1e-3 * c.toHz);
        expectConsistent();
    }
}

TEST_F(WaveformPlot, RulerPlacements) {
    struct Case {
        int32_t placement;
        bool rulerVisible;
        int32_t rootTop, rulerTop;
    };
    const Case cases[] = {{QZWaveformPlot::kNoRuler, false, 0, -1},
                          {QZWaveformPlot::kRulerAbove, true, 20, 0},
                          {QZWaveformPlot::kRulerOverPlot, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        plot->rulerPlacement = c.placement;
        plot->placeContent(plot->content.rect);
        EXPECT_EQ(!plot->ruler.isGone(), c.rulerVisible);
        EXPECT_EQ(plot->root.rect.y, c.rootTop);
        if (c.rulerVisible) {
            EXPECT_EQ(plot->ruler.rect.y, c.rulerTop);
        }
        EXPECT_EQ(plot->root.rect.h, plot->content.getPaddingRect().h - c.rootTop);
    }
}

} // namespace
} // namespace qz::testing
