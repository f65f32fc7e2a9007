// Docking by drag: the dock window's title-bar press, move and release, tearing a docked window or a whole
// tab group out past the drag threshold, the per-frame drag update that chooses the target (with the hover
// delay between overlapping targets) and shows the cross, the edge buttons and the region preview, docking
// on release over a button, and a native window for a window dragged out of its root.
#include "qz/widgets/docking/QZDockWindow.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/BackendI.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/docking/QZDockSlotButtonContainer.h"
#include "qz/widgets/docking/QZDockTabContainer.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

bool isPointerHeld(const UIContext* context) {
    return context && context->captureButton != 0;
}

} // namespace

// The capture can sit on a child of the mover, so the test looks through ancestors instead of
// comparing with the mover alone. It ties updateDrag and updateDropTarget to a press on this
// window's own title bar: once the capture goes to a carrier's mover, both stop here for this
// window.
bool QZDockWindow::moverHoldsCapture() const {
    UIContext* context = currentUIContext();
    QZWidget* captured = context ? context->captured : nullptr;
    return captured && isAncestorOf(&const_cast<QZDockWindow*>(this)->getMover(), captured);
}

// Puts the drag back to idle, dragStarted included, so a caller in mid-drag has to set that flag
// again. The edge buttons go before the container handles are reset, because
// hideContainerEdgeButtons finds its containers through them.
void QZDockWindow::resetDragState() {
    clearDropUi();
    hideContainerEdgeButtons();
    dragStarted = false;
    dropTarget.reset();
    candidateTarget.reset();
    dropContainer.reset();
    candidateContainer.reset();
    targetTime = 0.0;
}

// Takes down the cross and the preview but leaves dropTarget and candidateTarget alone, which
// showSlotButtons relies on: it calls this first and then reads dropTarget.
void QZDockWindow::clearDropUi() {
    if (QZWidget* hovered = hoveredSlotButton.get()) hovered->changeState(StateBits::Hovered, false);
    QZWidget::die(regionIndicator.get());
    regionIndicator.reset();
    hoveredSlotButton.reset();
    if (QZWidget* cross = slotButtons.get()) {
        // A widget told to die can stay in the tree for its hide animation, so the cross is made
        // to ignore input before that.
        cross->changeFlags(WidgetFlags::IgnoreInput, 0);
        QZWidget::die(cross);
    }
    slotButtons.reset();
}

// Both handles may name the same container; the second call then finds its slots already empty.
void QZDockWindow::hideContainerEdgeButtons() {
    if (auto* container = typedCast<QZDockContainer>(dropContainer.get())) container->hideEdgeButtons();
    if (auto* container = typedCast<QZDockContainer>(candidateContainer.get())) container->hideEdgeButtons();
}

// Climbs from the tab group to the nearest activating widget and answers it only if it is a
// carrier whose root layout holds this group and nothing else. With a carrier holding just group
// A, pressing a tab window of A moves the carrier; with A beside B the answer is null and the
// window handles the press itself.
QZDockContainerWindow* QZDockWindow::soleGroupCarrier() {
    QZDockTabContainer* group = getDockTabContainer(this);
    if (!group) return nullptr;
    QZWidget* up = getParent();
    while (up && !typedCast<QZBaseActivatingWidget>(up))
        up = up->getParent();
    auto* carrier = typedCast<QZDockContainerWindow>(up);
    if (!carrier) return nullptr;
    QZWidget* only = carrier->rootLayout.firstChild();
    return only == group && !only->nextInList() ? carrier : nullptr;
}

// Moves a press from this window to the carrier. The capture changes hands first, then the point
// is converted to the mover's coordinates. Press and pointer position get the same value, so the
// travel computed from them starts at zero in the new coordinates. The copy of the event then goes
// through dispatch as if the carrier had been pressed.
void QZDockWindow::handPressTo(QZDockContainerWindow* carrier, const WidgetEvent& event) {
    QZWidget* mover = &carrier->getMover();
    QZWidget::setCapturedWidget(mover, 1, false);
    const jx::Vec2T<int32_t> at = QZWidget::convertToWidget(event.target, {event.x, event.y}, mover);
    if (UIContext* context = currentUIContext()) context->pressPosition = context->pointerPosition = at;
    WidgetEvent press = event;
    press.x = at.x;
    press.y = at.y;
    dispatchEvent(mover, press);
}

