// The tree node state: row counts carried up through expanded ancestors on expand, collapse, child-count
// changes, removals and insertions; the root; a full handle pool.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include "EngineTestTree.h"
#include "HIndexMapChecks.h"
#include "TreeStateViewer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qz::test::EngineTestTree;

// Top level: t0, t1, t2. t1 > m0, m1; m1 > k0 (3 children: k0 > leaves l0..l2), plus 4 leaves under t2.
struct NodeStateTree {
    EngineTestTree tree;
    int32_t t0, t1, t2, m0, m1, k0;
    // Declared after the tree so that it is destroyed first, while its source still exists.
    std::unique_ptr<qz::test::TreeStateViewer> viewer;
    NodeStateTree() {
        t0 = tree.add(-1);
        t1 = tree.add(-1);
        t2 = tree.add(-1);
        m0 = tree.add(t1);
        m1 = tree.add(t1);
        k0 = tree.add(m1);
        tree.add(m1);
        tree.add(m1);
        for (int i = 0; i < 3; ++i)
            tree.add(k0);
        for (int i = 0; i < 4; ++i)
            tree.add(t2);
        // Made once the tree is complete, so the state starts from the final child counts and the
        // later adds in a test are the only ones it has not seen.
        viewer = std::make_unique<qz::test::TreeStateViewer>(tree);
    }
    qz::ListviewTreeState& state() { return viewer->state; }
    // A negative id stands for the root, which has no id from add. Other ids must belong to items
    // that already have a node, since this looks nodes up and makes none.
    const qz::ListviewTreeNodeState& of(int32_t id) {
        const qz::NodeRef n = id < 0 ? state().rootNode() : state().find(tree.indexOf(id));
        EXPECT_FALSE(n.isEmpty()) << id;
        return state().state(n);
    }
    void expand(int32_t id, bool on = true) { state().setExpanded(tree.indexOf(id), on); }
};

