// qz::QZNodeArena: where one read of ".qzr" text puts its nodes and the arrays of their number lists. Reading
// a large layout creates tens of thousands of small nodes; taking them from a few large chunks instead of one
// heap block each makes reading several times faster. Ownership does not change: any node may still be
// removed from its tree and deleted on its own; a chunk is freed when its last node is gone and the read that
// filled it has ended.
#pragma once

#include "jx/ImmutableString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qz {

class QZNodeArena {
public:
    // A chunk of node blocks; opaque to users.
    struct Chunk;
    // Every block is aligned to this.
    static constexpr size_t kAlignment = alignof(void*);
    // How far ahead of the block being taken the memory is asked for.
    static constexpr size_t kPrefetchDistance = 2048;

    QZNodeArena() noexcept = default;
    // Ends the read: the current chunk is freed once its nodes are gone.
    ~QZNodeArena();
    QZNodeArena(const QZNodeArena&) = delete;
    QZNodeArena& operator=(const QZNodeArena&) = delete;

    // A block of `bytes` for one node, kAlignment-aligned, preceded by the word that names its chunk; null
    // when memory runs out. Inline: a read takes tens of thousands of blocks, nearly all from the current
    // chunk.
    void* allocate(size_t bytes) noexcept {
        if (void* block = allocateInChunk(bytes)) return block;
        return allocateInNewChunk(blockBytes(bytes));
    }
    // allocate() from the current chunk only: null, with nothing done, when it lacks room. Calls nothing.
    void* allocateInChunk(size_t bytes) noexcept {
        const size_t need = blockBytes(bytes);
        if (capacity_ - used_ < need) return nullptr;
        auto* header = reinterpret_cast<Chunk**>(reinterpret_cast<char*>(chunk_) + used_);
        // Blocks are taken in address order: asking for the lines a few nodes ahead hides their misses.
        __builtin_prefetch(reinterpret_cast<char*>(header) + kPrefetchDistance, 1);
        *header = chunk_;
        used_ += need;
        ++allocated_;
        return header + 1;
    }

    // Names and string values are short: up to kShortCopy bytes move as overlapping words rather than
    // through a library call.
    static constexpr size_t kShortCopy = 32;
    static void copyShort(char* to, const char* from, size_t n) noexcept {
        if (n >= 8) {
            if (n <= 16) {
                copyOverlapping<uint64_t>(to, from, n);
            } else if (n <= kShortCopy) {
                copyOverlapping<Bytes16>(to, from, n);
            } else {
                std::memcpy(to, from, n);
            }
        } else if (n >= 4) {
            copyOverlapping<uint32_t>(to, from, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                to[i] = from[i];
        }
    }

    // A copy of `text` whose buffer lives in `arena`'s chunks (on the heap without an arena, or when the
    // arena's allocation fails); the string may outlive the read and its node, it keeps its chunk alive.
    static jx::ImmutableString makeString(QZNodeArena* arena, std::string_view text);

    // Heap blocks use the same layout with a null chunk word, so that one release serves both.
    static void* allocateOnHeap(size_t bytes) noexcept;
    static void release(void* block) noexcept;

    // Release counting for code that frees many blocks in a row: the releases of a run of blocks from one
    // chunk are taken from the chunk's count at once, when the run moves to another chunk or is flushed.
    // A walk that holds its own run keeps the count in registers, so a block costs a compare and an add. A
    // heap block is freed at once. flush() must come before the run is dropped.
    class ReleaseRun {
    public:
        void release(void* block) noexcept {
            Chunk* const chunk = *(static_cast<Chunk* const*>(block) - 1);
            if (chunk && chunk == chunk_) {
                ++count_;
                return;
            }
            startAt(block);
        }
        void flush() noexcept;

    private:
        void startAt(void* block) noexcept;

        Chunk* chunk_ = nullptr;
        int64_t count_ = 0;
    };

    // For a walk that frees a whole tree: when `text` holds the only reference to a buffer from makeString,
    // answers the buffer's block; the caller releases it and drops the string without its destructor. Null,
    // with nothing done, for any other string.
    static void* soleStringBlock(const jx::ImmutableString& text) noexcept {
        using Buffer = jx::ImmutableString::Buffer;
        Buffer* buffer = const_cast<Buffer*>(text.buffer());
        if (!buffer || !buffer->external) return nullptr;
        void* block = blockOfString(buffer);
        Buffer::ExternalRelease releaseFunction;
        std::memcpy(&releaseFunction, block, sizeof(releaseFunction));
        // The only holder may take the buffer without an atomic step, as the string's own release does.
        if (releaseFunction != releaseString || buffer->count.load(std::memory_order_acquire) != 1)
            return nullptr;
        return block;
    }

    // While one lives on a thread, that thread's releases of chunk blocks are counted per run of blocks
    // from one chunk and taken from the chunk's count when the run moves to another chunk or the batch
    // ends. A tree torn down at once releases its blocks chunk by chunk, so this costs one atomic step
    // per chunk instead of one per block. The outermost batch of a thread does the counting.
    class ReleaseBatch {
    public:
        ReleaseBatch() noexcept;
        ~ReleaseBatch();
        ReleaseBatch(const ReleaseBatch&) = delete;
        ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    private:
        friend class QZNodeArena;

        ReleaseRun run_;
        bool active_ = false;
    };

private:
    struct Bytes16 {
        char bytes[16];
    };
    // n bytes, sizeof(Word) <= n <= 2 sizeof(Word), as the first and the last word.
    template <typename Word>
    static void copyOverlapping(char* to, const char* from, size_t n) noexcept {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
    }

    // The block of a makeString buffer: the buffer's release word, right before its header, starts it.
    static void* blockOfString(jx::ImmutableString::Buffer* buffer) noexcept {
        return reinterpret_cast<char*>(buffer) - sizeof(jx::ImmutableString::Buffer::ExternalRelease);
    }
    // The release of makeString's buffers: the block is an arena's, freed as any of its blocks.
    static void releaseString(jx::ImmutableString::Buffer* done) noexcept;
    // A block's bytes in its chunk, its chunk word included.
    static size_t blockBytes(size_t bytes) noexcept {
        return sizeof(Chunk*) + ((bytes + kAlignment - 1) & ~(kAlignment - 1));
    }
    void seal() noexcept;
    // allocate() when the current chunk (if any: capacity_ is 0 without one) lacks `need` bytes, header
    // included.
    void* allocateInNewChunk(size_t need) noexcept;

    Chunk* chunk_ = nullptr;
    size_t used_ = 0;
    size_t capacity_ = 0;
    int64_t allocated_ = 0; // blocks handed out of the current chunk
    size_t nextSize_ = 0;
};

} // namespace qz
