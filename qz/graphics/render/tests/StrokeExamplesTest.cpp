// Reference listings of strokes, fills and bands: exact vertices, colours, distances and indices of
// small inputs, batch cuts included.
#include "StrokeTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

using stroke_test::Batch;
using stroke_test::Collector;
using stroke_test::StrokerHolder;

// The top byte is alpha. The other three bytes differ from one another, so a swapped channel would
// fail the exact comparison.
constexpr uint32_t kColor = 0xFF336699u;
// Belongs to the second value of a band sample: the pair 1, 3 at x = 10 expects this colour at
// (10, 3) and kColor2 at (10, 1).
constexpr uint32_t kColor1 = 0xFF0000FFu;
// Its alpha is 0x80, not full. The matching fringe colour is still 0x00FF0000, so fading out must
// clear the top byte and leave the rest alone.
constexpr uint32_t kColor2 = 0x80FF0000u;

// Selects the call that run() makes and thereby which fields of a case count. Plain and AA read
// the width, Thin does not; the fills ignore closed, cap, join and distance; only the two bands
// read x0 and dx.
enum class Op { Plain, AA, Thin, FillConvex, FillConvexAA, Band, BandAA };

// One batch to compare. Negative `positionsAt`/`indicesAt`/`distancesAt` count from the end.
struct Expected {
    // A negative value leaves the count unchecked. Zero is a real expectation and differs from
    // leaving the field out.
    int vertexCount = -1;
    // Zero occurs in the tables: the closed path with a limit of 30 first hands over a batch of
    // four vertices and no indices.
    int indexCount = -1;
    // Counts vertices, not floats: -4 in a batch of eight vertices starts at vertex 4, which is
    // float 8.
    int positionsAt = 0;
    // Flat x, y pairs. The list may cover just part of a batch; vertices outside it are checked
    // through the counts and the index range only.
    std::vector<float> positions = {};
    // Needs at least one letter for each listed position pair, because compare() reads one per
    // pair. It has no effect when no positions are listed.
    const char* kinds = nullptr; // per checked vertex: E colour, F transparent colour, 1/2 band colours, a/b
                                 // transparent band colours
    int indicesAt = 0;
    // Compared one by one in order, so a row pins the winding and the order of triangles, not just
    // the shape they cover.
    std::vector<int> indices = {};
    // Distances come one per vertex, so this offset counts vertices, as positionsAt does.
    int distancesAt = 0;
    std::vector<float> distances = {};
};

