// Segmented arrays and 16-bit handle pools: block addressing, elements that never move, the dense/sparse
// bookkeeping of fixed and growable pools, growth steps, and 0xFFFF never being handed out.
#include "qz/base/HandlePool.h"
#include "qz/base/SegmentedArray.h"

#include "jx/ImmutableString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

TEST(SegmentedArray, BlockAndOffsetOfAnIndex) {
    struct Case {
        uint64_t index;
        uint32_t block;
        uint64_t offset;
    };
    const Case cases[] = {
        {0, 0, 0},      {255, 0, 255}, {256, 1, 0},     {511, 1, 255},     {512, 2, 0},
        {1023, 2, 511}, {1024, 3, 0},  {2047, 3, 1023}, {65535, 8, 32767}, {8388607, 15, 4194303},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((qz::SegmentedArray<uint16_t, 16>::blockIndexOf(c.index)), c.block) << c.index;
        EXPECT_EQ((qz::SegmentedArray<uint16_t, 16>::offsetOf(c.index)), c.offset) << c.index;
    }
    EXPECT_EQ((qz::SegmentedArray<uint16_t, 9>::kMaxElements), 65536u);
    EXPECT_EQ((qz::SegmentedArray<uint16_t, 16>::kMaxElements), 8388608u);
}

TEST(SegmentedArray, ElementsNeverMoveAsItGrows) {
    qz::SegmentedArray<uint64_t, 16> array;
    ASSERT_TRUE(array.resize(1));
    *array.at(0) = 77;
    uint64_t* first = array.at(0);
    std::vector<uint64_t*> addresses;
    for (uint64_t n = 2; n <= 5000; ++n) {
        ASSERT_TRUE(array.resize(n));
        *array.at(n - 1) = n - 1;
    }
    EXPECT_EQ(array.at(0), first);
    EXPECT_EQ(*first, 77u);
    for (uint64_t i = 1; i < 5000; ++i)
        ASSERT_EQ(*array.at(i), i);
    // Addresses within a block are contiguous, and every element has its own address.
    std::set<const uint64_t*> distinct;
    for (uint64_t i = 0; i < 5000; ++i)
        distinct.insert(array.at(i));
    EXPECT_EQ(distinct.size(), 5000u);
}

TEST(SegmentedArray, ResizeZeroFillsAndShrinkKeepsBlocks) {
    qz::SegmentedArray<uint32_t, 9> array;
    ASSERT_TRUE(array.resizeFill(600, 0xABCDu));
    EXPECT_TRUE(array.hasBlock(2));
    EXPECT_FALSE(array.hasBlock(3));
    EXPECT_EQ(*array.at(599), 0xABCDu);
    uint32_t* kept = array.at(550);
    ASSERT_TRUE(array.resize(10)); // shrink: count only
    EXPECT_EQ(array.count(), 10u);
    EXPECT_TRUE(array.hasBlock(2));
    ASSERT_TRUE(array.resize(600)); // grow again: the old values are gone
    EXPECT_EQ(array.at(550), kept);
    EXPECT_EQ(*array.at(550), 0u);
    EXPECT_EQ(*array.at(10), 0u);
    EXPECT_TRUE(array.resizeFill(5, 9)); // not growing: no-op
    EXPECT_EQ(array.count(), 600u);
    EXPECT_FALSE(array.resize(65537)); // beyond the 9 blocks
    EXPECT_EQ(array.count(), 600u);
    array.freeBlocks();
    EXPECT_EQ(array.count(), 0u);
    EXPECT_FALSE(array.hasBlock(0));
}

