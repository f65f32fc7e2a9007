// Concave fills of the stroker: batches straight from the polygon tessellator, the anti-aliased
// fringe along the boundary loops, the arena that feeds the tessellator, and their failures.
#include "qz/graphics/render/PolygonTessellator.h"
#include "qz/graphics/render/Stroker.h"
#include "qz/graphics/render/TessellatorArena.h"

#include "AlignedTestHeap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace {

using pmw::MeshBatch;
using pmw::MeshSink;
using pmw::Stroker;

// Aligned heap allocator that can refuse every request from a chosen one on.
class FailingAllocator : public pmw::AllocatorI {
public:
    // Counts requests only while failFrom is not negative, so a test that turns failures on should
    // reset it in the same step.
    int64_t requests = 0;
    // Number of the first request to refuse, counting from 0; -1 refuses none.
    int64_t failFrom = -1;
    // Blocks handed out and not yet freed. TearDown expects 0, so a leak fails whichever test
    // caused it.
    int64_t live = 0;

    // Follows the allocator's contract: size 0 frees, a null pointer allocates and the rest
    // resizes.
    void* realloc(void* ptr, size_t size, size_t alignment, const char*, uint32_t) override {
        if (size == 0) {
            if (ptr) {
                --live;
                aligned_test_heap::release(ptr);
            }
            return nullptr;
        }
        // Sits after the freeing branch, so releases still work while requests are refused. A
        // refused resize leaves the old block untouched and owned by the caller.
        if (failFrom >= 0 && requests++ >= failFrom) return nullptr;
        void* block = aligned_test_heap::resize(ptr, size, alignment);
        // A resized block replaces its old one, so only an allocation from null raises the count.
        if (block && !ptr) ++live;
        return block;
    }
};

struct Vertex {
    float x, y;
    uint32_t color;
    // Compares floats exactly, so listings that use it need coordinates the stroker computes
    // without rounding error.
    bool operator==(const Vertex& o) const { return x == o.x && y == o.y && color == o.color; }
};

// Vertices of a batch without colours get colour 0, so hasColors is what tells a missing colour
// array from transparent black.
struct FillBatch {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    bool hasColors = false;
    bool hasDistances = false;
};

// Copies every batch it receives.
struct Recorder {
    std::vector<FillBatch> batches;
    // The sink holds a pointer to this recorder, which therefore must stay in place until the last
    // batch has been delivered.
    MeshSink sink() { return MeshSink{this, &Recorder::receive}; }
    // Static because the sink takes a plain function pointer; the recorder arrives through user.
    // Copying the arrays lets tests inspect them after the stroker has moved on to its next batch.
    static void receive(void* user, const MeshBatch* b) {
        FillBatch copy;
        copy.hasColors = b->colors != nullptr;
        copy.hasDistances = b->distances != nullptr;
        for (uint32_t i = 0; i < b->vertexCount; ++i)
            copy.vertices.push_back(
                {b->positions[2 * i], b->positions[2 * i + 1], b->colors ? b->colors[i] : 0u});
        copy.indices.assign(b->indices, b->indices + b->indexCount);
        static_cast<Recorder*>(user)->batches.push_back(copy);
    }
    // Adds up absolute triangle areas, so triangles of opposite winding do not cancel and
    // overlapping ones count twice. Too much area therefore reveals overlap.
    double area() const {
        double a = 0;
        for (const FillBatch& b : batches) {
            // Written as i + 2 < size, since size() - 2 would wrap around for a batch without
            // indices.
            for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
                const Vertex& p = b.vertices[b.indices[i]];
                const Vertex& q = b.vertices[b.indices[i + 1]];
                const Vertex& r = b.vertices[b.indices[i + 2]];
                a += std::fabs((double(q.x) - p.x) * (double(r.y) - p.y) -
                               (double(q.y) - p.y) * (double(r.x) - p.x)) /
                     2;
            }
        }
        return a;
    }
    // Area weighted by the colours' alpha (linear across each triangle), relative to full alpha 0x80.
    double coverage() const {
        double a = 0;
        for (const FillBatch& b : batches) {
            for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
                const Vertex& p = b.vertices[b.indices[i]];
                const Vertex& q = b.vertices[b.indices[i + 1]];
                const Vertex& r = b.vertices[b.indices[i + 2]];
                // The mean of the three corner alphas times the area is exact for an alpha that
                // varies linearly. A triangle with two corners at 0x80 and one at 0 counts for two
                // thirds of its area.
                const double alpha = ((p.color >> 24) + (q.color >> 24) + (r.color >> 24)) / (3.0 * 0x80);
                a += alpha *
                     std::fabs((double(q.x) - p.x) * (double(r.y) - p.y) -
                               (double(q.y) - p.y) * (double(r.x) - p.x)) /
                     2;
            }
        }
        return a;
    }
};

