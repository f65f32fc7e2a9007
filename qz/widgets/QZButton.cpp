// The push button: toggling, radio groups, the group slide, auto-repeat and the label's visibility.
#include "qz/widgets/QZButton.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/UncheckGroupSiblings.h"

namespace qz {

namespace {

// Implements a push button whose label sits in an inner box layout, together with its toggling,
// radio groups and auto-repeat. Events reach onEvent, which asks isToggleTrigger whether to toggle
// and otherwise may slide the press to another group member; changes of value go through setValue,
// which updates the state bit, the label text, the listeners and then the group, in that order.
// Auto-repeat is a delayed message that starts with the pointer capture and re-posts itself.
// Handlers may destroy a button, hence the guards around dispatches.
const uint32_t kAutoClickMessage = jx::hashId("auto_click");
constexpr uint32_t kAllGravity =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;

// Whether another toggling button of the group can keep it checked.
bool hasOtherToggleMember(QZWidget* button) {
    // Searches forward and then backward, and each loop accepts either ending: null at the edge of
    // the group or a return to the button itself.
    for (QZWidget* w = button->findNextInGroup(false, nullptr); w && w != button;
         w = w->findNextInGroup(false, nullptr)) {
        auto* other = typedCast<QZButton>(w);
        if (other && other->isToggling()) return true;
    }
    for (QZWidget* w = button->findPreviousInGroup(false); w && w != button;
         w = w->findPreviousInGroup(false)) {
        auto* other = typedCast<QZButton>(w);
        if (other && other->isToggling()) return true;
    }
    return false;
}

} // namespace

// The base class handles the child first. The rule then matters from the second child on: with an
// empty text the label goes away beside an added icon.
void QZButton::ButtonLayout::onChildAdded(QZWidget* child, uint32_t info) {
    QZBoxLayout::onChildAdded(child, info);
    if (info != 0) return;
    if (auto* button = typedCast<QZButton>(getParent())) button->updateLabelVisibility();
}

void QZButton::ButtonLayout::onChildRemoved(QZWidget* child, uint32_t info) {
    QZBoxLayout::onChildRemoved(child, info);
    if (info != 0) return;
    if (auto* button = typedCast<QZButton>(getParent())) button->updateLabelVisibility();
}

QZButton::QZButton() {
    flags |= WidgetFlags::Focusable | WidgetFlags::KeyClick | WidgetFlags::NoChildInput;
    // layout and label are members linked in by address, not heap children: the layout goes under
    // the button and the label under the layout.
    insertChildRelative(&layout, ChildRelation::Before, nullptr, 0);
    label.setGravity(kAllGravity);
    label.changeFlags(WidgetFlags::IgnoreInput, 0);
    layout.insertChildRelative(&label, ChildRelation::Before, nullptr, 0);
    label.setDefaultAlign(TextAlignValue::Center);
    layout.setOuterRect(getPaddingRect());
    layout.setGravity(kAllGravity);
    layout.setOverflowFadeout(false);
    layout.setDistribution(LayoutDistribution::Gravity);
    layout.changeFlags(WidgetFlags::IgnoreDirectInput, 0);
}

QZButton::~QZButton() {
    // Both are unlinked by hand, innermost first. Members die before the QZWidget base, and label
    // before layout, so a parent would otherwise keep a pointer to a destroyed child.
    layout.removeChild(&label, 0);
    removeChild(&layout, 0);
}

QZWidget* QZButton::getContentRoot(QZWidget*) {
    return &layout;
}

void QZButton::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    layout.setOuterRect(getPaddingRect());
}

PreferredSize QZButton::getPreferredContentSize(uint32_t) {
    return layout.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
}

int64_t QZButton::getValue() const {
    return (state & (isToggling() ? StateBits::Active : StateBits::Pressed)) ? 1 : 0;
}

void QZButton::syncToggleText() {
    // Reads getValue, so it has to run after the state bit has changed.
    const bool start = (buttonFlags & kToggleText) && getValue() != 0;
    if (start == label.getStartAtNewline()) return;
    label.setStartAtNewline(start);
    updateLabelVisibility();
}

void QZButton::setValue(int64_t v) {
    const bool on = v != 0;
    // Any nonzero value counts as on, so setValue(5) on a checked button changes nothing and sends
    // nothing.
    if (on == (getValue() != 0)) return;
    changeState(isToggling() ? StateBits::Active : StateBits::Pressed, on);
    syncToggleText();
    if (!isToggling()) return;
    // A change listener may destroy the button. The guard is tested before groupId is read, and
    // siblings are unchecked only after the listener has run.
    WidgetSafePtrT<QZWidget> guard(this);
    sendChanged(this, false);
    if (guard && on && groupId != 0) uncheckGroupSiblings(this);
}

void QZButton::setToggleMode(bool on) {
    const bool was = isToggling();
    const bool next = on || groupId != 0;
    // Must come before the flag changes, since getValue picks its bit through isToggling. A
    // grouped button toggles with or without the flag, so its state is kept. No change event is
    // sent.
    if (was != next && getValue() != 0) changeState(was ? StateBits::Active : StateBits::Pressed, false);
    setButtonFlag(kToggleMode, on);
}

