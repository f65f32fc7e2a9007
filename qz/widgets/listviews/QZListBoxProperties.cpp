// QZListBox's property list ("row-distribution" of its row layout) and resource keys ("list-layout").
#include "qz/widgets/listviews/QZListBox.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"

namespace qz {

namespace list_box_properties {

// Adds the row distribution and the inner row layout to what the base list box offers, both as
// properties and as resource keys. The descriptor goes through these two functions, while
// onInflate reads the key and calls the setter directly, then passes the context on to the base
// class.
void setRowDistributionOf(QZWidget* w, LayoutDistribution v) {
    static_cast<QZListBox*>(w)->setRowDistribution(v);
}
LayoutDistribution rowDistributionOf(QZWidget* w) {
    return static_cast<QZListBox*>(w)->getRowDistribution();
}

struct Descriptors {
    PropertyDetailT<void (*)(QZWidget*, LayoutDistribution), LayoutDistribution (*)(QZWidget*)>
        rowDistribution{"row-distribution", &setRowDistributionOf, &rowDistributionOf};

    // Starts from the base list box's properties, so those are built first and the row added below
    // extends them.
    PropertyList list{QZListBoxBase::getClassProperties()};

    explicit Descriptors(InflateTargetBase* rowLayout) {
        list.primaryValueKind = PropertyList::ValueNone;
        addPropertyRows(list, "QZListBox", {{&rowDistribution, "Row Distribution", ""}});
        list.addInflateTarget(rowLayout);
    }
};

} // namespace list_box_properties

PropertyList& QZListBox::getClassProperties() {
    // Declared ahead of the descriptors because their constructor takes its address.
    static InflateTargetT<QZListBoxLayout QZListBox::*> layoutTarget{
        jx::ImmutableString::fromLiteral("list-layout"), &QZListBox::rowLayout, 0};
    static list_box_properties::Descriptors descriptors(&layoutTarget);
    return descriptors.list;
}

void QZListBox::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // The current distribution is the fallback, so a missing key changes nothing.
    setRowDistribution(readEnumValue(node, "row-distribution", getRowDistribution(), logger));
    if (node) {
        // The row layout is a member that already exists; the "list-layout" node is applied to it
        // and no new layout is made.
        if (QZNode* layoutNode = node->getNode("list-layout"))
            inflateInnerWidget(rowLayout, layoutNode, context);
    }
    QZListBoxBase::onInflate(context);
}

} // namespace qz
