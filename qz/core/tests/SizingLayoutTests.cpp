// Size constraints (layout parameters, padding, skin margins, the cache and its dependency rule) and the
// layout pass (culling near the visible area, forced and transformed subtrees, levels handed up) with the
// gravity placement of children on resize, padding change and inflation.
#include "ToolkitFixture.h"
#include "qz/core/InflateContext.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "testsupport/AllocationHooks.h"

#include <functional>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Measures a fixed content size, records the available size it was asked for, counts its passes.
class Probe : public QZWidget {
    QZOBJECT(Probe, QZWidget)

public:
    PreferredSize getPreferredContentSize(uint32_t available) override {
        ++measures;
        lastAvailable = available;
        // Without fixed the base class measures, so a Probe can also act as a real parent whose
        // size comes from its children.
        if (!fixed) return QZWidget::getPreferredContentSize(available);
        PreferredSize r = content;
        // Works on a copy, so the dependency can be set per test without changing content.
        r.dependency = dependency;
        return r;
    }
    void onLayout(const LayoutArea& area, bool force, bool transformed) override {
        ++layouts;
        lastArea = area;
        lastForce = force;
        lastTransformed = transformed;
        // Runs inside the pass, after the arguments are stored, which lets a test invalidate
        // widgets while layout is under way.
        if (onLayoutHook) onLayoutHook();
    }
    SkinMargins getSkinMargins() const override { return margins; }

    bool fixed = false;
    // Minimum, preferred and maximum width, then the same three for height, then the dependency
    // bits.
    PreferredSize content{10, 20, 30, 40, 50, 60, 0};
    // Bit 1 says the result depends on the available height, bit 2 on the available width; the
    // cache test below shows which change forces a new measurement.
    uint32_t dependency = 0;
    int measures = 0;
    int layouts = 0;
    uint32_t lastAvailable = 0;
    LayoutArea lastArea{};
    bool lastForce = false;
    bool lastTransformed = false;
    SkinMargins margins{};
    std::function<void()> onLayoutHook;
};

class Sizing : public ToolkitFixture {
protected:
    // The tree is deleted before the toolkit is torn down. In tests that delete their own widgets
    // top stays null, and deleting null does nothing.
    void TearDown() override {
        delete top;
        ToolkitFixture::TearDown();
    }
    // Sets rect directly instead of through setRect, before the widget has a parent, so the
    // starting geometry is exactly what the test gives. Without a parent the widget stands alone
    // and the test has to delete it.
    Probe* add(QZWidget* parent, Rect rect) {
        auto* w = new Probe;
        w->rect = rect;
        if (parent) parent->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        return w;
    }
    Probe* top = nullptr;
};

// 30000 in both 16-bit halves, so width and height are equally large.
constexpr uint32_t kUnrestricted = 30000u | (30000u << 16);

TEST_F(Sizing, AnEmptyWidgetMeasuresNothingToUnbounded) {
    top = add(nullptr, {0, 0, 10, 10});
    // Minimum and preferred are 0 and the maximum is 10000 on both axes. The same 10000 shows up
    // again below as 10004 and 10006 once padding is added.
    EXPECT_EQ(top->getSizeConstraints(kUnrestricted), (PreferredSize{0, 0, 10000, 0, 0, 10000, 0}));
}

