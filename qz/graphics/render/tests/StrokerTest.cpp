// The stroker record: creation, parameters, buffer growth, destruction, and how operations behave
// when the allocator runs dry or the sink receives no batch.
#include "StrokeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using stroke_test::Collector;
using stroke_test::StrokerHolder;
using stroke_test::TestAllocator;

// Indices in a batch are uint16_t, so a limit above 65535 is stored as 65535: both 70000 and 65536
// come back as that. There is no lower clamp, since a request of 0 is stored as 0, and the
// operations have to cope with such a limit themselves.
TEST(Stroker, CreateClampsTheBatchVertexLimit) {
    struct Case {
        uint32_t requested;
        uint32_t stored;
    };
    const Case cases[] = {{70000, 65535}, {65536, 65535}, {65535, 65535}, {32768, 32768}, {0, 0}};
    for (const Case& c : cases) {
        StrokerHolder holder(c.requested);
        ASSERT_NE(holder.stroker, nullptr);
        EXPECT_EQ(holder.stroker->batchVertexLimit, c.stored) << c.requested;
    }
}

// Creation sets parameters but takes no buffer memory. The buffers, the tessellator and the arena
// all start null, so an operation has to grow what it needs first.
TEST(Stroker, NewStrokerHasDefaultsAndNoBuffers) {
    StrokerHolder holder;
    const pmw::Stroker& s = *holder.stroker;
    EXPECT_EQ(s.allocator, &holder.allocator);
    EXPECT_EQ(s.fringeWidth, 1.0f);
    EXPECT_EQ(s.scale, 1.0f);
    EXPECT_EQ(s.tolerance, 0.25f);
    EXPECT_EQ(s.vertexCount, 0u);
    EXPECT_EQ(s.indexCount, 0u);
    EXPECT_EQ(s.positions, nullptr);
    EXPECT_EQ(s.colors, nullptr);
    EXPECT_EQ(s.indices, nullptr);
    EXPECT_EQ(s.distances, nullptr);
    EXPECT_EQ(s.tessellator, nullptr);
    EXPECT_EQ(s.arena, nullptr);
    // The record itself is the only allocation, with the allocator's default alignment.
    ASSERT_EQ(holder.allocator.calls.size(), 1u);
    // An alignment of 0 goes through to the allocator unchanged; the vertex and index buffers, by
    // contrast, ask for 16.
    EXPECT_EQ(holder.allocator.calls[0].alignment, 0u);
}

TEST(Stroker, SetParamsStoresValuesAsGiven) {
    StrokerHolder holder;
    holder.stroker->setParams(2.0f, 0.125f, 0.5f);
    EXPECT_EQ(holder.stroker->scale, 2.0f);
    EXPECT_EQ(holder.stroker->tolerance, 0.125f);
    EXPECT_EQ(holder.stroker->fringeWidth, 0.5f);
}

// One capacity covers positions and colors, while the distance buffer stays absent until a stroke
// asks for distances.
TEST(Stroker, ReserveGrowsPositionsAndColorsTogether) {
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    struct Step {
        uint32_t n;
        uint32_t capacity;
    };
    // Each expected capacity is the old one plus the larger of the old one and the request: 0+2=2,
    // 2+2=4, 4+5=9, 9+9=18. The third step shows a request larger than doubling, the fourth a tiny
    // request that still doubles.
    const Step steps[] = {{2, 2}, {2, 4}, {5, 9}, {1, 18}};
    for (const Step& step : steps) {
        ASSERT_TRUE(s.reserve(step.n));
        EXPECT_EQ(s.vertexCapacity, step.capacity);
        EXPECT_EQ(s.distances, nullptr);
        EXPECT_EQ(s.distanceCapacity, 0u);
    }
    for (const TestAllocator::Call& call : holder.allocator.calls) {
        // Size 0 marks a free and sizeof(pmw::Stroker) marks the record, which asks for alignment
        // 0. What remains are the buffer allocations.
        if (call.size != 0 && call.size != sizeof(pmw::Stroker)) {
            EXPECT_EQ(call.alignment, 16u);
        }
    }
    // The contents survive growth.
    s.positions[17 * 2] = 42.0f;
    // Vertex 17 is the last slot of the 18 reached above, and positions hold two floats per
    // vertex, hence the index 17 * 2. A resize that carried over less than the old capacity would
    // lose these values.
    s.colors[17] = 7u;
    ASSERT_TRUE(s.reserve(1));
    EXPECT_EQ(s.positions[17 * 2], 42.0f);
    EXPECT_EQ(s.colors[17], 7u);
}

