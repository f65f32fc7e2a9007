// Switches between window sets built through the docking operations, on the headless clock: what stays
// keeps its widget, what leaves animates away and dies, what arrives is opened or stood in for, and the
// dock widgets of the old arrangement are reused.
#include "WindowManagerFixture.h"
#include "WindowSetText.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/widgets/docking/QZDockTabContainer.h"
#include "qz/widgets/windowsets/WindowSetApplier.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Target sets come from two sources: save captures the live arrangement, and buildSetText parses a
// short text whose nodes a test can then edit. Tests compare widgets by address or through safe
// pointers to tell a kept window from a replaced one, and compare dock trees as text.
class WindowSetApply : public WindowManagerFixture {
protected:
    void SetUp() override {
        WindowManagerFixture::SetUp();
        for (const char* name : {"A", "B", "C", "D"})
            kinds[name] = kind(name);
        // The settings are reached through a reference that outlives the fixture, so a test's
        // changed time scale would leak into later tests unless TearDown wrote this copy back.
        saved = WindowSetAnimationSettings::current();
    }
    void TearDown() override {
        WindowSetAnimationSettings::current() = saved;
        WindowManagerFixture::TearDown();
    }

public:
    QZDockWindow* open(const char* name) { return show(kinds[name]); }
    // Running animations are finished first, so the capture holds resting rects and not positions
    // halfway through a move. The returned hash is what apply takes.
    uint32_t save(const char* name) {
        finishAnimations();
        manager->saveCurrentAs(name);
        return jx::hashId(name);
    }
    void apply(uint32_t hash) { manager->applySetById(hash); }
    // The dock tree and the floating windows by title, in stacking order.
    std::string arrangement() const {
        // Dying windows are skipped below, so a window that is still on its way out does not count
        // as part of the arrangement.
        std::string out = dockTree();
        for (QZWidget* c = root->firstChild(); c; c = c->nextInList())
            if (typedCast<QZDockWindow>(c) && !c->isDying()) out += " " + tree(c);
        return out;
    }
    std::vector<QZWidget*> stripButtons(QZDockTabContainer* tabs) {
        std::vector<QZWidget*> out;
        for (QZWidget* c = tabs->getStrip().firstChild(); c; c = c->nextInList())
            out.push_back(c);
        return out;
    }
    // The search is depth first and returns the first tab container found, so it identifies the
    // container only when the tree has a single one.
    QZDockTabContainer* findTabs(QZWidget* from) {
        if (auto* tabs = typedCast<QZDockTabContainer>(from)) return tabs;
        for (QZWidget* c = from->firstChild(); c; c = c->nextInList())
            if (QZDockTabContainer* found = findTabs(c)) return found;
        return nullptr;
    }
    QZWidget* findById(QZWidget* from, uint32_t id) {
        if (from->id == id) return from;
        for (QZWidget* c = from->firstChild(); c; c = c->nextInList())
            if (QZWidget* found = findById(c, id)) return found;
        return nullptr;
    }
    // Only a rect animation counts as moving; a window that merely fades gives false.
    bool moving(QZWidget* w) {
        return currentWidgetAnimationManager().findAnimation(w, WidgetAnimationRect::staticTypeID()) !=
               nullptr;
    }
    // The area is asked of a temporary applier at the moment of the call, so it reflects the
    // container's layout at that time.
    jx::RectT<int32_t> workArea() { return WindowSetApplier(*manager).getWorkArea(); }

    std::map<std::string, WindowRegistry::Handle> kinds;
    WindowSetAnimationSettings saved;
};

