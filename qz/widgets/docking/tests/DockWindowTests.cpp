// Dock windows and dock tab groups on the headless clock: docking beside and onto windows, wrapping a
// floating target, container windows as tab carriers, undocking, group dissolving and closing from a tab.
#include "DockFixture.h"

#include <functional>
#include <string>

namespace qz::testing {
namespace {

// Plays docking operations on the fixture and compares the resulting dock tree, mostly as text,
// while the remaining tests read geometry, the active window or a yes-or-no answer. A case table
// resets the dock, runs its steps, and the large one also finishes the animations before it
// prints, because a closing gap shows up as a hole until then. Windows start floating in the root
// and move into the container's layouts, into tab groups or into container windows, so the same
// window is found through different parents as a test proceeds.
class DockWindowTest : public DockFixture {};

// The steps receive the fixture as an argument because the table's lambdas capture nothing.
struct DockWindowCase {
    const char* name;
    std::function<void(DockWindowTest&)> steps;
    const char* expected; // the dock tree, then " | " and the root's floating windows
};

// Looks at direct children of the root, so docked windows are not listed. Container windows pass
// the type test too and print as box{...}, and a plain window that is not docked carries a
// trailing ~. With nothing floating the result is empty and the expected text ends right after the
// bar.
std::string floatingOf(DockWindowTest& t, QZWidget* root) {
    std::string out;
    for (QZWidget* c = root->firstChild(); c; c = c->nextInList())
        if (isOfType<QZDockWindow>(c)) out += (out.empty() ? "" : " ") + t.treeOf(c);
    return out;
}

TEST_F(DockWindowTest, DockingBesideAndOntoWindows) {
    const DockWindowCase cases[] = {
        {"right of a window in a split of the same axis goes directly after it",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             a->dockIntoContainer(t.container);
             QZDockWindow* b = t.window("B");
             // B goes in front of A first, giving {B A}, so that C docked at the right must land
             // behind A and not at the start.
             b->dockTo(a, DockSide::Left);
             EXPECT_TRUE(t.window("C")->dockTo(a, DockSide::Right));
         },
         "root:never/x{main:never/x{B A C}} | "},
        {"the crossing axis with two children wraps target and window",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             a->dockIntoContainer(t.container);
             t.window("B")->dockTo(a, DockSide::Right);
             // Main runs along x and already holds A and B, so a bottom dock cannot be a plain
             // insertion. A new y split takes A's place, holds A and C, and leaves B where it was.
             EXPECT_TRUE(t.window("C")->dockTo(a, DockSide::Bottom));
         },
         "root:never/x{main:never/x{split:one/y{A C} B}} | "},
        {"onto the centre of a floating window makes a tab group in a new container window",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             QZDockWindow* b = t.window("B");
             EXPECT_TRUE(b->dockTo(a, DockSide::Centre));
             auto* group = getDockTabContainer(b);
             ASSERT_NE(group, nullptr);
             // The window that was just docked becomes the current page, although the target stays
             // first in the page order.
             EXPECT_EQ(group->getCurrentPage(), b);
         },
         "root:never/x{main:never/x{}} | box{tabs{A B}}"},
        {"beside a floating window wraps it first",
         [](DockWindowTest& t) { EXPECT_TRUE(t.window("B")->dockTo(t.window("A"), DockSide::Right)); },
         "root:never/x{main:never/x{}} | box{A B}"},
        {"a container window with several windows docks on the right instead of the centre",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             a->dockIntoContainer(t.container);
             auto* box = new QZDockContainerWindow;
             t.root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
             box->setRect({10, 10, 300, 200});
             box->addChildRelative(loose("B"), ChildRelation::Before, nullptr, 0);
             box->addChildRelative(loose("C"), ChildRelation::Before, nullptr, 0);
             box->setAutoDelete(true);
             // The box brings two windows, so a centre request does not make tabs: B and C follow
             // A in main's x split. Nothing is expected after the bar, so the emptied box must
             // have left the root.
             EXPECT_TRUE(box->dockTo(a, DockSide::Centre));
         },
         "root:never/x{main:never/x{A B C}} | "},
        {"a container window carrying one tab group joins the target group",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             a->dockIntoContainer(t.container);
             t.window("B")->dockTo(a, DockSide::Centre);
             QZDockWindow* c = t.window("C");
             t.window("D")->dockTo(c, DockSide::Centre);
             // The group sits in the carrier's root layout, and that layout's parent is the
             // container window, hence two steps up.
             auto* carrier =
                 typedCast<QZDockContainerWindow>(getDockTabContainer(c)->getParent()->getParent());
             ASSERT_NE(carrier, nullptr);
             EXPECT_TRUE(carrier->dockTo(a, DockSide::Centre));
         },
         "root:never/x{main:never/x{tabs{A B C D}}} | "},
        {"a refused target changes nothing",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             // Three refusals in a row: a target that takes no windows, a null target, and a
             // window that is itself not dockable. All five windows must stay floating in the
             // order they were made.
             a->setAcceptsDocking(false);
             EXPECT_FALSE(t.window("B")->dockTo(a, DockSide::Right));
             EXPECT_FALSE(t.window("C")->dockTo(nullptr, DockSide::Right));
             QZDockWindow* d = t.window("D");
             d->setDockable(false);
             EXPECT_FALSE(d->dockTo(t.window("E"), DockSide::Right));
         },
         "root:never/x{main:never/x{}} | A~ B~ C~ D~ E~"},
        {"removing one of two pages leaves the survivor docked in the group's place",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             a->dockIntoContainer(t.container);
             // X gives the group a neighbour, so the survivor's position can be checked: A must
             // come back before X.
             t.window("X")->dockTo(a, DockSide::Right);
             QZDockWindow* b = t.window("B");
             b->dockTo(a, DockSide::Centre);
             QZWidget::die(b);
         },
         "root:never/x{main:never/x{A X}} | "},
        {"a group whose pages all go dies and its split collapses",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             // Docking at the edge puts A beside the main layout instead of inside it, so the root
             // layout must end up holding main alone.
             t.container->dockAtEdge(a, DockSide::Left);
             QZDockWindow* b = t.window("B");
             b->dockTo(a, DockSide::Centre);
             QZDockTabContainer* group = getDockTabContainer(a);
             // The two pages leave by different routes, A by direct removal and B by dying. Taking
             // one of two pages out already dissolves a group, so the group pointer is not used
             // after this line.
             group->getContent().removeChild(a, 0);
             delete a;
             QZWidget::die(b);
         },
         "root:never/x{main:never/x{}} | "},
    };
    for (const DockWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetDock();
        for (QZWidget* w = root->firstChild(); w;) {
            QZWidget* next = w->nextInList();
            if (isOfType<QZDockWindow>(w)) delete w;
            w = next;
        }
        c.steps(*this);
        // Comparing earlier could find placeholders in the tree; thirty ticks of 0.05 advance the
        // clock by 1.5 seconds.
        finishAnimations();
        EXPECT_EQ(dockTree() + " | " + floatingOf(*this, root), c.expected);
    }
}

