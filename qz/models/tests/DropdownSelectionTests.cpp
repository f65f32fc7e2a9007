// The drop-down's selected row across insert and remove batches: the described cases, and seeded streams
// of batches whose rows a Python transcription of the rules worked out.
#include "OracleJson.h"

#include "qz/models/DropdownSelection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace qz::testing {
namespace {

// Checks how a selected row number is carried across batches of inserted and removed rows. Two
// table tests call selectionAfterInsert and selectionAfterRemove once per case, and a third
// replays recorded streams in which each step starts from the row the step before gave. Both
// functions take an IndexRangeSet but read it differently: inserts are {at, count}, removals are
// {first, last} with both ends included. A selected row of -1 stands for no selection and stays
// -1.
TEST(DropdownSelection, InsertsMoveTheRowOnlyFromAtOrBeforeIt) {
    struct Case {
        const char* name;
        int32_t selected;
        IndexRangeSet inserted;
        int32_t after;
        bool changed;
    };
    // Entries are compared with the row before the batch, not the moving one. In the first case
    // row 3 becomes 5 through {0, 2}, and {5, 1} does not push it on to 6.
    const Case cases[] = {
        {"two at 0 and one at 5 with row 3 selected", 3, {{0, 2}, {5, 1}}, 5, true},
        {"only at 4 with row 3 selected", 3, {{4, 1}}, 3, false},
        {"at the selected row itself", 3, {{3, 2}}, 5, true},
        {"before and at, after ignored", 2, {{0, 1}, {2, 1}, {3, 4}}, 4, true},
        {"nothing selected", -1, {{0, 3}}, -1, false},
        {"an empty batch", 1, {}, 1, false},
    };
    for (const Case& c : cases) {
        const DropdownSelectionStep step = selectionAfterInsert(c.selected, c.inserted);
        EXPECT_EQ(step.selected, c.after) << c.name;
        EXPECT_EQ(step.changed, c.changed) << c.name;
    }
}

TEST(DropdownSelection, RemovalsPassTheRowToWhatFollowedIt) {
    struct Case {
        const char* name;
        int32_t selected;
        IndexRangeSet removed;
        int32_t countAfter;
        int32_t after;
        bool changed;
    };
    // The row that followed a removed selection takes over: without rows 1 to 4, old row 5 is now
    // row 1. Without a follower the last row is taken, 7 limited to 6, and an emptied list gives
    // 0. Removing row 4 alone gives 4 again but counts as changed, since another item stands
    // there.
    const Case cases[] = {
        {"rows 1 to 4 with row 3 selected", 3, {{1, 4}}, 6, 1, true},
        {"every row", 3, {{0, 9}}, 0, 0, true},
        {"the last rows including the selected one", 8, {{7, 9}}, 7, 6, true},
        {"rows after the selected one", 2, {{3, 5}}, 7, 2, false},
        {"rows before the selected one", 5, {{0, 1}, {3, 3}}, 7, 2, true},
        {"the selected row alone", 4, {{4, 4}}, 9, 4, true},
        {"nothing selected", -1, {{0, 2}}, 5, -1, false},
    };
    for (const Case& c : cases) {
        const DropdownSelectionStep step = selectionAfterRemove(c.selected, c.removed, c.countAfter);
        EXPECT_EQ(step.selected, c.after) << c.name;
        EXPECT_EQ(step.changed, c.changed) << c.name;
    }
}

IndexRangeSet dropdownRangesOf(const oracle::Json& list) {
    IndexRangeSet out;
    for (const oracle::Json& pair : list.items)
        out.push_back({pair[0].asInt(), pair[1].asInt()});
    return out;
}

TEST(DropdownSelection, FollowsTheTranscriptionOverSeededBatches) {
    std::ifstream in(QZ_DROPDOWN_SELECTION_CASES);
    ASSERT_TRUE(in.good()) << "missing " << QZ_DROPDOWN_SELECTION_CASES;
    std::string line;
    int streams = 0, batches = 0, failures = 0;
    while (std::getline(in, line)) {
        oracle::JsonReader reader(line);
        const oracle::Json stream = reader.read();
        ASSERT_TRUE(reader.ok()) << "line " << streams + 1;
        int32_t count = stream["count"].asInt();
        int32_t selected = stream["selected"].asInt();
        const oracle::Json& steps = stream["steps"];
        const oracle::Json& expect = stream["expect"];
        // Checked first because the loop indexes both arrays with the same i.
        ASSERT_EQ(steps.size(), expect.size());
        for (size_t i = 0; i < steps.size(); ++i, ++batches) {
            const IndexRangeSet ranges = dropdownRangesOf(steps[i][1]);
            DropdownSelectionStep step;
            if (steps[i][0].text == "i") {
                for (const IndexRange& entry : ranges)
                    count += entry.second;
                step = selectionAfterInsert(selected, ranges);
            } else {
                // Both ends belong to the range, so {1, 4} takes off 4 rows. The count is lowered
                // before the call, which expects the count after the removal.
                for (const IndexRange& range : ranges)
                    count -= range.second - range.first + 1;
                step = selectionAfterRemove(selected, ranges, count);
            }
            // The counter goes up only on a mismatch, and only the first five are printed.
            if ((step.selected != expect[i][0].asInt() || step.changed != expect[i][1].asBool()) &&
                ++failures <= 5)
                ADD_FAILURE() << "stream " << streams << " step " << i << ": " << step.selected << "/"
                              << step.changed << "\n"
                              << line;
            // The computed row is carried on, not the expected one, so one mistake can also show
            // in later steps of its stream.
            selected = step.selected;
        }
        ++streams;
    }
    EXPECT_EQ(failures, 0);
    // Without this an empty or shortened case file would pass.
    EXPECT_EQ(batches, 10000);
}

} // namespace
} // namespace qz::testing
