// Growable pointer array: one heap block with a small header followed by the item slots.
#include "jx/PointerArray.h"

#include <cstring>
#include <new>

namespace jx {

namespace PointerArrayDetail {

constexpr int32_t kFirstCapacity = 4;
constexpr int32_t kMaxCapacity = 0x7FFFFFFF;

} // namespace PointerArrayDetail

bool PointerArray::reserve(int32_t n) noexcept {
    // A zero or negative n also succeeds here, so the array may still have no block afterwards.
    if (n <= capacity()) return true;

    // The block is allocated without throwing: a failed growth is an answer, not an exception.
    const size_t bytes = sizeof(Block) + static_cast<size_t>(n) * sizeof(void*);
    void* memory = ::operator new(bytes, std::nothrow);
    if (!memory) return false;

    Block* block = static_cast<Block*>(memory);
    // count() still reads the old block, or gives 0 when there is none.
    block->count = count();
    block->capacity = n;
    block->items = reinterpret_cast<void**>(block + 1);
    if (block_) {
        if (block_->count > 0)
            std::memcpy(block->items, block_->items, static_cast<size_t>(block_->count) * sizeof(void*));
        ::operator delete(block_);
    }
    block_ = block;
    return true;
}

bool PointerArray::grow() noexcept {
    const int32_t cap = capacity();
    if (cap == 0) return reserve(PointerArrayDetail::kFirstCapacity);
    // The largest value doubled here, 0x3FFFFFFF, gives 0x7FFFFFFE; from 0x40000000 on doubling
    // would overflow int32_t, so growth jumps to kMaxCapacity.
    if (cap < 0x40000000) return reserve(2 * cap);
    if (cap == PointerArrayDetail::kMaxCapacity) return false;
    return reserve(PointerArrayDetail::kMaxCapacity);
}

bool PointerArray::add(void* item) noexcept {
    // Without a block both are 0, so the first add goes through grow(), which creates the block
    // used below.
    if (count() == capacity() && !grow()) return false;
    block_->items[block_->count++] = item;
    return true;
}

bool PointerArray::insertAt(void* item, int32_t index) noexcept {
    const int32_t n = count();
    if (index < 0 || index > n) return false;
    if (n == capacity() && !grow()) return false;
    // Read only after grow(), which may have replaced the block.
    void** items = block_->items;
    // With 5 items and index 2, slots 2-4 move to 3-5; the ranges overlap, hence memmove.
    std::memmove(items + index + 1, items + index, static_cast<size_t>(n - index) * sizeof(void*));
    items[index] = item;
    ++block_->count;
    return true;
}

void* PointerArray::removeAt(int32_t index) noexcept {
    const int32_t n = count();
    if (index < 0 || index >= n) return nullptr;
    void** items = block_->items;
    void* item = items[index];
    std::memmove(items + index, items + index + 1, static_cast<size_t>(n - index - 1) * sizeof(void*));
    --block_->count;
    return item;
}

void PointerArray::freeStorage() noexcept {
    ::operator delete(block_);
    // Null reads as count and capacity 0, so the array can be refilled and the destructor's later
    // call deletes nothing.
    block_ = nullptr;
}

} // namespace jx
