// The selection model: who may select, single and range gestures, the combine operations, the range list,
// and how the selection follows insertions, removals, sorts and the end of its source.
#include "qz/models/ItemSelectionSource.h"

#include "jx/Arena.h"
#include "qz/models/tests/SelectionRecorder.h"
#include "qz/models/tests/SelectionTestTree.h"
#include "qz/properties/EnumCatalogue.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qz::test::SelectionRecorder;
using qz::test::SelectionTestTree;

// A flat list of ten items (ids 0..9) with a selection and a recorder attached.
struct SelectionFixture {
    // Members are destroyed in reverse order, so the recorder goes first and the tree last. Tests
    // that need another order build the objects themselves.
    SelectionTestTree tree;
    qz::ItemSelectionSource selection;
    SelectionRecorder recorder;

    // Attaches the selection to a filled tree, then the recorder, and drops whatever attaching
    // recorded, so each test starts with an empty event list.
    explicit SelectionFixture(int32_t count = 10) {
        tree.buildFlat(count);
        selection.setSource(&tree);
        qz::ItemSelectionSource::setSelectionViewer(&recorder, &selection);
        recorder.events.clear();
    }
    qz::ItemIndex at(int32_t row) { return tree.child(row, tree.rootIndex()); }
    // Goes through add, so neighbouring ranges may be joined and the list keeps the order given
    // rather than sorting it.
    qz::SelectionRangeList rows(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
        qz::SelectionRangeList list;
        for (const auto& [a, b] : ranges)
            list.add(qz::SelectionRangeList::makeRange(tree.rootIndex(), a, b));
        return list;
    }
    // The effective selection as "[a,b] [c,d]" in rows.
    std::string effective() {
        qz::SelectionRangeList list;
        selection.collectSelection(list);
        return rowText(list);
    }
    // Prints the ranges in stored order without sorting, so it also shows whether a list has been
    // normalized. An empty list gives an empty string.
    static std::string rowText(const qz::SelectionRangeList& list) {
        std::string text;
        for (const qz::SelectionRange& r : list)
            text +=
                (text.empty() ? "[" : " [") + std::to_string(r.first) + "," + std::to_string(r.last) + "]";
        return text;
    }
    // Sets a committed starting selection. The commit matters: without it the rows would still be
    // the pending part, and a following gesture would not have a committed base to combine with.
    void commitRows(std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
        selection.applySelection(rows(ranges), qz::SelectOpReplace, qz::SelectReasonUnknown, false);
        selection.commitPending();
        recorder.events.clear();
    }
};

TEST(ItemSelectionSource, SelectionAllowedByModeAndReason) {
    SelectionFixture f;
    SelectionTestTree other;
    // Rows: mode; columns: reasons 0..7.
    struct Case {
        qz::ItemSelectMode mode;
        // The character at index n answers for reason n. For example, "10001111" refuses reasons
        // 1, 2 and 3 and allows the other five.
        const char* allowed; // one character per reason
    };
    const Case cases[] = {
        {qz::ItemSelectMode::None, "00000000"},   {qz::ItemSelectMode::NoInteract, "10001111"},
        {qz::ItemSelectMode::Single, "11111111"}, {qz::ItemSelectMode::SingleNoDeselect, "11111111"},
        {qz::ItemSelectMode::Multi, "11111111"},
    };
    for (const Case& c : cases) {
        for (int32_t reason = 0; reason < 8; ++reason) {
            SCOPED_TRACE("mode " + std::to_string(int(c.mode)) + " reason " + std::to_string(reason));
            EXPECT_EQ(qz::selectionAllowed(&f.tree, &f.selection, c.mode, qz::SelectReason(reason)),
                      c.allowed[reason] == '1');
            // A null source, or one the selection is not attached to, is refused for every mode
            // and reason, including those the table allows.
            EXPECT_FALSE(qz::selectionAllowed(nullptr, &f.selection, c.mode, qz::SelectReason(reason)));
            EXPECT_FALSE(qz::selectionAllowed(&other, &f.selection, c.mode, qz::SelectReason(reason)));
        }
    }
}