bool QZDockWindow::onEvent(const WidgetEvent& event) {
    QZWidget* mover = &getMover();
    if (event.target == &getCloseButton()) {
        if (event.type == EventType::Click) QZBaseWindow::close(this);
        return true;
    }
    if (isAncestorOf(mover, event.target) && event.type == EventType::MouseDown && event.button == 1 &&
        event.count == 1) {
        if (QZDockContainerWindow* carrier = soleGroupCarrier()) {
            handPressTo(carrier, event);
            return true;
        }
        // A maximized window is not torn out by a drag, so the base window gets the press and the
        // drag state stays untouched.
        if (settings & WindowSettings::Maximized) return QZWindow::onEvent(event);
        resetDragState();
        // In this mode the drag counts as started from the press, without a threshold; otherwise
        // dragStarted waits for a later move, in the branch below or in onMoved.
        if (settings & WindowSettings::NoAnimation) {
            dragStarted = true;
            return QZWindow::onEvent(event);
        }
        return true;
    }
    if (isAncestorOf(mover, event.target) && event.type == EventType::MouseUp) {
        // Docking and activating can destroy this window, so the guard is asked before members are
        // used again.
        WidgetSafePtrT<QZDockWindow> guard(this);
        if (dragStarted) {
            dragStarted = false;
            auto* button = typedCast<QZDockContainer::QZDockSlotButton>(hoveredSlotButton.get());
            QZWidget* target = button ? button->target.get() : nullptr;
            if (canDock() && target) {
                // The kind of target decides how to dock: a container comes from an edge button, a
                // dock window from a cross over it, and a split from the cross of an empty layout,
                // where the window simply becomes a child.
                if (auto* container = typedCast<QZDockContainer>(target)) {
                    QZBaseActivatingWidget::deactivate(this, DeactivateFlags::BelowFirst);
                    container->dockAtEdge(this, button->side);
                } else if (isOfType<QZDockWindow>(target)) {
                    dockTo(target, button->side);
                    if (guard)
                        QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus,
                                                         FocusReason::None);
                } else if (isDockSubLayout(target)) {
                    dockInto(target, ChildRelation::Before, nullptr);
                    if (guard)
                        QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus,
                                                         FocusReason::None);
                }
                if (!guard) return true;
            }
            QZWidget::releaseCapture(mover);
        }
        // Runs after a plain click as well as after a drag. The handles are reset after the two
        // clean-up calls, which still read them.
        clearDropUi();
        hideContainerEdgeButtons();
        dropTarget.reset();
        candidateTarget.reset();
        dropContainer.reset();
        candidateContainer.reset();
        targetTime = 0.0;
        return QZWindow::onEvent(event);
    }
    UIContext* context = currentUIContext();
    if (event.type == EventType::MouseMove &&
        !(settings & (WindowSettings::Maximized | WindowSettings::NoAnimation)) && moverHoldsCapture() &&
        isPointerHeld(context)) {
        QZDockTabContainer* group = getDockTabContainer(this);
        QZDockSubLayout* layout = getParentDockSubLayout(this);
        // Without a tab group or a parent split the window is not docked, so there is nothing to
        // tear out.
        if (!group && !layout) return true;
        if (!dragStarted) {
            const UIDefaultsPair threshold = currentDefaults().dockDragThreshold;
            const int32_t distance = event.source != 0 ? threshold.second : threshold.first;
            // Squares are compared, so no root is needed. At a ratio of 1 and a threshold of 10, a
            // travel of (6, 8) gives 36 + 64 = 100, which is not below 100, and the tear-out
            // begins.
            if (context->pointerTravelSquared < scaledDockSquare(this, distance)) return true;
            dragStarted = true;
        }
        resetDragState();
        dragStarted = true;
        const jx::Vec2T<int32_t> d{context->pointerPosition.x - context->pressPosition.x,
                                   context->pointerPosition.y - context->pressPosition.y};
        if (!group) {
            undock(false, d);
            updateDrag();
            return true;
        }
        // Taken before the wrapping, which gives the group a new parent. The carrier is later
        // placed from it: a group at (300, 200) torn out by a travel of (12, 5) puts the carrier
        // at (312, 205) with the carrier's own size.
        const jx::RectT<int32_t> groupRect = group->getRootRect();
        QZDockContainerWindow* carrier = wrapInContainerWindow(group);
        if (!carrier) return true;
        // From here the carrier runs the drag. It needs both the started flag and the capture on
        // its own mover, since its updateDrag returns early without either, and this window gives
        // its flag up so that the two do not choose targets side by side.
        carrier->setDragStarted(true);
        dragStarted = false;
        QZWidget::setCapturedWidget(&carrier->getMover(), 1, false);
        carrier->undock(false, d);
        if (!(carrier->getWindowSettings() & WindowSettings::NoAnimation)) {
            const jx::RectT<int32_t> own = carrier->getRect();
            carrier->setRect({groupRect.x + d.x, groupRect.y + d.y, own.w, own.h});
            carrier->updateDrag();
        }
        return true;
    }
    return QZWindow::onEvent(event);
}

