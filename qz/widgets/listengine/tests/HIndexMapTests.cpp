// The item-keyed handle map: its edge cases as one table, the key hash's properties, the full allocator,
// chains deeper than any stack, and random insertions against invariants 1-4.
#include "qz/widgets/listengine/HIndexMap.h"

#include "EngineTestTree.h"
#include "HIndexMapChecks.h"
#include "jx/Arena.h"
#include "jx/tests/SmallStackThread.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qz::test::EngineTestTree;

// A minimal node value: the tests here look at links, keys and hook calls, so a tag with a default
// is enough payload.
struct HookedMapValue {
    int32_t tag = 0;
};

// Records its hooks as "+id" (inserted), "-id" (unlinking) and "xid" (removing).
class HookedMap : public qz::HIndexMapT<HookedMapValue> {
public:
    void onNodeInserted(qz::NodeRef n) override {
        log += "+" + std::to_string(EngineTestTree::idOf(itemOf(n)));
    }
    void onNodeUnlinking(qz::NodeRef n) override {
        log += "-" + std::to_string(EngineTestTree::idOf(itemOf(n)));
    }
    void onNodeRemoving(qz::NodeRef n) override {
        log += "x" + std::to_string(EngineTestTree::idOf(itemOf(n)));
    }
    // Grows over the whole life of the map. A test that wants the hooks of one step alone clears
    // it first, as the detach case does.
    std::string log;
};

// The ids of a node's children in link order.
std::vector<int32_t> hmapChildIds(HookedMap& map, qz::NodeRef node) {
    // Follows the sibling links from the first child until kNoNode, so the answer shows the order
    // of linking. Rows inserted as 2, 0, 1 come out that way until sortChildren relinks them.
    std::vector<int32_t> ids;
    for (uint16_t c = map.nodeLinks(node.handle).firstChild; c != jx::kNoNode;
         c = map.nodeLinks(c).nextSibling)
        ids.push_back(EngineTestTree::idOf(map.nodeData(c).index));
    return ids;
}

