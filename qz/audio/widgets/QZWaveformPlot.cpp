// The scrolling waveform plot: scroll values, ruler and zoom slider derived from the root's view.
#include "qz/audio/widgets/QZWaveformPlot.h"

#include "jx/Hash.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

// Keeps a waveform or spectrum view, its ruler, a zoom slider and the scroll position in step. The
// root's view and extent are the single source: every input path changes the root first, then
// rebuilds the dependent state from it through refreshAll or the smaller update methods. Scroll
// positions are in pixels of a virtual content width, while the root works in its own units, and
// syncScroll and onScrollPositionChanged convert between the two.
constexpr QZID kWindowBackgroundClass = jx::hashId("window-background");
constexpr uint32_t kFillGravity = 15;
constexpr uint32_t kSliderGravity = 2;
constexpr int32_t kRulerHeight = 20;

} // namespace

QZWaveformPlot::QZWaveformPlot() {
    content.container = this;
    content.fixedX = content.fixedY = 1;
    root.setGravity(kFillGravity);
    content.insertChildRelative(&root, ChildRelation::Before, nullptr, 0);
    LayoutParams rulerSize;
    // Equal minimum, preferred and maximum values pin the ruler to a height of 20.
    rulerSize.minHeight = rulerSize.prefHeight = rulerSize.maxHeight = kRulerHeight;
    ruler.setLayoutParams(rulerSize);
    content.insertChildRelative(&ruler, ChildRelation::Before, nullptr, 0);
    contentRoot = &content;
    insertChildRelative(&content, ChildRelation::Before, nullptr, 0);

    zoomSlider.setAxis(0);
    zoomSlider.setRange(0.0, 1.0);
    LayoutParams sliderSize;
    sliderSize.minWidth = 15;
    sliderSize.prefWidth = 100;
    sliderSize.minHeight = sliderSize.prefHeight = 15;
    zoomSlider.setLayoutParams(sliderSize);
    zoomSlider.setGravity(kSliderGravity);
    barLayoutX.insertChildRelative(&zoomSlider, ChildRelation::Before, nullptr, 0);
    barLayoutX.addCssClass(kWindowBackgroundClass);
    const int32_t right = getDpiRatio().scale(5);
    barLayoutX.setPadding(0, 0, right, 0);

    ScrollAxisOptions x = getScrollAxisX(), y = getScrollAxisY();
    // The horizontal axis starts again from default options, while the vertical one keeps its
    // settings apart from the scrollbar.
    x = ScrollAxisOptions{};
    x.scrollbar = ScrollbarMode::On;
    y.scrollbar = ScrollbarMode::Off;
    setScrollAxisX(x);
    setScrollAxisY(y);
    setWheelScroll(WheelScrolling::Flip);
    touchDecoder.attach(this);
}

QZWaveformPlot::~QZWaveformPlot() {
    // The callbacks are dropped and the children detached while all members still exist, so no
    // parent is left pointing at a destroyed child.
    touchDecoder.onPinch.reset();
    touchDecoder.onPinchBegin.reset();
    touchDecoder.onPinchEnd.reset();
    barLayoutX.removeChild(&zoomSlider, 0);
    content.removeChild(&ruler, 0);
    content.removeChild(&root, 0);
    removeChild(&content, 0);
    // The base destructor runs after `content` is gone, so it must not find this pointer still
    // set.
    contentRoot = nullptr;
}

// ---- Data and settings ----

void QZWaveformPlot::setSampleData(const AudioBlock& data, const LevelPyramid* pyramid, bool resetView) {
    InflatingFlagScope quiet(this);
    root.setSampleData(data, pyramid, resetView);
    refreshAll();
}

void QZWaveformPlot::setSpectrumData(const AudioBlock& data, bool resetView, jx::RangeD bins,
                                     jx::RangeD extentHz) {
    InflatingFlagScope quiet(this);
    root.setSpectrumData(data, resetView, bins, extentHz);
    refreshAll();
}

void QZWaveformPlot::setScrollable(bool on) {
    if (on == scrollable) return;
    scrollable = on;
    ScrollAxisOptions x = getScrollAxisX();
    x.scrollbar = on ? ScrollbarMode::On : ScrollbarMode::Off;
    setScrollAxisX(x);
    // syncScroll reads the new flag: when scrolling is off it leaves a zero position and range for
    // the bars that are updated next.
    syncScroll();
    updateScrollBars();
    updateZoomSlider();
}

