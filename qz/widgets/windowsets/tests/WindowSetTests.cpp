// The window set's tree: a new set, the pre-order search, removal with the special handles, the wrap
// operations, subtree copies, common ancestors, copies of whole sets and running out of handles.
#include "WindowSetText.h"

#include "qz/core/tests/ToolkitFixture.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// The n-th node of the set in pre-order from the root (the root is 0).
uint16_t nthInPreOrder(WindowSet& set, int n) {
    // The walk below leaves out the root, so the first descendant is number 1. A number past the
    // last node returns the root, which makes a mistyped position in a test look like position 0.
    uint16_t found = set.root();
    int i = 0;
    if (n == 0) return found;
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        // The walk does not stop at the match. It keeps counting to the end, and just one node can
        // meet the condition.
        if (++i == n) found = h;
    });
    return found;
}

TEST(WindowSet, NewSetHoldsOnlyItsRoot) {
    WindowSet set;
    EXPECT_EQ(set.allocator().count(), 1u);
    EXPECT_EQ(set.data(set.root()).kind, WindowSet::Root);
    EXPECT_EQ(set.links(set.root()).childCount, 0);
    EXPECT_EQ(set.dockContainer, jx::kNoNode);
    EXPECT_EQ(set.dockContainerMain, jx::kNoNode);
    EXPECT_EQ(set.nameHash, 0u);
    EXPECT_TRUE(set.name.empty());
    // Records are set aside in advance: there is room for at least 256 nodes while the allocator
    // counts one handle in use.
    EXPECT_GE(set.recordCount(), 256u);
}

TEST(WindowSet, KindNamesReadBackAndTheInvalidKindHasNone) {
    // Reading back also proves the names distinct. If two kinds shared a name, one of them would
    // come back as the other.
    for (uint8_t k = 0; k < WindowSet::Invalid; ++k)
        EXPECT_EQ(WindowSet::kindFromName(WindowSet::kindName(k)), k) << int(k);
    EXPECT_TRUE(WindowSet::kindName(7).empty());
    EXPECT_TRUE(WindowSet::kindName(200).empty());
    EXPECT_EQ(WindowSet::kindFromName("window"), WindowSet::Invalid) << "names are case-sensitive";
    // A longer word that begins like a kind name must not match, so the whole name is compared.
    EXPECT_EQ(WindowSet::kindFromName("Windows"), WindowSet::Invalid);
}

TEST(WindowSet, FindFirstOfKindRunsPastTheSubtreeItStartsIn) {
    struct Case {
        const char* text;
        int start; // pre-order position of the start node
        uint8_t kind;
        int found; // pre-order position, -1 for none
    };
    // In "L{W W} C{M}" the positions are 0 root, 1 L, 2 W, 3 W, 4 C, 5 M. Starting at L, the
    // search for M leaves the subtree of L and reaches 5. The start node counts as a match itself,
    // as with Layout from 1. Nothing before the start is looked at, so Layout from 4 finds nothing
    // although there is one at 1.
    const Case cases[] = {
        {"L{W W} C{M}", 1, WindowSet::DockContainerMain, 5},
        {"L{W W} C{M}", 2, WindowSet::DockContainer, 4},
        {"L{W W} C{M}", 1, WindowSet::Layout, 1},
        {"L{W W} C{M}", 4, WindowSet::Layout, -1},
        {"B{M} C{M}", 3, WindowSet::DockContainerMain, 4},
        {"B{M} C{M}", 0, WindowSet::DockContainerMain, 2},
    };
    for (const Case& c : cases) {
        WindowSet set;
        ASSERT_TRUE(buildSetText(set, c.text));
        const WindowSet::Ref got = set.findFirstOfKind(set.node(nthInPreOrder(set, c.start)), c.kind);
        if (c.found < 0) {
            EXPECT_TRUE(got.isEmpty()) << c.text << " from " << c.start;
        } else {
            EXPECT_EQ(got.handle, nthInPreOrder(set, c.found)) << c.text << " from " << c.start;
        }
    }
}

