// QZToggleContainer's property list and resource keys.
#include "qz/widgets/QZToggleContainer.h"

#include "qz/base/QZNode.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace toggle_container_properties {

// Turns a pair of member pointers into two plain functions that take a QZWidget*, the form Regular
// stores. The cast down is unchecked, so w must be a QZToggleContainer. Get is typed const
// noexcept; a getter declared without either does not match.
template <typename V, void (QZToggleContainer::*Set)(V), V (QZToggleContainer::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (static_cast<QZToggleContainer*>(w)->*Set)(v); }
    static V get(QZWidget* w) { return (static_cast<QZToggleContainer*>(w)->*Get)(); }
};

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using ToggleAccess =
    Access<ToggleContainerToggle, &QZToggleContainer::setToggle, &QZToggleContainer::getToggle>;
using Invert = Access<bool, &QZToggleContainer::setInvert, &QZToggleContainer::getInvert>;
using EasingAccess =
    Access<jx::Easing, &QZToggleContainer::setAnimationEasing, &QZToggleContainer::getAnimationEasing>;
using Duration =
    Access<float, &QZToggleContainer::setAnimationDuration, &QZToggleContainer::getAnimationDuration>;
using AlwaysClip = Access<bool, &QZToggleContainer::setAlwaysClip, &QZToggleContainer::getAlwaysClip>;

// The rows handed to addPropertyRows are the addresses of these members, so the object has to stay
// in place while the list is in use. The list starts from QZWidget's properties and the
// container's own come on top.
struct Descriptors {
    Regular<ToggleContainerToggle> toggle{"toggle", &ToggleAccess::set, &ToggleAccess::get};
    Regular<bool> invert{"invert", &Invert::set, &Invert::get};
    Regular<jx::Easing> animationEasing{"animation-easing", &EasingAccess::set, &EasingAccess::get};
    Regular<float> animationDuration{"animation-duration", &Duration::set, &Duration::get};
    Regular<bool> alwaysClip{"always-clip", &AlwaysClip::set, &AlwaysClip::get};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueBool;
        animationDuration.setDefault(0.0f);
        addPropertyRows(
            list, "QZToggleContainer",
            {
                {&toggle, "Toggle", "What to toggle when the value changes."},
                {&invert, "Invert", "Invert the toggle state."},
                {&animationEasing, "Easing", "Easing function for the toggle animation."},
                {&animationDuration, "Animation Duration", "Animation duration. 0 uses the global default."},
                {&alwaysClip, "Always Clip", "Clip contents along the drawer edge for drawer toggle types."},
            });
    }
};

} // namespace toggle_container_properties

PropertyList& QZToggleContainer::getClassProperties() {
    // Built at the first call and kept until the program ends, so callers share one list and may
    // hold the reference.
    static toggle_container_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZToggleContainer::onInflate(InflateContext& context) {
    // Lives until the function returns, so the base class call at the end is covered as well.
    const AnimationSuspendScope suspended(true);
    QZNode* node = context.node;
    Logger* logger = context.logger;
    setToggle(readEnumValue(node, "toggle", getToggle(), logger));
    setInvert(readBoolKey(node, "invert", getInvert(), logger));
    // The helpers take the node as it is, but the direct member call below needs one that exists.
    if (node) {
        const jx::ImmutableString easingName = node->getValueStringOrEmpty("animation-easing", logger);
        // An absent or empty name leaves the easing alone; otherwise the current easing is handed
        // over along with the name.
        if (!easingName.view().empty())
            setAnimationEasing(jx::Easing::fromName(easingName.view(), getAnimationEasing()));
    }
    setAnimationDuration(readFloatKey(node, "animation-duration", getAnimationDuration(), logger));
    setAlwaysClip(readBoolKey(node, "always-clip", getAlwaysClip(), logger));
    // Runs last, so whatever the base class reads meets the final effect and inversion.
    QZWidget::onInflate(context);
}

} // namespace qz
