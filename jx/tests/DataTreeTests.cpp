// The 16-bit handle allocator and the handle tree: growth steps, the full allocator, reuse of freed handles,
// the link rules as a table, random link sequences against the tree invariants, and chains far deeper
// than any stack.
#include "jx/DataTree.h"
#include "jx/tests/DataTreeChecks.h"
#include "jx/tests/SmallStackThread.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using jx::kNoNode;
using TreeLinks = jx::TreeNodeLinks<uint16_t>;

// A node that is reallocated must read -7 again. Neither a handle number left from earlier use nor
// zeroed memory could pass for that.
struct DataTreeRecord {
    int32_t value = -7; // a default record is recognisable
};
using TestDataTree = jx::DataTreeOf<DataTreeRecord>;

using jx::test::dataTreeInvariantsHold;

// One allocator runs through all the stages, so their order matters: the pool must be full before
// handle 300 is freed, or the next allocation could return some other handle.
TEST(HandleAllocator, GrowthStepsFullPoolAndReuse) {
    jx::StableDynHandleDataAllocator alloc;
    EXPECT_EQ(alloc.capacity(), 0u);
    struct Step {
        uint32_t allocations; // total made so far after this step
        uint32_t capacity;
    };
    // Capacity starts at 256 and doubles when one handle more is needed, so the 257th gives 512.
    // The 32769th would give 65536 but is capped at 65535, which leaves handles 0 to 65534.
    const Step steps[] = {{1, 256}, {256, 256}, {257, 512}, {513, 1024}, {32769, 65535}, {65535, 65535}};
    uint32_t made = 0;
    for (const Step& s : steps) {
        // made carries over between steps, so a step allocates just the difference: going from 257
        // to 513 makes 256 more.
        for (; made < s.allocations; ++made)
            ASSERT_EQ(alloc.allocateHandle(), made); // a fresh allocator hands out 0, 1, 2 ...
        EXPECT_EQ(alloc.capacity(), s.capacity) << s.allocations;
    }
    EXPECT_EQ(alloc.allocateHandle(), kNoNode); // 65,535 in use
    EXPECT_EQ(alloc.count(), 65535u);

    // A value other than zero and kNoNode, so that the read after the free shows the record was
    // really wiped.
    alloc.links(300).parent = 9;
    EXPECT_TRUE(alloc.freeHandle(300));
    EXPECT_FALSE(alloc.freeHandle(300)); // a second free changes nothing
    EXPECT_FALSE(alloc.isValidHandle(300));
    // Zero is also a real handle, so the links of a freed record must not be followed; check
    // isValidHandle first, as dataTreeInvariantsHold does.
    EXPECT_EQ(alloc.links(300).parent, 0); // freed records are zeroed
    EXPECT_EQ(alloc.allocateHandle(), 300);
    // The kNoNode ends are set on allocation, since freeing left zeros behind.
    const TreeLinks& fresh = alloc.links(300);
    EXPECT_EQ(fresh.parent, kNoNode);
    EXPECT_EQ(fresh.firstChild, kNoNode);
    EXPECT_EQ(fresh.nextSibling, kNoNode);
    EXPECT_EQ(fresh.childCount, 0);
    EXPECT_EQ(fresh.indicesStale, 0);
    // Full again after one reuse. Had the second free queued 300 once more, this call could hand
    // it out twice.
    EXPECT_EQ(alloc.allocateHandle(), kNoNode);

    alloc.clear();
    EXPECT_EQ(alloc.count(), 0u);
    EXPECT_FALSE(alloc.isValidHandle(0));
    EXPECT_EQ(alloc.allocateHandle(), 0); // the identity order again
    EXPECT_EQ(alloc.allocateHandle(), 1);
}

// Builds a parent with `children` appended children; answers their handles.
std::vector<uint16_t> dataTreeFamily(TestDataTree& tree, uint16_t parent, int children) {
    std::vector<uint16_t> out;
    for (int i = 0; i < children; ++i) {
        out.push_back(tree.allocateNode());
        // Appending keeps out[i] the i-th child, which the position tables in LinkRules rely on.
        tree.appendChild(parent, out.back());
    }
    return out;
}