// The next-to-last argument of stroke asks for distances. The first call passes 0 and must leave
// the buffer null; the second passes 1 and must create it.
TEST(Stroker, DistancesAppearWithTheFirstDashedStrokeAndThenFollowReserve) {
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    Collector out;
    pmw::MeshSink sink = out.sink();
    const float points[] = {0, 0, 10, 0, 10, 10};
    ASSERT_TRUE(s.stroke(points, 3, 0, 2.0f, 0, 0, 10.0f, 0, &sink));
    EXPECT_EQ(s.distances, nullptr);
    ASSERT_TRUE(s.stroke(points, 3, 0, 2.0f, 0, 0, 10.0f, 1, &sink));
    ASSERT_NE(s.distances, nullptr);
    // The vertex buffers already had a capacity from the first stroke, so the late distance buffer
    // has to catch up with it at once. From then on one capacity check is enough for all three
    // arrays.
    EXPECT_EQ(s.distanceCapacity, s.vertexCapacity);
    for (uint32_t n : {3u, 100u, 1u}) {
        ASSERT_TRUE(s.reserve(n));
        EXPECT_EQ(s.distanceCapacity, s.vertexCapacity);
    }
    // A stroke without distance hands null distances although the buffer exists.
    out.batches.clear();
    // The sink tells whether a batch has distances by its pointer being non-null. Passing the
    // existing buffer here would hand over stale values as if they belonged to this stroke.
    ASSERT_TRUE(s.strokeAA(points, 3, 0, 0xFF000000u, 4.0f, 0, 0, 10.0f, 0, &sink));
    ASSERT_FALSE(out.batches.empty());
    for (const auto& b : out.batches)
        EXPECT_FALSE(b.hasDistances);
}

TEST(Stroker, IndexBufferGrowsByAtLeastDoubling) {
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    struct Step {
        uint32_t need;
        uint32_t capacity;
    };
    // The test advances indexCount itself, as code that writes indices would. At the third step 12
    // indices are in use and 18 more are needed, so the capacity becomes 30, beyond the 24 that
    // doubling would give.
    const Step steps[] = {{6, 6}, {6, 12}, {18, 30}};
    for (const Step& step : steps) {
        ASSERT_TRUE(s.growIndices(step.need));
        EXPECT_EQ(s.indexCapacity, step.capacity);
        s.indexCount += step.need;
    }
    // The loop moved the count without writing any index, so it is put back to zero before the
    // holder destroys the stroker.
    s.indexCount = 0;
}

// The order matters because the buffer pointers live in the record: freeing the record first would
// leave nothing valid to read them from.
TEST(Stroker, DestroyFreesEveryBufferThenTheRecord) {
    TestAllocator allocator;
    pmw::Stroker* s = pmw::Stroker::create(&allocator, 32768);
    ASSERT_NE(s, nullptr);
    Collector out;
    pmw::MeshSink sink = out.sink();
    const float points[] = {0, 0, 10, 0, 10, 10};
    // Asking for distances here makes the stroke fill all four buffers, so each of the first four
    // frees has a real block to match.
    ASSERT_TRUE(s->strokeAA(points, 3, 0, 0xFF000000u, 4.0f, 0, 0, 10.0f, 1, &sink));
    // The pointers are copied before destroy, since the record can't be read afterwards. Later
    // uses of s compare its address without dereferencing it.
    const void* expected[] = {s->positions, s->colors, s->distances, s->indices};
    size_t before = allocator.calls.size();
    pmw::Stroker::destroy(s);
    std::vector<TestAllocator::Call> frees(allocator.calls.begin() + std::ptrdiff_t(before),
                                           allocator.calls.end());
    ASSERT_EQ(frees.size(), 6u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frees[i].ptr, expected[i]) << i;
        EXPECT_EQ(frees[i].size, 0u);
    }
    // No concave fill ran: the arena free passes a null block.
    EXPECT_EQ(frees[4].ptr, nullptr);
    EXPECT_EQ(frees[4].size, 0u);
    EXPECT_EQ(frees[5].ptr, static_cast<void*>(s));
    EXPECT_EQ(frees[5].alignment, 0u);
    // The null free is logged in calls but doesn't lower live, so zero here means each real block
    // was released exactly once.
    EXPECT_EQ(allocator.live, 0);
}

