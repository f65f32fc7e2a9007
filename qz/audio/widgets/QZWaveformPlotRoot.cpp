// The waveform plot root: data and view bookkeeping, zoom, the column computation and the paint.
#include "qz/audio/widgets/QZWaveformPlotRoot.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

// These bounds serve sample data shown on a logarithmic axis; in octave positions they are about
// 1.29 and 11.40, so that axis spans roughly ten octaves.
constexpr double kLowestPlotHz = 20.0;
constexpr double kHighestPlotHz = 22050.0;
constexpr QZID kWaveformPlotClass = jx::hashId("waveform-plot");

double rangeWidth(jx::RangeD r) {
    return r.max - r.min;
}

} // namespace

// The result is finite only for a positive frequency: 880 Hz gives 6.75, 0 gives minus infinity
// and a negative value gives NaN. Callers that need a finite extent have to raise the lower edge
// first, as setExtentDisplay does.
double octaveOfFrequency(double hz) {
    return std::log2(hz / 440.0) + 5.75;
}
double frequencyOfOctave(double octave) {
    return 440.0 * std::exp2(octave - 5.75);
}

// The owner is filled in by addLayer, so a layer toggled before it is added just stores the flag.
void PlotLayer::setEnabled(bool on) {
    if (on == enabled) return;
    enabled = on;
    if (owner) owner->invalidatePaint();
}

QZWaveformPlotRoot::QZWaveformPlotRoot() {
    addCssClass(kWaveformPlotClass);
}

QZWaveformPlotRoot::~QZWaveformPlotRoot() {
    layers.deleteAll();
}

// ---- Data ----

void QZWaveformPlotRoot::setSampleData(const AudioBlock& newData, const LevelPyramid* newPyramid,
                                       bool resetView) {
    // Coming from spectrum data, the old view is not in frames, so carrying it over would show an
    // unrelated stretch of the samples.
    if (frequencyData) resetView = true;
    frequencyData = false;
    jx::RangeD e{0.0, double(newData.frameCount)};
    // The bin range is set here as well because the built-in mapping in computeColumns uses it to
    // turn a frequency back into a frame index, even for plain samples.
    if (logFrequency) {
        binRange = {kLowestPlotHz, kHighestPlotHz};
        e = {octaveOfFrequency(kLowestPlotHz), octaveOfFrequency(kHighestPlotHz)};
    }
    applyData(newData, newPyramid, e, resetView);
}

void QZWaveformPlotRoot::setSpectrumData(const AudioBlock& newData, bool resetView, jx::RangeD bins,
                                         jx::RangeD extentHz) {
    // The mirror of the rule in setSampleData: a view measured in frames has no meaning in hertz.
    if (!frequencyData) resetView = true;
    frequencyData = true;
    binRange = bins;
    const jx::RangeD e = logFrequency
                             ? jx::RangeD{octaveOfFrequency(extentHz.min), octaveOfFrequency(extentHz.max)}
                             : extentHz;
    applyData(newData, nullptr, e, resetView);
}

// Both data setters end here. Nothing is reduced yet: the columns are marked stale and onPaint
// rebuilds them, so several data changes between two paints cost one reduction.
void QZWaveformPlotRoot::applyData(const AudioBlock& newData, const LevelPyramid* newPyramid, jx::RangeD e,
                                   bool resetView) {
    pyramid = newPyramid;
    columnCount = 0;
    dirty = true;
    // Read before data is overwritten, since the test below needs the previous length.
    const uint32_t oldFrames = data.frameCount;
    data = newData;
    if (!resetView && newData.frameCount != 0) {
        // A new length keeps the same relative part in view: with extent 0 to 1000 and view 250 to
        // 500, a new extent of 0 to 2000 gives 500 to 1000. With an equal length the view stays as
        // it is. An old extent without width offers no proportion, so the whole new extent is
        // shown.
        if (newData.frameCount != oldFrames) {
            const double oldWidth = rangeWidth(extent);
            const auto place = [&](double v) { return (v - extent.min) / oldWidth * rangeWidth(e) + e.min; };
            if (oldWidth > 0.0)
                view = {place(view.min), place(view.max)};
            else
                view = e;
        }
        // Must follow the block above, because place reads the old extent through its capture by
        // reference.
        extent = e;
    } else {
        extent = view = e;
    }
    invalidatePaint();
}