TEST(WindowSet, RemovingANodeForgetsTheSpecialHandlesItFreed) {
    struct Case {
        const char* text;
        int removed;
        const char* after;
        bool containerKept;
        bool mainKept;
    };
    // The positions are 1 W, 2 C, 3 L, 4 M, 5 W. Removing a node takes its whole subtree along:
    // removing 3 frees L, M and the inner W, so the handle of M must be forgotten while C is kept.
    // Removing 5 or 1 touches neither special node.
    const Case cases[] = {
        {"W C{L{M{W}}}", 2, "W", false, false},        {"W C{L{M{W}}}", 3, "W C", true, false},
        {"W C{L{M{W}}}", 4, "W C{L}", true, false},    {"W C{L{M{W}}}", 5, "W C{L{M}}", true, true},
        {"W C{L{M{W}}}", 1, "C{L{M{W}}}", true, true},
    };
    for (const Case& c : cases) {
        WindowSet set;
        ASSERT_TRUE(buildSetText(set, c.text));
        const uint32_t before = set.allocator().count();
        set.removeNode(set.node(nthInPreOrder(set, c.removed)));
        EXPECT_EQ(printSet(set), c.after) << c.text << " removing " << c.removed;
        EXPECT_EQ(set.dockContainer != jx::kNoNode, c.containerKept) << c.text << " removing " << c.removed;
        EXPECT_EQ(set.dockContainerMain != jx::kNoNode, c.mainKept) << c.text << " removing " << c.removed;
        // A fresh set built from the expected text tells how many handles should remain. Removing
        // 3 should leave the root, W and C, so 3 of the original 6. A descendant that was unlinked
        // but not freed would show up as a higher count.
        WindowSet rebuilt;
        ASSERT_TRUE(buildSetText(rebuilt, c.after));
        EXPECT_EQ(set.allocator().count(), rebuilt.allocator().count())
            << "every removed handle is free again";
        EXPECT_LT(set.allocator().count(), before);
    }
}

TEST(WindowSet, FreedRecordsAreDefaultAgain) {
    WindowSet set;
    // Gives gravity, auto-delete, axis and id values other than the defaults, so a reset can be
    // told from fields that were never set.
    ASSERT_TRUE(buildSetText(set, "L:g3:a2:y:i9"));
    const uint16_t h = set.links(set.root()).firstChild;
    set.data(h).uiState = "state";
    set.data(h).planIndex = 4;
    set.removeNode(set.node(h));
    // Reads the record through the handle just freed. It has to be back at its defaults, because
    // the next node to get this handle would otherwise inherit old values. The default kind is
    // Window, which is why new nodes elsewhere in these tests print as W.
    const WindowSet::Node& n = set.data(h);
    EXPECT_EQ(n.kind, WindowSet::Window);
    EXPECT_EQ(n.gravity, 15);
    EXPECT_EQ(n.axis, 0u);
    EXPECT_EQ(n.id, 0u);
    EXPECT_EQ(n.planIndex, -1);
    EXPECT_TRUE(n.uiState.empty());
    EXPECT_EQ(n.extentX, WindowSet::kUnsetExtent);
}

TEST(WindowSet, WrapOperationsPrintAsExpected) {
    struct Case {
        const char* text;
        int target;
        bool children; // wrapChildrenInLayout, else wrapInLayout
        const char* after;
    };
    // The arguments 1 and 2 are the axis and the auto-delete value, which print as "y" and "a2".
    // Position 3 is W:i2, so the new layout takes the middle place and holds that one window.
    // Wrapping the children instead keeps the target and moves its whole list one level down. An
    // empty layout still gets its wrapper, which stays empty.
    const Case cases[] = {
        {"L{W:i1 W:i2 W:i3}", 1, true, "L{L:a2:y{W:i1 W:i2 W:i3}}"},
        {"L{W:i1 W:i2 W:i3}", 3, false, "L{W:i1 L:a2:y{W:i2} W:i3}"},
        {"L{W:i1 W:i2 W:i3}", 4, false, "L{W:i1 W:i2 L:a2:y{W:i3}}"},
        {"L{W:i1 W:i2 W:i3}", 2, false, "L{L:a2:y{W:i1} W:i2 W:i3}"},
        {"L", 1, true, "L{L:a2:y}"},
    };
    for (const Case& c : cases) {
        WindowSet set;
        ASSERT_TRUE(buildSetText(set, c.text));
        const uint16_t target = nthInPreOrder(set, c.target);
        const WindowSet::Ref wrap = c.children ? set.wrapChildrenInLayout(set.node(target), 1, 2)
                                               : set.wrapInLayout(set.node(target), 1, 2);
        ASSERT_FALSE(wrap.isEmpty());
        EXPECT_EQ(printSet(set), c.after) << c.text;
        // The renumbered or appended children carry true indices.
        const uint16_t parent = set.links(wrap.handle).parent;
        // A parent marked stale makes no promise about the indices of its children, so they are
        // checked when the mark is absent. The wrapper itself must have correct indices in all
        // cases, as checked below.
        if (!set.links(parent).indicesStale) {
            uint16_t i = 0;
            for (uint16_t k = set.links(parent).firstChild; k != jx::kNoNode; k = set.links(k).nextSibling)
                EXPECT_EQ(set.links(k).indexInParent, i++) << c.text;
        }
        uint16_t i = 0;
        for (uint16_t k = set.links(wrap.handle).firstChild; k != jx::kNoNode; k = set.links(k).nextSibling)
            EXPECT_EQ(set.links(k).indexInParent, i++) << c.text;
        EXPECT_FALSE(set.links(wrap.handle).indicesStale);
    }
}

