// QZRenderScaleContainer's property list ("scale") and resource key.
#include "qz/widgets/QZGridScrollContainer.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace render_scale_properties {

// Makes the container's render scale available as an editable property and as a resource key, both
// ending in setScale. The property list is built on the first call of getClassProperties, on top
// of QZWidget's own list, and then shared by the instances.
void setRenderScaleOf(QZWidget* w, double scale) {
    // The cast is unchecked: w must be a QZRenderScaleContainer.
    static_cast<QZRenderScaleContainer*>(w)->setScale(scale);
}
double renderScaleOf(QZWidget* w) {
    return static_cast<QZRenderScaleContainer*>(w)->getScale();
}

// The row added to the list is given the address of scale, so both live in one object; a copy
// would still refer to the first one's scale.
struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, double), double (*)(QZWidget*)> scale{"scale", &setRenderScaleOf,
                                                                              &renderScaleOf};
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        // At design size the text form is empty.
        scale.setDefault(1.0);
        addPropertyRows(list, "QZRenderScaleContainer",
                        {
                            {&scale, "Scale",
                             "Uniform render-time scale applied to the whole subtree (1.0 = design size)."},
                        });
    }
};

} // namespace render_scale_properties

PropertyList& QZRenderScaleContainer::getClassProperties() {
    static render_scale_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZRenderScaleContainer::onInflate(InflateContext& context) {
    setScale(readDoubleKey(context.node, "scale", scale, context.logger));
    QZWidget::onInflate(context);
}

} // namespace qz
