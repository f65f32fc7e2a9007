// QZEasingSelect's property list (the box layout's, then "easing") and resource key.
#include "qz/widgets/menus/QZEasingSelect.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace easing_select_properties {

void setEasingOf(QZWidget* w, jx::Easing easing) {
    static_cast<QZEasingSelect*>(w)->setEasing(easing);
}
jx::Easing easingOf(QZWidget* w) {
    return static_cast<QZEasingSelect*>(w)->getEasing();
}

struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, jx::Easing), jx::Easing (*)(QZWidget*)> easing{"easing", &setEasingOf,
                                                                                       &easingOf};
    PropertyList list{QZBoxLayout::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueInt;
        addPropertyRows(list, "QZEasingSelect",
                        {
                            {&easing, "Easing", "Easing function."},
                        });
    }
};

} // namespace easing_select_properties

PropertyList& QZEasingSelect::getClassProperties() {
    static easing_select_properties::Descriptors descriptors;
    return descriptors.list;
}

// "Default" matches a name but setEasing ignores it, so a resource cannot select it.
void QZEasingSelect::onInflate(InflateContext& context) {
    if (QZNode* node = context.node)
        setEasing(jx::Easing::fromName(node->getValueStringOrEmpty("easing", context.logger).view(), easing));
    QZBoxLayout::onInflate(context);
}

} // namespace qz
