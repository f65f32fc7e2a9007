// The note model's records, invariants and core operations: adding and removing notes, selection,
// ordering, overlap trimming, clipboard, history, gestures and the selection edits.
#include "qz/audio/analysis/NoteGridModel.h"

#include "qz/audio/analysis/NoteTicks.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace qz {

// The end is exclusive: a note covers start up to but not including end(), so a note that starts
// where another ends does not overlap it.
int64_t Note::end() const {
    return tickAdd(start, length);
}

// Must run before notes is changed, because the snapshot copies the list as it stands. During a
// gesture beginGesture has already taken the snapshot, so a whole drag becomes one undo step.
void NoteGridModel::beginEdit() {
    if (!gestureActive) pushUndo();
    modified = true;
}

int NoteGridModel::indexOfId(int id) const {
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].id == id) return static_cast<int>(i);
    return -1;
}

// Returns the new note's id, or 0 when the list is full; that test comes before beginEdit, so a
// refused add leaves no history entry. An id is returned because trimming and sorting move the
// indices.
int NoteGridModel::addNote(int pitch, int64_t start, int64_t length, uint8_t velocity, bool selected) {
    if (notes.size() >= static_cast<size_t>(kNoteLimit)) return 0;
    beginEdit();
    Note note;
    note.start = std::max<int64_t>(0, start);
    note.length = std::max<int64_t>(1, length);
    note.pitch = static_cast<int16_t>(std::clamp(pitch, 0, 127));
    // A velocity of 0 becomes 100 and larger values stop at 127, so the stored range is 1 to 127.
    note.velocity = velocity == 0 ? 100 : std::min<uint8_t>(velocity, 127);
    note.id = takeId();
    note.selected = selected ? 1 : 0;
    const int id = note.id;
    notes.push_back(std::move(note));
    trimOverlaps(id);
    sortNotes();
    return id;
}

// The index stays valid across beginEdit, which copies the list without reordering it. An unknown
// id leaves the history untouched.
void NoteGridModel::deleteNote(int id) {
    const int index = indexOfId(id);
    if (index < 0) return;
    beginEdit();
    eraseAt(index);
}

void NoteGridModel::deleteSelected() {
    if (selectedCount() == 0) return;
    beginEdit();
    notes.erase(std::remove_if(notes.begin(), notes.end(), [](const Note& n) { return n.selected != 0; }),
                notes.end());
}

// Takes no snapshot; the caller runs beginEdit first.
void NoteGridModel::eraseAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= notes.size()) return;
    notes.erase(notes.begin() + index);
}

void NoteGridModel::clearSelection() {
    for (Note& n : notes)
        n.selected = 0;
}

void NoteGridModel::selectAll() {
    for (Note& n : notes)
        n.selected = 1;
}

void NoteGridModel::invertSelection() {
    for (Note& n : notes)
        n.selected = n.selected ? 0 : 1;
}

void NoteGridModel::selectNote(int id, bool additive) {
    if (!additive) clearSelection();
    const int index = indexOfId(id);
    if (index >= 0) notes[index].selected = 1;
}

void NoteGridModel::deselectNote(int id) {
    const int index = indexOfId(id);
    if (index >= 0) notes[index].selected = 0;
}

// The corners may come in either order. Pitches are inclusive at both ends, while ticks must
// really overlap: a note covering 0 to 480 is not picked by a rectangle from 480 to 960.
void NoteGridModel::selectRect(int pitchA, int pitchB, int64_t tickA, int64_t tickB, bool additive) {
    if (!additive) clearSelection();
    const int lowPitch = std::min(pitchA, pitchB), highPitch = std::max(pitchA, pitchB);
    const int64_t lowTick = std::min(tickA, tickB), highTick = std::max(tickA, tickB);
    for (Note& n : notes)
        if (n.pitch >= lowPitch && n.pitch <= highPitch && lowTick < n.end() && n.start < highTick)
            n.selected = 1;
}

void NoteGridModel::selectMuted() {
    for (Note& n : notes)
        n.selected = n.muted() ? 1 : 0;
}

// Needs two passes, since the second overwrites the selection the first reads. Without a selected
// note the selection stays as it is.
void NoteGridModel::selectSamePitch() {
    bool used[128] = {};
    bool any = false;
    for (const Note& n : notes)
        if (n.selected && n.pitch >= 0 && n.pitch <= 127) used[n.pitch] = any = true;
    if (!any) return;
    for (Note& n : notes)
        n.selected = (n.pitch >= 0 && n.pitch <= 127 && used[n.pitch]) ? 1 : 0;
}

