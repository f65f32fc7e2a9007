// The step grid's pattern: single-cell edits, the commands with their edge cases, moves with covered cells,
// undo and redo, the 1024-cell limit, and the one-cell-per-position rule when new cells collide.
#include "qz/audio/analysis/StepGridModel.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

// Drives StepGridModel through its editing methods and checks the pattern left behind, including
// the order of its cells, along with selection, undo history and clipboard. Patterns are painted
// through setCell, from short lists or up to the 1024-cell limit, and the undo stack is then
// cleared so that it counts the edits under test alone. Cells are often addressed by index, so the
// tests depend on which edits keep the storage order and which change it. A shared helper checks
// the position, step and size rules after edits that can make cells collide.
struct GridCellSpec {
    int32_t step;
    int32_t row;
    bool selected = false;
    int32_t velocity = 100;
};

// Paints in list order, so cells[i] comes from specs[i] as long as no position repeats, and each
// cell gets its id from setCell. Painting leaves undo entries behind, hence the reset.
// selectionGeneration is not reset, so tests compare differences of it.
StepGridModel gridModelWith(const std::vector<GridCellSpec>& specs, int32_t steps = 16, int32_t rows = 12) {
    StepGridModel m;
    m.stepCount = steps;
    m.rowCount = rows;
    for (const GridCellSpec& s : specs)
        m.setCell(s.step, s.row, s.velocity, s.selected);
    m.undoStack.clear();
    m.changed = false;
    return m;
}

// Keeps the storage order, so comparing with a list checks the order of the cells as well as their
// places.
std::vector<std::pair<int32_t, int32_t>> gridPositions(const StepGridModel& m, bool selectedOnly = false) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const StepCell& c : m.cells) {
        if (!selectedOnly || c.selected) out.emplace_back(c.step, c.row);
    }
    return out;
}

// At most one cell per position, at most 1024 cells, one per step when monophonic.
void expectGridInvariants(const StepGridModel& m) {
    std::set<std::pair<int32_t, int32_t>> seen;
    std::set<int32_t> steps;
    for (const StepCell& c : m.cells) {
        EXPECT_TRUE(seen.insert({c.step, c.row}).second) << "two cells at " << c.step << "," << c.row;
        if (m.monophonic) {
            EXPECT_TRUE(steps.insert(c.step).second) << "two cells at step " << c.step;
        }
    }
    EXPECT_LE(m.cells.size(), StepGridModel::kMaxCells);
}

TEST(StepGridModel, SetCellRefusesOutsideAndRepaintKeepsTheCell) {
    StepGridModel m = gridModelWith({});
    struct Case {
        int32_t step, row;
    };
    // Step 16 is outside a 16-step pattern, but the row limit is 128 and not rowCount: with 12
    // rows shown, row 127 is still accepted below.
    for (const Case c : {Case{-1, 0}, Case{16, 0}, Case{0, -1}, Case{0, 128}}) {
        EXPECT_EQ(m.setCell(c.step, c.row, 100, false), 0u) << c.step << "," << c.row;
    }
    EXPECT_TRUE(m.cells.empty());
    EXPECT_TRUE(m.undoStack.empty());

    const uint32_t id = m.setCell(3, 127, 90, false);
    ASSERT_NE(id, 0u);
    m.cells[0].flags = StepCell::kWide | 0x40;
    m.cells[0].ratchet = 3;
    m.cells[0].octave = -1;
    // A repaint takes the new velocity, clamped to 1..127 (300 becomes 127, -5 becomes 1), and the
    // new selected state. Id, flags, ratchet and octave stay as they were.
    EXPECT_EQ(m.setCell(3, 127, 300, false), id);
    ASSERT_EQ(m.cells.size(), 1u);
    const StepCell& c = m.cells[0];
    EXPECT_EQ(c.velocity, 127);
    EXPECT_FALSE(c.selected);
    EXPECT_EQ(c.flags, StepCell::kWide | 0x40);
    EXPECT_EQ(c.ratchet, 3);
    EXPECT_EQ(c.octave, -1);
    EXPECT_EQ(m.setCell(3, 127, -5, true), id);
    EXPECT_EQ(m.cells[0].velocity, 1);
    EXPECT_TRUE(m.cells[0].selected);
    EXPECT_EQ(m.undoStack.size(), 3u); // every accepted setCell is an undo step
}

