// The input entry points: platform and scripted input enters a widget tree here, keeps the UI context's
// pointer, key and touch bookkeeping, and becomes events, clicks, long clicks, key clicks and drag scrolls.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <cstdlib>

namespace qz {

namespace {

using Point = jx::Vec2T<int32_t>;

// The input router's ctrl-and-shift flag: pointer input with both held, which audio controls take as
// a press of the primary button.
uint8_t bothModifiers(uint32_t modifiers) {
    constexpr uint32_t both = KeyModifier::Ctrl | KeyModifier::Shift;
    // Comparing against the whole mask means one modifier alone yields 0; only Ctrl and Shift
    // together yield 1.
    return (modifiers & both) == both ? 1 : 0;
}

// A range test: it relies on the touch event types being contiguous in EventType, with TouchDown
// lowest and TouchCancel highest.
bool isTouchEvent(const WidgetEvent& event) {
    return event.type >= EventType::TouchDown && event.type <= EventType::TouchCancel;
}

bool isKeyClickCode(int32_t code) {
    return code == int32_t(KeyCode::Enter) || code == int32_t(KeyCode::Space) ||
           code == int32_t(KeyCode::GamepadA);
}

// Guards the indexing of the per-key target table, so codes outside 0 to kKeyCodeCount - 1 are
// dispatched but not remembered.
bool isKeyCode(int32_t code) {
    return code >= 0 && code < kKeyCodeCount;
}

// The nearest kinetic-scroll state of the widget or an ancestor.
KineticScrollState* nearestScroller(UIContext* context, QZWidget* widget, uint16_t* slotOut = nullptr) {
    // The walk starts at the widget itself, so its own state wins over an ancestor's. The slot
    // number is written only on success; on failure the caller's value stays as it was.
    for (QZWidget* w = widget; w; w = w->getParent()) {
        const uint16_t slot = context->kineticScroll.find(w);
        if (slot == KineticScrollPool::kNone) continue;
        if (slotOut) *slotOut = slot;
        return context->kineticScroll.get(slot);
    }
    return nullptr;
}

// Records peaks, not the current distance, so moving back toward the press point does not lower
// the travel. The axes peak separately: from the press to (30, 0) and then (0, 40), the travel is
// (30, 40) while the squared travel is 1600, the longest single distance.
void updateTravel(UIContext* context, Point root) {
    const int64_t dx = int64_t(root.x) - context->pressRootPosition.x;
    const int64_t dy = int64_t(root.y) - context->pressRootPosition.y;
    context->pointerTravel.x =
        static_cast<int32_t>(std::max<int64_t>(context->pointerTravel.x, std::llabs(dx)));
    context->pointerTravel.y =
        static_cast<int32_t>(std::max<int64_t>(context->pointerTravel.y, std::llabs(dy)));
    context->pointerTravelSquared = std::max(context->pointerTravelSquared, dx * dx + dy * dy);
}

// A secondary touch clicks when it lifts on its widget or near where it went down.
bool touchWithinTolerance(QZWidget* widget, const TouchSlot& slot, Point local, Point root) {
    // A hit on the widget is enough, however far the finger has moved; the distance test matters
    // only for a lift outside it.
    if (widget->hitTest(local, true) != HitCode::Miss) return true;
    const int64_t tolerance = widget->getDpiRatio().scale(toolkitContext()->settings.touchTolerance);
    const int64_t dx = int64_t(root.x) - slot.pressRootPoint.x;
    const int64_t dy = int64_t(root.y) - slot.pressRootPoint.y;
    // Compares squares, limit included: with a scaled tolerance of 10, a lift 6 across and 8 down
    // gives 100 <= 100 and still counts.
    return dx * dx + dy * dy <= tolerance * tolerance;
}

// Builds and sends a plain positional event for clicks that do not come from invokePointerUp: key
// clicks and secondary touches.
bool dispatchAt(QZWidget* widget, uint32_t type, Point at, uint32_t modifiers) {
    WidgetEvent event(type);
    event.x = at.x;
    event.y = at.y;
    event.modifiers = modifiers;
    return dispatchEvent(widget, event);
}

} // namespace

// --- Keys.

bool QZWidget::invokeKey(QZWidget* target, int32_t keyCode, uint8_t flag, uint32_t modifiers, bool down,
                         int32_t value1, int32_t value2, int32_t value3) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    // The focused widget takes the key; the caller's target is used only when nothing has focus.
    QZWidget* w = context->focused ? context->focused : target;
    bool consumed = false;
    // A key acts as a click only while no pointer capture is held and no modifier or flag is
    // given. Any other key skips this block and is sent as a plain key event below.
    if (w && !context->captured && modifiers == 0 && flag == 0 && isKeyClickCode(keyCode) &&
        (w->flags & WidgetFlags::KeyClick) && !w->isDisabledInTree() && !w->isDying()) {
        bool pressedByKey = false;
        if (!down) {
            context->keyClickState |= KeyClickState::Released;
            // Read before the flag is cleared below, because the click at the end of this block
            // depends on the widget having been pressed by a key.
            pressedByKey = (w->flags & WidgetFlags::PressedByKey) != 0;
        } else {
            // A Dragged flag left by an earlier pointer drag would suppress the click on release,
            // so each key down clears it. If the flag is set again before the key comes up, the
            // click is dropped.
            context->pointerFlags &= ~PointerFlags::Dragged;
            // Released marks that the last key click ended, so this down starts a new one and
            // samples whether the widget was already pressed. Auto-repeated downs arrive without a
            // release between them and keep the first sample; otherwise they would see the key's
            // own press and take it for someone else's.
            if (context->keyClickState & KeyClickState::Released) {
                context->keyClickState = (w->state & StateBits::Pressed) ? KeyClickState::AlreadyPressed : 0;
            }
        }
        WidgetSafePtrT<QZWidget> guard(w);
        // When the widget was already pressed by other means, neither the down nor the up touches
        // its state, so the key does not end a press it did not start.
        if (!(context->keyClickState & KeyClickState::AlreadyPressed)) {
            constexpr uint32_t kBits = StateBits::Pressed | StateBits::Hovered;
            w->flags =
                down ? (w->flags | WidgetFlags::PressedByKey) : (w->flags & ~WidgetFlags::PressedByKey);
            w->setState(down ? (w->state | kBits) : (w->state & ~kBits));
        }
        // The guard is tested because setState can run code that destroys the widget. The click
        // lands at the centre: an 80 by 30 widget gets (40, 15).
        if (guard && !down && pressedByKey && !(context->pointerFlags & PointerFlags::Dragged))
            dispatchAt(w, EventType::Click, {w->rect.w / 2, w->rect.h / 2}, 0);
        // The state change or the click may have moved focus, so the key event that follows goes
        // to whichever widget has focus now.
        w = context->focused ? context->focused : target;
        // Set even when no click was sent, which keeps a click key from falling through to focus
        // navigation.
        consumed = true;
    }
    // Remembers who was about to receive the down, so that KeyPressed is sent only when the up
    // reaches the same widget.
    if (down && flag == 0 && isKeyCode(keyCode)) context->keyTargets[keyCode].set(w);
    if (w) {
        WidgetSafePtrT<QZWidget> guard(w);
        WidgetEvent event(down ? EventType::KeyDown : EventType::KeyUp);
        event.specialKey = static_cast<uint32_t>(keyCode);
        event.modifiers = modifiers;
        event.keyFlags = flag;
        event.keyValues[0] = value1;
        event.keyValues[1] = value2;
        event.keyValue3 = value3;
        event.count = 1;
        consumed = dispatchEvent(w, event) || consumed;
        if (!down && flag == 0 && isKeyCode(keyCode)) {
            // The guard covers a widget destroyed by its KeyUp handler, and the comparison covers
            // focus that moved between down and up. In both cases there is no KeyPressed, but the
            // entry is still cleared.
            if (guard && context->keyTargets[keyCode].get() == w) {
                WidgetEvent pressed(event);
                pressed.type = EventType::KeyPressed;
                consumed = dispatchEvent(w, pressed) || consumed;
            }
            context->keyTargets[keyCode].reset();
        }
    } else if (!down && flag == 0 && isKeyCode(keyCode)) {
        // With no widget to take the up, the entry is still cleared, so it cannot pair with a
        // later release of the same key.
        context->keyTargets[keyCode].reset();
    }
    // Only an unconsumed key down may move focus. A release returns here, so one keystroke does
    // not navigate twice.
    if (consumed || !down) return consumed;
    const bool moved = moveFocusByKey(w ? w : target, keyCode, modifiers);
    if (moved) setShowFocus(true);
    return moved;
}

