// The note list behind the piano-roll grid: sorted notes with selection flags, a gesture snapshot for
// pointer drags, a bounded undo/redo history of whole-list snapshots, an internal clipboard, and the
// editing commands. Portable: it knows ticks and pitches only. Application thread; no locks.
#pragma once

#include <cstdint>
#include <vector>

namespace qz {

// One automation point of a note. Lane 0 is the pitch offset in semitones written by glide; other
// lanes are carried unchanged.
struct NoteEvent {
    int64_t offset = 0; // ticks from the note's start
    float value = 0.0f;
    uint8_t lane = 0;
};

struct Note {
    int64_t start = 0;  // ticks, never negative
    int64_t length = 1; // ticks, at least 1
    int16_t pitch = 0;  // 0..127
    uint8_t velocity = 100;
    uint8_t percent = 100;
    uint8_t spare1 = 0;
    uint8_t flags = 0; // bit 0: muted; the other bits are carried
    uint8_t spare2 = 0;
    uint8_t group = 0; // 0 none, 1..16
    int32_t id = 0;
    uint8_t selected = 0;
    std::vector<NoteEvent> events;

    int64_t end() const; // start + length, saturated
    bool muted() const { return (flags & 1) != 0; }
};

struct NoteSnapshot {
    std::vector<Note> notes;
    int64_t lengthTicks = 0;
};

class NoteGridModel {
public:
    static constexpr int kNoteLimit = 1024;
    static constexpr int kUndoDepth = 256;

    std::vector<Note> notes;
    std::vector<Note> dragOrigin; // the notes when the running gesture began
    bool dragApplied = false;     // a drag step ran since the gesture began; the last-argument fields hold
    int32_t lastPitchDelta = 0;
    int64_t lastTimeDelta = 0;
    int64_t lastResizeDelta = 0;
    bool lastResizeLeft = false;
    int64_t lastScaleAnchor = 0;
    double lastScaleFactor = 0.0;
    std::vector<NoteSnapshot> undoStack; // oldest first
    std::vector<NoteSnapshot> redoStack; // oldest first
    std::vector<Note> clipboard;         // copied notes, id and selected cleared
    bool gestureActive = false;
    int64_t clipboardOrigin = 0; // earliest start among the copied notes
    int64_t lengthTicks = 0;     // sequence length; changed by the time commands, undo and redo only
    int32_t nextId = 1;          // only grows, so ids stay unique across the history
    bool modified = false;       // raised by every change; the grid clears it after notifying

    // Notes. addNote answers the new id, or 0 when the list is full.
    int addNote(int pitch, int64_t start, int64_t length, uint8_t velocity, bool selected);
    void deleteNote(int id);
    void deleteSelected();
    void eraseAt(int index); // no prologue: a building block of the other operations

    // Selection: never undoable, never sets modified.
    void clearSelection();
    void selectAll();
    void invertSelection();
    void selectNote(int id, bool additive);
    void deselectNote(int id);
    void selectRect(int pitchA, int pitchB, int64_t tickA, int64_t tickB, bool additive);
    void selectMuted();
    void selectSamePitch();
    int selectedCount() const;

    // Queries. noteAt scans from the last note; -1 when none. edgeZone: -1 left edge, 1 right edge, 0 body
    // or an index out of range. selectionBounds covers the chosen notes (the selected, or all when none is).
    int noteAt(int pitch, int64_t tick) const;
    int edgeZone(int index, int64_t tick, int64_t tolerance) const;
    bool selectionBounds(int64_t& first, int64_t& last) const;

    // Order and overlap: stable by (start, pitch); trimOverlaps lets the note with the id win over
    // overlapping notes of its pitch.
    void sortNotes();
    void trimOverlaps(int id);
    void trimOverlapsOfSelected();

    // Clipboard.
    void copySelection();
    void cutSelection();
    void paste(int64_t at);

    // History. Undo and redo do nothing while a gesture runs: the gesture's own snapshot must stay the
    // state before it.
    void pushUndo();
    void undo();
    void redo();

    // Gestures: one undo step for everything a pointer drag does.
    void beginGesture();
    void endGesture();

    // Edits of the selection.
    void nudgeSelected(int64_t delta);
    void resizeSelected(int64_t delta, bool leftEdge);
    void transposeSelected(int semitones);
    void toggleMuteSelected();
    void groupSelected();
    void ungroupSelected();

    // Musical commands (NoteGridModelCommands.cpp).
    void arpeggiate(int64_t step, bool down);
    void strum(int64_t step, bool down);
    void chop(int64_t grid);
    void splitAt(int64_t tick);
    void joinSelected();
    void legato(int64_t limit);
    void glide(int64_t time);
    void quantize(int64_t grid, float strength);
    void reverseSelected();
    void humanize(int64_t amount, uint32_t seed);
    void randomizeVelocities(int amount, uint32_t seed);
    void insertTime(int64_t at, int64_t span);
    void deleteTime(int64_t at, int64_t span);
    void duplicateTime(int64_t at, int64_t span);

    // Drag steps, applied to dragOrigin each time; only while a gesture runs.
    void dragMove(int pitchDelta, int64_t timeDelta);
    void dragResize(int64_t delta, bool leftEdge);
    void dragScale(int64_t anchor, double factor);
    void duplicateInGesture();

    // Keeps the events with offset in [from, from + span), re-based to from.
    static void cropEvents(Note& note, int64_t from, int64_t span);

    // The 32-bit mixing step of the randomising commands (arithmetic modulo 2^32).
    static uint32_t mix(uint32_t h);

private:
    void beginEdit(); // the undo snapshot (unless a gesture runs) and modified
    int indexOfId(int id) const;
    bool isChosen(const Note& note, bool anySelected) const { return !anySelected || note.selected; }
    int32_t takeId() { return nextId++; }
    static void resizeNote(Note& note, int64_t delta, bool leftEdge);
    void trimOverlapsOneByOne();

    // Scratch kept between calls, so that a drag step allocates nothing once warm.
    std::vector<int32_t> idScratch_;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> orderMerge_;
    std::vector<uint8_t> removed_;
    std::vector<Note> sortScratch_;
};

} // namespace qz
