// The window manager's merge of floating windows and its window assignment: the nearer window follows its
// id, unmatched windows leave in their old order, leaving nodes hand their windows over within an instance
// limit, and placeholders of staying nodes go.
#include "WindowManagerFixture.h"
#include "WindowSetText.h"

#include "qz/widgets/windowsets/WindowManager.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// Checks which real window a node ends up with after a WindowManager merges a current set into a
// target set or assigns windows to a merged one. The tests build small trees from text, hang
// floating windows on the root by hand, call mergeSets or assignWindows, and then read flags and
// bound widgets from the result. The helpers share one convention: a floating window is a direct
// child of the root, while docked ones sit deeper, inside the container. The order of the root's
// children is itself part of what is checked.
class WindowSetMerge : public WindowManagerFixture {
protected:
    // A floating window node of the set's root bound to a window at r.
    uint16_t floating(WindowSet& set, uint32_t id, jx::RectT<int32_t> r, QZWidget* w) {
        const WindowSet::Ref n = set.newNode();
        set.appendChild(set.root(), n.handle);
        WindowSet::Node& node = set.data(n.handle);
        node.kind = WindowSet::Window;
        node.id = id;
        node.x = r.x;
        node.y = r.y;
        node.w = r.w;
        node.h = r.h;
        // A null w leaves the node unbound. The target nodes are made this way, so a window found
        // on them after the merge must have come from the current set.
        node.widget.set(w);
        return n.handle;
    }
    // Looks at direct children of the root in sibling order, without going into the container.
    // Positions in the returned list therefore show the merge order of the floating windows.
    std::vector<uint16_t> rootWindows(WindowSet& set) {
        std::vector<uint16_t> out;
        for (uint16_t c = set.links(set.root()).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling)
            if (set.data(c).kind == WindowSet::Window) out.push_back(c);
        return out;
    }
};

TEST_F(WindowSetMerge, TheNearerFloatingWindowFollowsItsIdAndTheOtherLeaves) {
    kind("tool");
    const uint32_t id = jx::hashId("tool");
    QZDockWindow* far = window("far", {0, 0, 100, 100});
    QZDockWindow* near = window("near", {500, 400, 100, 100});
    WindowSet current, target, merged;
    ASSERT_TRUE(buildSetText(current, "C{M}"));
    ASSERT_TRUE(buildSetText(target, "C{M}"));
    floating(current, id, {0, 0, 100, 100}, far);
    floating(current, id, {500, 400, 100, 100}, near);
    // All three rects have the same size, so their offsets equal the distances between centres.
    // From near the offset is (20, -20), squared 800; from far it is (520, 380), squared 414800.
    // Near has to win although far was added first.
    floating(target, id, {520, 380, 100, 100}, nullptr);
    manager->mergeSets(current, target, merged);
    const std::vector<uint16_t> windows = rootWindows(merged);
    // One target node plus one leaving node make two. This is an assert because the lines below
    // index the list.
    ASSERT_EQ(windows.size(), 2u) << printSet(merged);
    // Leaving windows sit between the docked part and the arrivals.
    EXPECT_EQ(merged.data(windows[0]).widget.get(), far);
    EXPECT_NE(merged.data(windows[0]).flags & WindowSet::kRemoved, 0);
    EXPECT_EQ(merged.data(windows[1]).widget.get(), near);
    EXPECT_NE(merged.data(windows[1]).flags & WindowSet::kInserted, 0) << "the node comes from the target";
    EXPECT_EQ(merged.data(merged.links(merged.root()).firstChild).kind, WindowSet::DockContainer);
}