// Area and perimeter of a simple polygon.
double polygonArea(const std::vector<float>& p) {
    // The shoelace sum: each side adds a signed cross product, so the total is twice the area,
    // positive or negative with the direction of the points.
    double a = 0;
    for (size_t i = 0; i < p.size(); i += 2) {
        // The remainder wraps the last point to the first, so the closing side is included.
        const size_t j = (i + 2) % p.size();
        a += double(p[i]) * p[j + 1] - double(p[j]) * p[i + 1];
    }
    return std::fabs(a) / 2;
}

double polygonPerimeter(const std::vector<float>& p) {
    double length = 0;
    for (size_t i = 0; i < p.size(); i += 2) {
        // Wraps like polygonArea, so the side from the last point back to the first counts too.
        const size_t j = (i + 2) % p.size();
        length += std::hypot(double(p[j]) - p[i], double(p[j + 1]) - p[i + 1]);
    }
    return length;
}

class ConcaveFillTest : public ::testing::Test {
protected:
    void SetUp() override { makeStroker(32768); }
    void TearDown() override {
        // The stroker has to go first, because its arena and buffers still count as live until
        // then.
        Stroker::destroy(stroker);
        EXPECT_EQ(allocator.live, 0);
    }
    // The batch limit is fixed when the stroker is created, so a test that needs another limit
    // replaces the stroker. On the first call there is none yet and destroy receives null.
    void makeStroker(uint32_t limit) {
        Stroker::destroy(stroker);
        stroker = Stroker::create(&allocator, limit);
        ASSERT_NE(stroker, nullptr);
        // The parameters have to be set again for each new stroker. The expected coordinates in
        // this file rest on them: they give a fringe 1 unit wide.
        stroker->setParams(1.0f, 0.25f, 1.0f);
    }
    // Runs the whole sequence of begin, contours and end. Batches are appended to the recorder, so
    // a test that fills more than once clears it in between.
    void fill(const std::vector<std::vector<float>>& contours, bool antiAliased, int evenOdd,
              bool expect = true, uint32_t color = kColor) {
        ASSERT_TRUE(stroker->beginConcaveFill());
        for (const auto& c : contours)
            stroker->addConcaveContour(c.data(), int32_t(c.size() / 2));
        MeshSink sink = recorder.sink();
        bool ok = antiAliased ? stroker->endConcaveFillAA(color, evenOdd, &sink)
                              : stroker->endConcaveFill(evenOdd, &sink);
        EXPECT_EQ(ok, expect);
        // Whether the fill succeeded or failed, no pending vertices or indices may remain, or they
        // would turn up in the next batch.
        EXPECT_EQ(stroker->vertexCount, 0u);
        EXPECT_EQ(stroker->indexCount, 0u);
    }

    static constexpr uint32_t kColor = 0x80402010u;
    // The same colour with alpha 0, so only the alpha changes across the fringe and the colour
    // channels stay constant.
    static constexpr uint32_t kClear = 0x00402010u;
    FailingAllocator allocator;
    Stroker* stroker = nullptr;
    Recorder recorder;
};

const std::vector<float> kSquare = {0, 0, 1, 0, 1, 1, 0, 1};

TEST_F(ConcaveFillTest, ASquareIsOneBatchWithoutColours) {
    fill({kSquare}, false, 0);
    ASSERT_EQ(recorder.batches.size(), 1u);
    const FillBatch& b = recorder.batches[0];
    EXPECT_EQ(b.vertices.size(), 4u);
    EXPECT_EQ(b.indices.size(), 6u);
    EXPECT_FALSE(b.hasColors);
    EXPECT_FALSE(b.hasDistances);
    // Compared as a set, because the order of the vertices is the tessellator's choice.
    std::set<std::pair<float, float>> corners;
    for (const Vertex& v : b.vertices)
        corners.insert({v.x, v.y});
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    for (uint16_t i : b.indices)
        EXPECT_LT(i, 4);
    EXPECT_DOUBLE_EQ(recorder.area(), 1.0);
    // The arena came from the stroker's allocator, once, 16 MiB.
    EXPECT_NE(stroker->arena, nullptr);
    // The size is fixed and does not depend on the shape: four points reserve the same block as a
    // large polygon.
    EXPECT_EQ(stroker->arenaSize, 0x1000000u);
    EXPECT_GT(stroker->arenaUsed, 0u);
}

