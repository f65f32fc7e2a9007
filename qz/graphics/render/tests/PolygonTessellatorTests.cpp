// The polygon tessellator's interface, its output batches and what its sweep makes of the classic
// cases: crossings, overlaps, coincident vertices and edges, winding rules and degenerate input.
#include "TessTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>

namespace {

using namespace tess_test;
using pmw::PolygonTessellator;

constexpr float kUp[3] = {0, 0, 1};

// Points compare exactly, without a tolerance, so the listed cases use coordinates that float
// holds exactly, and input corners are expected back bit for bit. The ordering is by x, then y. It
// needs real numbers, because a NaN would break the strict ordering that std::set and std::map
// rely on.
struct TessPoint {
    float x, y;
    bool operator<(const TessPoint& o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const TessPoint& o) const { return x == o.x && y == o.y; }
};

// A triangle as its corner set (orientation is checked separately).
using TriangleSet = std::multiset<std::set<TessPoint>>;

// The inner set forgets corner order and start, so the same triangle matches however it is rotated
// or wound. A triangle with two equal corners shrinks to fewer points and fails to match. The
// outer multiset keeps copies, so a triangle emitted twice differs from one emitted once.
TriangleSet triangleSet(const Output& out) {
    TriangleSet set;
    for (const Triangle& t : out.triangles) {
        std::set<TessPoint> corners;
        for (int k = 0; k < 3; ++k)
            corners.insert({float(t.x[k]), float(t.y[k])});
        set.insert(corners);
    }
    return set;
}

// Areas are summed without sign, so triangles that overlap are counted twice and push the sum
// above the expected area, while a gap pulls it below. Opposite orientations cannot cancel out
// here; countOrientations looks at those.
double totalArea(const Output& out) {
    double a = 0;
    for (const Triangle& t : out.triangles)
        a += std::fabs(t.signedArea());
    return a;
}

// Counts triangles by the sign of their area in the input plane (y up).
void countOrientations(const Output& out, int* counterClockwise, int* clockwise) {
    *counterClockwise = *clockwise = 0;
    // A triangle of exactly zero area is counted in neither total.
    for (const Triangle& t : out.triangles) {
        double a = t.signedArea();
        if (a > 0)
            ++*counterClockwise;
        else if (a < 0)
            ++*clockwise;
    }
}

// Without a normal the sweep mirrors y, so a contour that is clockwise with y up (counter-clockwise
// on screen, y down) winds +1.
const Contour kUnitSquare = {0, 0, 1, 0, 1, 1, 0, 1};
// The corners of kUnitSquare in reverse order, which gives winding +1 when no normal is passed.
const Contour kSquareClockwise = {0, 0, 0, 1, 1, 1, 1, 0};
// This square and the shifted one below overlap in the unit square from (1,1) to (2,2). Both wind
// +1 without a normal, so the winding there is 2, and AtLeastTwo keeps just that area of 1.
const Contour kBigClockwise = {0, 0, 0, 2, 2, 2, 2, 0};
const Contour kShiftedClockwise = {1, 1, 1, 3, 3, 3, 3, 1};

// --- listings ---------------------------------------------------------------------------------------

struct ListingCase {
    const char* name;
    Contours contours;
    int32_t rule;
    // A negative value here or in polygons leaves that count unchecked, for cases where the
    // geometry settles the area but not how it is cut up.
    int32_t vertices; // outVertexCount
    int32_t polygons; // outElementCount
    // An empty list is compared only when vertices is 0, where it means that no batch at all may
    // come out. With any other vertex count it leaves the batches unchecked.
    std::vector<pmw::TessBatch> batches;
    double area;           // of the triangles, exactly as the geometry says
    TriangleSet triangles; // empty: not listed
};

TEST(PolygonTessellator, ReproducesTheListedOutputs) {
    // The areas follow from winding numbers. Two 2x2 squares overlap in a 1x1 square: non-zero
    // gives 4 + 4 - 1 = 7, while the odd rule drops the overlap from both and gives 8 - 2 = 6.
    // With opposite orientations the overlap winds -1 + 1 = 0, so non-zero also gives 6, and the
    // positive and negative rules keep 4 - 1 = 3 of one square. In the bow-tie the crossing at
    // (1,1) is the fifth vertex. Corners shared between contours are merged, so two triangles
    // meeting at the origin have 5 vertices, not 6.
    const ListingCase cases[] = {
        {"square", {kUnitSquare}, pmw::NonZeroCount, 4, 2, {{0, 4, 0, 2}}, 1.0, {}},
        {"triangle counter-clockwise",
         {{0, 0, 4, 0, 0, 3}},
         pmw::NonZeroCount,
         3,
         1,
         {{0, 3, 0, 1}},
         6.0,
         {{{0, 0}, {4, 0}, {0, 3}}}},
        {"triangle clockwise",
         {{0, 0, 0, 3, 4, 0}},
         pmw::NonZeroCount,
         3,
         1,
         {{0, 3, 0, 1}},
         6.0,
         {{{0, 0}, {4, 0}, {0, 3}}}},
        {"bow-tie",
         {{0, 0, 2, 2, 2, 0, 0, 2}},
         pmw::NonZeroCount,
         5,
         2,
         {{0, 5, 0, 2}},
         2.0,
         {{{0, 0}, {0, 2}, {1, 1}}, {{2, 0}, {2, 2}, {1, 1}}}},
        {"rule 6 fills nothing", {kUnitSquare}, 6, 0, 0, {}, 0.0, {}},
        {"overlap only, at least two",
         {kBigClockwise, kShiftedClockwise},
         pmw::AtLeastTwo,
         4,
         2,
         {{0, 4, 0, 2}},
         1.0,
         {}},
        {"counter-clockwise windings are negative",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 3, 1, 3, 3, 1, 3}},
         pmw::AtLeastTwo,
         0,
         0,
         {},
         0.0,
         {}},
        {"overlap left out, odd count",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 3, 1, 3, 3, 1, 3}},
         pmw::OddCount,
         -1,
         -1,
         {},
         6.0,
         {}},
        {"overlap kept, non-zero",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 3, 1, 3, 3, 1, 3}},
         pmw::NonZeroCount,
         -1,
         -1,
         {},
         7.0,
         {}},
        {"opposite squares, non-zero",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 1, 3, 3, 3, 3, 1}},
         pmw::NonZeroCount,
         -1,
         -1,
         {},
         6.0,
         {}},
        {"opposite squares, positive",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 1, 3, 3, 3, 3, 1}},
         pmw::PositiveCount,
         -1,
         -1,
         {},
         3.0,
         {}},
        {"opposite squares, negative",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 1, 3, 3, 3, 3, 1}},
         pmw::NegativeCount,
         -1,
         -1,
         {},
         3.0,
         {}},
        {"square twice, odd count", {kUnitSquare, kUnitSquare}, pmw::OddCount, 0, 0, {}, 0.0, {}},
        {"square twice, non-zero",
         {kUnitSquare, kUnitSquare},
         pmw::NonZeroCount,
         4,
         2,
         {{0, 4, 0, 2}},
         1.0,
         {}},
        {"square twice, at least two",
         {kSquareClockwise, kSquareClockwise},
         pmw::AtLeastTwo,
         4,
         2,
         {{0, 4, 0, 2}},
         1.0,
         {}},
        {"squares sharing an edge",
         {kUnitSquare, {1, 0, 2, 0, 2, 1, 1, 1}},
         pmw::NonZeroCount,
         6,
         4,
         {{0, 6, 0, 4}},
         2.0,
         {}},
        {"repeated point",
         {{0, 0, 1, 0, 1, 0, 1, 1, 0, 1}},
         pmw::NonZeroCount,
         4,
         2,
         {{0, 4, 0, 2}},
         1.0,
         {}},
        {"one and two points", {{5, 5}, {1, 1, 2, 2}}, pmw::NonZeroCount, 0, 0, {}, 0.0, {}},
        {"shared vertex",
         {{0, 0, 1, 0, 0, 1}, {0, 0, -1, 0, 0, -1}},
         pmw::NonZeroCount,
         5,
         2,
         {{0, 5, 0, 2}},
         1.0,
         {{{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {-1, 0}, {0, -1}}}},
        {"point on another contour's edge",
         {{0, 0, 2, 0, 2, 2, 0, 2}, {1, 0, 1.5f, -1, 0.5f, -1}},
         pmw::NonZeroCount,
         7,
         -1,
         {},
         4.5,
         {}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tessellator per case keeps contours and settings of one case from reaching the
        // next.
        TessellatorPtr t = makeTessellator();
        ASSERT_NE(t, nullptr);
        t->setVertexLimit(32768);
        // The stride of 8 bytes is two packed floats, and the point count is half the number of
        // floats in the contour.
        for (const Contour& contour : c.contours)
            t->addContour(2, contour.data(), 8, int32_t(contour.size() / 2));
        // The 3 is the largest number of corners per polygon and the 2 the number of floats per
        // output vertex. The null normal selects the mirrored y that the winding signs in the
        // table assume.
        ASSERT_EQ(t->tessellate(c.rule, pmw::PolygonList, 3, 2, nullptr), 1);
        if (c.vertices >= 0) {
            EXPECT_EQ(t->outVertexCount, c.vertices);
        }
        if (c.polygons >= 0) {
            EXPECT_EQ(t->getElementCount(), c.polygons);
        }
        if (!c.batches.empty() || c.vertices == 0) {
            // This has to stop the test on a mismatch, because the loop below indexes the batches
            // by the expected count.
            ASSERT_EQ(t->getBatchCount(), int32_t(c.batches.size()));
            for (size_t i = 0; i < c.batches.size(); ++i) {
                EXPECT_EQ(t->getBatches()[i].firstVertex, c.batches[i].firstVertex);
                EXPECT_EQ(t->getBatches()[i].vertices, c.batches[i].vertices);
                EXPECT_EQ(t->getBatches()[i].firstPolygon, c.batches[i].firstPolygon);
                EXPECT_EQ(t->getBatches()[i].polygons, c.batches[i].polygons);
            }
        }
        Output out = readTriangles(*t, 0xFFFE);
        EXPECT_EQ(out.badIndices + out.badBatches, 0);
        EXPECT_NEAR(totalArea(out), c.area, 1e-5);
        if (!c.triangles.empty()) {
            EXPECT_EQ(triangleSet(out), c.triangles);
        }
        // Without a normal the sweep mirrors y: every triangle comes out clockwise (y up).
        int ccw = 0, cw = 0;
        countOrientations(out, &ccw, &cw);
        EXPECT_EQ(ccw, 0);
    }
}

