// Hostile and degenerate input: empty and repeated points, collinear runs, reversals, not-a-number
// and infinite values, huge coordinates and parameters. Nothing crashes or loops, no index leaves
// its batch, and non-finite input draws nothing.
#include "StrokeTestSupport.h"

#include "qz/graphics/render/StrokeGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using stroke_test::Collector;
using stroke_test::StrokerHolder;

// Any ordered comparison with a quiet NaN is false, so a range check rejects it only when written
// as not (v < limit), as moderate() does.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Pins both ends of the range: a radius or tolerance that is NaN, infinite, zero or negative must
// give n = 2, and an extreme ratio such as 1e30 to 1e-5 must stop at 1024. The ordinary rows fix
// the values between, such as radius 10 with tolerance 0.25 giving 8.
TEST(StrokeDegenerate, RoundSubdivisionStaysClamped) {
    using pmw::stroke_geometry::roundSubdivision;
    struct Case {
        const char* name;
        float r, tol;
        uint32_t n;
    };
    const Case cases[] = {
        {"not-a-number radius", kNaN, 0.25f, 2}, {"not-a-number tolerance", 1.0f, kNaN, 2},
        {"infinite radius", kInf, 0.25f, 2},     {"radius far above the tolerance", 1e30f, 1e-5f, 1024},
        {"negative radius", -3.0f, 0.25f, 2},    {"zero radius", 0.0f, 0.25f, 2},
        {"infinite tolerance", 1.0f, kInf, 2},   {"width 2", 1.0f, 0.25f, 3},
        {"width 20", 10.0f, 0.25f, 8},           {"width 100, tolerance 0", 50.0f, 1e-5f, 1024},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row name
    // tells them apart.
    for (const Case& c : cases)
        EXPECT_EQ(roundSubdivision(c.r, c.tol).n, c.n) << c.name;
    // The results stay between 2 and the third argument: (1, 0) yields the full 8, while a NaN or
    // a pair of zeros falls back to 2.
    EXPECT_EQ(pmw::stroke_geometry::roundJoinSteps(kNaN, 0.5f, 8), 2u);
    EXPECT_EQ(pmw::stroke_geometry::roundJoinSteps(1.0f, 0.0f, 8), 8u);
    EXPECT_EQ(pmw::stroke_geometry::roundJoinSteps(0.0f, 0.0f, 8), 2u);
}

// The points are flat x, y pairs, so the point count is half the vector size.
struct Input {
    const char* name;
    std::vector<float> points;
    // Set by hand for each row, not computed. False demands that every operation hand over no
    // batch at all.
    bool finite;
};

// Builds a fresh list on each call. The range-for that uses it keeps the returned vector alive for
// the whole loop, so references into it stay valid there.
std::vector<Input> inputs() {
    // 200 floats make 100 points, all at (7, 7).
    std::vector<float> repeated(200, 7.0f);
    std::vector<float> collinear;
    // The points lie on y = x / 2 and climb from (0, 0) to (18, 9), then jump back to the start at
    // i = 7, 14 and so on. The run therefore reverses exactly along its own line.
    for (int i = 0; i < 50; ++i) {
        collinear.push_back(float(i % 7) * 3.0f);
        collinear.push_back(float(i % 7) * 1.5f);
    }
    std::vector<float> zigzag;
    // x swings between 0 and 10 while y gains only 1e-7 a point, so each turn is almost, but not
    // exactly, 180 degrees.
    for (int i = 0; i < 64; ++i) {
        zigzag.push_back(i % 2 ? 10.0f : 0.0f);
        zigzag.push_back(float(i) * 1e-7f);
    }
    return {
        {"one point", {3, 4}, true},
        {"two equal points", {3, 4, 3, 4}, true},
        {"three equal points", {3, 4, 3, 4, 3, 4}, true},
        {"a hundred equal points", repeated, true},
        {"collinear run back and forth", collinear, true},
        {"reversal", {0, 0, 10, 0, 0, 0}, true},
        {"near reversals", zigzag, true},
        {"tiny segments", {0, 0, 1e-7f, 0, 2e-7f, 1e-7f, 0, 0}, true},
        {"huge coordinates", {-1e30f, -1e30f, 1e30f, 1e30f, -1e30f, 1e30f}, true},
        {"largest floats", {-3e38f, 0, 3e38f, 0, 3e38f, 3e38f}, true},
        {"not-a-number x", {0, 0, kNaN, 5, 10, 10}, false},
        {"not-a-number y", {0, 0, 5, kNaN}, false},
        {"infinite coordinate", {0, 0, kInf, 5, 10, 10}, false},
        {"negative infinity", {-kInf, 0, 5, 5, 10, 10}, false},
    };
}

// Scale, tolerance and fringe reach the stroker through setParams(), while width and miter limit
// travel with each stroke call.
struct Params {
    const char* name;
    float width;
    float scale;
    float tolerance;
    float fringe;
    float miterLimit;
    enum { Fine, BadWidth, BadFringe } bad; // which value, if any, makes the stroke draw nothing
};

// Fine does not mean that the values are ordinary: NaN scale, tolerance and miter limit carry it
// too. It lifts the demand for an empty result, but with moderate points the emitted positions
// must still be finite, so such a NaN may not leak into a vertex.
const Params kParams[] = {
    {"ordinary", 4.0f, 1.0f, 0.25f, 1.0f, 4.0f, Params::Fine},
    {"zero width", 0.0f, 1.0f, 0.25f, 1.0f, 4.0f, Params::Fine},
    {"negative width", -3.0f, 1.0f, 0.25f, 1.0f, 4.0f, Params::Fine},
    {"zero fringe", 3.0f, 1.0f, 0.25f, 0.0f, 4.0f, Params::Fine},
    {"not-a-number scale", 4.0f, kNaN, 0.25f, 1.0f, 4.0f, Params::Fine},
    {"infinite scale", 4.0f, kInf, 0.25f, 1.0f, 4.0f, Params::Fine},
    {"negative scale", 4.0f, -2.0f, 0.25f, 1.0f, 4.0f, Params::Fine},
    {"not-a-number tolerance", 4.0f, 1.0f, kNaN, 1.0f, 4.0f, Params::Fine},
    {"not-a-number miter limit", 4.0f, 1.0f, 0.25f, 1.0f, kNaN, Params::Fine},
    {"not-a-number width", kNaN, 1.0f, 0.25f, 1.0f, 4.0f, Params::BadWidth},
    {"infinite width", kInf, 1.0f, 0.25f, 1.0f, 4.0f, Params::BadWidth},
    {"not-a-number fringe", 4.0f, 1.0f, 0.25f, kNaN, 4.0f, Params::BadFringe},
};

using DegenerateOperation =
    std::function<bool(pmw::Stroker&, const float*, uint32_t, const Params&, const pmw::MeshSink*)>;

struct NamedDegenerateOperation {
    // More than a label: the test reads its prefix to decide whether the operation depends on
    // width or fringe, so renaming an operation changes what is expected of it.
    std::string name;
    DegenerateOperation run;
};

// Two closed states, three caps, three joins and two distance flags give 36 styles. Three stroke
// calls each, plus the four fills, make 112 operations.
std::vector<NamedDegenerateOperation> operations() {
    std::vector<NamedDegenerateOperation> ops;
    for (int closed = 0; closed < 2; ++closed) {
        for (int cap = 0; cap < 3; ++cap) {
            for (int join = 0; join < 3; ++join) {
                for (int dist = 0; dist < 2; ++dist) {
                    // The leading space matters: it turns the plain name into "stroke closed ...",
                    // which the prefix "stroke " can tell from "strokeAA" and "strokeThinAA".
                    std::string style = " closed " + std::to_string(closed) + " cap " + std::to_string(cap) +
                                        " join " + std::to_string(join) + " dist " + std::to_string(dist);
                    uint8_t c = uint8_t(closed), d = uint8_t(dist);
                    // Captured by copy, because the loop variables are gone by the time the
                    // operation runs.
                    ops.push_back({"stroke" + style, [=](pmw::Stroker& s, const float* p, uint32_t n,
                                                         const Params& q, const pmw::MeshSink* k) {
                                       return s.stroke(p, n, c, q.width, cap, join, q.miterLimit, d, k);
                                   }});
                    ops.push_back({"strokeAA" + style, [=](pmw::Stroker& s, const float* p, uint32_t n,
                                                           const Params& q, const pmw::MeshSink* k) {
                                       return s.strokeAA(p, n, c, 0xFFFFFFFFu, q.width, cap, join,
                                                         q.miterLimit, d, k);
                                   }});
                    // This call takes no width, so a NaN width in the parameters must not stop it
                    // from drawing.
                    ops.push_back({"strokeThinAA" + style, [=](pmw::Stroker& s, const float* p, uint32_t n,
                                                               const Params& q, const pmw::MeshSink* k) {
                                       return s.strokeThinAA(p, n, c, 0xFFFFFFFFu, cap, join, q.miterLimit, d,
                                                             k);
                                   }});
                }
            }
        }
    }
    ops.push_back({"fillConvex", [](pmw::Stroker& s, const float* p, uint32_t n, const Params&,
                                    const pmw::MeshSink* k) { return s.fillConvex(p, n, k); }});
    ops.push_back(
        {"fillConvexAA", [](pmw::Stroker& s, const float* p, uint32_t n, const Params&,
                            const pmw::MeshSink* k) { return s.fillConvexAA(p, n, 0xFF00FF00u, k); }});
    // Here the array is read as two values per sample instead of x and y; x comes from the start 0
    // and the step 2.
    ops.push_back(
        {"fillBand", [](pmw::Stroker& s, const float* p, uint32_t n, const Params&, const pmw::MeshSink* k) {
             return s.fillBand(p, n, 0.0f, 2.0f, 1u, 2u, k);
         }});
    ops.push_back(
        {"fillBandAA", [](pmw::Stroker& s, const float* p, uint32_t n, const Params&,
                          const pmw::MeshSink* k) { return s.fillBandAA(p, n, 0.0f, 2.0f, 1u, 2u, k); }});
    return ops;
}

// The negated test also returns false for NaN. Finite but huge coordinates fail it as well,
// because their differences can overflow: 3e38 minus -3e38 is beyond the float range.
bool moderate(const std::vector<float>& points) {
    for (float v : points) {
        if (!(std::fabs(v) < 1e6f)) return false;
    }
    return true;
}

// One stroker serves all parameters, inputs and operations of a limit, so state left behind by one
// call would show up in a later one.
TEST(StrokeDegenerate, HostileInputNeverEscapesItsBatch) {
    std::vector<NamedDegenerateOperation> ops = operations();
    // 65535 is the largest vertex count tested here for 16-bit indices, and 24 is small enough to
    // force cuts in longer paths.
    for (uint32_t limit : {65535u, 24u}) {
        StrokerHolder holder(limit);
        pmw::Stroker& s = *holder.stroker;
        for (const Params& q : kParams) {
            s.setParams(q.scale, q.tolerance, q.fringe);
            for (const Input& in : inputs()) {
                for (const NamedDegenerateOperation& op : ops) {
                    // The message text is built only when an assertion fails, which keeps the many
                    // passing combinations cheap.
                    auto where = [&] {
                        return op.name + " on " + in.name + " with " + q.name + ", limit " +
                               std::to_string(limit);
                    };
                    Collector out;
                    pmw::MeshSink sink = out.sink();
                    // True is expected for refused input too; a refusal shows in the missing
                    // batches, not in the result.
                    ASSERT_TRUE(op.run(s, in.points.data(), uint32_t(in.points.size() / 2), q, &sink))
                        << where();
                    // Zero counts mean that nothing is still waiting to be handed over and mixed
                    // into the next operation's output.
                    ASSERT_EQ(s.vertexCount, 0u) << where();
                    ASSERT_EQ(s.indexCount, 0u) << where();
                    // rfind with position 0 is a starts-with test. "strokeThinAA closed 0" matches
                    // neither prefix, so it counts as independent of width.
                    bool usesWidth = op.name.rfind("stroke ", 0) == 0 || op.name.rfind("strokeAA", 0) == 0;
                    // fillBandAA is not listed, so with a NaN fringe it may draw, but its
                    // positions must then be finite.
                    bool usesFringe = op.name.rfind("strokeAA", 0) == 0 ||
                                      op.name.rfind("strokeThinAA", 0) == 0 || op.name == "fillConvexAA";
                    bool refused = !in.finite || (q.bad == Params::BadWidth && usesWidth) ||
                                   (q.bad == Params::BadFringe && usesFringe);
                    if (refused) {
                        ASSERT_TRUE(out.batches.empty()) << where();
                    }
                    bool expectFinite = in.finite && moderate(in.points);
                    for (const auto& b : out.batches) {
                        size_t vertices = b.positions.size() / 2;
                        // Compared with 65535 and not with the limit, since a piece that cannot be
                        // split may exceed a small limit.
                        ASSERT_LE(vertices, 65535u) << where();
                        for (uint16_t index : b.indices)
                            ASSERT_LT(index, vertices) << where();
                        if (!expectFinite) continue;
                        for (float v : b.positions)
                            ASSERT_TRUE(std::isfinite(v)) << where();
                        for (float v : b.distances)
                            ASSERT_TRUE(std::isfinite(v)) << where();
                    }
                }
            }
        }
    }
}

// A polyline of many points under the largest limit: batches stay addressable by 16-bit indices.
TEST(StrokeDegenerate, LongPathsStayWithinSixteenBitBatches) {
    StrokerHolder holder(65535);
    pmw::Stroker& s = *holder.stroker;
    s.setParams(1.0f, 1e-5f, 1.0f); // the finest round subdivision: 1024 steps
    std::vector<float> points;
    // x alternates between 0 and 300 while y rises by 0.5, so the joins inside the path are near
    // reversals, where a round join needs the most steps.
    for (int i = 0; i < 200; ++i) {
        points.push_back(float(i % 2) * 300.0f);
        points.push_back(float(i) * 0.5f);
    }
    Collector out;
    pmw::MeshSink sink = out.sink();
    ASSERT_TRUE(s.strokeAA(points.data(), 200, 1, 0xFFFFFFFFu, 200.0f, 1, 1, 4.0f, 1, &sink));
    // Without this the checks below could pass on a path that never filled a batch.
    ASSERT_GT(out.batches.size(), 1u);
    for (const auto& b : out.batches) {
        EXPECT_LE(b.positions.size() / 2, 65535u);
        for (uint16_t index : b.indices)
            ASSERT_LT(index, b.positions.size() / 2);
    }
}

} // namespace