TEST(SegmentedArray, BlocksAllocatedInOneRunKeepTheirGeometry) {
    struct Case {
        uint64_t runFor; // allocateInOneRun's count
        uint64_t growTo; // resizeFill afterwards, past the run when above its blocks
        uint32_t runBlocks;
    };
    const Case cases[] = {{1, 256, 1},    {256, 600, 1},        {257, 512, 2},
                          {513, 1024, 3}, {131072, 131072, 10}, {600, 5000, 3}};
    for (const Case& c : cases) {
        qz::SegmentedArray<uint16_t, 16> array;
        ASSERT_TRUE(array.allocateInOneRun(c.runFor)) << c.runFor;
        EXPECT_EQ(array.count(), 0u);
        EXPECT_FALSE(array.allocateInOneRun(c.runFor)) << "a second run over existing blocks";
        ASSERT_TRUE(array.resizeFill(c.growTo, 0x5A5A));
        // Inside the run, element i lies i places after element 0; blocks added later stand alone and
        // still answer through at().
        const uint64_t runEnd = qz::SegmentedArray<uint16_t, 16>::blockStart(c.runBlocks);
        for (uint64_t i = 0; i < c.growTo; ++i) {
            if (i < runEnd) {
                ASSERT_EQ(array.at(i), array.at(0) + i) << c.runFor << " " << i;
            }
            ASSERT_EQ(*array.at(i), 0x5A5A) << i;
        }
        EXPECT_TRUE(array.hasBlock(c.runBlocks - 1));
        array
            .freeBlocks(); // the sanitizer build checks that the run and the later blocks are each freed once
        EXPECT_FALSE(array.hasBlock(0));
        EXPECT_TRUE(array.allocateInOneRun(256)) << "a freed array takes a new run";
    }
    qz::SegmentedArray<uint16_t, 9> small;
    EXPECT_FALSE(small.allocateInOneRun(0));
    EXPECT_FALSE(small.allocateInOneRun(65537));
    EXPECT_FALSE(small.hasBlock(0));
}

TEST(HandlePool, HandsOutInOrderAndReusesReleasedHandles) {
    qz::HandlePool<16> pool;
    EXPECT_EQ(pool.allocate(), 0);
    EXPECT_EQ(pool.allocate(), 1);
    EXPECT_EQ(pool.allocate(), 2);
    EXPECT_TRUE(pool.release(0));
    // The last live handle moved into the released position.
    ASSERT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.handleAt(0), 2);
    EXPECT_EQ(pool.handleAt(1), 1);
    EXPECT_EQ(pool.allocate(), 0);
}

TEST(HandlePool, ValidityOfHandles) {
    qz::HandlePool<16> pool;
    const uint16_t a = pool.allocate();
    const uint16_t b = pool.allocate();
    EXPECT_TRUE(pool.release(a));
    struct Case {
        const char* name;
        uint16_t handle;
        bool valid;
    };
    const Case cases[] = {
        {"live", b, true},
        {"released", a, false},
        {"never allocated", 5, false},
        {"no handle", qz::kInvalidHandle, false},
        {"beyond capacity", 16, false},
        {"far beyond capacity", 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool.isValid(c.handle), c.valid) << c.name;
    EXPECT_FALSE(pool.release(a)); // a second release changes nothing
    EXPECT_EQ(pool.count(), 1);
    EXPECT_TRUE(pool.isValid(b));
}

TEST(HandlePool, FullPoolAnswersNoHandle) {
    qz::HandlePool<16> pool;
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(pool.allocate(), i);
    EXPECT_EQ(pool.allocate(), qz::kInvalidHandle);
    EXPECT_EQ(pool.count(), 16);
    EXPECT_TRUE(pool.release(7));
    EXPECT_EQ(pool.allocate(), 7);
}

// Random allocate/release against a model set: the dense prefix always holds exactly the live handles.
TEST(HandlePool, RandomUseKeepsDenseAndSparseConsistent) {
    qz::HandlePool<512> pool;
    std::set<uint16_t> live;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 2 == 0) {
            const uint16_t h = pool.allocate();
            if (live.size() == 512) {
                ASSERT_EQ(h, qz::kInvalidHandle);
                continue;
            }
            ASSERT_NE(h, qz::kInvalidHandle);
            ASSERT_TRUE(live.insert(h).second) << "handed out twice: " << h;
        } else {
            auto it = live.begin();
            std::advance(it, static_cast<long>(random() % live.size()));
            ASSERT_TRUE(pool.release(*it));
            live.erase(it);
        }
        ASSERT_EQ(pool.count(), live.size());
    }
    std::set<uint16_t> dense;
    for (uint16_t i = 0; i < pool.count(); ++i)
        dense.insert(pool.handleAt(i));
    EXPECT_EQ(dense, live);
    for (uint16_t h = 0; h < 512; ++h)
        EXPECT_EQ(pool.isValid(h), live.count(h) == 1) << h;
}

