// Scroll containers: their parts, bar decision and layout, preferred size, scroll range and bars, scroll
// position, resize, input (bars, wheel, control + wheel, keys), zoom about a point and painting.
#include "qz/widgets/QZScrollContainer.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

namespace {

// The union of 3 and 12, the gravities that the x bar and the y bar are given, so a root with this
// value has the bits of both.
constexpr uint32_t kScrollRootGravity = 15;
// This bit, set on either the content root or its container, turns off the fill drawn past the
// scroll limits.
constexpr uint32_t kNoOverscrollFill = 0x80000000u;

// Negative lengths become 0, so padding or bars wider than the box leave no room instead of a
// negative length to pack.
int32_t clampToAvailable(int64_t v) {
    if (v >= kUnrestrictedSize) return kUnrestrictedSize;
    return int32_t(std::clamp<int64_t>(v, 0, kUnrestrictedSize));
}

// An available length less a reservation; unrestricted stays unrestricted.
int32_t lessAvailable(int32_t available, int64_t reserve) {
    if (available >= kUnrestrictedSize) return kUnrestrictedSize;
    // A reserve larger than the length leaves 0: 30 less 50 gives 0.
    return clampToAvailable(int64_t(available) - reserve);
}

// Narrows by saturating, so a huge scroll offset or a grown unbounded size stops at the int32
// limit instead of wrapping to the other sign.
int32_t toInt32Saturated(int64_t v) {
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t toInt64Rounded(double v) {
    // NaN needs its own answer because it fails both comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // As a double this constant is 2^63, one past the largest int64, so the test must include
    // equality: 2^63 itself cannot be cast.
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

bool layoutAnimationsRunning() {
    // Without a current context no animation counts as running, and bars are then free to change.
    const UIContext* context = currentUIContext();
    return context && context->layoutAnimating;
}

QZID overlayClass() {
    return jx::hashId("overlay");
}

} // namespace

// --- Content root.

jx::Vec2T<int32_t> QZScrollContainerRoot::getChildOffset() const {
    // Scrolling moves children through this offset and leaves their rects alone, so a new position
    // needs no layout. A root without a container does not scroll.
    if (!container) return {0, 0};
    const ScrollInfo& s = container->scrollInfo;
    auto negated = [](int64_t v) {
        // Negating the smallest int64 would overflow, so it is answered with the largest value
        // before saturating.
        return toInt32Saturated(v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
                                                                         : -v);
    };
    // A fixed axis ignores the position. The header root sets fixedY, so it follows the content
    // sideways but stays put when the content scrolls down.
    return {fixedX ? 0 : negated(s.x), fixedY ? 0 : negated(s.y)};
}

int32_t QZScrollContainerRoot::invalidateLayoutLevel(int32_t level) {
    // The base call runs in every case. Its answer is replaced by 2 for levels of 2 and up when
    // neither axis takes its size from the content, since a content change then cannot alter the
    // container's preferred size.
    const int32_t own = QZWidget::invalidateLayoutLevel(level);
    if (container && !container->axisX.adaptsToContent() && !container->axisY.adaptsToContent() && level >= 2)
        return 2;
    return own;
}

void QZScrollContainerRoot::onChildInflated(QZWidget* child, InflateContext&) {
    // A first place for a newly inflated child; layoutContent later sets the real rect of the
    // content or header. A child that is gone is left alone.
    if (child && !child->isGone()) child->setOuterRect(getPaddingRect());
}

PreferredSize QZScrollContainerRoot::getPreferredContentSize(uint32_t available) {
    QZWidget* child = firstChild();
    // With no child every field is 0, the maxima included, unlike the container's own defaults,
    // whose maxima are unbounded.
    if (!child) return PreferredSize{0, 0, 0, 0, 0, 0, 0};
    const int32_t w = lessAvailable(availableWidth(available), int64_t(padding[0]) + padding[2]);
    const int32_t h = lessAvailable(availableHeight(available), int64_t(padding[1]) + padding[3]);
    return child->getSizeConstraints(packAvailable(w, h));
}

void QZScrollContainerRoot::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                                const jx::RectT<int32_t>& clip, QZWidget* first) {
    // The header root runs this code too. Comparing with the owner's contentRoot keeps the
    // background and the overscroll fill to the content root alone.
    auto* owner = dynamic_cast<QZScrollContainer*>(container);
    const bool isContent = owner && owner->contentRoot == this;
    const ScrollInfo s = container ? container->scrollInfo : ScrollInfo{};
    const bool overX = s.x < s.minX || s.x > s.maxX;
    const bool overY = s.y < s.minY || s.y > s.maxY;
    const jx::RectT<int32_t> pad = getPaddingRect();
    // With no range to scroll and no position past a limit, children are painted without the extra
    // save, clip and restore.
    if (!s.canScrollX() && !s.canScrollY() && !overX && !overY) {
        if (isContent) owner->paintContentBackground(list, props, pad);
        QZWidget::paintChildrenOffset(list, props, clip, first);
        return;
    }
    // The clip opens by an inch on each side where the content is at or past its limit.
    const int64_t d = std::llround(96.0 * double(getScaleFactor()));
    // The sums are in 64 bits and saturate only when the clip is set. At scale 1, with x at its
    // minimum 0, a maximum of 200 and a padding rect from 0 to 300, left is -96 and right stays
    // 300, so the clip is 396 wide.
    const int64_t left = pad.x - (s.x <= s.minX ? d : 0);
    const int64_t right = int64_t(pad.x) + pad.w + (s.x >= s.maxX ? d : 0);
    const int64_t top = pad.y - (s.y <= s.minY ? d : 0);
    const int64_t bottom = int64_t(pad.y) + pad.h + (s.y >= s.maxY ? d : 0);
    list->save();
    list->intersectClipI({toInt32Saturated(left), toInt32Saturated(top), toInt32Saturated(right - left),
                          toInt32Saturated(bottom - top)});
    if (isContent) {
        const bool suppressed = (flags & kNoOverscrollFill) || (container->getFlags() & kNoOverscrollFill);
        if (!suppressed) {
            // The signed distance past the nearer limit: with a range of 0 to 200, x at -30 gives
            // -30 and x at 250 gives 50. An axis within its range gives 0.
            const int64_t ox = overX ? (s.x < s.minX ? s.x - s.minX : s.x - s.maxX) : 0;
            const int64_t oy = overY ? (s.y < s.minY ? s.y - s.minY : s.y - s.maxY) : 0;
            // The fill covers the root's whole rect, not just its padding rect, and comes first so
            // that background and children are painted over it.
            drawOverscrollFill(list, props, {0, 0, rect.w, rect.h}, {ox, oy});
        }
        owner->paintContentBackground(list, props, pad);
    }
    QZWidget::paintChildrenOffset(list, props, clip, first);
    list->restore();
}

// --- Base: construction.

QZScrollContainerBase::QZScrollContainerBase() {
    headerRoot.container = this;
    headerRoot.fixedY = 1;
    headerRoot.setGravity(kScrollRootGravity);
    barLayoutX.setDistribution(LayoutDistribution::Gravity);
    barLayoutY.setDistribution(LayoutDistribution::Gravity);
    // Both bars start hidden; layoutContent shows them once it has measured the content.
    barLayoutX.setVisibility(1);
    barLayoutY.setVisibility(1);
    scrollBarX.setAxis(0);
    scrollBarY.setAxis(1);
    scrollBarX.setGravity(3);
    scrollBarY.setGravity(12);
    // The bars' own wheel handling is off because the container turns wheel events into scrolling
    // in onEvent. Hiding a full thumb is switched on by setAxisOptions for mode "on".
    for (QZScrollBar* bar : {&scrollBarX, &scrollBarY}) {
        bar->setOption(QZScrollBar::kWheel, false);
        bar->setOption(QZScrollBar::kHideFullThumb, false);
    }
    barLayoutX.insertChildRelative(&scrollBarX, ChildRelation::Before, nullptr, 0);
    barLayoutY.insertChildRelative(&scrollBarY, ChildRelation::Before, nullptr, 0);
    corner.setVisibility(1);
    insertChildRelative(&barLayoutX, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&barLayoutY, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&corner, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&headerRoot, ChildRelation::Before, nullptr, 0);
}

QZScrollContainerBase::~QZScrollContainerBase() {
    // The parts are members, not separately allocated children. They are unlinked here while they
    // still exist, because the QZWidget destructor runs after the members are destroyed and must
    // not find them in the child list.
    removeChild(&headerRoot, 0);
    removeChild(&barLayoutX, 0);
    removeChild(&barLayoutY, 0);
    barLayoutY.removeChild(&scrollBarY, 0);
    barLayoutX.removeChild(&scrollBarX, 0);
    removeChild(&corner, 0);
}

// --- Settings.

void QZScrollContainerBase::setScrollAxis(const ScrollAxisOptions& options) {
    if (axisX == options && axisY == options) return;
    setAxisOptions(axisX, scrollBarX, options);
    setAxisOptions(axisY, scrollBarY, options);
    applyOverlayClasses();
    invalidate(3, true);
}

// The bar hides a full thumb only in mode "on".
void QZScrollContainerBase::setAxisOptions(ScrollAxisOptions& axis, QZScrollBar& bar,
                                           const ScrollAxisOptions& options) {
    axis = options;
    const bool hide = options.scrollbar == ScrollbarMode::On;
    if (bar.hasOption(QZScrollBar::kHideFullThumb) != hide) {
        bar.setOption(QZScrollBar::kHideFullThumb, hide);
        bar.updateThumb();
    }
}

void QZScrollContainerBase::setScrollAxisX(const ScrollAxisOptions& options) {
    // Equal options return before anything is invalidated, so setting the same value again costs
    // no layout.
    if (axisX == options) return;
    setAxisOptions(axisX, scrollBarX, options);
    applyOverlayClasses();
    invalidate(3, true);
}

void QZScrollContainerBase::setScrollAxisY(const ScrollAxisOptions& options) {
    if (axisY == options) return;
    setAxisOptions(axisY, scrollBarY, options);
    applyOverlayClasses();
    invalidate(3, true);
}

void QZScrollContainerBase::setOverflowFadeout(bool on) {
    if ((overflowFadeout != 0) == on) return;
    overflowFadeout = on ? 1 : 0;
    // The fade is drawn over the children and takes no space, so a repaint is enough and no layout
    // is asked for.
    invalidatePaint();
}

void QZScrollContainerBase::setClipAlways(bool on) {
    if ((clipAlways != 0) == on) return;
    clipAlways = on ? 1 : 0;
    invalidatePaint();
}

void QZScrollContainerBase::applyOverlayClasses() {
    struct Side {
        const ScrollAxisOptions& axis;
        QZScrollBar& bar;
        QZBoxLayout& layout;
    };
    // The x side goes first, so when both axes overlay, the y bar's layout ends as the last child.
    for (Side s : {Side{axisX, scrollBarX, barLayoutX}, Side{axisY, scrollBarY, barLayoutY}}) {
        if (s.axis.overlay) {
            s.bar.addCssClass(overlayClass());
            // An overlay bar shares its area with the content, so its layout is taken out and
            // inserted again at the end of the child list. A layout that is already last is not
            // touched.
            if (s.layout.getParent() == this && lastChild() != &s.layout) {
                removeChild(&s.layout, 0);
                insertChildRelative(&s.layout, ChildRelation::Before, nullptr, 0);
            }
            // An auto-hiding bar rests at opacity 0, which barShown treats as not shown.
            // fadeOutBar raises it to 1 when the position changes.
            s.layout.setOpacity(s.axis.autoHide ? 0.0f : 1.0f);
        } else {
            s.bar.removeClass(overlayClass());
            // Opacity must return to 1 when overlay ends. A bar left at 0 by auto-hide would stay
            // invisible, and barShown would deny it its space.
            s.layout.setOpacity(1.0f);
        }
    }
}

// --- Answers to QZWidget.

ScrollOptions QZScrollContainerBase::getScrollOptions() const {
    // The base's options are kept and the two flags can only switch a restriction on, not off.
    ScrollOptions o = QZWidget::getScrollOptions();
    if (disableOverscroll) o.disableOverscroll = 1;
    if (scrollPredominantAxis) o.lockDominantAxis = 1;
    return o;
}

QZWidget* QZScrollContainerBase::getContentRoot(QZWidget*) {
    // Until a subclass sets contentRoot, the container itself stands in as the root.
    return contentRoot ? static_cast<QZWidget*>(contentRoot) : this;
}

ZoomInfo QZScrollContainerBase::getZoom() const {
    // All six factors are 1, so the lowest and highest zoom coincide and there is no range to zoom
    // in.
    return {{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, true};
}

bool QZScrollContainerBase::barShown(const QZWidget& layout) const {
    // Visibility alone is not enough: an auto-hiding overlay bar keeps visibility 0 while its
    // opacity is 0. The header root is tested the same way.
    return layout.getVisibility() == 0 && layout.opacity > 0.0f;
}

jx::RectT<int32_t> QZScrollContainerBase::getPaddingRect() const {
    // Only a bar that is shown and not in overlay takes space. A 300 by 200 container with just a
    // 16 pixel y bar gives a 284 by 200 rect; a bar larger than the container gives 0, not a
    // negative size.
    const int32_t w = barShown(barLayoutY) && !axisY.overlay ? barLayoutY.rect.w : 0;
    const int32_t h = barShown(barLayoutX) && !axisX.overlay ? barLayoutX.rect.h : 0;
    return {0, 0, std::max(rect.w - w, 0), std::max(rect.h - h, 0)};
}

int32_t QZScrollContainerBase::invalidateLayoutLevel(int32_t level) {
    // Levels above 1 mark the layout for renewal, which onLayout checks; a lower level leaves the
    // current layout in place.
    if (level > 1) layoutDirty = 1;
    const int32_t own = QZWidget::invalidateLayoutLevel(level);
    // When neither axis adapts to the content, the container's preferred size does not depend on
    // what changed inside, so the answer is lowered to 1.
    return (axisX.adaptsToContent() || axisY.adaptsToContent()) ? own : 1;
}

void QZScrollContainerBase::onLayout(const LayoutArea&, bool, bool) {
    if (layoutDirty) layoutContent({rect.w, rect.h});
}

void QZScrollContainerBase::onLayoutDone() {
    // While layout animations run, layoutContent leaves the bars' visibility frozen, so nothing is
    // corrected here either.
    if (layoutAnimationsRunning()) return;
    struct Side {
        const ScrollAxisOptions& axis;
        QZBoxLayout& layout;
        bool empty;
    };
    for (Side s :
         {Side{axisX, barLayoutX, scrollInfo.maxX <= 0}, Side{axisY, barLayoutY, scrollInfo.maxY <= 0}}) {
        // Looks for an automatic bar that is still shown although its axis ended with nothing to
        // scroll.
        if (s.axis.scrollbar != ScrollbarMode::Auto || !barShown(s.layout) || !s.empty) continue;
        if (s.axis.overlay) {
            // An overlay bar reserved no space, so it can be hidden without touching the layout.
            // The other kind had its thickness taken from the content, which must be measured
            // again.
            s.layout.setVisibility(1);
        } else {
            invalidate(2, true);
        }
    }
}

jx::Vec2T<int32_t> QZScrollContainerBase::getViewSize() const {
    // The view is the content root's padding rect, so it has its size only after layoutContent has
    // set the root's rect. Range, bars and paging all build on it.
    if (!contentRoot) return {0, 0};
    const jx::RectT<int32_t> p = contentRoot->getPaddingRect();
    return {p.w, p.h};
}

jx::RectT<int32_t> QZScrollContainerBase::getViewRect() const {
    return contentRoot ? contentRoot->rect : jx::RectT<int32_t>{};
}

// The default does nothing and leaves the flag as setZoom passed it, false, so setZoom stops after
// its layout and does not move the position.
void QZScrollContainerBase::applyZoom(jx::Vec2T<double>, jx::Vec2T<int32_t>, bool, bool&) {}

void QZScrollContainerBase::placeContent(const jx::RectT<int32_t>&) {}

// --- Layout.

jx::Vec2T<bool> QZScrollContainerBase::decideBars(const ScrollAxisOptions& x, const ScrollAxisOptions& y,
                                                  int32_t cw, int32_t ch, int32_t vw, int32_t vh, int32_t bh,
                                                  int32_t bw) {
    // An overlay bar lies over the content, so its thickness counts as 0 against the other axis.
    if (x.overlay) bh = 0;
    if (y.overlay) bw = 0;
    bool showX = false, showY = false;
    int64_t aw = vw, ah = vh;
    // A bar in mode "on" is shown whether needed or not, and its thickness comes off the other
    // axis before the automatic tests.
    if (x.scrollbar == ScrollbarMode::On) {
        showX = true;
        ah = int64_t(vh) - bh;
    }
    if (y.scrollbar == ScrollbarMode::On) {
        showY = true;
        aw = int64_t(vw) - bw;
    }
    const bool autoX = x.scrollbar == ScrollbarMode::Auto, autoY = y.scrollbar == ScrollbarMode::Auto;
    // Each bar takes room from the other axis, so x is tested, then y, then x again. With 290 by
    // 250 content, a 300 by 200 view and 16 pixel bars, x fits at first, y does not, and the 284
    // pixels left beside the y bar are too few for 290, so both are shown.
    if (autoX && autoY) {
        if (aw < cw) {
            showX = true;
            ah = int64_t(vh) - bh;
        }
        if (ah < ch) {
            showY = true;
            aw = int64_t(vw) - bw;
        }
        if (aw < cw) {
            showX = true;
            ah = int64_t(vh) - bh;
        }
    } else if (autoX) {
        if (vw < cw) showX = true;
    } else if (autoY) {
        if (vh < ch) showY = true;
    }
    return {showX, showY};
}

void QZScrollContainerBase::layoutContent(jx::Vec2T<int32_t> size) {
    // Cleared before the work starts, so an invalidation raised during this pass stays recorded
    // for the next one.
    layoutDirty = 0;
    // Bars that came and went during a layout animation would keep changing the view's size, so
    // their present state is held until it ends.
    barsFrozen = layoutAnimationsRunning() ? 1 : 0;
    const uint32_t unrestricted = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
    // Measured without restriction, a bar's natural thickness is the y bar's width and the x bar's
    // height.
    const int32_t bw = barLayoutY.getSizeConstraints(unrestricted).prefWidth;
    const int32_t bh = barLayoutX.getSizeConstraints(unrestricted).prefHeight;
    // The content is measured before the bars are decided, so an automatic bar reserves space by
    // its current state, the result of the previous layout.
    auto reserves = [&](const ScrollAxisOptions& a, const QZBoxLayout& l) {
        return !a.overlay &&
               (a.scrollbar == ScrollbarMode::On || (a.scrollbar == ScrollbarMode::Auto && barShown(l)));
    };
    const int64_t padW = int64_t(padding[0]) + padding[2], padH = int64_t(padding[1]) + padding[3];
    // Padding and reserved bar both come off: a width of 300 with 10 pixels of padding on each
    // side and a 16 pixel y bar leaves 264 for the content.
    const int32_t availW = clampToAvailable(int64_t(size.x) - padW - (reserves(axisY, barLayoutY) ? bw : 0));
    const int32_t availH = clampToAvailable(int64_t(size.y) - padH - (reserves(axisX, barLayoutX) ? bh : 0));
    const uint32_t available = packAvailable(availW, availH);
    // These values stand when there is no content: measureContent then leaves them alone, and its
    // result is not needed here.
    PreferredSize c{0, 0, kUnboundedSize, 0, 0, kUnboundedSize, 0};
    jx::Vec2T<int32_t> limits{0, 0};
    measureContent(c, available, limits);

    QZWidget* header = headerRoot.firstChild();
    int32_t hh = 0;
    if (header && !header->isGone()) {
        const PreferredSize hc = header->getSizeConstraints(available);
        // The wider of header and content sets the scrolled width, so a wide header can be
        // scrolled into view even over narrow content.
        c.prefWidth = std::max(c.prefWidth, hc.prefWidth);
        // The header may not be taller than the container, since its height is taken from the
        // content's view below.
        hh = std::min(hc.prefHeight, size.y);
        headerRoot.setVisibility(0);
    } else {
        headerRoot.setVisibility(2);
    }
    const int32_t headerReserve = headerOverlaysContent ? 0 : hh;
    // An axis that may not shrink its content treats the preferred size as the minimum, so content
    // that does not fit is scrolled instead of squeezed.
    if (!axisX.shrinks()) c.minWidth = c.prefWidth;
    if (!axisY.shrinks()) c.minHeight = c.prefHeight;
    // The content was measured without padding; adding it back saturates because a maximum may
    // already be near the int32 limit.
    auto grow = [](int32_t v, int64_t by) { return toInt32Saturated(int64_t(v) + by); };
    c.minWidth = grow(c.minWidth, padW);
    c.prefWidth = grow(c.prefWidth, padW);
    c.maxWidth = grow(c.maxWidth, padW);
    c.minHeight = grow(c.minHeight, padH);
    c.prefHeight = grow(c.prefHeight, padH);
    c.maxHeight = grow(c.maxHeight, padH);

    // The minimum sizes decide, so an automatic bar appears only when the content does not fit
    // even at its smallest.
    jx::Vec2T<bool> shown =
        decideBars(axisX, axisY, c.minWidth, c.minHeight, size.x, size.y - headerReserve, bh, bw);
    if (!barsFrozen) {
        barLayoutX.setVisibility(shown.x ? 0 : 1);
        barLayoutY.setVisibility(shown.y ? 0 : 1);
        corner.setVisibility(shown.x ? 0 : 1);
    } else {
        // During an animation the fresh decision is dropped and the rects below follow the bars as
        // they stand, so that view and bars agree.
        shown = {barShown(barLayoutX), barShown(barLayoutY)};
    }
    const int32_t rx = shown.x && !axisX.overlay ? bh : 0;
    const int32_t ry = shown.y && !axisY.overlay ? bw : 0;
    // An overlay y bar starts below the header. One that takes space stands beside the header,
    // whose width ends at the bar, and so runs from the top.
    const int32_t top = axisY.overlay ? hh : 0;
    barLayoutX.setRect({0, size.y - bh, std::max(size.x - ry, 0), bh});
    barLayoutY.setRect({size.x - bw, top, bw, std::max(size.y - top - rx, 0)});
    // The corner has an area only when both bars take space; with either one missing, its width or
    // height is 0.
    corner.setRect({size.x - ry, size.y - rx, ry, rx});
    // In a 300 by 200 container with two 16 pixel bars and a 20 pixel header that does not
    // overlay, the view is 284 by 164.
    const int32_t vw = std::max(size.x - ry, 0), vh = std::max(size.y - rx - headerReserve, 0);
    if (contentRoot) contentRoot->setRect({0, headerReserve, vw, vh});
    headerRoot.setRect({0, 0, vw, hh});

    // Content larger than the view is cut to the view, but not below its minimum. A preferred 500
    // in a view of 300 becomes 350 with a minimum of 350, leaving 50 to scroll, and 300 with a
    // minimum of 200, leaving nothing.
    auto extent = [](const ScrollAxisOptions& a, int32_t pref, int32_t minimum, int32_t view) {
        int32_t e = a.grows() ? std::max(pref, view) : pref;
        if (e > view) e = std::max(view, minimum);
        return e;
    };
    const int32_t ew = extent(axisX, c.prefWidth, c.minWidth, vw);
    const int32_t eh = extent(axisY, c.prefHeight, c.minHeight, vh);
    // Alignment applies only to content smaller than the view: 200 in a view of 300 is moved by 50
    // when centred, by 100 at the end and by 0 otherwise.
    auto offset = [](const ScrollAxisOptions& a, int32_t e, int32_t view) {
        if (e >= view) return 0;
        return a.align == AlignContent::Center ? (view - e) / 2 : a.align == AlignContent::End ? view - e : 0;
    };
    const int32_t ox = offset(axisX, ew, vw), oy = offset(axisY, eh, vh);
    // The header gets the content's horizontal offset and width, so the two stay in line when they
    // scroll sideways together.
    if (header && !header->isGone())
        header->setRect({toInt32Saturated(padding[0] + int64_t(ox)), 0, toInt32Saturated(ew - padW), hh});
    contentOrigin = {toInt32Saturated(padding[0] + int64_t(ox)), toInt32Saturated(padding[1] + int64_t(oy))};
    // The extents include the padding, so it is taken off again for the content's own size.
    placeContent(
        {contentOrigin.x, contentOrigin.y, toInt32Saturated(ew - padW), toInt32Saturated(eh - padH)});
    // The order matters: the range reads the view size from the root's new rect, and the bars then
    // copy the range.
    updateScrollRange({ew, eh});
    updateScrollBars();
}

PreferredSize QZScrollContainerBase::getPreferredContentSize(uint32_t available) {
    const DpiRatio ratio = getDpiRatio();
    // The size used where an axis does not adapt: a minimum of 50 and a preferred 100, both scaled
    // for DPI, with no upper bound.
    PreferredSize r{ratio.scale(50),
                    ratio.scale(100),
                    kUnboundedSize,
                    ratio.scale(50),
                    ratio.scale(100),
                    kUnboundedSize,
                    0};
    const uint32_t unrestricted = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
    const int32_t bw = axisY.overlay ? 0 : barLayoutY.getSizeConstraints(unrestricted).prefWidth;
    const int32_t bh = axisX.overlay ? 0 : barLayoutX.getSizeConstraints(unrestricted).prefHeight;
    const int32_t aw = availableWidth(available), ah = availableHeight(available);
    auto reserves = [&](const ScrollAxisOptions& a, const QZBoxLayout& l) {
        return !a.overlay &&
               (a.scrollbar == ScrollbarMode::On || (a.scrollbar == ScrollbarMode::Auto && barShown(l)));
    };
    // The content is measured in the room left beside bars that are on or now shown, as
    // layoutContent does, so the two methods agree on its size.
    const int32_t mw = reserves(axisY, barLayoutY) ? lessAvailable(aw, bw) : aw;
    const int32_t mh = reserves(axisX, barLayoutX) ? lessAvailable(ah, bh) : ah;
    PreferredSize c{0, 0, kUnboundedSize, 0, 0, kUnboundedSize, 0};
    jx::Vec2T<int32_t> limits{0, 0};
    const bool hasContent = measureContent(c, packAvailable(mw, mh), limits);
    QZWidget* header = headerRoot.firstChild();
    const bool hasHeader = header && !header->isGone();
    int32_t hh = 0;
    bool adaptX = true, adaptY = true;
    if (hasHeader) {
        const PreferredSize hc = header->getSizeConstraints(packAvailable(mw, mh));
        if (hasContent) {
            c.minWidth = std::max(c.minWidth, hc.minWidth);
            c.prefWidth = std::max(c.prefWidth, hc.prefWidth);
            c.maxWidth = std::max(c.maxWidth, hc.maxWidth);
        } else {
            // With a header alone, the width adapts to the header. The height does not, because
            // the header's height is added separately near the end and would count twice.
            c = hc;
            adaptY = false;
        }
        hh = barShown(headerRoot) ? hc.prefHeight : 0;
    } else if (!hasContent) {
        // With neither content nor header there is nothing to adapt to, so the default sizes
        // stand.
        adaptX = adaptY = false;
    }
    auto adapt = [](AdaptToContent mode, int32_t& mn, int32_t& pf, int32_t& mx, int32_t cmin, int32_t cpref,
                    int32_t cmax) {
        // The low three bits choose what comes from the content: 1 the minimum, 2 the preferred
        // size, 4 the maximum. The other bounds are moved to stay in order. Mode 2 with a content
        // preference of 30 turns the default 50 and 100 at scale 1 into 30 and 30, leaving the
        // maximum unbounded; mode 0 changes nothing.
        switch (uint32_t(mode) & 7) {
        case 1:
            mn = cmin;
            pf = std::max(pf, cmin);
            mx = std::max(mx, cmin);
            break;
        case 2:
            mn = std::min(mn, cpref);
            pf = cpref;
            mx = std::max(mx, cpref);
            break;
        case 3:
            mn = cmin;
            pf = cpref;
            mx = std::max(mx, cpref);
            break;
        case 4:
            mn = std::min(mn, cmax);
            pf = std::min(pf, cmax);
            mx = cmax;
            break;
        case 5:
            mn = cmin;
            // The default preferred size is brought between the content's bounds: 100 becomes 120
            // for bounds of 120 and 200, and 80 for bounds of 40 and 80.
            pf = pf > cmax ? cmax : std::max(pf, cmin);
            mx = cmax;
            break;
        case 6:
            mn = std::min(mn, cpref);
            pf = cpref;
            mx = cmax;
            break;
        case 7:
            mn = cmin;
            pf = cpref;
            mx = cmax;
            break;
        default:
            break;
        }
    };
    if (adaptX) {
        adapt(axisX.adaptToContent, r.minWidth, r.prefWidth, r.maxWidth, c.minWidth, c.prefWidth, c.maxWidth);
        if (axisX.adaptsToContent()) r.dependency |= c.dependency & 1;
    }
    if (adaptY) {
        adapt(axisY.adaptToContent, r.minHeight, r.prefHeight, r.maxHeight, c.minHeight, c.prefHeight,
              c.maxHeight);
        if (axisY.adaptsToContent()) r.dependency |= c.dependency & 2;
    }
    // Bars the preferred size needs.
    int64_t W = aw;
    // A limit of 0 means none; a positive one narrows the room in which the need for bars is
    // judged.
    if (limits.x > 0) W = std::min<int64_t>(W, limits.x);
    int64_t H = ah;
    if (!headerOverlaysContent && H < kUnrestrictedSize) H -= hh;
    if (limits.y > 0) H = std::min<int64_t>(H, limits.y);
    bool needX = axisX.scrollbar == ScrollbarMode::On, needY = axisY.scrollbar == ScrollbarMode::On;
    const bool autoX = axisX.scrollbar == ScrollbarMode::Auto, autoY = axisY.scrollbar == ScrollbarMode::Auto;
    // The same x, y, x order as in decideBars, but tested against the preferred size, since this
    // asks which bars would appear at that size.
    if (autoX && autoY) {
        const int64_t wl = needY ? W - bw : W;
        int64_t hl = H;
        if (wl < r.prefWidth) {
            needX = true;
            hl = H - bh;
        }
        if (hl < r.prefHeight) needY = true;
        if ((needY ? W - bw : wl) < r.prefWidth) needX = true;
    } else if (autoX) {
        if (W < r.prefWidth) needX = true;
    } else if (autoY) {
        if (H < r.prefHeight) needY = true;
    }
    // The limits cap the content's part before bars and header are added, so the final size may
    // exceed them. The minimum is lowered last to stay within the preferred size.
    if (limits.x > 0) {
        r.maxWidth = std::min(r.maxWidth, limits.x);
        r.prefWidth = std::min(r.prefWidth, limits.x);
        r.minWidth = std::min(r.minWidth, r.prefWidth);
    }
    if (limits.y > 0) {
        r.maxHeight = std::min(r.maxHeight, limits.y);
        r.prefHeight = std::min(r.prefHeight, limits.y);
        r.minHeight = std::min(r.minHeight, r.prefHeight);
    }
    // The x bar adds height. An automatic bar that is shown now also counts when it is not needed,
    // because its thickness was withheld when the content was measured.
    if (!axisX.overlay &&
        (needX || axisX.scrollbar == ScrollbarMode::On || (autoX && barShown(barLayoutX)))) {
        r.minHeight = toInt32Saturated(int64_t(r.minHeight) + bh);
        r.prefHeight = toInt32Saturated(int64_t(r.prefHeight) + bh);
    }
    if (!axisY.overlay &&
        (needY || axisY.scrollbar == ScrollbarMode::On || (autoY && barShown(barLayoutY)))) {
        r.minWidth = toInt32Saturated(int64_t(r.minWidth) + bw);
        r.prefWidth = toInt32Saturated(int64_t(r.prefWidth) + bw);
    }
    // The minimum without the header is kept so that the header counts once on each side. A
    // minimum of 60, a preferred 50 and a 20 pixel header give 80 for both.
    const int32_t minBefore = r.minHeight;
    r.minHeight = toInt32Saturated(int64_t(r.minHeight) + hh);
    r.prefHeight = toInt32Saturated(int64_t(hh) + std::max(r.prefHeight, minBefore));
    r.maxHeight = std::max(r.maxHeight, r.prefHeight);
    // The minimum lifts the preferred size first, which then lifts the maximum; the other order
    // could leave the maximum too small.
    r.prefWidth = std::max(r.prefWidth, r.minWidth);
    r.maxWidth = std::max(r.maxWidth, r.prefWidth);
    // An automatic x bar appears because of the width but takes height, so it sets the bit that
    // the y axis copies from its content. The y bar does the reverse.
    if (autoX && !axisX.overlay) r.dependency |= 2;
    if (autoY && !axisY.overlay) r.dependency |= 1;
    return r;
}

// --- Scroll range, bars and position.

void QZScrollContainerBase::updateScrollRange(jx::Vec2T<int32_t> extent) {
    const jx::Vec2T<int32_t> v = getViewSize();
    // Measures how far the position lies past the old range, negative before its start and 0
    // inside, so the overscroll can be kept when the range changes.
    auto over = [](int64_t pos, int64_t lo, int64_t hi) {
        return pos < lo ? pos - lo : pos > hi ? pos - hi : int64_t(0);
    };
    const int64_t ox = over(scrollInfo.x, scrollInfo.minX, scrollInfo.maxX);
    const int64_t oy = over(scrollInfo.y, scrollInfo.minY, scrollInfo.maxY);
    scrollInfo.maxX = std::max<int64_t>(int64_t(extent.x) - v.x, 0);
    scrollInfo.maxY = std::max<int64_t>(int64_t(extent.y) - v.y, 0);
    // The clamp leaves room for the overscroll already there. At 230 in a range of 0 to 200 the
    // excess is 30; if the maximum drops to 100, the position becomes 130, still 30 past the end.
    scrollInfo.x = std::clamp(scrollInfo.x, scrollInfo.minX + std::min<int64_t>(ox, 0),
                              scrollInfo.maxX + std::max<int64_t>(ox, 0));
    scrollInfo.y = std::clamp(scrollInfo.y, scrollInfo.minY + std::min<int64_t>(oy, 0),
                              scrollInfo.maxY + std::max<int64_t>(oy, 0));
}

void QZScrollContainerBase::updateScrollBars() {
    // The earlier value is restored at the end, so a nested call does not lift the guard while an
    // outer one is still setting the bars. Under the guard, onEvent ignores the bars' Changed
    // events.
    const uint8_t saved = updatingBars;
    updatingBars = 1;
    const jx::Vec2T<int32_t> v = getViewSize();
    auto apply = [](QZScrollBar& bar, int64_t lo, int64_t hi, int64_t pos, int64_t view) {
        // The page is the part of the view that really shows content. With a range of 0 to 200 and
        // a view of 100, position -30 gives a start of 0 and an end of 70, so the thumb shrinks to
        // a page of 70 during overscroll.
        const int64_t start = std::clamp(pos, lo, hi + view);
        const int64_t end = std::clamp(pos + view, lo, hi + view);
        // The limits come first because the bar clamps its value into them; the old range could
        // cut off a valid new position.
        bar.setLimits(double(lo), double(hi), double(end - start));
        // A thumb still held keeps dragging: the position echoed back is part of its drag.
        bar.setValueInternal(double(start), bar.hasOption(QZScrollBar::kDragging));
    };
    apply(scrollBarX, scrollInfo.minX, scrollInfo.maxX, scrollInfo.x, v.x);
    apply(scrollBarY, scrollInfo.minY, scrollInfo.maxY, scrollInfo.y, v.y);
    updatingBars = saved;
}

void QZScrollContainerBase::fadeOutBar(QZBoxLayout* layout) {
    UIContext* context = currentUIContext();
    if (!context) return;
    // An earlier fade is stopped before the opacity is set, or it would go on lowering it. Each
    // change of position thus shows the bar in full and starts the delay anew.
    context->widgetAnimations.abortWidgetAnimationsOfType(layout, WidgetAnimationOpacity::staticTypeID());
    layout->setOpacity(1.0f);
    const UIDefaults& defaults = context->defaults();
    // A negative delay selects the default, while 0 is a real setting and fades at once. The value
    // is in milliseconds and is turned into seconds for the animation.
    const int32_t delay = scrollbarFadeDelay < 0 ? defaults.scrollBarFadeDelayMs : scrollbarFadeDelay;
    context->animations.startAnimation(new WidgetAnimationOpacity(layout, 1.0f, 0.0f, false),
                                       jx::Easing::EaseOutQuad, defaults.scrollBarFadeDuration,
                                       AnimationTiming::AfterDelay, delay * 0.001);
}

void QZScrollContainerBase::setScrollPosition(int64_t x, int64_t y, bool clamp) {
    if (clamp) {
        // std::clamp needs ordered bounds, so the upper one is raised to the minimum if need be.
        // Callers that pass no clamp may place the position past the limits.
        x = std::clamp(x, scrollInfo.minX, std::max(scrollInfo.minX, scrollInfo.maxX));
        y = std::clamp(y, scrollInfo.minY, std::max(scrollInfo.minY, scrollInfo.maxY));
    }
    // An unchanged position stops here, with no notification, fade or repaint.
    if (x == scrollInfo.x && y == scrollInfo.y) return;
    const jx::Vec2T<int64_t> change{x - scrollInfo.x, y - scrollInfo.y};
    scrollInfo.x = x;
    scrollInfo.y = y;
    // The new position is already stored when this is called, but the bars still show the old one
    // until updateScrollBars runs.
    onScrollPositionChanged({x, y}, change);
    // A move along either axis brings up both overlay bars, as neither test looks at which
    // coordinate changed.
    if (axisX.overlay && axisX.autoHide && barLayoutX.getVisibility() == 0) fadeOutBar(&barLayoutX);
    if (axisY.overlay && axisY.autoHide && barLayoutY.getVisibility() == 0) fadeOutBar(&barLayoutY);
    updateScrollBars();
    getScrollOwner()->invalidatePaint();
}

void QZScrollContainerBase::onResized(int32_t, int32_t) {
    layoutDirty = 1;
    const ScrollInfo before = scrollInfo;
    const bool over =
        before.x < before.minX || before.x > before.maxX || before.y < before.minY || before.y > before.maxY;
    // While the content is past a limit the relative position is not restored; updateScrollRange
    // inside the layout already keeps the overscroll.
    if (!resizeScroll || over) {
        layoutContent({rect.w, rect.h});
        return;
    }
    const jx::Vec2T<int32_t> oldSize = getContentSize();
    layoutContent({rect.w, rect.h});
    const jx::Vec2T<int32_t> newSize = getContentSize();
    const ScrollInfo after = scrollInfo;
    const bool oldRange = before.canScrollX() || before.canScrollY();
    const bool newRange = after.canScrollX() || after.canScrollY();
    // Restoring the relative position makes sense only if the content changed size and could be
    // scrolled both before and after.
    if (oldSize == newSize || !oldRange || !newRange) return;
    // Keeps the share of the range already scrolled: position 50 of 0 to 200 becomes 100 when the
    // range grows to 0 to 400. An empty old range gives the new start, which also avoids dividing
    // by 0.
    auto keep = [](int64_t oldPos, int64_t oldMin, int64_t oldMax, int64_t lo, int64_t hi) {
        if (oldMax <= oldMin) return lo;
        return lo + toInt64Rounded(double(hi - lo) * double(oldPos - oldMin) / double(oldMax - oldMin));
    };
    // An axis whose content size did not change keeps the position the layout gave it.
    const int64_t x =
        oldSize.x != newSize.x ? keep(before.x, before.minX, before.maxX, after.minX, after.maxX) : after.x;
    const int64_t y =
        oldSize.y != newSize.y ? keep(before.y, before.minY, before.maxY, after.minY, after.maxY) : after.y;
    setScrollPosition(x, y, true);
}

// --- Zoom.

void QZScrollContainerBase::setZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool clamp) {
    const ZoomInfo z = getZoom();
    if (!z.zoomable()) return;
    auto clampTo = [](double v, double lo, double hi) {
        // NaN would pass through std::clamp, so it is replaced by the lowest zoom.
        return std::isnan(v) ? lo : std::clamp(v, lo, std::max(lo, hi));
    };
    const jx::Vec2T<double> wanted{clampTo(zoom.x, z.minX(), z.maxX()), clampTo(zoom.y, z.minY(), z.maxY())};
    if (wanted.x == z.zoomX() && wanted.y == z.zoomY()) return;
    // Copied before the layout, which changes the range; the formula below needs the position and
    // maximum from before the zoom.
    const ScrollInfo old = scrollInfo;
    const jx::RectT<int32_t> pad = getScrollOwner()->getPaddingRect();
    bool changed = false;
    applyZoom(wanted, anchor, clamp, changed);
    layoutContent({rect.w, rect.h});
    if (!changed) return;
    const jx::Vec2T<int32_t> v = getViewSize();
    // Keeps the content point under the anchor in place. With position 100, maximum 300 and a view
    // of 100, an anchor at 50 marks point 150 of 400. If the length doubles to 800, that point is
    // at 300, and taking off the anchor's 50 gives a position of 250. The lower bound of 1 avoids
    // division by 0.
    auto keep = [](int64_t p, int64_t m, int64_t newMax, int32_t view, int32_t a, int32_t s, int32_t w) {
        const double at = double(a) - s;
        return toInt64Rounded((double(p) + at) / std::max(double(m) + w, 1.0) * (double(newMax) + view) -
                              at / std::max(double(w), 1.0) * view);
    };
    setScrollPosition(keep(old.x, old.maxX, scrollInfo.maxX, v.x, anchor.x, pad.x, pad.w),
                      keep(old.y, old.maxY, scrollInfo.maxY, v.y, anchor.y, pad.y, pad.h), clamp);
}

// --- Input.

bool QZScrollContainerBase::onWheel(const WidgetEvent& event) {
    double x = event.deltaX, y = event.deltaY;
    // Shift and the Flip mode each swap the axes, so together they cancel out.
    if (event.modifiers & KeyModifier::Shift) std::swap(x, y);
    if (wheelScroll == WheelScrolling::Flip) std::swap(x, y);
    const ScrollInfo s = scrollInfo;
    // One axis with room in the wheel's direction is enough; the other may already be at its
    // limit.
    auto can = [&](double ax, double ay) {
        return (ax > 0 && s.x < s.maxX) || (ax < 0 && s.minX < s.x) || (ay > 0 && s.y < s.maxY) ||
               (ay < 0 && s.minY < s.y);
    };
    if (!can(x, y)) {
        // FlipAuto swaps the axes only when the deltas as given can move nothing. If the swapped
        // ones cannot either, the event is reported as not handled.
        if (wheelScroll != WheelScrolling::FlipAuto) return false;
        std::swap(x, y);
        if (!can(x, y)) return false;
    }
    const jx::Vec2T<int32_t> v = getViewSize();
    const jx::Vec2T<int32_t> pixels = scaleByAncestorExtent({x, y}, this, v);
    scrollBy(this, {pixels.x, pixels.y}, {1.0, 1.0});
    return true;
}

bool QZScrollContainerBase::onKey(const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    const uint32_t key = event.specialKey;
    // Arrow keys scroll only when the defaults do not use them for navigation, and not at all
    // without a context.
    const bool arrows = context && !context->defaults().arrowKeyNavigation;
    const ScrollInfo info = scrollInfo;
    if (arrows &&
        (key == KeyCode::Left || key == KeyCode::Right || key == KeyCode::Up || key == KeyCode::Down)) {
        // The wheel's step at the widget's own DPI (40 pixels at 96 DPI).
        const int64_t s = scrollStepForDpi(int32_t(std::lround(96.0 * double(getScaleFactor()))));
        const bool alongX = key == KeyCode::Left || key == KeyCode::Right;
        const int64_t d = (key == KeyCode::Left || key == KeyCode::Up) ? -s : s;
        const QZScrollBar& bar = alongX ? scrollBarX : scrollBarY;
        // The bar's value stays within its limits, so content past a limit counts as having no
        // room in that direction. The key is then left to the base class.
        const bool room =
            d < 0 ? bar.getValueDouble() > bar.getMinimum() : bar.getValueDouble() < bar.getMaximum();
        if (!room) return false;
        return scrollBy(this, alongX ? jx::Vec2T<int64_t>{d, 0} : jx::Vec2T<int64_t>{0, d}, {1.0, 1.0});
    }
    if ((key == KeyCode::PageUp || key == KeyCode::PageDown) && event.modifiers == 0) {
        // A page is the full visible height, with no overlap between one page and the next.
        const int64_t page = contentRoot ? contentRoot->getPaddingRect().h : 0;
        const bool up = key == KeyCode::PageUp;
        const bool room = up ? scrollBarY.getValueDouble() > scrollBarY.getMinimum()
                             : scrollBarY.getValueDouble() < scrollBarY.getMaximum();
        if (!room) return false;
        return scrollBy(this, {0, up ? -page : page}, {1.0, 1.0});
    }
    // Home and End move only along y; x keeps the value shown by its bar.
    if (key == KeyCode::Home) return scrollToPosition(this, {scrollBarX.getValue(), 0});
    if (key == KeyCode::End) return scrollToPosition(this, {scrollBarX.getValue(), info.maxY});
    return false;
}

bool QZScrollContainerBase::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::Changed:
        if (event.target == &scrollBarX || event.target == &scrollBarY) {
            if (updatingBars) return true; // the bars follow the position, not the other way round
            invalidatePaint();
            if (event.target == &scrollBarX) {
                // A bar's change moves its own axis, rounded to whole pixels; the other axis keeps
                // its stored position.
                setScrollPosition(toInt64Rounded(scrollBarX.getValueDouble()), scrollInfo.y, true);
            } else {
                setScrollPosition(scrollInfo.x, toInt64Rounded(scrollBarY.getValueDouble()), true);
            }
            return true;
        }
        break;
    case EventType::Wheel: {
        const uint32_t m = event.modifiers;
        // The modifiers must be exactly Ctrl: Ctrl with Shift does not zoom and falls through to
        // the base class.
        if (m == KeyModifier::Ctrl) {
            if (!getZoom().zoomable()) return false;
            if (UIContext* context = currentUIContext()) {
                if (KineticScrollState* state = context->kineticScroll.acquire(this)) {
                    // The event's point is relative to its target, which may be a child, so it is
                    // converted to this widget before it serves as the zoom's fixed point.
                    const jx::Vec2T<int32_t> at =
                        convertToWidget(event.target ? event.target : this, {event.x, event.y}, this);
                    state->animateZoom({event.deltaX, event.deltaY}, at);
                }
            }
            // A zoomable container consumes the event even when no kinetic state could be had.
            return true;
        }
        if (wheelScroll != WheelScrolling::Off && (m == 0 || m == KeyModifier::Shift)) return onWheel(event);
        break;
    }
    case EventType::KeyDown:
        if (onKey(event)) return true;
        break;
    default:
        break;
    }
    return QZWidget::onEvent(event);
}

