// Docking by drag: the dock window's title-bar press, move and release, tearing a docked window or a whole
// tab group out past the drag threshold, docking on release over an edge button, and clearing the drag's
// target buttons.
#include "qz/widgets/docking/QZDockWindow.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/base/ThreadState.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/core/ToolkitContext.h"
#include "qz/widgets/docking/QZDockTabContainer.h"

#include <algorithm>

namespace qz {

namespace {

bool isPointerHeld(const UIContext* context) { return context && context->captureButton != 0; }

} // namespace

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

void QZDockWindow::clearDropUi() {
    if (QZWidget* hovered = hoveredSlotButton.get()) hovered->changeState(StateBits::Hovered, false);
    QZWidget::die(regionIndicator.get());
    regionIndicator.reset();
    hoveredSlotButton.reset();
    if (QZWidget* cross = slotButtons.get()) {
        cross->changeFlags(WidgetFlags::IgnoreInput, 0);
        QZWidget::die(cross);
    }
    slotButtons.reset();
}

void QZDockWindow::hideContainerEdgeButtons() {
    if (auto* container = typedCast<QZDockContainer>(dropContainer.get())) container->hideEdgeButtons();
    if (auto* container = typedCast<QZDockContainer>(candidateContainer.get())) container->hideEdgeButtons();
}

bool QZDockWindow::onEvent(const WidgetEvent& event) {
    QZWidget* mover = &getMover();
    if (event.target == &getCloseButton()) {
        if (event.type == EventType::Click) QZBaseWindow::close(this);
        return true;
    }
    if (event.target == mover && event.type == EventType::MouseDown && event.button == 1 && event.count == 1) {
        if (settings & WindowSettings::Maximized) return QZWindow::onEvent(event);
        resetDragState();
        if (settings & WindowSettings::NoAnimation) {
            dragStarted = true;
            return QZWindow::onEvent(event);
        }
        return true;
    }
    if (event.target == mover && event.type == EventType::MouseUp) {
        WidgetSafePtrT<QZDockWindow> guard(this);
        if (dragStarted) {
            dragStarted = false;
            auto* button = typedCast<QZDockContainer::QZDockSlotButton>(hoveredSlotButton.get());
            QZWidget* target = button ? button->target.get() : nullptr;
            if (canDock() && target) {
                if (auto* container = typedCast<QZDockContainer>(target)) {
                    QZBaseActivatingWidget::deactivate(this, DeactivateFlags::BelowFirst);
                    container->dockAtEdge(this, button->side);
                } else if (isOfType<QZDockWindow>(target)) {
                    dockTo(target, button->side);
                    if (guard) QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
                } else if (isDockSubLayout(target)) {
                    dockInto(target, ChildRelation::Before, nullptr);
                    if (guard) QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
                }
                if (!guard) return true;
            }
            QZWidget::releaseCapture(mover);
        }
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
    if (event.type == EventType::MouseMove && !(settings & (WindowSettings::Maximized | WindowSettings::NoAnimation)) &&
        context && context->captured == mover && isPointerHeld(context)) {
        QZDockTabContainer* group = getDockTabContainer(this);
        QZDockSubLayout* layout = getParentDockSubLayout(this);
        if (!group && !layout) return true;
        if (!dragStarted) {
            const UIDefaultsPair threshold = currentDefaults().dockDragThreshold;
            const int32_t distance = event.source != 0 ? threshold.second : threshold.first;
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
        const jx::RectT<int32_t> groupRect = group->getRootRect();
        QZDockContainerWindow* carrier = wrapInContainerWindow(group);
        if (!carrier) return true;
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

void QZDockWindow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    updateDrag();
    QZWindow::onLayout(area, force, transformed);
}

void QZDockWindow::updateDrag() {
    UIContext* context = currentUIContext();
    if (!context || (!dragStarted && !(settings & WindowSettings::NoAnimation))) return;
    if (context->captured != &getMover() || !canDock() || !isPointerHeld(context)) return;
    const jx::Vec2T<int32_t> point = (settings & WindowSettings::NoAnimation)
                                         ? context->pointerRootPosition
                                         : getMover().convertToRoot(context->pointerPosition);
    updateDropTarget(point, getRoot());
    invalidate(1, true);
}

void QZDockWindow::hoverSlotButton(bool on) {
    if (QZWidget* hovered = hoveredSlotButton.get()) hovered->changeState(StateBits::Hovered, on);
    QZWidget::die(regionIndicator.get());
    regionIndicator.reset();
}

void QZDockWindow::updateDropTarget(jx::Vec2T<int32_t> q, QZWidget* root) {
    UIContext* context = currentUIContext();
    if (!canDock() || !getParent() || !root || !context || context->captured != &getMover()) return;
    if (!candidateTarget) targetTime = 0.0;
    if (!(settings & WindowSettings::NoAnimation)) {
        const jx::RectT<int32_t> r = root->getRect();
        q.x = std::clamp(q.x, r.x, r.w < 1 ? r.x : r.x + r.w - 1);
        q.y = std::clamp(q.y, r.y, r.h < 1 ? r.y : r.y + r.h - 1);
    }
    QZWidget* w = root->findWidgetUnderPoint(q, this);
    const double now = currentTimeSeconds();
    if (isOfType<QZDockContainer::QZDockSlotButton>(w)) {
        if (w == hoveredSlotButton.get()) return;
        hoverSlotButton(false);
        hoveredSlotButton.set(w);
        hoverSlotButton(true);
        targetTime = now;
        candidateTarget.reset();
        return;
    }
    hoverSlotButton(false);
    hoveredSlotButton.reset();
    QZDockContainer* container = w ? findDockContainer(w) : nullptr;
    if (container != dropContainer.get()) {
        hideContainerEdgeButtons();
        dropContainer.set(container);
        candidateContainer.set(container);
        if (container) container->showEdgeButtons();
    }
}

void QZDockWindow::showSlotButtons(int32_t) { clearDropUi(); }

void QZDockWindow::onMoved(int32_t oldX, int32_t oldY) { QZWindow::onMoved(oldX, oldY); }

} // namespace qz