// Designated initialisers must follow the order of declaration, so moving a field breaks the
// tables below. That is why the band rows give x0 and dx after their batches. A changed default
// silently alters the input of each row that leaves the field out.
struct Case {
    const char* name;
    Op op;
    // Strokes and convex fills read x, y pairs. Bands read two y values per sample instead and
    // derive x from x0 and dx.
    std::vector<float> points = {};
    // Half of it is the offset from the path: at the default of 2, a plain stroke along y = 0 has
    // its edges at y = 1 and y = -1.
    float width = 2.0f;
    int closed = 0;
    // 0 is a butt cap, 1 round and 2 square. 3 is out of range and must draw nothing, even on a
    // closed path that has no ends to cap.
    int cap = 0;
    // 0 is a miter, 1 round and 2 a bevel; 3 must draw nothing. Thin strokes treat a round join as
    // a bevel.
    int join = 0;
    // A right-angle corner has a miter ratio of about 1.4142, so it stays mitred under this
    // default.
    float miterLimit = 10.0f;
    // An int rather than a bool, so that a row can pass 2, which must draw nothing.
    int withDistance = 0;
    // Far above the vertex counts listed here, so a row gets a single batch unless it lowers the
    // value. It decides where to cut and is no hard ceiling: under a limit of 4, a two-point
    // anti-aliased stroke still arrives as one batch of 8 vertices.
    uint32_t limit = 32768;
    // An anti-aliased edge is spread evenly over this width: a stroke of width 4 has its full
    // colour up to 1.5 from the path and fades to transparent at 2.5. Bands differ, fading from
    // the edge outwards by at least 1.
    float fringe = 1.0f;
    // Sets how finely arcs are divided. With 0.25, a radius of 1 gives n = 3 and a radius of 10
    // gives n = 8.
    float tolerance = 0.25f;
    // The number of entries is checked exactly, so an empty list means that nothing may be drawn.
    // An entry written as {} expects a batch but checks only its index range and whether it
    // carries distances.
    std::vector<Expected> batches = {};
    // Sample i of a band lies at x0 + i * dx. A start of 10 with a step of 5 puts two samples at x
    // = 10 and x = 15.
    float x0 = 0.0f;
    float dx = 1.0f;
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter. Without it,
// a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Turns the letters of Expected::kinds into packed colours that are compared bit for bit.
uint32_t colorOfKind(char kind) {
    switch (kind) {
    case 'E':
        return kColor;
    case 'F':
        // Clearing the top byte turns 0xFF336699 into 0x00336699: the hue stays, so blending
        // across the fringe fades without a dark rim.
        return kColor & 0xFFFFFFu;
    case '1':
        return kColor1;
    case '2':
        return kColor2;
    case 'a':
        return kColor1 & 0xFFFFFFu;
    // Serves 'b', but also any letter not listed above, so a mistyped kind is compared with the
    // transparent second band colour.
    default:
        return kColor2 & 0xFFFFFFu;
    }
}

// Makes the one call a case describes and checks what holds for all of them: success and an
// emptied stroker. The batches end up in the collector for compare() to examine.
void run(const Case& c, StrokerHolder& holder, Collector& out) {
    pmw::Stroker& s = *holder.stroker;
    // Must precede the drawing call, which cuts its batches by this value. It replaces whatever
    // limit the holder was built with.
    s.batchVertexLimit = c.limit;
    // The scale is fixed at 1, so widths and fringes in the tables are in the same units as the
    // points.
    s.setParams(1.0f, c.tolerance, c.fringe);
    pmw::MeshSink sink = out.sink();
    const float* p = c.points.data();
    // Two floats make a point or a band sample. The row without points passes a count of 0, and
    // its data pointer may then be null.
    uint32_t n = uint32_t(c.points.size() / 2);
    uint8_t closed = uint8_t(c.closed);
    // The narrowing keeps the invalid value 2 intact, so the stroker still sees it.
    uint8_t dist = uint8_t(c.withDistance);
    bool ok = true;
    switch (c.op) {
    case Op::Plain:
        // No colour is passed here, which is why the plain rows list no kinds; a kind would fail
        // the check that the batch has colours.
        ok = s.stroke(p, n, closed, c.width, c.cap, c.join, c.miterLimit, dist, &sink);
        break;
    case Op::AA:
        ok = s.strokeAA(p, n, closed, kColor, c.width, c.cap, c.join, c.miterLimit, dist, &sink);
        break;
    case Op::Thin:
        // The width of the case is not passed on; a thin stroke gets its extent from the fringe
        // alone.
        ok = s.strokeThinAA(p, n, closed, kColor, c.cap, c.join, c.miterLimit, dist, &sink);
        break;
    case Op::FillConvex:
        ok = s.fillConvex(p, n, &sink);
        break;
    case Op::FillConvexAA:
        ok = s.fillConvexAA(p, n, kColor, &sink);
        break;
    case Op::Band:
        // The order of the colours matters: kColor1 goes with the second value of each pair,
        // kColor2 with the first.
        ok = s.fillBand(p, n, c.x0, c.dx, kColor1, kColor2, &sink);
        break;
    case Op::BandAA:
        ok = s.fillBandAA(p, n, c.x0, c.dx, kColor1, kColor2, &sink);
        break;
    }
    // Rows that draw nothing, such as cap 3 or a single point with a butt cap, must succeed too.
    // Drawing nothing is not an error.
    EXPECT_TRUE(ok);
    // Both counts must return to zero, which shows that the last batch was handed over instead of
    // being held back.
    EXPECT_EQ(s.vertexCount, 0u);
    EXPECT_EQ(s.indexCount, 0u);
}

// Maps an offset from the end to an index: -18 in a list of 72 indices gives 54, the first index
// of the closing segment of a square. Zero and positive offsets pass through unchanged.
int resolve(int at, size_t size) {
    return at < 0 ? int(size) + at : at;
}

// Checks one batch against the parts a row lists. A failed ASSERT in here leaves only this
// function, so the caller goes on to the next batch.
void compare(const Expected& e, const Batch& b, bool wantDistances) {
    const int vertices = int(b.positions.size() / 2);
    if (e.vertexCount >= 0) {
        EXPECT_EQ(vertices, e.vertexCount);
    }
    if (e.indexCount >= 0) {
        EXPECT_EQ(int(b.indices.size()), e.indexCount);
    }
    // Checked even when a row lists no distances, so a stroke that emits them unasked fails as
    // well.
    EXPECT_EQ(b.hasDistances, wantDistances);
    // Applies to every batch, including those expected as {}. The check is fatal because an index
    // outside the batch makes the rest of the comparison pointless.
    for (uint16_t index : b.indices)
        ASSERT_LT(int(index), vertices);

    int first = resolve(e.positionsAt, size_t(vertices));
    // k walks the listed pairs and v the vertices of the batch; they differ whenever positionsAt
    // is not zero.
    for (size_t k = 0; k < e.positions.size() / 2; ++k) {
        int v = first + int(k);
        // Has to be fatal, since the lines below read the batch at v.
        ASSERT_LT(v, vertices) << "vertex " << v;
        // The tables round to four decimals, such as 10.7071 for 10.70710678, an error of at most
        // 0.00005. The margin covers that and float rounding.
        EXPECT_NEAR(b.positions[2 * size_t(v)], e.positions[2 * k], 2e-4f) << "x of vertex " << v;
        EXPECT_NEAR(b.positions[2 * size_t(v) + 1], e.positions[2 * k + 1], 2e-4f) << "y of vertex " << v;
        if (e.kinds) {
            // Guards the read of the colour array below. Rows without kinds never get here, so
            // they pass with or without colours.
            ASSERT_TRUE(b.hasColors);
            // Exact, unlike the positions: colours are integers and no rounding is allowed for.
            EXPECT_EQ(b.colors[size_t(v)], colorOfKind(e.kinds[k])) << "colour of vertex " << v;
        }
    }
    // Resolved against the number of indices, not vertices, so -12 means the last four triangles.
    int firstIndex = resolve(e.indicesAt, b.indices.size());
    for (size_t k = 0; k < e.indices.size(); ++k) {
        size_t i = size_t(firstIndex) + k;
        // Stops before the read below when the batch holds fewer indices than the row lists.
        ASSERT_LT(i, b.indices.size());
        EXPECT_EQ(int(b.indices[i]), e.indices[k]) << "index " << i;
    }
    // Resolved against the vertex count, because there is one distance per vertex; -4 picks the
    // closing row of an anti-aliased stroke.
    int firstDistance = resolve(e.distancesAt, size_t(vertices));
    for (size_t k = 0; k < e.distances.size(); ++k) {
        size_t v = size_t(firstDistance) + k;
        // Placed inside the loop so that a row without listed distances does not require the batch
        // to have them.
        ASSERT_TRUE(b.hasDistances);
        ASSERT_LT(v, b.distances.size());
        EXPECT_NEAR(b.distances[v], e.distances[k], 2e-4f) << "distance of vertex " << v;
    }
}

// Writes the distances of vertices that share one place on the path. The count must not be
// negative, since it is converted to size_t.
std::vector<float> repeat(float value, int count) {
    return std::vector<float>(size_t(count), value);
}

// Joins such runs in emission order. Runs of 2, 6, 6 and 2 describe the 16 vertices of an open
// four-point stroke with distance: two at each end and six at each join.
std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out = {};
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Defined above the tables on purpose: they copy it during start-up, and objects of one source
// file are initialised in order of definition. Below them, it would be copied before it was
// filled.
const std::vector<float> kSquare10 = {0, 0, 10, 0, 10, 10, 0, 10};
// Has sides of 20 and stands clear of the axes, so a side mixed up with a coordinate is easier to
// spot than in kSquare10.
const std::vector<float> kSquare20 = {10, 10, 30, 10, 30, 30, 10, 30};

// A path point yields a pair of vertices, and for a path along +x the one at larger y comes first.
// The open corner starts with (0, 1), (0, -1), mitres to (9, 1), (11, -1), and its first segment
// is triangles 0 1 3 and 0 3 2. After a cut, the last pair is repeated: under a limit of 20, the
// square's second batch opens with (9, 9), (11, 11). With distance, a closed path counts its
// closing segment first, so a square of side 10 runs from 10 to 50 and its first pair is written
// again for the end.
const Case kPlainCases[] = {
    {.name = "closed square, miter",
     .op = Op::Plain,
     .points = kSquare10,
     .closed = 1,
     .batches = {{.vertexCount = 8,
                  .indexCount = 24,
                  .positions = {1, 1, -1, -1, 9, 1, 11, -1, 9, 9, 11, 11, 1, 9, -1, 11},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4, 4, 5, 7, 4, 7, 6, 6, 7, 1, 6, 1, 0}}}},
    {.name = "closed square, bevel",
     .op = Op::Plain,
     .points = kSquare10,
     .closed = 1,
     .join = 2,
     .batches = {{.vertexCount = 12,
                  .indexCount = 36,
                  .positions = {1, 1, -1, 0,  0,  -1, 9, 1, 10, -1, 11, 0,
                                9, 9, 11, 10, 10, 11, 1, 9, 0,  11, -1, 10},
                  .indices = {0, 1, 2, 0, 2, 4,  0, 4,  3, 3, 4,  5,  3, 5,  7, 3, 7, 6,
                              6, 7, 8, 6, 8, 10, 6, 10, 9, 9, 10, 11, 9, 11, 1, 9, 1, 0}}}},
    {.name = "closed square, miter, limit 20 flushes at the fourth point",
     .op = Op::Plain,
     .points = kSquare10,
     .closed = 1,
     .limit = 20,
     .batches = {{.vertexCount = 6,
                  .indexCount = 12,
                  .positions = {1, 1, -1, -1, 9, 1, 11, -1, 9, 9, 11, 11},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
                 {.vertexCount = 6,
                  .indexCount = 12,
                  .positions = {9, 9, 11, 11, 1, 9, -1, 11, 1, 1, -1, -1},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}}}},
    {.name = "open corner, miter",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 10},
     .batches = {{.vertexCount = 6,
                  .positions = {0, 1, 0, -1, 9, 1, 11, -1, 9, 10, 11, 10},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}}}},
    {.name = "open corner, bevel",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 10},
     .join = 2,
     .batches = {{.vertexCount = 7,
                  .positions = {0, 1, 0, -1, 9, 1, 10, -1, 11, 0, 9, 10, 11, 10},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 4, 2, 4, 6, 2, 6, 5}}}},
    {.name = "open corner, round",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 10},
     .join = 1,
     .batches = {{.vertexCount = 8,
                  .positions = {0, 1, 0, -1, 9, 1, 10, -1, 10.7071f, -0.7071f, 11, 0, 9, 10, 11, 10},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 4, 2, 4, 5, 2, 5, 7, 2, 7, 6}}}},
    {.name = "round join of width 20 takes three arc steps",
     .op = Op::Plain,
     .points = {0, 0, 100, 0, 100, 100},
     .width = 20,
     .join = 1,
     .batches = {{.vertexCount = 9,
                  .positions = {0, 10, 0, -10, 90, 10, 100, -10, 105, -8.6603f, 108.6603f, -5, 110, 0, 90,
                                100, 110, 100},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 4, 2, 4, 5, 2, 5, 6, 2, 6, 8, 2, 8, 7}}}},
    {.name = "straight round join",
     .op = Op::Plain,
     .points = {0, 0, 5, 0, 10, 0},
     .join = 1,
     .batches = {{.vertexCount = 8,
                  .positions = {0, 1, 0, -1, 5, 1, 5, -1, 5, -1, 5, -1, 10, 1, 10, -1},
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 4, 2, 4, 5, 2, 5, 7, 2, 7, 6}}}},
    {.name = "closed spike: plain miter, exceeded overlap, overlap with tip",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 0, 1},
     .closed = 1,
     .miterLimit = 2,
     .batches = {{.vertexCount = 13,
                  .positions = {1,       1,        -1,     -1,      10,      1,        10,     0,     10,
                                -1,      10.0995f, 0.995f, 9.9005f, -0.995f, -0.0995f, 0.005f, 0,     1,
                                0.0995f, 1.995f,   -1,     1,       1,       1,        -1,     2.105f},
                  .indices = {0, 1, 4, 0,  4, 2,  3,  4,  5,  6, 5,  9, 6, 9,
                              7, 8, 9, 10, 9, 10, 12, 11, 10, 1, 11, 1, 0}}}},
    {.name = "closed two-point path reverses at both points",
     .op = Op::Plain,
     .points = {0, 0, 10, 0},
     .closed = 1,
     .join = 2,
     .batches = {{.vertexCount = 10,
                  .positions = {0, -1, 0, 0, 0, 1, 0, -1, 0, 1, 10, 1, 10, 0, 10, -1, 10, 1, 10, -1},
                  .indices = {1, 2, 3, 4, 3, 7, 4, 7, 5, 6, 7, 8, 9, 8, 2, 9, 2, 0}}}},
    {.name = "closed square with distance re-writes the first pair",
     .op = Op::Plain,
     .points = kSquare10,
     .closed = 1,
     .withDistance = 1,
     .batches = {{.vertexCount = 26,
                  .indicesAt = -6,
                  .indices = {22, 21, 25, 22, 25, 24},
                  .distances =
                      concat({repeat(10, 6), repeat(20, 6), repeat(30, 6), repeat(40, 6), repeat(50, 2)})}}},
    {.name = "open miter with distance",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 10, 20, 12},
     .withDistance = 1,
     .batches = {{.vertexCount = 16,
                  .distances = concat({repeat(0, 2), repeat(10, 6), repeat(20, 6), repeat(30.1980f, 2)})}}},
    {.name = "square caps with distance",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 10, 20, 12},
     .cap = 2,
     .withDistance = 1,
     .batches = {{.vertexCount = 16,
                  .positions = {-1, 1, -1, -1},
                  .distances = concat({repeat(0, 2), repeat(10, 6), repeat(20, 6), repeat(30.1980f, 2)})}}},
    {.name = "round caps with distance",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 10, 20, 12},
     .cap = 1,
     .withDistance = 1,
     .batches = {{.vertexCount = 18,
                  .distances = concat({repeat(0, 3), repeat(10, 6), repeat(20, 6), repeat(30.1980f, 3)})}}},
    {.name = "repeated point adds no distance",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 10, 0, 10, 10},
     .withDistance = 1,
     .batches = {{.vertexCount = 16, .distances = concat({repeat(0, 2), repeat(10, 12), repeat(20, 2)})}}},
    {.name = "one point with square cap becomes a short segment",
     .op = Op::Plain,
     .points = {5, 5},
     .closed = 1,
     .cap = 2,
     .batches = {{.vertexCount = 4, .positions = {4, 6, 4, 4, 6.002f, 6, 6.002f, 4}}}},
    {.name = "one point with round cap",
     .op = Op::Plain,
     .points = {5, 5},
     .cap = 1,
     .batches = {{.vertexCount = 6, .positions = {5, 6, 4, 5, 5, 4, 5.002f, 6, 6.002f, 5, 5.002f, 4}}}},
    {.name = "one thin point keeps a second point 1e-4 away",
     .op = Op::Plain,
     .points = {5, 5},
     .width = 0.05f,
     .cap = 2,
     .batches = {{.vertexCount = 4,
                  .positions = {4.975f, 5.025f, 4.975f, 4.975f, 5.0251f, 5.025f, 5.0251f, 4.975f}}}},
    {.name = "one point with butt cap draws nothing", .op = Op::Plain, .points = {5, 5}},
    {.name = "no point draws nothing", .op = Op::Plain, .points = {}, .cap = 1},
    {.name = "cap 3 on a closed path draws nothing",
     .op = Op::Plain,
     .points = kSquare10,
     .closed = 1,
     .cap = 3},
    {.name = "join 3 draws nothing", .op = Op::Plain, .points = kSquare10, .join = 3},
    {.name = "with distance 2 draws nothing", .op = Op::Plain, .points = kSquare10, .withDistance = 2},
    {.name = "miter limit below 1.01 bevels corners, keeps straight joins",
     .op = Op::Plain,
     .points = {0, 0, 10, 0, 20, 0, 20, 10},
     .miterLimit = 0.5f,
     .batches = {{.vertexCount = 9,
                  .positions = {0, 1, 0, -1, 10, 1, 10, -1, 19, 1, 20, -1, 21, 0, 19, 10, 21, 10}}}},
    // Caps without anti-aliasing.
    {.name = "square caps",
     .op = Op::Plain,
     .points = {0, 0, 10, 0},
     .cap = 2,
     .batches = {{.vertexCount = 4,
                  .positions = {-1, 1, -1, -1, 11, 1, 11, -1},
                  .indices = {0, 1, 3, 0, 3, 2}}}},
    {.name = "round caps, n 3",
     .op = Op::Plain,
     .points = {0, 0, 10, 0},
     .cap = 1,
     .batches = {{.vertexCount = 6,
                  .indexCount = 12,
                  .positions = {0, 1, -1, 0, 0, -1, 10, 1, 11, 0, 10, -1},
                  .indices = {0, 1, 2, 0, 2, 5, 0, 5, 3, 3, 5, 4}}}},
    {.name = "round caps of width 20, n 8",
     .op = Op::Plain,
     .points = {0, 0, 10, 0},
     .width = 20,
     .cap = 1,
     .batches = {{.vertexCount = 16,
                  .indexCount = 42,
                  .indices = {0, 1,  2, 0, 2,  3, 0, 3,  4,  0, 4,  5,  0, 5,  6,  0, 6,  7,  0, 7,  15,
                              0, 15, 8, 8, 10, 9, 8, 11, 10, 8, 12, 11, 8, 13, 12, 8, 14, 13, 8, 15, 14}}}},
    {.name = "round cap of width 1.207 is a butt cap",
     .op = Op::Plain,
     .points = {0, 0, 10, 0},
     .width = 1.207f,
     .cap = 1,
     .batches = {{.vertexCount = 4,
                  .positions = {0, 0.6035f, 0, -0.6035f, 10, 0.6035f, 10, -0.6035f},
                  .indices = {0, 1, 3, 0, 3, 2}}}},
    {.name = "round cap of width 1.208 has a fan",
     .op = Op::Plain,
     .points = {0, 0, 10, 0},
     .width = 1.208f,
     .cap = 1,
     .batches = {{.vertexCount = 6}}},
    {.name = "round start alone fills the first batch",
     .op = Op::Plain,
     .points = {0, 0, 20, 0, 40, 10, 60, 0, 80, 10},
     .width = 8,
     .cap = 1,
     .limit = 20,
     .batches = {{.vertexCount = 5, .indexCount = 9}, {.positions = {0, 4, 0, -4}}, {}, {}}},
    {.name = "coincident points with square caps draw a square",
     .op = Op::Plain,
     .points = {3, 4, 3, 4},
     .cap = 2,
     .batches = {{.vertexCount = 4, .positions = {2, 5, 2, 3, 4, 5, 4, 3}}}},
};