void QZButton::setToggleText(bool on) {
    if (on == hasButtonFlag(kToggleText)) return;
    setButtonFlag(kToggleText, on);
    const bool start = on && getValue() != 0;
    if (start == label.getStartAtNewline()) return;
    label.setStartAtNewline(start);
    updateLabelVisibility();
}

void QZButton::setText(const jx::ImmutableString& text) {
    label.setText(text);
    updateLabelVisibility();
}

void QZButton::updateLabelVisibility() {
    // The count includes the label, so more than 1 means there is other content.
    const bool gone = !(buttonFlags & kKeepLabel) && label.getText().empty() && layout.getChildCount() > 1;
    label.setVisibility(gone ? 2 : 0);
}

bool QZButton::getTooltip(TooltipInfo* out) const {
    if (QZWidget::getTooltip(out)) return true;
    if (!(buttonFlags & kOverflowTooltip)) return false;
    const LabelText& text = label.getLabelText();
    // Text exactly as wide as the label counts as fitting. A gone label skips the width test, so
    // its text is still offered.
    if (!label.isGone() && text.width() <= label.getPaddingRect().w) return false;
    if (out) out->text = label.getText();
    return true;
}

bool QZButton::isToggleTrigger(const WidgetEvent& event) const {
    const bool onDown = (buttonFlags & kToggleOnDown) != 0;
    const uint32_t pointerType = onDown ? EventType::MouseDown : EventType::Click;
    if (event.type == pointerType && event.target == this && event.button == 1) return true;
    // The keyboard's route: a click while the button has focus, nothing holds the capture and no
    // touch is held. It applies in toggle-on-down mode too.
    if (event.type == EventType::Click && getFocusedWidget() == this && !getCapturedWidget() &&
        !(flags & WidgetFlags::TouchHeld))
        return true;
    return onDown && event.type == EventType::TouchDown && event.target == this && isNonPrimaryTouch(event);
}

bool QZButton::onEvent(const WidgetEvent& event) {
    if (isToggling() && isToggleTrigger(event)) {
        WidgetSafePtrT<QZWidget> guard(this);
        const bool on = getValue() != 0;
        // With kClickOnOnly a checked button ignores the request, yet the event is still consumed
        // below.
        if (!((buttonFlags & kClickOnOnly) && on)) {
            if (groupId != 0 && on) {
                // A checked radio button stays checked while its group has another member.
                if (!hasOtherToggleMember(this)) setValue(0);
            } else {
                setValue(on ? 0 : 1);
            }
        }
        return true;
    }
    if (event.type == EventType::MouseMove && event.target == this && getCapturedWidget() == this &&
        !(buttonFlags & kNoGroupSlide)) {
        if (slideGroup(event)) return true;
        if (groupId != 0) return true;
    }
    return (buttonFlags & kConsumeMove) &&
           (event.type == EventType::MouseMove || event.type == EventType::TouchMove);
}

bool QZButton::slideGroup(const WidgetEvent& event) {
    auto* other = typedCast<QZButton>(getHoveredWidget());
    if (!other || other == this || getCapturedWidget() != this || groupId == 0 || !isSameGroup(other))
        return false;
    // Goes through root coordinates: for two buttons side by side, each 100 wide, x 120 in the
    // first becomes 20 in the second.
    const jx::Vec2T<int32_t> local = other->convertFromRoot(convertToRoot({event.x, event.y}));
    const bool dragged = isPointerDragged();
    // Held true just for the handover of the capture, then put back to what it was.
    setPointerDragged(true);
    setCapturedWidget(other, 1, false);
    setPointerDragged(dragged);
    WidgetSafePtrT<QZWidget> guard(other);
    WidgetEvent moved = event;
    moved.x = local.x;
    moved.y = local.y;
    dispatchEvent(other, moved);
    if (guard && (buttonFlags & kToggleOnDown)) other->setValue(1);
    return true;
}

void QZButton::onCaptureChanged(bool captured) {
    // Removing the pending message first keeps one repeat chain at a time and ends it when the
    // capture is lost.
    deleteMessage(kAutoClickMessage);
    if (captured && (buttonFlags & kAutoRepeat))
        postMessageDelayed(kAutoClickMessage, nullptr, currentDefaults().buttonDurations[0]);
}

void QZButton::onMessageReceived(Message& message) {
    if (message.id != kAutoClickMessage) return;
    WidgetSafePtrT<QZWidget> guard(this);
    QZWidget* captured = getCapturedWidget();
    if (!isPointerDragged() && captured) {
        const jx::Vec2T<int32_t> pointer = captured->convertFromRoot(currentUIContext()->pointerRootPosition);
        if (hitTest(pointer, false) != HitCode::Miss) {
            WidgetEvent click(EventType::Click);
            click.x = pointer.x;
            click.y = pointer.y;
            click.count = 1;
            // Button 0 fails the pointer test in isToggleTrigger, and the held capture fails the
            // focus test, so a repeated click does not flip a toggling button.
            click.button = 0;
            click.inProgress = 1;
            dispatchEvent(captured, click);
            if (!guard) return;
        }
    }
    // Posted even when no click was sent, so repeating resumes once the pointer comes back over
    // the button.
    postMessageDelayed(kAutoClickMessage, nullptr, currentDefaults().buttonDurations[1]);
}

} // namespace qz
