// The dock container's split tree read back as text: edge docking, the auto-delete and collapse rules,
// dissolving container windows into a split, the dock fade and sides that dock nothing.
#include "DockFixture.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/WidgetAnimation.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

// These tests run dock operations on a container and compare its whole layout tree, printed as one
// line of text, with an exact expected string, so a wrong order, nesting or axis shows up at once.
// The table tests rebuild or clear the tree before each case, because the cases share one fixture.
// Emptied layouts leave the tree at once but are deleted later, so frame() or finishAnimations()
// has to run before a test checks that an object is gone. Safe pointers that turn null on deletion
// keep those two moments apart.
class DockContainerTest : public DockFixture {};

// The expected text nests children in braces, in layout order. A split prints its mode word and
// its axis, and a strip made by edge docking adds a number that follows the edge: 13 for left, 14
// for right, 7 for top and 11 for bottom.
struct DockTreeCase {
    const char* name;
    std::function<void(DockContainerTest&)> steps;
    const char* expected;
};

TEST_F(DockContainerTest, EdgeDockingAndCollapseBuildTheTree) {
    const DockTreeCase cases[] = {
        {"first left dock",
         [](DockContainerTest& t) { t.container->dockAtEdge(t.window("A"), DockSide::Left); },
         "root:never/x{split:one/x{split:zero/x/13{A} main:never/x{}}}"},
        {"second left dock makes a new strip",
         [](DockContainerTest& t) {
             // Strips grow outwards: B is docked last and so comes first, at the container's edge,
             // with A's strip between it and the main layout. Both share the x axis, so one
             // mode-one split holds all three.
             t.container->dockAtEdge(t.window("A"), DockSide::Left);
             t.container->dockAtEdge(t.window("B"), DockSide::Left);
         },
         "root:never/x{split:one/x{split:zero/x/13{B} split:zero/x/13{A} main:never/x{}}}"},
        {"right dock goes last",
         [](DockContainerTest& t) { t.container->dockAtEdge(t.window("A"), DockSide::Right); },
         "root:never/x{split:one/x{main:never/x{} split:zero/x/14{A}}}"},
        {"top after left wraps the split along y",
         [](DockContainerTest& t) {
             // A top strip needs the y axis, which the x split around A and the main layout cannot
             // give. That split becomes the second child of a new y split, so B spans the full
             // width above A as well.
             t.container->dockAtEdge(t.window("A"), DockSide::Left);
             t.container->dockAtEdge(t.window("B"), DockSide::Top);
         },
         "root:never/x{split:one/y{split:zero/y/7{B} split:one/x{split:zero/x/13{A} main:never/x{}}}}"},
        {"bottom then bottom reuses nothing across the main layout",
         [](DockContainerTest& t) {
             t.container->dockAtEdge(t.window("A"), DockSide::Bottom);
             t.container->dockAtEdge(t.window("B"), DockSide::Bottom);
         },
         "root:never/x{split:one/y{main:never/x{} split:zero/y/11{A} split:zero/y/11{B}}}"},
        {"a bad side changes nothing",
         [](DockContainerTest& t) {
             // A is docked first so that a wrongly accepted side would show as a change in an
             // existing tree. B stays undocked through all five calls.
             t.container->dockAtEdge(t.window("A"), DockSide::Left);
             QZDockWindow* b = t.window("B");
             for (int32_t side : {0, 3, 16, 32, -1})
                 t.container->dockAtEdge(b, side);
         },
         "root:never/x{split:one/x{split:zero/x/13{A} main:never/x{}}}"},
        {"removing the strip's only window removes the strip",
         [](DockContainerTest& t) {
             // The split holds three children before the removal, so two remain and it stays. The
             // next case starts with two, leaves one, and the split itself goes.
             QZDockWindow* a = t.window("A");
             t.container->dockAtEdge(a, DockSide::Left);
             t.container->dockAtEdge(t.window("B"), DockSide::Right);
             a->getParent()->removeChild(a, 0);
             delete a;
         },
         "root:never/x{split:one/x{main:never/x{} split:zero/x/14{B}}}"},
        {"a mode-one split of two collapses to the survivor",
         [](DockContainerTest& t) {
             // When A's strip empties, the main layout is the split's last child and moves up into
             // the root in the split's place.
             QZDockWindow* a = t.window("A");
             t.container->dockAtEdge(a, DockSide::Left);
             a->getParent()->removeChild(a, 0);
             delete a;
         },
         "root:never/x{main:never/x{}}"},
        {"a temporary removal never collapses",
         [](DockContainerTest& t) {
             QZDockWindow* a = t.window("A");
             t.container->dockAtEdge(a, DockSide::Left);
             QZWidget* strip = a->getParent();
             // The temporary flag marks a removal that will be followed by a reinsertion, so the
             // emptied strip keeps its place, here even past the frame that the loop runs.
             strip->removeChild(a, kInvokeTemporary);
             t.root->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
         },
         "root:never/x{split:one/x{split:zero/x/13{} main:never/x{}}}"},
        {"an empty auto-delete container window closes and adds nothing",
         [](DockContainerTest& t) {
             auto* box = new QZDockContainerWindow;
             box->setAutoDelete(true);
             t.root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
             t.root->removeChild(box, 0);
             t.container->mainLayout.addChildRelative(box, ChildRelation::Before, nullptr, 0);
         },
         "root:never/x{main:never/x{}}"},
    };
    for (const DockTreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetDock();
        c.steps(*this);
        // The frame carries out the deferred deletions, so the text is compared with the settled
        // tree and not with an intermediate state.
        frame();
        EXPECT_EQ(dockTree(), c.expected);
    }
}