int NoteGridModel::selectedCount() const {
    int count = 0;
    for (const Note& n : notes)
        count += n.selected ? 1 : 0;
    return count;
}

// Searches from the back, so where notes overlap the later one in the list wins. The index holds
// only until the list is next sorted or erased from.
int NoteGridModel::noteAt(int pitch, int64_t tick) const {
    for (size_t i = notes.size(); i-- > 0;) {
        const Note& n = notes[i];
        if (n.pitch == pitch && n.start <= tick && tick < n.end()) return static_cast<int>(i);
    }
    return -1;
}

int NoteGridModel::edgeZone(int index, int64_t tick, int64_t tolerance) const {
    if (index < 0 || static_cast<size_t>(index) >= notes.size()) return 0;
    const Note& n = notes[index];
    // The left edge is tested first and wins where both zones meet: for a note from 100 to 110
    // with tolerance 8, tick 105 gives -1.
    if (tick <= tickAdd(n.start, tolerance)) return -1;
    if (tick >= tickSub(n.end(), tolerance)) return 1;
    return 0;
}

// When it returns false, first and last are left unwritten. The list is ordered by start, not end,
// so the latest end has to be searched for over all chosen notes.
bool NoteGridModel::selectionBounds(int64_t& first, int64_t& last) const {
    if (notes.empty()) return false;
    const bool anySelected = selectedCount() > 0;
    bool found = false;
    for (const Note& n : notes) {
        if (!isChosen(n, anySelected)) continue;
        first = found ? std::min(first, n.start) : n.start;
        last = found ? std::max(last, n.end()) : n.end();
        found = true;
    }
    return found;
}

void NoteGridModel::sortNotes() {
    // Stable by (start, pitch), the order a note-by-note insertion gives. Lists that are already in order
    // (most edits) cost one pass; small ones are inserted in place; larger ones are merge-sorted by index
    // in kept buffers, so that a drag step allocates nothing once warm.
    auto before = [](const Note& a, const Note& b) {
        return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
    };
    const size_t n = notes.size();
    size_t firstOut = 1;
    // Equal neighbours count as in order. Everything before firstOut is sorted, and an empty or
    // single-note list returns just below.
    while (firstOut < n && !before(notes[firstOut], notes[firstOut - 1]))
        ++firstOut;
    if (firstOut >= n) return;
    if (n <= 32) {
        for (size_t i = firstOut; i < n; ++i) {
            if (!before(notes[i], notes[i - 1])) continue;
            // The notes before i are sorted, and upper_bound lands after equal ones, which keeps
            // the sort stable. The rotate then shifts that stretch by one place.
            auto spot = std::upper_bound(notes.begin(), notes.begin() + ptrdiff_t(i), notes[i], before);
            std::rotate(spot, notes.begin() + ptrdiff_t(i), notes.begin() + ptrdiff_t(i) + 1);
        }
        return;
    }
    order_.resize(n);
    orderMerge_.resize(n);
    for (size_t i = 0; i < n; ++i)
        order_[i] = uint32_t(i);
    // Merges runs of width 1, 2, 4 and so on; 40 notes take six passes. The right run is taken
    // only when strictly before the left, so ties keep their order.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                orderMerge_[out++] = before(notes[order_[b]], notes[order_[a]]) ? order_[b++] : order_[a++];
            while (a < mid)
                orderMerge_[out++] = order_[a++];
            while (b < hi)
                orderMerge_[out++] = order_[b++];
        }
        // After each pass the merged result is back in order_, where the next pass and the final
        // gather read it.
        order_.swap(orderMerge_);
    }
    sortScratch_.resize(n);
    for (size_t i = 0; i < n; ++i)
        sortScratch_[i] = std::move(notes[order_[i]]);
    notes.swap(sortScratch_);
}

// The note with this id wins over others of its pitch. If it covers 100 to 200, a note at 50 to
// 300 is cut to 50 to 100 and its tail is dropped, one at 120 to 180 is erased, and one at 150 to
// 260 becomes 200 to 260. Starts can move, so callers sort afterwards.
void NoteGridModel::trimOverlaps(int id) {
    const int index = indexOfId(id);
    if (index < 0) return;
    // Copied out because erasing below shifts the elements under any index or reference.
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
            continue;
        } else {
            // The length must change first, as the subtraction needs the old start.
            n.length -= e - n.start;
            n.start = e;
        }
        ++i;
    }
}