TEST(StepGridModel, MonophonicSetCellLeavesOneCellPerStep) {
    StepGridModel m = gridModelWith({{4, 1}, {4, 5}, {5, 2}});
    // Switched on after painting. Had it been set earlier, painting (4, 5) would have pushed out
    // (4, 1), and the test would no longer show setCell clearing two cells from one step.
    m.monophonic = true;
    const uint32_t id = m.setCell(4, 9, 80, false);
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{5, 2}, {4, 9}}));
    EXPECT_EQ(m.cells[1].id, id);
    expectGridInvariants(m);
}

TEST(StepGridModel, RemoveAndRatchet) {
    StepGridModel m = gridModelWith({{1, 1}, {1, 2}, {2, 1}});
    // Removing from an empty position must not record an undo step, or a later undo would appear
    // to do nothing.
    m.removeCell(9, 9);
    EXPECT_TRUE(m.undoStack.empty());
    m.removeCell(1, 2);
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}}));
    m.removeStep(1);
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
    struct Case {
        int32_t count;
        uint8_t ratchet;
    };
    // The count is clamped to 1..8, so 0 gives 1 and 12 gives 8.
    for (const Case c : {Case{0, 1}, Case{3, 3}, Case{12, 8}}) {
        m.setRatchet(2, 1, c.count);
        EXPECT_EQ(m.cells[0].ratchet, c.ratchet) << c.count;
    }
    const size_t undoDepth = m.undoStack.size();
    m.setRatchet(2, 1, 9); // already 8: no edit
    EXPECT_EQ(m.undoStack.size(), undoDepth);
}

TEST(StepGridModel, CopyAndCutWithoutSelection) {
    StepGridModel m = gridModelWith({{6, 4}, {3, 7}, {9, 5}});
    // With nothing selected, a cut copies the whole pattern and removes nothing, hence no undo
    // step. The origin takes the smallest step and the smallest row separately: 3 from (3, 7) and
    // 4 from (6, 4). So (6, 4) is stored as (3, 0) and (3, 7) as (0, 3).
    m.cutCells();
    EXPECT_EQ(m.cells.size(), 3u);
    EXPECT_TRUE(m.undoStack.empty());
    EXPECT_EQ(m.clipboardOriginStep, 3);
    EXPECT_EQ(m.clipboardOriginRow, 4);
    ASSERT_EQ(m.clipboardCells.size(), 3u);
    EXPECT_EQ(m.clipboardCells[0].step, 3);
    EXPECT_EQ(m.clipboardCells[0].row, 0);
    EXPECT_EQ(m.clipboardCells[1].step, 0);
    EXPECT_EQ(m.clipboardCells[1].row, 3);

    m.selectCell(9, 5, false);
    // With a selection the cut removes just that cell, as one undo step, and the clipboard copy
    // loses its selected state.
    m.cutCells();
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{6, 4}, {3, 7}}));
    ASSERT_EQ(m.clipboardCells.size(), 1u);
    EXPECT_FALSE(m.clipboardCells[0].selected);
    EXPECT_EQ(m.clipboardOriginStep, 9);
    EXPECT_EQ(m.undoStack.size(), 1u);

    StepGridModel empty = gridModelWith({});
    empty.clipboardCells = m.clipboardCells;
    // Copying from an empty pattern empties the clipboard instead of keeping the old cells.
    empty.copyCells();
    EXPECT_TRUE(empty.clipboardCells.empty());
}