// Updating from layout lets the drag advance without a new pointer event. It comes before the base
// layout.
void QZDockWindow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    updateDrag();
    QZWindow::onLayout(area, force, transformed);
}

// A window with NoAnimation passes the first test without dragStarted; the capture, docking
// permission and held button are required in both modes.
void QZDockWindow::updateDrag() {
    UIContext* context = currentUIContext();
    if (!context || (!dragStarted && !(settings & WindowSettings::NoAnimation))) return;
    if (!moverHoldsCapture() || !canDock() || !isPointerHeld(context)) return;
    // The root position the input router recorded for the last pointer event: the capture's own
    // coordinates go stale once the mover has moved the window under it.
    updateDropTarget(context->pointerRootPosition, getRoot());

    auto* cross = typedCast<QZDockSlotButtonContainer>(slotButtons.get());
    QZWidget* crossTarget = cross ? cross->target.get() : nullptr;
    if (crossTarget && crossTarget->getParent()) {
        const jx::RectT<int32_t> t = crossTarget->getRootRect();
        const jx::RectT<int32_t> c = cross->getRect();
        // The target may have moved since the cross was placed, so the cross follows by the
        // difference of the centres. For a target {100, 100, 400, 300}, centre (300, 250), and a
        // cross {250, 200, 80, 80}, centre (290, 240), the shift is (10, 10) and the cross goes to
        // (260, 210).
        const int32_t dx = (t.x + t.w / 2) - (c.x + c.w / 2);
        const int32_t dy = (t.y + t.h / 2) - (c.y + c.h / 2);
        if (dx != 0 || dy != 0) {
            cross->setRect({c.x + dx, c.y + dy, c.w, c.h});
            WidgetAnimationManager& animations = currentWidgetAnimationManager();
            if (auto* move = typedCast<WidgetAnimationRect>(
                    animations.findAnimation(cross, WidgetAnimationRect::staticTypeID()))) {
                // A running rectangle animation would pull the cross back to its old path, so both
                // its ends get the same shift.
                move->from.x += dx, move->from.y += dy;
                move->to.x += dx, move->to.y += dy;
            }
        }
    }
    if (auto* indicator = typedCast<QZDockRegionIndicator>(regionIndicator.get())) indicator->updateRect();
    invalidate(1, true);
}

// Kills the old preview before making a new one, so there is one at most. A button whose target is
// gone still changes its hover state but gets no preview.
void QZDockWindow::hoverSlotButton(bool on) {
    QZWidget* hovered = hoveredSlotButton.get();
    if (hovered) hovered->changeState(StateBits::Hovered, on);
    QZWidget::die(regionIndicator.get());
    regionIndicator.reset();
    auto* button = typedCast<QZDockContainer::QZDockSlotButton>(hovered);
    if (!on || !button || !button->target) return;
    regionIndicator.set(
        new QZDockRegionIndicator(button->getRoot(), button->side, button->target.get(), button->edge, this));
}

// Drops the hovered button's hover and preview, keeping the button remembered.
void QZDockWindow::leaveSlotButton() {
    if (QZWidget* hovered = hoveredSlotButton.get()) hovered->changeState(StateBits::Hovered, false);
    QZWidget::die(regionIndicator.get());
    regionIndicator.reset();
}

