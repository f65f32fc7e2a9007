// Row mapping, stepping and animated offsets over the tree A; B (B1 (B1a), B2); C, and range selection
// over the same tree.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include "EngineTestTree.h"
#include "TreeStateViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using qz::test::EngineTestTree;

// With B expanded and B1 collapsed, five rows show: A 0, B 1, B1 2, B2 3, C 4. B1a has no row
// until a test expands B1.
struct AbcTree {
    EngineTestTree tree;
    int32_t a, b, b1, b1a, b2, c;
    std::unique_ptr<qz::test::TreeStateViewer> viewer;
    explicit AbcTree(uint32_t b2Flags = 0) {
        a = tree.add(-1);
        b = tree.add(-1);
        // C is added before the children of B, so ids do not follow the order of rows. The tests
        // therefore name items by id and give rows as separate numbers.
        c = tree.add(-1);
        b1 = tree.add(b);
        b2 = tree.add(b, b2Flags);
        b1a = tree.add(b1);
        viewer = std::make_unique<qz::test::TreeStateViewer>(tree);
        // Needs the viewer made just before. Without this call only the three top-level rows would
        // show.
        state().setExpanded(at(b), true);
    }
    qz::ListviewTreeState& state() { return viewer->state; }
    qz::ItemIndex at(int32_t id) { return tree.indexOf(id); }
    int32_t idOf(const qz::ItemIndex& index) { return EngineTestTree::idOf(index); }
};

TEST(TreeRowMapping, RowsOfItemsAndItemsOfRows) {
    AbcTree t;
    qz::ListviewTreeState& s = t.state();
    struct Case {
        int32_t id;
        int32_t row;
    };
    const Case expanded[] = {{t.a, 0}, {t.b, 1}, {t.b1, 2}, {t.b2, 3}, {t.c, 4}};
    for (const Case& c : expanded) {
        EXPECT_EQ(s.rowOfItem(t.at(c.id)), c.row) << c.id;
        EXPECT_EQ(t.idOf(s.itemAtRow(c.row).index), c.id) << c.row;
        // Goes through a position and back, which must give the same row as asking for the item
        // directly.
        EXPECT_EQ(s.rowOfPosition(s.locate(t.at(c.id))), c.row) << c.id;
    }
    EXPECT_EQ(s.rowOfItem(t.at(t.b1a)), 2); // hidden under collapsed B1: B1's row
    // An invalid index and the root both answer 0, which is also the row of A. A caller cannot
    // tell from 0 alone that an item was found.
    EXPECT_EQ(s.rowOfItem(qz::ItemIndex{}), 0);
    EXPECT_EQ(s.rowOfItem(t.tree.rootIndex()), 0);
    EXPECT_FALSE(s.itemAtRow(5).isValid()); // one past the last row
    EXPECT_FALSE(s.itemAtRow(-1).isValid());
    // Both ends count, so rows 0 to 4 make 5. Asked the wrong way round, this form answers 0,
    // while the form that takes positions gives 5 for these two siblings in either order.
    EXPECT_EQ(s.rowSpanOfItems(t.at(t.a), t.at(t.c)), 5);
    EXPECT_EQ(s.rowSpanOfItems(t.at(t.c), t.at(t.a)), 0);
    EXPECT_EQ(s.rowSpan(s.locate(t.at(t.a)), s.locate(t.at(t.c))), 5);
    EXPECT_EQ(s.rowSpan(s.locate(t.at(t.c)), s.locate(t.at(t.a))), 5); // siblings in either order
    // B1, B2 and C in rows 2 to 4: the ends may lie on different levels.
    EXPECT_EQ(s.rowSpan(s.locate(t.at(t.b1)), s.locate(t.at(t.c))), 3);
    const qz::TreePosition b2 = s.itemAtRow(3);
    EXPECT_EQ(s.parentPosition(b2).index, t.at(t.b));

    // From here on the rows are A 0, B 1 and C 2. B1 and B2 keep their place in the source but
    // have no row.
    s.setExpanded(t.at(t.b), false);
    // A hidden item answers with the row of the ancestor that hides it, here B.
    EXPECT_EQ(s.rowOfItem(t.at(t.b2)), 1);
    EXPECT_EQ(t.idOf(s.visibleAncestor(t.at(t.b2))), t.b);
    EXPECT_EQ(t.idOf(s.visibleAncestor(t.at(t.b1a))), t.b); // the outermost hidden level
    EXPECT_EQ(t.idOf(s.visibleAncestor(t.at(t.c))), t.c);
    // Unlike rowOfItem, the way through a position does not fall back to B for a hidden item; the
    // answer is 0.
    EXPECT_EQ(s.rowOfPosition(s.locate(t.at(t.b2))), 0);
    EXPECT_EQ(t.idOf(s.itemAtRow(2).index), t.c);
}