TEST(Stroker, CreateWithoutMemoryReturnsNull) {
    TestAllocator allocator;
    // The allocator counts a call before comparing it, so with failFrom at 0 the very first
    // allocation has growths 1 and fails.
    allocator.failFrom = 0;
    EXPECT_EQ(pmw::Stroker::create(&allocator, 32768), nullptr);
    EXPECT_EQ(pmw::Stroker::create(nullptr, 32768), nullptr);
    pmw::Stroker::destroy(nullptr);
}

using Operation = std::function<bool(pmw::Stroker&, const pmw::MeshSink*)>;

struct NamedOperation {
    std::string name;
    Operation run;
};

// Seven points with two awkward spots: (10, 25) occurs twice in a row, giving a segment of zero
// length, and the last point lies just 0.5 from the first, giving a very short closing edge.
const float kPath[] = {0, 0, 30, 0, 35, 20, 10, 25, 10, 25, -5, 10, 0, 0.5f};
constexpr uint32_t kPathCount = 7;
// Two floats per sample. The first value of a pair is never above the second, and in the fifth
// pair, 3 and 3, they are equal.
const float kSamples[] = {0, 5, 1, 6, 0.5f, 9, 2, 4, 3, 3, 1, 8};
constexpr uint32_t kSampleCount = 6;

// Crosses both closed flags, three caps, three joins and both distance flags, 36 combinations for
// each of three stroke kinds, then adds four fills: 112 operations. The name of each spells out
// its parameters for failure messages.
std::vector<NamedOperation> everyOperation() {
    std::vector<NamedOperation> ops;
    for (int closed = 0; closed < 2; ++closed) {
        for (int cap = 0; cap < 3; ++cap) {
            for (int join = 0; join < 3; ++join) {
                for (int dist = 0; dist < 2; ++dist) {
                    std::string suffix = " closed " + std::to_string(closed) + " cap " + std::to_string(cap) +
                                         " join " + std::to_string(join) + " dist " + std::to_string(dist);
                    // The loop variables are captured by value because the operation runs long
                    // after the loops have ended.
                    ops.push_back({"stroke" + suffix, [=](pmw::Stroker& s, const pmw::MeshSink* sink) {
                                       return s.stroke(kPath, kPathCount, uint8_t(closed), 12.0f, cap, join,
                                                       4.0f, uint8_t(dist), sink);
                                   }});
                    ops.push_back({"strokeAA" + suffix, [=](pmw::Stroker& s, const pmw::MeshSink* sink) {
                                       return s.strokeAA(kPath, kPathCount, uint8_t(closed), 0xFF00FF00u,
                                                         12.0f, cap, join, 4.0f, uint8_t(dist), sink);
                                   }});
                    ops.push_back({"strokeThinAA" + suffix, [=](pmw::Stroker& s, const pmw::MeshSink* sink) {
                                       return s.strokeThinAA(kPath, kPathCount, uint8_t(closed), 0xFF00FF00u,
                                                             cap, join, 4.0f, uint8_t(dist), sink);
                                   }});
                }
            }
        }
    }
    ops.push_back({"fillConvex", [](pmw::Stroker& s, const pmw::MeshSink* sink) {
                       return s.fillConvex(kPath, kPathCount, sink);
                   }});
    ops.push_back({"fillConvexAA", [](pmw::Stroker& s, const pmw::MeshSink* sink) {
                       return s.fillConvexAA(kPath, kPathCount, 0xFF0000FFu, sink);
                   }});
    ops.push_back({"fillBand", [](pmw::Stroker& s, const pmw::MeshSink* sink) {
                       return s.fillBand(kSamples, kSampleCount, 0.0f, 4.0f, 0xFF0000FFu, 0xFFFF0000u, sink);
                   }});
    ops.push_back({"fillBandAA", [](pmw::Stroker& s, const pmw::MeshSink* sink) {
                       return s.fillBandAA(kSamples, kSampleCount, 0.0f, 4.0f, 0xFF0000FFu, 0xFFFF0000u,
                                           sink);
                   }});
    return ops;
}