TEST_F(WindowSetApply, ApplyingTheShownSetMovesNothing) {
    QZDockWindow* a = open("A");
    a->dockIntoContainer(container);
    QZDockWindow* b = open("B");
    ASSERT_TRUE(b->dockTo(a, DockSide::Right));
    QZDockWindow* c = open("C");
    const uint32_t set = save("shown");
    const jx::RectT<int32_t> ra = a->getRect(), rb = b->getRect(), rc = c->getRect();
    // The first switch may regroup the docked windows into the set's normal form; no window moves.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // This lets the windows opened before the first pass, or the first switch before the
        // second, come to rest before the arrangement is noted.
        finishAnimations();
        const std::string before = arrangement();
        apply(set);
        EXPECT_EQ(manager->getLastLayoutHash(), set);
        EXPECT_FALSE(moving(c)) << "a kept window at its fitted rect does not move";
        // Forty frames of 0.02 s cover 0.8 s, so a window that moved and came back in between
        // would be caught too.
        for (int i = 0; i < 40; ++i) {
            frame(0.02);
            // Docked rects are brought up to date by the layout, so it runs before they are read
            // in each frame.
            container->layoutNow();
            if (pass == 1) {
                EXPECT_EQ(arrangement(), before) << "frame " << i;
            }
            EXPECT_EQ(a->getRect(), ra) << "frame " << i;
            EXPECT_EQ(b->getRect(), rb) << "frame " << i;
            EXPECT_EQ(c->getRect(), rc) << "frame " << i;
        }
        EXPECT_EQ(c->opacity, 1.0f);
        EXPECT_EQ(manager->openWindowCount(), 3) << "nothing was opened or closed";
        EXPECT_EQ(factoryCalls, 3);
    }
}

struct ArrivalFitCase {
    const char* name;
    // Written into the floating node of the target set, as if the window had been saved there.
    jx::RectT<int32_t> saved;
    // Checks the arrived window's rect against the work area.
    std::function<void(const jx::RectT<int32_t>& r, const jx::RectT<int32_t>& area)> check;
};

TEST_F(WindowSetApply, ArrivingFloatingWindowsAreFittedIntoTheWorkArea) {
    const ArrivalFitCase cases[] = {
        {"wholly right of the area: its right edge meets the area's",
         {5000, 100, 200, 150},
         [](auto r, auto area) {
             EXPECT_EQ(r.x + r.w, area.x + area.w);
             EXPECT_EQ(r.w, 200);
         }},
        {"wholly left of the area: its left edge meets the area's",
         {-5000, 100, 200, 150},
         [](auto r, auto area) {
             EXPECT_EQ(r.x, area.x);
             EXPECT_EQ(r.w, 200);
         }},
        {"wider than the area: clipped to the area's width",
         {0, 50, 5000, 150},
         [](auto r, auto area) {
             EXPECT_EQ(r.x, area.x);
             EXPECT_EQ(r.w, area.w);
         }},
        {"10 x 10 grows to 30 x 30",
         {300, 300, 10, 10},
         [](auto r, auto) {
             EXPECT_EQ(r.w, 30);
             EXPECT_EQ(r.h, 30);
             EXPECT_EQ(r.x, 300);
         }},
    };
    for (const ArrivalFitCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSet target;
        // The root has two children, the container and the floating window, so the root's last
        // child is the window node whose rect is replaced below.
        ASSERT_TRUE(buildSetText(target, "C{M} W:i" + std::to_string(jx::hashId("A"))));
        WindowSet::Node& n = target.data(target.links(target.root()).lastChild);
        n.x = c.saved.x;
        n.y = c.saved.y;
        n.w = c.saved.w;
        n.h = c.saved.h;
        target.nameHash = jx::hashId(c.name);
        manager->applySet(target);
        // The single open window makes openWindowAt(0) the arrival.
        ASSERT_EQ(manager->shownCount(kinds["A"]), 1);
        QZWidget* w = manager->openWindowAt(0).window;
        EXPECT_EQ(w->opacity, 0.001f) << "an arrival fades in from nothing";
        // The work area as the switch saw it: the container is laid out during the switch.
        c.check(w->getRect(), workArea());
        finishAnimations();
        EXPECT_EQ(w->opacity, 1.0f);
        // If the window stayed open, the next case would find a window of kind A to keep and move,
        // and nothing would arrive.
        delete w;
        frame();
    }
}

