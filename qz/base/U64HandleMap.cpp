// qz::U64HandleMap: probing, growth by rehashing, and backward-shift erasure.
#include "qz/base/U64HandleMap.h"

#include "qz/base/HandlePool.h"

namespace qz {

// Keeps 64-bit keys and 16-bit handles in two parallel arrays, one slot index naming an entry in
// both. A key takes the first empty slot at or after its home, wrapping at the end, so an empty
// slot ends a probe. Insertion may rebuild the table larger and erasure closes gaps by moving
// entries, so either can make an earlier slot index stale.
uint64_t U64HandleMap::mix(uint64_t key) noexcept {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return key;
}

namespace {

// Both arrays of `capacity` slots, all empty, each in one run; false (the arrays freed) when memory runs out.
bool allocateSlots(SegmentedArray<uint64_t, 16>& keys, SegmentedArray<uint16_t, 16>& values,
                   uint64_t capacity) {
    if (keys.allocateInOneRun(capacity) && values.allocateInOneRun(capacity) &&
        keys.resizeFill(capacity, U64HandleMap::kEmptyKey) && values.resizeFill(capacity, kInvalidHandle))
        return true;
    keys.freeBlocks();
    values.freeBlocks();
    return false;
}

} // namespace

U64HandleMap::U64HandleMap(KeyMixing mixing) : mixing_(mixing) {
    // On failure capacity_ stays 0, which insert tests before it computes a slot.
    if (!allocateSlots(keyBlocks_, valueBlocks_, kInitialCapacity)) return;
    capacity_ = kInitialCapacity;
    keys_ = keyBlocks_.at(0);
    values_ = valueBlocks_.at(0);
}

// Fills new arrays aside and swaps them in last, so a failed allocation leaves the map untouched.
// Stored keys are unique, so only an empty slot is looked for.
bool U64HandleMap::rehash(uint64_t newCapacity) {
    SegmentedArray<uint64_t, 16> keyBlocks;
    SegmentedArray<uint16_t, 16> valueBlocks;
    if (!allocateSlots(keyBlocks, valueBlocks, newCapacity)) return false;
    uint64_t* keys = keyBlocks.at(0);
    uint16_t* values = valueBlocks.at(0);
    for (uint64_t old = 0; old < capacity_; ++old) {
        const uint64_t key = keys_[old];
        if (key == kEmptyKey) continue;
        uint64_t slot = hashOf(key) & (newCapacity - 1);
        while (keys[slot] != kEmptyKey)
            slot = slot + 1 == newCapacity ? 0 : slot + 1;
        keys[slot] = key;
        values[slot] = values_[old];
    }
    keyBlocks_.swap(keyBlocks);
    valueBlocks_.swap(valueBlocks);
    keys_ = keys;
    values_ = values;
    capacity_ = newCapacity;
    return true;
}

bool U64HandleMap::insert(uint64_t key, uint16_t value) {
    if (key == kEmptyKey || capacity_ == 0) return false;
    // With 256 slots the limit is 192, so the 193rd insertion first doubles the table to 512. This
    // precedes the search, so a key already present can also cause growth.
    if (count_ >= (capacity_ * 3) >> 2) {
        const uint64_t grown = capacity_ * 2 < kMaxCapacity ? capacity_ * 2 : kMaxCapacity;
        // A failed growth keeps the map as it is; the insertion may still find room.
        if (grown > capacity_) rehash(grown);
    }
    uint64_t slot = homeSlot(key);
    // The count bounds the walk because a table that could not grow may have no empty slot left.
    for (uint64_t visited = 0; visited < capacity_; ++visited) {
        const uint64_t stored = keys_[slot];
        if (stored == key) return false;
        if (stored == kEmptyKey) {
            keys_[slot] = key;
            values_[slot] = value;
            ++count_;
            return true;
        }
        slot = slot + 1 == capacity_ ? 0 : slot + 1;
    }
    return false;
}

void U64HandleMap::erase(int64_t slotIndex) noexcept {
    if (slotIndex < 0 || static_cast<uint64_t>(slotIndex) >= capacity_) return;
    uint64_t hole = static_cast<uint64_t>(slotIndex);
    if (keys_[hole] == kEmptyKey) return;
    --count_;
    uint64_t j = hole;
    for (;;) {
        j = j + 1 == capacity_ ? 0 : j + 1;
        const uint64_t key = keys_[j];
        // The hole keeps its old key until the loop ends, so a full table stops only on coming
        // back round to it.
        if (key == kEmptyKey || j == hole) break;
        const uint64_t home = homeSlot(key);
        // The entry stays when its home lies cyclically in (hole, j]: the hole is not on its probe path.
        const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        // Example with 256 slots, hole 254 and j 1: an entry with home 255 stays, one with home
        // 254 moves into the hole.
        if (stays) continue;
        keys_[hole] = key;
        values_[hole] = values_[j];
        hole = j;
    }
    keys_[hole] = kEmptyKey;
    values_[hole] = kInvalidHandle;
}

void U64HandleMap::clear() noexcept {
    if (count_ == 0) return;
    for (uint64_t slot = 0; slot < capacity_; ++slot) {
        keys_[slot] = kEmptyKey;
        values_[slot] = kInvalidHandle;
    }
    count_ = 0;
}

int64_t U64HandleMap::nextSlot(int64_t slot) const noexcept {
    if (count_ == 0) return -1;
    // A slot of -1 starts the scan at 0, as firstSlot needs.
    for (uint64_t i = static_cast<uint64_t>(slot + 1); i < capacity_; ++i)
        if (keys_[i] != kEmptyKey) return static_cast<int64_t>(i);
    return -1;
}

} // namespace qz
