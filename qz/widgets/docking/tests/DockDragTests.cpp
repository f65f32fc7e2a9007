// Docking by drag under scripted pointer input on the headless clock: tearing windows and tab groups out
// past the threshold, the target cross and its sides, the hover delay between overlapping targets, the
// region preview and what a release over (or between) the buttons docks.
#include "DockFixture.h"

#include "qz/core/UIDefaults.h"
#include "qz/core/Viewport.h"
#include "qz/widgets/docking/QZDockSlotButtonContainer.h"
#include "testsupport/AllocationHooks.h"

#include <string>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

// These tests play a user's drag: press on a title, move, release, with the window's drag state
// read in between. A move past the threshold starts the drag, resting over a target sets the drop
// target and shows the cross of buttons, resting on a button shows the region preview, and the
// release docks or drops the window. Moves and releases each run a frame, so the state can be read
// right after them. Tests that depend on waiting advance the backend clock themselves before the
// next move.
class DockDragTest : public DockFixture {
protected:
    // A point on the window's title bar, `along` pixels from its left end.
    static Point titleOf(QZDockWindow* w, int32_t along = 40) {
        const jx::RectT<int32_t> r = w->getMover().getRootRect();
        return {r.x + along, r.y + r.h / 2};
    }
    static Point centreOf(QZWidget* w) {
        const jx::RectT<int32_t> r = w->getRootRect();
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    // Touch goes through the input router as the backend's records do, so its first finger becomes the
    // pointer the router dispatches.
    void press(Point p, bool touch = false) {
        // The mouse press is dispatched inside the call, while the touch needs the frame to pass
        // through the router before the test goes on.
        if (touch) {
            toolkit->addTouchDown(mainViewport(), p, kFinger, 0);
            frame();
        } else {
            root->dispatchPointerAt(p, 1, 1, 0, false);
        }
    }
    void moveTo(Point p, bool touch = false) {
        if (touch)
            toolkit->addTouchMove(mainViewport(), p, kFinger, 0);
        else
            root->invokePointerMove(p, 0, false);
        frame();
    }
    void release(Point p, bool touch = false) {
        if (touch)
            toolkit->addTouchUp(mainViewport(), p, kFinger, 0);
        else
            root->invokePointerUp(p, 1, 0, false);
        frame();
    }
    // A DPI change arrives as the platform's scale on the viewport, which the next frame hands down the
    // viewport's widget tree.
    void setOsScale(float scale) {
        mainViewport()->osScale = scale;
        frame();
    }
    Viewport* mainViewport() { return ui->viewports.getMainViewport(); }
    // Down, move and up carry the same id, which makes them one contact.
    static constexpr int32_t kFinger = 7;
    void layoutAll() {
        frame();
        frame();
    }
    // Tests check the result against null before they use it, since a window shows a cross just
    // while its drag has a target.
    QZDockSlotButtonContainer* crossOf(QZDockWindow* w) {
        return typedCast<QZDockSlotButtonContainer>(w->slotButtons.get());
    }
    // Drags a floating window by its title until its drag has started.
    void pickUp(QZDockWindow* w) {
        grab = titleOf(w);
        press(grab);
        // Eight pixels along both axes give 64 + 64 = 128, past the mouse's 100 at scale 1, though
        // 8 px along one axis would fall short.
        moveTo({grab.x + 8, grab.y + 8});
        // A fatal assertion leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(w->isDragStarted());
    }
    Point grab{};
};

TEST_F(DockDragTest, TheDragThresholdTearsADockedWindowOut) {
    struct Case {
        const char* name;
        bool touch;
        float scale;
        // The largest distance that must not tear and the smallest that must. At scale 1 the limit
        // itself counts: 9 * 9 = 81 stays, 10 * 10 = 100 tears. At 1.5 the mouse has 144 and 169
        // around 150, the touch 2304 and 2401 around 2400.
        int32_t below;
        int32_t at;
    };
    // The threshold's square is scaled once: at 1.5 the mouse's 10 px square (100) becomes 150, first met
    // at 13 px, and the touch's 40 px square (1600) becomes 2400, first met at 49 px.
    const Case cases[] = {{"mouse", false, 1.0f, 9, 10},
                          {"touch", true, 1.0f, 39, 40},
                          {"mouse at 144 dpi", false, 1.5f, 12, 13},
                          {"touch at 144 dpi", true, 1.5f, 48, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale is set before the windows are built and the title's position is read, so the
        // press point belongs to the scaled layout.
        setOsScale(c.scale);
        resetDock();
        QZDockWindow* a = window("A");
        a->dockIntoContainer(container);
        window("B")->dockTo(a, DockSide::Right);
        finishAnimations();
        const Point p = titleOf(a);
        press(p, c.touch);
        moveTo({p.x + c.below, p.y}, c.touch);
        EXPECT_EQ(dockTree(), "root:never/x{main:never/x{A B}}") << "below the threshold nothing moves";
        // The distance counts from the press point and not from the last move: this step adds a
        // single pixel and still tears the window out.
        moveTo({p.x + c.at, p.y}, c.touch);
        // The placeholder holds A's place beside B while A already belongs to the root. It goes
        // away after the release, once the animations have run.
        EXPECT_EQ(dockTree(), "root:never/x{main:never/x{hole B}}");
        EXPECT_EQ(a->getParent(), root);
        EXPECT_FALSE(a->isDocked());
        release({p.x + c.at, p.y}, c.touch);
        finishAnimations();
        EXPECT_EQ(dockTree(), "root:never/x{main:never/x{B}}") << "the placeholder closed the gap";
    }
}

// B shares a tab group with A, so a drag by the title takes both pages along. The group needs a
// layout to live in and gets a container window of its own in the root, while C stays behind
// alone.
TEST_F(DockDragTest, DraggingAPageTitleTearsTheWholeGroupOut) {
    QZDockWindow* a = window("A");
    a->dockIntoContainer(container);
    window("C")->dockTo(a, DockSide::Right);
    QZDockWindow* b = window("B");
    b->dockTo(a, DockSide::Centre);
    finishAnimations();
    const Point p = titleOf(b);
    press(p);
    moveTo({p.x + 30, p.y + 20});
    release({p.x + 30, p.y + 20});
    finishAnimations();
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{C}}");
    QZDockTabContainer* group = getDockTabContainer(b);
    ASSERT_NE(group, nullptr);
    // The group's parent is the layout inside the container window, and the window is one level
    // further up; the text leaves the layout between them out.
    EXPECT_EQ(tree(group->getParent()->getParent()), "box{tabs{A B}}");
    EXPECT_EQ(group->getParent()->getParent()->getParent(), root);
}

// Tearing a group out of a window that holds nothing else would just trade one container window
// for an equal one, so the drag moves the existing window. With G docked beside the group, the
// group leaves for a second container window and the first keeps G.
TEST_F(DockDragTest, DraggingTheOnlyGroupOfAContainerWindowMovesThatWindow) {
    struct Case {
        const char* name;
        bool besideAnother; // a second window docked beside the group in the same container window
        int carriers;       // container windows in the root after the drag
        const char* carrierTree;
    };
    const Case cases[] = {
        {"the only group: its container window moves", false, 1, "box{tabs{F W}}"},
        {"a group beside another window is torn out", true, 2, "box{G}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDock();
        QZDockWindow* f = window("F", {150, 150, 200, 150});
        QZDockWindow* w = window("W", {400, 300, 200, 150});
        ASSERT_TRUE(w->dockTo(f, DockSide::Centre));
        QZDockTabContainer* group = getDockTabContainer(w);
        ASSERT_NE(group, nullptr);
        // The container window is remembered from before the drag, to tell afterwards whether it
        // was moved or replaced.
        auto* carrier = typedCast<QZDockContainerWindow>(group->getParent()->getParent());
        ASSERT_NE(carrier, nullptr);
        if (c.besideAnother) {
            ASSERT_TRUE(window("G")->dockTo(f, DockSide::Right));
        }
        finishAnimations();
        layoutAll();
        const jx::RectT<int32_t> before = carrier->getRect();
        const Point p = titleOf(w);
        press(p);
        moveTo({p.x + 30, p.y + 20});
        // A second move after the one that starts the drag. The window must end up 60 and 40 px
        // away, the full distance from the press, so the stretch spent on passing the threshold is
        // not lost.
        moveTo({p.x + 60, p.y + 40});
        release({p.x + 60, p.y + 40});
        finishAnimations();
        int carriers = 0;
        for (QZWidget* k = root->firstChild(); k; k = k->nextInList())
            carriers += typedCast<QZDockContainerWindow>(k) ? 1 : 0;
        EXPECT_EQ(carriers, c.carriers);
        EXPECT_EQ(tree(carrier), c.carrierTree);
        // The torn-out group sits in a new window, so the position and identity checks below fit
        // the first case alone.
        if (c.besideAnother) continue;
        EXPECT_EQ(getDockTabContainer(w), group) << "the group stays in its window";
        const jx::RectT<int32_t> after = carrier->getRect();
        EXPECT_EQ((jx::RectT<int32_t>{after.x - before.x, after.y - before.y, after.w, after.h}),
                  (jx::RectT<int32_t>{60, 40, before.w, before.h}));
    }
}

// With nothing docked inside there is no neighbour to dock beside, so the four side buttons are
// hidden. The cross targets the container window itself and not the layout under the pointer.
TEST_F(DockDragTest, AnEmptyContainerWindowOffersOnlyItsMiddle) {
    auto* box = new QZDockContainerWindow;
    root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    box->setRect({400, 200, 300, 250});
    QZDockWindow* w = window("W", {20, 20, 200, 120});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(&box->rootLayout));
    QZDockSlotButtonContainer* cross = crossOf(w);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->target.get(), box);
    std::string visible;
    // Buttons 0 to 4 are left, top, right, bottom and middle, and a visibility of 0 means shown.
    for (int i = 0; i < 5; ++i)
        visible += cross->getButton(i).getVisibility() == 0 ? "1" : "0";
    EXPECT_EQ(visible, "00001") << "left, top, right, bottom hidden; middle shown";
    release(centreOf(&box->rootLayout));
}

