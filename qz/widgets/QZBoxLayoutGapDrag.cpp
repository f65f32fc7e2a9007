// Gap dragging: the zone around each gap, the drag that re-weights the two children beside it (with the
// crossing gap of a nested layout of the other axis dragged along), and the hover highlight with its fade.
#include "qz/widgets/QZBoxLayout.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/GapSecantSearch.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr int32_t kCursorMove = 14;
constexpr int32_t kCursorColResize = 31;
constexpr int32_t kCursorRowResize = 32;
// Trial weights stay within these, and a share never drops below a pixel beyond the spacing.
constexpr double kMinTrialWeight = 1e-6;
constexpr double kMaxTrialWeight = 1e5;

int32_t along(jx::Vec2T<int32_t> p, int32_t axis) {
    return axis == 1 ? p.y : p.x;
}
// The edge is exclusive: the first coordinate past the child, where the gap after it starts.
int32_t farEdge(const QZWidget* w, int32_t axis) {
    return axis == 1 ? w->rect.y + w->rect.h : w->rect.x + w->rect.w;
}

QZBoxLayout* asBoxLayout(QZWidget* w) {
    return typedCast<QZBoxLayout>(w);
}

// Depends on the touch event types being contiguous from TouchDown to TouchCancel; whatever lies
// outside that range counts as mouse.
int32_t inputKind(const WidgetEvent& event) {
    return event.type >= EventType::TouchDown && event.type <= EventType::TouchCancel ? 1 : 0;
}

// Moves the hover to `layout`, taking the hover bit from the layout that held it.
void setHoverLayout(GapDragState& st, QZBoxLayout* layout) {
    // The bit and the hoverLayout pointer change together here, so at most one layout carries
    // HoldsHoveredGap.
    QZBoxLayout* old = asBoxLayout(st.hoverLayout.get());
    if (old == layout) return;
    if (old) old->settings &= ~BoxSettings::HoldsHoveredGap;
    st.hoverLayout.set(layout);
    if (layout) layout->settings |= BoxSettings::HoldsHoveredGap;
}

} // namespace

// --- Zones.

QZWidget* QZBoxLayout::findGapAt(jx::Vec2T<int32_t> point, int32_t kind) const {
    // The grab width is given for 96 dpi and is scaled with rounding: 8 at 144 dpi gives (8 * 144
    // + 48) / 96 = 12.
    const UIDefaultsPair grab = currentDefaults().gapGrabWidth;
    int32_t z = kind == 0 ? grab.first : grab.second;
    const int32_t dpi = getDpiRatio().to;
    if (z != 0 && dpi != 96) z = (z * dpi + 48) / 96;
    const int32_t sp = getSpacing();
    // Only what the spacing lacks of the grab width is added, half on each side. With a grab width
    // of 12 and a spacing of 4 the zone reaches 4 over each neighbour; with a spacing of 12 or
    // more it is just the gap.
    const int64_t o = std::max(z - sp, 0) / 2;
    const int32_t axis = getAxis();
    // Child rects do not include the scroll offset, so the point is moved into their coordinates
    // rather than each rect into the point's.
    const int64_t p = int64_t(along(point, axis)) + scrollOffset;
    for (QZWidget* c = firstVisibleChild(); c; c = nextVisibleChild(c)) {
        // The last visible child has no gap after it, so it is never answered, and callers can
        // expect a visible successor.
        if (!nextVisibleChild(c)) break;
        const int64_t e = farEdge(c, axis);
        // Both ends are inclusive. Where the widened zones of two gaps overlap, as around a very
        // narrow child, the earlier gap wins.
        if (e - o <= p && p <= e + sp + o) return c;
    }
    return nullptr;
}

