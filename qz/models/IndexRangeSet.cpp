// Range-set queries and normalisation.
#include "qz/models/IndexRangeSet.h"

#include "jx/Arena.h"
#include "qz/models/ItemSource.h"

#include <algorithm>

namespace qz {

namespace {

bool rangeBefore(const IndexRange& a, const IndexRange& b) noexcept {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
}

void insertionSortRanges(IndexRange* data, size_t count) noexcept {
    for (size_t i = 1; i < count; ++i) {
        const IndexRange moving = data[i];
        size_t j = i;
        for (; j > 0 && rangeBefore(moving, data[j - 1]); --j)
            data[j] = data[j - 1];
        data[j] = moving;
    }
}

// Stable merge sort; `buffer` holds at least count / 2 + 1 ranges.
void mergeSortRanges(IndexRange* data, size_t count, IndexRange* buffer) noexcept {
    if (count <= 32) {
        insertionSortRanges(data, count);
        return;
    }
    const size_t half = count / 2;
    mergeSortRanges(data, half, buffer);
    mergeSortRanges(data + half, count - half, buffer);
    if (!rangeBefore(data[half], data[half - 1])) return;
    std::copy(data, data + half, buffer);
    size_t a = 0, b = half, out = 0;
    while (a < half && b < count)
        data[out++] = rangeBefore(data[b], buffer[a]) ? data[b++] : buffer[a++];
    while (a < half)
        data[out++] = buffer[a++];
}

} // namespace

bool IndexRangeSet::contains(int32_t row) const noexcept {
    for (const IndexRange& range : *this) {
        if (range.first > row) return false;
        if (row <= range.second) return true;
    }
    return false;
}

bool IndexRangeSet::containsItemOrAncestor(const ItemIndex& parent, const ItemIndex& item) const {
    const ItemIndex under = ItemSource::ancestorUnder(item, parent);
    return under.isValid() && contains(under.row);
}

bool IndexRangeSet::containsItemOrAncestor(const ItemIndex& parent, const ItemIndex& itemParent, int32_t row) const {
    if (row < 0) return false;
    if (itemParent == parent) return parent.isValid() && contains(row);
    return containsItemOrAncestor(parent, itemParent);
}

int32_t IndexRangeSet::countInsertedUpTo(int32_t row) const noexcept {
    int32_t sum = 0;
    for (const IndexRange& pair : *this) {
        if (pair.first > row) break;
        sum += pair.second;
    }
    return sum;
}

int32_t IndexRangeSet::totalCount() const noexcept {
    int32_t sum = 0;
    for (const IndexRange& pair : *this)
        sum += pair.second;
    return sum;
}

int32_t IndexRangeSet::rowCount() const noexcept {
    int32_t sum = 0;
    for (const IndexRange& range : *this)
        sum += range.second - range.first + 1;
    return sum;
}

void IndexRangeSet::normalize() {
    if (!unsorted) return;
    unsorted = 0;
    const size_t count = size();
    if (count <= 32) {
        insertionSortRanges(data(), count);
    } else {
        // A merge buffer of up to 512 ranges stays on the stack; longer sets borrow it from the scratch arena.
        constexpr size_t kStackRanges = 512;
        const size_t bufferCount = count / 2 + 1;
        IndexRange stackBuffer[kStackRanges];
        jx::Arena* arena = bufferCount > kStackRanges ? jx::Arena::current() : nullptr;
        auto* buffer = arena ? static_cast<IndexRange*>(arena->alloc(bufferCount * sizeof(IndexRange), alignof(IndexRange)))
                             : stackBuffer;
        mergeSortRanges(data(), count, buffer);
        if (arena) arena->free(buffer);
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const IndexRange range = (*this)[i];
        if (range.first < 0) continue;
        if (kept > 0 && int64_t(range.first) <= int64_t((*this)[kept - 1].second) + 1) {
            (*this)[kept - 1].second = std::max((*this)[kept - 1].second, range.second);
            continue;
        }
        (*this)[kept++] = range;
    }
    truncate(kept);
}

} // namespace qz
