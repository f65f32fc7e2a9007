// The selector: its grid in both fill orders, keyboard moves with wrapping, values and rounding, pointer
// drags leaving the widget, bad arguments and its resource keys.
#include "qz/audio/widgets/QZSelector.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cmath>
#include <limits>

namespace qz::testing {
namespace {

const char* const kFiveLabels[] = {"1:1", "2:1", "4:1", "8:1", "Lim"};

class Selectors : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded = {EventType::Changed};
    }
    // Five options in three columns of 40 × 40 cells, a margin of 4.
    QZSelector* fiveInThree(bool horizontalFirst) {
        auto* s = place(new QZSelector, "sel", {10, 10, 128, 88});
        s->setOptions(kFiveLabels, 5);
        s->setColumns(3);
        s->setHorizontalFirst(horizontalFirst);
        return s;
    }
};

TEST_F(Selectors, GridInBothFillOrders) {
    struct Case {
        bool horizontalFirst;
        int32_t cell[6]; // the option in cell (col, row), row by row; -1 empty
    };
    const Case cases[] = {
        {true, {0, 1, 2, 3, 4, -1}},
        {false, {0, 2, 4, 1, 3, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontalFirst);
        QZSelector* s = fiveInThree(c.horizontalFirst);
        EXPECT_EQ(s->columnCount(), 3);
        EXPECT_EQ(s->rowCount(), 2);
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t col = 0; col < 3; ++col) {
                const int32_t option = c.cell[row * 3 + col];
                EXPECT_EQ(s->indexAt({4 + 40 * col + 20, 4 + 40 * row + 20}), option) << col << "," << row;
                if (option < 0) continue;
                EXPECT_EQ(s->cellOrigin(option), (jx::Vec2T<int32_t>{4 + 40 * col, 4 + 40 * row}));
            }
        // Points outside the grid map to the nearest edge cell.
        EXPECT_EQ(s->indexAt({-50, -50}), 0);
        EXPECT_EQ(s->indexAt({500, 0}), c.cell[2]);
        resetPanel();
    }
    auto* empty = place(new QZSelector, "none", {0, 0, 100, 100});
    EXPECT_EQ(empty->columnCount(), 1);
    EXPECT_EQ(empty->rowCount(), 0);
    EXPECT_EQ(empty->indexAt({10, 10}), -1);
    empty->moveSelection(1, 0);
    EXPECT_EQ(empty->getSelectedIndex(), -1);
    EXPECT_EQ(empty->getValueDouble(), 0.0);
}

TEST_F(Selectors, KeyboardWrapsAndSkipsEmptyCells) {
    struct Case {
        bool horizontalFirst;
        int32_t from;
        uint32_t key;
        int32_t to;
    };
    const Case cases[] = {
        {false, 4, KeyCode::Right, 1}, // past the last column: column 0 of the next row
        {false, 4, KeyCode::Down, 0},  // the empty cell below is skipped, then the next column's top
        {false, 0, KeyCode::Up, 4},    // before row 0: the last row of the (wrapped) previous column, empty,
                                       // then up
        {false, 0, KeyCode::Left, 3},  // before column 0: the last column of the previous row (empty), then
                                       // left
        {false, 1, KeyCode::Right, 3},
        {true, 4, KeyCode::Right, 0}, // the empty cell, then the first row's start
        {true, 2, KeyCode::Down, 0}, // row 1 of column 2 is empty: on to the top of the (wrapped) next column
        {true, 3, KeyCode::Up, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.horizontalFirst ? " rows first" : " columns first") +
                     " key " + std::to_string(c.key));
        QZSelector* s = fiveInThree(c.horizontalFirst);
        s->setSelectedIndex(c.from, false);
        QZWidget::setFocus(s, FocusReason::None, false);
        run({press(c.key)});
        EXPECT_EQ(s->getSelectedIndex(), c.to);
        resetPanel();
    }
}