// Characters skip the click and navigation logic. A missing context is tolerated: the event then
// goes to the caller's target.
bool QZWidget::invokeChar(QZWidget* target, int32_t character, uint8_t flag, uint32_t modifiers) {
    UIContext* context = currentUIContext();
    QZWidget* w = context && context->focused ? context->focused : target;
    if (!w) return false;
    WidgetEvent event(EventType::KeyChar);
    event.keyValues[0] = character;
    event.keyFlags = flag;
    event.modifiers = modifiers;
    return dispatchEvent(w, event);
}

// Gives code that already holds a KeyDown event the same fallback invokeKey uses, starting from
// the event's target instead of the focused widget.
bool QZWidget::keyDownToFocusNavigation(const WidgetEvent& event) {
    if (event.type != EventType::KeyDown) return false;
    const bool moved = moveFocusByKey(event.target, static_cast<int32_t>(event.specialKey), event.modifiers);
    if (moved) setShowFocus(true);
    return moved;
}

// --- Pointer.

bool QZWidget::dispatchPointerAt(Point rootPoint, int32_t button, int32_t count, uint32_t modifiers,
                                 bool touch) {
    return dispatchPointerDown(rootPoint, findChildAt(rootPoint, true, nullptr), button, count, modifiers,
                               touch);
}