TEST_F(WindowSetApply, AWindowOpenedByTheSwitchGetsItsSavedUIStateBack) {
    struct Case {
        const char* name;
        bool closeBeforeSwitch;
        bool throughTheFile; // the set read back from the layout file's form
        const char* notes;   // of the notes window after the switch
        int restores;
    };
    // Restored state shows in two ways: the notes go back to the saved "scroll 120" and restores
    // counts one call. A kept window must show neither, even though the set holds older notes than
    // the window.
    const Case cases[] = {
        {"closed, then opened by the switch", true, false, "scroll 120", 1},
        {"closed, switched to the set read back from the file", true, true, "scroll 120", 1},
        {"still open: it keeps its own state", false, false, "scroll 400", 0},
    };
    kinds["N"] = notesKind("N");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->clearSets();
        auto* n = static_cast<NotesWindow*>(open("N"));
        n->notes = jx::ImmutableString("scroll 120");
        const uint32_t set = save("notes");
        // The sets are written to the node, cleared and loaded again, so the switch can only use
        // what the file form carries. The hash taken earlier still finds the set because it comes
        // from the name.
        if (c.throughTheFile) {
            QZNode file;
            manager->saveLayouts(file);
            manager->clearSets();
            ASSERT_TRUE(manager->loadLayouts(file, false));
        }
        if (c.closeBeforeSwitch) {
            // The window is gone before the switch, so the switch has to open one through the
            // factory.
            delete n;
            frame();
        } else {
            // The notes change after the save, so a restore on the kept window would be visible as
            // "scroll 120".
            n->notes = jx::ImmutableString("scroll 400");
        }
        apply(set);
        ASSERT_EQ(manager->shownCount(kinds["N"]), 1);
        auto* shown = static_cast<NotesWindow*>(manager->openWindowAt(0).window);
        EXPECT_EQ(shown == n, !c.closeBeforeSwitch);
        EXPECT_EQ(std::string(shown->notes.view()), c.notes);
        EXPECT_EQ(shown->restores, c.restores);
        delete shown;
        frame();
    }
}

TEST_F(WindowSetApply, ADroppedFloatingWindowFadesOutAndDies) {
    // The set is saved before A opens, so switching to it drops A.
    const uint32_t empty = save("empty");
    WidgetSafePtrT<QZWidget> a(open("A"));
    finishAnimations();
    apply(empty);
    ASSERT_TRUE(a);
    // The fade takes 0.2 s: 0.1 s leaves the window partly opaque, and the further 0.15 s passes
    // the end at 0.25 s in total.
    frame(0.1);
    frame(0.0);
    ASSERT_TRUE(a) << "still fading";
    EXPECT_GT(a->opacity, 0.0f);
    EXPECT_LT(a->opacity, 1.0f);
    frame(0.15);
    frame();
    EXPECT_FALSE(a) << "deleted when the 0.2 s fade ended";
    EXPECT_EQ(manager->openWindowCount(), 0);
}

// The merged set is built by hand and given straight to the applier, so the removed node and its
// viewport mark are set exactly. With the mark at 1 the window is gone as soon as apply is done;
// with 0 it lives until its animation ends.
TEST_F(WindowSetApply, ADroppedWindowInANativeWindowOfItsOwnGoesAtOnce) {
    // The native window is marked on the node by the capture; the applier goes by the mark.
    for (const uint8_t viewport : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(viewport));
        WidgetSafePtrT<QZWidget> a(window("A"));
        WindowSet merged;
        ASSERT_TRUE(buildSetText(merged, "C{M} W"));
        WindowSet::Node& n = merged.data(merged.links(merged.root()).lastChild);
        // The node is both flagged as removed and bound to the live widget, which is how the
        // applier knows which window has to leave.
        n.flags = WindowSet::kRemoved;
        n.viewport = viewport;
        n.widget.set(a.get());
        {
            WindowSetApplier applier(*manager);
            applier.apply(merged);
        }
        EXPECT_EQ(a.get() == nullptr, viewport == 1);
        finishAnimations();
        EXPECT_FALSE(a);
    }
}

