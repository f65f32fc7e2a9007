// The window manager: showing, hiding on close, instance limits, the open-window pool, placement of new
// windows, and the list of saved sets with its signals.
#include "WindowManagerFixture.h"

#include "jx/Hash.h"
#include "qz/core/RenderTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using WindowManagerWindows = WindowManagerFixture;

// A hidden window keeps its slot in the pool, so openWindowCount stays 1 while the window moves
// between the shown and hidden counts. The second round checks that a window brought back from
// hiding can be hidden again. A factoryCalls of 1 shows that both later shows reused the hidden
// window instead of making another.
TEST_F(WindowManagerWindows, HideOnCloseHidesAndShowsTheSameWindow) {
    const WindowRegistry::Handle h = kind("Log", WindowRegistry::HideOnClose);
    QZDockWindow* first = show(h);
    ASSERT_NE(first, nullptr);
    for (int round = 0; round < 2; ++round) {
        // The visibility and counts are read only after finishAnimations, so they describe the
        // state in which the close has settled.
        QZBaseWindow::close(first);
        finishAnimations();
        EXPECT_EQ(first->getVisibility(), 2u) << round;
        EXPECT_FALSE(first->isDying()) << round;
        EXPECT_EQ(manager->shownCount(h), 0) << round;
        EXPECT_EQ(manager->hiddenCount(h), 1) << round;
        EXPECT_EQ(show(h), first) << round;
        EXPECT_EQ(first->getVisibility(), 0u) << round;
        EXPECT_EQ(manager->shownCount(h), 1) << round;
        EXPECT_EQ(manager->hiddenCount(h), 0) << round;
    }
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(manager->openWindowCount(), 1);
}

// A kind at its limit does not refuse a show: it hands back a window that is already open.
TEST_F(WindowManagerWindows, InstanceLimitReturnsTheLastShownWindow) {
    struct Case {
        int32_t maxInstances;
        int shows;
        int expectedOpen;
    };
    // With a limit of 2 and three shows, the third returns the second window, so shown.back()
    // equals shown[1]. A limit of 0 sets no bound: three shows give three windows and the last one
    // is its own, shown[2].
    const Case cases[] = {{1, 3, 1}, {2, 3, 2}, {0, 3, 3}};
    for (const Case& c : cases) {
        // The registry refuses a repeated text, so each case needs its own. The factory keeps only
        // the raw pointer from c_str(), so this string has to outlive the shows of its kind.
        const std::string text = "Props" + std::to_string(c.maxInstances);
        const WindowRegistry::Handle h = kind(text.c_str(), 0, c.maxInstances);
        std::vector<QZDockWindow*> shown;
        for (int i = 0; i < c.shows; ++i)
            shown.push_back(show(h));
        EXPECT_EQ(manager->shownCount(h), c.expectedOpen) << c.maxInstances;
        EXPECT_EQ(shown.back(), shown[size_t(c.expectedOpen - 1)]) << c.maxInstances;
    }
}

// The pool is shared by all kinds and holds 128 windows. A refused show must leave no trace: no
// window made, no count changed and the slots in the same order with the same windows.
TEST_F(WindowManagerWindows, FullPoolRefusesAndStaysAsItWas) {
    const WindowRegistry::Handle many = kind("Many");
    const WindowRegistry::Handle other = kind("Other");
    for (int i = 0; i < WindowManager::kMaxOpenWindows; ++i)
        ASSERT_NE(show(many), nullptr) << i;
    EXPECT_EQ(manager->openWindowCount(), 128);
    // The count is taken after the pool is full, so any later factory call would show as a
    // difference.
    const int made = factoryCalls;
    std::vector<QZWindow*> before;
    for (int i = 0; i < manager->openWindowCount(); ++i)
        before.push_back(manager->openWindowAt(i).window);
    // The refusal does not depend on the kind: it meets one with no window open and one that holds
    // every slot.
    EXPECT_EQ(show(other), nullptr);
    EXPECT_EQ(show(many), nullptr);
    EXPECT_EQ(factoryCalls, made) << "no window is made without a slot";
    EXPECT_EQ(manager->openWindowCount(), 128);
    EXPECT_EQ(manager->shownCount(other), 0);
    for (int i = 0; i < manager->openWindowCount(); ++i)
        EXPECT_EQ(manager->openWindowAt(i).window, before[size_t(i)]) << i;
}

