// The scroll options every widget answers by default, and the scroll helpers.
#include "qz/core/WidgetScrolling.h"

#include "qz/base/ThreadState.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ScrollIntoView.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetServices.h"

#include <algorithm>
#include <cstdlib>

namespace qz {

namespace {

using Delta = jx::Vec2T<int64_t>;

bool animationsSuspended() {
    // Having no animation manager counts as not suspended.
    AnimationManager* manager = currentAnimationManagerOrNull();
    return manager && manager->isSuspended();
}

// Whether an axis can move toward the sign of `d` (0 asks nothing of it).
bool canMove(int64_t current, int64_t minimum, int64_t maximum, int64_t d) {
    return d < 0 ? current > minimum : d > 0 ? current < maximum : false;
}

// The scroller that animates a request moving the given axes: the active one, else that of the first widget
// from `widget` up whose range scrolls along one of them (an ancestor only when it scrolls for the widget).
KineticScrollState* scrollerToAnimate(QZWidget* widget, bool alongX, bool alongY) {
    // A scroller already in motion takes the request whichever axes are asked for, so no second
    // one is started beside it.
    if (KineticScrollState* active = findActiveKineticScroller(widget)) return active;
    UIContext* context = currentUIContext();
    if (!context) return nullptr;
    for (QZWidget* w = widget; w; w = w->getParent()) {
        const ScrollInfo info = w->getScrollInfo();
        if (!((alongX && info.canScrollX()) || (alongY && info.canScrollY()))) continue;
        // An ancestor qualifies only if the widget lies under its scroll owner; otherwise moving
        // it would not move the widget.
        if (w != widget && !isAncestorOf(w->getScrollOwner(), widget)) continue;
        return context->kineticScroll.acquire(w);
    }
    return nullptr;
}

void releaseOwnScroller(QZWidget* widget) {
    if (UIContext* context = currentUIContext()) context->kineticScroll.removeWidget(widget);
}

// Positions near the 64-bit limits saturate instead of wrapping.
int64_t chainAdd(int64_t a, int64_t b) {
    int64_t r = 0;
    // Overflow needs both operands to have the same sign, so the sign of b alone tells which limit
    // was passed.
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// One step of the chain: what the widget did not absorb of the delta.
Delta scrollOne(QZWidget* w, Delta d) {
    const ScrollInfo before = w->getScrollInfo();
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined. An axis with no delta keeps its position.
    const int64_t tx =
        d.x ? std::clamp(chainAdd(before.x, d.x), before.minX, std::max(before.minX, before.maxX)) : before.x;
    const int64_t ty =
        d.y ? std::clamp(chainAdd(before.y, d.y), before.minY, std::max(before.minY, before.maxY)) : before.y;
    w->setScrollPosition(tx, ty, false);
    // Read again after the move, since the test for remaining room needs the position the widget
    // really took.
    const ScrollInfo after = w->getScrollInfo();
    Delta left = d;
    if ((d.x < 0 && after.x > after.minX) || (d.x > 0 && after.x < after.maxX))
        left.x = chainAdd(d.x, before.x - tx);
    if ((d.y < 0 && after.y > after.minY) || (d.y > 0 && after.y < after.maxY))
        left.y = chainAdd(d.y, before.y - ty);
    return left;
}

Delta scrollChain(QZWidget* widget, Delta delta) {
    if (delta.x == 0 && delta.y == 0) return delta;
    Delta d = delta;
    for (QZWidget* q = widget; q; q = q->getParent()) {
        d = scrollOne(q, d);
        // Only axes that were asked for count. The walk goes on to the parent while one of them
        // has a remainder and stops once they are used up.
        if (!((delta.x != 0 && d.x != 0) || (delta.y != 0 && d.y != 0))) break;
    }
    return d;
}

} // namespace

ScrollOptions QZWidget::getScrollOptions() const {
    // Read from the shared settings at each call, so a changed default applies from the next
    // request.
    return toolkitContext()->settings.defaultScrollOptions;
}

KineticScrollState* findKineticScroller(QZWidget* widget) {
    UIContext* context = currentUIContext();
    // The flag spares widgets without a scroller the pool lookup.
    if (!context || !widget || !(widget->getFlags2() & WidgetFlags2::HasKineticScroller)) return nullptr;
    return context->kineticScroll.get(context->kineticScroll.find(widget));
}

KineticScrollState* findActiveKineticScroller(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent()) {
        KineticScrollState* state = findKineticScroller(w);
        // An idle scroller does not end the search; an active one further up is still found.
        if (state && state->mode != KineticScrollState::Idle) return state;
    }
    return nullptr;
}

KineticScrollState* getScrollerForDirection(QZWidget* widget, int32_t scrollX, int32_t scrollY) {
    if (KineticScrollState* active = findActiveKineticScroller(widget)) return active;
    UIContext* context = currentUIContext();
    if (!context) return nullptr;
    for (QZWidget* w = widget; w; w = w->getParent()) {
        const ScrollInfo info = w->getScrollInfo();
        // Tests for room left in the asked direction, not just for a scrollable axis. A widget at
        // x 100 with maxX 100 is passed over for scrollX 5 and its parent tried, but it is chosen
        // for scrollX -5.
        if (canMove(info.x, info.minX, info.maxX, scrollX) || canMove(info.y, info.minY, info.maxY, scrollY))
            return context->kineticScroll.acquire(w);
    }
    return nullptr;
}

QZWidget* findScrollableAncestor(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent()) {
        const ScrollInfo info = w->getScrollInfo();
        if (!info.canScrollX() && !info.canScrollY()) continue;
        // Same ownership rule as in scrollerToAnimate, but nothing is acquired here.
        if (w != widget && !isAncestorOf(w->getScrollOwner(), widget)) continue;
        return w;
    }
    return nullptr;
}