// The contraction lasts contractDuration times timeScale. A scale of 0 leaves no halfway point to
// look at, and the window must be gone after the next frames.
TEST_F(WindowSetApply, ADroppedDockedWindowContractsForTheScaledDuration) {
    for (const double scale : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(scale);
        WindowSetAnimationSettings::current().timeScale = scale;
        QZDockWindow* a = open("A");
        a->dockIntoContainer(container);
        const uint32_t one = save("one");
        WidgetSafePtrT<QZDockWindow> b(open("B"));
        ASSERT_TRUE(b->dockTo(a, DockSide::Right));
        finishAnimations();
        // Taken at rest, as the width that the contracting window must fall below.
        const int32_t width = b->getRect().w;
        apply(one);
        frame(0.0);
        const double duration = WindowSetAnimationSettings::current().contractDuration * scale;
        if (duration > 0) {
            frame(duration / 2);
            // The contraction reaches the window's rect through the dock layout, so the layout
            // runs before the width is read.
            container->layoutNow();
            ASSERT_TRUE(b) << "still contracting halfway";
            EXPECT_LT(b->getRect().w, width);
            EXPECT_GT(b->getRect().w, 0);
            frame(duration / 2 + 0.01);
        }
        frame();
        EXPECT_FALSE(b) << "deleted when the contraction ended";
        EXPECT_EQ(dockTree(), "root:never/x{main:never/x{A}}");
        // Each scale starts from an empty dock with no saved sets, so nothing of the previous
        // round is kept or reused.
        delete a;
        resetDock();
        manager->clearSets();
    }
}

TEST_F(WindowSetApply, TwoTabSetsShareTheContainerAndItsButtons) {
    QZDockWindow* a = open("A");
    a->dockIntoContainer(container);
    ASSERT_TRUE(open("B")->dockTo(a, DockSide::Centre));
    const uint32_t two = save("two");
    const std::string twoTree = dockTree();
    ASSERT_TRUE(open("C")->dockTo(a, DockSide::Centre));
    const uint32_t three = save("three");
    const std::string threeTree = dockTree();
    QZDockTabContainer* tabs = findTabs(container);
    ASSERT_NE(tabs, nullptr);
    // The buttons are noted while all three exist. The switch to two tabs must keep two of these
    // same widgets and not build new ones.
    const std::vector<QZWidget*> buttons = stripButtons(tabs);
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_NE(tabs->getCurrentPage(), a) << "the last docked page is current when saved";

    // C is not in this set, so its page leaves and the tab container stays with A and B.
    apply(two);
    finishAnimations();
    EXPECT_EQ(dockTree(), twoTree);
    EXPECT_EQ(findTabs(container), tabs) << "the one tab container is reused";
    for (QZWidget* button : stripButtons(tabs))
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), button), buttons.end()) << "a reused button";
    EXPECT_EQ(tabs->getCurrentPage(), a) << "the first living page is current, whatever the saved index";

    // C comes back through the factory, so the container has to gain a third button again.
    apply(three);
    finishAnimations();
    EXPECT_EQ(dockTree(), threeTree);
    EXPECT_EQ(findTabs(container), tabs);
    EXPECT_EQ(stripButtons(tabs).size(), 3u);
    // A button left over from the page that went away would have no page to name.
    for (QZWidget* button : stripButtons(tabs))
        EXPECT_TRUE(tabs->findPageOfTabButton(button)) << "every button names its page";
}

// A docked id that the registry does not know still holds its place in the layout through a
// placeholder. It is found by the id of its node and takes no slot in the pool.
TEST_F(WindowSetApply, AnUnregisteredDockedIdGetsAPlaceholder) {
    const uint32_t unknown = jx::hashId("not registered");
    WindowSet target;
    ASSERT_TRUE(buildSetText(target, "C{M{W:i" + std::to_string(unknown) + "}}"));
    target.nameHash = jx::hashId("unknown");
    manager->applySet(target);
    finishAnimations();
    auto* placeholder =
        typedCast<WindowManager::PlaceholderWindow>(findById(&container->mainLayout, unknown));
    ASSERT_NE(placeholder, nullptr) << dockTree();
    EXPECT_EQ(placeholder->getParent(), &container->mainLayout);
    EXPECT_EQ(manager->openWindowCount(), 0);
}

// Both nodes want the same kind but only one window may exist. One node gets the real window and
// the other a placeholder, so neither place is lost and the limit is kept.
TEST_F(WindowSetApply, AnInstanceLimitOfOneWithTwoWantingNodes) {
    const WindowRegistry::Handle single = kind("single", 0, 1);
    const uint32_t id = manager->registry.entry(single)->id;
    WindowSet target;
    ASSERT_TRUE(buildSetText(target, "C{M{L{W:i" + std::to_string(id) + " W:i" + std::to_string(id) + "}}}"));
    target.nameHash = jx::hashId("limited");
    manager->applySet(target);
    finishAnimations();
    EXPECT_EQ(manager->shownCount(single), 1);
    int real = 0, placeholders = 0;
    // The walk calls itself, so it needs a named std::function. A placeholder has the id of the
    // kind it stands for, so it is told apart by type, and real windows by their presence in the
    // pool.
    std::function<void(QZWidget*)> count = [&](QZWidget* w) {
        if (w->id == id && typedCast<WindowManager::PlaceholderWindow>(w))
            ++placeholders;
        else if (manager->findOpenWindow(w))
            ++real;
        for (QZWidget* c = w->firstChild(); c; c = c->nextInList())
            count(c);
    };
    count(&container->rootLayout);
    EXPECT_EQ(real, 1) << dockTree();
    EXPECT_EQ(placeholders, 1) << dockTree();
}

