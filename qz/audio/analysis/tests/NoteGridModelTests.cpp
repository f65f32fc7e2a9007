// The note model's core: the note limit, clamps, overlap trimming, ordering, history, selection,
// clipboard, groups and gestures.
#include "qz/audio/analysis/NoteGridModel.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace qz::testing {
namespace {

// Runs edits against a small in-memory note list and compares the resulting spans, selection flags
// and history depth with fixed expectations. A list is filled either by ngmModel, which stores
// notes directly and leaves the history empty, or by addNote, which takes the model's own edit
// path. Tests that count snapshots depend on this difference, because undoStack then holds just
// the edits made in the test body. Since edits set modified, several tests reset it by hand before
// the call that must leave it alone. Models are local to their test, so nothing carries over
// between tests.
Note ngmNote(int64_t start, int64_t length, int pitch, bool selected = false, int id = 0) {
    Note n;
    n.start = start;
    n.length = length;
    n.pitch = static_cast<int16_t>(pitch);
    n.selected = selected ? 1 : 0;
    n.id = id;
    return n;
}

// A model holding the given notes with ids 1, 2, ... in order.
NoteGridModel ngmModel(std::vector<Note> notes) {
    NoteGridModel m;
    for (Note& n : notes) {
        // Drawing the id from nextId moves the counter on, so notes added or pasted later get ids
        // that differ from these.
        n.id = m.nextId++;
        // Storing directly skips the clamps, the overlap trimming and the snapshot of addNote, so
        // a test can set up overlapping notes on one pitch and still start with an empty undo
        // stack.
        m.notes.push_back(std::move(n));
    }
    return m;
}

using NgmSpan = std::tuple<int64_t, int64_t, int>; // start, length, pitch

// The spans come in list order, so comparing two results also checks the order of the notes. Ids,
// velocities, events and selection are left out and need checks of their own.
std::vector<NgmSpan> ngmSpans(const NoteGridModel& m) {
    std::vector<NgmSpan> v;
    for (const Note& n : m.notes)
        v.emplace_back(n.start, n.length, n.pitch);
    return v;
}

// Gives one 0 or 1 per note in list order, so an expectation such as {0, 1, 0} reads as "the
// second note only".
std::vector<int> ngmSelected(const NoteGridModel& m) {
    std::vector<int> v;
    for (const Note& n : m.notes)
        v.push_back(n.selected);
    return v;
}

TEST(NoteGridModel, TheNoteLimitRefusesTheNextNote) {
    NoteGridModel m;
    // Each note ends at the tick where the next one starts, so none is trimmed although they all
    // share pitch 60, and the list really reaches the limit.
    for (int i = 0; i < NoteGridModel::kNoteLimit; ++i)
        ASSERT_NE(m.addNote(60, i * 10, 10, 100, false), 0);
    // The adds above have set the flag; it is cleared so that the refused add would show if it set
    // it again.
    m.modified = false;
    const auto undoDepth = m.undoStack.size();
    const auto before = ngmSpans(m);
    // Pitch 61 is still empty, so the refusal can only come from the number of notes. The result 0
    // stands for "no note added", which is why real ids start at 1.
    EXPECT_EQ(m.addNote(61, 0, 10, 100, false), 0);
    EXPECT_EQ(ngmSpans(m), before);
    EXPECT_EQ(m.undoStack.size(), undoDepth);
    EXPECT_FALSE(m.modified);
}

TEST(NoteGridModel, AddNoteClampsItsArguments) {
    struct Case {
        const char* name;
        int pitch;
        int64_t start, length;
        int velocity;
        int wantPitch;
        int64_t wantStart, wantLength;
        int wantVelocity;
    };
    // Each row pushes one argument out of range and keeps the others valid, so a failure names the
    // clamp that broke. Pitch ends up in 0 to 127, start at 0 or later and length at 1 or more.
    const Case cases[] = {
        {"velocity 0 means the default", 60, 0, 10, 0, 60, 0, 10, 100},
        {"velocity above 127", 60, 0, 10, 200, 60, 0, 10, 127},
        {"length 0", 60, 0, 0, 90, 60, 0, 1, 90},
        {"negative length", 60, 0, -7, 90, 60, 0, 1, 90},
        {"pitch 130", 130, 0, 10, 90, 127, 0, 10, 90},
        {"pitch -3", -3, 0, 10, 90, 0, 0, 10, 90},
        {"start -5", 60, -5, 10, 90, 60, 0, 10, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse the same place on the grid; a fresh model keeps one row's note from being
        // trimmed by the next.
        NoteGridModel m;
        // The largest velocity in the table is 200, which fits in eight bits, so the cast leaves
        // it unchanged and the model does the limiting to 127.
        const int id = m.addNote(c.pitch, c.start, c.length, static_cast<uint8_t>(c.velocity), true);
        ASSERT_EQ(m.notes.size(), 1u);
        const Note& n = m.notes[0];
        EXPECT_EQ(n.id, id);
        EXPECT_EQ(n.pitch, c.wantPitch);
        EXPECT_EQ(n.start, c.wantStart);
        EXPECT_EQ(n.length, c.wantLength);
        EXPECT_EQ(n.velocity, c.wantVelocity);
        EXPECT_EQ(n.percent, 100);
        EXPECT_EQ(n.selected, 1);
        EXPECT_TRUE(m.modified);
        // Clamping is part of the add and takes no snapshot of its own.
        EXPECT_EQ(m.undoStack.size(), 1u);
    }
}

TEST(NoteGridModel, AddedNotesWinOverlapsOnTheirPitch) {
    struct Case {
        const char* name;
        Note old;
        int64_t start, length;
        std::vector<NgmSpan> want;
        bool oldRemoved;
    };
    // The new note covers ticks 100 to 200 in each row. An old note from 0 to 500 keeps 0 to 100
    // and loses the rest, with no second piece after 200. An old note from 150 to 250 starts at
    // 200 instead and keeps its end, so its length drops from 100 to 50.
    const Case cases[] = {
        {"an earlier longer note is cut where the new one starts",
         ngmNote(0, 500, 60),
         100,
         100,
         {{0, 100, 60}, {100, 100, 60}},
         false},
        {"a covered note goes", ngmNote(120, 50, 60), 100, 100, {{100, 100, 60}}, true},
        {"a note whose start is covered keeps its end and event offsets",
         ngmNote(150, 100, 60),
         100,
         100,
         {{100, 100, 60}, {200, 50, 60}},
         false},
        {"another pitch is untouched", ngmNote(0, 500, 61), 100, 100, {{0, 500, 61}, {100, 100, 60}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note old = c.old;
        // The offsets reach past the trimmed lengths: 120 lies outside a note cut to 100 ticks,
        // and both 50 and 120 lie outside the one shortened to 50. A trim that dropped or moved
        // such events would be noticed.
        old.events = {{0, 1.0f, 1}, {50, 2.0f, 1}, {120, 3.0f, 1}};
        NoteGridModel m = ngmModel({old});
        // The id is read before the add, because the list position of the old note may change or
        // vanish with it.
        const int oldId = m.notes[0].id;
        m.addNote(60, c.start, c.length, 100, false);
        EXPECT_EQ(ngmSpans(m), c.want);
        for (const Note& n : m.notes) {
            // The added note has no events to compare, and for the covered note the loop finds no
            // match at all.
            if (n.id != oldId) continue;
            std::vector<int64_t> offsets;
            for (const NoteEvent& e : n.events)
                offsets.push_back(e.offset);
            // Trimming never touches events: the offsets of a cut or shifted note stay as they were.
            EXPECT_EQ(offsets, (std::vector<int64_t>{0, 50, 120}));
        }
        EXPECT_EQ(m.notes.size(), c.oldRemoved ? 1u : 2u);
    }
}

TEST(NoteGridModel, SortIsByStartThenPitchAndStable) {
    // Note 3 has the highest pitch but starts at 0, so it comes first; among the three at tick
    // 100, pitch 60 goes before 64.
    NoteGridModel m =
        ngmModel({ngmNote(100, 5, 64), ngmNote(100, 5, 60), ngmNote(0, 5, 70), ngmNote(100, 7, 60)});
    m.sortNotes();
    std::vector<int> ids;
    for (const Note& n : m.notes)
        ids.push_back(n.id);
    // Notes 2 and 4 share start and pitch: they keep their order.
    EXPECT_EQ(ids, (std::vector<int>{3, 2, 4, 1}));
}

TEST(NoteGridModel, HistoryIsBoundedAndLinear) {
    NoteGridModel m;
    // Starts are 10 ticks apart with length 10, so no add trims another and each one raises the
    // note count by exactly one.
    for (int i = 0; i < NoteGridModel::kUndoDepth + 1; ++i)
        m.addNote(i % 128, i * 10, 10, 100, false);
    EXPECT_EQ(m.undoStack.size(), static_cast<size_t>(NoteGridModel::kUndoDepth));
    // The oldest snapshot (the empty list) went with the 257th push.
    EXPECT_EQ(m.undoStack.front().notes.size(), 1u);
    // A snapshot holds the state before its edit. With the empty list gone, stepping all the way
    // back ends at the state with one note.
    for (int i = 0; i < NoteGridModel::kUndoDepth; ++i)
        m.undo();
    EXPECT_EQ(m.notes.size(), 1u);
    m.modified = false;
    // With nothing left to undo, the call must change neither the notes nor the flag, and it must
    // not push anything onto the redo stack either.
    m.undo();
    EXPECT_EQ(m.notes.size(), 1u);
    EXPECT_FALSE(m.modified);
    EXPECT_EQ(m.redoStack.size(), static_cast<size_t>(NoteGridModel::kUndoDepth));
    // A new edit after undoing drops the states that could have been redone; this is what keeps
    // the history a single line.
    m.addNote(5, 0, 10, 100, false);
    EXPECT_TRUE(m.redoStack.empty());
}

TEST(NoteGridModel, UndoRedoUndoReturnsToTheSameState) {
    NoteGridModel m = ngmModel({ngmNote(0, 100, 60, true)});
    // The length is part of the snapshot, so it has to travel back and forth together with the
    // notes: 1000, 1500, 1000.
    m.lengthTicks = 1000;
    m.insertTime(0, 500);
    const auto afterEdit = ngmSpans(m);
    m.undo();
    const auto before = ngmSpans(m);
    EXPECT_EQ(m.lengthTicks, 1000);
    m.redo();
    EXPECT_EQ(ngmSpans(m), afterEdit);
    EXPECT_EQ(m.lengthTicks, 1500);
    m.undo();
    EXPECT_EQ(ngmSpans(m), before);
    EXPECT_EQ(m.lengthTicks, 1000);
    // Undo moves a state across and redo moves it back, so the round trip leaves one entry instead
    // of piling them up.
    EXPECT_EQ(m.redoStack.size(), 1u);
}

TEST(NoteGridModel, SelectionChangesAreNotEditsButUndoRestoresThem) {
    NoteGridModel m = ngmModel({ngmNote(0, 100, 60, true), ngmNote(200, 100, 62), ngmNote(400, 100, 60)});
    m.nudgeSelected(10); // snapshot holds selection {1, 0, 0}
    m.modified = false;
    // The steps share one model and run in table order, each starting from the selection the one
    // before left. Inserting or moving a row changes what the later rows expect.
    struct Step {
        const char* name;
        void (*run)(NoteGridModel&);
        std::vector<int> want;
    };
    // After the nudge the notes cover 10 to 110, 200 to 300 and 400 to 500. The rectangle from 110
    // to 400 therefore only touches the end of note 1 and the start of note 3. For "same pitch"
    // note 3 is selected, and note 1 shares its pitch 60.
    const Step steps[] = {
        {"select all", [](NoteGridModel& x) { x.selectAll(); }, {1, 1, 1}},
        {"clear", [](NoteGridModel& x) { x.clearSelection(); }, {0, 0, 0}},
        {"invert", [](NoteGridModel& x) { x.invertSelection(); }, {1, 1, 1}},
        {"select note 2", [](NoteGridModel& x) { x.selectNote(2, false); }, {0, 1, 0}},
        {"add note 3", [](NoteGridModel& x) { x.selectNote(3, true); }, {0, 1, 1}},
        {"drop note 2", [](NoteGridModel& x) { x.deselectNote(2); }, {0, 0, 1}},
        {"same pitch", [](NoteGridModel& x) { x.selectSamePitch(); }, {1, 0, 1}},
        {"rectangle over pitch 62",
         [](NoteGridModel& x) { x.selectRect(62, 62, 250, 260, false); },
         {0, 1, 0}},
        {"rectangle touching an end adds nothing",
         [](NoteGridModel& x) { x.selectRect(60, 60, 110, 400, true); },
         {0, 1, 0}},
        {"unknown id still clears", [](NoteGridModel& x) { x.selectNote(77, false); }, {0, 0, 0}},
        {"muted", [](NoteGridModel& x) { x.selectMuted(); }, {0, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run(m);
        EXPECT_EQ(ngmSelected(m), s.want);
        EXPECT_FALSE(m.modified);
        EXPECT_EQ(m.undoStack.size(), 1u);
    }
    // The snapshot was taken before the nudge, so the selection goes back to that moment and the
    // eleven changes since then are skipped.
    m.undo();
    EXPECT_EQ(ngmSelected(m), (std::vector<int>{1, 0, 0}));
}

TEST(NoteGridModel, PastingReplacesTheNotesItCovers) {
    struct Case {
        const char* name;
        int pastes;
        int64_t at;
    };
    const Case cases[] = {
        {"twice at the same tick", 2, 1000},
        {"at the copied notes' own position", 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteGridModel m = ngmModel({ngmNote(100, 50, 60, true), ngmNote(200, 50, 62, true)});
        m.notes[0].events = {{10, 0.5f, 2}};
        m.copySelection();
        // The origin is the earliest start among the copied notes. Pasting puts it at the given
        // tick and the others keep their distance, so the second note lands 100 ticks after the
        // first.
        EXPECT_EQ(m.clipboardOrigin, 100);
        // Notes on the clipboard carry no id; they get new ones with each paste, so two pastes
        // never share an id.
        EXPECT_EQ(m.clipboard[0].id, 0);
        EXPECT_FALSE(m.modified);
        for (int i = 0; i < c.pastes; ++i)
            m.paste(c.at);
        std::vector<NgmSpan> want;
        // Pasting at 100 puts the copies exactly onto the originals, which go; at 1000 the
        // originals stay. The second paste at 1000 replaces the first one, so the count is four,
        // not six.
        if (c.at != 100) want = {{100, 50, 60}, {200, 50, 62}};
        want.insert(want.end(), {{c.at, 50, 60}, {c.at + 100, 50, 62}});
        EXPECT_EQ(ngmSpans(m), want);
        const size_t firstCopy = want.size() - 2;
        for (size_t i = 0; i < m.notes.size(); ++i)
            EXPECT_EQ(m.notes[i].selected, i >= firstCopy ? 1 : 0);
        // The originals hold ids 1 and 2 and each paste uses up two more, so after two pastes the
        // first copy must be above 4.
        EXPECT_GT(m.notes[firstCopy].id, 2 + (c.pastes - 1) * 2);
        ASSERT_EQ(m.notes[firstCopy].events.size(), 1u);
        EXPECT_EQ(m.notes[firstCopy].events[0].offset, 10);
        EXPECT_EQ(m.undoStack.size(), static_cast<size_t>(c.pastes));
    }
}

TEST(NoteGridModel, GroupTakesTheSmallestFreeNumber) {
    NoteGridModel m =
        ngmModel({ngmNote(0, 10, 60), ngmNote(10, 10, 60), ngmNote(20, 10, 60), ngmNote(30, 10, 60, true)});
    // The numbers 1, 2 and 4 are taken, so the gap at 3 must be filled before 5 is considered.
    m.notes[0].group = 1;
    m.notes[1].group = 2;
    m.notes[2].group = 4;
    m.groupSelected();
    EXPECT_EQ(m.notes[3].group, 3);
    EXPECT_EQ(m.undoStack.size(), 1u);

    NoteGridModel full;
    // All sixteen group numbers are in use here. The request is then refused as a whole: the
    // selected note keeps 0 and no snapshot is left behind.
    for (int g = 1; g <= 16; ++g) {
        full.notes.push_back(ngmNote(g * 10, 10, 60, false, g));
        full.notes.back().group = static_cast<uint8_t>(g);
    }
    full.notes.push_back(ngmNote(500, 10, 60, true, 17));
    full.groupSelected();
    EXPECT_EQ(full.notes.back().group, 0);
    EXPECT_TRUE(full.undoStack.empty());
    EXPECT_FALSE(full.modified);
}

TEST(NoteGridModel, AGestureIsOneUndoStep) {
    NoteGridModel m = ngmModel({ngmNote(0, 100, 60), ngmNote(200, 100, 62)});
    const auto before = ngmSpans(m);
    // From here to endGesture the four edits share the snapshot that belongs to the gesture, so a
    // single undo takes back both adds and both deletions.
    m.beginGesture();
    m.addNote(64, 0, 50, 100, true);
    m.addNote(65, 50, 50, 100, true);
    m.deleteNote(1);
    m.deleteNote(2);
    m.endGesture();
    EXPECT_EQ(m.undoStack.size(), 1u);
    m.undo();
    EXPECT_EQ(ngmSpans(m), before);
}

TEST(NoteGridModel, UndoAndRedoWaitForTheGestureToEnd) {
    // An undo in mid-drag used to pop the gesture's own snapshot; the next drag step rebuilt from the
    // gesture's start and the state before the gesture was lost from the history.
    NoteGridModel m = ngmModel({ngmNote(0, 100, 60, true)});
    m.nudgeSelected(100); // an older edit below the gesture's snapshot
    // Undo followed by redo leaves one entry on the undo stack and the note at 100 again, which is
    // the state the gesture starts from.
    m.undo();
    m.redo();
    const auto beforeGesture = ngmSpans(m);
    m.beginGesture();
    m.dragMove(0, 300);
    const auto dragged = ngmSpans(m);
    // Dragging has set the flag; clearing it shows whether the two calls below touch the model.
    m.modified = false;
    for (auto call : {&NoteGridModel::undo, &NoteGridModel::redo}) {
        (m.*call)();
        EXPECT_EQ(ngmSpans(m), dragged);
        EXPECT_FALSE(m.modified);
    }
    m.dragMove(0, 400);
    m.endGesture();
    // One entry is the nudge and the other is the whole gesture, however many drag steps it had.
    EXPECT_EQ(m.undoStack.size(), 2u);
    m.undo();
    EXPECT_EQ(ngmSpans(m), beforeGesture);
}

TEST(NoteGridModel, SelectionEditsAndQueries) {
    NoteGridModel m = ngmModel({ngmNote(100, 100, 60, true), ngmNote(300, 100, 60)});
    // A note covers its start tick but not its end tick: 100 hits the note from 100 to 200, and
    // 200 does not. The result is a list index, with -1 for no hit, and not an id.
    EXPECT_EQ(m.noteAt(60, 100), 0);
    EXPECT_EQ(m.noteAt(60, 200), -1);
    EXPECT_EQ(m.noteAt(61, 150), -1);
    // With a margin of 10, tick 105 belongs to the left edge (-1), 190 to the right edge (1) and
    // 150 to the body (0). An index without a note also gives 0.
    EXPECT_EQ(m.edgeZone(0, 105, 10), -1);
    EXPECT_EQ(m.edgeZone(0, 150, 10), 0);
    EXPECT_EQ(m.edgeZone(0, 190, 10), 1);
    EXPECT_EQ(m.edgeZone(5, 190, 10), 0);
    int64_t first = 0, last = 0;
    ASSERT_TRUE(m.selectionBounds(first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(int64_t{100}, int64_t{200}));
    m.clearSelection();
    ASSERT_TRUE(m.selectionBounds(first, last)); // none selected: all notes count
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(int64_t{100}, int64_t{400}));
    EXPECT_FALSE(NoteGridModel{}.selectionBounds(first, last));

    m.selectNote(1, false);
    m.resizeSelected(50, true); // left edge: the note grows to the left, its end stays
    EXPECT_EQ(ngmSpans(m)[0], (NgmSpan{50, 150, 60}));
    // The start moves by the full 500 ticks, from 50 to 550, and the length stops at 1. The note
    // now lies behind the one at 300, so the list order changes too.
    m.resizeSelected(-500, true); // never shorter than one tick
    EXPECT_EQ(ngmSpans(m), (std::vector<NgmSpan>{{300, 100, 60}, {550, 1, 60}}));
    m.undo();
    // Undo brings back the note from 50 to 200. Moving its start by 149 gives 199, the last start
    // that still leaves one tick before the end.
    m.resizeSelected(-149, true);
    EXPECT_EQ(ngmSpans(m)[0], (NgmSpan{199, 1, 60}));
    // The end goes from 200 to 350. The neighbour from 300 to 400 gives way and keeps its own end,
    // so its length falls to 50.
    m.resizeSelected(150, false); // right edge: runs into the next note, whose start moves to the new end
    EXPECT_EQ(ngmSpans(m), (std::vector<NgmSpan>{{199, 151, 60}, {350, 50, 60}}));
    // The start stops at 0 and the length is kept; the pitch below is likewise held at 127 instead
    // of reaching 160.
    m.nudgeSelected(-1000);
    EXPECT_EQ(ngmSpans(m)[0], (NgmSpan{0, 151, 60}));
    m.transposeSelected(100);
    EXPECT_EQ(ngmSpans(m)[0], (NgmSpan{0, 151, 127}));
    m.toggleMuteSelected();
    EXPECT_TRUE(m.notes[0].muted());
    const auto depth = m.undoStack.size();
    // Zero distances, and edits with an empty selection, must not add undo steps that would appear
    // to do nothing.
    m.nudgeSelected(0);
    m.transposeSelected(0);
    m.clearSelection();
    m.toggleMuteSelected();
    m.deleteSelected();
    EXPECT_EQ(m.undoStack.size(), depth);
}

} // namespace
} // namespace qz::testing