// ---- Ranges ----

void QZWaveformPlotRoot::setViewRange(jx::RangeD range) {
    if (range == view) return;
    view = range;
    dirty = true;
    invalidatePaint();
}

void QZWaveformPlotRoot::setViewRangeDisplay(jx::RangeD range) {
    setViewRange({fromDisplay(range.min), fromDisplay(range.max)});
}

// Moves the view without changing its width, so the zoom factor is kept.
void QZWaveformPlotRoot::setViewStart(double x) {
    if (x == view.min) return;
    view = {x, x + rangeWidth(view)};
    dirty = true;
    invalidatePaint();
}

// The floor of 1e-8 on a logarithmic axis keeps log2 away from zero, and the end is held at least
// 1e-4 above the start so the extent keeps a width. The view is left alone.
void QZWaveformPlotRoot::setExtentDisplay(jx::RangeD range) {
    const double start = std::max(range.min, logFrequency ? 1e-8 : 0.0);
    const double end = std::max(range.max, start + 1e-4);
    extent = {fromDisplay(start), fromDisplay(end)};
    dirty = true;
}

// The columns depend on the y range too, because applyBaseline receives it in computeColumns; that
// is why this marks them stale.
void QZWaveformPlotRoot::setYRange(PlotYRange range) {
    if (range == yRange) return;
    yRange = range;
    dirty = true;
}

// Switching the axis changes the unit of extent and view, so both are rebuilt from the data and
// the previous zoom and scroll position are dropped.
void QZWaveformPlotRoot::setLogFrequency(bool on) {
    if (on == logFrequency) return;
    logFrequency = on;
    dirty = true;
    if (frequencyData && !on) {
        extent = view = binRange;
    } else if (frequencyData) {
        // A bin range that is empty, reversed or ends at 1 Hz or below cannot give a usable octave
        // range and is replaced by the full one.
        if (binRange.max <= 1.0 || binRange.min >= binRange.max) binRange = {0.0, kHighestPlotHz};
        // The lower edge is raised to 20 Hz, so bins from 0 to 22050 show about 1.29 to 11.40. If
        // the top itself lies below 20 Hz, the edge goes just under the top instead, which keeps
        // the range from turning round.
        const double low =
            binRange.max - 1e-8 < kLowestPlotHz ? binRange.max - 1e-8 : std::max(binRange.min, kLowestPlotHz);
        extent = view = {octaveOfFrequency(low), octaveOfFrequency(binRange.max)};
    } else if (!on) {
        extent = view = {0.0, double(data.frameCount)};
    } else {
        binRange = {0.0, kHighestPlotHz};
        extent = view = {octaveOfFrequency(kLowestPlotHz), octaveOfFrequency(kHighestPlotHz)};
    }
    invalidatePaint();
}

void QZWaveformPlotRoot::setInterpolation(int32_t mode) {
    if (mode == interpolation) return;
    interpolation = mode;
    dirty = true;
    invalidatePaint();
}

void QZWaveformPlotRoot::setScanLimit(int32_t limit) {
    if (limit == scanLimit) return;
    scanLimit = limit;
    dirty = true;
    invalidatePaint();
}

// The offset shifts the frames that are reduced, not the view. It applies to linear sample data
// without an xMapping; the mapped branches of computeColumns do not use it.
void QZWaveformPlotRoot::setXOffset(int32_t offset) {
    if (offset == xOffset) return;
    xOffset = offset;
    dirty = true;
    invalidatePaint();
}