// With sides of 4, half a fringe width off each edge still leaves an interior of 3 by 3; the unit
// square would shrink to nothing.
const std::vector<float> kWideSquare = {0, 0, 4, 0, 4, 4, 0, 4};

TEST_F(ConcaveFillTest, AnAntiAliasedSquareGetsAFringeCentredOnItsOutlineAndAnInterior) {
    fill({kWideSquare}, true, 0);
    // The fringe is delivered before the interior. It has an inner and an outer vertex for each of
    // 4 corners, and two triangles for each of 4 sides, which makes 8 vertices and 24 indices.
    ASSERT_EQ(recorder.batches.size(), 2u);
    const FillBatch& fringe = recorder.batches[0];
    EXPECT_EQ(fringe.vertices.size(), 8u);
    EXPECT_EQ(fringe.indices.size(), 24u);
    EXPECT_TRUE(fringe.hasColors);
    std::set<std::pair<float, float>> inner, outer;
    for (const Vertex& v : fringe.vertices) {
        ASSERT_TRUE(v.color == kColor || v.color == kClear);
        (v.color == kColor ? inner : outer).insert({v.x, v.y});
    }
    // The fringe runs from half its width inside the outline to half its width outside.
    EXPECT_EQ(inner,
              (std::set<std::pair<float, float>>{{0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 3.5f}, {0.5f, 3.5f}}));
    EXPECT_EQ(outer, (std::set<std::pair<float, float>>{
                         {-0.5f, -0.5f}, {4.5f, -0.5f}, {4.5f, 4.5f}, {-0.5f, 4.5f}}));
    // The outer square is 5 by 5 and the inner one 3 by 3. The area would exceed 16 if fringe
    // triangles overlapped at the corners.
    EXPECT_NEAR(Recorder{{fringe}}.area(), 25.0 - 9.0, 1e-5);

    const FillBatch& interior = recorder.batches[1];
    EXPECT_EQ(interior.vertices.size(), 4u);
    EXPECT_EQ(interior.indices.size(), 6u);
    EXPECT_TRUE(interior.hasColors);
    for (const Vertex& v : interior.vertices)
        EXPECT_EQ(v.color, kColor);
    EXPECT_NEAR(Recorder{{interior}}.area(), 9.0, 1e-5);
}

// What an anti-aliased fill covers, weighted by alpha, is the polygon's area: a fringe hung outside
// the outline adds half a pixel along the whole perimeter. Only the corners may add a little.
TEST_F(ConcaveFillTest, AnAntiAliasedFillCoversThePolygonsArea) {
    std::vector<float> star;
    // Ten points with radii alternating between 26 and 11 give a five-pointed star whose outline
    // does not cross itself, with a concave corner at every inner point.
    for (int i = 0; i < 10; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double radius = i % 2 ? 11.0 : 26.0;
        star.push_back(float(30 + radius * std::cos(angle)));
        star.push_back(float(30 + radius * std::sin(angle)));
    }
    const std::vector<float> square = {0, 0, 40, 0, 40, 40, 0, 40};
    const std::vector<float> ell = {0, 0, 30, 0, 30, 10, 10, 10, 10, 30, 0, 30};
    // The same star with its points in reverse order. The fringe has to find the outside from
    // either direction of travel.
    const std::vector<float> starReversed = [&] {
        std::vector<float> r;
        // Steps back one pair at a time and keeps x before y.
        for (size_t i = star.size(); i >= 2; i -= 2)
            r.insert(r.end(), {star[i - 2], star[i - 1]});
        return r;
    }();
    const std::vector<float>* shapes[] = {&square, &ell, &star, &starReversed};
    for (const std::vector<float>* shape : shapes) {
        // For an outline that does not cross itself both winding rules fill the same region, so
        // the expected area is the same.
        for (int evenOdd = 0; evenOdd < 2; ++evenOdd) {
            recorder.batches.clear();
            fill({*shape}, true, evenOdd);
            const double area = polygonArea(*shape);
            // For the 40 by 40 square the interior is 39 * 39 = 1521 and the weighted fringe about
            // 79.3, so 1600.3 in total. The tolerance is 0.05 * 160 = 8, while a fringe lying
            // wholly outside would add about 80.
            EXPECT_NEAR(recorder.coverage(), area, 0.05 * polygonPerimeter(*shape))
                << "shape with " << shape->size() / 2 << " points, even-odd " << evenOdd;
        }
    }
}

