// QZTooltip: its text field, placement at the pointer and beside a rectangle, and its fades.
#include "qz/widgets/QZTooltip.h"

#include "jx/Easing.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"

#include <algorithm>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;
using Point = jx::Vec2T<int32_t>;

constexpr int32_t kMinLimitInHalfLines = 8;
// Stands in when half the line height comes out as 0, as it does for line heights 0 and 1.
constexpr int32_t kDefaultHalfLine = 8;
constexpr uint32_t kTooltipAllGravity = 15;

// Brings a size into 0..kUnrestrictedSize before it is packed; a negative one becomes 0.
int32_t clampSize(int32_t v) {
    return std::clamp(v, 0, kUnrestrictedSize);
}

// x and y kept inside the root: 0..R - size, never negative.
Rect clampIntoRoot(Rect r, int32_t rootW, int32_t rootH) {
    // In a root 300 wide, x 280 with width 50 becomes 250. A width of 500 makes the upper limit
    // max(-200, 0) = 0, so an oversized rectangle starts at 0 and runs over the far edge.
    r.x = std::min(std::max(r.x, 0), std::max(rootW - r.w, 0));
    r.y = std::min(std::max(r.y, 0), std::max(rootH - r.h, 0));
    return r;
}

} // namespace

// The text field is only configured here; setText makes it a child once there is text.
QZTooltip::QZTooltip(QZWidget* target) : QZPopupWindow(target, 0) {
    flags |= WidgetFlags::IgnoreInput;
    textField.setStyling(true);
    textField.setGravity(kTooltipAllGravity);
    textField.setReadOnly(true);
    textField.setMultiline(true);
    textField.setWrap(true);
    textField.setTightWrap(true);
    textField.setAdaptToContent(true);
    textField.changeFlags(WidgetFlags::IgnoreInput, WidgetFlags::Focusable);
    textField.changeFlags2(WidgetFlags2::NoKeyFocus, 0);
}

QZTooltip::~QZTooltip() {
    // The field is a member and is destroyed before the base class, so it must leave the child
    // list first.
    if (textField.getParent() == this) removeChild(&textField, 0);
}

TooltipWindowI* QZTooltip::create(QZWidget* target) {
    return new QZTooltip(target);
}

void QZTooltip::install() {
    ToolkitContext* toolkit = toolkitContext();
    // A factory that is already set stays, which also makes repeated calls harmless.
    if (!toolkit->createTooltip) toolkit->createTooltip = &QZTooltip::create;
}

void QZTooltip::setText(const jx::ImmutableString& text) {
    textField.setText(text);
    if (!text.view().empty()) {
        // Replacing one text by another keeps the field where it is in the child list.
        if (textField.getParent() != this) insertChildRelative(&textField, ChildRelation::Before, nullptr, 0);
        textField.setOuterRect(getPaddingRect());
    } else if (textField.getParent() == this) {
        removeChild(&textField, 0);
    }
    // The size depends on the text, so the placement is only marked stale here and onLayout renews
    // it.
    placementPending = 1;
    invalidate(3, true);
}

void QZTooltip::retarget(QZWidget* widget) {
    retargetTo(widget);
}

void QZTooltip::moveIntoRootOf(QZWidget* widget) {
    if (!widget) return;
    QZWidget* root = widget->getRoot();
    if (getParent() == root) return;
    if (QZWidget* old = getParent()) old->removeChild(this, 0);
    adoptStyleOf(widget);
    root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
}

bool QZTooltip::showAtPointer(Point rootPoint) {
    // Stored before the target check, so they change even when the call returns false; showBeside
    // stores nothing until it has a target and a root.
    anchor = rootPoint;
    besideMode = 0;
    QZWidget* target = getTarget();
    if (!target) return false;
    adoptStyleOf(target);
    if (getParent() != target->getRoot()) {
        if (QZWidget* old = getParent()) old->removeChild(this, 0);
        target->getRoot()->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
    }
    updatePlacement(false);
    return true;
}

bool QZTooltip::showBeside(const Rect& rect, int32_t placeSide, int32_t placeGap) {
    QZWidget* target = getTarget();
    if (!target) return false;
    QZWidget* root = target->getRoot();
    if (!root) return false;
    if (getParent() != root) {
        if (QZWidget* old = getParent()) old->removeChild(this, 0);
        adoptStyleOf(target);
        root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
    }
    anchor = {rect.x, rect.y};
    besideMode = 1;
    besideRect = rect;
    side = placeSide;
    gap = placeGap;
    updatePlacement(false);
    return true;
}

