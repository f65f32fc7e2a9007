// Scratch arena: bump allocation, reclaiming of freed runs, block recycling, alignment, reset, and the
// standard containers placed on it.
#include "jx/Arena.h"
#include "jx/ScratchContainers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks the arena through its visible state: the used mark of a block, the chain of used blocks,
// the free list, the live count and the header in front of a payload. Most tests allocate, free in
// a chosen order and then compare that state with values worked out from the 48-byte reserve and
// the 8-byte rounding. The last tests put a vector and a string on an arena and watch the live
// count to see when storage is taken and given back. The two helpers test bytes for zero and count
// the free list by walking it.
bool allZero(const void* p, size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Counts by following the links, so a test can compare the result with the counter the arena keeps
// itself.
int freeListLength(const jx::Arena& arena) {
    int n = 0;
    for (const jx::Arena::Block* b = arena.freeList(); b; b = b->next)
        ++n;
    return n;
}

TEST(Arena, ConstructorMakesOneBlockOfTheGivenSize) {
    struct Case {
        uint64_t requested;
        uint64_t capacity;
    };
    // A requested size of 0 selects the default of 4096; other sizes are taken as they are.
    const Case cases[] = {{0, 4096}, {1024, 1024}, {100000, 100000}};
    for (const Case& c : cases) {
        jx::Arena arena(c.requested);
        ASSERT_NE(arena.firstBlock(), nullptr);
        EXPECT_EQ(arena.firstBlock(), arena.currentBlock());
        EXPECT_EQ(arena.firstBlock()->capacity, c.capacity);
        EXPECT_EQ(arena.firstBlock()->used, 0u);
        EXPECT_EQ(arena.blockSize(), c.capacity);
        EXPECT_TRUE(arena.recycles());
    }
}

TEST(Arena, ZeroSizeAllocationReturnsNullAndChangesNothing) {
    jx::Arena arena;
    // The alignment and the zero flag are given as well, to show that size 0 wins over both.
    EXPECT_EQ(arena.alloc(0, 8, true), nullptr);
    EXPECT_EQ(arena.liveCount(), 0u);
    EXPECT_EQ(arena.firstBlock()->used, 0u);
    EXPECT_EQ(arena.newest(), nullptr);
}

TEST(Arena, AllocationLayoutHeaderSpanAndBackPointer) {
    jx::Arena arena;
    void* a = arena.alloc(10);
    void* b = arena.alloc(20);
    const jx::Arena::AllocationHeader* ha = jx::Arena::headerOf(a);
    const jx::Arena::AllocationHeader* hb = jx::Arena::headerOf(b);
    // The first allocation starts at the data area with the 48-byte reserve in front of the payload.
    EXPECT_EQ(reinterpret_cast<const char*>(ha), arena.firstBlock()->data);
    EXPECT_EQ(static_cast<char*>(a) - reinterpret_cast<const char*>(ha), 48);
    // The span runs from the header to the end of the payload and leaves out the padding before
    // the next allocation.
    EXPECT_EQ(ha->span, 48u + 10u);
    EXPECT_EQ(ha->size, 10u);
    EXPECT_EQ(ha->offset, 48u);
    EXPECT_EQ(ha->previous, nullptr);
    // The next one starts at the used mark rounded up to 8.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hb) - reinterpret_cast<uintptr_t>(arena.firstBlock()->data), 64u);
    EXPECT_EQ(hb->previous, ha);
    EXPECT_EQ(arena.newest(), hb);
    // The first allocation ends at 58, which rounds up to 64; 48 bytes of reserve put the second
    // payload at 112, and its 20 bytes end at 132.
    EXPECT_EQ(arena.firstBlock()->used, 64u + 48u + 20u);
    EXPECT_EQ(arena.liveCount(), 2u);
}

TEST(Arena, FreeingInReverseOrderReclaimsEverything) {
    jx::Arena arena;
    void* a = arena.alloc(100);
    void* b = arena.alloc(200);
    void* c = arena.alloc(300);
    arena.free(c);
    arena.free(b);
    arena.free(a);
    EXPECT_EQ(arena.liveCount(), 0u);
    EXPECT_EQ(arena.firstBlock()->used, 0u);
    EXPECT_EQ(arena.newest(), nullptr);
}

TEST(Arena, FreeingInAllocationOrderReclaimsOnlyWithTheNewest) {
    jx::Arena arena;
    void* a = arena.alloc(100);
    void* b = arena.alloc(200);
    void* c = arena.alloc(300);
    // The mark must stay here while the older two are freed: they lie below the live c, so their
    // space cannot be handed out yet. Freeing c then sweeps back over them down to 0.
    const uint64_t usedAll = arena.firstBlock()->used;
    arena.free(a);
    EXPECT_EQ(arena.firstBlock()->used, usedAll);
    arena.free(b);
    EXPECT_EQ(arena.firstBlock()->used, usedAll);
    EXPECT_EQ(arena.liveCount(), 1u);
    arena.free(c);
    EXPECT_EQ(arena.liveCount(), 0u);
    EXPECT_EQ(arena.firstBlock()->used, 0u);
    EXPECT_EQ(arena.newest(), nullptr);
}

TEST(Arena, FreeingTheNewestStopsAtALiveOlderAllocation) {
    jx::Arena arena;
    void* a = arena.alloc(16);
    // The expected mark after the sweep: a's own end, without the padding that b's header needed.
    const uint64_t usedA = arena.firstBlock()->used;
    void* b = arena.alloc(16);
    void* c = arena.alloc(16);
    arena.free(b);
    arena.free(c); // reclaims c and the already freed b, not the live a
    EXPECT_EQ(arena.firstBlock()->used, usedA);
    EXPECT_EQ(arena.newest(), jx::Arena::headerOf(a));
    // The reclaimed space is handed out again at the same place.
    void* d = arena.alloc(16);
    // With the mark back at a's end, a request of the same size and alignment is placed exactly
    // where b was.
    EXPECT_EQ(d, b);
    arena.free(d);
    arena.free(a);
    EXPECT_EQ(arena.firstBlock()->used, 0u);
}

TEST(Arena, LargeRequestGetsAnExactBlockThatIsRecycled) {
    // The request needs 48 + 5000 = 5048 bytes and cannot fit a block of 1024, so it gets a block
    // of its own.
    jx::Arena arena(1024);
    void* big = arena.alloc(5000);
    ASSERT_NE(arena.currentBlock(), arena.firstBlock());
    const jx::Arena::Block* bigBlock = arena.currentBlock();
    EXPECT_EQ(bigBlock->capacity, 48u + 5000u); // exactly its span
    arena.free(big);
    // The emptied block left the used chain for the free list.
    EXPECT_EQ(arena.currentBlock(), arena.firstBlock());
    EXPECT_EQ(arena.freeBlockCount(), 1u);
    EXPECT_EQ(arena.freeList(), bigBlock);

    // A request that fits the first block does not touch the free list.
    void* small = arena.alloc(100);
    EXPECT_EQ(arena.currentBlock(), arena.firstBlock());
    EXPECT_EQ(arena.freeBlockCount(), 1u);
    // One that does not fit and needs no more than the recycled capacity takes it back.
    void* medium = arena.alloc(2000);
    EXPECT_EQ(arena.currentBlock(), bigBlock);
    EXPECT_EQ(arena.freeBlockCount(), 0u);
    // The used chain links from the newest block to the older one, so the recycled block goes in
    // front of the first.
    EXPECT_EQ(arena.currentBlock()->next, arena.firstBlock());
    arena.free(medium);
    arena.free(small);
    EXPECT_EQ(arena.liveCount(), 0u);
}

TEST(Arena, TooSmallFreeBlocksAreSkipped) {
    jx::Arena arena(256);
    void* a = arena.alloc(1000); // block of 1048
    arena.free(a);
    ASSERT_EQ(arena.freeBlockCount(), 1u);
    void* b = arena.alloc(3000); // the free block is too small: a new one
    // 48 + 3000 = 3048 bytes do not fit the free block of 1048, which stays on the list; freeing b
    // then adds a second one.
    EXPECT_EQ(arena.currentBlock()->capacity, 3048u);
    EXPECT_EQ(arena.freeBlockCount(), 1u);
    arena.free(b);
    EXPECT_EQ(arena.freeBlockCount(), 2u);
}

TEST(Arena, PayloadAlignment) {
    struct Case {
        uint64_t alignment;
        uintptr_t expected;
    };
    // Alignments below 8, including 0, are raised to 8; larger powers of two are kept.
    const Case cases[] = {{0, 8}, {1, 8}, {2, 8}, {8, 8}, {16, 16}, {64, 64}, {256, 256}, {4096, 4096}};
    // Small blocks make the series spill into further ones, so alignment is checked in more than
    // the first block.
    jx::Arena arena(512);
    std::vector<void*> live;
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            // An odd-sized filler shifts the bump pointer so that the alignment has real work to do.
            live.push_back(arena.alloc(static_cast<uint64_t>(round * 8 + 1)));
            void* p = arena.alloc(24, c.alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u) << "alignment " << c.alignment;
            std::memset(p, 0xAB, 24);
            live.push_back(p);
        }
    }
    // Newest first, so blocks empty one after another and the chain shrinks back to the first
    // block.
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        arena.free(*it);
    EXPECT_EQ(arena.liveCount(), 0u);
    EXPECT_EQ(arena.currentBlock(), arena.firstBlock());
}

