// The row queries the tree view runs on every layout pass, key press and scroll take nothing from the heap
// once the thread's scratch arena is warm: a 100 000-item tree with 1 000 expanded nodes.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include "EngineTestTree.h"
#include "TreeStateViewer.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

namespace {

using qz::test::EngineTestTree;

TEST(TreeQueryAllocation, RowQueriesAllocateNothingOnceWarm) {
    EngineTestTree tree;
    std::vector<int32_t> tops;
    for (int t = 0; t < 1000; ++t) {
        tops.push_back(tree.add(-1));
        for (int c = 0; c < 99; ++c)
            tree.add(tops.back(), c % 7 == 3 ? qz::ItemFlags::kDisabled : 0);
    }
    qz::test::TreeStateViewer viewer(tree);
    qz::ListviewTreeState& s = viewer.state;
    for (size_t t = 0; t < tops.size(); t += 2) // every other one first, so the root's children need sorting
        s.setExpanded(tree.indexOf(tops[t]), true);
    for (size_t t = 1; t < tops.size(); t += 2)
        s.setExpanded(tree.indexOf(tops[t]), true);
    ASSERT_EQ(s.rootRowCount(), 100000);
    const auto queries = [&](int64_t& sum) {
        for (int32_t row = 0; row < 100000; row += 97) {
            const qz::TreePosition p = s.itemAtRow(row);
            sum += s.rowOfItem(p.index);
            sum += s.nextSelectable(p.index, {}).row;
        }
    };
    int64_t warm = 0, counted = 0;
    queries(warm);
    qz::test::ScopedAllocationCounter counter;
    queries(counted);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(warm, counted);
    EXPECT_GT(counted, 0);
}

} // namespace