// A node keeps its direct children in childRows and the rows below them in descendantRows. The
// rows shown under the root are the sum of both, and each case follows how a change climbs from
// node to node.
TEST(TreeNodeState, CountsFollowExpansion) {
    struct Case {
        const char* name;
        void (*run)(NodeStateTree& f);
    };
    const Case cases[] = {
        {"the root counts the top level",
         [](NodeStateTree& f) {
             EXPECT_EQ(f.state().rootRowCount(), 3);
             EXPECT_EQ(f.of(-1).expanded, 1);
         }},
        {"expanding under expanded ancestors adds to every ancestor; collapsing takes it back",
         [](NodeStateTree& f) {
             f.expand(f.t1);
             f.expand(f.m1);
             EXPECT_EQ(f.state().rootRowCount(), 3 + 2 + 3);
             // The three leaves are added to descendantRows of m1, t1 and the root, since all of
             // them are expanded. The childRows of these ancestors stay the same.
             f.expand(f.k0);
             EXPECT_EQ(f.of(f.m1).descendantRows, 3);
             EXPECT_EQ(f.of(f.t1).descendantRows, 3 + 3);
             // The two children of t1, three of m1 and three of k0 make 8. With the three
             // top-level rows in childRows the total is 11.
             EXPECT_EQ(f.of(-1).descendantRows, 2 + 3 + 3);
             EXPECT_EQ(f.state().rootRowCount(), 11);
             f.expand(f.k0, false);
             EXPECT_EQ(f.of(f.m1).descendantRows, 0);
             EXPECT_EQ(f.state().rootRowCount(), 8);
         }},
        {"inside a collapsed ancestor only the direct parent changes, until the ancestor expands",
         [](NodeStateTree& f) {
             f.expand(f.k0); // makes m1 and t1 collapsed nodes
             // The direct parent takes the three rows even though it is collapsed; being
             // collapsed, it passes nothing on to t1.
             EXPECT_EQ(f.of(f.m1).descendantRows, 3);
             EXPECT_EQ(f.of(f.t1).descendantRows, 0);
             EXPECT_EQ(f.state().rootRowCount(), 3);
             // Expanding hands up what the node has gathered: its 3 children and the 3 rows below
             // them. That is why the count inside a collapsed node has to be kept right.
             f.expand(f.m1);
             EXPECT_EQ(f.of(f.t1).descendantRows, 3 + 3);
             EXPECT_EQ(f.state().rootRowCount(), 3); // t1 is still collapsed
             // t1 hands up its 2 children and the 6 rows stored below them, so the root goes from
             // 3 to 11 in one step.
             f.expand(f.t1);
             EXPECT_EQ(f.state().rootRowCount(), 3 + 2 + 3 + 3);
         }},
        {"a collapsed node's child count changes no ancestor",
         [](NodeStateTree& f) {
             f.expand(f.t1);
             const qz::NodeRef m1 = f.state().setExpanded(f.tree.indexOf(f.m1), false);
             ASSERT_TRUE(m1.isEmpty()); // collapsing an item without node makes none
             // Makes the node of m1 on the way, in the collapsed state, which the next line then
             // looks up.
             f.expand(f.k0);
             f.state().setChildRows(f.state().find(f.tree.indexOf(f.m1)), 9);
             EXPECT_EQ(f.of(f.m1).childRows, 9);
             EXPECT_EQ(f.of(f.t1).descendantRows, 0);
             // The three top-level rows and the two of t1; the 9 stays inside m1 until it is
             // expanded.
             EXPECT_EQ(f.state().rootRowCount(), 5);
         }},
        {"the root is never collapsed and passes nothing up",
         [](NodeStateTree& f) {
             f.state().setExpanded(f.state().rootNode(), false);
             EXPECT_EQ(f.of(-1).expanded, 1);
             // The new count replaces the old 3 and is not added to it.
             f.state().setChildRows(f.state().rootNode(), 7);
             EXPECT_EQ(f.state().rootRowCount(), 7);
             // Adds to descendantRows of the root and ends there, as the root has no parent to
             // hand the change to.
             f.state().adjustVisibleRows(f.state().rootNode(), 2);
             EXPECT_EQ(f.of(-1).descendantRows, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeStateTree f;
        c.run(f);
        EXPECT_TRUE(qz::test::hindexInvariantsHold(f.state()));
    }
}

TEST(TreeNodeState, RemovalTakesTheSubtreeRowsAtOnce) {
    NodeStateTree f;
    f.expand(f.t1);
    f.expand(f.m1);
    f.expand(f.k0);
    f.tree.add(f.k0);
    f.tree.add(f.k0); // k0 now has 5 children, its node still counts 3
    // Set by hand because the two adds above did not reach the state. The change climbs through m1
    // and t1 as an expansion would.
    f.state().setChildRows(f.state().find(f.tree.indexOf(f.k0)), 5);
    EXPECT_EQ(f.state().rootRowCount(), 3 + 2 + 3 + 5);
    int unlinked = 0;
    // Only k0 has a node in the removed part; its leaves were never expanded, so one call is
    // expected.
    f.state().nodeUnlinkCallback = [&](qz::NodeRef) { ++unlinked; };
    // Remove k0 (row 0 of m1): the ancestors lose its 5 rows when it is unlinked, m1 its row at the end.
    f.viewer->state.nodeRemoveCallback = [&](qz::NodeRef n) {
        // By now the unlinking has taken off the 5 rows of k0: m1 went from 5 to 0 and t1 from 8
        // to 3. The row of k0 itself is still counted, in childRows of m1.
        EXPECT_EQ(f.of(f.m1).descendantRows, 0);
        EXPECT_EQ(f.of(f.t1).descendantRows, 3);
        EXPECT_EQ(f.state().itemOf(n).row, -1); // already unkeyed
    };
    f.tree.remove(f.m1, 0, 0);
    EXPECT_EQ(unlinked, 1);
    EXPECT_EQ(f.of(f.m1).childRows, 2);
    // The 3 rows that t1 held below its children drop to 2 once m1 loses the row of k0 at the end
    // of the removal.
    EXPECT_EQ(f.of(f.t1).descendantRows, 2);
    EXPECT_EQ(f.state().rootRowCount(), 3 + 2 + 2);
    EXPECT_TRUE(qz::test::hindexInvariantsHold(f.state()));
}

TEST(TreeNodeState, InsertionMovesExpandedNodesAndGrowsTheParent) {
    NodeStateTree f;
    f.expand(f.t1);
    f.expand(f.m1);
    // Two rows at the front of t1 move m1 from row 1 to 3. Its node moves along and stays
    // expanded, so its 3 rows still count.
    f.tree.insert(f.t1, 0, 2);
    const qz::NodeRef m1 = f.state().find(f.tree.indexOf(f.m1));
    ASSERT_FALSE(m1.isEmpty());
    EXPECT_EQ(f.state().itemOf(m1).row, 3);
    EXPECT_EQ(f.of(f.t1).childRows, 4);
    EXPECT_EQ(f.state().rootRowCount(), 3 + 4 + 3);
    EXPECT_TRUE(qz::test::hindexInvariantsHold(f.state()));
}

TEST(TreeNodeState, ResetSourceAndRootItem) {
    NodeStateTree f;
    f.expand(f.t1);
    f.state().setRootItem(f.tree.indexOf(f.t1));
    EXPECT_EQ(f.state().rootIndex(), f.tree.indexOf(f.t1));
    EXPECT_TRUE(f.state().isRootItem(f.tree.indexOf(f.t1)));
    // Rows are now counted from t1, whose two children are m0 and m1; the other top-level items no
    // longer take part.
    EXPECT_EQ(f.state().rootRowCount(), 2);
    f.tree.beginReset();
    f.tree.endReset();
    // A reset invalidates every reference: the view falls back to the invisible root.
    EXPECT_FALSE(f.state().rootItem.isValid());
    EXPECT_EQ(f.state().nodeCount(), 1u);
    EXPECT_EQ(f.state().rootRowCount(), 3);
    f.state().setRootItem(f.tree.indexOf(f.t1));
    EXPECT_EQ(f.state().nodeCount(), 2u); // the map's root and t1, expanded
    EXPECT_EQ(f.state().rootRowCount(), 2);
    EngineTestTree other;
    other.add(-1);
    // Changing the source has to drop the root item as well, because it belongs to the old tree.
    // The count then comes from the single item of the new one.
    f.state().setSource(&other);
    EXPECT_TRUE(f.state().rootItem.isEmpty());
    EXPECT_EQ(f.state().nodeCount(), 1u);
    EXPECT_EQ(f.state().rootRowCount(), 1);
    EXPECT_TRUE(f.state().setExpanded(f.tree.indexOf(f.t1), true).isEmpty()); // an item of another source
}

TEST(TreeNodeState, FullHandlePoolLeavesTheItemWithoutNode) {
    EngineTestTree tree;
    const int32_t top = tree.add(-1);
    // One child more than can get a node: the root, top and 65533 children fill the 65535 handles.
    for (int i = 0; i < 65534; ++i)
        tree.add(top);
    const int32_t last = tree.add(-1);
    tree.add(last);
    qz::test::TreeStateViewer viewer(tree);
    qz::ListviewTreeState& state = viewer.state;
    state.setExpanded(tree.indexOf(top), true);
    qz::ItemIndex child = tree.firstChild(tree.indexOf(top));
    for (int i = 0; i < 65533; ++i, child = tree.nextSibling(child))
        ASSERT_FALSE(state.setExpanded(child, true).isEmpty()) << i;
    EXPECT_EQ(state.nodeCount(), 65535u);
    // The expanded children are leaves and add no rows, so the count is the 65534 children and two
    // top-level items. The failed expansion below must not change it.
    const int32_t rows = state.rootRowCount();
    EXPECT_TRUE(state.setExpanded(tree.indexOf(last), true).isEmpty());
    EXPECT_EQ(state.rootRowCount(), rows);
    EXPECT_EQ(state.expandedRowCount(tree.indexOf(last)),
              1); // the source's count, as for any item without node
    // Rows are still found for an item without a node: top is row 0, its children are rows 1 to
    // 65534, and last follows in row 65535.
    EXPECT_EQ(state.rowOfItem(tree.indexOf(last)), 1 + 65534);
}

} // namespace
