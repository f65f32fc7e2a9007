// The step grid's geometry and what it draws: masked rows, fit mode, the row bands (alternating and
// piano-coloured), the step and row lines, the playhead, the cells with their shading, ratchet dividers,
// width and outline, the selection box, and nothing without a model or room.
#include "qz/audio/widgets/QZStepGrid.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"

#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One line of the printed command list, split up so that tests can compare numbers and colours
// instead of text.
struct StepGridCommand {
    std::string name;
    std::vector<double> numbers;
    std::string color; // the last hexadecimal word
};

// The first word of a line is its name. The colour test has to come before std::stod, which would
// read "0x..." as a hexadecimal number; a word that is no number at all makes std::stod throw.
std::vector<StepGridCommand> stepGridCommands(const std::string& text) {
    std::vector<StepGridCommand> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        StepGridCommand c;
        words >> c.name;
        for (std::string word; words >> word;) {
            if (word.rfind("0x", 0) == 0) {
                c.color = word;
                continue;
            }
            c.numbers.push_back(std::stod(word));
        }
        out.push_back(c);
    }
    return out;
}

// The FillRect commands of one colour.
std::vector<std::vector<double>> stepGridFills(const std::vector<StepGridCommand>& commands,
                                               const std::string& color) {
    std::vector<std::vector<double>> out;
    for (const StepGridCommand& c : commands) {
        // Colours are compared as text, so callers must write them as printed: eight upper-case
        // digits, alpha first.
        if (c.name == "FillRect" && c.color == color) out.push_back(c.numbers);
    }
    return out;
}

class StepGridPaint : public PaintedTreeFixture {
protected:
    QZStepGrid* makeGrid(jx::RectT<int32_t> r, int32_t steps = 16, int32_t rows = 12) {
        replaceSheets(".none{}");
        makeRoot({0, 0, 1000, 800});
        auto* g = new QZStepGrid;
        root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        g->rect = r;
        restyle();
        model.stepCount = steps;
        model.rowCount = rows;
        g->setModel(&model);
        // Off by default here because the cursor's band has its own colour and would upset the
        // band counts; the piano test turns it on again.
        g->highlightCursorRow = false;
        return g;
    }
    // Paints anew on each call, so a test can change the grid and ask again.
    std::vector<StepGridCommand> paintedCommands(QZStepGrid* g) { return stepGridCommands(painted(g)); }
    StepGridModel model;
};

TEST_F(StepGridPaint, MaskedRowsTakeNoHeight) {
    QZStepGrid* g = makeGrid({0, 0, 160, 64}, 4, 3);
    // Bits 0 and 2 are set: rows 0 and 2 show, row 1 is hidden.
    g->rowMask = 0b101;
    g->rowHeight = 20;
    EXPECT_EQ(g->gridHeight(), 40);
    struct Case {
        int32_t y, row;
    };
    // Above the grid the answer is -1, but below it the last visible row is returned. Y = 20
    // already belongs to row 2, since row 1 takes no space.
    for (const Case c : {Case{-1, -1}, Case{0, 0}, Case{19, 0}, Case{20, 2}, Case{39, 2}, Case{500, 2}}) {
        EXPECT_EQ(g->rowAtY(c.y), c.row) << c.y;
    }
    EXPECT_EQ(g->rowEdgeY(1), 20);
    EXPECT_EQ(g->rowEdgeY(2), 20); // row 1 is hidden
    const auto commands = paintedCommands(g);
    const auto even = stepGridFills(commands, "0xFF3D3D3D");
    const auto odd = stepGridFills(commands, "0xFF373737");
    // The colour follows the row number, not the place on screen, so the two visible neighbours
    // share the even colour. The hidden row still emits its band, with height 0.
    ASSERT_EQ(even.size(), 2u);
    EXPECT_EQ(even[0], (std::vector<double>{0, 0, 160, 20}));
    EXPECT_EQ(even[1], (std::vector<double>{0, 20, 160, 20}));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0][3], 0.0);

    // A mask that shows none of the rows shows them all.
    g->rowMask = uint64_t{1} << 40;
    EXPECT_EQ(g->gridHeight(), 60);
    EXPECT_EQ(g->rowAtY(45), 2);
}

