// QZExpander's property list, inflate targets and resource keys.
#include "qz/widgets/QZExpander.h"

#include "qz/base/QZNode.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace expander_properties {

// Turns a setter and getter pair into two static functions that take a QZWidget, the form the
// property objects store. The cast is unchecked, so the widget must be a QZExpander, and the
// getter must be const noexcept to match the parameter.
template <typename V, void (QZExpander::*Set)(V), V (QZExpander::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (static_cast<QZExpander*>(w)->*Set)(v); }
    static V get(QZWidget* w) { return (static_cast<QZExpander*>(w)->*Get)(); }
};

// V is passed by value both ways, so setter and getter must agree on exactly the same type.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using EasingAccess = Access<jx::Easing, &QZExpander::setAnimationEasing, &QZExpander::getAnimationEasing>;
using Duration = Access<float, &QZExpander::setAnimationDuration, &QZExpander::getAnimationDuration>;
using Reverse = Access<bool, &QZExpander::setReverseOrder, &QZExpander::getReverseOrder>;
using MoveContent = Access<bool, &QZExpander::setMoveContent, &QZExpander::getMoveContent>;

// Keeps the property objects and their list together. The rows take the addresses of the members,
// so the object must not be moved once it is built.
struct Descriptors {
    Regular<jx::Easing> animationEasing{"animation-easing", &EasingAccess::set, &EasingAccess::get};
    Regular<float> animationDuration{"animation-duration", &Duration::set, &Duration::get};
    Regular<bool> reverseOrder{"reverse-order", &Reverse::set, &Reverse::get};
    Regular<bool> moveContent{"move-content", &MoveContent::set, &MoveContent::get};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors(InflateTargetBase* header, InflateTargetBase* container, InflateTargetBase* layout) {
        list.primaryValueKind = PropertyList::ValueBool;
        // Matches the description below, in which 0 stands for the global default duration.
        animationDuration.setDefault(0.0f);
        addPropertyRows(
            list, "QZExpander",
            {
                {&animationEasing, "Animation Easing",
                 "Animation easing function. Default uses the global default."},
                {&animationDuration, "Animation Duration", "Animation duration. 0 uses the global default."},
                {&reverseOrder, "Reverse Order", "Reverse the layout order."},
                {&moveContent, "Move Content", "Move the content with the animation."},
            });
        // Only pointers are handed over, so the three targets must outlive the list; they are
        // function statics in getClassProperties.
        list.addInflateTarget(header);
        list.addInflateTarget(container);
        list.addInflateTarget(layout);
    }
};

// A context for a built-in sub-widget's node: the expander as parent, the outer reader and logger.
InflateContext innerContext(const InflateContext& outer, QZWidget* expander, QZNode* node, uint32_t valueKind,
                            bool addThroughParent) {
    InflateContext context;
    context.reader = outer.reader;
    context.parent = expander;
    context.node = node;
    context.valueKind = valueKind;
    context.logger = outer.logger;
    // When false, as for the header, the flag differs from the value used for the container and
    // the layout; the caller chooses it for each part.
    context.addThroughParent = addThroughParent;
    return context;
}

} // namespace expander_properties

PropertyList& QZExpander::getClassProperties() {
    // The targets name private members, so they are made here.
    static InflateTargetT<QZExpanderHeader QZExpander::*> headerTarget{
        jx::ImmutableString::fromLiteral("header"), &QZExpander::header, 1};
    static InflateTargetT<QZToggleContainer QZExpander::*> containerTarget{
        jx::ImmutableString::fromLiteral("container"), &QZExpander::container, 0};
    static InflateTargetT<QZBoxLayout QZExpander::*> layoutTarget{jx::ImmutableString::fromLiteral("layout"),
                                                                  &QZExpander::layout, 0};
    // Must follow the three targets, whose addresses it takes. Statics are destroyed in reverse
    // order, so the list goes before them.
    static expander_properties::Descriptors descriptors(&headerTarget, &containerTarget, &layoutTarget);
    return descriptors.list;
}

// Reads the widget's own keys first, then the nodes of the parts, then the expander's keys. The
// open state is saved after the first step and set again at the end, so a value in a "header" or
// "container" node cannot leave the two out of step.
void QZExpander::onInflate(InflateContext& context) {
    using expander_properties::innerContext;
    // Lasts until the function returns, so the closing setValue is covered as well and the section
    // does not animate while it loads.
    const AnimationSuspendScope suspended(true);
    QZWidget::onInflate(context);
    // Must be read after QZWidget::onInflate, which handles the node's common keys, and before the
    // parts read theirs; otherwise it would hold an older state or one set by a part.
    const int64_t open = getValue();
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        if (QZNode* headerNode = node->getNode("header")) {
            // The header's child nodes are inflated by a separate call before its own keys. Value
            // kind 3 is the same kind that the expander reports.
            inflateChildNodes(context, &header, headerNode, nullptr);
            InflateContext inner = innerContext(context, this, headerNode, 3, false);
            header.onInflate(inner);
        }
        if (QZNode* containerNode = node->getNode("container")) {
            InflateContext inner = innerContext(context, this, containerNode, 0, true);
            container.onInflate(inner);
        }
        if (QZNode* layoutNode = node->getNode("layout")) {
            InflateContext inner = innerContext(context, this, layoutNode, 0, true);
            layout.onInflate(inner);
        }
        const jx::ImmutableString easingName = node->getValueStringOrEmpty("animation-easing", logger);
        // A missing or empty name leaves the easing alone, and the current easing is passed as the
        // fallback for the name lookup.
        if (!easingName.view().empty())
            setAnimationEasing(jx::Easing::fromName(easingName.view(), getAnimationEasing()));
    }
    // These three reads sit outside the node check, so they also run with a null node. Each passes
    // the current value as its default, so an absent key keeps the setting.
    setAnimationDuration(readFloatKey(node, "animation-duration", getAnimationDuration(), logger));
    setReverseOrder(readBoolKey(node, "reverse-order", getReverseOrder(), logger));
    setMoveContent(readBoolKey(node, "move-content", getMoveContent(), logger));
    // The sub-widgets' own keys may have moved header or container: both follow the node's value again.
    setValue(open);
}

} // namespace qz
