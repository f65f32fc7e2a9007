// The drop-down's selected row across insert and remove batches.
#include "qz/models/DropdownSelection.h"

#include <algorithm>

namespace qz {

// Moves a selected row number past batches of inserted or removed rows, leaving it unchanged when
// the first entry lies beyond it. With row 5 selected, insertions {2,3}, {5,1}, {6,4} give 5 + 3 +
// 1 = 9.
DropdownSelectionStep selectionAfterInsert(int32_t selected, const IndexRangeSet& inserted) noexcept {
    if (inserted.empty() || inserted.front().first > selected) return {selected, false};
    int64_t moved = selected;
    for (const IndexRange& entry : inserted)
        if (entry.first <= selected) moved += entry.second;
    return {int32_t(std::min<int64_t>(moved, INT32_MAX)), true};
}

DropdownSelectionStep selectionAfterRemove(int32_t selected, const IndexRangeSet& removed,
                                           int32_t countAfter) noexcept {
    if (removed.empty() || removed.front().first > selected) return {selected, false};
    // Counts removed rows above the selection: for row 5 and ranges [1,2], [4,6], that is 2 + 1 =
    // 3, giving row 2.
    int64_t before = 0;
    for (const IndexRange& range : removed) {
        if (range.second < selected)
            before += int64_t(range.second) - range.first + 1;
        else if (range.first < selected)
            before += selected - range.first; // the selected row is in this range
    }
    // The lower bound is applied last, so countAfter 0 gives 0, not -1.
    const int64_t row = std::max<int64_t>(std::min<int64_t>(selected - before, int64_t(countAfter) - 1), 0);
    return {int32_t(row), true};
}

} // namespace qz