// A straight or mitred point yields a row of four vertices: transparent, colour, colour,
// transparent. For width 4 these lie at 2.5, 1.5, -1.5 and -2.5 from the path, so a corner at (10,
// 10) gives 12.5, 11.5, 8.5 and 7.5. Each segment joins two rows by three quads, 18 indices, hence
// 72 for a closed square. Round caps use pairs of colour and transparent instead, at radii 2.5 and
// 3.5 for width 6. A cut repeats the last row, and its side order must survive turns in either
// direction.
const Case kAACases[] =
    {
        {.name = "closed square, miter",
         .op = Op::AA,
         .points = kSquare20,
         .width = 4,
         .closed = 1,
         .batches =
             {
                 {.vertexCount = 16,
                  .indexCount = 72,
                  .positions = {12.5f, 12.5f, 11.5f, 11.5f, 8.5f, 8.5f, 7.5f, 7.5f},
                  .kinds = "FEEF",
                  .indices = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6}},
             }},
        {.name = "closed square, miter, closing segment",
         .op = Op::AA,
         .points = kSquare20,
         .width = 4,
         .closed = 1,
         .batches = {{.indicesAt = -18,
                      .indices = {12, 13, 1, 12, 1, 0, 13, 14, 2, 13, 2, 1, 14, 15, 3, 14, 3, 2}}}},
        {.name = "closed square, bevel",
         .op = Op::AA,
         .points = kSquare20,
         .width = 4,
         .closed = 1,
         .join = 2,
         .batches = {{.vertexCount = 24,
                      .indexCount = 108,
                      .positions = {12.5f, 12.5f, 11.5f, 11.5f, 8.5f, 10, 7.5f, 10, 10, 8.5f, 10, 7.5f},
                      .kinds = "FEEFEF",
                      .indices = {1, 2, 4, 2, 3, 5, 2, 5, 4}}}},
        {.name = "closed square, round",
         .op = Op::AA,
         .points = kSquare20,
         .width = 4,
         .closed = 1,
         .join = 1,
         .batches = {{.vertexCount = 32,
                      .indexCount = 144,
                      .positionsAt = 4,
                      .positions = {8.9393f, 8.9393f, 8.2322f, 8.2322f},
                      .kinds = "EF"}}},
        {.name = "large closed square, round, three arc steps",
         .op = Op::AA,
         .points = {100, 100, 300, 100, 300, 300, 100, 300},
         .width = 20,
         .closed = 1,
         .join = 1,
         .batches = {{.vertexCount = 40, .indexCount = 180}}},
        {.name = "closed triangle, miter beyond the limit bevels",
         .op = Op::AA,
         .points = {0, 0, 100, 0, 0, 10},
         .width = 4,
         .closed = 1,
         .miterLimit = 2,
         .batches = {{.vertexCount = 14,
                      .indexCount = 63,
                      .positionsAt = 4,
                      .positions = {87.5620f, 0.6204f, 92.5372f, 0.3722f, 99.0050f, -1.5f,
                                    100, -2.5f, 99.1592f, 1.5916f, 100.2488f, 2.4876f},
                      .kinds = "FEEFEF"}}},
        {.name = "closed square of width 30 overlaps at every corner",
         .op = Op::AA,
         .points = kSquare10,
         .width = 30,
         .closed = 1,
         .batches = {{.vertexCount = 44,
                      .indexCount = 153,
                      .positions = {15.5f,  0,      14.5f,  0, 0,      0, -14.5f, 0, -15.5f, 0, -14.5f,
                                    -14.5f, -15.5f, -15.5f, 0, -14.5f, 0, -15.5f, 0, 15.5f,  0, 14.5f},
                      .kinds = "FEEEFEFEFFE"}}},
        {.name = "closed hairpin pivots on the midpoint",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 0, 0},
         .width = 4,
         .closed = 1,
         .batches = {{.vertexCount = 22,
                      .indexCount = 78,
                      .positionsAt = 6,
                      .positions = {9, 0, 9, -1.5f, 10, -2.5f, 9, 1.5f},
                      .kinds = "EEFE"}}},
        {.name = "closed path with a limit of 30 starts a batch at every point",
         .op = Op::AA,
         .points = {0, 0, 20, 0, 40, 5, 60, 0, 80, 5, 80, 40, 0, 40},
         .width = 4,
         .closed = 1,
         .limit = 30,
         .batches = {{.vertexCount = 4, .indexCount = 0},
                     {.vertexCount = 8},
                     {.vertexCount = 8},
                     {.vertexCount = 8},
                     {.vertexCount = 8},
                     {.vertexCount = 8},
                     {.vertexCount = 12, .indexCount = 36}}},
        {.name = "closed square with distance",
         .op = Op::AA,
         .points = kSquare20,
         .width = 4,
         .closed = 1,
         .withDistance = 1,
         .batches = {{.vertexCount = 48,
                      .indexCount = 153,
                      .distances = concat({repeat(20, 11), repeat(40, 11), repeat(60, 11), repeat(80, 11),
                                           repeat(100, 4)})}}},
        {.name = "join pulled back carries its projected distance",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 2, 6},
         .width = 6,
         .withDistance = 1,
         .batches = {{.positionsAt = 4,
                      .positions = {9.2f, 3.5f, 9.2f, 2.5f},
                      .distancesAt = 4,
                      .distances = {9.2f, 9.2f, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20}}}},
        {.name = "one point with round cap",
         .op = Op::AA,
         .points = {5, 5},
         .width = 4,
         .cap = 1,
         .batches =
             {
                 {.vertexCount = 12, .positions = {5, 6.5f}, .kinds = "E"},
             }},
        {.name = "one point with butt cap draws nothing", .op = Op::AA, .points = {5, 5}, .width = 4},
        {.name = "cap 3 draws nothing", .op = Op::AA, .points = kSquare10, .width = 4, .cap = 3},
        {.name = "join 3 on a closed path draws nothing",
         .op = Op::AA,
         .points = kSquare10,
         .width = 4,
         .closed = 1,
         .join = 3},
        // Open strokes and butt caps.
        {.name = "two points, butt caps",
         .op = Op::AA,
         .points = {0, 0, 10, 0},
         .width = 6,
         .batches = {{.vertexCount = 8,
                      .indexCount = 30,
                      .positions = {-1, 3.5f, 0, 2.5f, 0, -2.5f, -1, -3.5f, 11, 3.5f, 10, 2.5f, 10, -2.5f, 11,
                                    -3.5f},
                      .kinds = "FEEFFEEF",
                      .indices = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 1, 2, 6,
                                  1, 6, 5, 2, 3, 7, 2, 7, 6, 4, 5, 6, 4, 6, 7}}}},
        {.name = "two points, butt caps, with distance",
         .op = Op::AA,
         .points = {0, 0, 10, 0},
         .width = 6,
         .withDistance = 1,
         .batches = {{.vertexCount = 8, .distances = {0, 0, 0, 0, 10, 10, 10, 10}}}},
        {.name = "two points stay one batch under a limit of 4",
         .op = Op::AA,
         .points = {0, 0, 10, 0},
         .width = 6,
         .limit = 4,
         .batches = {{.vertexCount = 8, .indexCount = 30}}},
        {.name = "two equal points draw a fringe ring",
         .op = Op::AA,
         .points = {5, 5, 5, 5},
         .width = 4,
         .batches = {{.vertexCount = 8,
                      .positions = {4, 7.5f, 5, 6.5f, 5, 3.5f, 4, 2.5f, 6, 7.5f, 5, 6.5f, 5, 3.5f, 6,
                                    2.5f}}}},
        {.name = "start cap alone when the first join flushes",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 5},
         .width = 6,
         .limit = 10,
         .batches = {{.vertexCount = 4,
                      .indexCount = 6,
                      .positions = {-1, 3.5f, 0, 2.5f, 0, -2.5f, -1, -3.5f},
                      .indices = {0, 2, 1, 0, 3, 2}},
                     {.vertexCount = 12,
                      .indexCount = 42,
                      .positions = {-1, 3.5f, 0, 2.5f, 0, -2.5f, -1, -3.5f},
                      .kinds = "FEEF"}}},
        {.name = "carried row keeps side order after a minus turn",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0, 40, 10, 50, 0},
         .width = 6,
         .limit = 40,
         .batches = {{.vertexCount = 12, .indexCount = 42},
                     {.vertexCount = 16,
                      .indexCount = 60,
                      .positions = {20, 14.9497f, 20, 13.5355f, 20, 6.4645f, 20, 5.0503f},
                      .kinds = "FEEF"}}},
        {.name = "open stroke distances run from 0 to the path length",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0},
         .width = 6,
         .withDistance = 1,
         .batches =
             {
                 {.distances = {0, 0, 0, 0}},
             }},
        {.name = "open stroke ends on the path length",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0},
         .width = 6,
         .withDistance = 1,
         .batches = {{.distancesAt = -4, .distances = repeat(38.2843f, 4)}}},
        // Square caps.
        {.name = "two points, square caps",
         .op = Op::AA,
         .points = {0, 0, 10, 0},
         .width = 6,
         .cap = 2,
         .batches = {{.vertexCount = 8,
                      .indexCount = 30,
                      .positions = {-3.5f, 3.5f, -2.5f, 2.5f, -2.5f, -2.5f, -3.5f, -3.5f, 13.5f, 3.5f, 12.5f,
                                    2.5f, 12.5f, -2.5f, 13.5f, -3.5f},
                      .kinds = "FEEFFEEF",
                      .indices = {0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4, 1, 2, 6,
                                  1, 6, 5, 2, 3, 7, 2, 7, 6, 4, 5, 6, 4, 6, 7}}}},
        {.name = "two equal points, square caps",
         .op = Op::AA,
         .points = {5, 5, 5, 5},
         .width = 4,
         .cap = 2,
         .batches = {{.vertexCount = 8,
                      .positions = {2.5f, 7.5f, 3.5f, 6.5f, 3.5f, 3.5f, 2.5f, 2.5f, 7.5f, 7.5f, 6.5f, 6.5f,
                                    6.5f, 3.5f, 7.5f, 2.5f}}}},
        {.name = "one point, square caps, with distance",
         .op = Op::AA,
         .points = {5, 5},
         .width = 4,
         .cap = 2,
         .withDistance = 1,
         .batches = {{.vertexCount = 8,
                      .positions = {2.5f, 7.5f, 3.5f, 6.5f, 3.5f, 3.5f, 2.5f, 2.5f, 7.504f, 7.5f, 6.504f,
                                    6.5f, 6.504f, 3.5f, 7.504f, 2.5f},
                      .distances = {0, 0, 0, 0, 0.004f, 0.004f, 0.004f, 0.004f}}}},
        {.name = "zero-length last segment turns the square cap to +x",
         .op = Op::AA,
         .points = {0, 0, 10, 5, 10, 5},
         .width = 3,
         .cap = 2,
         .batches = {{.positionsAt = -4, .positions = {12, 7, 11, 6, 11, 4, 12, 3}}}},
        {.name = "square start row alone when the first join flushes",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 5},
         .width = 6,
         .cap = 2,
         .limit = 10,
         .batches = {{.vertexCount = 4,
                      .positions = {-3.5f, 3.5f, -2.5f, 2.5f, -2.5f, -2.5f, -3.5f, -3.5f},
                      .indices = {0, 2, 1, 0, 3, 2}},
                     {.vertexCount = 12,
                      .indexCount = 42,
                      .positions = {-3.5f, 3.5f, -2.5f, 2.5f, -2.5f, -2.5f, -3.5f, -3.5f}}}},
        {.name = "square caps with distance",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0},
         .width = 6,
         .cap = 2,
         .withDistance = 1,
         .batches = {{.positionsAt = -4,
                      .positions = {34.9497f, 0, 33.5355f, 0, 30, -3.5355f, 30, -4.9497f},
                      .distancesAt = -4,
                      .distances = repeat(38.2843f, 4)}}},
        // Round caps.
        {.name = "two points, round caps",
         .op = Op::AA,
         .points = {0, 0, 10, 0},
         .width = 6,
         .cap = 1,
         .batches = {{.vertexCount = 16,
                      .indexCount = 66,
                      .positions = {0,        2.5f,   0,        3.5f,   -2.1651f, 1.25f, -3.0311f, 1.75f,
                                    -2.1651f, -1.25f, -3.0311f, -1.75f, 0,        -2.5f, 0,        -3.5f,
                                    10,       2.5f,   10,       3.5f,   12.1651f, 1.25f, 13.0311f, 1.75f,
                                    12.1651f, -1.25f, 13.0311f, -1.75f, 10,       -2.5f, 10,       -3.5f},
                      .kinds = "EFEFEFEFEFEFEFEF",
                      .indices = {0,  2,  4,  0,  4,  6,  0,  1,  3,  0,  3,  2,  2,  3,  5, 2,  5,
                                  4,  4,  5,  7,  4,  7,  6,  1,  0,  8,  1,  8,  9,  0,  6, 14, 0,
                                  14, 8,  6,  7,  15, 6,  15, 14, 8,  12, 10, 8,  14, 12, 8, 11, 9,
                                  8,  10, 11, 10, 13, 11, 10, 12, 13, 12, 15, 13, 12, 14, 15}}}},
        {.name = "round caps with n 2 stop flat",
         .op = Op::AA,
         .points = {0, 0, 10, 0},
         .width = 2,
         .cap = 1,
         .batches = {{.vertexCount = 8,
                      .positions = {0, 0.5f, 0, 1.5f, 0, -0.5f, 0, -1.5f, 10, 0.5f, 10, 1.5f, 10, -0.5f, 10,
                                    -1.5f},
                      .indices = {0, 1, 3, 0, 3, 2, 1, 0, 4, 1, 4, 5, 0, 2, 6,
                                  0, 6, 4, 2, 3, 7, 2, 7, 6, 4, 7, 5, 4, 6, 7}}}},
        {.name = "two equal points, round caps, make a disc",
         .op = Op::AA,
         .points = {5, 5, 5, 5},
         .width = 6,
         .cap = 1,
         .batches = {{.vertexCount = 16,
                      .positions = {5,       7.5f,  5,       8.5f,  2.8349f, 6.25f, 1.9689f, 6.75f,
                                    2.8349f, 3.75f, 1.9689f, 3.25f, 5,       2.5f,  5,       1.5f,
                                    5,       7.5f,  5,       8.5f,  7.1651f, 6.25f, 8.0311f, 6.75f,
                                    7.1651f, 3.75f, 8.0311f, 3.25f, 5,       2.5f,  5,       1.5f}}}},
        {.name = "zero-length last segment turns the round cap to +x",
         .op = Op::AA,
         .points = {0, 0, 10, 10, 10, 10},
         .width = 6,
         .cap = 1,
         .batches = {{.positionsAt = -8,
                      .positions = {10, 12.5f, 10, 13.5f, 12.1651f, 11.25f, 13.0311f, 11.75f, 12.1651f, 8.75f,
                                    13.0311f, 8.25f, 10, 7.5f, 10, 6.5f}}}},
        {.name = "round caps, one batch under a limit of 45",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0},
         .width = 6,
         .cap = 1,
         .miterLimit = 4,
         .limit = 45,
         .batches = {{.vertexCount = 24, .indexCount = 102}}},
        {.name = "round caps, limit 40 cuts after the first join",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0},
         .width = 6,
         .cap = 1,
         .miterLimit = 4,
         .limit = 40,
         .batches = {{.vertexCount = 12, .indexCount = 42},
                     {.vertexCount = 16,
                      .indexCount = 60,
                      .positions = {8.5503f, 3.5f, 8.9645f, 2.5f, 11.0355f, -2.5f, 11.4497f, -3.5f},
                      .kinds = "FEEF"}}},
        {.name = "round caps, limit 7 hands the start cap over alone",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10, 30, 0},
         .width = 6,
         .cap = 1,
         .miterLimit = 4,
         .limit = 7,
         .batches = {{.vertexCount = 8, .indexCount = 24},
                     {.vertexCount = 8, .indexCount = 18},
                     {.vertexCount = 16, .indexCount = 60}}},
        {.name = "round caps with distance",
         .op = Op::AA,
         .points = {0, 0, 10, 0, 20, 10},
         .width = 6,
         .cap = 1,
         .withDistance = 1,
         .batches = {{.vertexCount = 27,
                      .distances = concat({repeat(0, 8), repeat(10, 11), repeat(24.1421f, 8)})}}},
};