// ---- Derived state ----

double QZWaveformPlot::contentWidth() const {
    // Width in pixels the whole extent would take at the current zoom: a zoom of 4 in a 500 pixel
    // view gives 2000. The minimum of 1 keeps the result usable before the root has been laid out.
    return root.zoomFactor() * std::max(1, root.getPaddingRect().w);
}

void QZWaveformPlot::syncScroll() {
    const double start = root.extent.min, width = root.extent.max - root.extent.min;
    // The cap of 4e18 stays below the signed 64-bit limit, so the conversions below cannot
    // overflow.
    const double W = std::round(std::min(contentWidth(), 4e18));
    scrollInfo = ScrollInfo{};
    // scrollInfo has already been cleared, so an early return means nothing to scroll. The negated
    // comparisons also catch NaN.
    if (!(width > 0.0) || !(W >= 1.0) || !scrollable) return;
    // The start of the view as a fraction of the extent, in content pixels. For an extent of
    // 0..1000, a view starting at 250 and W = 2000, x is 500; with a 500 pixel view, maxX is 1500.
    const double offset = std::round((root.view.min - start) / width * W);
    scrollInfo.maxX = int64_t(W) - root.getPaddingRect().w;
    scrollInfo.x = std::isfinite(offset) ? int64_t(std::clamp(offset, -4e18, 4e18)) : 0;
}

void QZWaveformPlot::updateRuler() {
    const double maxZoom = root.getZoom().maxX();
    // setMaxZoom and its repaint are skipped when the limit has not moved, as this runs on every
    // scroll.
    if (maxZoom != ruler.getMaxZoom()) {
        ruler.setMaxZoom(maxZoom);
        ruler.invalidatePaint();
    }
    if (root.frequencyData) {
        const jx::RangeD v = root.toDisplayRange(root.view), e = root.toDisplayRange(root.extent);
        ruler.setRanges(v.min, v.max, e.min, e.max);
        return;
    }
    // The view is held in samples here and the ruler is given seconds: sample 96000 at a rate of
    // 48000 becomes 2.0.
    ruler.setFullRangeClampView(root.view.min / sampleRate, root.view.max / sampleRate,
                                root.extent.min / sampleRate, root.extent.max / sampleRate, false);
}

void QZWaveformPlot::updateZoomSlider() {
    const ZoomInfo z = root.getZoom();
    // Converts the zoom to the slider's 0..1 range; onZoomSliderMoved applies the opposite mapping
    // with the same limits, so both must use the same pair of functions.
    zoomSlider.setValueDouble(logRangeUnmap({z.minX(), z.maxX()}, z.zoomX()));
}

void QZWaveformPlot::refreshAll() {
    // Comes first so that scrollInfo already matches the view when the scroll bars are updated.
    syncScroll();
    updateRuler();
    updateScrollBars();
    updateZoomSlider();
}

// ---- Input ----

void QZWaveformPlot::onZoomSliderMoved() {
    InflatingFlagScope quiet(this);
    // A kinetic scroll still running would go on moving the view after the zoom has been set.
    stopKineticScroll(&root, false);
    const ZoomInfo z = root.getZoom();
    const double x = logRangeMap({z.minX(), z.maxX()}, zoomSlider.getValueDouble());
    setZoom({x, z.zoomY()}, {0, 0}, true);
    // Also writes the slider back from the root, so it ends up showing the zoom that was actually
    // accepted.
    refreshAll();
}

void QZWaveformPlot::onRulerMoved() {
    InflatingFlagScope quiet(this);
    double a = ruler.getViewStart(), b = ruler.getViewEnd();
    if (root.frequencyData) {
        const bool pitchUnits = ruler.isLogScale() && (ruler.getType() == RulerType::Frequency ||
                                                       ruler.getType() == RulerType::MidiNote);
        const auto hz = [&](double v) {
            if (!pitchUnits) return v;
            // Both formulas describe the same pitch scale, one in octaves and one in semitones,
            // where v octaves equal 12 * v notes. 5.75 and note 69 both give 440 Hz; 6.75 and note
            // 81 both give 880 Hz.
            return ruler.getType() == RulerType::Frequency ? 440.0 * std::exp2(v - 5.75)
                                                           : 440.0 * std::exp2((v - 69.0) / 12.0);
        };
        root.setViewRangeDisplay({hz(a), hz(b)});
    } else {
        if (ruler.getType() == RulerType::Time) a *= sampleRate, b *= sampleRate;
        root.setViewRange({a, b});
    }
    refreshAll();
}

