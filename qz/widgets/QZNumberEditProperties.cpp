// The number fields' property lists (one per value type) and their resource keys.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"
#include "qz/widgets/QZNumberEdit.h"

#include <type_traits>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace number_edit_properties {

// Describes the number fields to the property system and fills them from resource nodes, with one
// set of templates for int and double. Property access goes through static functions that cast the
// widget, call the field's setter or getter and convert between the two optional types. The
// details and the list that joins them live in one function-local static per value type. Inflation
// is a separate path: it reads keys from a node straight into the setters, usually with the
// field's present value as the fallback.
template <typename V>
Optional<V> toPropertyOptional(const std::optional<V>& v) {
    return v ? Optional<V>::of(*v) : Optional<V>{};
}
// An unset Optional becomes nullopt and its value member is not looked at. A set zero stays
// distinct from no value in both directions.
template <typename V>
std::optional<V> fromPropertyOptional(const Optional<V>& v) {
    return v.isSet ? std::optional<V>(v.value) : std::nullopt;
}

// The clamp as the property system holds it: two optional sides.
template <typename V>
struct ClampFields {
    Optional<V> min;
    Optional<V> max;
};

// Plain static functions, so that their addresses fit the function-pointer types the details are
// built from. The cast in edit() is unchecked: the widget must be a QZNumberEditT of the same V,
// so the int list must not be used on a double field.
template <typename V>
struct Access {
    using Edit = QZNumberEditT<V>;
    using Range = jx::RangeT<V>;
    static Edit* edit(QZWidget* w) { return static_cast<Edit*>(w); }

    static void setClamp(QZWidget* w, ClampFields<V> c) {
        // Replaces both sides at once: to change only max, a caller reads the clamp, alters max
        // and writes the whole back, or min is lost.
        edit(w)->setClamp({fromPropertyOptional(c.min), fromPropertyOptional(c.max)});
    }
    static ClampFields<V> clamp(QZWidget* w) {
        const NumberEditClampT<V> c = edit(w)->getClamp();
        return {toPropertyOptional(c.min), toPropertyOptional(c.max)};
    }
    static void setDragRange(QZWidget* w, Optional<Range> r) {
        edit(w)->setDragRange(fromPropertyOptional(r));
    }
    static Optional<Range> dragRange(QZWidget* w) { return toPropertyOptional(edit(w)->getDragRange()); }
    static void setDigits(QZWidget* w, int32_t d) { edit(w)->setDigits(d); }
    static int32_t digits(QZWidget* w) { return edit(w)->getDigits(); }
    static void setEmptyValue(QZWidget* w, Optional<V> v) { edit(w)->setEmptyValue(fromPropertyOptional(v)); }
    static Optional<V> emptyValue(QZWidget* w) { return toPropertyOptional(edit(w)->getEmptyValue()); }
    static void setFormat(QZWidget* w, const jx::ImmutableString& f) { edit(w)->setFormatString(f); }
    static jx::ImmutableString format(QZWidget* w) { return edit(w)->getFormatString(); }
    static void setDraggable(QZWidget* w, bool on) { edit(w)->setDraggable(on); }
    static bool draggable(QZWidget* w) { return edit(w)->isDraggable(); }
    static void setPower(QZWidget* w, double p) { edit(w)->setPower(p); }
    static double power(QZWidget* w) { return edit(w)->getPower(); }
    static void setSpeed(QZWidget* w, float s) { edit(w)->setSpeed(s); }
    static float speed(QZWidget* w) { return edit(w)->getSpeed(); }
};

// The list is given the addresses of the details beside it, so an object of this type has to stay
// where it was built while its list is in use. Member initializers run before the constructor
// body, which can then link finished details.
template <typename V>
struct Descriptors {
    using A = Access<V>;
    using Range = jx::RangeT<V>;
    using ClampField =
        PropertyDetailT<Optional<V> ClampFields<V>::*, Optional<V> ClampFields<V>::*, ClampFields<V>>;
    using RangeField = PropertyDetailT<V Range::*, V Range::*, Range>;
    template <typename S, typename G>
    using Regular = PropertyDetailT<S, G>;

