// Item references across insertions, removals, reorders and resets, the sharing and freeing of their
// nodes, references that outlive their source, and copies and moves of references.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::testing {
namespace {

std::function<std::string()> newText() {
    return [] { return std::string("new"); };
}

// The caller owns the source. The texts "0" to "9" are single digits, so their string order is the
// row order and a descending sort takes row 0 to row 9.
StringItemSource* tenItems() {
    auto* source = new StringItemSource;
    for (int i = 0; i < 10; ++i)
        source->appendItem(new StringItem(jx::ImmutableString::fromView(std::to_string(i))), true);
    return source;
}

TEST(ItemReferenceBatches, RowsFollowInsertionsAndRemovals) {
    struct Case {
        const char* name;
        int32_t referencedRow;
        std::function<void(StringItemSource&)> change;
        int32_t expectedRow; // -1: invalid
    };
    // Insertion pairs are a row and a count, removal pairs a first and last row, both included.
    // Removing {0, 1} and {3, 3} takes three rows in front of row 5, which becomes 2; inserting
    // two rows at 3 pushes the item at 3 itself to 5.
    const Case cases[] = {
        {"inserted before at 0 and 2", 3,
         [](StringItemSource& s) {
             insertRows(s, s.rootIndex(), {{0, 1}, {2, 1}}, newText());
         },
         5},
        {"inserted after", 3,
         [](StringItemSource& s) {
             insertRows(s, s.rootIndex(), {{4, 1}}, newText());
         },
         3},
        {"inserted in front of it", 3,
         [](StringItemSource& s) {
             insertRows(s, s.rootIndex(), {{3, 2}}, newText());
         },
         5},
        {"appended", 3,
         [](StringItemSource& s) {
             insertRows(s, s.rootIndex(), {{10, 1}}, newText());
         },
         3},
        {"removed before", 5,
         [](StringItemSource& s) {
             removeRows(s, s.rootIndex(), {{0, 1}, {3, 3}});
         },
         2},
        {"removed itself", 4,
         [](StringItemSource& s) {
             removeRows(s, s.rootIndex(), {{3, 6}});
         },
         -1},
        {"removed after", 4,
         [](StringItemSource& s) {
             removeRows(s, s.rootIndex(), {{5, 9}});
         },
         4},
        {"reset", 4, [](StringItemSource& s) { s.clear(); }, -1},
        {"sorted descending", 0, [](StringItemSource& s) { s.sort(2, 0); }, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StringItemSource> source(tenItems());
        ItemReference reference =
            ItemReference::fromIndex(source->child(c.referencedRow, source->rootIndex()));
        // The item's address is taken before the change, since the right row alone would not show
        // that the reference still names the same item.
        void* item = reference.index().item;
        c.change(*source);
        // An invalid reference answers with an index whose row is -1, so one comparison serves
        // both outcomes.
        EXPECT_EQ(reference.index().row, c.expectedRow);
        if (c.expectedRow >= 0) {
            EXPECT_EQ(reference.index().item, item);
            EXPECT_EQ(source->child(c.expectedRow, source->rootIndex()).item, item);
            // The registry has to find the node under its new row as well; a node whose row moved
            // but whose table entry did not would be missed here.
            EXPECT_EQ(source->getReferenceRegistry().find(reference.index()), reference.node());
        }
        reference.release();
        EXPECT_EQ(source->getReferenceRegistry().nodeCount(), 0);
    }
}

TEST(ItemReferenceBatches, RemovalTakesTheSubtreeAndSortsSwapRows) {
    std::unique_ptr<StringItemSource> source(tenItems());
    const ItemIndex four = source->child(4, source->rootIndex());
    ItemReference child = ItemReference::fromIndex(source->appendChild(four, new StringItem("c"), true));
    ItemReference grandchild =
        ItemReference::fromIndex(source->appendChild(child.index(), new StringItem("g"), true));
    ItemReference sibling = ItemReference::fromIndex(source->child(7, source->rootIndex()));
    // The child and grandchild lie under item 4, inside the removed range 3 to 5, so both must go
    // with it though no range names them. Item 7 loses three rows in front of it: 7 - 3 = 4.
    removeRows(*source, source->rootIndex(), {{3, 5}});
    EXPECT_FALSE(child.isValid());
    EXPECT_FALSE(grandchild.isValid());
    EXPECT_EQ(sibling.index().row, 4);

    StringItemSource pair;
    fillStrings(pair, {"b", "a"});
    ItemReference first = ItemReference::fromIndex(pair.child(0, pair.rootIndex()));
    ItemReference second = ItemReference::fromIndex(pair.child(1, pair.rootIndex()));
    // Both rows change in one sort, 0 to 1 and 1 to 0. It takes two references to see that one
    // node's new row is not mistaken for the other's old one.
    pair.sort(1, 0);
    EXPECT_EQ(first.index().row, 1);
    EXPECT_EQ(second.index().row, 0);
    EXPECT_EQ(topLevelTexts(pair), "a,b");
}

TEST(ItemReferenceNodes, SharedAncestorsLiveAsLongAsSomethingBelowThem) {
    StringItemSource source;
    const ItemIndex top = source.appendItem(new StringItem("top"), true);
    const ItemIndex mid = source.appendChild(top, new StringItem("mid"), true);
    const ItemIndex deep = source.appendChild(mid, new StringItem("deep"), true);
    const ItemIndex sibling = source.appendChild(mid, new StringItem("sibling"), true);
    ItemReferenceRegistry& registry = source.getReferenceRegistry();
    ItemReference deepRef = ItemReference::fromIndex(deep);
    EXPECT_EQ(registry.nodeCount(), 4); // root, top, mid, deep
    // The sibling shares root, top and mid with the first chain, so it adds one node and the count
    // goes from 4 to 5. The second reference to deep adds none and raises refCount to 2.
    ItemReference siblingRef = ItemReference::fromIndex(sibling);
    ItemReference again = ItemReference::fromIndex(deep);
    EXPECT_EQ(again.node(), deepRef.node());
    EXPECT_EQ(deepRef.node()->refCount, 2);
    EXPECT_EQ(registry.nodeCount(), 5);
    // rowUnder answers with the row of the ancestor's child through which the node is reached:
    // from top that is mid at 0, from the root it is top at 0. A node is not under itself, and a
    // null ancestor gives -1 as well.
    EXPECT_EQ(ItemReferenceRegistry::rowUnder(registry.find(top), deepRef.node()), 0);
    EXPECT_EQ(ItemReferenceRegistry::rowUnder(registry.find(source.rootIndex()), siblingRef.node()), 0);
    EXPECT_EQ(ItemReferenceRegistry::rowUnder(deepRef.node(), deepRef.node()), -1);
    EXPECT_EQ(ItemReferenceRegistry::rowUnder(nullptr, deepRef.node()), -1);
    deepRef.release();
    again.release();
    EXPECT_EQ(registry.nodeCount(), 4); // the sibling keeps root, top and mid
    EXPECT_EQ(registry.find(deep), nullptr);
    siblingRef.release();
    EXPECT_EQ(registry.nodeCount(), 0);
}

TEST(ItemReferenceNodes, TheRootsNodeIsKeptUnseenWhileIdle) {
    auto source = std::make_unique<StringItemSource>();
    fillStrings(*source, {"a", "b"});
    ItemReferenceRegistry& registry = source->getReferenceRegistry();
    ItemReference a = ItemReference::fromIndex(source->child(0, source->rootIndex()));
    // The pointer is kept to recognise the node later. Once idle, the root's node is hidden from
    // find and nodeCount, yet b's chain must hang from this same object and not from a new one.
    ItemReferenceNode* const root = registry.find(source->rootIndex());
    ASSERT_NE(root, nullptr);
    a.release();
    EXPECT_EQ(registry.find(source->rootIndex()), nullptr);
    EXPECT_EQ(registry.nodeCount(), 0);
    ItemReference b = ItemReference::fromIndex(source->child(1, source->rootIndex()));
    EXPECT_EQ(b.node()->parentNode, root);
    EXPECT_EQ(registry.nodeCount(), 2);
    // With a reference of its own the root's node is not idle when b goes, so it stays visible and
    // counted.
    ItemReference rootRef = ItemReference::fromIndex(source->rootIndex());
    EXPECT_EQ(rootRef.node(), root);
    b.release();
    EXPECT_EQ(registry.nodeCount(), 1);
    EXPECT_EQ(registry.find(source->rootIndex()), root);
    // The source goes: the counted root node survives detached until its last reference lets go.
    source.reset();
    EXPECT_FALSE(rootRef.isValid());
    rootRef.release();
}

// A reset invalidates every reference. The root's node, uncounted, stays for the references made after
// the refill; counted, it goes detached with its references and the refill gets a fresh one.
TEST(ItemReferenceNodes, TheRootsNodeAcrossAReset) {
    const struct {
        const char* name;
        bool rootCounted;
    } cases[] = {{"idle root", false}, {"counted root", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringItemSource source;
        fillStrings(source, {"a", "b"});
        ItemReferenceRegistry& registry = source.getReferenceRegistry();
        ItemReference a = ItemReference::fromIndex(source.child(0, source.rootIndex()));
        ItemReferenceNode* const root = registry.find(source.rootIndex());
        ASSERT_NE(root, nullptr);
        ItemReference rootRef =
            c.rootCounted ? ItemReference::fromIndex(source.rootIndex()) : ItemReference();
        a.release();
        source.clearKeepingRoom(3);
        fillStrings(source, {"x", "y", "z"});
        EXPECT_FALSE(rootRef.isValid());
        EXPECT_EQ(registry.nodeCount(), 0);
        EXPECT_EQ(registry.find(source.rootIndex()), nullptr);
        ItemReference z = ItemReference::fromIndex(source.child(2, source.rootIndex()));
        ASSERT_TRUE(z.isValid());
        EXPECT_EQ(z.index().row, 2);
        ItemReferenceNode* const parent = z.node()->parentNode;
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->index, source.rootIndex());
        // In the counted case rootRef still holds the old node, so its address cannot have been
        // reused and unequal pointers do mean a fresh node.
        EXPECT_EQ(parent == root, !c.rootCounted);
        EXPECT_EQ(registry.nodeCount(), 2);
        z.release();
        EXPECT_EQ(registry.nodeCount(), 0);
    }
}

TEST(ItemReferenceNodes, CopiesMovesAndAssignments) {
    StringItemSource source;
    fillStrings(source, {"a", "b"});
    const ItemIndex a = source.child(0, source.rootIndex());
    const ItemIndex b = source.child(1, source.rootIndex());
    ItemReference first = ItemReference::fromIndex(a);
    ItemReference copy = first;
    EXPECT_EQ(first.node()->refCount, 2);
    // move() hands over the hold: copy ends up empty and the count stays at 2, where another copy
    // would make it 3.
    ItemReference moved = copy.move();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(moved.node()->refCount, 2);
    moved = first; // the same node: nothing changes
    EXPECT_EQ(first.node()->refCount, 2);
    moved.assign(b);
    EXPECT_EQ(moved.index(), b);
    EXPECT_EQ(first.node()->refCount, 1);
    // Taking over first's node drops the only hold on b's node, which therefore leaves the
    // registry.
    moved = std::move(first);
    EXPECT_EQ(moved.index(), a);
    EXPECT_EQ(source.getReferenceRegistry().find(b), nullptr);
    // An invalid index gives an empty reference, and assigning it releases the last hold on a's
    // node, which takes the count to 0.
    moved = ItemReference::fromIndex({});
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_FALSE(moved.index().isValid());
    EXPECT_EQ(source.getReferenceRegistry().nodeCount(), 0);
    EXPECT_TRUE(ItemReference::fromNode(nullptr).isEmpty());
}

TEST(ItemReferenceNodes, EachSourceKeepsItsOwnReferences) {
    StringItemSource one, two;
    fillStrings(one, {"a"});
    fillStrings(two, {"x", "y"});
    ItemReference inTwo = ItemReference::fromIndex(two.child(1, two.rootIndex()));
    EXPECT_EQ(one.getReferenceRegistry().nodeCount(), 0);
    EXPECT_EQ(two.getReferenceRegistry().nodeCount(), 2);
    EXPECT_EQ(one.getReferenceRegistry().nodeFor(two.child(0, two.rootIndex())), nullptr);
    // The append to one must not touch two's nodes; only the row inserted into two moves its item,
    // from 1 to 2.
    one.appendItem(new StringItem("b"));
    insertRows(two, two.rootIndex(), {{0, 1}}, newText());
    EXPECT_EQ(inTwo.index().row, 2);
}

TEST(ItemReferenceNodes, ReferencesOutlivingTheirSourceAndReleasedInsideABatch) {
    // Declared outside the block so that they are still held when the source is destroyed.
    ItemReference survivor, deep;
    {
        StringItemSource source;
        fillStrings(source, {"a", "b"});
        const ItemIndex b0 =
            source.appendChild(source.child(1, source.rootIndex()), new StringItem("b0"), true);
        survivor = ItemReference::fromIndex(source.child(0, source.rootIndex()));
        deep = ItemReference::fromIndex(b0);
        // copy is declared after the source and so destroyed before it, which leaves deep's node
        // with a count of 1 below.
        ItemReference copy = deep;
        // A reference let go of between a batch's begin and end leaves nothing behind for the end.
        ItemReference doomed = ItemReference::fromIndex(source.child(1, source.rootIndex()));
        // The batch is written out by hand: begin names the range, the child is taken out and
        // deleted, and end closes it. What is taken out must match the announced row 0. Releasing
        // doomed leaves the node of row 1 in place, because deep sits below it.
        source.beginRemoveItems(source.rootIndex(), {{0, 0}});
        doomed.release();
        delete source.getRoot().children.removeAt(0);
        source.endRemoveItems();
        EXPECT_FALSE(survivor.isValid());
        // deep keeps row 0 under its own parent; what moves is the parent, from 1 to 0.
        EXPECT_EQ(deep.index().row, 0);
        EXPECT_EQ(source.parent(deep.index()).row, 0);
    }
    EXPECT_FALSE(deep.isValid());
    // The node outlives the source for as long as it is referenced, so its count can still be
    // read.
    EXPECT_EQ(deep.node()->refCount, 1);
    deep.release();
    survivor.release();
    EXPECT_TRUE(deep.isEmpty());
}

// Array-list items keep their node in their record: a reference made there waits unfiled until a
// structural operation (a batch, a lookup, the node's links) files it with its ancestors.
TEST(ItemReferenceNodes, NodesKeptInTheItemsRecord) {
    StringItemSource source;
    const ItemIndex top = source.appendItem(new StringItem("top"), true);
    const ItemIndex mid = source.appendChild(top, new StringItem("mid"), true);
    const ItemIndex deep = source.appendChild(mid, new StringItem("deep"), true);
    ItemReferenceRegistry& registry = source.getReferenceRegistry();

    // Made bottom-up, each waiting: filing one chain takes up the waiting nodes of its ancestors.
    ItemReference deepRef = ItemReference::fromIndex(deep);
    ItemReference midRef = ItemReference::fromIndex(mid);
    ItemReference topRef = ItemReference::fromIndex(top);
    // The temporary finds the node that midRef already holds and lets go at the end of the
    // statement, which is why the count is back at 1 below. Having deep's node beneath it adds
    // nothing to refCount.
    EXPECT_EQ(ItemReference::fromIndex(mid).node(), midRef.node());
    EXPECT_EQ(registry.nodeCount(), 4); // root, top, mid, deep
    EXPECT_EQ(deepRef.node()->parentNode, midRef.node());
    EXPECT_EQ(midRef.node()->parentNode, topRef.node());
    EXPECT_EQ(midRef.node()->refCount, 1);
    EXPECT_EQ(registry.find(mid), midRef.node());
    deepRef.release();
    midRef.release();
    topRef.release();
    EXPECT_EQ(registry.nodeCount(), 0);

    // Made and released with nothing in between: the table never sees it.
    ItemReference brief = ItemReference::fromIndex(deep);
    EXPECT_EQ(brief.index(), deep);
    brief.release();
    EXPECT_EQ(registry.nodeCount(), 0);
    EXPECT_EQ(registry.find(deep), nullptr);

    // A stale row of an item whose node sits at its current row gets a node of its own, as in the table.
    ItemReference current = ItemReference::fromIndex(deep);
    ItemIndex staleRow = deep;
    staleRow.row = 3;
    ItemReference stale = ItemReference::fromIndex(staleRow);
    EXPECT_NE(stale.node(), current.node());
    // The stale node must not take the place of the current one: asking again with the right row
    // still gives the first node.
    EXPECT_EQ(ItemReference::fromIndex(deep).node(), current.node());
    stale.release();
    current.release();
    EXPECT_EQ(registry.nodeCount(), 0);
}

TEST(ItemReferenceNodes, AWaitingNodeWhoseRecordGoesWithoutABatch) {
    const struct {
        const char* what;
        bool fileAfter; // a structural operation runs before the release
    } cases[] = {{"released at once", false}, {"filed by a later batch, then released", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StringItemSource source;
        fillStrings(source, {"a", "b"});
        // The reference is still waiting when its item goes, as no structural operation runs
        // between the two.
        ItemReference reference = ItemReference::fromIndex(source.child(1, source.rootIndex()));
        source.removeItem(source.child(1, source.rootIndex()), true); // deletes the record silently
        if (c.fileAfter) {
            // The insertion's batch meets a waiting node whose item is gone. It must end up
            // invalid and uncounted instead of being filed under the root.
            insertRows(source, source.rootIndex(), {{0, 1}}, newText());
            EXPECT_FALSE(reference.isValid());
            EXPECT_EQ(source.getReferenceRegistry().nodeCount(), 0);
        }
        // In the first case this release comes straight after the record was deleted; in the
        // second the batch has already dealt with the node. Both must end with nothing counted.
        reference.release();
        EXPECT_EQ(source.getReferenceRegistry().nodeCount(), 0);
    }
}

} // namespace
} // namespace qz::testing
