// QZPopupWindow: placement, show, re-placement with its DPI rescale, input, close rules and closing.
#include "qz/widgets/QZPopupWindow.h"

#include "jx/Easing.h"
#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/BackendI.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;
using Point = jx::Vec2T<int32_t>;

constexpr double kPopupFadeSeconds = 0.1;
constexpr double kSlideSeconds = 0.1;
constexpr int32_t kFocusRedirectLimit = 4;
const QZID kCloseCommand = jx::hashId("close");

int32_t clampAvailable(int32_t v) {
    return std::clamp(v, 0, kUnrestrictedSize);
}

// 96 DPI stands for a scale factor of 1, so 1.25 gives 120 and 1.5 gives 144. 0 means there is no
// widget, and rescaleForDpi does not scale from or to it.
uint16_t dpiOf(const QZWidget* widget) {
    return widget ? uint16_t(std::lround(double(widget->getScaleFactor()) * 96.0)) : 0;
}

// The flags of a popup's own viewport: no frame, no activation, no task-bar entry, on top, a popup.
constexpr uint32_t kPopupViewportFlags = ViewportFlags::NoDecoration | ViewportFlags::NoActivate |
                                         ViewportFlags::NoTaskBarIcon | ViewportFlags::TopMost |
                                         ViewportFlags::PopupWindow;

bool rectInside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool rectsOverlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// value × to / from, truncating, in 64 bits.
int32_t rescale(int32_t value, uint16_t from, uint16_t to) {
    // from must not be 0. The result is cut toward zero: 7 from 96 to 144 is 10, not 10.5.
    return int32_t(int64_t(value) * to / from);
}

} // namespace

// Works in the coordinates of the available area, in which the root sits at origin, and subtracts
// origin only at the end, so the result is relative to the root. Side 1 is above the anchor, 3
// below, 2 to the right, and other values to the left. The size is settled first, then the side,
// then the gap and the clamping to the margins.
Rect PopupShowRequest::place(QZWidget* popup, QZWidget* target, Point area, Point origin) const {
    const QZWidget* a = anchor ? anchor : target;
    int32_t aw = a->getRect().w + insets[0] + insets[2];
    int32_t ah = a->getRect().h + insets[1] + insets[3];
    const int32_t m = popup->getDpiRatio().scale(int32_t(currentDefaults().popupScreenMargin));
    const int32_t awMax = area.x - 2 * m, ahMax = area.y - 2 * m;
    PreferredSize c = popup->getSizeConstraints(packAvailable(clampAvailable(awMax), clampAvailable(ahMax)));
    const bool vertical = side == 1 || side == 3;
    if (overlap != 0) {
        if (vertical) {
            ah -= 2 * overlap;
        } else {
            aw -= 2 * overlap;
        }
    }
    int32_t w = std::min(c.prefWidth, awMax), h = std::min(c.prefHeight, ahMax);
    if (maxWidth > 0) w = std::min(w, maxWidth);
    const bool explicitPoint = hasPoint();
    Point p;
    // An explicit point counts from the anchor's corner, and extent takes the place of the
    // anchor's size. This discards the insets and overlap worked into aw and ah above.
    if (explicitPoint) {
        p = a->convertToRoot({x + origin.x, y + origin.y});
        aw = extent[0];
        ah = extent[1];
    } else {
        p = a->convertToRoot(origin);
    }
    if (vertical) {
        // The roomier of below and above, but at least 0. With area.y 600, margin 10, p.y 400 and
        // ah 30, below has 160 and above 390, so the popup is measured again only if it is taller
        // than 390. Content given less height may ask for another width, hence the second
        // measuring.
        const int32_t room = std::max({area.y - m - p.y - ah, p.y - m, 0});
        if (room < h) {
            c = popup->getSizeConstraints(packAvailable(clampAvailable(awMax), clampAvailable(room)));
            w = std::min(c.prefWidth, awMax);
            h = std::min(c.prefHeight, ahMax);
        }
        if (!explicitPoint && matchWidth) w = std::max(w, aw);
        if (maxWidth > 0) w = std::min(w, maxWidth);
    }
    int32_t px = p.x, py = p.y, dx = 0, dy = 0;
    // Flips to the side with more room when the asked side lacks it, cutting the height to that room.
    auto flipVertically = [&] {
        // Called only when the asked side is too short. With h 300, 100 free above and 160 below,
        // the popup goes below and is cut to 160; a tie goes above.
        const int32_t up = std::min(h, p.y - m), down = area.y - m - p.y - ah;
        if (up < down) {
            h = std::min(h, down);
            py = p.y + ah;
            dy = 1;
        } else {
            h = up;
            py = p.y - up;
            dy = -1;
        }
    };
    switch (side) {
    case 1:
        if (p.y - h >= m) {
            py = p.y - h;
            dy = -1;
        } else {
            flipVertically();
        }
        break;
    case 3:
        if (p.y + ah + h <= area.y - m) {
            py = p.y + ah;
            dy = 1;
        } else {
            flipVertically();
        }
        break;
    // Sideways there is no cutting to size: if the asked side does not fit, the popup takes the
    // other one even when that is too narrow as well, and the clamp on px further down adjusts it.
    case 2:
        if (p.x + aw + w <= area.x) {
            px = p.x + aw;
            dx = 1;
        } else {
            px = p.x - w;
            dx = -1;
        }
        break;
    default:
        if (p.x - w >= 0) {
            px = p.x - w;
            dx = -1;
        } else {
            px = p.x + aw;
            dx = 1;
        }
        break;
    }
    // dx and dy point away from the anchor on the side finally chosen, so a flipped popup keeps
    // its gap in the right direction. shift moves it along the anchor's edge instead.
    px += distance * dx;
    py += distance * dy;
    if (vertical) {
        px += shift;
    } else {
        py += shift;
    }
    // With area.x 800, margin 10 and w 200, a px of 650 becomes 590 and -5 becomes 10.
    px = px > area.x - m - w ? area.x - m - w : std::max(px, m);
    // A vertical popup without distance or shift keeps the y picked above, so the clamp cannot
    // move it off the anchor's edge.
    if (!vertical || distance != 0 || shift != 0) py = py > area.y - m - h ? area.y - m - h : std::max(py, m);
    return {px - origin.x, py - origin.y, w, h};
}