// The order matters: capture and hover first, then the scroller, focus and activation, then the
// press bookkeeping, and last the MouseDown event. Each step can run handlers that drop the
// capture, so it is read again after them.
bool QZWidget::dispatchPointerDown(Point point, QZWidget* under, int32_t button, int32_t count,
                                   uint32_t modifiers, bool touch) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    WidgetSafePtrT<QZWidget> activating;
    // Only the first press takes capture. Another button pressed meanwhile goes to the same
    // captured widget, without new hover, long-click or activation work, but it does restart the
    // press position and travel.
    if (!context->captured) {
        setCapturedWidget(under, button, touch);
        setHoveredWidget(under, touch ? 1 : 0);
        if (context->captured != context->focused) setShowFocus(false);
        // Long clicks are timed for touch presses only.
        if (touch && context->captured) context->longClickTimer.start(context->captured, touch);
        if (context->captured && !(context->captured->getFlags() & WidgetFlags::NoActivateOnPress)) {
            // Picks the nearest activating widget that accepts activation, the captured widget
            // included. The safe pointer is needed because focus changes happen before it is used.
            for (QZWidget* w = context->captured; w; w = w->getParent()) {
                auto* candidate = typedCast<QZBaseActivatingWidget>(w);
                if (candidate && candidate->acceptsActivation()) {
                    activating.set(candidate);
                    break;
                }
            }
        }
    }
    if (!context->captured) return false;
    uint16_t slot = KineticScrollPool::kNone;
    if (KineticScrollState* scroller = nearestScroller(context, context->captured, &slot)) {
        // Pressing on moving content stops it. The slot goes back to the pool only if settling
        // left the scroller idle, and the pointer is not used after that.
        if (scroller->mode != KineticScrollState::Idle) scroller->settle();
        if (scroller->mode == KineticScrollState::Idle) context->kineticScroll.release(slot);
    }
    // A positive focusLock keeps a press from moving focus; the press itself continues.
    if (context->focusLock <= 0 && context->captured)
        focusFirstInChain(context->captured, FocusReason::Pointer);
    if (activating && context->captured)
        QZBaseActivatingWidget::activate(static_cast<QZBaseActivatingWidget*>(activating.get()),
                                         ActivateFlags::RestoreFocus, FocusReason::Pointer);
    QZWidget* captured = context->captured;
    if (!captured) return false;
    const Point local = convertToWidget(this, point, captured);
    const Point root = convertToRoot(point);
    // All positions and the travel restart here, before the dispatch, so handlers see this press
    // and the next move measures its distance from it.
    context->pressRootPosition = context->pointerRootPosition = context->previousRootPosition = root;
    context->pressPosition = context->pointerPosition = local;
    context->pointerTravel = {};
    context->pointerTravelSquared = 0;
    WidgetEvent event(EventType::MouseDown);
    event.x = local.x;
    event.y = local.y;
    // While the Dragged flag is set the press reports a count of 1, so it does not extend a double
    // click.
    event.count = (context->pointerFlags & PointerFlags::Dragged) ? 1 : count;
    event.button = button;
    event.modifiers = modifiers;
    event.source = touch ? 1 : 0;
    event.ctrlShift = bothModifiers(modifiers);
    return dispatchEvent(captured, event);
}

