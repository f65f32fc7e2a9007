// The spin box: construction of its parts, stepping in 64 bits, typed text, keys and button layouts.
#include "qz/widgets/QZSpinBox.h"

#include "jx/Hash.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/ChangedEvent.h"

#include <cstdio>
#include <limits>

namespace qz {

namespace {

// Builds an integer editor from a box layout that holds a number field and two buttons. Button
// clicks, arrow keys, typed text and new limits all end in changeValue, which clamps, stores,
// rewrites the field if asked and reports the change. Keyboard focus moves between the spin box
// and its field by switching the field's Focusable flag. A new axis or button layout goes through
// arrangeChildren, which empties the layout and fills it again in the required order.
constexpr uint32_t kGravityAll = 15;
constexpr uint32_t kLeft = 1, kRight = 2, kTop = 4, kBottom = 8;
constexpr int32_t kCrossAvailable = 2;
constexpr int32_t kAlignCenter = 2;
constexpr int32_t kReasonKeepsFocusable = 1;
constexpr uint32_t kKeyUpAlt = 103, kKeyDownAlt = 104, kKeyLeftAlt = 105, kKeyRightAlt = 106;

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
// Comparing directly avoids the locale and accepts negative chars, which std::isspace does not.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

// The field is normally not focusable, so the flag is set before the focus is requested. The base
// class handles the press last, with the focus already requested.
bool QZSpinBoxEdit::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::MouseDown && event.button == 1 && getCapturedWidget() == this) {
        flags |= WidgetFlags::Focusable;
        setFocus(this, FocusReason::Pointer, false);
    }
    return QZEditField::onEvent(event);
}

void QZSpinBoxEdit::onFocusChanged(bool focused, int32_t reason) {
    QZEditField::onFocusChanged(focused, reason);
    // After this, Tab or similar cannot land in the field until a click or Enter sets the flag
    // again.
    if (!focused && reason != kReasonKeepsFocusable) flags &= ~WidgetFlags::Focusable;
}

QZSpinBox::QZSpinBox() : layout(0) {
    insertChildRelative(&layout, ChildRelation::Before, nullptr, 0);
    layout.setRect(getPaddingRect());
    layout.setGravity(kGravityAll);
    layout.setCrossAxisSize(kCrossAvailable);
    layout.setDistribution(LayoutDistribution::Gravity);
    layout.setSpacing(0);
    dec.insertChildRelative(&decIcon, ChildRelation::Before, nullptr, 0);
    inc.insertChildRelative(&incIcon, ChildRelation::Before, nullptr, 0);
    // Unfocusable buttons leave the keyboard focus with the spin box when they are pressed.
    for (QZButton* b : {&dec, &inc}) {
        b->changeFlags(0, WidgetFlags::Focusable);
        b->setButtonFlag(QZButton::kAutoRepeat, true);
    }
    dec.setId(jx::hashId("dec"));
    inc.setId(jx::hashId("inc"));
    edit.setTextAlign(kAlignCenter);
    edit.setEditType(EditType::Number);
    edit.setFocusSelectAll(true);
    // Matches the initial value of 0. changeValue would return early for an unchanged value and
    // leave the field without text.
    edit.setText(jx::ImmutableString("0"));
    edit.changeFlags(0, WidgetFlags::Focusable);
    // Puts the field and buttons into the layout for the first time; up to here they have no
    // parent.
    arrangeChildren();
    flags |= WidgetFlags::Focusable;
}

QZSpinBox::~QZSpinBox() {
    // The parts are members, so they are detached before their own destructors run. The parent
    // test is needed because ButtonLayout::Gone leaves the buttons outside the layout.
    for (QZWidget* part :
         {static_cast<QZWidget*>(&edit), static_cast<QZWidget*>(&dec), static_cast<QZWidget*>(&inc)})
        if (part->getParent() == &layout) layout.removeChild(part, 0);
    dec.removeChild(&decIcon, 0);
    inc.removeChild(&incIcon, 0);
    removeChild(&layout, 0);
}

