// The box layout's overflow: the pass with its scroll bookkeeping, the scroll interface, wheel scrolling,
// and painting the children under the overflow clip with the edge fades and the gap rules.
#include "qz/widgets/QZBoxLayout.h"

#include "qz/core/PaintProps.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

namespace {

// A rule style keyword that draws nothing.
constexpr uint32_t kRuleStyleNone = 36;

// Runs the overflow side of a one-axis box layout. performLayout measures and places the children,
// turns the part that does not fit into overflowRange and settles scrollOffset against it; the
// scroll interface, the wheel handler and the painting then work from those two fields, so they
// describe the last finished pass. Sums are made in 64 bits and saturated to 32 when stored or
// drawn. Painting shifts and clips the children by the same state and fills the gap rules between
// them.
int32_t saturate32(int64_t v) {
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Packs a rule into one number, colour in the high 32 bits and pixel width in the low 32, with 0
// for nothing to draw. Width 1.5 at scale 2 gives 3 pixels, so colour 0xFF000000 returns
// 0xFF00000000000003. A width of 0.4 at scale 1 rounds to 0 but keeps its colour, so callers must
// test the width as well.
uint64_t getGapRuleOfStyle(const css::ComputedStyle* entry, int32_t axis, float scale) {
    if (!entry) return 0;
    const float width = axis == 1 ? entry->rowRuleWidth : entry->columnRuleWidth;
    const uint32_t color = axis == 1 ? entry->rowRuleColor : entry->columnRuleColor;
    const uint32_t style = axis == 1 ? entry->rowRuleStyle : entry->columnRuleStyle;
    // Written as a negated comparison so that a NaN width is rejected too.
    if (style == 0 || style == kRuleStyleNone || !(width > 0.0f) || color == 0) return 0;
    const double scaled = std::round(double(width) * double(scale));
    // The clamp comes before the cast, because converting an out-of-range double to an unsigned
    // integer is undefined.
    const uint32_t pixels = uint32_t(std::clamp(scaled, 0.0, 65535.0));
    return (uint64_t(color) << 32) | pixels;
}

uint64_t getGapRule(const QZWidget* widget, int32_t axis) {
    if (!widget) return 0;
    return getGapRuleOfStyle(widget->getCurrentStyleEntry(), axis, widget->getScaleFactor());
}

// --- The pass.

void QZBoxLayout::performLayout(uint32_t) {
    if (!(settings & BoxSettings::Dirty)) return;
    // Cleared before the work, so a Dirty bit set again while children are being placed survives
    // for another pass.
    settings &= ~BoxSettings::Dirty;
    const BoxContentRect content = contentRect();
    // Done before anim is tested below, so the choice of path sees the state after a finished
    // animation has been ended.
    if (anim && anim->activeItemCount() == 0) endLayoutAnimation();
    const BoxLayoutParams params = getLayoutParams();
    int64_t a;
    if (anim) {
        a = layoutAnimated(content, params);
    } else {
        BoxLayoutMeasure m;
        measureChildren(params, m);
        a = layoutChildren(content, params, m);
    }
    const int64_t b = content.mainLength;
    // Children taking 500 in a content length of 300 leave a range of 200; children that fit give
    // 0, not a negative range.
    const int64_t range = std::max<int64_t>(a - b, 0);
    int64_t offset = scrollOffset;
    if (a >= 0 && b >= 0) {
        switch (getOverflow()) {
        case BoxOverflow::Scroll:
            break;
        case BoxOverflow::ScrollEnd:
            // Keeps the distance from the end. overflowRange still holds the previous pass's value
            // here: with an old range of 200, an offset of 150 and a new range of 260, the offset
            // becomes 210, again 50 short of the end.
            offset = range + scrollOffset - overflowRange;
            break;
        case BoxOverflow::ClipEnd:
            offset = range;
            break;
        case BoxOverflow::Clip:
        case BoxOverflow::Squeeze:
            offset = 0;
            break;
        default:
            return;
        }
    }
    // Stored before the call below, whose clamp reads it, and after the switch, which needs the
    // old value.
    overflowRange = saturate32(range);
    setScrollOffset(offset, true);
}

// --- Scrolling.

void QZBoxLayout::setScrollOffset(int64_t offset, bool clamp) {
    // Without the clamp an offset may lie below 0 or beyond overflowRange; paintChildrenOffset
    // treats that as overscroll.
    if (clamp) offset = std::clamp<int64_t>(offset, 0, overflowRange);
    const int32_t next = saturate32(offset);
    // Compared after saturation, so an offset that ends up unchanged causes neither a repaint nor
    // a notification.
    if (next == scrollOffset) return;
    // Widened first, since the difference of two 32-bit offsets can exceed 32 bits.
    const int64_t change = int64_t(next) - scrollOffset;
    scrollOffset = next;
    invalidatePaint();
    const bool y = getAxis() == 1;
    onScrollPositionChanged(y ? jx::Vec2T<int64_t>{0, next} : jx::Vec2T<int64_t>{next, 0},
                            y ? jx::Vec2T<int64_t>{0, change} : jx::Vec2T<int64_t>{change, 0});
}

void QZBoxLayout::setScrollPosition(int64_t x, int64_t y, bool clamp) {
    setScrollOffset(getAxis() == 1 ? y : x, clamp);
}

jx::Vec2T<int32_t> QZBoxLayout::getChildOffset() const {
    int32_t d = 0;
    switch (getOverflow()) {
    case BoxOverflow::Scroll:
    case BoxOverflow::ScrollEnd:
        // Negating the smallest 32-bit value would overflow, so it maps to the largest. An
        // ordinary offset of 40 simply gives -40.
        d = scrollOffset == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                : -scrollOffset;
        break;
    case BoxOverflow::ClipEnd:
        d = -overflowRange;
        break;
    default:
        break;
    }
    return getAxis() == 1 ? jx::Vec2T<int32_t>{0, d} : jx::Vec2T<int32_t>{d, 0};
}

ScrollInfo QZBoxLayout::getScrollInfo() const {
    int64_t lo = 0, hi = 0, at = 0;
    switch (getOverflow()) {
    case BoxOverflow::Scroll:
    case BoxOverflow::ScrollEnd:
        hi = overflowRange, at = scrollOffset;
        break;
    case BoxOverflow::ClipEnd:
        // Equal limits leave no room either way, so onWheel declines while the position still
        // reports the end.
        lo = hi = at = overflowRange;
        break;
    default:
        break;
    }
    ScrollInfo info;
    if (getAxis() == 1) {
        info.minY = lo, info.maxY = hi, info.y = at;
    } else {
        info.minX = lo, info.maxX = hi, info.x = at;
    }
    return info;
}

bool QZBoxLayout::onWheel(const WidgetEvent& event) {
    // extra[0] carries the wheel's axis mode: 0 as delivered, 2 with the axes exchanged.
    const int32_t mode = event.extra[0];
    if (mode != 0 && mode != 2) return false;
    const double dx = mode == 0 ? event.deltaX : event.deltaY;
    const double dy = mode == 0 ? event.deltaY : event.deltaX;
    const ScrollInfo info = getScrollInfo();
    // Room is judged in the direction of travel. At x 200 with maxX 200 a positive delta finds
    // none and a negative one does; one axis with room is enough to go on.
    const bool roomX = (dx > 0 && info.x < info.maxX) || (dx < 0 && info.x > info.minX);
    const bool roomY = (dy > 0 && info.y < info.maxY) || (dy < 0 && info.y > info.minY);
    if (!roomX && !roomY) return false;
    const jx::RectT<int32_t> pad = getPaddingRect();
    const jx::Vec2T<int32_t> pixels = scaleByAncestorExtent({dx, dy}, this, {pad.w, pad.h});
    return scrollBy(this, {pixels.x, pixels.y}, {1.0, 1.0});
}

// --- Painting.

void QZBoxLayout::paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                                      QZWidget* first) {
    if (overflowRange == 0) {
        paintSpaces(list, clip, first);
        QZWidget::paintChildrenOffset(list, props, clip, first);
        paintHotGap(list, props, clip, first);
        return;
    }
    const int32_t axis = getAxis();
    const int32_t mode = getOverflow();
    const jx::RectT<int32_t> area{0, 0, rect.w, rect.h};
    if (mode == BoxOverflow::Scroll || mode == BoxOverflow::ScrollEnd) {
        int64_t amount = 0;
        // The amount is signed: an offset of -30 gives -30, and 230 with a range of 200 gives 30.
        if (scrollOffset < 0) amount = scrollOffset;
        if (scrollOffset > overflowRange) amount = int64_t(scrollOffset) - overflowRange;
        if (amount != 0)
            drawOverscrollFill(list, props, area,
                               axis == 1 ? jx::Vec2T<int64_t>{0, amount} : jx::Vec2T<int64_t>{amount, 0});
    }
    // The clip cuts only at the edges behind which content is hidden.
    const int64_t m = std::llround(double(getScaleFactor()) * 96.0);
    int64_t mainStart = 0, mainEnd = axis == 1 ? rect.h : rect.w;
    int64_t crossStart = -m, crossEnd = (axis == 1 ? rect.w : rect.h) + m;
    // For a column 300 high with range 200 and m 96, offset 0 clips from -96 to 300, offset 200
    // from 0 to 396, and anything between from 0 to 300. The cross axis is widened on both sides.
    if (scrollOffset == 0) mainStart -= m;
    if (scrollOffset == overflowRange) mainEnd += m;
    const int64_t mainLength = mainEnd - mainStart;
    const int64_t crossLength = crossEnd - crossStart;
    if (mainLength <= 0 || crossLength <= 0) return;
    const jx::RectT<int32_t> grown =
        axis == 1 ? jx::RectT<int32_t>{saturate32(crossStart), saturate32(mainStart), saturate32(crossLength),
                                       saturate32(mainLength)}
                  : jx::RectT<int32_t>{saturate32(mainStart), saturate32(crossStart), saturate32(mainLength),
                                       saturate32(crossLength)};
    // Everything up to restore shares this clip. The order sets the stacking: rules below the
    // children, the hot gap above them, the fade over all. The early return above comes before
    // save, so the pair stays balanced.
    list->save();
    list->intersectClipI(grown);
    paintSpaces(list, clip, first);
    QZWidget::paintChildrenOffset(list, props, clip, first);
    paintHotGap(list, props, clip, first);
    if (settings & BoxSettings::OverflowFadeout)
        drawScrollFade(list, area, getScrollInfo(), getScrollFadeStyle(this));
    list->restore();
}

void QZBoxLayout::paintSpaces(DrawList* list, const jx::RectT<int32_t>& clip, QZWidget* first) {
    if (!(settings & BoxSettings::PaintSpaces) || !first) return;
    const int32_t sp = getSpacing();
    if (sp <= 0) return;
    const int32_t axis = getAxis();
    // With gap dragging on, the style is looked up without the gap pointer bits, so those states
    // do not alter the rules drawn here.
    const css::ComputedStyle* entry = getGapDragMode() != 0
                                          ? findStyleEntry(getEffectiveState(this, 0) & ~kGapPointerStateBits)
                                          : getCurrentStyleEntry();
    const uint64_t rule = getGapRuleOfStyle(entry, axis, getScaleFactor());
    const int32_t width = int32_t(rule & 0xFFFFFFFFu);
    const uint32_t color = uint32_t(rule >> 32);
    if (width <= 0 || (color >> 24) == 0) return;
    // A rule wider than the gap is cut to it. With spacing 10 and width 3 the band starts 3 pixels
    // after the child and leaves 4 before the next.
    const int32_t band = std::min(width, sp);
    QZWidget* c = firstGapChild(first);
    if (!c) return;
    const jx::Vec2T<int32_t> offset = getChildOffset();
    const bool moved = offset.x != 0 || offset.y != 0;
    if (moved) list->translateI(offset);
    const jx::RectT<int32_t> pad = getPaddingRect();
    // The children are drawn shifted, so the clip's end is moved into their coordinates: an end of
    // 300 at offset 40 becomes 340.
    const int64_t clipEnd =
        int64_t(axis == 1 ? clip.y + int64_t(clip.h) : clip.x + int64_t(clip.w)) + scrollOffset;
    // Works on pairs of visible neighbours, so nothing is drawn after the last child, and the walk
    // ends early once the next child starts beyond the clip.
    for (QZWidget* n = nextVisibleChild(c); n; c = n, n = nextVisibleChild(c)) {
        const jx::RectT<int32_t> o = c->getOuterRect();
        const int32_t start = (axis == 1 ? o.y + o.h : o.x + o.w) + (sp - band) / 2;
        list->fillRectI(axis == 1 ? jx::RectT<int32_t>{pad.x, start, pad.w, band}
                                  : jx::RectT<int32_t>{start, pad.y, band, pad.h},
                        color);
        const jx::RectT<int32_t> next = n->getOuterRect();
        if (clipEnd < (axis == 1 ? next.y : next.x)) break;
    }
    if (moved) list->translate(-float(offset.x), -float(offset.y));
}

} // namespace qz