// The point lies inside H as well as inside the container that H holds. The inner layout has to
// win, or W would be docked against the outer window instead of into the container the user points
// at.
TEST_F(DockDragTest, AWindowHoldingTheContainerUnderThePointerIsNotOffered) {
    QZDockWindow* host = window("H", {300, 100, 400, 400});
    auto* inner = new QZDockContainer;
    host->addChildRelative(inner, ChildRelation::Before, nullptr, 0);
    inner->setOuterRect(host->getPaddingRect());
    QZDockWindow* w = window("W", {20, 20, 200, 120});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(&inner->mainLayout));
    QZDockSlotButtonContainer* cross = crossOf(w);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->target.get(), &inner->mainLayout) << "the empty layout, not the window around it";
    EXPECT_EQ(w->dropContainer.get(), inner);
    release(centreOf(&inner->mainLayout));
}

TEST_F(DockDragTest, ATargetUnderTheCurrentOneWaitsForTheHoverDelay) {
    QZDockWindow* d = window("D");
    d->dockIntoContainer(container);
    QZDockWindow* f = window("F", {300, 200, 200, 150});
    QZDockWindow* w = window("W", {20, 20, 150, 100});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(f));
    ASSERT_NE(crossOf(w), nullptr);
    EXPECT_EQ(w->dropTarget.get(), f);
    // Onto the docked window beneath the floating one: it waits.
    moveTo({600, 450});
    EXPECT_EQ(w->dropTarget.get(), f);
    backend.now += 0.5;
    moveTo({601, 450});
    EXPECT_EQ(w->dropTarget.get(), f) << "half the delay is not enough";
    // Together with the 0.5 before, 1.1 has passed since the pointer reached D. The one-pixel
    // moves in between do not restart the wait; they give the drag a fresh update at the new time.
    backend.now += 0.6;
    moveTo({602, 450});
    EXPECT_EQ(w->dropTarget.get(), d) << "after the hover delay it switches";
    // Back onto the floating window, which lies above: at once.
    moveTo(centreOf(f));
    EXPECT_EQ(w->dropTarget.get(), f);
    release(centreOf(f));
}