TEST(StepGridModel, PasteDropsCellsOutsideThePattern) {
    StepGridModel m =
        gridModelWith({{4, 10, true}, {5, 3, true}, {7, 127, true}, {6, 0}, {0, 0, false}, {1, 3}});
    // The rectangle adds (6, 0) to the three cells painted as selected, and that cell gives the
    // copy its origin row of 0.
    m.selectRect(4, 7, 0, 127, StepGridModel::kSelectReplace);
    m.copyCells();
    ASSERT_EQ(m.clipboardCells.size(), 4u);
    m.cells[4].selected = true; // (0, 0): an earlier selection that the paste clears

    const int32_t generation = m.selectionGeneration;
    m.pasteCells(0, 0);
    EXPECT_GT(m.selectionGeneration, generation);
    // Origin (4, 0): (4,10)→(0,10), (5,3)→(1,3) replacing the cell there, (7,127)→(3,127), (6,0)→(2,0).
    EXPECT_EQ(gridPositions(m, true),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {1, 3}, {3, 127}, {2, 0}}));
    // Six cells plus four pasted ones, minus the replaced cell at (1, 3), make nine.
    EXPECT_EQ(m.cells.size(), 9u);
    expectGridInvariants(m);

    // One row lower, the cell from row 127 falls off the bottom alone.
    m.pasteCells(0, 1);
    EXPECT_EQ(gridPositions(m, true), (std::vector<std::pair<int32_t, int32_t>>{{0, 11}, {1, 4}, {2, 1}}));
    expectGridInvariants(m);

    // Pasting lower down and at the end drops what falls outside.
    m.pasteCells(13, 1);
    EXPECT_EQ(gridPositions(m, true), (std::vector<std::pair<int32_t, int32_t>>{{13, 11}, {14, 4}, {15, 1}}));
    // The selected cells are the ones just pasted. They need ids of their own, and 0 is the value
    // setCell returns for a refusal.
    for (const StepCell& c : m.cells) {
        if (c.selected) {
            EXPECT_NE(c.id, 0u);
        }
    }
    expectGridInvariants(m);
}

TEST(StepGridModel, DuplicatePlacesCopiesAfterTheBlock) {
    // Only the first and last entries of copies are compared. An empty list means that the
    // duplicate must add nothing and record no undo step.
    struct Case {
        int32_t lo, hi, steps;
        bool fixed;
        int32_t stepsAfter;
        std::vector<int32_t> copies;
    };
    // Copies start right after the block, so 2..5 goes to 6..9. A pattern that is too short grows
    // unless its length is fixed: 12..15 needs 20 steps. Growth ends at 256, so of the 51 copies
    // of 200..250 five remain, at 251..255.
    const Case cases[] = {
        {2, 5, 16, false, 16, {6, 9}},    {12, 15, 16, false, 20, {16, 19}},
        {12, 15, 16, true, 16, {}},       {200, 250, 251, false, 256, {251, 252, 253, 254, 255}},
        {10, 13, 20, true, 20, {14, 17}},
    };
    for (const Case& c : cases) {
        std::vector<GridCellSpec> specs;
        // Short blocks get cells at their two ends, and blocks spanning more than ten steps get
        // one on each step. A row needs lo below hi: with both equal the increment would be 0 and
        // the loop would not end.
        for (int32_t s = c.lo; s <= c.hi; s += c.hi - c.lo > 10 ? 1 : c.hi - c.lo)
            specs.push_back({s, 2, true});
        StepGridModel m = gridModelWith(specs, c.steps);
        m.fixedLength = c.fixed;
        const auto before = m.cells.size();
        m.duplicateSelection();
        EXPECT_EQ(m.stepCount, c.stepsAfter) << c.lo;
        std::vector<int32_t> copies;
        for (const StepCell& cell : m.cells) {
            if (cell.selected && cell.step > c.hi) copies.push_back(cell.step);
        }
        if (c.copies.empty()) {
            EXPECT_TRUE(copies.empty()) << c.lo;
            EXPECT_TRUE(m.undoStack.empty()) << c.lo;
            continue;
        }
        EXPECT_EQ(copies.front(), c.copies.front()) << c.lo;
        EXPECT_EQ(copies.back(), c.copies.back()) << c.lo;
        EXPECT_LE(m.cells.size(), before * 2);
        expectGridInvariants(m);
    }
}

