// qz::SelectionRange and qz::SelectionRangeList: rows under parent items, the form in which a selection
// keeps, combines and reports what is selected.
#pragma once

#include "qz/core/ItemIndex.h"
#include "qz/models/ItemReference.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <span>

namespace qz {

// Rows first..last (inclusive) of the children of `parent`. Usable when first >= 0 and the parent
// reference names a valid index.
struct SelectionRange {
    ItemReference parent;
    int32_t first = 0;
    int32_t last = -1;

    bool isUsable() const noexcept { return first >= 0 && first <= last && parent.isValid(); }
    ItemReferenceNode* parentNode() const noexcept { return parent.node(); }
};

// Ranges under parents. Normalised form: sorted by parent node (the address of the reference's node), then
// first, then last; no unusable range; no two ranges of one parent that overlap or touch. UI-context thread.
class SelectionRangeList {
public:
    using Ranges = llvm::SmallVector<SelectionRange, 2>;

    // {reference to the parent, min(a, b), max(a, b)}.
    static SelectionRange makeRange(const ItemIndex& parent, int32_t a, int32_t b);
    static SelectionRange copyRange(const SelectionRange& range) { return range; }

    // Appends, joining the last range of the same parent when they touch or overlap and marking the list
    // unsorted when the range goes before it. Unusable ranges and a repeat of the last range are ignored.
    void add(SelectionRange range);
    // Releases every range and clears the unsorted flag; true when it held ranges.
    bool clear();
    // True when no range is usable (ranges whose parent went away count as none).
    bool isEmpty() const noexcept;
    // Whether `row` of the children of `parent` is in a range; an unsorted list is scanned whole.
    bool contains(const ItemIndex& parent, int32_t row) const;
    // Whether the index (its parent and row) is in a range.
    bool contains(const ItemIndex& index) const;
    // From the range at `position`, looks backwards (row before the range) or forwards (row after it)
    // through the neighbouring ranges of the same parent, leaving `position` on the range where it stopped.
    // For walks over consecutive rows of one parent.
    bool containsNear(int32_t& position, int32_t row) const;
    // The index of the first row of the first range, after normalising; invalid when empty.
    ItemIndex firstItem();
    void normalize();
    // Makes the list exactly `range`: false when it already was; an unusable range clears the list.
    bool setSingle(SelectionRange range);
    // Makes the list exactly the row of `item` under its parent; an invalid item (or one without parent)
    // empties it. True when the list changed.
    bool setSingleRow(const ItemIndex& item);
    // Replaces the list by runs of the given indexes (same parent, rows within one of the open run).
    void fromIndexes(std::span<const ItemIndex> indexes);

    size_t size() const noexcept { return ranges.size(); }
    bool hasRanges() const noexcept { return !ranges.empty(); }
    const SelectionRange& operator[](size_t i) const noexcept { return ranges[i]; }
    const SelectionRange* begin() const noexcept { return ranges.begin(); }
    const SelectionRange* end() const noexcept { return ranges.end(); }
    bool isUnsorted() const noexcept { return unsorted != 0; }

private:
    friend class ItemSelectionSource;
    // Index of the first range whose parent node is not below `node` (sorted lists).
    size_t lowerBound(const ItemReferenceNode* node) const noexcept;
    bool containsInNode(const ItemReferenceNode* node, int32_t row) const noexcept;

    Ranges ranges;
    uint8_t unsorted = 0;
};

} // namespace qz
