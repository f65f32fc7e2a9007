// A 60 000-deep chain of expanded items (window sets read user files) on a thread with a 1 MB stack: every
// walk of the node state goes by the parent links or an explicit path, never by recursion.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include "EngineTestTree.h"
#include "HIndexMapChecks.h"
#include "TreeStateViewer.h"
#include "jx/Arena.h"
#include "jx/tests/SmallStackThread.h"

#include <gtest/gtest.h>

namespace {

using qz::test::EngineTestTree;

TEST(TreeDeepChain, QueriesAndRemovalNeedNoStack) {
    jx::test::runOnSmallStack(
        [] {
            constexpr int32_t kDepth = 60000;
            EngineTestTree tree;
            const int32_t top = tree.add(-1);
            int32_t at = top;
            for (int32_t i = 1; i < kDepth; ++i)
                at = tree.add(at);
            const int32_t deepest = at;
            tree.add(-1); // a second top-level item after the chain
            qz::test::TreeStateViewer viewer(tree);
            qz::ListviewTreeState& s = viewer.state;
            // Expanding from the bottom creates the whole chain of nodes in one insertion.
            for (int32_t id = deepest; id >= top; --id)
                ASSERT_FALSE(s.setExpanded(tree.indexOf(id), true).isEmpty());
            EXPECT_EQ(s.rootRowCount(), kDepth + 1);
            EXPECT_EQ(s.rowOfItem(tree.indexOf(deepest)), kDepth - 1);
            EXPECT_EQ(EngineTestTree::idOf(s.itemAtRow(kDepth - 1).index), deepest);
            EXPECT_EQ(EngineTestTree::idOf(s.lastVisibleDescendant(tree.indexOf(top))), deepest);
            EXPECT_EQ(s.animatedSubtreeRows(s.find(tree.indexOf(top))), kDepth - 1);
            qz::SelectionRangeList list;
            s.selectAllVisible(list);
            EXPECT_EQ(list.size(), size_t(kDepth));
            s.selectVisibleRange(tree.indexOf(top), tree.indexOf(deepest), list);
            EXPECT_EQ(list.size(), size_t(kDepth));
            s.selectVisibleRange(tree.indexOf(deepest), tree.indexOf(top + kDepth), list);
            EXPECT_EQ(list.size(), 2u); // the deepest row and the next top item: no level has a later sibling
            s.setExpanded(tree.indexOf(top + 1), false);
            EXPECT_EQ(EngineTestTree::idOf(s.visibleAncestor(tree.indexOf(deepest))), top + 1);
            tree.remove(-1, 0, 0);
            EXPECT_EQ(s.nodeCount(), 1u);
            EXPECT_EQ(s.rootRowCount(), 1);
            EXPECT_TRUE(qz::test::hindexInvariantsHold(s));
        },
        jx::Arena::releaseThreadArena);
}

} // namespace