TEST(Arena, ZeroFlagGivesZeroedBytesOnReusedMemory) {
    jx::Arena arena;
    auto* dirty = static_cast<unsigned char*>(arena.alloc(256));
    // The bytes are made non-zero first; otherwise memory that happened to be zero would let the
    // test pass without any clearing.
    std::memset(dirty, 0xFF, 256);
    arena.free(dirty);
    void* reused = arena.alloc(256, 8, true);
    EXPECT_EQ(reused, dirty); // same space again
    EXPECT_TRUE(allZero(reused, 256));
    arena.free(reused);
}

TEST(Arena, FreeWithZeroFlagClearsTheBytes) {
    jx::Arena arena;
    auto* a = static_cast<unsigned char*>(arena.alloc(64));
    void* keep = arena.alloc(8); // keeps a's space from being reclaimed
    std::memset(a, 0x5A, 64);
    arena.free(a, true);
    // Reading a after its free works here because the live allocation behind it keeps the block
    // and a's place in it from being reused.
    EXPECT_TRUE(allZero(a, 64));
    arena.free(keep);
    EXPECT_EQ(arena.liveCount(), 0u);
}

TEST(Arena, ResetRecyclesAllButTheFirstBlock) {
    jx::Arena arena(1024);
    // Each allocation takes 248 bytes with its reserve, so four fill 992 of the first 1024 bytes
    // and the others need further blocks.
    for (int i = 0; i < 40; ++i)
        arena.alloc(200);
    ASSERT_NE(arena.currentBlock(), arena.firstBlock());
    arena.reset();
    EXPECT_EQ(arena.currentBlock(), arena.firstBlock());
    EXPECT_EQ(arena.firstBlock()->used, 0u);
    EXPECT_EQ(arena.liveCount(), 0u);
    EXPECT_EQ(arena.newest(), nullptr);
    EXPECT_GT(arena.freeBlockCount(), 0u);
    EXPECT_EQ(static_cast<uint64_t>(freeListLength(arena)), arena.freeBlockCount());
    for (const jx::Arena::Block* b = arena.freeList(); b; b = b->next)
        EXPECT_EQ(b->used, 0u);
    // The next allocation of at most the block size comes from the first block.
    void* p = arena.alloc(900);
    // 48 + 900 = 948 bytes fit an empty block of 1024, so neither the free list nor the heap is
    // needed.
    EXPECT_EQ(jx::Arena::headerOf(p)->block, arena.firstBlock());
    arena.free(p);
}

