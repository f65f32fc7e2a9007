// Range-set queries and normalisation.
#include "qz/models/IndexRangeSet.h"

#include "jx/Arena.h"
#include "qz/models/ItemSource.h"
#include "qz/models/StableMergeSort.h"

#include <algorithm>
#include <bit>

namespace qz {

namespace {

bool rangeBefore(const IndexRange& a, const IndexRange& b) noexcept {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
}

// Stable; `buffer` holds count / 2 ranges.
void mergeSortRanges(IndexRange* data, size_t count, IndexRange* buffer) noexcept {
    stableMergeSort(data, count, buffer, rangeBefore);
}

// Sets past this size sort by radix; below it the merge sort is as quick and needs no counters.
constexpr size_t kRadixMinRanges = 256;
constexpr int kMaxDigitBits = 11;
constexpr size_t kFewDescents = 16; // at most one range in this many steps back: nearly sorted

uint32_t firstKey(const IndexRange& range) noexcept {
    return uint32_t(range.first) ^ 0x80000000u;
}

// Sorts by first with a least-significant-digit radix sort over only the bits in which the firsts
// differ (taken from the smallest one), then each run of equal firsts by last. An order by the pair is
// the same whichever way it is reached, so this gives exactly what the merge sort gives. `buffer` holds
// `count` ranges and `counters` 3 << kMaxDigitBits entries.
void radixSortRanges(IndexRange* data, size_t count, IndexRange* buffer, uint32_t* counters) noexcept {
    uint32_t low = UINT32_MAX, high = 0;
    size_t descents = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t key = firstKey(data[i]);
        low = std::min(low, key);
        high = std::max(high, key);
        descents += i > 0 && rangeBefore(data[i], data[i - 1]);
    }
    if (descents == 0) return;
    // Long ascending runs with a few steps back (rows changed one after another): the merge sort skips
    // merging runs already in order and wins.
    if (descents * kFewDescents < count) {
        mergeSortRanges(data, count, buffer);
        return;
    }
    const int bits = std::bit_width(high - low);
    if (bits > 0) {
        const int passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
        const int digitBits = (bits + passes - 1) / passes;
        const uint32_t buckets = 1u << digitBits;
        const uint32_t mask = buckets - 1;
        // Every pass's counts in one read.
        std::fill(counters, counters + size_t(passes) * buckets, 0u);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t key = firstKey(data[i]) - low;
            for (int pass = 0; pass < passes; ++pass)
                ++counters[size_t(pass) * buckets + ((key >> (pass * digitBits)) & mask)];
        }
        IndexRange* from = data;
        IndexRange* to = buffer;
        for (int pass = 0; pass < passes; ++pass) {
            uint32_t* slots = counters + size_t(pass) * buckets;
            uint32_t sum = 0;
            for (uint32_t b = 0; b < buckets; ++b) {
                const uint32_t n = slots[b];
                slots[b] = sum;
                sum += n;
            }
            const int shift = pass * digitBits;
            for (size_t i = 0; i < count; ++i)
                to[slots[((firstKey(from[i]) - low) >> shift) & mask]++] = from[i];
            std::swap(from, to);
        }
        if (from != data) std::copy(from, from + count, data);
    }
    for (size_t i = 0; i < count;) {
        size_t end = i + 1;
        while (end < count && data[end].first == data[i].first)
            ++end;
        if (end - i > 1) mergeSortRanges(data + i, end - i, buffer);
        i = end;
    }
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

bool IndexRangeSet::containsItemOrAncestor(const ItemIndex& parent, const ItemIndex& itemParent,
                                           int32_t row) const {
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
    if (count <= kStableSortInsertionLimit) {
        mergeSortRanges(data(), count, nullptr);
    } else if (count >= kRadixMinRanges) {
        jx::Arena* arena = jx::Arena::current();
        auto* buffer =
            static_cast<IndexRange*>(arena->alloc(count * sizeof(IndexRange), alignof(IndexRange)));
        auto* counters = static_cast<uint32_t*>(
            arena->alloc((size_t(3) << kMaxDigitBits) * sizeof(uint32_t), alignof(uint32_t)));
        radixSortRanges(data(), count, buffer, counters);
        arena->free(counters);
        arena->free(buffer);
    } else {
        // The merge buffer (count / 2 ranges) stays on the stack.
        IndexRange buffer[kRadixMinRanges / 2];
        mergeSortRanges(data(), count, buffer);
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
