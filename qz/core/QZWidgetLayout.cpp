// Gravity layout and the layout pass: the pass visits only the widgets that need it and lie near the
// visible area, and the base class places its children by their four gravity bits.
#include "qz/core/InflateContext.h"
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"

#include <algorithm>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;

// Both bits of a pair set means stretching along that axis; one alone means following that edge.
// The code below therefore tests the full mask before the single bits.
constexpr uint32_t kLeftRight = GravityBits::Left | GravityBits::Right;
constexpr uint32_t kTopBottom = GravityBits::Top | GravityBits::Bottom;

// Touching edges do not overlap: spans 0 to 10 and 10 to 20 fail the strict comparison. Empty
// rectangles overlap nothing, and the 64-bit sums keep far edges from overflowing.
bool overlaps(const Rect& a, const Rect& b) {
    if (a.w < 1 || a.h < 1 || b.w < 1 || b.h < 1) return false;
    return int64_t(a.x) < int64_t(b.x) + b.w && int64_t(b.x) < int64_t(a.x) + a.w &&
           int64_t(a.y) < int64_t(b.y) + b.h && int64_t(b.y) < int64_t(a.y) + a.h;
}

// Call only for rectangles that overlap; otherwise the width or height can come out negative.
Rect intersect(const Rect& a, const Rect& b) {
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.w, int64_t(b.x) + b.w);
    const int64_t bottom = std::min(int64_t(a.y) + a.h, int64_t(b.y) + b.h);
    return {left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

// Replaces the level bits and leaves the other bits of flags2 unchanged.
void setLayoutLevel(QZWidget* w, int32_t level) {
    w->changeFlags2(uint32_t(level) << WidgetFlags2::LayoutLevelShift, WidgetFlags2::LayoutLevelMask);
}

// Restores the UI context's inherited scale and font after an outside layout run.
struct InheritScope {
    // A layout started outside a full pass has no ancestors running above it, so the inherited
    // values are seeded from the widget itself. Without a context, both this and the destructor do
    // nothing.
    explicit InheritScope(const QZWidget* widget) : context(currentUIContext()) {
        if (!context) return;
        scale = context->currentScale;
        font = context->currentFont;
        context->currentScale = widget->getScaleFactor();
        context->currentFont = widget->resolvedFont;
    }
    ~InheritScope() {
        if (!context) return;
        context->currentScale = scale;
        context->currentFont = font;
    }
    UIContext* context;
    float scale = 1.0f;
    FontDescription font{};
};

} // namespace

void QZWidget::layoutNow() {
    // Treats the whole widget as visible and finds its root position by summing the offsets of all
    // its ancestors.
    LayoutArea area{0, 0, rect.w, rect.h, 0, 0};
    for (const QZWidget* w = this; w; w = w->getParent()) {
        area.rootX += w->rect.x;
        area.rootY += w->rect.y;
    }
    InheritScope inherit(this);
    layout(area, false, false);
}

void QZWidget::onLayout(const LayoutArea&, bool, bool) {}

void QZWidget::layout(const LayoutArea& area, bool force, bool transformed) {
    // The level is cleared before onLayout, so a request made during the layout remains visible
    // afterwards. PassBarrier stays set until after onLayoutDone, and both exits must clear it.
    flags2 = (flags2 & ~WidgetFlags2::LayoutLevelMask) | WidgetFlags2::PassBarrier;
    onLayout(area, force, transformed);
    if (!firstChild()) {
        onLayoutDone();
        flags2 &= ~WidgetFlags2::PassBarrier;
        // Written only when set: one wide read of both flag words, just after the narrow write of the
        // second, would wait for that write to land; a pass steps over every leaf of a forced container.
        if (flags & WidgetFlags::DescendantFontDirty) flags &= ~WidgetFlags::DescendantFontDirty;
        return;
    }
    // Once a widget is transformed, its whole subtree is laid out without culling, since plain
    // rectangles no longer tell what is visible.
    const bool transformedBelow = transformed || renderTransformHandle != -1;
    const jx::Vec2T<int32_t> o = getChildOffset();
    const int32_t e = getDpiRatio().to;
    // Widens the visible area on each side by the ratio's target value: at 96, an area of 100 by
    // 50 at the origin becomes 292 by 242 at (-96, -96).
    const Rect cull{area.x - e, area.y - e, area.w + 2 * e, area.h + 2 * e};
    const Rect own{area.x, area.y, area.w, area.h};
    const bool forceChildren = force || (flags & WidgetFlags::NeedsPaint);

    constexpr uint32_t kStyleMarks = WidgetFlags::StyleDirty | WidgetFlags::DescendantStyleDirty;
    int32_t highest = 0;
    bool childPaint = false;
    bool childFont = false;
    bool childStyle = false;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        if (child->isGone()) continue;
        const Rect moved{child->rect.x + o.x, child->rect.y + o.y, child->rect.w, child->rect.h};
        const bool wanted =
            forceChildren || (child->flags & WidgetFlags::PaintMarks) || child->getLayoutLevel() != 0;
        // Transformed and empty children always count as near, because their rectangles cannot
        // show that they are out of view.
        const bool near = child->renderTransformHandle != -1 || child->rect.w < 1 || child->rect.h < 1 ||
                          overlaps(moved, cull);
        if (!(transformedBelow || (wanted && near))) {
            // A skipped child still passes its style marks up, so that pending style work below is
            // not lost.
            childStyle = childStyle || (child->flags & kStyleMarks);
            continue;
        }
        LayoutArea childArea;
        // Tested against the true area, not the widened one, so a child lying only in the margin
        // is laid out with an empty area. Otherwise the area is the visible part in the child's
        // coordinates: a 50 by 50 child at x -30 gets x 30 and width 20.
        if (overlaps(own, moved)) {
            const Rect i = intersect(own, moved);
            childArea = {i.x - moved.x, i.y - moved.y, i.w, i.h, 0, 0};
        } else {
            childArea = {area.x - moved.x, area.y - moved.y, 0, 0, 0, 0};
        }
        childArea.rootX = area.rootX + child->rect.x;
        childArea.rootY = area.rootY + child->rect.y;
        child->layout(childArea, forceChildren, transformedBelow);
        // A level still set after the child's layout is a request made during it; the highest one
        // is handed up below.
        highest = std::max(highest, child->getLayoutLevel());
        childPaint = childPaint || (child->flags & WidgetFlags::PaintMarks);
        childFont = childFont || (child->flags & WidgetFlags::DescendantFontDirty) ||
                    !(child->flags & WidgetFlags::FontResolved);
        childStyle = childStyle || (child->flags & kStyleMarks);
    }
    onLayoutDone();
    flags2 &= ~WidgetFlags2::PassBarrier;
    flags =
        childFont ? (flags | WidgetFlags::DescendantFontDirty) : (flags & ~WidgetFlags::DescendantFontDirty);
    if (childPaint) flags |= WidgetFlags::DescendantNeedsPaint;
    if (childStyle) noteStyleDirtyBelow(nullptr);
    if (getLayoutLevel() < highest) {
        const int32_t handedUp = invalidateLayoutLevel(highest);
        // Taking the maximum keeps invalidateLayoutLevel's result from lowering a level this
        // widget already has.
        setLayoutLevel(this, std::max(getLayoutLevel(), handedUp));
    }
}