void QZSpinBox::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    layout.setRect(getPaddingRect());
    updateArrowIcons();
}

void QZSpinBox::setAxis(int32_t axis) {
    if (axis == layout.getAxis()) return;
    // The axis is stored in the layout alone, and arrangeChildren reads it back from there, so it
    // must be set first.
    layout.setAxis(axis);
    arrangeChildren();
}

void QZSpinBox::setValue(int64_t v) {
    changeValue(v, true);
}

void QZSpinBox::setLimits(int32_t a, int32_t b) {
    // Reversed arguments are not swapped: 10 and 5 give the limits 5 and 5, which keeps minimum
    // from exceeding maximum.
    const int32_t low = a < b ? a : b;
    if (low == minimum && b == maximum) return;
    minimum = low;
    maximum = b;
    // Clamps the current value again: 80 under new limits 0 to 50 becomes 50, is shown and
    // reported. A value already inside causes no event.
    setValue(value);
}

void QZSpinBox::setButtonLayout(ButtonLayout l) {
    if (l == buttonLayout) return;
    buttonLayout = l;
    arrangeChildren();
}

void QZSpinBox::setRotateArrows(bool on) {
    if (on == rotateArrows) return;
    rotateArrows = on;
    updateArrowIcons();
}

// In 64 bits: value ± step stays far inside the range, and the clamp brings it back into the limits.
bool QZSpinBox::stepDown() {
    // A step of 0 would divide by zero in the remainder below.
    if (step == 0) return false;
    const int64_t s = step, v = value;
    // c is the distance above the previous multiple, made non-negative for a positive step by
    // adding s before the second remainder. With step 5, 12 gives 2 and goes to 10, -3 gives 2 and
    // goes to -5, and 10 gives 0 and takes a full step to 5.
    const int64_t c = (s + v % s) % s;
    changeValue(v - (c == 0 ? s : c), true);
    return true;
}

bool QZSpinBox::stepUp() {
    if (step == 0) return false;
    const int64_t s = step, v = value;
    // Adds what is missing to the next multiple: with step 5, 12 goes to 15, 10 to 15 and -3 to 0.
    // Multiples count from zero, not from minimum, so with a maximum of 12 the value stops at 12
    // and the next step down gives 10.
    changeValue(v + (s - (s + v % s) % s), true);
    return true;
}

void QZSpinBox::changeValue(int64_t v, bool updateText) {
    const int64_t clamped = v > maximum ? maximum : (v < minimum ? minimum : v);
    if (clamped == value) return;
    // The narrowing loses nothing, since both limits are 32-bit. The value is stored before the
    // text is set, so a Changed event from the field with the same number finds nothing to do.
    value = int32_t(clamped);
    if (updateText) {
        // The longest text, -2147483648, takes 11 characters plus the terminator.
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", value);
        edit.setText(jx::ImmutableString::fromView(std::string_view(text, size_t(n))));
    }
    sendChanged(this, false);
}

