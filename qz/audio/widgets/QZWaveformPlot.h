// qz::QZWaveformPlot: the zoomable, scrollable plot the oscilloscope and the spectrum analyzer build on. A
// scroll container whose content is a waveform plot root; it adds a horizontal scroll bar standing for the
// visible part of the data, a zoom slider beside it, a ruler labelling the visible range in seconds or
// hertz, and two-finger pinch and pan, and keeps all of them in step whenever one changes.
// Application thread only.
#pragma once

#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/audio/widgets/TouchGestureDecoder.h"
#include "qz/widgets/QZRuler.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZSlider.h"

namespace qz {

class QZWaveformPlot : public QZScrollContainerBase {
    QZOBJECT(QZWaveformPlot, QZScrollContainerBase)

public:
    enum RulerPlacement : int32_t { kNoRuler = 0, kRulerAbove = 1, kRulerOverPlot = 2 };

    QZWaveformPlot();
    ~QZWaveformPlot() override;

    void setSampleData(const AudioBlock& data, const LevelPyramid* pyramid, bool resetView);
    void setSpectrumData(const AudioBlock& data, bool resetView, jx::RangeD binRangeHz, jx::RangeD extentHz);
    // Off: no scroll bar and a scroll range of 0; zooming still narrows the view.
    void setScrollable(bool on);

    // The width in pixels the whole extent would have at the present zoom.
    double contentWidth() const;

    // --- QZWidget and QZScrollContainerBase.
    bool onEvent(const WidgetEvent& event) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) override;
    ZoomInfo getZoom() const override;
    bool measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>& extraLimits) override;
    void applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool flag, bool& changed) override;
    void placeContent(const jx::RectT<int32_t>& extent) override;
    // The scroll range is the plot's own (see syncScroll), whatever the content measures.
    void updateScrollRange(jx::Vec2T<int32_t> extent) override;
    jx::Vec2T<int32_t> getContentSize() const override;

    QZScrollContainerRoot content; // holds root and ruler; does not move them when scrolled
    QZWaveformPlotRoot root;
    QZSlider zoomSlider;
    QZRuler ruler;
    TouchGestureDecoder touchDecoder;
    int32_t rulerPlacement = kRulerAbove;
    double sampleRate = 44100.0; // frames per second, for the ruler's seconds
    bool scrollable = true;

protected:
    // The scroll values from the root's view and extent.
    void syncScroll();
    void updateRuler();
    void updateZoomSlider();
    // syncScroll, updateRuler, the scroll bars and the slider.
    void refreshAll();

private:
    void onZoomSliderMoved();
    void onRulerMoved();
    void placeChildren();
};

} // namespace qz