// outInputIndices ties an output vertex to the position of its point in the input, and 0xFFFF
// marks a vertex that the sweep created itself.
TEST(PolygonTessellator, CrossingVerticesHaveNoInputIndex) {
    TessellatorPtr t = makeTessellator();
    const Contour bowTie = {0, 0, 2, 2, 2, 0, 0, 2};
    t->addContour(2, bowTie.data(), 8, 4);
    ASSERT_EQ(t->tessellate(pmw::OddCount, pmw::PolygonList, 3, 2, nullptr), 1);
    // Keying by position keeps the test independent of the order in which vertices are written.
    std::map<TessPoint, uint16_t> inputOf;
    for (int32_t i = 0; i < t->outVertexCount; ++i)
        inputOf[{t->outVertices[2 * i], t->outVertices[2 * i + 1]}] = t->outInputIndices[i];
    // The edges (0,0)-(2,2) and (2,0)-(0,2) cross at (1,1), which is no input point and so carries
    // 0xFFFF. The four corners carry their places in the contour, 0 to 3.
    const std::map<TessPoint, uint16_t> expected = {
        {{0, 0}, 0}, {{2, 2}, 1}, {{2, 0}, 2}, {{0, 2}, 3}, {{1, 1}, 0xFFFF}};
    EXPECT_EQ(inputOf, expected);
}

