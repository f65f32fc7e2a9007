// QZListView's property list and its resource keys.
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/models/StringItemReader.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/listviews/QZListView.h"

namespace qz {

// Named, not anonymous: the sources compile in unity batches.
namespace list_view_properties {

// Exposes the list view's switches in two ways: as property descriptors that read and write a live
// widget, and as resource keys read when a view is inflated. The descriptors live in one static
// object, built on first use and shared by all list views, while onInflate works on a single
// instance. Both use the same key strings, so a renamed key has to change in both places.
QZListView* asListView(QZWidget* w) {
    return static_cast<QZListView*>(w);
}

using Flag = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;

// The lambdas capture nothing, which lets them convert to the plain function pointers that Flag
// holds. The cast inside is unchecked, so these descriptors may only be applied to a QZListView.
#define QZ_LISTVIEW_FLAG(key, Set, Get)                                                                      \
    Flag {                                                                                                   \
        key, [](QZWidget* w, bool v) { asListView(w)->Set(v); },                                             \
            [](QZWidget* w) -> bool { return asListView(w)->Get(); }                                         \
    }

// The constructor passes out the addresses of these members, so the object has to stay in one
// place; getClassProperties keeps it in a static.
struct Descriptors {
    Flag clickExpand = QZ_LISTVIEW_FLAG("click-expand", setClickExpand, getClickExpand);
    Flag tree = QZ_LISTVIEW_FLAG("tree", setTree, getTree);
    Flag selectOnHover = QZ_LISTVIEW_FLAG("select-on-hover", setSelectOnHover, getSelectOnHover);
    Flag selectable = QZ_LISTVIEW_FLAG("selectable", setSelectable, getSelectable);
    Flag multiselect = QZ_LISTVIEW_FLAG("multiselect", setMultiselect, getMultiselect);
    Flag keyCycle = QZ_LISTVIEW_FLAG("key-cycle", setKeyCycle, getKeyCycle);
    Flag gamepadCycle = QZ_LISTVIEW_FLAG("gamepad-cycle", setGamepadCycle, getGamepadCycle);
    Flag consumeArrows = QZ_LISTVIEW_FLAG("consume-arrows", setConsumeArrows, getConsumeArrows);
    Flag treeLines = QZ_LISTVIEW_FLAG("tree-lines", setTreeLines, getTreeLines);
    Flag indentFirstLevel = QZ_LISTVIEW_FLAG("indent-first-level", setIndentFirstLevel, getIndentFirstLevel);
    Flag noKeyFocusItems = QZ_LISTVIEW_FLAG("no-key-focus-items", setNoKeyFocusItems, getNoKeyFocusItems);

    // Starts from the list box's properties and is declared after the flags, so they are all built
    // before the constructor body adds their rows.
    PropertyList list{QZListBox::getClassProperties()};

    Descriptors() {
        // An integer because getValue and setValue deal in row numbers.
        list.primaryValueKind = PropertyList::ValueInt;
        addPropertyRows(
            list, "QZListView",
            {
                {&clickExpand, "Click Expand", "Expand tree with a single click"},
                {&tree, "Is Tree", ""},
                {&selectOnHover, "Select On Hover", ""},
                {&selectable, "Selectable", ""},
                {&multiselect, "Multiselect", ""},
                {&keyCycle, "Key Cycle", ""},
                {&gamepadCycle, "Gamepad Cycle", ""},
                {&consumeArrows, "Consume Arrow Keys", ""},
                {&treeLines, "Tree Lines", ""},
                {&indentFirstLevel, "Indent First Level",
                 "Indent level-1 rows under their level-0 parents. Off for grouped lists whose top level "
                 "is a heading."},
                {&noKeyFocusItems, "No Key Focus Items", ""},
            });
    }
};

#undef QZ_LISTVIEW_FLAG

} // namespace list_view_properties

PropertyList& QZListView::getClassProperties() {
    // Built on the first call, and only once even if threads race for it. Callers get a reference
    // to the shared list, so a change made through it shows for every list view.
    static list_view_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZListView::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    readStringItems(&context, node, &defaultItems);
    // The member's present value is the default, so a missing key leaves the setting alone.
    clickExpand = readBoolKey(node, "click-expand", clickExpand, logger);
    // Tree mode and selectable go through their setters, while the other switches are stored
    // straight into the members. Keep that difference when adding a key whose setter does more
    // than store.
    setTree(readBoolKey(node, "tree", tree, logger));
    selectOnHover = readBoolKey(node, "select-on-hover", selectOnHover, logger);
    setSelectable(readBoolKey(node, "selectable", selectable, logger));
    multiselect = readBoolKey(node, "multiselect", multiselect, logger);
    keyCycle = readBoolKey(node, "key-cycle", keyCycle, logger);
    gamepadCycle = readBoolKey(node, "gamepad-cycle", gamepadCycle, logger);
    treeLines = readBoolKey(node, "tree-lines", treeLines, logger);
    consumeArrows = readBoolKey(node, "consume-arrows", consumeArrows, logger);
    noKeyFocusItems = readBoolKey(node, "no-key-focus-items", noKeyFocusItems, logger);
    // "row-distribution" and "list-layout", then the list box base.
    QZListBox::onInflate(context);
}

} // namespace qz
