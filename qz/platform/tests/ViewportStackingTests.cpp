// The stacking order of a UI context's viewports: raising keeps TopMost viewports above the rest and the
// most recently raised on top, and a press inside a viewport's root raises it.
#include "BackendTestSupport.h"

#include "qz/core/QZWidget.h"

#include <functional>

namespace qz::testing {
namespace {

// Checks how the viewports of one UI context are stacked and how that order decides which of them
// the pointer reaches. The fixture adds three viewports beside the main one, and order() turns the
// context's handle list into small indexes that the tests compare after a raise, whether it comes
// from a direct call or from a queued mouse press. The last test goes the other way, from a screen
// point to the viewport that should take input there. Stacking and flags carry over between the
// steps of a test, so their sequence matters.
class StackingFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        for (Viewport*& viewport : others) {
            viewport = ui->viewports.allocateViewport(100, 80);
            // A fatal failure in SetUp keeps the test body from running, so order() and the tests
            // use all three pointers without checking them.
            ASSERT_NE(viewport, nullptr);
        }
        // Drops whatever the set-up left queued, so a later drainInput() handles just the events
        // the test added.
        toolkit->inputQueue.clear();
    }
    // The stacking order, bottom first, as indexes: 0 the main viewport, 1.. the others.
    std::vector<int> order() {
        std::vector<int> names;
        // A handle that is neither main's nor one of the three is left out of the result without
        // an error.
        for (uint16_t handle : ui->viewports.siblingOrder(main)) {
            if (handle == main->handle) names.push_back(0);
            for (int i = 0; i < 3; ++i) {
                if (others[i]->handle == handle) names.push_back(i + 1);
            }
        }
        return names;
    }
    Viewport* others[3] = {};
};

TEST_F(StackingFixture, RaisedViewportGoesOnTopButBelowTopMostOnes) {
    // Set straight on the flags, with no restacking; the first step then raises this viewport
    // before any other.
    others[2]->flags |= ViewportFlags::TopMost;
    struct Step {
        int raised; // 0 main, 1.. the others
        std::vector<int> order;
    };
    const Step steps[] = {
        {3, {0, 1, 2, 3}}, {1, {0, 2, 1, 3}},                    // below the TopMost one
        {0, {2, 1, 0, 3}}, {2, {1, 0, 2, 3}}, {3, {1, 0, 2, 3}}, // TopMost raised again stays on top
    };
    for (const Step& step : steps) {
        // Each step starts from the order the last one left: from {0, 2, 1, 3}, raising main gives
        // {2, 1, 0, 3}, above 2 and 1 but still under the TopMost 3.
        ui->viewports.raiseViewport(step.raised == 0 ? main : others[step.raised - 1]);
        EXPECT_EQ(order(), step.order) << "raised " << step.raised;
    }
}

TEST_F(StackingFixture, PressInsideTheRootRaisesItsViewport) {
    struct Case {
        const char* name;
        jx::Vec2T<int32_t> at;
        bool captured;
        bool raised;
    };
    const Case cases[] = {
        {"inside", {10, 10}, false, true},
        {"last pixel", {99, 79}, false, true},
        {"right of the root", {100, 10}, false, false},
        {"above the root", {10, -1}, false, false},
        {"while a widget holds the capture", {10, 10}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts main back in front, since a case that raised others[0] would otherwise make the
        // next one look raised too.
        ui->viewports.raiseViewport(main);
        ASSERT_EQ(order().back(), 0);
        // The capture belongs to main's root while the press lies inside others[0]'s root.
        if (c.captured) ui->captured = main->root;
        toolkit->addMouseButton(others[0], c.at, 3, true, 0);
        toolkit->addMouseButton(others[0], c.at, 3, false, 0);
        toolkit->drainInput();
        ui->captured = nullptr;
        EXPECT_EQ(order().back() == 1, c.raised);
    }
}

TEST_F(StackingFixture, ScreenPointFindsTheFrontMostViewportTakingInput) {
    // main: desktop (0, 0), 400 × 300. others[0] at (50, 50) and others[1] at (100, 100), overlapping;
    // others[2] at (500, 0) shows its 100 × 80 root pixels in a 50 × 40 window.
    const struct Place {
        int32_t x, y, logicalWidth, logicalHeight;
    } places[] = {{50, 50, 100, 80}, {100, 100, 100, 80}, {500, 0, 50, 40}};
    // The counting renderer lacks the backend's required feature, so the context holds no interface.
    ui->viewportInterface = backend.get();
    main->x = main->y = 0;
    main->logicalWidth = main->width = 400;
    main->logicalHeight = main->height = 300;
    main->root->setRect({0, 0, 400, 300});
    for (int i = 0; i < 3; ++i) {
        others[i]->x = places[i].x;
        others[i]->y = places[i].y;
        others[i]->logicalWidth = places[i].logicalWidth;
        others[i]->logicalHeight = places[i].logicalHeight;
    }
    auto found = [&](int32_t x, int32_t y) {
        const Viewport* v = ui->viewports.findViewportAtScreenPoint(x, y);
        if (v == main) return 0;
        for (int i = 0; i < 3; ++i)
            if (v == others[i]) return i + 1;
        // 99 stands for a viewport outside the fixture's four, so that it can't pass for "none".
        return v ? 99 : -1;
    };
    ui->viewports.raiseViewport(others[0]);
    ui->viewports.raiseViewport(others[1]);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        jx::Vec2T<int32_t> at;
        int expected; // 0 main, 1.. the others, -1 none
    };
    // The cases run top to bottom with no reset. (120, 120) lies in others[1], others[0] and main,
    // so skipping others[1] for NoInputs gives 1, and then also skipping the moving others[0]
    // gives 0.
    const Case cases[] = {
        {"only the main viewport there", [] {}, {10, 10}, 0},
        {"the later raised of two overlapping", [] {}, {120, 120}, 2},
        {"raising the other brings it to the front",
         [&] { ui->viewports.raiseViewport(others[0]); },
         {120, 120},
         1},
        {"TopMost wins over a later raise",
         [&] {
             others[1]->flags |= ViewportFlags::TopMost;
             ui->viewports.raiseViewport(others[0]);
         },
         {120, 120},
         2},
        {"a viewport without inputs is passed over",
         [&] { others[1]->flags |= ViewportFlags::NoInputs; },
         {120, 120},
         1},
        {"a moving viewport is passed over", [&] { others[0]->moving = 1; }, {120, 120}, 0},
        {"half-size window: offset (10, 10) is root point (20, 20)",
         [&] {
             // The window still covers both points tested from here on; the smaller root alone
             // decides between hit and miss.
             others[2]->root->setRect({0, 0, 21, 21});
         },
         {510, 10},
         3},
        {"and (11, 11) is (22, 22), outside that root", [] {}, {511, 11}, -1},
        {"outside every viewport", [] {}, {450, 350}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(found(c.at.x, c.at.y), c.expected);
    }
    // Without capability 0x4 nothing is found at all.
    toolkit->platform.capabilities &= ~0x4u;
    EXPECT_EQ(ui->viewports.findViewportAtScreenPoint(10, 10), nullptr);
    // Restored so that the last check finds nothing because of the interface alone; the first case
    // found main at this same point.
    toolkit->platform.capabilities |= 0x4;
    ui->viewportInterface = nullptr;
    EXPECT_EQ(ui->viewports.findViewportAtScreenPoint(10, 10), nullptr) << "nor without a viewport interface";
}

} // namespace
} // namespace qz::testing