TEST(TreeRowMapping, StepsThroughVisibleAndSelectableItems) {
    // B2 is a separator. The plain visible steps still stop on it, and only the selectable ones
    // pass over it.
    AbcTree t(qz::ItemFlags::kSeparator);
    qz::ListviewTreeState& s = t.state();
    struct Step {
        const char* what;
        qz::ItemIndex got;
        // An id of -1 stands for no item, which is what idOf gives for an invalid index.
        int32_t want;
    };
    // The stop item is returned even though it is a separator and would be skipped otherwise, so a
    // caller that passes one has to expect an item that cannot be selected.
    const Step steps[] = {
        {"next of expanded B", s.nextVisible(t.at(t.b)), t.b1},
        {"next of B2", s.nextVisible(t.at(t.b2)), t.c},
        {"next of the last", s.nextVisible(t.at(t.c)), -1},
        {"next of the root", s.nextVisible(t.tree.rootIndex()), t.a},
        {"previous of C", s.previousVisible(t.at(t.c)), t.b2},
        {"previous of B1", s.previousVisible(t.at(t.b1)), t.b},
        {"previous of A", s.previousVisible(t.at(t.a)), -1},
        {"next selectable skips the separator", s.nextSelectable(t.at(t.b1), {}), t.c},
        {"next selectable stops at the stop item", s.nextSelectable(t.at(t.b1), t.at(t.b2)), t.b2},
        {"previous selectable skips the separator", s.previousSelectable(t.at(t.c)), t.b1},
        {"previous selectable of the first", s.previousSelectable(t.at(t.a)), -1},
    };
    for (const Step& step : steps)
        EXPECT_EQ(t.idOf(step.got), step.want) << step.what;
}

TEST(TreeRowMapping, UnselectableFlagsAreSkipped) {
    for (uint32_t flag : {qz::ItemFlags::kNotSelectable, qz::ItemFlags::kSeparator, qz::ItemFlags::kDisabled,
                          qz::ItemFlags::kHidden}) {
        // The flag belongs to B2, between B1 and C. A step from B1 that skips it lands on C, and
        // one that does not lands on B2.
        AbcTree t(flag);
        EXPECT_EQ(t.idOf(t.state().nextSelectable(t.at(t.b1), {})), t.c) << flag;
    }
    AbcTree t(qz::ItemFlags::kChecked); // not among the skipped flags
    EXPECT_EQ(t.idOf(t.state().nextSelectable(t.at(t.b1), {})), t.b2);
}

TEST(TreeRowMapping, LastVisibleDescendantIsCachedUntilRowsChange) {
    AbcTree t;
    qz::ListviewTreeState& s = t.state();
    EXPECT_FALSE(s.lastVisibleDescendant(t.at(t.a)).isValid()); // collapsed
    EXPECT_EQ(t.idOf(s.lastVisibleDescendant(t.at(t.b))), t.b2);
    // The cache answers a repeat even after the source changed behind the state's back...
    t.tree.nodeById(t.b)->children.pop_back();
    // The line above edits the child list directly, so no notification reaches the state. B2 is no
    // longer in the source, yet the stored answer still names it.
    EXPECT_EQ(t.idOf(s.lastVisibleDescendant(t.at(t.b))), t.b2);
    // ...and is voided by any expansion.
    s.setExpanded(t.at(t.b1), true);
    // With B2 gone, B1 is the last child of B, and as it is now expanded the walk goes on down to
    // B1a.
    EXPECT_EQ(t.idOf(s.lastVisibleDescendant(t.at(t.b))), t.b1a);
}

