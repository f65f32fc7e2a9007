// The array-list sources: appending, inserting and removing rows with their batches, clearing, stable
// sorting (short and long lists), navigation including stale indexes, the menu source's columns and
// the menu and string item records.
#include "ModelTestSupport.h"

#include "qz/models/MenuItemSource.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Checks list sources by changing them and comparing both the resulting rows and the notifications
// a viewer received. WatchedStrings joins a source to a recording viewer that writes each batch as
// text into the shared trace, so a test makes a change, then compares the trace, and clears it
// before the next step. Indexes are plain snapshots of a row, which is why tests fetch them again
// after a change or hold an ItemReference. The later tests check sorted order against
// std::stable_sort and look at menu items on their own.
struct WatchedStrings {
    StringItemSource source;
    std::vector<std::string> trace;
    // The viewer writes through a pointer to trace, so trace must be declared before it: members
    // are built in this order and destroyed in reverse.
    RecordingViewer viewer{"V", &trace};
    explicit WatchedStrings(const std::vector<std::string>& texts) {
        fillStrings(source, texts);
        viewer.setSource(&source, nullptr, false);
    }
    // Looks the row up anew on each call, so after an insert, removal or sort it gives whatever
    // stands at r then.
    ItemIndex row(int32_t r) { return source.child(r, source.rootIndex()); }
};

TEST(ArrayListChanges, AppendInsertAndRemoveWithTheirBatches) {
    WatchedStrings w({});
    EXPECT_EQ(w.source.appendItem(new StringItem("a")).row, 0);
    EXPECT_EQ(w.source.appendChild(w.source.rootIndex(), new StringItem("c"), false).row, 1);
    const ItemIndex child = w.source.appendChild(w.row(0), new StringItem("a0"), false);
    EXPECT_EQ(child.row, 0);
    // Insert batches read parent[at:count]: root[1:1] is one row at row 1, and 0[0:1] is one row
    // at the top of row 0's children.
    EXPECT_EQ(w.trace, (std::vector<std::string>{"V:InsertBegin(root[0:1])", "V:InsertEnd(root[0:1])",
                                                 "V:InsertBegin(root[1:1])", "V:InsertEnd(root[1:1])",
                                                 "V:InsertBegin(0[0:1])", "V:InsertEnd(0[0:1])"}));
    w.trace.clear();
    fillStrings(w.source, {"d"});
    EXPECT_TRUE(w.trace.empty()); // silent appends tell nobody

    ItemReference oldSecond = ItemReference::fromIndex(w.row(1));
    const ItemIndex inserted = w.source.insertBefore(w.row(1), new StringItem("b"), false);
    EXPECT_EQ(inserted.row, 1);
    // The reference follows its item: "c" was at row 1 and the insert in front of it moved it to
    // row 2.
    EXPECT_EQ(oldSecond.index().row, 2);
    EXPECT_EQ(topLevelTexts(w.source), "a,b,c,d");
    EXPECT_EQ(w.trace, (std::vector<std::string>{"V:InsertBegin(root[1:1])", "V:InsertEnd(root[1:1])"}));

    w.trace.clear();
    w.source.removeItem(w.row(3), false);
    // Remove batches read parent[first:last] instead, both included, so [3:3] is row 3 alone.
    EXPECT_EQ(w.trace, (std::vector<std::string>{"V:RemoveBegin(root[3:3])", "V:RemoveEnd(root[3:3])"}));
    const ItemIndex last = w.source.lastChild(w.source.rootIndex());
    EXPECT_EQ(last.row, 2);
    EXPECT_EQ(w.source.previousSibling(last).row, 1);
    EXPECT_FALSE(w.source.nextSibling(last).isValid());
    // This index was taken before the insert at root row 1, but it is still right: its parent "a"
    // stayed at row 0 and its own siblings did not change.
    w.source.removeItem(child, false);
    EXPECT_EQ(w.trace.back(), "V:RemoveEnd(0[0:0])");
    EXPECT_FALSE(w.source.hasChildren(w.row(0)));
}