bool QZWidget::invokePointerMove(Point point, uint32_t modifiers, bool touch) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    // Taken before the hover update so that the code below can tell whether this move changed the
    // target.
    QZWidget* before = getPointerTarget();
    if (!context->toolkit()->platform.hoverUpdatesOff)
        setHoveredWidget(findWidgetUnderPoint(point, nullptr), touch ? 1 : 0);
    QZWidget* target = getPointerTarget();
    if (!target) return false;
    const Point local = convertToWidget(this, point, target);
    const Point root = convertToRoot(point);
    context->pointerPosition = local;
    context->pointerRootPosition = root;
    updateTravel(context, root);
    WidgetEvent event(EventType::MouseMove);
    event.x = local.x;
    event.y = local.y;
    event.modifiers = modifiers;
    event.source = touch ? 1 : 0;
    event.ctrlShift = bothModifiers(modifiers);
    // During a capture the button and source describe the press that took it, not this call's
    // touch argument.
    if (context->captured) {
        event.button = context->captureButton;
        event.source = (context->pointerFlags & PointerFlags::TouchCapture) ? 1 : 0;
    }
    const Point movement{root.x - context->previousRootPosition.x, root.y - context->previousRootPosition.y};
    // The movement is reported only to a widget that was already the target; one just entered
    // should not treat the pointer's arrival as a drag.
    if (target == before) {
        event.extra[0] = movement.x;
        event.extra[1] = movement.y;
    }
    const bool consumed = dispatchEvent(target, event);
    context->previousRootPosition = root;
    // Touch moves stop here because invokeTouchMove calls dragScroll itself with the slot's own
    // movement; carrying on would scroll twice for one finger.
    if (consumed || touch) return consumed;
    if (context->toolkit()->settings.mouseDragScroll && context->captured)
        return dragScroll(context->captured, movement, context->pointerTravel, false);
    return false;
}

// Sends MouseUp, then Click where it applies, and gives up the capture last, so both handlers
// still see the widget as captured.
bool QZWidget::invokePointerUp(Point point, int32_t button, uint32_t modifiers, bool touch) {
    UIContext* context = currentUIContext();
    if (!context || !context->captured) return false;
    QZWidget* captured = context->captured;
    WidgetSafePtrT<QZWidget> guard(captured);
    const Point local = convertToWidget(this, point, captured);
    WidgetEvent up(EventType::MouseUp);
    up.x = local.x;
    up.y = local.y;
    up.button = button;
    up.modifiers = modifiers;
    up.source = touch ? 1 : 0;
    up.ctrlShift = bothModifiers(modifiers);
    dispatchEvent(captured, up);
    // The MouseUp handler may destroy the widget. There is then nothing to click or release, and
    // the event counts as handled.
    if (!guard) return true;
    // Only button 1 clicks, and not after a drag or once a long click was consumed, since both set
    // the Dragged flag.
    if (!(context->pointerFlags & PointerFlags::Dragged) && button == 1 &&
        isWithinClickTolerance(button, captured, local, touch)) {
        WidgetEvent click(EventType::Click);
        click.x = local.x;
        click.y = local.y;
        click.button = button;
        click.modifiers = modifiers;
        click.source = touch ? 1 : 0;
        click.ctrlShift = bothModifiers(modifiers);
        dispatchEvent(captured, click);
    }
    if (guard) releaseCapture(captured);
    return true;
}