TEST(PolygonTessellator, PositiveNormalKeepsYAndTurnsTheOutputCounterClockwise) {
    // The two squares wind -1 and +1. Non-zero fills both, and the output orientation must come
    // from the normal, not from the order of the input points.
    for (const Contour& square : {kUnitSquare, kSquareClockwise}) {
        TessellatorPtr t = makeTessellator();
        t->addContour(2, square.data(), 8, 4);
        ASSERT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, 2, kUp), 1);
        Output out = readTriangles(*t, 0xFFFE);
        int ccw = 0, cw = 0;
        countOrientations(out, &ccw, &cw);
        EXPECT_EQ(ccw, 2);
        EXPECT_EQ(cw, 0);
    }
}

// --- batches --------------------------------------------------------------------------------------

Contour regularPolygon(int n, float radius, float cx = 0, float cy = 0) {
    // The points run counter-clockwise with y up, starting at (cx + radius, cy). The first point
    // is not repeated at the end, since the contour is closed by the tessellator. Angles are
    // computed in double and narrowed to float at the end.
    Contour c;
    for (int i = 0; i < n; ++i) {
        double a = 2 * std::numbers::pi * i / n;
        c.push_back(cx + radius * float(std::cos(a)));
        c.push_back(cy + radius * float(std::sin(a)));
    }
    return c;
}

TessellatorPtr tessellateWithLimit(const Contours& contours, int32_t limit,
                                   int32_t rule = pmw::NonZeroCount) {
    // The limit is set before tessellating because the batches are cut during that call. The
    // result is checked with EXPECT, not ASSERT, since a gtest ASSERT returns without a value and
    // this function has to return the tessellator.
    TessellatorPtr t = makeTessellator();
    t->setVertexLimit(limit);
    for (const Contour& c : contours)
        t->addContour(2, c.data(), 8, int32_t(c.size() / 2));
    EXPECT_EQ(t->tessellate(rule, pmw::PolygonList, 3, 2, nullptr), 1);
    return t;
}