// Works in stages: a slot button under the pointer wins, then the space between the cross's
// buttons keeps the current target, then a candidate is looked up, and finally the hover delay
// decides whether it replaces dropTarget now or later.
void QZDockWindow::updateDropTarget(jx::Vec2T<int32_t> q, QZWidget* root) {
    UIContext* context = currentUIContext();
    if (!canDock() || !getParent() || !root || !context || !moverHoldsCapture()) return;
    if (!candidateTarget) targetTime = 0.0;
    if (!(settings & WindowSettings::NoAnimation)) {
        const jx::RectT<int32_t> r = root->getRect();
        // The last valid pixel is x + w - 1, so in a root {0, 0, 800, 600} the point (820, -5)
        // becomes (799, 0). An empty root uses its own origin as the upper bound, because
        // std::clamp requires the lower bound not to exceed the upper.
        q.x = std::clamp(q.x, r.x, r.w < 1 ? r.x : r.x + r.w - 1);
        q.y = std::clamp(q.y, r.y, r.h < 1 ? r.y : r.y + r.h - 1);
    }
    QZWidget* w = root->findWidgetUnderPoint(q, this);
    const double now = currentTimeSeconds();
    if (isOfType<QZDockContainer::QZDockSlotButton>(w)) {
        // Staying on the same button changes nothing, so its preview is not rebuilt on each
        // update.
        if (w == hoveredSlotButton.get()) return;
        leaveSlotButton();
        hoveredSlotButton.set(w);
        hoverSlotButton(true);
        targetTime = now;
        candidateTarget.reset();
        return;
    }
    leaveSlotButton();
    hoveredSlotButton.reset();
    QZWidget* cross = slotButtons.get();
    if (cross && isAncestorOf(cross, w)) {
        // Resting between the buttons cancels a pending switch by making the current target the
        // candidate again.
        candidateTarget.set(dropTarget.get());
        candidateContainer.set(dropContainer.get());
        return;
    }

    // The candidate under the pointer and the sides it offers.
    QZWidget* target = nullptr;
    int32_t sides = DockSide::All;
    QZDockContainer* container = nullptr;
    if (w && w->id != jx::hashId("dockAnimationPlaceHolder")) {
        QZDockWindow* x = nullptr;
        for (QZWidget* up = w; up; up = up->getParent()) {
            auto* candidate = typedCast<QZDockWindow>(up);
            if (candidate && candidate->getAcceptsDocking()) {
                x = candidate;
                break;
            }
        }
        bool counted = false;
        if (x) {
            container = findDockContainer(w);
            // When the window found encloses the nearest container, the pointer is inside a
            // container nested in that window, so the window is passed over and the search below
            // looks for an empty split instead.
            if (x->acceptsWindow(this) && !(container && isAncestorOf(x, container))) {
                counted = true;
                if (auto* carrier = typedCast<QZDockContainerWindow>(x)) {
                    // A carrier offers itself only while empty, and then only its centre. One with
                    // content still counts as found, with no target, which keeps the fallback
                    // below from running.
                    if (carrier->rootLayout.getChildCount() == 0) target = carrier, sides = DockSide::Centre;
                } else {
                    target = x;
                }
            }
        }
        if (!counted) {
            if (!container) container = findDockContainer(w);
            QZDockSubLayout* layout = findDockSubLayout(w);
            if (layout && layout->getChildCount() == 0) target = layout, sides = DockSide::Centre;
        }
    }
    if (cross && target != candidateTarget.get()) {
        targetTime = now;
        candidateTarget.set(target);
        candidateContainer.set(container);
        QZWidget* current = dropTarget.get();
        bool waits = false;
        // Targets with the same outermost split, or both without one, switch without waiting.
        if (target && current && findOutermostDockSubLayout(target) != findOutermostDockSubLayout(current)) {
            const jx::RectT<int32_t> a = target->getRootRect();
            const jx::RectT<int32_t> b = current->getRootRect();
            // The comparisons are strict, so rectangles that merely touch do not overlap: one
            // ending at x = 100 and one starting there give 100 < 100, which is false.
            const bool overlap = a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w &&
                                 b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
            // Only a target under the current one must be rested on; one above it takes over at once.
            waits = overlap && QZWidget::isAbove(current, target);
        }
        if (!waits) targetTime = 0.0;
    }
    if (target == dropTarget.get()) return;
    const double delay = currentDefaults().dockHoverDelay;
    // A target time of 0 switches at once.
    if (targetTime == 0.0 || now - targetTime > delay) {
        candidateTarget.set(target);
        candidateContainer.set(container);
        if (target != dropTarget.get()) {
            clearDropUi();
            dropTarget.set(target);
            if (target) showSlotButtons(sides);
        }
        if (container != dropContainer.get()) {
            // Hiding must come before showing, since candidateContainer already names the new
            // container and would lose its fresh buttons. The separate comparison keeps the edge
            // buttons up while the target changes within one container.
            hideContainerEdgeButtons();
            dropContainer.set(container);
            if (container) container->showEdgeButtons();
        }
        targetTime = now;
        return;
    }
    if (auto* waiting = typedCast<QZDockSlotButtonContainer>(slotButtons.get())) {
        // Earlier messages are dropped first, so repeated updates do not pile up wake-ups on the
        // cross.
        waiting->deleteAllMessages();
        const double remaining = std::max(0.0, std::trunc(delay - (now - targetTime)));
        waiting->postMessageDelayed(jx::hashId("DockTargetWait"), nullptr, remaining);
    }
}

