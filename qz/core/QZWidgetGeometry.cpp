// Widget geometry (rectangle, visibility, opacity, render transform, child order, rectangles in ancestors)
// and the invalidation marks that changes bubble up the tree.
#include "qz/core/QZWidget.h"

#include "qz/core/RenderTransform.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;
using Point = jx::Vec2T<int32_t>;

// A hidden widget with no area gives false here, so for it invalidatePaint goes on and sets the
// marks as for a visible one.
bool isHiddenWithSize(const QZWidget* w) {
    return w->getVisibility() != 0 && w->rect.w > 0 && w->rect.h > 0;
}

bool hasBarrier(const QZWidget* w) {
    return (w->getFlags2() & WidgetFlags2::PassBarrier) != 0;
}

// The intersection of r with the bounds 0..w, 0..h (a negative extent spans from that value to 0);
// empty sizes when they do not overlap.
Rect clipToBounds(const Rect& r, int32_t w, int32_t h) {
    // The sums are made in 64 bits because x + w of a far-out rectangle can exceed int32_t.
    // Example: {-5, 0, 20, 10} in 12 by 8 gives left 0, top 0, right min(15, 12) = 12 and bottom
    // 8, so the result is {0, 0, 12, 8}.
    const int64_t left = std::max<int64_t>(r.x, std::min(0, w));
    const int64_t top = std::max<int64_t>(r.y, std::min(0, h));
    const int64_t right = std::min<int64_t>(int64_t(r.x) + r.w, std::max(0, w));
    const int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.h, std::max(0, h));
    return {static_cast<int32_t>(left), static_cast<int32_t>(top),
            static_cast<int32_t>(std::max<int64_t>(0, right - left)),
            static_cast<int32_t>(std::max<int64_t>(0, bottom - top))};
}

// Rectangles that only touch do not overlap: with r.x equal to w the clipped width is 0.
bool overlapsBounds(const Rect& r, int32_t w, int32_t h) {
    const Rect c = clipToBounds(r, w, h);
    return r.w > 0 && r.h > 0 && c.w > 0 && c.h > 0;
}

// The halves truncate just as in the callers' x + w / 2, so odd sizes come back unchanged: x 8
// with width 5 has its centre at 10, and 10 - 2 is 8 again.
Rect centredAt(Point centre, int32_t w, int32_t h) {
    return {centre.x - w / 2, centre.y - h / 2, w, h};
}

} // namespace

// --- Invalidation.

void QZWidget::invalidatePaint() {
    // This depends on the visibility stored at the time of the call, which is why setVisibility
    // marks before hiding and after showing.
    if (isHiddenWithSize(this)) return;
    flags |= WidgetFlags::NeedsPaint;
    if (hasBarrier(this)) return;
    for (QZWidget* a = parent; a; a = a->getParent()) {
        // An ancestor that already carries the mark ends the climb, as the call that marked it
        // went on upwards itself. The paint pass must therefore not clear the mark on an upper
        // widget while leaving it on a lower one, or later marks would stop short.
        if ((a->flags & WidgetFlags::DescendantNeedsPaint) || isHiddenWithSize(a)) return;
        a->flags |= WidgetFlags::DescendantNeedsPaint;
    }
}

void QZWidget::invalidateStyle() {
    // The generations are reset before the early returns, so this happens even for a widget
    // without context or one that is already dirty.
    styleKey.resetGenerations();
    if (!styleKey.context) return;
    constexpr uint32_t kOwn = WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint;
    // Both bits are needed to skip the rest: a widget with NeedsPaint alone, as left by
    // invalidatePaint, has not yet told its ancestors about a style change.
    if ((flags & kOwn) == kOwn) return;
    flags |= kOwn;
    if (hasBarrier(this)) return;
    constexpr uint32_t kBelow = WidgetFlags::DescendantStyleDirty | WidgetFlags::DescendantNeedsPaint;
    QZWidget* through = this;
    // `through` trails one step behind `a`, so each ancestor is told which of its direct children
    // leads to the dirty widget.
    for (QZWidget* a = parent; a; through = a, a = a->getParent()) {
        // The state is sampled before this walk marks anything. An ancestor marked earlier still
        // learns of this path through the call below, but those above it are not visited again.
        const bool marked = (a->flags & kBelow) == kBelow;
        a->noteStyleDirtyBelow(through);
        if (marked) return;
        a->flags |= WidgetFlags::DescendantNeedsPaint;
        if (hasBarrier(a)) return;
    }
}

void QZWidget::invalidateFont() {
    // A font that is not resolved has nothing to drop, and the ancestors are left alone.
    if (!(flags & WidgetFlags::FontResolved)) return;
    flags &= ~WidgetFlags::FontResolved;
    if (hasBarrier(this)) return;
    for (QZWidget* a = parent; a; a = a->getParent())
        a->flags |= WidgetFlags::DescendantFontDirty;
}