TEST(ItemSelectionSource, GesturesAndTheirNotifications) {
    {
        SCOPED_TRACE("replace on an empty selection");
        SelectionFixture f;
        // A plain replace moves selection, current item and anchor together. The selection is
        // reported before the current item, and -1 stands for no previous item.
        EXPECT_TRUE(f.selection.setCurrentItem(f.at(4), qz::SelectOpReplace, qz::SelectReasonClick, false));
        EXPECT_EQ(f.effective(), "[4,4]");
        EXPECT_EQ(f.selection.currentItem(), f.at(4));
        EXPECT_EQ(f.selection.anchorItem(), f.at(4));
        EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"sel 2 [] [4]", "cur 2 -1 4"}));
    }
    {
        SCOPED_TRACE("pending union over committed rows");
        SelectionFixture f;
        f.commitRows({{2, 4}});
        // With extend set, the rows stay pending on top of the committed ones. Lookups must
        // combine both: row 6 comes from the pending list, row 3 from the committed one, and row 5
        // is in neither.
        f.selection.applySelection(f.rows({{6, 6}}), qz::SelectOpUnion, qz::SelectReasonClick, true);
        EXPECT_TRUE(f.selection.isSelected(f.at(6)));
        EXPECT_TRUE(f.selection.isSelected(f.at(3)));
        EXPECT_FALSE(f.selection.isSelected(f.at(5)));
        // While an operation is pending, the committed list alone is not the effective selection,
        // so no direct pointer to it is handed out. After the commit the pointer is available
        // again.
        EXPECT_EQ(f.selection.committedRanges(), nullptr);
        f.selection.commitPending();
        EXPECT_EQ(f.rowText(f.selection.committedList()), "[2,4] [6,6]");
        EXPECT_EQ(f.selection.pendingOperation(), qz::SelectOpNone);
        ASSERT_NE(f.selection.committedRanges(), nullptr);
    }
    {
        SCOPED_TRACE("toggle");
        SelectionFixture f;
        f.commitRows({{2, 4}});
        EXPECT_TRUE(
            f.selection.applySelection(f.rows({{3, 5}}), qz::SelectOpToggle, qz::SelectReasonKey, false));
        // Rows 3 and 4 are in both lists and drop out, row 5 is only in the new one and is added,
        // and row 2 stays. The notification carries just the difference, so row 2 is not in it.
        EXPECT_EQ(f.effective(), "[2,2] [5,5]");
        EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"sel 1 [3,4] [5]"}));
    }
    {
        SCOPED_TRACE("a shift drag only changes the pending rows");
        SelectionFixture f;
        f.selection.setCurrentItem(f.at(2), qz::SelectOpReplace, qz::SelectReasonClick, false);
        // Each step moves the current item without selecting, then replaces the pending rows with
        // those from anchor row 2 to the new row: 2 to 5, 2 to 7, then 2 to 3. The last step gives
        // up rows 4 to 7, which is what the final event lists.
        for (int32_t row : {5, 7, 3}) {
            f.selection.setCurrentItem(f.at(row), qz::SelectOpNone, qz::SelectReasonClick, true);
            f.selection.applySelection(f.rows({{2, row}}), qz::SelectOpReplace, qz::SelectReasonClick, true);
        }
        EXPECT_EQ(f.effective(), "[2,3]");
        // Extending moves only the current item; the anchor has to stay on row 2, or the next
        // extension would start from the wrong row.
        EXPECT_EQ(f.selection.anchorItem(), f.at(2));
        EXPECT_EQ(f.recorder.events.back(), "sel 2 [4,5,6,7] []");
    }
    {
        SCOPED_TRACE("op 0 with extend only moves the current item");
        SelectionFixture f;
        // The result tells whether the selection changed, so it is false here even though the
        // current item moves and is reported.
        EXPECT_FALSE(f.selection.setCurrentItem(f.at(1), qz::SelectOpNone, qz::SelectReasonKey, true));
        EXPECT_EQ(f.effective(), "");
        EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"cur 1 -1 1"}));
        EXPECT_FALSE(f.selection.setCurrentItem(f.at(1), qz::SelectOpNone, qz::SelectReasonKey, true));
    }
    {
        SCOPED_TRACE("clearAll tells the removed rows");
        SelectionFixture f;
        f.commitRows({{1, 2}, {5, 5}});
        f.selection.clearAll(true);
        EXPECT_EQ(f.effective(), "");
        EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"sel 0 [1,2,5] []"}));
    }
    {
        SCOPED_TRACE("replace with nothing pending selects nothing once committed");
        SelectionFixture f;
        f.commitRows({{1, 2}});
        // An invalid index with replace leaves an empty pending list that hides the committed rows
        // 1 and 2. Committing must then store the empty result, not bring those rows back.
        f.selection.setCurrentItem(qz::ItemIndex{}, qz::SelectOpReplace, qz::SelectReasonClick, true);
        EXPECT_EQ(f.effective(), "");
        f.selection.commitPending();
        EXPECT_EQ(f.effective(), "");
    }
}

