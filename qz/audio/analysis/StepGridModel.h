#pragma once
// The pattern of the step-sequencer grid: cells on steps by rows with every editing rule of the grid, undo
// and redo by whole-pattern snapshots, and the internal clipboard with its text form. A plain object used on
// the application thread only; the grid widget edits it but never owns it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// One cell of the pattern, a plain value.
struct StepCell {
    static constexpr uint8_t kWide = 1; // drawn two steps wide
    static constexpr uint8_t kTie = 2;  // handed on from the preceding step by Reverse

    int32_t step = 0;     // column, 0 .. stepCount - 1
    int16_t row = 0;      // 0 is the top row; 0..127
    uint8_t velocity = 1; // 1..127
    uint8_t flags = 0;    // kWide, kTie; other bits are carried unchanged
    uint8_t ratchet = 1;  // equal parts the cell is divided into
    int8_t octave = 0;    // octave shift
    int16_t reserved = 0; // always 0
    uint32_t id = 0;      // serial number; 0 for cells read from clipboard text
    bool selected = false;

    bool operator==(const StepCell&) const = default;
};

// One undo or redo entry: the pattern and the application's pattern settings, without the selection state
// that lives outside the cells.
struct StepGridSnapshot {
    std::vector<StepCell> cells;
    std::vector<StepCell> coveredCells;
    uint8_t appFlag = 0;
    int32_t stepCount = 0;
    int32_t appValueA = 0;
    int32_t appValueB = 0;
    bool monophonic = false;
};

// Invariants after every operation: at most one cell per (step, row), at most kMaxCells cells and, when
// monophonic, at most one cell per step. Operations never fail loudly: out-of-range positions and full
// patterns are refused quietly.
struct StepGridModel {
    static constexpr size_t kMaxCells = 1024;
    static constexpr size_t kMaxUndo = 256;
    static constexpr int32_t kRowLimit = 128; // rows run 0 .. kRowLimit - 1
    static constexpr int32_t kMaxSteps = 256; // the longest pattern Duplicate grows to

    std::vector<StepCell> cells;             // insertion order
    std::vector<StepCell> dragOrigin;        // the cells as they were when the drag began
    std::vector<StepCell> coveredCells;      // unselected cells a moved selection landed on
    std::vector<StepGridSnapshot> undoStack; // newest last
    std::vector<StepGridSnapshot> redoStack; // newest last
    std::vector<StepCell> clipboardCells;    // steps and rows relative to the origin
    int32_t clipboardOriginStep = 0;
    int32_t clipboardOriginRow = 0;

    uint8_t appFlag = 0; // application settings: saved by snapshots, read by nothing here
    int32_t stepCount = 16;
    bool fixedLength = false; // Duplicate never lengthens the pattern
    int32_t rowCount = 12;    // rows shown by the widget
    int32_t appValueA = 0;
    int32_t appValueB = 0;
    bool monophonic = false;
    bool octaveWrap = false;
    int16_t rowsPerOctave = 0;
    bool dragging = false;
    bool suspendUndo = false; // edits push no snapshots and keep the covered cells
    bool moveApplied = false;
    int32_t lastMoveSteps = 0;
    int32_t lastMoveRows = 0;
    int32_t selectionGeneration = 0; // incremented by every selection change
    uint32_t nextId = 1;
    bool changed = false; // set by every change to the pattern; the widget clears it

    // Queries.
    int32_t findCell(int32_t step, int32_t row) const; // first index at the position, or -1
    int32_t selectedCount() const;

    // Single-cell edits. setCell answers the cell's id, or 0 when refused.
    uint32_t setCell(int32_t step, int32_t row, int32_t velocity, bool select);
    void removeCell(int32_t step, int32_t row);
    void removeStep(int32_t step);
    void setRatchet(int32_t step, int32_t row, int32_t count);

    // Selection changes; none of them is an undo step.
    void selectAll();
    void deselectAll();
    void invertSelection();
    void selectCell(int32_t step, int32_t row, bool toggle);
    enum SelectMode : int32_t { kSelectReplace = 0, kSelectAdd = 1, kSelectToggle = 2 };
    void selectRect(int32_t step0, int32_t step1, int32_t row0, int32_t row1, int32_t mode);

    // Commands; each is one undo step when it changes anything. They work on the selected cells, or on every
    // cell when none is selected.
    void clearPattern();
    void deleteSelected();
    void copyCells();
    void cutCells();
    void pasteCells(int32_t targetStep, int32_t targetRow);
    void duplicateSelection();
    void reverseCells();
    void shiftCells(int32_t delta);        // -1 left, +1 right, wrapping at the pattern's ends
    void transposeSelected(int32_t delta); // -1 up, +1 down
    void flattenSelection();
    void undoEdit();
    void redoEdit();
    void pushUndo();

    // Drag state of the widget's gestures; one drag is one undo step.
    void beginDrag();
    void revertDrag();
    void moveDrag(int32_t deltaSteps, int32_t deltaRows);
    void duplicateDragged();
    void endDrag();
    bool nudgeSelection(int32_t deltaSteps, int32_t deltaRows);

    // The clipboard's text form: one line "QZSTEPCELLS 1 N originStep originRow" followed by six integers per
    // cell (step, row, velocity, flags, ratchet, octave). Empty when the clipboard is empty.
    std::string clipboardText() const;
    // Replaces the clipboard cells and origin when the text is accepted; a rejected text changes nothing.
    bool parseClipboardText(const char* text, size_t length);

    // Moves a cell by delta rows under the grid's wrapping rule.
    void transposeCell(StepCell& cell, int32_t delta) const;

private:
    void beginEdit();
    void selectionPrelude();
    void mergeCells(const std::vector<StepCell>& added);
    void resolveSteps();
    void resolveOverlaps();
    StepGridSnapshot takeSnapshot() const;
    void restoreSnapshot(StepGridSnapshot& snapshot);
    StepCell newCellFrom(const StepCell& source, int32_t step, int32_t row);
};

} // namespace qz
