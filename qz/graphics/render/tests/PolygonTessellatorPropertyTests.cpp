// Property tests of the polygon tessellator over many random polygons: for every winding rule the
// triangles must not overlap, must cover exactly what the rule declares inside (checked against
// winding numbers sampled on a grid, computed here independently) and must index within their batch.
#include "TessTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace tess_test;
using pmw::PolygonTessellator;

// Feeds random polygons to the tessellator and compares its triangles with the winding rule,
// sampled independently of it. Each test loops over the rules, the shape families and a number of
// iterations; makeShape draws the contours, and checkOne runs them and returns a description of
// the first failure. A single generator with a fixed seed feeds a whole test, so a polygon depends
// on those drawn before it. One tessellator also serves the whole test, so state left over from an
// earlier polygon would show up in a later one.
enum class Shape {
    Simple,
    Concave,
    SelfIntersecting,
    WithHoles,
    Snapped,
    Overlapping,
    // Degenerate families: where rounding decides the outcome.
    NearVertical,
    NearCollinear,
    Doubled,
    DenseGrid,
    Tiny,
    WideRange,
};

const char* shapeName(Shape s) {
    switch (s) {
    case Shape::Simple:
        return "simple";
    case Shape::Concave:
        return "concave";
    case Shape::SelfIntersecting:
        return "self-intersecting";
    case Shape::WithHoles:
        return "with holes";
    case Shape::Snapped:
        return "snapped to a grid";
    case Shape::Overlapping:
        return "overlapping contours";
    case Shape::NearVertical:
        return "nearly vertical edges";
    case Shape::NearCollinear:
        return "nearly collinear edges";
    case Shape::Doubled:
        return "a contour twice";
    case Shape::DenseGrid:
        return "dense grid";
    case Shape::Tiny:
        return "tiny";
    case Shape::WideRange:
        return "wide range";
    }
    return "";
}

// A contour is a flat list of x and y values. The vertex count is drawn from 3 to 40, so even the
// smallest draw can form a triangle.
Contours makeShape(Shape shape, std::mt19937& rng) {
    std::uniform_int_distribution<int> count(3, 40);
    switch (shape) {
    case Shape::Simple:
        return {starPolygon(rng, count(rng), 50, 50, 35, 45, rng() & 1)};
    case Shape::Concave:
        return {starPolygon(rng, count(rng) + 5, 50, 50, 5, 50, rng() & 1)};
    case Shape::SelfIntersecting:
        return {randomContour(rng, count(rng), 0, 100)};
    case Shape::WithHoles: {
        Contours c{starPolygon(rng, count(rng) + 5, 50, 50, 40, 50, false)};
        // Holes of either orientation: an opposite one is a hole by every rule but the odd count
        // makes a same-orientation one a hole too.
        c.push_back(starPolygon(rng, count(rng), 40, 45, 5, 15, rng() & 1));
        c.push_back(starPolygon(rng, count(rng), 62, 58, 4, 12, rng() & 1));
        return c;
    }
    case Shape::Snapped:
        return {randomContour(rng, count(rng), 0, 100, 10.0f), randomContour(rng, 6, 0, 100, 20.0f)};
    case Shape::Overlapping: {
        Contours c;
        int n = 2 + int(rng() % 3);
        for (int i = 0; i < n; ++i) {
            std::uniform_real_distribution<float> centre(30, 70);
            c.push_back(starPolygon(rng, count(rng), centre(rng), centre(rng), 10, 40, rng() & 1));
        }
        return c;
    }
    case Shape::NearVertical: {
        // Pairs of points one float step (or nothing) apart in x and far apart in y.
        Contour c = randomContour(rng, count(rng), 0, 100);
        // Works on pairs of points: index i is the x of the first and i + 2 the x of the second.
        // With three points the loop stops after one pair, because 4 + 3 is not below 6, and the
        // last point stays as drawn.
        for (size_t i = 0; i + 3 < c.size(); i += 4)
            c[i + 2] = rng() & 1 ? std::nextafter(c[i], 1000.0f) : c[i];
        return {c};
    }
    case Shape::NearCollinear: {
        Contour c;
        int n = count(rng);
        for (int i = 0; i < n; ++i) {
            // With t from 0 to 6, y is 2t or 2t + 1, so the points lie on two parallel lines and
            // many of them coincide.
            float t = float(rng() % 7);
            c.push_back(t);
            c.push_back(2 * t + float(rng() % 2));
        }
        return {c};
    }
    case Shape::Doubled: {
        Contour c = randomContour(rng, count(rng), 0, 100, 25.0f);
        // Doubles every winding number. An area wound once now counts 2, so the odd rule leaves it
        // empty while the rules asking for at least two fill it.
        return {c, c};
    }
    case Shape::DenseGrid:
        return {randomContour(rng, count(rng), 0, 4, 1.0f), randomContour(rng, count(rng), 0, 4, 1.0f)};
    case Shape::Tiny:
        return {randomContour(rng, count(rng), 0, 1e-3f), randomContour(rng, count(rng), 0, 1e-3f)};
    case Shape::WideRange:
        return {randomContour(rng, count(rng), -1e6f, 1e6f), randomContour(rng, 5, -1, 1)};
    }
    return {};
}

struct RuleCase {
    int32_t rule;
    const char* name;
};

