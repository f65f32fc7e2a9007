// QZButton's property list, inflate targets and resource keys: the list of every button class without
// one of its own.
#include "qz/widgets/QZButton.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace button_properties {

// Describes the push button's settings as named properties and reads the same names as resource
// keys. Settings that are a bare bit go through Flag into buttonFlags, while those that also touch
// the label or the state bits use the button's own setters. The list extends QZWidget's and
// carries two inflate targets for the inner layout and label, which onInflate configures from
// child nodes after the button's own keys. The accessors cast unchecked, so the list must be used
// with QZButton objects only.
QZButton* asButton(QZWidget* widget) {
    return static_cast<QZButton*>(widget);
}

// Makes one pair of plain functions per bit. The setter changes the bit and refreshes nothing, so
// it suits flags that are looked up when an event, message or tooltip needs them.
template <uint16_t Bit>
struct Flag {
    static void set(QZWidget* w, bool on) { asButton(w)->setButtonFlag(Bit, on); }
    static bool get(QZWidget* w) { return asButton(w)->hasButtonFlag(Bit); }
};
// This setting lives in the label, not in buttonFlags, so Flag cannot serve it.
void setSqueezableOf(QZWidget* w, bool on) {
    asButton(w)->setSqueezable(on);
}
bool squeezableOf(QZWidget* w) {
    return asButton(w)->getSqueezable();
}
// Goes through setToggleMode because the on state sits in a different bit in each mode and must be
// cleared when the mode switches.
void setToggleModeOf(QZWidget* w, bool on) {
    asButton(w)->setToggleMode(on);
}
// Goes through setToggleText because a button that is already on has to switch its label text at
// once.
void setToggleTextOf(QZWidget* w, bool on) {
    asButton(w)->setToggleText(on);
}
void setTextDirectionOf(QZWidget* w, TextDirection direction) {
    asButton(w)->setTextDirection(static_cast<int32_t>(direction));
}
// The label keeps the direction as an int32_t, so both accessors convert between that and the
// enum.
TextDirection textDirectionOf(QZWidget* w) {
    return static_cast<TextDirection>(asButton(w)->getTextDirection());
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;

// The list refers to these fields by address, so the object has to stay in place as long as the
// list is used.
struct Descriptors {
    BoolProperty squeezable{"squeezable", &setSqueezableOf, &squeezableOf};
    BoolProperty autoRepeat{"auto-repeat", &Flag<QZButton::kAutoRepeat>::set,
                            &Flag<QZButton::kAutoRepeat>::get};
    // The getter reports the flag alone: a button that toggles just because it has a group id
    // reads false here.
    BoolProperty toggleMode{"toggle-mode", &setToggleModeOf, &Flag<QZButton::kToggleMode>::get};
    BoolProperty toggleOnDown{"toggle-on-down", &Flag<QZButton::kToggleOnDown>::set,
                              &Flag<QZButton::kToggleOnDown>::get};
    PropertyDetailT<void (*)(QZWidget*, TextDirection), TextDirection (*)(QZWidget*)> textDirection{
        "text-direction", &setTextDirectionOf, &textDirectionOf};
    BoolProperty toggleText{"toggle-text", &setToggleTextOf, &Flag<QZButton::kToggleText>::get};
    BoolProperty consumeMove{"consume-move", &Flag<QZButton::kConsumeMove>::set,
                             &Flag<QZButton::kConsumeMove>::get};
    BoolProperty clickOnOnly{"click-on-only", &Flag<QZButton::kClickOnOnly>::set,
                             &Flag<QZButton::kClickOnOnly>::get};
    BoolProperty overflowTooltip{"overflow-tooltip", &Flag<QZButton::kOverflowTooltip>::set,
                                 &Flag<QZButton::kOverflowTooltip>::get};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    explicit Descriptors(InflateTargetBase* layout, InflateTargetBase* textfield) {
        // Marks the button's main value as a bool, in line with getValue returning 0 or 1.
        list.primaryValueKind = PropertyList::ValueBool;
        addPropertyRows(
            list, "QZButton",
            {
                {&squeezable, "Squeezable", "Allow squeezing below preferred size, down to width 0."},
                {&autoRepeat, "Auto Repeat", "Fire repeatedly while pressed."},
                {&toggleMode, "Toggle Mode", "Toggle on and off instead of firing click events."},
                {&toggleOnDown, "Toggle on Down",
                 "Toggle value on mouse down instead of click, when in toggle mode."},
                {&textDirection, "Text Direction", "Direction of the text."},
                {&toggleText, "Toggle Text Lines", "Display the second line of text when pressed."},
                {&consumeMove, "Consume Mouse Move",
                 "Prevent mouse move events from propagating to the parent."},
                {&clickOnOnly, "Click On Only",
                 "Only allow setting the button to the on state when clicking."},
                {&overflowTooltip, "Overflow Tooltip",
                 "Show text in a tooltip when content overflows. Ignored if a custom tooltip is set."},
            });
        // The list receives pointers to the targets, so they must outlive it.
        list.addInflateTarget(layout);
        list.addInflateTarget(textfield);
    }
};

} // namespace button_properties