QZWidget* QZBoxLayout::findCrossingGap(QZWidget* child, jx::Vec2T<int32_t> point, int32_t kind) const {
    // The point usually lies in the gap, outside the child, so it is pulled to the child's nearest
    // pixel. The inner max keeps the upper bound from falling below 0 for an empty child, which
    // std::clamp does not allow.
    jx::Vec2T<int32_t> p{std::clamp(point.x, 0, std::max(child->rect.w - 1, 0)),
                         std::clamp(point.y, 0, std::max(child->rect.h - 1, 0))};
    QZWidget* deepest = child->findChildAt(p, true, nullptr);
    if (!deepest) deepest = child;
    p = QZWidget::convertToWidget(child, p, deepest);
    QZWidget* found = nullptr;
    // Walks from the deepest widget up to this layout without stopping at the first match, so with
    // several crossing gaps under the point the outermost one is answered. Layouts of the same
    // axis are passed over.
    for (QZWidget* w = deepest; w && w != this; w = w->getParent()) {
        QZBoxLayout* box = asBoxLayout(w);
        if (box && box->getGapDragMode() != 0 && box->getAxis() != getAxis()) {
            if (QZWidget* gap = box->findGapAt(p, kind)) found = gap;
        }
        p = {p.x + w->rect.x, p.y + w->rect.y};
    }
    return found;
}

int32_t QZBoxLayout::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < rect.w && point.y < rect.h;
    // The grab zone can reach over the edges of the neighbouring children, so the gap is tested
    // before the normal hit test gets a chance to pick a child.
    if (getGapDragMode() != 0 && inside && findGapAt(point, 0)) return HitCode::WidgetOnly;
    return QZWidget::hitTest(point, flag);
}

MouseCursor QZBoxLayout::getMouseCursor() const {
    if (getGapDragMode() == 0) return {};
    const int32_t resize = getAxis() == 1 ? kCursorRowResize : kCursorColResize;
    const GapDragState& st = currentGapDragState();
    // During a drag the cursor comes from what is being dragged, not from what is under the
    // pointer, so it does not flicker when the pointer runs ahead of a gap stopped by a size
    // limit.
    if (st.dragLayout.get() == this && st.dragChild)
        return {st.crossBefore || st.crossAfter ? kCursorMove : resize, 0, 0};
    const jx::Vec2T<int32_t> p = convertFromRoot(currentUIContext()->pointerRootPosition);
    QZWidget* gap = findGapAt(p, 0);
    QZWidget* next = gap ? nextVisibleChild(gap) : nullptr;
    if (!next) return {};
    const jx::Vec2T<int32_t> inGap{p.x - gap->rect.x, p.y - gap->rect.y};
    const jx::Vec2T<int32_t> inNext{p.x - next->rect.x, p.y - next->rect.y};
    // A crossing gap in either neighbour means a drag from here would move both axes. The points
    // are made relative to each neighbour because findCrossingGap expects that.
    if (findCrossingGap(gap, inGap, 0) || findCrossingGap(next, inNext, 0)) return {kCursorMove, 0, 0};
    return {resize, 0, 0};
}

// --- Events.

bool QZBoxLayout::onEvent(const WidgetEvent& event) {
    const bool on = getGapDragMode() != 0;
    const jx::Vec2T<int32_t> point{event.x, event.y};
    const int32_t kind = inputKind(event);
    GapDragState& st = currentGapDragState();
    switch (event.type) {
    case EventType::Wheel:
        return onWheel(event);
    case EventType::MouseDown:
    case EventType::TouchDown: {
        if (!on || !isPointerCapturedBy(this, event)) break;
        QZWidget* gap = findGapAt(point, kind);
        QZWidget* next = gap ? nextVisibleChild(gap) : nullptr;
        // A successor with animation state takes no drag; startGapDrag repeats the test for its
        // other callers.
        if (!next || (anim && anim->hasItemState(next))) break;
        startGapDrag(point, gap, kind);
        return true;
    }
    case EventType::MouseUp:
    case EventType::TouchUp:
        if (!on || st.dragLayout.get() != this) break;
        // The drag must end first; the hover is then taken afresh at the release point, and ends
        // if no gap lies there.
        endGapDrag();
        updateGapHover(findGapAt(point, kind), point, kind);
        return true;
    case EventType::MouseMove:
    case EventType::TouchMove:
        if (on && st.dragLayout.get() == this && isPointerCapturedBy(this, event)) {
            QZWidget* child = st.dragChild.get();
            // The child may have been removed or moved to another parent since the press. In that
            // case the drag ends and the event goes on to the hover handling below.
            if (child && child->getParent() == this) {
                dragGap(child, point, st.dragAnchor, kind);
                return true;
            }
            endGapDrag();
        }
        // Touch has no hover, and while a drag is on in any layout the highlight stays with the
        // dragged gap.
        if (kind != 0 || !on || st.dragLayout) break;
        if (event.target == this) {
            updateGapHover(findGapAt(point, kind), point, kind);
        } else if (st.hoverLayout.get() == this) {
            endHover();
        }
        break;
    case EventType::HoverChanged:
        if (event.target == this && event.entered == 0 && st.hoverLayout.get() == this && !st.dragLayout)
            endHover();
        break;
    default:
        break;
    }
    return QZWidget::onEvent(event);
}