// A point yields three vertices, transparent, colour, transparent, with the full colour only on
// the path itself. Both cap styles move the two outer vertices 1 beyond the end and leave the
// middle one: a line starting at (10, 10) gives (9, 11), (10, 10), (9, 9). The limits 1.4143 and
// 1.4142 lie on either side of the square root of 2, the ratio of a right-angle miter, so one
// keeps the miter and the other bevels. Distances split a join into two rows, as do segments too
// short for the join.
const Case kThinCases[] = {
    {.name = "open segment, butt ends",
     .op = Op::Thin,
     .points = {10, 10, 30, 10},
     .batches = {{.vertexCount = 6,
                  .indexCount = 12,
                  .positions = {10, 11, 10, 10, 10, 9, 30, 11, 30, 10, 30, 9},
                  .kinds = "FEFFEF",
                  .indices = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}}}},
    {.name = "open segment, extended ends (round cap)",
     .op = Op::Thin,
     .points = {10, 10, 30, 10},
     .cap = 1,
     .batches = {{.vertexCount = 6, .positions = {9, 11, 10, 10, 9, 9, 31, 11, 30, 10, 31, 9}}}},
    {.name = "open segment, extended ends (square cap)",
     .op = Op::Thin,
     .points = {10, 10, 30, 10},
     .cap = 2,
     .batches = {{.vertexCount = 6, .positions = {9, 11, 10, 10, 9, 9, 31, 11, 30, 10, 31, 9}}}},
    {.name = "corner, miter",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, 30},
     .batches = {{.vertexCount = 9,
                  .indexCount = 24,
                  .positionsAt = 3,
                  .positions = {29, 11, 30, 10, 31, 9},
                  .kinds = "FEF"}}},
    {.name = "corner, bevel",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, 30},
     .join = 2,
     .batches = {{.vertexCount = 10,
                  .indexCount = 27,
                  .positionsAt = 3,
                  .positions = {29, 11, 30, 10, 30, 9, 31, 10},
                  .indicesAt = 12,
                  .indices = {4, 5, 6}}}},
    {.name = "corner, round join acts as bevel",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, 30},
     .join = 1,
     .batches = {{.vertexCount = 10, .indexCount = 27}}},
    {.name = "mirrored corner",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, -10},
     .batches = {{.positionsAt = 3,
                  .positions = {29, 9, 30, 10, 31, 11},
                  .indices = {0, 1, 4, 0, 4, 5, 1, 2, 3, 1, 3, 4}}}},
    {.name = "90 degree corner stays mitred at limit 1.4143",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, 30},
     .miterLimit = 1.4143f,
     .batches = {{.vertexCount = 9}}},
    {.name = "90 degree corner bevels at limit 1.4142",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, 30},
     .miterLimit = 1.4142f,
     .batches = {{.vertexCount = 10}}},
    {.name = "short segments split a miter join",
     .op = Op::Thin,
     .points = {0, 0, 0.5f, 0, 0.25f, 0.43f},
     .batches = {{.vertexCount = 12}}},
    {.name = "short segments split a bevel join",
     .op = Op::Thin,
     .points = {0, 0, 0.5f, 0, 0.25f, 0.43f},
     .join = 2,
     .batches = {{.vertexCount = 11}}},
    {.name = "closed square",
     .op = Op::Thin,
     .points = kSquare20,
     .closed = 1,
     .batches = {{.vertexCount = 12,
                  .indexCount = 48,
                  .indicesAt = -12,
                  .indices = {9, 10, 1, 9, 1, 0, 10, 11, 2, 10, 2, 1}}}},
    {.name = "closed square ignores a round cap",
     .op = Op::Thin,
     .points = kSquare20,
     .closed = 1,
     .cap = 1,
     .batches = {{.vertexCount = 12,
                  .indexCount = 48,
                  .indicesAt = -12,
                  .indices = {9, 10, 1, 9, 1, 0, 10, 11, 2, 10, 2, 1}}}},
    {.name = "closed square ignores a square cap",
     .op = Op::Thin,
     .points = kSquare20,
     .closed = 1,
     .cap = 2,
     .batches = {{.vertexCount = 12, .indexCount = 48}}},
    {.name = "closed square with distance",
     .op = Op::Thin,
     .points = kSquare20,
     .closed = 1,
     .withDistance = 1,
     .batches = {{.vertexCount = 27,
                  .distances =
                      concat({repeat(20, 6), repeat(40, 6), repeat(60, 6), repeat(80, 6), repeat(100, 3)})}}},
    {.name = "open corner with distance splits",
     .op = Op::Thin,
     .points = {10, 10, 30, 10, 30, 30},
     .withDistance = 1,
     .batches = {{.vertexCount = 12, .distances = concat({repeat(0, 3), repeat(20, 6), repeat(40, 3)})}}},
    {.name = "one point with cap 1",
     .op = Op::Thin,
     .points = {5, 5},
     .cap = 1,
     .batches = {{.vertexCount = 6, .positions = {4, 6, 5, 5, 4, 4, 6.001f, 6, 5.001f, 5, 6.001f, 4}}}},
    {.name = "one point with cap 0 draws nothing", .op = Op::Thin, .points = {5, 5}},
    {.name = "join 3 draws nothing", .op = Op::Thin, .points = {0, 0, 10, 0}, .join = 3},
};