// Two windows of one kind compete for one node at 450, 380. The window at 500, 400 is off by 50
// and 20, the one at 20, 20 by 430 and 360, so the first is kept and animated to the new rect
// while the other leaves.
TEST_F(WindowSetApply, TheNearerFloatingWindowStaysAndMoves) {
    WidgetSafePtrT<QZDockWindow> far(open("A"));
    far->setRect({20, 20, 200, 150});
    WidgetSafePtrT<QZDockWindow> near(open("A"));
    near->setRect({500, 400, 200, 150});
    WindowSet target;
    ASSERT_TRUE(buildSetText(target, "C{M} W:i" + std::to_string(jx::hashId("A"))));
    WindowSet::Node& n = target.data(target.links(target.root()).lastChild);
    n.x = 450;
    n.y = 380;
    n.w = 200;
    n.h = 150;
    target.nameHash = jx::hashId("near");
    finishAnimations();
    manager->applySet(target);
    // Checked before the animations are finished: the window travels to its new place and does not
    // jump there.
    EXPECT_TRUE(moving(near.get()));
    finishAnimations();
    EXPECT_FALSE(far) << "the farther window left";
    ASSERT_TRUE(near);
    EXPECT_EQ(near->getRect(), (jx::RectT<int32_t>{450, 380, 200, 150}));
}

TEST_F(WindowSetApply, KeptWindowsSurviveEverySwitchAsTheSameObjects) {
    // P and Q (one instance each, so a window moves between floating and docked rather than being
    // replaced) are kept by every set, each time somewhere else: the dock widgets around them are taken
    // apart, reused or deleted, and the windows must never go with them.
    const WindowRegistry::Handle p = kind("P", 0, 1), q = kind("Q", 0, 1);
    // These fragments complete a window node: "W" plus the fragment names the window by the hash
    // of its kind's text.
    const std::string ia = ":i" + std::to_string(jx::hashId("P")),
                      ib = ":i" + std::to_string(jx::hashId("Q")),
                      ic = ":i" + std::to_string(jx::hashId("C"));
    const std::string texts[] = {
        "C{M} W" + ia + " W" + ib,
        "C{M{L{W" + ia + " L:y{W" + ib + " W" + ic + "}}}}",
        "C{M{T{W" + ia + " W" + ib + "}}}",
        "B:a2{L:a2:y{W" + ia + " W" + ib + "}} C{M}",
        "C{L:a2:y{L:a2{L:g13:a1{W" + ia + "} M{W" + ic + "}} L:g11:a1:y{W" + ib + "}}}",
    };
    std::vector<WindowSet> sets(std::size(texts));
    for (size_t i = 0; i < sets.size(); ++i) {
        ASSERT_TRUE(buildSetText(sets[i], texts[i])) << texts[i];
        // Sets built from text have no name of their own, so each gets a distinct nonzero hash.
        sets[i].nameHash = uint32_t(i + 1);
    }
    WidgetSafePtrT<QZWidget> a, b;
    std::vector<std::string> trees(sets.size());
    // The first round starts from an empty pool, and each later one from the last set of the list.
    // The first set is therefore reached from two different starting points and must come out the
    // same.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < sets.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            manager->applySet(sets[i]);
            finishAnimations();
            // Only the first switch opens P and Q, in the order of their nodes. From then on the
            // safe pointers follow them, and a window that was deleted and replaced would leave
            // its pointer null.
            if (round == 0 && i == 0) {
                a.set(manager->openWindowAt(0).window);
                b.set(manager->openWindowAt(1).window);
            }
            ASSERT_TRUE(a);
            ASSERT_TRUE(b);
            EXPECT_EQ(manager->findOpenWindow(a.get())->entry, p);
            EXPECT_EQ(manager->findOpenWindow(b.get())->entry, q);
            EXPECT_EQ(a->getText().view(), "P") << "the same window, with its content";
            // "box{" marks a floating container window in the arrangement, and it must appear
            // exactly for the text that begins with B.
            EXPECT_EQ(texts[i][0] == 'B', arrangement().find("box{") != std::string::npos) << arrangement();
            if (round == 0) {
                trees[i] = arrangement();
            } else {
                EXPECT_EQ(arrangement(), trees[i]) << "the same arrangement each round";
            }
        }
    }
    EXPECT_EQ(manager->shownCount(p), 1);
    EXPECT_EQ(manager->shownCount(q), 1);
}

