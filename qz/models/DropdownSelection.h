// How a drop-down's selected row follows insertions into and removals from its source's top level. The
// drop-down viewer applies these at the end of each batch under the root; they answer whether the row
// moved (the viewer then reports its selected item changed without a notification of its own).
#pragma once

#include "qz/models/IndexRangeSet.h"

#include <cstdint>

namespace qz {

struct DropdownSelectionStep {
    int32_t selected = -1;
    bool changed = false;
};

// `inserted` holds {at, count} entries in ascending order (rows before the insertion). Only when the first
// entry lies at or before the selected row does it move, by the rows inserted at or before it.
DropdownSelectionStep selectionAfterInsert(int32_t selected, const IndexRangeSet& inserted) noexcept;

// `removed` holds [first, last] ranges in ascending order (rows before the removal); `countAfter` is the
// number of top-level rows left. A removed selected row passes to the row that followed its range, or to
// the last row; an emptied source leaves 0, which the viewer reports as no selection.
DropdownSelectionStep selectionAfterRemove(int32_t selected, const IndexRangeSet& removed,
                                           int32_t countAfter) noexcept;

} // namespace qz
