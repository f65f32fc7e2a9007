// The per-parent change record: the cases of its recording operations, 10 000 seeded notification streams
// from the Python model of its invariant, malformed notification lists, and recording without the heap.
#include "qz/models/ItemChangeRecord.h"

#include "jx/Arena.h"
#include "qz/models/tests/OracleJson.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using RecordPairs = std::vector<std::pair<int32_t, int32_t>>;

// Keeps the pairs in the order given, without sorting or checking them, and takes the flag from
// the argument alone. A test can so pass a crossed or disordered list that claims to be sorted.
qz::IndexRangeSet recordSet(const RecordPairs& pairs, bool unsorted = false) {
    qz::IndexRangeSet set;
    set.assign(pairs.begin(), pairs.end());
    set.unsorted = unsorted;
    return set;
}

RecordPairs recordPairs(const qz::IndexRangeSet& set) {
    return RecordPairs(set.begin(), set.end());
}

// One notification to play into a record. For 'c' and 'r' a pair is the first and last row, both
// included; for 'i' it is a row and a count, so {7, 2} adds rows 7 and 8. 'R' and 'C' do not read
// the pairs.
struct RecordStep {
    char kind; // 'c' changed, 'i' inserted, 'r' removed, 'R' markReset, 'C' clear
    RecordPairs pairs;
    bool unsorted = false;
};

void applyRecordStep(qz::ItemChangeRecord& record, const RecordStep& step) {
    switch (step.kind) {
    case 'c':
        record.recordChanged(recordSet(step.pairs, step.unsorted));
        break;
    case 'i':
        record.recordInserted(recordSet(step.pairs, step.unsorted));
        break;
    case 'r':
        record.recordRemoved(recordSet(step.pairs, step.unsorted));
        break;
    case 'R':
        record.markReset();
        break;
    case 'C':
        record.clear();
        break;
    }
}

// Steps played in order and the state they must leave. The lists count rows differently: removed
// in the base list before the first step, inserted in what the removals leave of it, changed in
// the current list. Removing 3 to 4 and then current rows 6 to 7 therefore gives {3, 4}, {8, 9}.
struct RecordCase {
    const char* name;
    std::vector<RecordStep> steps;
    RecordPairs removed;
    RecordPairs inserted;
    RecordPairs changed;
    bool changedUnsorted;
    bool reset;
};