TEST_F(Sizing, LayoutParamsPaddingAndMarginsShapeTheConstraints) {
    struct Case {
        const char* name;
        float scale;
        LayoutParams lp;
        int16_t padding[4];
        SkinMargins margins;
        PreferredSize expected;
    };
    const int32_t u = kUnsetSize;
    // Layout parameters are scaled, measured content is not: 100 at 1.5 gives 150 while the height
    // stays 40, 50, 60. A set width already includes padding, so only the margins are added: 100 +
    // 1 + 1 = 102. An unset height gets both: 40 + 3 + 5 + 1 + 1 = 50. A preferred size below the
    // content's minimum pulls the minimum down, here from 40 to 5. When minimum and maximum
    // contradict each other, the minimum wins.
    const Case cases[] = {
        {"content only", 1.0f, {}, {0, 0, 0, 0}, {}, {10, 20, 30, 40, 50, 60, 0}},
        {"width 100 at 1.5",
         1.5f,
         {100, 100, 100, u, u, u},
         {0, 0, 0, 0},
         {},
         {150, 150, 150, 40, 50, 60, 0}},
        {"width 100 with padding and margins",
         1.0f,
         {100, 100, 100, u, u, u},
         {2, 3, 4, 5},
         {1, 1, 1, 1},
         {102, 102, 102, 50, 60, 70, 0}},
        {"preferred only", 1.0f, {u, 25, u, u, 5, u}, {0, 0, 0, 0}, {}, {10, 25, 30, 5, 5, 60, 0}},
        {"max below content", 1.0f, {u, u, 15, u, u, 45}, {0, 0, 0, 0}, {}, {10, 15, 15, 40, 45, 45, 0}},
        {"min above content", 1.0f, {35, u, u, 70, u, u}, {0, 0, 0, 0}, {}, {35, 35, 35, 70, 70, 70, 0}},
        {"min above max", 1.0f, {50, u, 20, u, u, u}, {0, 0, 0, 0}, {}, {50, 50, 50, 40, 50, 60, 0}},
        {"zero stays zero when scaled",
         2.0f,
         {0, u, u, u, u, u},
         {0, 0, 0, 0},
         {},
         {0, 20, 30, 40, 50, 60, 0}},
    };
    for (const Case& c : cases) {
        Probe* w = add(nullptr, {0, 0, 10, 10});
        w->fixed = true;
        w->scale = c.scale;
        w->margins = c.margins;
        for (int i = 0; i < 4; ++i)
            w->padding[i] = c.padding[i];
        // The call is asserted to return true, so cases that leave the parameters at their
        // defaults skip it.
        if (!(c.lp == LayoutParams{})) {
            ASSERT_TRUE(w->setLayoutParams(c.lp));
        }
        EXPECT_EQ(w->getSizeConstraints(kUnrestricted), c.expected) << c.name;
        delete w;
    }
}

TEST_F(Sizing, AvailableSizeIsClampedByTheLayoutParams) {
    struct Case {
        int32_t available, minimum, maximum, seen;
    };
    const int32_t u = kUnsetSize;
    // An available width of 100 with minimum 150 is raised to 150, and 300 with maximum 200 is cut
    // to 200. With no maximum, 30000 passes through unchanged.
    const Case cases[] = {{30000, u, 200, 200}, {30000, u, u, 30000}, {30000, 50, u, 30000},
                          {100, 150, u, 150},   {300, u, 200, 200},   {100, 50, 200, 100}};
    for (const Case& c : cases) {
        // The static helper and the size that really reaches the measurement are checked against
        // the same number, so the two cannot drift apart.
        EXPECT_EQ(QZWidget::clampAvailable(c.available, c.minimum, c.maximum), c.seen);
        Probe* w = add(nullptr, {0, 0, 10, 10});
        w->fixed = true;
        ASSERT_TRUE(w->setLayoutParams({c.minimum, u, c.maximum, u, u, u}));
        w->getSizeConstraints(packAvailable(c.available, 30000));
        EXPECT_EQ(availableWidth(w->lastAvailable), c.seen)
            << c.available << " " << c.minimum << " " << c.maximum;
        delete w;
    }
}

