// The toggle-button list, which check marks answer, and the check mark's resource key.
#include "qz/widgets/QZToggleButton.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace toggle_button_properties {

// Builds the property list with "click-on-only" on top of the base widget's list, and reads the
// same setting from a resource node. The list reaches the button through two plain functions,
// whose casts need the widget to be a QZToggleButton.
void setClickOnOnlyOf(QZWidget* w, bool on) {
    static_cast<QZToggleButton*>(w)->setClickOnOnly(on);
}
bool clickOnOnlyOf(QZWidget* w) {
    return static_cast<QZToggleButton*>(w)->getClickOnOnly();
}

struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)> clickOnOnly{
        "click-on-only", &setClickOnOnlyOf, &clickOnOnlyOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueBool;
        // The row keeps the address of clickOnOnly, so the descriptor has to live as long as the
        // list; one struct holds both.
        addPropertyRows(list, "QZToggleButton",
                        {
                            {&clickOnOnly, "Click On Only",
                             "Only allow setting the button to the on state when clicking."},
                        });
    }
};

} // namespace toggle_button_properties

PropertyList& QZToggleButton::getClassProperties() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static toggle_button_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZCheckmark::onInflate(InflateContext& context) {
    // The current setting is the fallback value.
    setClickOnOnly(readBoolKey(context.node, "click-on-only", getClickOnOnly(), context.logger));
    QZWidget::onInflate(context);
}

} // namespace qz