    ClampField clampMin{"min", &ClampFields<V>::min, &ClampFields<V>::min, true};
    ClampField clampMax{"max", &ClampFields<V>::max, &ClampFields<V>::max, true};
    Regular<void (*)(QZWidget*, ClampFields<V>), ClampFields<V> (*)(QZWidget*)> clamp{"clamp", &A::setClamp,
                                                                                      &A::clamp};
    RangeField rangeMin{"min", &Range::min, &Range::min};
    RangeField rangeMax{"max", &Range::max, &Range::max};
    Regular<void (*)(QZWidget*, Optional<Range>), Optional<Range> (*)(QZWidget*)> dragRange{
        "drag-range", &A::setDragRange, &A::dragRange};
    Regular<void (*)(QZWidget*, int32_t), int32_t (*)(QZWidget*)> digits{"digits", &A::setDigits, &A::digits};
    Regular<void (*)(QZWidget*, Optional<V>), Optional<V> (*)(QZWidget*)> emptyValue{
        "empty-value", &A::setEmptyValue, &A::emptyValue};
    Regular<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)> format{
        "format-str", &A::setFormat, &A::format};
    Regular<void (*)(QZWidget*, bool), bool (*)(QZWidget*)> draggable{"draggable", &A::setDraggable,
                                                                      &A::draggable};
    Regular<void (*)(QZWidget*, double), double (*)(QZWidget*)> power{"power", &A::setPower, &A::power};
    Regular<void (*)(QZWidget*, float), float (*)(QZWidget*)> speed{"speed", &A::setSpeed, &A::speed};

    // Starts from the general widget properties, not from the edit field's list; the one target
    // wanted from the latter is added at the end of the constructor.
    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = std::is_same_v<V, int> ? PropertyList::ValueInt : PropertyList::ValueDouble;
        const char* owner = "QZNumberEditT<ValueT>";
        for (ClampField* field : {&clampMin, &clampMax}) {
            field->ownerClassName = jx::ImmutableString::fromLiteral("NumberEditClampT<ValueT>");
            clamp.addSubProperty(field);
        }
        for (RangeField* field : {&rangeMin, &rangeMax}) {
            field->ownerClassName =
                jx::ImmutableString::fromLiteral(std::is_same_v<V, int> ? "jx::Range" : "jx::RangeD");
            dragRange.addSubProperty(field);
        }
        // The default equals the lower hard limit, -1, and lies outside the soft range. A value of
        // 8 is also outside the soft range but within the limits; 101 is beyond both.
        digits.setDefault(-1);
        digits.limits.minimum = Optional<int32_t>::of(-1);
        digits.limits.maximum = Optional<int32_t>::of(100);
        digits.limits.softRange = Optional<PropertySoftRange<int32_t>>::of({0, 6});
        addPropertyRows(
            list, owner,
            {
                {&clamp, "Value Clamp", "Set the min, max clamp."},
                {&dragRange, "Drag Range", "Set the draggable range."},
                {&digits, "Digits", "Set the number of decimal digits."},
                {&emptyValue, "Empty Value", "Set a value for which no text is displayed."},
                {&format, "Format String", ""},
                {&draggable, "Draggable", "Value can be changed by dragging."},
                {&power, "Power", "Response power. 1.0 = linear, >1.0 = more precision at low end."},
                {&speed, "Speed", "Scale the drag speed."},
            });
        // The edit field's inner layout, as the edit field lists it.
        for (InflateTargetBase* target : QZEditFieldCustom::getClassProperties().inflateTargets())
            if (target->getName().view() == "layout") list.addInflateTarget(target);
    }
};

// A null node answers current, which keeps the field's setting. Each instance compiles only the
// branch for its V; a V other than int is read as a double.
template <typename V>
std::optional<V> readOptionalNumber(QZNode* node, std::string_view key, std::optional<V> current,
                                    Logger* logger) {
    if (!node) return current;
    if constexpr (std::is_same_v<V, int>) {
        const std::optional<int32_t> read = node->getValueOptionalInt(key, current, logger);
        return read;
    } else {
        return node->getValueOptionalDouble(key, current, logger);
    }
}