// Deleting the strip on the spot would destroy it inside its own removeChild() call, hence the two
// stages: it loses its parent at once and dies after the frame. B's strip keeps the surrounding
// split alive meanwhile.
TEST_F(DockContainerTest, EmptiedLayoutsLeaveAtOnceAndAreDeletedAfterTheFrame) {
    QZDockWindow* a = window("A");
    container->dockAtEdge(a, DockSide::Left);
    container->dockAtEdge(window("B"), DockSide::Right);
    WidgetSafePtrT<QZWidget> strip(a->getParent());
    ASSERT_TRUE(strip);
    strip->removeChild(a, 0);
    delete a;
    EXPECT_TRUE(strip);
    EXPECT_EQ(strip->getParent(), nullptr) << "the emptied strip left the tree at once";
    frame();
    EXPECT_FALSE(strip) << "and is deleted after the frame";
}

TEST_F(DockContainerTest, ContainerWindowsDissolveIntoTheSplit) {
    struct Case {
        const char* name;
        int windows;
        int32_t innerAxis;
        const char* expected;
    };
    // The main layout runs along x, which is axis 0. Two windows along axis 1 need a y split of
    // their own to keep their arrangement, while a single window has no arrangement to keep and
    // goes in directly although its box has the crossing axis.
    const Case cases[] = {
        {"empty", 0, 0, "main:never/x{}"},
        {"one child goes in directly", 1, 1, "main:never/x{W0}"},
        {"same axis: the children move over in order", 2, 0, "main:never/x{W0 W1}"},
        {"crossing axis: a new mode-one split", 2, 1, "main:never/x{split:one/y{W0 W1}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container->mainLayout.deleteAllChildren();
        auto* box = new QZDockContainerWindow;
        WidgetSafePtrT<QZWidget> boxGuard(box);
        box->setAutoDelete(true);
        box->setAxis(c.innerAxis);
        for (int i = 0; i < c.windows; ++i) {
            auto* w = new QZDockWindow;
            w->setText(("W" + std::to_string(i)).c_str());
            // Inserting before a null sibling appends, so W0 comes ahead of W1.
            box->addChildRelative(w, ChildRelation::Before, nullptr, 0);
        }
        container->mainLayout.addChildRelative(box, ChildRelation::Before, nullptr, 0);
        // The tree is read without a frame in between: the children move during the add itself,
        // and just the closing of the emptied box waits for the animations.
        EXPECT_EQ(tree(&container->mainLayout), c.expected);
        finishAnimations();
        EXPECT_FALSE(boxGuard) << "the container window closed";
    }
}

// The faded-out end is 0.001 and not 0. A fade towards the end where the layout already stands
// starts no animation; the last one, from 1.0 down, does.
TEST_F(DockContainerTest, FadeAtTheEndsDoesNotAnimate) {
    WidgetAnimationManager& animations = currentWidgetAnimationManager();
    QZDockSubLayout& main = container->mainLayout;
    main.setOpacity(0.001f);
    QZDockSubLayout::fade(&main, false);
    EXPECT_EQ(animations.findAnimation(&main, WidgetAnimationOpacity::staticTypeID()), nullptr);
    EXPECT_FLOAT_EQ(main.opacity, 0.001f);

    main.setOpacity(1.0f);
    QZDockSubLayout::fade(&main, true);
    EXPECT_EQ(animations.findAnimation(&main, WidgetAnimationOpacity::staticTypeID()), nullptr);

    QZDockSubLayout::fade(&main, false);
    EXPECT_NE(animations.findAnimation(&main, WidgetAnimationOpacity::staticTypeID()), nullptr);
    finishAnimations();
    EXPECT_FLOAT_EQ(main.opacity, 0.001f);
}

TEST_F(DockContainerTest, FadingTheRootOutResetsTheContainer) {
    container->dockAtEdge(window("A"), DockSide::Left);
    container->dockAtEdge(window("B"), DockSide::Top);
    // The docking animations finish first, so what follows comes from the fade of the root alone.
    finishAnimations();
    QZDockSubLayout::fade(&container->rootLayout, false);
    finishAnimations();
    EXPECT_EQ(dockTree(), "root:never/x{main:never/x{}}");
}

TEST_F(DockContainerTest, EdgeButtonsSitOnTheFourEdgesAndFadeOut) {
    container->setRect({0, 0, 800, 600});
    container->showEdgeButtons();
    finishAnimations();
    struct Case {
        WidgetSafePtrT<QZWidget>* slot;
        jx::RectT<int32_t> rect;
        int32_t side;
    };
    // Each button is centred along its edge: (600 - 48) / 2 = 276 for left and right, (800 - 48) /
    // 2 = 376 for top and bottom. The far ones start at 800 - 26 = 774 and 600 - 26 = 574.
    const Case cases[] = {
        {&container->edgeButtonLeft, {0, 276, 26, 48}, DockSide::Left},
        {&container->edgeButtonRight, {774, 276, 26, 48}, DockSide::Right},
        {&container->edgeButtonTop, {376, 0, 48, 26}, DockSide::Top},
        {&container->edgeButtonBottom, {376, 574, 48, 26}, DockSide::Bottom},
    };
    // Hiding clears the container's own pointers at once while the buttons are still fading, so
    // separate safe pointers are needed to see them deleted.
    std::vector<WidgetSafePtrT<QZWidget>> buttons;
    for (const Case& c : cases) {
        auto* button = typedCast<QZDockContainer::QZDockSlotButton>(c.slot->get());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getRect(), c.rect);
        EXPECT_EQ(button->side, c.side);
        EXPECT_TRUE(button->edge);
        EXPECT_EQ(button->target.get(), container);
        EXPECT_EQ(button->getParent(), root);
        buttons.emplace_back(button);
    }
    container->showEdgeButtons();
    EXPECT_EQ(container->edgeButtonLeft.get(), buttons[0].get()) << "a shown button is kept";
    container->hideEdgeButtons();
    EXPECT_FALSE(container->edgeButtonLeft);
    finishAnimations();
    for (auto& b : buttons)
        EXPECT_FALSE(b) << "faded out and deleted";
}