int64_t QZSpinBox::parseTyped(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    // One sign is accepted; "+-5" stops at the second one and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int64_t digit = text[i] - '0';
        // Tests before multiplying, so the product cannot overflow. With 922337203685477580
        // collected, a digit 7 still fits exactly and an 8 saturates.
        if (magnitude > (kMax - digit) / 10) return negative ? -kMax : kMax;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

bool QZSpinBox::onKeyDown(const WidgetEvent& event) {
    const uint32_t key = event.specialKey;
    const int32_t axis = layout.getAxis();
    if (key == KeyCode::Enter) {
        // The field's Focusable flag doubles as the editing mode. Leaving moves the focus back
        // before clearing the flag; entering sets the flag before focusing the field.
        if (edit.getFlags() & WidgetFlags::Focusable) {
            if (getFocusedWidget() == &edit) setFocus(this, FocusReason::None, false);
            edit.changeFlags(0, WidgetFlags::Focusable);
        } else {
            edit.changeFlags(WidgetFlags::Focusable, 0);
            if (getFocusedWidget() == this) setFocus(&edit, FocusReason::None, false);
        }
        return true;
    }
    const bool up = key == KeyCode::Up || key == kKeyUpAlt;
    const bool down = key == KeyCode::Down || key == kKeyDownAlt;
    const bool left = key == KeyCode::Left || key == kKeyLeftAlt;
    const bool right = key == KeyCode::Right || key == kKeyRightAlt;
    // Arrows along the axis step the value; those across it return false and stay unhandled.
    if ((up && axis == 1) || (right && axis == 0)) return stepUp();
    if ((down && axis == 1) || (left && axis == 0)) return stepDown();
    return false;
}

bool QZSpinBox::onEvent(const WidgetEvent& event) {
    const bool keyEvent = event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
                          event.type == EventType::KeyPressed;
    // While the spin box itself shows its focus in this mode, navigation keys are passed on and
    // Enter just hides the focus display. Enter reaches onKeyDown once the display is off.
    if (keyEvent && getFocusedWidget() == this && isShowFocus() && currentDefaults().valueEditorMode == 0) {
        if (event.isFocusNavigationKey()) return false;
        if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
            setShowFocus(false);
            return true;
        }
    }
    if (event.type == EventType::KeyDown) return onKeyDown(event);
    if (event.type == EventType::Click) {
        if (event.target == &dec) return stepDown();
        if (event.target == &inc) return stepUp();
        return false;
    }
    if (event.type == EventType::Changed && event.target == &edit) {
        // The text is not rewritten here, since that would replace what the user is typing.
        changeValue(parseTyped(edit.getText().view()), false);
        return true;
    }
    return false;
}

void QZSpinBox::updateArrowIcons() {
    // The previous direction is not remembered, so all four classes are removed before the current
    // one is added.
    for (QZIcon* icon : {&decIcon, &incIcon})
        for (const char* name : {"arrow-left", "arrow-right", "arrow-up", "arrow-down"})
            icon->removeClass(jx::hashId(name));
    // The inequality acts as an exclusive or: rotation turns a vertical box's up and down arrows
    // into left and right, and a horizontal box's the other way round.
    const bool vertical = (layout.getAxis() == 1) != rotateArrows;
    decIcon.addCssClass(jx::hashId(vertical ? "arrow-down" : "arrow-left"));
    incIcon.addCssClass(jx::hashId(vertical ? "arrow-up" : "arrow-right"));
}

void QZSpinBox::arrangeChildren() {
    for (QZWidget* part :
         {static_cast<QZWidget*>(&edit), static_cast<QZWidget*>(&dec), static_cast<QZWidget*>(&inc)})
        if (part->getParent() == &layout) layout.removeChild(part, 0);
    updateArrowIcons();
    edit.setGravity(kGravityAll);
    const int32_t axis = layout.getAxis();
    dec.setAxis(axis);
    inc.setAxis(axis);
    // Decrement comes first in a row but increment comes first in a column, so the larger value
    // lies to the right or at the top.
    QZButton* first = axis == 0 ? &dec : &inc;
    QZButton* second = axis == 0 ? &inc : &dec;
    // Buttons hug the side they sit on and stretch across the axis.
    const uint32_t across = axis == 0 ? kTop | kBottom : kLeft | kRight;
    const uint32_t startSide = axis == 0 ? kLeft : kTop;
    const uint32_t endSide = axis == 0 ? kRight : kBottom;
    const auto add = [this](QZWidget* w) {
        layout.insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    };
    switch (buttonLayout) {
    case ButtonLayout::Before:
        first->setGravity(across | startSide), second->setGravity(across | startSide);
        add(first), add(second), add(&edit);
        return;
    case ButtonLayout::Both:
        first->setGravity(across | startSide), second->setGravity(across | endSide);
        add(first), add(&edit), add(second);
        return;
    case ButtonLayout::After:
        first->setGravity(across | endSide), second->setGravity(across | endSide);
        add(&edit), add(first), add(second);
        return;
    case ButtonLayout::Gone:
        break;
    }
    add(&edit);
}

} // namespace qz
