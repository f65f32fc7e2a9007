// Where a widget sits beyond its own tree: native windows and their viewports, the widget under a point
// in any of them, rectangles in root coordinates, the padding rectangle and placement by gravity.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/BackendI.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"

#include <algorithm>

namespace qz {

namespace {

using Point = jx::Vec2T<int32_t>;
using Rect = jx::RectT<int32_t>;

// Both bits of an axis stretch the widget between the two edges; neither bit acts like the start
// bit alone.
constexpr uint32_t kGravityLeft = 1;
constexpr uint32_t kGravityRight = 2;
constexpr uint32_t kGravityTop = 4;
constexpr uint32_t kGravityBottom = 8;

// The widget's viewport while native windows are in use; null otherwise.
Viewport* nativeViewportOf(const QZWidget* widget) {
    UIContext* context = currentUIContext();
    if (!context || !context->viewports.supportsPlatformWindows()) return nullptr;
    return widget->getViewport();
}

// Places one axis: x (or y) and width (or height) from the distances a and b to the parent's edges.
void placeAxis(bool start, bool end, int32_t a, int32_t b, int32_t parentSize, int32_t& position,
               int32_t& size) {
    // Stretched: a and b are insets from the two edges. With parentSize 200, a 10 and b 30, the
    // widget gets position 10 and size 160.
    if (start && end) {
        position = a;
        size = parentSize - b - a;
    } else if (end) {
        // Both distances count from the far edge, a being the larger. With parentSize 200, a 50
        // and b 10, this gives position 150 and size 40, leaving 10 free at the end.
        position = parentSize - a;
        size = a - b;
    } else {
        // Both distances count from the near edge: a 10 and b 50 give position 10 and size 40.
        position = a;
        size = b - a;
    }
}

// Padding is stored in 16 bits, where a plain cast would turn 40000 into -25536.
int16_t saturateToInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

Viewport* QZWidget::getViewport() const {
    UIContext* context = currentUIContext();
    return context ? context->viewports.findViewportOfWidget(const_cast<QZWidget*>(this)) : nullptr;
}

Point QZWidget::convertToScreen(Point p) const {
    p = convertToRoot(p);
    const Viewport* viewport = nativeViewportOf(this);
    if (!viewport) return p;
    // Root coordinates become window coordinates before the window's screen position is added;
    // convertFromScreen undoes the steps in reverse order.
    p = viewport->rootToWindow(p);
    return {p.x + viewport->x, p.y + viewport->y};
}

Point QZWidget::convertFromScreen(Point p) const {
    if (const Viewport* viewport = nativeViewportOf(this))
        p = viewport->windowToRoot({p.x - viewport->x, p.y - viewport->y});
    return convertFromRoot(p);
}

QZWidget* QZWidget::findWidgetUnderPoint(Point p, const QZWidget* excluded) {
    QZWidget* root = getRoot();
    p = convertToRoot(p);
    UIContext* context = currentUIContext();
    Viewport* own = nativeViewportOf(this);
    // A non-null own implies a context, so context needs no null test of its own here.
    if (own && context->viewportInterface) {
        const Point window = own->rootToWindow(p);
        const Point screen{window.x + own->x, window.y + own->y};
        Viewport* covering = context->viewportInterface->findViewportAt(context, screen.x, screen.y);
        // Another native window may cover the point. If none does, or it has no root widget, the
        // search stays in this widget's own tree.
        if (covering && covering != own && covering->root) {
            const Point inside = covering->windowToRoot({screen.x - covering->x, screen.y - covering->y});
            return covering->root->findChildAt(inside, true, excluded);
        }
    }
    return root->findChildAt(p, true, excluded);
}

Rect QZWidget::convertRectToRoot(const Rect& r) const {
    // Only the centre is converted; width and height stay as given. The halving is undone with the
    // same integer division, so a plain shift keeps odd sizes exact: x 0 and w 5 use centre 2 and
    // come back to 0.
    const Point centre = convertToRoot({r.x + r.w / 2, r.y + r.h / 2});
    return {centre.x - r.w / 2, centre.y - r.h / 2, r.w, r.h};
}

Rect QZWidget::getPaddingRectInRoot() const {
    return convertRectToRoot(getPaddingRect());
}

Rect QZWidget::getPaddingRect() const {
    return {padding[0], padding[1], rect.w - padding[0] - padding[2], rect.h - padding[1] - padding[3]};
}

void QZWidget::setMarginsByGravity(const int32_t margins[4]) {
    const uint32_t gravity = getGravity();
    const int32_t parentWidth = parent ? parent->rect.w : rect.w;
    const int32_t parentHeight = parent ? parent->rect.h : rect.h;
    Rect r;
    placeAxis(gravity & kGravityLeft, gravity & kGravityRight, margins[0], margins[2], parentWidth, r.x, r.w);
    placeAxis(gravity & kGravityTop, gravity & kGravityBottom, margins[1], margins[3], parentHeight, r.y,
              r.h);
    setRect(r);
}

void QZWidget::setPadding(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Set ahead of the early return, so padding equal to the present values still counts as
    // custom, which getPreferredSize checks.
    flags2 |= WidgetFlags2::CustomPadding;
    const int16_t wanted[4] = {saturateToInt16(left), saturateToInt16(top), saturateToInt16(right),
                               saturateToInt16(bottom)};
    if (std::equal(wanted, wanted + 4, padding)) return;
    // Must be read before the copy, because getPaddingRect computes from padding.
    const Rect old = getPaddingRect();
    std::copy(wanted, wanted + 4, padding);
    onPaddingRectChanged(old);
    flags |= WidgetFlags::NeedsPaint;
    int32_t level = invalidateLayoutLevel(3);
    if (isGone() || (flags2 & WidgetFlags2::PassBarrier)) return;
    for (QZWidget* a = parent; a; a = a->getParent()) {
        // Each ancestor's result is the level handed to the next one up.
        level = a->invalidateLayoutLevel(level);
        a->flags |= WidgetFlags::DescendantNeedsPaint;
        // The barrier ancestor is still marked itself; the walk ends above it.
        if (a->flags2 & WidgetFlags2::PassBarrier) return;
    }
}

QZBaseActivatingWidget* QZWidget::findActivatingAncestor(bool requireAccepting) {
    for (QZWidget* w = this; w; w = w->getParent()) {
        auto* activating = typedCast<QZBaseActivatingWidget>(w);
        // With requireAccepting, a match that declines is passed over and the search goes on
        // upward.
        if (activating && (!requireAccepting || activating->acceptsActivation())) return activating;
    }
    return nullptr;
}

} // namespace qz