TEST_F(DockDragTest, RestingOnAButtonPreviewsItsRegion) {
    struct Case {
        const char* name;
        int32_t side;
        bool edge;
        jx::RectT<int32_t> expected;
    };
    // Odd sizes show the rounding. The left half is 101 / 2 = 50 wide and the right half takes the
    // remaining 51 from x = 60, so the two meet without a gap. The right quarter starts at 10 +
    // 101 * 3 / 4 = 85 and is 25 wide, so it ends one pixel before the rectangle's far edge; the
    // bottom quarter starts at 20 + 51 * 3 / 4 = 58 in the same way. An unknown side gives an
    // empty rectangle.
    const jx::RectT<int32_t> r{10, 20, 101, 51};
    const Case cases[] = {
        {"left half", DockSide::Left, false, {10, 20, 50, 51}},
        {"left quarter", DockSide::Left, true, {10, 20, 25, 51}},
        {"right half", DockSide::Right, false, {60, 20, 51, 51}},
        {"right quarter", DockSide::Right, true, {85, 20, 25, 51}},
        {"top half", DockSide::Top, false, {10, 20, 101, 25}},
        {"bottom quarter", DockSide::Bottom, true, {10, 58, 101, 12}},
        {"centre", DockSide::Centre, false, r},
        {"unknown", 3, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZDockRegionIndicator::regionOf(r, c.side, c.edge), c.expected) << c.name;

    QZDockWindow* f = window("F", {300, 200, 200, 150});
    QZDockWindow* w = window("W", {20, 20, 150, 100});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(f));
    QZDockSlotButtonContainer* cross = crossOf(w);
    ASSERT_NE(cross, nullptr);
    // Button 0 is the left one. In the cross it stands for half of the target, unlike the
    // container's edge button further down, which takes a quarter.
    moveTo(centreOf(&cross->getButton(0)));
    auto* preview = typedCast<QZDockRegionIndicator>(w->regionIndicator.get());
    ASSERT_NE(preview, nullptr);
    const jx::RectT<int32_t> t = f->getRootRect();
    EXPECT_EQ(preview->getRect(), (jx::RectT<int32_t>{t.x, t.y, t.w / 2, t.h}));
    // Over the container its edge buttons appear; the left one previews its left quarter.
    // (the main layout lies under the floating window: it takes over after the hover delay).
    moveTo({60, 300});
    // This passes the hover delay in one step, but the switch needs another move to take effect,
    // and the edge buttons come with the new target.
    backend.now += 1.1;
    moveTo({61, 300});
    QZWidget* edgeLeft = container->edgeButtonLeft.get();
    ASSERT_NE(edgeLeft, nullptr);
    finishAnimations();
    moveTo(centreOf(edgeLeft));
    // The preview is read again from the window, because the one shown for the cross need not be
    // the same widget.
    preview = typedCast<QZDockRegionIndicator>(w->regionIndicator.get());
    ASSERT_NE(preview, nullptr);
    const jx::RectT<int32_t> k = container->getRootRect();
    EXPECT_EQ(preview->getRect(), (jx::RectT<int32_t>{k.x, k.y, k.w / 4, k.h}));
    release(centreOf(edgeLeft));
    EXPECT_EQ(dockTree(), "root:never/x{split:one/x{split:zero/x/13{W} main:never/x{}}}");
}

