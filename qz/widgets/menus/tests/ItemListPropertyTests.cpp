// The "items" lists of the combo box and the menu button through their property lists: the item fields
// below them in order, one level of "submenu" fields, paths to the text of a child item, elements added
// through the widget's source and to a child list, and the flag fields over the item flags word.
#include "qz/models/ItemFlagFields.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZEditableComboBox.h"
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Looks the list up by name in the widget's regular properties and gives null if it has none, so
// callers check the result or use it on widgets known to have one.
const PropertyBase* itemsPropertyOf(QZWidget* w) {
    const PropertyTable& table = w->getProperties()->regular();
    const int32_t at = table.indexOfName("items");
    return at < 0 ? nullptr : table.property(at);
}

// An unchecked cast: pass only properties that have sub-properties, such as the items and submenu
// lists.
const MultiPropertyBase& asComposite(const PropertyBase* p) {
    return *static_cast<const MultiPropertyBase*>(p);
}

// Finds a direct field of a composite by its key, without looking into nested ones. Null means
// there is no such field.
const PropertyBase* fieldNamed(const PropertyBase* composite, std::string_view key) {
    const PropertyTable& table = asComposite(composite).subProperties();
    for (int32_t i = 0; i < table.count(); ++i)
        if (table.property(i)->getName().view() == key) return table.property(i);
    return nullptr;
}

// Joins key and type code in table order, each pair followed by a blank, as in "text:2 id:1 ".
// Comparing the string therefore checks order and types as well as presence.
std::string keysOf(const PropertyBase* composite) {
    std::string keys;
    const PropertyTable& table = asComposite(composite).subProperties();
    for (int32_t i = 0; i < table.count(); ++i)
        keys += std::string(table.property(i)->getName().view()) + ":" +
                std::to_string(table.property(i)->getTypeCode()) + " ";
    return keys;
}

// One step of a property path. The element index matters for lists and stays 0 for plain fields.
PropertyAccess stepOf(const PropertyBase* p, int32_t element = 0) {
    PropertyAccess a;
    a.property = p;
    a.elementIndex = element;
    return a;
}

// Walks from the widget's list element `element` through `below` (outermost first) and applies `op`.
bool walkItems(QZWidget* w, int32_t element, std::vector<PropertyAccess> below, PropertyPathOp op,
               void* request) {
    // Only the outermost step names the widget as its target; the steps below it are resolved from
    // the element reached before them.
    PropertyAccess top = stepOf(itemsPropertyOf(w), element);
    top.target = w;
    // applyPath wants the innermost step first, while callers write the path from the outside in.
    // A path of submenu, text is therefore handed over as text, submenu.
    std::vector<PropertyAccess> leafFirst(below.rbegin(), below.rend());
    // The request is untyped, so its pointer must fit the operation: the value for Set, a
    // PropertyPathGet for Get and an int32_t for Count.
    return top.property->applyPath(top, leafFirst.data(), int32_t(leafFirst.size()), int32_t(op), request);
}

class ItemListProperties : public ControlsFixture {};