bool QZWidget::invokeWheel(Point point, float dx, float dy, uint32_t modifiers) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    context->wheelAccumulated.x += dx;
    context->wheelAccumulated.y += dy;
    context->lastWheelPoint = point;
    // Refreshes hover at the wheel point first, since content may have moved under a pointer that
    // has not.
    setHoveredWidget(getRoot()->findChildAt(convertToRoot(point), true, nullptr), 1);
    QZWidget* target = getPointerTarget();
    if (!target) return false;
    const Point local = convertToWidget(this, point, target);
    context->pointerPosition = local;
    context->pointerRootPosition = convertToRoot(point);
    WidgetEvent event(EventType::Wheel);
    event.x = local.x;
    event.y = local.y;
    event.deltaX = dx;
    event.deltaY = dy;
    event.modifiers = modifiers;
    event.source = 1;
    return dispatchEvent(target, event);
}

// Ends the long-click wait. The widget must still hold the capture, the press must not have become
// a drag, and the last pointer position must still hit the widget; otherwise nothing is sent.
void QZWidget::fireLongClick(QZWidget* widget, bool touch) {
    UIContext* context = currentUIContext();
    if (!context) return;
    context->longClickTimer.cancel();
    if (!widget || widget != context->captured || (context->pointerFlags & PointerFlags::Dragged)) return;
    if (widget->hitTest(context->pointerPosition, touch) == HitCode::Miss) return;
    WidgetSafePtrT<QZWidget> guard(widget);
    WidgetEvent event(EventType::LongClick);
    event.x = context->pointerPosition.x;
    event.y = context->pointerPosition.y;
    event.source = touch ? 1 : 0;
    bool consumed = dispatchEvent(widget, event);
    // ContextMenu is the fallback, sent only when LongClick was not consumed and the widget
    // survived it.
    if (!consumed && guard) {
        event.type = EventType::ContextMenu;
        consumed = dispatchEvent(widget, event);
    }
    // Marks the press as used up, so that invokePointerUp sends no Click when the finger lifts.
    if (consumed) setPointerDragged(true);
}

