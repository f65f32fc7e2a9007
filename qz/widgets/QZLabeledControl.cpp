// The labelled control: forwarding the row's input to its control, hover and the label's tooltip.
#include "qz/widgets/QZLabeledControl.h"

#include "qz/core/TooltipManager.h"
#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

// Joins a control and a label in an inner layout and makes the whole row act as the control.
// getContentRoot names that layout as the place for children, and getControl looks the control up
// there on each call, so it can be null and callers check for that. Events aimed elsewhere in the
// row are converted to the control's coordinates and dispatched to it, with its pressed and hover
// states kept in step. The value belongs to the control, while text and alignment belong to the
// label.
constexpr uint32_t kFillGravity =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
constexpr uint32_t kLeftRightTop = GravityBits::Left | GravityBits::Right | GravityBits::Top;

} // namespace

QZLabeledControl::QZLabeledControl() {
    insertChildRelative(&layout, ChildRelation::Before, nullptr, 0);
    label.changeFlags(WidgetFlags::IgnoreInput, 0);
    label.setGravity(kLeftRightTop);
    label.setTextAlign(TextAlignValue::Left);
    label.setSqueezable(true);
    layout.insertChildRelative(&label, ChildRelation::Before, nullptr, 0);
    // Gives the layout its first size; later changes come through onPaddingRectChanged.
    layout.setOuterRect(getPaddingRect());
    layout.setGravity(kFillGravity);
    layout.setCrossAxisAlign(0);
    layout.setMainAxisAlign(0);
    // A press on the row forwards to its control rather than starting a text selection.
    layout.changeFlags2(0, WidgetFlags2::PressStartsSelection);
    // Presses on the row's empty area belong to the row, which forwards them to its control.
    layout.changeFlags(WidgetFlags::IgnoreDirectInput, 0);
}

// The layout and label are members, destroyed before the base class destructor runs. Unlinking
// them here, the inner one first, keeps the child lists from pointing at destroyed widgets.
QZLabeledControl::~QZLabeledControl() {
    layout.removeChild(&label, 0);
    removeChild(&layout, 0);
}

QZWidget* QZLabeledControl::getControl() const {
    // The label is inserted at construction, so a row without a control has a single child.
    if (layout.getChildCount() < 2) return nullptr;
    QZWidget* candidate = layout.firstChild();
    if (candidate == &label) candidate = layout.lastChild();
    if (typedCast<QZLabeledControl>(candidate)) return nullptr;
    return candidate;
}

QZWidget* QZLabeledControl::getContentRoot(QZWidget*) {
    return &layout;
}

void QZLabeledControl::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    layout.setOuterRect(getPaddingRect());
}

// Ignores the available size and measures the layout with both axes unrestricted.
PreferredSize QZLabeledControl::getPreferredContentSize(uint32_t) {
    return layout.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
}

// Without a control the value is dropped, and getValue returns 0.
void QZLabeledControl::setValue(int64_t value) {
    if (QZWidget* control = getControl()) control->setValue(value);
}

int64_t QZLabeledControl::getValue() const {
    const QZWidget* control = getControl();
    return control ? control->getValue() : 0;
}

bool QZLabeledControl::getTooltip(TooltipInfo* out) const {
    if (QZWidget::getTooltip(out)) return true;
    if (!label.getOverflowTooltip()) return false;
    // A label that is gone shows none of its text, so the width test is skipped and the text is
    // offered.
    if (!label.isGone() && label.getLabelText().width() <= label.getPaddingRect().w) return false;
    if (out) out->text = label.getText();
    return true;
}

bool QZLabeledControl::onEvent(const WidgetEvent& event) {
    QZWidget* control = getControl();
    if (event.type == EventType::HoverChanged) {
        QZWidget* hovered = getHoveredWidget();
        // The control counts as part of the row, so both stay highlighted while the pointer moves
        // from one to the other.
        const bool hover = event.entered == 1 || hovered == this || (control && hovered == control);
        changeState(StateBits::Hovered, hover);
        if (control) control->changeState(StateBits::Hovered, hover);
        label.invalidatePaint();
        return false;
    }
    // An event already aimed at the control is not sent to it again, and Changed events are not
    // forwarded.
    if (!control || event.target == control || event.type == EventType::Changed) return false;
    if (event.type == EventType::MouseDown) setFocus(control, FocusReason::Pointer, false);
    bool pressed = (getEffectiveState(event.target, 0) & StateBits::Pressed) != 0;
    // Releasing button 1 ends the press even if the target's state still has the Pressed bit.
    if ((event.type == EventType::MouseUp || event.type == EventType::Click) && event.button == 1)
        pressed = false;
    control->changeState(StateBits::Pressed, pressed);
    WidgetEvent forwarded = event;
    // The point is relative to the event's target: x 5 in a label that starts 20 to the right of
    // the control's left edge becomes 25.
    const jx::Vec2T<int32_t> at = convertToWidget(event.target, {event.x, event.y}, control);
    forwarded.x = at.x;
    forwarded.y = at.y;
    return dispatchEvent(control, forwarded);
}

void QZLabeledControl::onHoverChanged(bool hovered, int32_t reason) {
    QZWidget* control = getControl();
    if (!control) return;
    // On entry only reason 0 highlights the control; other reasons clear it. On leaving, the
    // highlight remains if the pointer went to the control itself.
    if (hovered)
        control->changeState(StateBits::Hovered, reason == 0);
    else if (getHoveredWidget() != control)
        control->changeState(StateBits::Hovered, false);
    label.invalidatePaint();
}

} // namespace qz