void QZWidget::invalidate(int32_t level, bool paint) {
    if (level == 0) {
        if (paint) invalidatePaint();
        return;
    }
    // The flag is set directly, without the hidden check and the climb of invalidatePaint; the
    // loop below carries the paint mark up together with the layout level.
    if (paint) flags |= WidgetFlags::NeedsPaint;
    invalidateLayoutLevel(level);
    // A gone widget keeps the change to itself. A caller that makes a widget gone must invalidate
    // first, and one that brings it back must store the new visibility first.
    if (isGone() || hasBarrier(this)) return;
    // This is read after NeedsPaint may have been set above, and it also counts marks from earlier
    // calls, so paint marks can climb even when `paint` is false.
    const bool paintBelow = (flags & WidgetFlags::PaintMarks) != 0;
    int32_t carried = level;
    for (QZWidget* a = parent; a; a = a->getParent()) {
        // Each ancestor may change the level: what it returns, not the original level, is handed
        // to the next one up.
        carried = a->invalidateLayoutLevel(carried);
        if (paintBelow) a->flags |= WidgetFlags::DescendantNeedsPaint;
        if (hasBarrier(a)) return;
    }
}

// --- Geometry.

void QZWidget::setRect(const Rect& r) {
    if (r == rect) return;
    const Rect old = rect;
    rect = r;
    if (old.w != r.w || old.h != r.h) {
        // A new size lowers a pending layout level above 1 to 1; levels 0 and 1 stay as they are.
        if (getLayoutLevel() > 1) {
            flags2 = (flags2 & ~WidgetFlags2::LayoutLevelMask) | (1u << WidgetFlags2::LayoutLevelShift);
        }
        // rect already holds the new values when the hooks run, so they get the old ones as
        // arguments. The size is reported before the position.
        onResized(old.w, old.h);
    }
    if (old.x != r.x || old.y != r.y) onMoved(old.x, old.y);
    invalidatePaint();
}

void QZWidget::setOuterRect(const Rect& r) {
    const SkinMargins m = getSkinMargins();
    if (m.isZero()) {
        setRect(r);
        return;
    }
    // Example: {0, 0, 100, 40} with margins of 4 left and right and 2 top and bottom gives {4, 2,
    // 92, 36}. Sizes stop at 0, so for an outer rectangle smaller than its margins getOuterRect
    // returns a larger one than was set.
    setRect({r.x + m.left, r.y + m.top, std::max(0, r.w - m.left - m.right),
             std::max(0, r.h - m.top - m.bottom)});
}

Rect QZWidget::getOuterRect() const {
    const SkinMargins m = getSkinMargins();
    return {rect.x - m.left, rect.y - m.top, rect.w + m.left + m.right, rect.h + m.top + m.bottom};
}

void QZWidget::setVisibility(uint32_t visibility) {
    const uint32_t old = getVisibility();
    // The states are 0 visible, 1 invisible and 2 gone. A larger value is ignored, as it would be
    // shifted into the flag word unmasked.
    if (visibility == old || visibility > 2) return;
    if (visibility == 2) {
        // This must come before the new state is stored, because invalidate does not climb from a
        // gone widget.
        invalidate(3, true);
    } else if (old == 0) {
        // Once the widget is stored as hidden, invalidatePaint would return at once for one with a
        // size, and the area it leaves would not be marked.
        invalidatePaint();
    }
    flags = (flags & ~WidgetFlags::VisibilityMask) | (visibility << WidgetFlags::VisibilityShift);
    if (old == 2) {
        // Leaving the gone state is the mirror case: the ancestors can be reached only after the
        // new visibility is in the flags.
        invalidate(3, true);
    } else if (old == 1) {
        invalidatePaint();
    }
    onVisibilityChanged();
    if (parent) parent->onChildVisibilityChanged(this, old);
}

void QZWidget::setOpacity(float value) {
    // NaN counts as fully transparent rather than poisoning every comparison with it.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    if (clamped == opacity) return;
    opacity = clamped;
    invalidatePaint();
}

void QZWidget::setRenderScale(double value) {
    RenderTransform t;
    // An existing translation and rotation are kept; only the scale and the centre are replaced.
    if (const RenderTransform* own = getRenderTransform()) t = *own;
    // std::clamp lets NaN through, so it is mapped to the lower limit by hand. The limit also
    // keeps the scale above zero.
    t.scale = float(std::isnan(value) ? 0.00001 : std::clamp(value, 0.00001, 100000.0));
    // Zooming containers scale their content from its origin.
    t.relativeCenter = {0.0f, 0.0f};
    setRenderTransform(t);
    invalidate(3, true);
}