TEST(ArrayListChanges, ClearSendsOneResetOrNone) {
    WatchedStrings empty({});
    empty.source.clear();
    EXPECT_TRUE(empty.trace.empty());
    WatchedStrings full({"a", "b"});
    // Added silently, so the trace holds only what clear sends: one reset for the whole tree, not
    // a batch per row or level.
    full.source.appendChild(full.row(0), new StringItem("a0"), true);
    full.source.clear();
    EXPECT_EQ(full.trace, (std::vector<std::string>{"V:ResetBegin", "V:ResetEnd"}));
    EXPECT_EQ(full.source.childCount(full.source.rootIndex()), 0);
    full.source.clear();
    // The size stays at the two entries of the first clear, since the list was already empty.
    EXPECT_EQ(full.trace.size(), 2u);
}

TEST(ArrayListChanges, ClearKeepingRoomResetsOnceAndRefillsWithoutGrowing) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int32_t room;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"empty: no batch", {}, 6, {}},
        {"full: one reset", {"a", "b", "c"}, 6, {"V:ResetBegin", "V:ResetEnd"}},
        {"room below what it held",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"},
         2,
         {"V:ResetBegin", "V:ResetEnd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedStrings w(c.before);
        // In the empty case there is no row 0, so this reference is invalid from the start; the
        // other cases show that the clear ends it.
        ItemReference first = ItemReference::fromIndex(w.row(0));
        w.source.clearKeepingRoom(c.room);
        EXPECT_EQ(w.trace, c.trace);
        EXPECT_EQ(w.source.childCount(w.source.rootIndex()), 0);
        EXPECT_FALSE(first.isValid()) << "the old rows are gone";
        // The refill is as large as the greater of the two sizes: 6, 6 and 9. The last case asks
        // for room for 2 after holding 9, and all 9 must still fit, so a smaller room may not
        // shrink the storage.
        const int32_t refill = std::max<int32_t>(c.room, int32_t(c.before.size()));
        std::vector<StringItem*> items;
        for (int32_t i = 0; i < refill; ++i)
            items.push_back(new StringItem(jx::ImmutableString::fromView("n" + std::to_string(i))));
        // Counting starts only after the items and their vector are built, so the appends alone
        // are measured. They are silent because the viewer's trace entries could allocate as well.
        qz::test::ScopedAllocationCounter counter;
        for (StringItem* item : items)
            w.source.appendItem(item, true);
        EXPECT_EQ(counter.allocations(), 0u) << "the kept storage takes the refill";
        EXPECT_EQ(w.source.childCount(w.source.rootIndex()), refill);
    }
}

TEST(ArrayListChanges, RefusedChangesLeaveTheItemWithTheCaller) {
    WatchedStrings w({"a"});
    StringItemSource other;
    // One item goes through all four refused calls. That works only because a refusal neither
    // adopts nor frees it, so the caller still has to delete it.
    auto* item = new StringItem("x");
    EXPECT_FALSE(w.source.appendChild({}, item, false).isValid());
    EXPECT_FALSE(w.source.appendChild(other.rootIndex(), item, false).isValid());
    // The root has no siblings, so there is no place in front of it.
    EXPECT_FALSE(w.source.insertBefore(w.source.rootIndex(), item, false).isValid());
    EXPECT_FALSE(w.source.insertBefore({}, item, false).isValid());
    EXPECT_EQ(item->parent, nullptr);
    delete item;
    w.source.removeItem(w.source.rootIndex(), false);
    w.source.removeItem({}, false);
    EXPECT_TRUE(w.trace.empty());
    EXPECT_EQ(topLevelTexts(w.source), "a");
}

TEST(ArrayListSort, OrdersAndStability) {
    struct Case {
        std::vector<std::string> texts;
        // Order 1 is ascending; 2 and -1 are both descending. Order 0 or column -1 leaves the rows
        // as they are.
        int32_t order, column;
        std::string expected;
        // A sort that runs sends a begin and an end, so 2; one with nothing to do, such as a
        // single row, sends 0.
        size_t notifications;
    };
    const Case cases[] = {
        {{"b", "a", "c"}, 1, -1, "b,a,c", 0},  {{"b", "a", "c"}, 0, 0, "b,a,c", 0},
        {{"b", "a", "c"}, 2, 0, "c,b,a", 2},   {{"b", "a", "c"}, -1, 0, "c,b,a", 2},
        {{"a1", "A", "a"}, 1, 0, "A,a,a1", 2}, {{"x"}, 1, 0, "x", 0},
    };
    for (const Case& c : cases) {
        WatchedStrings w(c.texts);
        // The result is true even where the rows are left alone, so it does not tell whether
        // anything moved.
        EXPECT_TRUE(w.source.sort(c.order, c.column));
        EXPECT_EQ(topLevelTexts(w.source), c.expected);
        EXPECT_EQ(w.trace.size(), c.notifications);
    }
}