// The slots only learn their callbacks here; show connects them, so no global signal closes the
// popup before it is shown. A target that is already dying is not kept, and show then returns
// without placing anything.
QZPopupWindow::QZPopupWindow(QZWidget* target, uint32_t options) : options(options) {
    destroyedSlot.setCallback(this, &QZPopupWindow::onWidgetDestroyed);
    dyingSlot.setCallback(this, &QZPopupWindow::onWidgetDying);
    focusSlot.setCallback(this, &QZPopupWindow::onGlobalFocusChanged);
    eventSlot.setCallback(this, &QZPopupWindow::onGlobalWidgetEvent);
    hoverSlot.setCallback(this, &QZPopupWindow::onHoverChanged);
    viewportChangedSlot.setCallback(this, &QZPopupWindow::onViewportChanged);
    viewportActivatedSlot.setCallback(this, &QZPopupWindow::onViewportActivated);
    if (target && !target->isDying()) this->target.set(target);
    // A popup does not take its parent's explicit font.
    setInheritFont(false);
    AnimationSuspendScope quiet(true);
    setWindowSettings(WindowSettings::TopMost);
}

QZPopupWindow::~QZPopupWindow() {
    disconnectCloseRules();
}

void QZPopupWindow::connectCloseRules() {
    UIContext* context = currentUIContext();
    if (!context) return;
    destroyedSlot.connect(&context->signals.widgetDestroyed);
    dyingSlot.connect(&context->signals.widgetDying);
    focusSlot.connect(&context->signals.focusChanged);
    eventSlot.connect(&context->signals.widgetEvent);
    hoverSlot.connect(&context->signals.hoverChanged);
    viewportChangedSlot.connect(&context->signals.viewportChanged);
    viewportActivatedSlot.connect(&context->signals.viewportActivated);
}

