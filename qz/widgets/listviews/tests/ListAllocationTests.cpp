// Warm list work allocates nothing: a relayout after the columns moved (every row re-placing its cells) and
// the moves of a boundary drag.
#include "ListBoxFixture.h"

#include "qz/core/WidgetEvent.h"
#include "testsupport/AllocationHooks.h"

namespace qz::testing {
namespace {

// Counts allocations in two stages: the list is built and the operation first runs uncounted, so
// that buffers can reach their size, then the same kind of operation runs under a counter.
// makeRows builds and settles the list, and move hands pointer events straight to its handler at a
// fixed y.
class ListAllocationTest : public ListBoxFixture {
protected:
    QZListBox* makeRows(int rows) {
        QZListBox* list = makeList({0, 0, 500, 400}, 6, 2);
        list->setColumnSizing(ColumnSizing::FullAdaptive);
        for (int i = 0; i < rows; ++i)
            addRow(list,
                   {cellWidths(20, 100, 300), cellWidths(20, 60 + i % 7, 300), cellWidths(20, 80, 300)});
        layOut();
        return list;
    }
    static void move(QZListBox* list, uint32_t type, int32_t x) {
        WidgetEvent e(type);
        e.target = list;
        e.x = x;
        e.y = 10;
        list->onEvent(e);
    }
};

TEST_F(ListAllocationTest, ASteadyRelayoutAllocatesNothing) {
    QZListBox* list = makeRows(50);
    // Both spacings are visited before counting starts. The loop ends on 6, so the first counted
    // change, to 8, is a real one.
    for (int round = 0; round < 2; ++round) {
        list->setColumnSpacing(round == 0 ? 8 : 6);
        list->layoutNow();
    }
    const uint16_t before = list->getLayoutGeneration();
    test::ScopedAllocationCounter counter;
    list->setColumnSpacing(8);
    list->layoutNow();
    list->setColumnSpacing(6);
    list->layoutNow();
    EXPECT_EQ(counter.allocations(), 0u);
    // Two spacing changes give two arrangements. The cast keeps the comparison right when the
    // 16-bit counter wraps: 65535 + 2 gives 1.
    EXPECT_EQ(list->getLayoutGeneration(), uint16_t(before + 2));
}

TEST_F(ListAllocationTest, BoundaryDragMovesAllocateNothing) {
    QZListBox* list = makeRows(20);
    // Half the spacing of 6 puts the press in the middle of the gap after column 0.
    const int32_t boundary = list->getColumn(0).x + list->getColumn(0).width + 3;
    QZWidget::setCapturedWidget(list, 1, false);
    move(list, EventType::MouseDown, boundary);
    ASSERT_TRUE(list->isResizingColumn());
    move(list, EventType::MouseMove, boundary + 5);
    list->layoutNow();
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 20; ++i) {
            // x grows by one on every pass, so each move asks for a new width.
            move(list, EventType::MouseMove, boundary + 10 + i);
            list->layoutNow();
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_GT(list->getColumn(0).width, 100);
    move(list, EventType::MouseUp, boundary);
    QZWidget::setCapturedWidget(nullptr, 0, false);
}

} // namespace
} // namespace qz::testing