// A slot is freed by the widget's death, not by a close through the manager, and this holds for a
// hidden window as well as a shown one.
TEST_F(WindowManagerWindows, AWindowThatDiesGivesItsSlotBack) {
    const WindowRegistry::Handle h = kind("Tool");
    const WindowRegistry::Handle hiding = kind("Hiding", WindowRegistry::HideOnClose);
    QZDockWindow* a = show(h);
    QZDockWindow* b = show(h);
    QZDockWindow* c = show(h);
    QZDockWindow* d = show(hiding);
    // d goes into hiding first, so the deaths below cover one shown window, b, and one hidden
    // window, d.
    QZBaseWindow::close(d);
    finishAnimations();
    ASSERT_EQ(manager->hiddenCount(hiding), 1);
    // The slots start as a, b, c, d. If b goes first, d moves into its place and c then takes it
    // from d. If d goes first, c moves into b's place directly. Both orders end as a, c.
    QZWidget::die(b);
    QZWidget::die(d);
    finishAnimations();
    EXPECT_EQ(manager->openWindowCount(), 2);
    EXPECT_EQ(manager->shownCount(h), 2);
    EXPECT_EQ(manager->hiddenCount(hiding), 0);
    EXPECT_EQ(manager->findOpenWindow(a)->entry, h);
    EXPECT_EQ(manager->findOpenWindow(c)->entry, h);
    // The last live slot took the freed position: the order is a, c.
    EXPECT_EQ(manager->openWindowAt(0).window, a);
    EXPECT_EQ(manager->openWindowAt(1).window, c);
    // A freed slot can be used again, so the count rises from 2 to 3.
    QZDockWindow* e = show(h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(manager->openWindowCount(), 3);
    const int made = factoryCalls;
    // The manager must have forgotten the dead hidden window: handing it out again would return a
    // deleted widget.
    ASSERT_NE(show(hiding), nullptr);
    EXPECT_EQ(factoryCalls, made + 1) << "the hidden window died, so a new one is made";
    EXPECT_EQ(manager->shownCount(hiding), 1);
    EXPECT_EQ(manager->hiddenCount(hiding), 0);
}

// Each kind of refusal gives null and takes no slot. The missing root is tried last, because
// without a root even a good kind is refused and the earlier checks would prove nothing.
TEST_F(WindowManagerWindows, RefusalsReturnNullAndKeepThePool) {
    // An entry may be registered with an empty factory; the refusal comes only when it is shown.
    const WindowRegistry::Handle none = manager->registry.add("NoFactory", {}, 0, 0);
    const WindowRegistry::Handle nothing = manager->registry.add(
        "MakesNothing", []() -> QZWindow* { return nullptr; }, 0, 0);
    const WindowRegistry::Handle fine = kind("Fine");
    EXPECT_EQ(show(none), nullptr);
    EXPECT_EQ(show(nothing), nullptr);
    EXPECT_EQ(show(WindowRegistry::kNoEntry), nullptr);
    EXPECT_EQ(manager->showWindowById(jx::hashId("Unregistered")), nullptr);
    EXPECT_EQ(manager->openWindowCount(), 0);
    // The same call that refused an unregistered id works for a registered one. The window it
    // opens is the single one counted at the end.
    EXPECT_NE(manager->showWindowById(jx::hashId("Fine")), nullptr);
    manager->rootWidget.reset();
    EXPECT_EQ(show(fine), nullptr);
    EXPECT_EQ(manager->openWindowCount(), 1);
}

// The expected rects follow from a margin of 20 and a minimum size of 400 x 300, both multiplied
// by the root's scale. At scale 1.5 in 1000 x 800 the margin is 30, which leaves 940 x 740. The
// size is 600 x 450, so x is 30 + (940 - 600) / 2 = 200 and y is 30 + (740 - 450) / 2 = 175.
TEST_F(WindowManagerWindows, NewWindowsAreSizedAndCentredAtTheRootsDpi) {
    struct Case {
        float scale;
        jx::RectT<int32_t> root;
        jx::RectT<int32_t> expected;
    };
    const Case cases[] = {
        {1.0f, {0, 0, 800, 600}, {200, 150, 400, 300}},  {2.0f, {0, 0, 1920, 1200}, {560, 300, 800, 600}},
        {1.0f, {10, 20, 100, 80}, {30, 40, 60, 40}},  // below the minimum: the whole available area
        {2.0f, {0, 0, 500, 400}, {40, 40, 420, 320}}, // margins of 40 px
        {1.0f, {0, 0, 30, 30}, {20, 20, 0, 0}},       // smaller than its margins: no negative size
        {1.5f, {0, 0, 1000, 800}, {200, 175, 600, 450}},
    };
    for (const Case& c : cases) {
        // Scale and rect are set before the show, since the placement is worked out for the root
        // as it is when the window opens.
        root->setScaleFactor(c.scale, true);
        root->setRect(c.root);
        // Width and scale together make each text unique, as in Sized800x10 and Sized1920x20. A
        // repeated text would be refused by the registry and the show would return null.
        const std::string text = "Sized" + std::to_string(c.root.w) + "x" + std::to_string(int(c.scale * 10));
        QZDockWindow* w = show(kind(text.c_str()));
        ASSERT_NE(w, nullptr);
        // The expected sizes are the scaled minimum or the available area, which holds only while
        // the window's own preferred size is no larger. A bigger preferred size stops the test
        // here instead of failing with a puzzling rect.
        ASSERT_LE(w->getSizedRect(0).w, 400) << "the preferred size stays below the minimum";
        ASSERT_LE(w->getSizedRect(0).h, 300) << "the preferred size stays below the minimum";
        EXPECT_EQ(w->getRect(), c.expected) << text;
        EXPECT_GE(w->getRect().w, 0);
        EXPECT_GE(w->getRect().h, 0);
    }
}

using WindowManagerSets = WindowManagerFixture;

// The expected names fit a search that starts at the number of sets plus one and counts up past
// taken names. With sets 3 and 4 saved it starts at 3, finds 3 and 4 taken and gives 5. With only
// "Mine" saved it starts at 2, which is free, though 1 is free too.
TEST_F(WindowManagerSets, DefaultSetNameSkipsTakenNames) {
    struct Case {
        std::vector<const char*> existing;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "Window Set 1"},
        {{"Window Set 3", "Window Set 4"}, "Window Set 5"},
        {{"Window Set 2"}, "Window Set 3"},
        {{"Mine"}, "Window Set 2"},
    };
    for (const Case& c : cases) {
        // Sets saved by the previous case would change both the count and the taken names.
        manager->clearSets();
        for (const char* name : c.existing)
            manager->saveCurrentAs(name);
        EXPECT_EQ(manager->defaultSetName().view(), c.expected);
    }
}

