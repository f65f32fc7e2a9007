// jx::StableDynHandleDataAllocator: growth, allocation and release of 16-bit handles.
#include "jx/DataTree.h"

#include <cstring>

namespace jx {

bool StableDynHandleDataAllocator::reserve(uint32_t n) noexcept {
    if (n > kMaxHandles) n = kMaxHandles;
    if (n <= capacity_) return true;
    // capacity_ moves only after all three arrays have grown, so a failed resize leaves the old
    // range in use.
    if (!dense_.resize(n) || !sparse_.resize(n) || !links_.resize(n)) return false;
    for (uint32_t i = capacity_; i < n; ++i) {
        dense_[i] = static_cast<uint16_t>(i);
        sparse_[i] = kNoNode;
    }
    capacity_ = n;
    return true;
}

uint16_t StableDynHandleDataAllocator::allocateHandle() noexcept {
    if (used_ >= capacity_) {
        if (used_ >= kMaxHandles) return kNoNode;
        // Capacity doubles from 256 up to 32768; the next request, 65536, is cut to 65535 by
        // reserve, which keeps 0xFFFF free to mean kNoNode.
        const uint32_t grown = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
        if (!reserve(grown)) return kNoNode;
    }
    const uint16_t h = dense_[used_];
    sparse_[h] = static_cast<uint16_t>(used_);
    ++used_;
    links_[h] = Links::fresh();
    return h;
}

bool StableDynHandleDataAllocator::freeHandle(uint16_t h) noexcept {
    if (!isValidHandle(h)) return false;
    std::memset(static_cast<void*>(&links_[h]), 0, sizeof(Links));
    const uint16_t position = sparse_[h];
    // Swaps h with the last used entry. With dense 0 1 2 in use, freeing 0 gives 2 1 | 0, so 0 is
    // handed out next. Storing used_ in sparse_[h] makes isValidHandle(h) fail; freeing the last
    // entry swaps it with itself.
    --used_;
    const uint16_t last = dense_[used_];
    dense_[position] = last;
    sparse_[last] = position;
    dense_[used_] = h;
    sparse_[h] = static_cast<uint16_t>(used_);
    return true;
}

void StableDynHandleDataAllocator::clear() noexcept {
    if (used_ == 0) return;
    for (uint32_t i = 0; i < capacity_; ++i) {
        std::memset(static_cast<void*>(&links_[i]), 0, sizeof(Links));
        dense_[i] = static_cast<uint16_t>(i);
        sparse_[i] = kNoNode;
    }
    used_ = 0;
}

} // namespace jx