double QZWidget::getRenderScale() const {
    const RenderTransform* own = getRenderTransform();
    return own ? double(own->scale) : 1.0;
}

bool QZWidget::setRenderTransform(const RenderTransform& transform) {
    RenderTransform* own = RenderTransform::get(static_cast<uint16_t>(renderTransformHandle));
    // The transform is allocated on first use. When none can be had the widget keeps its old
    // handle and the caller gets false.
    if (!own) {
        const uint16_t handle = RenderTransform::allocate();
        own = RenderTransform::get(handle);
        if (!own) return false;
        renderTransformHandle = static_cast<int16_t>(handle);
    }
    *own = transform;
    // Only paint is marked here; a caller whose change matters to layout adds that itself, as
    // setRenderScale does.
    invalidatePaint();
    return true;
}

const RenderTransform* QZWidget::getRenderTransform() const {
    return RenderTransform::get(static_cast<uint16_t>(renderTransformHandle));
}

void QZWidget::setZOrder(int32_t z) {
    QZWidget* owner = parent;
    if (!owner) return;
    // 0 asks for the last place, the end where findChildAt starts its search, and 1 for the first.
    // A widget already there is not taken out and put back.
    if (z == 0 && owner->lastChild() == this) return;
    if (z == 1 && owner->firstChild() == this) return;
    owner->removeChild(this, 1);
    owner->insertChildRelative(this, z != 0 ? ChildRelation::After : ChildRelation::Before, nullptr, 1);
}

Rect QZWidget::getRootRect() const {
    if (!parent) return rect;
    // Only the centre goes through the ancestors' transforms; width and height stay unscaled.
    return centredAt(parent->convertToRoot({rect.x + rect.w / 2, rect.y + rect.h / 2}), rect.w, rect.h);
}

Rect QZWidget::getRectInAncestor(const QZWidget* ancestor, bool clip) const {
    const Point offset = getChildOffset();
    Rect r{-offset.x, -offset.y, rect.w, rect.h};
    Point p{r.x + r.w / 2, r.y + r.h / 2};
    if (!clip) {
        const Point centre = ancestor ? convertToAncestor(p, ancestor) : convertToRoot(p);
        return centredAt(centre, r.w, r.h);
    }
    for (const QZWidget* w = this;;) {
        const RenderTransform* transform = w->getRenderTransform();
        // A transform moves the rectangle by as far as it moves the centre and leaves its size
        // alone. Without one q equals p, and the shift m is just the widget's position.
        const Point q = transform ? transform->mapPoint({w->rect.w, w->rect.h}, p) : p;
        const QZWidget* owner = w->getParent();
        // This is reached for a widget without parent, or when `ancestor` is not on the path; the
        // rectangle is then returned as far as it has been carried.
        if (!owner) return r;
        Point m{q.x - p.x + w->rect.x, q.y - p.y + w->rect.y};
        // A null ancestor stands for the root, which is recognised as the owner that has no
        // parent.
        if (owner == ancestor || (!ancestor && !owner->getParent())) {
            return clipToBounds({r.x + m.x, r.y + m.y, r.w, r.h}, owner->rect.w, owner->rect.h);
        }
        const Point ownerOffset = owner->getChildOffset();
        r = {r.x + m.x + ownerOffset.x, r.y + m.y + ownerOffset.y, r.w, r.h};
        if (!overlapsBounds(r, owner->rect.w, owner->rect.h)) return {0, 0, 0, 0};
        r = clipToBounds(r, owner->rect.w, owner->rect.h);
        if (r.w < 1 || r.h < 1) return r;
        // The centre is carried on from q and not taken from the clipped rectangle, so the next
        // transform maps the real centre even when part of the widget has been cut off.
        p = {q.x + w->rect.x + ownerOffset.x, q.y + w->rect.y + ownerOffset.y};
        w = owner;
    }
}

// Only rectangles and child offsets are compared; visibility, opacity and render transforms play
// no part. Each widget is tested against its direct parent alone, without collecting the clip, so
// true does not promise that a part is left inside every ancestor.
bool QZWidget::isVisibleWithin(const QZWidget* ancestor) const {
    for (const QZWidget* w = this; w != ancestor; w = w->getParent()) {
        const QZWidget* owner = w->getParent();
        // The root was reached without meeting `ancestor`: this is success only when the caller
        // passed null to ask about the whole chain.
        if (!owner) return ancestor == nullptr;
        if (w->rect.w <= 0 || w->rect.h <= 0 || owner->rect.w <= 0 || owner->rect.h <= 0) return false;
        const Point o = owner->getChildOffset();
        if (!overlapsBounds({w->rect.x + o.x, w->rect.y + o.y, w->rect.w, w->rect.h}, owner->rect.w,
                            owner->rect.h))
            return false;
    }
    return true;
}

} // namespace qz
