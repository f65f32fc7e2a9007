// Focus, hover and capture of a UI context: how they are set, the state bits widgets derive from them and
// the chains of ancestors marked with them.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"

#include <algorithm>

namespace qz {

namespace {

using Point = jx::Vec2T<int32_t>;
using Chain = std::vector<WidgetSafePtrT<QZWidget>>;

// Both bits travel together because computeState gives the focused widget one or the other,
// depending on ShowFocus.
constexpr uint32_t kFocusBits = StateBits::Focused | StateBits::FocusVisible;

// Rebuilds one chain when forced or dirty: widgets that join get the mark, widgets that leave lose it, and
// both repaint. The focus chain follows logical parents, the others parents.
void rebuildChain(UIContext* context, Chain& chain, Chain& scratch, QZWidget* start, uint32_t mark,
                  uint8_t dirtyBit, bool logical, bool force) {
    // Without force this is a cheap catch-up: it does nothing unless the chain's dirty bit was set
    // since the last rebuild.
    if (!force && !(context->pointerFlags & dirtyBit)) return;
    context->pointerFlags &= ~dirtyBit;
    // Tags the old members so the two chains can be compared without searching. Going from C, P, R
    // to D, P, R: D is untagged and gets the mark, P and R only lose the tag and are not
    // repainted, and C still carries its tag in the last loop and loses the mark.
    for (WidgetSafePtrT<QZWidget>& w : chain) {
        if (w) w->changeFlags2(WidgetFlags2::ChainRebuildMark, 0);
    }
    scratch.clear();
    for (QZWidget* w = start; w; w = logical ? w->getLogicalParent() : w->getParent())
        scratch.emplace_back(w);
    for (WidgetSafePtrT<QZWidget>& entry : scratch) {
        QZWidget* w = entry.get();
        if (!w) continue;
        if (w->getFlags2() & WidgetFlags2::ChainRebuildMark) {
            w->changeFlags2(0, WidgetFlags2::ChainRebuildMark);
            continue;
        }
        w->changeFlags2(mark, 0);
        w->invalidatePaint();
    }
    for (WidgetSafePtrT<QZWidget>& entry : chain) {
        QZWidget* w = entry.get();
        if (!w || !(w->getFlags2() & WidgetFlags2::ChainRebuildMark)) continue;
        w->changeFlags2(0, WidgetFlags2::ChainRebuildMark | mark);
        w->invalidatePaint();
    }
    // After the swap scratch owns the old chain's storage. Clearing it drops the pointers to
    // former members but keeps the capacity for the next rebuild.
    chain.swap(scratch);
    scratch.clear();
}

// The start is read from the context, so context->focused must be assigned before this call; the
// same holds for hovered and captured in the two functions below.
void updateFocusChain(UIContext* context, bool force) {
    rebuildChain(context, context->focusChain, context->toolkit()->focusScratch, context->focused,
                 WidgetFlags2::FocusChain, PointerFlags::FocusChainDirty, true, force);
}

void updateHoverChain(UIContext* context, bool force) {
    rebuildChain(context, context->hoverChain, context->toolkit()->hoverScratch, context->hovered,
                 WidgetFlags2::HoverChain, PointerFlags::HoverChainDirty, false, force);
}

void updatePressChain(UIContext* context, bool force) {
    rebuildChain(context, context->pressChain, context->toolkit()->pressScratch, context->captured,
                 WidgetFlags2::PressChain, PointerFlags::PressChainDirty, false, force);
}

// Repaint and restyle for a change of the given state bits.
void refreshForBits(QZWidget* widget, uint32_t bits) {
    widget->invalidatePaint();
    widget->restyleIfStateMatters(bits);
    widget->invalidateSiblingsForState(bits);
}

// The two states are built by hand, one with both focus bits and one without, because the focus
// bits come from the context in computeState and widget->state need not hold them. setFocus calls
// this for the old widget before the context changes and for the new one after.
void refreshFocusLook(QZWidget* widget, bool gained) {
    widget->invalidatePaint();
    const uint32_t with = widget->state | kFocusBits;
    const uint32_t without = widget->state & ~kFocusBits;
    widget->updateStyleForState(gained ? without : with, gained ? with : without, true);
    widget->restyleIfStateMatters(StateBits::Focused);
    widget->restyleIfStateMatters(StateBits::FocusVisible);
    widget->invalidateSiblingsForState(kFocusBits);
}

bool refusesFocus(const QZWidget* widget) {
    if (widget->isDisabledInTree()) return true;
    if (!(widget->getFlags() & WidgetFlags::Focusable) || widget->isDyingInTree()) return true;
    return !widget->isVisibleInTree();
}

// The search starts at the widget itself, and activating widgets that do not accept activation are
// passed over in favour of one further up.
QZBaseActivatingWidget* acceptingActivatingAncestor(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent()) {
        auto* activating = typedCast<QZBaseActivatingWidget>(w);
        if (activating && activating->acceptsActivation()) return activating;
    }
    return nullptr;
}

// A handler may destroy the widget, so the guard is tested again before each further step. The
// widget's own handler runs first, then its listeners, then the signal of the whole context.
void tellFocus(QZWidget* widget, UIContext* context, bool focused, int32_t reason) {
    WidgetSafePtrT<QZWidget> guard(widget);
    widget->onFocusChanged(focused, reason);
    if (guard) widget->notifyFocus(focused, reason);
    if (guard) context->signals.focusChanged.emit(widget, focused, reason);
}

} // namespace

