// The menu item source: the column summary over the whole tree, flags read through empty sub-menus,
// refused flag changes, activation, ownership on failed insertion and menu items read from resource text
// (the list views' tests check its row widgets).
#include "ModelTestSupport.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/models/MenuItemReader.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/ShortcutText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace qz::testing {
namespace {

// "h" for each hidden column, "-" for each shown one, columns 0 to 3.
std::string hiddenMenuColumns(const MenuItemSource& menu) {
    // Position in the string is the column number, so "h-h-" means columns 0 and 2 are hidden. The
    // cases below tie column 0 to check kinds and images, column 2 to shortcuts and column 3 to
    // the sub-menu arrow; column 1 is expected to show in all of them.
    std::string out;
    for (int32_t column = 0; column < 4; ++column) {
        ColumnInfo info;
        EXPECT_TRUE(menu.columnInfo(column, info));
        out += (info.flags & ColumnInfo::kHidden) ? "h" : "-";
    }
    return out;
}

// Top-level "File" with a two-level sub-menu, plus "Quit": nothing uses the optional columns.
struct PlainMenuTree {
    MenuItemSource menu;
    // Points at the "a.txt" record inside the tree, three levels down. It dangles once "File" is
    // removed or the menu is cleared, so the cases that do this leave it alone.
    MenuItem* deep = nullptr;
    PlainMenuTree() {
        // "File" goes in first and "Quit" after it, so this index still names row 0 when the
        // sub-menu is added through it.
        const ItemIndex file = menu.appendItem(new MenuItem("File", 1, 0u), true);
        menu.appendItem(new MenuItem("Quit", 2, 0u), true);
        const ItemIndex recent = menu.appendChild(file, new MenuItem("Recent", 3, 0u), true);
        deep = menu.recordOf(menu.appendChild(recent, new MenuItem("a.txt", 4, 0u), true));
    }
};

// The columns are read once before each change so that a summary already exists. A change that
// failed to invalidate it would still answer "h-h-" on the second read. Each case gets a fresh
// tree, so no change leaks into the next one.
TEST(MenuItemSourceSummary, OptionalColumnsFollowEveryItemOfTheTree) {
    struct Case {
        const char* name;
        std::function<void(PlainMenuTree&)> change;
        const char* hidden; // columns 0..3
    };
    // Lives on the stack and is lent to a menu item by address. It stays empty and is declared
    // before the menu that refers to it, so it outlives that item.
    StringItemSource external;
    const Case cases[] = {
        {"children give the arrow column only", [](PlainMenuTree&) {}, "h-h-"},
        {"a checkable item deep in a sub-menu",
         [](PlainMenuTree& t) {
             // The parent of "a.txt" is "Recent", so the checkable item lands on the third level.
             // A summary that looked at the top level alone would keep column 0 hidden.
             t.menu.appendChild(t.menu.indexOf(t.deep->parent),
                                new MenuItem("wrap", 5, ItemFlags::kCheckKind1), true);
         },
         "--h-"},
        {"a check kind set through setItemFlags",
         [](PlainMenuTree& t) { t.menu.setItemFlags(t.menu.indexOf(t.deep), ItemFlags::kCheckKind2, true); },
         "--h-"},
        {"an image",
         [](PlainMenuTree& t) {
             t.menu.appendItem(new MenuItem("Img", 6, 0u), true);
             // "File" and "Quit" hold rows 0 and 1, so the new item is row 2.
             t.menu.recordOf(t.menu.child(2, t.menu.rootIndex()))->image = 9;
             // The image was written straight into the record, where the source cannot notice it,
             // so the summary has to be marked dirty by hand.
             t.menu.markSummaryDirty();
         },
         "--h-"},
        {"a shortcut text",
         [](PlainMenuTree& t) {
             auto* i = new MenuItem("Cut", 7, 0u);
             // The item has a shortcut text but no shortcut key; the text alone must show column
             // 2.
             i->shortcut = "Ctrl+X";
             t.menu.appendItem(i, true);
         },
         "h---"},
        {"a shortcut key",
         [](PlainMenuTree& t) { t.menu.appendItem(new MenuItem("Copy", 8, packShortcut(69, 1), 0u), true); },
         "h---"},
        {"a modifier-only shortcut key counts as none",
         [](PlainMenuTree& t) { t.menu.appendItem(new MenuItem("Mod", 8, packShortcut(0, 1), 0u), true); },
         "h-h-"},
        {"removing the only parent hides the arrow",
         [](PlainMenuTree& t) { t.menu.removeItem(t.menu.child(0, t.menu.rootIndex()), true); }, "h-hh"},
        {"clearing hides everything optional", [](PlainMenuTree& t) { t.menu.clear(); }, "h-hh"},
    };
    for (const Case& c : cases) {
        PlainMenuTree tree;
        EXPECT_EQ(hiddenMenuColumns(tree.menu), "h-h-") << c.name; // computed, then changed below
        c.change(tree);
        EXPECT_EQ(hiddenMenuColumns(tree.menu), c.hidden) << c.name;
    }
    MenuItemSource onlySubmenuSource;
    auto* item = new MenuItem("More", 1, 0u);
    // The item has no children of its own. The attached source must be enough to show the arrow
    // column, even though that source is empty.
    item->submenu = &external;
    onlySubmenuSource.appendItem(item, true);
    EXPECT_EQ(hiddenMenuColumns(onlySubmenuSource), "h-h-");
    EXPECT_EQ(MenuItemSource().getColumnSummary(), 0);
    ColumnInfo info;
    // Valid columns run from 0 to 3, so the first number past each end must be refused.
    EXPECT_FALSE(onlySubmenuSource.columnInfo(4, info));
    EXPECT_FALSE(onlySubmenuSource.columnInfo(-1, info));
}

// A string source whose root says it may load children later (bit 0x800 on the root).
class LazyRootSource : public StringItemSource {
public:
    // The bit is reported for the root alone; other indexes keep the base answer. A sub-menu with
    // no items yet but with this bit must not make its menu item read as disabled.
    uint32_t itemFlags(const ItemIndex& index) const override {
        return isRootIndex(index) ? 0x800u : StringItemSource::itemFlags(index);
    }
};

// The disabled state of an item with an empty sub-menu is worked out when the flags are read and
// not stored. Own flags 0x4 read as 0x24 while the record still holds 0x4, so the item reads as
// enabled again once its sub-menu has rows.
TEST(MenuItemSourceFlags, EmptySubmenusReadDisabledAndReservedBitsAreRefused) {
    // The sub-menu sources are declared before the menu, so they outlive the items that hold their
    // addresses.
    StringItemSource empty, filled;
    LazyRootSource lazy;
    filled.appendItem(new StringItem("x"), true);
    MenuItemSource menu;
    struct Case {
        const char* name;
        ItemSource* submenu;
        // What the record stores, against what itemFlags() answers for it in the next field.
        uint32_t own;
        uint32_t read;
    };
    const Case cases[] = {
        {"empty sub-menu source", &empty, 0x4, 0x24},
        {"filled sub-menu source", &filled, 0x4, 0x4},
        {"empty but lazily loaded", &lazy, 0x0, 0x0},
        {"no sub-menu source", nullptr, 0x1, 0x1},
    };
    for (const Case& c : cases) {
        auto* item = new MenuItem(c.name, 0, c.own);
        item->submenu = c.submenu;
        const ItemIndex at = menu.appendItem(item, true);
        EXPECT_EQ(menu.itemFlags(at), c.read) << c.name;
        EXPECT_EQ(item->flags, c.own) << c.name;
    }

    std::vector<std::string> trace;
    RecordingViewer viewer("V", &trace);
    // The viewer is attached after the items are in place, so the trace holds nothing but the flag
    // changes below.
    viewer.setSource(&menu, nullptr, false);
    // Row 1 is the item with the filled sub-menu, so its read flags equal its stored flags, 0x4.
    const ItemIndex second = menu.child(1, menu.rootIndex());
    EXPECT_FALSE(menu.setItemFlags(second, 0x100, true));
    // 0x120 joins the refused 0x100 with the acceptable 0x20. The whole change is dropped, not
    // just the bad bit: the flags still read 0x4 and the trace stays empty.
    EXPECT_FALSE(menu.setItemFlags(second, 0x120, true));
    EXPECT_FALSE(menu.setItemFlags({}, ItemFlags::kChecked, true));
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(menu.itemFlags(second), 0x4u);
    // Clearing kChecked takes 0x4 away, then the next call sets two bits, giving 0x60. The trace
    // shows one notification for each call, not one for each bit.
    EXPECT_TRUE(menu.setItemFlags(second, ItemFlags::kChecked, false));
    EXPECT_TRUE(menu.setItemFlags(second, ItemFlags::kDisabled | ItemFlags::kHidden, true));
    EXPECT_EQ(menu.itemFlags(second), 0x60u);
    EXPECT_EQ(trace, (std::vector<std::string>{"V:ItemsChanged(root[1:1])", "V:ItemsChanged(root[1:1])"}));

    StringItemSource strings;
    fillStrings(strings, {"a", "b"});
    const ItemIndex b = strings.child(1, strings.rootIndex());
    EXPECT_FALSE(strings.setItemFlags(b, 0x100, true));
    EXPECT_TRUE(strings.setItemFlags(b, ItemFlags::kNoValueChange, true));
    EXPECT_EQ(strings.itemFlags(b), ItemFlags::kNoValueChange);
    // The root is no item, so its flags cannot be set even with an acceptable bit.
    EXPECT_FALSE(strings.setItemFlags(strings.rootIndex(), ItemFlags::kChecked, true));
}

// Two results are checked apart: whether the activation counts as handled, and whether the action
// ran. A disabled item or a separator with an action is handled but runs nothing, while an item
// that opens a sub-menu is not handled at all.
TEST(MenuItemSourceActivation, OnlyLeafItemsWithAnActionAreHandled) {
    struct Case {
        const char* name;
        bool action;
        bool child;
        bool submenu;
        uint32_t flags;
        bool handled;
        int calls;
    };
    const Case cases[] = {
        {"leaf with action", true, false, false, 0, true, 1},
        {"no action", false, false, false, 0, false, 0},
        {"action and children", true, true, false, 0, false, 0},
        {"action and sub-menu source", true, false, true, 0, false, 0},
        {"disabled with action", true, false, false, ItemFlags::kDisabled, true, 0},
        {"separator with action", true, false, false, ItemFlags::kSeparator, true, 0},
        {"checked with action", true, false, false, ItemFlags::kChecked | ItemFlags::kCheckKind1, true, 1},
    };
    StringItemSource external;
    for (const Case& c : cases) {
        MenuItemSource menu;
        int calls = 0;
        auto* item = new MenuItem("x", 1, c.flags);
        if (c.action) item->action = [&calls] { ++calls; };
        if (c.child) item->children.add(new MenuItem("child", 0u));
        if (c.submenu) item->submenu = &external;
        const ItemIndex at = menu.appendItem(item, true);
        EXPECT_EQ(menu.activateItem(at, nullptr, nullptr, 0), c.handled) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
    MenuItemSource menu;
    EXPECT_FALSE(menu.activateItem({}, nullptr, nullptr, 0));
    EXPECT_FALSE(menu.activateItem(menu.rootIndex(), nullptr, nullptr, 0));

    // An action that removes its own item runs to its end.
    int after = 0;
    auto* self = new MenuItem("Remove me", 2, 0u);
    const ItemIndex at = menu.appendItem(self, true);
    // The removal takes out the item that holds this very lambda, yet the next line still reads a
    // capture. The callable being run must therefore outlive its item. The action is set after the
    // append because it needs the index, which it captures by value.
    self->action = [&menu, &after, at] {
        menu.removeItem(at, false);
        ++after;
    };
    EXPECT_TRUE(menu.activateItem(at, nullptr, nullptr, 0));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(menu.childCount(menu.rootIndex()), 0);
}

TEST(MenuItemSourceOwnership, InvalidPlacesLeaveTheItemWithTheCaller) {
    MenuItemSource menu, other;
    menu.appendItem(new MenuItem("a", 0u), true);
    // A valid index, but of another source: the menu must check whose index it gets, not just its
    // validity.
    const ItemIndex foreign = other.appendItem(new MenuItem("b", 0u), true);
    std::unique_ptr<MenuItem> item(new MenuItem("kept", 9, 0u));
    ItemIndex stale = menu.child(0, menu.rootIndex());
    // Starts as a good index of this menu and is spoiled in its row alone, so the row has to be
    // checked as well.
    stale.row = -1;
    EXPECT_FALSE(menu.appendChild({}, item.get(), false).isValid());
    EXPECT_FALSE(menu.appendChild(foreign, item.get(), false).isValid());
    EXPECT_FALSE(menu.insertBefore(stale, item.get(), false).isValid());
    EXPECT_FALSE(menu.insertBefore(menu.rootIndex(), item.get(), false).isValid());
    // A refused insertion must leave no trace on the item: a parent set before the check would
    // point into a menu that does not hold it.
    EXPECT_EQ(item->parent, nullptr);
    EXPECT_EQ(menu.childCount(menu.rootIndex()), 1);
    // The caller's unique_ptr still deletes it: a double deletion or a leak would show under ASan.
}

// "text#id/image:flags(hex)[shortcut]<widget?>" for each item, sub-items in braces.
std::string describeMenuItems(const jx::ListAutoDeleteOf<MenuItem>& items) {
    std::string out;
    for (int32_t i = 0; i < items.count(); ++i) {
        const MenuItem* item = items.get(i);
        // Eight hex digits and the terminator are the most a 32-bit value needs.
        char flags[16];
        std::snprintf(flags, sizeof flags, "%x", unsigned(item->flags));
        if (!out.empty()) out += " ";
        out += std::string(item->text.view()) + "#" + std::to_string(item->id) + "/" +
               std::to_string(item->image) + ":" + flags;
        if (!item->shortcut.empty()) out += "[" + std::string(item->shortcut.view()) + "]";
        // The widget text itself is left out here, since its content is checked separately at the
        // end of the reader test.
        if (!item->widget.empty()) out += "<w>";
        if (item->children.count() > 0) out += "{" + describeMenuItems(item->children) + "}";
    }
    return out;
}

TEST(MenuItemReader, KeysSubmenusAndSeparators) {
    struct Case {
        const char* name;
        const char* text;
        // Owns its text because one case builds the expected image number at run time from
        // jx::hashId().
        std::string expected;
    };
    // Tabs give the nesting. In the flags, "ec" is 0x4 for checked, 0x60 for disabled and hidden,
    // and 0x88 for the check kind and no-value-change together.
    const Case cases[] = {
        {"item, entry, item gives two",
         "items\n\titem\n\t\ttext one\n\tentry\n\t\ttext no\n\titem\n\t\ttext two\n", "one#0/0:0 two#0/0:0"},
        {"only a lone dash is a separator",
         "items\n\titem\n\t\ttext -\n\titem\n\t\ttext -x\n\titem\n\t\ttext --\n",
         "-#0/0:2 -x#0/0:0 --#0/0:0"},
        {"selectable false and radio",
         "items\n\titem\n\t\ttext a\n\t\tselectable false\n\t\tcheck-kind radio\n", "a#0/0:19"},
        {"checkmark, checked, disabled, hidden, no-value-change",
         "items\n\titem\n\t\ttext a\n\t\tcheck-kind checkmark\n\t\tchecked true\n\t\tdisabled "
         "true\n\t\thidden true\n"
         "\t\tno-value-change true\n",
         "a#0/0:ec"},
        {"ids, images and shortcut",
         "items\n\titem\n\t\ttext a\n\t\tid 42\n\t\timage disk\n\t\tshortcut Ctrl+A\n",
         "a#42/" + std::to_string(jx::hashId("disk")) + ":0[Ctrl+A]"},
        {"sub-items come from submenu only",
         "items\n\titem\n\t\ttext p\n\t\titem\n\t\t\ttext ignored\n\t\tsubmenu\n\t\t\titem\n\t\t\t\ttext c1\n"
         "\t\t\t\tsubmenu\n\t\t\t\t\titem\n\t\t\t\t\t\ttext c2\n",
         "p#0/0:0{c1#0/0:0{c2#0/0:0}}"},
        {"widget as text and as nodes",
         "items\n\titem\n\t\ttext a\n\t\twidget \"QZLabel{}\"\n\titem\n\t\ttext "
         "b\n\t\twidget\n\t\t\tQZLabel\n\t\t\t\ttext hi\n",
         "a#0/0:0<w> b#0/0:0<w>"},
    };
    for (const Case& c : cases) {
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        MenuItemSource menu;
        readMenuItems(nullptr, &node, &menu);
        EXPECT_EQ(describeMenuItems(menu.getRoot().children), c.expected) << c.name;
    }

    QZNode node;
    ASSERT_TRUE(node.readData(
        "items\n\titem\n\t\ttext b\n\t\twidget\n\t\t\tQZLabel\n\t\t\t\ttext hi\n\t\tcheck-kind checkmark\n"));
    MenuItemSource menu;
    // Asking for the columns now makes the source compute a summary of the empty menu. If reading
    // the items did not invalidate it, the next check would see "h-hh" again.
    EXPECT_EQ(hiddenMenuColumns(menu), "h-hh");
    readMenuItems(nullptr, &node, &menu);
    EXPECT_EQ(hiddenMenuColumns(menu), "--hh"); // read after the append: the summary still sees it
    // A widget given as nodes is kept as text. Its exact layout is left open; the type name and
    // the label must survive.
    const std::string widgetText(menu.getRoot().children.get(0)->widget.view());
    EXPECT_NE(widgetText.find("QZLabel"), std::string::npos);
    EXPECT_NE(widgetText.find("hi"), std::string::npos);
    EXPECT_EQ(readMenuItem(nullptr, &node, nullptr, nullptr), nullptr);
}

} // namespace
} // namespace qz::testing
