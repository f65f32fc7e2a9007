// The field descriptors of string and menu items below the widgets' "items" lists.
#include "qz/widgets/menus/ItemListProperties.h"

#include "qz/models/ItemFlagFields.h"

#include <array>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace item_list_properties {

template <class Item>
constexpr const char* kItemOwner = "StringItem";
template <>
constexpr const char* kItemOwner<MenuItem> = "MenuItem";

// A field of the item's data part or its tree part, bound as a member of the item itself.
template <class Item, class Part, typename M>
constexpr M Item::*memberOf(M Part::*member) {
    return member;
}

template <class Item, typename M>
using Member = PropertyDetailT<M Item::*, M Item::*, Item&>;
template <class Item, typename V>
using Accessor = PropertyDetailT<void (*)(Item*, V), V (*)(Item*), Item&>;

template <class Item, uint32_t Bit>
void setFlagOf(Item* item, bool on) {
    setItemFlag(item->flags, Bit, on);
}
template <class Item, uint32_t Bit>
bool flagOf(Item* item) {
    return (item->flags & Bit) != 0;
}
template <class Item>
void setSelectableOf(Item* item, bool on) {
    setItemFlag(item->flags, ItemFlags::kNotSelectable, !on);
}
template <class Item>
bool selectableOf(Item* item) {
    return (item->flags & ItemFlags::kNotSelectable) == 0;
}
template <class Item>
void setCheckKindOf(Item* item, ItemCheckKind kind) {
    item->flags = flagsWithCheckKind(item->flags, kind);
}
template <class Item>
ItemCheckKind checkKindOf(Item* item) {
    return checkKindOfFlags(item->flags);
}

// "-" makes a menu item a separator; another text later leaves it one.
void setMenuTextOf(MenuItem* item, jx::ImmutableString text) {
    item->text = text;
    if (item->text.view() == "-") item->flags |= ItemFlags::kSeparator;
}
jx::ImmutableString menuTextOf(MenuItem* item) {
    return item->text;
}

// A new child item linked to the item whose list it joins.
template <class Item>
bool appendChildItem(Item* owner, const PropertyAccess&) {
    auto* child = new Item;
    if (!owner->children.add(child)) {
        delete child;
        return false;
    }
    child->parent = owner;
    return true;
}

// A "submenu" list. The first one built of an item type gets the shared child-list fields, whose own
// "submenu" is built while that is under way and so gets none.
template <class Item>
struct ChildList : Member<Item, jx::ListAutoDeleteOf<Item>> {
    ChildList()
        : Member<Item, jx::ListAutoDeleteOf<Item>>("submenu",
                                                   memberOf<Item>(&ArraySourceItem<Item>::children),
                                                   memberOf<Item>(&ArraySourceItem<Item>::children)) {
        static bool building = false;
        if (building) return;
        building = true;
        addItemFields<Item, ItemFieldSet::ChildLists>(*this);
        building = false;
    }
};

struct FieldRow {
    PropertyBase* field;
    uint32_t hints;
};

// The fields shared by both item types, in list order around the menu items' two texts.
template <class Item>
struct CommonFields {
    Member<Item, QZID> id{"id", memberOf<Item>(&Item::id), memberOf<Item>(&Item::id)};
    Member<Item, QZID> image{"image", memberOf<Item>(&Item::image), memberOf<Item>(&Item::image)};
    Accessor<Item, bool> selectable{"selectable", &setSelectableOf<Item>, &selectableOf<Item>};
    Accessor<Item, bool> checked{"checked", &setFlagOf<Item, ItemFlags::kChecked>,
                                 &flagOf<Item, ItemFlags::kChecked>};
    Accessor<Item, ItemCheckKind> checkKind{"check-kind", &setCheckKindOf<Item>, &checkKindOf<Item>};
    Accessor<Item, bool> disabled{"disabled", &setFlagOf<Item, ItemFlags::kDisabled>,
                                  &flagOf<Item, ItemFlags::kDisabled>};
    ChildList<Item> submenu;
};

template <class Item>
struct ItemFields;

template <>
struct ItemFields<StringItem> : CommonFields<StringItem> {
    Member<StringItem, jx::ImmutableString> text{"text", memberOf<StringItem>(&StringItem::text),
                                                 memberOf<StringItem>(&StringItem::text)};
    std::array<FieldRow, 8> rows() {
        return {{{&text, 0},
                 {&id, 0},
                 {&image, 0x1},
                 {&selectable, 0},
                 {&checked, 0},
                 {&checkKind, 0},
                 {&disabled, 0},
                 {&submenu, 0}}};
    }
};

template <>
struct ItemFields<MenuItem> : CommonFields<MenuItem> {
    Accessor<MenuItem, jx::ImmutableString> text{"text", &setMenuTextOf, &menuTextOf};
    Member<MenuItem, jx::ImmutableString> shortcut{"shortcut", memberOf<MenuItem>(&MenuItem::shortcut),
                                                   memberOf<MenuItem>(&MenuItem::shortcut)};
    Member<MenuItem, jx::ImmutableString> widget{"widget", memberOf<MenuItem>(&MenuItem::widget),
                                                 memberOf<MenuItem>(&MenuItem::widget)};
    std::array<FieldRow, 10> rows() {
        return {{{&text, 0},
                 {&id, 0},
                 {&image, 0x1},
                 {&shortcut, 0},
                 {&widget, 0},
                 {&selectable, 0},
                 {&checked, 0},
                 {&checkKind, 0},
                 {&disabled, 0},
                 {&submenu, 0}}};
    }
};

} // namespace item_list_properties

template <class Item, ItemFieldSet Set>
void addItemFields(MultiPropertyBase& list) {
    using namespace item_list_properties;
    static ItemFields<Item> fields;
    for (const FieldRow& row : fields.rows()) {
        row.field->ownerClassName = jx::ImmutableString::fromLiteral(kItemOwner<Item>);
        list.addSubProperty(row.field);
        row.field->setHintBits(row.hints, true);
    }
    fields.submenu.elementName = jx::ImmutableString::fromLiteral("item");
    fields.submenu.addElementHook = &appendChildItem<Item>;
}

template void addItemFields<StringItem, ItemFieldSet::ChildLists>(MultiPropertyBase&);
template void addItemFields<StringItem, ItemFieldSet::ComboBox>(MultiPropertyBase&);
template void addItemFields<StringItem, ItemFieldSet::EditableComboBox>(MultiPropertyBase&);
template void addItemFields<MenuItem, ItemFieldSet::ChildLists>(MultiPropertyBase&);
template void addItemFields<MenuItem, ItemFieldSet::MenuButton>(MultiPropertyBase&);

} // namespace qz