TEST_F(WindowSetApply, SwitchingBetweenSplitsAndEdgesKeepsEveryWindow) {
    // Windows of one instance each, docked in splits and tab stacks from the main area, then one split on
    // each edge with tab stacks, floating and in a container window: every switch between the two keeps
    // every window alive.
    constexpr int kCount = 12;
    std::vector<WindowRegistry::Handle> handles;
    std::vector<WidgetSafePtrT<QZDockWindow>> windows;
    // The factories keep the names' text: the strings outlive the test's windows.
    std::vector<std::string> names(kCount);
    // Window 0 starts the main area. Windows 4 and 8 are stacked as tabs on the one before, and
    // the rest split window i / 2: 5 goes to the right of 2, and 6 below 3.
    for (int i = 0; i < kCount; ++i) {
        names[size_t(i)] = "tool." + std::to_string(i);
        handles.push_back(kind(names[size_t(i)].c_str(), 0, 1));
        QZDockWindow* w = show(handles.back());
        if (i == 0)
            w->dockIntoContainer(container);
        else if (i % 4 == 0)
            ASSERT_TRUE(w->dockTo(windows[size_t(i - 1)].get(), DockSide::Centre));
        else
            ASSERT_TRUE(
                w->dockTo(windows[size_t(i / 2)].get(), (i % 2) ? DockSide::Right : DockSide::Bottom));
        windows.emplace_back(w);
    }
    const uint32_t split = save("split");
    const std::string splitTree = arrangement();
    static const int32_t sides[] = {DockSide::Left, DockSide::Right, DockSide::Top, DockSide::Bottom};
    // The first four go to one edge each. Windows 4 and 9 float, and 5 docks beside the floating
    // 4, which makes the container window. The rest become tabs on an edge window: 6 and 10 on 2,
    // 7 and 11 on 3, and 8 on 0.
    for (int i = 0; i < kCount; ++i) {
        if (i < 4)
            container->dockAtEdge(windows[size_t(i)].get(), sides[i]);
        else if (i % 5 == 4)
            windows[size_t(i)]->undock(true, {0, 0});
        else if (i == 5)
            ASSERT_TRUE(windows[size_t(i)]->dockTo(windows[4].get(), DockSide::Right));
        else
            ASSERT_TRUE(windows[size_t(i)]->dockTo(windows[size_t(i % 4)].get(), DockSide::Centre));
        finishAnimations();
    }
    const uint32_t edges = save("edges");
    const std::string edgesTree = arrangement();
    // Without a container window the second arrangement would not cover the case it is meant to,
    // so the test stops here.
    ASSERT_NE(edgesTree.find("box{"), std::string::npos) << edgesTree;
    for (int round = 0; round < 2; ++round) {
        for (const uint32_t set : {split, edges}) {
            SCOPED_TRACE(set == split ? splitTree : edgesTree);
            apply(set);
            finishAnimations();
            for (int i = 0; i < kCount; ++i)
                EXPECT_TRUE(windows[size_t(i)]) << "window " << i << " in " << arrangement();
            // Equal counts rule out that a window was lost and replaced by a new one, or that an
            // extra one was opened.
            EXPECT_EQ(manager->openWindowCount(), kCount);
        }
    }
}