QZWidget* QZWidget::getFocusedWidget() {
    UIContext* context = currentUIContext();
    return context ? context->focused : nullptr;
}

QZWidget* QZWidget::getHoveredWidget() {
    UIContext* context = currentUIContext();
    return context ? context->hovered : nullptr;
}

QZWidget* QZWidget::getCapturedWidget() {
    UIContext* context = currentUIContext();
    return context ? context->captured : nullptr;
}

// A captured widget takes precedence over the hovered one, so during a press the target stays the
// same wherever the pointer goes.
QZWidget* QZWidget::getPointerTarget() {
    UIContext* context = currentUIContext();
    if (!context) return nullptr;
    return context->captured ? context->captured : context->hovered;
}

bool QZWidget::isFocusLocked() {
    UIContext* context = currentUIContext();
    return context && context->focusLock > 0;
}

// A null widget clears the focus. With quiet the looks and the focus chain are still updated, but
// no handler or listener is told and a key press in progress on the old widget is left alone.
bool QZWidget::setFocus(QZWidget* widget, FocusReason why, bool quiet) {
    UIContext* context = currentUIContext();
    if (!context || context->focusLock > 0) return false;
    // Widgets and listeners hear the reason as a number.
    const int32_t reason = static_cast<int32_t>(why);
    const bool keyboard = isKeyboardFocusReason(why);
    // A widget can pass the focus on to another one, which may pass it on again. The limit of four
    // steps ends a cycle: A to B to A to B to A stops at A.
    for (int i = 0; i < 4 && widget; ++i) {
        QZWidget* target = widget->getFocusTarget(reason);
        if (!target || target == widget) break;
        widget = target;
    }
    // Compared after the redirection, so focusing a container whose target already has the focus
    // changes nothing and tells nobody.
    if (widget && widget == context->focused) {
        updateFocusChain(context, false);
        return true;
    }
    // A pointer or programmatic move ends a run of directional moves.
    if (why != FocusReason::None && !keyboard) clearFocusNavigationDirection();
    // A refusal leaves the current focus where it is, and only a dirty chain is caught up.
    if (widget && refusesFocus(widget)) {
        updateFocusChain(context, false);
        return false;
    }
    if (widget) {
        // The root of a viewport remembers the last focused widget of its tree.
        if (auto* root = typedCast<QZViewportRoot>(widget->getRoot())) root->rememberFocus(widget);
        // The window has to remember the widget before it is activated, because the activation
        // takes the focus from there.
        if (QZBaseActivatingWidget* window = acceptingActivatingAncestor(widget)) {
            QZBaseActivatingWidget::rememberFocus(window, widget);
            if (QZBaseActivatingWidget::getActive() != window) {
                // Activation gives the remembered focus (this widget) back.
                QZBaseActivatingWidget::activate(window, ActivateFlags::RestoreFocus, why);
                if (keyboard) revealInAncestors(widget);
                // The activation has done the focus change itself, so the steps below must not run
                // again. The context is asked for the result because the focus may have ended up
                // elsewhere.
                return context->focused == widget;
            }
        }
    } else if (why == FocusReason::Programmatic) {
        // Only a programmatic clearing also deactivates the active window; clearing for another
        // reason leaves it active.
        if (QZBaseActivatingWidget* active = QZBaseActivatingWidget::getActive())
            QZBaseActivatingWidget::deactivate(active,
                                               DeactivateFlags::WholeChain | DeactivateFlags::BelowFirst);
    }
    QZWidget* old = context->focused;
    if (old) refreshFocusLook(old, false);
    WidgetSafePtrT<QZWidget> oldGuard(old);
    context->focused = widget;
    // Forced, because the focused widget has just changed whether or not the dirty bit is set.
    updateFocusChain(context, true);
    if (widget) {
        refreshFocusLook(widget, true);
        if (keyboard) revealInAncestors(widget);
    }
    if (quiet) return true;
    // The widget was pressed by a key and loses the focus before the release, so the press is
    // ended here. Hovered goes too unless the pointer really is over the widget: Pressed and
    // Hovered both vanish for a widget that is not context->hovered, while a hovered one keeps
    // Hovered.
    if (oldGuard && (old->flags & WidgetFlags::PressedByKey)) {
        uint32_t bits = old->state & ~StateBits::Pressed;
        if (context->hovered != old) bits &= ~StateBits::Hovered;
        old->flags &= ~WidgetFlags::PressedByKey;
        old->setState(bits);
    }
    if (oldGuard) tellFocus(old, context, false, reason);
    // The handlers of the old widget may have moved the focus again. The gain is then not reported
    // here, since this widget no longer has the focus.
    if (widget && context->focused == widget) tellFocus(widget, context, true, reason);
    return true;
}