// Read by computeColumns on the path without a pyramid; with one, the flag has no effect on the
// columns.
void QZWaveformPlotRoot::setCircular(bool on) {
    circular = on;
    dirty = true;
}

// ---- Layers ----

void QZWaveformPlotRoot::addLayer(PlotLayer* layer) {
    if (!layer) return;
    // The back pointer lets PlotLayer::setEnabled request a repaint of this root.
    layer->owner = this;
    layers.addLast(layer);
}

void QZWaveformPlotRoot::removeLayer(PlotLayer* layer) {
    if (layer) layers.remove(layer);
}

// ---- Coordinates ----

double QZWaveformPlotRoot::toDisplay(double x) const {
    return logFrequency ? frequencyOfOctave(x) : x;
}

double QZWaveformPlotRoot::fromDisplay(double value) const {
    return logFrequency ? octaveOfFrequency(value) : value;
}

jx::RangeD QZWaveformPlotRoot::toDisplayRange(jx::RangeD range) const {
    return {toDisplay(range.min), toDisplay(range.max)};
}

// With view 0 to 1000 and a rect at x 10 that is 500 wide, value 250 lands on pixel 135. The
// negated comparison also catches a NaN width. Values outside the view give pixels outside the
// rect.
double QZWaveformPlotRoot::valueToPixelX(double value, const jx::RectT<int>& rect) const {
    const double width = rangeWidth(view);
    if (!(width > 0.0)) return 0.0;
    return (fromDisplay(value) - view.min) * rect.w / width + rect.x;
}

// The inverse of valueToPixelX for the padding rect. The pixel is not clamped, so one outside the
// rect extrapolates beyond the view; a rect without width yields the view's start.
double QZWaveformPlotRoot::pixelToValueX(double pixel) const {
    const jx::RectT<int> r = getPaddingRect();
    const double x = r.w > 0 ? view.min + (pixel - r.x) / r.w * rangeWidth(view) : view.min;
    return toDisplay(x);
}

double QZWaveformPlotRoot::pixelToValueY(double pixel) const {
    const jx::RectT<int> r = getPaddingRect();
    if (r.h <= 0) return yRange.min;
    // Pixels grow downwards and values upwards, so the distance is taken from the bottom edge: 100
    // pixels high with range -1 to 1, pixel 25 gives 0.5.
    return yRange.min + (r.y + r.h - pixel) / r.h * (double(yRange.max) - yRange.min);
}

// 1 means the whole extent is visible. The floor on the divisor keeps an empty view from dividing
// by zero.
double QZWaveformPlotRoot::zoomFactor() const {
    return rangeWidth(extent) / std::max(1e-10, rangeWidth(view));
}

// ---- Zoom ----

ZoomInfo QZWaveformPlotRoot::getZoom() const {
    ZoomInfo z;
    z.linked = false;
    double maxX = 24.0;
    if (!logFrequency) {
        const double d = getDpiRatio().scale(25);
        // The linear limit is reached when one frame is 25 scaled pixels wide. For 44100 frames on
        // 1000 pixels at scale 1, 1000 / 25 leaves 40 frames in view, so the limit is 1102.5. The
        // minimum of 5 pixels covers a plot that has no width yet.
        maxX = rangeWidth(extent) / (std::max(5, getPaddingRect().w) / d);
    }
    // Data narrower than the plot, or none, still zooms from 1 to at least 1.
    z.z[1] = maxX >= 1.0 ? maxX : 1.0;
    z.z[2] = zoomFactor();
    return z;
}