// Runs one operation under the given limit and returns the triangles it delivered. After a failure
// these are the ones from batches sent before memory ran out. The limit is written straight to the
// record, so it stays in force for later calls on the same stroker.
std::vector<stroke_test::Triangle> runCollecting(pmw::Stroker& s, const Operation& op, uint32_t limit,
                                                 bool* ok) {
    Collector out;
    pmw::MeshSink sink = out.sink();
    s.batchVertexLimit = limit;
    *ok = op(s, &sink);
    // Index ranges are checked first because triangles() looks up vertices by index with no bounds
    // check.
    for (const auto& b : out.batches) {
        for (uint16_t index : b.indices)
            EXPECT_LT(index, b.positions.size() / 2);
    }
    return stroke_test::triangles(out.batches);
}

// Compares bit for bit, so order, colors and distances must match too, and 0.0 differs from -0.0.
// Triangle holds nothing but four-byte members, so there is no padding to disturb memcmp. The
// empty case returns early because data() may then be null.
bool sameTriangles(const std::vector<stroke_test::Triangle>& a, const std::vector<stroke_test::Triangle>& b) {
    if (a.size() != b.size()) return false;
    return a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(stroke_test::Triangle)) == 0;
}

// Every operation, whichever allocation fails first, returns false with both counts at 0 and leaves
// a stroker that, given memory again, produces exactly what a fresh stroker produces.
TEST(Stroker, AllocationFailureStopsTheOperationAndKeepsTheStrokerUsable) {
    for (const NamedOperation& op : everyOperation()) {
        SCOPED_TRACE(op.name);
        StrokerHolder reference;
        bool ok = false;
        // A small limit makes the operations cut batches, so that failures also hit carried vertices.
        std::vector<stroke_test::Triangle> expected = runCollecting(*reference.stroker, op.run, 60, &ok);
        ASSERT_TRUE(ok);
        // Each round lets one more allocation through than the last, on a fresh stroker, so the
        // failure moves through each allocation the operation makes.
        for (int allowed = 0;; ++allowed) {
            StrokerHolder holder;
            ASSERT_NE(holder.stroker, nullptr);
            // Creating the record has already counted as one growth. With allowed at 2 failFrom is
            // 3, so two buffer allocations succeed and the next one fails, as do all after it
            // until failFrom is reset.
            holder.allocator.failFrom = holder.allocator.growths + allowed;
            std::vector<stroke_test::Triangle> got = runCollecting(*holder.stroker, op.run, 60, &ok);
            EXPECT_EQ(holder.stroker->vertexCount, 0u);
            EXPECT_EQ(holder.stroker->indexCount, 0u);
            holder.allocator.failFrom = -1;
            // The result has to be saved here, as the rerun below overwrites ok.
            bool failed = !ok;
            // The rerun uses the same stroker, with whichever buffers had grown before the
            // failure, so a leftover count or a half-grown buffer would show up as different
            // triangles.
            got = runCollecting(*holder.stroker, op.run, 60, &ok);
            EXPECT_TRUE(ok);
            EXPECT_TRUE(sameTriangles(got, expected));
            // A round without a failure means the operation needs no more than allowed
            // allocations, so no failure point is left to try.
            if (!failed) break;
            ASSERT_LT(allowed, 64) << "operation never completes";
        }
    }
}

// Once the buffers have grown, strokes and fills take no more memory.
TEST(Stroker, WarmOperationsAllocateNothing) {
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    Collector out;
    pmw::MeshSink sink = out.sink();
    std::vector<NamedOperation> ops = everyOperation();
    bool ok = true;
    // The call stands left of && so that it runs even after an earlier failure; otherwise some
    // buffers might not reach their full size.
    for (const NamedOperation& op : ops)
        ok = op.run(s, &sink) && ok;
    ASSERT_TRUE(ok);
    // growths counts resizes and failed attempts too, but not frees. The collector's own vectors
    // use the standard heap and don't affect it.
    int warm = holder.allocator.growths;
    for (int round = 0; round < 3; ++round) {
        for (const NamedOperation& op : ops) {
            out.batches.clear();
            EXPECT_TRUE(op.run(s, &sink));
            EXPECT_EQ(holder.allocator.growths, warm) << op.name;
        }
    }
}