// Runs from doClose, onDie and the destructor, so it has to put up with slots that are already
// disconnected or were never connected.
void QZPopupWindow::disconnectCloseRules() {
    destroyedSlot.disconnect();
    dyingSlot.disconnect();
    focusSlot.disconnect();
    eventSlot.disconnect();
    hoverSlot.disconnect();
    viewportChangedSlot.disconnect();
    viewportActivatedSlot.disconnect();
}

Rect QZPopupWindow::placeInRoot() {
    // Taken afresh from anchorWidget on each placement, because the raw pointer in the request may
    // outlive the widget. With no anchor left the target is used, so the target itself must be
    // present.
    placement.anchor = anchorWidget.get();
    QZWidget* a = anchorWidget ? anchorWidget.get() : target.get();
    QZWidget* root = a->getRoot();
    return placement.place(this, target.get(), {root->getRect().w, root->getRect().h}, {0, 0});
}

// Returns true even without a target, but then nothing is placed, inserted or connected. Otherwise
// the order counts: the focus to return to is noted first, the request is completed with the
// default distance, the popup is measured and placed, and only then is it put into the root or a
// window of its own.
bool QZPopupWindow::show(const PopupShowRequest& request) {
    BuildScope build;
    QZWidget* focus = QZWidget::getFocusedWidget();
    // A widget may name another to return to (a menu button pressed while a text field had the focus).
    for (int32_t i = 0; i < 4 && focus; ++i) {
        // At most four hops, so widgets that name each other in a circle cannot hang the loop.
        QZWidget* back = focus->takeFocusReturnWidget();
        if (!back) break;
        focus = back;
    }
    if (focus && isSelfOrAncestor(this, focus)) {
        focusReturn.reset();
    } else {
        focusReturn.set(focus);
    }
    placement = request;
    anchorWidget.set(request.anchor);
    // A distance of 0 counts as not given. The default is scaled before the copy into requested,
    // so the copied distance already belongs to requestDpi.
    if (placement.distance == 0 && defaultDistance != 0)
        placement.distance = getDpiRatio().scale(defaultDistance);
    QZWidget* t = target.get();
    if (!t) return true;
    placedDpi = dpiOf(t);
    requested = placement;
    requestDpi = placedDpi;
    QZWidget* root = t->getRoot();
    root->syncThreadFontAndScale();
    // Measured a second time at the size it was given.
    setOuterRect(placeOnScreen());
    const Rect placed = placeOnScreen();
    setOuterRect(placed);
    const Rect rootRect{0, 0, root->getRect().w, root->getRect().h};
    const bool fits = rectInside(getRect(), rootRect);
    adoptStyleOf(t);
    ViewportManager& viewports = currentViewportManager();
    Viewport* targetViewport = viewports.findViewportOfWidget(t);
    if (needsOwnViewport(placement.viewportMode, viewports, targetViewport, getRect(), fits)) {
        openOwnViewport(targetViewport);
    } else {
        root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
    }
    // Connected last, so that on a first show signals raised by the insertion or by creating a
    // window do not reach the close rules.
    connectCloseRules();
    return true;
}

Rect QZPopupWindow::placeOnScreen() {
    QZWidget* t = target.get();
    ViewportManager& viewports = currentViewportManager();
    Viewport* targetViewport = t ? viewports.findViewportOfWidget(t) : nullptr;
    const MonitorInfo* monitor = targetViewport ? viewports.getMonitorOf(targetViewport) : nullptr;
    if (!viewports.supportsPlatformWindows() || !monitor) return placeInRoot();
    placement.anchor = anchorWidget.get();
    const int32_t vx = targetViewport->x == kUnsetPosition ? 0 : targetViewport->x;
    const int32_t vy = targetViewport->y == kUnsetPosition ? 0 : targetViewport->y;
    // Offset of the target's window from its monitor's corner: a window at x 2100 on a monitor
    // starting at 1920 gives 180, then converted to root units. With the monitor as the area, the
    // returned rectangle may lie partly outside the root, even at negative coordinates.
    const Point origin = targetViewport->windowToRoot({vx - monitor->bounds.x, vy - monitor->bounds.y});
    const Point area = targetViewport->windowToRoot({monitor->bounds.w, monitor->bounds.h});
    return placement.place(this, t, area, origin);
}