// --- the fringe of one loop, vertex by vertex ------------------------------------------------------

struct FringeCase {
    const char* name;
    std::vector<float> loop;
    uint32_t limit;
    std::vector<std::vector<Vertex>> vertices; // per batch
    std::vector<std::vector<uint16_t>> indices;
};

// Called directly, addContourFringe starts on the loop itself and reaches one full width out, so
// corner (0,0) gets its outer vertex at (-1,-1). The vertices come in pairs, inner then outer, and
// the last side closes the ring by using indices 0 and 1 again.
TEST_F(ConcaveFillTest, FringeListings) {
    const uint32_t c = kColor, t = kClear;
    const FringeCase cases[] = {
        {"square: four miter corners",
         kSquare,
         32768,
         {{{0, 0, c}, {-1, -1, t}, {1, 0, c}, {2, -1, t}, {1, 1, c}, {2, 2, t}, {0, 1, c}, {-1, 2, t}}},
         {{0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4, 4, 5, 7, 4, 7, 6, 6, 7, 1, 6, 1, 0}}},
        {"square cut by the batch limit: the next batch starts with the first and previous pairs",
         kSquare,
         12,
         {{{0, 0, c}, {-1, -1, t}, {1, 0, c}, {2, -1, t}, {1, 1, c}, {2, 2, t}},
          {{0, 0, c}, {-1, -1, t}, {1, 1, c}, {2, 2, t}, {0, 1, c}, {-1, 2, t}}},
         {{0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}, {2, 3, 5, 2, 5, 4, 4, 5, 1, 4, 1, 0}}},
    };
    for (const FringeCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        // With limit 12 the first batch ends after two sides: a third would need 18 indices,
        // although only 8 vertices. The second batch repeats the first pair as vertices 0 and 1 to
        // close the loop, and the previous pair as 2 and 3 to carry on.
        makeStroker(fc.limit);
        recorder.batches.clear();
        MeshSink sink = recorder.sink();
        ASSERT_TRUE(stroker->addContourFringe(fc.loop.data(), uint32_t(fc.loop.size() / 2), kColor, &sink));
        // addContourFringe leaves its last vertices pending. Without this call the final batch
        // would never reach the recorder.
        stroker->handOver(sink, true, false);
        ASSERT_EQ(recorder.batches.size(), fc.vertices.size());
        for (size_t b = 0; b < fc.vertices.size(); ++b) {
            EXPECT_EQ(recorder.batches[b].vertices, fc.vertices[b]) << "batch " << b;
            EXPECT_EQ(recorder.batches[b].indices, fc.indices[b]) << "batch " << b;
        }
    }
}