TEST(TreeRowMapping, AnimatedOffsets) {
    // A node with three children whose second (row 1) is expanded with four children and reveals two.
    EngineTestTree tree;
    const int32_t top = tree.add(-1);
    tree.add(top);
    const int32_t middle = tree.add(top);
    tree.add(top);
    for (int i = 0; i < 4; ++i)
        tree.add(middle);
    qz::test::TreeStateViewer viewer(tree);
    qz::ListviewTreeState& s = viewer.state;
    const qz::NodeRef topNode = s.setExpanded(tree.indexOf(top), true);
    const qz::NodeRef middleNode = s.setExpanded(tree.indexOf(middle), true);
    // Starts as true so that the false checked after the first call must have been written by that
    // call.
    bool flag = true;
    EXPECT_EQ(s.animatedToLayoutOffset(topNode, 3, &flag), 3); // nothing animates
    EXPECT_FALSE(flag);
    // Only 2 of the 4 rows of middle are shown for now. Under top the shown rows are 0 for the
    // first child, 1 for middle, 2 and 3 for the revealed ones and 4 for the third child.
    s.value(middleNode).animatedRows = 2;
    // Three children and the two revealed rows; the full layout would have 3 + 4 = 7.
    EXPECT_EQ(s.animatedSubtreeRows(topNode), 5);
    EXPECT_EQ(s.animatedToLayoutOffset(topNode, 3, &flag), 3);
    // Offset 3 falls among the revealed rows, so it is returned unchanged and the flag says that
    // it lies inside an animating part.
    EXPECT_TRUE(flag);
    // Halfway into the third child. The two rows still hidden in front of it are added, 4.5 + 2 =
    // 6.5, its place in the full layout.
    EXPECT_EQ(s.animatedToLayoutOffset(topNode, 4.5, &flag), 6.5);
    EXPECT_FALSE(flag);
    EXPECT_EQ(s.animatedToLayoutOffset(topNode, 6, &flag), 8); // past the shown rows: plain rows
    // An offset above the first row has no animating rows before it and comes back as it is.
    EXPECT_EQ(s.animatedToLayoutOffset(topNode, -1, &flag), -1);
}

// "parentId:first-last" for each range, sorted.
std::vector<std::string> rangeSelectionText(const qz::SelectionRangeList& list) {
    // The root's id prints as -100, so its ranges read like "-100:0-2". The result is sorted, so
    // the tests do not depend on the order in which ranges are added to the list.
    std::vector<std::string> out;
    for (const qz::SelectionRange& r : list)
        out.push_back(std::to_string(EngineTestTree::idOf(r.parent.index())) + ":" + std::to_string(r.first) +
                      "-" + std::to_string(r.last));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TreeRangeSelection, RangesBetweenItems) {
    AbcTree t;
    // With B1 expanded too, the rows are A, B, B1, B1a, B2, C, and a selection can reach over
    // three levels.
    t.state().setExpanded(t.at(t.b1), true);
    const std::string root = "-100", b = std::to_string(t.b), b1 = std::to_string(t.b1);
    struct Case {
        const char* name;
        int32_t from, to;
        std::vector<std::string> ranges;
    };
    // An id that no item has, so it can mark a side that is to be passed as an invalid index.
    const int32_t none = -7;
    // A range covers rows under one parent, so a selection across levels gives one range for each
    // parent it touches. From B1a to C that is B1a under B1, B2 under B, and C under the root; B
    // and B1 lie before the start and stay out.
    const Case cases[] = {
        {"from inside B1 to C", t.b1a, t.c, {b1 + ":0-0", b + ":1-1", root + ":2-2"}},
        {"C to A equals A to C", t.c, t.a, {b1 + ":0-0", b + ":0-1", root + ":0-2"}},
        {"B contains B1a", t.b, t.b1a, {b1 + ":0-0", b + ":0-0", root + ":1-1"}},
        {"the same item", t.b2, t.b2, {b + ":1-1"}},
        {"one side invalid", none, t.c, {root + ":2-2"}},
        {"other side invalid", t.a, none, {root + ":0-0"}},
        {"both invalid", none, none, {}},
        {"siblings under B", t.b1, t.b2, {b1 + ":0-0", b + ":0-1"}},
    };
    for (const Case& c : cases) {
        qz::SelectionRangeList list;
        const qz::ItemIndex from = c.from == none ? qz::ItemIndex{} : t.at(c.from);
        const qz::ItemIndex to = c.to == none ? qz::ItemIndex{} : t.at(c.to);
        t.state().selectVisibleRange(from, to, list);
        std::vector<std::string> want = c.ranges;
        // The table lists the innermost parent first, so it is brought into the same text order as
        // the result before comparing.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(rangeSelectionText(list), want) << c.name;
    }
    t.state().setExpanded(t.at(t.b), false);
    qz::SelectionRangeList list;
    // The far end is hidden now, and B1 being still expanded does not matter: the collapsed B
    // above it leaves only B's own row to select.
    t.state().selectVisibleRange(t.at(t.b), t.at(t.b1a), list);
    EXPECT_EQ(rangeSelectionText(list), std::vector<std::string>{root + ":1-1"}); // collapsed: its own row
    t.state().selectVisibleRange(t.at(t.a), t.at(t.c), list);
    EXPECT_EQ(rangeSelectionText(list), std::vector<std::string>{root + ":0-2"}); // hidden children stay out
}