TEST(Arena, WithoutRecyclingEmptiedBlocksGoBackToTheHeap) {
    jx::Arena arena(1024);
    arena.setRecycle(false);
    void* a = arena.alloc(100);
    void* big = arena.alloc(5000);
    // The large block empties here while the first one stays in use; with recycling off it must
    // not show up on the free list.
    arena.free(big);
    EXPECT_EQ(arena.freeBlockCount(), 0u);
    EXPECT_EQ(arena.freeList(), nullptr);
    for (int i = 0; i < 20; ++i)
        arena.alloc(300);
    arena.reset();
    EXPECT_EQ(arena.freeBlockCount(), 0u);
    EXPECT_EQ(arena.currentBlock(), arena.firstBlock());
    (void)a;
}

TEST(Arena, ReleaseAllLeavesNothingAndTheArenaStaysUsable) {
    jx::Arena arena(1024);
    for (int i = 0; i < 20; ++i)
        arena.alloc(300);
    // Resetting first moves the extra blocks to the free list, so releaseAll has both a used block
    // and recycled ones to drop.
    arena.reset();
    arena.releaseAll();
    EXPECT_EQ(arena.firstBlock(), nullptr);
    EXPECT_EQ(arena.currentBlock(), nullptr);
    EXPECT_EQ(arena.freeList(), nullptr);
    EXPECT_EQ(arena.freeBlockCount(), 0u);
    // With no block left, the arena has to make a new first block on demand.
    void* p = arena.alloc(64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.firstBlock(), arena.currentBlock());
    arena.free(p);
}

