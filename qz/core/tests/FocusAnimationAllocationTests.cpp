// Arrow-key focus moves and animation passes stay off the heap: the candidate array lives in the thread's
// scratch arena, and the manager walks its intrusive list.
#include "qz/core/AnimationManager.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/WidgetAnimation.h"
#include "testsupport/AllocationHooks.h"

#include "ToolkitFixture.h"

#include <vector>

namespace qz::testing {
namespace {

using FocusAnimationAllocation = ToolkitFixture;

// Gives the grid a parent that reports scrollable content. The numbers are fixed and do not follow
// the children, so the test does not depend on any layout.
class ScrollBox : public QZWidget {
public:
    ScrollInfo getScrollInfo() const override { return {0, 0, 0, 0, 1000, 0}; }
};

TEST_F(FocusAnimationAllocation, ArrowMovesInAScrolledGridAllocateNothing) {
    ui->defaults().arrowKeyNavigation = 1;
    // Held until the test ends, so that it also covers the counted moves: an animated scroll
    // started there would need an animation object and spoil the count.
    AnimationSuspendScope noAnimatedScrolls(&ui->animations);
    auto* box = new ScrollBox;
    box->rect = {0, 0, 400, 300};
    mainRoot()->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    std::vector<QZWidget*> cells;
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            auto* cell = new QZWidget;
            // Cells sit 40 apart and are 36 wide, so the last column spans 600 to 636 and lies
            // outside the 400 wide box, as the lower rows lie outside its height of 300.
            cell->rect = {col * 40, row * 40, 36, 36};
            cell->changeFlags(WidgetFlags::Focusable, 0);
            box->insertChildRelative(cell, ChildRelation::Before, nullptr, 0);
            // Row by row, so the cell at a given row and column is cells[row * 16 + col].
            cells.push_back(cell);
        }
    }
    QZWidget::setFocus(cells[0], FocusReason::Programmatic, false);
    // This move goes to cells[1] and is made before the counter exists, which keeps one-time setup
    // out of the measurement.
    ASSERT_TRUE(moveFocusByKey(cells[0], int32_t(KeyCode::Right), 0)); // the arena's first block exists now
    qz::test::ScopedAllocationCounter counter;
    // Even steps go right and odd steps go down, six of each. From row 0, column 1 the focus ends
    // at row 6, column 7, which is index 6 * 16 + 7 = 103.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(
            moveFocusByKey(QZWidget::getFocusedWidget(), int32_t(i % 2 ? KeyCode::Down : KeyCode::Right), 0));
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(QZWidget::getFocusedWidget(), cells[6 * 16 + 7]);
}

TEST_F(FocusAnimationAllocation, AnUpdatePassOverAThousandAnimationsAllocatesNothing) {
    auto* target = new QZWidget;
    mainRoot()->insertChildRelative(target, ChildRelation::Before, nullptr, 0);
    // The thousand animation objects are allocated here, ahead of the counter, so only the update
    // passes are measured.
    for (int i = 0; i < 1000; ++i) {
        ui->animations.startAnimation(new WidgetAnimationOpacity(target, 0.0f, 1.0f, false),
                                      jx::Easing::Linear, 10.0, AnimationTiming::AtFrameTime);
    }
    qz::test::ScopedAllocationCounter counter;
    for (int frame = 1; frame <= 5; ++frame) {
        // Five passes advance the clock by 2.5 in all, well short of the length of 10.0, so none
        // finishes and runningCount must still be 1000.
        ui->now += 0.5;
        ui->animations.update();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(ui->animations.runningCount(), 1000);
    // The animations are still running at this point and are ended before the fixture is torn
    // down.
    ui->animations.abortAll();
}

} // namespace
} // namespace qz::testing