// Tries the widget, then its parents, until one accepts. As setFocus follows focus targets, the
// widget that ends up focused need not be on this path. The lock is tested first because setFocus
// would refuse every step under it.
bool QZWidget::focusFirstInChain(QZWidget* widget, FocusReason reason) {
    if (isFocusLocked()) return false;
    for (QZWidget* w = widget; w; w = w->getParent()) {
        if (setFocus(w, reason, false)) return true;
    }
    return false;
}

// Each candidate goes through the full setFocus, so disabled, hidden and unfocusable widgets are
// passed over and the first acceptance ends the walk.
bool QZWidget::focusFirstInWindow(QZWidget* window, FocusReason reason) {
    if (isFocusLocked() || !window) return false;
    for (QZWidget* w = nextInTreeOrder(window, window, 0); w; w = nextInTreeOrder(w, window, 0)) {
        if (setFocus(w, reason, false)) return true;
    }
    return false;
}

void QZWidget::setShowFocus(bool show) {
    UIContext* context = currentUIContext();
    if (!context) return;
    // The setting overrides a request to hide the focus, so show can only be turned on here.
    if (context->toolkit()->settings.focusAlwaysVisible) show = true;
    const uint8_t old = context->pointerFlags;
    context->pointerFlags = show ? (old | PointerFlags::ShowFocus) : (old & ~PointerFlags::ShowFocus);
    // ShowFocus decides between FocusVisible and Focused in computeState, which matters to the
    // focused widget alone. It is repainted only if the flag really changed.
    if (old != context->pointerFlags && context->focused) context->focused->invalidatePaint();
}

