// A 16-step, 12-row piano-coloured step grid with ratchets, wide, selected and bordered cells and a playhead,
// painted through the CPU reference renderer at 96 and 144 dpi and compared with the committed golden PNGs
// byte for byte. Only scripts/regenerate-reference-goldens.sh rewrites them.
#include "qz/audio/widgets/QZStepGrid.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"

namespace qz::testing {
namespace {

using StepGridGolden = StyledTreeFixture;

TEST_F(StepGridGolden, PianoColouredPatternAt96And144Dpi) {
    struct Case {
        float scale;
        const char* golden;
    };
    // Each scale gets a fresh root, grid and model, so nothing set for the first image carries
    // over into the second.
    for (const Case c : {Case{1.0f, "step-grid-96dpi.png"}, Case{1.5f, "step-grid-144dpi.png"}}) {
        SCOPED_TRACE(c.golden);
        constexpr uint16_t width = 400, height = 200;
        replaceSheets(".none{}");
        QZWidget* r = makeRoot({0, 0, width, height});
        auto* grid = new QZStepGrid;
        r->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
        grid->setRect({4, 4, 16 * 24, 12 * 16});
        StepGridModel model;
        model.stepCount = 16;
        model.rowCount = 12;
        grid->setModel(&model);
        grid->rowColoring = 1;
        grid->baseNote = 60;
        grid->cursorRow = 5;
        grid->playheadStep = 6;
        // Velocities run from 1 to 127, ratchets cover 1 to 4, and cells sit on the first and last
        // step and row, so the picture covers the grid's edges as well as its middle.
        const struct {
            int32_t step, row, velocity, ratchet;
            uint8_t flags;
            bool selected;
        } cells[] = {
            {0, 11, 127, 1, 0, false},
            {1, 9, 90, 4, 0, false},
            {2, 7, 40, 1, StepCell::kWide, true},
            {5, 5, 110, 2, 0, true},
            {8, 3, 1, 3, StepCell::kWide, false},
            {12, 0, 127, 1, 0, true},
            {15, 2, 64, 1, 0, false},
        };
        for (const auto& cell : cells) {
            model.setCell(cell.step, cell.row, cell.velocity, cell.selected);
            model.setRatchet(cell.step, cell.row, cell.ratchet);
            // This relies on setCell() appending: back() must be the cell just set, so the table
            // has to keep its positions distinct.
            model.cells.back().flags = cell.flags;
        }
        model.cells[6].flags = 0;
        grid->cellBorderColor = 0xff101010;
        r->setScaleFactor(c.scale, true);
        settleTree();
        // The scale was set on the root alone, so this checks that the grid took it over before
        // pixels are compared.
        ASSERT_EQ(grid->getScaleFactor(), c.scale);

        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_AUDIO_GOLDENS, c.golden));
        // The grid holds a pointer to model, which dies at the end of this loop pass, so the tree
        // has to go first.
        root.reset();
    }
}

} // namespace
} // namespace qz::testing
