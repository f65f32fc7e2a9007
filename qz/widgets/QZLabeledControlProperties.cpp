// QZLabeledControl's property list, inflate targets and resource keys: also the list of check boxes and
// radio buttons.
#include "qz/widgets/QZLabeledControl.h"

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
namespace labeled_control_properties {

// Publishes three row settings that are stored in the inner widgets: squeezing and the overflow
// tooltip in the label, the reversed order in the layout. The accessors cast the widget without a
// check, so it must be a QZLabeledControl. The list also carries two inflate targets, "layout" and
// "textfield", which lead to the inner layout and the label. Inflation looks up child nodes under
// the same two names, so the names have to agree in both places.
QZLabeledControl* asControl(QZWidget* widget) {
    return static_cast<QZLabeledControl*>(widget);
}
void setSqueezableOf(QZWidget* w, bool on) {
    asControl(w)->getLabel().setSqueezable(on);
}
bool squeezableOf(QZWidget* w) {
    return asControl(w)->getLabel().getSqueezable();
}
void setReverseOrderOf(QZWidget* w, bool on) {
    asControl(w)->getLayout().setReverseOrder(on);
}
bool reverseOrderOf(QZWidget* w) {
    return asControl(w)->getLayout().getReverseOrder();
}
void setOverflowTooltipOf(QZWidget* w, bool on) {
    asControl(w)->getLabel().setOverflowTooltip(on);
}
bool overflowTooltipOf(QZWidget* w) {
    return asControl(w)->getLabel().getOverflowTooltip();
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;

// The list is given pointers to the three properties and to both targets, so all of them have to
// live as long as it does.
struct Descriptors {
    BoolProperty squeezable{"squeezable", &setSqueezableOf, &squeezableOf};
    BoolProperty reverseOrder{"reverse-order", &setReverseOrderOf, &reverseOrderOf};
    BoolProperty overflowTooltip{"overflow-tooltip", &setOverflowTooltipOf, &overflowTooltipOf};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors(InflateTargetBase* layout, InflateTargetBase* textfield) {
        list.primaryValueKind = PropertyList::ValueBool;
        addPropertyRows(
            list, "QZLabeledControl",
            {
                {&squeezable, "Squeezable", "Allow squeezing below preferred size, down to width 0."},
                {&reverseOrder, "Reverse Order", "Reverse the layout order."},
                {&overflowTooltip, "Overflow Tooltip",
                 "Show text in a tooltip when content overflows. Ignored if a custom tooltip is set."},
            });
        list.addInflateTarget(layout);
        list.addInflateTarget(textfield);
    }
};

} // namespace labeled_control_properties

PropertyList& QZLabeledControl::getClassProperties() {
    // The targets name private members, so they are made here.
    static InflateTargetT<RowLayout QZLabeledControl::*> layoutTarget{
        jx::ImmutableString::fromLiteral("layout"), &QZLabeledControl::layout, 1};
    static InflateTargetT<QZLabel QZLabeledControl::*> textfieldTarget{
        jx::ImmutableString::fromLiteral("textfield"), &QZLabeledControl::label, 0};
    // Made last of the three statics, so the targets exist when their addresses are passed.
    // Statics are destroyed in reverse order, so the targets also outlive the list.
    static labeled_control_properties::Descriptors descriptors(&layoutTarget, &textfieldTarget);
    return descriptors.list;
}

// The row's own keys come first, then the base class, then the inner nodes. The row's "squeezable"
// is therefore on the label before the "textfield" node is handled, and a value applied from that
// node replaces it.
void QZLabeledControl::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    label.setSqueezable(readBoolKey(node, "squeezable", label.getSqueezable(), logger));
    layout.setReverseOrder(readBoolKey(node, "reverse-order", layout.getReverseOrder(), logger));
    label.setOverflowTooltip(readBoolKey(node, "overflow-tooltip", label.getOverflowTooltip(), logger));
    QZWidget::onInflate(context);
    // The lookups below call into the node, while the steps above only pass the pointer on.
    if (!node) return;
    // The "layout" node's widgets join the inner layout before its own keys apply.
    if (QZNode* layoutNode = node->getNode("layout")) {
        // Filling the layout here also gives getControl its control, since the label alone does
        // not count as one.
        inflateChildNodes(context, &layout, layoutNode, context.listener);
        inflateInnerWidget(layout, layoutNode, context);
    }
    // Independent of the "layout" node: a row can have either, both or neither.
    if (QZNode* textfield = node->getNode("textfield")) inflateInnerWidget(label, textfield, context);
}

} // namespace qz
