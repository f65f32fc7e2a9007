// Record pools, the vertex priority queue and the sweep dictionary of the polygon tessellator.
#include "TessTestSupport.h"

#include "qz/graphics/render/TessellatorDictionary.h"
#include "qz/graphics/render/TessellatorMesh.h"
#include "qz/graphics/render/TessellatorPool.h"
#include "qz/graphics/render/TessellatorPredicates.h"
#include "qz/graphics/render/TessellatorQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tess_test;
using pmw::BucketPool;
using pmw::MeshVertex;
using pmw::VertexQueue;

// Exercises the tessellator's record pool, vertex queue and sweep dictionary apart from the sweep
// itself, on memory that records sizes, counts allocations and can be made to fail. The queue has
// two phases: vertices inserted before sortInitial go to an array and get negative handles, later
// ones go to a heap and get positive handles, and popMin merges the two. The dictionary tests
// replace the geometric order with constant answers, so that only the walking and linking is
// tested. Structures are destroyed before the bytes in use are compared with 0.
TEST(TessellatorPool, RecordsAreAtLeastEightBytesAndBlocksCarryALink) {
    CountingMemory counter;
    pmw::TessellatorMemory memory = counter.record();
    BucketPool* pool = BucketPool::create(&memory, "Test", 4, 16);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->itemSize, 8u);
    // The pool record, then one block of 16 records plus the link to the previous block.
    ASSERT_EQ(counter.sizes.size(), 2u);
    // The 4-byte records asked for were raised to 8, so the block is 16 * 8 + 8 = 136 bytes.
    EXPECT_EQ(counter.sizes[1], 16u * 8u + 8u);
    pool->destroy();
    EXPECT_EQ(counter.inUse, 0);

    BucketPool* wide = BucketPool::create(&memory, "Wide", 40, 16);
    ASSERT_NE(wide, nullptr);
    // Records above the minimum keep their size: 16 * 40 + 8 = 648 bytes.
    EXPECT_EQ(counter.sizes.back(), 16u * 40u + 8u);
    wide->destroy();
    EXPECT_EQ(counter.inUse, 0);
}

TEST(TessellatorPool, GivenRecordsComeBackBeforeANewBlock) {
    CountingMemory counter;
    pmw::TessellatorMemory memory = counter.record();
    BucketPool* pool = BucketPool::create(&memory, "Test", 16, 16);
    ASSERT_NE(pool, nullptr);
    std::vector<unsigned char*> records;
    for (int i = 0; i < 16; ++i)
        records.push_back(static_cast<unsigned char*>(pool->take()));
    // A block hands out its records in order, first to last.
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(records[i] - records[i - 1], 16);
    // Taken after the first block is used up, so that any further block shows as a difference.
    int64_t allocationsAfterBlock = counter.allocations;

    pool->give(records[3]);
    pool->give(records[7]);
    EXPECT_EQ(pool->take(), records[7]); // last given, first taken
    EXPECT_EQ(pool->take(), records[3]);
    EXPECT_EQ(counter.allocations, allocationsAfterBlock);

    // The block is used up: the next take grows the pool by one block.
    EXPECT_NE(pool->take(), nullptr);
    // Both returned records are out again, so this was the 17th in use and needed a second block.
    EXPECT_EQ(counter.allocations, allocationsAfterBlock + 1);
    pool->destroy();
    EXPECT_EQ(counter.inUse, 0);
}

TEST(TessellatorPool, ExhaustedMemoryAnswersNullAndThePoolStaysUsable) {
    CountingMemory counter;
    pmw::TessellatorMemory memory = counter.record();
    BucketPool* pool = BucketPool::create(&memory, "Test", 8, 16);
    ASSERT_NE(pool, nullptr);
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(pool->take(), nullptr);
    counter.failFrom = counter.allocations;
    EXPECT_EQ(pool->take(), nullptr);
    // Growing directly reports the failure as 0, where take answers null.
    EXPECT_EQ(pool->grow(), 0);
    counter.failFrom = -1;
    EXPECT_NE(pool->take(), nullptr);
    pool->destroy();
    EXPECT_EQ(counter.inUse, 0);

    // Neither the record nor its first block: no pool, nothing kept.
    for (int64_t failAt : {0, 1}) {
        // At 0 the pool record itself fails; at 1 the record exists and its first block fails, so
        // create has to release the record again.
        CountingMemory failing;
        failing.failFrom = failAt;
        pmw::TessellatorMemory m = failing.record();
        EXPECT_EQ(BucketPool::create(&m, "Test", 8, 16), nullptr);
        EXPECT_EQ(failing.inUse, 0);
    }
}

