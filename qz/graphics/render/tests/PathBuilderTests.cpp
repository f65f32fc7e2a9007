// The path builder: flattening counts, the distance and closing rules, shapes, commands without a current
// sub-path, hostile input, memory failures, and a property check of every flattened curve against the
// curve sampled densely in double precision.
#include "qz/graphics/render/PathBuilder.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using context_test::TestAllocator;

namespace {

// Drives the path builder through shapes, lines and curves and inspects the points and sub-paths
// it stores. The fixture gives each test a fresh builder at scale 1 and tolerance 0.25 on a
// tracking allocator, and checks at the end that no block is left. The first tests compare exact
// counts and coordinates, others feed non-finite numbers or make allocations fail. The closing
// property test compares random arcs, ellipses and cubics with their formulas in both directions.
// Coordinates are widened to double here so that the checks add little rounding of their own.
struct Point {
    double x, y;
};

class PathBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        builder = pmw::PathBuilder::create(&allocator);
        ASSERT_NE(builder, nullptr);
        // The arguments are the scale and the flattening tolerance. A reset also drops the path,
        // so tests call it between shapes.
        builder->reset(1.0f, 0.25f);
    }
    void TearDown() override {
        // The builder has to be destroyed first, since its own storage would otherwise count as
        // live blocks.
        pmw::PathBuilder::destroy(builder);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }

    // Copies one sub-path out of the shared array. A sub-path's first and count are in points
    // while the array holds two floats per point, hence the factor 2. An index past the end gives
    // an empty vector.
    std::vector<Point> points(uint32_t subPath = 0) const {
        std::vector<Point> out;
        if (subPath >= builder->subPathCount()) return out;
        const auto& sp = builder->subPaths()[subPath];
        for (uint32_t i = 0; i < sp.count; ++i)
            out.push_back({builder->points()[2 * (sp.first + i)], builder->points()[2 * (sp.first + i) + 1]});
        return out;
    }

    // The builder takes its memory from here, so the allocator must outlive it.
    TestAllocator allocator;
    pmw::PathBuilder* builder = nullptr;
};

TEST_F(PathBuilderTest, CircleOfRadiusTenHasSixteenPoints) {
    builder->circle(0, 0, 10);
    ASSERT_EQ(builder->subPathCount(), 1u);
    EXPECT_EQ(builder->pointCount(), 16u);
    EXPECT_EQ(builder->subPaths()[0].closed, 1);
    const auto p = points();
    EXPECT_FLOAT_EQ(float(p[0].x), 10.0f);
    for (const Point& q : p)
        EXPECT_NEAR(std::hypot(q.x, q.y), 10.0, 1e-4);
    // Growing angles turn clockwise on screen: the second point is above the first (negative y).
    EXPECT_LT(p[1].y, 0.0);
}

TEST_F(PathBuilderTest, PointsCloserThanTheMinimumDistanceAreDropped) {
    builder->moveTo(0, 0);
    builder->lineTo(0.3f, 0);
    // The distance is squared: 0.3 * 0.3 = 0.09 drops the first line's end, and 0.7 * 0.7 = 0.49,
    // measured from the start that was kept, passes.
    builder->lineTo(0.7f, 0);
    EXPECT_EQ(builder->pointCount(), 2u) << "0.09 is below 0.1, 0.49 is not";
    // At scale 2 the minimum squared distance is 0.025.
    builder->reset(2.0f, 0.25f);
    builder->moveTo(0, 0);
    // The limit is 0.1 divided by the squared scale, 0.1 / 4 = 0.025. The step's 0.04 passes here
    // but would be dropped at scale 1.
    builder->lineTo(0.2f, 0);
    EXPECT_EQ(builder->pointCount(), 2u);
}