TEST(PolygonTessellator, OutOfRangeLimitsMeanTheLargestBatch) {
    // The 40 corners fit in one batch under any large limit. If 0 or -5 were taken literally, the
    // output would be cut up, so a single batch of 40 vertices shows that the limit was replaced.
    // The triangles must match those made with the ordinary limit of 32768.
    const Contours shape = {regularPolygon(40, 10)};
    TriangleSet reference = triangleSet(readTriangles(*tessellateWithLimit(shape, 32768), 0xFFFE));
    // 0xFFFE is the largest limit that still counts as in range, so it stands beside the invalid
    // ones as the value they should act like.
    for (int32_t limit : {0, -5, 70000, 0xFFFE, 0xFFFF}) {
        TessellatorPtr t = tessellateWithLimit(shape, limit);
        ASSERT_EQ(t->getBatchCount(), 1) << limit;
        EXPECT_EQ(t->getBatches()[0].vertices, 40);
        EXPECT_EQ(triangleSet(readTriangles(*t, 0xFFFE)), reference);
    }
}

TEST(PolygonTessellator, ALimitBelowThePolygonSizeGivesEachTriangleItsBatch) {
    // A limit of 2 cannot hold even one triangle, so it acts like 3. The two triangles of the
    // square share a diagonal, but its two ends are written again for the second batch, which
    // gives 6 vertices instead of 4.
    TessellatorPtr t = tessellateWithLimit({kUnitSquare}, 2);
    ASSERT_EQ(t->getBatchCount(), 2);
    EXPECT_EQ(t->outVertexCount, 6);
    const pmw::TessBatch* b = t->getBatches();
    EXPECT_EQ(b[0].firstVertex, 0);
    EXPECT_EQ(b[0].vertices, 3);
    EXPECT_EQ(b[0].firstPolygon, 0);
    EXPECT_EQ(b[0].polygons, 1);
    EXPECT_EQ(b[1].firstVertex, 3);
    EXPECT_EQ(b[1].vertices, 3);
    EXPECT_EQ(b[1].firstPolygon, 1);
    EXPECT_EQ(b[1].polygons, 1);
    // Reading with 3 as the largest batch checks the limit that is really in force, not the 2 that
    // was asked for.
    Output out = readTriangles(*t, 3);
    EXPECT_EQ(out.badIndices + out.badBatches, 0);
    EXPECT_NEAR(totalArea(out), 1.0, 1e-6);
}

TEST(PolygonTessellator, BatchesRewriteSharedVerticesAndKeepEveryTriangle) {
    struct Case {
        int32_t limit;
        Contours contours;
    };
    // The constant seed keeps the random contours the same from run to run. The cases share one
    // generator, so adding or moving a random case changes the contours of those after it.
    std::mt19937 rng(3);
    const Case cases[] = {
        {4, {regularPolygon(5, 10)}},
        {4, {regularPolygon(12, 10)}},
        {5, {randomContour(rng, 30, 0, 100)}},
        {16, {regularPolygon(200, 50), regularPolygon(50, 20)}},
        {100, {randomContour(rng, 200, 0, 100)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        // The same contours are tessellated with the largest limit and with a small one. Cutting
        // into batches may repeat vertices, but it must not change, lose or duplicate a triangle,
        // which the multiset comparison below would show.
        TessellatorPtr whole = tessellateWithLimit(c.contours, 0xFFFE);
        TessellatorPtr cut = tessellateWithLimit(c.contours, c.limit);
        Output wholeOut = readTriangles(*whole, 0xFFFE);
        Output cutOut = readTriangles(*cut, c.limit);
        EXPECT_EQ(cutOut.badIndices + cutOut.badBatches, 0);
        EXPECT_EQ(triangleSet(cutOut), triangleSet(wholeOut));
        // This guards the test itself: with a single batch the limit would not have taken effect
        // and the checks below would prove little.
        EXPECT_GT(cut->getBatchCount(), 1);
        // Batches follow one another without gaps, and shared vertices are written once per batch.
        int32_t nextVertex = 0, nextPolygon = 0;
        for (int32_t i = 0; i < cut->getBatchCount(); ++i) {
            const pmw::TessBatch& b = cut->getBatches()[i];
            EXPECT_EQ(b.firstVertex, nextVertex);
            EXPECT_EQ(b.firstPolygon, nextPolygon);
            EXPECT_LE(b.vertices, c.limit);
            // Equal positions collapse in the set, so its size matches the batch's vertex count
            // only when no position was written twice within that batch.
            std::set<TessPoint> distinct;
            for (int32_t v = 0; v < b.vertices; ++v)
                distinct.insert({cut->outVertices[2 * (b.firstVertex + v)],
                                 cut->outVertices[2 * (b.firstVertex + v) + 1]});
            EXPECT_EQ(int32_t(distinct.size()), b.vertices);
            nextVertex += b.vertices;
            nextPolygon += b.polygons;
        }
        // Since the batches were found to be gapless from 0 on, reaching both totals here means
        // that they cover the whole output with nothing left over.
        EXPECT_EQ(nextVertex, cut->outVertexCount);
        EXPECT_EQ(nextPolygon, cut->getElementCount());
        // Vertices shared by triangles in different batches are written once for each such batch,
        // so the cut output has to be the longer one.
        EXPECT_GT(cut->outVertexCount, whole->outVertexCount);
    }
}

TEST(PolygonTessellator, InputIndicesStopAt0xFFFEAndRestartWithEveryTessellation) {
    // More points than a 16-bit index can tell apart. Input positions are capped at 0xFFFE =
    // 65534, because 0xFFFF already means that a vertex has no input point.
    const int n = 70000;
    Contour big = regularPolygon(n, 10000);
    TessellatorPtr t = makeTessellator();
    // With at most 32768 vertices per batch, two batches hold 65536, so 70000 corners need at
    // least three. That is what the batch count at the end of the round relies on.
    t->setVertexLimit(32768);
    // The second round uses the same tessellator. If the input counter ran on from the first
    // round, its vertices would carry 0xFFFE where small indices are expected.
    for (int round = 0; round < 2; ++round) {
        t->addContour(2, big.data(), 8, n);
        ASSERT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, 2, kUp), 1);
        // Maps an output vertex back to its input point by exact position. A convex polygon has no
        // crossings, so a vertex that is not found here was moved or invented by the sweep.
        std::map<TessPoint, int> position;
        for (int i = 0; i < n; ++i)
            position[{big[2 * i], big[2 * i + 1]}] = i;
        int checked = 0;
        for (int32_t v = 0; v < t->outVertexCount; ++v) {
            auto it = position.find({t->outVertices[2 * v], t->outVertices[2 * v + 1]});
            ASSERT_NE(it, position.end());
            // Point 65533 keeps its own index, while points 65534 to 69999 all read 0xFFFE.
            uint16_t expected = uint16_t(std::min(it->second, 0xFFFE));
            ASSERT_EQ(t->outInputIndices[v], expected) << it->second;
            ++checked;
        }
        // All corners of the polygon are needed at least once, and those shared between batches
        // come out more than once, so the number checked may exceed n.
        EXPECT_GE(checked, n);
        EXPECT_GT(t->getBatchCount(), 2);
    }
}

