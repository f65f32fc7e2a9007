// The proxy's translation of input batches, as traces of what a viewer of the input ("I") and a viewer
// of the proxy ("P") hear: the proxy's batches nest inside the input's notifications.
#include "ModelTestSupport.h"
#include "ProxyTestTree.h"
#include "qz/core/tests/ToolkitFixture.h"

namespace qz::testing {
namespace {

using test::proxyIndexOfId;
using test::proxyRowIds;
using test::ProxyTestTree;
using NewItem = ProxyTestTree::NewItem;
using Trace = std::vector<std::string>;

// A tree, a proxy over it, a viewer on each; the input's viewer attaches first.
struct ProxyTraceRig {
    // Both viewers write into the one trace, so the order of its entries is the order in which the
    // two levels were notified. That shared order is what lets a test see the nesting.
    ProxyTraceRig() : inputViewer("I", &trace), proxyViewer("P", &trace) {}
    // The input's viewer goes on the tree before the proxy does. The expected traces rest on that
    // order: "I" hears a begin first, while "P" comes first for ends and for plain item changes.
    void attach() {
        inputViewer.setSource(&tree, nullptr, false);
        proxy.setInput(&tree);
        proxyViewer.setSource(&proxy, nullptr, false);
        // Drops whatever attaching sent, so the first take() of a test starts from nothing.
        trace.clear();
    }
    // Hands the entries over and leaves the trace empty, so each call covers just what happened
    // since the last one.
    Trace take() { return std::exchange(trace, {}); }
    std::vector<int32_t> top() { return proxyRowIds(proxy, proxy.rootIndex()); }