// Children follow the edges their gravity names. When the parent grows by 30, a Right child moves
// by 30, a Left and Right child widens by 30, and a child with Left or neither bit stays put.
void QZWidget::onResized(int32_t oldWidth, int32_t oldHeight) {
    const int32_t dw = rect.w - oldWidth;
    const int32_t dh = rect.h - oldHeight;
    if (dw == 0 && dh == 0) return;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        const uint32_t g = child->getGravity();
        Rect r = child->rect;
        if ((g & kLeftRight) == kLeftRight) {
            r.w += dw;
        } else if (g & GravityBits::Right) {
            r.x += dw;
        }
        if ((g & kTopBottom) == kTopBottom) {
            r.h += dh;
        } else if (g & GravityBits::Bottom) {
            r.y += dh;
        }
        child->setRect(r);
    }
}

void QZWidget::onPaddingRectChanged(const Rect& oldPaddingRect) {
    const Rect now = getPaddingRect();
    if (now == oldPaddingRect) return;
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->shiftByGravity(now.x - oldPaddingRect.x, now.y - oldPaddingRect.y, now.w - oldPaddingRect.w,
                              now.h - oldPaddingRect.h);
}

// The right edge moves by dl + dw. If the padding rectangle goes from x 0, width 100 to x 10,
// width 80, a Right child moves by -10, while a stretched one moves by 10 and narrows by 20.
void QZWidget::shiftByGravity(int32_t dl, int32_t dt, int32_t dw, int32_t dh) {
    const uint32_t g = getGravity();
    Rect r = rect;
    if ((g & kLeftRight) == kLeftRight) {
        r.x += dl;
        r.w += dw;
    } else if (g & GravityBits::Left) {
        r.x += dl;
    } else if (g & GravityBits::Right) {
        r.x += dl + dw;
    }
    if ((g & kTopBottom) == kTopBottom) {
        r.y += dt;
        r.h += dh;
    } else if (g & GravityBits::Top) {
        r.y += dt;
    } else if (g & GravityBits::Bottom) {
        r.y += dt + dh;
    }
    setRect(r);
}

void QZWidget::onChildInflated(QZWidget* child, InflateContext&) {
    if (!child || child->isGone()) return;
    Rect r = getPaddingRect();
    const uint32_t g = child->getGravity();
    const bool stretchX = (g & kLeftRight) == kLeftRight;
    const bool stretchY = (g & kTopBottom) == kTopBottom;
    // The child is measured only if some axis is not stretched; a fully stretched child simply
    // fills the padding rectangle.
    if (!stretchX || !stretchY) {
        const PreferredSize c =
            child->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        if (!stretchX) {
            // Must run before r.w is overwritten, as it needs the full padding width: x 10, width
            // 200 and a preferred width of 50 place the child at x 160.
            if (g & GravityBits::Right) r.x = r.x + r.w - c.prefWidth;
            r.w = c.prefWidth;
        }
        if (!stretchY) {
            if (g & GravityBits::Bottom) r.y = r.y + r.h - c.prefHeight;
            r.h = c.prefHeight;
        }
    }
    child->setOuterRect(r);
}

void QZWidget::setGravity(uint32_t gravity) {
    // Keeps only the four gravity bits, so a stray higher bit cannot spill into the neighbouring
    // bits of flags2. An unchanged value returns without invalidating the layout.
    gravity &= 0xF;
    if (gravity == getGravity()) return;
    flags2 = (flags2 & ~WidgetFlags2::GravityMask) | (gravity << WidgetFlags2::GravityShift);
    invalidate(3, true);
}

} // namespace qz