TEST(TreeRangeSelection, AllVisibleRows) {
    AbcTree t;
    qz::SelectionRangeList list;
    t.state().selectAllVisible(list);
    // The three top-level rows and the two under B. B1 is collapsed, so there is no range for B1a.
    EXPECT_EQ(rangeSelectionText(list), (std::vector<std::string>{"-100:0-2", std::to_string(t.b) + ":0-1"}));
    EngineTestTree flat;
    for (int i = 0; i < 6; ++i)
        flat.add(-1);
    qz::test::TreeStateViewer flatViewer(flat);
    // The list still holds the ranges of the first tree. That none of them shows up below proves
    // that the call replaces the content of the list and does not add to it.
    flatViewer.state.selectAllVisible(list);
    EXPECT_EQ(rangeSelectionText(list), std::vector<std::string>{"-100:0-5"});
    EngineTestTree empty;
    qz::test::TreeStateViewer emptyViewer(empty);
    // An empty tree has to clear the list as well, or the six rows selected before would remain.
    emptyViewer.state.selectAllVisible(list);
    EXPECT_FALSE(list.hasRanges());
}

TEST(TreeRowMapping, ItemsOfAnotherSourceHaveNoRows) {
    AbcTree t;
    EngineTestTree other;
    // Has a child, so it is an item that could be expanded in its own tree; only the source is
    // wrong here.
    const int32_t x = other.add(-1);
    other.add(x);
    const qz::ItemIndex foreign = other.indexOf(x);
    qz::ListviewTreeState& s = t.state();
    EXPECT_TRUE(s.setExpanded(foreign, true).isEmpty());
    // The same answer as for an invalid index, so 0 does not mean that the item is in the first
    // row.
    EXPECT_EQ(s.rowOfItem(foreign), 0);
    EXPECT_FALSE(s.locate(foreign).isValid());
    EXPECT_FALSE(s.visibleAncestor(foreign).isValid());
    EXPECT_FALSE(s.nextVisible(foreign).isValid());
    EXPECT_FALSE(s.previousVisible(foreign).isValid());
    EXPECT_FALSE(s.lastVisibleDescendant(foreign).isValid());
    EXPECT_FALSE(s.nextSelectable(foreign, {}).isValid());
    EXPECT_EQ(s.expandedRowCount(foreign), 0);
    qz::SelectionRangeList list;
    s.selectVisibleRange(foreign, t.at(t.c), list);
    EXPECT_EQ(rangeSelectionText(list),
              std::vector<std::string>{"-100:2-2"}); // the foreign end counts as none
    // With neither end usable, the range left by the call before is cleared.
    s.selectVisibleRange(foreign, foreign, list);
    EXPECT_FALSE(list.hasRanges());
    // Still the five rows of the fixture: the refused expansion did not touch the counts.
    EXPECT_EQ(s.rootRowCount(), 5);
}

} // namespace