void QZBoxLayout::endHover() {
    GapDragState& st = currentGapDragState();
    if (!st.hoverActive) return;
    // Only the active flag is dropped. The layout and child stay recorded so that updateHotGap can
    // fade the highlight out in place, and it clears them at the end.
    st.hoverActive = 0;
    if (QZWidget* layout = st.hoverLayout.get()) layout->invalidate(1, true);
}

// --- The drag.

void QZBoxLayout::startGapDrag(jx::Vec2T<int32_t> point, QZWidget* child, int32_t kind) {
    // The drag state is shared by the layouts, so a drag left over elsewhere is closed before its
    // fields are overwritten.
    endGapDrag();
    QZWidget* next = nextVisibleChild(child);
    if (!next || (anim && anim->hasItemState(next))) return;
    GapDragState& st = currentGapDragState();
    const int32_t axis = getAxis();
    st.dragLayout.set(this);
    settings |= BoxSettings::HoldsDraggedGap;
    st.dragChild.set(child);
    // The anchor is the pointer's distance from the child's far edge, kept so that the edge does
    // not jump to the pointer. With the edge at 100 and the press at 103 it is 3, and a move to
    // 120 asks for an edge at 117.
    st.dragAnchor = along(point, axis) - farEdge(child, axis);
    setHoverLayout(st, this);
    st.hoverChild.set(child);
    st.hotFade = 1.0f;
    st.hoverActive = 1;
    // Backdating the start by the hover delay makes the delay count as elapsed, so the highlight
    // does not drop out if the pointer still hovers this gap after release.
    st.hoverStart = currentUIContext()->now - currentDefaults().gapHoverTimes[0];
    invalidate(1, true);
    // A crossing gap inside either neighbour is dragged along, anchored in its own layout.
    auto cross = [&](QZWidget* side, WidgetSafePtrT<QZWidget>& drag, WidgetSafePtrT<QZWidget>& hover,
                     int32_t& anchor) {
        const jx::Vec2T<int32_t> local{point.x - side->rect.x, point.y - side->rect.y};
        QZWidget* x = findCrossingGap(side, local, kind);
        if (!x) return;
        drag.set(x);
        hover.set(x);
        QZBoxLayout* owner = asBoxLayout(x->getParent());
        // The anchor must be in the coordinates and along the axis of the layout that owns the
        // crossing gap, since that layout's own dragGap will use it.
        const jx::Vec2T<int32_t> there = QZWidget::convertToWidget(this, point, owner);
        anchor = along(there, owner->getAxis()) - farEdge(x, owner->getAxis());
    };
    cross(child, st.crossBefore, st.crossHoverBefore, st.crossBeforeAnchor);
    cross(next, st.crossAfter, st.crossHoverAfter, st.crossAfterAnchor);
}

void QZBoxLayout::endGapDrag() {
    // The hover fields are left alone, so the highlight outlives the drag and fades by the hover
    // rules. Without a drag this just resets fields already empty.
    GapDragState& st = currentGapDragState();
    if (QZBoxLayout* layout = asBoxLayout(st.dragLayout.get()))
        layout->settings &= ~BoxSettings::HoldsDraggedGap;
    st.dragLayout.reset();
    st.dragChild.reset();
    st.crossBefore.reset();
    st.crossAfter.reset();
    st.dragAnchor = st.crossBeforeAnchor = st.crossAfterAnchor = 0;
}

bool QZBoxLayout::dryRun(GapDryRun& dry) {
    dry.after = nextVisibleChild(dry.before);
    if (!dry.after) return false;
    const BoxLayoutParams params = getLayoutParams();
    // The pass consumes the measured amounts, so every trial needs a fresh measure; both steps get
    // the dry run so that they use the same trial weights.
    BoxLayoutMeasure m;
    measureChildren(params, m, &dry);
    layoutChildren(contentRect(), params, m, &dry);
    return true;
}

