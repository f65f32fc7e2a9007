// Input that breaks the item-source protocol reaches the proxy: ranges past the child count are clamped,
// child counts that disagree with a batch rebuild the proxy inside one reset batch, each with a warning;
// stale proxy indexes and a destroyed input answer neutral values (the sanitizers watch every case).
#include "ModelTestSupport.h"
#include "ProxyTestTree.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "testsupport/LogWatch.h"

namespace qz::testing {
namespace {

using test::proxyRowIds;
using test::ProxyTestTree;
using Trace = std::vector<std::string>;

using ProxyBadInput = ToolkitFixture;

TEST_F(ProxyBadInput, RangesPastTheCountAreClamped) {
    ProxyTestTree tree;
    tree.buildTexts({"a", "b", "c"});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    Trace trace;
    RecordingViewer viewer("P", &trace);
    viewer.setSource(&proxy, nullptr, false);
    {
        test::ExpectLogWarning warning("changed range beyond the child count");
        tree.notifyItemsChanged(tree.rootIndex(), IndexRangeSet{{1, 50}});
    }
    EXPECT_EQ(trace, (Trace{"P:ItemsChanged(root[1:2])"}));
    trace.clear();
    {
        test::ExpectLogWarning warning("removed range beyond the child count");
        tree.beginRemoveItems(tree.rootIndex(), IndexRangeSet{{1, 9}});
        tree.truncateSilently(-1, 1);
        tree.endRemoveItems();
    }
    EXPECT_EQ(trace, (Trace{"P:RemoveBegin(root[1:2])", "P:RemoveEnd(root[1:2])"}));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0}));
}

TEST_F(ProxyBadInput, CountsThatDisagreeRebuildInsideOneReset) {
    ProxyTestTree tree;
    tree.buildTexts({"a", "b"});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    proxy.sort(2, -1);
    Trace trace;
    RecordingViewer viewer("P", &trace);
    viewer.setSource(&proxy, nullptr, false);
    {
        test::ExpectLogWarning warning("disagrees with its insertion");
        tree.beginInsertItems(tree.rootIndex(), IndexRangeSet{{0, 2}}); // announces two, adds one
        tree.appendSilently(-1, {7, {std::string("z")}, {}});
        tree.endInsertItems();
    }
    EXPECT_EQ(trace, (Trace{"P:ResetBegin", "P:ResetEnd"}));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{7, 1, 0}));
    trace.clear();
    {
        test::ExpectLogWarning warning("disagrees with its removal");
        tree.beginRemoveItems(tree.rootIndex(), IndexRangeSet{{0, 0}}); // announces one, removes two
        tree.truncateSilently(-1, 1);
        tree.endRemoveItems();
    }
    EXPECT_EQ(trace,
              (Trace{"P:RemoveBegin(root[2:2])", "P:RemoveEnd(root[2:2])", "P:ResetBegin", "P:ResetEnd"}));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0}));
}

TEST_F(ProxyBadInput, StaleIndexesAfterResetAndReorderAnswerNeutrally) {
    ProxyTestTree tree;
    tree.build({{0, {std::string("p")}, {{10, {std::string("c")}, {}}}}, {1, {std::string("q")}, {}}});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    const ItemIndex deep = proxy.child(0, proxy.child(0, proxy.rootIndex()));
    ASSERT_TRUE(deep.isValid());
    tree.reorder(-1, {1, 0});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The freed node's address may have gone to a new node: then the index names a live item (as any
        // stale index may); otherwise it is invalid. It never reads freed memory.
        const ItemIndex mapped = proxy.mapToSource(deep);
        EXPECT_TRUE(!mapped.isValid() || mapped.source == &tree);
        if (!mapped.isValid()) {
            EXPECT_TRUE(proxy.value(deep, 0).isNull());
            EXPECT_FALSE(proxy.parent(deep).isValid());
            EXPECT_EQ(proxy.itemFlags(deep), 0u);
        }
        proxy.nextSibling(deep);
        proxy.childCount(deep);
        tree.reset({{5, {std::string("r")}, {}}});
    }
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{5}));
}

TEST_F(ProxyBadInput, InputDestroyedWithViewsAttached) {
    auto tree = std::make_unique<ProxyTestTree>();
    tree->buildTexts({"a", "b"});
    ProxySourceFilterSort proxy;
    proxy.setInput(tree.get());
    const ItemIndex kept = proxy.child(1, proxy.rootIndex());
    const ItemReference reference = ItemReference::fromIndex(kept);
    Trace trace;
    RecordingViewer viewer("P", &trace);
    viewer.setSource(&proxy, nullptr, false);
    tree.reset();
    EXPECT_EQ(trace, (Trace{"P:ResetBegin", "P:ResetEnd", "P:ResetBegin", "P:ResetEnd"}));
    EXPECT_EQ(proxy.getInput(), nullptr);
    EXPECT_FALSE(reference.index().isValid());
    EXPECT_TRUE(proxy.value(kept, 0).isNull());
    EXPECT_FALSE(proxy.mapToSource(kept).isValid());
    EXPECT_EQ(proxy.childCount(proxy.rootIndex()), 0);
}

} // namespace
} // namespace qz::testing