TEST_F(Selectors, ValuesRoundHalfAwayFromZero) {
    struct Case {
        double rangeMin;
        bool allowNone;
        double value;
        int32_t index;
        double reads;
    };
    const Case cases[] = {
        {0, false, 2.5, 3, 3},  {0, false, -0.5, 0, 0}, {0, true, -0.5, -1, 0},   {0, false, 1.49, 1, 1},
        {10, false, 12, 2, 12}, {10, false, 99, 4, 14}, {-2, true, -3.5, -1, -2}, {0, false, 1e300, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QZSelector* s = fiveInThree(false);
        s->setRange(c.rangeMin, c.rangeMin + 4);
        s->setAllowNoSelection(c.allowNone);
        s->setSelectedIndex(1, false);
        s->setValueDouble(c.value);
        EXPECT_EQ(s->getSelectedIndex(), c.index);
        EXPECT_EQ(s->getValueDouble(), c.reads);
        resetPanel();
    }
}

TEST_F(Selectors, DragsLeavingTheWidget) {
    // Columns first, cells of 40 px: the selector spans root x 10..138, y 10..98.
    struct Case {
        bool allowNone;
        const char* expected;
    };
    const Case cases[] = {
        {false, "sel:Changed 4 sel:Changed 1"}, // left of row 1, outside: the nearest edge cell
        {true, "sel:Changed 4 sel:Changed -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowNone);
        QZSelector* s = fiveInThree(false);
        s->setAllowNoSelection(c.allowNone);
        s->setSelectedIndex(0, false);
        settle();
        trace.clear();
        const auto index = [this, s] {
            return Step([this, s] { log(std::to_string(s->getSelectedIndex())); });
        };
        run({down(10 + 4 + 80 + 20, 10 + 4 + 20), index(), move(2, 10 + 4 + 60), index(), up(2, 60)});
        EXPECT_EQ(take(), c.expected);
        resetPanel();
    }
}

// Another button counts like the primary one only when ctrl and shift were held, as the input router
// marks it; the press goes in through the router.
TEST_F(Selectors, CtrlAndShiftMakeAnyButtonPrimary) {
    struct Case {
        int32_t button;
        uint32_t modifiers;
        int32_t selected;
    };
    constexpr uint32_t both = KeyModifier::Ctrl | KeyModifier::Shift;
    const Case cases[] = {{1, 0, 4}, {2, both, 4}, {2, 0, 0}, {2, KeyModifier::Shift, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.button << " with modifiers " << c.modifiers);
        QZSelector* s = fiveInThree(false);
        s->setSelectedIndex(0, false);
        settle();
        const jx::Vec2T<int32_t> at{10 + 4 + 80 + 20, 10 + 4 + 20}; // option 4
        toolkit->addMouseButton(s->getViewport(), at, c.button, true, c.modifiers);
        toolkit->drainInput();
        EXPECT_EQ(s->getSelectedIndex(), c.selected);
        toolkit->addMouseButton(s->getViewport(), at, c.button, false, c.modifiers);
        toolkit->drainInput();
        resetPanel();
    }
}

TEST_F(Selectors, PendingChangesAndHover) {
    QZSelector* s = fiveInThree(true);
    s->setPointerPending(true);
    s->setChangeOnHover(true);
    settle();
    trace.clear();
    run({move(10 + 4 + 60, 10 + 4 + 20)});
    EXPECT_EQ(s->getHoveredIndex(), 1);
    EXPECT_EQ(take(), "sel:Changed+") << "hovering selects, pending";
    s->setValueDouble(3);
    EXPECT_EQ(take(), "sel:Changed") << "the setter's change is not pending";
    run({move(390, 290)});
    EXPECT_EQ(s->getHoveredIndex(), -1);
    EXPECT_EQ(s->getSelectedIndex(), 3) << "leaving keeps the selection without allow-no-selection";
}

TEST_F(Selectors, BadArgumentsChangeNothing) {
    QZSelector* s = fiveInThree(false);
    s->setRange(1, 5);
    s->setValueDouble(3);
    s->setFontSize(9);
    trace.clear();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf}) {
        s->setValueDouble(bad);
        s->setRange(bad, 1);
        s->setRange(1, bad);
        s->setFontSize(float(bad));
        EXPECT_EQ(s->getSelectedIndex(), 2) << bad;
        EXPECT_EQ(s->getRange(), (jx::RangeD{1, 5})) << bad;
        EXPECT_EQ(s->getEffectiveFontSize(), 9.0f) << bad;
    }
    EXPECT_EQ(take(), "");
}

TEST_F(Selectors, ResourceKeys) {
    QZNode node;
    ASSERT_TRUE(node.readData("columns 0\nselected 2\nrange\n\tmin 10\n\tmax 14\nallow-no-selection true\n"));
    QZSelector* s = fiveInThree(false);
    InflateContext context;
    context.node = &node;
    s->onInflate(context);
    EXPECT_EQ(s->getSelectedIndex(), 2);
    EXPECT_EQ(s->getValueDouble(), 12.0);
    EXPECT_EQ(s->columnCount(), 1) << "columns at least 1";
    QZNode absent;
    ASSERT_TRUE(absent.readData("columns 2\n"));
    context.node = &absent;
    s->onInflate(context);
    EXPECT_EQ(s->getSelectedIndex(), 2) << "no \"selected\": the selection stays";
}

} // namespace
} // namespace qz::testing
