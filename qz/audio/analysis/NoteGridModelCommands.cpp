// The note model's musical commands (arpeggiate, strum, chop, split, join, legato, glide, quantize,
// reverse, the two randomisers, the time commands) and the drag steps of a gesture.
#include "qz/audio/analysis/NoteGridModel.h"

#include "qz/audio/analysis/NoteTicks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace qz {
namespace {

// Stable insertion sort of note indexes by pitch, ascending or descending.
void noteSortIndexesByPitch(const std::vector<Note>& notes, std::vector<size_t>& indexes, size_t from,
                            size_t to, bool down) {
    // The strict comparison swaps only when the pitches differ in the wanted direction, so equal
    // pitches keep their order in both modes. A range of fewer than two indexes falls through the
    // loop untouched.
    auto before = [&](size_t a, size_t b) {
        return down ? notes[a].pitch > notes[b].pitch : notes[a].pitch < notes[b].pitch;
    };
    for (size_t i = from + 1; i < to; ++i)
        for (size_t j = i; j > from && before(indexes[j], indexes[j - 1]); --j)
            std::swap(indexes[j], indexes[j - 1]);
}

// Events of a source note with offset in [from, to), re-based to from.
void noteAppendEventsIn(const std::vector<NoteEvent>& source, int64_t from, int64_t to,
                        std::vector<NoteEvent>& out) {
    for (const NoteEvent& e : source)
        if (e.offset >= from && e.offset < to) out.push_back(NoteEvent{e.offset - from, e.value, e.lane});
}

void noteRemoveLaneZero(std::vector<NoteEvent>& events) {
    events.erase(std::remove_if(events.begin(), events.end(), [](const NoteEvent& e) { return e.lane == 0; }),
                 events.end());
}

void noteSortEventsByLaneAndOffset(std::vector<NoteEvent>& events) {
    auto before = [](const NoteEvent& a, const NoteEvent& b) {
        return a.lane < b.lane || (a.lane == b.lane && a.offset < b.offset);
    };
    for (size_t i = 1; i < events.size(); ++i)
        for (size_t j = i; j > 0 && before(events[j], events[j - 1]); --j)
            std::swap(events[j], events[j - 1]);
}

// The remainder of a tick position on a grid, never negative.
int64_t noteGridRemainder(int64_t tick, int64_t grid) {
    const int64_t r = tick % grid;
    // The % operator takes the sign of the tick, so a negative result is lifted by one grid: -10
    // on a grid of 240 gives -10, then 230. The caller must pass a positive grid.
    return r < 0 ? r + grid : r;
}

// Rounds half away from zero, clamped into the tick range.
int64_t noteRoundTicks(double v) {
    return ticksFromDouble(std::round(v));
}

} // namespace

// Ends on a multiplication, whose best-mixed bits are the high ones. The callers therefore fold h
// >> 16 into the result themselves, both between two rounds and before taking a remainder.
uint32_t NoteGridModel::mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h;
}

void NoteGridModel::cropEvents(Note& note, int64_t from, int64_t span) {
    const int64_t to = tickAdd(from, span);
    // Compacts in place: kept never runs ahead of the event being read, so no unread event is
    // overwritten. The final resize drops the leftovers, and the surviving events keep their
    // order.
    size_t kept = 0;
    for (const NoteEvent& e : note.events)
        if (e.offset >= from && e.offset < to)
            note.events[kept++] = NoteEvent{e.offset - from, e.value, e.lane};
    note.events.resize(kept);
}