TEST(WindowSet, WrapInLayoutTakesOverTheNodesPlaceInItsParent) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "L{W W}"));
    const uint16_t w = nthInPreOrder(set, 2);
    WindowSet::Node& n = set.data(w);
    // Picks values that differ from the defaults, so the checks can tell a field that was carried
    // over from one that was left alone.
    n.x = 5;
    n.w = 50;
    n.dragScale = 2.5;
    n.weight = 3.0;
    n.progress = 0.25;
    n.elapsedRatio = 0.5;
    n.parentAxis = 1;
    n.animating = 1;
    n.animMode = 2;
    n.extentX = 70.0;
    const WindowSet::Ref wrap = set.wrapInLayout(set.node(w), 0, 1);
    const WindowSet::Node& l = set.data(wrap.handle);
    EXPECT_EQ(l.x, 5);
    EXPECT_EQ(l.w, 50);
    EXPECT_EQ(l.dragScale, 2.5);
    EXPECT_EQ(l.weight, 3.0);
    EXPECT_EQ(l.progress, 0.25);
    EXPECT_EQ(l.elapsedRatio, 0.5);
    EXPECT_EQ(l.parentAxis, 1u);
    EXPECT_EQ(l.animMode, 2);
    EXPECT_EQ(l.extentX, 70.0);
    // What belongs to the place in the parent has moved to the wrapper, and the node starts afresh
    // inside it: drag scale, weight and progress return to 1, elapsed ratio, parent axis and
    // animating to 0. The extents are the exception, as both nodes hold 70.
    EXPECT_EQ(set.data(w).dragScale, 1.0);
    EXPECT_EQ(set.data(w).weight, 1.0);
    EXPECT_EQ(set.data(w).progress, 1.0);
    EXPECT_EQ(set.data(w).elapsedRatio, 0.0);
    EXPECT_EQ(set.data(w).parentAxis, 0u);
    EXPECT_EQ(set.data(w).animating, 0);
    EXPECT_EQ(set.data(w).extentX, 70.0) << "the node keeps its extents";
}

TEST(WindowSet, CommonAncestorOfBuiltTrees) {
    struct Case {
        int a;
        int b;
        int expected; // pre-order position; -1 for the empty reference
    };
    // 0 root, 1 C, 2 L, 3 W, 4 T, 5 W, 6 W, 7 W
    const char* text = "C{L{W T{W W}} W}";
    // For 5 and 6 the parents meet at once in T, position 4. For 3 and 5 the path from 5 runs over
    // 4 to 2, which is also the parent of 3. A node can be its own answer: 5 with 5 gives 5, and 2
    // with 5 gives 2 because it lies on the path from 5 to the root.
    const Case cases[] = {{3, 5, 2}, {5, 6, 4}, {5, 5, 5}, {3, 6, 2}, {6, 7, 1}, {0, 7, 0}, {2, 5, 2}};
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, text));
    for (const Case& c : cases) {
        const WindowSet::Ref got =
            set.commonAncestor(set.node(nthInPreOrder(set, c.a)), set.node(nthInPreOrder(set, c.b)));
        EXPECT_EQ(got.handle, nthInPreOrder(set, c.expected)) << c.a << "," << c.b;
    }
    EXPECT_TRUE(set.commonAncestor({}, set.node(1)).isEmpty());
    EXPECT_TRUE(set.commonAncestor(set.node(jx::kNoNode), set.node(1)).isEmpty());
    EXPECT_TRUE(set.commonAncestor(set.node(1), set.node(200)).isEmpty()) << "a free handle";
    // This handle is allocated but hangs below no parent. A live handle alone is not enough, since
    // its path upwards never joins the tree.
    const uint16_t loose = set.newNode().handle;
    EXPECT_TRUE(set.commonAncestor(set.node(loose), set.node(3)).isEmpty())
        << "an unlinked node meets nothing";
    EXPECT_TRUE(set.isAncestorOrSelf(set.node(2), set.node(5)));
    EXPECT_FALSE(set.isAncestorOrSelf(set.node(5), set.node(2)));
    // Counts the steps up to the root: from 5 over 4, 2 and 1 to 0 makes four.
    EXPECT_EQ(set.depth(nthInPreOrder(set, 5)), 4);
}