TEST_F(StepGridPaint, FitModeStretchesToThePaddingRect) {
    QZStepGrid* g = makeGrid({0, 0, 160, 90}, 16, 12);
    g->fitToSize = true;
    struct Case {
        int64_t step, x;
    };
    // 160 pixels over 16 steps give 10 each.
    for (const Case c : {Case{0, 0}, Case{1, 10}, Case{7, 70}, Case{16, 160}})
        EXPECT_EQ(g->stepEdgeX(c.step), c.x);
    EXPECT_EQ(g->stepAtX(159), 15);
    // X beyond the last step is held to step 15.
    EXPECT_EQ(g->stepAtX(1000), 15);
    EXPECT_EQ(g->rowEdgeY(1), 8); // (90 + 6) / 12
    g->onResized(0, 0);
    EXPECT_EQ(g->cellWidth, 10);
    // The stored height is rounded down, 90 / 12 = 7, while the edges are computed from the full
    // height; twelve rows of 7 would leave 6 pixels uncovered.
    EXPECT_EQ(g->rowHeight, 7);
    const PreferredSize size = g->getPreferredContentSize(0);
    // In fit mode the preferred size is simply the current one, 160 by 90, as minimum, preferred
    // and maximum alike.
    EXPECT_EQ(size, (PreferredSize{160, 160, 160, 90, 90, 90, 0}));
}

TEST_F(StepGridPaint, PianoColouringFromTheBaseNote) {
    QZStepGrid* g = makeGrid({0, 0, 384, 192}, 16, 12);
    g->rowColoring = 1;
    g->baseNote = 60;
    const auto black = stepGridFills(paintedCommands(g), "0xFF373737");
    std::vector<double> rows;
    for (const auto& f : black) {
        // Keeps full-width bands of one row, so other fills in the same colour cannot slip in.
        if (f[2] == 384 && f[3] == 16) rows.push_back(f[1] / 16);
    }
    // The base note belongs to the bottom row and pitch rises upwards: row 11 is 60 and row r is
    // 71 - r. Rows 1, 3, 5, 8 and 10 are thus 70, 68, 66, 63 and 61, the black keys of that
    // octave.
    EXPECT_EQ(rows, (std::vector<double>{1, 3, 5, 8, 10}));

    g->highlightCursorRow = true;
    g->cursorRow = 3;
    const auto cursor = stepGridFills(paintedCommands(g), "0xFF404646");
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0], (std::vector<double>{0, 48, 384, 16}));
}

TEST_F(StepGridPaint, LinesAndPlayhead) {
    QZStepGrid* g = makeGrid({0, 0, 900, 192}, 32, 12);
    auto commands = paintedCommands(g);
    const auto bars = stepGridFills(commands, "0xFF777777");
    const auto beats = stepGridFills(commands, "0xFF555555");
    ASSERT_EQ(bars.size(), 3u); // steps 0, 16, 32
    EXPECT_EQ(bars[1], (std::vector<double>{384, 0, 1, 192}));
    // A line every four steps, minus those already drawn as bars: 4, 8, 12, 20, 24 and 28.
    EXPECT_EQ(beats.size(), 6u);
    EXPECT_TRUE(stepGridFills(commands, "0x1CFFFFFF").empty()); // playhead -1

    g->drawOuterLines = false;
    g->playheadStep = 3;
    commands = paintedCommands(g);
    EXPECT_EQ(stepGridFills(commands, "0xFF777777").size(), 1u);
    const auto playhead = stepGridFills(commands, "0x1CFFFFFF");
    ASSERT_EQ(playhead.size(), 1u);
    EXPECT_EQ(playhead[0], (std::vector<double>{72, 0, 24, 192}));
    // Steps run from 0 to 31, so 32 is one past the end and draws no playhead.
    g->playheadStep = 32;
    EXPECT_TRUE(stepGridFills(paintedCommands(g), "0x1CFFFFFF").empty());
}

TEST_F(StepGridPaint, NothingWithoutModelOrRoom) {
    QZStepGrid* g = makeGrid({0, 0, 384, 192});
    g->setModel(nullptr);
    EXPECT_EQ(painted(g), "");
    EXPECT_EQ(g->gridWidth(), 0);
    g->setModel(&model);
    g->rect = {0, 0, 0, 50};
    EXPECT_EQ(painted(g), "");

    // Nonsensical counts paint a bounded number of bands and lines and stop.
    g->rect = {0, 0, 384, 192};
    // Both layouts are tried because they compute edges differently. INT32_MAX steps at 24 pixels
    // would overflow 32 bits, and a loop over such counts would not end in reasonable time, hence
    // the upper limit on commands.
    for (const bool fit : {false, true}) {
        g->fitToSize = fit;
        model.rowCount = 1 << 30;
        model.stepCount = 0;
        const auto commands = stepGridCommands(painted(g));
        EXPECT_GT(commands.size(), 3u);
        EXPECT_LT(commands.size(), 40000u);
        model.stepCount = INT32_MAX;
        model.rowCount = 0;
        EXPECT_LT(stepGridCommands(painted(g)).size(), 40000u);
    }
}