// Asks the target whether it would take W, without docking it. Being marked docked is not enough:
// the parent has to be a split layout or a tab group, and a maximised window refuses even while it
// floats.
TEST_F(DockWindowTest, ADockedTargetAcceptsWindowsOnlyInASplitOrATabGroup) {
    struct Case {
        const char* name;
        // Puts the target somewhere and answers it.
        QZDockWindow* (*place)(DockWindowTest&);
        bool accepts;
    };
    const Case cases[] = {
        {"floating", [](DockWindowTest& t) { return t.window("T"); }, true},
        {"docked in a split layout",
         [](DockWindowTest& t) {
             QZDockWindow* target = t.window("T");
             target->dockIntoContainer(t.container);
             return target;
         },
         true},
        {"a page of a tab group",
         [](DockWindowTest& t) {
             QZDockWindow* a = t.window("A");
             a->dockIntoContainer(t.container);
             QZDockWindow* target = t.window("T");
             EXPECT_TRUE(target->dockTo(a, DockSide::Centre));
             return target;
         },
         true},
        {"marked docked inside some other widget",
         [](DockWindowTest& t) {
             auto* holder = new QZWidget;
             t.root->insertChildRelative(holder, ChildRelation::Before, nullptr, 0);
             QZDockWindow* target = loose("T");
             holder->insertChildRelative(target, ChildRelation::Before, nullptr, 0);
             // The flag is set by hand, which produces a window that claims to be docked while its
             // parent is a plain widget.
             target->setDocked(true);
             return target;
         },
         false},
        {"maximised",
         [](DockWindowTest& t) {
             QZDockWindow* target = t.window("T");
             target->setWindowSetting(WindowSettings::Maximized, true);
             return target;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDock();
        QZDockWindow* target = c.place(*this);
        QZDockWindow* w = window("W");
        EXPECT_EQ(target->acceptsWindow(w), c.accepts);
        delete w;
    }
}

// Undocking shrinks the window back to its floating size, and the grab point has to scale with it.
// If the docked window spans 0 to 800, the grab is at x 200; at width 400 a quarter is 100, so the
// window must start at x 100. Keeping the raw offset of 200 would put the pointer at half the
// title.
TEST_F(DockWindowTest, UndockKeepsTheGrabFractionOfTheRememberedSize) {
    QZDockWindow* a = window("A", {100, 100, 400, 300});
    a->rememberFloatingRect();
    a->dockIntoContainer(container);
    a->setFloatingRect({100, 100, 400, 300});
    container->setRect({0, 0, 800, 600});
    root->layoutNow();
    frame();
    const jx::RectT<int32_t> docked = a->getRootRect();
    // The docked width must differ from the floating 400, or a kept pixel offset would pass as a
    // kept fraction.
    ASSERT_GT(docked.w, 400);
    // Grab the title at a quarter of its length.
    QZWidget& mover = a->getMover();
    const jx::Vec2T<int32_t> grab{docked.x + docked.w / 4, docked.y + 5};
    root->dispatchPointerAt(grab, 1, 1, 0, false);
    // The fraction belongs to a held pointer, so the mover must own the capture before undock
    // runs.
    ASSERT_EQ(QZWidget::getCapturedWidget(), &mover);
    a->undock(false, {0, 0});
    const jx::RectT<int32_t> r = a->getRect();
    EXPECT_EQ(r.w, 400);
    EXPECT_EQ(r.h, 300);
    EXPECT_FALSE(a->isDocked());
    EXPECT_EQ(a->getParent(), root);
    // The tolerance allows two pixels of rounding on a width of 400.
    EXPECT_NEAR(double(grab.x - r.x) / r.w, 0.25, 2.0 / 400) << "the pointer keeps its place along the title";
    root->invokePointerUp(grab, 1, 0, false);
}

TEST_F(DockWindowTest, UndockingAWindowNoWiderThanItsPaddingGivesRatioZero) {
    QZDockWindow* a = window("A", {100, 100, 0, 0});
    a->dockIntoContainer(container);
    // Set after docking and with no frame before the undock, so that no layout pass replaces the
    // zero width, which could not serve as a divisor for the grab fraction.
    a->setRect({0, 0, 0, 40});
    a->setFloatingRect({50, 50, 300, 200});
    // Capture is set directly, since a title without width offers no point to press.
    QZWidget::setCapturedWidget(&a->getMover(), 1, false);
    a->undock(false, {0, 0});
    EXPECT_EQ(a->getRect().w, 300);
    QZWidget::releaseCapture(&a->getMover());
}

TEST_F(DockWindowTest, UndockingTheLastWindowOfTheMainLayoutLeavesNoPlaceholder) {
    QZDockWindow* a = window("A");
    a->dockIntoContainer(container);
    a->undock(false, {0, 0});
    // Read before any frame runs, so a placeholder left in main would still print as a hole. The
    // second half shows the contrast: with C remaining, B's place is held until the animations
    // end.
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{}}");
    QZDockWindow* b = window("B");
    b->dockIntoContainer(container);
    window("C")->dockTo(b, DockSide::Right);
    b->undock(false, {0, 0});
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{hole C}}") << "the placeholder closes the gap";
    finishAnimations();
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{C}}");
}

