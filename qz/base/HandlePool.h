// 16-bit handle pools: qz::HandlePool (fixed capacity, records kept by the owner) and
// qz::GrowableHandlePool (records kept in the pool's own segmented storage). A handle is valid exactly while
// it is allocated; 0xFFFF means no handle and is never handed out.
#pragma once

#include "qz/base/SegmentedArray.h"

#include <cstdint>
#include <new>
#include <utility>

namespace qz {

inline constexpr uint16_t kInvalidHandle = 0xFFFF;

// Dense and sparse index arrays: dense positions 0 to count-1 hold the live handles, the rest the free ones;
// sparse[h] is h's position in the dense array. Handles are first handed out 0, 1, 2 ... in order.
// Iterate live handles by position (handleAt(0 .. count-1)); a release during the walk moves the last live
// handle into the released position. Not thread-safe: it belongs to its owner's thread.
template <uint16_t Capacity>
class HandlePool {
    static_assert(Capacity > 0 && Capacity < kInvalidHandle, "0xFFFF must never be a handle");

public:
    HandlePool() noexcept {
        for (uint16_t i = 0; i < Capacity; ++i) {
            dense_[i] = i;
            sparse_[i] = kInvalidHandle;
        }
    }

    // The next free handle, or 0xFFFF when all are live.
    uint16_t allocate() noexcept {
        if (count_ >= Capacity) return kInvalidHandle;
        const uint16_t handle = dense_[count_];
        sparse_[handle] = count_;
        ++count_;
        return handle;
    }
    // Frees a live handle (the owner resets its record first); false, changing nothing, for a handle that
    // is not live, so a double release cannot corrupt the arrays.
    bool release(uint16_t handle) noexcept {
        if (!isValid(handle)) return false;
        const uint16_t position = sparse_[handle];
        --count_;
        const uint16_t last = dense_[count_];
        dense_[position] = last;
        sparse_[last] = position;
        dense_[count_] = handle;
        return true;
    }
    bool isValid(uint16_t handle) const noexcept {
        return handle != kInvalidHandle && handle < Capacity && sparse_[handle] < count_ &&
               dense_[sparse_[handle]] == handle;
    }

    uint16_t count() const noexcept { return count_; }
    static constexpr uint16_t capacity() noexcept { return Capacity; }
    // The live handle at dense position `position` (below count()).
    uint16_t handleAt(uint16_t position) const noexcept { return dense_[position]; }

private:
    uint16_t count_ = 0;
    uint16_t dense_[Capacity];
    uint16_t sparse_[Capacity];
};

// The same scheme with both index arrays and the records in 9-block segmented arrays, so that records never
// move as the pool grows (pointers to records stay valid while their handle is live). A record is
// constructed (its empty value) when its handle is allocated and destroyed when it is released or the pool
// is destroyed. Not thread-safe: it belongs to its owner's thread.
template <typename T>
class GrowableHandlePool {
public:
    // The largest capacity: handles 0 to 0xFFFE.
    static constexpr uint16_t kMaxCapacity = 0xFFFF;

    GrowableHandlePool() noexcept = default;
    ~GrowableHandlePool() {
        for (uint16_t i = 0; i < count_; ++i)
            record(*dense_.at(i))->~T();
        dense_.freeBlocks();
        sparse_.freeBlocks();
        records_.freeBlocks();
    }
    GrowableHandlePool(const GrowableHandlePool&) = delete;
    GrowableHandlePool& operator=(const GrowableHandlePool&) = delete;

    // The next free handle with a fresh record, growing when all are live; 0xFFFF when 0xFFFF handles are
    // live or growth fails.
    uint16_t allocate() {
        if (count_ >= capacity()) {
            if (count_ >= kMaxCapacity) return kInvalidHandle;
            if (!grow(nextCapacity())) return kInvalidHandle;
        }
        const uint16_t handle = *dense_.at(count_);
        *sparse_.at(handle) = count_;
        ++count_;
        new (record(handle)) T();
        return handle;
    }
    // Destroys the record and frees the handle; false, changing nothing, for a handle that is not live.
    bool release(uint16_t handle) {
        if (!isValid(handle)) return false;
        record(handle)->~T();
        const uint16_t position = *sparse_.at(handle);
        --count_;
        const uint16_t last = *dense_.at(count_);
        *dense_.at(position) = last;
        *sparse_.at(last) = position;
        *dense_.at(count_) = handle;
        return true;
    }
    bool isValid(uint16_t handle) const noexcept {
        if (handle == kInvalidHandle || handle >= capacity()) return false;
        const uint16_t position = *sparse_.at(handle);
        return position < count_ && *dense_.at(position) == handle;
    }
    // Makes room for n handles (n above the capacity, at most 0xFFFF; other values change nothing and
    // answer whether the capacity already suffices). False when a block cannot be allocated.
    bool grow(uint32_t n) {
        const uint32_t old = capacity();
        if (n <= old) return true;
        if (n > kMaxCapacity) return false;
        if (!dense_.resize(n) || !sparse_.resizeFill(n, kInvalidHandle) || !records_.resize(n)) {
            // Keep the three arrays at one capacity; blocks already allocated stay for the next attempt.
            dense_.resize(old);
            sparse_.resize(old);
            records_.resize(old);
            return false;
        }
        for (uint32_t i = old; i < n; ++i)
            *dense_.at(i) = static_cast<uint16_t>(i);
        return true;
    }

    // The record of a live handle.
    T* get(uint16_t handle) noexcept { return isValid(handle) ? record(handle) : nullptr; }
    const T* get(uint16_t handle) const noexcept {
        return isValid(handle) ? const_cast<GrowableHandlePool*>(this)->record(handle) : nullptr;
    }

    uint16_t count() const noexcept { return count_; }
    uint32_t capacity() const noexcept { return static_cast<uint32_t>(dense_.count()); }
    uint16_t handleAt(uint16_t position) const noexcept { return *dense_.at(position); }

    // The capacity a full pool grows to: 256 from empty, then double the room of the blocks up to the one
    // holding the last handle, capped at 0xFFFF.
    uint32_t nextCapacity() const noexcept {
        const uint32_t current = capacity();
        if (current == 0) return 256;
        const uint32_t lastBlock = Records::blockIndexOf(current - 1);
        const uint64_t doubled = 2 * (uint64_t(256) << lastBlock);
        return doubled >= 65536 ? kMaxCapacity : static_cast<uint32_t>(doubled);
    }

private:
    struct Slot {
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    using Records = SegmentedArray<Slot, 9>;

    T* record(uint16_t handle) noexcept {
        return std::launder(reinterpret_cast<T*>(records_.at(handle)->bytes));
    }

    uint16_t count_ = 0;
    SegmentedArray<uint16_t, 9> dense_; // its count is the capacity
    SegmentedArray<uint16_t, 9> sparse_;
    Records records_;
};

} // namespace qz