// Each row gets a new tree and applies its steps in a fixed order: append, prepend, unlink. The
// flag, the sibling order and, where listed, the indices are then compared.
TEST(DataTree, LinkRules) {
    struct Case {
        const char* name;
        int children;               // appended first
        std::vector<int> prepend;   // how many to prepend
        std::vector<int> unlink;    // positions in the original child list to unlink, in order
        bool stale;                 // the parent's flag afterwards
        std::vector<int> remaining; // original positions left, in order (-1: a prepended node)
        std::vector<int> indices;   // indexInParent of the remaining children when the flag is clear
    };
    // Traced for "two left after a prepend stay stale": the list is -1, 0, 1, 2 with the flag set;
    // unlinking 0 and 2 leaves -1, 1. Only dropping to one child or none clears the flag, and the
    // single survivor then gets index 0.
    const Case cases[] = {
        {"unlink the only child", 1, {}, {0}, false, {}, {}},
        {"unlink the last of three keeps indices", 3, {}, {2}, false, {0, 1}, {0, 1}},
        {"unlink the middle of three marks stale", 3, {}, {1}, true, {0, 2}, {}},
        {"unlink one of two clears and renumbers", 2, {}, {0}, false, {1}, {0}},
        {"prepend marks stale", 2, {1}, {}, true, {-1, 0, 1}, {}},
        {"unlink until one is left clears", 3, {1}, {0, 2, 1}, false, {-1}, {0}},
        {"two left after a prepend stay stale", 3, {1}, {0, 2}, true, {-1, 1}, {}},
        {"prepend to an empty parent", 0, {1}, {}, false, {-1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataTree tree;
        const uint16_t parent = tree.allocateNode();
        tree.appendChild(tree.root(), parent);
        std::vector<uint16_t> kids = dataTreeFamily(tree, parent, c.children);
        std::vector<uint16_t> prepended;
        for (int n : c.prepend)
            for (int i = 0; i < n; ++i) {
                prepended.push_back(tree.allocateNode());
                tree.prependChild(parent, prepended.back());
            }
        // Positions refer to kids, which never shrinks, so an earlier unlink does not shift the
        // later ones.
        for (int pos : c.unlink) {
            tree.unlinkFromParent(kids[size_t(pos)]);
            EXPECT_EQ(tree.links(kids[size_t(pos)]).parent, kNoNode);
            EXPECT_EQ(tree.links(kids[size_t(pos)]).nextSibling, kNoNode);
        }
        EXPECT_EQ(bool(tree.links(parent).indicesStale), c.stale);
        std::vector<uint16_t> want;
        // Every -1 maps to the same node, the last one prepended, so a row can name only one
        // prepended child.
        for (int pos : c.remaining)
            want.push_back(pos < 0 ? prepended.back() : kids[size_t(pos)]);
        std::vector<uint16_t> got;
        for (uint16_t h = tree.links(parent).firstChild; h != kNoNode; h = tree.links(h).nextSibling)
            got.push_back(h);
        EXPECT_EQ(got, want);
        // Stale rows leave indices empty and skip this loop, because their stored indices mean
        // nothing. A row must not list more indices than remaining children, as got is read at the
        // same i.
        for (size_t i = 0; i < c.indices.size(); ++i)
            EXPECT_EQ(tree.links(got[i]).indexInParent, c.indices[i]) << i;
        EXPECT_TRUE(dataTreeInvariantsHold(tree));
    }
}

// With k for kids, the list grows from k0 k1 to k0 k1 appended, then prepended goes in front,
// middle after k0 and afterLast at the end: six children.
TEST(DataTree, InsertAfterForms) {
    TestDataTree tree;
    const std::vector<uint16_t> kids = dataTreeFamily(tree, tree.root(), 2);
    const uint16_t appended = tree.allocateNode();
    // The two references without a node act in opposite ways: an empty one appends, while one made
    // from kNoNode prepends. Mixing them up puts the child at the wrong end.
    tree.insertAfter(tree.root(), appended, {}); // empty reference: append
    EXPECT_EQ(tree.links(tree.root()).lastChild, appended);
    EXPECT_EQ(tree.links(appended).indexInParent, 2);
    const uint16_t prepended = tree.allocateNode();
    tree.insertAfter(tree.root(), prepended, tree.node(kNoNode)); // names no node: prepend
    EXPECT_EQ(tree.links(tree.root()).firstChild, prepended);
    const uint16_t middle = tree.allocateNode();
    tree.insertAfter(tree.root(), middle, tree.node(kids[0]));
    EXPECT_EQ(tree.links(kids[0]).nextSibling, middle);
    EXPECT_EQ(tree.links(kids[1]).prevSibling, middle);
    const uint16_t afterLast = tree.allocateNode();
    tree.insertAfter(tree.root(), afterLast, tree.node(appended));
    EXPECT_EQ(tree.links(tree.root()).lastChild, afterLast);
    EXPECT_EQ(tree.links(tree.root()).childCount, 6);
    EXPECT_TRUE(tree.links(tree.root()).indicesStale);
    EXPECT_TRUE(dataTreeInvariantsHold(tree));
}

TEST(DataTree, RemoveDescendantsFreesChildrenBeforeParentsAndResetsRecords) {
    TestDataTree tree;
    const uint16_t a = tree.allocateNode(); // 1
    tree.appendChild(tree.root(), a);
    const std::vector<uint16_t> kids = dataTreeFamily(tree, a, 2);            // 2, 3
    const std::vector<uint16_t> grandkids = dataTreeFamily(tree, kids[0], 2); // 4, 5
    for (uint16_t h : {kids[0], kids[1], grandkids[0], grandkids[1]})
        tree.data(h).value = h;
    // The visit is pre-order and leaves out the starting node: 2, 4, 5, 3 for a. Freeing runs in a
    // different order, checked below through reuse.
    std::vector<uint16_t> order;
    tree.forEachDescendant(a, [&](uint16_t h) { order.push_back(h); });
    EXPECT_EQ(order, (std::vector<uint16_t>{kids[0], grandkids[0], grandkids[1], kids[1]}));
    tree.removeDescendants(a);
    EXPECT_EQ(tree.links(a).childCount, 0);
    EXPECT_EQ(tree.links(a).firstChild, kNoNode);
    // The root and a itself remain; removeDescendants keeps the node it is given.
    EXPECT_EQ(tree.allocator().count(), 2u);
    // Freed in post-order 4, 5, 2, 3: the last freed comes back first.
    const uint16_t expectedReuse[] = {kids[1], kids[0], grandkids[1], grandkids[0]};
    for (uint16_t h : expectedReuse) {
        const uint16_t again = tree.allocateNode();
        EXPECT_EQ(again, h);
        EXPECT_EQ(tree.data(again).value, -7);
        EXPECT_EQ(tree.links(again).parent, kNoNode);
    }
}

TEST(DataTree, RandomLinkSequencesKeepTheInvariants) {
    // The fixed seed makes a failure repeat at the same round and step.
    std::mt19937 rng(73);
    for (int round = 0; round < 20; ++round) {
        TestDataTree tree;
        // Holds every allocated handle, detached ones included. The root is never removed, so the
        // modulo below never divides by zero. At most 600 nodes join the root, far from a full
        // pool.
        std::vector<uint16_t> live{tree.root()};
        for (int step = 0; step < 600; ++step) {
            const uint16_t target = live[rng() % live.size()];
            switch (rng() % 6) {
            case 0:
            case 1: { // a new node under target: append, prepend or after a child
                const uint16_t n = tree.allocateNode();
                const int how = int(rng() % 3);
                const uint16_t anyChild = tree.links(target).lastChild;
                if (how == 0)
                    tree.appendChild(target, n);
                else if (how == 1)
                    tree.prependChild(target, n);
                else
                    tree.insertAfter(target, n,
                                     anyChild == kNoNode ? jx::DataTreeNodeDefault{} : tree.node(anyChild));
                live.push_back(n);
                break;
            }
            case 2:
            case 3: // move a subtree under the root's last child's position
                // Only detaches: the subtree stays allocated and in live until case 4 links it
                // again or case 5 frees it.
                if (target != tree.root() && tree.links(target).parent != kNoNode)
                    tree.unlinkFromParent(target);
                break;
            case 4: { // relink an unlinked node under a node outside its own subtree
                if (target == tree.root() || tree.links(target).parent != kNoNode) break;
                bool inside = false;
                const uint16_t host = live[rng() % live.size()];
                // The visit skips target itself, hence the separate host test. Linking target
                // under itself or a descendant would close a cycle.
                tree.forEachDescendant(target, [&](uint16_t d) { inside |= d == host; });
                if (!inside && host != target) tree.prependChild(host, target);
                break;
            }
            case 5: // remove a subtree
                if (target == tree.root()) break;
                // Unlinking comes first so that no parent keeps a link to a freed handle. The
                // target may already be detached here, so unlinkFromParent has to accept a node
                // without a parent.
                tree.unlinkFromParent(target);
                tree.removeDescendants(target);
                tree.freeNode(target);
                // A whole subtree of handles is gone, so the list is rebuilt from the allocator.
                live.clear();
                for (uint32_t h = 0; h < tree.allocator().capacity(); ++h)
                    if (tree.allocator().isValidHandle(uint16_t(h))) live.push_back(uint16_t(h));
                break;
            }
            // Stops at the first broken step, since further steps would run on damaged links.
            // Detached subtrees are checked too, as the check goes through allocated handles and
            // not down from the root.
            ASSERT_TRUE(dataTreeInvariantsHold(tree)) << "round " << round << " step " << step;
        }
    }
}

TEST(DataTree, DeepChainsNeedNoStack) {
    jx::test::runOnSmallStack([] {
        TestDataTree tree;
        uint16_t at = tree.root();
        // 65,534 nodes plus the root fill all 65,535 handles, so the allocation after the loop
        // must fail. Recursing once per level would need as many frames.
        for (int depth = 0; depth < 65534; ++depth) {
            const uint16_t n = tree.allocateNode();
            tree.appendChild(at, n);
            at = n;
        }
        EXPECT_EQ(tree.allocateNode(), kNoNode);
        int visited = 0;
        tree.forEachDescendant(tree.root(), [&](uint16_t) { ++visited; });
        EXPECT_EQ(visited, 65534);
        tree.removeDescendants(tree.root());
        EXPECT_EQ(tree.allocator().count(), 1u);
    });
}

} // namespace