void NoteGridModel::trimOverlapsOfSelected() {
    // The same as trimOverlaps for each selected id in list order. Notes of different pitches never
    // interact, so each pitch's notes are trimmed as their own list and removals are compacted once.
    const size_t n = notes.size();
    // Counts are stored one slot up, so the running sum turns bucketEnd[p] into the first slot of
    // pitch p and bucketEnd[p + 1] into one past its last. With two notes at 60 and one at 62,
    // entries 60 to 63 become 0, 2, 2, 3.
    size_t bucketEnd[129] = {};
    bool anySelected = false;
    for (const Note& note : notes) {
        if (note.pitch < 0 || note.pitch > 127)
            return trimOverlapsOneByOne(); // an owner's out-of-range pitch: no buckets for it
        ++bucketEnd[note.pitch + 1];
        anySelected |= note.selected != 0;
    }
    if (!anySelected) return;
    for (int p = 1; p <= 128; ++p)
        bucketEnd[p] += bucketEnd[p - 1];
    order_.resize(n);
    size_t fill[128];
    std::copy(bucketEnd, bucketEnd + 128, fill);
    for (size_t i = 0; i < n; ++i)
        order_[fill[notes[i].pitch]++] = uint32_t(i);
    // Removals are only marked, since erasing here would invalidate the indices in order_.
    removed_.assign(n, 0);
    bool anyRemoved = false;
    for (int p = 0; p < 128; ++p) {
        const size_t from = bucketEnd[p], to = bucketEnd[p + 1];
        if (to - from < 2) continue;
        for (size_t k = from; k < to; ++k) {
            const uint32_t w = order_[k];
            // A selected note already swallowed by an earlier one trims nothing, just as
            // trimOverlaps returns for an id that is gone.
            if (!notes[w].selected || removed_[w]) continue;
            // Read only now, because an earlier selected note may have shortened or moved this
            // one.
            const int64_t s = notes[w].start, e = notes[w].end();
            for (size_t j = from; j < to; ++j) {
                const uint32_t o = order_[j];
                Note& other = notes[o];
                if (o == w || removed_[o] || !(other.start < e && s < other.end())) continue;
                if (other.start < s) {
                    other.length = s - other.start;
                } else if (other.end() <= e) {
                    removed_[o] = 1;
                    anyRemoved = true;
                } else {
                    other.length -= e - other.start;
                    other.start = e;
                }
            }
        }
    }
    if (!anyRemoved) return;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (removed_[i]) continue;
        if (kept != i) notes[kept] = std::move(notes[i]);
        ++kept;
    }
    notes.erase(notes.begin() + ptrdiff_t(kept), notes.end());
}

void NoteGridModel::trimOverlapsOneByOne() {
    // The ids are collected first because trimOverlaps erases from notes, which would break a loop
    // over it.
    idScratch_.clear();
    for (const Note& n : notes)
        if (n.selected) idScratch_.push_back(n.id);
    for (int32_t id : idScratch_)
        trimOverlaps(id);
}

// Starts are kept absolute, with the earliest in clipboardOrigin so that paste can shift them
// together. Copying with nothing selected empties the clipboard.
void NoteGridModel::copySelection() {
    clipboard.clear();
    clipboardOrigin = 0;
    for (const Note& n : notes) {
        if (!n.selected) continue;
        clipboardOrigin = clipboard.empty() ? n.start : std::min(clipboardOrigin, n.start);
        clipboard.push_back(n);
        clipboard.back().id = 0;
        clipboard.back().selected = 0;
    }
}

void NoteGridModel::cutSelection() {
    copySelection();
    if (!clipboard.empty()) deleteSelected();
}

void NoteGridModel::paste(int64_t at) {
    if (clipboard.empty()) return;
    beginEdit();
    // Only the pasted notes end up selected, which makes them the winners when
    // trimOverlapsOfSelected runs.
    clearSelection();
    for (const Note& c : clipboard) {
        if (notes.size() >= static_cast<size_t>(kNoteLimit)) break;
        notes.push_back(c);
        Note& n = notes.back();
        // With an origin of 480, notes at 480 and 720 pasted at 1920 land at 1920 and 2160.
        n.start = std::max<int64_t>(0, tickSub(tickAdd(c.start, at), clipboardOrigin));
        n.id = takeId();
        n.selected = 1;
    }
    trimOverlapsOfSelected();
    sortNotes();
}

