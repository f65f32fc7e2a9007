// qz::U64HandleMap: an open-addressing map from a 64-bit key (usually an object's address) to a 16-bit
// handle, with linear probing and backward-shift erasure, stored in segmented arrays.
#pragma once

#include "qz/core/base/SegmentedArray.h"

#include <cstdint>

namespace qz {

// Key -1 (all bits set) marks an empty slot and is never stored; empty slots hold the value 0xFFFF.
// Not thread-safe: it belongs to its owner's thread.
class U64HandleMap {
public:
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);
    static constexpr uint64_t kInitialCapacity = 256;
    static constexpr uint64_t kMaxCapacity = 0x800000;

    // 256 empty slots. If that allocation fails the map holds no slot and refuses every insertion.
    U64HandleMap();
    U64HandleMap(const U64HandleMap&) = delete;
    U64HandleMap& operator=(const U64HandleMap&) = delete;

    // The slot holding the key, or -1 (also for the key -1 and an empty map).
    int64_t find(uint64_t key) const noexcept;
    // True when added. Refuses the key -1, a key already present (its value stays) and a map without an
    // empty slot. Grows to twice the slots (at most 0x800000) first when three quarters are taken.
    bool insert(uint64_t key, uint16_t value);
    // Empties the slot (an index find answered) and shifts later entries of its probe run back, so that
    // every remaining key is still found. A slot that holds nothing is ignored.
    void erase(int64_t slot) noexcept;

    uint16_t valueAt(int64_t slot) const noexcept { return *values_.at(static_cast<uint64_t>(slot)); }
    void setValueAt(int64_t slot, uint16_t value) noexcept {
        *values_.at(static_cast<uint64_t>(slot)) = value;
    }
    uint64_t keyAt(int64_t slot) const noexcept { return *keys_.at(static_cast<uint64_t>(slot)); }

    // Empties every slot; the capacity stays.
    void clear() noexcept;
    // Iteration over the occupied slots in table order: the first slot, then the one after `slot`; -1 at
    // the end. Erasing during a walk may move later entries backwards, so callers copy what they need first.
    int64_t firstSlot() const noexcept { return nextSlot(-1); }
    int64_t nextSlot(int64_t slot) const noexcept;

    uint64_t capacity() const noexcept { return capacity_; }
    uint64_t count() const noexcept { return count_; }

    // The home slot's hash: the 64-bit finaliser of MurmurHash3.
    static uint64_t mix(uint64_t key) noexcept;

private:
    uint64_t homeSlot(uint64_t key) const noexcept { return mix(key) % capacity_; }
    bool rehash(uint64_t newCapacity);

    uint64_t capacity_ = 0;
    uint64_t count_ = 0;
    SegmentedArray<uint64_t, 16> keys_;
    SegmentedArray<uint16_t, 16> values_;
};

} // namespace qz
