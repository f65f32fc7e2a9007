// pmw::HandleTable: the context's 16-bit handle pools whose capacity is chosen at run time (draw lists,
// textures). Dense positions 0..count-1 hold the live handles, the rest the free ones; sparse[h] is h's
// position. The storage (2 * capacity u16) belongs to the owner; the table only indexes it.
#pragma once

#include <cstdint>

namespace pmw {

class HandleTable {
public:
    static constexpr uint16_t kNone = 0xFFFF;

    // Sets the table over `storage` (2 * capacity entries) with every handle free.
    void init(uint16_t* storage, uint16_t capacity) {
        dense_ = storage;
        sparse_ = storage + capacity;
        capacity_ = capacity;
        count_ = 0;
        for (uint16_t i = 0; i < capacity; ++i) {
            dense_[i] = i;
            sparse_[i] = kNone;
        }
    }

    // The next free handle, or 0xFFFF when all are live.
    uint16_t allocate() {
        if (count_ >= capacity_) return kNone;
        const uint16_t handle = dense_[count_];
        sparse_[handle] = count_++;
        return handle;
    }
    // Frees a live handle; false, changing nothing, for any other value.
    bool release(uint16_t handle) {
        if (!isLive(handle)) return false;
        const uint16_t position = sparse_[handle];
        const uint16_t last = dense_[--count_];
        dense_[position] = last;
        sparse_[last] = position;
        dense_[count_] = handle;
        sparse_[handle] = kNone;
        return true;
    }
    bool isLive(uint16_t handle) const {
        return handle < capacity_ && sparse_[handle] < count_ && dense_[sparse_[handle]] == handle;
    }

    uint16_t count() const { return count_; }
    uint16_t capacity() const { return capacity_; }
    uint16_t handleAt(uint16_t position) const { return dense_[position]; }

private:
    uint16_t* dense_ = nullptr;
    uint16_t* sparse_ = nullptr;
    uint16_t count_ = 0;
    uint16_t capacity_ = 0;
};

} // namespace pmw