TEST(StepGridModel, ShiftReverseAndTheTieHandOn) {
    StepGridModel m = gridModelWith({{15, 2}, {3, 4}});
    // Steps wrap at both ends. The first shift also leaves the two cells in swapped storage order,
    // and the second swaps them back.
    m.shiftCells(+1);
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{4, 4}, {0, 2}}));
    m.shiftCells(-1);
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{15, 2}, {3, 4}}));

    // Reverse: step 0 goes to 15; a cell gets the tie bit when the step before it (wrapping) held a tied
    // cell.
    StepGridModel r = gridModelWith({{0, 1}, {15, 3}, {5, 0}, {4, 7}});
    r.cells[1].flags = StepCell::kTie;        // step 15, precedes step 0
    r.cells[2].flags = StepCell::kTie | 0x80; // step 5 keeps its other bits
    r.cells[3].flags = StepCell::kTie;        // step 4, precedes step 5
    r.reverseCells();
    struct Expect {
        int32_t step;
        uint8_t flags;
    };
    // The cells come out in the opposite of their painted order, with step s at 15 - s, so 4
    // becomes 11 and 5 becomes 10. The cell from step 5 takes its tie from step 4, and the one
    // from step 0 takes it from step 15. The cells from steps 4 and 15 lose theirs, because steps
    // 3 and 14 were empty.
    const Expect expect[] = {{11, 0}, {10, StepCell::kTie}, {0, 0}, {15, StepCell::kTie}};
    ASSERT_EQ(r.cells.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.cells[i].step, expect[i].step) << i;
        EXPECT_EQ(r.cells[i].flags & StepCell::kTie, expect[i].flags & StepCell::kTie) << i;
    }
    EXPECT_EQ(r.cells[1].flags & 0x80, 0x80);
}

TEST(StepGridModel, TransposeWrapsRowsAndOctaves) {
    struct Case {
        bool wrap;
        int16_t rowsPerOctave;
        int32_t row;
        int8_t octave;
        int32_t delta;
        int32_t rowAfter;
        int8_t octaveAfter;
    };
    // Nothing is selected, so the single cell moves. Rows wrap at 12. With octaveWrap and 12 rows
    // per octave, leaving row 0 upwards raises the octave and leaving row 11 downwards lowers it,
    // cycling through -1, 0 and 1: raising 1 gives -1. With 4 rows per octave, row 11 goes down to
    // row 8 with the octave lowered, while row 0 goes up to row 11 with the octave kept. The row
    // with rowsPerOctave 0 gives the same result as with 12.
    const Case cases[] = {
        {false, 0, 0, 0, -1, 11, 0},  {false, 0, 11, 1, +1, 0, 1},  {true, 12, 0, 0, -1, 11, 1},
        {true, 12, 0, 1, -1, 11, -1}, {true, 12, 11, 0, +1, 0, -1}, {true, 12, 11, -1, +1, 0, 1},
        {true, 12, 5, 0, -1, 4, 0},   {true, 4, 0, 0, -1, 11, 0},   {true, 4, 11, 0, +1, 8, -1},
        {true, 0, 0, 0, -1, 11, 1},
    };
    for (const Case& c : cases) {
        StepGridModel m = gridModelWith({{3, c.row}});
        m.octaveWrap = c.wrap;
        m.rowsPerOctave = c.rowsPerOctave;
        m.cells[0].octave = c.octave;
        m.transposeSelected(c.delta);
        ASSERT_EQ(m.cells.size(), 1u);
        EXPECT_EQ(m.cells[0].row, c.rowAfter) << c.wrap << " " << c.rowsPerOctave << " row " << c.row;
        EXPECT_EQ(m.cells[0].octave, c.octaveAfter) << c.wrap << " " << c.rowsPerOctave << " row " << c.row;
    }
}