TEST_F(StepGridPaint, CellsShadingRatchetsWidthAndOutline) {
    QZStepGrid* g = makeGrid({0, 0, 384, 192});
    model.setCell(1, 2, 127, false);
    model.setCell(4, 5, 1, true);
    model.setCell(8, 0, 64, false);
    model.cells[0].ratchet = 4;
    model.cells[2].flags = StepCell::kWide;
    const auto commands = paintedCommands(g);
    std::vector<std::vector<double>> shapes;
    std::vector<std::string> fills;
    for (size_t i = 0; i + 1 < commands.size(); ++i) {
        if (commands[i].name == "RoundedRect") shapes.push_back(commands[i].numbers);
        if (commands[i].name == "Fill") fills.push_back(commands[i].color);
    }
    ASSERT_EQ(shapes.size(), 4u); // three cells and one outline
    // x(1) + 2 = 26 to x(2) - 1 = 47; the band is 16 + 1 high.
    EXPECT_EQ(shapes[0], (std::vector<double>{26, 32, 21, 17, 1}));
    // Brightness rises with velocity: 0x78 at 1, 0xB4 at 127, and 64 lands halfway at 0x96.
    EXPECT_EQ(fills, (std::vector<std::string>{"0xFFB4B4B4", "0xFF787878", "0xFF969696"}));
    // Wide: from x(8) + 2 to x(10) - 1.
    EXPECT_EQ(shapes[3], (std::vector<double>{194, 0, 45, 17, 1}));
    // Outline 1.5 wide, half of it outside the cell at step 4.
    EXPECT_EQ(shapes[2], (std::vector<double>{98 - 0.75, 80 - 0.75, 21 + 1.5, 17 + 1.5, 1.75}));
    const auto dividers = stepGridFills(commands, "0xFF222222");
    // A ratchet of 4 needs three dividers, 21 / 4 = 5.25 apart: at 31.25, 36.5 and 41.75.
    ASSERT_EQ(dividers.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(dividers[k][0], 26 + double(k + 1) * 21 / 4);
        EXPECT_EQ(dividers[k][3], 17);
    }

    // Inside outline and round cells.
    g->selectionOutlineOutside = false;
    g->roundCells = 1;
    std::vector<std::vector<double>> round;
    for (const auto& c : paintedCommands(g)) {
        if (c.name == "RoundedRect") round.push_back(c.numbers);
    }
    ASSERT_EQ(round.size(), 4u);
    // Side min(21, 17 - 2) = 15 centred in 21 × 17.
    EXPECT_EQ(round[0], (std::vector<double>{29, 33, 15, 15, 7.5}));
    // The cell's circle starts at 98 + 3 = 101 and 80 + 1 = 81. The outline now moves inwards by
    // half its width, so its radius shrinks from 7.5 to 6.75.
    EXPECT_EQ(round[2], (std::vector<double>{101 + 0.75, 81 + 0.75, 15 - 1.5, 15 - 1.5, 6.75}));
}

TEST_F(StepGridPaint, SelectionBoxWhileBoxSelecting) {
    QZStepGrid* g = makeGrid({0, 0, 384, 192});
    // The gesture state is set by hand, so painting is tested without any mouse events.
    g->gestureMode = QZStepGrid::kBoxSelecting;
    g->pressX = 100;
    g->pressY = 60;
    g->pointerX = 40;
    g->pointerY = 90;
    const auto commands = paintedCommands(g);
    const auto box = stepGridFills(commands, "0x28F2F2F2");
    ASSERT_EQ(box.size(), 1u);
    // The pointer is left of and below the press, so the box must be normalised: x from 40 to 100,
    // y from 60 to 90.
    EXPECT_EQ(box[0], (std::vector<double>{40, 60, 60, 30}));
    bool stroked = false;
    for (const auto& c : commands) {
        if (c.name == "StrokeRect") {
            stroked = true;
            // The stroke is inset by half a pixel, which makes it 59 wide and keeps a one-pixel
            // line inside the filled box.
            EXPECT_EQ(c.numbers[0], 40.5);
            EXPECT_EQ(c.numbers[2], 59);
        }
    }
    EXPECT_TRUE(stroked);
    // Hides the box while the gesture is still running.
    g->drawSelectionRect = false;
    EXPECT_TRUE(stepGridFills(paintedCommands(g), "0x28F2F2F2").empty());
}

} // namespace
} // namespace qz::testing
