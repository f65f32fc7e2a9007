// Hit testing and the conversion of points between a widget's coordinates and its ancestors'.
#include "qz/core/QZWidget.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"

#include <algorithm>

namespace qz {

namespace {

using Point = jx::Vec2T<int32_t>;

constexpr uint32_t kStateDisabled = 1;

// From the widget's content coordinates to its parent's content coordinates.
Point toParent(const QZWidget* w, Point p) {
    // The transform works around the widget's own box, so it comes before the offset and position
    // are added. Example without transform: (5, 40) with offset (0, -30) in a widget at (10, 20)
    // gives (15, 30).
    if (const RenderTransform* t = w->getRenderTransform()) p = t->mapPoint({w->rect.w, w->rect.h}, p);
    const Point o = w->getChildOffset();
    return {p.x + o.x + w->rect.x, p.y + o.y + w->rect.y};
}

// The reverse of toParent.
Point fromParent(const QZWidget* w, Point p) {
    const Point o = w->getChildOffset();
    // The steps of toParent are undone in opposite order: with the same numbers (15, 30) gives (5,
    // 40) again, and only then is the transform reversed.
    p = {p.x - w->rect.x - o.x, p.y - w->rect.y - o.y};
    if (const RenderTransform* t = w->getRenderTransform()) p = t->unmapPoint({w->rect.w, w->rect.h}, p);
    return p;
}

// Maps p from `stop`'s content coordinates down to w's: the path is collected in the thread's arena.
Point fromAbove(const QZWidget* w, Point p, const QZWidget* stop) {
    // Parent links lead only upwards, but the mapping has to begin at the top, so the path is
    // stored first and then walked backwards.
    ScratchVector<const QZWidget*> path(jx::Arena::current());
    // The root is left out, as its content coordinates are the root coordinates. A null `stop`
    // thus means the root.
    for (const QZWidget* a = w; a != stop && a->getParent(); a = a->getParent())
        path.push_back(a);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        p = fromParent(*it, p);
    return p;
}

} // namespace

int32_t QZWidget::hitTest(Point point, bool) {
    // A miss also hides everything below the widget, because findChildAt does not descend into a
    // child that answers Miss.
    if ((flags & WidgetFlags::IgnoreInput) || (state & kStateDisabled) || isDyingInTree())
        return HitCode::Miss;
    // The negated comparison also turns away an opacity that is NaN.
    if (getVisibility() != 0 || !(opacity > 0.0f)) return HitCode::Miss;
    // The area is the rectangle, grown by the border of a styled box; left and top edges are inside.
    const SkinMargins border = getSkinExpand();
    // 64 bits keep rect.w plus the border from overflowing. With width 100 and a border of 4 on
    // each side, x from -4 to 103 is inside and 104 is outside.
    const int64_t x = point.x;
    const int64_t y = point.y;
    if (x < -border.left || y < -border.top || x >= int64_t(rect.w) + border.right ||
        y >= int64_t(rect.h) + border.bottom) {
        return HitCode::Miss;
    }
    const bool noChildren = (flags & WidgetFlags::NoChildInput) != 0;
    // ChildrenOnly lets the search go on below this widget but keeps the widget itself from being
    // the result; WidgetOnly is the reverse.
    if (flags & WidgetFlags::IgnoreDirectInput) return noChildren ? HitCode::Miss : HitCode::ChildrenOnly;
    return noChildren ? HitCode::WidgetOnly : HitCode::WidgetAndChildren;
}

QZWidget* QZWidget::findChildAt(Point point, bool recurse, const QZWidget* excluded) {
    const Point offset = getChildOffset();
    point = {point.x - offset.x, point.y - offset.y};
    if (isDyingInTree()) return nullptr;
    // The walk goes from the last child, the front one, to the first, so where siblings overlap
    // the front one wins.
    for (QZWidget* child = lastChild(); child; child = child->prevInList()) {
        if (child == excluded || child->isDying()) continue;
        Point local{point.x - child->rect.x, point.y - child->rect.y};
        if (const RenderTransform* t = child->getRenderTransform())
            local = t->unmapPoint({child->rect.w, child->rect.h}, local);
        // Points beside the child are moved onto its edge: x 70 on a child 50 wide becomes 49. The
        // inner max keeps the upper limit from falling below 0 for an empty child, which
        // std::clamp does not allow.
        if (flags & WidgetFlags::ClampHitX) local.x = std::clamp(local.x, 0, std::max(0, child->rect.w - 1));
        if (flags & WidgetFlags::ClampHitY) local.y = std::clamp(local.y, 0, std::max(0, child->rect.h - 1));
        const int32_t code = child->hitTest(local, false);
        if (code == HitCode::Miss) continue;
        if (recurse && code != HitCode::WidgetOnly) {
            // When nothing inside the child takes the point, the child itself is the result,
            // unless it answered ChildrenOnly; then the siblings behind it are tried.
            if (QZWidget* inner = child->findChildAt(local, recurse, excluded)) return inner;
        }
        if (code != HitCode::ChildrenOnly) return child;
    }
    return nullptr;
}

Point QZWidget::convertToRoot(Point p) const {
    for (const QZWidget* w = this; w->getParent(); w = w->getParent())
        p = toParent(w, p);
    return p;
}

Point QZWidget::convertFromRoot(Point p) const {
    return fromAbove(this, p, nullptr);
}

Point QZWidget::convertToAncestor(Point p, const QZWidget* ancestor) const {
    // Null means no conversion here, not the root, so callers that want the root must use
    // convertToRoot, as getRectInAncestor does.
    if (!ancestor || ancestor == this) return p;
    // If `ancestor` is not above this widget, the walk ends at the root and the result is in root
    // coordinates.
    for (const QZWidget* w = this; w != ancestor && w->getParent(); w = w->getParent())
        p = toParent(w, p);
    return p;
}

Point QZWidget::convertFromAncestor(Point p, const QZWidget* ancestor) const {
    // Without the ancestry check fromAbove would run past a foreign `ancestor` up to the root and
    // apply the whole path.
    if (!ancestor || ancestor == this || !isSelfOrAncestor(ancestor, this)) return p;
    return fromAbove(this, p, ancestor);
}

Point QZWidget::convertToWidget(const QZWidget* from, Point p, const QZWidget* to) {
    if (from == to) return p;
    p = from->convertToRoot(p);
    // Widgets of one tree share root coordinates; a round trip through window units would only lose
    // precision when the window is scaled.
    const Viewport* source = from->getViewport();
    const Viewport* target = to->getViewport();
    const UIContext* context = currentUIContext();
    // Between platform windows the point passes through a space both viewports share: source root
    // to window, plus the source position, minus the target position, then to the target root.
    // Example at equal scale: x 250 in a window at 100 is 350, and in a window at 300 that is 50.
    // In the other cases the root coordinates are taken over unchanged.
    if (source != target && context && context->viewports.supportsPlatformWindows()) {
        if (source) {
            p = source->rootToWindow(p);
            p = {p.x + source->x, p.y + source->y};
        }
        if (target) p = target->windowToRoot({p.x - target->x, p.y - target->y});
    }
    return to->convertFromRoot(p);
}

} // namespace qz