// --- other outputs --------------------------------------------------------------------------------

double loopArea(const PolygonTessellator& t, int loop) {
    // In the outline output an element is a pair: the index of the loop's first vertex and its
    // vertex count. The code steps two floats per vertex, so it fits only output made with vertex
    // size 2.
    int first = t.outElements[2 * loop], count = t.outElements[2 * loop + 1];
    double a = 0;
    // The shoelace formula gives a signed area, positive for a counter-clockwise loop with y up.
    // The modulo in q joins the last vertex back to the first, as the loop does not repeat it.
    for (int i = 0; i < count; ++i) {
        const float* p = t.outVertices + 2 * (first + i);
        const float* q = t.outVertices + 2 * (first + (i + 1) % count);
        a += double(p[0]) * q[1] - double(q[0]) * p[1];
    }
    return a / 2;
}

TEST(PolygonTessellator, OutlineLoopsOfASquareWithAHole) {
    struct Case {
        Contour hole;
        int32_t rule;
    };
    // With the upward normal the outer square winds +1. The first hole runs the other way and
    // brings the inside to 0, which non-zero leaves empty. The second runs the same way and brings
    // it to 2, which non-zero would fill but the odd rule leaves out.
    const Case cases[] = {
        {{1, 1, 1, 2, 2, 2, 2, 1}, pmw::NonZeroCount}, // opposite orientation
        {{1, 1, 2, 1, 2, 2, 1, 2}, pmw::OddCount},     // same orientation, odd rule
    };
    for (const Case& c : cases) {
        TessellatorPtr t = makeTessellator();
        const Contour outer = {0, 0, 3, 0, 3, 3, 0, 3};
        t->addContour(2, outer.data(), 8, 4);
        t->addContour(2, c.hole.data(), 8, 4);
        // A polygon size of 1 is accepted here, since outlines are not made of polygons, whereas
        // PolygonList refuses sizes below 3.
        ASSERT_EQ(t->tessellate(c.rule, pmw::OutlineLoops, 1, 2, kUp), 1);
        ASSERT_EQ(t->getElementCount(), 2);
        EXPECT_EQ(t->getBatchCount(), 0);
        EXPECT_EQ(t->outVertexCount, 8);
        double areas[2] = {loopArea(*t, 0), loopArea(*t, 1)};
        // Sorting by signed area puts the hole first, so the test does not depend on the order in
        // which the loops are written.
        std::sort(areas, areas + 2);
        EXPECT_DOUBLE_EQ(areas[0], -1.0); // the hole, clockwise
        EXPECT_DOUBLE_EQ(areas[1], 9.0);  // the outline, counter-clockwise
        // The second loop must start where the first one ends: first plus count of loop 0 equals
        // first of loop 1.
        EXPECT_EQ(t->outElements[0] + t->outElements[1], t->outElements[2]);
    }
}

