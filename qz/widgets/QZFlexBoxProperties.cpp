// QZFlexBox's property list, resource keys and the flex keys of its children's nodes.
#include "qz/widgets/QZFlexBox.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace flex_box_properties {

// The cast is unchecked: the widget handed to a Regular descriptor must really be a QZFlexBox.
QZFlexBox* asFlex(QZWidget* widget) {
    return static_cast<QZFlexBox*>(widget);
}

// Turns a setter and getter pair into plain static functions, because the descriptors hold
// ordinary function pointers, which cannot point to member functions. V must match both signatures
// exactly, so the gaps use int32_t although they are stored in 16 bits.
template <typename V, void (QZFlexBox::*Set)(V), V (QZFlexBox::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (asFlex(w)->*Set)(v); }
    static V get(QZWidget* w) { return (asFlex(w)->*Get)(); }
};
// A child's value, whichever container passes itself along.
template <typename V, void (*Set)(QZWidget*, V), V (*Get)(const QZWidget*)>
struct ChildAccess {
    // The second widget is the container. It is ignored because the flex values live in the child
    // itself.
    static void set(QZWidget* child, QZWidget*, V v) { Set(child, v); }
    static V get(QZWidget* child, QZWidget*) { return Get(child); }
};

template <typename A, typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
// Attached descriptors take the child and its container, where Regular ones take just the widget
// that owns the property.
template <typename V>
using Attached = PropertyDetailT<void (*)(QZWidget*, QZWidget*, V), V (*)(QZWidget*, QZWidget*)>;

using Direction = Access<FlexDirection, &QZFlexBox::setDirection, &QZFlexBox::getDirection>;
using Wrap = Access<FlexWrap, &QZFlexBox::setWrap, &QZFlexBox::getWrap>;
using Justify = Access<FlexJustify, &QZFlexBox::setJustifyContent, &QZFlexBox::getJustifyContent>;
using AlignItems = Access<FlexAlignItems, &QZFlexBox::setAlignItems, &QZFlexBox::getAlignItems>;
using AlignContent = Access<FlexAlignContent, &QZFlexBox::setAlignContent, &QZFlexBox::getAlignContent>;
using MainGap = Access<int32_t, &QZFlexBox::setMainGap, &QZFlexBox::getMainGap>;
using CrossGap = Access<int32_t, &QZFlexBox::setCrossGap, &QZFlexBox::getCrossGap>;
using Grow = ChildAccess<float, &QZFlexBox::setFlexGrow, &QZFlexBox::getFlexGrow>;
using Shrink = ChildAccess<float, &QZFlexBox::setFlexShrink, &QZFlexBox::getFlexShrink>;
using Basis = ChildAccess<int32_t, &QZFlexBox::setFlexBasis, &QZFlexBox::getFlexBasis>;
using AlignSelf = ChildAccess<FlexAlignSelf, &QZFlexBox::setAlignSelf, &QZFlexBox::getAlignSelf>;
using Order = ChildAccess<int32_t, &QZFlexBox::setOrder, &QZFlexBox::getOrder>;

// Keeps the descriptors and the list that refers to them in one object, so they share a lifetime.
// The rows hold addresses of these members, so the object must stay in place: a copied or moved
// one would have a list pointing at the old members.
struct Descriptors {
    // The key strings here are repeated in onInflate and onChildInflated. A renamed key has to
    // change in both places, or the property list and the resource files would disagree.
    Regular<Direction, FlexDirection> direction{"direction", &Direction::set, &Direction::get};
    Regular<Wrap, FlexWrap> wrap{"wrap", &Wrap::set, &Wrap::get};
    Regular<Justify, FlexJustify> justifyContent{"justify-content", &Justify::set, &Justify::get};
    Regular<AlignItems, FlexAlignItems> alignItems{"align-items", &AlignItems::set, &AlignItems::get};
    Regular<AlignContent, FlexAlignContent> alignContent{"align-content", &AlignContent::set,
                                                         &AlignContent::get};
    Regular<MainGap, int32_t> mainGap{"main-gap", &MainGap::set, &MainGap::get};
    Regular<CrossGap, int32_t> crossGap{"cross-gap", &CrossGap::set, &CrossGap::get};
    // From here on the values belong to the box's children, although they are registered in the
    // box's own list.
    Attached<float> flexGrow{"flex-grow", &Grow::set, &Grow::get};
    Attached<float> flexShrink{"flex-shrink", &Shrink::set, &Shrink::get};
    Attached<int32_t> flexBasis{"flex-basis", &Basis::set, &Basis::get};
    Attached<FlexAlignSelf> alignSelf{"align-self", &AlignSelf::set, &AlignSelf::get};
    Attached<int32_t> order{"order", &Order::set, &Order::get};