TEST(StepGridModel, TransposeOfRowsBeyondTheShownOnesKeepsOneCellPerPosition) {
    // Rows 2 and 14 both map to row 3 (one down) with 12 rows: the later cell wins.
    StepGridModel m = gridModelWith({{1, 2, false, 50}, {1, 14, false, 90}});
    // Row 14 could be painted because setCell does not stop at rowCount; 14 + 1 = 15 then wraps to
    // 3.
    m.transposeSelected(+1);
    ASSERT_EQ(m.cells.size(), 1u);
    EXPECT_EQ(m.cells[0].row, 3);
    expectGridInvariants(m);
    // One removal must empty the pattern; a leftover second cell at (1, 3) would survive it.
    m.removeCell(1, 3);
    EXPECT_TRUE(m.cells.empty());
}

TEST(StepGridModel, FlattenKeepsSelectedThenLouder) {
    StepGridModel m = gridModelWith({{0, 5, true, 40}, {0, 2, true, 30}, {1, 7, true}, {1, 4, false, 120}});
    m.flattenSelection();
    // Top row 2: (0,5) and (0,2) collide and the louder stays; (1,7) moves to row 2 beside the unselected
    // (1,4).
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}, {1, 4}}));
    // Velocity 40 identifies the survivor as the cell from row 5, now on the row of the quieter
    // one.
    EXPECT_EQ(m.cells[0].velocity, 40);
    expectGridInvariants(m);
}

TEST(StepGridModel, CoveredCellsReturnInANewDragAndVanishOnSelectionChange) {
    StepGridModel m = gridModelWith({{2, 3, true}, {4, 3, false}});
    m.beginDrag();
    // The dragged cell lands on the unselected one, which goes to coveredCells instead of being
    // lost.
    m.moveDrag(2, 0);
    m.endDrag();
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{4, 3}}));
    ASSERT_EQ(m.coveredCells.size(), 1u);
    expectGridInvariants(m);

    // The second drag runs on a copy, because m is needed below in the same covered state.
    StepGridModel again = m;
    again.beginDrag();
    // The rules must hold even before the first move, while the dragged cell still stands on the
    // covered cell's position.
    expectGridInvariants(again);
    // One step further on, (4, 3) is free again and the covered cell reappears there.
    again.moveDrag(1, 0);
    again.endDrag();
    EXPECT_EQ(gridPositions(again), (std::vector<std::pair<int32_t, int32_t>>{{5, 3}, {4, 3}}));
    EXPECT_TRUE(again.coveredCells.empty());

    // Undo of the second drag brings back the covered state of the first.
    again.undoEdit();
    EXPECT_EQ(gridPositions(again), (std::vector<std::pair<int32_t, int32_t>>{{4, 3}}));
    EXPECT_EQ(again.coveredCells.size(), 1u);

    // Changing the selection makes the covering final: the nudge below moves the cell off (4, 3),
    // and nothing returns to that place.
    m.deselectAll();
    EXPECT_TRUE(m.coveredCells.empty());
    EXPECT_TRUE(m.changed);
    m.selectCell(4, 3, false);
    m.nudgeSelection(1, 0);
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{5, 3}}));
}

TEST(StepGridModel, CopyDragMovesCopiesAndKeepsOriginals) {
    StepGridModel m = gridModelWith({{1, 1, true}, {2, 2, false}});
    const uint32_t originalId = m.cells[0].id;
    m.beginDrag();
    // Has to come after beginDrag and before the move. From here the copies are dragged under new
    // ids, while the original stays in place with its id and loses its selection. The whole
    // gesture is one undo step.
    m.duplicateDragged();
    m.moveDrag(3, 1);
    m.endDrag();
    EXPECT_EQ(gridPositions(m), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {4, 2}}));
    EXPECT_FALSE(m.cells[0].selected);
    EXPECT_EQ(m.cells[0].id, originalId);
    EXPECT_TRUE(m.cells[2].selected);
    EXPECT_NE(m.cells[2].id, originalId);
    EXPECT_EQ(m.undoStack.size(), 1u);
}

