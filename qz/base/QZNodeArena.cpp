// qz::QZNodeArena: chunked node blocks with a count of live blocks per chunk.
#include "qz/base/QZNodeArena.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace qz {

namespace {

// Each block starts with this header; the node follows it.
struct BlockHeader {
    QZNodeArena::Chunk* chunk; // null for a heap block
};

constexpr size_t kFirstChunk = 4096;
constexpr size_t kLargestChunk = 64 * 1024; // below the allocator's usual mmap threshold
// Freed full-size chunks kept for the next read: enough for a large layout, so that reading again neither
// asks the allocator for every chunk nor faults in pages that freeing the last tree handed back to the
// system.
constexpr size_t kPooledChunks = 256;

// The inline allocate() writes the header as a bare chunk pointer.
static_assert(sizeof(BlockHeader) == sizeof(QZNodeArena::Chunk*));
static_assert(sizeof(BlockHeader) % QZNodeArena::kAlignment == 0);

} // namespace

// Starts at 0 and counts down one per released block; sealing adds the number handed out, so it reaches 0
// exactly once: when the read has ended and every block is released. Releases may come from any thread
// that owns the tree by then, so the count is atomic.
struct QZNodeArena::Chunk {
    std::atomic<int64_t> live{0};
    size_t size = 0;
    Chunk* nextPooled = nullptr;
};
static_assert(sizeof(QZNodeArena::Chunk) % QZNodeArena::kAlignment == 0);

namespace {

// Full-size chunks whose blocks are all gone. Chunks are freed by whichever thread drops their last block,
// and taken once per chunk, so a lock costs little here.
struct ChunkPool {
    std::mutex mutex;
    QZNodeArena::Chunk* first = nullptr;
    size_t count = 0;
    // The pool goes with the module (a plug-in library is unloaded while the host runs on); trees in static
    // objects destroyed after it free their chunks straight to the heap.
    ~ChunkPool();
};

// At namespace scope, so its destructor is registered when the module loads, never during exit.
ChunkPool gChunkPool;
constinit bool gChunkPoolGone = false;
// The thread's outermost live release batch.
constinit thread_local QZNodeArena::ReleaseBatch* tReleaseBatch = nullptr;

void deleteChunk(QZNodeArena::Chunk* chunk) noexcept {
    chunk->~Chunk();
    ::operator delete(chunk);
}

ChunkPool::~ChunkPool() {
    gChunkPoolGone = true;
    while (QZNodeArena::Chunk* chunk = first) {
        first = chunk->nextPooled;
        deleteChunk(chunk);
    }
    count = 0;
}

QZNodeArena::Chunk* takePooledChunk() noexcept {
    if (gChunkPoolGone) return nullptr;
    std::lock_guard<std::mutex> lock(gChunkPool.mutex);
    QZNodeArena::Chunk* chunk = gChunkPool.first;
    if (chunk) {
        gChunkPool.first = chunk->nextPooled;
        --gChunkPool.count;
    }
    return chunk;
}

// The chunk's last block is gone: into the pool when it is full-size and there is room, else back to the
// heap.
void freeChunk(QZNodeArena::Chunk* chunk) noexcept {
    if (chunk->size == kLargestChunk && !gChunkPoolGone) {
        std::lock_guard<std::mutex> lock(gChunkPool.mutex);
        if (gChunkPool.count < kPooledChunks) {
            chunk->nextPooled = gChunkPool.first;
            gChunkPool.first = chunk;
            ++gChunkPool.count;
            return;
        }
    }
    deleteChunk(chunk);
}

// Takes `count` released blocks from the chunk's count; the last ones free it.
void takeReleased(QZNodeArena::Chunk* chunk, int64_t count) noexcept {
    if (chunk->live.fetch_sub(count, std::memory_order_acq_rel) - count == 0) freeChunk(chunk);
}

} // namespace

QZNodeArena::~QZNodeArena() {
    seal();
}

void QZNodeArena::seal() noexcept {
    if (!chunk_) return;
    Chunk* chunk = chunk_;
    chunk_ = nullptr;
    if (chunk->live.fetch_add(allocated_, std::memory_order_acq_rel) + allocated_ == 0) freeChunk(chunk);
    allocated_ = 0;
}

void* QZNodeArena::allocateInNewChunk(size_t need) noexcept {
    seal();
    used_ = capacity_ = 0; // no room until a new chunk is in place
    nextSize_ = nextSize_ ? std::min(nextSize_ * 2, kLargestChunk) : kFirstChunk;
    const size_t size = std::max(nextSize_, sizeof(Chunk) + need);
    if (size == kLargestChunk) chunk_ = takePooledChunk();
    if (chunk_) {
        chunk_->live.store(0, std::memory_order_relaxed);
    } else {
        void* memory = ::operator new(size, std::nothrow);
        if (!memory) return nullptr;
        chunk_ = new (memory) Chunk();
        chunk_->size = size;
    }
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

jx::ImmutableString QZNodeArena::makeString(QZNodeArena* arena, std::string_view text) {
    using Buffer = jx::ImmutableString::Buffer;
    static_assert(alignof(Buffer) <= kAlignment);
    // Long texts are rare and would leave much of a chunk unused.
    if (!arena || text.empty() || text.size() > kLargestChunk / 16)
        return jx::ImmutableString::fromView(text);
    void* block = arena->allocate(Buffer::externalBytes(text.size()));
    if (!block) return jx::ImmutableString::fromView(text);
    Buffer* buffer = Buffer::createExternal(block, text.size(), releaseString);
    copyShort(buffer->chars(), text.data(), text.size());
    return jx::ImmutableString::adoptBuffer(buffer, text.size());
}

void QZNodeArena::releaseString(jx::ImmutableString::Buffer* done) noexcept {
    release(blockOfString(done));
}

void QZNodeArena::release(void* block) noexcept {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    Chunk* chunk = header->chunk;
    if (!chunk) {
        ::operator delete(header);
        return;
    }
    if (ReleaseBatch* batch = tReleaseBatch) {
        batch->run_.release(block);
        return;
    }
    takeReleased(chunk, 1);
}

// Taking a run's blocks at once is the same sum as taking them one by one: the count still reaches 0
// exactly once, after the read has ended and the last block is gone.
QZNodeArena::ReleaseBatch::ReleaseBatch() noexcept {
    if (tReleaseBatch) return;
    tReleaseBatch = this;
    active_ = true;
}

QZNodeArena::ReleaseBatch::~ReleaseBatch() {
    if (!active_) return;
    run_.flush();
    tReleaseBatch = nullptr;
}

void QZNodeArena::ReleaseRun::flush() noexcept {
    if (count_ == 0) return;
    Chunk* chunk = chunk_;
    const int64_t count = count_;
    chunk_ = nullptr;
    count_ = 0;
    takeReleased(chunk, count);
}

void QZNodeArena::ReleaseRun::startAt(void* block) noexcept {
    Chunk* const chunk = static_cast<BlockHeader*>(block)[-1].chunk;
    if (!chunk) {
        QZNodeArena::release(block);
        return;
    }
    flush();
    chunk_ = chunk;
    count_ = 1;
}

} // namespace qz
