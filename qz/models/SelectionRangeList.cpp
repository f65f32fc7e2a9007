// SelectionRangeList: appending with joins, the stable sort and merge of normalize, lookups and runs of
// indexes.
#include "qz/models/SelectionRangeList.h"

#include "jx/ScratchContainers.h"
#include "qz/models/ItemSource.h"
#include "qz/models/StableMergeSort.h"

#include <algorithm>
#include <cstdint>

namespace qz {

namespace {

// Counted in ranges. The buffer holds half the list, so lists of up to 513 ranges sort without the
// arena.
constexpr size_t kStackMergeBuffer = 256;

// Addresses are compared as integers because `<` on pointers to unrelated objects has no specified
// result. The order this gives groups ranges by parent but says nothing about where the parents
// stand in the tree.
uintptr_t nodeKey(const ItemReferenceNode* node) noexcept {
    return reinterpret_cast<uintptr_t>(node);
}

// Brings the ranges of one parent together with ascending starts, which lets normalize join them
// in one pass by looking only at the previous range kept.
bool selectionRangeBefore(const SelectionRange& a, const SelectionRange& b) noexcept {
    const uintptr_t na = nodeKey(a.parentNode());
    const uintptr_t nb = nodeKey(b.parentNode());
    if (na != nb) return na < nb;
    if (a.first != b.first) return a.first < b.first;
    return a.last < b.last;
}

void sortSelectionRanges(SelectionRange* data, size_t count) {
    if (count <= kStableSortInsertionLimit) {
        // A null buffer will do here, as a list this short is sorted by insertion.
        stableMergeSort(data, count, static_cast<SelectionRange*>(nullptr), selectionRangeBefore);
        return;
    }
    const size_t half = count / 2;
    if (half <= kStackMergeBuffer) {
        SelectionRange buffer[kStackMergeBuffer];
        stableMergeSort(data, count, buffer, selectionRangeBefore);
        return;
    }
    ScratchVector<SelectionRange> buffer(jx::Arena::current());
    buffer.resize(half);
    stableMergeSort(data, count, buffer.data(), selectionRangeBefore);
}

} // namespace

SelectionRange SelectionRangeList::makeRange(const ItemIndex& parent, int32_t a, int32_t b) {
    return {ItemReference::fromIndex(parent), std::min(a, b), std::max(a, b)};
}

void SelectionRangeList::add(SelectionRange range) {
    if (!range.isUsable()) return;
    if (ranges.empty()) {
        ranges.push_back(std::move(range));
        unsorted = 0;
        return;
    }
    SelectionRange& last = ranges.back();
    if (range.parentNode() != last.parentNode()) {
        // The flag is only ever raised in this method; a later range that fits the order does not
        // undo an earlier disorder.
        if (!unsorted && nodeKey(range.parentNode()) < nodeKey(last.parentNode())) unsorted = 1;
        ranges.push_back(std::move(range));
        return;
    }
    if (range.first == last.first && range.last == last.last) return;
    // Wholly before the last range, so it is appended as it is, even if the two touch: {2,4} after
    // {5,8} stays separate until normalize joins them.
    if (range.last < last.first) {
        ranges.push_back(std::move(range));
        unsorted = 1;
        return;
    }
    // The + 1 makes touching ranges join: {3,5} and {6,9} become {3,9}.
    if (last.last + 1 >= range.first) {
        last.last = std::max(last.last, range.last);
        // Growing downwards may run into a range further ahead. With {0,3} and {8,10}, adding
        // {2,9} turns the last into {2,10}, which now overlaps {0,3}; the flag has normalize merge
        // them into {0,10}.
        if (range.first < last.first) {
            last.first = range.first;
            unsorted = 1;
        }
        return;
    }
    // A gap lies between the two and the new range comes after, so the order is unchanged.
    ranges.push_back(std::move(range));
}

bool SelectionRangeList::clear() {
    const bool had = !ranges.empty();
    ranges.clear();
    unsorted = 0;
    return had;
}

bool SelectionRangeList::isEmpty() const noexcept {
    for (const SelectionRange& r : ranges)
        if (r.isUsable()) return false;
    return true;
}

// A binary search that gives size() when no parent node is at or above `node`. The result means
// nothing on an unsorted list, so containsInNode checks the flag first.
size_t SelectionRangeList::lowerBound(const ItemReferenceNode* node) const noexcept {
    size_t low = 0;
    size_t high = ranges.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (nodeKey(ranges[mid].parentNode()) < nodeKey(node))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool SelectionRangeList::containsInNode(const ItemReferenceNode* node, int32_t row) const noexcept {
    if (unsorted) {
        for (const SelectionRange& r : ranges)
            if (r.parentNode() == node && r.first <= row && row <= r.last) return true;
        return false;
    }
    for (size_t i = lowerBound(node); i < ranges.size() && ranges[i].parentNode() == node; ++i) {
        // Starts ascend within one parent, so once the row lies before a range no later one can
        // hold it.
        if (row < ranges[i].first) return false;
        if (row <= ranges[i].last) return true;
    }
    return false;
}

bool SelectionRangeList::contains(const ItemIndex& parent, int32_t row) const {
    if (ranges.empty() || !parent.isValid() || row < 0) return false;
    // Ranges are matched by the reference node's address, so the index is first turned into its
    // registered node; without one the answer is no.
    const ItemReferenceNode* node = parent.source->getReferenceRegistry().find(parent);
    return node && containsInNode(node, row);
}

bool SelectionRangeList::contains(const ItemIndex& index) const {
    if (ranges.empty() || !index.isValid()) return false;
    return contains(index.source->parent(index), index.row);
}

bool SelectionRangeList::containsNear(int32_t& position, int32_t row) const {
    if (ranges.empty()) return false;
    // Clamping lets a caller pass a position left over from a longer list.
    int32_t at = std::clamp(position, int32_t(0), int32_t(ranges.size()) - 1);
    const ItemReferenceNode* node = ranges[size_t(at)].parentNode();
    // Both walks stay with the parent of the starting range, so false says nothing about ranges of
    // other parents. With {0,2} and {5,7}, position 0 and row 6 move to position 1 and give true;
    // row 4 also ends at position 1 but gives false.
    while (row < ranges[size_t(at)].first && at > 0 && ranges[size_t(at) - 1].parentNode() == node)
        --at;
    while (row > ranges[size_t(at)].last && size_t(at) + 1 < ranges.size() &&
           ranges[size_t(at) + 1].parentNode() == node)
        ++at;
    position = at;
    return ranges[size_t(at)].first <= row && row <= ranges[size_t(at)].last;
}

ItemIndex SelectionRangeList::firstItem() {
    // May reorder the list. "First" then means the lowest parent node address, not the topmost
    // item in the tree.
    normalize();
    if (ranges.empty()) return {};
    const ItemIndex& parent = ranges.front().parent.index();
    return parent.source->child(ranges.front().first, parent);
}

void SelectionRangeList::normalize() {
    // A list not marked unsorted is left untouched, including ranges that have become unusable
    // since they were added.
    if (!unsorted) return;
    unsorted = 0;
    sortSelectionRanges(ranges.data(), ranges.size());
    size_t kept = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        SelectionRange& r = ranges[i];
        if (!r.isUsable()) continue;
        if (kept > 0) {
            SelectionRange& previous = ranges[kept - 1];
            if (previous.parentNode() == r.parentNode() && r.first <= previous.last + 1) {
                // The maximum matters for nested ranges: {2,3} after {1,9} must not shorten it.
                // Ranges {1,4}, {3,6}, {7,9} collapse to {1,9}.
                previous.last = std::max(previous.last, r.last);
                continue;
            }
        }
        // Ranges already in place are not moved onto themselves.
        if (kept != i) ranges[kept] = std::move(r);
        ++kept;
    }
    ranges.truncate(kept);
}

bool SelectionRangeList::setSingle(SelectionRange range) {
    if (!range.isUsable()) return clear();
    // An exact repeat is reported as no change and the stored range stays as it is.
    if (ranges.size() == 1 && ranges[0].parentNode() == range.parentNode() &&
        ranges[0].first == range.first && ranges[0].last == range.last)
        return false;
    ranges.clear();
    ranges.push_back(std::move(range));
    unsorted = 0;
    return true;
}

bool SelectionRangeList::setSingleRow(const ItemIndex& item) {
    const ItemIndex parent = item.isValid() ? item.source->parent(item) : ItemIndex{};
    if (!parent.isValid()) return clear();
    return setSingle(makeRange(parent, item.row, item.row));
}

void SelectionRangeList::fromIndexes(std::span<const ItemIndex> indexes) {
    clear();
    bool open = false;
    ItemIndex openParent;
    int32_t first = 0;
    int32_t last = 0;
    auto closeRun = [&] {
        SelectionRange run = makeRange(openParent, first, last);
        if (!run.isUsable()) return;
        // Comparing with the previous run alone is enough, as a list is in order when each
        // neighbouring pair is.
        if (!ranges.empty() && selectionRangeBefore(run, ranges.back())) unsorted = 1;
        ranges.push_back(std::move(run));
    };
    for (const ItemIndex& index : indexes) {
        if (!index.isValid()) continue;
        const ItemIndex parent = index.source->parent(index);
        // The open run may grow by one row at either end: rows 3, 4, 2, 7 give {2,4} and {7,7}.
        if (open && parent == openParent && first - 1 <= index.row && index.row <= last + 1) {
            if (index.row < first) {
                first = index.row;
                // A run growing downwards can come to touch the one before it without sorting
                // ahead of it, which closeRun would not notice: rows 1, 2, 5, 4, 3 give {1,2} and
                // {3,5}, which normalize joins thanks to this flag.
                unsorted = 1;
            }
            last = std::max(last, index.row);
            continue;
        }
        if (open) closeRun();
        open = true;
        openParent = parent;
        first = last = index.row;
    }
    // The loop closes a run only when the next one starts, so the last is still open here.
    if (open) closeRun();
}

} // namespace qz
