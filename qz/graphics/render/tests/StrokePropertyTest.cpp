// Properties over random polylines, for every join and cap, with and without anti-aliasing:
// the anti-aliased core covers what the plain stroke covers, the fringe stays within reach of it,
// and cutting the output into small batches loses, adds or changes no triangle.
#include "StrokeTestSupport.h"

#include "qz/graphics/render/StrokeGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using stroke_test::Collector;
using stroke_test::Raster;
using stroke_test::StrokerHolder;
using stroke_test::Triangle;

// Doubles as a marker: allCorners() counts a triangle as core only if its three corners all carry
// exactly this value, so any corner in another colour puts the triangle in the fringe.
constexpr uint32_t kPaint = 0xFF204080u;
constexpr float kFringe = 1.0f;

// One combination of stroke options. The flags are kept as int for the loops and for describe(),
// and are narrowed to uint8_t where the stroker is called.
struct Style {
    int closed;
    int cap;
    int join;
    int withDistance;
    std::string describe() const {
        return "closed " + std::to_string(closed) + " cap " + std::to_string(cap) + " join " +
               std::to_string(join) + " distance " + std::to_string(withDistance);
    }
};

// Builds the full cross product, 2 * 3 * 3 * 2 = 36 styles. The first test checks its final tally
// against this number, so a new cap or join value changes both places.
std::vector<Style> everyStyle() {
    std::vector<Style> styles;
    for (int closed = 0; closed < 2; ++closed)
        for (int cap = 0; cap < 3; ++cap)
            for (int join = 0; join < 3; ++join)
                for (int dist = 0; dist < 2; ++dist)
                    styles.push_back({closed, cap, join, dist});
    return styles;
}

// Takes point indices, not float offsets. The angle comes from atan2(cross, dot) of the two
// segments: 0 for going straight on, pi for a full reversal, with the side of the turn dropped by
// fabs.
float turnAngle(const std::vector<float>& p, size_t a, size_t b, size_t c) {
    float ux = p[2 * b] - p[2 * a], uy = p[2 * b + 1] - p[2 * a + 1];
    float vx = p[2 * c] - p[2 * b], vy = p[2 * c + 1] - p[2 * b + 1];
    return std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
}

// A polyline whose segments are long against the width and whose turns stay below 85 degrees, so
// that no join folds or pulls its edge back: there the core of an anti-aliased stroke and the
// plain stroke of the core's width cover the same area.
std::vector<float> gentlePolyline(std::mt19937& rng, bool closed, float width) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float maxTurn = 85.0f * 3.14159265f / 180.0f;
    // Rejection sampling: a candidate with too sharp a turn is thrown away whole and a new one is
    // drawn from the same generator.
    for (;;) {
        std::vector<float> p;
        if (closed) {
            // Six to nine corners. An even ring of six turns 60 degrees at each corner, which
            // leaves room below the 85 degree limit for the jitter added next.
            int k = 6 + int(unit(rng) * 4.0f);
            float radius = 6.0f * width;
            for (int i = 0; i < k; ++i) {
                // The jitter is at most a tenth of a step either way, so neighbouring corners stay
                // at least 0.8 steps apart and keep their order around the centre.
                float a = (float(i) + (unit(rng) - 0.5f) * 0.2f) * 6.2831853f / float(k);
                float r = radius * (0.9f + 0.2f * unit(rng));
                p.push_back(r * std::cos(a));
                p.push_back(r * std::sin(a));
            }
        } else {
            int k = 2 + int(unit(rng) * 5.0f);
            float heading = unit(rng) * 6.2831853f;
            p = {0.0f, 0.0f};
            for (int i = 1; i < k; ++i) {
                // The first segment keeps its random heading. Only later segments turn, by at most
                // maxTurn to either side.
                if (i > 1) heading += (unit(rng) * 2.0f - 1.0f) * maxTurn;
                float length = width * (4.0f + 2.0f * unit(rng));
                // The same index serves both lines. Before this push, size() - 2 is the last x;
                // after it the vector is one longer, so size() - 2 is the last y. Swapping or
                // merging the pushes breaks this.
                p.push_back(p[p.size() - 2] + length * std::cos(heading));
                p.push_back(p[p.size() - 2] + length * std::sin(heading));
            }
        }
        size_t n = p.size() / 2;
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i) {
            // The ends of an open path have no turn. An open path of two points therefore passes
            // at once, while a closed one is also checked across its seam by the modulo below.
            if (!closed && (i == 0 || i + 1 == n)) continue;
            ok = turnAngle(p, (i + n - 1) % n, i, (i + 1) % n) < maxTurn;
        }
        if (ok) return p;
    }
}