    // Built on the base widget's list. Calling the accessor here makes sure that list exists
    // before this class adds its rows.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    // The members are complete when this body runs, so their addresses can be put in the rows.
    Descriptors() {
        addPropertyRows(
            list, "QZFlexBox",
            {
                {&direction, "Direction", "Main axis direction for flex layout."},
                {&wrap, "Wrap", "Whether flex items wrap onto multiple lines."},
                {&justifyContent, "Justify Content", "Distribution of items along the main axis."},
                {&alignItems, "Align Items", "Default cross-axis alignment for items."},
                {&alignContent, "Align Content", "Distribution of lines along the cross axis."},
                {&mainGap, "Main Gap", "Gap between items along the main axis."},
                {&crossGap, "Cross Gap", "Gap between lines along the cross axis."},
                {&flexGrow, "Flex Grow", "Flex grow factor for this item."},
                {&flexShrink, "Flex Shrink", "Flex shrink factor for this item."},
                {&flexBasis, "Flex Basis", "Initial main size before flex distribution (-1 = auto)."},
                {&alignSelf, "Align Self", "Cross-axis alignment override for this item."},
                {&order, "Order", "Layout order override for this item."},
            });
    }
};

} // namespace flex_box_properties

PropertyList& QZFlexBox::getClassProperties() {
    // A local static is built once, on the first call, which avoids depending on the
    // initialisation order of other source files. Later calls return the same list.
    static flex_box_properties::Descriptors descriptors;
    return descriptors.list;
}

// Passes the current value of each enum setting as the fallback, so a node without the key hands
// the setter what it already holds. The setter then finds no change and does not invalidate the
// layout.
void QZFlexBox::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    setDirection(readEnumValue(node, "direction", getDirection(), logger));
    setWrap(readEnumValue(node, "wrap", getWrap(), logger));
    setJustifyContent(readEnumValue(node, "justify-content", getJustifyContent(), logger));
    setAlignItems(readEnumValue(node, "align-items", getAlignItems(), logger));
    setAlignContent(readEnumValue(node, "align-content", getAlignContent(), logger));
    // Gaps are device pixels as written: never scaled, "px" or not.
    int32_t gap = 0;
    // The variable is shared by both gap keys, but a setter runs only after a successful read, so
    // a missing cross gap does not pick up the main gap's value.
    if (readLengthKey(node, "main-gap", DpiRatio{}, 0, gap, logger)) setMainGap(gap);
    if (readLengthKey(node, "cross-gap", DpiRatio{}, 0, gap, logger)) setCrossGap(gap);
    QZWidget::onInflate(context);
}

// Not the base's: flex items are placed by the flex pass, not by gravity.
void QZFlexBox::onChildInflated(QZWidget* child, InflateContext& context) {
    // The node is the child's, not the box's. This has to run after the child was added, because
    // onChildAdded resets the flex word to the defaults and would wipe out what is stored here.
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The stored values serve as fallbacks, so an absent key keeps what the child has. Fixed-point
    // factors are exact as floats: 384 reads as 1.5 and converts back to 384.
    const float grow = readFloatKey(node, "flex-grow", getFlexGrow(child), logger);
    const float shrink = readFloatKey(node, "flex-shrink", getFlexShrink(child), logger);
    const int32_t basis = readIntKey(node, "flex-basis", getFlexBasis(child), logger);
    const FlexAlignSelf alignSelf = readEnumValue(node, "align-self", getAlignSelf(child), logger);
    const int32_t order = readIntKey(node, "order", getOrder(child), logger);
    // Each setter rereads the word and replaces its own field, so the five calls build on one
    // another and could run in a different order.
    setFlexGrow(child, grow);
    setFlexShrink(child, shrink);
    setFlexBasis(child, basis);
    setAlignSelf(child, alignSelf);
    setOrder(child, order);
}

} // namespace qz