// Only the x component is used. A NaN zoom, or one that equals the present zoom after clamping,
// returns early and sends no event.
void QZWaveformPlotRoot::setZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool) {
    const ZoomInfo info = getZoom();
    if (zoom.x != zoom.x) return;
    const double z = std::clamp(zoom.x, info.minX(), info.maxX());
    if (z == info.zoomX()) return;
    const int32_t w = getPaddingRect().w;
    const double f = w > 0 ? double(anchor.x) / w : 0.0;
    // This is the plot position under the anchor, which has to stay put. With extent and view 0 to
    // 1000, width 500, anchor 125 and zoom 4, f is 0.25, the point is 250 and the new view is
    // 187.5 to 437.5.
    double o = view.min + rangeWidth(view) * f;
    // An unbounded view has no anchor point of its own: take the anchor's place in the extent.
    if (!std::isfinite(o)) o = extent.min + rangeWidth(extent) * f;
    const double r = rangeWidth(extent) / z;
    const double t = o - r * f;
    jx::RangeD next{t, o + (1.0 - f) * r};
    // A view that would cross an end of the extent is slid back with its width intact, so the
    // requested zoom is still reached and the anchor point gives way.
    if (t < extent.min)
        next = {extent.min, extent.min + r};
    else if (next.max > extent.max)
        next = {extent.max - r, extent.max};
    // Catches rounding just past the ends and turns a NaN bound into the extent's start, so no NaN
    // reaches the view.
    const auto inside = [this](double v) {
        return v != v ? extent.min : std::clamp(v, extent.min, std::max(extent.min, extent.max));
    };
    next = {inside(next.min), inside(next.max)};
    if (next != view) {
        view = next;
        dirty = true;
        invalidatePaint();
    }
    // Sent after the view has been stored, so a handler that reads the view or calls getZoom sees
    // the new state.
    WidgetEvent zoomed(EventType::Custom);
    zoomed.id = kZoomEventId;
    dispatchEvent(this, zoomed);
}

// ---- Layout and style ----

void QZWaveformPlotRoot::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    // One column stands for one pixel, so a new width makes them stale. The base class runs first
    // so that the padding rect is already the new one.
    if (getPaddingRect().w != columnCount) dirty = true;
}

void QZWaveformPlotRoot::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    // Each channel takes one CSS colour for its fills and its lines, with the present top fill
    // colour as the fallback when the variable is not set. The layers are told afterwards, so they
    // can read the updated styles.
    for (auto [style, name] :
         {std::pair{&leftStyle, "--waveform-left"}, std::pair{&rightStyle, "--waveform-right"}}) {
        const uint32_t c = getCSSVarColor(name, style->topFillColor);
        style->topFillColor = style->bottomFillColor = style->upperLineColor = style->lowerLineColor = c;
    }
    jx::LinkListOf<PlotLayer>::Iterator it(layers);
    while (PlotLayer* layer = it.getAndStep())
        layer->onStyleChanged();
}

// The parent's scroll position is negated because content moves against the scroll: a scroll of
// 120 places children at -120.
jx::Vec2T<int32_t> QZWaveformPlotRoot::getChildOffset() const {
    const QZWidget* up = getParent();
    if (!up) return {0, 0};
    const ScrollInfo s = up->getScrollInfo();
    return {int32_t(-s.x), int32_t(-s.y)};
}

// ---- Columns and paint ----