TEST(StepGridModel, NudgeWrapsAndIsOneUndoStepEach) {
    StepGridModel m = gridModelWith({{0, 0, true}, {5, 5}});
    // Step 0 wraps to 15, and row 0 wraps to 11, the last of the 12 rows.
    EXPECT_TRUE(m.nudgeSelection(-1, 0));
    EXPECT_TRUE(m.nudgeSelection(0, -1));
    EXPECT_EQ(gridPositions(m, true), (std::vector<std::pair<int32_t, int32_t>>{{15, 11}}));
    EXPECT_EQ(m.undoStack.size(), 2u);
    EXPECT_FALSE(m.dragging);
    m.deselectAll();
    // With nothing selected there is nothing to move, and the return value says so.
    EXPECT_FALSE(m.nudgeSelection(1, 0));
}

TEST(StepGridModel, UndoStackLimitsAndRedo) {
    StepGridModel m = gridModelWith({});
    // These are 257 distinct positions, and so 257 snapshots, one more than the stack keeps. The
    // last is (0, 16), below the 12 rows shown but still paintable.
    for (int32_t i = 0; i < 257; ++i)
        m.setCell(i % 16, i / 16, 100, false);
    EXPECT_EQ(m.undoStack.size(), StepGridModel::kMaxUndo);
    EXPECT_EQ(m.undoStack.front().cells.size(), 1u); // the empty pattern's snapshot was dropped

    m.undoEdit();
    m.undoEdit();
    EXPECT_EQ(m.redoStack.size(), 2u);
    EXPECT_EQ(m.cells.size(), 255u);
    // Redoing one of the two undone edits leaves an entry on the redo stack, so the next paint has
    // something to discard.
    m.redoEdit();
    EXPECT_EQ(m.cells.size(), 256u);
    m.setCell(0, 100, 100, false);
    EXPECT_TRUE(m.redoStack.empty());

    // Undo brings back the length that Duplicate raised.
    StepGridModel d = gridModelWith({{12, 0, true}, {15, 0, true}});
    // appValueA travels with the snapshots: undo brings back the 7 set before the duplicate, and
    // redo the 9 set after it.
    d.appValueA = 7;
    d.duplicateSelection();
    EXPECT_EQ(d.stepCount, 20);
    d.appValueA = 9;
    d.undoEdit();
    EXPECT_EQ(d.stepCount, 16);
    EXPECT_EQ(d.appValueA, 7);
    EXPECT_EQ(d.cells.size(), 2u);
    d.redoEdit();
    EXPECT_EQ(d.stepCount, 20);
    EXPECT_EQ(d.appValueA, 9);

    // Nothing moves while dragging.
    d.beginDrag();
    // Read after beginDrag, so that whatever the start of the drag does to the stack is not
    // counted against undoEdit.
    const size_t depth = d.undoStack.size();
    d.undoEdit();
    EXPECT_EQ(d.undoStack.size(), depth);
}

// A full pattern of 1024 cells on a 256-step, 8-row grid minus `free` cells at the end.
StepGridModel fullGridModel(int32_t free) {
    StepGridModel m;
    m.stepCount = 256;
    m.rowCount = 16;
    // Fills rows 0 to 3 across all 256 steps. The places left free are the last steps of row 3, so
    // free = 2 leaves out steps 254 and 255.
    for (int32_t i = 0; i < 1024 - free; ++i)
        m.setCell(i % 256, i / 256, 100, false);
    m.undoStack.clear();
    return m;
}