// Checks isEmpty against the collected selection for each way of combining committed and pending
// rows. Neither list alone decides: a minus or toggle can cancel committed rows, and a replace
// ignores them.
TEST(ItemSelectionSource, IsEmptyForEachCombineOperation) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> committed;
        std::vector<std::pair<int32_t, int32_t>> pending;
        qz::SelectOp op;
        bool empty;
    };
    // In the first minus case, pending 1 to 4 and 6 to 8 cover committed 2, 3 and 6. Shortening
    // the first range to 1 to 2 leaves row 3. Toggling 2 to 4 with 2 to 5 leaves row 5, while
    // toggling equal lists leaves nothing.
    const Case cases[] = {
        {"none, committed rows", {{1, 2}}, {}, qz::SelectOpNone, false},
        {"none, nothing", {}, {}, qz::SelectOpNone, true},
        {"union, pending only", {}, {{3, 3}}, qz::SelectOpUnion, false},
        {"minus covering everything", {{2, 3}, {6, 6}}, {{1, 4}, {6, 8}}, qz::SelectOpMinus, true},
        {"minus leaving a row", {{2, 3}, {6, 6}}, {{1, 2}, {6, 8}}, qz::SelectOpMinus, false},
        {"replace with pending rows", {}, {{0, 0}}, qz::SelectOpReplace, false},
        {"replace with nothing pending", {{4, 5}}, {}, qz::SelectOpReplace, true},
        {"toggle of the same rows", {{2, 4}}, {{2, 4}}, qz::SelectOpToggle, true},
        {"toggle of other rows", {{2, 4}}, {{2, 5}}, qz::SelectOpToggle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFixture f;
        for (const auto& [a, b] : c.committed) {
            qz::SelectionRangeList one = f.rows({{a, b}});
            // Union keeps the ranges from earlier rounds; replace would leave only the last one
            // committed.
            f.selection.applySelection(one, qz::SelectOpUnion, qz::SelectReasonUnknown, false);
        }
        f.selection.commitPending();
        qz::SelectionRangeList pending;
        for (const auto& [a, b] : c.pending)
            pending.add(qz::SelectionRangeList::makeRange(f.tree.rootIndex(), a, b));
        // Extend keeps the operation pending, so isEmpty has to work from two lists instead of one
        // already merged.
        f.selection.applySelection(pending, c.op, qz::SelectReasonUnknown, true);
        if (c.op != qz::SelectOpNone) {
            EXPECT_EQ(f.selection.pendingOperation(), c.op);
        }
        EXPECT_EQ(f.selection.isEmpty(), c.empty);
        EXPECT_EQ(f.effective().empty(), c.empty);
    }
}

