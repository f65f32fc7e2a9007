// The playback meter widgets: level entry, colours from the style and the two layouts.
#include "qz/audio/widgets/QZPlaybackMeters.h"

#include "jx/Hash.h"
#include "qz/core/PaintProps.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>

namespace qz {

namespace {

constexpr uint32_t kMeterFill = 4;
// The horizontal clip lamp: 6 px wide, 2 px after the bar, which leaves 8 px free.
constexpr float kLampSpace = 8.0f, kLampGap = 2.0f, kLampWidth = 6.0f;
// Corner radius shared by the vertical meter's background, lamp and bar, so their outlines
// coincide.
constexpr float kCorner = 2.0f;

// Painting reads its geometry from the meter and not from the widget, so this must run again after
// each resize.
void placeMeter(PlaybackMeter& m, const jx::RectT<int32_t>& r) {
    m.x = float(r.x);
    m.y = float(r.y);
    m.width = float(r.w);
    m.height = float(r.h);
}

} // namespace

// --- Horizontal.

QZHorizontalPlaybackMeter::QZHorizontalPlaybackMeter() {
    placeMeter(meter, getPaddingRect());
}

void QZHorizontalPlaybackMeter::onResized(int32_t, int32_t) {
    placeMeter(meter, getPaddingRect());
}

// Unlike the vertical meter, a NaN is stored here and then handed to addLevel, so getValueDouble
// returns it.
void QZHorizontalPlaybackMeter::setValueDouble(double x) {
    const auto v = float(x);
    meter.value = v;
    meter.addLevel(v);
    invalidatePaint();
}

void QZHorizontalPlaybackMeter::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    // Colours are looked up again only when refresh reports a change, not on each paint. The ids
    // are hashed once and shared by all instances; lookUpColors receives them as a plain array, so
    // their order matters.
    if (colorKey.refresh(styleKey.appliedGeneration, props)) {
        static const uint32_t names[7] = {
            jx::hashId("--qz-hpmeter-clipped"),    jx::hashId("--qz-hpmeter-noclipped"),
            jx::hashId("--qz-hpmeter-green"),      jx::hashId("--qz-hpmeter-yellow"),
            jx::hashId("--qz-hpmeter-red"),        jx::hashId("--qz-hpmeter-background"),
            jx::hashId("--qz-hpmeter-peak-marker")};
        meter.lookUpColors(*this, props, names);
    }
    const PlaybackMeter& m = meter;
    list->save();
    // A width of 208 with the lamp shown leaves a bar of 200 and puts the lamp at 202 to 208.
    // Without the lamp the bar takes the full width.
    const float bar = m.showClip ? m.width - kLampSpace : m.width;
    list->fillRect(m.x, m.y, bar, m.height, m.background);
    if (m.showClip)
        list->fillRect(m.x + m.width - kLampSpace + kLampGap, m.y, kLampWidth, m.height,
                       m.clipLatched ? m.clipLit : m.clipUnlit);
    // Floored to whole pixels: a normalized level of 0.5 on a bar of 200 fills 100. Anything under
    // one pixel draws nothing.
    const float b = std::floor(m.normalized(m.level) * bar);
    if (b > 0.0f) {
        // The gradient spans the whole bar, not just the filled part, so a given position keeps
        // its colour while the level moves.
        const uint32_t paint = list->linearGradient(m.x, m.y, m.x + bar, m.y, m.low, m.high);
        list->beginPath();
        list->rect(m.x, m.y, b, m.height);
        list->fillPaint(paint, kMeterFill);
    }
    const float a = std::floor(m.normalized(m.heldPeak) * bar);
    if (a > 0.0f) list->fillRect(m.x + a, m.y, 1.0f, m.height, m.peakColor());
    // Drawn after the held peak, so the maximum marker wins where both fall on the same pixel.
    const float top = std::floor(m.normalized(m.maxLevel) * bar);
    if (top > 0.0f) list->fillRect(m.x + top, m.y, 1.0f, m.height, m.maxMarker);
    list->restore();
}

// --- Vertical.