namespace {

// Starts or continues the kinetic drag of the nearest scrollable widget from `widget` up once the travel
// reaches `threshold` (device pixels). A pointer drag eases its first step by the travel that reached the
// threshold, so the content does not jump by it.
bool driveKineticDrag(UIContext* context, QZWidget* widget, Point delta, Point travel, int32_t threshold,
                      bool easeFirstStep) {
    WidgetSafePtrT<QZWidget> guard(widget);
    // The flag on the widget records that its drag has started; from then on the threshold no
    // longer applies.
    const bool dragging = (widget->getFlags() & WidgetFlags::KineticDrag) != 0;
    const bool reachedX = std::abs(travel.x) >= threshold;
    const bool reachedY = std::abs(travel.y) >= threshold;
    if (!dragging && !reachedX && !reachedY) return false;
    // Past the threshold but without movement, the drag is reported as handled and no scroller is
    // touched.
    if (delta.x == 0 && delta.y == 0) return true;
    context->longClickTimer.cancel();

    // Content scrolls against the pointer's direction. INT32_MIN has no positive counterpart, so
    // it is clamped to INT32_MAX.
    auto negated = [](int32_t d) { return d == INT32_MIN ? INT32_MAX : -d; };
    Point step{negated(delta.x), negated(delta.y)};
    KineticScrollState* scroller = nullptr;
    if (dragging) {
        scroller = nearestScroller(context, widget);
    } else {
        QZWidget* scrolling = nullptr;
        for (QZWidget* w = widget; w && !scrolling; w = w->getParent()) {
            const ScrollInfo info = w->getScrollInfo();
            if (!info.canScrollX() && !info.canScrollY()) continue;
            // An ancestor qualifies only if its scroll owner is the pressed widget or contains it,
            // so pressing a part outside the scrolled content does not scroll it.
            if (w != widget && !isSelfOrAncestor(w->getScrollOwner(), widget)) continue;
            scrolling = w;
        }
        if (!scrolling) return false;
        const ScrollInfo info = scrolling->getScrollInfo();
        // The first step moves only along axes that reached the threshold. If the pressed widget
        // is itself the scroller, the axis must be scrollable too.
        const bool axisX = reachedX && (scrolling != widget || info.canScrollX());
        const bool axisY = reachedY && (scrolling != widget || info.canScrollY());
        // Shortens the first step by up to threshold - 1. With a threshold of 5, a movement of 20
        // gives 4 - 20 = -16 and one of -20 gives 16, while a movement of 3 still yields -1. Later
        // steps use the full movement.
        auto firstStep = [threshold, easeFirstStep](bool counts, int32_t d) {
            if (!counts) return 0;
            int64_t reduction = 0;
            if (easeFirstStep && threshold > 1)
                reduction = std::min<int64_t>(std::llabs(d) - 1, int64_t(threshold) - 1) * (d < 0 ? -1 : 1);
            return static_cast<int32_t>(std::clamp<int64_t>(reduction - d, INT32_MIN, INT32_MAX));
        };
        step = {firstStep(axisX, delta.x), firstStep(axisY, delta.y)};
        scroller = context->kineticScroll.acquire(scrolling);
    }
    // The drag is marked as started only after the scroller accepts a step and the widget outlives
    // it. Setting the pointer's Dragged flag also suppresses the click on release.
    if (scroller && scroller->onDrag(step) && guard) {
        widget->changeFlags(WidgetFlags::KineticDrag, 0);
        QZWidget::setPointerDragged(true);
        return true;
    }
    // A running drag stays handled even when the scroller refuses a step, so the movement is not
    // offered elsewhere midway.
    return guard && (widget->getFlags() & WidgetFlags::KineticDrag);
}

} // namespace

bool QZWidget::dragScroll(QZWidget* widget, Point delta, Point travel, bool touch) {
    UIContext* context = currentUIContext();
    if (!context || !widget) return false;
    const UIDefaults& defaults = context->defaults();
    // The configured distance is in 96 DPI units and is scaled to the widget: 4 becomes 8 when the
    // ratio's target is 192. The one distance chosen here serves both axes.
    const int32_t threshold =
        (touch ? defaults.dragDistanceY : defaults.dragDistanceX) * widget->getDpiRatio().to / 96;
    return driveKineticDrag(context, widget, delta, travel, threshold, true);
}

// The caller supplies the threshold in 96 DPI units, and the first step is not shortened, so the
// content moves by the whole delta.
bool QZWidget::kineticDragBy(QZWidget* widget, Point delta, Point travel, int32_t threshold) {
    UIContext* context = currentUIContext();
    if (!context || !widget) return false;
    return driveKineticDrag(context, widget, delta, travel, threshold * widget->getDpiRatio().to / 96, false);
}

// Shows a press without taking capture, as a secondary touch needs. The transition is styled from
// the state without Pressed to the state with it; the state bits are not written here.
void QZWidget::notifyPressed(QZWidget* widget) {
    if (!widget) return;
    if (widget->flags & WidgetFlags::StateTransitions)
        widget->updateStyleForState(widget->state & ~StateBits::Pressed, widget->state | StateBits::Pressed,
                                    true);
    widget->refreshPressedState();
}

// Does nothing unless the widget holds the capture, so a late release cannot take it from another
// widget.
void QZWidget::releaseCapture(QZWidget* widget) {
    if (widget && widget == getCapturedWidget()) setCapturedWidget(nullptr, 1, false);
}

// Leaves a capture held in another widget tree alone.
void QZWidget::releaseCaptureInRoot() {
    QZWidget* captured = getCapturedWidget();
    if (captured && captured->getRoot() == getRoot()) setCapturedWidget(nullptr, 1, false);
}