TEST(PolygonTessellator, NeighboursNameTheFaceAcrossEachSide) {
    TessellatorPtr t = makeTessellator();
    t->addContour(2, kUnitSquare.data(), 8, 4);
    ASSERT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonsWithNeighbours, 3, 2, nullptr), 1);
    ASSERT_EQ(t->getElementCount(), 2);
    ASSERT_EQ(t->getBatchCount(), 1);
    for (int f = 0; f < 2; ++f) {
        // An element holds six entries with polygon size 3: three vertex indices, then three
        // entries naming the triangle on the other side of a side, or 0xFFFF where there is none.
        const uint16_t* entries = t->outElements + 6 * f;
        int across = 0, outside = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_LT(entries[k], 4);
            // With two triangles, 1 - f is the other one. Any further value, such as the triangle
            // naming itself, is counted in neither variable and makes the totals below fail.
            if (entries[3 + k] == 0xFFFF)
                ++outside;
            else if (entries[3 + k] == 1 - f)
                ++across;
        }
        // The diagonal is the one side that the triangles share. The other two sides of each
        // triangle lie on the edge of the square.
        EXPECT_EQ(across, 1);
        EXPECT_EQ(outside, 2);
    }
}

TEST(PolygonTessellator, LargerPolygonsMergeOnlyIntoConvexOnes) {
    struct Case {
        Contour contour;
        int32_t k;
        int32_t polygons; // 0: at least two (merging is greedy, not minimal)
        double area;
    };
    // The hexagon of radius 5 has the area 1.5 * sqrt(3) * 25 = 64.951905. With room for six
    // corners it stays whole, and with room for four it becomes two quads. The L is a 2x2 square
    // without one unit square, so its area is 3, and it cannot be a single polygon even though its
    // six corners would fit.
    const Case cases[] = {
        {kUnitSquare, 4, 1, 1.0},
        {regularPolygon(6, 5), 6, 1, 64.951905},
        {regularPolygon(6, 5), 4, 2, 64.951905},
        {{0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}, 6, 0, 3.0}, // an L: its reflex corner needs a cut
    };
    for (const Case& c : cases) {
        TessellatorPtr t = makeTessellator();
        t->addContour(2, c.contour.data(), 8, int32_t(c.contour.size() / 2));
        ASSERT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, c.k, 2, kUp), 1);
        if (c.polygons > 0) {
            EXPECT_EQ(t->getElementCount(), c.polygons) << c.k;
        } else {
            EXPECT_GE(t->getElementCount(), 2);
        }
        double area = 0;
        for (int32_t p = 0; p < t->getElementCount(); ++p) {
            // Every polygon is convex, counter-clockwise with y up, padded with 0xFFFF.
            const uint16_t* e = t->outElements + p * c.k;
            // Entries up to the first 0xFFFF are the polygon's corners. The loop stops at k as
            // well, since a full polygon has no padding.
            int n = 0;
            while (n < c.k && e[n] != 0xFFFF)
                ++n;
            EXPECT_GE(n, 3);
            for (int i = n; i < c.k; ++i)
                EXPECT_EQ(e[i], 0xFFFF);
            // The cross product of three corners in a row is negative at a clockwise turn. The
            // small tolerance lets collinear corners and rounding pass. The modulo wraps around,
            // so the corners at the end of the list are tested too.
            for (int i = 0; i < n; ++i) {
                const float* a = t->outVertices + 2 * e[i];
                const float* b = t->outVertices + 2 * e[(i + 1) % n];
                const float* d = t->outVertices + 2 * e[(i + 2) % n];
                double cross = (double(b[0]) - a[0]) * (double(d[1]) - a[1]) -
                               (double(b[1]) - a[1]) * (double(d[0]) - a[0]);
                EXPECT_GE(cross, -1e-9);
            }
            // A fan from corner 0 splits the polygon into n - 2 triangles. Their areas are added
            // with sign, so a polygon wound the wrong way would lower the total.
            for (int i = 1; i + 1 < n; ++i) {
                const float* a = t->outVertices + 2 * e[0];
                const float* b = t->outVertices + 2 * e[i];
                const float* d = t->outVertices + 2 * e[i + 1];
                area += 0.5 * ((double(b[0]) - a[0]) * (double(d[1]) - a[1]) -
                               (double(b[1]) - a[1]) * (double(d[0]) - a[0]));
            }
        }
        EXPECT_NEAR(area, c.area, 1e-4);
    }
}