TEST_F(Sizing, CacheIsReusedByItsDependency) {
    struct Case {
        uint32_t dependency;
        int32_t w, h;
        bool reused;
    };
    // The first measurement is made at 100 x 100. Dependency 1 survives a change of width (50 x
    // 100) but not of height (100 x 50), 2 is the reverse, 3 needs both to match and 0 accepts any
    // size.
    const Case cases[] = {
        {0, 100, 100, true}, {0, 50, 50, true},   {1, 100, 50, false}, {1, 50, 100, true},
        {2, 100, 50, true},  {2, 50, 100, false}, {3, 100, 100, true}, {3, 100, 50, false},
    };
    for (const Case& c : cases) {
        Probe* w = add(nullptr, {0, 0, 10, 10});
        w->fixed = true;
        w->dependency = c.dependency;
        w->getSizeConstraints(packAvailable(100, 100));
        w->getSizeConstraints(packAvailable(c.w, c.h));
        EXPECT_EQ(w->measures, c.reused ? 1 : 2)
            << "dependency " << c.dependency << " at " << c.w << "x" << c.h;
        w->invalidate(1, false);
        w->getSizeConstraints(packAvailable(100, 100));
        // In the cases without reuse the third measurement is not caused by level 1: the cache now
        // holds the result for the second size, and 100 x 100 is asked for again.
        EXPECT_EQ(w->measures, c.reused ? 1 : 3) << "level 1 keeps the cache";
        w->invalidate(2, false);
        // The same size as in the call before, so a new measurement here can only come from the
        // level 2 invalidation.
        w->getSizeConstraints(packAvailable(100, 100));
        EXPECT_EQ(w->measures, c.reused ? 2 : 4) << "level 2 drops it";
        delete w;
    }
}

