// The note model's records, invariants and core operations: adding and removing notes, selection,
// ordering, overlap trimming, clipboard, history, gestures and the selection edits.
#include "qz/audio/NoteGridModel.h"

#include "qz/audio/NoteTicks.h"

#include <algorithm>
#include <utility>

namespace qz {

// Edits a list of notes ordered by start tick and then pitch. An edit first returns if it has
// nothing to do, then calls beginEdit, which saves the old state for undo, and only then changes
// the notes. Edits that move, stretch or add notes finish by trimming overlaps on the same pitch
// and sorting again. Between beginGesture and endGesture no further snapshots are taken, so a
// whole drag undoes in one step. Ids survive sorting and erasing, while indices do not, so an
// index must be looked up again after either.
int64_t Note::end() const { return tickAdd(start, length); }

// Must run before the first change, because the snapshot copies the notes as they stand. During a
// gesture the snapshot from beginGesture serves instead.
void NoteGridModel::beginEdit()
{
    if (!gestureActive)
        pushUndo();
    modified = true;
}

int NoteGridModel::indexOfId(int id) const
{
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Returns the new id, or 0 with nothing changed when the list is full. The limit is tested before
// trimming, so a note that would replace another is refused too.
int NoteGridModel::addNote(int pitch, int64_t start, int64_t length, uint8_t velocity, bool selected)
{
    if (notes.size() >= static_cast<size_t>(kNoteLimit))
        return 0;
    beginEdit();
    Note note;
    note.start = std::max<int64_t>(0, start);
    note.length = std::max<int64_t>(1, length);
    note.pitch = static_cast<int16_t>(std::clamp(pitch, 0, 127));
    // Velocity 0 selects the default of 100, and values above 127 are capped, so 200 becomes 127.
    note.velocity = velocity == 0 ? 100 : std::min<uint8_t>(velocity, 127);
    note.id = takeId();
    note.selected = selected ? 1 : 0;
    const int id = note.id;
    notes.push_back(std::move(note));
    trimOverlaps(id);
    sortNotes();
    return id;
}

void NoteGridModel::deleteNote(int id)
{
    const int index = indexOfId(id);
    if (index < 0)
        return;
    beginEdit();
    eraseAt(index);
}

void NoteGridModel::deleteSelected()
{
    if (selectedCount() == 0)
        return;
    beginEdit();
    // Removal keeps the order of the remaining notes, so no sort is needed.
    notes.erase(std::remove_if(notes.begin(), notes.end(), [](const Note& n) { return n.selected != 0; }),
                notes.end());
}

void NoteGridModel::eraseAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= notes.size())
        return;
    notes.erase(notes.begin() + index);
}

void NoteGridModel::clearSelection()
{
    for (Note& n : notes)
        n.selected = 0;
}

void NoteGridModel::selectAll()
{
    for (Note& n : notes)
        n.selected = 1;
}

void NoteGridModel::invertSelection()
{
    for (Note& n : notes)
        n.selected = n.selected ? 0 : 1;
}

void NoteGridModel::selectNote(int id, bool additive)
{
    if (!additive)
        clearSelection();
    const int index = indexOfId(id);
    if (index >= 0)
        notes[index].selected = 1;
}

void NoteGridModel::deselectNote(int id)
{
    const int index = indexOfId(id);
    if (index >= 0)
        notes[index].selected = 0;
}

// The corners may come in either order. Pitches are inclusive, but a note that ends exactly at the
// low tick or starts exactly at the high tick stays out.
void NoteGridModel::selectRect(int pitchA, int pitchB, int64_t tickA, int64_t tickB, bool additive)
{
    if (!additive)
        clearSelection();
    const int lowPitch = std::min(pitchA, pitchB), highPitch = std::max(pitchA, pitchB);
    const int64_t lowTick = std::min(tickA, tickB), highTick = std::max(tickA, tickB);
    for (Note& n : notes)
        if (n.pitch >= lowPitch && n.pitch <= highPitch && lowTick < n.end() && n.start < highTick)
            n.selected = 1;
}

void NoteGridModel::selectMuted()
{
    for (Note& n : notes)
        n.selected = n.muted() ? 1 : 0;
}

void NoteGridModel::selectSamePitch()
{
    // The pitches are gathered in a pass of their own, because the second pass overwrites the
    // selection they come from.
    bool used[128] = {};
    bool any = false;
    for (const Note& n : notes)
        if (n.selected && n.pitch >= 0 && n.pitch <= 127)
            used[n.pitch] = any = true;
    if (!any)
        return;
    for (Note& n : notes)
        n.selected = (n.pitch >= 0 && n.pitch <= 127 && used[n.pitch]) ? 1 : 0;
}

