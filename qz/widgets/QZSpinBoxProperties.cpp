// QZSpinBox's property list (button layout, arrow rotation, step and the composite "limits") and
// resource keys.
#include "qz/widgets/QZSpinBox.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace spin_box_properties {

// The limits as a record of two ints.
using Limits = jx::RangeT<int32_t>;

// Describes the spin box's settings to the property system and reads them from a resource node. As
// with the slider, accessors cast without a check and forward to the widget, and one static object
// holds the descriptors together with the list built from them. Limits travel as one two-integer
// record, so both ends reach setLimits in a single call. Inflation calls the widget directly and
// does not use the descriptors.
QZSpinBox* asSpinBox(QZWidget* widget) {
    return static_cast<QZSpinBox*>(widget);
}

void setButtonsOf(QZWidget* w, SpinButtonLayout layout) {
    asSpinBox(w)->setButtonLayout(layout);
}
SpinButtonLayout buttonsOf(QZWidget* w) {
    return asSpinBox(w)->getButtonLayout();
}
void setRotateArrowsOf(QZWidget* w, bool on) {
    asSpinBox(w)->setRotateArrows(on);
}
bool rotateArrowsOf(QZWidget* w) {
    return asSpinBox(w)->getRotateArrows();
}
// The step is taken as given; 0 makes stepDown and stepUp return false without a change.
void setStepOf(QZWidget* w, int32_t step) {
    asSpinBox(w)->setStep(step);
}
int32_t stepOf(QZWidget* w) {
    return asSpinBox(w)->getStep();
}
void setLimitsOf(QZWidget* w, Limits limits) {
    asSpinBox(w)->setLimits(limits.min, limits.max);
}
Limits limitsOf(QZWidget* w) {
    return {asSpinBox(w)->getMinimum(), asSpinBox(w)->getMaximum()};
}

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using LimitField = PropertyDetailT<int32_t Limits::*, int32_t Limits::*, Limits>;

// The list's rows are given as addresses of these members, so list and descriptors share one
// lifetime.
struct Descriptors {
    LimitField min{"min", &Limits::min, &Limits::min};
    LimitField max{"max", &Limits::max, &Limits::max};
    Regular<SpinButtonLayout> buttons{"buttons", &setButtonsOf, &buttonsOf};
    Regular<bool> rotateArrows{"rotate-arrows", &setRotateArrowsOf, &rotateArrowsOf};
    Regular<int32_t> step{"step", &setStepOf, &stepOf};
    Regular<Limits> limits{"limits", &setLimitsOf, &limitsOf};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueInt;
        // The fields read and write a Limits record through member pointers, which is why they are
        // attached to "limits" and not listed as rows of their own.
        for (LimitField* field : {&min, &max}) {
            field->ownerClassName = jx::ImmutableString::fromLiteral("jx::Range");
            limits.addSubProperty(field);
        }
        addPropertyRows(list, "QZSpinBox",
                        {
                            {&buttons, "Button Layout", "Button placement relative to the value."},
                            {&rotateArrows, "Rotate Arrows", "Rotate arrows when the dropdown is opened."},
                            {&step, "Step Size", "Increment/decrement step size."},
                            {&limits, "Limits", "Min and max limits."},
                        });
    }
};

} // namespace spin_box_properties

// A function-local static, constructed on first use and shared by all spin boxes.
PropertyList& QZSpinBox::getClassProperties() {
    static spin_box_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZSpinBox::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // Both ends are read before setLimits runs, so each falls back to the old limit: with 0 to 100
    // in place, a node holding just a max of 10 gives 0 to 10.
    if (QZNode* limitsNode = node ? node->getNode("limits") : nullptr)
        setLimits(limitsNode->getValueInt("min", minimum, logger),
                  limitsNode->getValueInt("max", maximum, logger));
    step = readIntKey(node, "step", step, logger);
    // This setter and the next return early on an unchanged value, which spares a rearrangement.
    setButtonLayout(readEnumValue(node, "buttons", buttonLayout, logger));
    setRotateArrows(readBoolKey(node, "rotate-arrows", rotateArrows, logger));
    QZWidget::onInflate(context);
}

} // namespace qz
