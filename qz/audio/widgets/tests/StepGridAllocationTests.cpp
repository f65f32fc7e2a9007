// A full 1024-cell step grid allocates nothing once warm: repainting it, a move step of a drag on it, and a
// paint-gesture update.
#include "qz/audio/widgets/QZStepGrid.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

class StepGridAllocation : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        replaceSheets(".none{}");
        makeRoot({0, 0, 2000, 600});
        grid = new QZStepGrid;
        root->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
        // Cells are 24 by 16 pixels: 64 columns and 16 rows make 1536 by 256. The mouse positions
        // in the test rely on this size.
        grid->rect = {0, 0, 64 * 24, 16 * 16};
        restyle();
        model.stepCount = 64;
        model.rowCount = 16;
        // Fills the grid row by row: i = 70 is column 6 of row 1. The third argument cycles
        // through 1 to 127, and every third cell has its flag set.
        for (int32_t i = 0; i < 1024; ++i)
            model.setCell(i % 64, i / 64, 1 + i % 127, i % 3 == 0);
        for (size_t i = 0; i < model.cells.size(); ++i)
            model.cells[i].ratchet = uint8_t(1 + i % 4);
        grid->setModel(&model);
    }
    StepGridModel model;
    QZStepGrid* grid = nullptr;
};

TEST_F(StepGridAllocation, FullPatternFramesAndDragStepsAllocateNothing) {
    const auto paint = [&] {
        list.clear();
        grid->onPaint(&list, {}, {0, 0, grid->getRect().w, grid->getRect().h});
    };
    // The first paint is left uncounted, since it may grow the list's storage; the counted ones
    // must manage with what is there.
    paint();
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 3; ++i)
            paint();
        EXPECT_EQ(counter.allocations(), 0u) << "painting";
    }
    list.clear();

    model.beginDrag();
    // Starting the drag and its first move may allocate, so both stay outside the counter.
    model.moveDrag(1, 1);
    {
        test::ScopedAllocationCounter counter;
        for (int32_t i = 0; i < 6; ++i)
            model.moveDrag(i % 4, i % 3);
        EXPECT_EQ(counter.allocations(), 0u) << "moving";
    }
    model.endDrag();

    // A paint gesture on an emptied row: each update rebuilds the run from the drag origin.
    model.deselectAll();
    model.removeStep(3);
    WidgetEvent press(EventType::MouseDown);
    press.target = grid;
    press.button = 1;
    // Five pixels into column 3 and row 2: x = 77, y = 37.
    press.x = 3 * 24 + 5;
    press.y = 2 * 16 + 5;
    grid->onEvent(press);
    WidgetEvent move(EventType::MouseMove);
    move.target = grid;
    move.x = 3 * 24 + 5;
    move.y = press.y;
    // The first move of the gesture is the warm-up and is not counted.
    grid->onEvent(move);
    {
        test::ScopedAllocationCounter counter;
        for (int32_t i = 0; i < 4; ++i) {
            // Alternates between x = 77 and 101, columns 3 and 4, so the run grows and shrinks by
            // a cell instead of repeating one position.
            move.x = (3 + i % 2) * 24 + 5;
            grid->onEvent(move);
        }
        EXPECT_EQ(counter.allocations(), 0u) << "painting a run";
    }
}

} // namespace
} // namespace qz::testing
