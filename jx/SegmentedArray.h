// jx::SegmentedArray: a growable array made of blocks that double in size, so that elements never move
// when it grows. The storage of the handle pools, the handle trees, U64HandleMap and the memory log sink.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace jx {

// Block 0 holds elements 0-255; block k >= 1 holds the 256 x 2^(k-1) elements from index 256 x 2^(k-1).
// A block is allocated whole when first needed and stays until freeBlocks. New elements of a trivially
// copyable type are zero-filled; other types are value-initialised when the count grows over them and
// destroyed when it shrinks below them. Not thread-safe: it belongs to its owner's thread.
template <typename T, int BlockCount>
class SegmentedArray {
    static constexpr bool kPlain = std::is_trivially_copyable_v<T>;
    static_assert(BlockCount >= 1 && BlockCount <= 24, "block table size");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "blocks come from the default operator new");

public:
    static constexpr uint64_t kMaxElements = uint64_t(256) << (BlockCount - 1);

    SegmentedArray() noexcept = default;
    ~SegmentedArray() { freeBlocks(); }
    SegmentedArray(const SegmentedArray&) = delete;
    SegmentedArray& operator=(const SegmentedArray&) = delete;

    // Block and offset of an element: indices below 512 need no bit search.
    static uint32_t blockIndexOf(uint64_t index) noexcept {
        if (index < 512) return static_cast<uint32_t>(index >> 8);
        return static_cast<uint32_t>(std::bit_width(index >> 8)); // highest set bit of (i >> 8), plus one
    }
    static uint64_t offsetOf(uint64_t index) noexcept {
        if (index < 512) return index & 0xFF;
        const uint32_t t = static_cast<uint32_t>(std::bit_width(index >> 8)) - 1;
        return index - (uint64_t(256) << t);
    }
    // Elements held by block k, and the index of its first element.
    static uint64_t blockCapacity(uint32_t k) noexcept { return k == 0 ? 256 : uint64_t(256) << (k - 1); }
    static uint64_t blockStart(uint32_t k) noexcept { return k == 0 ? 0 : uint64_t(256) << (k - 1); }

    // The element's address; the caller keeps the index below count(). Stays valid while the array grows.
    T* at(uint64_t index) noexcept { return blocks_[blockIndexOf(index)] + offsetOf(index); }
    const T* at(uint64_t index) const noexcept { return blocks_[blockIndexOf(index)] + offsetOf(index); }
    T& operator[](uint64_t index) noexcept { return *at(index); }
    const T& operator[](uint64_t index) const noexcept { return *at(index); }

    uint64_t count() const noexcept { return count_; }

    // Growing allocates the missing blocks whole and zero-fills (or value-initialises) the new elements;
    // shrinking lowers the count (destroying elements that are not plain) and keeps the blocks. False
    // (nothing changed) beyond kMaxElements or when a block cannot be allocated.
    bool resize(uint64_t n) noexcept {
        if (n <= count_) {
            destroyFrom(n);
            return true;
        }
        if (!ensureBlocks(n)) return false;
        for (uint64_t i = count_; i < n; ++i) {
            if constexpr (kPlain)
                std::memset(static_cast<void*>(at(i)), 0, sizeof(T));
            else
                ::new (static_cast<void*>(at(i))) T();
        }
        count_ = n;
        return true;
    }
    // Like growing with resize, filling the new elements with `value`; nothing when not growing.
    bool resizeFill(uint64_t n, const T& value) noexcept {
        if (n <= count_) return true;
        if (!ensureBlocks(n)) return false;
        for (uint64_t i = count_; i < n; ++i)
            ::new (static_cast<void*>(at(i))) T(value);
        count_ = n;
        return true;
    }
    // Allocates the blocks that hold elements 0 ... n - 1 as one run of memory, so that element i lies i
    // places after element 0 (for an array sized once and then read by index, as a hash table's slots).
    // The count stays 0 and later growth adds blocks of their own. False (nothing changed) when the array
    // already has a block, n is 0 or above kMaxElements, or the allocation fails.
    bool allocateInOneRun(uint64_t n) noexcept {
        if (n == 0 || n > kMaxElements || blocks_[0] != nullptr) return false;
        const uint32_t last = blockIndexOf(n - 1);
        const uint64_t elements = blockStart(last) + blockCapacity(last);
        void* run = ::operator new(elements * sizeof(T), std::nothrow);
        if (!run) return false;
        std::memset(run, 0, elements * sizeof(T));
        for (uint32_t k = 0; k <= last; ++k)
            blocks_[k] = static_cast<T*>(run) + blockStart(k);
        runBlocks_ = last + 1;
        return true;
    }
    // Frees every block (destroying the elements first); the count becomes 0.
    void freeBlocks() noexcept {
        destroyFrom(0);
        for (uint32_t k = 0; k < uint32_t(BlockCount); ++k) {
            if (k == 0 || k >= runBlocks_) ::operator delete(static_cast<void*>(blocks_[k]));
            blocks_[k] = nullptr;
        }
        runBlocks_ = 0;
        count_ = 0;
    }
    void swap(SegmentedArray& other) noexcept {
        std::swap(count_, other.count_);
        std::swap(runBlocks_, other.runBlocks_);
        for (int k = 0; k < BlockCount; ++k)
            std::swap(blocks_[k], other.blocks_[k]);
    }
    // Whether block k is allocated (for diagnostics and tests).
    bool hasBlock(uint32_t k) const noexcept { return blocks_[k] != nullptr; }

private:
    void destroyFrom(uint64_t n) noexcept {
        if constexpr (!kPlain)
            for (uint64_t i = n; i < count_; ++i)
                at(i)->~T();
        count_ = n;
    }
    bool ensureBlocks(uint64_t n) noexcept {
        if (n > kMaxElements) return false;
        const uint32_t last = blockIndexOf(n - 1);
        for (uint32_t k = 0; k <= last; ++k) {
            if (blocks_[k]) continue;
            const uint64_t bytes = blockCapacity(k) * sizeof(T);
            void* block = ::operator new(bytes, std::nothrow);
            if (!block) return false;
            std::memset(block, 0, bytes);
            blocks_[k] = static_cast<T*>(block);
        }
        return true;
    }

    uint64_t count_ = 0;
    T* blocks_[BlockCount] = {};
    // Blocks 0 ... runBlocks_ - 1 share one allocation (allocateInOneRun), freed through block 0.
    uint32_t runBlocks_ = 0;
};

} // namespace jx