// Each entry holds the full note list, selection included, plus the length. Beyond kUndoDepth the
// oldest is dropped, and redo is cleared because its states no longer follow from the new edit.
void NoteGridModel::pushUndo() {
    undoStack.push_back(NoteSnapshot{notes, lengthTicks});
    if (undoStack.size() > static_cast<size_t>(kUndoDepth)) undoStack.erase(undoStack.begin());
    redoStack.clear();
}

void NoteGridModel::undo() {
    if (gestureActive || undoStack.empty()) return;
    // The current list is moved out, so notes must be refilled before anything reads it.
    redoStack.push_back(NoteSnapshot{std::move(notes), lengthTicks});
    notes = std::move(undoStack.back().notes);
    lengthTicks = undoStack.back().lengthTicks;
    undoStack.pop_back();
    modified = true;
}

void NoteGridModel::redo() {
    if (gestureActive || redoStack.empty()) return;
    undoStack.push_back(NoteSnapshot{std::move(notes), lengthTicks});
    notes = std::move(redoStack.back().notes);
    lengthTicks = redoStack.back().lengthTicks;
    redoStack.pop_back();
    modified = true;
}

void NoteGridModel::beginGesture() {
    if (gestureActive) return;
    // Taken before gestureActive is set, so undo returns to the state before the drag. A second
    // call during a gesture changes nothing.
    pushUndo();
    dragOrigin = notes;
    gestureActive = true;
    modified = true;
    dragApplied = false;
}

void NoteGridModel::endGesture() {
    gestureActive = false;
    dragOrigin.clear();
}

void NoteGridModel::nudgeSelected(int64_t delta) {
    if (delta == 0 || selectedCount() == 0) return;
    beginEdit();
    // Each note stops at 0 by itself, so spacing can shrink: starts 10 and 50 moved by -30 become
    // 0 and 20.
    for (Note& n : notes)
        if (n.selected) n.start = std::max<int64_t>(0, tickAdd(n.start, delta));
    trimOverlapsOfSelected();
    sortNotes();
}

// A positive delta lengthens the note at either edge, and the length never falls below 1.
void NoteGridModel::resizeNote(Note& n, int64_t delta, bool leftEdge) {
    if (!leftEdge) {
        n.length = std::max<int64_t>(1, tickAdd(n.length, delta));
        return;
    }
    // Saved before start moves, so the right edge holds: start 100, length 50 and delta 20 give
    // start 80, length 70. Near zero the growth is cut: start 10 with delta 30 gains only 10.
    const int64_t end = n.end();
    n.start = std::max<int64_t>(0, tickSub(n.start, delta));
    n.length = std::max<int64_t>(1, tickSub(end, n.start));
}

void NoteGridModel::resizeSelected(int64_t delta, bool leftEdge) {
    if (delta == 0 || selectedCount() == 0) return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected) resizeNote(n, delta, leftEdge);
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::transposeSelected(int semitones) {
    if (semitones == 0 || selectedCount() == 0) return;
    beginEdit();
    // Widened to 64 bits so the sum cannot overflow before clamping. Notes at 120 and 125 raised
    // by 12 both reach 127, and the trim below settles any overlap.
    for (Note& n : notes)
        if (n.selected)
            n.pitch = static_cast<int16_t>(std::clamp<int64_t>(int64_t{n.pitch} + semitones, 0, 127));
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::toggleMuteSelected() {
    if (selectedCount() == 0) return;
    beginEdit();
    // Flips bit 0 note by note, so a mixed selection is swapped, not made uniform.
    for (Note& n : notes)
        if (n.selected) n.flags ^= 1;
}

// Takes the lowest number from 1 to 16 that no note holds, counting the selected notes' present
// groups as taken. With all 16 in use it returns before touching the history.
void NoteGridModel::groupSelected() {
    if (selectedCount() == 0) return;
    bool used[17] = {};
    for (const Note& n : notes)
        if (n.group >= 1 && n.group <= 16) used[n.group] = true;
    int group = 1;
    while (group <= 16 && used[group])
        ++group;
    if (group > 16) return;
    beginEdit();
    for (Note& n : notes)
        if (n.selected) n.group = static_cast<uint8_t>(group);
}

void NoteGridModel::ungroupSelected() {
    if (selectedCount() == 0) return;
    beginEdit();
    // 0 lies outside the range groupSelected scans, so a number no other note holds becomes free
    // again.
    for (Note& n : notes)
        if (n.selected) n.group = 0;
}

} // namespace qz
