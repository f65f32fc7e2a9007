// The filter and sort proxy's structure: mapping in both directions, the pass rule, the row order,
// navigation at the ends, attaching, and queries that reach the input.
#include "ModelTestSupport.h"
#include "ProxyTestTree.h"
#include "qz/core/tests/ToolkitFixture.h"

namespace qz::testing {
namespace {

using test::ProxyCell;
using test::proxyIndexOfId;
using test::proxyRowIds;
using test::ProxyTestTree;
using NewItem = ProxyTestTree::NewItem;

using ProxyRows = ToolkitFixture;

// Two levels: ids 0..2 on top, each with three children (id+1)*10+1..3 whose texts repeat the parent's.
std::vector<NewItem> proxyRowsTwoLevels() {
    std::vector<NewItem> top;
    const char* texts[] = {"alpha", "beta", "gamma"};
    for (int32_t i = 0; i < 3; ++i) {
        NewItem s{i, {std::string(texts[i])}, {}};
        // A child's text contains its parent's ("beta1" is id 21), so a filter that passes a
        // parent by its text passes its children too. The digit is made from one character, which
        // limits k to 9.
        for (int32_t k = 1; k <= 3; ++k)
            s.children.push_back({(i + 1) * 10 + k, {std::string(texts[i]) + char('0' + k)}, {}});
        top.push_back(s);
    }
    return top;
}

TEST_F(ProxyRows, IdentityAndReverseOrderAtEveryLevel) {
    ProxyTestTree tree;
    tree.build(proxyRowsTwoLevels());
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    const struct {
        int32_t order;
        std::vector<int32_t> top, under1;
    } cases[] = {
        {1, {0, 1, 2}, {21, 22, 23}},
        {2, {2, 1, 0}, {23, 22, 21}},
    };
    // Column -1 sorts by input row, so order 1 gives the input's own sequence and order 2 its
    // reverse, on the children's level as well as on top.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_TRUE(proxy.sort(c.order, -1));
        EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), c.top);
        EXPECT_EQ(proxyRowIds(proxy, proxyIndexOfId(proxy, tree, 1)), c.under1);
        // The two mappings are inverse on every shown item.
        for (int32_t id : {0, 1, 2, 21, 22, 23, 31}) {
            // Item 31 is under item 2, whose children are not read above, so in the first case its
            // mapping has to work for a level that nobody has listed yet.
            const ItemIndex p = proxyIndexOfId(proxy, tree, id);
            ASSERT_TRUE(p.isValid()) << id;
            EXPECT_EQ(proxy.mapToSource(p), tree.indexOf(id));
            // Comparing whole indexes checks the row as well as the item; under order 2 the proxy
            // row and the input row differ for most of these.
            EXPECT_EQ(proxy.mapFromSource(proxy.mapToSource(p)), p);
        }
    }
}

TEST_F(ProxyRows, FilterFoldsAsciiLettersOnly) {
    ProxyTestTree tree;
    // Positions are the ids used in the cases below. Two literals are split after the escape
    // because a hex escape takes in every hex digit that follows, and both "a" and "b" are hex
    // digits.
    const std::vector<ProxyCell> column0 = {
        std::string("ab"),
        std::string("xABy"),
        std::string("aB"),
        std::string("a b"),
        std::string("\xC3\xA1"
                    "b"),
        std::string("ba"),
        std::string("a"),
        std::string(""),
        12.0,
        int32_t(7),
        ProxyCell{},
        std::string("\xC3\x84"
                    "ab"),
    };
    std::vector<NewItem> top;
    for (size_t i = 0; i < column0.size(); ++i)
        top.push_back({int32_t(i), {column0[i]}, {}});
    tree.build(top);
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    // The match is a substring match: "ab" finds "xABy" and the text that starts with a non-ASCII
    // letter, but not "a b" or "ba". The empty filter passes every row, also those whose cell
    // holds a number or nothing.
    const struct {
        const char* filter;
        std::vector<int32_t> shown;
    } cases[] = {
        {"ab", {0, 1, 2, 11}},
        {"AB", {0, 1, 2, 11}},
        {"\xC3\xA4", {}}, // a non-ASCII lower case letter never meets its upper case form
        {"\xC3\x84", {11}},
        {"a b", {3}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        proxy.setFilterText(jx::ImmutableString(c.filter));
        EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), c.shown);
        // The proxy gives the filter back as it was set: "AB" stays upper case although it matches
        // like "ab".
        EXPECT_EQ(std::string(proxy.filterText().view()), c.filter);
    }
}