TEST_F(WindowSetApply, UnusedDockWidgetsAreDeleted) {
    QZDockWindow* a = open("A");
    a->dockIntoContainer(container);
    // Saved with A alone in the main area, so it needs neither a tab container nor a split below
    // the two fixed layouts.
    const uint32_t plain = save("plain");
    ASSERT_TRUE(open("B")->dockTo(a, DockSide::Centre));
    container->dockAtEdge(open("C"), DockSide::Left);
    finishAnimations();
    WidgetSafePtrT<QZDockTabContainer> tabs(findTabs(container));
    ASSERT_TRUE(tabs);
    std::vector<WidgetSafePtrT<QZWidget>> splits;
    std::function<void(QZWidget*)> collect = [&](QZWidget* w) {
        // rootLayout and mainLayout are members of the container and stay in every arrangement, so
        // only the other split layouts are expected to go.
        if (typedCast<QZDockSubLayout>(w) && w != &container->rootLayout && w != &container->mainLayout)
            splits.emplace_back(w);
        for (QZWidget* c = w->firstChild(); c; c = c->nextInList())
            collect(c);
    };
    collect(&container->rootLayout);
    // With nothing collected, the loop at the end would pass without checking anything.
    ASSERT_FALSE(splits.empty());
    apply(plain);
    finishAnimations();
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{A}}");
    EXPECT_FALSE(tabs) << "the tab container no set node took";
    for (const auto& s : splits)
        EXPECT_FALSE(s) << "a split layout no set node took";
}

TEST_F(WindowSetApply, TheActiveWindowAndTheFocusComeBackWhenTheirWindowStays) {
    // P is active with the focus on a field inside it; the switch takes P apart from its place, and an
    // arriving floating window would take the activation on its insertion.
    struct Case {
        const char* name;
        // The short forms "W:P" and the like are turned into ids by the text lambda below.
        const char* start; // "P", "Q", "R" stand for their windows' ids
        const char* target;
        bool stays;
    } cases[] = {
        {"floating, another floating window arrives", "W:P", "W:P W:Q", true},
        {"floating, docked by the switch beside an arrival", "W:P", "C{M{L{W:Q W:P}}} W:R", true},
        {"docked, moved into a tab stack and a floating arrival", "C{M{L{W:P W:Q}}}", "C{M{T{W:P W:Q}}} W:R",
         true},
        {"docked, floated by the switch", "C{M{L{W:P W:Q}}}", "C{M{W:Q}} W:P", true},
        {"at the left edge, into a split on that edge", "C{L{W:P M}}", "C{L{L:y{W:P W:Q} M}}", true},
        {"in a split on the left edge, beside a new split there", "C{L{L:y{W:P W:Q} M}}",
         "C{L{L:y{W:R} L:y{W:Q W:P} M}}", true},
        {"floating, left out of the target", "W:P W:Q", "W:Q W:R", false},
        {"docked, left out of the target", "C{M{L{W:P W:Q}}}", "C{M{W:Q}} W:R", false},
    };
    // A limit of one per kind means a window that changes place has to be moved, since a second
    // one may not be opened.
    for (const char* name : {"P", "Q", "R"})
        kinds[name] = kind(name, 0, 1);
    // Each ":P" is replaced by ":i" and the hash. The result no longer contains the searched text,
    // so the inner loop ends.
    auto text = [](std::string s) {
        for (const char* name : {"P", "Q", "R"})
            for (size_t at; (at = s.find(std::string(":") + name)) != std::string::npos;)
                s.replace(at, 2, ":i" + std::to_string(jx::hashId(name)));
        return s;
    };
    WindowSet empty;
    ASSERT_TRUE(buildSetText(empty, "C{M}"));
    empty.nameHash = jx::hashId("empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSet start, target;
        ASSERT_TRUE(buildSetText(start, text(c.start)));
        ASSERT_TRUE(buildSetText(target, text(c.target)));
        start.nameHash = jx::hashId("start");
        target.nameHash = jx::hashId("target");
        manager->applySet(start);
        finishAnimations();
        QZWidget* p = nullptr;
        // P is looked up by its kind because its position in the pool depends on the order in
        // which the start set opened its windows.
        for (int32_t i = 0; i < manager->openWindowCount(); ++i)
            if (manager->openWindowAt(i).entry == kinds["P"]) p = manager->openWindowAt(i).window;
        ASSERT_NE(p, nullptr) << arrangement();
        WidgetSafePtrT<QZWidget> window(p);
        // The field becomes a child of P and goes with it, which is why a dropped P must also
        // clear the focus.
        auto* field = new QZWidget;
        field->changeFlags(WidgetFlags::Focusable, 0);
        p->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
        field->setRect({4, 30, 50, 20});
        WidgetSafePtrT<QZWidget> focus(field);
        // P is activated first and the field focused after that; the check below makes sure that P
        // is still active when the switch begins.
        QZBaseActivatingWidget::activate(typedCast<QZBaseActivatingWidget>(p), 0, FocusReason::Programmatic);
        ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::Programmatic, false));
        ASSERT_EQ(QZBaseActivatingWidget::getActive(), p) << arrangement();

        manager->applySet(target);
        if (c.stays) {
            // Activation and focus are checked right after the switch and again when the
            // animations are over, so a loss at either stage shows.
            EXPECT_EQ(QZBaseActivatingWidget::getActive(), p) << arrangement();
            EXPECT_EQ(QZWidget::getFocusedWidget(), field) << arrangement();
            finishAnimations();
            ASSERT_TRUE(window) << "the same window stays: " << arrangement();
            EXPECT_EQ(QZBaseActivatingWidget::getActive(), p) << arrangement();
            EXPECT_EQ(QZWidget::getFocusedWidget(), field);
        } else {
            // Once the leaving window is gone, activation and focus point at no deleted widget.
            finishAnimations();
            EXPECT_FALSE(window) << arrangement();
            EXPECT_FALSE(focus);
            QZWidget* active = QZBaseActivatingWidget::getActive();
            EXPECT_TRUE(active == nullptr || manager->findOpenWindow(active) || active == root)
                << arrangement();
            EXPECT_EQ(QZWidget::getFocusedWidget(), nullptr);
        }
        // The empty set closes all windows, so the next case opens its own P, Q and R and keeps
        // none from this one.
        manager->applySet(empty);
        finishAnimations();
        ASSERT_EQ(manager->openWindowCount(), 0) << arrangement();
    }
}