TEST(GrowableHandlePool, GrowthSteps) {
    qz::GrowableHandlePool<uint32_t> pool;
    EXPECT_EQ(pool.capacity(), 0u);
    struct Case {
        uint32_t live;     // after this many allocations
        uint32_t capacity; // the pool holds this many handles
    };
    const Case cases[] = {{1, 256},     {256, 256},     {257, 512},     {513, 1024},   {1025, 2048},
                          {4097, 8192}, {16385, 32768}, {32769, 65535}, {65535, 65535}};
    uint32_t allocated = 0;
    for (const Case& c : cases) {
        while (allocated < c.live) {
            const uint16_t h = pool.allocate();
            ASSERT_EQ(h, allocated); // handed out in order
            ++allocated;
        }
        EXPECT_EQ(pool.capacity(), c.capacity) << "after " << c.live;
    }
    EXPECT_EQ(pool.count(), 65535);
    EXPECT_EQ(pool.allocate(), qz::kInvalidHandle); // 0xFFFF is never handed out
    EXPECT_FALSE(pool.isValid(qz::kInvalidHandle));
    EXPECT_TRUE(pool.release(100));
    EXPECT_EQ(pool.allocate(), 100);
}

TEST(GrowableHandlePool, RecordsStayPutAndAreResetOnAllocation) {
    qz::GrowableHandlePool<uint64_t> pool;
    const uint16_t first = pool.allocate();
    uint64_t* record = pool.get(first);
    ASSERT_NE(record, nullptr);
    *record = 1234;
    for (int i = 0; i < 3000; ++i)
        pool.allocate();
    EXPECT_EQ(pool.get(first), record); // growth did not move it
    EXPECT_EQ(*record, 1234u);
    EXPECT_TRUE(pool.release(first));
    EXPECT_EQ(pool.get(first), nullptr);
    // The released handle comes back last-in-first-out, with an empty record.
    const uint16_t again = pool.allocate();
    EXPECT_EQ(again, first);
    EXPECT_EQ(*pool.get(again), 0u);
}

TEST(GrowableHandlePool, ExplicitGrowKeepsHandlesInOrder) {
    qz::GrowableHandlePool<uint16_t> pool;
    EXPECT_TRUE(pool.grow(256));
    EXPECT_EQ(pool.capacity(), 256u);
    EXPECT_TRUE(pool.grow(100)); // smaller: nothing changes
    EXPECT_EQ(pool.capacity(), 256u);
    EXPECT_FALSE(pool.grow(70000));
    for (uint16_t i = 0; i < 256; ++i)
        ASSERT_EQ(pool.allocate(), i);
    EXPECT_EQ(pool.capacity(), 256u);
}

TEST(GrowableHandlePool, OwnsItsStringRecords) {
    const jx::ImmutableString text("tooltip text");
    {
        qz::GrowableHandlePool<jx::ImmutableString> pool;
        ASSERT_TRUE(pool.grow(256));
        const uint16_t a = pool.allocate();
        const uint16_t b = pool.allocate();
        EXPECT_TRUE(pool.get(a)->empty()); // a fresh record is the empty string
        *pool.get(a) = text;
        *pool.get(b) = text;
        EXPECT_EQ(text.buffer()->count.load(), 3);
        EXPECT_TRUE(pool.release(a)); // releasing destroys the record
        EXPECT_EQ(text.buffer()->count.load(), 2);
    } // destroying the pool releases the live one
    EXPECT_EQ(text.buffer()->count.load(), 1);
}

} // namespace