TEST_F(ItemListProperties, FieldsFollowTheItemTypesWithOneLevelOfChildFields) {
    struct Case {
        const char* name;
        QZWidget* widget;
        const char* display;
        const char* description;
        const char* owner;
        const char* keys;
    };
    // The menu button's items have two fields more than the combo boxes' items, shortcut and
    // widget, and a different owner class.
    const Case cases[] = {
        {"combo box", place(new QZComboBox, "combo", {0, 0, 100, 20}), "Items", "List items.", "StringItem",
         "text:2 id:1 image:1 selectable:3 checked:3 check-kind:7 disabled:3 submenu:9 "},
        {"editable combo box", place(new QZEditableComboBox, "edit", {0, 60, 100, 20}), "Items",
         "List items.", "StringItem",
         "text:2 id:1 image:1 selectable:3 checked:3 check-kind:7 disabled:3 submenu:9 "},
        {"menu button", place(new QZMenuButton, "menu", {0, 30, 100, 20}), "Menu Items",
         "Menu items for the button.", "MenuItem",
         "text:2 id:1 image:1 shortcut:2 widget:2 selectable:3 checked:3 check-kind:7 disabled:3 submenu:9 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyTable& table = c.widget->getProperties()->regular();
        const PropertyBase* items = table.property(table.count() - 1);
        // The items list has to be the last entry of the regular table, so a property added behind
        // it fails here.
        ASSERT_EQ(items, itemsPropertyOf(c.widget));
        EXPECT_EQ(items->getTypeCode(), 9);
        EXPECT_EQ(items->displayName.view(), c.display);
        EXPECT_EQ(items->description.view(), c.description);
        EXPECT_EQ(items->elementName.view(), "item");
        EXPECT_EQ(keysOf(items), c.keys);
        const PropertyBase* submenu = fieldNamed(items, "submenu");
        ASSERT_NE(submenu, nullptr);
        EXPECT_EQ(submenu->elementName.view(), "item");
        // The children's fields are the same keys, built once for every child list of the item type.
        EXPECT_EQ(keysOf(submenu), c.keys);
        // Equal keys do not mean shared objects: the child fields are separate from those of the
        // top list.
        EXPECT_NE(fieldNamed(submenu, "text"), fieldNamed(items, "text"));
        // The submenu inside a submenu has no fields, which ends the nesting after one level.
        EXPECT_EQ(asComposite(fieldNamed(submenu, "submenu")).subProperties().count(), 0);
        for (const PropertyBase* composite : {items, submenu}) {
            const PropertyTable& fields = asComposite(composite).subProperties();
            for (int32_t i = 0; i < fields.count(); ++i) {
                const PropertyBase* f = fields.property(i);
                EXPECT_EQ(f->ownerClassName.view(), c.owner) << f->getName().view();
                // The lowest hint bit is expected on the image field and on no other.
                EXPECT_EQ(f->hintFlags & 0x1, f->getName().view() == "image" ? 0x1u : 0u)
                    << f->getName().view();
                EXPECT_EQ(f->firstSwitch, 1);
                EXPECT_EQ(f->secondSwitch, 1);
            }
        }
    }
}

// Each top-level list has fields of its own; the child lists of one item type share theirs.
TEST_F(ItemListProperties, BothComboBoxesHaveTheirOwnItemFields) {
    // These checks compare addresses, not contents. The text fields of the two lists differ as
    // objects, while the ones below their submenus are the same object.
    const PropertyBase* comboItems = itemsPropertyOf(place(new QZComboBox, "combo", {0, 0, 100, 20}));
    const PropertyBase* editItems = itemsPropertyOf(place(new QZEditableComboBox, "edit", {0, 30, 100, 20}));
    ASSERT_NE(comboItems, nullptr);
    ASSERT_NE(editItems, nullptr);
    EXPECT_NE(fieldNamed(comboItems, "text"), fieldNamed(editItems, "text"));
    EXPECT_EQ(fieldNamed(fieldNamed(comboItems, "submenu"), "text"),
              fieldNamed(fieldNamed(editItems, "submenu"), "text"));
}

// Builds two top items, a child below the second and a grandchild below that, then reaches for
// them by path.
TEST_F(ItemListProperties, PathsReachTheTextOfAChildItem) {
    auto* combo = place(new QZComboBox, "combo", {0, 0, 100, 20});
    StringItemSource& source = combo->getOwnItems();
    source.appendItem(new StringItem(jx::ImmutableString("one")));
    source.appendItem(new StringItem(jx::ImmutableString("two")));
    StringItem* second = source.getRoot().children.get(1);
    auto* child = new StringItem(jx::ImmutableString("child"));
    second->children.add(child);
    // The tree is put together by hand, so the parent link is set along with the entry in the
    // children list.
    child->parent = second;
    auto* grandchild = new StringItem(jx::ImmutableString("deep"));
    child->children.add(grandchild);
    grandchild->parent = child;

    const PropertyBase* items = itemsPropertyOf(combo);
    const PropertyBase* submenu = fieldNamed(items, "submenu");
    const PropertyBase* childText = fieldNamed(submenu, "text");
    jx::ImmutableString text = jx::ImmutableString::fromLiteral("renamed");
    // Element 1 is "two" and element 0 of its submenu is the child, so the path ends at the
    // child's text.
    ASSERT_TRUE(walkItems(combo, 1, {stepOf(submenu, 0), stepOf(childText)}, PropertyPathOp::Set, &text));
    EXPECT_EQ(child->text.view(), "renamed");
    jx::ImmutableString read;
    PropertyPathGet get{&read, false};
    ASSERT_TRUE(walkItems(combo, 1, {stepOf(submenu, 0), stepOf(childText)}, PropertyPathOp::Get, &get));
    EXPECT_EQ(read.view(), "renamed");
    // One level further the child list has elements but no fields.
    const PropertyBase* deeper = fieldNamed(submenu, "submenu");
    // Starts at -1, a count no list can have, so a walk that never writes the result is noticed.
    int32_t count = -1;
    ASSERT_TRUE(walkItems(combo, 1, {stepOf(submenu, 0), stepOf(deeper)}, PropertyPathOp::Count, &count));
    EXPECT_EQ(count, 1);
    // The deeper list can be counted but has no text field, so borrowing the one from the level
    // above must fail and leave the grandchild's text alone.
    EXPECT_FALSE(walkItems(combo, 1, {stepOf(submenu, 0), stepOf(deeper, 0), stepOf(childText)},
                           PropertyPathOp::Set, &text));
    EXPECT_EQ(grandchild->text.view(), "deep");
    // An element past the list's end is not reached.
    EXPECT_FALSE(walkItems(combo, 1, {stepOf(submenu, 1), stepOf(childText)}, PropertyPathOp::Set, &text));
    // The combo has two items, so index 2 is the first one past the end.
    EXPECT_FALSE(walkItems(combo, 2, {stepOf(fieldNamed(items, "text"))}, PropertyPathOp::Set, &text));
}

TEST_F(ItemListProperties, AddedElementsJoinTheSourceOrTheirParentItem) {
    auto* combo = place(new QZComboBox, "combo", {0, 0, 100, 20});
    auto* menu = place(new QZMenuButton, "menu", {0, 30, 100, 20});
    struct Case {
        const char* name;
        QZWidget* widget;
        // Counts the top items the way the widget or its source reports them, independent of the
        // property that added them.
        int32_t (*topCount)(QZWidget*);
    };
    const Case cases[] = {
        {"combo box", combo, [](QZWidget* w) { return static_cast<QZComboBox*>(w)->shownItemCount(); }},
        {"menu button", menu,
         [](QZWidget* w) {
             MenuItemSource& source = static_cast<QZMenuButton*>(w)->getItems();
             return source.childCount(source.rootIndex());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyBase* items = itemsPropertyOf(c.widget);
        PropertyAccess top = stepOf(items);
        // The widget has to be set as target before elements can be added to its list.
        top.target = c.widget;
        ASSERT_TRUE(items->addElement(top));
        ASSERT_TRUE(items->addElement(top));
        // The source told its viewers: the widget sees both.
        EXPECT_EQ(c.topCount(c.widget), 2);
        EXPECT_EQ(items->getElementCount(top), 2);
        // A child list's new element is linked to the item that holds it.
        const PropertyBase* submenu = fieldNamed(items, "submenu");
        int32_t count = -1;
        ASSERT_TRUE(walkItems(c.widget, 1, {stepOf(submenu)}, PropertyPathOp::Count, &count));
        EXPECT_EQ(count, 0);
        // The element comes back as an untyped pointer to the second item, which serves next as
        // the owner of the child list.
        void* second = items->getElement(c.widget, 1);
        ASSERT_NE(second, nullptr);
        PropertyAccess inItem = stepOf(submenu);
        // Here addElement is called on the submenu itself and not through a path, so the access
        // must say which item holds the list and which property that item came from.
        inItem.ownerValue = second;
        inItem.owner = items;
        ASSERT_TRUE(submenu->addElement(inItem));
        // Counting again by path from the widget shows that the child went into the second item
        // and not into some other list.
        ASSERT_TRUE(walkItems(c.widget, 1, {stepOf(submenu)}, PropertyPathOp::Count, &count));
        EXPECT_EQ(count, 1);
    }
    // The property calls hide the item types, so the parent links are checked on the typed items
    // afterwards. Top items point to the source's root, and child items to the item that holds
    // them.
    StringItem* second = combo->getOwnItems().getRoot().children.get(1);
    EXPECT_EQ(second->parent, &combo->getOwnItems().getRoot());
    ASSERT_EQ(second->children.count(), 1);
    EXPECT_EQ(second->children.get(0)->parent, second);
    MenuItem* menuSecond = menu->getItems().getRoot().children.get(1);
    ASSERT_EQ(menuSecond->children.count(), 1);
    EXPECT_EQ(menuSecond->children.get(0)->parent, menuSecond);
}

// Each case sets the whole flags word, writes one field and compares the whole word, so a field
// that disturbs a neighbouring bit fails.
TEST_F(ItemListProperties, FlagFieldsWriteTheItemFlagsWord) {
    auto* menu = place(new QZMenuButton, "menu", {0, 0, 100, 20});
    const PropertyBase* items = itemsPropertyOf(menu);
    struct Case {
        const char* key;
        int64_t value; // bool fields 0/1, the check kind as its number
        uint32_t before;
        uint32_t after;
    };
    // The selectable field is inverted: writing 0 sets the not-selectable bit. The check kind
    // fills the two bits 0x18, with 1 stored as 0x8 and 2 as 0x18, so kind 2 over 0x4 gives 0x1c
    // with the checked bit kept.
    const Case cases[] = {
        {"selectable", 0, 0x0, ItemFlags::kNotSelectable},
        {"selectable", 1, ItemFlags::kNotSelectable | ItemFlags::kChecked, ItemFlags::kChecked},
        {"checked", 1, 0x20, 0x24},
        {"checked", 0, 0x25, 0x21},
        {"disabled", 1, 0x1, 0x21},
        {"check-kind", 2, 0x4, 0x1c},
        {"check-kind", 1, 0x18, 0x8},
        {"check-kind", 0, 0x1c, 0x4},
        {"check-kind", 7, 0x18, 0x0}, // no such kind: both bits cleared
    };
    menu->getItems().appendItem(new MenuItem);
    MenuItem* item = menu->getItems().getRoot().children.get(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        // Written directly, so no case depends on the one before.
        item->flags = c.before;
        const PropertyBase* field = fieldNamed(items, c.key);
        ASSERT_NE(field, nullptr);
        bool ok = false;
        // Set reads the request as the field's own type, so a bool field gets a bool and the check
        // kind an int64_t.
        if (field->getTypeCode() == PropertyTypeBool) {
            bool on = c.value != 0;
            ok = walkItems(menu, 0, {stepOf(field)}, PropertyPathOp::Set, &on);
        } else {
            int64_t kind = c.value;
            ok = walkItems(menu, 0, {stepOf(field)}, PropertyPathOp::Set, &kind);
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(item->flags, c.after);
    }
    // A menu item's text "-" makes it a separator; a later text leaves it one.
    item->flags = 0;
    const PropertyBase* text = fieldNamed(items, "text");
    // The order matters: "-" sets the separator flag, and "Open" must then change the text but not
    // that flag.
    for (const char* t : {"-", "Open"}) {
        jx::ImmutableString value = jx::ImmutableString::fromView(t);
        ASSERT_TRUE(walkItems(menu, 0, {stepOf(text)}, PropertyPathOp::Set, &value));
        EXPECT_EQ(item->text.view(), t);
        EXPECT_EQ(item->flags, ItemFlags::kSeparator);
    }
}

} // namespace
} // namespace qz::testing