PropertyList& QZButton::getClassProperties() {
    // The targets name private members, so they are made here.
    static InflateTargetT<ButtonLayout QZButton::*> layoutTarget{jx::ImmutableString::fromLiteral("layout"),
                                                                 &QZButton::layout, 1};
    static InflateTargetT<QZLabel QZButton::*> textfieldTarget{jx::ImmutableString::fromLiteral("textfield"),
                                                               &QZButton::label, 0};
    // Built after the two targets whose addresses it takes. Function statics are destroyed in
    // reverse order, so the list also goes before them.
    static button_properties::Descriptors descriptors(&layoutTarget, &textfieldTarget);
    return descriptors.list;
}

// Each key falls back to the current value, so a missing key leaves its setting alone and a button
// can be inflated over settings made earlier.
void QZButton::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    label.setSqueezable(readBoolKey(node, "squeezable", label.getSqueezable(), logger));
    setButtonFlag(kAutoRepeat, readBoolKey(node, "auto-repeat", hasButtonFlag(kAutoRepeat), logger));
    // Uses the full setter, as the property does, so a button that is on when its mode changes
    // does not keep the old mode's state bit.
    setToggleMode(readBoolKey(node, "toggle-mode", hasButtonFlag(kToggleMode), logger));
    setButtonFlag(kToggleOnDown, readBoolKey(node, "toggle-on-down", hasButtonFlag(kToggleOnDown), logger));
    // Also moves the label to the right part of its text if the button is already on.
    setToggleText(readBoolKey(node, "toggle-text", hasButtonFlag(kToggleText), logger));
    setButtonFlag(kConsumeMove, readBoolKey(node, "consume-move", hasButtonFlag(kConsumeMove), logger));
    setButtonFlag(kClickOnOnly, readBoolKey(node, "click-on-only", hasButtonFlag(kClickOnOnly), logger));
    setTextDirection(readEnumNumber<TextDirection>(node, "text-direction", getTextDirection(), logger));
    setButtonFlag(kOverflowTooltip,
                  readBoolKey(node, "overflow-tooltip", hasButtonFlag(kOverflowTooltip), logger));
    // Comes after the button's keys and before the inner nodes: this call handles the common keys
    // and places the child nodes in the layout.
    QZWidget::onInflate(context);
    // The lookups below go through node, so they need one.
    if (!node) return;
    // The button's own child nodes already went into the layout (its content root): "layout" only
    // configures it.
    if (QZNode* textfield = node->getNode("textfield")) inflateInnerWidget(label, textfield, context);
    // The layout's node comes last, when the layout already holds the label and the button's
    // children.
    if (QZNode* layoutNode = node->getNode("layout")) inflateInnerWidget(layout, layoutNode, context);
}

} // namespace qz