TEST_F(PathBuilderTest, CloseNeedsThreePointsAndDropsARepeatedStart) {
    builder->moveTo(0, 0);
    builder->lineTo(5, 0);
    // Two points enclose no area, so the sub-path stays open.
    builder->close();
    EXPECT_EQ(builder->subPaths()[0].closed, 0);
    builder->moveTo(0, 0);
    builder->lineTo(5, 0);
    builder->lineTo(5, 5);
    builder->lineTo(0, 5);
    builder->lineTo(0, 0.0001f); // too far for the distance rule, close enough to repeat the start
    builder->close();
    ASSERT_EQ(builder->subPathCount(), 2u);
    EXPECT_EQ(builder->subPaths()[1].closed, 1);
    // Five points were added, and closing removed the last because it repeats the start. With the
    // two points of the first sub-path that leaves six in total.
    EXPECT_EQ(builder->subPaths()[1].count, 4u);
    EXPECT_EQ(builder->pointCount(), 6u);
    builder->close(); // already closed
    EXPECT_EQ(builder->subPaths()[1].count, 4u);
}

TEST_F(PathBuilderTest, ArcToDegeneratesToALine) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1, x2, y2, r;
    };
    // In each case no arc can be fitted between the two edges, or it would be too small to matter,
    // so the result is a line to the corner (x1, y1).
    const Case cases[] = {
        {"full reversal", 0, 0, 10, 0, 5, 0, 3},
        {"start on the corner", 10, 0, 10, 0, 10, 10, 3},
        {"end on the corner", 0, 0, 10, 0, 10, 0, 3},
        {"tiny radius", 0, 0, 10, 0, 10, 10, 0.000001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        builder->reset(1.0f, 0.25f);
        builder->moveTo(c.x0, c.y0);
        builder->arcTo(c.x1, c.y1, c.x2, c.y2, c.r);
        const auto p = points();
        ASSERT_FALSE(p.empty());
        EXPECT_FLOAT_EQ(float(p.back().x), c.x1);
        EXPECT_FLOAT_EQ(float(p.back().y), c.y1);
        // When the start already is the corner, the line adds nothing and one point remains;
        // otherwise there are two.
        EXPECT_LE(p.size(), 2u);
    }
}

TEST_F(PathBuilderTest, ArcToRoundsACornerTangentially) {
    builder->moveTo(0, 0);
    // A radius of 4 in a right-angled corner at (10, 0) touches the edges 4 away from it, at (6,
    // 0) and (10, 4), which puts the centre at (6, 4).
    builder->arcTo(10, 0, 10, 10, 4);
    const auto p = points();
    ASSERT_GT(p.size(), 3u);
    // The arc starts where the first edge meets the circle and ends on the second edge.
    EXPECT_NEAR(p[1].x, 6.0, 1e-4);
    EXPECT_NEAR(p[1].y, 0.0, 1e-4);
    EXPECT_NEAR(p.back().x, 10.0, 1e-4);
    EXPECT_NEAR(p.back().y, 4.0, 1e-4);
    // Point 0 is the start of the line leading to the arc and is not on the circle, so the check
    // begins at 1.
    for (size_t i = 1; i < p.size(); ++i)
        EXPECT_NEAR(std::hypot(p[i].x - 6.0, p[i].y - 4.0), 4.0, 1e-4);
}