TEST(PolygonTessellator, VertexSizeIsClampedAndTheThirdValueIsZero) {
    struct Case {
        int32_t requested, used;
    };
    // Requests below 2 become 2 and those above 3 become 3. The used value serves as the stride
    // when reading below, so a wrong clamp would mix up coordinates and give other corners.
    const Case cases[] = {{1, 2}, {2, 2}, {3, 3}, {7, 3}};
    for (const Case& c : cases) {
        TessellatorPtr t = makeTessellator();
        t->addContour(2, kUnitSquare.data(), 8, 4);
        ASSERT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, c.requested, nullptr), 1);
        std::set<TessPoint> corners;
        for (int32_t v = 0; v < t->outVertexCount; ++v) {
            corners.insert({t->outVertices[c.used * v], t->outVertices[c.used * v + 1]});
            if (c.used == 3) {
                EXPECT_EQ(t->outVertices[3 * v + 2], 0.0f);
            }
        }
        EXPECT_EQ(corners, (std::set<TessPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    }
}

// --- misuse, degenerate input and failures -----------------------------------------------------------

TEST(PolygonTessellator, NothingToTessellate) {
    // A result of 0 means that there was nothing to work on or that the call failed, whereas 1
    // with empty output means that the input was accepted but encloses nothing. The steps share
    // one tessellator on purpose, as they also check what a call leaves behind.
    TessellatorPtr t = makeTessellator();
    EXPECT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, 2, nullptr), 0);
    EXPECT_EQ(t->getElementCount(), 0);
    EXPECT_EQ(t->getBatchCount(), 0);
    // A contour of no points still makes a (empty) mesh: success without output.
    t->addContour(2, kUnitSquare.data(), 8, 0);
    EXPECT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, 2, nullptr), 1);
    EXPECT_EQ(t->getElementCount(), 0);
    EXPECT_EQ(t->getBatchCount(), 0);
    // The mesh went with the tessellation.
    EXPECT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 3, 2, nullptr), 0);
    // Polygons need room for a triangle.
    t->addContour(2, kUnitSquare.data(), 8, 4);
    EXPECT_EQ(t->tessellate(pmw::NonZeroCount, pmw::PolygonList, 2, 2, nullptr), 0);
    EXPECT_EQ(t->getVertices(), nullptr);
}

TEST(PolygonTessellator, DegenerateInputGivesEmptyOrSensibleOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Contours contours;
        double area; // < 0: only finite, in-range output is required
    };
    // The NaN point is dropped and its neighbours are joined, leaving the unit square. The spike
    // runs from (1,2) to (1,5) and back over itself, so it encloses nothing and the 2x2 square
    // keeps its area of 4. For infinite and huge coordinates no area is stated, and the output
    // just has to stay finite and within the coordinate limit.
    const Case cases[] = {
        {"all points equal", {{3, 3, 3, 3, 3, 3, 3, 3}}, 0.0},
        {"collinear run", {{0, 0, 1, 1, 2, 2, 3, 3, 1, 1}}, 0.0},
        {"zero-length edges everywhere", {{0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1}}, 1.0},
        {"a NaN point is left out", {{0, 0, 1, 0, nan, 5, 1, 1, 0, 1}}, 1.0},
        {"NaN everywhere", {{nan, nan, nan, 1, 1, nan}}, 0.0},
        {"infinite coordinates", {{0, 0, inf, 0, inf, inf, 0, -inf}}, -1.0},
        {"huge coordinates", {{-1e30f, -1e30f, 1e30f, -1e30f, 1e30f, 1e30f}, {0, 0, 1, 0, 0, 1}}, -1.0},
        {"large but valid square", {{0, 0, 1e12f, 0, 1e12f, 1e12f, 0, 1e12f}}, 1e24},
        {"tiny square", {{0, 0, 1e-30f, 0, 1e-30f, 1e-30f, 0, 1e-30f}}, 1e-60},
        {"spike out and back", {{0, 0, 2, 0, 2, 2, 1, 2, 1, 5, 1, 2, 0, 2}}, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t rule : {pmw::OddCount, pmw::NonZeroCount, pmw::AtLeastTwo}) {
            TessellatorPtr t = makeTessellator();
            for (const Contour& contour : c.contours)
                t->addContour(2, contour.data(), 8, int32_t(contour.size() / 2));
            ASSERT_EQ(t->tessellate(rule, pmw::PolygonList, 3, 2, nullptr), 1);
            Output out = readTriangles(*t, 0xFFFE);
            EXPECT_EQ(out.badIndices + out.badBatches + out.nonFinite, 0);
            // The listed areas hold for regions of winding +1 or -1, which AtLeastTwo does not
            // fill, so that rule is held just to sound output.
            if (c.area >= 0 && rule != pmw::AtLeastTwo) {
                // The tolerance grows with the area, to 1e18 for the square of 1e24, and the added
                // 1e-9 leaves some room where the expected area is 0.
                EXPECT_NEAR(totalArea(out), c.area, c.area * 1e-6 + 1e-9);
            }
            for (int32_t v = 0; v < t->outVertexCount; ++v) {
                EXPECT_LE(std::fabs(t->outVertices[2 * v]), PolygonTessellator::kCoordinateLimit);
                EXPECT_LE(std::fabs(t->outVertices[2 * v + 1]), PolygonTessellator::kCoordinateLimit);
            }
        }
    }
}