// Sorts by the first byte only, so that equal keys show whether the order stays stable.
class FirstByteSource : public StringItemSource {
public:
    int32_t compareItems(const StringItem* a, const StringItem* b, int32_t) const override {
        // The bytes are widened as unsigned, so those above 0x7F sort last and the difference
        // stays within -255 to 255. The text must not be empty.
        return int32_t(uint8_t(a->text.view()[0])) - int32_t(uint8_t(b->text.view()[0]));
    }
};

TEST(ArrayListSort, LongListsSortStablyInBothDirections) {
    // The fixed seed gives the same texts in every run.
    std::mt19937 random(1262);
    for (int32_t count : {5, 32, 33, 700}) {
        for (int32_t order : {1, 2}) {
            SCOPED_TRACE(std::to_string(count) + " order " + std::to_string(order));
            FirstByteSource source;
            std::vector<std::string> texts;
            for (int32_t i = 0; i < count; ++i)
                texts.push_back(std::string(1, char('a' + random() % 6)) + std::to_string(i));
            fillStrings(source, texts);
            std::vector<std::string> expected = texts;
            std::stable_sort(expected.begin(), expected.end(),
                             [order](const std::string& a, const std::string& b) {
                                 // Descending compares with > and does not reverse the ascending
                                 // result, so equal keys keep their input order: c0, a1, c2
                                 // becomes c0, c2, a1.
                                 return order == 1 ? a[0] < b[0] : a[0] > b[0];
                             });
            source.sort(order, 0);
            std::string joined;
            for (const std::string& t : expected)
                joined += (joined.empty() ? "" : ",") + t;
            EXPECT_EQ(topLevelTexts(source), joined);
        }
    }
}

TEST(ArrayListSort, GrandchildrenKeepTheirOrderAndNestedSortsNameTheParent) {
    WatchedStrings w({"b", "a"});
    const ItemIndex b = w.row(0);
    for (const char* text : {"z", "y", "x"})
        w.source.appendChild(b, new StringItem(text), true);
    w.source.sort(1, 0);
    // The sort moved "b" from row 0 to row 1, so its index is fetched again; the old one still
    // says row 0.
    const ItemIndex movedB = w.row(1);
    std::string children;
    for (ItemIndex at = w.source.firstChild(movedB); at.isValid(); at = w.source.nextSibling(at))
        children += std::string(ItemSource::itemText(at, 0).view());
    // Still in the order they were added: sorting the top level does not reach into the children.
    EXPECT_EQ(children, "zyx");
    w.trace.clear();
    EXPECT_TRUE(w.source.sortChildren(w.source.recordOf(movedB), 1, 0));
    // The batch names the parent by its path, here row 1, where a top-level sort would concern the
    // root.
    EXPECT_EQ(w.trace, (std::vector<std::string>{"V:ReorderBegin(1)", "V:ReorderEnd(1)"}));
    EXPECT_EQ(ItemSource::itemText(w.source.firstChild(movedB), 0), jx::ImmutableString("x"));
}

TEST(ArrayListNavigation, ParentsSiblingsAndStaleIndexes) {
    WatchedStrings w({"a", "b", "c"});
    const ItemIndex root = w.source.rootIndex();
    const ItemIndex b0 = w.source.appendChild(w.row(1), new StringItem("b0"), true);
    EXPECT_EQ(w.source.parent(w.row(0)), root);
    EXPECT_EQ(w.source.parent(b0), w.row(1));
    EXPECT_FALSE(w.source.parent(root).isValid());
    EXPECT_FALSE(w.source.nextSibling(root).isValid());
    EXPECT_FALSE(w.source.previousSibling(root).isValid());
    EXPECT_EQ(w.source.childCount(root), 3);
    EXPECT_FALSE(w.source.child(3, root).isValid());
    EXPECT_FALSE(w.source.child(-1, root).isValid());
    EXPECT_EQ(w.source.lastChild(w.row(1)), b0);
    EXPECT_FALSE(w.source.firstChild(b0).isValid());

    // An index kept from before a removal: its row lies past the count now.
    const ItemIndex staleLast = w.row(2);
    ItemIndex stale = staleLast;
    // No row is really removed: the row number is overwritten to imitate it. Row 7 of 3 has no
    // valid neighbours, though row 6 would be the arithmetic answer.
    stale.row = 7;
    EXPECT_FALSE(w.source.previousSibling(stale).isValid());
    EXPECT_FALSE(w.source.nextSibling(stale).isValid());
    EXPECT_EQ(w.source.previousSibling(staleLast).row, 1);
}