void QZPopupWindow::openOwnViewport(Viewport* targetViewport) {
    QZWidget* t = target.get();
    if (!t) return;
    AnimationSuspendScope quiet(true);
    if (!getParent()) t->getRoot()->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
    currentViewportManager().createWindowViewport(this, kPopupViewportFlags, targetViewport);
}

bool QZPopupWindow::needsOwnViewport(uint8_t viewportMode, ViewportManager& viewports,
                                     Viewport* targetViewport, const Rect& rect, bool fitsInRoot) {
    // 0 means the default mode. Mode 2 asks for a window wherever the platform has them, 3 refuses
    // one, and other values go through the checks below.
    const uint8_t mode = viewportMode == 0 ? currentDefaults().popupViewportMode : viewportMode;
    const bool platform = viewports.supportsPlatformWindows();
    if (mode == 2) return platform;
    if (mode == 3 || !platform) return false;
    if (!fitsInRoot) return true;
    if (!targetViewport) return false;
    if (targetViewport->platformSlot != 0 && (targetViewport->flags & ViewportFlags::PopupWindow))
        return true;
    // On screen: over another native window that would hide it?
    const Point at = targetViewport->rootToWindow({rect.x, rect.y});
    const Point size = targetViewport->rootToWindow({rect.w, rect.h});
    const Point origin = viewports.getPlatformPosition(targetViewport);
    const Rect onScreen{origin.x + at.x, origin.y + at.y, size.x, size.y};
    if (onScreen.w <= 0 || onScreen.h <= 0) return false;
    for (uint16_t position = 1; position < viewports.positionCount(); ++position) {
        Viewport* other = viewports.viewportAtPosition(position);
        if (other == targetViewport || other->platformSlot == 0) continue;
        if (other->logicalWidth <= 0 || other->logicalHeight <= 0) continue;
        // Other windows count only if they are TopMost or related to the target's by
        // isViewportAncestor; a plain window that overlaps the popup does not make it leave the
        // root.
        const bool above =
            (other->flags & ViewportFlags::TopMost) || viewports.isViewportAncestor(targetViewport, other);
        if (above && rectsOverlap(onScreen, {other->x, other->y, other->logicalWidth, other->logicalHeight}))
            return true;
    }
    return false;
}

void QZPopupWindow::updatePlacement(bool animate) {
    QZWidget* t = target.get();
    if (!t || !getParent()) return;
    BuildScope build;
    const Rect old = getRect();
    // A slide still running would go on writing its own rectangles over the placement made here.
    currentWidgetAnimationManager().abortWidgetAnimationsOfType(this, nullptr);
    ViewportManager& viewports = currentViewportManager();
    Viewport* targetViewport = viewports.findViewportOfWidget(t);
    Viewport* own = getViewport();
    if (own && own != targetViewport) {
        // A native window of its own follows the placement on screen.
        const Rect next = placeOnScreen();
        if (!targetViewport) return;
        const Point at = targetViewport->rootToWindow({next.x, next.y});
        const Point size = targetViewport->rootToWindow({next.w, next.h});
        const Point origin = viewports.getPlatformPosition(targetViewport);
        viewports.setPlatformRect(own, {origin.x + at.x, origin.y + at.y}, size);
        return;
    }
    if (viewports.supportsPlatformWindows()) {
        // Still in the target's viewport: it is placed first, since needsOwnViewport judges the
        // new rectangle, and moves out to a window if that says so. This path sets the position at
        // once, whatever animate says.
        setOuterRect(placeOnScreen());
        QZWidget* root = t->getRoot();
        const bool fits = rectInside(getRect(), {0, 0, root->getRect().w, root->getRect().h});
        if (needsOwnViewport(placement.viewportMode, viewports, targetViewport, getRect(), fits))
            openOwnViewport(targetViewport);
        return;
    }
    const Rect next = placeInRoot();
    const Rect targetRect = t->getRootRect();
    bool crosses;
    // A slide across the target's middle is skipped in favour of a jump. With targetRect.y 100 and
    // height 20 the centre is 110, so moving from y 40 to y 120 crosses it, while 40 to 60 may
    // slide.
    if (placement.side == 1 || placement.side == 3) {
        const int32_t centre = targetRect.y + targetRect.h / 2;
        crosses = std::min(old.y, next.y) < centre && centre < std::max(old.y, next.y);
    } else {
        const int32_t centre = targetRect.x + targetRect.w / 2;
        crosses = std::min(old.x, next.x) < centre && centre < std::max(old.x, next.x);
    }
    if (animate && !crosses) {
        const Rect skin = getOuterRect();
        currentAnimationManager().startAnimation(new WidgetAnimationRect(this, skin, next),
                                                 jx::Easing::EaseOutExpo, kSlideSeconds,
                                                 AnimationTiming::AtFirstUpdate);
        return;
    }
    setOuterRect(next);
}