// The nested applySet returns without effect: the outer switch finishes, its hash is the last
// choice and its window is docked. Had the nested one run, it would have started a second switch
// while the first was still placing windows.
TEST_F(WindowSetApply, ASwitchAskedForDuringASwitchIsIgnored) {
    // The factory of a window the switch opens asks for another switch.
    WindowSet other;
    ASSERT_TRUE(buildSetText(other, "C{M}"));
    other.nameHash = jx::hashId("other");
    int asked = 0;
    const WindowRegistry::Handle eager = manager->registry.add(
        "eager",
        [this, &other, &asked]() -> QZWindow* {
            ++asked;
            manager->applySet(other);
            auto* w = new QZDockWindow;
            w->setText("eager");
            return w;
        },
        0, 0);
    WindowSet target;
    ASSERT_TRUE(buildSetText(target, "C{M{W:i" + std::to_string(manager->registry.entry(eager)->id) + "}}"));
    target.nameHash = jx::hashId("target");
    manager->applySet(target);
    finishAnimations();
    // The factory ran once, so the ignored request did not make the outer switch start again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(manager->getLastLayoutHash(), target.nameHash);
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{eager}}");
    // Once the switch is over, the next one runs.
    manager->applySet(other);
    finishAnimations();
    EXPECT_EQ(manager->getLastLayoutHash(), other.nameHash);
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{}}");
}

TEST_F(WindowSetApply, WithoutARootWidgetNothingHappens) {
    QZDockWindow* a = open("A");
    a->dockIntoContainer(container);
    WindowSet target;
    ASSERT_TRUE(buildSetText(target, "C{M}"));
    target.nameHash = jx::hashId("t");
    finishAnimations();
    const std::string before = arrangement();
    // Only the manager loses its root. The fixture's own root pointer stays, so arrangement can
    // still read the tree afterwards.
    manager->rootWidget.set(nullptr);
    manager->applySet(target);
    finishAnimations();
    EXPECT_EQ(arrangement(), before);
    // No set was saved or applied before, so the hash is still 0; a switch that had gone ahead
    // would have left the target's hash.
    EXPECT_EQ(manager->getLastLayoutHash(), 0u);
}

} // namespace
} // namespace qz::testing