void QZWidget::setHoveredWidget(QZWidget* widget, int32_t reason) {
    UIContext* context = currentUIContext();
    if (!context) return;
    if (widget && widget != context->hovered) {
        bool veto = false;
        // A listener can refuse the hover. The call then goes on as if for null, so the previous
        // widget loses the hover and none gains it.
        context->hoverVeto.emit(widget, veto);
        if (veto) widget = nullptr;
    }
    if (widget == context->hovered) {
        // The widget was already hovered but with the hover look suppressed. A call with reason 0
        // lifts that, unless another widget has the capture. The dirty bit makes the unforced
        // updateHoverChain below rebuild.
        if (widget && reason == 0 && (!context->captured || context->captured == widget) &&
            (widget->flags & WidgetFlags::HoverSuppressed)) {
            widget->flags &= ~WidgetFlags::HoverSuppressed;
            refreshForBits(widget, StateBits::Hovered);
            context->pointerFlags |= PointerFlags::HoverChainDirty;
        }
        updateHoverChain(context, false);
        return;
    }
    // A disabled widget does not take the hover, and the present one keeps it.
    if (widget && (widget->state & StateBits::Disabled)) return;
    QZWidget* old = context->hovered;
    if (old) refreshForBits(old, StateBits::Hovered);
    WidgetSafePtrT<QZWidget> oldGuard(old);
    context->hovered = widget;
    updateHoverChain(context, true);
    if (oldGuard) old->onHoverChanged(false, reason);
    WidgetSafePtrT<QZWidget> newGuard(widget);
    if (newGuard) {
        // The widget is hovered either way, but the flag makes computeState leave out the hover
        // bits. With B captured and the pointer moving onto C, C becomes context->hovered without
        // looking hovered.
        const bool suppress = reason != 0 || (context->captured && context->captured != widget);
        widget->flags = suppress ? (widget->flags | WidgetFlags::HoverSuppressed)
                                 : (widget->flags & ~WidgetFlags::HoverSuppressed);
        widget->onHoverChanged(true, reason);
        if (newGuard) refreshForBits(widget, StateBits::Hovered);
    }
    // The events follow once the context and both handlers are done, so receivers see the new
    // hovered widget. Either widget may be gone by now, and the new one gets its event only if it
    // is still hovered.
    if (oldGuard) {
        WidgetEvent event(EventType::HoverChanged);
        event.entered = 0;
        event.source = static_cast<uint8_t>(reason);
        dispatchEvent(old, event);
    }
    if (newGuard && context->hovered == widget) {
        WidgetEvent event(EventType::HoverChanged);
        event.entered = 1;
        event.source = static_cast<uint8_t>(reason);
        dispatchEvent(widget, event);
    }
}

