// qz::IndexRangeSet: the pairs of row numbers that item-change notifications carry, either as inclusive
// [first, last] ranges (changes, removals, selections) or as {at, count} insertions. Each operation says
// which reading it takes.
#pragma once

#include "qz/core/ItemIndex.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <utility>

namespace qz {

using IndexRange = std::pair<int32_t, int32_t>;

// Two pairs fit inline; more go to the heap. Adders append and mark the set unsorted; normalize sorts and
// merges. UI-context thread only, like the sources that fill it.
class IndexRangeSet : public llvm::SmallVector<IndexRange, 2> {
public:
    IndexRangeSet() = default;
    IndexRangeSet(std::initializer_list<IndexRange> pairs) : llvm::SmallVector<IndexRange, 2>(pairs) {}

    // [first, last] reading: appends a range.
    void addRange(int32_t first, int32_t last) {
        push_back({first, last});
        unsorted = 1;
    }
    // {at, count} reading: appends an insertion of `count` rows in front of the old row `at`.
    void addInsertion(int32_t at, int32_t count) {
        push_back({at, count});
        unsorted = 1;
    }
    void clearAll() noexcept {
        clear();
        unsorted = 0;
    }

    // [first, last] reading, for sorted sets: scans from the start and stops at the first range that
    // begins after `row`.
    bool contains(int32_t row) const noexcept;
    // [first, last] reading: whether the ancestor-or-self of `item` directly under `parent` has its row in
    // the set; false when `parent` is not an ancestor of `item`.
    bool containsItemOrAncestor(const ItemIndex& parent, const ItemIndex& item) const;
    // The same, starting from the item at `row` under `itemParent`.
    bool containsItemOrAncestor(const ItemIndex& parent, const ItemIndex& itemParent, int32_t row) const;
    // {at, count} reading: the sum of the counts of the pairs with at <= row (scanning in order, stopping
    // at the first pair past it).
    int32_t countInsertedUpTo(int32_t row) const noexcept;
    // {at, count} reading: the sum of all counts.
    int32_t totalCount() const noexcept;
    // [first, last] reading: the number of rows the ranges cover (sum of last - first + 1).
    int32_t rowCount() const noexcept;
    // [first, last] reading: when unsorted, sorts by first then last (stable), drops ranges with a negative
    // first and merges overlapping and touching ranges; nothing when the set is already sorted.
    void normalize();

    // The range-list operations of the per-parent change record (ItemChangeRecord.cpp).
    // [first, last] reading: normalizes, then moves and splits the ranges for an ascending {at, count}
    // insertion list in the same positions; ranges ending below 0 are dropped.
    void shiftForInsert(const IndexRangeSet& insertions);
    // [first, last] reading: normalizes, then moves, cuts and drops the ranges for ascending, disjoint
    // removal ranges in the same positions, in place.
    void shiftForRemove(const IndexRangeSet& removals);
    // {at, count} reading, this list in post-removal positions: merges an insertion list given in current
    // positions (counting this list's new rows).
    void mergeInsertions(const IndexRangeSet& insertions);
    // {at, count} reading, this list in post-removal positions: takes the new rows that `removals` (current
    // positions) covers out of their entries, and rewrites `removals` to the old rows it covers, in
    // post-removal positions. Both shrink in place.
    void cancelInsertedRemovals(IndexRangeSet& removals);
    // {at, count} reading: appends the entry, or adds the count to the last entry when it has the same at.
    void appendInsertion(int32_t at, int32_t count);

    uint8_t unsorted = 0;
};

} // namespace qz