void QZBoxLayout::dragGap(QZWidget* child, jx::Vec2T<int32_t> point, int32_t anchor, int32_t kind) {
    const int32_t mode = getGapDragMode();
    if (mode == 0) return;
    GapDryRun dry;
    dry.before = child;
    // With both trial weights still negative, this first run records the present sizes, positions
    // and shares that the rest works from.
    if (!dryRun(dry)) return;
    QZWidget* next = dry.after;
    const BoxLayoutParams params = getLayoutParams();
    const uint32_t packed = packAvailable(params.constraintWidth, params.constraintHeight);
    const PreferredSize cc = child->getSizeConstraints(packed);
    const int32_t axis = params.axis;
    const int64_t min1 = std::max(axis == 1 ? cc.minHeight : cc.minWidth, 1);
    const int64_t max1 = std::max<int64_t>(axis == 1 ? cc.maxHeight : cc.maxWidth, min1);
    const int64_t F = dry.placed[0].size;
    // The size the child would need for its far edge to sit at the pointer less the anchor.
    const int64_t t = int64_t(along(point, axis)) - anchor - dry.placed[0].position;
    // In this mode the weight is the child's size in pixels, and the neighbour's weight is not
    // touched.
    if (mode == 2) {
        const int64_t size = std::clamp(t, min1, max1);
        if (size != F) setChildWeight(child, double(size));
    } else {
        const double A = weightOf(child);
        const double B = weightOf(next);
        const double share1 = dry.placed[0].share;
        const double share2 = dry.placed[1].share;
        // Shares and weights are divisors or factors below, so a zero weight or a share under a
        // pixel leaves both children as they are.
        if (A > 0.0 && B > 0.0 && share1 >= 1.0 && share2 >= 1.0) {
            const PreferredSize nc = next->getSizeConstraints(packed);
            const int64_t min2 = std::max(axis == 1 ? nc.minHeight : nc.minWidth, 1);
            const int64_t max2 = std::max<int64_t>(
                {axis == 1 ? nc.maxHeight : nc.maxWidth, axis == 1 ? nc.prefHeight : nc.prefWidth, min2});
            const int64_t sp = params.spacing;
            // The room the pair occupies with the spacing between them. The drag redistributes it,
            // so a size H for the first leaves S - H - sp for the second.
            const int64_t S = sp + F + dry.placed[1].size;
            int64_t H = std::clamp(t, min1, max1);
            // Applies the neighbour's limits to the first child's size. With sizes 100 and 60,
            // spacing 4 and neighbour limits 20 to 120, S is 164 and H stays within 40 to 140. The
            // neighbour's minimum is applied last and so wins over the child's own limits.
            H = std::min(std::max(H, S - max2 - sp), S - min2 - sp);
            if (H != F) {
                // Gravity holds two bits per axis, x in the low pair and y in the next; the test
                // is whether both bits of the main axis are set.
                const bool flex1 =
                    isFlexibleChild(params.distribution,
                                    (axis == 1 ? (child->getGravity() >> 2) : child->getGravity()) % 4 == 3);
                const bool flex2 =
                    isFlexibleChild(params.distribution,
                                    (axis == 1 ? (next->getGravity() >> 2) : next->getGravity()) % 4 == 3);
                // A flexible neighbour follows the other; otherwise both weights move.
                const bool change1 = !(flex1 && !flex2);
                // If both or neither are flexible, both weights change; at least one always does.
                const bool change2 = !(flex2 && !flex1);
                const double g = double(std::max<int64_t>(sp, 1) + 1);
                // Scales each weight with the share it should get, then runs the whole pass to see
                // the size that really results. With weight 2, share 104 and d = 26 the trial
                // weight is 130 * 2 / 104 = 2.5. A weight of -1 leaves that child its own.
                auto f = [&](double x) {
                    const double d = x - double(F);
                    dry.beforeWeight = change1 ? std::clamp(std::max(share1 + d, g) * A / share1,
                                                            kMinTrialWeight, kMaxTrialWeight)
                                               : -1.0;
                    dry.afterWeight = change2 ? std::clamp(std::max(share2 - d, g) * B / share2,
                                                           kMinTrialWeight, kMaxTrialWeight)
                                              : -1.0;
                    dryRun(dry);
                    return double(dry.placed[0].size);
                };
                searchGapSize(double(F), double(H), double(S), f);
                // The dry run still holds the weights of the last trial, and these are what is
                // stored.
                if (change1) setChildWeight(child, dry.beforeWeight);
                if (change2) setChildWeight(next, dry.afterWeight);
            }
        }
    }
    GapDragState& st = currentGapDragState();
    // Only the layout that holds the drag passes it on. The crossing layouts enter this same
    // method and return here, so the forwarding goes one step deep.
    if (st.dragLayout.get() != this) return;
    auto crossing = [&](QZWidget* x, int32_t crossAnchor) {
        QZBoxLayout* owner = x ? asBoxLayout(x->getParent()) : nullptr;
        if (!owner) return;
        owner->dragGap(x, QZWidget::convertToWidget(this, point, owner), crossAnchor, kind);
    };
    crossing(st.crossBefore.get(), st.crossBeforeAnchor);
    crossing(st.crossAfter.get(), st.crossAfterAnchor);
}