TEST_F(DockDragTest, ReleasingBetweenButtonsDocksNothing) {
    QZDockWindow* f = window("F", {300, 200, 200, 150});
    QZDockWindow* w = window("W", {20, 20, 150, 100});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(f));
    QZDockSlotButtonContainer* cross = crossOf(w);
    ASSERT_NE(cross, nullptr);
    const jx::RectT<int32_t> left = cross->getButton(0).getRootRect();
    const jx::RectT<int32_t> top = cross->getButton(1).getRootRect();
    const Point between{left.x + left.w / 2, top.y + top.h / 2}; // the empty corner cell
    moveTo(between);
    // A drop target and a visible cross are not enough to dock: the release acts on the hovered
    // button, and over the gap there is none.
    EXPECT_EQ(w->hoveredSlotButton.get(), nullptr);
    release(between);
    EXPECT_EQ(w->getParent(), root);
    EXPECT_FALSE(w->isDocked());
    EXPECT_FALSE(w->slotButtons) << "the cross went with the release";
}

// F is floating and has no container to hold a group, so the release makes a container window
// around both. The target's page comes first and the dropped one after it.
TEST_F(DockDragTest, TheMiddleButtonOfAFloatingWindowMakesATabGroup) {
    QZDockWindow* f = window("F", {300, 200, 200, 150});
    QZDockWindow* w = window("W", {20, 20, 150, 100});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(f));
    QZDockSlotButtonContainer* cross = crossOf(w);
    ASSERT_NE(cross, nullptr);
    // The middle button's centre is taken before the move and used for the release too, so both
    // hit the same point.
    const Point middle = centreOf(&cross->getButton(4));
    moveTo(middle);
    release(middle);
    finishAnimations();
    QZDockTabContainer* group = getDockTabContainer(w);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(tree(group->getParent()->getParent()), "box{tabs{F W}}");
}