bool QZWidget::isPointerCapturedBy(const QZWidget* widget, const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    // Each touch belongs to the widget in its slot, so a secondary finger counts as captured there
    // even though context->captured names another widget.
    if (isTouchEvent(event)) {
        const TouchSlot* slot = context->touchSlots.get(static_cast<uint16_t>(event.touchId));
        return slot && slot->widget == widget;
    }
    return widget && widget == context->captured;
}

bool QZWidget::isNonPrimaryTouch(const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    if (!context || !isTouchEvent(event)) return false;
    const uint16_t slot = static_cast<uint16_t>(event.touchId);
    // A touch whose slot is no longer live also counts as non-primary. Events that are not touches
    // have already returned false.
    return !context->touchSlots.isLive(slot) || slot != context->touchSlots.primarySlot();
}

void QZWidget::resetPointerDelta(const WidgetEvent& event) {
    UIContext* context = currentUIContext();
    if (!context) return;
    if (isTouchEvent(event)) {
        if (TouchSlot* slot = context->touchSlots.get(static_cast<uint16_t>(event.touchId))) {
            // Restarts only the step origin; the slot's peak deltas and press point stay, so the
            // drag threshold and click tolerance still see the whole gesture.
            slot->startRootPoint = slot->currentRootPoint;
            return;
        }
    }
    context->previousRootPosition = context->pointerRootPosition;
    context->pointerTravel = {};
    context->pointerTravelSquared = 0;
}

// --- Touch.

bool QZWidget::invokeTouchDown(Point point, uint64_t id, uint32_t modifiers) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    TouchSlotTable& slots = context->touchSlots;
    // The same id still being live means its end never arrived. Cancelling first keeps one slot
    // per id.
    if (slots.find(id) != TouchSlotTable::kNone) invokeTouchCancel(id);
    const Point root = convertToRoot(point);
    QZWidget* under = getRoot()->findChildAt(root, true, nullptr);
    if (!under) return false;
    const uint16_t handle = slots.acquire(id, under);
    if (handle == TouchSlotTable::kNone) return false;
    const int32_t taps = slots.countClick(root, under);
    KineticScrollState* scroller = nearestScroller(context, under);
    // Sampled before the press is dispatched, because dispatchPointerDown settles the scroller and
    // may release its slot. The pointer is not used after that; the state is looked up again
    // below.
    const bool scrolling = scroller && scroller->mode != KineticScrollState::Idle;
    const bool flinging = scroller && scroller->mode == KineticScrollState::Flinging;
    bool consumed = false;
    // Only the primary touch takes the pointer path with capture, focus and long click; other
    // fingers just show their widget as pressed.
    if (handle == slots.primarySlot()) {
        consumed = dispatchPointerDown(point, under, 1, taps, modifiers, true);
    } else {
        notifyPressed(under);
    }
    // Press handlers can release the slot or destroy its widget, so both are checked again before
    // use.
    TouchSlot* slot = slots.get(handle);
    if (!slot || !slot->widget) return consumed;
    QZWidget* widget = slot->widget;
    const Point local = convertToWidget(this, point, widget);
    slot->maxDeltaX = slot->maxDeltaY = 0;
    slot->startPoint = slot->currentPoint = local;
    slot->startRootPoint = slot->currentRootPoint = slot->pressRootPoint = root;
    if (scrolling) {
        if (KineticScrollState* s = nearestScroller(context, widget)) context->kineticScroll.releaseState(s);
        // A touch that caught a fling counts as a drag, so lifting the finger does not click what
        // lay under it.
        if (flinging) setPointerDragged(true);
    }
    WidgetEvent event(EventType::TouchDown);
    event.x = local.x;
    event.y = local.y;
    event.count = taps;
    event.modifiers = modifiers;
    // Events carry the slot handle, not the platform's id; isPointerCapturedBy and the other touch
    // queries look the slot up with it.
    event.touchId = handle;
    return dispatchEvent(widget, event) || consumed;
}

