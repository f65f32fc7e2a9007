// The work one fuzzing input drives through the step and note grids' models: the whole input as the step
// grid's clipboard text (read, written back, read again and pasted), and the same bytes as a script of
// the note grid's editing commands with their arguments. The models' promises (one step cell a position,
// the cell and note limits, notes inside their ranges) are checked after every step; a broken promise
// traps. Shared by the libFuzzer target and the test that replays the seeds.
#pragma once

#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/analysis/StepGridModel.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace qz::fuzzing {

// Takes values from the input bytes; past the end every value is 0.
class GridBytes {
public:
    GridBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t small() { return int32_t(int8_t(byte())); }
    // Mostly a tick count of an ordinary pattern; now and then one at the ends of the range.
    int64_t ticks() {
        const uint8_t kind = byte();
        const int64_t low = int64_t(byte()) | int64_t(byte()) << 8;
        switch (kind % 16) {
        case 0:
            return std::numeric_limits<int64_t>::max() - low;
        case 1:
            return std::numeric_limits<int64_t>::min() + low;
        case 2:
            return -low;
        default:
            return low;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

inline void checkStepCells(const StepGridModel& model) {
    if (model.cells.size() > StepGridModel::kMaxCells) __builtin_trap();
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const StepCell& cell : model.cells) {
        if (!seen.insert({cell.step, cell.row}).second) __builtin_trap();
        if (cell.step < 0 || cell.step >= model.stepCount || cell.row < 0 ||
            cell.row >= StepGridModel::kRowLimit)
            __builtin_trap();
    }
}

inline void runStepClipboard(const uint8_t* data, size_t size) {
    StepGridModel model;
    const bool accepted = model.parseClipboardText(reinterpret_cast<const char*>(data), size);
    if (!accepted) {
        if (!model.clipboardCells.empty()) __builtin_trap();
        return;
    }
    // What the writer makes of an accepted text reads back to the same text.
    const std::string written = model.clipboardText();
    StepGridModel back;
    if (!written.empty() &&
        (!back.parseClipboardText(written.data(), written.size()) || back.clipboardText() != written))
        __builtin_trap();
    for (const auto& [step, row] : {std::pair{0, 0}, std::pair{15, 11}, std::pair{-3, 200}}) {
        model.pasteCells(step, row);
        checkStepCells(model);
    }
    model.monophonic = true;
    model.octaveWrap = true;
    model.rowsPerOctave = 12;
    model.pasteCells(1, 1);
    model.undoEdit();
    model.redoEdit();
    checkStepCells(model);
}

inline void checkNotes(const NoteGridModel& model) {
    if (model.notes.size() > size_t(NoteGridModel::kNoteLimit)) __builtin_trap();
    for (const Note& note : model.notes)
        if (note.start < 0 || note.length < 1 || note.pitch < 0 || note.pitch > 127) __builtin_trap();
}

inline void runNoteCommand(NoteGridModel& model, GridBytes& in) {
    switch (in.byte() % 36) {
    case 0:
        model.addNote(in.byte() % 128, in.ticks(), in.ticks(), in.byte(), in.byte() & 1);
        break;
    case 1:
        model.deleteNote(in.small());
        break;
    case 2:
        model.deleteSelected();
        break;
    case 3:
        model.clearSelection();
        break;
    case 4:
        model.selectAll();
        break;
    case 5:
        model.invertSelection();
        break;
    case 6:
        model.selectNote(in.small(), in.byte() & 1);
        break;
    case 7:
        model.selectRect(in.small(), in.small(), in.ticks(), in.ticks(), in.byte() & 1);
        break;
    case 8:
        model.selectMuted();
        break;
    case 9:
        model.selectSamePitch();
        break;
    case 10:
        model.copySelection();
        break;
    case 11:
        model.cutSelection();
        break;
    case 12:
        model.paste(in.ticks());
        break;
    case 13:
        model.undo();
        break;
    case 14:
        model.redo();
        break;
    case 15:
        model.beginGesture();
        break;
    case 16:
        model.endGesture();
        break;
    case 17:
        model.nudgeSelected(in.ticks());
        break;
    case 18:
        model.resizeSelected(in.ticks(), in.byte() & 1);
        break;
    case 19:
        model.transposeSelected(in.small());
        break;
    case 20:
        model.toggleMuteSelected();
        break;
    case 21:
        in.byte() & 1 ? model.groupSelected() : model.ungroupSelected();
        break;
    case 22:
        model.arpeggiate(in.ticks(), in.byte() & 1);
        break;
    case 23:
        model.strum(in.ticks(), in.byte() & 1);
        break;
    case 24:
        model.chop(in.ticks());
        break;
    case 25:
        model.splitAt(in.ticks());
        break;
    case 26:
        model.joinSelected();
        break;
    case 27:
        model.legato(in.ticks());
        break;
    case 28:
        model.glide(in.ticks());
        break;
    case 29:
        model.quantize(in.ticks(), float(in.small()) / 64.0f);
        break;
    case 30:
        model.reverseSelected();
        break;
    case 31:
        model.humanize(in.ticks(), in.byte());
        break;
    case 32:
        model.randomizeVelocities(in.small(), in.byte());
        break;
    case 33: {
        const uint8_t which = in.byte() % 3;
        const int64_t at = in.ticks(), span = in.ticks();
        if (which == 0) model.insertTime(at, span);
        if (which == 1) model.deleteTime(at, span);
        if (which == 2) model.duplicateTime(at, span);
        break;
    }
    case 34: {
        const uint8_t which = in.byte() % 4;
        if (which == 0) model.dragMove(in.small(), in.ticks());
        if (which == 1) model.dragResize(in.ticks(), in.byte() & 1);
        if (which == 2) model.dragScale(in.ticks(), double(in.small()) / 16.0);
        if (which == 3) model.duplicateInGesture();
        break;
    }
    default:
        model.sortNotes();
        break;
    }
}

inline void runNoteCommands(const uint8_t* data, size_t size) {
    NoteGridModel model;
    GridBytes in(data, size);
    for (int i = 0; i < 4; ++i)
        model.addNote(60 + 2 * i, 96 * i, 96, 100, i % 2 == 0);
    model.lengthTicks = 4 * 96;
    for (int steps = 0; !in.done() && steps < 256; ++steps) {
        runNoteCommand(model, in);
        checkNotes(model);
    }
}

inline void runGridInput(const uint8_t* data, size_t size) {
    runStepClipboard(data, size);
    runNoteCommands(data, size);
}

} // namespace qz::fuzzing
