// The list view's modification map and the change batches every item-keyed map shares: row shifts on
// insertion and removal, freed subtrees, nested batches, recording switched off, reorders re-keying nodes.
#include "qz/widgets/listengine/ListViewModifications.h"

#include "EngineTestTree.h"
#include "HIndexMapChecks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qz::test::EngineTestTree;

// Forwards a source's notifications to the map, as the list view does.
class ModificationsViewer : public qz::ItemSourceViewer {
public:
    // The map takes the source before the flag is lowered, because a change of source raises
    // needsRebuild. Left raised, it would keep the map from recording changes.
    explicit ModificationsViewer(EngineTestTree& tree) {
        mods.setSource(&tree);
        mods.needsRebuild = false; // the view's first synchronisation has happened
        setSource(&tree, nullptr, false);
    }
    void onSourceDestroyed() override { mods.onSourceDestroyed(); }
    // Empty because the map's source is set on the map directly, by the constructor or by a test.
    void onSourceChanging(qz::ItemSource*, qz::ItemWidgetDelegate*) override {}
    void onSourceChanged() override {}
    void onResetBegin() override { mods.onResetBegin(); }
    void onResetEnd() override { mods.onResetEnd(); }
    void onItemsChanged(const qz::ItemIndex& p, const qz::IndexRangeSet& r) override {
        mods.onItemsChanged(p, r);
    }
    void onInsertBegin(const qz::ItemIndex& p, const qz::IndexRangeSet& r) override {
        mods.onInsertBegin(p, r);
    }
    // The end calls hand over no ranges. The map works from the batch that the matching begin call
    // opened, so begins and ends have to come in pairs.
    void onInsertEnd(const qz::ItemIndex&, const qz::IndexRangeSet&) override { mods.onInsertEnd(); }
    void onRemoveBegin(const qz::ItemIndex& p, const qz::IndexRangeSet& r) override {
        mods.onRemoveBegin(p, r);
    }
    void onRemoveEnd(const qz::ItemIndex&, const qz::IndexRangeSet&) override { mods.onRemoveEnd(); }
    void onReorderBegin(qz::ItemReferenceSpan parents) override { mods.onReorderBegin(parents); }
    void onReorderEnd(qz::ItemReferenceSpan) override { mods.onReorderEnd(); }

    qz::ListViewModifications mods;
};

// Rows of the nodes under a parent, in link order after sorting.
std::vector<int32_t> modsChildRows(qz::ListViewModifications& mods, const qz::ItemIndex& parent) {
    // Stays empty when the parent has no node, so a missing parent and a parent without child
    // nodes look the same to the caller.
    std::vector<int32_t> rows;
    const qz::NodeRef node = mods.find(parent);
    if (node.isEmpty()) return rows;
    // This changes the map: it relinks the children and sets childrenInRowOrder. A test that
    // checks for a cleared flag has to do so before it calls this helper.
    mods.sortChildren(node);
    for (uint16_t c = mods.nodeLinks(node.handle).firstChild; c != jx::kNoNode;
         c = mods.nodeLinks(c).nextSibling)
        rows.push_back(mods.nodeData(c).index.row);
    return rows;
}

// A parent P under the root with `children` children, nodes made for the listed rows.
struct ModsFixture {
    EngineTestTree tree;
    int32_t parent = -1;
    std::vector<int32_t> kids;
    ModsFixture(int32_t children, std::vector<int32_t> nodeRows) {
        parent = tree.add(-1);
        for (int32_t i = 0; i < children; ++i)
            kids.push_back(tree.add(parent));
        // Made only after the children exist, so that building the fixture cannot leave change
        // records in the map.
        viewer = std::make_unique<ModificationsViewer>(tree);
        // The first of these insertions also makes the node of P, which is where the change
        // records of its children are looked up later.
        for (int32_t row : nodeRows)
            viewer->mods.insert(tree.indexOf(kids[size_t(row)]));
    }
    qz::ListViewModifications& mods() { return viewer->mods; }
    // Declared after the tree and therefore destroyed before it, while the source it views still
    // exists.
    std::unique_ptr<ModificationsViewer> viewer;
};

