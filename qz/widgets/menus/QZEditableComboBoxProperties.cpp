// QZEditableComboBox's property list (the edit field's, then the combo settings, the drop-down's width
// settings and the own items, and the button and arrow as inflate targets) and resource keys.
#include "qz/widgets/menus/QZEditableComboBox.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/models/StringItemReader.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"
#include "qz/widgets/menus/ItemListProperties.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace editable_combo_box_properties {

// Offers an editable combo box's settings in two ways: as a class-wide property list whose
// accessors are plain functions taking a QZWidget, and as an inflate step that reads the same keys
// from a node into the fields. The list is built on the first call of getClassProperties, on top
// of the edit field's list, and shared from then on. Every accessor goes through this unchecked
// cast, so the properties may only be used with a widget that really is an editable combo box.
QZEditableComboBox* asEditableCombo(QZWidget* widget) {
    return static_cast<QZEditableComboBox*>(widget);
}

// Turns a setter and getter pair into two static functions, since BoolProperty takes plain
// function pointers and not member pointers. The parameter types include noexcept, so a setter or
// getter that loses it no longer compiles here.
template <void (QZEditableComboBox::*Set)(bool) noexcept, bool (QZEditableComboBox::*Get)() const noexcept>
struct Flag {
    static void set(QZWidget* w, bool v) { (asEditableCombo(w)->*Set)(v); }
    static bool get(QZWidget* w) { return (asEditableCombo(w)->*Get)(); }
};
void setMaxWidthOf(QZWidget* w, int32_t width) {
    asEditableCombo(w)->setMenuMaxWidth(width);
}
int32_t maxWidthOf(QZWidget* w) {
    return asEditableCombo(w)->getMenuMaxWidth();
}
void setFitContentOf(QZWidget* w, bool on) {
    // Passes only 1 or 0, so a write through the property cannot bring back the unset state.
    asEditableCombo(w)->setMenuFitContent(on ? 1 : 0);
}
// Unset (negative) answers the UI default.
bool fitContentOf(QZWidget* w) {
    // The type must stay signed for the test below. With a UI default of 1, a stored -1 answers
    // true, 0 answers false and 1 answers true.
    const int8_t fit = asEditableCombo(w)->getMenuFitContent();
    return fit < 0 ? currentDefaults().menuFitContent != 0 : fit != 0;
}
// Hands out the combo's own child list by reference, not a copy, so a change made through the
// property changes the items themselves.
jx::ListAutoDeleteOf<StringItem>& editableItemsOf(QZWidget* w) {
    return asEditableCombo(w)->getOwnItems().getRoot().children;
}

using BoolProperty = PropertyDetailT<void (*)(QZWidget*, bool), bool (*)(QZWidget*)>;
using IntProperty = PropertyDetailT<void (*)(QZWidget*, int32_t), int32_t (*)(QZWidget*)>;
using AutosetText = Flag<&QZEditableComboBox::setAutosetText, &QZEditableComboBox::getAutosetText>;
using AutoDropdown = Flag<&QZEditableComboBox::setAutoDropdown, &QZEditableComboBox::getAutoDropdown>;
using FilterOnOpen = Flag<&QZEditableComboBox::setFilterOnOpen, &QZEditableComboBox::getFilterOnOpen>;
using LimitToList = Flag<&QZEditableComboBox::setLimitToList, &QZEditableComboBox::getLimitToList>;
using SendEndChange = Flag<&QZEditableComboBox::setSendEndChange, &QZEditableComboBox::getSendEndChange>;

// The constructor passes the addresses of these members on with the list, so the object must stay
// in place for as long as the list is used. It is therefore made once, as a static.
struct Descriptors {
    BoolProperty autosetText{"autoset-text", &AutosetText::set, &AutosetText::get};
    BoolProperty autoDropdown{"auto-dropdown", &AutoDropdown::set, &AutoDropdown::get};
    BoolProperty filterOnOpen{"filter-on-open", &FilterOnOpen::set, &FilterOnOpen::get};
    BoolProperty limitToList{"limit-to-list", &LimitToList::set, &LimitToList::get};
    BoolProperty sendEndChange{"send-end-change", &SendEndChange::set, &SendEndChange::get};
    IntProperty menuMaxWidth{"menu-max-width", &setMaxWidthOf, &maxWidthOf};
    BoolProperty menuFitContent{"menu-fit-content", &setFitContentOf, &fitContentOf};
    WidgetItemsProperty<StringItem> items{"items", &editableItemsOf, &editableItemsOf};

