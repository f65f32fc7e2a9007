// The scrolling waveform plot driven by input through the headless toolkit's router: a Ctrl+wheel zoom
// (animated over frames), wheel scrolling, a drag of the zoom slider's thumb, a drag on the ruler and a
// two-finger pinch each change the view, and after every event the scroll bar, the zoom slider, the ruler
// and the view agree.
#include "qz/audio/widgets/QZWaveformPlot.h"

#include "qz/core/DpiScaling.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

class WaveformPlotScript : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        frames.assign(44100, 0.25f);
        plot = place(new QZWaveformPlot, "plot", {0, 0, 400, 300});
        settle();
        plot->setSampleData({frames.data(), nullptr, 1, 44100}, nullptr, true);
        settle();
    }
    // Scroll bar, slider, ruler and view agree.
    void expectConsistent(const std::string& after) {
        SCOPED_TRACE(after);
        const QZWaveformPlotRoot& r = plot->root;
        const double W = std::round(plot->contentWidth());
        const double width = r.extent.max - r.extent.min;
        ASSERT_GT(width, 0.0);
        EXPECT_EQ(plot->scrollInfo.x, int64_t(std::round((r.view.min - r.extent.min) / width * W)));
        EXPECT_EQ(plot->scrollInfo.maxX, int64_t(W) - r.getPaddingRect().w);
        const ZoomInfo z = r.getZoom();
        EXPECT_NEAR(plot->zoomSlider.getValueDouble(), logRangeUnmap({z.minX(), z.maxX()}, z.zoomX()), 1e-12);
        EXPECT_NEAR(plot->ruler.getViewStart(), r.view.min / 44100.0, 1e-9);
        EXPECT_NEAR(plot->ruler.getViewEnd(), r.view.max / 44100.0, 1e-9);
        EXPECT_EQ(plot->ruler.getMaxZoom(), z.maxX());
    }
    // The centre of a widget in root coordinates.
    static jx::Vec2T<int32_t> centreOf(const QZWidget& w) {
        const jx::RectT<int32_t> r = w.getRootRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    Step wheel(jx::Vec2T<int32_t> at, float dx, float dy, uint32_t modifiers) {
        return [=, this] { root->invokeWheel(at, dx, dy, modifiers); };
    }
    Step touch(int phase, jx::Vec2T<int32_t> at, uint64_t id) {
        return [=, this] {
            if (phase == 0)
                root->invokeTouchDown(at, id, 0);
            else if (phase == 1)
                root->invokeTouchMove(at, id, 0);
            else
                root->invokeTouchUp(at, id, 0);
        };
    }

    QZWaveformPlot* plot = nullptr;
    std::vector<float> frames;
};

TEST_F(WaveformPlotScript, WheelSliderRulerAndPinchKeepEverythingInStep) {
    expectConsistent("the data arrived");
    const jx::Vec2T<int32_t> inPlot = centreOf(plot->root);
    struct Case {
        const char* gesture;
        std::vector<Step> steps;
    };
    // Each gesture's events, then a second of frames so animations end.
    const Case cases[] = {
        // The wheel turned away with Ctrl zooms the time axis in, animated over frames.
        {"Ctrl+wheel zooms in",
         {wheel(inPlot, 0.0f, -1.0f, KeyModifier::Ctrl), wait(0.1), wait(0.5), wait(1.0)}},
        // Zoomed in, the vertical wheel scrolls along the time axis.
        {"the wheel scrolls", {wheel(inPlot, 0.0f, -1.0f, 0), wait(0.1), wait(1.0)}},
        {"a drag of the zoom slider's thumb",
         {[&] { down(centreOf(plot->zoomSlider.getThumb()).x, centreOf(plot->zoomSlider.getThumb()).y)(); },
          [&] {
              const auto c = centreOf(plot->zoomSlider.getThumb());
              move(c.x + 25, c.y)();
          },
          [&] {
              const auto c = centreOf(plot->zoomSlider.getThumb());
              up(c.x, c.y)();
          },
          wait(1.0)}},
        {"a drag on the ruler",
         {[&] { down(centreOf(plot->ruler).x, centreOf(plot->ruler).y)(); },
          [&] {
              const auto c = centreOf(plot->ruler);
              move(c.x - 40, c.y)();
          },
          [&] {
              const auto c = centreOf(plot->ruler);
              up(c.x, c.y)();
          },
          wait(1.0)}},
        {"a pinch spreading two fingers",
         {touch(0, {inPlot.x - 40, inPlot.y}, 1), touch(0, {inPlot.x + 40, inPlot.y}, 2),
          touch(1, {inPlot.x - 80, inPlot.y}, 1), touch(1, {inPlot.x + 80, inPlot.y}, 2),
          touch(2, {inPlot.x - 80, inPlot.y}, 1), touch(2, {inPlot.x + 80, inPlot.y}, 2), wait(1.0)}},
    };
    for (const Case& c : cases) {
        const jx::RangeD before = plot->root.view;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i]();
            expectConsistent(std::string(c.gesture) + ", event " + std::to_string(i));
        }
        EXPECT_FALSE(plot->root.view == before) << c.gesture << " moved the view";
    }
}

} // namespace
} // namespace qz::testing
