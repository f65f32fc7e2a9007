// QZNumberEditSlider's property list and resource keys.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"
#include "qz/widgets/QZNumberEditSlider.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace number_slider_properties {

using Placement = QZNumberEditSlider::EditPlacement;

// The cast is unchecked, so the accessors below need a widget that really is a QZNumberEditSlider.
// That holds as long as this list is used only for that class and what derives from it.
QZNumberEditSlider* asEditSlider(QZWidget* w) {
    return static_cast<QZNumberEditSlider*>(w);
}

// Same two bounds as NumberEditClampT<double>, but held as Optional, because the min and max
// descriptors point straight at these members and have to yield Optional<double>. setClampOf and
// clampOf convert at the border to the widget.
struct ClampFields {
    Optional<double> min;
    Optional<double> max;
};

// Tests whether a value is present, not the number itself, so a bound of 0.0 stays a set bound and
// only nullopt turns into an unset Optional. fromOptional is the reverse.
Optional<double> toOptional(const std::optional<double>& v) {
    return v ? Optional<double>::of(*v) : Optional<double>{};
}
std::optional<double> fromOptional(const Optional<double>& v) {
    return v.isSet ? std::optional<double>(v.value) : std::nullopt;
}

void setPlacementOf(QZWidget* w, Placement p) {
    asEditSlider(w)->setEditPlacement(p);
}
Placement placementOf(QZWidget* w) {
    return asEditSlider(w)->getEditPlacement();
}
void setClampOf(QZWidget* w, ClampFields c) {
    asEditSlider(w)->setClamp({fromOptional(c.min), fromOptional(c.max)});
}
ClampFields clampOf(QZWidget* w) {
    const NumberEditClampT<double> c = asEditSlider(w)->getClamp();
    return {toOptional(c.min), toOptional(c.max)};
}
void setRangeOf(QZWidget* w, Optional<jx::RangeD> r) {
    asEditSlider(w)->setSliderRange(r.isSet ? std::optional<jx::RangeD>(r.value) : std::nullopt);
}
Optional<jx::RangeD> rangeOf(QZWidget* w) {
    const std::optional<jx::RangeD> r = asEditSlider(w)->getSliderRange();
    return r ? Optional<jx::RangeD>::of(*r) : Optional<jx::RangeD>{};
}
void setPowerOf(QZWidget* w, double p) {
    asEditSlider(w)->setPower(p);
}
double powerOf(QZWidget* w) {
    return asEditSlider(w)->getPower();
}
void setDigitsOf(QZWidget* w, int32_t d) {
    asEditSlider(w)->setDigits(d);
}
int32_t digitsOf(QZWidget* w) {
    return asEditSlider(w)->getDigits();
}
void setEmptyOf(QZWidget* w, Optional<double> v) {
    asEditSlider(w)->setEmptyValue(fromOptional(v));
}
Optional<double> emptyOf(QZWidget* w) {
    return toOptional(asEditSlider(w)->getEmptyValue());
}
void setPlaceholderOf(QZWidget* w, const jx::ImmutableString& t) {
    asEditSlider(w)->setPlaceholder(t);
}
jx::ImmutableString placeholderOf(QZWidget* w) {
    return asEditSlider(w)->getPlaceholder();
}
void setFormatOf(QZWidget* w, const jx::ImmutableString& t) {
    asEditSlider(w)->setFormatString(t);
}
jx::ImmutableString formatOf(QZWidget* w) {
    return asEditSlider(w)->getFormatString();
}
void setSelectAllOf(QZWidget* w, bool on) {
    asEditSlider(w)->setFocusSelectAll(on);
}
bool selectAllOf(QZWidget* w) {
    return asEditSlider(w)->getFocusSelectAll();
}
void setWheelOf(QZWidget* w, bool on) {
    asEditSlider(w)->setWheel(on);
}
bool wheelOf(QZWidget* w) {
    return asEditSlider(w)->getWheel();
}

// The setter and getter types must match the functions above exactly, since function pointers of
// different types do not convert. Regular therefore fits only setters that take V by value;
// strings, taken by const reference, need Text.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using Text =
    PropertyDetailT<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)>;
using ClampField =
    PropertyDetailT<Optional<double> ClampFields::*, Optional<double> ClampFields::*, ClampFields>;
using RangeField = PropertyDetailT<double jx::RangeD::*, double jx::RangeD::*, jx::RangeD>;

