// QZListRow's property list (cross-axis settings and the attached "column-exclude" and "column-span" of its
// cells) and resource keys, including the cells' keys read as each child is inflated.
#include "qz/widgets/listviews/QZListRow.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

namespace list_row_properties {

// Exposes a row's settings as properties and reads the same settings from resource nodes. Free
// functions adapt the property signatures to QZListRow's setters and getters, the descriptors hold
// pointers to those functions, and the property list is filled from the descriptors. Property
// writes and inflating thus end in the same setters, which do nothing for an unchanged value.
// asRow casts without a check, so the widget passed to it must be a QZListRow.
QZListRow* asRow(QZWidget* widget) {
    return static_cast<QZListRow*>(widget);
}

void setCrossSizeOf(QZWidget* w, CrossAxisSize v) {
    asRow(w)->setCrossAxisSize(int32_t(v));
}
CrossAxisSize crossSizeOf(QZWidget* w) {
    return CrossAxisSize(asRow(w)->getCrossAxisSize());
}
void setCrossAlignOf(QZWidget* w, CrossAxisAlign v) {
    asRow(w)->setCrossAxisAlign(int32_t(v));
}
CrossAxisAlign crossAlignOf(QZWidget* w) {
    return CrossAxisAlign(asRow(w)->getCrossAxisAlign());
}

// An attached value belongs to the child but is set through the row, because the row is what has
// to be laid out again. The child comes first and the row second; only the second is cast.
void setExcludeOf(QZWidget* child, QZWidget* row, bool v) {
    asRow(row)->setChildColumnExclude(child, v);
}
bool excludeOf(QZWidget* child, QZWidget* row) {
    return asRow(row)->childColumnExclude(child);
}
void setSpanOf(QZWidget* child, QZWidget* row, int32_t v) {
    asRow(row)->setChildColumnSpan(child, v);
}
int32_t spanOf(QZWidget* child, QZWidget* row) {
    return asRow(row)->childColumnSpan(child);
}

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
template <typename V>
using Attached = PropertyDetailT<void (*)(QZWidget*, QZWidget*, V), V (*)(QZWidget*, QZWidget*)>;

// addPropertyRows receives the addresses of these members, so the descriptors and the list have to
// live together at a fixed place.
struct Descriptors {
    Regular<CrossAxisSize> crossAxisSize{"cross-axis-size", &setCrossSizeOf, &crossSizeOf};
    Regular<CrossAxisAlign> crossAxisAlign{"cross-axis-align", &setCrossAlignOf, &crossAlignOf};
    Attached<bool> columnExclude{"column-exclude", &setExcludeOf, &excludeOf};
    Attached<int32_t> columnSpan{"column-span", &setSpanOf, &spanOf};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueBool;
        addPropertyRows(
            list, "QZListRow",
            {
                {&crossAxisSize, "Cross-Axis Size", "Cross-axis size of child widgets."},
                {&crossAxisAlign, "Cross-Axis Alignment", "Cross-axis alignment of child widgets."},
                {&columnExclude, "Column Exclude", ""},
                {&columnSpan, "Column Span", ""},
            });
    }
};

} // namespace list_row_properties

PropertyList& QZListRow::getClassProperties() {
    // Built on the first call, which C++ makes thread-safe, and shared by all rows afterwards.
    static list_row_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZListRow::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The present mode is passed in as the default, and the number read goes through the setter's
    // mask.
    setCrossAxisSize(readEnumNumber<CrossAxisSize>(node, "cross-axis-size", getCrossAxisSize(), logger));
    setCrossAxisAlign(readEnumNumber<CrossAxisAlign>(node, "cross-axis-align", getCrossAxisAlign(), logger));
    QZWidget::onInflate(context);
}

// Column cells are left to the row's placement; only an excluded child is placed by its gravity.
void QZListRow::onChildInflated(QZWidget* child, InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // Exclusion has to be stored before the last line of this method, which tests it to choose
    // between base-class handling and the row's own placement.
    setChildColumnExclude(child, readBoolKey(node, "column-exclude", childColumnExclude(child), logger));
    setChildColumnSpan(child, readIntKey(node, "column-span", childColumnSpan(child), logger));
    if (childColumnExclude(child)) QZWidget::onChildInflated(child, context);
}

} // namespace qz