TEST_F(WindowSetMerge, FarAwayRectsCompareWithoutOverflow) {
    // Centres 2^31 apart on both axes: squared distances beyond 32 bits still pick the nearer window.
    kind("tool");
    const uint32_t id = jx::hashId("tool");
    QZDockWindow* a = window("a");
    QZDockWindow* b = window("b");
    WindowSet current, target, merged;
    ASSERT_TRUE(buildSetText(current, "C{M}"));
    ASSERT_TRUE(buildSetText(target, "C{M}"));
    // Against the target at INT32_MAX - 100, this window lies 4294967195 away on each axis. The
    // two squares add up to about 3.7e19, which is more than even an unsigned 64-bit integer
    // holds.
    floating(current, id, {INT32_MIN, INT32_MIN, 10, 10}, a);
    // Only 80 away from the target on both axes. Subtracting 20 leaves room for the width of 10,
    // so the right edge at INT32_MAX - 10 still fits in 32 bits.
    floating(current, id, {INT32_MAX - 20, INT32_MAX - 20, 10, 10}, b);
    floating(target, id, {INT32_MAX - 100, INT32_MAX - 100, 10, 10}, nullptr);
    manager->mergeSets(current, target, merged);
    const std::vector<uint16_t> windows = rootWindows(merged);
    ASSERT_EQ(windows.size(), 2u);
    // The leaving window comes first in the list and the arrival second, so index 1 is the
    // target's node.
    EXPECT_EQ(merged.data(windows[1]).widget.get(), b);
}

TEST_F(WindowSetMerge, InstanceLimitHandsTheLeavingWindowToAWantingNode) {
    kind("single", 0, 1);
    const uint32_t id = jx::hashId("single");
    QZDockWindow* only = show(manager->registry.find(id));
    ASSERT_NE(only, nullptr);
    // The same rect is given to the floating node below. The placeholder must later report it, so
    // that the place of the window is not lost when the window itself moves to another node.
    only->setRect({10, 20, 300, 200});
    WindowSet current, target, merged;
    ASSERT_TRUE(buildSetText(current, "C{M}"));
    floating(current, id, {10, 20, 300, 200}, only);
    // Two docked nodes of the kind want a window; the floating one leaves.
    ASSERT_TRUE(buildSetText(target, "C{M{W:i" + std::to_string(id) + " W:i" + std::to_string(id) + "}}"));
    manager->mergeSets(current, target, merged);
    int holding = 0, placeholders = 0;
    // The asserts inside this lambda return from the lambda alone, so the walk goes on to the next
    // node after a failure.
    merged.forEachDescendant(merged.root(), [&](uint16_t h) {
        const WindowSet::Node& n = merged.data(h);
        if (n.kind != WindowSet::Window) return;
        if (n.flags & WindowSet::kRemoved) {
            auto* p = typedCast<WindowManager::PlaceholderWindow>(n.widget.get());
            ASSERT_NE(p, nullptr) << "the leaving node keeps a placeholder";
            EXPECT_EQ(p->id, id);
            EXPECT_EQ(p->getRect(), (jx::RectT<int32_t>{10, 20, 300, 200}));
            ++placeholders;
            // Nodes refer to their widgets weakly, so the test deletes the placeholder itself,
            // after its id and rect have been read.
            delete p;
        } else if (n.widget.get() == only) {
            ++holding;
        }
    });
    EXPECT_EQ(holding, 1) << "one node takes the window, never two";
    EXPECT_EQ(placeholders, 1);
}

TEST_F(WindowSetMerge, PlaceholdersOfStayingNodesGo) {
    kind("tool");
    const uint32_t id = jx::hashId("tool");
    auto* placeholder = new WindowManager::PlaceholderWindow;
    root->insertChildRelative(placeholder, ChildRelation::Before, nullptr, 0);
    // A weak pointer lets the test ask about the placeholder after assignWindows may have
    // destroyed it. The last check accepts both outcomes: already deleted, or still there but
    // marked as dying.
    WidgetSafePtrT<QZWidget> alive(placeholder);
    WindowSet merged;
    ASSERT_TRUE(buildSetText(merged, "C{M{W:i" + std::to_string(id) + "}}"));
    const uint16_t w = merged.links(merged.dockContainerMain).firstChild;
    // The node carries no removed flag, so it counts as staying. A placeholder is right for a
    // leaving node, but here it must give way.
    merged.data(w).widget.set(placeholder);
    manager->assignWindows(merged);
    EXPECT_EQ(merged.data(w).widget.get(), nullptr) << "the node wants a real window now";
    EXPECT_TRUE(!alive.get() || alive.get()->isDying());
}

} // namespace
} // namespace qz::testing