TEST(ItemSelectionSource, RangeListOperations) {
    SelectionTestTree tree;
    // The children of item 0 have ids 10 to 19 in rows 0 to 9, so below a child's row is its id
    // minus 10. Item 1 supplies a second parent with overlapping row numbers.
    tree.build({{0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}, {1, {20, 21}}});
    const qz::ItemIndex root = tree.rootIndex();
    const qz::ItemIndex top = tree.indexOf(0);
    auto at = [&](int32_t id) { return tree.indexOf(id); };

    qz::SelectionRangeList list;
    // makeRange puts the two ends in order, so 6 and 4 become the range from 4 to 6.
    list.add(qz::SelectionRangeList::makeRange(top, 6, 4));
    EXPECT_EQ(SelectionFixture::rowText(list), "[4,6]");
    list.add(qz::SelectionRangeList::makeRange(top, 7, 8)); // touches: joins
    list.add(qz::SelectionRangeList::makeRange(top, 7, 8)); // repeat of the last: ignored
    EXPECT_EQ(SelectionFixture::rowText(list), "[4,8]");
    EXPECT_FALSE(list.isUnsorted());
    list.add(qz::SelectionRangeList::makeRange(top, 0, 1)); // before the last: unsorted
    EXPECT_TRUE(list.isUnsorted());
    list.add(qz::SelectionRangeList::makeRange(qz::ItemIndex{}, 0, 1)); // unusable: ignored
    // This range and the next are built by hand to reach add as they are; makeRange would swap the
    // crossed ends and make the range valid.
    list.add({qz::ItemReference::fromIndex(top), -3, 2});               // negative: ignored
    list.add({qz::ItemReference::fromIndex(top), 5, 3});                // crossed: ignored
    EXPECT_EQ(list.size(), 2u);
    // Id 11 is row 1, inside the range from 0 to 1; id 12 is row 2, in the gap before row 4. The
    // lookup gives the right answer although the list is still unsorted.
    EXPECT_TRUE(list.contains(at(11)));
    EXPECT_FALSE(list.contains(at(12)));
    EXPECT_TRUE(list.contains(top, 8));
    // Row 0 is in the list under item 0, but a range counts only for its own parent, so the same
    // row under the root is not contained.
    EXPECT_FALSE(list.contains(root, 0));
    // Sorts the ranges. They stay separate because rows 2 and 3 lie between them.
    list.normalize();
    EXPECT_EQ(SelectionFixture::rowText(list), "[0,1] [4,8]");
    EXPECT_EQ(list.firstItem(), at(10));

    // The position is a hint that is updated on a hit. Starting at range 1, the search for row 1
    // has to step back to range 0; row 3 is in the gap and misses; row 6 then moves the position
    // forward to range 1.
    int32_t position = 1;
    EXPECT_TRUE(list.containsNear(position, 1));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(list.containsNear(position, 3));
    EXPECT_TRUE(list.containsNear(position, 6));
    EXPECT_EQ(position, 1);

    // setSingle and clear both return whether the list changed. Setting the same range again is no
    // change, an unusable range empties the list and so is one, and clearing the emptied list is
    // not.
    EXPECT_TRUE(list.setSingle(qz::SelectionRangeList::makeRange(top, 2, 2)));
    EXPECT_FALSE(list.setSingle(qz::SelectionRangeList::makeRange(top, 2, 2)));
    EXPECT_TRUE(list.setSingle(qz::SelectionRangeList::makeRange(qz::ItemIndex{}, 2, 2)));
    EXPECT_FALSE(list.hasRanges());
    EXPECT_FALSE(list.clear());

    // Downward runs extend the open range and mark the list unsorted.
    const std::vector<qz::ItemIndex> indexes = {at(15), at(14), at(13), at(18), at(21), at(20), at(11)};
    // Rows 5, 4 and 3 form one range, row 8 a second, rows 1 and 0 under item 1 a third, and row 1
    // under item 0 a fourth. A change of parent or a gap starts a new range.
    list.fromIndexes(indexes);
    EXPECT_TRUE(list.isUnsorted());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].first, 3);
    EXPECT_EQ(list[0].last, 5);
    EXPECT_TRUE(list.contains(at(20)));
    EXPECT_TRUE(list.contains(at(11)));
    // The count stays at four: under item 0 the sorted ranges are 1, 3 to 5 and 8, none of which
    // touch, and ranges under different parents cannot join.
    list.normalize();
    EXPECT_FALSE(list.isUnsorted());
    EXPECT_EQ(list.size(), 4u);
}

TEST(ItemSelectionSource, FollowsInsertionsRemovalsAndSorts) {
    struct Case {
        const char* name;
        std::pair<int32_t, int32_t> committed;
        char change; // 'i' insert, 'r' remove
        std::vector<std::pair<int32_t, int32_t>> pairs;
        const char* after;
        std::vector<std::string> events;
    };
    // Insert pairs are row and count, remove pairs first and last row. Inserting three rows at 4
    // splits 2 to 6: rows 2 and 3 stay, and 4 to 6 move to 7 to 9, because new rows are not
    // selected. Removing 3 to 4 closes the gap, so old rows 5 and 6 become 3 and 4. Empty lists in
    // an event mean that no item was selected or deselected.
    const Case cases[] = {
        {"insert inside", {2, 6}, 'i', {{4, 3}}, "[2,3] [7,9]", {"sel 4 [] []"}},
        {"insert before", {2, 6}, 'i', {{0, 1}}, "[3,7]", {"sel 4 [] []"}},
        {"insert after", {2, 6}, 'i', {{9, 2}}, "[2,6]", {"sel 4 [] []"}},
        {"remove inside", {2, 6}, 'r', {{3, 4}}, "[2,4]", {"sel 5 [3,4] []"}},
        {"remove everything", {2, 6}, 'r', {{0, 9}}, "", {"sel 5 [2,3,4,5,6] []"}},
        {"remove before", {2, 6}, 'r', {{0, 0}}, "[1,5]", {"sel 5 [] []"}},
        {"remove after", {2, 6}, 'r', {{8, 9}}, "[2,6]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFixture f;
        f.commitRows({c.committed});
        qz::IndexRangeSet pairs;
        for (const auto& p : c.pairs)
            pairs.push_back(p);
        if (c.change == 'i') {
            std::vector<int32_t> ids;
            // Makes one id for each new row, outside the existing 0 to 9: three rows at 4 get 140,
            // 141 and 142.
            for (const auto& [at, count] : c.pairs)
                for (int32_t k = 0; k < count; ++k)
                    ids.push_back(100 + at * 10 + k);
            f.tree.insert(-1, pairs, ids);
        } else {
            f.tree.remove(-1, pairs);
        }
        EXPECT_EQ(f.effective(), c.after);
        // Comparing the whole list also fixes when nothing is sent: an insertion behind the
        // selection is still reported, whereas a removal behind it is not.
        EXPECT_EQ(f.recorder.events, c.events);
    }

    SCOPED_TRACE("sort");
    SelectionFixture f;
    f.commitRows({{1, 2}, {7, 7}});
    // Reverses the list, so the item in row r goes to row 9 - r: rows 1 and 2 become 8 and 7, and
    // row 7 becomes 2. Two neighbours stay neighbours and remain one range.
    const std::vector<int32_t> order = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    f.tree.reorder(-1, order);
    EXPECT_EQ(f.effective(), "[2,2] [7,8]");
    // The same items are selected before and after, so both lists are empty; the event only tells
    // viewers that the rows have moved.
    EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"sel 6 [] []"}));
    std::vector<qz::ItemIndex> items;
    f.selection.collectSelectedItems(items);
    ASSERT_EQ(items.size(), 3u);
    // Items are collected in the new row order, so id 7 in row 2 comes first and id 1 in row 8
    // comes last.
    EXPECT_EQ(SelectionTestTree::idOf(items[0]), 7);
    EXPECT_EQ(SelectionTestTree::idOf(items[2]), 1);
}

