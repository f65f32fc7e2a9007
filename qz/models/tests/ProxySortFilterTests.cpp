// Sorting and filtering the proxy while viewers are attached: the batches a change of order or text
// sends, references and a selection's current item kept over a re-sort, and the deferred filter on the
// headless backend's clock.
#include "ModelTestSupport.h"
#include "ProxyTestTree.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/ItemSelectionSource.h"

namespace qz::testing {
namespace {

using test::proxyIndexOfId;
using test::proxyRowIds;
using test::ProxyTestTree;
using NewItem = ProxyTestTree::NewItem;
using Trace = std::vector<std::string>;

using ProxySortFilter = ToolkitFixture;

// Top-level texts with a number in column 1: ids 0.. in order.
void buildProxySortRows(ProxyTestTree& tree, const std::vector<std::pair<std::string, int32_t>>& rows) {
    std::vector<NewItem> top;
    for (size_t i = 0; i < rows.size(); ++i)
        top.push_back({int32_t(i), {rows[i].first, rows[i].second}, {}});
    tree.build(top);
}

TEST_F(ProxySortFilter, SortCallsAndTheirBatches) {
    ProxyTestTree tree;
    buildProxySortRows(tree, {{"c", 3}, {"a", 1}, {"b", 2}});
    ProxySourceFilterSort proxy;
    Trace trace;
    RecordingViewer viewer("P", &trace);
    // Without an input the order is stored and applies when rows are built.
    EXPECT_FALSE(proxy.sort(1, 0));
    proxy.setInput(&tree);
    viewer.setSource(&proxy, nullptr, false);
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{1, 2, 0}));
    const struct {
        int32_t order, column;
        Trace batches;
        std::vector<int32_t> top;
        int32_t storedColumn;
    } cases[] = {
        {1, 1, {"P:ReorderBegin(0)", "P:ReorderEnd(0)"}, {1, 2, 0}, 1},
        {1, 1, {}, {1, 2, 0}, 1}, // the order in force: nothing
        {2, -7, {"P:ReorderBegin(0)", "P:ReorderEnd(0)"}, {2, 1, 0}, -1},
        {0,
         2,
         {"P:ReorderBegin(0)", "P:ReorderEnd(0)"},
         {0, 1, 2},
         2}, // column 2 is null everywhere: input order
        {0, 1, {"P:ReorderBegin(0)", "P:ReorderEnd(0)"}, {1, 2, 0}, 1}, // order 0 sorts ascending
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + "," + std::to_string(c.column));
        trace.clear();
        EXPECT_TRUE(proxy.sort(c.order, c.column));
        EXPECT_EQ(trace, c.batches);
        EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), c.top);
        EXPECT_EQ(proxy.getSortColumn(), c.storedColumn);
    }
}

TEST_F(ProxySortFilter, ReferencesAndCurrentItemFollowTheirItemsOverAResort) {
    ProxyTestTree tree;
    tree.build({{0, {std::string("c")}, {{10, {std::string("z")}, {}}, {11, {std::string("y")}, {}}}},
                {1, {std::string("a")}, {}},
                {2, {std::string("b")}, {}}});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    ItemSelectionSource selection;
    selection.setSource(&proxy);
    selection.setCurrentItem(proxyIndexOfId(proxy, tree, 0), SelectOpReplace, SelectReasonClick, false);
    const ItemReference child = ItemReference::fromIndex(proxyIndexOfId(proxy, tree, 10));
    for (int32_t order : {1, 2, 1}) {
        SCOPED_TRACE(order);
        proxy.sort(order, 0);
        EXPECT_EQ(proxy.mapToSource(selection.currentItem()), tree.indexOf(0));
        EXPECT_TRUE(selection.isSelected(proxyIndexOfId(proxy, tree, 0)));
        EXPECT_EQ(proxy.mapToSource(child.index()), tree.indexOf(10));
    }
    EXPECT_EQ(selection.currentItem().row, 2);
    EXPECT_EQ(child.index().row, 1);
    // A filter that hides the item leaves its reference invalid.
    proxy.setFilterText(jx::ImmutableString("y"));
    EXPECT_FALSE(child.index().isValid());
}