// Anything goes: sharp turns, reversals, repeated points, tiny and long segments.
std::vector<float> wildPolyline(std::mt19937& rng, float width) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // One to fourteen points, so a path that is a single point also occurs.
    int k = 1 + int(unit(rng) * 14.0f);
    std::vector<float> p = {unit(rng) * 50.0f, unit(rng) * 50.0f};
    for (int i = 1; i < k; ++i) {
        float x = p[p.size() - 2], y = p[p.size() - 1];
        // One draw picks the kind of step: 10% repeat the point, 10% go back, 15% are tiny, 25%
        // are up to one width long and 40% up to ten widths.
        float pick = unit(rng);
        if (pick < 0.1f) {
            // repeat the point
        } else if (pick < 0.2f && p.size() >= 4) {
            // Returns to the point before the last one, an exact reversal. This needs two points
            // already; with only one, the same draw falls through to the tiny step.
            x = p[p.size() - 4];
            y = p[p.size() - 3];
        } else {
            float length =
                pick < 0.35f ? 1e-4f : (pick < 0.6f ? width * unit(rng) : width * 10.0f * unit(rng));
            float heading = unit(rng) * 6.2831853f;
            x += length * std::cos(heading);
            y += length * std::sin(heading);
        }
        p.push_back(x);
        p.push_back(y);
    }
    return p;
}

struct Bounds {
    float x0, y0, x1, y1;
};

