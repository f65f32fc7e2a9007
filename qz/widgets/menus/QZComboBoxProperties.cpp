// QZComboBox's property list (the button's, "value" limited to its items, then the drop-down settings and
// the own items) and resource keys.
#include "qz/widgets/menus/QZComboBox.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/models/StringItemReader.h"
#include "qz/properties/PropertyAccess.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"
#include "qz/widgets/menus/ItemListProperties.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace combo_box_properties {

// The cast is unchecked: these accessors take a bare QZWidget, so a widget that is not a
// QZComboBox must not reach them.
QZComboBox* asCombo(QZWidget* widget) {
    return static_cast<QZComboBox*>(widget);
}

// Turns a member setter and getter, given as template arguments, into two plain functions.
// PropertyDetailT stores ordinary function pointers that take the widget first, which a member
// pointer cannot be passed as.
template <typename V, void (QZComboBox::*Set)(V), V (QZComboBox::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (asCombo(w)->*Set)(v); }
    static V get(QZWidget* w) { return (asCombo(w)->*Get)(); }
};
void setMaxWidthOf(QZWidget* w, int32_t width) {
    asCombo(w)->setMenuMaxWidth(width);
}
int32_t maxWidthOf(QZWidget* w) {
    return asCombo(w)->getMenuMaxWidth();
}
// Stores 1 or 0, so a write through this property replaces the negative unset state and the UI
// default no longer applies.
void setFitContentOf(QZWidget* w, bool on) {
    asCombo(w)->setMenuFitContent(on ? 1 : 0);
}
// Unset (negative) answers the UI default.
bool fitContentOf(QZWidget* w) {
    const int8_t fit = asCombo(w)->getMenuFitContent();
    return fit < 0 ? currentDefaults().menuFitContent != 0 : fit != 0;
}
void setValueFromTextOf(QZWidget* w, bool on) {
    asCombo(w)->setSetValueFromText(on);
}
bool valueFromTextOf(QZWidget* w) {
    return asCombo(w)->getSetValueFromText();
}
// Hands out the live child list of the own source's root, not a copy. Adding to it directly would
// bypass the source, which is why additions go through appendItemOf.
jx::ListAutoDeleteOf<StringItem>& itemsOf(QZWidget* w) {
    return asCombo(w)->getOwnItems().getRoot().children;
}
// Through the source, so that its viewers learn of the new item.
bool appendItemOf(QZWidget* w, const PropertyAccess&) {
    // The item belongs to the source once appendItem answers a valid index. On an invalid one
    // nothing has taken it, so it is deleted here and the caller is told that nothing was added.
    auto* item = new StringItem;
    if (asCombo(w)->getOwnItems().appendItem(item).isValid()) return true;
    delete item;
    return false;
}
// The last item's row: -1 without items.
void lastItemRow(int32_t* result, const PropertyAccess& access) {
    *result = access.target ? asCombo(static_cast<QZWidget*>(access.target))->shownItemCount() - 1 : -1;
}

// A property whose setter and getter are plain functions over the widget; both must use the same
// value type V.
template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
using Autoset = Access<bool, &QZComboBox::setAutosetValue, &QZComboBox::getAutosetValue>;
using Search = Access<ComboSearchMode, &QZComboBox::setSearchMode, &QZComboBox::getSearchMode>;
using EndChange = Access<bool, &QZComboBox::setSendEndChange, &QZComboBox::getSendEndChange>;
using UpdateText = Access<bool, &QZComboBox::setUpdateText, &QZComboBox::getUpdateText>;

// The property objects and the list that refers to them by address. They have to live equally long
// and stay in place, so the struct is kept as one static object and must not be copied or moved.
struct Descriptors {
    Regular<bool> autosetValue{"autoset-value", &Autoset::set, &Autoset::get};
    Regular<ComboSearchMode> search{"search", &Search::set, &Search::get};
    Regular<bool> sendEndChange{"send-end-change", &EndChange::set, &EndChange::get};
    Regular<bool> updateText{"update-text", &UpdateText::set, &UpdateText::get};
    Regular<bool> setValueFromText{"set-value-from-text", &setValueFromTextOf, &valueFromTextOf};
    Regular<int32_t> menuMaxWidth{"menu-max-width", &setMaxWidthOf, &maxWidthOf};
    Regular<bool> menuFitContent{"menu-fit-content", &setFitContentOf, &fitContentOf};
    WidgetItemsProperty<StringItem> items{"items", &itemsOf, &itemsOf};

