// Native windows and placement: window units against root pixels, screen conversions, the widget under a
// point across viewports, rectangles in root coordinates, the padding rectangle, placement by gravity
// and hit areas grown by a styled border.
#include "ToolkitFixture.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/Viewport.h"
#include "qz/platform/testing/NullViewports.h"

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;
using Rect = jx::RectT<int32_t>;

// Points are scaled by root width over window width and rounded half away from zero: at 150 to
// 100, (3, 1) becomes (4.5, 1.5) and so (5, 2), and back (2, 0.67) and so (2, 1). The height ratio
// is ignored. An unset window size or a zero root width leaves the point as it is, and results
// beyond 32 bits stop at the limits.
TEST(ViewportUnits, WindowToRootAndBack) {
    struct Case {
        const char* name;
        int32_t width, height, windowWidth, windowHeight;
        Point p;
        Point toRoot;
        Point toWindow;
    };
    const Case cases[] = {
        {"equal sizes", 300, 200, 300, 200, {7, -9}, {7, -9}, {7, -9}},
        {"twice as many pixels", 200, 100, 100, 50, {3, -5}, {6, -10}, {2, -3}},
        {"one and a half", 150, 90, 100, 60, {3, 1}, {5, 2}, {2, 1}},
        {"the width ratio serves both axes", 100, 400, 100, 100, {3, 5}, {3, 5}, {3, 5}},
        {"window size unset", 200, 100, kUnsetPosition, kUnsetPosition, {3, 5}, {3, 5}, {3, 5}},
        {"root width zero", 0, 100, 100, 50, {3, 5}, {3, 5}, {3, 5}},
        {"saturates", 400, 100, 1, 1, {2000000000, -2000000000}, {INT32_MAX, INT32_MIN}, {5000000, -5000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport v;
        v.width = c.width;
        v.height = c.height;
        v.logicalWidth = c.windowWidth;
        v.logicalHeight = c.windowHeight;
        EXPECT_EQ(v.windowToRoot(c.p), c.toRoot);
        EXPECT_EQ(v.rootToWindow(c.p), c.toWindow);
    }
}

// A backend viewport interface that only answers which viewport covers a screen point.
class CoveringViewports : public qz::testing::NullViewports {
public:
    // Gives the prepared answer for whatever point comes in and keeps that point, so a test can
    // check which screen position was asked about. A null answer means that no viewport covers it.
    Viewport* findViewportAt(UIContext*, int32_t x, int32_t y) override {
        asked = {x, y};
        return answer;
    }

    Viewport* answer = nullptr;
    Point asked{-1, -1};
};

// The main viewport at screen (100, 50) showing its root 1:1, and a second one at (400, 300) whose root
// has twice the pixels of its window. Each root holds one child.
class NativeWindows : public ToolkitFixture {
protected:
    // The second viewport has a root of 400 x 200 pixels and a window of 200 x 100 units, so one
    // window unit is two root pixels. Both roots have one child at an offset, which makes a
    // forgotten step show up in the numbers.
    void SetUp() override {
        ToolkitFixture::SetUp();
        main = ui->viewports.getMainViewport();
        ASSERT_NE(main, nullptr);
        main->x = 100;
        main->y = 50;
        inMain = new QZWidget;
        inMain->rect = {10, 20, 100, 100};
        main->root->insertChildRelative(inMain, ChildRelation::Before, nullptr, 0);

        second = ui->viewports.allocateViewport(400, 200);
        ASSERT_NE(second, nullptr);
        second->x = 400;
        second->y = 300;
        second->logicalWidth = 200;
        second->logicalHeight = 100;
        inSecond = new QZWidget;
        inSecond->rect = {40, 60, 100, 100};
        second->root->insertChildRelative(inSecond, ChildRelation::Before, nullptr, 0);
    }
    void TearDown() override {
        // The interface points at a member of this fixture, so it is detached before the base
        // class tears the toolkit down.
        ui->viewportInterface = nullptr;
        ToolkitFixture::TearDown();
    }
    // Native windows count as present as soon as an interface is set; the tests that don't call
    // this see plain root coordinates.
    void useNativeWindows() { ui->viewportInterface = &windows; }

    CoveringViewports windows;
    Viewport* main = nullptr;
    Viewport* second = nullptr;
    QZWidget* inMain = nullptr;
    QZWidget* inSecond = nullptr;
};

TEST_F(NativeWindows, ScreenConversionsAddTheWindowStepsOnlyWithNativeWindows) {
    EXPECT_EQ(inMain->getViewport(), main);
    EXPECT_EQ(inSecond->getViewport(), second);
    EXPECT_EQ(inSecond->convertToScreen({2, 3}), (Point{42, 63}))
        << "root coordinates without native windows";
    EXPECT_EQ(inSecond->convertFromScreen({42, 63}), (Point{2, 3}));

    useNativeWindows();
    // (2, 3) is (42, 63) in the root, (21, 32) in window units (31.5 rounds away from zero).
    EXPECT_EQ(inSecond->convertToScreen({2, 3}), (Point{421, 332}));
    // The way back does not restore y: 332 less 300 is 32 window units, or 64 root pixels, which
    // is 4 in the widget whose top is at 60. The odd pixel was lost when 31.5 was rounded to 32.
    EXPECT_EQ(inSecond->convertFromScreen({421, 332}), (Point{2, 4}));
    // The main window is 1:1, so only offsets add up: 2 + 10 + 100 is 112 and 3 + 20 + 50 is 73,
    // and the way back is exact.
    EXPECT_EQ(inMain->convertToScreen({2, 3}), (Point{112, 73}));
    EXPECT_EQ(inMain->convertFromScreen({112, 73}), (Point{2, 3}));
    auto* loose = new QZWidget;
    loose->rect = {5, 5, 10, 10};
    EXPECT_EQ(loose->getViewport(), nullptr);
    // The widget is its own root here, so its position (5, 5) is not added either.
    EXPECT_EQ(loose->convertToScreen({1, 1}), (Point{1, 1})) << "a tree without viewport stays in its root";
    delete loose;
}

TEST_F(NativeWindows, ConvertToWidgetCrossesWindowsButNotWithinOne) {
    useNativeWindows();
    // inMain (5, 5) → main root (15, 25) → screen (115, 75) → second window (-285, -225) → its root
    // (-570, -450) → inSecond (-610, -510).
    EXPECT_EQ(QZWidget::convertToWidget(inMain, {5, 5}, inSecond), (Point{-610, -510}));
    EXPECT_EQ(QZWidget::convertToWidget(inSecond, {-610, -510}, inMain), (Point{5, 5}));
    // Within the scaled window points keep every pixel.
    auto* sibling = new QZWidget;
    sibling->rect = {7, 8, 10, 10};
    second->root->insertChildRelative(sibling, ChildRelation::Before, nullptr, 0);
    // The offset between the two is (40 - 7, 60 - 8), so x goes to x + 33 and 1 to 53. A detour
    // through window units would halve the values and merge neighbouring odd and even pixels.
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(QZWidget::convertToWidget(inSecond, {x, 1}, sibling), (Point{x + 33, 53}));
}

// The point is looked up in the window that covers it on screen, or in the widget's own tree if
// there is none. If another window covers it but has no widget there, the answer is null, with no
// way back to the own tree. Excluding the widget that was hit also gives null, not the root behind
// it.
TEST_F(NativeWindows, WidgetUnderPointLooksIntoTheCoveringWindow) {
    auto* overlap = new QZWidget; // a later sibling of inMain over its left half
    overlap->rect = {10, 20, 50, 100};
    main->root->insertChildRelative(overlap, ChildRelation::Before, nullptr, 0);
    const Point p{60, 10}; // in inMain: (70, 30) in the main root, inMain's own area only
    struct Case {
        const char* name;
        bool native;
        Viewport* covering;
        const QZWidget* excluded;
        QZWidget* expected;
    };
    const Case cases[] = {
        {"no native windows", false, nullptr, nullptr, inMain},
        {"nothing covers the point", true, nullptr, nullptr, inMain},
        {"the own window covers it", true, main, nullptr, inMain},
        // Screen (170, 80) is (-230, -220) in the second window: nothing of its root is there.
        {"another window covers it", true, second, nullptr, nullptr},
        {"excluded", false, nullptr, inMain, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The interface is switched for each case, since its presence alone decides whether
        // windows are considered at all.
        ui->viewportInterface = c.native ? &windows : nullptr;
        windows.answer = c.covering;
        EXPECT_EQ(inMain->findWidgetUnderPoint(p, c.excluded), c.expected);
    }
    // A window placed over the point: screen (170, 80) is (20, 30) window units, (40, 60) root pixels,
    // which is inSecond's top-left corner.
    second->x = 150;
    second->y = 50;
    ui->viewportInterface = &windows;
    windows.answer = second;
    EXPECT_EQ(inMain->findWidgetUnderPoint(p, nullptr), inSecond);
    // The point (60, 10) in inMain is (70, 30) in the root, and the window position (100, 50)
    // makes it (170, 80) on screen.
    EXPECT_EQ(windows.asked, (Point{170, 80}));
    // Both siblings start at (10, 20), so the same local point means the same root point, although
    // it lies outside overlap itself.
    EXPECT_EQ(overlap->findWidgetUnderPoint(p, nullptr), inSecond) << "the same root point from a sibling";
}

// The padding entries are left, top, right and bottom: the 100 x 100 widget keeps 100 - 3 - 5 = 92
// by 100 - 4 - 6 = 90. In root coordinates only the position changes, by the widget's offset (10,
// 20).
TEST_F(NativeWindows, RectanglesInRootCoordinatesKeepTheirSize) {
    inMain->padding[0] = 3;
    inMain->padding[1] = 4;
    inMain->padding[2] = 5;
    inMain->padding[3] = 6;
    EXPECT_EQ(inMain->getPaddingRect(), (Rect{3, 4, 92, 90}));
    EXPECT_EQ(inMain->getPaddingRectInRoot(), (Rect{13, 24, 92, 90}));
    EXPECT_EQ(inMain->convertRectToRoot({0, 0, 7, 9}), (Rect{10, 20, 7, 9}));
    // Through a transform that doubles the widget about its centre only the centre moves.
    RenderTransform doubled;
    doubled.scale = 2.0f;
    doubled.relativeCenter = {0.5f, 0.5f};
    ASSERT_TRUE(inMain->setRenderTransform(doubled));
    // Centre (3, 4) maps to (-44, -42) about (50, 50), then to (-34, -22) in the root.
    EXPECT_EQ(inMain->convertRectToRoot({0, 0, 7, 9}), (Rect{-37, -26, 7, 9}));
    EXPECT_EQ(main->root->getPaddingRectInRoot(), main->root->getPaddingRect()) << "a root converts nothing";
}

// Gravity 1, 2, 4 and 8 stand for left, right, top and bottom, and they decide what the margins
// mean. Held on one side, both values of an axis count from that side: for the right one 50 and 10
// give x 200 - 50 = 150 and width 50 - 10 = 40. Held on both sides they are distances from each
// edge: 10 and 30 give width 200 - 10 - 30 = 160.
TEST(WidgetPlacement, MarginsByGravity) {
    struct Case {
        const char* name;
        uint32_t gravity;
        int32_t margins[4];
        Rect expected;
    };
    const Case cases[] = {
        {"left and top", 1 | 4, {10, 20, 60, 80}, {10, 20, 50, 60}},
        {"none reads like left and top", 0, {10, 20, 60, 80}, {10, 20, 50, 60}},
        {"stretched", 1 | 2 | 4 | 8, {10, 20, 30, 40}, {10, 20, 160, 40}},
        {"right and bottom", 2 | 8, {50, 30, 10, 5}, {150, 70, 40, 25}},
        {"right, stretched vertically", 2 | 4 | 8, {50, 20, 10, 40}, {150, 20, 40, 40}},
    };
    QZWidget parent;
    parent.rect = {0, 0, 200, 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* child = new QZWidget;
        parent.insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        // The first argument holds the bits to set and the second those to clear, so the whole
        // gravity field is replaced.
        child->changeFlags2(c.gravity << WidgetFlags2::GravityShift, WidgetFlags2::GravityMask);
        child->setMarginsByGravity(c.margins);
        EXPECT_EQ(child->rect, c.expected);
        delete child;
    }
    // Without a parent the widget's own size stands for the parent's.
    QZWidget loose;
    loose.rect = {0, 0, 80, 40};
    loose.changeFlags2(15u << WidgetFlags2::GravityShift, WidgetFlags2::GravityMask);
    const int32_t margins[4] = {5, 5, 5, 5};
    loose.setMarginsByGravity(margins);
    // Gravity 15 stretches on both axes, so the own 80 x 40 shrinks by 5 on each side to 70 x 30.
    EXPECT_EQ(loose.rect, (Rect{5, 5, 70, 30}));
}

// A widget with a different border width on each side, in the order left, top, right, bottom, so
// that a mixed-up side shows in the hit test.
class BorderedWidget : public QZWidget {
public:
    SkinMargins getBorderWidths() const override { return border; }
    SkinMargins border{2, 3, 4, 5};
};

// For the 20 x 10 widget with borders 2, 3, 4 and 5 the hit area reaches from -2 up to but not
// including 24 across, and from -3 up to but not including 15 down. Points just inside and just
// outside these limits are checked.
TEST(WidgetPlacement, AStyledBorderGrowsTheHitArea) {
    struct Case {
        Point p;
        int32_t withBorder;
        int32_t without;
    };
    constexpr int32_t H = HitCode::WidgetAndChildren;
    constexpr int32_t M = HitCode::Miss;
    const Case cases[] = {
        {{-2, 0}, H, M}, {{-3, 0}, M, M}, {{0, -3}, H, M}, {{0, -4}, M, M}, {{23, 9}, H, M},
        {{24, 0}, M, M}, {{0, 14}, H, M}, {{0, 15}, M, M}, {{19, 9}, H, H}, {{0, 0}, H, H},
    };
    BorderedWidget w;
    w.rect = {0, 0, 20, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        // With the flag off the border must not count, even though getBorderWidths still reports
        // the same widths.
        w.changeFlags3(0, WidgetFlags3::HasBorder);
        EXPECT_EQ(w.hitTest(c.p, false), c.without);
        w.changeFlags3(WidgetFlags3::HasBorder, 0);
        EXPECT_EQ(w.hitTest(c.p, false), c.withBorder);
    }
    // findChildAt finds a child on its border, outside its rectangle.
    QZWidget parent;
    parent.rect = {0, 0, 100, 100};
    auto* child = new BorderedWidget;
    child->rect = {30, 30, 20, 10};
    child->changeFlags3(WidgetFlags3::HasBorder, 0);
    parent.insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    // The child starts at x 30 and its left border is 2 wide, so 28 is the first column that hits.
    EXPECT_EQ(parent.findChildAt({28, 30}, false, nullptr), child);
    EXPECT_EQ(parent.findChildAt({27, 30}, false, nullptr), nullptr);
}

class PaddingWidget : public QZWidget {
public:
    // Records the call and passes it on to the base method, so the widget's normal handling of the
    // change still takes place.
    void onPaddingRectChanged(const Rect& old) override {
        ++changes;
        oldRect = old;
        QZWidget::onPaddingRectChanged(old);
    }
    int changes = 0;
    Rect oldRect{};
};

// root > parent > widget (with a child kept at the left and top of its padding).
class Padding : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        root = new QZWidget;
        parent = new QZWidget;
        widget = new PaddingWidget;
        child = new QZWidget;
        root->insertChildRelative(parent, ChildRelation::Before, nullptr, 0);
        parent->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        widget->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        widget->rect = {0, 0, 100, 50};
        child->rect = {0, 0, 10, 10};
        // Inserting and sizing may have left paint and layout marks. They are cleared, so the
        // marks a test finds later come from setPadding.
        for (QZWidget* w : {root, parent, static_cast<QZWidget*>(widget), child}) {
            w->changeFlags(0, WidgetFlags::PaintMarks);
            w->changeFlags2(0, WidgetFlags2::LayoutLevelMask);
        }
    }
    void TearDown() override {
        // Deleting the root takes the whole chain below it along, and this happens while the
        // toolkit still exists.
        delete root;
        ToolkitFixture::TearDown();
    }
    QZWidget* root = nullptr;
    QZWidget* parent = nullptr;
    PaddingWidget* widget = nullptr;
    QZWidget* child = nullptr;
};

TEST_F(Padding, AChangeMovesChildrenAndLaysOutUpToTheFirstBarrier) {
    widget->setPadding(4, 6, 8, 10);
    EXPECT_TRUE(widget->getFlags2() & WidgetFlags2::CustomPadding);
    EXPECT_EQ(widget->changes, 1);
    EXPECT_EQ(widget->oldRect, (Rect{0, 0, 100, 50}));
    // The 100 x 50 widget loses 4 + 8 across and 6 + 10 down, which leaves 88 x 34 at (4, 6).
    EXPECT_EQ(widget->getPaddingRect(), (Rect{4, 6, 88, 34}));
    EXPECT_EQ(child->rect, (Rect{4, 6, 10, 10})) << "the child follows the padding by its gravity";
    EXPECT_TRUE(widget->getFlags() & WidgetFlags::NeedsPaint);
    for (QZWidget* w : {root, parent, static_cast<QZWidget*>(widget)})
        EXPECT_EQ(w->getLayoutLevel(), 3);
    EXPECT_TRUE(root->getFlags() & WidgetFlags::DescendantNeedsPaint);

    // The same padding again changes nothing but the flag.
    widget->changeFlags(0, WidgetFlags::NeedsPaint);
    // Clearing the flag by hand shows that setPadding sets it even for equal values, while the
    // callback count and the paint mark stay as they were.
    widget->changeFlags2(0, WidgetFlags2::CustomPadding);
    widget->setPadding(4, 6, 8, 10);
    EXPECT_TRUE(widget->getFlags2() & WidgetFlags2::CustomPadding);
    EXPECT_EQ(widget->changes, 1);
    EXPECT_FALSE(widget->getFlags() & WidgetFlags::NeedsPaint);
}

// The widget itself gets level 3 in each case. A gone widget or a barrier on the widget keeps the
// parent at 0; a barrier on the parent still lets the parent be marked, but not the root above it.
TEST_F(Padding, TheWalkUpStops) {
    struct Case {
        const char* name;
        bool gone;
        bool ownBarrier;
        bool parentBarrier;
        int32_t parentLevel;
        int32_t rootLevel;
    };
    const Case cases[] = {
        {"gone widget", true, false, false, 0, 0},
        {"own pass barrier", false, true, false, 0, 0},
        {"barrier on the parent", false, false, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh tree without marks, so the fixture is rebuilt by hand. Tearing
        // down first keeps the calls paired with the ones the test framework makes around the
        // test.
        TearDown();
        SetUp();
        // Visibility 2 is gone; the bits are written directly into the flags rather than through
        // setVisibility.
        if (c.gone) widget->changeFlags(2u << WidgetFlags::VisibilityShift, 0);
        if (c.ownBarrier) widget->changeFlags2(WidgetFlags2::PassBarrier, 0);
        if (c.parentBarrier) parent->changeFlags2(WidgetFlags2::PassBarrier, 0);
        widget->setPadding(1, 1, 1, 1);
        EXPECT_EQ(widget->getLayoutLevel(), 3);
        EXPECT_EQ(parent->getLayoutLevel(), c.parentLevel);
        EXPECT_EQ(root->getLayoutLevel(), c.rootLevel);
    }
}

// The padding is stored in 16 bits. 40000 lies above 32767 and has to stop there instead of
// wrapping round to a negative value.
TEST_F(Padding, ValuesBeyondSixteenBitsSaturate) {
    widget->setPadding(40000, -40000, 0, 0);
    EXPECT_EQ(widget->padding[0], INT16_MAX);
    EXPECT_EQ(widget->padding[1], INT16_MIN);
}

class ActivatingWidget : public QZBaseActivatingWidget {
public:
    explicit ActivatingWidget(bool accepts) : accepts(accepts) {}
    bool acceptsActivation() const override { return accepts; }
    bool accepts;
};

// With false the search takes the nearest activating widget, starting at the widget itself; with
// true it passes over those that don't accept activation. From the leaf that gives the panel first
// and the window second. Without a match the answer is null.
TEST(WidgetPlacement, ActivatingAncestor) {
    auto* window = new ActivatingWidget(true);
    auto* panel = new ActivatingWidget(false);
    auto* leaf = new QZWidget;
    window->insertChildRelative(panel, ChildRelation::Before, nullptr, 0);
    panel->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(leaf->findActivatingAncestor(false), panel);
    EXPECT_EQ(leaf->findActivatingAncestor(true), window);
    EXPECT_EQ(panel->findActivatingAncestor(false), panel) << "the widget itself counts";
    EXPECT_EQ(window->findActivatingAncestor(true), window);
    QZWidget plain;
    EXPECT_EQ(plain.findActivatingAncestor(false), nullptr);
    // Deletes the panel and the leaf as well, since the window holds them as its children.
    delete window;
}

} // namespace
} // namespace qz::testing