// An ordinary corner costs two vertices, and a side six indices. The six-cornered loops therefore
// start from 12 and 36; the short-sided concave corner adds one vertex, and the bevel adds one
// vertex and three indices to the triangle's 6 and 18.
TEST_F(ConcaveFillTest, FringeCornersByShape) {
    const uint32_t c = kColor, t = kClear;
    struct Case {
        const char* name;
        std::vector<float> loop;
        size_t vertices, indices;
        std::vector<Vertex> corner; // the vertices of the corner of interest, in order
        // Vertex 6 is where the fourth point begins, after three corners of two vertices each. At
        // the concave corners the outer vertex comes before the point itself, the reverse of the
        // convex order.
        size_t cornerFirst;
    };
    const Case cases[] = {
        // Long sides: one outer vertex (the inner miter) at the concave corner (2,2).
        {"concave corner, long sides",
         {0, 0, 4, 0, 4, 2, 2, 2, 2, 4, 0, 4},
         12,
         36,
         {{3, 3, t}, {2, 2, c}},
         6},
        // Sides shorter than the fringe: o1 and o3 on either side of the corner.
        {"concave corner, short sides",
         {0, 0, 4, 0, 4, 2, 3.5f, 2, 3.5f, 2.5f, 0, 2.5f},
         13,
         36,
         {{3.5f, 3, t}, {3.5f, 2, c}, {3.5f, 1, t}},
         6},
        // Turning by more than about 109.47 degrees: the bevel triangle (p, o1, o2).
        {"acute convex corner", {0, 0, 10, 0, 0, 1}, 7, 21, {{10, 0, c}, {10, -1, t}}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        recorder.batches.clear();
        MeshSink sink = recorder.sink();
        ASSERT_TRUE(stroker->addContourFringe(k.loop.data(), uint32_t(k.loop.size() / 2), kColor, &sink));
        stroker->handOver(sink, true, false);
        ASSERT_EQ(recorder.batches.size(), 1u);
        const FillBatch& b = recorder.batches[0];
        EXPECT_EQ(b.vertices.size(), k.vertices);
        EXPECT_EQ(b.indices.size(), k.indices);
        // For the acute corner only the point and o1 are listed; o2 has no round coordinates and
        // is checked in the next test.
        for (size_t i = 0; i < k.corner.size(); ++i)
            EXPECT_EQ(b.vertices[k.cornerFirst + i], k.corner[i]) << i;
        for (uint16_t i : b.indices)
            EXPECT_LT(i, b.vertices.size());
    }
}

TEST_F(ConcaveFillTest, TheBevelTriangleJoinsBothOuterVertices) {
    const std::vector<float> loop = {0, 0, 10, 0, 0, 1};
    MeshSink sink = recorder.sink();
    ASSERT_TRUE(stroker->addContourFringe(loop.data(), 3, kColor, &sink));
    stroker->handOver(sink, true, false);
    ASSERT_EQ(recorder.batches.size(), 1u);
    const FillBatch& b = recorder.batches[0];
    // p = (10,0) is vertex 2, o1 vertex 3, o2 vertex 4: o2 lies one fringe width out along the
    // right-hand normal of the outgoing side.
    const float len = std::sqrt(101.0f);
    // The outgoing side runs along (-10, 1), so its right-hand normal is (1, 10) / sqrt(101). That
    // puts o2 at about (10.0995, 0.995).
    EXPECT_FLOAT_EQ(b.vertices[4].x, 10 + 1 / len);
    EXPECT_FLOAT_EQ(b.vertices[4].y, 10 / len);
    const std::vector<uint16_t> bevel = {2, 3, 4};
    // Indices 0 to 5 are the two triangles of the first side, so the bevel at its far end takes 6
    // to 8.
    EXPECT_EQ(std::vector<uint16_t>(b.indices.begin() + 6, b.indices.begin() + 9), bevel);
}

// --- winding rules --------------------------------------------------------------------------------

TEST_F(ConcaveFillTest, EvenOddMakesARingAndNonZeroFillsTheHole) {
    // Both squares run in the same direction, so the winding number inside the inner one is 2:
    // even, and not zero. Reversing one of them would make it 0 and leave a hole under both rules.
    const std::vector<float> outer = {0, 0, 8, 0, 8, 8, 0, 8};
    const std::vector<float> inner = {3, 3, 5, 3, 5, 5, 3, 5};
    struct Case {
        bool antiAliased;
        int evenOdd;
        double area;
    };
    // Anti-aliased interiors stop half a fringe width inside every outline, the hole's too.
    const Case cases[] = {{false, 1, 60.0}, {false, 0, 64.0}, {true, 1, 49.0 - 9.0}, {true, 0, 49.0}};
    for (const Case& c : cases) {
        recorder.batches.clear();
        fill({outer, inner}, c.antiAliased, c.evenOdd);
        // The interior batches (colour-only ones for the anti-aliased fill come last) cover the area.
        Recorder interior;
        for (const FillBatch& b : recorder.batches) {
            // One transparent vertex is enough to mark a fringe batch. Batches without colours
            // were recorded with colour 0, which is not kClear, so they count as interior.
            bool fringe = false;
            for (const Vertex& v : b.vertices)
                fringe = fringe || v.color == kClear;
            if (!fringe) interior.batches.push_back(b);
        }
        EXPECT_NEAR(interior.area(), c.area, 1e-5) << c.antiAliased << c.evenOdd;
    }
}

TEST_F(ConcaveFillTest, BatchesStayWithinTheLimit) {
    makeStroker(64);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(0, 100);
    std::vector<float> star;
    // Each of the 200 corners must appear in some batch, and with at most 64 vertices per batch
    // that takes at least four.
    for (int i = 0; i < 200; ++i) {
        double a = 2 * std::numbers::pi * i / 200;
        double r = i % 2 ? 20 : 45;
        star.push_back(float(50 + r * std::cos(a)));
        star.push_back(float(50 + r * std::sin(a)));
    }
    for (bool aa : {false, true}) {
        recorder.batches.clear();
        fill({star}, aa, 0);
        EXPECT_GT(recorder.batches.size(), 2u);
        for (const FillBatch& b : recorder.batches) {
            EXPECT_LE(b.vertices.size(), 64u);
            // Indices count from the start of their own batch, so each batch must be complete by
            // itself, with shared vertices repeated.
            for (uint16_t i : b.indices)
                ASSERT_LT(i, b.vertices.size());
        }
    }
}

// --- the arena and failures -----------------------------------------------------------------------

TEST_F(ConcaveFillTest, ArenaHandsOutAlignedPiecesUntilItIsFull) {
    // Begins a fill only to make the stroker allocate its arena, then rewinds the arena by hand so
    // the offsets below start from 0.
    ASSERT_TRUE(stroker->beginConcaveFill());
    stroker->releaseConcaveFill(); // nothing in the arena is in use any more
    stroker->arenaUsed = 0;
    auto* base = static_cast<unsigned char*>(stroker->arena);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    EXPECT_EQ(pmw::arenaAllocate(stroker, 5), base);
    // The used count grows by the exact size, 5. The rounding to 16 happens at the next request,
    // which is why the following piece starts at base + 16.
    EXPECT_EQ(stroker->arenaUsed, 5u);
    EXPECT_EQ(pmw::arenaAllocate(stroker, 1), base + 16);
    // Starts at 32 and ends 16 bytes before the end of the block, so exactly one aligned piece is
    // left.
    EXPECT_EQ(pmw::arenaAllocate(stroker, 0x1000000 - 48), base + 32);
    EXPECT_EQ(stroker->arenaUsed, 0x1000000u - 16);
    EXPECT_EQ(pmw::arenaAllocate(stroker, 17), nullptr);
    // The refused request for 17 bytes took nothing, so the last 16 can still be handed out and
    // fill the arena completely.
    EXPECT_EQ(pmw::arenaAllocate(stroker, 16), base + 0x1000000 - 16);
    EXPECT_EQ(pmw::arenaAllocate(stroker, 1), nullptr);
    // A request near 4 GiB must not wrap around the end of the block.
    stroker->arenaUsed = 64;
    // In 32 bits 64 + 0xFFFFFFF0 wraps to 48, which would look like a request that fits.
    EXPECT_EQ(pmw::arenaAllocate(stroker, 0xFFFFFFF0u), nullptr);
    EXPECT_EQ(stroker->arenaUsed, 64u);
}

TEST_F(ConcaveFillTest, MoreThanTheArenaFillsNothingAndTheNextFillStartsAfresh) {
    // A contour too large for the arena (dropped while it is added), and a tangle whose crossings
    // run the sweep out of memory.
    std::vector<float> huge;
    // The arena has about 83 bytes for each of these 200000 points, which is not enough.
    for (int i = 0; i < 200000; ++i) {
        double a = 2 * std::numbers::pi * i / 200000;
        huge.push_back(float(1000 * std::cos(a)));
        huge.push_back(float(1000 * std::sin(a)));
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(0, 1000);
    std::vector<float> tangle;
    // These are 4000 coordinates, so 2000 points. The outline is small enough to be added, and
    // memory runs out later, at its many crossings.
    for (int i = 0; i < 4000; ++i)
        tangle.push_back(d(rng));
    for (const auto& contour : {huge, tangle}) {
        for (bool aa : {false, true}) {
            recorder.batches.clear();
            fill({contour}, aa, 0, false);
            // A failed fill delivers no batches at all, not even those it could have finished
            // before the memory ran out.
            EXPECT_TRUE(recorder.batches.empty());
            recorder.batches.clear();
            // Uses the same stroker, which shows that the failed fill left neither contours nor a
            // full arena behind.
            fill({kSquare}, aa, 0);
            EXPECT_FALSE(recorder.batches.empty());
        }
    }
}

TEST_F(ConcaveFillTest, WithoutAnArenaNothingIsFilledAndTheStrokerStaysUsable) {
    // Sets both to 0, so the very next request is refused and the arena cannot be created.
    allocator.failFrom = allocator.requests = 0;
    EXPECT_FALSE(stroker->beginConcaveFill());
    EXPECT_EQ(stroker->arena, nullptr);
    EXPECT_EQ(stroker->tessellator, nullptr);
    // No fill was begun, so the contour is ignored, and both end calls report failure without
    // touching the sink.
    stroker->addConcaveContour(kSquare.data(), 4);
    MeshSink sink = recorder.sink();
    EXPECT_FALSE(stroker->endConcaveFill(0, &sink));
    EXPECT_FALSE(stroker->endConcaveFillAA(kColor, 0, &sink));
    EXPECT_TRUE(recorder.batches.empty());

    allocator.failFrom = -1;
    // The failed attempt must not be remembered: once memory is available, begin tries again and
    // the fill yields its usual fringe and interior.
    fill({kWideSquare}, true, 0);
    EXPECT_EQ(recorder.batches.size(), 2u);
}

TEST_F(ConcaveFillTest, AnAntiAliasedFillFailsCleanlyWhenItsBuffersCannotGrow) {
    // The arena exists; then every later request fails: the fringe cannot get its buffers.
    ASSERT_TRUE(stroker->beginConcaveFill());
    // Set only after begin, so the arena is already there and the first request to be refused is
    // one for the stroker's own vertex buffers.
    allocator.failFrom = allocator.requests = 0;
    stroker->addConcaveContour(kSquare.data(), 4);
    MeshSink sink = recorder.sink();
    EXPECT_FALSE(stroker->endConcaveFillAA(kColor, 0, &sink));
    // Anything the fringe had started is discarded, so the next fill begins with empty buffers.
    EXPECT_EQ(stroker->vertexCount, 0u);
    EXPECT_EQ(stroker->indexCount, 0u);
    allocator.failFrom = -1;
    recorder.batches.clear();
    fill({kWideSquare}, true, 0);
    EXPECT_EQ(recorder.batches.size(), 2u);
}

TEST_F(ConcaveFillTest, MisuseAndDegenerateInput) {
    MeshSink sink = recorder.sink();
    // No begin.
    EXPECT_FALSE(stroker->endConcaveFill(0, &sink));
    EXPECT_FALSE(stroker->endConcaveFillAA(kColor, 1, &sink));
    stroker->addConcaveContour(kSquare.data(), 4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry is a whole fill of one or more contours. The coordinates of the last are finite,
    // but 3e38 - (-3e38) exceeds the largest float, so differences taken in float become infinite.
    const std::vector<std::vector<float>> contours[] = {
        {},                                        // nothing added
        {{0, 0, 1, 1}},                            // two points
        {{2, 2, 2, 2, 2, 2}},                      // one place
        {{0, 0, 1, 1, 2, 2, 3, 3}},                // collinear
        {{0, 0, nan, nan, 1, 0, 1, 1}},            // NaN
        {{0, 0, inf, 0, 0, inf}, {0, 0, -inf, 5}}, // infinities
        {{-3e38f, -3e38f, 3e38f, -3e38f, 0, 3e38f}},
    };
    for (const auto& c : contours) {
        for (bool aa : {false, true}) {
            recorder.batches.clear();
            ASSERT_TRUE(stroker->beginConcaveFill());
            for (const auto& contour : c)
                stroker->addConcaveContour(contour.data(), int32_t(contour.size() / 2));
            // The result is deliberately not checked, since a degenerate fill may succeed or fail.
            // What counts is that any batch it delivers has indices within range and finite
            // coordinates.
            if (aa)
                stroker->endConcaveFillAA(kColor, 0, &sink);
            else
                stroker->endConcaveFill(0, &sink);
            for (const FillBatch& b : recorder.batches) {
                for (uint16_t i : b.indices)
                    ASSERT_LT(i, b.vertices.size());
                for (const Vertex& v : b.vertices) {
                    EXPECT_TRUE(std::isfinite(v.x));
                    EXPECT_TRUE(std::isfinite(v.y));
                }
            }
        }
    }
    // A null sink is allowed: the work is done and nothing is delivered.
    ASSERT_TRUE(stroker->beginConcaveFill());
    stroker->addConcaveContour(kSquare.data(), 4);
    EXPECT_TRUE(stroker->endConcaveFillAA(kColor, 0, nullptr));
}

} // namespace