// --- Hover highlight.

void QZBoxLayout::updateGapHover(QZWidget* child, jx::Vec2T<int32_t> point, int32_t kind) {
    GapDragState& st = currentGapDragState();
    if (!child) {
        endHover();
        return;
    }
    // Moving within the same gap keeps the delay and fade running; a new gap, or one whose hover
    // had ended, starts again from nothing.
    if (st.hoverLayout.get() != this || st.hoverChild.get() != child || !st.hoverActive) {
        st.hoverStart = currentUIContext()->now;
        st.lastUpdate = 0.0;
        st.hotFade = 0.0f;
    }
    setHoverLayout(st, this);
    st.hoverChild.set(child);
    st.hoverActive = 1;
    st.crossHoverBefore.set(
        findCrossingGap(child, jx::Vec2T<int32_t>{point.x - child->rect.x, point.y - child->rect.y}, kind));
    QZWidget* next = nextVisibleChild(child);
    st.crossHoverAfter.set(
        next ? findCrossingGap(next, jx::Vec2T<int32_t>{point.x - next->rect.x, point.y - next->rect.y}, kind)
             : nullptr);
    invalidate(1, true);
}

bool QZBoxLayout::updateHotGap() {
    GapDragState& st = currentGapDragState();
    const double now = currentUIContext()->now;
    // The first step after a reset has no earlier time and advances by 0; later steps are capped
    // at 0.25 so that a long pause between frames does not finish the fade at once.
    const double dt = st.lastUpdate > 0.0 && now > st.lastUpdate ? std::min(now - st.lastUpdate, 0.25) : 0.0;
    st.lastUpdate = now;
    const double* times = currentDefaults().gapHoverTimes;
    const bool dragging = bool(st.dragLayout);
    // A drag lights the gap at once, a hover only after the delay times[0]. times[1] is the
    // duration of the rise and times[2] of the fall.
    const float target = dragging || (st.hoverActive && now - st.hoverStart >= times[0]) ? 1.0f : 0.0f;
    const double duration = target > 0.0f ? times[1] : times[2];
    if (st.hotFade != target && dt > 0.0) {
        // A linear step: dt 0.05 of a duration 0.2 adds 0.25, so four such steps complete the
        // fade. A zero duration jumps straight to the target.
        const float step = duration > 0.0 ? float(dt / duration) : 1.0f;
        st.hotFade =
            target > st.hotFade ? std::min(st.hotFade + step, target) : std::max(st.hotFade - step, target);
    }
    // During the hover delay the fade already equals its target of 0, so the second condition is
    // what keeps the updates coming until the delay has passed.
    if (st.hoverActive || st.hotFade > 0.0f)
        return st.hotFade != target || (st.hoverActive && st.hotFade < 1.0f);
    // Reached only with the hover over and the fade at 0; until then the painting needs these
    // pointers to know which gap to draw.
    st.lastUpdate = 0.0;
    setHoverLayout(st, nullptr);
    st.hoverChild.reset();
    st.crossHoverBefore.reset();
    st.crossHoverAfter.reset();
    return false;
}

QZWidget* QZBoxLayout::firstGapChild(QZWidget* first) const {
    if (!first) return nullptr;
    // A gap is painted with the child before it, so painting starts one child early to include the
    // gap leading up to `first`.
    if (QZWidget* before = previousVisibleChild(first)) return before;
    return first->isGone() ? nextVisibleChild(first) : first;
}