TEST(ItemSelectionSource, CurrentItemLeavesRemovedRows) {
    struct Case {
        const char* name;
        int32_t current;
        std::pair<int32_t, int32_t> removed;
        int32_t newCurrentId; // -1: none
        int32_t newRow;
    };
    // The item just before the removed range takes over; if the range starts at row 0, the first
    // item after it does, so id 7 ends up in row 0. Outside the range the item is kept and only
    // its row changes: id 8 moves from row 8 to 5 when three rows above it go.
    const Case cases[] = {
        {"the item before the range", 5, {4, 6}, 3, 3},
        {"the item after a range from row 0", 5, {0, 6}, 7, 0},
        {"no item when every row goes", 5, {0, 9}, -1, -1},
        {"untouched outside the range", 8, {4, 6}, 8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionFixture f;
        f.selection.setCurrentItem(f.at(c.current), qz::SelectOpNone, qz::SelectReasonKey, false);
        f.recorder.events.clear();
        qz::IndexRangeSet removal{c.removed};
        f.tree.remove(-1, removal);
        EXPECT_EQ(SelectionTestTree::idOf(f.selection.currentItem()), c.newCurrentId);
        EXPECT_EQ(f.selection.currentItem().row, c.newRow);
        if (c.newCurrentId != c.current) {
            // The change of the current item has to be the first event, and it still names the
            // removed item by its id. In the untouched case events are not checked.
            ASSERT_FALSE(f.recorder.events.empty());
            EXPECT_EQ(f.recorder.events.front(),
                      "cur 0 " + std::to_string(c.current) + " " + std::to_string(c.newCurrentId));
        }
    }
}

TEST(ItemSelectionSource, RangesUnderARemovedAncestorAreDropped) {
    SelectionTestTree tree({{0, {10, 11}}, {1, {20, 21, 22}}, {2, {30}}});
    qz::ItemSelectionSource selection;
    selection.setSource(&tree);
    SelectionRecorder recorder;
    qz::ItemSelectionSource::setSelectionViewer(&recorder, &selection);
    // The ranges lie under three parents and are added with item 0 last, so the list is not in
    // tree order when it is applied.
    qz::SelectionRangeList ranges;
    ranges.add(qz::SelectionRangeList::makeRange(tree.indexOf(1), 0, 2));
    ranges.add(qz::SelectionRangeList::makeRange(tree.indexOf(2), 0, 0));
    ranges.add(qz::SelectionRangeList::makeRange(tree.indexOf(0), 1, 1));
    selection.applySelection(ranges, qz::SelectOpReplace, qz::SelectReasonClick, false);
    // Operation none with extend moves the current item to 21 and leaves the three ranges
    // selected.
    selection.setCurrentItem(tree.indexOf(21), qz::SelectOpNone, qz::SelectReasonClick, true);
    recorder.events.clear();
    // Removing item 1 takes its children with it, although the removed range names only the
    // top-level row. The current item falls back to item 0, the row before its removed parent, and
    // the event lists all three lost children.
    tree.remove(-1, qz::IndexRangeSet{{1, 1}});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"cur 0 21 0", "sel 5 [20,21,22] []"}));
    std::vector<qz::ItemIndex> items;
    selection.collectSelectedItems(items);
    ASSERT_EQ(items.size(), 2u);
    // Items 11 and 30 must remain; their sum is 41 in whichever order they are collected.
    EXPECT_EQ(SelectionTestTree::idOf(items[0]) + SelectionTestTree::idOf(items[1]), 41);
    // Item 2 has moved from row 1 + 1 to row 1, so its range is found only if the parent is
    // tracked through the removal.
    EXPECT_TRUE(selection.isSelected(tree.indexOf(30)));
}