// --- Painting.

void QZScrollContainerBase::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                                const jx::RectT<int32_t>& clip, QZWidget* first) {
    // A bar that is not visible cannot stick out, so it counts as inside. A shown one must start
    // after 0 and end within the container across its thickness.
    auto inside = [&](const QZBoxLayout& l, bool alongX) {
        if (l.getVisibility() != 0 || l.opacity <= 0.0f) return true;
        const int64_t nearEdge = alongX ? l.rect.y : l.rect.x;
        const int64_t farEdge = alongX ? int64_t(l.rect.y) + l.rect.h : int64_t(l.rect.x) + l.rect.w;
        return nearEdge > 0 && farEdge <= (alongX ? rect.h : rect.w);
    };
    // The clip is left out when both bars lie inside. clipAlways forces it, but only in a
    // container that has a content root.
    const bool noClip =
        (!clipAlways || !contentRoot) && inside(barLayoutX, true) && inside(barLayoutY, false);
    if (!noClip) {
        list->save();
        list->intersectClipI({0, 0, rect.w, rect.h});
    }
    QZWidget::paintChildrenOffset(list, props, clip, first);
    // The fade comes after the children to lie over them, and before the restore so that the clip
    // still holds it.
    if (overflowFadeout) paintOverflowFade(list);
    if (!noClip) list->restore();
}