void QZDockWindow::showSlotButtons(int32_t sides) {
    clearDropUi();
    QZWidget* target = dropTarget.get();
    if (!target || !target->getParent()) return;
    QZWidget* root = target->getRoot();
    auto* cross = new QZDockSlotButtonContainer(this, target);
    for (int i = 0; i < 5; ++i) {
        QZDockContainer::QZDockSlotButton& button = cross->getButton(i);
        if (!(button.side & sides)) button.setVisibility(1);
    }
    root->insertChildRelative(cross, ChildRelation::Before, nullptr, 0);
    const PreferredSize size = cross->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    const jx::RectT<int32_t> t = target->getRootRect();
    // The cross is a child of the root, so it is centred in root coordinates. A target {100, 100,
    // 400, 300} and a preferred size of 120 by 120 give x = 100 + 280 / 2 = 240 and y = 100 + 180
    // / 2 = 190.
    cross->setRect({t.x + (t.w - size.prefWidth) / 2, t.y + (t.h - size.prefHeight) / 2, size.prefWidth,
                    size.prefHeight});
    slotButtons.set(cross);
}

void QZDockWindow::onMoved(int32_t oldX, int32_t oldY) {
    QZWindow::onMoved(oldX, oldY);
    AnimationManager* animations = currentAnimationManagerOrNull();
    if (animations && animations->getBusyDepth() > 0) return;
    UIContext* context = currentUIContext();
    if (!context) return;
    QZWidget* captured = context->captured;
    const bool captureInside = captured && isAncestorOf(this, captured);
    // This is where a floating window's drag starts, as the move branch of onEvent leaves undocked
    // windows alone. The capture must lie inside this window, so a move made by other code does
    // not start one.
    if (!(settings & WindowSettings::Maximized) && !dragStarted && captureInside) {
        const UIDefaultsPair threshold = currentDefaults().dockSecondaryDragThreshold;
        const int32_t distance =
            (context->pointerFlags & PointerFlags::TouchCapture) ? threshold.second : threshold.first;
        if (context->pointerTravelSquared >= scaledDockSquare(this, distance)) dragStarted = true;
    }
    ViewportManager& viewports = currentViewportManager();
    if (!viewports.supportsPlatformWindows() || getViewport() || (settings & WindowSettings::NoAnimation) ||
        !captureInside)
        return;
    QZWidget* root = getRoot();
    if (!root) return;
    const jx::RectT<int32_t> own = getRootRect();
    const jx::RectT<int32_t> inside = jx::RectT<int32_t>::intersect(own, root->getRect());
    // The intersection equals the window's own rectangle when it lies wholly inside the root, and
    // then no native window is needed.
    if (inside == own) return;
    Viewport* viewport = viewports.findViewportOfWidget(this);
    const MonitorInfo* monitor = viewport ? viewports.getMonitorOf(viewport) : nullptr;
    if (viewport && monitor) {
        const jx::Vec2T<int32_t> origin = viewport->windowToRoot({monitor->workArea.x, monitor->workArea.y});
        const jx::Vec2T<int32_t> base = viewport->windowToRoot({viewport->x, viewport->y});
        const jx::Vec2T<int32_t> extent = viewport->windowToRoot({monitor->workArea.w, monitor->workArea.h});
        // Subtracting the converted viewport position expresses the work area relative to the
        // viewport. If the conversion changes nothing, a work area {0, 0, 1920, 1040} and a
        // viewport at (100, 50) give {-100, -50, 1920, 1040}.
        const jx::RectT<int32_t> area{origin.x - base.x, origin.y - base.y, extent.x, extent.y};
        const jx::RectT<int32_t> onMonitor = jx::RectT<int32_t>::intersect(own, area);
        // A native window must reveal more than 3 units in width or height. Where the root already
        // fills the work area, the part outside the root is off the monitor too, and the window
        // stays where it is.
        if (onMonitor.w <= inside.w + 3 && onMonitor.h <= inside.h + 3) return;
    }
    Viewport* parentViewport = nullptr;
    if (auto* ownerWindow = getOwner()) parentViewport = viewports.findViewportOfWidget(ownerWindow);
    if (!parentViewport) parentViewport = viewports.getMainViewport();
    viewports.createWindowViewport(this, ViewportFlags::NoDecoration | ViewportFlags::NoActivate,
                                   parentViewport);
}
} // namespace qz