bool QZWaveformPlot::onEvent(const WidgetEvent& event) {
    // Touch decoding gets every event first; one it consumes reaches neither the checks below nor
    // the base class.
    if (touchDecoder.decode(event)) {
        setPointerDragged(true);
        return true;
    }
    // By the time this event arrives the root holds the new zoom, so only the dependent state is
    // rebuilt.
    if (event.type == EventType::Custom && event.id == QZWaveformPlotRoot::kZoomEventId) {
        InflatingFlagScope quiet(this);
        refreshAll();
        return true;
    }
    if (event.type == EventType::Changed && event.target == &zoomSlider) {
        onZoomSliderMoved();
        return true;
    }
    if (event.type == EventType::Changed && event.target == &ruler) {
        onRulerMoved();
        return true;
    }
    return QZScrollContainerBase::onEvent(event);
}

// ---- Container hooks ----

void QZWaveformPlot::onResized(int32_t oldWidth, int32_t oldHeight) {
    InflatingFlagScope quiet(this);
    // The base class handles the resize first because refreshAll depends on the root's current
    // width.
    QZScrollContainerBase::onResized(oldWidth, oldHeight);
    refreshAll();
}

void QZWaveformPlot::onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t>) {
    InflatingFlagScope quiet(this);
    const double W = contentWidth();
    if (W > 0.0 && scrollable)
        root.setViewStart(root.extent.min + (root.extent.max - root.extent.min) * (double(position.x) / W));
    // Reads the position back from the root, which may differ from the one requested. The zoom is
    // unchanged, so the slider needs no update.
    syncScroll();
    updateRuler();
}

ZoomInfo QZWaveformPlot::getZoom() const {
    return root.getZoom();
}

bool QZWaveformPlot::measureContent(PreferredSize& out, uint32_t, jx::Vec2T<int32_t>&) {
    out.minWidth = out.minHeight = 1;
    // The limit of 1e9 keeps a deep zoom within 32 bits; the true range is carried by the 64-bit
    // scrollInfo.
    out.prefWidth = int32_t(std::clamp(std::round(contentWidth()), 1.0, 1e9));
    out.prefHeight = root.rect.h;
    out.maxWidth = out.maxHeight = 10000;
    return true;
}

void QZWaveformPlot::applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool flag, bool& changed) {
    InflatingFlagScope quiet(this);
    root.setZoom(zoom, anchor, flag);
    refreshAll();
    changed = false; // the scroll position already follows the view
}

// The content root keeps the view's size (the container gives it that); the extent the container
// measured only sets the scroll range.
void QZWaveformPlot::placeContent(const jx::RectT<int32_t>&) {
    placeChildren();
}

void QZWaveformPlot::placeChildren() {
    const jx::RectT<int32_t> p = content.getPaddingRect();
    // The ruler's preferred height is limited to the space available, so the root's height p.h - r
    // cannot become negative. With 200 available and a ruler of 20, the root gets 180.
    const int32_t r = std::min(
        p.h, ruler.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).prefHeight);
    if (rulerPlacement == kNoRuler) {
        ruler.setVisibility(2);
        root.setRect(p);
    } else if (rulerPlacement == kRulerAbove) {
        ruler.setVisibility(0);
        ruler.setRect({p.x, p.y, p.w, r});
        root.setRect({p.x, p.y + r, p.w, p.h - r});
    } else {
        ruler.setVisibility(0);
        // In the remaining placement the root takes the whole area and the ruler overlaps its top
        // r pixels.
        root.setRect(p);
        ruler.setRect({p.x, p.y, p.w, r});
    }
    // The content width depends on the root's new rectangle, so these follow the placement.
    syncScroll();
    updateRuler();
    updateZoomSlider();
}

void QZWaveformPlot::updateScrollRange(jx::Vec2T<int32_t>) {
    // The size passed in is ignored, because the range comes from the root's view and zoom.
    syncScroll();
}

jx::Vec2T<int32_t> QZWaveformPlot::getContentSize() const {
    return {int32_t(std::clamp(std::round(contentWidth()), 0.0, 1e9)), root.rect.h};
}

} // namespace qz