TEST(ItemSelectionSource, ForeignIndexesAreIgnored) {
    SelectionFixture f;
    SelectionTestTree other;
    other.buildFlat(4);
    f.selection.setCurrentItem(f.at(1), qz::SelectOpReplace, qz::SelectReasonClick, false);
    f.recorder.events.clear();
    const qz::ItemIndex foreign = other.child(2, other.rootIndex());
    // Taken before the refused calls and compared afterwards: an index from another source has to
    // be turned away before it counts as an applied change.
    const uint64_t applied = f.selection.applyCalls();
    EXPECT_FALSE(f.selection.setCurrentItem(foreign, qz::SelectOpReplace, qz::SelectReasonClick, false));
    EXPECT_FALSE(f.selection.selectItem(foreign, qz::SelectOpUnion, qz::SelectReasonClick, false));
    qz::SelectionRangeList foreignRanges;
    foreignRanges.add(qz::SelectionRangeList::makeRange(other.rootIndex(), 0, 3));
    EXPECT_FALSE(f.selection.applySelection(foreignRanges, qz::SelectOpUnion, qz::SelectReasonClick, false));
    // The list itself refers to the other tree. It is emptied first so that the node count at the
    // end shows only what the selection might have kept.
    foreignRanges.clear();
    EXPECT_EQ(f.selection.currentItem(), f.at(1));
    EXPECT_EQ(f.selection.anchorItem(), f.at(1));
    EXPECT_EQ(f.effective(), "[1,1]");
    EXPECT_FALSE(f.selection.isSelected(foreign));
    EXPECT_EQ(f.selection.applyCalls(), applied);
    EXPECT_TRUE(f.recorder.events.empty());
    EXPECT_EQ(other.getReferenceRegistry().nodeCount(), 0);
}

TEST(ItemSelectionSource, SourceDestroyedWithViewersAttached) {
    // Held by pointer so that the tree can be destroyed while the selection and both recorders are
    // still alive.
    auto tree = std::make_unique<SelectionTestTree>();
    tree->buildFlat(6);
    qz::ItemSelectionSource selection;
    selection.setSource(tree.get());
    SelectionRecorder first;
    SelectionRecorder second;
    qz::ItemSelectionSource::setSelectionViewer(&first, &selection);
    qz::ItemSelectionSource::setSelectionViewer(&second, &selection);
    selection.setCurrentItem(tree->child(2, tree->rootIndex()), qz::SelectOpReplace, qz::SelectReasonClick,
                             false);
    // Mid-gesture: a pending extension is open when the source goes.
    qz::SelectionRangeList drag;
    drag.add(qz::SelectionRangeList::makeRange(tree->rootIndex(), 2, 5));
    selection.applySelection(drag, qz::SelectOpUnion, qz::SelectReasonClick, true);
    first.events.clear();
    second.events.clear();
    // This resets the pointer and so destroys the tree; it is not the tree's own reset, which
    // refills the rows.
    tree.reset();
    EXPECT_EQ(selection.getSource(), nullptr);
    EXPECT_FALSE(selection.currentItem().isValid());
    EXPECT_TRUE(selection.isEmpty());
    // Viewers hear only that the source changed. The committed and pending rows vanish without
    // selection or current events, since their items no longer exist.
    EXPECT_EQ(first.events, (std::vector<std::string>{"source"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"source"}));
    // Losing the source does not detach the viewers from the selection; both stay registered and
    // keep pointing to it.
    EXPECT_EQ(first.getSelectionSource(), &selection);
    EXPECT_EQ(selection.selectionViewerCount(), 2);
    EXPECT_FALSE(
        selection.setCurrentItem(qz::ItemIndex{}, qz::SelectOpReplace, qz::SelectReasonClick, false));
}