// A convex fill is a fan around point 0. Each further sub-fan repeats point 0 and the last point
// of the one before: ten points under a limit of 5 give 0 to 4, then 0 with 4 to 7, then 0 with 7
// to 9. The fringe lies 0.5 inside and outside the outline for either winding. A cut band repeats
// the last sample, so five samples at two vertices each under a limit of 6 become samples 0 to 2
// and 2 to 4.
const Case kFillCases[] = {
    {.name = "two points fill nothing", .op = Op::FillConvex, .points = {0, 0, 1, 1}},
    {.name = "two points fill nothing with a fringe", .op = Op::FillConvexAA, .points = {0, 0, 1, 1}},
    {.name = "triangle",
     .op = Op::FillConvex,
     .points = {0, 0, 4, 0, 0, 4},
     .batches = {{.vertexCount = 3, .indexCount = 3, .positions = {0, 0, 4, 0, 0, 4}, .indices = {0, 1, 2}}}},
    {.name = "ten points under a limit of 5 make three sub-fans",
     .op = Op::FillConvex,
     .points = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0},
     .limit = 5,
     .batches = {{.vertexCount = 5,
                  .indexCount = 9,
                  .positions = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0},
                  .indices = {0, 1, 2, 0, 2, 3, 0, 3, 4}},
                 {.vertexCount = 5,
                  .indexCount = 9,
                  .positions = {0, 0, 4, 0, 5, 0, 6, 0, 7, 0},
                  .indices = {0, 1, 2, 0, 2, 3, 0, 3, 4}},
                 {.vertexCount = 4,
                  .indexCount = 6,
                  .positions = {0, 0, 7, 0, 8, 0, 9, 0},
                  .indices = {0, 1, 2, 0, 2, 3}}}},
    {.name = "square with a fringe",
     .op = Op::FillConvexAA,
     .points = kSquare10,
     .batches = {{.vertexCount = 8,
                  .indexCount = 30,
                  .positions = {0.5f, 0.5f, -0.5f, -0.5f, 9.5f, 0.5f, 10.5f, -0.5f, 9.5f, 9.5f, 10.5f, 10.5f,
                                0.5f, 9.5f, -0.5f, 10.5f},
                  .kinds = "EFEFEFEF",
                  .indices = {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4, 4, 5, 7,
                              4, 7, 6, 6, 7, 1, 6, 1, 0, 0, 2, 4, 0, 4, 6}}}},
    {.name = "clockwise square keeps its inner vertices inside",
     .op = Op::FillConvexAA,
     .points = {0, 0, 0, 10, 10, 10, 10, 0},
     .batches = {{.vertexCount = 8, .positions = {0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 9.5f, -0.5f, 10.5f}}}},
    {.name = "band",
     .op = Op::Band,
     .points = {1, 3, 2, 4},
     .batches = {{.vertexCount = 4,
                  .indexCount = 6,
                  .positions = {10, 3, 10, 1, 15, 4, 15, 2},
                  .kinds = "1212",
                  .indices = {0, 2, 3, 0, 3, 1}}},
     .x0 = 10,
     .dx = 5},
    {.name = "band of one sample draws nothing", .op = Op::Band, .points = {1, 3}},
    {.name = "band with a fringe",
     .op = Op::BandAA,
     .points = {0, 2, 0, 2},
     .batches = {{.vertexCount = 8,
                  .indexCount = 18,
                  .positions = {0, 3, 0, 2, 0, 0, 0, -1, 1, 3, 1, 2, 1, 0, 1, -1},
                  .kinds = "a12ba12b",
                  .indices = {0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3}}}},
    {.name = "band fringe is at least one pixel",
     .op = Op::BandAA,
     .points = {0, 2, 0, 2},
     .fringe = 0.5f,
     .batches = {{.vertexCount = 8, .positions = {0, 3, 0, 2, 0, 0, 0, -1}}}},
    {.name = "band with dx 0",
     .op = Op::BandAA,
     .points = {0, 2, 0, 2, 0, 2},
     .batches = {{.vertexCount = 12, .positions = {0, 3, 0, 2, 0, 0, 0, -1, 0, 3, 0, 2, 0, 0, 0, -1}}},
     .dx = 0},
    {.name = "band of one sample with a fringe draws nothing", .op = Op::BandAA, .points = {1, 3}},
    {.name = "band with a fringe under a limit of 12",
     .op = Op::BandAA,
     .points = {0, 2, 0, 2, 0, 2, 0, 2, 0, 2},
     .limit = 12,
     .batches =
         {{.vertexCount = 12, .indexCount = 36},
          {.vertexCount = 12, .indexCount = 36, .positions = {2, 3, 2, 2, 2, 0, 2, -1}, .kinds = "a12b"}}},
    {.name = "band under a limit of 6",
     .op = Op::Band,
     .points = {0, 2, 0, 2, 0, 2, 0, 2, 0, 2},
     .limit = 6,
     .batches =
         {{.vertexCount = 6, .indexCount = 12},
          {.vertexCount = 6, .indexCount = 12, .positions = {2, 2, 2, 0, 3, 2, 3, 0}, .kinds = "1212"}}},
};