TEST_F(ProxyRows, SortOrdersByTypeThenValueWithInputRowTies) {
    ProxyTestTree tree;
    // The values are chosen so that type and number disagree: the int -3 has to come after the
    // double 2.5. The two nulls and the two "a" texts are there for the ties.
    const std::vector<ProxyCell> column1 = {ProxyCell{}, std::string("b"), std::string("a"), 2.5,
                                            int32_t(7),  std::string("a"), ProxyCell{},      -1.0,
                                            int32_t(-3), std::string("B")};
    std::vector<NewItem> top;
    for (size_t i = 0; i < column1.size(); ++i)
        top.push_back({int32_t(i), {std::string("x"), column1[i]}, {}});
    tree.build(top);
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    // Nulls, then texts (case-sensitive bytes), then doubles, then ints; ties in input order.
    const std::vector<int32_t> ascending = {0, 6, 9, 2, 5, 1, 7, 3, 8, 4};
    EXPECT_TRUE(proxy.sort(1, 1));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), ascending);
    // Descending is the exact reverse, ties included, so the equal texts of items 2 and 5 come out
    // as 5, 2. A sort that kept ties in input order both ways would fail here.
    EXPECT_TRUE(proxy.sort(2, 1));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()),
              std::vector<int32_t>(ascending.rbegin(), ascending.rend()));
    // A filter keeps the order of what stays.
    tree.setCell(3, 0, std::string("y"));
    tree.setCell(5, 0, std::string("y"));
    // The order is still descending on column 1, so item 3 with 2.5 stays ahead of item 5 with
    // "a"; ascending would show 5, 3.
    proxy.setFilterText(jx::ImmutableString("y"));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{3, 5}));
}

TEST_F(ProxyRows, HiddenItemsAndTheirChildrenMapToInvalid) {
    ProxyTestTree tree, other;
    tree.build(proxyRowsTwoLevels());
    other.buildTexts({"alpha"});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    proxy.setFilterText(jx::ImmutableString("al"));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0}));
    EXPECT_FALSE(proxyIndexOfId(proxy, tree, 1).isValid());
    EXPECT_FALSE(proxyIndexOfId(proxy, tree, 22).isValid()); // below a hidden parent
    // The two roots map to each other although neither is a row, which is what lets callers treat
    // the top level like any other parent.
    EXPECT_EQ(proxy.mapFromSource(tree.rootIndex()), proxy.rootIndex());
    EXPECT_FALSE(proxy.mapFromSource(other.indexOf(0)).isValid());
    // Being a root is not enough: the index must also belong to the proxy's own input.
    EXPECT_FALSE(proxy.mapFromSource(other.rootIndex()).isValid());
    EXPECT_FALSE(proxy.mapFromSource(ItemIndex{}).isValid());
    EXPECT_EQ(proxyRowIds(proxy, proxyIndexOfId(proxy, tree, 0)), (std::vector<int32_t>{11, 12, 13}));
    // A shown item whose children all fail stays, with no children.
    for (int32_t k = 11; k <= 13; ++k)
        tree.setCell(k, 0, std::string("zz"), false);
    // A new proxy builds its tables from the edited values, so the result does not depend on how
    // the first one followed the edits.
    ProxySourceFilterSort fresh;
    fresh.setInput(&tree);
    fresh.setFilterText(jx::ImmutableString("al"));
    const ItemIndex shown = proxyIndexOfId(fresh, tree, 0);
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(fresh.childCount(shown), 0);
    // The input still has three children under this item, so the answer must come from the
    // filtered rows and not be passed on from the input.
    EXPECT_FALSE(fresh.hasChildren(shown));
}

TEST_F(ProxyRows, NavigationEnds) {
    ProxyTestTree tree;
    tree.build(proxyRowsTwoLevels());
    ProxySourceFilterSort proxy;
    // The proxy has a root index even without an input, and asking for its children must give an
    // empty answer.
    EXPECT_FALSE(proxy.child(0, proxy.rootIndex()).isValid()); // no input
    EXPECT_EQ(proxy.childCount(proxy.rootIndex()), 0);
    proxy.setInput(&tree);
    const ItemIndex root = proxy.rootIndex();
    const ItemIndex first = proxy.firstChild(root), last = proxy.lastChild(root);
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(last.row, 2);
    EXPECT_FALSE(proxy.nextSibling(last).isValid());
    EXPECT_FALSE(proxy.previousSibling(first).isValid());
    EXPECT_FALSE(proxy.nextSibling(root).isValid());
    EXPECT_FALSE(proxy.previousSibling(root).isValid());
    EXPECT_FALSE(proxy.parent(root).isValid());
    EXPECT_EQ(proxy.parent(first), root);
    const ItemIndex grandchild = proxy.child(1, first);
    EXPECT_EQ(proxy.parent(grandchild), first);
    // Item 0 has three children, so 3 is the first row past the end.
    EXPECT_FALSE(proxy.child(3, first).isValid());
    EXPECT_FALSE(proxy.child(-1, first).isValid());
    EXPECT_FALSE(proxy.hasChildren(grandchild));
    EXPECT_TRUE(proxy.hasChildren(first));
    // Indexes of another source or with a negative row answer the neutral values.
    const ItemIndex foreign = tree.indexOf(0);
    EXPECT_FALSE(proxy.parent(foreign).isValid());
    EXPECT_EQ(proxy.childCount(foreign), 0);
    // Item and source are those of a real proxy index, so the negative row alone is what makes the
    // value null.
    EXPECT_TRUE(proxy.value(ItemIndex{first.item, &proxy, -1, 0}, 0).isNull());
}