TEST_F(PathBuilderTest, RoundedRectangles) {
    builder->roundedRect(0, 0, 20, 10, 0.05f);
    EXPECT_EQ(builder->pointCount(), 4u) << "a radius below 0.1 is a plain rectangle";

    builder->reset(1.0f, 0.25f);
    builder->roundedRect(0, 0, 20, 10, 50); // clamped to 5: a stadium
    auto p = points();
    // The extents are collected as well, because points could all lie on the outline and still
    // miss one of its sides.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Point& q : p) {
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        // Every point lies on one of the two end circles or on the straight edges.
        const double dl = std::hypot(q.x - 5, q.y - 5), dr = std::hypot(q.x - 15, q.y - 5);
        const bool onEdge =
            (std::fabs(q.y) < 1e-4 || std::fabs(q.y - 10) < 1e-4) && q.x >= 5 - 1e-4 && q.x <= 15 + 1e-4;
        EXPECT_TRUE(std::fabs(dl - 5) < 1e-4 || std::fabs(dr - 5) < 1e-4 || onEdge) << q.x << ", " << q.y;
    }
    EXPECT_NEAR(minX, 0, 1e-4);
    EXPECT_NEAR(maxX, 20, 1e-4);
    EXPECT_NEAR(minY, 0, 1e-4);
    EXPECT_NEAR(maxY, 10, 1e-4);
    EXPECT_EQ(builder->subPaths()[0].closed, 1);

    // Negative sizes move the origin; the uniform form starts on the left edge.
    builder->reset(1.0f, 0.25f);
    // The origin becomes (20 - 20, 10 - 10) = (0, 0) with size 20 by 10. The outline then starts
    // one radius down the left edge, at (0, 3).
    builder->roundedRect(20, 10, -20, -10, 3);
    p = points();
    EXPECT_NEAR(p[0].x, 0, 1e-5);
    EXPECT_NEAR(p[0].y, 3, 1e-5);

    // The varying form starts at the top-left corner; a sharp corner is a single point.
    builder->reset(1.0f, 0.25f);
    builder->roundedRectVarying(0, 0, 20, 10, 0, 4, 4, 4);
    p = points();
    EXPECT_NEAR(p[0].x, 0, 1e-5);
    EXPECT_NEAR(p[0].y, 0, 1e-5);
    builder->reset(1.0f, 0.25f);
    // The first radius belongs to the top-left corner: with 4 the path starts at (4, 0), with 0 in
    // the case above it starts at the corner itself.
    builder->roundedRectVarying(0, 0, 20, 10, 4, 0, 0, 0);
    p = points();
    EXPECT_NEAR(p[0].x, 4, 1e-5);
    EXPECT_NEAR(p[0].y, 0, 1e-5);
    int sharpCorners = 0;
    // Each comparison adds 0 or 1. A total of 3 means every sharp corner appears exactly once, so
    // a corner arc of radius 0 must not leave repeated points.
    for (const Point& q : p)
        sharpCorners += (q.x == 0 && q.y == 10) + (q.x == 20 && q.y == 10) + (q.x == 20 && q.y == 0);
    EXPECT_EQ(sharpCorners, 3);
}

TEST_F(PathBuilderTest, TinyRectangleAddsNothing) {
    builder->moveTo(1, 1);
    builder->lineTo(5, 1);
    // A side this short makes the whole rectangle be skipped, and the path already there must stay
    // untouched.
    builder->rect(0, 0, 0.000001f, 5);
    EXPECT_EQ(builder->subPathCount(), 1u);
    EXPECT_EQ(builder->pointCount(), 2u);
    builder->rect(0, 0, -3, 5); // negative sizes are kept
    EXPECT_EQ(builder->subPathCount(), 2u);
    EXPECT_FLOAT_EQ(builder->points()[2 * 2 + 0], 0.0f);
    // Points 0 and 1 belong to the line, so the rectangle begins at point 2 and point 4 is its
    // opposite corner, with x = -3.
    EXPECT_FLOAT_EQ(builder->points()[2 * 4 + 0], -3.0f);
}

TEST_F(PathBuilderTest, CommandsWithoutACurrentSubPath) {
    // Closing with nothing to close must not create an empty sub-path.
    builder->close();
    EXPECT_EQ(builder->subPathCount(), 0u);
    // Without a current point the line's target becomes the start of a new sub-path.
    builder->lineTo(3, 4);
    ASSERT_EQ(builder->subPathCount(), 1u);
    EXPECT_EQ(points()[0].x, 3.0);

    builder->reset(1.0f, 0.25f);
    // A curve without a current point starts at its first control point, here (0, 0).
    builder->bezierTo(0, 0, 10, 10, 20, 0);
    ASSERT_EQ(builder->subPathCount(), 1u);
    EXPECT_EQ(points()[0].x, 0.0);
    EXPECT_FLOAT_EQ(float(points().back().x), 20.0f);

    builder->reset(1.0f, 0.25f);
    builder->quadTo(5, 5, 10, 0);
    EXPECT_FLOAT_EQ(float(points().back().x), 10.0f);

    builder->reset(1.0f, 0.25f);
    builder->arc(0, 0, 5, 0, 1, true);
    EXPECT_FLOAT_EQ(float(points()[0].x), 5.0f);

    builder->reset(1.0f, 0.25f);
    const float pair[4] = {1, 2, 3, 4};
    builder->addPoints(pair, 2);
    EXPECT_EQ(builder->pointCount(), 2u);
    // The pair at offset 2 is (3, 4), the point added last, so the distance rule applies to bulk
    // additions too.
    builder->addPoints(pair + 2, 1); // repeats the last point: nothing
    EXPECT_EQ(builder->pointCount(), 2u);
}

