// qz::QZNodeArena: chunked node blocks with a count of live blocks per chunk.
#include "qz/core/QZNodeArena.h"

#include <algorithm>
#include <new>

namespace qz {

namespace {

// Each block starts with this header; the node follows it.
struct BlockHeader {
    QZNodeArena::Chunk* chunk; // null for a heap block
};

constexpr size_t kFirstChunk = 4096;
constexpr size_t kLargestChunk = 64 * 1024; // below the allocator's usual mmap threshold

// The inline allocate() writes the header as a bare chunk pointer.
static_assert(sizeof(BlockHeader) == sizeof(QZNodeArena::Chunk*));
static_assert(sizeof(BlockHeader) % QZNodeArena::kAlignment == 0);

} // namespace

// Starts at 0 and counts down one per released block; sealing adds the number handed out, so it reaches 0
// exactly once: when the read has ended and every block is released. Releases may come from any thread
// that owns the tree by then, so the count is atomic.
struct QZNodeArena::Chunk {
    std::atomic<int64_t> live{0};
};
static_assert(sizeof(QZNodeArena::Chunk) % QZNodeArena::kAlignment == 0);

QZNodeArena::~QZNodeArena() {
    seal();
}

void QZNodeArena::seal() noexcept {
    if (!chunk_) return;
    Chunk* chunk = chunk_;
    chunk_ = nullptr;
    if (chunk->live.fetch_add(allocated_, std::memory_order_acq_rel) + allocated_ == 0) {
        chunk->~Chunk();
        ::operator delete(chunk);
    }
    allocated_ = 0;
}

void* QZNodeArena::allocateInNewChunk(size_t need) noexcept {
    seal();
    used_ = capacity_ = 0; // no room until a new chunk is in place
    nextSize_ = nextSize_ ? std::min(nextSize_ * 2, kLargestChunk) : kFirstChunk;
    const size_t size = std::max(nextSize_, sizeof(Chunk) + need);
    void* memory = ::operator new(size, std::nothrow);
    if (!memory) return nullptr;
    chunk_ = new (memory) Chunk();
    used_ = sizeof(Chunk);
    capacity_ = size;
    auto* header = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(chunk_) + used_);
    header->chunk = chunk_;
    used_ += need;
    ++allocated_;
    return header + 1;
}

void* QZNodeArena::allocateOnHeap(size_t bytes) noexcept {
    void* memory = ::operator new(sizeof(BlockHeader) + bytes, std::nothrow);
    if (!memory) return nullptr;
    auto* header = static_cast<BlockHeader*>(memory);
    header->chunk = nullptr;
    return header + 1;
}

void QZNodeArena::release(void* block) noexcept {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    Chunk* chunk = header->chunk;
    if (!chunk) {
        ::operator delete(header);
        return;
    }
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0) {
        chunk->~Chunk();
        ::operator delete(chunk);
    }
}

} // namespace qz
