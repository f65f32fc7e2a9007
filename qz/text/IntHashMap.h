// qz::IntHashMap: open addressing from 32-bit keys to 16-bit values, the glyph caches of a face.
// Capacity starts at 256 and doubles (up to 8,388,608) before an insertion that finds the map three
// quarters full. Key 0xFFFFFFFF marks an empty slot and is never stored.
#pragma once

#include <cstdint>
#include <memory>

namespace qz {

class IntHashMap {
public:
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFF;
    static constexpr uint16_t kAbsent = 0xFFFF;
    static constexpr uint32_t kInitialCapacity = 256;
    static constexpr uint32_t kMaxCapacity = 8388608;

    IntHashMap() = default;

    // The value stored for the key, kAbsent when none.
    uint16_t find(uint32_t key) const {
        if (!keys_ || key == kEmptyKey) return kAbsent;
        for (uint32_t slot = mix(key) & (capacity_ - 1);; slot = (slot + 1) & (capacity_ - 1)) {
            if (keys_[slot] == key) return values_[slot];
            if (keys_[slot] == kEmptyKey) return kAbsent;
        }
    }
    // Stores the pair unless the key is present (then nothing changes). False for the empty key, or when
    // the map cannot grow and has no free slot left.
    bool insert(uint32_t key, uint16_t value);
    void clear();

    uint32_t capacity() const { return capacity_; }
    uint32_t count() const { return count_; }

    static uint32_t mix(uint32_t x) {
        x ^= x >> 16;
        x *= 0x85ebca6bu;
        x ^= x >> 13;
        x *= 0xc2b2ae35u;
        x ^= x >> 16;
        return x;
    }

private:
    bool allocate(uint32_t capacity);
    void place(uint32_t key, uint16_t value);

    std::unique_ptr<uint32_t[]> keys_;
    std::unique_ptr<uint16_t[]> values_;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};

} // namespace qz
