// qz::stableMergeSort: the stable sort of the item models (range sets, selection ranges, sorted children),
// which takes its merge room from the caller instead of the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

namespace qz {

// Up to this many elements sort by insertion; longer runs split in halves.
inline constexpr size_t kStableSortInsertionLimit = 32;

// Sorts data[0, count) by `before` (a strict weak order) keeping equal elements in their order. `buffer`
// holds count / 2 elements and is not read for counts up to kStableSortInsertionLimit; halves already in
// order are not merged.
template <class T, class Before>
void stableMergeSort(T* data, size_t count, T* buffer, Before&& before) {
    if (count <= kStableSortInsertionLimit) {
        for (size_t i = 1; i < count; ++i) {
            if (!before(data[i], data[i - 1])) continue;
            T moving = std::move(data[i]);
            size_t j = i;
            for (; j > 0 && before(moving, data[j - 1]); --j)
                data[j] = std::move(data[j - 1]);
            data[j] = std::move(moving);
        }
        return;
    }
    const size_t half = count / 2;
    stableMergeSort(data, half, buffer, before);
    stableMergeSort(data + half, count - half, buffer, before);
    if (!before(data[half], data[half - 1])) return;
    // The left half goes to the buffer and merges back, taken first on ties.
    std::move(data, data + half, buffer);
    size_t a = 0, b = half, out = 0;
    while (a < half && b < count)
        data[out++] = before(data[b], buffer[a]) ? std::move(data[b++]) : std::move(buffer[a++]);
    while (a < half)
        data[out++] = std::move(buffer[a++]);
}

} // namespace qz
