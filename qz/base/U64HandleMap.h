// qz::U64HandleMap: an open-addressing map from a 64-bit key (usually an object's address) to a 16-bit
// handle, with linear probing and backward-shift erasure, stored in segmented arrays whose blocks are laid
// out as one run, so that a probe indexes them directly.
#pragma once

#include "qz/base/SegmentedArray.h"

#include <cstdint>

namespace qz {

// Key -1 (all bits set) marks an empty slot and is never stored; empty slots hold the value 0xFFFF.
// Not thread-safe: it belongs to its owner's thread.
class U64HandleMap {
public:
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);
    static constexpr uint64_t kInitialCapacity = 256;
    static constexpr uint64_t kMaxCapacity = 0x800000;

    // How a key picks its home slot: mixed first (addresses and other clustered keys), or taken as it is
    // (keys that already are well-mixed hashes).
    enum class KeyMixing : uint8_t { Mix, Hashed };

    // 256 empty slots. If that allocation fails the map holds no slot and refuses every insertion.
    explicit U64HandleMap(KeyMixing mixing = KeyMixing::Mix);
    U64HandleMap(const U64HandleMap&) = delete;
    U64HandleMap& operator=(const U64HandleMap&) = delete;

    // The slot holding the key, or -1 (also for the key -1 and an empty map).
    int64_t find(uint64_t key) const noexcept {
        if (key == kEmptyKey || count_ == 0) return -1;
        uint64_t slot = homeSlot(key);
        for (uint64_t visited = 0; visited < capacity_; ++visited) {
            const uint64_t stored = keys_[slot];
            if (stored == key) return static_cast<int64_t>(slot);
            if (stored == kEmptyKey) return -1;
            slot = (slot + 1) & (capacity_ - 1);
        }
        return -1;
    }
    // True when added. Refuses the key -1, a key already present (its value stays) and a map without an
    // empty slot. Grows to twice the slots (at most 0x800000) first when three quarters are taken.
    bool insert(uint64_t key, uint16_t value);
    // Empties the slot (an index find answered) and shifts later entries of its probe run back, so that
    // every remaining key is still found. A slot that holds nothing is ignored.
    void erase(int64_t slot) noexcept;

    uint16_t valueAt(int64_t slot) const noexcept { return values_[slot]; }
    void setValueAt(int64_t slot, uint16_t value) noexcept { values_[slot] = value; }
    uint64_t keyAt(int64_t slot) const noexcept { return keys_[slot]; }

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
    uint64_t hashOf(uint64_t key) const noexcept { return mixing_ == KeyMixing::Mix ? mix(key) : key; }
    // The capacity is always a power of two (256, doubled, at most 0x800000), so a mask picks the slot.
    uint64_t homeSlot(uint64_t key) const noexcept { return hashOf(key) & (capacity_ - 1); }
    bool rehash(uint64_t newCapacity);

    uint64_t capacity_ = 0;
    uint64_t count_ = 0;
    // Each array is allocated in one run of its full capacity and never grown in place (growth rehashes
    // into new arrays), so keys_ and values_ address every slot by plain indexing: a lookup takes no
    // block search before its one uncached load.
    SegmentedArray<uint64_t, 16> keyBlocks_;
    SegmentedArray<uint16_t, 16> valueBlocks_;
    uint64_t* keys_ = nullptr;
    uint16_t* values_ = nullptr;
    KeyMixing mixing_;
};

} // namespace qz