TEST_F(ProxyRows, AttachingTwiceSendsNothingAndAnotherInputOneReset) {
    ProxyTestTree tree, other;
    tree.buildTexts({"a", "b"});
    other.buildTexts({"c"});
    ProxySourceFilterSort proxy;
    std::vector<std::string> trace;
    RecordingViewer viewer("V", &trace);
    // The viewer is attached before there is an input, and the trace is not cleared, so the single
    // reset pair expected below also shows that attaching the viewer adds no entry.
    viewer.setSource(&proxy, nullptr, false);
    proxy.setInput(&tree);
    EXPECT_EQ(trace, (std::vector<std::string>{"V:ResetBegin", "V:ResetEnd"}));
    trace.clear();
    proxy.setInput(&tree);
    EXPECT_TRUE(trace.empty());
    proxy.setInput(&other);
    EXPECT_EQ(trace, (std::vector<std::string>{"V:ResetBegin", "V:ResetEnd"}));
    // Ids start at 0 in each tree, so this 0 is "c"; the single row is what tells the inputs
    // apart.
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{0}));
    // Order and filter survive the switch and apply to the new input.
    proxy.sort(2, -1);
    proxy.setInput(&tree);
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{1, 0}));
}

TEST_F(ProxyRows, SetValueReachesTheInputAndRowsFollowItsReport) {
    ProxyTestTree tree;
    tree.buildTexts({"apple", "banana", "cherry"});
    ProxySourceFilterSort proxy;
    proxy.setInput(&tree);
    proxy.setFilterText(jx::ImmutableString("an"));
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{1}));
    const ItemIndex banana = proxy.child(0, proxy.rootIndex());
    // The tree now stores values without reporting them, which separates the write from the
    // proxy's reaction to it.
    tree.notifySetValue = false;
    Value text;
    text.setString(jx::ImmutableString("plum"));
    EXPECT_TRUE(proxy.setValue(banana, 0, text));
    EXPECT_EQ(std::string(ItemSource::itemText(tree.indexOf(1), 0).view()), "plum");
    EXPECT_EQ(proxyRowIds(proxy, proxy.rootIndex()), (std::vector<int32_t>{1})); // not reported yet
    tree.notifySetValue = true;
    // Writes the same text again, this time with a report. The index is still good because the row
    // has not left yet; only now is "plum" tested against "an" and the row dropped.
    EXPECT_TRUE(proxy.setValue(banana, 0, text));
    EXPECT_TRUE(proxyRowIds(proxy, proxy.rootIndex()).empty());
    EXPECT_FALSE(proxy.setValue(ItemIndex{}, 0, text));
    // By this point banana names a row that the proxy no longer shows.
    EXPECT_FALSE(proxy.setItemFlags(banana, 1, true));
    EXPECT_EQ(proxy.columnCount(), ProxyTestTree::kColumns);
    EXPECT_TRUE(proxy.canSort(0));
}

TEST_F(ProxyRows, TypeIdentityAndNodesOnDemand) {
    ProxyTestTree tree;
    tree.build(proxyRowsTwoLevels());
    ProxySourceFilterSort proxy;
    // The check is made against the base type's id, so a proxy can be recognised as an item source
    // while its class name stays its own.
    EXPECT_TRUE(proxy.isOfTypeID(ItemSource::staticTypeID()));
    EXPECT_STREQ(proxy.getClassName(), "ProxySourceFilterSort");
    proxy.setInput(&tree);
    EXPECT_EQ(proxy.nodeCount(), 1); // the root node only
    // Called for its effect: asking for the count builds the node for item 2. Getting the child's
    // index takes no node beyond the root's, so the count goes from 1 to 2.
    proxy.childCount(proxy.child(2, proxy.rootIndex()));
    EXPECT_EQ(proxy.nodeCount(), 2);
    // Nodes are looked up by the input's index, not by the proxy's.
    EXPECT_NE(proxy.findNode(tree.indexOf(2)), nullptr);
}

} // namespace
} // namespace qz::testing