TEST(ListViewModifications, InsertionShiftsTheNodesBehindIt) {
    ModsFixture f(6, {0, 2, 5});
    // The arguments are a first row and a count. Three rows go in at row 2, so node row 0 stays, 2
    // becomes 5 and 5 becomes 8.
    f.tree.insert(f.parent, 2, 3);
    EXPECT_EQ(modsChildRows(f.mods(), f.tree.indexOf(f.parent)), (std::vector<int32_t>{0, 5, 8}));
    // Each node is still found under its item's new index.
    for (int32_t row : {0, 2, 5})
        EXPECT_FALSE(f.mods().find(f.tree.indexOf(f.kids[size_t(row)])).isEmpty()) << row;
    const qz::ItemChangeRecord* record = f.mods().changesOf(f.tree.indexOf(f.parent));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->inserted, (qz::IndexRangeSet{{2, 3}}));
    EXPECT_TRUE(qz::test::hindexInvariantsHold(f.mods()));
}

TEST(ListViewModifications, RemovalFreesSubtreesAndShiftsTheRest) {
    ModsFixture f(5, {0, 4});
    const int32_t grandchild = f.tree.add(f.kids[1]);
    // A sibling without a node, which puts deepest in row 1 of its parent.
    f.tree.add(grandchild);
    const int32_t deepest = f.tree.add(grandchild);
    f.mods().insert(f.tree.indexOf(deepest)); // row 1 gets a node with two levels below
    // Seven nodes: the root, P, rows 0 and 4, and the three that the insertion above made for row
    // 1, grandchild and deepest.
    const uint32_t before = f.mods().nodeCount();
    // The arguments are the first and the last row. Rows 1 and 2 go, row 2 without having had a
    // node, and the node of row 4 moves up by two to row 2.
    f.tree.remove(f.parent, 1, 2);
    EXPECT_EQ(f.mods().nodeCount(), before - 3); // the node of row 1 and its two descendants
    EXPECT_EQ(modsChildRows(f.mods(), f.tree.indexOf(f.parent)), (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(f.mods().find(f.tree.indexOf(f.kids[4])).isEmpty());
    const qz::ItemChangeRecord* record = f.mods().changesOf(f.tree.indexOf(f.parent));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->removed, (qz::IndexRangeSet{{1, 2}}));
    EXPECT_TRUE(qz::test::hindexInvariantsHold(f.mods()));
}

TEST(ListViewModifications, NestedBatchesApplyInnermostFirst) {
    EngineTestTree tree;
    const int32_t a = tree.add(-1), b = tree.add(-1);
    const int32_t a0 = tree.add(a), b0 = tree.add(b);
    // No viewer here: the begin and end calls are made by hand and the tree itself stays as it is.
    // Only the rows held in the map move, and the indexes of a and b remain good for lookups.
    qz::ListViewModifications mods;
    mods.setSource(&tree);
    mods.insert(tree.indexOf(a0));
    mods.insert(tree.indexOf(b0));
    mods.onInsertBegin(tree.indexOf(a), {{0, 1}}); // outer, under a
    mods.onInsertBegin(tree.indexOf(b), {{0, 2}}); // inner, under b
    EXPECT_EQ(mods.batchDepth(), 2);
    // Closes the batch opened last. The two new rows under b push b0 from row 0 to 2, while a0
    // waits in row 0 for its own batch to end.
    mods.onInsertEnd();
    EXPECT_EQ(modsChildRows(mods, tree.indexOf(b)), std::vector<int32_t>{2});
    EXPECT_EQ(modsChildRows(mods, tree.indexOf(a)), std::vector<int32_t>{0});
    // Now the outer batch applies: one new row under a moves a0 from row 0 to 1.
    mods.onInsertEnd();
    EXPECT_EQ(modsChildRows(mods, tree.indexOf(a)), std::vector<int32_t>{1});
    EXPECT_EQ(mods.batchDepth(), 0);
}

TEST(ListViewModifications, ShiftsStillHappenWhileARebuildIsPending) {
    ModsFixture f(4, {1, 3});
    // Only the begin is sent, without its end, so the nodes are still there to be shifted.
    f.mods().onResetBegin(); // the view will rebuild; nothing more is recorded
    // Two rows at the front: the nodes of rows 1 and 3 move to 3 and 5. Skipping the shift while
    // nothing is recorded would leave their keys on the wrong items.
    f.tree.insert(f.parent, 0, 2);
    EXPECT_EQ(modsChildRows(f.mods(), f.tree.indexOf(f.parent)), (std::vector<int32_t>{3, 5}));
    const qz::ItemChangeRecord* record = f.mods().changesOf(f.tree.indexOf(f.parent));
    ASSERT_NE(record, nullptr); // the node made for its children's nodes
    EXPECT_TRUE(record->isEmpty());
    // First and last row are the same, so one row goes. The node in row 3 is freed and the one in
    // row 5 moves to 4.
    f.tree.remove(f.parent, 3, 3);
    EXPECT_EQ(modsChildRows(f.mods(), f.tree.indexOf(f.parent)), std::vector<int32_t>{4});
    EXPECT_TRUE(qz::test::hindexInvariantsHold(f.mods()));
}

TEST(ListViewModifications, ReorderReKeysNodesAndTheirParentsSortLazily) {
    ModsFixture f(4, {0, 1, 3});
    const int32_t inner = f.tree.add(f.kids[3]);
    f.mods().insert(f.tree.indexOf(inner));
    // Row r of four becomes 3 - r, so the nodes of rows 0, 1 and 3 now have rows 3, 2 and 0. Their
    // links keep the old order, which is why the flag must be down.
    f.tree.reverse(f.parent);
    const qz::NodeRef parentNode = f.mods().find(f.tree.indexOf(f.parent));
    ASSERT_FALSE(parentNode.isEmpty());
    // Has to be read before modsChildRows below, whose sort raises the flag again.
    EXPECT_FALSE(f.mods().nodeData(parentNode.handle).childrenInRowOrder);
    for (int32_t row : {0, 1, 3}) {
        // The tree answers with the item's new row, so finding a node here proves that the key was
        // renewed; the next check does the same for the index stored in the node.
        const qz::ItemIndex now = f.tree.indexOf(f.kids[size_t(row)]);
        const qz::NodeRef n = f.mods().find(now);
        ASSERT_FALSE(n.isEmpty()) << row;
        EXPECT_EQ(f.mods().nodeData(n.handle).index, now);
    }
    EXPECT_FALSE(f.mods().find(f.tree.indexOf(inner)).isEmpty()); // its parent moved, it did not
    EXPECT_EQ(modsChildRows(f.mods(), f.tree.indexOf(f.parent)), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_TRUE(f.mods().nodeData(parentNode.handle).childrenInRowOrder);
    EXPECT_TRUE(qz::test::hindexInvariantsHold(f.mods()));
}

TEST(ListViewModifications, RecordingFollowsSourceAndResetFlags) {
    EngineTestTree tree;
    const int32_t a = tree.add(-1);
    tree.add(a);
    ModificationsViewer viewer(tree);
    // Gives a a record of its own while it is in row 0, so that the insertion in front of it has
    // something to carry along.
    tree.notifyItemsChanged(tree.indexOf(a), {{0, 0}});
    tree.insert(-1, 0, 1);
    const qz::ItemChangeRecord* root = viewer.mods.changesOf(tree.rootIndex());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->inserted, (qz::IndexRangeSet{{0, 1}}));
    EXPECT_NE(viewer.mods.changesOf(tree.indexOf(a)), nullptr); // a moved to row 1 with its record
    tree.beginReset();
    tree.endReset();
    EXPECT_TRUE(viewer.mods.needsRebuild);
    // Only the root is left: the reset dropped the nodes together with their records.
    EXPECT_EQ(viewer.mods.nodeCount(), 1u);
    EXPECT_EQ(viewer.mods.changesOf(tree.indexOf(a)), nullptr);
    EngineTestTree other;
    // Lowered by hand, so that the two checks below show what setSource does by itself and not
    // what the reset left behind.
    viewer.mods.needsRebuild = false;
    viewer.mods.setSource(&tree); // the same source changes nothing
    EXPECT_FALSE(viewer.mods.needsRebuild);
    viewer.mods.setSource(&other);
    EXPECT_TRUE(viewer.mods.needsRebuild);
    EXPECT_EQ(viewer.mods.getSource(), &other);
}

} // namespace