// Holds no state of its own; each row of a table becomes a separate test with a fresh instance.
class StrokeExamples : public ::testing::TestWithParam<Case> {};

// Draws the row, then compares batch by batch in the order in which they were handed over.
TEST_P(StrokeExamples, ReproduceListing) {
    const Case& c = GetParam();
    // A new stroker for each row keeps limits and parameters of one case from reaching the next.
    StrokerHolder holder;
    Collector out;
    run(c, holder, out);
    // Fatal because the loop below indexes both lists with the same i. For a row without batches
    // this is the check that nothing was drawn.
    ASSERT_EQ(out.batches.size(), c.batches.size()) << c.name;
    // Only the exact value 1 asks for distances, and only strokes can deliver them, so a fill is
    // expected to carry none whatever the flag says.
    bool wantDistances = c.withDistance == 1 && (c.op == Op::Plain || c.op == Op::AA || c.op == Op::Thin);
    for (size_t i = 0; i < c.batches.size(); ++i) {
        // Failures inside compare() would name only a line there. The trace adds the case and the
        // batch, and it ends with this iteration.
        SCOPED_TRACE(std::string(c.name) + ", batch " + std::to_string(i));
        compare(c.batches[i], out.batches[i], wantDistances);
    }
}

// GoogleTest accepts only letters, digits and underscores in parameter names, while the case names
// contain spaces, commas and dots. "closed square, miter" in row 0 becomes closed_square__miter_0.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    // std::isalnum is undefined for negative values, which a plain char may hold, hence the cast.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // The row index keeps names unique even if two differ only in replaced characters. Inserting a
    // row therefore renames the tests that follow it in the same table.
    return name + "_" + std::to_string(info.index);
}

// ValuesIn takes the length from the array, so a new row needs no further registration.
INSTANTIATE_TEST_SUITE_P(Plain, StrokeExamples, ::testing::ValuesIn(kPlainCases), caseName);
INSTANTIATE_TEST_SUITE_P(AntiAliased, StrokeExamples, ::testing::ValuesIn(kAACases), caseName);
// Each table needs its own prefix, because all four instantiate the same suite.
INSTANTIATE_TEST_SUITE_P(Thin, StrokeExamples, ::testing::ValuesIn(kThinCases), caseName);
// This table mixes all four fill operations, so here the op of a row, not the prefix, tells what
// is being drawn.
INSTANTIATE_TEST_SUITE_P(Fills, StrokeExamples, ::testing::ValuesIn(kFillCases), caseName);

} // namespace