template <typename V>
V readNumber(QZNode* node, std::string_view key, V current, Logger* logger) {
    if constexpr (std::is_same_v<V, int>)
        return readIntKey(node, key, current, logger);
    else
        return readDoubleKey(node, key, current, logger);
}

// One static per value type, built once on the first call, so each later call answers the same
// list.
template <typename V>
PropertyList& numberEditClassProperties() {
    static Descriptors<V> descriptors;
    return descriptors.list;
}

// Applies the plain settings first, then QZWidget's own inflation, then the nested nodes. A null
// node still passes through the first two steps but has no nested nodes to read, hence the return
// between them.
template <typename V>
void inflateNumberEdit(QZNumberEditT<V>& edit, InflateContext& context) {
    using Range = jx::RangeT<V>;
    QZNode* node = context.node;
    Logger* logger = context.logger;
    edit.setFocusSelectAll(readBoolKey(node, "focus-select-all", edit.getFocusSelectAll(), logger));
    edit.setDigits(readIntKey(node, "digits", edit.getDigits(), logger));
    edit.setEmptyValue(readOptionalNumber<V>(node, "empty-value", edit.getEmptyValue(), logger));
    edit.setDraggable(readBoolKey(node, "draggable", edit.isDraggable(), logger));
    edit.setPower(readDoubleKey(node, "power", edit.getPower(), logger));
    edit.setSpeed(readFloatKey(node, "speed", 1.0f, logger));
    if (node) {
        const jx::ImmutableString placeholderText = node->getValueStringOrEmpty("placeholder", logger);
        // An absent key and an empty string look the same here, so neither clears a placeholder or
        // format set earlier; a resource can only replace them.
        if (!placeholderText.view().empty()) edit.setPlaceholder(placeholderText);
        const jx::ImmutableString format = node->getValueStringOrEmpty("format-str", logger);
        if (!format.view().empty()) edit.setFormatString(format);
    }
    edit.QZWidget::onInflate(context);
    if (!node) return;
    if (QZNode* clampNode = node->getNode("clamp")) {
        // Each side falls back on its present value: with a clamp of {0, none} and a node holding
        // only max 10, the result is {0, 10}.
        const NumberEditClampT<V> current = edit.getClamp();
        edit.setClamp({readOptionalNumber<V>(clampNode, "min", current.min, logger),
                       readOptionalNumber<V>(clampNode, "max", current.max, logger)});
    }
    if (QZNode* rangeNode = node->getNode("drag-range")) {
        // Read after the clamp is in place, as the fallback for a missing side: with an effective
        // range of {0, 100} and only max 50 given, {0, 50} is stored. A field without a stored
        // range gets one even if it equals the effective range; a stored range that already
        // matches is left alone.
        const Range effective = edit.getEffectiveDragRange();
        const Range read{readNumber<V>(rangeNode, "min", effective.min, logger),
                         readNumber<V>(rangeNode, "max", effective.max, logger)};
        const std::optional<Range> stored = edit.getDragRange();
        if (!stored || !(read == *stored)) edit.setDragRange(read);
    }
    if (QZNode* layoutNode = node->getNode("layout")) {
        // The node's children go into the field's existing inner layout; after that the same node
        // is handed to the layout itself.
        inflateChildNodes(context, &edit.getInnerLayout(), layoutNode, context.listener);
        inflateInnerWidget(edit.getInnerLayout(), layoutNode, context);
    }
}

// The template bodies are in this source file, so other sources link to these instances. A further
// value type needs its own pair of lines.
template PropertyList& numberEditClassProperties<int>();
template PropertyList& numberEditClassProperties<double>();
template void inflateNumberEdit<int>(QZNumberEditT<int>&, InflateContext&);
template void inflateNumberEdit<double>(QZNumberEditT<double>&, InflateContext&);

} // namespace number_edit_properties

} // namespace qz