// With A, B and C docked in that order, removing B must activate C, while removing C has nothing
// after it and must fall back to B.
TEST_F(DockWindowTest, ActivationPassesToTheNextThenThePreviousSibling) {
    struct Case {
        const char* name;
        int removed;
        const char* active;
    };
    const Case cases[] = {{"next visible sibling", 1, "C"}, {"previous when last", 2, "B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDock();
        QZDockWindow* w[3] = {window("A"), window("B"), window("C")};
        for (QZDockWindow* x : w)
            x->dockIntoContainer(container);
        frame();
        QZBaseActivatingWidget::activate(w[c.removed], ActivateFlags::RestoreFocus, FocusReason::None);
        ASSERT_TRUE(w[c.removed]->isActive());
        // No frame runs between the removal and the check, so activation has to move during
        // removeChild itself.
        container->mainLayout.removeChild(w[c.removed], 0);
        auto* active = typedCast<QZDockWindow>(QZBaseActivatingWidget::getActive());
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(std::string(active->getText().view()), c.active);
        // The removed window is in no tree any more, so resetDock would not find it and the test
        // deletes it here.
        delete w[c.removed];
    }
}

// W is the one window in a container nested inside Host, so no sibling can take over and
// activation has to climb past the inner container to Host.
TEST_F(DockWindowTest, ActivationPassesToTheNearestActivatingAncestorWithoutSiblings) {
    QZDockWindow* host = window("Host", {50, 50, 500, 400});
    auto* inner = new QZDockContainer;
    host->addChildRelative(inner, ChildRelation::Before, nullptr, 0);
    inner->setOuterRect(host->getPaddingRect());
    QZDockWindow* w = window("W");
    inner->dockAtEdge(w, DockSide::Left);
    frame();
    QZBaseActivatingWidget::activate(w, ActivateFlags::RestoreFocus, FocusReason::None);
    ASSERT_TRUE(w->isActive());
    // Removal goes through W's own parent because an edge dock places it in one of the inner
    // container's layouts, not in the container directly.
    w->getParent()->removeChild(w, 0);
    EXPECT_EQ(QZBaseActivatingWidget::getActive(), host);
    delete w;
}

TEST_F(DockWindowTest, TheCloseGlyphKillsOnlyItsPage) {
    QZDockWindow* a = window("A");
    a->dockIntoContainer(container);
    QZDockWindow* b = window("B");
    b->dockTo(a, DockSide::Centre);
    window("C")->dockTo(a, DockSide::Centre);
    QZDockTabContainer* group = getDockTabContainer(a);
    auto* tab = typedCast<QZDockTabButton>(group->getTabButtonOf(b));
    ASSERT_NE(tab, nullptr);
    WidgetEvent click(EventType::Click);
    // The event goes to the tab with its close button as the target, the way a click on the child
    // would reach it.
    click.target = &tab->getCloseButton();
    EXPECT_TRUE(tab->onEvent(click));
    finishAnimations();
    // Three pages are used so that closing B leaves two and the group survives; with two pages it
    // would dissolve into the remaining window.
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{tabs{A C}}}");
}

} // namespace
} // namespace qz::testing