void QZWaveformPlotRoot::computeColumns(int32_t width) {
    dirty = false;
    columnCount = width;
    const uint32_t count = uint32_t(std::max(width, 0));
    for (uint32_t c = 0; c < std::min(data.channelCount, 2u); ++c)
        columns[c].resize(count);
    columns[0].resize(count); // the reducers read the column count from the first array

    PlotXMapping builtIn;
    const PlotXMapping* map = nullptr;
    jx::RangeD range = view;
    // A mapping set from outside wins over the built-in one and receives the view unchanged.
    if (xMapping) {
        map = &xMapping;
    } else if (frequencyData || logFrequency) {
        // Turns a plot position into a fractional frame index: with 1024 frames over 0 to 22050
        // Hz, 11025 Hz gives index 512. The values are captured by copy, and builtIn is declared
        // outside this branch because map points to it until the reduction is done.
        builtIn = [this, frames = double(data.frameCount), bins = binRange, log = logFrequency](double x) {
            const double f = log ? frequencyOfOctave(x) : x;
            const double width = bins.max - bins.min;
            return width > 0.0 ? (f - bins.min) * frames / width : 0.0;
        };
        map = &builtIn;
    } else {
        range = {view.min + xOffset, view.max + xOffset};
    }
    if (pyramid)
        reduceToColumns(data, pyramid, range.min, range.max, columns, interpolation, scanLimit, map);
    else
        reduceRawToColumns(data, range.min, range.max, columns, circular, interpolation, scanLimit, map);

    const uint32_t channels = std::min(data.channelCount, 2u);
    // The test on count avoids a division by zero. Both ends of a column are mapped with the x of
    // its left edge, and they are not put in order again afterwards.
    if (valueMapper && count) {
        const double step = rangeWidth(view) / count;
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < count; ++i) {
                const double x = view.min + i * step;
                columns[c][i] = {valueMapper(x, columns[c][i].min), valueMapper(x, columns[c][i].max)};
            }
    }
    // Runs last so that the baseline acts on the values that will be drawn, after any valueMapper.
    for (uint32_t c = 0; c < channels; ++c)
        applyBaseline(baseline, columns[c].data(), count, yRange.min, yRange.max);
}

// Called once before and once after the waveform, so one layer can draw on both sides of it.
// Within a pass, layers later in the list cover earlier ones.
void QZWaveformPlotRoot::paintLayers(DrawList& list, const jx::RectT<int>& rect, bool overlay) {
    jx::LinkListOf<PlotLayer>::Iterator it(layers);
    while (PlotLayer* layer = it.getAndStep()) {
        if (!layer->enabled) continue;
        if (overlay)
            layer->paintOverlay(list, rect);
        else
            layer->paintBackground(list, rect);
    }
}

void QZWaveformPlotRoot::paintChannels(DrawList& list, const jx::RectT<int>& r) {
    const float thickness = getDpiRatio().scaleFloat(lineThickness);
    // Without splitting, only the first channel is painted, over the full height. When split, the
    // lower half takes the odd pixel: a height of 101 gives 50 and 51.
    const bool split = splitChannels && data.channelCount > 1;
    const jx::RectT<int> rects[2] = {split ? jx::RectT<int>{r.x, r.y, r.w, r.h / 2} : r,
                                     {r.x, r.y + r.h / 2, r.w, r.h - r.h / 2}};
    const WaveformStyle* styles[2] = {&leftStyle, &rightStyle};
    for (uint32_t c = 0; c < (split ? 2u : 1u); ++c) {
        // Limited to the array as well as the rect, so the band painters never read past the
        // computed columns.
        const int32_t count = std::min<int32_t>(r.w, int32_t(columns[c].size()));
        if (drawMode == kDilatedBand)
            plotDilatedBand(list, rects[c], yRange, columns[c].data(), count, thickness, *styles[c]);
        else if (drawMode == kBandWithThickCentre)
            plotBandWithThickCentre(list, rects[c], yRange, columns[c].data(), count, thickness, *styles[c]);
        else
            plotMinMaxBand(list, rects[c], yRange, columns[c].data(), count, *styles[c]);
    }
}

void QZWaveformPlotRoot::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    if (!list) return;
    const jx::RectT<int> r = getPaddingRect();
    // Without frames there is nothing to reduce, but layers such as grids or labels can still
    // draw, background pass first and overlay pass second.
    if (data.frameCount == 0) {
        if (layers.empty()) return;
        for (bool overlay : {false, true}) {
            list->save();
            list->intersectClipI(r);
            paintLayers(*list, r, overlay);
            list->restore();
        }
        return;
    }
    // The one place where the reduction happens; every setter that affects the columns relies on
    // the dirty flag being checked here before painting.
    if (dirty) computeColumns(r.w);
    list->save();
    list->intersectClipI(r);
    paintLayers(*list, r, false);
    if (drawWaveform) paintChannels(*list, r);
    paintLayers(*list, r, true);
    list->restore();
}

} // namespace qz