void NoteGridModel::arpeggiate(int64_t step, bool down) {
    if (step <= 0) return;
    const bool anySelected = selectedCount() > 0;
    std::vector<size_t> chosen;
    int64_t first = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (!isChosen(notes[i], anySelected)) continue;
        // The empty test makes the first chosen note seed the minimum, so the initial 0 never
        // counts as a start.
        first = chosen.empty() ? notes[i].start : std::min(first, notes[i].start);
        chosen.push_back(i);
    }
    // Every early return comes before beginEdit, so a call that has nothing to spread leaves no
    // undo step behind.
    if (chosen.size() < 2) return;
    noteSortIndexesByPitch(notes, chosen, 0, chosen.size(), down);
    beginEdit();
    for (size_t l = 0; l < chosen.size(); ++l) {
        // The l-th note in pitch order starts l steps after the earliest chosen start and lasts
        // one step. With first 480 and step 120, three notes land at 480, 600 and 720, each ending
        // where the next begins.
        notes[chosen[l]].start = tickAdd(first, tickMul(step, static_cast<int64_t>(l)));
        notes[chosen[l]].length = step;
    }
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::strum(int64_t step, bool down) {
    if (step <= 0) return;
    const bool anySelected = selectedCount() > 0;
    std::vector<size_t> chosen;
    for (size_t i = 0; i < notes.size(); ++i)
        if (isChosen(notes[i], anySelected)) chosen.push_back(i);
    if (chosen.size() < 2) return;
    beginEdit();
    // The chords are cut from the starts before any of them changes.
    std::vector<std::pair<size_t, size_t>> runs;
    // Finds half-open runs [a, b) of equal starts. This relies on the chosen indexes following the
    // list's order by start, since equal starts must be neighbours to fall into one run.
    for (size_t a = 0; a < chosen.size();) {
        size_t b = a + 1;
        while (b < chosen.size() && notes[chosen[b]].start == notes[chosen[a]].start)
            ++b;
        runs.emplace_back(a, b);
        a = b;
    }
    for (auto [a, b] : runs) {
        if (b - a < 2) continue;
        // Read before the loop writes, because the loop moves the chord's own notes. A chord at
        // 480 with step 30 spreads to 480, 510 and 540; lengths stay as they are, and a run of one
        // note is skipped.
        const int64_t chordStart = notes[chosen[a]].start;
        noteSortIndexesByPitch(notes, chosen, a, b, down);
        for (size_t l = 0; l < b - a; ++l)
            notes[chosen[a + l]].start = tickAdd(chordStart, tickMul(step, static_cast<int64_t>(l)));
    }
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::chop(int64_t grid) {
    if (grid <= 0) return;
    const bool anySelected = selectedCount() > 0;
    std::vector<int32_t> ids;
    for (const Note& n : notes)
        if (isChosen(n, anySelected)) ids.push_back(n.id);
    // Pieces beyond the room left in the list would be dropped at the append, so they are never made: a
    // long note at a fine grid would otherwise make billions of them.
    const size_t room = notes.size() < static_cast<size_t>(kNoteLimit) ? kNoteLimit - notes.size() : 0;
    // New pieces wait here until every id has been handled, so the list does not grow while notes
    // are being cut.
    std::vector<Note> pieces;
    bool cut = false;
    for (int32_t id : ids) {
        const int index = indexOfId(id);
        if (index < 0) continue;
        const int64_t s = notes[index].start, e = notes[index].end();
        // The first grid line strictly after the start: a note already on a line moves on to the
        // next one, so the first piece is never empty. Grid 240 with a note from 100 to 600 gives
        // f = 240, and pieces 100-240, 240-480 and 480-600.
        int64_t f = tickAdd(s - noteGridRemainder(s, grid), grid);
        if (f >= e) continue;
        // The snapshot is taken at the first real cut, before that note changes. If no chosen note
        // crosses a grid line, there is no undo step and modified is not raised.
        if (!cut) beginEdit();
        cut = true;
        // The whole note is copied first, because the original's length and events are cropped
        // next while the later pieces still need the full event list.
        const Note copy = notes[index];
        notes[index].length = f - s;
        cropEvents(notes[index], 0, f - s);
        while (f < e && pieces.size() < room) {
            const int64_t pieceEnd = std::min(e, tickAdd(f, grid));
            Note piece = copy;
            piece.start = f;
            piece.length = pieceEnd - f;
            piece.id = takeId();
            piece.events.clear();
            // Event offsets count from the source note's start, so the piece's tick range is
            // shifted by s before the lookup; the helper then re-bases the hits to the piece.
            noteAppendEventsIn(copy.events, f - s, pieceEnd - s, piece.events);
            pieces.push_back(std::move(piece));
            f = pieceEnd;
        }
    }
    if (!cut) return;
    for (Note& piece : pieces) {
        if (notes.size() >= static_cast<size_t>(kNoteLimit)) break;
        notes.push_back(std::move(piece));
    }
    sortNotes();
}

void NoteGridModel::splitAt(int64_t tick) {
    const bool anySelected = selectedCount() > 0;
    // Both comparisons are strict, so a tick on either edge does not split and both halves are at
    // least one tick long.
    auto contains = [&](const Note& n) {
        return isChosen(n, anySelected) && n.start < tick && tick < n.end();
    };
    if (std::none_of(notes.begin(), notes.end(), contains)) return;
    beginEdit();
    // Appending to the list inside the loop could reallocate it and invalidate the reference n, so
    // the halves are gathered first and added afterwards.
    std::vector<Note> halves;
    for (Note& n : notes) {
        if (!contains(n)) continue;
        const int64_t cutAt = tick - n.start;
        Note half = n;
        half.start = tick;
        half.length = n.end() - tick;
        half.id = takeId();
        half.events.clear();
        // The second half must be taken before the crop and the new length below, since it reads
        // the events and the length of the uncut note. For a note at 0 of length 480 split at 180,
        // an event at 200 moves to offset 20 of the half, which is 300 long.
        noteAppendEventsIn(n.events, cutAt, n.length, half.events);
        cropEvents(n, 0, cutAt);
        n.length = cutAt;
        halves.push_back(std::move(half));
    }
    for (Note& half : halves) {
        if (notes.size() >= static_cast<size_t>(kNoteLimit)) break;
        notes.push_back(std::move(half));
    }
    sortNotes();
}

void NoteGridModel::joinSelected() {
    // Counts the selected notes of each pitch. Unlike most commands here, an empty selection does
    // not stand for all notes. The counts stay valid during the loop below because joining one
    // pitch removes notes of that pitch only.
    int perPitch[128] = {};
    bool any = false;
    for (const Note& n : notes)
        if (n.selected && n.pitch >= 0 && n.pitch <= 127) any |= ++perPitch[n.pitch] >= 2;
    if (!any) return;
    beginEdit();
    for (int pitch = 0; pitch < 128; ++pitch) {
        if (perPitch[pitch] < 2) continue;
        // The list size serves as "none found yet". The first match in list order becomes the
        // keeper, while first and last grow to span all matches, gaps included: 0-100 and 200-300
        // join to 0-300.
        size_t keeper = notes.size();
        int64_t first = 0, last = 0;
        for (size_t i = 0; i < notes.size(); ++i) {
            const Note& n = notes[i];
            if (!n.selected || n.pitch != pitch) continue;
            first = keeper == notes.size() ? n.start : std::min(first, n.start);
            last = keeper == notes.size() ? n.end() : std::max(last, n.end());
            if (keeper == notes.size()) keeper = i;
        }
        // The keeper is recognised by id during removal, as its index means nothing once remove_if
        // starts shifting notes.
        const int32_t keeperId = notes[keeper].id;
        notes[keeper].start = first;
        // Ends saturate at the end of the tick range, so notes that all start there would join to nothing.
        notes[keeper].length = std::max<int64_t>(1, last - first);
        notes.erase(
            std::remove_if(notes.begin(), notes.end(),
                           [&](const Note& n) { return n.selected && n.pitch == pitch && n.id != keeperId; }),
            notes.end());
    }
    sortNotes();
}

void NoteGridModel::legato(int64_t limit) {
    if (notes.empty()) return;
    beginEdit();
    const bool anySelected = selectedCount() > 0;
    for (Note& q : notes) {
        if (!isChosen(q, anySelected)) continue;
        // The limit is an absolute tick, not a length. The search then lowers d to the nearest
        // later start of any note, chosen or not. With starts 0 and 240 and limit 960, the lengths
        // become 240 and 720.
        int64_t d = limit;
        for (const Note& r : notes)
            if (q.start < r.start && r.start < d) d = r.start;
        // A limit at or before the note's start leaves its length alone, which keeps lengths at 1
        // or more. Only lengths change in this loop, so the starts it compares stay those of the
        // original notes.
        if (d > q.start) q.length = d - q.start;
    }
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::glide(int64_t time) {
    if (time < 1) return;
    const bool anySelected = selectedCount() > 0;
    const auto chosenCount =
        std::count_if(notes.begin(), notes.end(), [&](const Note& n) { return isChosen(n, anySelected); });
    if (chosenCount < 2) return;
    beginEdit();
    // Pitches are never negative, so -1 marks that no chosen note has been passed. The first
    // chosen note loses its lane 0 events but gains no glide.
    int prevPitch = -1;
    for (Note& n : notes) {
        if (!isChosen(n, anySelected)) continue;
        noteRemoveLaneZero(n.events);
        if (prevPitch >= 0) {
            // The offset that makes this note begin at the previous chosen note's pitch, held to
            // 48 semitones either way. Going from 60 to 64 writes -4 at offset 0 and 0 at the end
            // of the glide, which lasts no longer than the note.
            const int bend = std::clamp(prevPitch - int{n.pitch}, -48, 48);
            const int64_t duration = std::max<int64_t>(1, std::min(time, n.length));
            n.events.push_back(NoteEvent{0, static_cast<float>(bend), 0});
            n.events.push_back(NoteEvent{duration, 0.0f, 0});
            noteSortEventsByLaneAndOffset(n.events);
        }
        prevPitch = n.pitch;
    }
}

void NoteGridModel::quantize(int64_t grid, float strength) {
    if (grid <= 0 || notes.empty()) return;
    // Strength is held to 0..1; a NaN fails both comparisons and counts as 0, which moves nothing.
    const double s = strength >= 1.0f ? 1.0 : (strength > 0.0f ? double{strength} : 0.0);
    beginEdit();
    const bool anySelected = selectedCount() > 0;
    for (Note& n : notes) {
        if (!isChosen(n, anySelected)) continue;
        const int64_t r = noteGridRemainder(n.start, grid);
        int64_t target = n.start - r;
        // A start exactly halfway between two lines goes to the later one. Comparing r with grid -
        // r avoids doubling r, which could overflow on a huge grid.
        if (r >= grid - r) target = tickAdd(target, grid);
        const double h = n.start > target ? -0.5 : 0.5;
        // Adding half with the sign of the move and truncating rounds the scaled distance half
        // away from zero. Grid 240, start 130 and strength 0.5: the target is 240, 110 * 0.5 + 0.5
        // = 55.5 becomes 55, and the note lands at 185.
        const double shift = std::trunc(static_cast<double>(target - n.start) * s + h);
        n.start = std::max<int64_t>(0, tickAdd(n.start, ticksFromDouble(shift)));
    }
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::reverseSelected() {
    int64_t first = 0, last = 0;
    if (!selectionBounds(first, last) || first >= last) return;
    beginEdit();
    const bool anySelected = selectedCount() > 0;
    const int64_t mirror = tickAdd(first, last);
    for (Note& n : notes)
        if (isChosen(n, anySelected))
            n.start = std::max<int64_t>(0, tickSub(tickSub(mirror, n.start), n.length));
    trimOverlapsOfSelected();
    sortNotes();
}

void NoteGridModel::humanize(int64_t amount, uint32_t seed) {
    if (amount <= 0 || notes.empty()) return;
    beginEdit();
    const bool anySelected = selectedCount() > 0;
    const uint32_t k = (seed ^ 0x484d5a54u) * 0x9e3779b1u;
    // An odd count of outcomes, symmetric around zero: amount 10 gives 21 values, and subtracting
    // range / 2 maps 0..20 to -10..10. Capping amount at half the maximum keeps the range within
    // int64_t.
    const uint64_t range = static_cast<uint64_t>(std::min<int64_t>(amount, INT64_MAX / 2)) * 2 + 1;
    for (Note& n : notes) {
        if (!isChosen(n, anySelected)) continue;
        // The offset depends only on the seed, the pitch and the low 32 bits of the start, so the
        // same input gives the same result, and two notes sharing pitch and start move together.
        uint32_t h = mix((static_cast<uint32_t>(int32_t{n.pitch}) * 0x85ebca77u) ^ k);
        h = mix((static_cast<uint32_t>(n.start) * 0xc2b2ae3du) ^ (h >> 16) ^ h);
        h ^= h >> 16;
        const int64_t offset = static_cast<int64_t>(uint64_t{h} % range) - static_cast<int64_t>(range / 2);
        n.start = std::max<int64_t>(0, tickAdd(n.start, offset));
    }
    sortNotes();
}

void NoteGridModel::randomizeVelocities(int amount, uint32_t seed) {
    if (amount <= 0 || notes.empty()) return;
    beginEdit();
    const bool anySelected = selectedCount() > 0;
    const uint32_t k = seed * 0x9e3779b1u;
    const uint64_t range = uint64_t(amount) * 2 + 1;
    for (Note& n : notes) {
        if (!isChosen(n, anySelected)) continue;
        uint32_t h = mix((static_cast<uint32_t>(n.start) * 0x85ebca77u) ^ k);
        h = mix((static_cast<uint32_t>(int32_t{n.pitch}) * 0xc2b2ae3du) ^ (h >> 16) ^ h);
        h ^= h >> 16;
        // The remainder minus amount is a change between -amount and amount. The sum is formed in
        // 64 bits and then clamped to 1..127, so a note never drops to velocity 0.
        const int64_t v = static_cast<int64_t>(uint64_t{h} % range) + n.velocity - amount;
        n.velocity = static_cast<uint8_t>(std::clamp<int64_t>(v, 1, 127));
    }
}

void NoteGridModel::insertTime(int64_t at, int64_t span) {
    if (span <= 0 || at < 0) return;
    beginEdit();
    for (Note& n : notes)
        if (n.start >= at) n.start = tickAdd(n.start, span);
    lengthTicks = tickAdd(lengthTicks, span);
    sortNotes();
}

void NoteGridModel::deleteTime(int64_t at, int64_t span) {
    if (span <= 0 || at < 0) return;
    beginEdit();
    const int64_t to = tickAdd(at, span);
    // The index advances only when the note stays, because erase moves the next note into slot i.
    // With at 480 and span 240, a note at 800 moves to 560, one at 500 is removed, and one at 400
    // of length 200 is shortened to 80.
    for (size_t i = 0; i < notes.size();) {
        Note& n = notes[i];
        if (n.start >= to) {
            n.start -= span;
        } else if (n.start >= at) {
            notes.erase(notes.begin() + static_cast<ptrdiff_t>(i));
            continue;
        } else if (n.end() > at) {
            n.length = at - n.start;
        }
        ++i;
    }
    lengthTicks = std::max<int64_t>(1, tickSub(lengthTicks, span));
    sortNotes();
}

void NoteGridModel::duplicateTime(int64_t at, int64_t span) {
    if (span <= 0 || at < 0) return;
    beginEdit();
    const int64_t to = tickAdd(at, span);
    // Moving the later notes first opens the gap for the copies. They still start at or after the
    // end of the range, so the copy loop below passes over them.
    for (Note& n : notes)
        if (n.start >= to) n.start = tickAdd(n.start, span);
    // The count is fixed before appending, so the loop never visits its own copies.
    const size_t present = notes.size();
    for (size_t i = 0; i < present && notes.size() < static_cast<size_t>(kNoteLimit); ++i) {
        if (notes[i].start < at || notes[i].start >= to) continue;
        Note copy = notes[i];
        copy.start = tickAdd(copy.start, span);
        copy.id = takeId();
        copy.selected = 0;
        notes.push_back(std::move(copy));
    }
    lengthTicks = tickAdd(lengthTicks, span);
    sortNotes();
}

void NoteGridModel::dragMove(int pitchDelta, int64_t timeDelta) {
    if (!gestureActive || (dragApplied && pitchDelta == lastPitchDelta && timeDelta == lastTimeDelta)) return;
    dragApplied = true;
    lastPitchDelta = pitchDelta;
    lastTimeDelta = timeDelta;
    // Each step restarts from the gesture's first state, so deltas are totals since then and
    // clamping loses nothing for good: pitch 120 moved by 10 stops at 127, and a later delta of 2
    // gives 122. No undo step is pushed here.
    notes = dragOrigin;
    for (Note& n : notes) {
        if (!n.selected) continue;
        n.pitch = static_cast<int16_t>(std::clamp<int64_t>(int64_t{n.pitch} + pitchDelta, 0, 127));
        n.start = std::max<int64_t>(0, tickAdd(n.start, timeDelta));
    }
    trimOverlapsOfSelected();
    sortNotes();
    modified = true;
}

void NoteGridModel::dragResize(int64_t delta, bool leftEdge) {
    if (!gestureActive || (dragApplied && delta == lastResizeDelta && leftEdge == lastResizeLeft)) return;
    dragApplied = true;
    lastResizeDelta = delta;
    lastResizeLeft = leftEdge;
    notes = dragOrigin;
    for (Note& n : notes)
        if (n.selected) resizeNote(n, delta, leftEdge);
    trimOverlapsOfSelected();
    sortNotes();
    modified = true;
}

void NoteGridModel::dragScale(int64_t anchor, double factor) {
    if (!gestureActive || (dragApplied && anchor == lastScaleAnchor && factor == lastScaleFactor)) return;
    dragApplied = true;
    lastScaleAnchor = anchor;
    lastScaleFactor = factor;
    // Small, zero and negative factors become 0.01, and so does NaN, because its comparison is
    // false. Scaling can thus neither mirror nor collapse the selection.
    const double f = factor >= 0.01 ? factor : 0.01;
    notes = dragOrigin;
    for (Note& n : notes) {
        if (!n.selected) continue;
        // Only the distance from the anchor is scaled: with anchor 480 and factor 2, a start of
        // 720 becomes 240 * 2 + 480 = 960. A note on the anchor stays put.
        const double start = static_cast<double>(tickSub(n.start, anchor)) * f + static_cast<double>(anchor);
        n.start = std::max<int64_t>(0, noteRoundTicks(start));
        n.length = std::max<int64_t>(1, ticksFromDouble(std::trunc(static_cast<double>(n.length) * f + 0.5)));
    }
    trimOverlapsOfSelected();
    sortNotes();
    modified = true;
}

void NoteGridModel::duplicateInGesture() {
    if (!gestureActive) return;
    const size_t count = dragOrigin.size();
    for (size_t i = 0; i < count; ++i) {
        if (!dragOrigin[i].selected) continue;
        // Copied before the flag is cleared, so the duplicate stays selected and follows the drag
        // while the original is left behind unselected.
        Note copy = dragOrigin[i];
        copy.id = takeId();
        dragOrigin[i].selected = 0;
        if (dragOrigin.size() < static_cast<size_t>(kNoteLimit)) dragOrigin.push_back(std::move(copy));
    }
    modified = true;
    // The copies went into dragOrigin, not into notes. Clearing the flag makes the next drag step
    // run even with unchanged arguments, and that step brings them into the list.
    dragApplied = false;
}

} // namespace qz