TEST(ItemChangeRecord, RecordsEachNotificationKind) {
    // Later steps are mapped back through earlier ones. With {3, 2} inserted, a removal of 2 to 5
    // hits old row 2, the two new rows and old row 3, which leaves removed {2, 3} and no
    // insertion. With {5, 2} inserted, an insertion at 8 is recorded at 8 - 2 = 6.
    const RecordCase cases[] = {
        {"changed rows next to the last range join it",
         {{'c', {{4, 6}}}, {'c', {{7, 9}}}},
         {},
         {},
         {{4, 9}},
         false,
         false},
        {"changed rows before the last range are appended unsorted",
         {{'c', {{8, 9}}}, {'c', {{2, 3}}}},
         {},
         {},
         {{8, 9}, {2, 3}},
         true,
         false},
        {"overlapping changed rows grow the last range",
         {{'c', {{4, 6}}}, {'c', {{5, 8}}}},
         {},
         {},
         {{4, 8}},
         false,
         false},
        {"growing the last range downwards marks it unsorted",
         {{'c', {{4, 6}}}, {'c', {{3, 5}}}},
         {},
         {},
         {{3, 6}},
         true,
         false},
        {"changed rows after a gap are appended in order",
         {{'c', {{1, 2}}}, {'c', {{5, 5}}}},
         {},
         {},
         {{1, 2}, {5, 5}},
         false,
         false},
        {"an empty record takes a flagged set with its flag",
         {{'c', {{6, 7}, {1, 2}}, true}},
         {},
         {},
         {{6, 7}, {1, 2}},
         true,
         false},
        {"a set starting at or before the last end makes it unsorted",
         {{'c', {{4, 6}}}, {'c', {{6, 8}, {10, 11}}}},
         {},
         {},
         {{4, 6}, {6, 8}, {10, 11}},
         true,
         false},
        {"an insertion inside a changed range splits it",
         {{'c', {{5, 9}}}, {'i', {{7, 2}}}},
         {},
         {{7, 2}},
         {{5, 6}, {9, 11}},
         false,
         false},
        {"an insertion after the changed rows leaves them",
         {{'c', {{5, 9}}}, {'i', {{20, 1}}}},
         {},
         {{20, 1}},
         {{5, 9}},
         false,
         false},
        {"an insertion before the changed rows moves them",
         {{'c', {{5, 9}}}, {'i', {{0, 3}}}},
         {},
         {{0, 3}},
         {{8, 12}},
         false,
         false},
        {"an insertion at a range's first row moves the whole range",
         {{'c', {{5, 9}}}, {'i', {{5, 1}, {9, 1}}}},
         {},
         {{5, 1}, {9, 1}},
         {{6, 9}, {11, 11}},
         false,
         false},
        {"changed rows after the last removal move without joining",
         {{'c', {{2, 4}, {8, 9}}}, {'r', {{5, 7}}}},
         {{5, 7}},
         {},
         {{2, 4}, {5, 6}},
         false,
         false},
        {"changed rows before a later removal join",
         {{'c', {{2, 4}, {8, 9}}}, {'r', {{5, 7}, {20, 21}}}},
         {{5, 7}, {20, 21}},
         {},
         {{2, 6}},
         false,
         false},
        {"a removal inside a changed range cuts it",
         {{'c', {{2, 9}}}, {'r', {{3, 8}}}},
         {{3, 8}},
         {},
         {{2, 3}},
         false,
         false},
        {"removing changed rows wholly drops them",
         {{'c', {{3, 4}}}, {'r', {{2, 6}}}},
         {{2, 6}},
         {},
         {},
         false,
         false},
        {"removing the inserted rows cancels the insertion",
         {{'i', {{3, 2}}}, {'r', {{3, 4}}}},
         {},
         {},
         {},
         false,
         false},
        {"a removal across an insertion keeps only the old rows",
         {{'i', {{3, 2}}}, {'r', {{2, 5}}}},
         {{2, 3}},
         {},
         {},
         false,
         false},
        {"an insertion where rows were removed keeps both",
         {{'r', {{2, 3}}}, {'i', {{2, 1}}}},
         {{2, 3}},
         {{2, 1}},
         {},
         false,
         false},
        {"an insertion at a block's first row grows it",
         {{'i', {{5, 2}}}, {'i', {{5, 1}}}},
         {},
         {{5, 3}},
         {},
         false,
         false},
        {"an insertion inside a block grows it",
         {{'i', {{5, 2}}}, {'i', {{6, 1}}}},
         {},
         {{5, 3}},
         {},
         false,
         false},
        {"an insertion right after a block grows it",
         {{'i', {{5, 2}}}, {'i', {{7, 1}}}},
         {},
         {{5, 3}},
         {},
         false,
         false},
        {"an insertion before a block stays apart",
         {{'i', {{5, 2}}}, {'i', {{4, 3}}}},
         {},
         {{4, 3}, {5, 2}},
         {},
         false,
         false},
        {"an insertion past a block maps back over it",
         {{'i', {{5, 2}}}, {'i', {{8, 3}}}},
         {},
         {{5, 2}, {6, 3}},
         {},
         false,
         false},
        {"a removal next to a removed run joins it",
         {{'r', {{3, 4}}}, {'r', {{3, 3}}}},
         {{3, 5}},
         {},
         {},
         false,
         false},
        {"a removal on both sides of a removed run joins across it",
         {{'r', {{3, 4}}}, {'r', {{2, 3}}}},
         {{2, 5}},
         {},
         {},
         false,
         false},
        {"a removal after a removed run maps past it",
         {{'r', {{3, 4}}}, {'r', {{6, 7}}}},
         {{3, 4}, {8, 9}},
         {},
         {},
         false,
         false},
        {"touching removal ranges stay as the notification gave them",
         {{'r', {{2, 3}, {4, 5}}}},
         {{2, 3}, {4, 5}},
         {},
         {},
         false,
         false},
        {"a removal between two blocks joins them",
         {{'i', {{2, 1}, {4, 1}}}, {'r', {{3, 4}}}},
         {{2, 3}},
         {{2, 2}},
         {},
         false,
         false},
        {"nothing is recorded while reset",
         {{'R', {}}, {'c', {{1, 2}}}, {'i', {{0, 1}}}, {'r', {{3, 3}}}},
         {},
         {},
         {},
         false,
         true},
        {"markReset empties the sets",
         {{'c', {{1, 2}}}, {'i', {{0, 1}}}, {'R', {}}, {'R', {}}},
         {},
         {},
         {},
         false,
         true},
        {"clear ends the reset state",
         {{'R', {}}, {'C', {}}, {'c', {{1, 2}}}},
         {},
         {},
         {{1, 2}},
         false,
         false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        qz::ItemChangeRecord record;
        for (const RecordStep& step : c.steps)
            applyRecordStep(record, step);
        EXPECT_EQ(recordPairs(record.removed), c.removed);
        EXPECT_EQ(recordPairs(record.inserted), c.inserted);
        EXPECT_EQ(recordPairs(record.changed), c.changed);
        EXPECT_EQ(bool(record.changed.unsorted), c.changedUnsorted);
        // Only changed may carry the flag. The other two must stay in order even when the steps
        // arrive in descending order, since walks such as replayRecord read them front to back.
        EXPECT_FALSE(record.removed.unsorted);
        EXPECT_FALSE(record.inserted.unsorted);
        EXPECT_EQ(bool(record.reset), c.reset);
    }
}

TEST(ItemChangeRecord, RangeOperationsOnTheirOwn) {
    // shiftForInsert sorts a flagged set first and drops what falls below 0.
    qz::IndexRangeSet changed = recordSet({{6, 7}, {1, 2}}, true);
    // Once sorted, {1, 2} is cut by the new row at 2 into {1, 1} and {3, 3}, and {6, 7} lies
    // behind it and becomes {7, 8}. The result is in order, so the flag has to be gone.
    changed.shiftForInsert(recordSet({{2, 1}}));
    EXPECT_EQ(recordPairs(changed), (RecordPairs{{1, 1}, {3, 3}, {7, 8}}));
    EXPECT_FALSE(changed.unsorted);

    qz::IndexRangeSet entries = recordSet({{3, 1}});
    // The entry at 3 grows from 1 to 3 rows. Position 5 starts its own entry although 3 + 3
    // reaches past it, because positions do not count inserted rows.
    entries.appendInsertion(3, 2);
    entries.appendInsertion(5, 1);
    EXPECT_EQ(recordPairs(entries), (RecordPairs{{3, 3}, {5, 1}}));

    // cancelInsertedRemovals rewrites both lists: block {2, 3} sits at current 2..4, old child 2 at 5.
    qz::IndexRangeSet blocks = recordSet({{2, 3}, {6, 1}});
    // The cut 1 to 3 takes old child 1 and two of the three inserted rows, and 5 takes old child
    // 2, so the cuts become old rows 1 to 2. The inserted row that is left moves from 2 to 1,
    // behind one removed child, and the second block from 6 to 4, behind two.
    qz::IndexRangeSet cuts = recordSet({{1, 3}, {5, 5}});
    blocks.cancelInsertedRemovals(cuts);
    EXPECT_EQ(recordPairs(cuts), (RecordPairs{{1, 2}}));
    EXPECT_EQ(recordPairs(blocks), (RecordPairs{{1, 1}, {4, 1}}));

    qz::ItemChangeRecord record;
    record.removed = recordSet({{2, 3}, {8, 8}});
    // The new ranges count the rows left after 2, 3 and 8 went. Rows 1 and 2 are base rows 1 and
    // 4, which close around {2, 3}; row 6 is base row 9, which joins {8, 8}.
    record.mergeRemoved(recordSet({{1, 2}, {6, 6}}));
    EXPECT_EQ(recordPairs(record.removed), (RecordPairs{{1, 4}, {8, 9}}));
}

// Base list, removed ranges, then inserted placeholders (-1): the list the update would build.
std::vector<int32_t> replayRecord(const std::vector<int32_t>& base, const qz::ItemChangeRecord& record,
                                  std::string& error) {
    // For example, base {10, 11, 12, 13} with removed {1, 1} and inserted {1, 2} keeps {10, 12,
    // 13} and gives {10, -1, -1, 12, 13}.
    std::vector<int32_t> kept;
    size_t r = 0;
    for (int32_t i = 0; i < int32_t(base.size()); ++i) {
        // r only moves forward, which needs ascending, disjoint ranges; checkRecordStream tests
        // for that before it calls.
        while (r < record.removed.size() && record.removed[r].second < i)
            ++r;
        if (r < record.removed.size() && record.removed[r].first <= i) continue;
        kept.push_back(base[size_t(i)]);
    }
    std::vector<int32_t> result;
    size_t position = 0;
    for (const auto& [at, count] : record.inserted) {
        // The kept rows from position up to at are copied below, so an entry before position or
        // past the end would give an invalid iterator range. An insertion exactly at kept.size()
        // appends and is allowed.
        if (at < int32_t(position) || at > int32_t(kept.size())) {
            error = "insertion at " + std::to_string(at) + " outside the post-removal list";
            return result;
        }
        result.insert(result.end(), kept.begin() + int32_t(position), kept.begin() + at);
        result.insert(result.end(), size_t(count), -1);
        position = size_t(at);
    }
    result.insert(result.end(), kept.begin() + int32_t(position), kept.end());
    return result;
}

std::vector<int32_t> jsonInts(const qz::oracle::Json& list) {
    std::vector<int32_t> out;
    for (const auto& v : list.items)
        out.push_back(v.asInt());
    return out;
}

RecordPairs jsonPairs(const qz::oracle::Json& list) {
    RecordPairs out;
    for (const auto& v : list.items)
        out.emplace_back(v[0].asInt(), v[1].asInt());
    return out;
}

// Plays one stream and returns an empty string if the record holds, otherwise the first rule it
// broke. The form of the lists is tested before replayRecord walks them, and the sizes before rows
// are compared by index.
std::string checkRecordStream(const qz::oracle::Json& stream) {
    qz::ItemChangeRecord record;
    for (const auto& step : stream["steps"].items) {
        const std::string& kind = step[0].text;
        // A change step has its unsorted flag in front of the pairs, so they are element 2;
        // insertions and removals have theirs at element 1.
        if (kind == "c")
            applyRecordStep(record, {'c', jsonPairs(step[2]), step[1].asBool()});
        else if (kind == "i")
            applyRecordStep(record, {'i', jsonPairs(step[1])});
        else if (kind == "r")
            applyRecordStep(record, {'r', jsonPairs(step[1])});
        else if (kind == "reset")
            record.markReset();
        else if (kind == "clear")
            record.clear();
    }
    // A reset record has no lists to rebuild from, so nothing more than being reset and empty is
    // asked of it.
    if (stream["reset"].asBool()) {
        if (!record.reset || !record.isEmpty()) return "the record should be reset and empty";
        return {};
    }
    if (record.reset) return "the record is reset";
    if (record.removed.unsorted || record.inserted.unsorted) return "removed or inserted flagged unsorted";
    // Touching ranges such as {2, 3}, {4, 5} pass, because a notification may deliver them that
    // way; {2, 3}, {3, 5} would fail.
    for (size_t i = 1; i < record.removed.size(); ++i)
        if (record.removed[i].first <= record.removed[i - 1].second)
            return "removed not ascending and disjoint";
    for (size_t i = 0; i < record.inserted.size(); ++i)
        if (record.inserted[i].second < 1 ||
            (i > 0 && record.inserted[i].first <= record.inserted[i - 1].first))
            return "inserted not strictly ascending with counts of at least 1";
    const std::vector<int32_t> base = jsonInts(stream["base"]);
    const std::vector<int32_t> current = jsonInts(stream["current"]);
    std::string error;
    const std::vector<int32_t> rebuilt = replayRecord(base, record, error);
    if (!error.empty()) return error;
    if (rebuilt.size() != current.size())
        return "the rebuilt list has " + std::to_string(rebuilt.size()) + " children, the source " +
               std::to_string(current.size());
    const std::set<int32_t> baseIds(base.begin(), base.end());
    for (size_t i = 0; i < current.size(); ++i) {
        // An inserted row is known only as -1, so the current child there must have an id that the
        // base list lacks. A kept row must match its id exactly.
        const bool fresh = rebuilt[i] == -1;
        if (fresh ? baseIds.count(current[i]) != 0 : rebuilt[i] != current[i])
            return "child " + std::to_string(i) + " differs";
    }
    // The record's changes may be out of order, so a normalised copy is expanded into single rows.
    // The comparison then does not depend on where ranges are cut: {4, 6}, {7, 9} and {4, 9} both
    // give 4 to 9.
    qz::IndexRangeSet changed = record.changed;
    changed.normalize();
    std::vector<int32_t> covered;
    for (const auto& [first, last] : changed)
        for (int32_t p = first; p <= last; ++p)
            covered.push_back(p);
    if (covered != jsonInts(stream["changed"])) return "the changed rows differ";
    return {};
}

TEST(ItemChangeRecord, FollowsSeededNotificationStreams) {
    std::ifstream in(QZ_CHANGE_RECORD_CASES);
    ASSERT_TRUE(in.good()) << "missing " << QZ_CHANGE_RECORD_CASES;
    std::string line;
    int streams = 0;
    int failures = 0;
    while (std::getline(in, line)) {
        qz::oracle::JsonReader reader(line);
        const qz::oracle::Json stream = reader.read();
        ASSERT_TRUE(reader.ok()) << "line " << streams + 1;
        const std::string error = checkRecordStream(stream);
        // The count goes up for each failing stream, but only the first five are printed, so that
        // one fault breaking many streams does not flood the log.
        if (!error.empty() && ++failures <= 5)
            ADD_FAILURE() << "stream " << streams << ": " << error << "\n" << line;
        ++streams;
    }
    EXPECT_EQ(failures, 0);
    // Without the exact count, a shortened or empty file would pass with no failures.
    EXPECT_EQ(streams, 10000);
}

TEST(ItemChangeRecord, MalformedListsFallBackToReset) {
    struct Bad {
        const char* name;
        RecordStep step;
        bool reset;
    };
    // A bad removal or insertion list makes the record give up its detail and go to reset, while a
    // bad changed range costs only itself. The flag alone is enough for refusal: {1, 2} is well
    // formed but marked unsorted.
    const Bad cases[] = {
        {"crossed removal", {'r', {{5, 3}}}, true},
        {"negative removal", {'r', {{-2, 1}}}, true},
        {"overlapping removals", {'r', {{1, 4}, {3, 6}}}, true},
        {"removals out of order", {'r', {{6, 7}, {1, 2}}}, true},
        {"flagged removals", {'r', {{1, 2}}, true}, true},
        {"negative insertion", {'i', {{-1, 2}}}, true},
        {"empty insertion", {'i', {{3, 0}}}, true},
        {"insertions out of order", {'i', {{5, 1}, {2, 1}}}, true},
        {"crossed change is ignored", {'c', {{5, 3}}}, false},
        {"negative change is ignored", {'c', {{-4, -1}}}, false},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        qz::ItemChangeRecord record;
        // A range recorded beforehand shows that an ignored change leaves earlier rows in place.
        record.recordChanged(recordSet({{8, 9}}));
        applyRecordStep(record, c.step);
        EXPECT_EQ(bool(record.reset), c.reset);
        if (!c.reset) {
            EXPECT_EQ(recordPairs(record.changed), (RecordPairs{{8, 9}}));
        }
    }

    // 100 000 unsorted, crossed and negative changed ranges, then both kinds of structural change.
    qz::IndexRangeSet many;
    uint32_t seed = 12345;
    for (int i = 0; i < 100000; ++i) {
        // Unsigned arithmetic wraps, and the fixed start gives the same ranges in each run. a lies
        // between -100 and 4899 and b between a - 2 and a + 4, so the offsets -2 and -1 give
        // crossed ranges.
        seed = seed * 1664525u + 1013904223u;
        const int32_t a = int32_t(seed >> 12) % 5000 - 100;
        const int32_t b = a + int32_t(seed % 7) - 2;
        many.emplace_back(a, b);
    }
    many.unsorted = true;
    qz::ItemChangeRecord record;
    record.recordChanged(many);
    record.recordInserted(recordSet({{10, 3}, {2000, 5}}));
    record.recordRemoved(recordSet({{0, 40}, {100, 1500}}));
    record.changed.normalize();
    // Touching ranges count as one after normalize, so a range must start at least two rows past
    // the last end: {4, 6}, {7, 9} would fail on 7 > 7.
    for (size_t i = 0; i < record.changed.size(); ++i) {
        EXPECT_GE(record.changed[i].first, 0);
        if (i > 0) {
            EXPECT_GT(record.changed[i].first, record.changed[i - 1].second + 1);
        }
    }
}

TEST(ItemChangeRecord, OneRangeRecordingStaysOffTheHeap) {
    jx::Arena* arena = jx::Arena::current(); // the scratch arena's first block comes from the heap once
    arena->free(arena->alloc(256));
    qz::ItemChangeRecord record;
    // The argument sets are built before counting starts, so storage of their own is not charged
    // to the record.
    const qz::IndexRangeSet change = recordSet({{4, 6}});
    const qz::IndexRangeSet nextChange = recordSet({{7, 9}});
    const qz::IndexRangeSet insertion = recordSet({{2, 1}});
    const qz::IndexRangeSet removal = recordSet({{0, 0}});
    const uint64_t allocations = qz::test::allocationsDuring([&] {
        // Each list holds at most one range throughout: the changes join to {4, 9}, the insertion
        // moves them to {5, 10}, and the two removals of row 0 bring them to {3, 8} and are
        // recorded as {0, 1}. The last change, {4, 6}, falls inside {3, 8}.
        record.recordChanged(change);
        record.recordChanged(nextChange);
        record.recordInserted(insertion);
        record.recordRemoved(removal);
        record.recordRemoved(removal);
        record.recordChanged(change);
        record.clear();
    });
    EXPECT_EQ(allocations, 0u);
}

} // namespace