void QZPopupWindow::rescaleForDpi() {
    dpiRescalePending = 0;
    const uint16_t now = dpiOf(target.get());
    if (placedDpi != 0 && now != 0 && placedDpi != now && requestDpi != 0) {
        // From the values as requested, so a change back restores them exactly.
        const PopupShowRequest& r = requested;
        // For instance a distance of 5 goes from 96 to 144 DPI as 7; scaling that 7 back would
        // give 4, while starting from the requested 5 gives 5 again.
        placement.overlap = rescale(r.overlap, requestDpi, now);
        placement.distance = rescale(r.distance, requestDpi, now);
        placement.shift = rescale(r.shift, requestDpi, now);
        // 0 or less means no limit. That value, like kUnset for x and y, is a marker and must not
        // be scaled.
        if (r.maxWidth > 0) placement.maxWidth = rescale(r.maxWidth, requestDpi, now);
        placement.extent[0] = rescale(r.extent[0], requestDpi, now);
        placement.extent[1] = rescale(r.extent[1], requestDpi, now);
        if (r.x != PopupShowRequest::kUnset) placement.x = rescale(r.x, requestDpi, now);
        if (r.y != PopupShowRequest::kUnset) placement.y = rescale(r.y, requestDpi, now);
    }
    placedDpi = now;
    updatePlacement(false);
}

void QZPopupWindow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    if (dpiRescalePending) rescaleForDpi();
    QZBaseWindow::onLayout(area, force, transformed);
}

void QZPopupWindow::onScaleFactorChanged(float oldScale) {
    // Only marked here; onLayout does the work, so several changes before a layout lead to a
    // single rescale.
    dpiRescalePending = 1;
    QZBaseWindow::onScaleFactorChanged(oldScale);
}

QZWidget* QZPopupWindow::getFocusReturnWidget() const {
    QZWidget* w = focusReturn.get();
    // The remembered widget may have been moved into the popup since show, so the check is
    // repeated. The target, possibly null, is the fallback.
    if (w && !isSelfOrAncestor(this, w)) return w;
    return target.get();
}

void QZPopupWindow::adoptStyleOf(const QZWidget* widget) {
    css::bindPopupToTarget(this, styleScope, widget);
}

bool QZPopupWindow::resolveStyle(const void* parentEntry, FontDescription parentFont, float letterSpacing,
                                 float lineHeight, int32_t textTransform, float wordSpacing) {
    styleScope.refresh(this);
    return QZBaseWindow::resolveStyle(parentEntry, parentFont, letterSpacing, lineHeight, textTransform,
                                      wordSpacing);
}

void QZPopupWindow::onStyleRootAttached() {
    if (styleScope.context && !styleScope.sharedFromOutside) css::applyStyleRootValues(this, styleScope);
}

bool QZPopupWindow::isInsidePopup(const QZWidget* widget) const {
    // With TargetInside the search starts from the target, so clicking or focusing the target or
    // its logical descendants does not count as outside.
    const QZWidget* inside = (options & PopupWindowOptions::TargetInside) && target ? target.get() : this;
    return isSelfOrLogicalAncestor(inside, widget);
}