// Each table entry gets its own tree and map, already reset to that tree, and the invariants are
// checked once more after the entry has run.
TEST(HIndexMap, EdgeCases) {
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so a case can reach
        // nothing but the tree and map handed to it.
        void (*run)(EngineTestTree& tree, HookedMap& map);
    };
    const Case cases[] = {
        {"missing ancestors are made, linked root > grandparent > parent > item",
         [](EngineTestTree& tree, HookedMap& map) {
             // A parent of -1 makes a top-level item. Ids count up from 0 in the order of the add
             // calls, which is why the log below can be written out as +0+1+2.
             const int32_t g = tree.add(-1), p = tree.add(g), item = tree.add(p);
             // Only the innermost item is asked for. The map has to make the nodes of g and p
             // itself, since a keyed node must sit under its item's parent.
             const qz::NodeRef n = map.insert(tree.indexOf(item));
             ASSERT_FALSE(n.isEmpty());
             EXPECT_EQ(map.log, "+0+1+2"); // outermost first
             EXPECT_EQ(hmapChildIds(map, map.rootNode()), std::vector<int32_t>{g});
             EXPECT_EQ(hmapChildIds(map, map.find(tree.indexOf(g))), std::vector<int32_t>{p});
             EXPECT_EQ(hmapChildIds(map, map.find(tree.indexOf(p))), std::vector<int32_t>{item});
             EXPECT_EQ(map.find(tree.indexOf(item)), n);
         }},
        {"descending rows clear the order flag; sortChildren restores it",
         [](EngineTestTree& tree, HookedMap& map) {
             const int32_t a = tree.add(-1), b = tree.add(-1), c = tree.add(-1);
             // Row 2 goes in first and row 0 is linked behind it, so the rows read 2, 0 and the
             // flag has to drop.
             map.insert(tree.indexOf(c));
             map.insert(tree.indexOf(a));
             EXPECT_FALSE(map.nodeData(map.rootHandle()).childrenInRowOrder);
             // The links now read rows 2, 0, 1; the sort has to turn them into 0, 1, 2.
             map.insert(tree.indexOf(b));
             map.sortChildren(map.rootNode());
             EXPECT_TRUE(map.nodeData(map.rootHandle()).childrenInRowOrder);
             EXPECT_EQ(hmapChildIds(map, map.rootNode()), (std::vector<int32_t>{a, b, c}));
             // Relinking alone is not enough: indexInParent must be renumbered with the new order,
             // so the walk expects 0, 1, 2.
             uint16_t expect = 0;
             for (uint16_t h = map.nodeLinks(map.rootHandle()).firstChild; h != jx::kNoNode;
                  h = map.nodeLinks(h).nextSibling)
                 EXPECT_EQ(map.nodeLinks(h).indexInParent, expect++);
         }},
        {"removeAll keeps the root; reset leaves only the keyed root",
         [](EngineTestTree& tree, HookedMap& map) {
             const int32_t a = tree.add(-1), a1 = tree.add(a);
             map.insert(tree.indexOf(a1));
             // Kept to show that removeAll leaves the root under the same handle, so a root handle
             // taken earlier still names it.
             const uint16_t root = map.rootHandle();
             map.removeAll();
             EXPECT_EQ(map.rootHandle(), root);
             EXPECT_EQ(map.nodeCount(), 1u);
             EXPECT_EQ(map.keyCount(), 1u); // the root's
             EXPECT_EQ(map.find(tree.rootIndex()).handle, root);
             EXPECT_TRUE(map.find(tree.indexOf(a)).isEmpty());
             EXPECT_EQ(map.nodeLinks(root).childCount, 0);
             map.reset(&tree);
             EXPECT_EQ(map.nodeCount(), 1u);
             EXPECT_EQ(map.find(tree.rootIndex()), map.rootNode());
         }},
        {"detachChildren unlinks but keeps keys",
         [](EngineTestTree& tree, HookedMap& map) {
             const int32_t a = tree.add(-1), a1 = tree.add(a), a2 = tree.add(a);
             // Row 1 goes in before row 0, which clears the order flag of a. That makes the later
             // check of the flag meaningful: a node left without children counts as in order
             // again.
             map.insert(tree.indexOf(a2));
             map.insert(tree.indexOf(a1));
             const qz::NodeRef na = map.find(tree.indexOf(a));
             map.log.clear();
             map.detachChildren(na);
             // The hook runs in link order, not row order, so a2 comes first. No "x" appears
             // because detaching frees nothing.
             EXPECT_EQ(map.log, "-" + std::to_string(a2) + "-" + std::to_string(a1));
             EXPECT_TRUE(map.nodeData(na.handle).childrenInRowOrder);
             EXPECT_EQ(map.nodeLinks(na.handle).childCount, 0);
             EXPECT_FALSE(map.find(tree.indexOf(a1)).isEmpty());
             // A keyed node without a parent link fails the invariant check that follows each
             // case, so the detached nodes have to be gone before this one ends.
             map.removeAll(); // detached nodes are an intermediate state of a removal
         }},
        {"invalid indexes and indexes of another source have no node",
         [](EngineTestTree& tree, HookedMap& map) {
             EngineTestTree other;
             const int32_t a = tree.add(-1);
             const int32_t b = other.add(-1);
             EXPECT_TRUE(map.insert(qz::ItemIndex{}).isEmpty());
             EXPECT_TRUE(map.insert(other.indexOf(b)).isEmpty());
             map.insert(tree.indexOf(a));
             // The key hash leaves the source out, so this index hashes to the very key under
             // which a is stored. The lookup can only turn it down by comparing more than the key.
             qz::ItemIndex sameKeyOtherSource = tree.indexOf(a);
             sameKeyOtherSource.source = &other;
             EXPECT_TRUE(map.find(sameKeyOtherSource).isEmpty());
             qz::ItemIndex negative = tree.indexOf(a);
             negative.row = -1;
             EXPECT_TRUE(map.find(negative).isEmpty());
             // The root and a: neither the refused insertions nor the failed lookups left a node
             // behind.
             EXPECT_EQ(map.nodeCount(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTestTree tree;
        HookedMap map;
        map.reset(&tree);
        c.run(tree, map);
        EXPECT_TRUE(qz::test::hindexInvariantsHold(map));
    }
}

// Because two sources can share a key, the map must tell them apart after the lookup, as the edge
// case with another source's index checks.
TEST(HIndexMap, KeyHashLeavesTheSourceOutAndNeverAnswersTheEmptyMarker) {
    EngineTestTree a, b;
    const int32_t id = a.add(-1);
    qz::ItemIndex x = a.indexOf(id);
    qz::ItemIndex y = x;
    y.source = &b;
    EXPECT_EQ(qz::hashItemIndex(x), qz::hashItemIndex(y));
    qz::ItemIndex z = x;
    // The only item of its tree stands in row 0, so row 1 differs in this one field; the next
    // block does the same for extra.
    z.row = 1;
    EXPECT_NE(qz::hashItemIndex(x), qz::hashItemIndex(z));
    z = x;
    z.extra = 1;
    EXPECT_NE(qz::hashItemIndex(x), qz::hashItemIndex(z));
    // Starts below zero so that rows of invalid indexes are covered too. A hash equal to kEmptyKey
    // could not be told from a slot without an entry.
    for (int32_t row = -3; row < 2000; ++row)
        ASSERT_NE(qz::hashItemIndex({x.item, x.source, row, 0}), qz::U64HandleMap::kEmptyKey);
}

TEST(HIndexMap, FullAllocatorMakesNothing) {
    EngineTestTree tree;
    const int32_t top = tree.add(-1);
    // Handles are uint16_t and one value is taken by kNoNode, which leaves 65535 nodes: the root,
    // top and these 65533 children.
    for (int i = 0; i < 65533; ++i)
        tree.add(top);
    const int32_t deep = tree.add(tree.add(-1)); // a parent and child without nodes
    HookedMap map;
    map.reset(&tree);
    // Stepping by sibling keeps the walk in row order. The first insertion also makes the node of
    // top.
    qz::ItemIndex child = tree.firstChild(tree.indexOf(top));
    for (int i = 0; i < 65533; ++i, child = tree.nextSibling(child))
        ASSERT_FALSE(map.insert(child).isEmpty()) << i;
    EXPECT_EQ(map.nodeCount(), 65535u); // root, top and its children
    // Held to show that a failed insertion leaves no key behind for either of the two items it
    // needed nodes for.
    const uint64_t keys = map.keyCount();
    EXPECT_TRUE(map.insert(tree.indexOf(deep)).isEmpty());
    EXPECT_EQ(map.nodeCount(), 65535u);
    EXPECT_EQ(map.keyCount(), keys);
    // Still only top. The missing parent of deep must not be linked under the root when the chain
    // cannot be completed.
    EXPECT_EQ(map.nodeLinks(map.rootHandle()).childCount, 1);
    // With the handles back, the same chain fits.
    map.removeAll();
    EXPECT_EQ(map.nodeCount(), 1u);
    EXPECT_FALSE(map.insert(tree.indexOf(deep)).isEmpty());
    EXPECT_TRUE(qz::test::hindexInvariantsHold(map));
}

TEST(HIndexMap, DeepChainOnASmallStack) {
    jx::test::runOnSmallStack(
        [] {
            EngineTestTree tree;
            int32_t at = -1;
            // 60000 items stay below the 65535 nodes a map can hold, so the depth is what is
            // tested here and not a full pool.
            for (int i = 0; i < 60000; ++i)
                at = tree.add(at);
            HookedMap map;
            map.reset(&tree);
            // One call makes all 60000 nodes, one for each missing ancestor and one for the item;
            // with the root that is 60001.
            ASSERT_FALSE(map.insert(tree.indexOf(at)).isEmpty());
            EXPECT_EQ(map.nodeCount(), 60001u);
            std::vector<uint16_t> descendants;
            // The starting node is left out of the result, hence 60000 entries and not 60001.
            map.collectSubtree(map.rootNode(), descendants);
            ASSERT_EQ(descendants.size(), 60000u);
            EXPECT_EQ(map.nodeData(descendants.back()).index,
                      tree.indexOf(at)); // pre-order: the deepest last
            map.removeAll();
            EXPECT_EQ(map.nodeCount(), 1u);
        },
        jx::Arena::releaseThreadArena);
}

TEST(HIndexMap, RandomInsertionsKeepTheInvariants) {
    // A fixed seed makes a failing round and step come up again on the next run.
    std::mt19937 rng(1073);
    for (int round = 0; round < 10; ++round) {
        EngineTestTree tree;
        std::vector<int32_t> ids;
        for (int i = 0; i < 300; ++i) {
            // The first item, and about one in four after it, goes to the top level. The others
            // hang under a random earlier item, which gives trees of mixed depth.
            const int32_t parent = ids.empty() || rng() % 4 == 0 ? -1 : ids[rng() % ids.size()];
            ids.push_back(tree.add(parent));
        }
        HookedMap map;
        map.reset(&tree);
        for (int step = 0; step < 200; ++step) {
            const qz::ItemIndex item = tree.indexOf(ids[rng() % ids.size()]);
            if (map.find(item).isEmpty()) {
                ASSERT_FALSE(map.insert(item).isEmpty());
            }
            // Has to come before the removal below: the item has a node here, so its parent has
            // one too, and the lookup cannot come back empty.
            if (rng() % 10 == 0) map.sortChildren(map.find(tree.parent(item)));
            if (rng() % 50 == 0) map.removeAll();
            // Checked after each step, so that a failure names the first step that broke the tree
            // and not a later one.
            ASSERT_TRUE(qz::test::hindexInvariantsHold(map)) << round << " " << step;
        }
    }
}

} // namespace
