// QZBoxLayout's property list and resource keys.
#include "qz/widgets/QZBoxLayout.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace box_layout_properties {

using jx::ImmutableString;

// The list is handed only to box layouts, so its accessors may take the widget as one.
QZBoxLayout* asBox(QZWidget* widget) {
    // Publishes a box layout's settings in two ways: as named property descriptors, and as
    // resource keys read while a widget is inflated. The descriptors hold plain functions that
    // take a widget, cast it and forward to a QZBoxLayout method, so both ways end in the same
    // setters. One static Descriptors object, made on first use, owns the descriptors and the list
    // that extends QZWidget's. The names are spelled out separately in the descriptors and in
    // onInflate, so a renamed property has to change in both.
    return static_cast<QZBoxLayout*>(widget);
}
// The const overload serves spacingInUseOf, which receives a const widget.
const QZBoxLayout* asBox(const QZWidget* widget) {
    return static_cast<const QZBoxLayout*>(widget);
}

// Takes the member functions as template arguments, so set and get become stateless functions
// whose addresses fit the function pointers in PropertyDetailT. Overflow::set, for example, casts
// its LayoutOverflow to int32_t and calls setOverflow. The getter must be const noexcept, or it
// does not match the parameter.
template <typename E, void (QZBoxLayout::*Set)(int32_t), int32_t (QZBoxLayout::*Get)() const noexcept>
struct EnumAccess {
    static void set(QZWidget* w, E v) { (asBox(w)->*Set)(static_cast<int32_t>(v)); }
    static E get(QZWidget* w) { return static_cast<E>((asBox(w)->*Get)()); }
};
// The same scheme for bool settings, with no cast needed.
template <void (QZBoxLayout::*Set)(bool), bool (QZBoxLayout::*Get)() const noexcept>
struct BoolAccess {
    static void set(QZWidget* w, bool v) { (asBox(w)->*Set)(v); }
    static bool get(QZWidget* w) { return (asBox(w)->*Get)(); }
};

void setSpacingOf(QZWidget* w, int32_t v) {
    asBox(w)->setSpacing(v);
}
// The property's regular getter gives the spacing as it was set, so an unset one can be told from
// a chosen number; spacingInUseOf gives the value layout works with.
int32_t explicitSpacingOf(QZWidget* w) {
    return asBox(w)->getExplicitSpacing();
}
int32_t spacingInUseOf(const QZWidget* w) {
    return asBox(w)->getSpacing();
}
// Distribution has hand-written accessors because its getter already returns the enum, while
// EnumAccess expects an int32_t pair.
void setDistributionOf(QZWidget* w, LayoutDistribution v) {
    asBox(w)->setDistribution(v);
}
LayoutDistribution distributionOf(QZWidget* w) {
    return asBox(w)->getDistribution();
}

template <typename E>
using EnumProperty = PropertyDetailT<void (*)(QZWidget*, E), E (*)(QZWidget*)>;
using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using CrossSize = EnumAccess<CrossAxisSize, &QZBoxLayout::setCrossAxisSize, &QZBoxLayout::getCrossAxisSize>;
using CrossAlign =
    EnumAccess<CrossAxisAlign, &QZBoxLayout::setCrossAxisAlign, &QZBoxLayout::getCrossAxisAlign>;
using Overflow = EnumAccess<LayoutOverflow, &QZBoxLayout::setOverflow, &QZBoxLayout::getOverflow>;
using MainAlign = EnumAccess<MainAxisAlign, &QZBoxLayout::setMainAxisAlign, &QZBoxLayout::getMainAxisAlign>;
using GapDrag = EnumAccess<LayoutGapDrag, &QZBoxLayout::setGapDragMode, &QZBoxLayout::getGapDragMode>;
using Fadeout = BoolAccess<&QZBoxLayout::setOverflowFadeout, &QZBoxLayout::getOverflowFadeout>;
using Spaces = BoolAccess<&QZBoxLayout::setPaintSpaces, &QZBoxLayout::getPaintSpaces>;
using Reverse = BoolAccess<&QZBoxLayout::setReverseOrder, &QZBoxLayout::getReverseOrder>;
using MaxMain = BoolAccess<&QZBoxLayout::setIgnoreMaxMain, &QZBoxLayout::getIgnoreMaxMain>;
using MaxCross = BoolAccess<&QZBoxLayout::setIgnoreMaxCross, &QZBoxLayout::getIgnoreMaxCross>;

