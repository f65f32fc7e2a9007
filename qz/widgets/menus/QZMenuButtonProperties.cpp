// QZMenuButton's property list: the button's, then its own menu items.
#include "qz/widgets/menus/QZMenuButton.h"

#include "qz/properties/PropertyRows.h"
#include "qz/widgets/menus/ItemListProperties.h"

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace menu_button_properties {

MenuItemSource& sourceOf(QZWidget* w) {
    return static_cast<QZMenuButton*>(w)->getItems();
}
jx::ListAutoDeleteOf<MenuItem>& itemsOf(QZWidget* w) {
    return sourceOf(w).getRoot().children;
}
// Through the source, so that its viewers learn of the new item.
bool appendItemOf(QZWidget* w, const PropertyAccess&) {
    auto* item = new MenuItem;
    if (sourceOf(w).appendItem(item).isValid()) return true;
    delete item;
    return false;
}

struct Descriptors {
    WidgetItemsProperty<MenuItem> items{"items", &itemsOf, &itemsOf};
    PropertyList list{QZButton::getClassProperties()};

    Descriptors() {
        items.elementName = jx::ImmutableString::fromLiteral("item");
        items.addElementHook = &appendItemOf;
        addItemFields<MenuItem, ItemFieldSet::MenuButton>(items);
        addPropertyRows(list, "QZMenuButton", {{&items, "Menu Items", "Menu items for the button."}});
    }
};

} // namespace menu_button_properties

PropertyList& QZMenuButton::getClassProperties() {
    static menu_button_properties::Descriptors descriptors;
    return descriptors.list;
}

} // namespace qz