int NoteGridModel::selectedCount() const
{
    int count = 0;
    for (const Note& n : notes)
        count += n.selected ? 1 : 0;
    return count;
}

int NoteGridModel::noteAt(int pitch, int64_t tick) const
{
    // Scanning from the back lets the later note in the list win where two overlap. The end tick
    // is exclusive.
    for (size_t i = notes.size(); i-- > 0;) {
        const Note& n = notes[i];
        if (n.pitch == pitch && n.start <= tick && tick < n.end())
            return static_cast<int>(i);
    }
    return -1;
}

int NoteGridModel::edgeZone(int index, int64_t tick, int64_t tolerance) const
{
    if (index < 0 || static_cast<size_t>(index) >= notes.size())
        return 0;
    const Note& n = notes[index];
    // The left edge is tested first and wins on short notes: for ticks 100 to 110 with tolerance
    // 8, tick 105 lies in both zones and gives -1.
    if (tick <= tickAdd(n.start, tolerance))
        return -1;
    if (tick >= tickSub(n.end(), tolerance))
        return 1;
    return 0;
}

// Both outputs are written only when the result is true.
bool NoteGridModel::selectionBounds(int64_t& first, int64_t& last) const
{
    if (notes.empty())
        return false;
    const bool anySelected = selectedCount() > 0;
    bool found = false;
    for (const Note& n : notes) {
        if (!isChosen(n, anySelected))
            continue;
        first = found ? std::min(first, n.start) : n.start;
        last = found ? std::max(last, n.end()) : n.end();
        found = true;
    }
    return found;
}

void NoteGridModel::sortNotes()
{
    // Stable insertion: a note moves before its predecessor while that one starts later, or at the same
    // tick with a higher pitch. The position is found by binary search in the sorted prefix.
    auto before = [](const Note& a, const Note& b) {
        return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
    };
    for (size_t i = 1; i < notes.size(); ++i) {
        // A note already in place skips the search, so a sorted list costs one comparison per
        // note.
        if (!before(notes[i], notes[i - 1]))
            continue;
        auto spot = std::upper_bound(notes.begin(), notes.begin() + static_cast<ptrdiff_t>(i), notes[i], before);
        std::rotate(spot, notes.begin() + static_cast<ptrdiff_t>(i), notes.begin() + static_cast<ptrdiff_t>(i) + 1);
    }
}

// The note with this id keeps its place and length; others of its pitch give way. One that starts
// earlier loses everything from this note's start on, even a tail reaching past its end.
void NoteGridModel::trimOverlaps(int id)
{
    const int index = indexOfId(id);
    if (index < 0)
        return;
    // Copied out, because erasing below shifts the elements and the index would go stale.
    const int64_t s = notes[index].start, e = notes[index].end();
    const int16_t pitch = notes[index].pitch;
    for (size_t i = 0; i < notes.size();) {
        Note& n = notes[i];
        if (n.id == id || n.pitch != pitch || !(n.start < e && s < n.end())) {
            ++i;
            continue;
        }
        if (n.start < s) {
            n.length = s - n.start;
        } else if (n.end() <= e) {
            notes.erase(notes.begin() + static_cast<ptrdiff_t>(i));
            // No step forward here: the next note has moved into slot i.
            continue;
        } else {
            // The length must shrink while the old start is still there. Against a note ending at
            // 960, one from 700 to 1200 drops from 500 to 240 ticks and then starts at 960.
            n.length -= e - n.start;
            n.start = e;
        }
        ++i;
    }
}

void NoteGridModel::trimOverlapsOfSelected()
{
    // The ids are taken first: trimming removes notes, which may include selected ones.
    idScratch_.clear();
    for (const Note& n : notes)
        if (n.selected)
            idScratch_.push_back(n.id);
    // Earlier ids win: with both selected, 0 to 100 pushes 50 to 150 back to 100 to 150. An id
    // whose note was erased on the way is skipped by trimOverlaps.
    for (int32_t id : idScratch_)
        trimOverlaps(id);
}

void NoteGridModel::copySelection()
{
    clipboard.clear();
    clipboardOrigin = 0;
    for (const Note& n : notes) {
        if (!n.selected)
            continue;
        // The origin is the earliest copied start. The empty test must come before the push, as it
        // marks the first note.
        clipboardOrigin = clipboard.empty() ? n.start : std::min(clipboardOrigin, n.start);
        clipboard.push_back(n);
        clipboard.back().id = 0;
        clipboard.back().selected = 0;
    }
}