void QZScrollContainerBase::paintOverflowFade(DrawList* list) {
    const ScrollFadeStyle style = getScrollFadeStyle(this);
    drawScrollFade(list, getViewRect(), scrollInfo, style);
    if (headerRoot.firstChild() && barShown(headerRoot)) {
        // The header does not scroll along y, so a copy with an empty y range is used; the
        // container's own position is not touched.
        ScrollInfo headerInfo = scrollInfo;
        headerInfo.minY = headerInfo.maxY = headerInfo.y = 0;
        drawScrollFade(list, headerRoot.rect, headerInfo, style);
    }
}

// --- QZScrollContainer.

QZScrollContainer::QZScrollContainer() {
    root.container = this;
    root.setGravity(kScrollRootGravity);
    insertChildRelative(&root, ChildRelation::Before, nullptr, 0);
    contentRoot = &root;
    // Lets onResized keep the relative scroll position when a resize changes the content's size.
    resizeScroll = 1;
}

QZScrollContainer::~QZScrollContainer() {
    // The root is a member of this class and is gone before the base destructor runs, so it is
    // unlinked and the pointer cleared here.
    removeChild(&root, 0);
    contentRoot = nullptr;
}

QZWidget* QZScrollContainer::getContent() const {
    QZWidget* c = root.firstChild();
    // A child that is gone counts as no content, so measuring, placing and sizing all treat it as
    // absent.
    return c && !c->isGone() ? c : nullptr;
}

bool QZScrollContainer::measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>&) {
    QZWidget* c = getContent();
    // Without content the output is not written, so the caller's starting values stand. The limits
    // are not written in either case, so they impose no cap.
    if (!c) return false;
    out = c->getSizeConstraints(available);
    return true;
}

void QZScrollContainer::placeContent(const jx::RectT<int32_t>& r) {
    // The rect does not include the scroll position, which the root adds through getChildOffset.
    if (QZWidget* c = getContent()) c->setOuterRect(r);
}

jx::Vec2T<int32_t> QZScrollContainer::getContentSize() const {
    const QZWidget* c = getContent();
    // An empty container reports 0 by 0 before and after a resize, so onResized finds no change
    // and leaves the position alone.
    return c ? jx::Vec2T<int32_t>{c->rect.w, c->rect.h} : jx::Vec2T<int32_t>{0, 0};
}

// Draws nothing by default. The content root calls it before painting its children, so whatever is
// drawn here lies beneath them.
void QZScrollContainer::paintContentBackground(DrawList*, const PaintProps&, const jx::RectT<int32_t>&) {}

} // namespace qz