    // Members are destroyed in reverse order: viewers, then trace, then proxy, then tree. Each one
    // goes before the objects it points at, so this order must be kept.
    ProxyTestTree tree;
    ProxySourceFilterSort proxy;
    Trace trace;
    RecordingViewer inputViewer, proxyViewer;
};

// The text becomes the item's single cell, column 0, which is the column these tests sort by.
NewItem proxyInputText(int32_t id, const std::string& text, std::vector<NewItem> children = {}) {
    return {id, {text}, std::move(children)};
}

using ProxyInputChanges = ToolkitFixture;

TEST_F(ProxyInputChanges, InsertsIntoASortedProxyGoToTheirPlaces) {
    ProxyTraceRig rig;
    rig.tree.buildTexts({"b", "d", "f", "h"});
    rig.attach();
    // Order 1 is ascending, here over column 0.
    rig.proxy.sort(1, 0);
    rig.take();
    // Insert ranges read first:count, and first counts rows as they were before the batch. In the
    // second case the proxy shows b d e f h: a goes to 0, c and cc to 1 before d, g to 4 before h,
    // and i to 5, past the end. No first is shifted by the ranges ahead of it.
    const struct {
        std::vector<std::string> texts;
        Trace expected;
        std::vector<int32_t> top;
    } cases[] = {
        // One item whose value belongs in the middle.
        {{"e"},
         {"I:InsertBegin(root[4:1])", "P:InsertBegin(root[2:1])", "P:InsertEnd(root[2:1])",
          "I:InsertEnd(root[4:1])"},
         {0, 1, 4, 2, 3}},
        // Scattered values: one batch, one range per place; "c" and "cc" share the gap between b and d.
        {{"a", "c", "cc", "g", "i"},
         {"I:InsertBegin(root[5:5])", "P:InsertBegin(root[0:1,1:2,4:1,5:1])",
          "P:InsertEnd(root[0:1,1:2,4:1,5:1])", "I:InsertEnd(root[5:5])"},
         {5, 0, 6, 7, 1, 4, 2, 8, 3, 9}},
    };
    // buildTexts gave out ids 0 to 3, so new items go on from 4; the expected id lists depend on
    // this.
    int32_t nextId = 4;
    for (const auto& c : cases) {
        std::vector<NewItem> newItems;
        for (const std::string& text : c.texts)
            newItems.push_back(proxyInputText(nextId++, text));
        // The range starts at the current child count, so the input always appends (row 4, then
        // row 5). Any other place in the proxy's trace comes from the sort alone.
        rig.tree.insert(-1,
                        IndexRangeSet{{rig.tree.childCount(rig.tree.rootIndex()), int32_t(newItems.size())}},
                        newItems);
        EXPECT_EQ(rig.take(), c.expected);
        EXPECT_EQ(rig.top(), c.top);
    }
}

TEST_F(ProxyInputChanges, ItemChangesKeepMoveOrDropRows) {
    ProxyTraceRig rig;
    rig.tree.buildTexts({"xb", "xd", "xf"});
    rig.attach();
    rig.proxy.sort(1, 0);
    rig.proxy.setFilterText(jx::ImmutableString("x"));
    rig.take();
    // Each case starts from the rows the one before left. After "moves" the proxy shows xe, xf, xz
    // as ids 1, 2, 0, so the row that fails the filter is 1, and "xa" then comes back at 0.
    // Changed and removed ranges read first:last, unlike the first:count of inserts.
    const struct {
        const char* what;
        int32_t id;
        const char* text;
        Trace expected;
        std::vector<int32_t> top;
    } cases[] = {
        {"keeps its place", 1, "xe", {"P:ItemsChanged(root[1:1])", "I:ItemsChanged(root[1:1])"}, {0, 1, 2}},
        {"moves",
         0,
         "xz",
         {"P:ReorderBegin(1)", "P:ReorderEnd(1)", "P:ItemsChanged(root[2:2])", "I:ItemsChanged(root[0:0])"},
         {1, 2, 0}},
        {"fails the filter",
         2,
         "yy",
         {"P:RemoveBegin(root[1:1])", "P:RemoveEnd(root[1:1])", "I:ItemsChanged(root[2:2])"},
         {1, 0}},
        {"passes again",
         2,
         "xa",
         {"P:InsertBegin(root[0:1])", "P:InsertEnd(root[0:1])", "I:ItemsChanged(root[2:2])"},
         {2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The "I" entry names the input row, which never moves here, while the "P" entries name
        // proxy rows. Item 0 is thus reported at row 2 by one and row 0 by the other.
        rig.tree.setCell(c.id, 0, std::string(c.text));
        EXPECT_EQ(rig.take(), c.expected);
        EXPECT_EQ(rig.top(), c.top);
    }
}

TEST_F(ProxyInputChanges, InsertThatFailsIsSilentUntilItPasses) {
    ProxyTraceRig rig;
    rig.tree.buildTexts({"ab", "ad"});
    rig.attach();
    rig.proxy.sort(1, 0);
    rig.proxy.setFilterText(jx::ImmutableString("a"));
    rig.take();
    // "zz" goes in ahead of both shown items, so their input rows shift from 0 and 1 to 1 and 2
    // although the proxy says nothing. Its tables have to take up the shift even so.
    rig.tree.insert(-1, IndexRangeSet{{0, 1}}, {proxyInputText(7, "zz")});
    EXPECT_EQ(rig.take(), (Trace{"I:InsertBegin(root[0:1])", "I:InsertEnd(root[0:1])"}));
    // "ac" now passes and sorts between "ab" and "ad". The input reports a plain change at its row
    // 0; for the proxy's viewer the same event is an insertion at row 1.
    rig.tree.setCell(7, 0, std::string("ac"));
    EXPECT_EQ(rig.take(),
              (Trace{"P:InsertBegin(root[1:1])", "P:InsertEnd(root[1:1])", "I:ItemsChanged(root[0:0])"}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{0, 7, 1}));
}

TEST_F(ProxyInputChanges, RemovalsLeaveAtTheInputsBeginWithValuesStillReadable) {
    ProxyTraceRig rig;
    rig.tree.buildTexts({"a1", "b1", "a2", "b2", "a3"});
    rig.attach();
    // Shows input rows 0, 2 and 4, which leaves the "b" items at rows 1 and 3 hidden.
    rig.proxy.setFilterText(jx::ImmutableString("a"));
    rig.take();
    // Hidden ones go silently.
    rig.tree.remove(-1, IndexRangeSet{{1, 1}, {3, 3}});
    EXPECT_EQ(rig.take(), (Trace{"I:RemoveBegin(root[1:1,3:3])", "I:RemoveEnd(root[1:1,3:3])"}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{0, 2, 4}));
    // Shown ones: the proxy's batch is sent inside the input's begin, while the items are still there.
    std::vector<std::string> seen;
    // The hook runs while the proxy's viewer is being notified, so the text it reads shows whether
    // the item can still be reached through the proxy at that moment.
    rig.proxyViewer.hook = [&](const std::string& what) {
        if (what.rfind("RemoveBegin", 0) == 0)
            seen.push_back(
                std::string(ItemSource::itemText(rig.proxy.child(1, rig.proxy.rootIndex()), 0).view()));
    };
    // The input is down to a1, a2, a3, all shown, so row 1 is a2 in the input and in the proxy
    // alike.
    rig.tree.remove(-1, IndexRangeSet{{1, 1}});
    // The hook refers to seen, a local that is destroyed before rig, so it must not outlive this
    // step.
    rig.proxyViewer.hook = nullptr;
    EXPECT_EQ(rig.take(), (Trace{"I:RemoveBegin(root[1:1])", "P:RemoveBegin(root[1:1])",
                                 "P:RemoveEnd(root[1:1])", "I:RemoveEnd(root[1:1])"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"a2"}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{0, 4}));
    // The tables followed: mapping both ways still agrees.
    EXPECT_EQ(rig.proxy.mapToSource(rig.proxy.child(1, rig.proxy.rootIndex())), rig.tree.indexOf(4));
}

TEST_F(ProxyInputChanges, ChildNodesOfARemovedItemAreNotReused) {
    ProxyTraceRig rig;
    rig.tree.build({proxyInputText(0, "p", {proxyInputText(1, "old")}), proxyInputText(2, "q")});
    rig.attach();
    const ItemIndex p = rig.proxy.child(0, rig.proxy.rootIndex());
    // Reading p's rows makes the proxy build a node for p's children. Without this there would be
    // no old node for the rest of the test to trip over.
    EXPECT_EQ(proxyRowIds(rig.proxy, p), (std::vector<int32_t>{1}));
    rig.tree.remove(-1, IndexRangeSet{{0, 0}});
    // The new item takes row 0, where p was, but has two children instead of one. A node left from
    // p and matched to this item would answer with the wrong rows.
    rig.tree.insert(-1, IndexRangeSet{{0, 1}},
                    {proxyInputText(5, "n", {proxyInputText(6, "new1"), proxyInputText(7, "new2")})});
    const ItemIndex n = rig.proxy.child(0, rig.proxy.rootIndex());
    EXPECT_EQ(proxyRowIds(rig.proxy, n), (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{5, 2}));
}

TEST_F(ProxyInputChanges, ReordersOfHiddenParentsAreSilentTopLevelRebuildsKeepReferences) {
    ProxyTraceRig rig;
    rig.tree.build({proxyInputText(0, "ax", {proxyInputText(10, "a1"), proxyInputText(11, "a2")}),
                    proxyInputText(1, "b", {proxyInputText(20, "b1"), proxyInputText(21, "b2")}),
                    proxyInputText(2, "ay")});
    rig.attach();
    rig.proxy.setFilterText(jx::ImmutableString("a"));
    rig.take();
    // Orders are given as child ids in their new sequence. Item 1 fails the filter, so its
    // children have no place in the proxy and only the input's viewer hears the batch.
    rig.tree.reorder(1, {21, 20});
    EXPECT_EQ(rig.take(), (Trace{"I:ReorderBegin(1)", "I:ReorderEnd(1)"}));
    // Both references are taken before the reorder, since the point is that they follow their
    // items; indexes looked up afterwards would show nothing about that.
    const ItemReference first = ItemReference::fromIndex(proxyIndexOfId(rig.proxy, rig.tree, 0));
    const ItemReference child = ItemReference::fromIndex(proxyIndexOfId(rig.proxy, rig.tree, 11));
    // Reverses the top level with hidden item 1 still in the middle, so the shown ids go from 0, 2
    // to 2, 0 and the first reference moves from row 0 to row 1.
    rig.tree.reorder(-1, {2, 1, 0});
    EXPECT_EQ(rig.take(),
              (Trace{"I:ReorderBegin(0)", "P:ReorderBegin(0)", "P:ReorderEnd(0)", "I:ReorderEnd(0)"}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(first.index(), proxyIndexOfId(rig.proxy, rig.tree, 0));
    EXPECT_EQ(first.index().row, 1);
    // Item 11 kept its row while its parent moved, so this checks that references below a moved
    // parent still lead to the right input item.
    EXPECT_EQ(rig.proxy.mapToSource(child.index()), rig.tree.indexOf(11));
    // A reorder under a shown parent is one reorder batch of the proxy too.
    rig.tree.reorder(0, {11, 10});
    EXPECT_EQ(rig.take(),
              (Trace{"I:ReorderBegin(1)", "P:ReorderBegin(1)", "P:ReorderEnd(1)", "I:ReorderEnd(1)"}));
    EXPECT_EQ(child.index().row, 0);
    EXPECT_EQ(rig.proxy.mapToSource(child.index()), rig.tree.indexOf(11));
}

TEST_F(ProxyInputChanges, InsertsUnderAnUnexpandedShownParentAreAnnounced) {
    ProxyTraceRig rig;
    rig.tree.build({proxyInputText(0, "p"), proxyInputText(1, "q")});
    rig.attach();
    // Only the root's node exists: nobody has asked for the children of p or q, so the insertion
    // below meets a parent with no tables.
    EXPECT_EQ(rig.proxy.nodeCount(), 1);
    // The parent in a trace is spelled as a path of rows, not as an id. Item 1 gives "1" here only
    // because it is at row 1.
    rig.tree.insert(1, IndexRangeSet{{0, 2}}, {proxyInputText(5, "x"), proxyInputText(6, "y")});
    EXPECT_EQ(rig.take(), (Trace{"I:InsertBegin(1[0:2])", "P:InsertBegin(1[0:2])", "P:InsertEnd(1[0:2])",
                                 "I:InsertEnd(1[0:2])"}));
    EXPECT_EQ(proxyRowIds(rig.proxy, rig.proxy.child(1, rig.proxy.rootIndex())),
              (std::vector<int32_t>{5, 6}));
}

TEST_F(ProxyInputChanges, AChangedAncestorRefiltersTheLevelsBelowIt) {
    ProxyTraceRig rig;
    rig.tree.build({proxyInputText(0, "match", {proxyInputText(10, "zz"), proxyInputText(11, "match2")})});
    // The arguments are live update, showing an item for a matching descendant, and showing an
    // item for a matching ancestor. The test needs all three.
    rig.proxy.setOptions(true, true, true);
    rig.attach();
    rig.proxy.setFilterText(jx::ImmutableString("match"));
    // Taken once and used again after the change; it still holds then because the parent keeps row
    // 0.
    const ItemIndex top = rig.proxy.child(0, rig.proxy.rootIndex());
    EXPECT_EQ(proxyRowIds(rig.proxy, top), (std::vector<int32_t>{10, 11})); // 10 through its matching parent
    rig.take();
    // The parent stays (a descendant matches) but no longer carries 10.
    rig.tree.setCell(0, 0, std::string("nope"));
    EXPECT_EQ(rig.take(), (Trace{"P:ItemsChanged(root[0:0])", "P:RemoveBegin(0[0:0])", "P:RemoveEnd(0[0:0])",
                                 "I:ItemsChanged(root[0:0])"}));
    EXPECT_EQ(proxyRowIds(rig.proxy, top), (std::vector<int32_t>{11}));
}

// With the ancestor option, an insertion under a hidden parent watches the hidden item just below the
// nearest parent that has rows; a passing new item brings that item in, a failing one is silent.
TEST_F(ProxyInputChanges, InsertsUnderAHiddenParentReexamineTheWatchedAncestor) {
    ProxyTraceRig rig;
    rig.tree.build({proxyInputText(0, "p", {proxyInputText(10, "q")}),
                    proxyInputText(1, "ma", {proxyInputText(20, "z", {proxyInputText(30, "y")})}),
                    proxyInputText(2, "mb")});
    // The last option is off, so "ma" does not bring in its child "z", and that level starts out
    // empty.
    rig.proxy.setOptions(true, true, false);
    rig.attach();
    rig.proxy.setFilterText(jx::ImmutableString("m"));
    // Besides checking that level 1 is empty, this read makes the proxy build it, which is where
    // the third case expects its insertion to show up.
    EXPECT_EQ(proxyRowIds(rig.proxy, proxyIndexOfId(rig.proxy, rig.tree, 1)), (std::vector<int32_t>{}));
    rig.take();
    // parentId is an id, but traces spell the parent as a path of rows: 10 is 0.0 and 30 is 1.0.0.
    // The cases add up, so "m0" goes in at 1, behind the "zz" of the first case. Only the topmost
    // item that comes in is announced, never the levels under it.
    const struct {
        const char* what;
        int32_t parentId, at;
        NewItem item;
        Trace expected;
        std::vector<int32_t> top;
    } cases[] = {
        {"a failing item under a hidden top-level item",
         10,
         0,
         proxyInputText(40, "zz"),
         {"I:InsertBegin(0.0[0:1])", "I:InsertEnd(0.0[0:1])"},
         {1, 2}},
        {"a matching one brings the watched top-level item in",
         10,
         1,
         proxyInputText(41, "m0"),
         {"I:InsertBegin(0.0[1:1])", "P:InsertBegin(root[0:1])", "P:InsertEnd(root[0:1])",
          "I:InsertEnd(0.0[1:1])"},
         {0, 1, 2}},
        // The watch stops below 1, which has rows; re-examining 20 also reports 1 as changed.
        {"a matching one two levels below a shown parent",
         30,
         0,
         proxyInputText(42, "m3"),
         {"I:InsertBegin(1.0.0[0:1])", "P:InsertBegin(1[0:1])", "P:InsertEnd(1[0:1])",
          "P:ItemsChanged(root[1:1])", "I:InsertEnd(1.0.0[0:1])"},
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.tree.insert(c.parentId, IndexRangeSet{{c.at, 1}}, {c.item});
        EXPECT_EQ(rig.take(), c.expected);
        EXPECT_EQ(rig.top(), c.top);
    }
    // The levels down to the new items are built when asked for.
    const std::pair<int32_t, std::vector<int32_t>> levels[] = {
        {0, {10}}, {10, {41}}, {1, {20}}, {20, {30}}, {30, {42}}};
    // Item 40 is missing under 10 since it fails the filter and has no children. Items 0, 10, 20
    // and 30 fail by their own text too and are shown only for the match below them.
    for (const auto& [id, rows] : levels)
        EXPECT_EQ(proxyRowIds(rig.proxy, proxyIndexOfId(rig.proxy, rig.tree, id)), rows) << "rows of " << id;
}

TEST_F(ProxyInputChanges, WithoutLiveUpdateChangesAreOnlyReportedAndInsertsGoByInputRow) {
    ProxyTraceRig rig;
    rig.tree.buildTexts({"xb", "xd", "xf"});
    rig.proxy.setOptions(false, false, false);
    rig.attach();
    rig.proxy.sort(1, 0);
    rig.proxy.setFilterText(jx::ImmutableString("x"));
    rig.take();
    // A value that would move or fail the filter leaves the row where it is.
    rig.tree.setCell(0, 0, std::string("yz"));
    EXPECT_EQ(rig.take(), (Trace{"P:ItemsChanged(root[0:0])", "I:ItemsChanged(root[0:0])"}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{0, 1, 2}));
    // New rows are placed by input row, not by value; the filter still applies to them.
    rig.tree.insert(-1, IndexRangeSet{{1, 1}, {3, 1}}, {proxyInputText(7, "xa"), proxyInputText(8, "no")});
    EXPECT_EQ(rig.take(), (Trace{"I:InsertBegin(root[1:1,3:1])", "P:InsertBegin(root[1:1])",
                                 "P:InsertEnd(root[1:1])", "I:InsertEnd(root[1:1,3:1])"}));
    EXPECT_EQ(rig.top(), (std::vector<int32_t>{0, 7, 1, 2}));
}

} // namespace
} // namespace qz::testing