void NoteGridModel::cutSelection()
{
    copySelection();
    if (!clipboard.empty())
        deleteSelected();
}

void NoteGridModel::paste(int64_t at)
{
    if (clipboard.empty())
        return;
    beginEdit();
    // Leaves only the pasted notes selected, so the trimming below favours them over what was
    // there.
    clearSelection();
    for (const Note& c : clipboard) {
        if (notes.size() >= static_cast<size_t>(kNoteLimit))
            break;
        notes.push_back(c);
        Note& n = notes.back();
        // Keeps the spacing of the copied notes: with origin 480, a note from 720 pasted at 1920
        // starts at 2160.
        n.start = std::max<int64_t>(0, tickSub(tickAdd(c.start, at), clipboardOrigin));
        n.id = takeId();
        n.selected = 1;
    }
    trimOverlapsOfSelected();
    sortNotes();
}

// Snapshots hold whole notes, including their selected marks, so undo brings the selection back as
// well. A new edit drops the redo states, and past kUndoDepth the oldest snapshot goes.
void NoteGridModel::pushUndo()
{
    undoStack.push_back(NoteSnapshot{notes, lengthTicks});
    if (undoStack.size() > static_cast<size_t>(kUndoDepth))
        undoStack.erase(undoStack.begin());
    redoStack.clear();
}

void NoteGridModel::undo()
{
    if (gestureActive || undoStack.empty())
        return;
    // The current notes are moved away, not copied, so the next line has to refill them.
    redoStack.push_back(NoteSnapshot{std::move(notes), lengthTicks});
    notes = std::move(undoStack.back().notes);
    lengthTicks = undoStack.back().lengthTicks;
    undoStack.pop_back();
    modified = true;
}

void NoteGridModel::redo()
{
    if (gestureActive || redoStack.empty())
        return;
    undoStack.push_back(NoteSnapshot{std::move(notes), lengthTicks});
    notes = std::move(redoStack.back().notes);
    lengthTicks = redoStack.back().lengthTicks;
    redoStack.pop_back();
    modified = true;
}

void NoteGridModel::beginGesture()
{
    if (gestureActive)
        return;
    pushUndo();
    dragOrigin = notes;
    gestureActive = true;
    modified = true;
    dragApplied = false;
}

void NoteGridModel::endGesture()
{
    gestureActive = false;
    dragOrigin.clear();
}

void NoteGridModel::nudgeSelected(int64_t delta)
{
    if (delta == 0 || selectedCount() == 0)
        return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected)
            n.start = std::max<int64_t>(0, tickAdd(n.start, delta));
    trimOverlapsOfSelected();
    sortNotes();
}

// A positive delta lengthens the note at either edge. With leftEdge, 480 to 960 and delta 120
// becomes 360 to 960.
void NoteGridModel::resizeNote(Note& n, int64_t delta, bool leftEdge)
{
    if (!leftEdge) {
        n.length = std::max<int64_t>(1, tickAdd(n.length, delta));
        return;
    }
    // Taken before the start moves, since end() is computed from it.
    const int64_t end = n.end();
    n.start = std::max<int64_t>(0, tickSub(n.start, delta));
    n.length = std::max<int64_t>(1, tickSub(end, n.start));
}

void NoteGridModel::resizeSelected(int64_t delta, bool leftEdge)
{
    if (delta == 0 || selectedCount() == 0)
        return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected)
            resizeNote(n, delta, leftEdge);
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::transposeSelected(int semitones)
{
    if (semitones == 0 || selectedCount() == 0)
        return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected)
            n.pitch = static_cast<int16_t>(std::clamp<int64_t>(int64_t{n.pitch} + semitones, 0, 127));
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::toggleMuteSelected()
{
    if (selectedCount() == 0)
        return;
    beginEdit();
    // Flips bit 0 per note, so a mixed selection swaps its states and the other flags stay.
    for (Note& n : notes)
        if (n.selected)
            n.flags ^= 1;
}

void NoteGridModel::groupSelected()
{
    if (selectedCount() == 0)
        return;
    // Slot 0 is unused, so groups 1 to 16 index directly. With 1 and 3 taken the selection gets 2;
    // with all sixteen taken nothing changes, not even the undo stack.
    bool used[17] = {};
    for (const Note& n : notes)
        if (n.group >= 1 && n.group <= 16)
            used[n.group] = true;
    int group = 1;
    while (group <= 16 && used[group])
        ++group;
    if (group > 16)
        return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected)
            n.group = static_cast<uint8_t>(group);
}

void NoteGridModel::ungroupSelected()
{
    if (selectedCount() == 0)
        return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected)
            n.group = 0;
}

} // namespace qz
