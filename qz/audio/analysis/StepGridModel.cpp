// The step grid's pattern: editing rules, drags, undo and redo.
#include "qz/audio/analysis/StepGridModel.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

namespace qz {

namespace {

// Edits a list of step cells while keeping one cell per position, or one per step when monophonic.
// Edits call beginEdit before touching the cells, so that the undo snapshot holds the old state,
// then settle collisions through mergeCells, resolveSteps or resolveOverlaps. A drag takes its
// single snapshot in beginDrag and rebuilds the pattern from dragOrigin on each move; cells hidden
// under the selection wait in coveredCells. Copied cells are stored relative to their top-left
// corner and can travel as text through clipboardText and parseClipboardText.
constexpr int32_t kMaxVelocity = 127;
constexpr int32_t kMaxRatchet = 8;

// The lower bound is 1, so a velocity of 0 or less still leaves an audible cell value instead of
// removing anything.
uint8_t clampVelocity(int32_t velocity) {
    return static_cast<uint8_t>(std::clamp(velocity, 1, kMaxVelocity));
}

// a modulo n taken non-negative, for n > 0.
int64_t wrapIndex(int64_t a, int64_t n) {
    // The second modulo handles negatives: for a = -1 and n = 16 the remainder is -1, and (-1 +
    // 16) % 16 gives 15.
    return ((a % n) + n) % n;
}

// Floor division for d > 0.
int64_t floorDiv(int64_t a, int64_t d) {
    // Plain division rounds toward zero, so negatives are rounded by hand: -1 by 12 gives -((1 +
    // 11) / 12) = -1, and -13 gives -2.
    return a >= 0 ? a / d : -((-a + d - 1) / d);
}

// Whether the later cell takes the earlier one's place when the two collide: selected before unselected, then
// the strictly higher velocity.
bool laterWins(const StepCell& earlier, const StepCell& later) {
    // On equal selection and equal velocity the result is false, so the earlier cell stays.
    if (later.selected != earlier.selected) return later.selected;
    return later.velocity > earlier.velocity;
}

constexpr std::string_view kClipboardMagic = "QZSTEPCELLS";
constexpr int32_t kClipboardVersion = 1;
constexpr int32_t kNumberLimit = 1000000;

bool isTextSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads the clipboard text's integers: optional '-', decimal digits of at most 1,000,000 in magnitude, then
// the end or whitespace. Anything else is no number.
class ClipboardReader {
public:
    ClipboardReader(const char* text, size_t length) : at_(text), end_(text + length) {}

