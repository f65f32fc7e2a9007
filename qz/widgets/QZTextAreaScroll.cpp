// The scrolling text area: the container measures and places the area at its view size, hands it the
// scroll position, and takes the vertical range back from the area's text height after each layout pass.
#include "qz/widgets/QZTextAreaScroll.h"

#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/properties/ResourceKeys.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr float kTextAreaZoomMax = 8.0f;
constexpr float kTextAreaZoomMin = 0.125f;
constexpr float kTextAreaFontMaxPx = 16383.75f;
constexpr double kTextAreaWheelStepsPerOctave = 12.0;

// How far a position lies beyond its range (0 inside).
int64_t overscrollOf(int64_t pos, int64_t lo, int64_t hi) {
    return pos < lo ? pos - lo : pos > hi ? pos - hi : 0;
}

} // namespace

// ---- QZTextAreaRoot ----

void QZTextAreaRoot::onLayout(const LayoutArea& layoutArea, bool force, bool transformed) {
    QZTextArea::onLayout(layoutArea, force, transformed);
    if (wrapper) wrapper->followArea();
}

void QZTextAreaRoot::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    if (!list || !wrapper) {
        QZTextArea::onPaint(list, props, clip);
        return;
    }
    const ScrollInfo s = wrapper->getScrollInfo();
    list->save();
    list->intersectClipI(clip);
    list->translate(float(-overscrollOf(s.x, s.minX, s.maxX)), float(-overscrollOf(s.y, s.minY, s.maxY)));
    QZTextArea::onPaint(list, props, clip);
    list->restore();
}

int32_t QZTextAreaRoot::scrollViewBy(int32_t dy) {
    jx::Vec2T<int32_t> offset = getScrollOffset();
    offset.y += dy;
    setScrollOffset(offset);
    return 0;
}

// ---- QZTextAreaScroll ----

QZTextAreaScroll::QZTextAreaScroll() {
    area.wrapper = this;
    area.setSqueezable(true);
    insertChildRelative(&area, ChildRelation::Before, nullptr, 0);
}

QZTextAreaScroll::~QZTextAreaScroll() {
    removeChild(&area, 0);
}

void QZTextAreaScroll::setFontZoom(float zoom) {
    resolveFont();
    const uint32_t base = resolvedFont.sizeQuarterPixels();
    // A zoom below 4 / base would ask for a font under one pixel; without a size only the fixed bound holds.
    const float lo = base > 0 ? std::max(4.0f / float(base), kTextAreaZoomMin) : kTextAreaZoomMin;
    zoom = std::isnan(zoom) ? fontZoom : std::clamp(zoom, lo, kTextAreaZoomMax);
    if (zoom == fontZoom) return;
    fontZoom = zoom;
    applyFontZoom();
}

void QZTextAreaScroll::applyFontZoom() {
    const float base = resolvedFont.sizePixels();
    if (base <= 0.0f) return;
    const float px = std::min(std::max(1.0f, base * fontZoom), kTextAreaFontMaxPx);
    static_cast<QZWidget&>(area).resolveFont();
    if (px == area.resolvedFont.sizePixels()) return;
    // The explicit size is scaled by the widget's scale when resolved.
    const float scale = area.getScaleFactor() > 0.0f ? area.getScaleFactor() : 1.0f;
    FontDescription d = area.resolvedFont;
    d.setSizePx(px / scale);
    area.setFont(d);
}

bool QZTextAreaScroll::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::Wheel:
        if (event.modifiers == KeyModifier::Ctrl) {
            setFontZoom(float(double(fontZoom) * std::exp2(-event.deltaY / kTextAreaWheelStepsPerOctave)));
            return true;
        }
        // Every other wheel scrolls, Ctrl with other modifiers included.
        if (wheelScroll != WheelScrolling::Off && (event.modifiers & KeyModifier::Ctrl))
            return onWheel(event);
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::KeyPressed:
    case EventType::KeyChar:
    case EventType::Shortcut:
        if (event.target == this) {
            WidgetEvent copy = event;
            bool consumed = false;
            {
                // The area's dispatch must not come back up to this container.
                InflatingFlagScope inflating(this);
                consumed = dispatchEvent(&area, copy);
            }
            if (consumed) return true;
        }
        break;
    default:
        break;
    }
    return QZScrollContainerBase::onEvent(event);
}

jx::Vec2T<int64_t> QZTextAreaScroll::clampedOffset() const {
    const ScrollInfo& s = scrollInfo;
    return {std::clamp(s.x, s.minX, std::max(s.minX, s.maxX)),
            std::clamp(s.y, s.minY, std::max(s.minY, s.maxY))};
}

void QZTextAreaScroll::showOffsetInArea() {
    const jx::Vec2T<int64_t> o = clampedOffset();
    const jx::Vec2T<int32_t> offset{int32_t(std::clamp<int64_t>(o.x, INT32_MIN, INT32_MAX)),
                                    int32_t(std::clamp<int64_t>(o.y, INT32_MIN, INT32_MAX))};
    area.setScrollOffset(offset);
    area.setVisibleOrigin(offset.x, offset.y);
}

void QZTextAreaScroll::onLayout(const LayoutArea& layoutArea, bool force, bool transformed) {
    showOffsetInArea();
    QZScrollContainerBase::onLayout(layoutArea, force, transformed);
    showOffsetInArea();
}

void QZTextAreaScroll::onScrollPositionChanged(jx::Vec2T<int64_t>, jx::Vec2T<int64_t>) {
    showOffsetInArea();
    area.invalidate(1, true);
}

void QZTextAreaScroll::followArea() {
    const jx::RectT<int32_t> r = area.getRect(), pad = area.getPaddingRect();
    const int64_t textHeight = int64_t(area.getContentSize().y) + (r.h - pad.h);
    const int64_t maxY = std::max<int64_t>(0, textHeight - r.h);
    const int64_t top = area.getScrollOffset().y;
    const jx::Vec2T<int64_t> o = clampedOffset();
    if (top == o.y && maxY == scrollInfo.maxY) return;
    const int64_t over = overscrollOf(scrollInfo.y, scrollInfo.minY, scrollInfo.maxY);
    scrollInfo.maxY = maxY;
    scrollInfo.y = std::clamp<int64_t>(top, 0, maxY) + over;
    // The area shows the clamped offset: its paint adds the overscroll on its own.
    showOffsetInArea();
    updateScrollBars();
}

bool QZTextAreaScroll::measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>&) {
    out = area.getSizeConstraints(available);
    return true;
}

void QZTextAreaScroll::placeContent(const jx::RectT<int32_t>&) {
    // The area covers the view (left of and above the bars) and never moves.
    const int32_t padW = padding[0] + padding[2], padH = padding[1] + padding[3];
    area.setRect({padding[0], padding[1], std::max(0, corner.getRect().x - padW),
                  std::max(0, corner.getRect().y - padH)});
}

jx::Vec2T<int32_t> QZTextAreaScroll::getContentSize() const {
    const jx::RectT<int32_t> r = area.getRect(), pad = area.getPaddingRect();
    const jx::Vec2T<int32_t> text = area.getContentSize();
    return {text.x + (r.w - pad.w), text.y + (r.h - pad.h)};
}

jx::Vec2T<int32_t> QZTextAreaScroll::getViewSize() const {
    const jx::RectT<int32_t> r = area.getRect();
    return {r.w, r.h};
}

void QZTextAreaScroll::onInflate(InflateContext& context) {
    area.readSettingKeys(context);
    setFontZoom(readFloatKey(context.node, "font-zoom", fontZoom, context.logger));
    QZScrollContainerBase::onInflate(context);
}

} // namespace qz
