// jx::Arena: scratch memory served from chained blocks with a bump pointer, for short-lived allocations
// that are given back in roughly the reverse order of allocation. Each thread has its own (Arena::current);
// a private arena can serve one job and be released as a whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jx {

// Belongs to one thread; nothing in it is locked. Freeing the newest allocation gives its space back at
// once; freeing an older one only marks it until every allocation made after it is freed too, so strictly
// nested (stack-like) use holds only what is live. Emptied blocks are recycled through a free list, so a
// steady pattern stops calling the heap after its first rounds. Payloads never move.
class Arena {
public:
    static constexpr uint64_t kDefaultBlockSize = 4096;
    // Bytes reserved in front of every payload: the allocation header and the back pointer.
    static constexpr uint64_t kHeaderReserve = 48;

    // One heap allocation: this header, then `capacity` bytes of data.
    struct Block {
        char* data;        // right behind this header
        uint64_t capacity; // bytes of the data area
        uint64_t used;     // bytes taken, measured from data
        Block* next;       // next older block in the used chain, or next block in the free list
    };

    // At the start of each allocation's span (8-byte aligned). The 8 bytes right before every payload
    // hold a pointer back to this header.
    struct AllocationHeader {
        Block* block;
        AllocationHeader* previous; // the allocation made before this one
        uint64_t span;              // header address to the end of the payload
        uint64_t size;              // requested bytes
        uint32_t offset;            // header address to the payload
        uint8_t freed;              // 0 while live
    };

    // Allocates the first block with a data area of `blockSize` bytes (0 means kDefaultBlockSize).
    // A heap failure for a block ends the process: callers never see null for a non-zero request.
    explicit Arena(uint64_t blockSize = 0);
    // Releases every block (releaseAll).
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `size` usable bytes aligned to max(8, alignment) (alignment 0 counts as 8), zero-filled when asked.
    // Null for size 0, which changes nothing.
    void* alloc(uint64_t size, uint64_t alignment = 8, bool zero = false);
    // Marks the allocation freed (zero-filling its bytes first when asked) and reclaims the run of freed
    // allocations at the newest end. Null does nothing. The pointer must come from this arena.
    void free(void* payload, bool zero = false);
    // Forgets every allocation at once: blocks other than the first are recycled (or returned to the heap
    // when recycling is off), the first block is emptied.
    void reset();
    // reset, then returns every block, the first one included, to the heap. The arena holds nothing; a
    // later alloc starts a new first block.
    void releaseAll();

    // The calling thread's arena, created on first use with the thread's block size. Defined with the
    // per-thread state (qz/base/ThreadState.cpp): link qz_core_base to use these three.
    static Arena* current();
    // Releases the calling thread's arena when it has no live allocation; a busy arena stays.
    static void releaseThreadArena();
    // The block size of an arena the calling thread creates later; an existing thread arena takes it too
    // (with 0 read as kDefaultBlockSize).
    static void setThreadBlockSize(uint64_t bytes);

    uint64_t blockSize() const noexcept { return blockSize_; }
    // 0 means kDefaultBlockSize. Applies to blocks made afterwards.
    void setBlockSize(uint64_t bytes) noexcept { blockSize_ = bytes ? bytes : kDefaultBlockSize; }
    uint64_t liveCount() const noexcept { return liveCount_; }
    bool isIdle() const noexcept { return liveCount_ == 0; }
    uint64_t freeBlockCount() const noexcept { return freeBlockCount_; }
    // On (the default): emptied blocks go to the free list. Off: they go back to the heap.
    bool recycles() const noexcept { return recycle_ != 0; }
    void setRecycle(bool on) noexcept { recycle_ = on ? 1 : 0; }

    // Introspection for diagnostics and tests.
    const Block* currentBlock() const noexcept { return current_; }
    const Block* firstBlock() const noexcept { return first_; }
    const Block* freeList() const noexcept { return freeList_; }
    const AllocationHeader* newest() const noexcept { return newest_; }
    // The header of a payload this arena handed out.
    static const AllocationHeader* headerOf(const void* payload) noexcept;

private:
    // A block with at least `wanted` bytes of data: from the free list when recycling, else the heap.
    Block* obtainBlock(uint64_t wanted);
    // An emptied block: onto the free list when recycling, else back to the heap.
    void retireBlock(Block* block) noexcept;

    Block* current_ = nullptr;
    Block* first_ = nullptr;
    Block* freeList_ = nullptr;
    AllocationHeader* newest_ = nullptr;
    uint64_t blockSize_ = kDefaultBlockSize;
    uint64_t liveCount_ = 0;
    uint64_t freeBlockCount_ = 0;
    uint8_t recycle_ = 1;
};

} // namespace jx