TEST_F(PathBuilderTest, HostileNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each call has at least one infinite or NaN argument and must be dropped whole, leaving no
    // point behind.
    builder->moveTo(nan, 0);
    builder->lineTo(0, inf);
    builder->circle(0, 0, inf);
    builder->arc(0, 0, nan, 0, 1, true);
    builder->bezierTo(0, 0, 1, nan, 2, 2);
    builder->roundedRect(0, 0, inf, 4, 1);
    builder->ellipse(0, 0, 5, nan);
    EXPECT_EQ(builder->pointCount(), 0u);

    // Huge radii: a quarter turn gets at most kMaxQuarterSegments segments.
    const uint32_t cap = pmw::PathBuilder::kMaxQuarterSegments;
    builder->circle(0, 0, 1e30f);
    EXPECT_LE(builder->pointCount(), 4 * cap);
    EXPECT_GT(builder->pointCount(), 4u);
    // Scale times radius is 1e40, beyond the range of a float, so the segment count must stay
    // bounded even if that product overflows to infinity.
    builder->reset(1e20f, 0.25f);
    builder->arc(0, 0, 1e20f, 0, 3.14159265f / 2, true);
    // An open arc of n segments has n + 1 points, while the closed circle above does not repeat
    // its start and has just n.
    EXPECT_LE(builder->pointCount(), cap + 1);
    builder->reset(1.0f, 0.25f);
    builder->roundedRect(0, 0, 1e30f, 1e30f, 1e29f);
    EXPECT_LE(builder->pointCount(), 4 * (cap + 2));
}

TEST_F(PathBuilderTest, FailedGrowthKeepsThePath) {
    builder->moveTo(0, 0);
    builder->lineTo(10, 0);
    const uint32_t points = builder->pointCount();
    // A copy is needed because the builder's own array is what the failing operations might
    // disturb.
    std::vector<float> before(builder->points(), builder->points() + 2 * points);
    // Fails the next allocation and those after it, so the builder has to live with the storage it
    // already has.
    allocator.failFrom(allocator.calls() + 1);
    const std::function<void()> operations[] = {
        [&] { builder->circle(0, 0, 50); },
        [&] { builder->arc(0, 0, 50, 0, 3, true); },
        [&] { builder->roundedRect(0, 0, 100, 100, 20); },
        [&] { builder->bezierTo(0, 100, 100, 100, 100, 0); },
        [&] {
            // Lines are added one at a time, so they can use up the remaining room before growth
            // fails. A hundred of them need more than the 16 points allowed below.
            for (int i = 0; i < 100; ++i)
                builder->lineTo(float(i), float(i * i));
        },
        [&] { builder->rect(0, 0, 5, 5); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        // The operations run on the same path without a reset, so damage left by one would also
        // show in the next.
        operations[i]();
        EXPECT_LE(builder->pointCount(), 16u) << "operation " << i; // only the room it had
        EXPECT_GE(builder->pointCount(), points);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), builder->points())) << "operation " << i;
    }
    // The shapes that make their whole room first added nothing at all.
    builder->reset(1.0f, 0.25f);
    EXPECT_EQ(builder->subPathCount(), 0u);
    // A failure must not stick: once memory is available again, the circle gets its usual 16
    // points.
    allocator.succeed();
    builder->circle(0, 0, 10);
    EXPECT_EQ(builder->pointCount(), 16u);
}