TEST_F(Sizing, AbsolutelyPositionedWidgetsTakeNoPlace) {
    top = add(nullptr, {0, 0, 10, 10});
    top->fixed = true;
    top->changeFlags3(WidgetFlags3::AbsolutelyPositioned, 0);
    // Even the maximum is 0, unlike the 10000 of an empty widget, so a parent gains nothing from
    // it. The zero measure count shows that the content is not asked at all.
    EXPECT_EQ(top->getSizeConstraints(kUnrestricted), (PreferredSize{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(top->measures, 0);
}

TEST_F(Sizing, ContentSizeOfChildrenPlacedByGravity) {
    struct Case {
        uint32_t gravity;
        PreferredSize expected;
    };
    // Children (10..30 x 40..60 each, dependencies 1 and 2) inside padding 1, 2, 3, 4.
    const Case cases[] = {
        {GravityBits::Default, {14, 24, 34, 46, 56, 66, 3}},
        {GravityBits::Left | GravityBits::Right, {14, 24, 10004, 46, 56, 66, 3}},
        {15, {14, 24, 10004, 46, 56, 10006, 3}},
    };
    // The larger child sets every value, and padding adds 1 + 3 = 4 across and 2 + 4 = 6 down: 10,
    // 20, 30 become 14, 24, 34. The children's dependencies combine as 1 | 2 = 3. If the parent's
    // own gravity holds both edges of an axis, its maximum there becomes 10000 plus padding.
    for (const Case& c : cases) {
        Probe* parent = add(nullptr, {0, 0, 100, 100});
        parent->setGravity(c.gravity);
        const int16_t pad[4] = {1, 2, 3, 4};
        for (int i = 0; i < 4; ++i)
            parent->padding[i] = pad[i];
        Probe* a = add(parent, {0, 0, 10, 10});
        Probe* b = add(parent, {0, 0, 10, 10});
        Probe* gone = add(parent, {0, 0, 10, 10});
        a->fixed = b->fixed = gone->fixed = true;
        a->dependency = 1;
        b->dependency = 2;
        b->content = {5, 15, 25, 35, 45, 55, 0};
        gone->content = {500, 500, 500, 500, 500, 500, 0};
        // This visibility takes the child out of the measurement; otherwise its 500s would show in
        // every expected value.
        gone->setVisibility(2);
        EXPECT_EQ(parent->getSizeConstraints(packAvailable(200, 100)), c.expected) << c.gravity;
        // Children are offered what is left inside the padding: 200 - 4 = 196 and 100 - 6 = 94.
        EXPECT_EQ(availableWidth(a->lastAvailable), 196);
        EXPECT_EQ(availableHeight(a->lastAvailable), 94);
        delete parent;
    }
}

TEST_F(Sizing, ScaleLayoutParamsKeepsUnsetAndZero) {
    const LayoutParams in{100, 0, -5555, 1, -1, 2000000000};
    EXPECT_EQ(QZWidget::scaleLayoutParams(in, 96), in);
    // 144 over 96 is a factor of 1.5: 100 gives 150, 1 gives 1.5 and rounds to 2, and 2000000000
    // would be 3000000000, so it stops at the largest 32-bit value instead of wrapping. -5555 and
    // -1 come back as they are.
    EXPECT_EQ(QZWidget::scaleLayoutParams(in, 144), (LayoutParams{150, 0, -5555, 2, -1, 2147483647}));
}

// --- The layout pass.

class Layout : public Sizing {
protected:
    // Starts every layout test with a 400 x 300 top that has already been through one pass, so its
    // own first layout does not mix with what the test causes.
    void SetUp() override {
        Sizing::SetUp();
        top = add(nullptr, {0, 0, 400, 300});
        top->layoutNow();
    }
};

TEST_F(Layout, VisitsOnlyChildrenNearTheVisibleArea) {
    struct Case {
        const char* name;
        Rect rect;
        bool visited;
    };
    // The visible area is grown by 96 px on each side before children are tested. To the right it
    // ends at 400 + 96 = 496, so x 450 is visited and 600 is not; below it ends at 396, and merely
    // touching that edge does not count. A child without width is visited wherever it lies, so an
    // unsized widget is not left out for good.
    const Case cases[] = {
        {"inside", {10, 10, 50, 50}, true},
        {"50 px right of the area", {450, 10, 50, 50}, true},
        {"200 px right of the area", {600, 10, 50, 50}, false},
        {"200 px above", {10, -250, 50, 50}, false},
        {"96 px below", {10, 396, 50, 50}, false}, // touching the grown edge only
        {"95 px below", {10, 395, 50, 50}, true},
        {"zero width far away", {5000, 10, 0, 50}, true},
    };
    for (const Case& c : cases) {
        Probe* child = add(top, c.rect);
        top->layoutNow();
        child->layouts = 0;
        child->invalidate(1, false);
        // Taken after the invalidation: a culled child must keep this level, so its pending layout
        // is still done once it comes near.
        const int32_t before = child->getLayoutLevel();
        top->layoutNow();
        EXPECT_EQ(child->layouts, c.visited ? 1 : 0) << c.name;
        EXPECT_EQ(child->getLayoutLevel(), c.visited ? 0 : before) << c.name;
        delete child;
    }
}

TEST_F(Layout, NeedsPaintForcesNearChildrenAndTransformsReachEverything) {
    Probe* nearChild = add(top, {10, 10, 50, 50});
    Probe* farChild = add(top, {2000, 10, 50, 50});
    Probe* turned = add(top, {3000, 3000, 50, 50});
    Probe* inside = add(turned, {0, 0, 10, 10});
    RenderTransform t;
    t.rotation = 30.0f;
    ASSERT_TRUE(turned->setRenderTransform(t));
    top->layoutNow();
    // Paint marks left from adding the widgets would force the next pass, so they are cleared to
    // get a real idle pass.
    top->clearPaintMarks();
    for (Probe* p : {nearChild, farChild, turned, inside})
        p->layouts = 0;
    top->layoutNow();
    EXPECT_EQ(nearChild->layouts + farChild->layouts, 0) << "nothing to do: nothing visited";
    EXPECT_EQ(turned->layouts, 0) << "a transform alone does not make work";
    // Only top is marked. The near child is visited because of that force, the far one is still
    // culled, and the turned one is reached although it lies at 3000, 3000, since its position
    // says little about where it is drawn.
    top->changeFlags(WidgetFlags::NeedsPaint, 0);
    top->layoutNow();
    EXPECT_EQ(nearChild->layouts, 1) << "a parent that needs paint forces its nearChild children";
    EXPECT_TRUE(nearChild->lastForce);
    EXPECT_EQ(farChild->layouts, 0);
    EXPECT_EQ(turned->layouts, 1) << "a transformed child is never culled by position";
    EXPECT_EQ(inside->layouts, 1) << "everything below a transform is visited";
    EXPECT_TRUE(inside->lastTransformed);
}

TEST_F(Layout, AreasAreClippedIntoChildCoordinates) {
    Probe* child = add(top, {350, 250, 100, 100});
    Probe* grandchild = add(child, {10, 20, 30, 30});
    grandchild->invalidate(1, false);
    top->layoutNow();
    // The child covers 350 to 450 and 250 to 350, of which only 50 x 50 lies within top's 400 x
    // 300. The area is given in the child's own coordinates, so it starts at 0, while rootX keeps
    // the offset from the root.
    EXPECT_EQ(child->lastArea.x, 0);
    EXPECT_EQ(child->lastArea.w, 50);
    EXPECT_EQ(child->lastArea.h, 50);
    EXPECT_EQ(child->lastArea.rootX, 350);
    // From 10, 20 the 30 x 30 grandchild just fits into its parent's visible 50 x 50, so nothing
    // is cut. Root offsets add up along the chain: 350 + 10 = 360 and 250 + 20 = 270.
    EXPECT_EQ(grandchild->lastArea.w, 30);
    EXPECT_EQ(grandchild->lastArea.h, 30);
    EXPECT_EQ(grandchild->lastArea.rootX, 360);
    EXPECT_EQ(grandchild->lastArea.rootY, 270);
}

TEST_F(Layout, LevelRaisedDuringThePassIsHandedUp) {
    Probe* parent = add(top, {0, 0, 100, 100});
    Probe* child = add(parent, {0, 0, 10, 10});
    top->layoutNow();
    // The level is raised from the parent's onLayout, before the child is visited, so the child's
    // own visit still clears it in this pass. What remains is the level handed to the parent,
    // which the next pass has to deal with.
    parent->onLayoutHook = [&] { child->invalidate(3, false); };
    parent->invalidate(1, false);
    top->layoutNow();
    EXPECT_EQ(child->getLayoutLevel(), 0) << "the child's pass ran after its parent's onLayout";
    EXPECT_EQ(parent->getLayoutLevel(), 3) << "the parent that invalidated ends with level 3";
    EXPECT_EQ(top->getLayoutLevel(), 3) << "and hands it up";

    // Without its hook the parent settles in one pass, so the second half starts from level 0
    // throughout.
    parent->onLayoutHook = nullptr;
    top->layoutNow();
    ASSERT_EQ(top->getLayoutLevel(), 0);
    // Here the child raises its own level during its own visit. Nothing visits it again in this
    // pass, so the level stays on the child and on each ancestor up to top.
    child->onLayoutHook = [&] { child->invalidate(3, false); };
    child->invalidate(1, false);
    top->layoutNow();
    EXPECT_EQ(child->getLayoutLevel(), 3);
    EXPECT_EQ(parent->getLayoutLevel(), 3);
    EXPECT_EQ(top->getLayoutLevel(), 3);
}

using LayoutFrames = ToolkitFixture;

TEST_F(LayoutFrames, AChildInvalidatedDuringThePassAsksForAnotherFrame) {
    auto* child = new Probe;
    child->rect = {0, 0, 10, 10};
    mainRoot()->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    // Settles before the hook is set, so the first layouts do not use up its three requests.
    settle();
    int remaining = 3;
    child->onLayoutHook = [&] {
        if (remaining-- > 0) child->invalidate(3, false);
    };
    const int before = child->layouts;
    child->invalidate(1, false);
    EXPECT_EQ(toolkit->frameTick(), 0) << "the root keeps a level: no wait";
    EXPECT_EQ(child->layouts, before + 1);
    settle(8);
    // Three passes each ask for another one and the fourth does not: 1 from the tick above and 3
    // more, which makes 4.
    EXPECT_EQ(child->layouts, before + 4) << "one more pass per frame until the child stops asking";
    EXPECT_NE(toolkit->frameTick(), 0);
}

TEST_F(Layout, ResizeMovesChildrenByGravity) {
    struct Case {
        uint32_t gravity;
        Rect expected;
    };
    const Case cases[] = {
        {GravityBits::Default, {10, 20, 30, 40}},
        {GravityBits::Right | GravityBits::Top, {20, 20, 30, 40}},
        {GravityBits::Left | GravityBits::Right, {10, 20, 40, 40}},
        {GravityBits::Bottom, {10, 25, 30, 40}},
        {15, {10, 20, 40, 45}},
        {0, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        Probe* parent = add(top, {0, 0, 100, 100});
        Probe* child = add(parent, {10, 20, 30, 40});
        child->setGravity(c.gravity);
        // The parent grows by 10 across and 5 down. Right alone moves x by 10, Left with Right
        // adds 10 to the width, and Bottom alone moves y by 5. No gravity bits, like the default,
        // leave the child where it is.
        parent->setRect({0, 0, 110, 105});
        EXPECT_EQ(child->getRect(), c.expected) << c.gravity;
        delete parent;
    }
}

TEST_F(Layout, PaddingChangesShiftChildrenByGravity) {
    struct Case {
        uint32_t gravity;
        Rect expected;
    };
    // The padding rect moves by (2, 3) and shrinks by (5, 7).
    const Case cases[] = {
        {GravityBits::Default, {12, 23, 30, 40}},
        {GravityBits::Right, {7, 20, 30, 40}},
        {15, {12, 23, 25, 33}},
        {GravityBits::Bottom | GravityBits::Left, {12, 16, 30, 40}},
        {0, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        Probe* parent = add(top, {0, 0, 100, 100});
        Probe* child = add(parent, {10, 20, 30, 40});
        child->setGravity(c.gravity);
        // The padding rect before the change; the method compares it with the current one, so the
        // padding fields must be set before the call.
        const Rect old{0, 0, 100, 100};
        parent->padding[0] = 2;
        parent->padding[1] = 3;
        parent->padding[2] = 3;
        parent->padding[3] = 4;
        // The rect becomes {2, 3, 95, 93}. Its right edge goes from 100 to 97, so a child held at
        // the right moves from 10 to 7, and the bottom edge from 100 to 96 moves y from 20 to 16.
        // Gravity 15 follows both edges: it shifts by (2, 3) and shrinks from 30 x 40 to 25 x 33.
        // An axis without gravity bits is not touched.
        parent->onPaddingRectChanged(old);
        EXPECT_EQ(child->getRect(), c.expected) << c.gravity;
        // Passing the current padding rect as the old one gives no difference, so a repeated
        // notification must not shift the child a second time.
        parent->onPaddingRectChanged({2, 3, 95, 93});
        EXPECT_EQ(child->getRect(), c.expected) << "unchanged padding rect moves nothing";
        delete parent;
    }
}

TEST_F(Layout, InflatedChildrenArePlacedByGravity) {
    struct Case {
        uint32_t gravity;
        SkinMargins margins;
        Rect expected;
    };
    // Padding rect (5, 5, 190, 90); the child prefers 20 x 50.
    const Case cases[] = {
        {15, {}, {5, 5, 190, 90}},
        {GravityBits::Right, {}, {175, 5, 20, 50}},
        {GravityBits::Left | GravityBits::Right, {}, {5, 5, 190, 50}},
        {GravityBits::Bottom | GravityBits::Left, {}, {5, 45, 20, 50}},
        {15, {1, 2, 3, 4}, {6, 7, 186, 84}},
    };
    for (const Case& c : cases) {
        Probe* parent = add(top, {0, 0, 200, 100});
        for (int16_t& p : parent->padding)
            p = 5;
        // The child starts without position or size, so everything in the expected rectangle comes
        // from the placement.
        Probe* child = add(parent, {0, 0, 0, 0});
        child->fixed = true;
        child->margins = c.margins;
        child->setGravity(c.gravity);
        InflateContext context;
        // Held at one edge, the child keeps its preferred size: x is 195 - 20 = 175 at the right,
        // y is 95 - 50 = 45 at the bottom. Held at both edges it fills the padding rect. Skin
        // margins are taken off that space: x 5 + 1, y 5 + 2, width 190 - 1 - 3 = 186 and height
        // 90 - 2 - 4 = 84.
        parent->onChildInflated(child, context);
        EXPECT_EQ(child->getRect(), c.expected) << c.gravity;
        delete parent;
    }
}

TEST_F(Layout, CacheHitsAndAnIdlePassStayOffTheHeap) {
    for (int i = 0; i < 50; ++i) {
        Probe* row = add(top, {0, i * 10, 400, 10});
        row->fixed = true;
        add(row, {0, 0, 10, 10})->fixed = true;
    }
    // One measurement and one pass before counting fill the caches and clear pending levels, so
    // that work stays out of the count.
    top->getSizeConstraints(kUnrestricted);
    top->layoutNow();
    top->clearPaintMarks();
    const int measuresBefore = top->measures;
    qz::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 10; ++i) {
        top->getSizeConstraints(kUnrestricted);
        top->layoutNow();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(top->measures, measuresBefore) << "every call was a cache hit";
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// The pass over a 10-ary tree four levels deep (11,111 widgets) with one changed leaf visits only the
// leaf's chain of ancestors; a forced pass visits everything.
TEST_F(Sizing, OneChangedLeafVisitsItsAncestorsOnly) {
    // 10000 divides evenly by ten four times, down to leaves 1 px wide. None gets width 0, and all
    // lie inside the visible area, so culling cannot change the counts.
    top = add(nullptr, {0, 0, 10000, 1000});
    std::vector<Probe*> all{top};
    std::vector<Probe*> level{top};
    for (int depth = 1; depth <= 4; ++depth) {
        std::vector<Probe*> next;
        for (Probe* parent : level) {
            const int32_t w = parent->getRect().w / 10;
            for (int i = 0; i < 10; ++i)
                next.push_back(add(parent, {i * w, 0, w, 1000}));
        }
        all.insert(all.end(), next.begin(), next.end());
        level.swap(next);
    }
    // 1 + 10 + 100 + 1000 + 10000. After the loop, level holds the 10000 leaves, so an index into
    // it always picks a leaf.
    ASSERT_EQ(all.size(), 11111u);
    top->layoutNow();
    top->clearPaintMarks();
    // Adds up the visits and sets each counter back to 0 in the same step, so every call reports
    // only what happened since the one before.
    auto total = [&] {
        int sum = 0;
        for (Probe* p : all)
            sum += std::exchange(p->layouts, 0);
        return sum;
    };
    // Throws away the visits of the first pass.
    total();
    level[4321]->invalidate(1, false);
    top->layoutNow();
    EXPECT_EQ(total(), 5) << "the leaf and its four ancestors";
    top->layoutNow();
    EXPECT_EQ(total(), 1) << "an idle pass visits the root only";
    top->changeFlags(WidgetFlags::NeedsPaint, 0);
    top->layoutNow();
    // The paint mark is on the root alone, yet the force is passed down through every level.
    EXPECT_EQ(total(), 11111);
}

} // namespace
} // namespace qz::testing