void scrollByDelta(QZWidget* widget, Delta delta, bool flag) {
    if (!widget) return;
    // The delta applies to the position at this moment, not to the end point of a running
    // animation.
    const ScrollInfo info = widget->getScrollInfo();
    widget->setScrollPosition(info.x + delta.x, info.y + delta.y, flag);
}

bool scrollBy(QZWidget* widget, Delta delta, jx::Vec2T<double> timing) {
    if (!widget) return false;
    if (delta.x != 0 && delta.y != 0 && widget->getScrollOptions().dominantAxisOnly()) {
        // Keeps the axis with the larger magnitude: {30, -40} becomes {0, -40}. On a tie the
        // vertical part stays.
        if (std::llabs(delta.y) < std::llabs(delta.x)) {
            delta.y = 0;
        } else {
            delta.x = 0;
        }
    }
    // While animations are suspended the move happens at once and the result is true without
    // checking whether there was room.
    if (animationsSuspended()) {
        scrollByDelta(widget, delta, true);
        return true;
    }
    const ScrollInfo info = widget->getScrollInfo();
    // Cuts the delta to the room left: at x 90 with maxX 100, a delta of 30 becomes 10. With
    // nothing left on either axis the call returns false and no scroller is acquired.
    const int64_t dx = std::clamp(info.x + delta.x, info.minX, std::max(info.minX, info.maxX)) - info.x;
    const int64_t dy = std::clamp(info.y + delta.y, info.minY, std::max(info.minY, info.maxY)) - info.y;
    if (dx == 0 && dy == 0) return false;
    if (KineticScrollState* scroller = scrollerToAnimate(widget, dx != 0, dy != 0))
        scroller->animateScrollBy(dx, dy, true, timing.x, timing.y);
    return true;
}

bool scrollToPosition(QZWidget* widget, Delta position) {
    if (!widget) return false;
    if (animationsSuspended()) {
        widget->setScrollPosition(position.x, position.y, true);
        // The position is already final, so the widget's own scroller is dropped after the jump.
        releaseOwnScroller(widget);
        return true;
    }
    const ScrollInfo info = widget->getScrollInfo();
    // The scroller works with relative moves, so the absolute target is turned into a distance
    // from the current position.
    const Delta d{position.x - info.x, position.y - info.y};
    if (d.x == 0 && d.y == 0) return false;
    if (KineticScrollState* scroller = scrollerToAnimate(widget, true, true))
        scroller->animateScrollBy(d.x, d.y, false, 1.0, 1.0);
    return true;
}

