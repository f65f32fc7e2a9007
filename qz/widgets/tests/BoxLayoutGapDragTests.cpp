// Gap dragging of box layouts: the grab zone, the drag in fixed and adaptive mode with its clamps and the
// flexible-neighbour rule, cursors, a 2-D split dragged as one, the hover highlight's timing on the
// headless clock, and the hot gap's painting.
#include "BoxLayoutTestSupport.h"

#include "qz/core/GapDragState.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/GapSecantSearch.h"
#include "testsupport/AllocationHooks.h"

#include <cmath>

namespace qz::testing {
namespace {

class BoxLayoutGapDrag : public BoxLayoutFixture {
protected:
    static int32_t farEdgeOf(const QZWidget* w) { return w->rect.x + w->rect.w; }
    void TearDown() override {
        QZBoxLayout::endGapDrag();
        BoxLayoutFixture::TearDown();
    }
    // A row of two children of the given constraints and gravities, laid out.
    QZBoxLayout* pair(int32_t mode, LayoutDistribution d, int32_t spacing, PreferredSize a, PreferredSize b,
                      uint32_t ga = 3, uint32_t gb = 3, int32_t length = 400) {
        QZBoxLayout* box = makeBox(0, {0, 0, length, 40});
        box->setSpacing(spacing);
        box->setDistribution(d);
        box->setGapDragMode(mode);
        add(box, a, ga);
        add(box, b, gb);
        relayout(box);
        return box;
    }
    // Presses on the gap after the first child at `from`, drags to `to` and lays out.
    static void drag(QZBoxLayout* box, int32_t from, int32_t to) {
        QZWidget* first = box->firstChild();
        box->startGapDrag({from, 10}, first, 0);
        box->dragGap(first, {to, 10}, currentGapDragState().dragAnchor, 0);
        relayout(box);
    }
};

struct ZoneCase {
    const char* name;
    int32_t spacing;
    float scale;
    int32_t first; // the zone relative to the far edge of the first child, both ends included
    int32_t last;
    int32_t kind = 0; // 0 mouse, 1 touch
};

TEST_F(BoxLayoutGapDrag, TheZoneIsTheGapWidenedToTheGrabWidth) {
    const ZoneCase cases[] = {
        {"spacing 1, 9 px at 96 dpi", 1, 1.0f, -4, 5},
        {"spacing 20 is wider than the grab width", 20, 1.0f, 0, 20},
        {"14 px at 144 dpi", 0, 1.5f, -7, 7},
        {"a touch grabs 40 px", 1, 1.0f, -19, 20, 1},
        {"60 px for a touch at 144 dpi", 0, 1.5f, -30, 30, 1},
    };
    for (const ZoneCase& c : cases) {
        QZBoxLayout* box = pair(1, LayoutDistribution::Preferred, c.spacing, {0, 100, 100, 0, 10, 10},
                                {0, 100, 100, 0, 10, 10});
        box->scale = c.scale;
        const int32_t e = 100;
        for (int32_t d = c.first - 3; d <= c.last + 3; ++d) {
            const bool inside = d >= c.first && d <= c.last;
            EXPECT_EQ(box->findGapAt({e + d, 5}, c.kind) == box->firstChild(), inside)
                << c.name << " at e" << d;
        }
        EXPECT_EQ(box->hitTest({e, 5}, false), HitCode::WidgetOnly) << c.name;
        EXPECT_EQ(box->findGapAt({300, 5}, 0), nullptr) << c.name << ": no gap after the last child";
        delete box;
    }
}

struct FixedCase {
    const char* name;
    int32_t to;
    int32_t width;
};

TEST_F(BoxLayoutGapDrag, FixedModeClampsTheDraggedChildAndChangesOnlyIt) {
    const FixedCase cases[] = {
        {"within the limits", 120, 120},
        {"below the minimum", 30, 50},
        {"above the maximum", 300, 150},
    };
    for (const FixedCase& c : cases) {
        QZBoxLayout* box =
            pair(2, LayoutDistribution::Preferred, 4, {50, 100, 150, 0, 10, 10}, {0, 80, 200, 0, 10, 10});
        drag(box, 100, c.to);
        EXPECT_EQ(box->firstChild()->rect.w, c.width) << c.name;
        EXPECT_EQ(box->getChildWeight(box->firstChild()), double(c.width)) << c.name;
        EXPECT_EQ(box->getChildWeight(box->lastChild()), 0.0) << c.name;
        delete box;
    }
    QZBoxLayout* box =
        pair(2, LayoutDistribution::Preferred, 4, {0, 100, 150, 0, 10, 10}, {0, 80, 200, 0, 10, 10});
    drag(box, 100, -50);
    EXPECT_EQ(box->firstChild()->rect.w, 1) << "never below one pixel";
    delete box;
}

TEST_F(BoxLayoutGapDrag, AnAdaptiveDragMovesTheGapAndKeepsThePairsLength) {
    for (int32_t by : {37, -37, 150}) {
        QZBoxLayout* box = pair(1, LayoutDistribution::Available, 4, {10, 100, 10000, 0, 10, 10},
                                {10, 100, 10000, 0, 10, 10});
        ASSERT_EQ(box->firstChild()->rect.w, 198);
        drag(box, 200, 200 + by);
        const int32_t a = box->firstChild()->rect.w;
        const int32_t b = box->lastChild()->rect.w;
        EXPECT_NEAR(a, 198 + by, 1) << by;
        EXPECT_EQ(a + b, 396) << by;
        EXPECT_NE(box->firstChild()->attachedValue.getDouble(), 1.0) << "the weights are stored";
        delete box;
    }
}

TEST_F(BoxLayoutGapDrag, AFlexibleNeighbourFollowsTheOther) {
    QZBoxLayout* box = pair(1, LayoutDistribution::Gravity, 4, {10, 100, 10000, 0, 10, 10},
                            {10, 100, 10000, 0, 10, 10}, 3, 0);
    ASSERT_EQ(box->firstChild()->rect.w, 296);
    drag(box, 297, 250);
    EXPECT_NEAR(box->firstChild()->rect.w, 250, 1);
    EXPECT_EQ(box->firstChild()->attachedValue.getDouble(), 1.0) << "the flexible child keeps its weight";
    EXPECT_GT(box->lastChild()->attachedValue.getDouble(), 1.0);
    delete box;
}

TEST_F(BoxLayoutGapDrag, NeitherNeighbourPassesItsLimits) {
    QZBoxLayout* box =
        pair(1, LayoutDistribution::Available, 4, {10, 100, 250, 0, 10, 10}, {120, 150, 10000, 0, 10, 10});
    drag(box, 200, 390);
    EXPECT_LE(box->firstChild()->rect.w, 251);
    EXPECT_GE(box->lastChild()->rect.w, 119);
    drag(box, 200, 0);
    EXPECT_GE(box->firstChild()->rect.w, 9);
    delete box;
}

TEST_F(BoxLayoutGapDrag, AMoveRunsAtMostNineTrialPasses) {
    struct Case {
        const char* name;
        double (*size)(double x, int calls); // the size a trial weight gives, by the trial's x
        int32_t evaluations;
    };
    const Case cases[] = {
        // Linear: the target itself lands.
        {"exact", [](double x, int) { return x; }, 1},
        // Proportional with an offset: one secant step from the first trial finds it.
        {"affine", [](double x, int) { return 100.0 + (x - 100.0) * 0.5; }, 2},
        // A layout that barely moves (a clamped neighbour): never within half a pixel, so the search stops
        // after the target and eight more trials.
        {"creeping", [](double, int calls) { return 100.0 + 0.02 * calls; }, 9},
        // A flat answer stops at once: the secant has no slope.
        {"flat", [](double, int) { return 100.0; }, 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        double lowest = 1e300, highest = -1e300;
        const int32_t n = searchGapSize(100.0, 160.0, 300.0, [&](double x) {
            lowest = std::min(lowest, x);
            highest = std::max(highest, x);
            return c.size(x, ++calls);
        });
        EXPECT_EQ(n, c.evaluations) << c.name;
        EXPECT_EQ(calls, n) << c.name;
        EXPECT_LE(calls, 9) << c.name;
        EXPECT_GE(lowest, 160.0 - 300.0) << c.name << ": trials stay within the pair's length of the target";
        EXPECT_LE(highest, 160.0 + 300.0) << c.name;
    }
}

TEST_F(BoxLayoutGapDrag, ADragThroughPointerInputMovesTheGap) {
    // The layout sits in the viewport's root, so the press, moves and release travel the input entry
    // points: the hit test gives the gap to the layout, which captures the pointer and drags.
    toolkit->timing = FrameTiming{};
    Viewport* main = ui->viewports.getMainViewport();
    main->width = main->height = 1000;
    mainRoot()->setRect({0, 0, 1000, 1000});
    auto* box = new QZBoxLayout(0);
    mainRoot()->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    box->setRect({0, 0, 400, 40});
    box->setSpacing(4);
    box->setDistribution(LayoutDistribution::Available);
    box->setGapDragMode(1);
    add(box, {10, 100, 10000, 0, 10, 10}, 3);
    add(box, {10, 100, 10000, 0, 10, 10}, 3);
    settle();
    ASSERT_EQ(box->firstChild()->rect.w, 198);
    EXPECT_TRUE(mainRoot()->dispatchPointerAt({200, 10}, 1, 1, 0, false));
    EXPECT_EQ(QZWidget::getCapturedWidget(), box);
    EXPECT_EQ(currentGapDragState().dragLayout.get(), box);
    for (int32_t x : {210, 225, 240}) {
        mainRoot()->invokePointerMove({x, 10}, 0, false);
        settle();
        EXPECT_NEAR(box->firstChild()->rect.w, 198 + (x - 200), 1) << x;
        EXPECT_EQ(box->firstChild()->rect.w + box->lastChild()->rect.w, 396) << x;
    }
    mainRoot()->invokePointerUp({240, 10}, 1, 0, false);
    EXPECT_EQ(currentGapDragState().dragLayout.get(), nullptr) << "the release ends the drag";
    mainRoot()->invokePointerMove({100, 10}, 0, false);
    settle();
    EXPECT_NEAR(box->firstChild()->rect.w, 238, 1) << "later moves leave it";
    delete box;
    toolkit->timing = FrameTiming{}; // leave no frame clock behind for the next test
}

TEST_F(BoxLayoutGapDrag, ASplitOfSplitsIsDraggedAsOne) {
    QZBoxLayout* outer = makeBox(0, {0, 0, 400, 300});
    outer->setSpacing(4);
    outer->setGapDragMode(1);
    QZBoxLayout* inner[2];
    for (QZBoxLayout*& in : inner) {
        in = new QZBoxLayout(1);
        in->setSpacing(4);
        in->setGapDragMode(1);
        outer->insertChildRelative(in, ChildRelation::Before, nullptr, 0);
        add(in, {10, 50, 10000, 10, 50, 10000}, 15);
        add(in, {10, 50, 10000, 10, 50, 10000}, 15);
    }
    relayout(outer);
    for (QZBoxLayout* in : inner)
        relayout(in);
    ASSERT_EQ(inner[0]->rect.w, 198);
    ASSERT_EQ(inner[0]->firstChild()->rect.h, 148);
    ui->pointerRootPosition = {199, 150};
    EXPECT_EQ(outer->getMouseCursor().kind, 14) << "move where the gaps cross";
    ui->pointerRootPosition = {199, 40};
    EXPECT_EQ(outer->getMouseCursor().kind, 31);
    ui->pointerRootPosition = {60, 150};
    EXPECT_EQ(inner[0]->getMouseCursor().kind, 32);

    outer->startGapDrag({199, 150}, inner[0], 0);
    const GapDragState& st = currentGapDragState();
    EXPECT_EQ(st.crossBefore.get(), inner[0]->firstChild());
    EXPECT_EQ(st.crossAfter.get(), inner[1]->firstChild());
    EXPECT_EQ(outer->getMouseCursor().kind, 14);
    outer->dragGap(inner[0], {230, 180}, st.dragAnchor, 0);
    relayout(outer);
    for (QZBoxLayout* in : inner)
        relayout(in);
    EXPECT_NEAR(inner[0]->rect.w, 229, 1);
    EXPECT_NEAR(inner[0]->firstChild()->rect.h, 178, 1);
    EXPECT_NEAR(inner[1]->firstChild()->rect.h, 178, 1);
    QZBoxLayout::endGapDrag();
    EXPECT_EQ(outer->settings & BoxSettings::HoldsDraggedGap, 0u);
}

TEST_F(BoxLayoutGapDrag, SteadyRelayoutAndDragMovesAllocateNothing) {
    QZBoxLayout* box = makeBox(0, {0, 0, 600, 40});
    box->setSpacing(4);
    box->setDistribution(LayoutDistribution::Available);
    box->setGapDragMode(1);
    for (int i = 0; i < 12; ++i)
        add(box, {10, 30 + i, 10000, 0, 10, 40}, 3);
    relayout(box);
    QZWidget* first = box->firstChild();
    box->startGapDrag({farEdgeOf(first), 10}, first, 0);
    const int32_t anchor = currentGapDragState().dragAnchor;
    box->dragGap(first, {80, 10}, anchor, 0); // warms the children's size caches
    relayout(box);
    qz::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i) {
        box->setRect({0, 0, 600 + (i % 3), 40});
        relayout(box);
        box->dragGap(first, {70 + i, 10}, anchor, 0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

// The highlight on the frame clock. The box stays out of the viewport, so that no pointer input of the
// platform reaches it, and runs its pass at each frame's time.
class GapHighlight : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        holder = std::make_unique<QZWidget>();
        holder->rect = {0, 0, 800, 200};
        box = new QZBoxLayout(0);
        holder->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setGravity(GravityBits::Default);
        box->setRect({0, 0, 400, 40});
        box->setSpacing(4);
        box->setGapDragMode(1);
        for (int i = 0; i < 2; ++i) {
            auto* c = new SizedChild({10, 100, 10000, 0, 10, 10});
            c->setGravity(3);
            box->insertChildRelative(c, ChildRelation::Before, nullptr, 0);
        }
        // Frame times count from 0 as "no update yet": start the clock well past any earlier test's.
        backend.now = 1000.0;
        frame(0.0);
    }
    // A frame on the clock, then the box's pass at that frame's time.
    void frame(double dt) {
        backend.now += dt;
        toolkit->frameTick();
        if (box && (box->settings & (BoxSettings::HoldsHoveredGap | BoxSettings::HoldsDraggedGap)))
            box->QZWidget::layoutNow();
    }
    void TearDown() override {
        holder.reset();
        ToolkitFixture::TearDown();
    }
    float fade() const { return currentGapDragState().hotFade; }
    std::unique_ptr<QZWidget> holder;
    QZBoxLayout* box = nullptr;
};

TEST_F(GapHighlight, ShowsAfterTheDelayAndFadesInAndOut) {
    box->updateGapHover(box->firstChild(), {199, 10}, 0);
    const double start = ui->now;
    struct Step {
        double dt;
        float fade;
    } steps[] = {{0.1, 0.0f}, {0.1, 0.0f}, {0.05, 0.5f}, {0.05, 1.0f}};
    for (const Step& s : steps) {
        frame(s.dt);
        EXPECT_NEAR(fade(), s.fade, 1e-5) << ui->now - start;
    }
    EXPECT_NE(box->settings & BoxSettings::HoldsHoveredGap, 0u);
    box->updateGapHover(nullptr, {0, 0}, 0);
    frame(0.07);
    EXPECT_NEAR(fade(), 0.5f, 1e-5) << "half of the 0.14-s fade-out";
    currentDefaults().gapHoverTimes[2] = 1.0;
    frame(0.5);
    EXPECT_NEAR(fade(), 0.25f, 1e-5) << "a 0.5-s frame counts 0.25 s";
    for (int i = 0; i < 10; ++i)
        frame(0.1);
    EXPECT_EQ(fade(), 0.0f);
    EXPECT_EQ(currentGapDragState().hoverLayout.get(), nullptr);
    EXPECT_EQ(box->settings & BoxSettings::HoldsHoveredGap, 0u);
}

TEST_F(GapHighlight, APressShowsTheHighlightAtOnceAndADeadLayoutLeavesNothing) {
    box->startGapDrag({199, 10}, box->firstChild(), 0);
    EXPECT_EQ(fade(), 1.0f);
    frame(0.05);
    EXPECT_EQ(fade(), 1.0f);
    delete box;
    box = nullptr;
    const GapDragState& st = currentGapDragState();
    EXPECT_EQ(st.dragLayout.get(), nullptr);
    EXPECT_EQ(st.hoverLayout.get(), nullptr);
    EXPECT_EQ(st.hotFade, 0.0f);
    frame(0.05);
}

} // namespace
} // namespace qz::testing