TEST_F(WindowManagerSets, SavingOverANameKeepsItsPlace) {
    SignalCounter changed(manager->setsChanged);
    manager->saveCurrentAs("A");
    manager->saveCurrentAs("B");
    manager->saveCurrentAs("C");
    // Saving over a name stores a new WindowSet object at the old index, so a pointer taken from
    // findSet before the save no longer names the stored set.
    WindowSet* oldB = manager->findSet(jx::hashId("B"));
    show(kind("Log"));
    manager->saveCurrentAs("B");
    EXPECT_EQ(manager->setCount(), 3);
    EXPECT_EQ(manager->indexOfSet(jx::hashId("B")), 1);
    EXPECT_NE(manager->findSet(jx::hashId("B")), oldB);
    EXPECT_EQ(manager->setAt(1)->name.view(), "B");
    // The hash of the name is also the id of the set's root node.
    EXPECT_EQ(manager->setAt(1)->data(manager->setAt(1)->root()).id, jx::hashId("B"));
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("B"));
    // Three new sets and one overwrite make four emissions; opening the window in between adds
    // none.
    EXPECT_EQ(changed.count, 4);
}

TEST_F(WindowManagerSets, RenameReplacesAnotherSetAndCarriesTheLastChoice) {
    manager->saveCurrentAs("A");
    manager->saveCurrentAs("B");
    manager->saveCurrentAs("C");
    SignalCounter changed(manager->setsChanged);
    ASSERT_EQ(manager->getLastLayoutHash(), jx::hashId("C"));
    // C takes the name A, so the old A is removed and C keeps its own place: A, B, C becomes B, A.
    // The last choice follows the renamed set from C's hash to A's, and removal and rename
    // together emit setsChanged once.
    EXPECT_TRUE(manager->renameSet(jx::hashId("C"), "A"));
    EXPECT_EQ(manager->setCount(), 2);
    EXPECT_EQ(manager->setAt(0)->name.view(), "B");
    EXPECT_EQ(manager->setAt(1)->name.view(), "A");
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("A"));
    EXPECT_EQ(changed.count, 1);
    // The result says whether the set exists and bears the name afterwards, not whether anything
    // changed, so this is true without a signal.
    EXPECT_TRUE(manager->renameSet(jx::hashId("B"), "B"));
    EXPECT_EQ(changed.count, 1) << "renaming to its own name changes nothing";
    EXPECT_FALSE(manager->renameSet(jx::hashId("Gone"), "X"));
    EXPECT_EQ(manager->setCount(), 2);
}