// Vertices for queue tests, kept alive by the fixture.
class TessellatorQueueTest : public ::testing::Test {
protected:
    // Each vertex has its own heap allocation, so the pointers held by a queue stay valid when the
    // vector grows.
    MeshVertex* vertex(float x, float y) {
        auto v = std::make_unique<MeshVertex>();
        v->x = x;
        v->y = y;
        vertices.push_back(std::move(v));
        return vertices.back().get();
    }
    // Turns the predicate's bool into the int the queue's callback returns. Equal vertices precede
    // each other both ways, so this is a less-or-equal order.
    static int order(const MeshVertex* a, const MeshVertex* b) { return pmw::vertexPrecedes(a, b) ? 1 : 0; }

    CountingMemory counter;
    std::vector<std::unique_ptr<MeshVertex>> vertices;
};

TEST_F(TessellatorQueueTest, WithoutReallocateTheArrayTakesOneLessThanItsSize) {
    pmw::TessellatorMemory memory = counter.record(false);
    VertexQueue* queue = VertexQueue::create(&memory, 5, order);
    ASSERT_NE(queue, nullptr);
    // The handle of the i-th array entry is ~i, here -1 to -4. The fifth insertion is refused
    // although the size is 5, and the count stays at 4.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(queue->insert(&memory, vertex(float(i), 0)), ~i);
    EXPECT_EQ(queue->insert(&memory, vertex(9, 9)), pmw::kInvalidQueueHandle);
    EXPECT_EQ(queue->count, 4);
    queue->destroy(&memory);
    EXPECT_EQ(counter.inUse, 0);
}