// The rules differ in how they take sign and size. A winding number of 2 is inside for all but the
// odd and negative rules; -2 is inside for the non-zero, negative and absolute rules.
const RuleCase kRules[] = {
    {pmw::OddCount, "odd"},
    {pmw::NonZeroCount, "non-zero"},
    {pmw::PositiveCount, "positive"},
    {pmw::NegativeCount, "negative"},
    {pmw::MagnitudeAtLeastTwo, "abs >= 2"},
    {pmw::AtLeastTwo, ">= 2"},
};

const Shape kShapes[] = {Shape::Simple,    Shape::Concave, Shape::SelfIntersecting,
                         Shape::WithHoles, Shape::Snapped, Shape::Overlapping};
// Kept apart from the ordinary shapes because the test below draws them with its own seed and runs
// 16 iterations instead of 24.
const Shape kDegenerateShapes[] = {Shape::NearVertical, Shape::NearCollinear, Shape::Doubled,
                                   Shape::DenseGrid,    Shape::Tiny,          Shape::WideRange};

// Runs one tessellation and checks every property; returns a description of the first failure.
std::string checkOne(PolygonTessellator* t, const Contours& contours, int32_t rule, int32_t limit,
                     const float* normal) {
    for (const Contour& c : contours)
        t->addContour(2, c.data(), 8, int32_t(c.size() / 2));
    if (!t->tessellate(rule, pmw::PolygonList, 3, 2, normal)) return "tessellate failed";
    Output out = readTriangles(*t, limit);
    // Has to come before the coverage check, which would be meaningless for triangles built from
    // bad indices or non-finite vertices.
    if (out.badBatches || out.badIndices || out.nonFinite) return "bad batch, index or vertex";
    // Without a normal, or with one whose z is not positive, y is taken as flipped, and the
    // expected winding changes sign with it.
    double ySign = normal && normal[2] > 0 ? 1.0 : -1.0;
    Coverage cov = checkCoverage(contours, out.triangles, rule, ySign);
    if (cov.overlaps) return "overlapping triangles at " + std::to_string(cov.overlaps) + " samples";
    if (cov.mismatches)
        return "coverage differs from the rule at " + std::to_string(cov.mismatches) + " of " +
               std::to_string(cov.samples) + " samples";
    if (cov.wrongWay) return std::to_string(cov.wrongWay) + " triangles of the other orientation";
    // The sampled area is an estimate from grid points, so the two areas are compared within the
    // tolerance computed along with it.
    if (std::fabs(cov.triangleArea - cov.sampledArea) > cov.tolerance)
        return "area " + std::to_string(cov.triangleArea) + " vs sampled " + std::to_string(cov.sampledArea);
    return {};
}

TEST(PolygonTessellatorProperties, TrianglesMatchEveryWindingRule) {
    std::mt19937 rng(20240611);
    TessellatorPtr t = makeTessellator();
    ASSERT_NE(t, nullptr);
    for (const RuleCase& rule : kRules) {
        for (Shape shape : kShapes) {
            // Six rules, six shapes and 24 iterations make 864 polygons. Changing any of these
            // numbers also changes the polygons drawn afterwards.
            for (int iteration = 0; iteration < 24; ++iteration) {
                Contours contours = makeShape(shape, rng);
                std::string failure = checkOne(t.get(), contours, rule.rule, 0xFFFE, nullptr);
                ASSERT_TRUE(failure.empty()) << rule.name << ", " << shapeName(shape) << ", iteration "
                                             << iteration << ": " << failure;
            }
        }
    }
}

TEST(PolygonTessellatorProperties, DegenerateInputStillMatchesTheRule) {
    std::mt19937 rng(424242);
    TessellatorPtr t = makeTessellator();
    ASSERT_NE(t, nullptr);
    for (const RuleCase& rule : kRules) {
        for (Shape shape : kDegenerateShapes) {
            for (int iteration = 0; iteration < 16; ++iteration) {
                Contours contours = makeShape(shape, rng);
                std::string failure = checkOne(t.get(), contours, rule.rule, 0xFFFE, nullptr);
                ASSERT_TRUE(failure.empty()) << rule.name << ", " << shapeName(shape) << ", iteration "
                                             << iteration << ": " << failure;
            }
        }
    }
}

TEST(PolygonTessellatorProperties, KeptYAndSmallBatchesGiveTheSameCoverage) {
    // A positive normal keeps y (the winding sense flips with it), and a small vertex limit cuts the
    // output into many batches; neither may change what is covered.
    std::mt19937 rng(77);
    const float up[3] = {0, 0, 1};
    TessellatorPtr t = makeTessellator();
    ASSERT_NE(t, nullptr);
    // Must agree with the 7 passed to checkOne below. A limit this small forces all but the
    // smallest results into several batches.
    t->setVertexLimit(7);
    for (const RuleCase& rule : kRules) {
        for (Shape shape : kShapes) {
            for (int iteration = 0; iteration < 8; ++iteration) {
                Contours contours = makeShape(shape, rng);
                std::string failure = checkOne(t.get(), contours, rule.rule, 7, up);
                ASSERT_TRUE(failure.empty()) << rule.name << ", " << shapeName(shape) << ", iteration "
                                             << iteration << ": " << failure;
            }
        }
    }
}

} // namespace