    // Starts from the button's properties; the constructor body then adds the combo box's own rows
    // to it.
    PropertyList list{QZButton::getClassProperties()};

    Descriptors() {
        list.primaryValueKind = PropertyList::ValueInt;
        // The upper bound is a callback because the item count changes at run time: three shown
        // items allow rows 0 to 2, and a fourth raises the limit to 3 without touching the list.
        list.overrideRange(jx::ImmutableString::fromLiteral("value"))
            .setMinimum(0)
            .setMaximumCallback(&lastItemRow);
        // The default is -1 and not 0, because 0 already means an unlimited width.
        menuMaxWidth.setDefault(-1);
        items.elementName = jx::ImmutableString::fromLiteral("item");
        items.addElementHook = &appendItemOf;
        addItemFields<StringItem, ItemFieldSet::ComboBox>(items);
        addPropertyRows(
            list, "QZComboBox",
            {
                {&autosetValue, "Autoselect Value",
                 "Automatically update the widget value when an item is selected."},
                {&search, "Search Mode", "When and how the list is searched by typing characters."},
                {&sendEndChange, "End Change Event",
                 "Send a final change event after the dropdown is closed."},
                {&updateText, "Auto Update Text", "Update the text when the value has changed."},
                {&setValueFromText, "Set Value From Text",
                 "After a source reset or new source is set, select the item matching the current text."},
                {&menuMaxWidth, "Menu Max Width",
                 "Maximum width of the dropdown menu. Empty = global default, 0 = unlimited."},
                {&menuFitContent, "Menu Fit Content",
                 "Grow the menu to fit the widest seen item while open, up to the max width."},
                {&items, "Items", "List items."},
            });
    }
};

} // namespace combo_box_properties

// Built on the first call and shared by the whole class afterwards, so a change made through the
// returned reference shows in every combo box.
PropertyList& QZComboBox::getClassProperties() {
    static combo_box_properties::Descriptors descriptors;
    return descriptors.list;
}

// The current member values are handed to the readers as fallbacks, so defaults set before
// inflation are the starting point. The node may be null, hence the checks before it is used
// directly.
void QZComboBox::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    autosetValue = readBoolKey(node, "autoset-value", autosetValue, logger);
    searchMode = readEnumValue(node, "search", searchMode, logger);
    sendEndChange = readBoolKey(node, "send-end-change", sendEndChange, logger);
    setUpdateText(readBoolKey(node, "update-text", updateText, logger));
    setSetValueFromText(readBoolKey(node, "set-value-from-text", setValueFromText, logger));
    if (node) {
        // A length: DPI-scaled unless it ends in "px"; the digits saturate to the int range.
        const jx::ImmutableString width = node->getValueStringOrEmpty("menu-max-width", logger);
        // An empty width keeps the present maximum. At a DPI ratio of 1.5, "200" becomes 300 while
        // "200px" stays 200.
        if (!width.view().empty()) menuMaxWidth = parseCssLength(getDpiRatio(), width.view(), menuMaxWidth);
        // Looks for the node first instead of reading a bool with a fallback: when the key is
        // absent, fitContent keeps its value, and a negative one still means the UI default.
        if (QZNode* fit = node->getNode("menu-fit-content")) fitContent = fit->value().getBool() ? 1 : 0;
        readStringItems(&context, node, &ownItems);
    }
    // Runs after the settings and own items are read, so whatever the button applies through the
    // overridden setText or setValue already meets them.
    QZButton::onInflate(context);
    if (QZNode* arrowNode = node ? node->getNode("arrow") : nullptr)
        inflateInnerWidget(arrow, arrowNode, context);
}

} // namespace qz