TEST_F(PathBuilderTest, CurvesThatLeaveTheirChordAreDivided) {
    // Controls beyond the chord's ends: on the chord's line, yet the curve overshoots both ends; and a
    // loop back to its start, whose chord has no length at all.
    struct Case {
        const char* name;
        float c[8];
    };
    const Case cases[] = {
        {"overshoot", {0, 0, 30, 0, -20, 0, 10, 0}},
        {"loop", {0, 0, 0, 50, 50, 50, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        builder->reset(1.0f, 0.25f);
        builder->moveTo(k.c[0], k.c[1]);
        builder->bezierTo(k.c[2], k.c[3], k.c[4], k.c[5], k.c[6], k.c[7]);
        double curveMinX = 1e9, curveMaxX = -1e9, curveMaxY = -1e9;
        // The reference extents come from evaluating the cubic directly at 1001 parameters,
        // independently of how the builder divides it.
        for (int i = 0; i <= 1000; ++i) {
            const double t = i / 1000.0, u = 1 - t;
            const double x =
                u * u * u * k.c[0] + 3 * u * u * t * k.c[2] + 3 * u * t * t * k.c[4] + t * t * t * k.c[6];
            const double y =
                u * u * u * k.c[1] + 3 * u * u * t * k.c[3] + 3 * u * t * t * k.c[5] + t * t * t * k.c[7];
            curveMinX = std::min(curveMinX, x), curveMaxX = std::max(curveMaxX, x),
            curveMaxY = std::max(curveMaxY, y);
        }
        double minX = 1e9, maxX = -1e9, maxY = -1e9;
        for (const Point& p : points())
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
        EXPECT_NEAR(minX, curveMinX, 0.26);
        EXPECT_NEAR(maxX, curveMaxX, 0.26);
        // For the loop y(t) is 150 * t * (1 - t), with its peak of 37.5 at t = 0.5. A builder that
        // trusted the zero-length chord would give 0. The margin is the tolerance of 0.25 plus a
        // little for rounding.
        EXPECT_NEAR(maxY, curveMaxY, 0.26);
    }
}

// ---- Property: flattened curves stay on and near the curve ----

// Distance from p to the polyline q (open).
double distanceToPolyline(const Point& p, const std::vector<Point>& q) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < q.size(); ++i) {
        const double dx = q[i + 1].x - q[i].x, dy = q[i + 1].y - q[i].y;
        const double len2 = dx * dx + dy * dy;
        // Projects p onto the segment. A segment without length would divide by zero, so its start
        // is used, and the clamp keeps the nearest point between the two ends.
        double t = len2 > 0 ? ((p.x - q[i].x) * dx + (p.y - q[i].y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (q[i].x + t * dx), p.y - (q[i].y + t * dy)));
    }
    // The loop needs two points to run, so a single point is measured directly. An empty polyline
    // leaves the distance infinite, which fails any bound.
    if (q.size() == 1) best = std::hypot(p.x - q[0].x, p.y - q[0].y);
    return best;
}

// Holds the same curve twice: as builder commands and as a formula to compare the result with.
struct Curve {
    std::function<void(pmw::PathBuilder&)> add;
    std::function<Point(double)> at; // t in 0..1
    bool closed;
};

// Checks both directions, since either alone would miss errors: flattened points must lie on the
// curve, and samples of the curve must lie near the flattened line. A failed assertion leaves this
// function only, not the calling test.
void checkFlattening(const std::vector<Point>& flat, const Curve& curve, double tolerance, double scale,
                     double size) {
    ASSERT_GE(flat.size(), 2u);
    std::vector<Point> dense;
    const int samples = 4000;
    for (int i = 0; i <= samples; ++i)
        dense.push_back(curve.at(double(i) / samples));
    std::vector<Point> polyline = flat;
    // A closed sub-path does not store its start again, so the closing edge is added here; without
    // it, samples along that edge would seem to stray.
    if (curve.closed) polyline.push_back(flat.front());
    // Allows for float rounding, which grows with the coordinates: size 200 at scale 1 gives
    // 0.0004 + 0.0001 = 0.0005.
    const double onCurve = 2e-6 * size + 1e-4 / scale;
    for (const Point& p : flat)
        ASSERT_LE(distanceToPolyline(p, dense), onCurve) << "a point off the curve at " << p.x << ", " << p.y;
    // The flattening keeps every chord within tolerance / scale of the curve. A flattened point closer
    // than the minimum distance (sqrt(0.1) / scale) to the previous one is then dropped, which can move
    // a chord by at most that distance: every sample must hold the looser bound, and all but a few the
    // strict one.
    const double strict = tolerance / scale + 4e-6 * size;
    // At scale 1 with size 200 the strict bound is about 0.251 and the loose one adds 0.316,
    // giving about 0.567.
    const double loose = strict + std::sqrt(0.1) / scale;
    int checked = 0, beyondStrict = 0;
    for (int i = 0; i <= samples; i += 3) {
        const double d = distanceToPolyline(dense[i], polyline);
        ASSERT_LE(d, loose) << "the polyline strays at sample " << i;
        ++checked;
        beyondStrict += d > strict;
    }
    // At most one sample in fifty may exceed the strict bound: of the 1334 checked, 26 pass and 27
    // fail.
    EXPECT_LE(beyondStrict * 50, checked) << beyondStrict << " of " << checked << " samples beyond tolerance";
}

