// qz::ItemChangeRecord: the changes of one parent's children that an item view collects between two of its
// updates. Many notifications (an item changed here, three inserted there, a run removed) fold into three
// compact lists: which old rows went, where new rows come, and which rows must be refreshed.
#pragma once

#include "qz/models/IndexRangeSet.h"

#include <cstdint>

namespace qz {

// Three numberings of the parent's children are used: base (as the view saw them when the record was last
// cleared), post-removal (base without the removed ranges) and current (the source's children when a
// notification arrives). Starting from the base, deleting `removed` and then inserting every `inserted`
// entry (all `at` values counted after the deletion) gives the current children one for one; the update
// applies the record in exactly that order, then refreshes `changed`.
//
// Owners embed the record first and add their own fields behind it. Application thread only.
struct ItemChangeRecord {
    IndexRangeSet removed;  // [first, last] in base positions, ascending and disjoint; never unsorted
    IndexRangeSet inserted; // {at, count} in post-removal positions, strictly ascending by at; never unsorted
    IndexRangeSet changed;  // [first, last] in current positions; normalize it before reading
    uint8_t reset = 0;      // set: every recording does nothing until clear

    // Items changed in place: [first, last] ranges in current positions, possibly flagged unsorted.
    // Ranges with a negative first or crossed ends are ignored.
    void recordChanged(const IndexRangeSet& ranges);
    // An insertion as it begins: {at, count} entries ascending by at, in current positions before it.
    // A list that is not ascending or holds a negative position or a count below 1 cannot be followed:
    // the record falls back to its reset state.
    void recordInserted(const IndexRangeSet& entries);
    // A removal as it begins: ascending, disjoint [first, last] ranges in current positions before it.
    // Unsorted, overlapping, crossed or negative ranges put the record into its reset state.
    void recordRemoved(const IndexRangeSet& ranges);
    // The source is being reset or replaced: empties the sets and ignores everything until clear.
    void markReset();
    // The update has applied the record (or rebuilt everything): empty sets, reset cleared, capacity kept.
    void clear();

    // Merges removal ranges given in post-removal positions into `removed` (base positions).
    void mergeRemoved(const IndexRangeSet& postRemoval);

    bool isEmpty() const noexcept { return removed.empty() && inserted.empty() && changed.empty(); }
};

} // namespace qz