bool QZPopupWindow::onEvent(const WidgetEvent& event) {
    if (isDyingInTree()) return false;
    const uint32_t type = event.type;
    const bool pointerOrKey = (type >= EventType::MouseDown && type <= 8) || (type >= 12 && type <= 15);
    if (pointerOrKey) return !passesInputThrough();
    if (type == EventType::Wheel) return true;
    if (type == EventType::Shortcut && event.id == kCloseCommand) {
        QZBaseWindow::close(this);
        return true;
    }
    return false;
}

void QZPopupWindow::onDie() {
    if (QZWidget* t = target.get()) t->invalidatePaint();
    disconnectCloseRules();
    QZBaseWindow::onDie();
}

bool QZPopupWindow::animateShow() {
    if (!mayAnimate()) return false;
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, kHiddenOpacity, 1.0f, false),
                                             jx::Easing::SmoothStep, kPopupFadeSeconds,
                                             AnimationTiming::AtFirstUpdate);
    return true;
}

bool QZPopupWindow::animateHide() {
    if (!mayAnimate()) return false;
    // Starts at the present opacity, so hiding during a fade-in goes on from there without a jump
    // to full.
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, opacity, kHiddenOpacity, true),
                                             jx::Easing::SmoothStep, kPopupFadeSeconds,
                                             AnimationTiming::AtFirstUpdate);
    return true;
}

void QZPopupWindow::onGlobalFocusChanged(QZWidget* widget, bool gained, int32_t) {
    if (!widget || widget == this || !gained || isClosingOrDying()) return;
    if (!isInsidePopup(widget)) QZBaseWindow::close(this);
}

void QZPopupWindow::onGlobalWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool&) {
    if (!widget || widget == this || isClosingOrDying()) return;
    const uint32_t type = event.type;
    if (type != EventType::MouseDown && type != EventType::Wheel && type != EventType::ContextMenu) return;
    if (!isInsidePopup(widget)) QZBaseWindow::close(this);
}

void QZPopupWindow::onWidgetDestroyed(QZWidget* widget) {
    // The destroyed widget is not compared with the target: if it was the target, the pointer
    // reads empty by now, and that is the test.
    if (widget == this || target) return;
    QZBaseWindow::close(this);
}

void QZPopupWindow::onWidgetDying(QZWidget* widget, bool&) {
    if (!widget || widget == this) return;
    // Closes already while the target or one of its ancestors is dying, when the target can still
    // be reached.
    if (isSelfOrAncestor(widget, target.get())) QZBaseWindow::close(this);
}

void QZPopupWindow::onViewportChanged(Viewport* current, Viewport*) {
    QZWidget* t = target.get();
    if (!t) {
        QZBaseWindow::close(this);
        return;
    }
    ViewportManager& viewports = currentViewportManager();
    if (!viewports.supportsPlatformWindows()) return;
    Viewport* targetViewport = viewports.findViewportOfWidget(t);
    Viewport* popupViewport = viewports.findViewportOfWidget(this);
    // If either viewport cannot be found, a change to a non-null one is ignored, while a null
    // current closes the popup.
    if (!current ||
        (targetViewport && popupViewport && current != targetViewport && current != popupViewport))
        QZBaseWindow::close(this);
}

void QZPopupWindow::onViewportActivated(Viewport* viewport) {
    if (isClosingOrDying()) return;
    Viewport* own = getViewport();
    if (!own || own->platformSlot == 0) return;
    if (viewport != own && !currentViewportManager().isViewportAncestor(own, viewport))
        QZBaseWindow::close(this);
}

void QZPopupWindow::doClose() {
    if (QZWidget* t = target.get()) t->invalidatePaint();
    // Has to precede setFocus; otherwise the returning focus could reach onGlobalFocusChanged
    // while the popup is being closed.
    disconnectCloseRules();
    // Focus handlers may delete the popup, so self is tested before any member is touched again.
    WidgetSafePtrT<QZWidget> self(this);
    if ((flags2 & WidgetFlags2::FocusChain) && QZWidget::getFocusedWidget()) {
        QZWidget::setFocus(getFocusReturnWidget(), FocusReason::PopupClosed, false);
    }
    if (self && !isDyingInTree()) QZBaseWindow::doClose();
}

} // namespace qz