    // Declared after the properties and built from the edit field's list, so the constructor below
    // adds its rows to a list that already has the inherited ones.
    PropertyList list{QZEditFieldCustom::getClassProperties()};

    Descriptors(InflateTargetBase* buttonTarget, InflateTargetBase* arrowTarget) {
        // The default is -1 and not 0, because 0 is a setting of its own: a menu of unlimited
        // width.
        menuMaxWidth.setDefault(-1);
        items.elementName = jx::ImmutableString::fromLiteral("item");
        addItemFields<StringItem, ItemFieldSet::EditableComboBox>(items);
        addPropertyRows(list, "QZEditableComboBox",
                        {
                            {&autosetText, "Auto Set Text", "Update text when a new item is selected."},
                            {&autoDropdown, "Auto Dropdown", "Open the dropdown automatically when focused."},
                            {&filterOnOpen, "Filter On Open", "Filter the list when opened."},
                            {&limitToList, "Limit To List", "Restrict text input to items in the list."},
                            {&sendEndChange, "Send End Change Event",
                             "Send a final change event after the menu is closed."},
                            {&menuMaxWidth, "Menu Max Width",
                             "Maximum width of the dropdown menu. Empty = global default, 0 = unlimited."},
                            {&menuFitContent, "Menu Fit Content",
                             "Grow the menu to fit the widest seen item while open, up to the max width."},
                            {&items, "Items", "List items."},
                        });
        list.addInflateTarget(buttonTarget);
        list.addInflateTarget(arrowTarget);
    }
};

} // namespace editable_combo_box_properties

// Each call returns the same list, so a change made through the reference shows for every editable
// combo box.
PropertyList& QZEditableComboBox::getClassProperties() {
    // The targets name private members, so they are made here.
    static InflateTargetT<QZEditableComboBoxButton QZEditableComboBox::*> buttonTarget{
        jx::ImmutableString::fromLiteral("button"), &QZEditableComboBox::button, 0};
    static InflateTargetT<QZIcon QZEditableComboBox::*> arrowTarget{jx::ImmutableString::fromLiteral("arrow"),
                                                                    &QZEditableComboBox::arrow, 0};
    // Has to follow the two targets, whose addresses it takes. All three are static, so the
    // targets stay valid as long as the list that refers to them.
    static editable_combo_box_properties::Descriptors descriptors(&buttonTarget, &arrowTarget);
    return descriptors.list;
}

void QZEditableComboBox::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) readStringItems(&context, node, &ownItems);
    QZEditField::onInflate(context);
    // The fields are written directly, not through their setters. Each current value goes in with
    // its key, so a setting the node does not name stays as it was.
    autosetText = readBoolKey(node, "autoset-text", autosetText, logger);
    autoDropdown = readBoolKey(node, "auto-dropdown", autoDropdown, logger);
    filterOnOpen = readBoolKey(node, "filter-on-open", filterOnOpen, logger);
    limitToList = readBoolKey(node, "limit-to-list", limitToList, logger);
    sendEndChange = readBoolKey(node, "send-end-change", sendEndChange, logger);
    // From here on the node is called directly; the steps above also run for an inflate without a
    // node.
    if (!node) return;
    // A length: DPI-scaled unless it ends in "px"; the digits saturate to the int range.
    const jx::ImmutableString width = node->getValueStringOrEmpty("menu-max-width", logger);
    // An empty value leaves the width alone, and the current width is the fallback for the parse.
    // At a DPI ratio of 1.5, "200" becomes 300 while "200px" stays 200.
    if (!width.view().empty()) menuMaxWidth = parseCssLength(getDpiRatio(), width.view(), menuMaxWidth);
    // Looks for the node first instead of reading a bool with a fallback, so a missing key keeps
    // the unset state and the UI default still applies.
    if (QZNode* fit = node->getNode("menu-fit-content")) fitContent = fit->value().getBool() ? 1 : 0;
    // The button and the arrow are members, so their nodes are inflated into the existing widgets;
    // without such a node they are left as they are.
    if (QZNode* buttonNode = node->getNode("button")) inflateInnerWidget(button, buttonNode, context);
    if (QZNode* arrowNode = node->getNode("arrow")) inflateInnerWidget(arrow, arrowNode, context);
}

} // namespace qz