QZVerticalPlaybackMeter::QZVerticalPlaybackMeter() {
    meter.width = 20.0f;
    meter.height = 140.0f;
    placeMeter(meter, getPaddingRect());
}

void QZVerticalPlaybackMeter::onResized(int32_t, int32_t) {
    placeMeter(meter, getPaddingRect());
}

void QZVerticalPlaybackMeter::setValueDouble(double x) {
    const auto v = float(x);
    // Returns before anything is stored, so getValueDouble keeps the last real level.
    if (std::isnan(v)) return;
    meter.value = v;
    meter.addLevel(v);
    invalidatePaint();
}

void QZVerticalPlaybackMeter::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    if (colorKey.refresh(styleKey.appliedGeneration, props)) {
        static const uint32_t names[7] = {
            jx::hashId("--qz-vpmeter-clipped"),    jx::hashId("--qz-vpmeter-noclipped"),
            jx::hashId("--qz-vpmeter-green"),      jx::hashId("--qz-vpmeter-yellow"),
            jx::hashId("--qz-vpmeter-red"),        jx::hashId("--qz-vpmeter-background"),
            jx::hashId("--qz-vpmeter-peak-marker")};
        meter.lookUpColors(*this, props, names);
    }
    const PlaybackMeter& m = meter;
    const float x = m.x, y = m.y, w = m.width, h = m.height, lamp = float(clipHeight);
    // The lamp's height is set aside even when showClip is off, so the scale does not shift when
    // the lamp is toggled. A height of 140 and a lamp of 4 leave 136.
    const float usable = h - lamp;
    list->save();
    list->beginPath();
    list->roundedRect(x, y, w, h, kCorner);
    list->closePath();
    list->fill(m.background, kMeterFill);
    // The lamp rounds only its top corners, following the background, and ends flat where the
    // level scale begins.
    if (m.showClip) {
        list->beginPath();
        list->moveTo(x + kCorner, y);
        list->lineTo(x + w - kCorner, y);
        list->arcTo(x + w, y, x + w, y + kCorner, kCorner);
        list->lineTo(x + w, y + lamp);
        list->lineTo(x, y + lamp);
        list->lineTo(x, y + kCorner);
        list->arcTo(x, y, x + kCorner, y, kCorner);
        list->closePath();
        list->fill(m.clipLatched ? m.clipLit : m.clipUnlit, kMeterFill);
    }
    // Not floored, unlike the horizontal bar, so the top edge may fall between pixels. A
    // normalized level of 0.5 with 136 usable gives 68.
    const float c = m.normalized(m.level) * usable;
    if (c > 0.0f) {
        // Runs from the bottom edge up to the lamp's lower edge, over the full scale, so colour
        // depends on position and not on the current level.
        const uint32_t paint = list->linearGradient(x, y + h, x, y + lamp, m.low, m.high);
        // y grows downwards, so the bar's top is measured back from the bottom edge: with a height
        // of 140 and a bar of 68 it lies 72 below y.
        const float top = y + h - c;
        list->beginPath();
        list->moveTo(x, top);
        list->lineTo(x + w, top);
        // Only the bottom corners are rounded, to stay inside the background's outline; the top
        // edge is flat to mark the level.
        list->lineTo(x + w, y + h - kCorner);
        list->arcTo(x + w, y + h, x + w - kCorner, y + h, kCorner);
        list->lineTo(x + kCorner, y + h);
        list->arcTo(x, y + h, x, y + h - kCorner, kCorner);
        list->lineTo(x, top);
        list->closePath();
        list->fillPaint(paint, kMeterFill);
    }
    const float b = m.normalized(m.heldPeak) * usable;
    // The marker hangs down from its level, so at full scale it sits directly under the lamp area.
    // At zero it is left out, as it would lie below the meter.
    if (b > 0.0f) list->fillRect(x, y + h - b, w, 1.0f, m.peakColor());
    const float f = m.normalized(m.maxLevel) * usable;
    if (f > 0.0f) list->fillRect(x, y + h - f, w, 1.0f, m.maxMarker);
    list->restore();
}

} // namespace qz
