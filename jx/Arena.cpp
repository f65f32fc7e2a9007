// jx::Arena: block management, bump allocation and the reclaiming of freed runs. The per-thread arena
// (Arena::current and friends) lives with the toolkit's per-thread state.
#include "jx/Arena.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace jx {

namespace arena_detail {

static_assert(sizeof(Arena::AllocationHeader) + sizeof(void*) <= Arena::kHeaderReserve,
              "the header and the back pointer must fit in front of the payload");

constexpr uint64_t roundUp8(uint64_t value) {
    return (value + 7) & ~uint64_t(7);
}

// Alignments are powers of two in practice (a mask); any other value still works (a division).
inline uint64_t roundUp(uint64_t value, uint64_t multiple) {
    if ((multiple & (multiple - 1)) == 0) return (value + multiple - 1) & ~(multiple - 1);
    return (value + multiple - 1) / multiple * multiple;
}

// Blocks come from the non-throwing operator new so that scratch memory never throws; a failure ends the
// process, as callers rely on a non-null answer.
Arena::Block* newBlock(uint64_t capacity) {
    void* memory = ::operator new(sizeof(Arena::Block) + capacity, std::nothrow);
    if (!memory) std::abort();
    auto* block = static_cast<Arena::Block*>(memory);
    block->data = reinterpret_cast<char*>(block + 1);
    block->capacity = capacity;
    block->used = 0;
    block->next = nullptr;
    return block;
}

void deleteBlock(Arena::Block* block) noexcept {
    ::operator delete(static_cast<void*>(block));
}

Arena::AllocationHeader* headerFromPayload(const void* payload) noexcept {
    Arena::AllocationHeader* header;
    std::memcpy(&header, static_cast<const char*>(payload) - sizeof(void*), sizeof(header));
    return header;
}

} // namespace arena_detail

Arena::Arena(uint64_t blockSize) : blockSize_(blockSize ? blockSize : kDefaultBlockSize) {
    first_ = arena_detail::newBlock(blockSize_);
    current_ = first_;
}

Arena::~Arena() {
    releaseAll();
}

const Arena::AllocationHeader* Arena::headerOf(const void* payload) noexcept {
    return arena_detail::headerFromPayload(payload);
}

Arena::Block* Arena::obtainBlock(uint64_t wanted) {
    if (recycle_) {
        Block* previous = nullptr;
        for (Block* block = freeList_; block; previous = block, block = block->next) {
            if (block->capacity < wanted) continue;
            if (previous) {
                previous->next = block->next;
            } else {
                freeList_ = block->next;
            }
            block->next = nullptr;
            block->used = 0;
            --freeBlockCount_;
            return block;
        }
    }
    return arena_detail::newBlock(wanted);
}

void Arena::retireBlock(Block* block) noexcept {
    block->used = 0;
    if (!recycle_) {
        arena_detail::deleteBlock(block);
        return;
    }
    block->next = freeList_;
    freeList_ = block;
    ++freeBlockCount_;
}

void* Arena::alloc(uint64_t size, uint64_t alignment, bool zero) {
    if (size == 0) return nullptr;
    const uint64_t align = alignment < 8 ? 8 : alignment;

    if (!current_) {
        // After releaseAll: start over with a new first block.
        first_ = obtainBlock(blockSize_);
        current_ = first_;
    }

    for (;;) {
        Block* block = current_;
        const uint64_t start = arena_detail::roundUp8(block->used);
        const uintptr_t base = reinterpret_cast<uintptr_t>(block->data) + start;
        const uintptr_t payload = static_cast<uintptr_t>(arena_detail::roundUp(base + kHeaderReserve, align));
        const uint64_t span = payload - base + size;
        if (start + span <= block->capacity) {
            auto* header = reinterpret_cast<AllocationHeader*>(base);
            header->block = block;
            header->previous = newest_;
            header->span = span;
            header->size = size;
            header->offset = static_cast<uint32_t>(payload - base);
            header->freed = 0;
            std::memcpy(reinterpret_cast<void*>(payload - sizeof(void*)), &header, sizeof(header));
            newest_ = header;
            block->used = start + span;
            ++liveCount_;
            void* result = reinterpret_cast<void*>(payload);
            if (zero) std::memset(result, 0, size);
            return result;
        }
        // With alignment up to 8 the span is the same in any block. A larger alignment's gap depends on
        // where the data area starts, so ask for the worst case and never chain a block that cannot serve.
        const uint64_t needed = align <= 8 ? span : kHeaderReserve + (align - 8) + size;
        const uint64_t wanted = needed > blockSize_ ? needed : blockSize_;
        Block* next = obtainBlock(wanted);
        next->next = current_;
        current_ = next;
    }
}

void Arena::free(void* payload, bool zero) {
    if (!payload) return;
    AllocationHeader* header = arena_detail::headerFromPayload(payload);
    if (header->freed) return; // a repeated free of a still-marked payload must not corrupt the count
    header->freed = 1;
    --liveCount_;
    if (zero) std::memset(payload, 0, header->size);

    if (header != newest_) return;
    while (newest_ && newest_->freed) {
        AllocationHeader* freed = newest_;
        Block* block = freed->block;
        block->used = static_cast<uint64_t>(reinterpret_cast<char*>(freed) - block->data);
        newest_ = freed->previous;
    }
    while (current_ && current_ != first_ && current_->used == 0) {
        Block* empty = current_;
        current_ = empty->next;
        retireBlock(empty);
    }
}

void Arena::reset() {
    while (current_ && current_ != first_) {
        Block* block = current_;
        current_ = block->next;
        retireBlock(block);
    }
    if (first_) {
        first_->used = 0;
        first_->next = nullptr;
    }
    current_ = first_;
    liveCount_ = 0;
    newest_ = nullptr;
}

void Arena::releaseAll() {
    reset();
    while (freeList_) {
        Block* block = freeList_;
        freeList_ = block->next;
        arena_detail::deleteBlock(block);
    }
    freeBlockCount_ = 0;
    if (first_) arena_detail::deleteBlock(first_);
    first_ = nullptr;
    current_ = nullptr;
}

} // namespace jx