    void skipSpace() {
        while (at_ < end_ && isTextSpace(*at_))
            ++at_;
    }
    bool readMagic() {
        skipSpace();
        if (static_cast<size_t>(end_ - at_) < kClipboardMagic.size()) return false;
        if (std::memcmp(at_, kClipboardMagic.data(), kClipboardMagic.size()) != 0) return false;
        at_ += kClipboardMagic.size();
        // The magic must be a whole word: a digit directly after it makes the text invalid.
        return at_ == end_ || isTextSpace(*at_);
    }
    bool readInt(int32_t& value) {
        skipSpace();
        if (at_ == end_) return false;
        const bool negative = *at_ == '-';
        // A lone '-' at the end of the text is rejected here, before the next character is looked
        // at.
        if (negative && ++at_ == end_) return false;
        if (!isDigit(*at_)) return false;
        int32_t magnitude = 0;
        do {
            magnitude = magnitude * 10 + (*at_ - '0');
            // Checked after every digit, so the value is at most 1,000,000 before the next
            // multiplication by ten and cannot overflow 32 bits.
            if (magnitude > kNumberLimit) return false;
            ++at_;
        } while (at_ < end_ && isDigit(*at_));
        if (at_ < end_ && !isTextSpace(*at_)) return false;
        value = negative ? -magnitude : magnitude;
        return true;
    }
    bool readInRange(int32_t& value, int32_t lo, int32_t hi) {
        return readInt(value) && value >= lo && value <= hi;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    const char* at_;
    const char* end_;
};

void appendNumber(std::string& out, int64_t value) {
    // The longest 64-bit number takes 20 characters with its sign, so the conversion always fits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    // The leading space separates this number from whatever precedes it, including the magic, as
    // ClipboardReader requires.
    out.push_back(' ');
    out.append(digits, result.ptr);
}

} // namespace

int32_t StepGridModel::findCell(int32_t step, int32_t row) const {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].step == step && cells[i].row == row) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t StepGridModel::selectedCount() const {
    return static_cast<int32_t>(
        std::count_if(cells.begin(), cells.end(), [](const StepCell& c) { return c.selected; }));
}

// Must run before the pattern is changed. coveredCells is cleared after the snapshot, so undo
// brings the covered cells back. During a drag no further snapshot is taken, because beginDrag has
// already pushed one, and with suspendUndo set both the history and coveredCells are left alone.
void StepGridModel::beginEdit() {
    if (!suspendUndo) {
        if (!dragging) pushUndo();
        coveredCells.clear();
    }
    changed = true;
}

// A new selection ends the link between the old one and the cells it covers, so those are dropped
// for good. Selection changes push no undo step of their own, and set changed only when covered
// cells were lost.
void StepGridModel::selectionPrelude() {
    if (!coveredCells.empty()) {
        coveredCells.clear();
        changed = true;
    }
    ++selectionGeneration;
}

// Velocity, flags, ratchet and octave come from the source; the new id keeps the copy
// distinguishable from it.
StepCell StepGridModel::newCellFrom(const StepCell& source, int32_t step, int32_t row) {
    StepCell cell = source;
    cell.step = step;
    cell.row = static_cast<int16_t>(row);
    cell.id = nextId++;
    cell.selected = true;
    return cell;
}

// Each new cell replaces whatever stands at its position, earlier new cells included, so one cell per
// position holds even when the new cells collide among themselves.
void StepGridModel::mergeCells(const std::vector<StepCell>& added) {
    for (const StepCell& cell : added) {
        std::erase_if(cells, [&](const StepCell& c) { return c.step == cell.step && c.row == cell.row; });
        cells.push_back(cell);
    }
    // New cells were appended last, but laterWins decides here: a selected new cell beats an
    // unselected old one whatever their velocities.
    if (monophonic) resolveSteps();
}

// Slot i collects the winner of its step and the loser is erased. With velocities 90, 100, 100 on
// one step, the third cell replaces the first, then the second ties with it and is erased.
void StepGridModel::resolveSteps() {
    for (size_t i = 0; i < cells.size(); ++i) {
        // Running from the back means an erase only moves cells that have already been compared.
        for (size_t j = cells.size() - 1; j > i; --j) {
            if (cells[j].step != cells[i].step) continue;
            if (laterWins(cells[i], cells[j])) cells[i] = cells[j];
            cells.erase(cells.begin() + static_cast<ptrdiff_t>(j));
        }
    }
}

// Collisions after a move: a selected cell keeps its place and the unselected cell it landed on is kept aside
// in coveredCells; between cells of the same selection state the higher velocity stays.
void StepGridModel::resolveOverlaps() {
    for (size_t i = 0; i < cells.size(); ++i) {
        for (size_t j = cells.size() - 1; j > i; --j) {
            const bool conflict =
                cells[j].step == cells[i].step && (monophonic || cells[j].row == cells[i].row);
            if (!conflict) continue;
            // Selection outranks velocity: a selected cell of velocity 10 stays and an unselected
            // one of 120 goes to coveredCells. Losers between cells of equal selection state are
            // not covered, though dragOrigin still holds them while the drag lasts.
            if (cells[i].selected != cells[j].selected) {
                if (cells[j].selected) {
                    coveredCells.push_back(cells[i]);
                    cells[i] = cells[j];
                } else {
                    coveredCells.push_back(cells[j]);
                }
            } else if (cells[j].velocity > cells[i].velocity) {
                cells[i] = cells[j];
            }
            cells.erase(cells.begin() + static_cast<ptrdiff_t>(j));
        }
    }
}

// Returns the id of the cell written, or 0 when the position is out of range or a new cell would
// exceed kMaxCells. An existing cell keeps its id, ratchet and flags, and passing select as false
// does not deselect it.
uint32_t StepGridModel::setCell(int32_t step, int32_t row, int32_t velocity, bool select) {
    if (step < 0 || step >= stepCount || row < 0 || row >= kRowLimit) return 0;
    beginEdit();
    const int32_t index = findCell(step, row);
    if (index >= 0) {
        StepCell& cell = cells[static_cast<size_t>(index)];
        cell.velocity = clampVelocity(velocity);
        if (select) cell.selected = true;
        return cell.id;
    }
    if (cells.size() >= kMaxCells) return 0;
    StepCell cell;
    cell.step = step;
    cell.row = static_cast<int16_t>(row);
    cell.velocity = clampVelocity(velocity);
    cell.id = nextId++;
    cell.selected = select;
    // Clearing the step before adding keeps one cell per step, whatever the velocity of the cell
    // that stood there.
    if (monophonic) std::erase_if(cells, [&](const StepCell& c) { return c.step == step; });
    cells.push_back(cell);
    return cell.id;
}

void StepGridModel::removeCell(int32_t step, int32_t row) {
    const int32_t index = findCell(step, row);
    // Returning before beginEdit keeps an empty step out of the undo history and leaves redo
    // intact.
    if (index < 0) return;
    beginEdit();
    cells.erase(cells.begin() + index);
}

void StepGridModel::removeStep(int32_t step) {
    beginEdit();
    std::erase_if(cells, [&](const StepCell& c) { return c.step == step; });
}

void StepGridModel::setRatchet(int32_t step, int32_t row, int32_t count) {
    const auto ratchet = static_cast<uint8_t>(std::clamp(count, 1, kMaxRatchet));
    const int32_t index = findCell(step, row);
    // Compared after clamping, so asking for 20 on a cell already at 8 counts as no change. The
    // index stays valid across beginEdit, which does not alter cells.
    if (index < 0 || cells[static_cast<size_t>(index)].ratchet == ratchet) return;
    beginEdit();
    cells[static_cast<size_t>(index)].ratchet = ratchet;
}

void StepGridModel::selectAll() {
    selectionPrelude();
    for (StepCell& c : cells)
        c.selected = true;
}

void StepGridModel::deselectAll() {
    selectionPrelude();
    for (StepCell& c : cells)
        c.selected = false;
}

void StepGridModel::invertSelection() {
    selectionPrelude();
    for (StepCell& c : cells)
        c.selected = !c.selected;
}

void StepGridModel::selectCell(int32_t step, int32_t row, bool toggle) {
    selectionPrelude();
    // Without toggle, choosing an empty position still clears the selection.
    if (!toggle) {
        ++selectionGeneration;
        for (StepCell& c : cells)
            c.selected = false;
    }
    const int32_t index = findCell(step, row);
    if (index < 0) return;
    StepCell& cell = cells[static_cast<size_t>(index)];
    cell.selected = toggle ? !cell.selected : true;
}

void StepGridModel::selectRect(int32_t step0, int32_t step1, int32_t row0, int32_t row1, int32_t mode) {
    selectionPrelude();
    if (mode == kSelectReplace) {
        ++selectionGeneration;
        for (StepCell& c : cells)
            c.selected = false;
    }
    // The corners may come in any order, and both ends are inclusive.
    const int32_t s0 = std::min(step0, step1), s1 = std::max(step0, step1);
    const int32_t r0 = std::min(row0, row1), r1 = std::max(row0, row1);
    for (StepCell& c : cells) {
        if (c.step < s0 || c.step > s1 || c.row < r0 || c.row > r1) continue;
        // Replace has already cleared the selection, so it shares the plain set with modes that
        // add; only toggle reads the old state.
        c.selected = mode == kSelectToggle ? !c.selected : true;
    }
}

void StepGridModel::clearPattern() {
    if (cells.empty()) return;
    beginEdit();
    cells.clear();
}

void StepGridModel::deleteSelected() {
    if (selectedCount() == 0) return;
    beginEdit();
    std::erase_if(cells, [](const StepCell& c) { return c.selected; });
}

// Takes the selected cells, or the whole pattern when none is selected. Cells at steps 4 and 6 are
// stored as 0 and 2 with an origin of 4, so pasting at a target step is a plain addition. An empty
// pattern empties the clipboard.
void StepGridModel::copyCells() {
    clipboardCells.clear();
    if (cells.empty()) return;
    const bool onlySelected = selectedCount() > 0;
    int32_t minStep = kMaxSteps;
    int32_t minRow = kRowLimit;
    for (const StepCell& c : cells) {
        if (onlySelected && !c.selected) continue;
        minStep = std::min(minStep, c.step);
        minRow = std::min<int32_t>(minRow, c.row);
    }
    if (minStep == kMaxSteps) return;
    clipboardOriginStep = minStep;
    clipboardOriginRow = minRow;
    for (const StepCell& c : cells) {
        if (onlySelected && !c.selected) continue;
        StepCell copy = c;
        copy.step = c.step - minStep;
        copy.row = static_cast<int16_t>(c.row - minRow);
        copy.selected = false;
        clipboardCells.push_back(copy);
    }
}

// The copy must come first, while the cells still exist. With nothing selected the whole pattern
// is copied and nothing is deleted.
void StepGridModel::cutCells() {
    copyCells();
    deleteSelected();
}

void StepGridModel::pasteCells(int32_t targetStep, int32_t targetRow) {
    if (clipboardCells.empty()) return;
    beginEdit();
    selectionPrelude();
    // Only the pasted cells end up selected, which also lets them win their steps when the pattern
    // is monophonic.
    for (StepCell& c : cells)
        c.selected = false;
    std::vector<StepCell> added;
    for (const StepCell& source : clipboardCells) {
        // The 64-bit sum cannot overflow for extreme targets. Cells falling outside the grid are
        // skipped, not wrapped.
        const int64_t step = int64_t{targetStep} + source.step;
        const int64_t row = int64_t{targetRow} + source.row;
        if (step < 0 || step >= stepCount || row < 0 || row >= kRowLimit) continue;
        // Counted before merging, so cells that the paste is about to replace still count toward
        // the limit.
        if (cells.size() + added.size() >= kMaxCells) break;
        added.push_back(newCellFrom(source, static_cast<int32_t>(step), static_cast<int32_t>(row)));
    }
    mergeCells(added);
}

void StepGridModel::duplicateSelection() {
    int32_t lo = 0, hi = 0;
    bool any = false;
    for (const StepCell& c : cells) {
        if (!c.selected) continue;
        lo = any ? std::min(lo, c.step) : c.step;
        hi = any ? std::max(hi, c.step) : c.step;
        any = true;
    }
    if (!any) return;
    // Copies land directly behind the selected span. For steps 2 to 5 the length is 4, the copies
    // take 6 to 9, and a pattern of 8 steps grows to 10 unless its length is fixed.
    const int64_t length = int64_t{hi} - lo + 1;
    const int64_t required = fixedLength ? stepCount : std::clamp<int64_t>(hi + length + 1, 1, kMaxSteps);
    // With a fixed length of 8 and the same span, steps 2 and 3 still fit at 6 and 7 while 4 and 5
    // are left out. If no copy fits, nothing changes and no undo step is made.
    const bool fits = std::any_of(cells.begin(), cells.end(), [&](const StepCell& c) {
        return c.selected && c.step + length < required;
    });
    if (!fits) return;
    beginEdit();
    if (stepCount < required) stepCount = static_cast<int32_t>(required);
    std::vector<StepCell> added;
    for (StepCell& c : cells) {
        if (!c.selected) continue;
        c.selected = false;
        if (c.step + length < stepCount && cells.size() + added.size() < kMaxCells) {
            // Collected aside because appending to cells inside this loop could invalidate its
            // iterators.
            added.push_back(newCellFrom(c, static_cast<int32_t>(c.step + length), c.row));
        }
    }
    mergeCells(added);
}

void StepGridModel::reverseCells() {
    if (cells.empty() || stepCount <= 0) return;
    beginEdit();
    // The tie lookup needs the original pattern, since cells are erased from the live one as the
    // loop proceeds.
    const std::vector<StepCell> kept = cells;
    const bool onlySelected = selectedCount() > 0;
    std::vector<StepCell> added;
    for (size_t i = cells.size(); i-- > 0;) {
        if (onlySelected && !cells[i].selected) continue;
        StepCell cell = cells[i];
        // A tie belongs to the earlier of two steps, so after mirroring it must move to the other
        // one. In 8 steps with a tie on step 2, the cell from step 3 lands on 4 and takes the tie,
        // joining it to step 5, where step 2 landed. Step 0 looks back to the last step.
        const int64_t preceding = (int64_t{stepCount} + cell.step - 1) % stepCount;
        const bool tie = std::any_of(kept.begin(), kept.end(), [&](const StepCell& c) {
            return c.step == preceding && (c.flags & StepCell::kTie) != 0;
        });
        cell.step = stepCount - 1 - cell.step;
        cell.flags =
            static_cast<uint8_t>(tie ? (cell.flags | StepCell::kTie) : (cell.flags & ~StepCell::kTie));
        cells.erase(cells.begin() + static_cast<ptrdiff_t>(i));
        added.push_back(cell);
    }
    mergeCells(added);
}

void StepGridModel::shiftCells(int32_t delta) {
    if (cells.empty() || stepCount <= 0) return;
    beginEdit();
    const bool onlySelected = selectedCount() > 0;
    std::vector<StepCell> added;
    for (size_t i = cells.size(); i-- > 0;) {
        if (onlySelected && !cells[i].selected) continue;
        StepCell cell = cells[i];
        // Steps wrap around the pattern: in 16 steps, step 14 shifted by 3 lands on 1.
        cell.step = static_cast<int32_t>(wrapIndex(int64_t{cell.step} + delta, stepCount));
        cells.erase(cells.begin() + static_cast<ptrdiff_t>(i));
        added.push_back(cell);
    }
    mergeCells(added);
}

void StepGridModel::transposeSelected(int32_t delta) {
    if (delta == 0 || cells.empty()) return;
    beginEdit();
    const bool onlySelected = selectedCount() > 0;
    std::vector<StepCell> added;
    for (size_t i = cells.size(); i-- > 0;) {
        if (onlySelected && !cells[i].selected) continue;
        StepCell cell = cells[i];
        // Moved cells leave the list first and return through mergeCells, so they replace
        // stationary cells at their targets and do not collide with selected cells that have yet
        // to move.
        transposeCell(cell, delta);
        cells.erase(cells.begin() + static_cast<ptrdiff_t>(i));
        added.push_back(cell);
    }
    mergeCells(added);
}

// Rows wrap within the shown rows, never beyond the 128 a cell can hold. With octave wrap a cell leaving the
// rows lands in the bottom octave at the same place within the octave and steps its octave shift through
// -1, 0, 1.
void StepGridModel::transposeCell(StepCell& cell, int32_t delta) const {
    const int64_t n = std::min(rowCount, kRowLimit);
    if (n <= 0) return;
    const int64_t a = int64_t{cell.row} + delta;
    if (!octaveWrap) {
        cell.row = static_cast<int16_t>(wrapIndex(a, n));
        return;
    }
    if (a >= 0 && a < n) {
        cell.row = static_cast<int16_t>(a);
        return;
    }
    // An octave that is unset or not smaller than the shown rows counts as the whole range.
    const int64_t d = rowsPerOctave > 0 && rowsPerOctave < n ? rowsPerOctave : n;
    // k is the number of octaves that brings a into the last d rows. With n = 24 and d = 12, row
    // 22 moved by 5 gives a = 27, k = -1 and row 15.
    const int64_t k = floorDiv(n - 1 - a, d);
    cell.row = static_cast<int16_t>(a + d * k);
    // Adding 1 maps -1, 0, 1 onto 0, 1, 2 for the wrap, and subtracting 1 maps back. An octave of
    // 0 with k = -1 becomes -1, and one of 1 with k = 1 wraps to -1.
    cell.octave = static_cast<int8_t>(wrapIndex(cell.octave + k + 1, 3) - 1);
}

// Moves the selected cells to the smallest row index among them. Cells that then share a position
// are reduced to one by laterWins, and the losers are discarded without being covered.
void StepGridModel::flattenSelection() {
    int32_t top = kRowLimit;
    bool any = false;
    for (const StepCell& c : cells) {
        if (!c.selected) continue;
        top = any ? std::min<int32_t>(top, c.row) : c.row;
        any = true;
    }
    if (!any) return;
    beginEdit();
    for (StepCell& c : cells) {
        if (c.selected) c.row = static_cast<int16_t>(top);
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        for (size_t j = cells.size() - 1; j > i; --j) {
            if (cells[j].step != cells[i].step || cells[j].row != cells[i].row) continue;
            if (laterWins(cells[i], cells[j])) cells[i] = cells[j];
            cells.erase(cells.begin() + static_cast<ptrdiff_t>(j));
        }
    }
    if (monophonic) resolveSteps();
}

// nextId is not part of the snapshot, so undoing an edit does not hand out its ids again. The
// clipboard is unaffected by undo as well.
StepGridSnapshot StepGridModel::takeSnapshot() const {
    return {cells, coveredCells, appFlag, stepCount, appValueA, appValueB, monophonic};
}

// Moves the cell lists out of the snapshot, so callers must discard it afterwards, as undoEdit and
// redoEdit do.
void StepGridModel::restoreSnapshot(StepGridSnapshot& snapshot) {
    cells = std::move(snapshot.cells);
    coveredCells = std::move(snapshot.coveredCells);
    appFlag = snapshot.appFlag;
    stepCount = snapshot.stepCount;
    appValueA = snapshot.appValueA;
    appValueB = snapshot.appValueB;
    monophonic = snapshot.monophonic;
}

void StepGridModel::pushUndo() {
    undoStack.push_back(takeSnapshot());
    // Beyond kMaxUndo the oldest state is dropped, and a new edit makes the undone states
    // unreachable.
    if (undoStack.size() > kMaxUndo) undoStack.erase(undoStack.begin());
    redoStack.clear();
}

void StepGridModel::undoEdit() {
    // Refused during a drag, whose own starting snapshot is on top of the stack and whose moves
    // would rebuild from dragOrigin anyway.
    if (dragging || undoStack.empty()) return;
    redoStack.push_back(takeSnapshot());
    restoreSnapshot(undoStack.back());
    undoStack.pop_back();
    changed = true;
}

void StepGridModel::redoEdit() {
    if (dragging || redoStack.empty()) return;
    // Pushed directly because pushUndo would clear redoStack, which still holds the state to
    // restore.
    undoStack.push_back(takeSnapshot());
    restoreSnapshot(redoStack.back());
    redoStack.pop_back();
    changed = true;
}

// The covered cells return for the gesture so that moving the selection away uncovers them. Until a move
// resolves them they would share positions with the cells on top, so the live pattern resolves the overlaps
// at once (covering them again) while dragOrigin keeps them for the moves.
void StepGridModel::beginDrag() {
    if (dragging) return;
    pushUndo();
    for (const StepCell& c : coveredCells) {
        if (cells.size() < kMaxCells) cells.push_back(c);
    }
    coveredCells.clear();
    dragOrigin = cells;
    resolveOverlaps();
    dragging = true;
    // Otherwise a first move equal to the last one of an earlier gesture would be skipped.
    moveApplied = false;
    changed = true;
}

// Puts the pattern back to the start of the gesture but keeps the drag open, so further moves can
// follow.
void StepGridModel::revertDrag() {
    if (!dragging) return;
    cells = dragOrigin;
    coveredCells.clear();
    resolveOverlaps();
    moveApplied = false;
    changed = true;
}

// The deltas count from the start of the gesture, not from the previous call: moving by 1 and then
// by 2 ends 2 steps away. Rebuilding from dragOrigin each time also brings back cells that the
// selection has merely passed over.
void StepGridModel::moveDrag(int32_t deltaSteps, int32_t deltaRows) {
    if (!dragging) return;
    if (moveApplied && deltaSteps == lastMoveSteps && deltaRows == lastMoveRows) return;
    moveApplied = true;
    lastMoveSteps = deltaSteps;
    lastMoveRows = deltaRows;
    cells = dragOrigin;
    coveredCells.clear();
    for (StepCell& c : cells) {
        if (!c.selected) continue;
        c.step =
            stepCount <= 0 ? 0 : static_cast<int32_t>(wrapIndex(int64_t{c.step} + deltaSteps, stepCount));
        transposeCell(c, deltaRows);
    }
    resolveOverlaps();
    changed = true;
}

// Leaves the originals in place, unselected, and makes selected copies with new ids that the drag
// carries from now on. Only dragOrigin changes; the live pattern shows the copies after the next
// moveDrag.
void StepGridModel::duplicateDragged() {
    if (!dragging) return;
    std::vector<StepCell> copies;
    for (StepCell& c : dragOrigin) {
        if (!c.selected) continue;
        c.selected = false;
        StepCell copy = c;
        copy.id = nextId++;
        copy.selected = true;
        copies.push_back(copy);
    }
    for (const StepCell& copy : copies) {
        if (dragOrigin.size() < kMaxCells) dragOrigin.push_back(copy);
    }
    // Lets the next move run even when its deltas equal the last ones.
    moveApplied = false;
    changed = true;
}

// coveredCells is kept, so a later drag of the same selection can still uncover those cells.
void StepGridModel::endDrag() {
    dragging = false;
    dragOrigin.clear();
}

// Runs as a complete drag with one undo step. Nudging a cell from step 1 onto an unselected one at
// step 2 covers it, and a second nudge to step 3 brings it back at step 2. A drag already under
// way takes these deltas and is ended.
bool StepGridModel::nudgeSelection(int32_t deltaSteps, int32_t deltaRows) {
    if (cells.empty() || selectedCount() == 0) return false;
    if (!dragging) beginDrag();
    moveDrag(deltaSteps, deltaRows);
    endDrag();
    return true;
}

// The field order must match parseClipboardText. One cell of velocity 100 and ratchet 1 copied
// from step 4, row 10 gives "QZSTEPCELLS 1 1 4 10 0 0 100 0 1 0". Ids and selection are not
// written.
std::string StepGridModel::clipboardText() const {
    if (clipboardCells.empty()) return {};
    std::string out(kClipboardMagic);
    out.reserve(kClipboardMagic.size() + 32 + clipboardCells.size() * 24);
    appendNumber(out, kClipboardVersion);
    appendNumber(out, static_cast<int64_t>(clipboardCells.size()));
    appendNumber(out, clipboardOriginStep);
    appendNumber(out, clipboardOriginRow);
    for (const StepCell& c : clipboardCells) {
        appendNumber(out, c.step);
        appendNumber(out, c.row);
        appendNumber(out, c.velocity);
        appendNumber(out, c.flags);
        appendNumber(out, c.ratchet);
        appendNumber(out, c.octave);
    }
    return out;
}

bool StepGridModel::parseClipboardText(const char* text, size_t length) {
    if (text == nullptr || length == 0) return false;
    ClipboardReader reader(text, length);
    if (!reader.readMagic()) return false;
    int32_t version = 0, count = 0, originStep = 0, originRow = 0;
    if (!reader.readInRange(version, kClipboardVersion, kClipboardVersion)) return false;
    // Bounding the count before the vector is sized keeps a huge number in the text from causing a
    // huge allocation.
    if (!reader.readInRange(count, 1, static_cast<int32_t>(kMaxCells))) return false;
    if (!reader.readInRange(originStep, 0, kNumberLimit)) return false;
    if (!reader.readInRange(originRow, 0, kNumberLimit)) return false;

    std::vector<StepCell> parsed(static_cast<size_t>(count));
    for (StepCell& cell : parsed) {
        int32_t step = 0, row = 0, velocity = 0, flags = 0, ratchet = 0, octave = 0;
        // The limits also guarantee that the narrowing casts below lose nothing.
        if (!reader.readInRange(step, 0, kMaxSteps - 1) || !reader.readInRange(row, 0, kRowLimit - 1) ||
            !reader.readInRange(velocity, 1, kMaxVelocity) || !reader.readInRange(flags, 0, 255) ||
            !reader.readInRange(ratchet, 0, kMaxRatchet) || !reader.readInRange(octave, -8, 8)) {
            return false;
        }
        cell.step = step;
        cell.row = static_cast<int16_t>(row);
        cell.velocity = static_cast<uint8_t>(velocity);
        cell.flags = static_cast<uint8_t>(flags);
        cell.ratchet = static_cast<uint8_t>(ratchet);
        cell.octave = static_cast<int8_t>(octave);
        cell.id = 0;
        cell.selected = false;
    }
    int32_t trailing = 0;
    // A further number after the last cell means the count and the data disagree, so the text is
    // refused.
    if (reader.readInt(trailing)) return false;

    // The clipboard is replaced only after the whole text has been accepted; a failed parse leaves
    // the previous contents usable.
    clipboardCells = std::move(parsed);
    clipboardOriginStep = originStep;
    clipboardOriginRow = originRow;
    return true;
}

} // namespace qz