// A null widget releases the capture. A button of 0 means that the caller leaves the choice of
// button to this method.
void QZWidget::setCapturedWidget(QZWidget* widget, int32_t button, bool touch) {
    UIContext* context = currentUIContext();
    if (!context) return;
    // Only a non-null widget returns early here. A null call runs through even when nothing is
    // captured, so the drag, touch and button values are reset.
    if ((widget && widget == context->captured) || (widget && (widget->state & StateBits::Disabled))) {
        updatePressChain(context, false);
        return;
    }
    QZWidget* old = context->captured;
    if (old) {
        if (old->flags & WidgetFlags::KineticDrag) {
            // The scroller can belong to an ancestor of the captured widget. The walk releases the
            // first one that is not idle and stops there, so outer scrollers are left alone.
            for (QZWidget* w = old; w; w = w->getParent()) {
                const uint16_t slot = context->kineticScroll.find(w);
                KineticScrollState* scroller = context->kineticScroll.get(slot);
                if (scroller && scroller->mode != KineticScrollState::Idle) {
                    scroller->release(0.8);
                    break;
                }
            }
            old->flags &= ~WidgetFlags::KineticDrag;
        }
        old->refreshPressedState();
        // The timer belongs to the capture that is ending; left running, it could fire after the
        // press has moved on.
        context->longClickTimer.cancel();
    }
    WidgetSafePtrT<QZWidget> oldGuard(old);
    // Cleared before the new capture is set, because computeState withholds the pressed bits while
    // Dragged is on.
    context->pointerFlags &= ~PointerFlags::Dragged;
    context->captured = widget;
    updatePressChain(context, true);
    if (widget) {
        // With button 0 a handover keeps the button of the old capture and a fresh capture counts
        // as button 1: after a capture with button 3, passing 0 keeps 3.
        context->captureButton = static_cast<uint8_t>(button ? button : (old ? context->captureButton : 1));
        context->pointerFlags = touch ? (context->pointerFlags | PointerFlags::TouchCapture)
                                      : (context->pointerFlags & ~PointerFlags::TouchCapture);
    } else {
        context->pointerFlags &= ~PointerFlags::TouchCapture;
        context->captureButton = 0;
    }
    if (oldGuard) old->onCaptureChanged(false);
    // onCaptureChanged on the old widget may have changed the capture again, so the new widget is
    // set up only if it still holds it.
    if (widget && context->captured == widget) {
        QZWidget* from = oldGuard ? old : context->hovered;
        if (from) {
            // Positions are kept in the coordinates of the widget that receives the pointer, so a
            // handover must translate them. If a press at (10, 5) becomes (30, 25) in the new
            // widget, the shift is (20, 20) and a pointer at (12, 5) becomes (32, 25).
            const Point press = convertToWidget(from, context->pressPosition, widget);
            const Point shift{press.x - context->pressPosition.x, press.y - context->pressPosition.y};
            context->pressPosition = press;
            context->pressRootPosition = widget->convertToRoot(press);
            context->pointerPosition = {context->pointerPosition.x + shift.x,
                                        context->pointerPosition.y + shift.y};
        } else {
            context->pressPosition = {};
            context->pressRootPosition = {};
        }
        widget->refreshPressedState();
        widget->onCaptureChanged(true);
    }
    TouchSlotTable& slots = context->touchSlots;
    const uint16_t primary = slots.primarySlot();
    // The primary touch moves along only if it was aimed at the old widget and the new one still
    // has the capture after the handlers.
    if (TouchSlot* slot = slots.get(primary);
        slot && oldGuard && slot->widget == old && context->captured == widget && widget) {
        setTouchPointerWidget(primary, widget);
    }
}

void QZWidget::setPointerDragged(bool dragged) {
    UIContext* context = currentUIContext();
    if (!context) return;
    context->pointerFlags = dragged ? (context->pointerFlags | PointerFlags::Dragged)
                                    : (context->pointerFlags & ~PointerFlags::Dragged);
}

bool QZWidget::isPointerDragged() {
    UIContext* context = currentUIContext();
    return context && (context->pointerFlags & PointerFlags::Dragged);
}

// Touch events yield the whole way from where the touch began, others only the step since the
// previous position. A touch that began at (100, 100) and is now at (130, 90) gives (30, -10). A
// touch without a slot falls back to the pointer's step.
Point QZWidget::getPointerDelta(const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    if (!context) return {};
    if (event.type >= EventType::TouchDown && event.type <= EventType::TouchCancel) {
        if (const TouchSlot* slot = context->touchSlots.get(static_cast<uint16_t>(event.touchId))) {
            return {slot->currentRootPoint.x - slot->startRootPoint.x,
                    slot->currentRootPoint.y - slot->startRootPoint.y};
        }
    }
    return {context->pointerRootPosition.x - context->previousRootPosition.x,
            context->pointerRootPosition.y - context->previousRootPosition.y};
}