// Holds the descriptors together with the list that is given their addresses, so an instance has
// to stay where it was built for as long as the list is in use. The static in getClassProperties
// provides that.
struct Descriptors {
    Regular<Placement> placement{"edit-placement", &setPlacementOf, &placementOf};
    ClampField clampMin{"min", &ClampFields::min, &ClampFields::min, true};
    ClampField clampMax{"max", &ClampFields::max, &ClampFields::max, true};
    Regular<ClampFields> clamp{"clamp", &setClampOf, &clampOf};
    // These reuse the keys min and max of the clamp fields. The two pairs stay apart because each
    // is attached to its own parent, clamp or range, and is not added to the list as a row.
    RangeField rangeMin{"min", &jx::RangeD::min, &jx::RangeD::min};
    RangeField rangeMax{"max", &jx::RangeD::max, &jx::RangeD::max};
    PropertyDetailT<void (*)(QZWidget*, Optional<jx::RangeD>), Optional<jx::RangeD> (*)(QZWidget*)> range{
        "range", &setRangeOf, &rangeOf};
    Regular<double> power{"power", &setPowerOf, &powerOf};
    Regular<int32_t> digits{"digits", &setDigitsOf, &digitsOf};
    PropertyDetailT<void (*)(QZWidget*, Optional<double>), Optional<double> (*)(QZWidget*)> emptyValue{
        "empty-value", &setEmptyOf, &emptyOf};
    Text placeholder{"placeholder", &setPlaceholderOf, &placeholderOf};
    Text format{"format-str", &setFormatOf, &formatOf};
    Regular<bool> focusSelectAll{"focus-select-all", &setSelectAllOf, &selectAllOf};
    Regular<bool> wheel{"wheel", &setWheelOf, &wheelOf};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors(InflateTargetBase* layout, InflateTargetBase* slider, InflateTargetBase* edit) {
        list.primaryValueKind = PropertyList::ValueDouble;
        for (ClampField* field : {&clampMin, &clampMax}) {
            // The member pointers refer to the local ClampFields, yet the owner name given is that
            // of the widget's own clamp type.
            field->ownerClassName = jx::ImmutableString::fromLiteral("NumberEditClampT<ValueT>");
            clamp.addSubProperty(field);
        }
        for (RangeField* field : {&rangeMin, &rangeMax}) {
            field->ownerClassName = jx::ImmutableString::fromLiteral("jx::RangeD");
            range.addSubProperty(field);
        }
        addPropertyRows(
            list, "QZNumberEditSlider",
            {
                {&placement, "Edit Placement", ""},
                {&clamp, "Value Clamp", "Set the min, max clamp."},
                {&range, "Slider Range", "Set the value range of the slider."},
                {&power, "Power",
                 "Set the response of the slider. Set power to 1 for linear and power > 1 for log response."},
                {&digits, "Digits", "Set the number of decimal digits."},
                {&emptyValue, "Empty Value", "Set a value for which no text is displayed."},
                {&placeholder, "Placeholder text",
                 "Set the placeholder text.\nIt will be visible only when the textfield is empty."},
                {&format, "Format String", ""},
                {&focusSelectAll, "Focus Select All",
                 "Set to true if all text should be selected when the widget is focused."},
                {&wheel, "Wheel", "Change the value by mouse wheel."},
            });
        for (InflateTargetBase* target : {layout, slider, edit})
            list.addInflateTarget(target);
    }
};

} // namespace number_slider_properties

PropertyList& QZNumberEditSlider::getClassProperties() {
    using namespace number_slider_properties;
    // The keys layout, slider and editfield are the same node names that onInflate looks up, so a
    // renamed key has to change in both places. The targets are static because their addresses go
    // into the list.
    static InflateTargetT<QZBoxLayout* (QZNumberEditSlider::*)()> layoutTarget{
        jx::ImmutableString::fromLiteral("layout"), &QZNumberEditSlider::layoutTarget, 1};
    static InflateTargetT<QZSlider* (QZNumberEditSlider::*)()> sliderTarget{
        jx::ImmutableString::fromLiteral("slider"), &QZNumberEditSlider::sliderTarget, 1};
    static InflateTargetT<QZNumberEditFloat* (QZNumberEditSlider::*)()> editTarget{
        jx::ImmutableString::fromLiteral("editfield"), &QZNumberEditSlider::editTarget, 1};
    // Has to follow the three targets, whose addresses it takes. Being static, it is built on the
    // first call; later calls return the same list, with no rows added twice.
    static Descriptors descriptors(&layoutTarget, &sliderTarget, &editTarget);
    return descriptors.list;
}

void QZNumberEditSlider::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // node may be null at this point: the read helpers get it as it is, while direct calls on it
    // are guarded. Each helper also receives the present value as its fallback argument.
    setEditPlacement(readEnumValue<NumberEditPlacement>(node, "edit-placement", editPlacement, logger));
    if (QZNode* clampNode = node ? node->getNode("clamp") : nullptr) {
        // setClamp takes both bounds at once, so the present pair is fetched first and each bound
        // serves as the fallback for its own key.
        const NumberEditClampT<double> current = getClamp();
        setClamp({readOptionalDoubleKey(clampNode, "min", current.min, logger),
                  readOptionalDoubleKey(clampNode, "max", current.max, logger)});
    }
    setPower(readDoubleKey(node, "power", getPower(), logger));
    setFocusSelectAll(readBoolKey(node, "focus-select-all", getFocusSelectAll(), logger));
    setDigits(readIntKey(node, "digits", getDigits(), logger));
    setEmptyValue(readOptionalDoubleKey(node, "empty-value", getEmptyValue(), logger));
    setWheel(readBoolKey(node, "wheel", wheel, logger));
    if (node) {
        const jx::ImmutableString placeholderText = node->getValueStringOrEmpty("placeholder", logger);
        // An empty string is not passed on, so the node can replace the placeholder but cannot
        // clear one set earlier. The format string below follows the same rule.
        if (!placeholderText.view().empty()) setPlaceholder(placeholderText);
        const jx::ImmutableString format = node->getValueStringOrEmpty("format-str", logger);
        if (!format.view().empty()) setFormatString(format);
    }
    QZWidget::onInflate(context);
    if (!node) return;
    // The inner widgets come last, after the setters above and the base class, so what their own
    // nodes say is applied on top of anything set before.
    if (QZNode* n = node->getNode("layout")) inflateInnerWidget(layout, n, context);
    if (QZNode* n = node->getNode("slider")) inflateInnerWidget(slider, n, context);
    if (QZNode* n = node->getNode("editfield")) inflateInnerWidget(editfield, n, context);
}

} // namespace qz