TEST(PolygonTessellator, EveryFailedAllocationFailsCleanly) {
    // Make the n-th allocation fail, for every n until a tessellation needs no failure: each run
    // must either succeed with sound output or answer 0 with no output, and give back all memory.
    std::mt19937 rng(9);
    // The random contour is likely to cross itself, while the second pair is one polygon inside
    // another, so different parts of the sweep meet the failures.
    const Contours shapes[] = {
        {randomContour(rng, 25, 0, 100)},
        {regularPolygon(40, 30, 50, 50), regularPolygon(12, 10, 50, 50)},
    };
    for (const Contours& shape : shapes) {
        for (int32_t kind : {int32_t(pmw::PolygonList), int32_t(pmw::OutlineLoops)}) {
            bool succeeded = false;
            // The bound of 5000 ends the loop if no run ever succeeds, which the check of
            // succeeded afterwards then reports.
            for (int64_t failAt = 0; !succeeded && failAt < 5000; ++failAt) {
                CountingMemory counter;
                counter.failFrom = failAt;
                pmw::TessellatorMemory memory = counter.record();
                // Small blocks make the pools allocate more often, which gives more places where
                // an allocation can fail part way through the work.
                memory.edgesPerBlock = memory.verticesPerBlock = memory.facesPerBlock = 16;
                memory.nodesPerBlock = memory.regionsPerBlock = 16;
                PolygonTessellator* t = PolygonTessellator::create(&memory);
                // The earliest failures already stop create, which then returns null. In that case
                // just the memory balance is left to check.
                if (t) {
                    // The polygon with 40 corners does not fit in 20 vertices, so failures while
                    // batches are being cut are covered as well.
                    t->setVertexLimit(20);
                    for (const Contour& c : shape)
                        t->addContour(2, c.data(), 8, int32_t(c.size() / 2));
                    int result = t->tessellate(pmw::NonZeroCount, kind, 3, 2, nullptr);
                    if (result) {
                        succeeded = true;
                        EXPECT_GT(t->getElementCount(), 0);
                        // Outline output has no triangles or batches for readTriangles to read.
                        if (kind == pmw::PolygonList) {
                            Output out = readTriangles(*t, 20);
                            EXPECT_EQ(out.badIndices + out.badBatches, 0);
                        }
                    } else {
                        EXPECT_EQ(t->getElementCount(), 0);
                        EXPECT_EQ(t->getBatchCount(), 0);
                        EXPECT_EQ(t->getVertices(), nullptr);
                    }
                    // The tessellator has to be destroyed before the balance is checked and while
                    // counter still exists, since its memory is accounted for there.
                    t->destroy();
                }
                EXPECT_EQ(counter.inUse, 0) << "failing allocation " << failAt;
            }
            EXPECT_TRUE(succeeded);
        }
    }
}

TEST(PolygonTessellator, FailsWhenTheRecordOrItsRegionPoolCannotBeHad) {
    // Wherever among these first steps the failure falls, create must return null and give back
    // whatever it had already obtained.
    for (int64_t failAt : {0, 1, 2}) {
        CountingMemory counter;
        counter.failFrom = failAt;
        pmw::TessellatorMemory memory = counter.record();
        EXPECT_EQ(PolygonTessellator::create(&memory), nullptr);
        EXPECT_EQ(counter.inUse, 0);
    }
    CountingMemory counter;
    pmw::TessellatorMemory memory = counter.record();
    PolygonTessellator* t = PolygonTessellator::create(&memory);
    ASSERT_NE(t, nullptr);
    // Zero counts take their defaults; the region count is clamped.
    EXPECT_EQ(t->memory.edgesPerBlock, 512);
    EXPECT_EQ(t->memory.verticesPerBlock, 512);
    EXPECT_EQ(t->memory.facesPerBlock, 256);
    EXPECT_EQ(t->memory.nodesPerBlock, 512);
    EXPECT_EQ(t->memory.regionsPerBlock, 256);
    t->destroy();
    EXPECT_EQ(counter.inUse, 0);
}

} // namespace