Bounds boundsOf(const std::vector<float>& p, float margin) {
    // Starts inside out so that the first point sets all four sides. An empty list would stay
    // inverted, but both generators give at least one point.
    Bounds b{1e30f, 1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < p.size(); i += 2) {
        b.x0 = std::min(b.x0, p[i]);
        b.x1 = std::max(b.x1, p[i]);
        b.y0 = std::min(b.y0, p[i + 1]);
        b.y1 = std::max(b.y1, p[i + 1]);
    }
    return {b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

// Runs one plain stroke into a fresh collector and flattens its batches into one triangle list. A
// refused stroke is reported, yet the triangles gathered so far are still returned.
std::vector<Triangle> plainStroke(pmw::Stroker& s, const std::vector<float>& p, const Style& st, float width,
                                  float miterLimit) {
    Collector out;
    pmw::MeshSink sink = out.sink();
    EXPECT_TRUE(s.stroke(p.data(), uint32_t(p.size() / 2), uint8_t(st.closed), width, st.cap, st.join,
                         miterLimit, uint8_t(st.withDistance), &sink));
    return stroke_test::triangles(out.batches);
}

std::vector<Triangle> aaStroke(pmw::Stroker& s, const std::vector<float>& p, const Style& st, float width,
                               float miterLimit) {
    Collector out;
    pmw::MeshSink sink = out.sink();
    EXPECT_TRUE(s.strokeAA(p.data(), uint32_t(p.size() / 2), uint8_t(st.closed), kPaint, width, st.cap,
                           st.join, miterLimit, uint8_t(st.withDistance), &sink));
    return stroke_test::triangles(out.batches);
}

bool allCorners(const Triangle& t, uint32_t color) {
    return t.c[0].color == color && t.c[1].color == color && t.c[2].color == color;
}

TEST(StrokeProperty, AntiAliasedCoreCoversThePlainStrokeAndTheFringeStaysClose) {
    // The fixed seed makes a failure repeatable. Width, miter limit and path come from one stream,
    // so an added or removed draw changes every later case.
    std::mt19937 rng(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    s.setParams(1.0f, 0.25f, kFringe);
    // Spacing of the raster samples: at 0.25 one square unit holds 16 samples.
    const float step = 0.25f;
    int compared = 0;
    for (int round = 0; round < 2; ++round) {
        for (const Style& st : everyStyle()) {
            SCOPED_TRACE(st.describe() + ", round " + std::to_string(round));
            // From 3 to 6, so the plain stroke drawn below at width - kFringe is still 2 to 5
            // wide.
            float width = 3.0f + 3.0f * unit(rng);
            // With the usual miter ratio 1 / cos(turn / 2), an 85 degree turn gives about 1.36.
            // These paths can thus exceed the limit of 1.1 but never reach 4.0.
            float miterLimit = unit(rng) < 0.5f ? 1.1f : 4.0f;
            std::vector<float> p = gentlePolyline(rng, st.closed != 0, width);
            // The margin leaves room for caps, joins and fringe outside the points; a width of 3
            // gives 10 units on each side.
            Bounds b = boundsOf(p, 2.0f * width + 4.0f);

            // The three rasters must share bounds and step, because they are compared by index:
            // sample (x, y) has to be the same place in each.
            Raster core(b.x0, b.y0, b.x1, b.y1, step);
            Raster all(b.x0, b.y0, b.x1, b.y1, step);
            Raster plain(b.x0, b.y0, b.x1, b.y1, step);
            std::vector<Triangle> aa = aaStroke(s, p, st, width, miterLimit);
            stroke_test::rasterise(core, aa, [](const Triangle& t) { return allCorners(t, kPaint); });
            stroke_test::rasterise(all, aa, [](const Triangle&) { return true; });
            // The anti-aliased core is half a fringe narrower on each side than the width.
            stroke_test::rasterise(plain, plainStroke(s, p, st, width - kFringe, miterLimit),
                                   [](const Triangle&) { return true; });

            // Counts differences both ways, so a core that is too large fails just like one with
            // gaps.
            size_t mismatched = 0;
            for (int y = 0; y < core.height(); ++y)
                for (int x = 0; x < core.width(); ++x)
                    mismatched += core.at(x, y) != plain.at(x, y);
            size_t area = plain.count();
            // Keeps two empty rasters from passing as equal. The smallest open path, 12 long with
            // a plain width of 2, covers about 24 square units or 384 samples, well above the
            // bound.
            ASSERT_GT(area, 100u);
            // Allows one sample in a thousand plus four for rounding along the edges: 384 samples
            // allow 4 mismatches, 10000 allow 14.
            EXPECT_LE(mismatched, area / 1000 + 4) << "core " << core.count() << " plain " << area;

            // Every fringe sample lies within the fringe width of the plain stroke, up to the
            // diagonal of a butt or square corner and one sample of rasterisation.
            std::vector<double> distance = plain.distanceField();
            // Reach in samples, not units: (1.414 + 0.375) / 0.25 is about 7.16. It is squared in
            // the comparison because the field is read as squared distances, one per sample, row
            // by row.
            double reach = (kFringe * std::sqrt(2.0) + 1.5 * step) / step;
            size_t outside = 0;
            for (int y = 0; y < all.height(); ++y)
                for (int x = 0; x < all.width(); ++x)
                    if (all.at(x, y) && distance[size_t(y) * size_t(all.width()) + size_t(x)] > reach * reach)
                        ++outside;
            EXPECT_EQ(outside, 0u);
            // And the fringe really surrounds the core: more area than the core alone.
            EXPECT_GT(all.count(), core.count());
            ++compared;
        }
    }
    EXPECT_EQ(compared, 2 * 36);
}

// Rounds of `points`-style input through one operation at a large and at a small batch limit.
struct Split {
    std::vector<Triangle> triangles;
    size_t batches = 0;
    // Counted in vertices, the unit of batchVertexLimit, not in triangles or indices.
    uint32_t largestBatch = 0;
};

template <typename Op>
Split runSplit(pmw::Stroker& s, uint32_t limit, Op op) {
    Collector out;
    pmw::MeshSink sink = out.sink();
    // The limit stays set on the stroker after this returns, so every run has to set its own.
    s.batchVertexLimit = limit;
    EXPECT_TRUE(op(s, &sink));
    Split r;
    r.batches = out.batches.size();
    for (const auto& batch : out.batches) {
        uint32_t vertices = uint32_t(batch.positions.size() / 2);
        r.largestBatch = std::max(r.largestBatch, vertices);
        // Indices are local to their batch: each must name a vertex of the same batch, even when
        // the shape was cut in the middle.
        for (uint16_t index : batch.indices)
            EXPECT_LT(index, vertices);
        EXPECT_EQ(batch.indices.size() % 3, 0u);
    }
    r.triangles = stroke_test::triangles(out.batches);
    // Nothing may stay pending in the stroker once an operation returns, or it would leak into the
    // next run on the same object.
    EXPECT_EQ(s.vertexCount, 0u);
    EXPECT_EQ(s.indexCount, 0u);
    return r;
}

bool sameTriangleList(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
    if (a.size() != b.size()) return false;
    // Compares bytes, so order, coordinates and colours must match exactly, without tolerance;
    // even 0.0 and -0.0 differ. The empty case returns first because data() may then be null.
    return a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Triangle)) == 0;
}

// Byte order has no geometric meaning. It only has to agree with sameTriangleList(): triangles
// that tie are identical, so two equal sets sort into equal lists.
bool triangleLess(const Triangle& a, const Triangle& b) {
    return std::memcmp(&a, &b, sizeof(Triangle)) < 0;
}

// Per-step room of each family: the batch limit the strokes promise to keep whenever it is at least
// this large.
uint32_t plainRoom(float width, const pmw::Stroker& s) {
    using namespace pmw::stroke_geometry;
    // Reads scale and tolerance from the stroker, so setParams() must come first. With n = 8 this
    // gives 26 vertices, and the caller adds 2 more.
    return 2 * roundSubdivision(larger(width * 0.5f, 1e-5f) * s.scale, larger(s.tolerance, 1e-5f)).n + 10;
}

uint32_t aaRoom(float width, const pmw::Stroker& s) {
    using namespace pmw::stroke_geometry;
    // Half the width of the core, as the fringe takes half its width from each side. The widths
    // used here start at 1.5 against a fringe of 1, so h is at least 0.25.
    float h = (width - s.fringeWidth) * 0.5f;
    return 4 * roundSubdivision(larger(h, 1e-5f) * s.scale, larger(s.tolerance, 1e-5f)).n + 16;
}

TEST(StrokeProperty, SmallBatchesCarryTheSameTriangles) {
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    s.setParams(1.0f, 0.25f, kFringe);
    for (int round = 0; round < 6; ++round) {
        for (const Style& st : everyStyle()) {
            float width = 1.5f + 10.0f * unit(rng);
            std::vector<float> p = wildPolyline(rng, width);
            uint32_t n = uint32_t(p.size() / 2);
            float miterLimit = 1.0f + 5.0f * unit(rng);
            SCOPED_TRACE(st.describe() + ", " + std::to_string(n) + " points, round " +
                         std::to_string(round));

            // Wraps each operation in one signature so a single loop can drive them all. The
            // lambdas capture the path and width by reference and must run within this iteration.
            struct Family {
                const char* name;
                uint32_t room;
                std::function<bool(pmw::Stroker&, const pmw::MeshSink*)> run;
            };
            const Family families[] = {
                {"plain", plainRoom(width, s) + 2,
                 [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                     return k.stroke(p.data(), n, uint8_t(st.closed), width, st.cap, st.join, miterLimit,
                                     uint8_t(st.withDistance), sink);
                 }},
                {"anti-aliased", aaRoom(width, s) + 4,
                 [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                     return k.strokeAA(p.data(), n, uint8_t(st.closed), kPaint, width, st.cap, st.join,
                                       miterLimit, uint8_t(st.withDistance), sink);
                 }},
                {"thin", 23,
                 [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                     // This call takes no width, and its room above is a plain constant rather
                     // than a subdivision count.
                     return k.strokeThinAA(p.data(), n, uint8_t(st.closed), kPaint, st.cap, st.join,
                                           miterLimit, uint8_t(st.withDistance), sink);
                 }},
            };
            for (const Family& f : families) {
                SCOPED_TRACE(f.name);
                Split whole = runSplit(s, 65535, f.run);
                // Accepts zero batches too, since a wild path may be a single point.
                EXPECT_LE(whole.batches, 1u);
                // The first three limits lie below the room, where only the triangles must agree;
                // from the room upwards the batch size is checked as well. For the thin family the
                // limits are 0, 5, 22, 23, 32 and 64.
                for (uint32_t limit : {0u, 5u, f.room - 1, f.room, f.room + 9, f.room + 41}) {
                    Split cut = runSplit(s, limit, f.run);
                    EXPECT_TRUE(sameTriangleList(cut.triangles, whole.triangles)) << "limit " << limit;
                    if (limit >= f.room) {
                        EXPECT_LE(cut.largestBatch, limit);
                    }
                }
            }
        }
    }
}

TEST(StrokeProperty, SmallBatchesCarryTheSameFillsAndBands) {
    std::mt19937 rng(99u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    StrokerHolder holder;
    pmw::Stroker& s = *holder.stroker;
    for (int round = 0; round < 20; ++round) {
        uint32_t n = 3 + uint32_t(unit(rng) * 40.0f);
        std::vector<float> polygon;
        float r = 5.0f + 50.0f * unit(rng);
        for (uint32_t i = 0; i < n; ++i) {
            // The random sign mirrors points across the x axis, so the outline may cross itself or
            // repeat a point. With n = 4, a mirrored point 1 lands on an unmirrored point 3. That
            // is enough here, as this test compares batches and not coverage.
            float a = (unit(rng) < 0.5f ? 1.0f : -1.0f) * 6.2831853f * float(i) / float(n);
            polygon.push_back(r * std::cos(a));
            polygon.push_back(r * std::sin(a));
        }
        std::vector<float> samples;
        // Each entry is a pair, the first value from 0 to 10 and the second from 10 to 20, so the
        // two can meet but not cross.
        for (uint32_t i = 0; i < n; ++i) {
            samples.push_back(10.0f * unit(rng));
            samples.push_back(10.0f + 10.0f * unit(rng));
        }
        // Varies the fringe from 0.5 to 1.5 between rounds; it is set before any run so that whole
        // and cut outputs use the same value.
        s.setParams(1.0f, 0.25f, 0.5f + unit(rng));
        SCOPED_TRACE(std::to_string(n) + " points, round " + std::to_string(round));
        struct Family {
            const char* name;
            uint32_t room;
            // True if cutting must keep the triangle order; false if only the set of triangles has
            // to match.
            bool sameOrder;
            std::function<bool(pmw::Stroker&, const pmw::MeshSink*)> run;
        };
        const Family families[] = {
            {"fillConvex", 3, true,
             [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                 return k.fillConvex(polygon.data(), n, sink);
             }},
            // Each cut batch holds its fringe quads, then its part of the fan.
            {"fillConvexAA", 6, false,
             [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                 return k.fillConvexAA(polygon.data(), n, kPaint, sink);
             }},
            {"fillBand", 4, true,
             [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                 return k.fillBand(samples.data(), n, 3.0f, 2.0f, kPaint, 0x80FFFFFFu, sink);
             }},
            {"fillBandAA", 8, true,
             [&](pmw::Stroker& k, const pmw::MeshSink* sink) {
                 return k.fillBandAA(samples.data(), n, 3.0f, 2.0f, kPaint, 0x80FFFFFFu, sink);
             }},
        };
        for (const Family& f : families) {
            SCOPED_TRACE(f.name);
            Split whole = runSplit(s, 65535, f.run);
            EXPECT_EQ(whole.batches, 1u);
            // Limits 0 and 1 are below every room in the table, so they test the triangles only.
            // For fillConvex the size check applies to 3, 6 and 20.
            for (uint32_t limit : {0u, 1u, f.room, f.room + 3, f.room + 17}) {
                Split cut = runSplit(s, limit, f.run);
                if (limit >= f.room) {
                    EXPECT_LE(cut.largestBatch, limit);
                }
                if (f.sameOrder) {
                    EXPECT_TRUE(sameTriangleList(cut.triangles, whole.triangles)) << "limit " << limit;
                    continue;
                }
                // Sorts copies, because the uncut result is needed again for the next limit.
                std::vector<Triangle> a = cut.triangles, b = whole.triangles;
                std::sort(a.begin(), a.end(), triangleLess);
                std::sort(b.begin(), b.end(), triangleLess);
                EXPECT_TRUE(sameTriangleList(a, b)) << "limit " << limit;
            }
        }
    }
}

// The fan of a convex fill covers the polygon once, also when it is cut into batches.
TEST(StrokeProperty, ConvexFillCoversThePolygonOnce) {
    StrokerHolder holder(7);
    pmw::Stroker& s = *holder.stroker;
    std::vector<float> polygon;
    for (int i = 0; i < 24; ++i) {
        // Rising angles on an ellipse with radii 30 and 20 give a convex outline with positive
        // shoelace area, about 1863.5 for 24 corners.
        float a = 6.2831853f * float(i) / 24.0f;
        polygon.push_back(40.0f + 30.0f * std::cos(a));
        polygon.push_back(40.0f + 20.0f * std::sin(a));
    }
    for (bool fringe : {false, true}) {
        Collector out;
        pmw::MeshSink sink = out.sink();
        ASSERT_TRUE(fringe ? s.fillConvexAA(polygon.data(), 24, kPaint, &sink)
                           : s.fillConvex(polygon.data(), 24, &sink));
        // Without a real cut the test would say nothing about batches, so a single batch stops it
        // here.
        ASSERT_GT(out.batches.size(), 1u);
        double area = 0.0;
        for (const Triangle& t : stroke_test::triangles(out.batches)) {
            if (fringe && !allCorners(t, kPaint)) continue;
            double cross = (double(t.c[1].x) - t.c[0].x) * (double(t.c[2].y) - t.c[0].y) -
                           (double(t.c[1].y) - t.c[0].y) * (double(t.c[2].x) - t.c[0].x);
            // Every triangle must wind the same way as the polygon, apart from rounding. As no
            // negative area can hide an overlap, a region covered twice raises the sum.
            EXPECT_GE(cross, -1e-9);
            area += 0.5 * std::fabs(cross);
        }
        // Shoelace area of the polygon (the fringe's interior is the polygon shrunk by half a fringe).
        double polygonArea = 0.0;
        for (int i = 0; i < 24; ++i) {
            int j = (i + 1) % 24;
            polygonArea += double(polygon[2 * size_t(i)]) * polygon[2 * size_t(j) + 1] -
                           double(polygon[2 * size_t(j)]) * polygon[2 * size_t(i) + 1];
        }
        polygonArea *= 0.5;
        // The plain fill must match within 1%, about 18.6 here. With a fringe, only the core
        // triangles were summed, so the area just has to be smaller.
        if (!fringe)
            EXPECT_NEAR(area, polygonArea, 1e-2 * polygonArea);
        else
            EXPECT_LT(area, polygonArea);
    }
}

} // namespace