TEST(MenuItemSourceColumns, FourColumnsOfOneTextAndTheIconInTheFirst) {
    MenuItemSource menu;
    StringItemSource submenu;
    auto* open = new MenuItem("Open", 17, 0);
    open->image = 900;
    open->submenu = &submenu;
    open->value.setInt(5);
    menu.appendItem(open, true);
    menu.appendItem(new MenuItem("-", 0), true);
    const ItemIndex first = menu.child(0, menu.rootIndex());
    EXPECT_EQ(menu.columnCount(), 4);
    for (int32_t column = 0; column < 4; ++column) {
        EXPECT_EQ(ItemSource::itemText(first, column), jx::ImmutableString("Open"));
        EXPECT_EQ(menu.itemIconId(first, column), column == 0 ? 900u : 0u);
    }
    EXPECT_EQ(menu.itemId(first), 17u);
    EXPECT_EQ(menu.itemSubmenu(first), &submenu);
    EXPECT_EQ(menu.itemUserValue(first).getInt(), 5);
    // An invalid index yields a null value and id 0.
    EXPECT_TRUE(menu.value({}, 0).isNull());
    EXPECT_EQ(menu.itemId({}), 0u);
    // The constructor set this flag from the text "-"; nobody passed it.
    EXPECT_EQ(menu.recordOf(menu.child(1, menu.rootIndex()))->flags, 0x2u);
    const char* chain[5] = {};
    // The depth is the index of the most derived name, so the chain needs depth + 1 entries, 5
    // here.
    EXPECT_EQ(menu.getTypeDepth(), 4);
    menu.getClassNameChain(chain);
    EXPECT_STREQ(chain[1], "ItemSource");
    EXPECT_STREQ(chain[2], "QZOBJECT_TEMPLATE(ItemSourceArrayListBaseT<ItemT>)");
    EXPECT_STREQ(chain[3], "QZOBJECT_TEMPLATE(ItemSourceArrayListT<ItemT>)");
    EXPECT_STREQ(chain[4], "MenuItemSource");
    EXPECT_TRUE(menu.canSort(0));
}

TEST(MenuItemRecords, SeparatorsAndCopies) {
    struct Case {
        const char* text;
        bool separator;
    };
    // Only the exact text "-" makes a separator; a longer, padded or empty text does not.
    for (const Case& c : {Case{"-", true}, {"--", false}, {" -", false}, {"", false}})
        EXPECT_EQ((MenuItem(c.text, 0).flags & 0x2) != 0, c.separator) << c.text;
    // The shortcut key needs more than 32 bits; cut to 32 it would come back as 0x53.
    MenuItem original("Save", 3, uint64_t(0x300000053), 0x4);
    original.image = 7;
    original.widget = "label{}";
    original.shortcut = "Ctrl+S";
    int calls = 0;
    original.action = [&calls] { ++calls; };
    original.children.add(new MenuItem("child", 0));
    // A copy takes the text, shortcut, key, flags and action, but starts without image, widget and
    // children.
    MenuItem copy(original);
    EXPECT_EQ(copy.text, jx::ImmutableString("Save"));
    EXPECT_EQ(copy.shortcutKey, 0x300000053u);
    EXPECT_EQ(copy.shortcut, jx::ImmutableString("Ctrl+S"));
    EXPECT_EQ(copy.flags, 0x4u);
    EXPECT_EQ(copy.image, 0u);
    EXPECT_TRUE(copy.widget.empty());
    EXPECT_EQ(copy.children.count(), 0);
    // The copied action captured calls by reference, so it raises the same counter as the
    // original's would.
    copy.action();
    EXPECT_EQ(calls, 1);
    MenuItem target("Other", 9, 0);
    target.image = 11;
    target = original;
    // Assignment skips the image too: the target keeps its own 11 and neither takes 7 nor drops to
    // 0, while the id is taken over.
    EXPECT_EQ(target.image, 11u);
    EXPECT_EQ(target.id, 3u);
}

} // namespace
} // namespace qz::testing