TEST(ItemSelectionSource, SelectionDestroyedBeforeItsViewers) {
    SelectionTestTree tree;
    tree.buildFlat(3);
    SelectionRecorder recorder;
    {
        // The inner scope ends the selection while the tree and the recorder live on.
        qz::ItemSelectionSource selection;
        selection.setSource(&tree);
        qz::ItemSelectionSource::setSelectionViewer(&recorder, &selection);
        selection.setCurrentItem(tree.child(1, tree.rootIndex()), qz::SelectOpReplace, qz::SelectReasonClick,
                                 false);
        recorder.events.clear();
    }
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"source"}));
    // The dying selection has to clear the recorder's pointer to it, leave the tree's viewers and
    // give back its item references; otherwise the tree or the recorder would later reach a
    // destroyed object.
    EXPECT_EQ(recorder.getSelectionSource(), nullptr);
    EXPECT_EQ(tree.viewerCount(), 0);
    EXPECT_EQ(tree.getReferenceRegistry().nodeCount(), 0);
}

// Leaves its selection inside the first notification, and takes the next viewer with it.
class DetachingRecorder : public SelectionRecorder {
public:
    // Another viewer to detach during the same notification; null detaches only this one.
    SelectionRecorder* alsoDetach = nullptr;
    void onSelectionChanged(const qz::SelectionRangeList& deselected, const qz::SelectionRangeList& selected,
                            qz::SelectReason reason) override {
        // Recorded before detaching, because detaching adds a "source" event at once and the
        // expected order is selection first.
        SelectionRecorder::onSelectionChanged(deselected, selected, reason);
        qz::ItemSelectionSource::setSelectionViewer(this, nullptr);
        if (alsoDetach) qz::ItemSelectionSource::setSelectionViewer(alsoDetach, nullptr);
    }
};

TEST(ItemSelectionSource, ViewerDetachingInsideANotification) {
    SelectionFixture f;
    DetachingRecorder leaving;
    SelectionRecorder skipped;
    SelectionRecorder last;
    leaving.alsoDetach = &skipped;
    // Viewers are notified in the order they were attached, so the fixture's recorder comes first,
    // then the leaving one, then the one it removes, then the last. The cast gives the braced list
    // a single element type.
    for (SelectionRecorder* r : {static_cast<SelectionRecorder*>(&leaving), &skipped, &last})
        qz::ItemSelectionSource::setSelectionViewer(r, &f.selection);
    for (SelectionRecorder* r : {static_cast<SelectionRecorder*>(&leaving), &skipped, &last})
        r->events.clear();
    f.recorder.events.clear();
    f.selection.selectItem(f.at(3), qz::SelectOpReplace, qz::SelectReasonClick, false);
    EXPECT_EQ(f.recorder.events, (std::vector<std::string>{"sel 2 [] [3]"}));
    EXPECT_EQ(leaving.events, (std::vector<std::string>{"sel 2 [] [3]", "source"}));
    // This viewer is detached before its turn, so it must not receive the selection event, while
    // the one behind it must still get its own. The walk over the viewers has to survive losing
    // two entries midway.
    EXPECT_EQ(skipped.events, (std::vector<std::string>{"source"}));
    EXPECT_EQ(last.events, (std::vector<std::string>{"sel 2 [] [3]"}));
    EXPECT_EQ(f.selection.selectionViewerCount(), 2);
}