bool QZWidget::invokeTouchMove(Point point, uint64_t id, uint32_t modifiers) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    TouchSlotTable& slots = context->touchSlots;
    const uint16_t handle = slots.find(id);
    if (handle == TouchSlotTable::kNone) return false;
    bool consumed = false;
    if (handle == slots.primarySlot()) consumed = invokePointerMove(point, modifiers, true);
    TouchSlot* slot = slots.get(handle);
    if (!slot || !slot->widget) return consumed;
    QZWidget* widget = slot->widget;
    const Point local = convertToWidget(this, point, widget);
    const Point root = convertToRoot(point);
    slot->currentPoint = local;
    slot->currentRootPoint = root;
    // Peaks are measured from the press point while the movement below is per step. A touch
    // pressed at x 100 that goes to 110 and then 104 reports movements of 10 and -6, with
    // maxDeltaX at 10.
    slot->maxDeltaX = std::max(slot->maxDeltaX, std::abs(root.x - slot->pressRootPoint.x));
    slot->maxDeltaY = std::max(slot->maxDeltaY, std::abs(root.y - slot->pressRootPoint.y));
    const Point movement{root.x - slot->startRootPoint.x, root.y - slot->startRootPoint.y};
    WidgetEvent event(EventType::TouchMove);
    event.x = local.x;
    event.y = local.y;
    event.extra[0] = movement.x;
    event.extra[1] = movement.y;
    event.modifiers = modifiers;
    event.touchId = handle;
    const bool moveConsumed = dispatchEvent(widget, event);
    // Handlers may have ended this touch, for instance by cancelling it, so the slot is fetched
    // again; if it is gone, the move counts as handled.
    slot = slots.get(handle);
    if (!slot) return true;
    slot->startRootPoint = root;
    if (!moveConsumed && slot->widget && (movement.x != 0 || movement.y != 0)) {
        if (dragScroll(slot->widget, movement, {slot->maxDeltaX, slot->maxDeltaY}, true)) {
            // A drag that started here keeps invokeTouchUp from clicking with a secondary touch.
            if (TouchSlot* s = slots.get(handle)) s->dragStarted = true;
        }
    }
    return consumed || moveConsumed;
}

bool QZWidget::invokeTouchUp(Point point, uint64_t id, uint32_t modifiers) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    TouchSlotTable& slots = context->touchSlots;
    const uint16_t handle = slots.find(id);
    if (handle == TouchSlotTable::kNone) return false;
    const bool primary = handle == slots.primarySlot();
    bool consumed = false;
    if (TouchSlot* slot = slots.get(handle); slot->widget) {
        QZWidget* widget = slot->widget;
        WidgetSafePtrT<QZWidget> guard(widget);
        const Point local = convertToWidget(this, point, widget);
        const Point root = convertToRoot(point);
        WidgetEvent event(EventType::TouchUp);
        event.x = local.x;
        event.y = local.y;
        event.modifiers = modifiers;
        event.touchId = handle;
        consumed = dispatchEvent(widget, event);
        if (!guard) return true;
        slot = slots.get(handle);
        // The primary touch gets its click from invokePointerUp below, so only other touches click
        // here; without the test one tap would click twice.
        if (!primary && slot && !slot->dragStarted && touchWithinTolerance(widget, *slot, local, root))
            consumed = dispatchAt(widget, EventType::Click, local, modifiers) || consumed;
    }
    if (primary) consumed = invokePointerUp(point, 1, modifiers, true) || consumed;
    // The slot is released after the click, so handlers of TouchUp and Click can still query the
    // touch by its handle.
    slots.release(handle);
    return consumed;
}

bool QZWidget::invokeTouchCancel(uint64_t id) {
    UIContext* context = currentUIContext();
    if (!context) return false;
    TouchSlotTable& slots = context->touchSlots;
    const uint16_t handle = slots.find(id);
    if (handle == TouchSlotTable::kNone) return false;
    // Drops the capture directly, without MouseUp or Click, because a cancelled touch must not
    // activate anything.
    if (handle == slots.primarySlot()) releaseCaptureInRoot();
    if (TouchSlot* slot = slots.get(handle); slot && slot->widget) {
        WidgetEvent event(EventType::TouchCancel);
        event.touchId = handle;
        dispatchEvent(slot->widget, event);
    }
    slots.release(handle);
    return true;
}

} // namespace qz