TEST(WindowSet, CopySubtreeMarkedCopiesIntoAnotherSet) {
    WindowSet from;
    ASSERT_TRUE(buildSetText(from, "C{L:y{W:i1 T{W:i2 W:i3}}}"));
    const uint16_t layout = nthInPreOrder(from, 2);
    // Marks the source with a plan index and flags, so the copy can show that neither is carried
    // over.
    from.data(nthInPreOrder(from, 3)).planIndex = 7;
    from.data(nthInPreOrder(from, 3)).flags = 0x30;
    WindowSet to;
    ASSERT_TRUE(buildSetText(to, "L:a2"));
    const WindowSet::Ref target = to.node(nthInPreOrder(to, 1));
    // Copies what lies below the source layout, not the layout itself. The target keeps its own
    // auto-delete value and does not take over the y axis of the source.
    ASSERT_TRUE(from.copySubtreeMarked(from.node(layout), to, target, WindowSet::kRemoved));
    EXPECT_EQ(printSet(to), "L:a2{W:i1 T{W:i2 W:i3}}");
    to.forEachDescendant(target.handle, [&](uint16_t h) {
        // Tests for equality instead of a single bit, so the old flags must be replaced and not
        // just added to. The walk also covers the windows inside T.
        EXPECT_EQ(to.data(h).flags, WindowSet::kRemoved);
        EXPECT_EQ(to.data(h).planIndex, -1);
    });
    EXPECT_EQ(printSet(from), "C{L:y{W:i1 T{W:i2 W:i3}}}") << "the source stays";
}

TEST(WindowSet, InsertBeforeAndByPlanIndex) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "L{W:i1 W:i2 W:i3}"));
    const WindowSet::Ref parent = set.node(nthInPreOrder(set, 1));
    int32_t plan = 0;
    // Numbers the three windows 2, 4 and 6, which leaves gaps. A new node with 3 then goes between
    // the first two, one with 0 to the front and one with 9 to the end.
    set.forEachDescendant(parent.handle, [&](uint16_t h) { set.data(h).planIndex = plan += 2; });
    struct Case {
        int32_t planIndex;
        const char* after;
    };
    const Case cases[] = {
        {3, "L{W:i1 W:i9 W:i2 W:i3}"}, {0, "L{W:i9 W:i1 W:i2 W:i3}"}, {9, "L{W:i1 W:i2 W:i3 W:i9}"}};
    for (const Case& c : cases) {
        const WindowSet::Ref n = set.newNode();
        set.data(n.handle).id = 9;
        set.data(n.handle).planIndex = c.planIndex;
        set.insertByPlanIndex(parent, n);
        EXPECT_EQ(printSet(set), c.after) << c.planIndex;
        // Takes the node out again, so the next case starts from the same three windows.
        set.removeNode(n);
    }
    const WindowSet::Ref n = set.newNode();
    set.data(n.handle).id = 9;
    set.insertBefore(parent, n, set.node(500));
    EXPECT_EQ(printSet(set), "L{W:i1 W:i2 W:i3 W:i9}") << "a sibling that is no live handle appends";
    // Unlinking keeps the handle and its data, unlike removeNode, so the same node can be inserted
    // a second time with its id still 9. Position 3 is W:i2 again once the node is out of the
    // list.
    set.unlinkFromParent(n.handle);
    set.insertBefore(parent, n, set.node(nthInPreOrder(set, 3)));
    EXPECT_EQ(printSet(set), "L{W:i1 W:i9 W:i2 W:i3}");
}