TEST_F(PathBuilderTest, FlattenedCurvesFollowTheCurve) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_real_distribution<double> radius(0.5, 80);
    std::uniform_real_distribution<double> angle(-7, 7);
    const double pi = 3.14159265358979323846;
    const float tolerance = 0.25f;
    for (const float scale : {0.5f, 1.0f, 3.0f, 12.0f}) {
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " round " << round);
            // Arc: the same angle reduction as the builder, in double precision.
            {
                const float cx = float(coordinate(random)), cy = float(coordinate(random));
                const float r = float(radius(random));
                float a0 = float(angle(random)), a1 = float(angle(random));
                const bool clockwise = random() & 1;
                // The remainder keeps the sign of the angle, so negative results are lifted by a
                // full turn: -7 gives about -0.717, then 5.566.
                double b0 = std::fmod(double(a0), 2 * pi), b1 = std::fmod(double(a1), 2 * pi);
                if (b0 < 0) b0 += 2 * pi;
                if (b1 < 0) b1 += 2 * pi;
                // Clockwise means growing angles, so an end below the start moves on by a turn.
                // From 6 to 1 the end becomes about 7.283, a sweep of 1.283. The other direction
                // lifts the start instead.
                if (clockwise && b1 < b0) b1 += 2 * pi;
                if (!clockwise && b0 < b1) b0 += 2 * pi;
                if (std::fabs(b1 - b0) < 0.05) continue; // nearly no sweep: float reduction may differ
                const Curve arc = {[=](pmw::PathBuilder& b) { b.arc(cx, cy, r, a0, a1, clockwise); },
                                   [=](double t) {
                                       const double a = b0 + (b1 - b0) * t;
                                       return Point{cx + r * std::cos(a), cy + r * std::sin(a)};
                                   },
                                   false};
                SCOPED_TRACE("arc");
                builder->reset(scale, tolerance);
                arc.add(*builder);
                // Centres reach 100 and radii 80, so no coordinate exceeds 180 and a size of 200
                // covers the rounding.
                checkFlattening(points(), arc, tolerance, scale, 200);
            }
            // Ellipse.
            {
                const float cx = float(coordinate(random)), cy = float(coordinate(random));
                const float rx = float(radius(random)), ry = float(radius(random));
                const Curve ellipse = {[=](pmw::PathBuilder& b) { b.ellipse(cx, cy, rx, ry); },
                                       [=](double t) {
                                           // One full turn. The distance checks ignore the order
                                           // of points, so the direction of travel does not affect
                                           // the result.
                                           const double a = -2 * pi * t;
                                           return Point{cx + rx * std::cos(a), cy + ry * std::sin(a)};
                                       },
                                       true};
                SCOPED_TRACE("ellipse");
                builder->reset(scale, tolerance);
                ellipse.add(*builder);
                checkFlattening(points(), ellipse, tolerance, scale, 200);
            }
            // Cubic Bézier.
            {
                float c[8];
                for (float& v : c)
                    v = float(coordinate(random));
                const Curve cubic = {[=](pmw::PathBuilder& b) {
                                         b.moveTo(c[0], c[1]);
                                         b.bezierTo(c[2], c[3], c[4], c[5], c[6], c[7]);
                                     },
                                     [=](double t) {
                                         const double u = 1 - t;
                                         // These weights sum to 1 for every t, and at t = 0 and t
                                         // = 1 they leave just the first or last point.
                                         const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t,
                                                      k3 = t * t * t;
                                         return Point{k0 * c[0] + k1 * c[2] + k2 * c[4] + k3 * c[6],
                                                      k0 * c[1] + k1 * c[3] + k2 * c[5] + k3 * c[7]};
                                     },
                                     false};
                SCOPED_TRACE("cubic");
                builder->reset(scale, tolerance);
                cubic.add(*builder);
                checkFlattening(points(), cubic, tolerance, scale, 200);
            }
        }
    }
}

} // namespace