TEST(StepGridModel, TheCellLimitHolds) {
    StepGridModel m = fullGridModel(0);
    EXPECT_EQ(m.setCell(0, 10, 100, false), 0u);
    EXPECT_NE(m.setCell(0, 0, 90, false), 0u); // an existing cell can still be repainted

    StepGridModel p = fullGridModel(2);
    p.clipboardCells = {StepCell{0, 0, 100}, StepCell{1, 0, 100}, StepCell{2, 0, 100}};
    // With 1022 cells there is room for two of the three clipboard cells, and the third is
    // dropped.
    p.pasteCells(0, 8);
    EXPECT_EQ(p.cells.size(), 1024u);

    StepGridModel d = fullGridModel(1);
    d.stepCount = 256;
    d.cells.pop_back();
    d.cells.pop_back(); // 1021 cells, rows 0..3
    for (StepCell& c : d.cells)
        c.selected = c.step < 8 && c.row == 0;
    d.fixedLength = true;
    d.duplicateSelection();
    // Only three copies fit under the limit; they replace the cells at steps 8..10.
    EXPECT_EQ(d.cells.size(), 1021u);
    EXPECT_EQ(d.selectedCount(), 3);
    expectGridInvariants(d);

    StepGridModel g = fullGridModel(3);
    for (StepCell& c : g.cells)
        c.selected = c.row == 0 && c.step < 5;
    g.beginDrag();
    // Five cells are dragged, but 1021 cells leave room for three copies.
    g.duplicateDragged();
    EXPECT_EQ(g.dragOrigin.size(), 1024u);
    // Row 9 is empty, so the move covers nothing and the size stays at the limit.
    g.moveDrag(0, 9);
    EXPECT_EQ(g.cells.size(), 1024u);
    g.endDrag();
    expectGridInvariants(g);

    // Covered cells come back only while there is room.
    StepGridModel c = fullGridModel(1);
    c.coveredCells = {StepCell{0, 9, 100}, StepCell{1, 9, 100}};
    c.beginDrag();
    // At 1023 cells one of the two covered cells returns. The list is emptied all the same, so the
    // other is not kept for a later drag.
    EXPECT_EQ(c.cells.size(), 1024u);
    EXPECT_TRUE(c.coveredCells.empty());
}

TEST(StepGridModel, SelectionChangesAreNoUndoSteps) {
    StepGridModel m = gridModelWith({{1, 1}, {2, 2}, {3, 3}});
    struct Case {
        void (*act)(StepGridModel&);
        std::vector<bool> selected;
        int32_t generationStep;
    };
    // The rows run in order on one model, each starting from the selection the row before left.
    // Replacing a selection advances the generation by 2, the other changes by 1. The Add
    // rectangle has its corners swapped, steps 3 to 2 and rows 3 to 1, and still takes in (2, 2)
    // and (3, 3).
    const Case cases[] = {
        {[](StepGridModel& g) { g.selectAll(); }, {true, true, true}, 1},
        {[](StepGridModel& g) { g.invertSelection(); }, {false, false, false}, 1},
        {[](StepGridModel& g) { g.selectCell(2, 2, true); }, {false, true, false}, 1},
        {[](StepGridModel& g) { g.selectCell(1, 1, false); }, {true, false, false}, 2},
        {[](StepGridModel& g) { g.selectRect(3, 2, 3, 1, StepGridModel::kSelectAdd); },
         {true, true, true},
         1},
        {[](StepGridModel& g) { g.selectRect(1, 2, 0, 9, StepGridModel::kSelectToggle); },
         {false, false, true},
         1},
        {[](StepGridModel& g) { g.selectRect(2, 2, 2, 2, StepGridModel::kSelectReplace); },
         {false, true, false},
         2},
        {[](StepGridModel& g) { g.deselectAll(); }, {false, false, false}, 1},
    };
    for (const Case& c : cases) {
        const int32_t generation = m.selectionGeneration;
        c.act(m);
        EXPECT_EQ(m.selectionGeneration - generation, c.generationStep);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(m.cells[i].selected, c.selected[i]) << i;
    }
    EXPECT_TRUE(m.undoStack.empty());
}

} // namespace
} // namespace qz::testing