void QZBoxLayout::paintHotGap(DrawList* list, const PaintProps&, const jx::RectT<int32_t>& clip,
                              QZWidget* first) {
    const GapDragState& st = currentGapDragState();
    if (!(settings & BoxSettings::PaintSpaces) || getGapDragMode() == 0 || !(st.hotFade > 0.0f)) return;
    const int32_t axis = getAxis();
    // Both rules start from the state without pointer bits, so the resting look is the same
    // whether or not the pointer is over the layout. Only the one bit added for the hot rule makes
    // the difference.
    const uint32_t resting = getEffectiveState(this, 0) & ~kGapPointerStateBits;
    const bool dragging = bool(st.dragLayout);
    const uint64_t rest = getGapRuleOfStyle(findStyleEntry(resting), axis, getScaleFactor());
    const uint64_t hot =
        getGapRuleOfStyle(findStyleEntry(resting | (dragging ? StateBits::Pressed : StateBits::Hovered)),
                          axis, getScaleFactor());
    // A rule shows if its width is positive and the top byte of its colour, the alpha, is not 0.
    auto shows = [](uint64_t rule) { return int32_t(rule & 0xFFFFFFFFu) > 0 && (rule >> 56) != 0; };
    if (!shows(rest) && !shows(hot)) return;
    const double fade = st.hotFade;
    const double restWidth = double(int32_t(rest & 0xFFFFFFFFu));
    const double hotWidth = double(int32_t(hot & 0xFFFFFFFFu));
    // Width and colour are blended by the fade: from 1 to 5 at 0.5 gives 3. At least one pixel is
    // kept.
    const int32_t w = std::max(int32_t(std::round(restWidth + (hotWidth - restWidth) * fade)), 1);
    const uint32_t restColor = uint32_t(rest >> 32);
    const uint32_t hotColor = uint32_t(hot >> 32);
    uint32_t color = 0;
    // Each 8-bit channel, alpha included, is blended on its own and truncated.
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = double((restColor >> shift) & 0xFF);
        const double b = double((hotColor >> shift) & 0xFF);
        color |= uint32_t(a * (1.0 - fade) + b * fade) << shift;
    }
    QZWidget* c = firstGapChild(first);
    if (!c) return;
    const jx::Vec2T<int32_t> offset = getChildOffset();
    const bool moved = offset.x != 0 || offset.y != 0;
    if (moved) list->translateI(offset);
    const int32_t sp = getSpacing();
    // Across the main axis the rule spans the padding rect, not just the children beside it.
    const jx::RectT<int32_t> pad = getPaddingRect();
    // The clip end is moved by the scroll offset to compare with child rects, which do not include
    // it.
    const int64_t clipEnd =
        int64_t(axis == 1 ? clip.y + int64_t(clip.h) : clip.x + int64_t(clip.w)) + scrollOffset;
    for (QZWidget* n = nextVisibleChild(c); n; c = n, n = nextVisibleChild(c)) {
        // The crossing gaps are compared by child alone: their children belong to nested layouts,
        // which light them when they paint their own gaps.
        const bool lit = dragging ? (st.dragLayout.get() == this && c == st.dragChild.get()) ||
                                        c == st.crossBefore.get() || c == st.crossAfter.get()
                                  : (st.hoverLayout.get() == this && c == st.hoverChild.get()) ||
                                        c == st.crossHoverBefore.get() || c == st.crossHoverAfter.get();
        if (lit) {
            // Centres the rule in the gap. With spacing 10 and width 4 it starts 3 past the child;
            // a rule wider than the spacing starts before the child's edge and overlaps both
            // neighbours.
            const int32_t start = farEdge(c, axis) + (sp - w) / 2;
            list->fillRectI(axis == 1 ? jx::RectT<int32_t>{pad.x, start, pad.w, w}
                                      : jx::RectT<int32_t>{start, pad.y, w, pad.h},
                            color);
        }
        // Tested after the gap before n is painted, since that gap can still be in view when n
        // itself starts beyond the clip.
        if (clipEnd < (axis == 1 ? n->rect.y : n->rect.x)) break;
    }
    if (moved) list->translate(-float(offset.x), -float(offset.y));
}

} // namespace qz
