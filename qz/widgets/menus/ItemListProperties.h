// The "items" list properties of the widgets that hold their own string or menu items: each element is
// one item whose fields (text, id, image, flags, check kind and, for menu items, shortcut and widget text)
// lie below it, with a "submenu" list of its children whose fields lie below that in turn. The children
// of children are reached as list elements only.
#pragma once

#include "qz/models/MenuItem.h"
#include "qz/models/StringItem.h"
#include "qz/properties/PropertyDetailT.h"

namespace qz {

class QZWidget;

template <class Item>
using WidgetItemList = jx::ListAutoDeleteOf<Item>& (*)(QZWidget*);

// A widget's own item list, reached through a function of the widget.
template <class Item>
using WidgetItemsProperty = PropertyDetailT<WidgetItemList<Item>, WidgetItemList<Item>>;

// Which item list a set of field descriptors serves. Each top-level list has fields of its own; every
// "submenu" list of one item type shares one set.
enum class ItemFieldSet { ChildLists, ComboBox, EditableComboBox, MenuButton };

// Adds the item fields, the "submenu" list last, to a list property's sub-field table.
template <class Item, ItemFieldSet Set>
void addItemFields(MultiPropertyBase& list);

extern template void addItemFields<StringItem, ItemFieldSet::ComboBox>(MultiPropertyBase&);
extern template void addItemFields<StringItem, ItemFieldSet::EditableComboBox>(MultiPropertyBase&);
extern template void addItemFields<MenuItem, ItemFieldSet::MenuButton>(MultiPropertyBase&);

} // namespace qz