void QZTooltip::updatePlacement(bool) {
    // The request counts as served even without a parent; the show methods insert the tooltip
    // first and then place it.
    placementPending = 0;
    if (!getParent()) return;
    setOuterRect(besideMode ? placeBeside(besideRect, side, gap) : placeAtPointer(anchor));
}

void QZTooltip::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Comes before the base class so that the layout works with the new rectangle.
    if (placementPending) updatePlacement(false);
    QZPopupWindow::onLayout(area, force, transformed);
}

// With line height 20, e is 10. For a root 800 wide, x offset 10 and factor 30 the width limit is
// min(max(780, 80), 300) = 300. For a root 90 wide it is min(max(70, 80), 300) = 80, so a narrow
// root still leaves eight half lines.
Point QZTooltip::measureInRoot(QZWidget* root, Point& offset) {
    const UIDefaults& defaults = currentDefaults();
    const DpiRatio ratio = root->getDpiRatio();
    offset = {ratio.scale(defaults.tooltipValues[0]), ratio.scale(defaults.tooltipValues[1])};
    const int32_t rootW = root->getRect().w, rootH = root->getRect().h;
    int32_t e = textField.getLineHeight() / 2;
    if (e <= 0) e = kDefaultHalfLine;
    const int32_t factor = int32_t(defaults.tooltipSize.second);
    const int32_t widthLimit =
        clampSize(std::min(std::max(rootW - 2 * offset.x, kMinLimitInHalfLines * e), e * factor));
    const PreferredSize c = getSizeConstraints(packAvailable(widthLimit, clampSize(rootH)));
    // The preferred size may exceed the limits it was asked for, so it is capped by the root
    // again.
    return {std::min(c.prefWidth, rootW), std::min(c.prefHeight, rootH)};
}

Rect QZTooltip::placeAtPointer(Point p) {
    // Before the tooltip is inserted the target's root is used, so a placement can be computed
    // early; with neither, the current rectangle comes back.
    QZWidget* root = getParent() ? getRoot() : (getTarget() ? getTarget()->getRoot() : nullptr);
    if (!root) return getRect();
    Point offset;
    const Point size = measureInRoot(root, offset);
    const int32_t rootW = root->getRect().w, rootH = root->getRect().h;
    Rect r{p.x + offset.x, p.y + offset.y, size.x, size.y};
    // With root height 600, y offset 20, height 50 and the pointer at y 570, below is 10 and above
    // 550, so the tooltip flips to y 500. When neither side fits, the roomier one wins and a tie
    // stays below.
    const int32_t below = rootH - offset.y - p.y, above = p.y - offset.y;
    if (below < size.y && below < above) r.y = p.y - offset.y - size.y;
    return clampIntoRoot(r, rootW, rootH);
}

Rect QZTooltip::placeBeside(const Rect& b, int32_t placeSide, int32_t placeGap) {
    QZWidget* root = getParent() ? getRoot() : (getTarget() ? getTarget()->getRoot() : nullptr);
    if (!root) return getRect();
    Point offset;
    const Point size = measureInRoot(root, offset);
    const int32_t rootW = root->getRect().w, rootH = root->getRect().h;
    // A negative gap is replaced by the default before scaling, so both kinds are scaled to the
    // root's DPI.
    int32_t g = placeGap < 0 ? currentDefaults().tooltipValues[2] : placeGap;
    if (g != 0 && g > kUnsetSize) g = root->getDpiRatio().scale(g);
    const int32_t above = b.y - g, below = rootH - b.y - b.h - g;
    Rect r{b.x, 0, size.x, size.y};
    // The wanted side is given up only if the tooltip does not fit there and the other side has
    // more room. With root height 600, b.y 30, b.h 20, gap 5 and height 40, side 1 has 25 above
    // and 545 below, so it goes below at y 55.
    const bool up =
        placeSide == 1 ? !(above < size.y && above < below) : !(below >= size.y || below >= above);
    r.y = up ? b.y - g - size.y : b.y + b.h + g;
    return clampIntoRoot(r, rootW, rootH);
}

bool QZTooltip::fade(float from, float to, bool deleteWhenDone) {
    // On false nothing was started, neither the fade nor the deletion asked for with it, so the
    // caller has to finish the job itself.
    if (!mayAnimate()) return false;
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, from, to, deleteWhenDone),
                                             jx::Easing::SmoothStep, currentDefaults().tooltipDurations[0],
                                             AnimationTiming::AtFirstUpdate);
    return true;
}

bool QZTooltip::animateShow() {
    return fade(kHiddenOpacity, 1.0f, false);
}

bool QZTooltip::animateHide() {
    // Passes true for deleteWhenDone, so a pointer to the tooltip must not be kept beyond the
    // fade.
    return fade(1.0f, kHiddenOpacity, true);
}

} // namespace qz
