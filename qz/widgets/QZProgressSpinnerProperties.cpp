// QZProgressSpinner's property list and resource key.
#include "qz/widgets/QZProgressSpinner.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace progress_spinner_properties {

void setSpeedOf(QZWidget* w, float speed) {
    static_cast<QZProgressSpinner*>(w)->setSpeed(speed);
}
float speedOf(QZWidget* w) {
    return static_cast<QZProgressSpinner*>(w)->getSpeed();
}

struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, float), float (*)(QZWidget*)> speed{"speed", &setSpeedOf, &speedOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueBool;
        // A hint for editors only: nothing clamps the speed.
        speed.limits.softRange = Optional<PropertySoftRange<float>>::of({0.01f, 10.0f});
        addPropertyRows(list, "QZProgressSpinner",
                        {
                            {&speed, "Speed", "Speed multiplier for the spinner animation."},
                        });
    }
};

} // namespace progress_spinner_properties

PropertyList& QZProgressSpinner::getClassProperties() {
    static progress_spinner_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZProgressSpinner::onInflate(InflateContext& context) {
    setSpeed(readFloatKey(context.node, "speed", getSpeed(), context.logger));
    QZWidget::onInflate(context);
}

} // namespace qz