TEST(ItemSelectionSource, BadRangesAndManyUnsortedRanges) {
    SelectionFixture f(2000);
    qz::SelectionRangeList many;
    // A fixed start value makes every run produce the same ranges; the unsigned arithmetic wraps
    // around by definition.
    uint32_t seed = 99;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The start lies between -50 and 2049 and the other end within two rows of it, so there
        // are ranges before row 0, past the last row 1999, and with crossed ends.
        const int32_t a = int32_t(seed >> 8) % 2100 - 50;
        const int32_t b = a + int32_t(seed % 5) - 2;
        many.add(
            {qz::ItemReference::fromIndex(f.tree.rootIndex()), a, b}); // crossed and negative ones dropped
        many.add(qz::SelectionRangeList::makeRange(f.tree.rootIndex(), b, a));
    }
    EXPECT_TRUE(many.isUnsorted());
    f.selection.applySelection(many, qz::SelectOpReplace, qz::SelectReasonKey, false);
    qz::SelectionRangeList effective;
    f.selection.collectSelection(effective);
    for (size_t i = 0; i < effective.size(); ++i) {
        EXPECT_GE(effective[i].first, 0);
        if (i > 0) {
            // The next range must start at least two rows after the previous end: after a range
            // ending at 5, row 6 would have been joined. This proves the result is sorted, without
            // overlaps and fully merged.
            EXPECT_GT(effective[i].first, effective[i - 1].last + 1);
        }
    }
    // Removing the first half keeps exactly the selected items of the second half.
    std::vector<qz::ItemIndex> items;
    f.selection.collectSelectedItems(items);
    std::vector<int32_t> before;
    for (const qz::ItemIndex& item : items)
        if (SelectionTestTree::idOf(item) >= 1000) before.push_back(SelectionTestTree::idOf(item));
    // Without a selected item in the second half, the comparison at the end would hold trivially.
    ASSERT_FALSE(before.empty());
    f.tree.remove(-1, qz::IndexRangeSet{{0, 999}});
    items.clear();
    f.selection.collectSelectedItems(items);
    std::vector<int32_t> after;
    for (const qz::ItemIndex& item : items)
        after.push_back(SelectionTestTree::idOf(item));
    // Ids are compared, not rows: each remaining item moves up by 1000 rows but keeps its id and
    // its order.
    EXPECT_EQ(after, before);
}

TEST(ItemSelectionSource, LookupsStayOffTheHeap) {
    SelectionFixture f(3000);
    // Selecting every third row leaves gaps of two, so no ranges join and the list really holds
    // 1000 of them.
    for (int32_t row = 0; row < 3000; row += 3)
        f.selection.applySelection(f.rows({{row, row}}), qz::SelectOpUnion, qz::SelectReasonUnknown, false);
    f.selection.commitPending();
    const qz::SelectionRangeList& committed = f.selection.committedList();
    ASSERT_EQ(committed.size(), 1000u);
    const qz::ItemIndex probe = f.at(1500);
    jx::Arena* arena = jx::Arena::current();
    // Uses the arena once before counting, so that anything it sets up on first use is not charged
    // to the lookups.
    arena->free(arena->alloc(64));
    bool selected = false;
    bool contained = false;
    // Only the lookups run inside the counted block; the results are kept in variables and checked
    // outside, where the test framework may allocate. Row 2997 is the last range, so the search
    // has to cover the full list.
    const uint64_t allocations = qz::test::allocationsDuring([&] {
        selected = f.selection.isSelected(probe);
        contained = committed.contains(probe) && committed.contains(f.tree.rootIndex(), 2997);
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(selected);
    EXPECT_TRUE(contained);
}

} // namespace

// Refilling a list and selecting the remembered row again (a view rebuilding its rows) reuses the
// reference nodes the earlier rounds left behind: the warm re-select takes nothing from the heap.
TEST(ItemSelectionSource, WarmReselectAfterResetStaysOffTheHeap) {
    SelectionFixture f(20);
    // The recorder builds strings for each event, which would be counted as allocations, so it is
    // detached.
    qz::ItemSelectionSource::setSelectionViewer(&f.recorder, nullptr);
    SelectionTestTree::Layout layout;
    for (int32_t i = 0; i < 20; ++i)
        layout.push_back({i, {}});
    jx::Arena* arena = jx::Arena::current();
    arena->free(arena->alloc(64));
    const struct {
        qz::SelectOp op;
        bool extend;
    } cases[] = {{qz::SelectOpReplace, false}, {qz::SelectOpUnion, false}, {qz::SelectOpToggle, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.op));
        // Two rounds of refill and select create the reference nodes. The measured round then uses
        // row 11, which neither round touched, so the reuse cannot depend on picking the same row.
        for (int32_t row : {4, 7}) {
            f.tree.reset(layout);
            f.selection.setCurrentItem(f.at(row), c.op, qz::SelectReasonUnknown, c.extend);
        }
        f.tree.reset(layout);
        // Fetched after the last refill, since the index has to belong to the current rows, and
        // outside the counted block.
        const qz::ItemIndex target = f.at(11);
        bool changed = false;
        const uint64_t allocations = qz::test::allocationsDuring(
            [&] { changed = f.selection.setCurrentItem(target, c.op, qz::SelectReasonUnknown, c.extend); });
        EXPECT_EQ(allocations, 0u);
        EXPECT_TRUE(changed);
        EXPECT_EQ(f.selection.currentItem(), target);
        // Only row 11 is selected, even for union and toggle, which shows that the refill dropped
        // row 7 from the round before.
        EXPECT_EQ(f.effective(), "[11,11]");
    }
}
