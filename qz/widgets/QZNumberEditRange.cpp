// The range pair: keeping lower <= upper, its property list and its resource keys.
#include "qz/widgets/QZNumberEditRange.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>
#include <type_traits>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace number_range_properties {

// Edits a range as two number fields in one box layout and keeps the lower number from passing the
// upper. The range is not stored apart from the fields; it is read back from them. Changes come in
// two ways: setRange, used by the property list and by inflation, orders the pair before writing
// it, while a field's own Changed reaches onEvent, which moves the other field if needed. Both
// ways end in one Changed sent by the widget itself.
template <typename V>
struct Descriptors {
    using Edit = QZNumberEditRangeT<V>;
    using Range = jx::RangeT<V>;
    using RangeField = PropertyDetailT<V Range::*, V Range::*, Range>;

    static void setRangeOf(QZWidget* w, Range r) { static_cast<Edit*>(w)->setRange(r); }
    static Range rangeOf(QZWidget* w) { return static_cast<Edit*>(w)->getRange(); }
    static void setFormatOf(QZWidget* w, const jx::ImmutableString& f) {
        static_cast<Edit*>(w)->setFormatString(f);
    }
    static jx::ImmutableString formatOf(QZWidget* w) { return static_cast<Edit*>(w)->getFormatString(); }

    RangeField min{"min", &Range::min, &Range::min};
    RangeField max{"max", &Range::max, &Range::max};
    PropertyDetailT<void (*)(QZWidget*, Range), Range (*)(QZWidget*)> range{"range", &setRangeOf, &rangeOf};
    PropertyDetailT<void (*)(QZWidget*, const jx::ImmutableString&), jx::ImmutableString (*)(QZWidget*)>
        format{"format-str", &setFormatOf, &formatOf};

    PropertyList list{QZBoxLayout::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueDouble;
        for (RangeField* field : {&min, &max}) {
            field->ownerClassName =
                jx::ImmutableString::fromLiteral(std::is_same_v<V, int> ? "jx::Range" : "jx::RangeD");
            range.addSubProperty(field);
        }
        addPropertyRows(list, "QZNumberEditRangeT<ValueT>",
                        {
                            {&range, "Value Range", "Set the value range min, max."},
                            {&format, "Format String", ""},
                        });
    }
};

} // namespace number_range_properties

// Starts as {0, 100}. The lower field is inserted first and so stands ahead of the upper one.
template <typename V>
QZNumberEditRangeT<V>::QZNumberEditRangeT() : QZBoxLayout(0) {
    lowerEdit.setNumberValue(0, false, false);
    upperEdit.setNumberValue(100, false, false);
    insertChildRelative(&lowerEdit, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&upperEdit, ChildRelation::Before, nullptr, 0);
    flags2 &= ~WidgetFlags2::PressStartsSelection;
    setDistribution(LayoutDistribution::EqualAvailable);
}

// Members are destroyed before the QZBoxLayout base, so the base would otherwise still list two
// dead children. A field that is not this widget's child is passed over.
template <typename V>
QZNumberEditRangeT<V>::~QZNumberEditRangeT() {
    // The embedded fields leave the tree before their storage goes.
    for (QZWidget* part : {static_cast<QZWidget*>(&upperEdit), static_cast<QZWidget*>(&lowerEdit)})
        if (part->getParent() == this) removeChild(part, 0);
}

template <typename V>
PropertyList& QZNumberEditRangeT<V>::getClassProperties() {
    static number_range_properties::Descriptors<V> descriptors;
    return descriptors.list;
}

template <typename V>
QZID QZNumberEditRangeT<V>::getClassID() const {
    return jx::hashId("QZBoxLayout");
}

template <typename V>
jx::ImmutableString QZNumberEditRangeT<V>::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZBoxLayout");
}

template <typename V>
void QZNumberEditRangeT<V>::setRange(Range r) {
    // The minimum settles a reversed pair: {8, 3} gives lo 3 and hi 3. The comparison below uses
    // the settled pair, so {8, 3} on a range that is already {3, 3} sends nothing.
    const V lo = std::min(r.min, r.max);
    const V hi = r.max;
    if (lo == lowerEdit.getNumber() && hi == upperEdit.getNumber()) return;
    {
        // The scope ends with this block, so sendChanged runs outside it and after both sides are
        // written; a listener that then calls getRange gets both new numbers.
        InflatingFlagScope quiet(this);
        lowerEdit.setNumberValue(lo, false, false);
        upperEdit.setNumberValue(hi, false, false);
    }
    sendChanged(this, false);
}

template <typename V>
void QZNumberEditRangeT<V>::setFormatString(const jx::ImmutableString& format) {
    lowerEdit.setFormatString(format);
    upperEdit.setFormatString(format);
}

// Takes only a Changed from one of the two fields. The side just edited wins: with {20, 50}, a
// lower of 70 makes upper 70, and an upper of 10 makes lower 10. Returning true consumes the
// field's event, and the widget's own stands in for it.
template <typename V>
bool QZNumberEditRangeT<V>::onEvent(const WidgetEvent& event) {
    if (event.type != EventType::Changed || (event.target != &lowerEdit && event.target != &upperEdit))
        return QZBoxLayout::onEvent(event);
    if (upperEdit.getNumber() < lowerEdit.getNumber()) {
        InflatingFlagScope quiet(this);
        if (event.target == &lowerEdit)
            upperEdit.setNumberValue(lowerEdit.getNumber(), false, false);
        else
            lowerEdit.setNumberValue(upperEdit.getNumber(), false, false);
    }
    sendChanged(this, false);
    return true;
}

// A side missing in the range node keeps its present number, and the pair goes through setRange as
// one. With {0, 100} and only min 120 given, setRange gets {120, 100} and both sides end at 100.
template <typename V>
void QZNumberEditRangeT<V>::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        const jx::ImmutableString format = node->getValueStringOrEmpty("format-str", logger);
        if (!format.view().empty()) setFormatString(format);
        if (QZNode* rangeNode = node->getNode("range")) {
            const Range current = getRange();
            if constexpr (std::is_same_v<V, int>)
                setRange({readIntKey(rangeNode, "min", current.min, logger),
                          readIntKey(rangeNode, "max", current.max, logger)});
            else
                setRange({readDoubleKey(rangeNode, "min", current.min, logger),
                          readDoubleKey(rangeNode, "max", current.max, logger)});
        }
    }
    QZWidget::onInflate(context);
}

// The header declares these two instances extern, so other sources do not instantiate them and
// depend on the code emitted here.
template class QZNumberEditRangeT<int>;
template class QZNumberEditRangeT<double>;

} // namespace qz
