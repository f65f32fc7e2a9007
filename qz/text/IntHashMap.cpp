/*
 * Keeps the pairs in two parallel arrays with linear probing. insert creates the arrays on first
 * use and later grows them through allocate, which puts the old pairs back with place.
 */
#include "qz/text/IntHashMap.h"

#include <algorithm>
#include <new>
#include <utility>

namespace qz {

// Both arrays exist before any member changes, so a failed allocation leaves the map as it was.
bool IntHashMap::allocate(uint32_t capacity) {
    std::unique_ptr<uint32_t[]> keys(new (std::nothrow) uint32_t[capacity]);
    std::unique_ptr<uint16_t[]> values(new (std::nothrow) uint16_t[capacity]);
    if (!keys || !values) return false;
    std::fill_n(keys.get(), capacity, kEmptyKey);
    std::fill_n(values.get(), capacity, kAbsent);
    std::unique_ptr<uint32_t[]> oldKeys = std::exchange(keys_, std::move(keys));
    std::unique_ptr<uint16_t[]> oldValues = std::exchange(values_, std::move(values));
    const uint32_t oldCapacity = std::exchange(capacity_, capacity);
    // place counts every key again during the rehash.
    count_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (oldKeys[i] != kEmptyKey) place(oldKeys[i], oldValues[i]);
    return true;
}

// The key must be absent and a slot free. The mask replaces a modulo because capacities are powers
// of two.
void IntHashMap::place(uint32_t key, uint16_t value) {
    uint32_t slot = mix(key) & (capacity_ - 1);
    while (keys_[slot] != kEmptyKey)
        slot = (slot + 1) & (capacity_ - 1);
    keys_[slot] = key;
    values_[slot] = value;
    ++count_;
}

bool IntHashMap::insert(uint32_t key, uint16_t value) {
    if (key == kEmptyKey) return false;
    if (!keys_ && !allocate(kInitialCapacity)) return false;
    if (find(key) != kAbsent) return true;
    // At 256 slots, the insertion that finds 192 keys doubles the map first.
    if (count_ >= capacity_ / 4 * 3 && capacity_ < kMaxCapacity) allocate(capacity_ * 2);
    // A full map at its largest size (or one that could not grow) takes no more keys; one slot always
    // stays empty so that probing ends.
    if (count_ + 1 >= capacity_) return false;
    place(key, value);
    return true;
}

void IntHashMap::clear() {
    if (!keys_) return;
    std::fill_n(keys_.get(), capacity_, kEmptyKey);
    std::fill_n(values_.get(), capacity_, kAbsent);
    count_ = 0;
}

} // namespace qz
