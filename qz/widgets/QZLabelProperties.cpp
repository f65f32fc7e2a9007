// QZLabel's property list and resource keys.
#include "qz/widgets/QZLabel.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace label_properties {

// Exposes eight label settings as properties and reads the same settings from resource nodes. The
// property system works with plain QZWidget pointers, so small static functions cast to the label
// and call its members; two templates generate most of them from member function pointers. The
// cast is unchecked, which limits these properties to QZLabel objects and objects derived from it.
// The descriptors and their list are created together on first request. Inflation calls the label
// directly with the same key strings, so both sets of keys have to stay in step.
QZLabel* asLabel(QZWidget* widget) {
    return static_cast<QZLabel*>(widget);
}

// The label keeps these settings as int32_t while the property uses the enum type, so both
// directions cast. Because the member pointers are template arguments, each instantiation yields
// ordinary functions without state, whose addresses fit PropertyDetailT. The setter must take
// int32_t and the getter must be const and noexcept to match the parameters.
template <typename E, void (QZLabel::*Set)(int32_t), int32_t (QZLabel::*Get)() const noexcept>
struct EnumAccess {
    static void set(QZWidget* w, E v) { (asLabel(w)->*Set)(static_cast<int32_t>(v)); }
    static E get(QZWidget* w) { return static_cast<E>((asLabel(w)->*Get)()); }
};
// The same bridge for settings that are already bool at the label's interface, so no cast of the
// value is needed.
template <void (QZLabel::*Set)(bool), bool (QZLabel::*Get)() const noexcept>
struct BoolAccess {
    static void set(QZWidget* w, bool v) { (asLabel(w)->*Set)(v); }
    static bool get(QZWidget* w) { return (asLabel(w)->*Get)(); }
};
// Written out by hand because setEllipsisMode takes a uint8_t, which the int32_t setter parameter
// of EnumAccess does not accept.
void setEllipsisOf(QZWidget* w, TextEllipsisMode mode) {
    asLabel(w)->setEllipsisMode(static_cast<uint8_t>(mode));
}
TextEllipsisMode ellipsisOf(QZWidget* w) {
    return static_cast<TextEllipsisMode>(asLabel(w)->getEllipsisMode());
}

// Values are passed and returned by value, which is the signature EnumAccess produces.
template <typename E>
using EnumProperty = PropertyDetailT<void (*)(QZWidget*, E), E (*)(QZWidget*)>;
using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using Direction = EnumAccess<TextDirection, &QZLabel::setTextDirection, &QZLabel::getTextDirection>;
using VertFit = EnumAccess<TextVertFit, &QZLabel::setTextVertFit, &QZLabel::getTextVertFit>;
using AlignToParent = BoolAccess<&QZLabel::setTextAlignToParent, &QZLabel::getTextAlignToParent>;
using Squeezable = BoolAccess<&QZLabel::setSqueezable, &QZLabel::getSqueezable>;
using HitOnlyText = BoolAccess<&QZLabel::setHitOnlyText, &QZLabel::getHitOnlyText>;
using StartAtNewline = BoolAccess<&QZLabel::setStartAtNewline, &QZLabel::getStartAtNewline>;
using OverflowTooltip = BoolAccess<&QZLabel::setOverflowTooltip, &QZLabel::getOverflowTooltip>;

// Adding a setting takes a member here, a row in the constructor and a read in onInflate. The rows
// receive the members' addresses, so the object has to stay in place as long as the list is used.
struct Descriptors {
    EnumProperty<TextDirection> textDirection{"text-direction", &Direction::set, &Direction::get};
    EnumProperty<TextVertFit> textVertFit{"text-vert-fit", &VertFit::set, &VertFit::get};
    EnumProperty<TextEllipsisMode> ellipsisMode{"ellipsis-mode", &setEllipsisOf, &ellipsisOf};
    BoolProperty textAlignToParent{"text-align-to-parent", &AlignToParent::set, &AlignToParent::get};
    BoolProperty squeezable{"squeezable", &Squeezable::set, &Squeezable::get};
    BoolProperty hitOnlyText{"hit-only-text", &HitOnlyText::set, &HitOnlyText::get};
    BoolProperty startAtNewline{"start-at-newline", &StartAtNewline::set, &StartAtNewline::get};
    BoolProperty overflowTooltip{"overflow-tooltip", &OverflowTooltip::set, &OverflowTooltip::get};

    // Declared after the properties, so it is initialized after them; the constructor body then
    // fills it when all of them exist.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueText;
        addPropertyRows(
            list, "QZLabel",
            {
                {&textDirection, "Text Direction", "Direction of the text."},
                {&textVertFit, "Text Vertical Fit", "Vertical size calculation based on font metrics."},
                {&ellipsisMode, "Ellipsis Mode",
                 "Which side to clip with \"...\" when the text overflows.\nend: \"abcdef...\"  start: "
                 "\"...uvwxyz\""},
                {&textAlignToParent, "Align Text to parent rect",
                 "Align text relative to the parent widget's padding rect."},
                {&squeezable, "Squeezable", "Allow squeezing below preferred size, down to width 0."},
                {&hitOnlyText, "Hit Only Text", "Only respond to input when the text itself is hit."},
                {&startAtNewline, "Start At Newline",
                 "Display text after the first newline. Useful for toggling displayed text."},
                {&overflowTooltip, "Overflow Tooltip",
                 "Show text in a tooltip when content overflows. Ignored if a custom tooltip is set."},
            });
    }
};

} // namespace label_properties

// A function-local static is built at the first call, so the base class list is requested then and
// not during the start-up of global objects, whose order across source files is not fixed.
PropertyList& QZLabel::getClassProperties() {
    static label_properties::Descriptors descriptors;
    return descriptors.list;
}

// Each read is given the label's current value as its fallback. When a read returns that value,
// setters such as setSqueezable find nothing new and return without a layout request; a label that
// is already squeezable thus stays so at no cost. The label's own keys are applied before the base
// class handles the node.
void QZLabel::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    setTextDirection(readEnumNumber<TextDirection>(node, "text-direction", getTextDirection(), logger));
    setTextVertFit(readEnumNumber<TextVertFit>(node, "text-vert-fit", getTextVertFit(), logger));
    // Stored without the setter, then repainted whether or not it changed.
    text.ellipsisMode = static_cast<uint8_t>(
        readEnumNumber<TextEllipsisMode>(node, "ellipsis-mode", text.ellipsisMode, logger));
    invalidatePaint();
    setSqueezable(readBoolKey(node, "squeezable", getSqueezable(), logger));
    setTextAlignToParent(readBoolKey(node, "text-align-to-parent", getTextAlignToParent(), logger));
    setHitOnlyText(readBoolKey(node, "hit-only-text", getHitOnlyText(), logger));
    setStartAtNewline(readBoolKey(node, "start-at-newline", getStartAtNewline(), logger));
    setOverflowTooltip(readBoolKey(node, "overflow-tooltip", getOverflowTooltip(), logger));
    QZWidget::onInflate(context);
}

} // namespace qz
