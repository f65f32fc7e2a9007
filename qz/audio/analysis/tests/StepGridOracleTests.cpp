// The step grid's pattern model against its Python transcription: random edit scripts (paint, erase, drags,
// moves, nudges, commands, undo, redo, paste) over random patterns, monophonic or not, compared after every
// step, with the pattern's invariants checked throughout.
#include "qz/audio/analysis/StepGridModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

// Replays a text file of edit scripts on StepGridModel and compares the outcome with states
// computed in Python. A script line sets up a fresh model, an op line applies one edit to it, and
// a state line holds what the model should be by then, so the order of the lines matters. The
// model is printed in the form of a state line and the two are compared as whole strings. After
// each op the position, step and size rules are checked too, whether or not a state line follows.
void appendStepGridCells(std::ostringstream& out, const std::vector<StepCell>& cells) {
    out << ' ' << cells.size();
    for (const StepCell& c : cells) {
        // The casts keep byte-sized fields from being printed as characters: a velocity of 65 has
        // to appear as 65, not as A.
        out << ' ' << c.step << ' ' << c.row << ' ' << int(c.velocity) << ' ' << int(c.flags) << ' '
            << int(c.ratchet) << ' ' << int(c.octave) << ' ' << c.id << ' ' << int(c.selected);
    }
}

// Field order and spacing must match the Python output exactly. Undo and redo depths, covered
// cells and clipboard are included, so a difference there shows before a later edit carries it
// into the pattern.
std::string stepGridState(const StepGridModel& m) {
    std::ostringstream out;
    out << "state " << m.stepCount << ' ' << m.selectionGeneration << ' ' << m.undoStack.size() << ' '
        << m.redoStack.size() << ' ' << int(m.dragging) << ' ' << int(m.changed);
    appendStepGridCells(out, m.cells);
    appendStepGridCells(out, m.coveredCells);
    appendStepGridCells(out, m.clipboardCells);
    return out.str();
}

// Arguments are read without a check of their number, so an op line has to supply as many as its
// branch uses.
void applyStepGridOp(StepGridModel& m, const std::string& kind, const std::vector<int32_t>& a) {
    // Cleared first, so that the flag in the next state line speaks for this op alone.
    m.changed = false;
    if (kind == "set")
        m.setCell(a[0], a[1], a[2], a[3] != 0);
    else if (kind == "remove")
        m.removeCell(a[0], a[1]);
    else if (kind == "removestep")
        m.removeStep(a[0]);
    else if (kind == "ratchet")
        m.setRatchet(a[0], a[1], a[2]);
    else if (kind == "selall")
        m.selectAll();
    else if (kind == "desel")
        m.deselectAll();
    else if (kind == "invert")
        m.invertSelection();
    else if (kind == "selcell")
        m.selectCell(a[0], a[1], a[2] != 0);
    else if (kind == "selrect")
        m.selectRect(a[0], a[1], a[2], a[3], a[4]);
    else if (kind == "clear")
        m.clearPattern();
    else if (kind == "delete")
        m.deleteSelected();
    else if (kind == "copy")
        m.copyCells();
    else if (kind == "cut")
        m.cutCells();
    else if (kind == "paste")
        m.pasteCells(a[0], a[1]);
    else if (kind == "dup")
        m.duplicateSelection();
    else if (kind == "reverse")
        m.reverseCells();
    else if (kind == "shift")
        m.shiftCells(a[0]);
    else if (kind == "transpose")
        m.transposeSelected(a[0]);
    else if (kind == "flatten")
        m.flattenSelection();
    else if (kind == "undo")
        m.undoEdit();
    else if (kind == "redo")
        m.redoEdit();
    else if (kind == "begin")
        m.beginDrag();
    else if (kind == "revert")
        m.revertDrag();
    else if (kind == "move")
        m.moveDrag(a[0], a[1]);
    else if (kind == "dupdrag")
        m.duplicateDragged();
    else if (kind == "end")
        m.endDrag();
    else if (kind == "nudge")
        m.nudgeSelection(a[0], a[1]);
    else if (kind == "poke") {
        // Writes fields directly, without an undo snapshot, so that later edits meet cells with
        // varied flags, ratchets and octaves. With no cells the modulo below would divide by zero.
        if (m.cells.empty()) return;
        // The index wraps: 7 with five cells picks cell 2.
        StepCell& c = m.cells[static_cast<size_t>(a[0]) % m.cells.size()];
        c.flags = static_cast<uint8_t>(a[1]);
        c.ratchet = static_cast<uint8_t>(a[2]);
        c.octave = static_cast<int8_t>(a[3]);
    } else {
        // An op name without a branch fails the test instead of being skipped silently.
        ADD_FAILURE() << "unknown step grid op " << kind;
    }
}

TEST(StepGridOracle, EditScriptsMatchThePythonModel) {
    std::ifstream in(QZ_STEP_GRID_CASES);
    ASSERT_TRUE(in) << QZ_STEP_GRID_CASES;
    // Declared outside the loop because op and state lines continue from the lines before them.
    StepGridModel m;
    int scripts = 0, steps = 0, mismatches = 0;
    std::string line, lastOp;
    while (std::getline(in, line) && mismatches < 5) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "script") {
            int32_t v[7] = {};
            for (int32_t& x : v)
                words >> x;
            // Drops the cells, history and clipboard of the previous script before the new
            // settings go in.
            m = StepGridModel{};
            m.stepCount = v[0];
            m.rowCount = v[1];
            m.monophonic = v[2] != 0;
            m.octaveWrap = v[3] != 0;
            m.rowsPerOctave = static_cast<int16_t>(v[4]);
            m.fixedLength = v[5] != 0;
            m.suspendUndo = v[6] != 0;
            ++scripts;
        } else if (word == "op") {
            std::string kind;
            words >> kind;
            std::vector<int32_t> args;
            // Stops at the first failed read, so an op without arguments gets an empty list.
            for (int32_t x; words >> x;)
                args.push_back(x);
            applyStepGridOp(m, kind, args);
            lastOp = line;
            ++steps;
            // Invariants after every operation outside a drag (a drag resolves them at each move).
            std::set<std::pair<int32_t, int32_t>> positions;
            std::set<int32_t> columns;
            for (const StepCell& c : m.cells) {
                EXPECT_TRUE(positions.insert({c.step, c.row}).second) << "script " << scripts << ": " << line;
                if (m.monophonic) {
                    EXPECT_TRUE(columns.insert(c.step).second) << "script " << scripts << ": " << line;
                }
            }
            EXPECT_LE(m.cells.size(), StepGridModel::kMaxCells);
        } else if (word == "state") {
            const std::string actual = stepGridState(m);
            if (actual != line) {
                ++mismatches;
                ADD_FAILURE() << "script " << scripts << " after " << lastOp << "\n  python: " << line
                              << "\n  c++:    " << actual;
            }
        }
    }
    // An empty or badly shortened case file would compare nothing and pass; these bounds make it
    // fail.
    EXPECT_GT(scripts, 100);
    EXPECT_GT(steps, 10000);
}

} // namespace
} // namespace qz::testing