// Degenerate or out-of-range input is not an error: the call returns true, sends no batch and
// leaves no vertices behind. False is thus left to mean that memory ran out.
TEST(Stroker, NothingReachesTheSinkForDegenerateCalls) {
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    Collector out;
    pmw::MeshSink sink = out.sink();
    const float one[] = {5, 5};
    const float two[] = {0, 0, 10, 0};
    const NamedOperation cases[] = {
        {"fill of two points",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.fillConvex(two, 2, k); }},
        {"fringe fill of two points",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.fillConvexAA(two, 2, 1u, k); }},
        {"band of one sample",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.fillBand(one, 1, 0, 1, 1u, 2u, k); }},
        {"fringe band of one sample",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.fillBandAA(one, 1, 0, 1, 1u, 2u, k); }},
        {"thin stroke of one point, butt",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) {
             return st.strokeThinAA(one, 1, 0, 1u, 0, 0, 4, 0, k);
         }},
        {"stroke with cap 3",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.stroke(two, 2, 0, 2, 3, 0, 4, 0, k); }},
        {"stroke with join 3",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) {
             // The path is closed so that the bad value is the join, 3, while the cap stays at a
             // valid 0.
             return st.strokeAA(two, 2, 1, 1u, 2, 0, 3, 4, 0, k);
         }},
        {"stroke with a negative cap",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.stroke(two, 2, 0, 2, -1, 0, 4, 0, k); }},
        {"stroke of no point",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.stroke(two, 0, 0, 2, 1, 0, 4, 0, k); }},
        {"closed flag 2",
         [&](pmw::Stroker& st, const pmw::MeshSink* k) { return st.stroke(two, 2, 2, 2, 0, 0, 4, 0, k); }},
        {"null points", [&](pmw::Stroker& st,
                            const pmw::MeshSink* k) { return st.stroke(nullptr, 2, 0, 2, 0, 0, 4, 0, k); }},
    };
    for (const NamedOperation& c : cases) {
        out.batches.clear();
        EXPECT_TRUE(c.run(s, &sink)) << c.name;
        EXPECT_TRUE(out.batches.empty()) << c.name;
        EXPECT_EQ(s.vertexCount, 0u);
    }
}

// Without a receiver the operations still report success and reset the vertex count, so callers
// needn't test the sink first.
TEST(Stroker, SinkWithoutCallbackOrNullSinkIsHarmless) {
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    pmw::MeshSink silent;
    for (const NamedOperation& op : everyOperation()) {
        EXPECT_TRUE(op.run(s, &silent)) << op.name;
        EXPECT_TRUE(op.run(s, nullptr)) << op.name;
        EXPECT_EQ(s.vertexCount, 0u);
    }
}

// A polygon that fits one batch is handed over without copying its points; a longer one is cut
// into sub-fans of at most the limit even when the limit is too small to cut a fan.
TEST(FillConvex, HandsTheCallersArrayWhenItFits) {
    // The limit equals the hexagon's six points, which checks that a polygon exactly at the limit
    // still counts as fitting.
    StrokerHolder holder(6);
    Collector out;
    pmw::MeshSink sink = out.sink();
    const float hexagon[] = {0, 0, 2, -1, 4, 0, 4, 2, 2, 3, 0, 2};
    ASSERT_TRUE(holder.stroker->fillConvex(hexagon, 6, &sink));
    ASSERT_EQ(out.batches.size(), 1u);
    EXPECT_EQ(out.batches[0].positionsPointer, hexagon);
    EXPECT_FALSE(out.batches[0].hasColors);
    // Limits below 3 can't hold even one triangle. The fill then works with three vertices per
    // batch, and the hexagon still yields its 6 - 2 = 4 triangles.
    for (uint32_t limit : {0u, 1u, 2u}) {
        out.batches.clear();
        holder.stroker->batchVertexLimit = limit;
        ASSERT_TRUE(holder.stroker->fillConvex(hexagon, 6, &sink));
        EXPECT_EQ(stroke_test::triangles(out.batches).size(), 4u) << limit;
        for (const auto& b : out.batches)
            EXPECT_LE(b.positions.size() / 2, 3u);
    }
}

} // namespace