// Random interleavings of allocations and frees: every live payload keeps its own bytes (no overlap, no
// reuse of live space), and freeing everything returns the arena to its empty state.
TEST(Arena, RandomPatternsKeepLivePayloadsIntact) {
    // A fixed seed repeats the same sequence on each run, so a reported step can be reached again.
    std::mt19937 random(12345);
    jx::Arena arena(2048);
    struct Live {
        unsigned char* p;
        uint64_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    auto check = [](const Live& l) {
        for (uint64_t i = 0; i < l.size; ++i) {
            if (l.p[i] != l.fill) return false;
        }
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        // 55 percent allocations let the live set grow by about one in ten steps, to roughly 2000
        // at the end.
        const bool allocate = live.empty() || random() % 100 < 55;
        if (allocate) {
            // Most sizes are 1 to 200; about one in ten is drawn from 1 to 6000 and can exceed the
            // 2048-byte block.
            const uint64_t size = 1 + random() % (random() % 10 == 0 ? 6000 : 200);
            const uint64_t alignment = uint64_t(1) << (random() % 8);
            auto* p = static_cast<unsigned char*>(arena.alloc(size, alignment));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % (alignment < 8 ? 8 : alignment), 0u);
            // The low byte of the step number differs between allocations made close together, so
            // an overlap with a neighbour shows up as a wrong byte.
            const auto fill = static_cast<unsigned char>(step);
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            // Mostly the newest (stack-like), sometimes an older one.
            const size_t index = random() % 4 == 0 ? random() % live.size() : live.size() - 1;
            ASSERT_TRUE(check(live[index])) << "step " << step;
            arena.free(live[index].p);
            // Erasing in place keeps the list in allocation order, so its last entry is still the
            // newest allocation, as the choice of index and the final loop assume.
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        ASSERT_EQ(arena.liveCount(), live.size());
    }
    for (const Live& l : live)
        ASSERT_TRUE(check(l));
    while (!live.empty()) {
        arena.free(live.back().p);
        live.pop_back();
    }
    EXPECT_EQ(arena.liveCount(), 0u);
    EXPECT_EQ(arena.newest(), nullptr);
    EXPECT_EQ(arena.currentBlock(), arena.firstBlock());
    EXPECT_EQ(arena.firstBlock()->used, 0u);
}

TEST(ScratchVector, StorageComesFromTheArenaAndReleaseGivesItBack) {
    jx::Arena arena;
    qz::ScratchVector<uint64_t> values(&arena);
    for (uint64_t i = 0; i < 1000; ++i)
        values.push_back(i * 3);
    EXPECT_EQ(arena.liveCount(), 1u); // the vector's current storage; older ones were freed as it grew
    const auto* storage = reinterpret_cast<const char*>(values.data());
    const jx::Arena::AllocationHeader* header = jx::Arena::headerOf(storage);
    // At least, not exactly: a growing vector may hold more capacity than it has elements.
    EXPECT_GE(header->size, 1000 * sizeof(uint64_t));
    for (uint64_t i = 0; i < 1000; ++i)
        ASSERT_EQ(values[i], i * 3);
    values.release();
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(values.capacity(), 0u);
    EXPECT_EQ(arena.liveCount(), 0u);
    values.release(); // nothing to give back
    EXPECT_EQ(arena.liveCount(), 0u);
}

TEST(ScratchVector, ElementAlignmentIsKept) {
    struct alignas(32) Wide {
        double v[4];
    };
    jx::Arena arena;
    // Three bytes move the next free position off a 32-byte boundary by chance of layout, so the
    // vector's own alignment request has to do the work.
    void* filler = arena.alloc(3);
    qz::ScratchVector<Wide> wide(&arena);
    wide.resize(5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.data()) % 32, 0u);
    wide.release();
    arena.free(filler);
    EXPECT_EQ(arena.liveCount(), 0u);
}

TEST(ScratchString, LongTextsLiveInTheArenaShortOnesInline) {
    struct Case {
        const char* text;
        uint64_t arenaAllocations;
    };
    // 15 characters are the longest text kept inside the string object; the sixteenth moves it to
    // the arena.
    const Case cases[] = {
        {"", 0},
        {"fifteen chars!!", 0},
        {"sixteen chars!!!", 1},
        {"a much longer text that certainly needs heap storage", 1},
    };
    for (const Case& c : cases) {
        jx::Arena arena;
        {
            // The inner scope ends the string before the arena is checked again, and before the
            // arena itself is destroyed.
            qz::ScratchString text(&arena, c.text);
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(arena.liveCount(), c.arenaAllocations) << c.text;
        }
        // The destructor gave the storage back.
        EXPECT_EQ(arena.liveCount(), 0u) << c.text;
        EXPECT_EQ(arena.firstBlock()->used, 0u) << c.text;
    }
}

} // namespace