void scrollRectIntoView(QZWidget* widget, const jx::RectT<int32_t>& r, bool animate) {
    if (!widget) return;
    const ScrollInfo info = widget->getScrollInfo();
    const jx::RectT<int32_t> p = widget->getPaddingRect();
    // Finds the new position for one axis. With pos 0 and size 100, a rectangle at 150 of size 20
    // seen from position 0 gives 70, lining up the ends; one at 40 seen from position 100 gives
    // 40, lining up the starts. A rectangle already in view leaves the position unchanged.
    auto target = [](int64_t current, int64_t pos, int64_t size, int64_t rPos, int64_t rSize) {
        if (current + pos < rPos) return current + pos + size < rPos + rSize ? rPos + rSize - size : current;
        return rPos;
    };
    int64_t tx = target(info.x, p.x, p.w, r.x, r.w);
    int64_t ty = target(info.y, p.y, p.h, r.y, r.h);
    // An axis that cannot scroll keeps its position, so it cannot defeat the nothing-to-do test
    // below.
    if (!info.canScrollX()) tx = info.x;
    if (!info.canScrollY()) ty = info.y;
    if (tx == info.x && ty == info.y) return;
    if (!animate || animationsSuspended()) {
        widget->setScrollPosition(tx, ty, true);
        // The scroller is dropped only when an animation was wanted but suspended; a plain jump
        // leaves it in place.
        if (animate) releaseOwnScroller(widget);
        return;
    }
    if (KineticScrollState* scroller = scrollerToAnimate(widget, true, true))
        scroller->animateScrollBy(tx - info.x, ty - info.y, false, 1.0, 1.0);
}

void scrollWidgetIntoViewNow(QZWidget* container, QZWidget* widget, int32_t xMode, int32_t yMode) {
    if (!container || (!xMode && !yMode)) return;
    const jx::Vec2T<int32_t> d = computeScrollIntoViewDelta(container, widget, xMode, yMode);
    scrollByDelta(container, {d.x, d.y}, true);
}

void scrollWidgetIntoView(QZWidget* container, QZWidget* widget, int32_t xMode, int32_t yMode) {
    if (!container || (!xMode && !yMode)) return;
    if (!animationsSuspended()) {
        // Only a scroller the container already has follows the widget. None is created here, so
        // without one the container jumps.
        if (KineticScrollState* scroller = findKineticScroller(container)) {
            scroller->trackScrollIntoView(widget, xMode, yMode, 1.0);
            return;
        }
    }
    scrollWidgetIntoViewNow(container, widget, xMode, yMode);
}

Delta scrollIntoViewChain(QZWidget* widget, Delta delta) {
    return scrollChain(widget, delta);
}

Delta scrollChildIntoView(QZWidget* widget, Delta delta) {
    if (!widget) return delta;
    // The hook takes 32-bit values, so larger deltas saturate instead of wrapping. The fallback
    // below still uses the full delta.
    const jx::Vec2T<int32_t> asked{static_cast<int32_t>(std::clamp<int64_t>(delta.x, INT32_MIN, INT32_MAX)),
                                   static_cast<int32_t>(std::clamp<int64_t>(delta.y, INT32_MIN, INT32_MAX))};
    for (QZWidget* a = widget->getParent(); a; a = a->getParent()) {
        // The first ancestor that takes the request ends it, with nothing left over for the
        // caller.
        if (a->takeScrollIntoView(widget, asked)) return {0, 0};
    }
    return scrollChain(widget, delta);
}

void revealInAncestors(QZWidget* widget) {
    if (!widget) return;
    jx::RectT<int32_t> r = widget->rect;
    for (QZWidget* a = widget->getParent(); a; a = a->getParent()) {
        // Layout comes first so that the scroll range and padding rectangle used next are up to
        // date.
        a->layoutNow();
        scrollRectIntoView(a, r, true);
        // Moves r into the coordinates of the next ancestor: x 5 inside a parent at x 20 becomes
        // 25. This must follow the scroll call, which needs r relative to a.
        r.x += a->rect.x;
        r.y += a->rect.y;
    }
}

int32_t stopKineticScroll(QZWidget* widget, bool settle) {
    KineticScrollState* scroller = findActiveKineticScroller(widget);
    if (!scroller) return 0;
    // Saved first because settling changes the mode, and the caller gets the mode from before the
    // stop. The scroller may belong to an ancestor.
    const int32_t before = scroller->mode;
    if (settle) {
        scroller->settle();
        // Settling may leave the scroller in motion; it is then kept instead of released.
        if (scroller->mode != KineticScrollState::Idle) return before;
    }
    if (UIContext* context = currentUIContext()) context->kineticScroll.releaseState(scroller);
    return before;
}

void releaseKineticDrag(QZWidget* widget) {
    if (!widget || !(widget->getFlags() & WidgetFlags::KineticDrag)) return;
    KineticScrollState* scroller = findActiveKineticScroller(widget);
    if (scroller && scroller->mode == KineticScrollState::Dragging) scroller->release(0.8);
    // Cleared even when no scroller was dragging, so the widget does not keep a stale drag flag.
    widget->changeFlags(0, WidgetFlags::KineticDrag);
}

} // namespace qz