// Combines the stored bits with what the context knows about pointer and focus, without changing
// the widget. With a null context only the stored bits and extra remain.
uint32_t QZWidget::computeState(const QZWidget* widget, const UIContext* context, uint32_t extra) {
    uint32_t s = widget->state & StateBits::Mask;
    if (!context) return s | extra;
    const bool dragged = (context->pointerFlags & PointerFlags::Dragged) != 0;
    bool pressed = false;
    // A drag takes the pressed look away even though the capture stays. The captured widget shows
    // its button, while TouchHeld counts as a plain press.
    if (!dragged && widget == context->captured) {
        s |= context->captureButton == 1   ? StateBits::Pressed
             : context->captureButton == 3 ? StateBits::PressedRight
                                           : StateBits::PressedOther;
        pressed = true;
    } else if (!dragged && (widget->flags & WidgetFlags::TouchHeld)) {
        s |= StateBits::Pressed;
        pressed = true;
    }
    // A suppressed hover still shows on a widget that is itself pressed.
    if (widget == context->hovered && (!(widget->flags & WidgetFlags::HoverSuppressed) || pressed))
        s |= StateBits::Hovered | StateBits::ParentHovered;
    if (widget == context->focused)
        s |= (context->pointerFlags & PointerFlags::ShowFocus) ? StateBits::FocusVisible : StateBits::Focused;
    // The chain begins with the focused widget itself, so a focusable widget gets ChildFocused for
    // its own focus as well as for that of a descendant.
    if ((widget->flags & WidgetFlags::Focusable) && (widget->flags2 & WidgetFlags2::FocusChain))
        s |= StateBits::ChildFocused;
    if (widget->flags2 & WidgetFlags2::HoverChain) {
        const QZWidget* hovered = context->hovered;
        // Ancestors follow the look of the hovered widget: if its hover is suppressed they do not
        // get ChildHovered, unless it is captured and not being dragged.
        if (hovered &&
            (!(hovered->flags & WidgetFlags::HoverSuppressed) || (hovered == context->captured && !dragged)))
            s |= StateBits::ChildHovered;
    }
    if (widget->flags2 & WidgetFlags2::PressChain) s |= StateBits::ChildPressed;
    constexpr uint32_t kWithParentBit[] = {StateBits::Focused, StateBits::Pressed, StateBits::Selected,
                                           StateBits::Active, StateBits::Hovered};
    // The parent variant of each listed bit is the next higher bit. FocusVisible is not listed and
    // brings no partner, and extra is added afterwards, so its bits bring none either.
    for (uint32_t bit : kWithParentBit) {
        if (s & bit) s |= bit << 1;
    }
    return s | extra;
}

uint32_t QZWidget::getEffectiveState(const QZWidget* widget, uint32_t extra) {
    return computeState(widget, currentUIContext(), extra);
}

// Tells whether a release still counts as a click: inside the widget it does, outside only near
// the press. Buttons other than 1 and presses that became drags do not count.
bool QZWidget::isWithinClickTolerance(int32_t button, QZWidget* widget, Point point, bool touch) {
    UIContext* context = currentUIContext();
    if (!context || !widget || (context->pointerFlags & PointerFlags::Dragged) || button != 1) return false;
    if (widget->hitTest(point, touch) != HitCode::Miss) return true;
    const int32_t tolerance96 = touch ? context->toolkit()->settings.touchTolerance : 1;
    // The tolerance grows with the DPI ratio: 4 at a ratio of 1.5 becomes 6. An offset of (4, 4)
    // then passes with 32 against 36, and (5, 4) fails with 41.
    const int64_t tolerance = widget->getDpiRatio().scale(tolerance96);
    const Point root = widget->convertToRoot(point);
    // Measured in root coordinates, so the result does not depend on the widget's own origin.
    // Widening before the subtraction keeps the difference and its square from overflowing 32
    // bits.
    const int64_t dx = int64_t(root.x) - context->pressRootPosition.x;
    const int64_t dy = int64_t(root.y) - context->pressRootPosition.y;
    return dx * dx + dy * dy <= tolerance * tolerance;
}

void QZWidget::refreshPressedState() {
    refreshForBits(this, StateBits::Pressed);
}

// The locks are counted, so they nest and setFocus works again only when the last one ends.
// Constructor and destructor each look up the current context, so a lock must end under the
// context it began in.
FocusLock::FocusLock() {
    if (UIContext* context = currentUIContext()) ++context->focusLock;
}

FocusLock::~FocusLock() {
    if (UIContext* context = currentUIContext()) --context->focusLock;
}

} // namespace qz
