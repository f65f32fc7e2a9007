// The note model's musical commands, time commands and drag steps on small note lists.
#include "qz/audio/analysis/NoteGridModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

namespace qz::testing {
namespace {

using NgcSpan = std::tuple<int64_t, int64_t, int>; // start, length, pitch

// Holds just what the case tables vary. ngcModel copies these four values into a Note and adds an
// id, and the remaining Note fields keep their defaults, so tests that need a velocity, group or
// events set them on the model afterwards.
struct NgcNote {
    int64_t start, length;
    int pitch;
    bool selected;
};

// Fills the note vector directly instead of calling addNote, so the undo checks count just what
// the command under test pushes. Ids follow the order in which the table lists the notes.
NoteGridModel ngcModel(std::initializer_list<NgcNote> notes) {
    NoteGridModel m;
    for (const NgcNote& s : notes) {
        Note n;
        n.start = s.start;
        n.length = s.length;
        n.pitch = static_cast<int16_t>(s.pitch);
        n.selected = s.selected ? 1 : 0;
        // Taken before the sort, so an id says where the note stood in the table, not where it
        // ends up in m.notes.
        n.id = m.nextId++;
        m.notes.push_back(n);
    }
    // Tables may list notes in any order, as the chords written 64, 60, 67 do. The expected lists
    // here run by start and then by pitch, and several tests index m.notes on that basis.
    m.sortNotes();
    return m;
}

// Keeps the stored order, so comparing two results also checks the sorting. Velocity, id,
// selection and events are left out; tests that care about them read the notes themselves.
std::vector<NgcSpan> ngcSpans(const NoteGridModel& m) {
    std::vector<NgcSpan> v;
    for (const Note& n : m.notes)
        v.emplace_back(n.start, n.length, n.pitch);
    return v;
}

struct NgcCase {
    const char* name;
    // Copying an initializer_list doesn't copy its notes. The tables are therefore written
    // straight into the runNgcCases call, where the notes live until the call returns; a named
    // vector of cases would be left pointing at dead arrays.
    std::initializer_list<NgcNote> notes;
    std::function<void(NoteGridModel&)> command;
    std::vector<NgcSpan> want; // empty: the command must do nothing
};

// Builds a fresh model per case, runs the command once and checks the spans together with the undo
// stack and the modified flag. Because an empty want stands for "nothing happens", a command that
// removes all notes can't be described in such a table.
void runNgcCases(const std::vector<NgcCase>& cases) {
    for (const NgcCase& c : cases) {
        SCOPED_TRACE(c.name);
        NoteGridModel m = ngcModel(c.notes);
        const auto before = ngcSpans(m);
        c.command(m);
        // Unchanged spans alone would not prove a no-op: the command could still have pushed an
        // undo entry or marked the model as modified, so both are checked too.
        if (c.want.empty()) {
            EXPECT_EQ(ngcSpans(m), before);
            EXPECT_TRUE(m.undoStack.empty());
            EXPECT_FALSE(m.modified);
            continue;
        }
        EXPECT_EQ(ngcSpans(m), c.want);
        // One command is one undo step however many notes it touches; the two-chord strum moves
        // four notes and still adds a single entry.
        EXPECT_EQ(m.undoStack.size(), 1u);
        EXPECT_TRUE(m.modified);
    }
}

// Arpeggiating spreads the chord by pitch, one step apart, and gives each note the step as its
// length: with step 100, pitches 60, 64, 67 start at 0, 100, 200 and grow from 50 to 100 ticks.
// Strumming keeps the lengths and counts afresh for each chord, so step 5 gives 0, 5, 10 and then
// 100, 105, 110. With nothing selected the whole list takes part.
TEST(NoteGridCommands, ArpeggiateAndStrum) {
    runNgcCases({
        {"arpeggiate up",
         {{0, 50, 64, false}, {0, 50, 60, false}, {0, 50, 67, false}},
         [](NoteGridModel& m) { m.arpeggiate(100, false); },
         {{0, 100, 60}, {100, 100, 64}, {200, 100, 67}}},
        {"arpeggiate down",
         {{0, 50, 64, false}, {0, 50, 60, false}, {0, 50, 67, false}},
         [](NoteGridModel& m) { m.arpeggiate(100, true); },
         {{0, 100, 67}, {100, 100, 64}, {200, 100, 60}}},
        {"arpeggiate of one chosen note",
         {{0, 50, 64, true}, {0, 50, 60, false}},
         [](NoteGridModel& m) { m.arpeggiate(100, false); },
         {}},
        {"arpeggiate with step 0",
         {{0, 50, 64, false}, {0, 50, 60, false}},
         [](NoteGridModel& m) { m.arpeggiate(0, false); },
         {}},
        {"strum up two chords, a single note stays",
         {{0, 50, 64, false},
          {0, 50, 60, false},
          {0, 50, 67, false},
          {100, 50, 62, false},
          {100, 50, 65, false},
          {100, 50, 69, false},
          {300, 10, 50, false}},
         [](NoteGridModel& m) { m.strum(5, false); },
         {{0, 50, 60},
          {5, 50, 64},
          {10, 50, 67},
          {100, 50, 62},
          {105, 50, 65},
          {110, 50, 69},
          {300, 10, 50}}},
        {"strum down",
         {{0, 50, 64, false}, {0, 50, 60, false}, {0, 50, 67, false}},
         [](NoteGridModel& m) { m.strum(5, true); },
         {{0, 50, 67}, {5, 50, 64}, {10, 50, 60}}},
    });
}

// Chop cuts at multiples of the grid in absolute time, not counted from the note's start: [50,
// 320) yields pieces of 50, 100, 100 and 20 ticks. Join works within one pitch and runs from the
// first start to the last end, swallowing the gap: [0, 100) and [200, 250) become [0, 250). The
// unselected note of pitch 60 at 100 is left alone although it lies inside that range.
TEST(NoteGridCommands, ChopSplitAndJoin) {
    runNgcCases({
        {"chop [50, 320) at 100",
         {{50, 270, 60, true}, {400, 50, 61, false}},
         [](NoteGridModel& m) { m.chop(100); },
         {{50, 50, 60}, {100, 100, 60}, {200, 100, 60}, {300, 20, 60}, {400, 50, 61}}},
        {"a note on the grid lines is not cut",
         {{100, 100, 60, false}},
         [](NoteGridModel& m) { m.chop(100); },
         {}},
        {"split at 150",
         {{100, 200, 60, false}},
         [](NoteGridModel& m) { m.splitAt(150); },
         {{100, 50, 60}, {150, 150, 60}}},
        {"split at the start", {{100, 200, 60, false}}, [](NoteGridModel& m) { m.splitAt(100); }, {}},
        {"join per pitch",
         {{0, 100, 60, true},
          {200, 50, 60, true},
          {100, 20, 60, false},
          {10, 10, 62, true},
          {300, 10, 62, true}},
         [](NoteGridModel& m) { m.joinSelected(); },
         {{0, 250, 60}, {10, 300, 62}, {100, 20, 60}}},
        {"two pitches with one note each",
         {{0, 100, 60, true}, {200, 50, 61, true}},
         [](NoteGridModel& m) { m.joinSelected(); },
         {}},
        // Both ends saturate at the last tick: the joined note keeps the shortest length there is.
        {"join of notes that start at the last tick",
         {{INT64_MAX, 1, 60, true}, {INT64_MAX, 3, 60, true}},
         [](NoteGridModel& m) { m.joinSelected(); },
         {{INT64_MAX, 1, 60}}},
    });
}

TEST(NoteGridCommands, ChopKeepsFieldsAndRebasesEvents) {
    NoteGridModel m = ngcModel({{50, 270, 60, true}});
    // This reference is for the setup only. Chop grows the vector from one note to four, which may
    // move its storage, so later checks index m.notes again.
    Note& n = m.notes[0];
    n.velocity = 77;
    n.flags = 0x81;
    n.group = 3;
    // Offsets count from the start of the note. The event at 60 sits at tick 110, inside the piece
    // that starts at 100, so its offset becomes 10; the one at 180 sits at tick 230 and becomes 30
    // in the piece from 200.
    n.events = {{10, 1.0f, 1}, {60, 2.0f, 1}, {180, 3.0f, 2}, {269, 4.0f, 1}};
    m.chop(100);
    // Must stop the test on a mismatch, because the loop below indexes the four rows of offsets by
    // note.
    ASSERT_EQ(m.notes.size(), 4u);
    const std::vector<std::vector<int64_t>> offsets = {{10}, {10}, {30}, {19}};
    for (size_t i = 0; i < m.notes.size(); ++i) {
        SCOPED_TRACE(i);
        const Note& p = m.notes[i];
        EXPECT_EQ(p.velocity, 77);
        EXPECT_EQ(p.flags, 0x81);
        EXPECT_EQ(p.group, 3);
        EXPECT_EQ(p.selected, 1);
        // The first piece keeps the original's id 1 and the later ones draw 2, 3 and 4 from
        // nextId.
        EXPECT_EQ(p.id, static_cast<int>(i) + 1);
        std::vector<int64_t> got;
        for (const NoteEvent& e : p.events)
            got.push_back(e.offset);
        EXPECT_EQ(got, offsets[i]);
    }
}

TEST(NoteGridCommands, ChopOfALongNoteAtAFineGridStopsAtTheLimit) {
    // A bar-long note at a 1-tick grid: collecting every piece before dropping the excess would make
    // billions of notes.
    NoteGridModel m = ngcModel({{0, 0xc0000000LL, 60, false}, {0, 100, 62, false}});
    m.chop(1);
    // The result is filled up to the limit instead of the command being refused; what would lie
    // beyond the last piece that fits is gone.
    ASSERT_EQ(m.notes.size(), static_cast<size_t>(NoteGridModel::kNoteLimit));
    EXPECT_EQ(ngcSpans(m)[0], (NgcSpan{0, 1, 60}));
    EXPECT_EQ(ngcSpans(m)[1], (NgcSpan{0, 1, 62}));        // the other original is cut too
    EXPECT_EQ(ngcSpans(m).back(), (NgcSpan{1022, 1, 60})); // pieces 1..1022 of the first note fit
    EXPECT_EQ(m.undoStack.size(), 1u);
}

// Legato stretches a note to the next later start, which may belong to an unselected note, but the
// one at 300 stops at tick 1000 and not at 2000. Quantize sends the exact middle upwards, 150 to
// 200, and half strength covers half the way, 140 to 120. Reverse mirrors the selection within its
// own range [0, 400): a start of 0 with length 100 becomes 400 - 0 - 100 = 300.
TEST(NoteGridCommands, LegatoGlideAndQuantize) {
    runNgcCases({
        {"legato with chords to the next later start",
         {{0, 10, 60, false}, {0, 10, 64, false}, {300, 10, 50, false}, {2000, 10, 61, false}},
         [](NoteGridModel& m) { m.legato(1000); },
         {{0, 300, 60}, {0, 300, 64}, {300, 700, 50}, {2000, 10, 61}}},
        {"legato of the selection only",
         {{0, 10, 60, true}, {500, 10, 61, false}},
         [](NoteGridModel& m) { m.legato(1000); },
         {{0, 500, 60}, {500, 10, 61}}},
        {"quantize 149 150 151",
         {{149, 10, 60, false}, {150, 10, 61, false}, {151, 10, 62, false}},
         [](NoteGridModel& m) { m.quantize(100, 1.0f); },
         {{100, 10, 60}, {200, 10, 61}, {200, 10, 62}}},
        {"quantize at half strength",
         {{140, 10, 60, false}},
         [](NoteGridModel& m) { m.quantize(100, 0.5f); },
         {{120, 10, 60}}},
        {"quantize at strength 2 acts as 1",
         {{140, 10, 60, false}},
         [](NoteGridModel& m) { m.quantize(100, 2.0f); },
         {{100, 10, 60}}},
        {"quantize with grid 0", {{140, 10, 60, false}}, [](NoteGridModel& m) { m.quantize(0, 1.0f); }, {}},
        {"reverse",
         {{0, 100, 60, true}, {300, 100, 61, true}, {1000, 10, 62, false}},
         [](NoteGridModel& m) { m.reverseSelected(); },
         {{0, 100, 61}, {300, 100, 60}, {1000, 10, 62}}},
    });

    NoteGridModel m =
        ngcModel({{0, 100, 60, false}, {100, 30, 72, false}, {200, 100, 48, false}, {300, 100, 108, false}});
    // Lane 0 holds old values that glide has to clear, while events in other lanes must survive.
    m.notes[0].events = {{5, 9.0f, 0}, {5, 1.0f, 1}};
    m.notes[1].events = {{40, 9.0f, 0}, {3, 1.0f, 2}};
    m.glide(60);
    using Ev = std::tuple<int64_t, float, int>;
    auto events = [&](size_t i) {
        std::vector<Ev> v;
        for (const NoteEvent& e : m.notes[i].events)
            v.emplace_back(e.offset, e.value, e.lane);
        return v;
    };
    // The first note has no predecessor to glide from, so it loses its lane 0 event and gets no
    // new one.
    EXPECT_EQ(events(0), (std::vector<Ev>{{5, 1.0f, 1}}));
    // A glide starts at the previous pitch relative to this one, 60 - 72 = -12, and reaches 0 at
    // its end. The new pair stands in front of the kept events, so the list is not ordered by
    // offset across lanes.
    EXPECT_EQ(events(1),
              (std::vector<Ev>{{0, -12.0f, 0}, {30, 0.0f, 0}, {3, 1.0f, 2}})); // 30: the note is shorter
    EXPECT_EQ(events(2), (std::vector<Ev>{{0, 24.0f, 0}, {60, 0.0f, 0}}));
    EXPECT_EQ(events(3), (std::vector<Ev>{{0, -48.0f, 0}, {60, 0.0f, 0}})); // 60 semitones down is capped
    EXPECT_EQ(m.undoStack.size(), 1u);
}

TEST(NoteGridCommands, RandomisersReproduceAndStayInRange) {
    NoteGridModel base = ngcModel({{0, 10, 60, false},
                                   {100, 10, 61, false},
                                   {200, 10, 62, false},
                                   {300, 10, 0, false},
                                   {400, 10, 127, false}});
    // Velocities at both ends of the range, together with an amount of 127, make the clamping to 1
    // ... 127 matter in either direction. The note at start 0 does the same for humanize, which
    // must not move it below zero.
    base.notes[3].velocity = 1;
    base.notes[4].velocity = 127;
    for (uint32_t seed : {1u, 2u, 0xffffffffu}) {
        SCOPED_TRACE(seed);
        NoteGridModel a = base, b = base;
        a.humanize(40, seed);
        b.humanize(40, seed);
        EXPECT_EQ(ngcSpans(a), ngcSpans(b));
        a.randomizeVelocities(127, seed);
        b.randomizeVelocities(127, seed);
        for (size_t i = 0; i < a.notes.size(); ++i) {
            EXPECT_EQ(a.notes[i].velocity, b.notes[i].velocity);
            EXPECT_GE(a.notes[i].velocity, 1);
            EXPECT_LE(a.notes[i].velocity, 127);
        }
        for (const NgcSpan& s : ngcSpans(a))
            EXPECT_GE(std::get<0>(s), 0);
    }
    // The loop above would also pass if the seed were ignored; two different seeds that must give
    // different starts rule that out.
    NoteGridModel c = base, d = base;
    c.humanize(40, 1);
    d.humanize(40, 2);
    EXPECT_NE(ngcSpans(c), ngcSpans(d));
}

// A note that reaches into a deleted range is cut at its beginning: [80, 300) ends at 100, while
// the note at 120 goes and the one at 160 moves to 110. Inserting time leaves a note sounding
// across the point at full length but moves one that starts exactly there. Duplicating [0, 100)
// copies the note at 10 to 110 and pushes the one at 150 to 250.
TEST(NoteGridCommands, TimeCommands) {
    struct Case {
        const char* name;
        int which; // 0 insert, 1 delete, 2 duplicate
        int64_t at, span, lengthBefore, lengthAfter;
        // The table below is an array initialised in place, which keeps these note lists alive as
        // long as the array itself.
        std::initializer_list<NgcNote> notes;
        std::vector<NgcSpan> want;
    };
    const Case cases[] = {
        {"delete at 100 for 50",
         1,
         100,
         50,
         100,
         50,
         {{80, 220, 60, false}, {120, 10, 61, false}, {160, 10, 62, false}},
         {{80, 20, 60}, {110, 10, 62}}},
        {"delete keeps the length at least 1", 1, 100, 50, 40, 1, {{0, 10, 60, false}}, {{0, 10, 60}}},
        {"duplicate at 0 for 100",
         2,
         0,
         100,
         1000,
         1100,
         {{10, 20, 60, false}, {150, 10, 61, false}},
         {{10, 20, 60}, {110, 20, 60}, {250, 10, 61}}},
        {"insert at 100",
         0,
         100,
         50,
         1000,
         1050,
         {{80, 220, 60, false}, {100, 10, 61, false}},
         {{80, 220, 60}, {150, 10, 61}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteGridModel m = ngcModel(c.notes);
        m.lengthTicks = c.lengthBefore;
        // The order must match the numbering of Case::which, since that number is the index.
        void (NoteGridModel::*call[])(int64_t, int64_t) = {
            &NoteGridModel::insertTime, &NoteGridModel::deleteTime, &NoteGridModel::duplicateTime};
        (m.*call[c.which])(c.at, c.span);
        EXPECT_EQ(ngcSpans(m), c.want);
        EXPECT_EQ(m.lengthTicks, c.lengthAfter);
        for (const Note& n : m.notes)
            EXPECT_EQ(n.selected, 0);
        (m.*call[c.which])(c.at, 0);
        (m.*call[c.which])(-1, c.span);
        // Still one entry after three calls: a span of 0 and a start of -1 must not push anything.
        EXPECT_EQ(m.undoStack.size(), 1u);
    }
}

// Deltas of a drag are totals since beginGesture, not increments. A move by (2, 300) followed by
// (0, 0) therefore brings the note back to 100 and pitch 60.
TEST(NoteGridCommands, DragStepsStartFromTheGesturesOrigin) {
    NoteGridModel m = ngcModel({{100, 100, 60, true}, {100, 100, 64, false}});
    m.dragMove(1, 10); // no gesture: nothing
    EXPECT_EQ(ngcSpans(m)[0], (NgcSpan{100, 100, 60}));
    m.beginGesture();
    m.dragMove(2, 300);
    EXPECT_EQ(ngcSpans(m), (std::vector<NgcSpan>{{100, 100, 64}, {400, 100, 62}}));
    // A hand-made mark: rebuilding the notes from the gesture's origin would wipe out the 5. The
    // moved note is at index 1 because its new start sorts it behind the other.
    m.notes[1].velocity = 5; // a second equal step must not rebuild from the origin
    m.dragMove(2, 300);
    EXPECT_EQ(m.notes[1].velocity, 5);
    m.dragMove(0, 0);
    EXPECT_EQ(ngcSpans(m), (std::vector<NgcSpan>{{100, 100, 60}, {100, 100, 64}}));
    m.dragResize(-500, false);
    // 100 - 500 would be negative, so the length stops at 1.
    EXPECT_EQ(ngcSpans(m)[0], (NgcSpan{100, 1, 60}));
    m.dragScale(100, 0.0); // factors below 0.01 act as 0.01
    // The origin's length of 100 times 0.01 gives 1, and the start equals the pivot, so it stays
    // at 100.
    EXPECT_EQ(ngcSpans(m)[0], (NgcSpan{100, 1, 60}));
    m.dragScale(0, 2.0);
    // Start and length both double from the origin's 100. Scaling the previous step's length of 1
    // would give 2 instead.
    EXPECT_EQ(ngcSpans(m)[1], (NgcSpan{200, 200, 60}));
    m.endGesture();
    EXPECT_EQ(m.undoStack.size(), 1u);
}

TEST(NoteGridCommands, DuplicateInAGestureMovesCopies) {
    NoteGridModel m = ngcModel({{100, 100, 60, true}, {300, 100, 62, false}});
    m.beginGesture();
    m.dragMove(0, 400);
    m.duplicateInGesture();
    m.dragMove(0, 400); // the same deltas apply again: the copies move
    ASSERT_EQ(m.notes.size(), 3u);
    EXPECT_EQ(ngcSpans(m), (std::vector<NgcSpan>{{100, 100, 60}, {300, 100, 62}, {500, 100, 60}}));
    // The original goes back to its place at 100 and loses the selection to the copy, which gets
    // the next free id, 3.
    EXPECT_EQ(m.notes[0].selected, 0);
    EXPECT_EQ(m.notes[2].selected, 1);
    EXPECT_EQ(m.notes[2].id, 3);
    m.endGesture();
    EXPECT_EQ(m.undoStack.size(), 1u);
}

} // namespace
} // namespace qz::testing
