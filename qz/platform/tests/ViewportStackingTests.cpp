// The stacking order of a UI context's viewports: raising keeps TopMost viewports above the rest and the
// most recently raised on top, and a press inside a viewport's root raises it.
#include "BackendTestSupport.h"

#include "qz/core/QZWidget.h"

namespace qz::testing {
namespace {

class StackingFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        for (Viewport*& viewport : others) {
            viewport = ui->viewports.allocateViewport(100, 80);
            ASSERT_NE(viewport, nullptr);
        }
        toolkit->inputQueue.clear();
    }
    // The stacking order, bottom first, as indexes: 0 the main viewport, 1.. the others.
    std::vector<int> order() {
        std::vector<int> names;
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
    others[2]->flags |= ViewportFlags::TopMost;
    struct Step {
        int raised; // 0 main, 1.. the others
        std::vector<int> order;
    };
    const Step steps[] = {
        {3, {0, 1, 2, 3}},
        {1, {0, 2, 1, 3}}, // below the TopMost one
        {0, {2, 1, 0, 3}},
        {2, {1, 0, 2, 3}},
        {3, {1, 0, 2, 3}}, // TopMost raised again stays on top
    };
    for (const Step& step : steps) {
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
        ui->viewports.raiseViewport(main);
        ASSERT_EQ(order().back(), 0);
        if (c.captured) ui->captured = main->root;
        toolkit->addMouseButton(others[0], c.at, 3, true, 0);
        toolkit->addMouseButton(others[0], c.at, 3, false, 0);
        toolkit->drainInput();
        ui->captured = nullptr;
        EXPECT_EQ(order().back() == 1, c.raised);
    }
}

} // namespace
} // namespace qz::testing