TEST_F(WindowManagerSets, DeleteAndMove) {
    manager->saveCurrentAs("A");
    manager->saveCurrentAs("B");
    manager->saveCurrentAs("C");
    SignalCounter changed(manager->setsChanged);
    struct Case {
        const char* name;
        bool up;
        bool moved;
        const char* order;
    };
    // Moving up means towards index 0, and the rows build on each other. ABC with C up gives ACB,
    // then A down gives CAB. A set at its end of the list or an unknown name is refused, leaving
    // the order as it was.
    const Case cases[] = {{"A", true, false, "ABC"}, {"C", false, false, "ABC"}, {"Z", true, false, "ABC"},
                          {"C", true, true, "ACB"},  {"A", false, true, "CAB"},  {"B", false, false, "CAB"}};
    int emitted = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(manager->moveSet(jx::hashId(c.name), c.up), c.moved) << c.name;
        // A move that succeeded adds 1 and a refused one adds 0, so refusals must not emit.
        emitted += c.moved;
        std::string order;
        for (int i = 0; i < manager->setCount(); ++i)
            order += manager->setAt(i)->name.view();
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(changed.count, emitted) << c.name;
    }
    EXPECT_TRUE(manager->deleteSet(jx::hashId("B")));
    // C was saved last and so is the last choice. Only its own deletion resets the hash to 0.
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("C")) << "another set's deletion keeps the choice";
    EXPECT_TRUE(manager->deleteSet(jx::hashId("C")));
    EXPECT_EQ(manager->getLastLayoutHash(), 0u);
    EXPECT_FALSE(manager->deleteSet(jx::hashId("C")));
    EXPECT_EQ(manager->setCount(), 1);
    // The two successful deletions each emit once, and the repeated deletion of C emits nothing.
    EXPECT_EQ(changed.count, emitted + 2);
}

TEST_F(WindowManagerSets, ApplyingByIdChoosesTheSetAndSignals) {
    manager->saveCurrentAs("A");
    manager->saveCurrentAs("B");
    // The counter is connected after the saves, which also set the last choice, so it counts only
    // what applying does.
    SignalCounter applied(manager->lastLayoutChanged);
    manager->applySetById(jx::hashId("A"));
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("A"));
    EXPECT_EQ(applied.count, 1);
    manager->applySetById(jx::hashId("Nope"));
    EXPECT_EQ(applied.count, 1);
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("A"));
    manager->rootWidget.reset();
    // B is looked up and exists, so the missing root alone is what stops this switch.
    manager->applySet(*manager->findSet(jx::hashId("B")));
    EXPECT_EQ(manager->getLastLayoutHash(), jx::hashId("A")) << "nothing is applied without a root";
}

TEST_F(WindowManagerSets, ReleasedIsToldBeforeTheManagerGoes) {
    QZDockWindow* kept = show(kind("Kept", WindowRegistry::HideOnClose));
    SignalCounter released(manager->released);
    // The counter outlives the signal it is connected to. TearDown resets the pointer again, which
    // does nothing on an empty unique_ptr.
    manager.reset();
    EXPECT_EQ(released.count, 1);
    // The window itself survives its manager. The safe pointer turns null once the close has
    // deleted the widget, which a raw pointer could not show.
    WidgetSafePtrT<QZWidget> alive(kept);
    QZBaseWindow::close(kept);
    finishAnimations();
    EXPECT_EQ(alive.get(), nullptr) << "without its manager the window closes normally";
}

using WidgetRenderScale = DockFixture;

TEST_F(WidgetRenderScale, ScaleIsClampedAndScalesFromTheOrigin) {
    struct Case {
        double asked;
        float stored;
    };
    // The scale is held between 0.00001 and 100000. NaN needs its own row because every ordered
    // comparison with it is false, so a clamp written the wrong way round would let it through.
    const Case cases[] = {{0.0, 0.00001f},
                          {1e9, 100000.0f},
                          {std::numeric_limits<double>::quiet_NaN(), 0.00001f},
                          {-3.0, 0.00001f},
                          {2.5, 2.5f}};
    QZWidget* w = window("scaled");
    // A widget without a transform reports a scale of 1.0, and setting a scale gives it one.
    EXPECT_EQ(w->getRenderScale(), 1.0) << "no transform yet";
    for (const Case& c : cases) {
        w->setRenderScale(c.asked);
        ASSERT_NE(w->getRenderTransform(), nullptr);
        EXPECT_EQ(w->getRenderTransform()->scale, c.stored) << c.asked;
        // The scale is stored as a float, so reading it back gives the float widened to double.
        // For 0.00001 that differs from the double literal, hence the cast.
        EXPECT_EQ(w->getRenderScale(), double(c.stored)) << c.asked;
        EXPECT_EQ(w->getRenderTransform()->relativeCenter.x, 0.0f);
        EXPECT_EQ(w->getRenderTransform()->relativeCenter.y, 0.0f);
    }
}

} // namespace
} // namespace qz::testing