// Edge docking, docking beside windows, quiet undocking and removals in random order.
TEST_F(DockContainerTest, RandomSequencesMatchThePythonTranscription) {
    std::ifstream in(QZ_DOCK_TREE_CASES);
    ASSERT_TRUE(in) << "the dock tree cases were not generated";
    std::string line;
    int count = 0, failures = 0;
    while (std::getline(in, line) && failures < 10) {
        std::istringstream fields(line);
        std::string tag, ops, expected;
        fields >> tag >> ops;
        // The rest of the line is taken whole because the expected tree contains spaces between
        // siblings; the operations before it contain none.
        std::getline(fields >> std::ws, expected);
        resetDock();
        QZDockWindow* windows[5];
        for (int i = 0; i < 5; ++i)
            windows[i] = window(("W" + std::to_string(i)).c_str());
        std::istringstream script(ops);
        for (std::string op; std::getline(script, op, ';');) {
            // The second character picks the window. "L213" docks W2 at the edge with side 13, and
            // "B0213" docks W0 beside W2 with side 13.
            QZDockWindow* w = windows[op[1] - '0'];
            if (op[0] == 'L') {
                container->dockAtEdge(w, std::stoi(op.substr(2)));
            } else if (op[0] == 'B') {
                EXPECT_TRUE(w->dockTo(windows[op[2] - '0'], std::stoi(op.substr(3)))) << op;
            } else if (op[0] == 'U') {
                if (w->getParent() != root) w->undock(true, {0, 0});
            } else if (QZWidget* parent = w->getParent(); parent && parent != root) {
                // Any other letter is a plain removal, which may collapse layouts, and the window
                // then returns to the root so that later operations can use it. A window already
                // in the root is left alone.
                parent->removeChild(w, 0);
                root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
            }
        }
        // No frame runs before the comparison, so emptied layouts must already be out of the tree
        // here.
        if (dockTree() != expected) {
            ++failures;
            ADD_FAILURE() << ops << "\n  got      " << dockTree() << "\n  expected " << expected;
        }
        for (QZDockWindow* w : windows)
            delete w;
        ++count;
    }
    EXPECT_EQ(failures, 0);
    // An empty or shortened case file would give no failures, so the count is checked too. It also
    // falls short when the loop stops at ten failures.
    EXPECT_EQ(count, 5000);
}

} // namespace
} // namespace qz::testing