TEST_F(DockDragTest, TheDragUpdateOverAStableTargetAllocatesNothing) {
    QZDockWindow* d = window("D");
    d->dockIntoContainer(container);
    window("E")->dockTo(d, DockSide::Right);
    QZDockWindow* w = window("W", {20, 20, 150, 100});
    layoutAll();
    pickUp(w);
    moveTo(centreOf(d));
    ASSERT_EQ(w->dropTarget.get(), d);
    // One update runs before the counter starts, so that first-time work on this target is not
    // counted. The ten counted ones must not allocate at all.
    w->updateDrag();
    test::ScopedAllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        w->updateDrag();
    EXPECT_EQ(counter.allocations(), 0u);
    // Confirms that the drag was still live on its target, since an update without one could also
    // allocate nothing.
    EXPECT_EQ(w->dropTarget.get(), d);
    release(centreOf(d));
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// Adds a tab group to the drag helpers. The page that gets torn out is kept in a member so that a
// test can follow it after it leaves the group.
class DockTabTearOutTest : public DockDragTest {
protected:
    // A docked group of A, B and C with C current; answers C's tab.
    QZDockTabButton* groupOfThree() {
        QZDockWindow* a = window("A");
        a->dockIntoContainer(container);
        window("B")->dockTo(a, DockSide::Centre);
        c = window("C");
        c->dockTo(a, DockSide::Centre);
        finishAnimations();
        return typedCast<QZDockTabButton>(getDockTabContainer(c)->getTabButtonOf(c));
    }
    QZDockWindow* c = nullptr;
};

TEST_F(DockTabTearOutTest, ATabDraggedPastTheThresholdTearsItsPageOut) {
    QZDockTabButton* tab = groupOfThree();
    ASSERT_NE(tab, nullptr);
    WidgetSafePtrT<QZWidget> tabGuard(tab);
    const Point p = centreOf(tab);
    press(p);
    // Straight up, 9 px give 81 and 10 px give 100, so a tab tears at the same distance as a
    // window's title.
    moveTo({p.x, p.y - 9});
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{tabs{A B C}}}") << "below the threshold";
    moveTo({p.x, p.y - 10});
    // Unlike a window torn out of a split, a page leaves no placeholder: the group closes up to A
    // and B at once.
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{tabs{A B}}}");
    EXPECT_EQ(c->getParent(), root);
    EXPECT_EQ(tab->getParent(), root) << "the tab floats with its window";
    // Taken after the tear-out, so the difference measures how the window follows the pointer and
    // not the jump out of the group.
    const jx::RectT<int32_t> before = c->getRect();
    moveTo({p.x + 50, p.y - 40});
    EXPECT_EQ(c->getRect().x - before.x, 50) << "the window follows the tab";
    // Released far outside: back inside the root's padding rect, 20 px from its far edges.
    moveTo({5000, 5000});
    release({5000, 5000});
    // The limit applies to the window's top left corner, so a 20 px piece stays inside the root
    // and can be grabbed again.
    const jx::RectT<int32_t> r = c->getRect();
    const jx::RectT<int32_t> area = root->getPaddingRect();
    EXPECT_EQ(r.x, area.x + area.w - 20);
    EXPECT_EQ(r.y, area.y + area.h - 20);
    EXPECT_FALSE(c->isDocked());
    finishAnimations();
    EXPECT_FALSE(tabGuard) << "the tab died on release";
}

// The page is deleted while its tab is still being dragged. The tab has to forget the window at
// once, and the release must cope without one and still remove the tab, which no group owns any
// more.
TEST_F(DockTabTearOutTest, APageDyingDuringTheTearOutLeavesNoTab) {
    QZDockTabButton* tab = groupOfThree();
    ASSERT_NE(tab, nullptr);
    WidgetSafePtrT<QZWidget> tabGuard(tab);
    const Point p = centreOf(tab);
    press(p);
    moveTo({p.x + 20, p.y - 30});
    ASSERT_EQ(tab->getDragWindow(), c);
    delete c;
    EXPECT_EQ(tab->getDragWindow(), nullptr);
    release({p.x + 20, p.y - 30});
    finishAnimations();
    EXPECT_FALSE(tabGuard) << "a tab that belongs to no page does not stay in the root";
}

} // namespace
} // namespace qz::testing