TEST_F(TessellatorQueueTest, WithReallocateTheArrayGrows) {
    pmw::TessellatorMemory memory = counter.record(true);
    // Size 2 is far below the 40 insertions, so the array must be reallocated on the way, and the
    // handles must go on counting without a gap.
    VertexQueue* queue = VertexQueue::create(&memory, 2, order);
    ASSERT_NE(queue, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(queue->insert(&memory, vertex(float(40 - i), 0)), ~i);
    // The vertices went in with x from 40 down to 1, so the order of the pops below comes from
    // this sort.
    ASSERT_EQ(queue->sortInitial(&memory), 1);
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(queue->popMin()->x, float(i));
    EXPECT_EQ(queue->popMin(), nullptr);
    queue->destroy(&memory);
    EXPECT_EQ(counter.inUse, 0);
}

TEST_F(TessellatorQueueTest, SortedVerticesComeOutByXThenY) {
    pmw::TessellatorMemory memory = counter.record();
    // Enough entries for the quicksort as well as the insertion sort, with ties.
    std::mt19937 rng(5);
    std::vector<std::pair<float, float>> points;
    // There are only 17 * 5 = 85 different points for 300 vertices, so ties are certain.
    for (int i = 0; i < 300; ++i)
        points.push_back({float(rng() % 17), float(rng() % 5)});
    VertexQueue* queue = VertexQueue::create(&memory, int32_t(points.size()) + 8, order);
    ASSERT_NE(queue, nullptr);
    for (auto [x, y] : points)
        ASSERT_GE(~queue->insert(&memory, vertex(x, y)), 0);
    ASSERT_EQ(queue->sortInitial(&memory), 1);
    // Pairs compare by x and then y, the same order as the queue's. Tied vertices may come out in
    // any order, so coordinates are compared below, not pointers.
    std::sort(points.begin(), points.end());
    for (auto [x, y] : points) {
        MeshVertex* peeked = queue->peekMin();
        MeshVertex* v = queue->popMin();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(peeked, v);
        EXPECT_EQ(v->x, x);
        EXPECT_EQ(v->y, y);
    }
    EXPECT_EQ(queue->popMin(), nullptr);
    EXPECT_EQ(queue->peekMin(), nullptr);
    queue->destroy(&memory);
}

TEST_F(TessellatorQueueTest, HeapAndArrayMergeAndAHeapTieComesFirst) {
    pmw::TessellatorMemory memory = counter.record();
    VertexQueue* queue = VertexQueue::create(&memory, 8, order);
    ASSERT_NE(queue, nullptr);
    MeshVertex* a = vertex(1, 0);
    MeshVertex* b = vertex(3, 0);
    queue->insert(&memory, a);
    queue->insert(&memory, b);
    // From here on insertions go to the heap, which the handles of at least 1 below show.
    ASSERT_EQ(queue->sortInitial(&memory), 1);
    MeshVertex* crossingTie = vertex(1, 0);
    MeshVertex* crossingLater = vertex(2, 0);
    MeshVertex* crossingFirst = vertex(0, 5);
    EXPECT_GE(queue->insert(&memory, crossingLater), 1);
    EXPECT_GE(queue->insert(&memory, crossingTie), 1);
    EXPECT_GE(queue->insert(&memory, crossingFirst), 1);
    // By position: (0, 5), then the two vertices at (1, 0) with the heap's before the array's,
    // then (2, 0) and (3, 0).
    const MeshVertex* expected[] = {crossingFirst, crossingTie, a, crossingLater, b};
    for (const MeshVertex* v : expected)
        EXPECT_EQ(queue->popMin(), v);
    EXPECT_EQ(queue->popMin(), nullptr);
    queue->destroy(&memory);
}

TEST_F(TessellatorQueueTest, RemovedEntriesAreSkipped) {
    pmw::TessellatorMemory memory = counter.record();
    VertexQueue* queue = VertexQueue::create(&memory, 8, order);
    ASSERT_NE(queue, nullptr);
    MeshVertex* v[4] = {vertex(0, 0), vertex(1, 0), vertex(2, 0), vertex(3, 0)};
    int32_t h[4];
    for (int i = 0; i < 4; ++i)
        h[i] = queue->insert(&memory, v[i]);
    // The handles in h were given out before the sort and must still name the same vertices after
    // it, as the removal below relies on them.
    ASSERT_EQ(queue->sortInitial(&memory), 1);
    MeshVertex* c[3] = {vertex(0.5f, 0), vertex(1.5f, 0), vertex(2.5f, 0)};
    int32_t hc[3];
    for (int i = 0; i < 3; ++i)
        hc[i] = queue->insert(&memory, c[i]);

    queue->remove(h[1]);  // an array entry in the middle
    queue->remove(hc[1]); // a heap entry in the middle
    // The x values left are 0, 0.5, 2, 2.5 and 3; 1 was removed from the array and 1.5 from the
    // heap.
    const MeshVertex* expected[] = {v[0], c[0], v[2], c[2], v[3]};
    for (const MeshVertex* e : expected)
        EXPECT_EQ(queue->popMin(), e);
    EXPECT_EQ(queue->popMin(), nullptr);

    // Removing the last array entry empties the array part at once.
    MeshVertex* last = vertex(7, 7);
    VertexQueue* second = VertexQueue::create(&memory, 8, order);
    ASSERT_NE(second, nullptr);
    int32_t handle = second->insert(&memory, last);
    ASSERT_EQ(second->sortInitial(&memory), 1);
    second->remove(handle);
    // The count drops on removal itself, without a pop first, and peekMin must then answer null
    // instead of the removed vertex.
    EXPECT_EQ(second->count, 0);
    EXPECT_EQ(second->peekMin(), nullptr);
    second->destroy(&memory);
    queue->destroy(&memory);
    EXPECT_EQ(counter.inUse, 0);
}

TEST_F(TessellatorQueueTest, WithoutReallocateTheHeapTakesItsSize) {
    pmw::TessellatorMemory memory = counter.record(false);
    VertexQueue* queue = VertexQueue::create(&memory, 4, order);
    ASSERT_NE(queue, nullptr);
    // Sorting an empty array succeeds and still switches the queue to its heap.
    ASSERT_EQ(queue->sortInitial(&memory), 1);
    // The heap holds all 4 entries of its size, where the array of the same size would stop at 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(queue->insert(&memory, vertex(float(i), 0)), 1);
    EXPECT_EQ(queue->insert(&memory, vertex(9, 0)), pmw::kInvalidQueueHandle);
    // Popping frees a handle, which the next insertion reuses.
    EXPECT_EQ(queue->popMin()->x, 0.0f);
    // The same insertion was refused just above, so the place freed by the pop is what lets it in
    // without growing.
    EXPECT_GE(queue->insert(&memory, vertex(9, 0)), 1);
    queue->destroy(&memory);
    EXPECT_EQ(counter.inUse, 0);
}

TEST_F(TessellatorQueueTest, FailedAllocationsLeaveNothingBehind) {
    // Every allocation of create, in turn, fails.
    for (int64_t failAt = 0; failAt < 5; ++failAt) {
        // For failAt 4 the first four allocations succeed, and create must release all of them
        // before it answers null.
        CountingMemory failing;
        failing.failFrom = failAt;
        pmw::TessellatorMemory memory = failing.record();
        EXPECT_EQ(VertexQueue::create(&memory, 8, order), nullptr);
        EXPECT_EQ(failing.inUse, 0);
    }
    // The sort's own array.
    pmw::TessellatorMemory memory = counter.record();
    VertexQueue* queue = VertexQueue::create(&memory, 8, order);
    ASSERT_NE(queue, nullptr);
    queue->insert(&memory, vertex(1, 1));
    // The queue is complete by now, so the next request, the one made by the sort, is the first to
    // fail.
    counter.failFrom = counter.allocations;
    EXPECT_EQ(queue->sortInitial(&memory), 0);
    // A queue whose sort failed must still be destroyed, and that has to free everything it owns.
    queue->destroy(&memory);
    EXPECT_EQ(counter.inUse, 0);
}

// Dictionary tests use regions whose only meaning is their identity.
int alwaysTrue(void*, const pmw::SweepRegion*, const pmw::SweepRegion*) {
    return 1;
}
// As the order, this says that no region precedes another, so a walk passes every region and ends
// at the head.
int alwaysFalse(void*, const pmw::SweepRegion*, const pmw::SweepRegion*) {
    return 0;
}

TEST(TessellatorDictionary, InsertBeforeWalksDownUntilARegionPrecedes) {
    CountingMemory counter;
    pmw::TessellatorMemory memory = counter.record();
    pmw::SweepRegion r[3]{};

    pmw::SweepDictionary* yes = pmw::SweepDictionary::create(&memory, nullptr, alwaysTrue);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(memory.nodesPerBlock, 16); // 0 clamps to 16 and is written back
    // The head closes the ring: its down link leads to the highest region and its up link to the
    // lowest. Passing the head therefore starts the walk at the top.
    pmw::DictionaryNode* n0 = yes->insertBefore(&yes->head, &r[0]);
    pmw::DictionaryNode* n1 = yes->insertBefore(n0, &r[1]);
    // Every region precedes: the new one goes directly below the node passed.
    EXPECT_EQ(n1->up, n0);
    EXPECT_EQ(yes->head.up, n1);
    EXPECT_EQ(yes->head.down, n0);
    yes->destroy(&memory);

    pmw::SweepDictionary* no = pmw::SweepDictionary::create(&memory, nullptr, alwaysFalse);
    ASSERT_NE(no, nullptr);
    // Walking down from the head passes m0 and comes round to the head, so m1 lands below m0. m2
    // starts at m0, passes m1 and lands below that, giving m2, m1, m0 from the lowest up.
    pmw::DictionaryNode* m0 = no->insertBefore(&no->head, &r[0]);
    pmw::DictionaryNode* m1 = no->insertBefore(&no->head, &r[1]);
    pmw::DictionaryNode* m2 = no->insertBefore(m0, &r[2]);
    // No region precedes: each new one becomes the lowest, directly above the head.
    EXPECT_EQ(no->head.up, m2);
    EXPECT_EQ(m2->up, m1);
    EXPECT_EQ(m1->up, m0);
    // Every region precedes the key (the order answers false for key-before-region): the head.
    EXPECT_EQ(no->search(&r[0]), &no->head);
    // Taking out the middle node must join its neighbours in both directions, hence the two
    // checks.
    no->remove(m1);
    EXPECT_EQ(m2->up, m0);
    EXPECT_EQ(m0->down, m2);
    no->destroy(&memory);
    EXPECT_EQ(counter.inUse, 0);
}

TEST(TessellatorDictionary, SearchFindsTheLowestRegionAtOrAboveTheKey) {
    CountingMemory counter;
    pmw::TessellatorMemory memory = counter.record();
    pmw::SweepDictionary* d = pmw::SweepDictionary::create(&memory, nullptr, alwaysTrue);
    ASSERT_NE(d, nullptr);
    pmw::SweepRegion r{}, key{};
    pmw::DictionaryNode* n = d->insertBefore(&d->head, &r);
    // The order answers true for the first region tried, so the search stops at the only one and
    // does not reach the head.
    EXPECT_EQ(d->search(&key), n);
    d->destroy(&memory);

    for (int64_t failAt = 0; failAt < 3; ++failAt) {
        // Each of the three allocations of create fails in turn, and those made before it must be
        // released.
        CountingMemory failing;
        failing.failFrom = failAt;
        pmw::TessellatorMemory m = failing.record();
        EXPECT_EQ(pmw::SweepDictionary::create(&m, nullptr, alwaysTrue), nullptr);
        EXPECT_EQ(failing.inUse, 0);
    }
}

} // namespace