// The rows take the addresses of these fields, so the object must not move or die while the list
// is in use; the static in getClassProperties sees to that.
struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, int32_t), int32_t (*)(QZWidget*)> spacing{"spacing", &setSpacingOf,
                                                                                  &explicitSpacingOf};
    EnumProperty<CrossAxisSize> crossAxisSize{"cross-axis-size", &CrossSize::set, &CrossSize::get};
    EnumProperty<CrossAxisAlign> crossAxisAlign{"cross-axis-align", &CrossAlign::set, &CrossAlign::get};
    EnumProperty<LayoutOverflow> overflow{"overflow", &Overflow::set, &Overflow::get};
    BoolProperty overflowFadeout{"overflow-fadeout", &Fadeout::set, &Fadeout::get};
    BoolProperty paintSpaces{"paint-spaces", &Spaces::set, &Spaces::get};
    EnumProperty<LayoutDistribution> distribution{"distribution", &setDistributionOf, &distributionOf};
    EnumProperty<MainAxisAlign> mainAxisAlign{"main-axis-align", &MainAlign::set, &MainAlign::get};
    BoolProperty reverseOrder{"reverse-order", &Reverse::set, &Reverse::get};
    BoolProperty ignoreMaxMain{"ignore-max-main", &MaxMain::set, &MaxMain::get};
    BoolProperty ignoreMaxCross{"ignore-max-cross", &MaxCross::set, &MaxCross::get};
    EnumProperty<LayoutGapDrag> dragResize{"drag-resize", &GapDrag::set, &GapDrag::get};

    // Starts from QZWidget's list, so the common properties come along. Being declared last, it is
    // destroyed before the descriptors it refers to.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueNone;
        // The default is the unset marker rather than a number, which matches the explicit getter:
        // a layout whose spacing was never chosen reads as default.
        spacing.setDefault(kUnsetSize);
        spacing.setHintBits(0x30, true);
        // Supplies the spacing in use beside the explicit one, which matters when the explicit
        // value is unset and the spacing comes from the skin.
        spacing.staticGetter = &spacingInUseOf;
        // A new setting needs a descriptor field, a row here and a read in onInflate; the field
        // alone does not put it in the list.
        addPropertyRows(
            list, "QZBoxLayout",
            {
                {&spacing, "Spacing",
                 "Spacing between child widgets. Uses skin spacing when set to default."},
                {&crossAxisSize, "Cross-Axis Size", "Cross-axis sizing of child widgets."},
                {&crossAxisAlign, "Cross-Axis Align", "Cross-axis alignment of child widgets."},
                {&overflow, "Overflow", "Behavior when children don't fit, even at minimum size."},
                {&overflowFadeout, "Paint Fadeout", "Paint a fadeout when content overflows."},
                {&paintSpaces, "Paint Spaces", "Paint spaces between children using the skin element."},
                {&distribution, "Distribution", "Main-axis size distribution mode for child widgets."},
                {&mainAxisAlign, "Main-Axis Align", "Main-axis alignment when extra space is available."},
                {&reverseOrder, "Reverse Order", "Reverse the layout order."},
                {&ignoreMaxMain, "Ignore Max Main",
                 "Report an unrestricted main-axis max preferred size instead of the combined max of the "
                 "children."},
                {&ignoreMaxCross, "Ignore Max Cross",
                 "Report an unrestricted cross-axis max preferred size instead of the combined max of the "
                 "children."},
                {&dragResize, "Gap Dragging", "Allow resizing children by dragging between them."},
            });
    }
};

} // namespace box_layout_properties

// The first call builds the descriptors, and C++ guarantees that this happens once even with
// several threads. Later calls return the same list, so a change to it shows for every box layout.
PropertyList& QZBoxLayout::getClassProperties() {
    static box_layout_properties::Descriptors descriptors;
    return descriptors.list;
}

// Every setter runs, a missing key handing it the current value (which changes nothing).
void QZBoxLayout::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    int32_t spacing = kUnsetSize;
    // Spacing is the exception: its setter runs only when readLengthKey reports a value, and
    // otherwise the present spacing stays, explicit or unset.
    if (readLengthKey(node, "spacing", getDpiRatio(), kUnsetSize, spacing, logger)) setSpacing(spacing);
    // The current value goes in as the fallback and the result passes through the ordinary setter,
    // the same one the property uses.
    setCrossAxisSize(readEnumNumber<CrossAxisSize>(node, "cross-axis-size", getCrossAxisSize(), logger));
    setCrossAxisAlign(readEnumNumber<CrossAxisAlign>(node, "cross-axis-align", getCrossAxisAlign(), logger));
    setOverflow(readEnumNumber<LayoutOverflow>(node, "overflow", getOverflow(), logger));
    setOverflowFadeout(readBoolKey(node, "overflow-fadeout", getOverflowFadeout(), logger));
    setPaintSpaces(readBoolKey(node, "paint-spaces", getPaintSpaces(), logger));
    // Uses readEnumValue rather than readEnumNumber because getDistribution returns the enum
    // itself, not its number.
    setDistribution(readEnumValue(node, "distribution", getDistribution(), logger));
    setMainAxisAlign(readEnumNumber<MainAxisAlign>(node, "main-axis-align", getMainAxisAlign(), logger));
    setReverseOrder(readBoolKey(node, "reverse-order", getReverseOrder(), logger));
    setIgnoreMaxMain(readBoolKey(node, "ignore-max-main", getIgnoreMaxMain(), logger));
    setIgnoreMaxCross(readBoolKey(node, "ignore-max-cross", getIgnoreMaxCross(), logger));
    setGapDragMode(readEnumNumber<LayoutGapDrag>(node, "drag-resize", getGapDragMode(), logger));
    // Runs last, so the box's own settings are in place before the common keys and the child nodes
    // are handled.
    QZWidget::onInflate(context);
}

} // namespace qz