TEST(WindowSet, SetAutoDeleteBelowDescendsOnlyThroughLayouts) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "L{L{L W} T{L} B{L}}"));
    // The start node itself stays unmarked. Layouts below it are marked as long as the path down
    // consists of layouts; T and B end the descent, so the layouts inside them keep their value.
    set.setAutoDeleteBelow(set.node(nthInPreOrder(set, 1)), 2);
    EXPECT_EQ(printSet(set), "L{L:a2{L:a2 W} T{L} B{L}}");
}

TEST(WindowSet, CopiesKeepHandlesNamesAndSpecialNodes) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "W:i1 W:i2 C{L{M{W:i3}}}"));
    // Leaves a gap among the handles. A copy that numbered its nodes anew would print the same but
    // would break handles kept from the original.
    set.removeNode(set.node(nthInPreOrder(set, 1)));
    set.name = "Editing";
    set.nameHash = 77;
    const WindowSet copy(set);
    EXPECT_EQ(printSet(copy), printSet(set));
    EXPECT_EQ(copy.dockContainer, set.dockContainer);
    EXPECT_EQ(copy.dockContainerMain, set.dockContainerMain);
    EXPECT_EQ(copy.name.view(), "Editing");
    EXPECT_EQ(copy.nameHash, 77u);
    EXPECT_EQ(copy.allocator().count(), set.allocator().count());
    // The text made seven nodes including the root, so ten handles cover live ones, the freed one
    // and some never used.
    for (uint16_t h = 0; h < 10; ++h)
        EXPECT_EQ(copy.isValidHandle(h), set.isValidHandle(h)) << h;
    WindowSet assigned;
    // Gives the destination a tree of its own first, which the assignment has to replace
    // completely.
    ASSERT_TRUE(buildSetText(assigned, "B{W}"));
    assigned = set;
    EXPECT_EQ(printSet(assigned), printSet(set));
}

TEST(WindowSet, AnExhaustedAllocatorGivesTheEmptyReference) {
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "L{W}"));
    const uint16_t layout = nthInPreOrder(set, 1);
    uint32_t made = 0;
    while (!set.newNode().isEmpty())
        ++made;
    // A 16-bit handle has 65536 values and 65535 can be in use, so one value is never given out.
    // The root, the layout and the window were there before the loop, hence the 3 in the next
    // check.
    EXPECT_EQ(set.allocator().count(), 0xFFFFu);
    EXPECT_EQ(made, 0xFFFFu - 3u);
    const std::string before = printSet(set);
    EXPECT_TRUE(set.newNode().isEmpty());
    // Each of the following calls needs at least one new node. It has to notice the shortage
    // before it changes any links, or the window would end up cut off from its layout with no
    // wrapper to hold it.
    EXPECT_TRUE(set.wrapInLayout(set.node(nthInPreOrder(set, 2)), 0, 2).isEmpty());
    EXPECT_TRUE(set.wrapChildrenInLayout(set.node(layout), 0, 2).isEmpty());
    WindowSet other;
    ASSERT_TRUE(buildSetText(other, "L"));
    EXPECT_FALSE(
        other.copySubtreeMarked(other.node(other.root()), set, set.node(layout), WindowSet::kInserted));
    EXPECT_EQ(printSet(set), before) << "nothing changed";
}

// This test creates a real widget, so it runs on the toolkit fixture, while the ones above work on
// bare sets.
class WindowSetWidgets : public ToolkitFixture {};

TEST_F(WindowSetWidgets, CopiedNodesShareTheWeakWidgetReference) {
    auto* w = new QZWidget;
    WindowSet set;
    ASSERT_TRUE(buildSetText(set, "W"));
    const uint16_t h = set.links(set.root()).firstChild;
    set.data(h).widget.set(w);
    WindowSet copy(set);
    EXPECT_EQ(copy.data(h).widget.get(), w);
    // The sets do not own the widget, and it has no parent, so the test deletes it. Both nodes
    // must notice, which shows that the copy holds a weak reference of its own and not a raw
    // pointer.
    delete w;
    EXPECT_EQ(copy.data(h).widget.get(), nullptr) << "both references clear when the widget goes";
    EXPECT_EQ(set.data(h).widget.get(), nullptr);
}

} // namespace
} // namespace qz::testing