TEST_F(ProxySortFilter, FilterChangesSendOnlyWhatTheTextAllows) {
    ProxyTestTree tree;
    tree.build({{0, {std::string("ab")}, {{10, {std::string("ab1")}, {}}, {11, {std::string("a2")}, {}}}},
                {1, {std::string("a")}, {}},
                {2, {std::string("abc")}, {}},
                {3, {std::string("b")}, {}}});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    proxy.sort(2, 0); // descending by text
    const ItemIndex top0 = proxyIndexOfId(proxy, tree, 0);
    EXPECT_EQ(proxyRowIds(proxy, top0), (std::vector<int32_t>{10, 11}));
    Trace trace;
    RecordingViewer viewer("P", &trace);
    viewer.setSource(&proxy, nullptr, false);
    const struct {
        const char* text;
        Trace batches;
        std::vector<int32_t> top;
    } cases[] = {
        {"", {}, {3, 2, 0, 1}},                                                   // empty over empty
        {"a", {"P:RemoveBegin(root[0:0])", "P:RemoveEnd(root[0:0])"}, {2, 0, 1}}, // narrowed
        {"a", {}, {2, 0, 1}},                                                     // the text in force
        // Removals only, parents first; a child's parent is named by its proxy row ("1" holds id 0).
        {"ab",
         {"P:RemoveBegin(root[2:2])", "P:RemoveEnd(root[2:2])", "P:RemoveBegin(1[1:1])",
          "P:RemoveEnd(1[1:1])"},
         {2, 0}},
        {"a",
         {"P:InsertBegin(root[2:1])", "P:InsertEnd(root[2:1])", "P:InsertBegin(1[1:1])",
          "P:InsertEnd(1[1:1])"},
         {2, 0, 1}}, // inserts only, at sorted places
        // Unrelated (the filter folds case, the containment test does not): per parent removes, then inserts.
        {"B",
         {"P:RemoveBegin(root[2:2])", "P:RemoveEnd(root[2:2])", "P:InsertBegin(root[0:1])",
          "P:InsertEnd(root[0:1])", "P:RemoveBegin(2[1:1])", "P:RemoveEnd(2[1:1])"},
         {3, 2, 0}},
        {"",
         {"P:InsertBegin(root[3:1])", "P:InsertEnd(root[3:1])", "P:InsertBegin(2[1:1])",
          "P:InsertEnd(2[1:1])"},
         {3, 2, 0, 1}}, // widened to everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        trace.clear();
        proxy.setFilterText(jx::ImmutableString(c.text));
        EXPECT_EQ(trace, c.batches);
        EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), c.top);
    }
}

TEST_F(ProxySortFilter, ChildNodesStayWithTheirRowAndAreRebuiltAfterLeaving) {
    ProxyTestTree tree;
    tree.build({{0, {std::string("ax")}, {{10, {std::string("a1")}, {}}}}, {1, {std::string("ay")}, {}}});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    proxy.setFilterText(jx::ImmutableString("a"));
    EXPECT_EQ(proxyRowIds(proxy, proxyIndexOfId(proxy, tree, 0)), (std::vector<int32_t>{10}));
    const auto* kept = proxy.findNode(tree.indexOf(0));
    ASSERT_NE(kept, nullptr);
    proxy.setFilterText(jx::ImmutableString("a")); // same text: nothing
    proxy.setFilterText(jx::ImmutableString("ax"));
    EXPECT_EQ(proxy.findNode(tree.indexOf(0)), kept);
    proxy.setFilterText(jx::ImmutableString("ay"));
    EXPECT_EQ(proxy.findNode(tree.indexOf(0)), nullptr);
    // Back in: built from the input again, under the current filter.
    tree.setCell(10, 0, std::string("ay1"), false);
    proxy.setFilterText(jx::ImmutableString("a"));
    proxy.setFilterText(jx::ImmutableString("ay"));
    EXPECT_FALSE(proxyIndexOfId(proxy, tree, 0).isValid());
    proxy.setFilterText(jx::ImmutableString(""));
    EXPECT_EQ(proxyRowIds(proxy, proxyIndexOfId(proxy, tree, 0)), (std::vector<int32_t>{10}));
}

TEST_F(ProxySortFilter, DeferredFilterIsReportedAppliedAtDeliveryAndCancelled) {
    ProxyTestTree tree;
    tree.buildTexts({"apple", "banana", "cherry"});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    proxy.setFilterTextDeferred(jx::ImmutableString("an"), 0.25);
    EXPECT_EQ(std::string(proxy.filterText().view()), "an");
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0, 1, 2}));
    backend.now += 0.1;
    ui->messageQueue.processMessages();
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0, 1, 2}));
    backend.now += 0.2;
    ui->messageQueue.processMessages();
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{1}));
    EXPECT_EQ(std::string(proxy.filterText().view()), "an");
    // An immediate text cancels a waiting one.
    proxy.setFilterTextDeferred(jx::ImmutableString("err"), 0.25);
    proxy.setFilterText(jx::ImmutableString("pp"));
    EXPECT_EQ(std::string(proxy.filterText().view()), "pp");
    backend.now += 1.0;
    ui->messageQueue.processMessages();
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0}));
}

TEST_F(ProxySortFilter, WithoutInputTextsAndOrderAreStored) {
    ProxyTestTree tree;
    tree.buildTexts({"b", "ab", "a"});
    ProxySourceFilterSort proxy;
    Trace trace;
    RecordingViewer viewer("P", &trace);
    viewer.setSource(&proxy, nullptr, false);
    proxy.setFilterText(jx::ImmutableString("b"));
    EXPECT_FALSE(proxy.sort(1, 0));
    EXPECT_TRUE(trace.empty());
    proxy.setInput(&tree);
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{1, 0}));
}

} // namespace
} // namespace qz::testing
