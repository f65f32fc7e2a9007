// The LFO shape graph: the shape's level, the samples and step edges against their transcription in Python;
// the shape operations' tables; painting of the play position, dots and marks; scripted point, bend, step
// and menu input with the owner's calls.
#include "qz/audio/widgets/QZLfoGraph.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Goes through strtod, which also accepts forms such as hexadecimal floats and nan. A word that is
// no number at all becomes 0.
float lfoCaseFloat(const std::string& word) {
    return float(std::strtod(word.c_str(), nullptr));
}

// Reads "n" lines of "pt x y curve" into a shape.
LfoShape readLfoShape(std::istream& in, int n) {
    // Fills the first n points and leaves members other than x, y and curve at their defaults. n
    // is taken as given, so the table has to keep within the capacity of the point array.
    LfoShape s;
    for (int i = 0; i < n; ++i) {
        std::string line, tag, x, y, c;
        // Whole lines are consumed, so the stream stands at the start of the next record when the
        // caller goes on reading.
        std::getline(in, line);
        std::istringstream w(line);
        w >> tag >> x >> y >> c;
        s.points[i] = LfoPoint{lfoCaseFloat(x), lfoCaseFloat(y), lfoCaseFloat(c)};
    }
    s.count = n;
    return s;
}

// Builds a shape in the order given, without sorting; callers have to list the points by rising
// phase. Relies on a new LfoShape having a count of 0.
LfoShape lfoShapeOf(std::initializer_list<std::array<float, 2>> points) {
    LfoShape s;
    for (const auto& p : points)
        s.points[s.count++] = LfoPoint{p[0], p[1]};
    return s;
}

// Interprets the case table record by record. A "shape" line sets the graph's shape, and the
// "eval" and "samples" lines after it refer to that shape; a "script" brings its own points and
// leaves the graph alone.
TEST(LfoShapeOracle, LevelsSamplesAndStepEdgesMatchTheTranscription) {
    std::ifstream in(QZ_LFO_GRAPH_CASES);
    ASSERT_TRUE(in) << "the Python cases are missing";
    QZLfoGraph graph;
    // An editable graph works on its own shape; otherwise it would look for a source shape, and
    // none is set here.
    graph.editable = true;
    int evals = 0, sampleSets = 0, scripts = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string kind, a, b;
        int n = 0;
        w >> kind;
        if (kind == "shape") {
            w >> n;
            graph.shape = readLfoShape(in, n);
        } else if (kind == "eval") {
            w >> a >> b;
            // Compared bit by bit, so a difference in the last place fails, and so does -0 against
            // 0.
            const float got = evaluate(graph.shape, lfoCaseFloat(a));
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(lfoCaseFloat(b)))
                << "at " << lfoCaseFloat(a);
            ++evals;
        } else if (kind == "samples") {
            w >> graph.cycles >> graph.direction;
            graph.regenerateSamples();
            ASSERT_TRUE(graph.samplesValid);
            int wrong = 0;
            // Stops at 256 samples or at the end of the line. wrong grows only on a mismatch,
            // because && skips the increment otherwise, and just the first three mismatches of a
            // set are reported.
            for (int i = 0; i < 256 && (w >> a); ++i)
                if (std::bit_cast<uint32_t>(graph.samples[i]) != std::bit_cast<uint32_t>(lfoCaseFloat(a)) &&
                    ++wrong < 4)
                    ADD_FAILURE() << "cycles " << graph.cycles << " direction " << graph.direction
                                  << " sample " << i;
            ++sampleSets;
        } else if (kind == "script") {
            w >> n;
            // Layout of a script: n start points, a line "edges" with a count, that many edge
            // lines, then a line with the number of result points and the points themselves.
            LfoShape s = readLfoShape(in, n);
            std::getline(in, line);
            std::istringstream e(line);
            e >> kind >> n;
            ASSERT_EQ(kind, "edges");
            std::string trace;
            for (int i = 0; i < n; ++i) {
                std::getline(in, line);
                std::istringstream o(line);
                int isStart = 0, same = 0;
                o >> kind >> a >> b >> isStart >> same;
                // The edges are applied one after the other to the same shape, so each starts from
                // what the previous one left; a wrong result may come from an earlier edge.
                setStepEdge(s, lfoCaseFloat(a), lfoCaseFloat(b), isStart != 0, same != 0);
                // Collects the edge lines so that a failure prints the whole script that led to
                // it.
                trace += line + "; ";
            }
            std::getline(in, line);
            std::istringstream r(line);
            r >> kind >> n;
            const LfoShape expected = readLfoShape(in, n);
            SCOPED_TRACE(trace);
            // Stops the test before the loop below compares points that one of the two shapes does
            // not have.
            ASSERT_EQ(s.count, expected.count);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(s.points[i].x, expected.points[i].x) << i;
                EXPECT_EQ(s.points[i].y, expected.points[i].y) << i;
            }
            ++scripts;
        }
    }
    // Exact counts, so records that are lost or no longer recognised make the test fail; they have
    // to be adjusted whenever the table changes.
    EXPECT_EQ(evals, 1061);
    EXPECT_EQ(sampleSets, 12);
    EXPECT_EQ(scripts, 8);
}

TEST(LfoShapeOperations, CurveShapeInsertRemoveAndMark) {
    // Position t in a segment, bend c and the result. The full bends fit t to the power 1/4 and 4:
    // 0.0625 goes up to 0.5 for c = 1, and 0.5 down to 0.0625 for c = -1. A bend as small as 5e-5
    // counts as straight, and the ends 0 and 1 stay put.
    struct ShapeCase {
        float t, c, value;
    };
    const ShapeCase shapes[] = {{0.5f, 0.0f, 0.5f},     {0.5f, 5e-5f, 0.5f}, {0.0625f, 1.0f, 0.5f},
                                {0.5f, -1.0f, 0.0625f}, {1.0f, 0.7f, 1.0f},  {0.0f, -0.3f, 0.0f}};
    for (const ShapeCase& c : shapes)
        EXPECT_FLOAT_EQ(lfoCurveShape(c.t, c.c), c.value) << c.t << " " << c.c;

    struct Case {
        const char* what;
        // Index of the marked point, -1 for none. It has to follow its point when indices shift:
        // inserting at index 2 turns mark 2 into 3.
        int marked;
        int insertAt; // −1: remove instead
        int remove;
        int markedAfter;
        int countAfter;
    };
    // Four points at 0, 0.25, 0.5, 1; inserting at 0.3 lands at index 2.
    const Case cases[] = {
        {"insert before the mark moves it up", 2, 2, -1, 3, 5},
        {"insert after the mark leaves it", 1, 2, -1, 1, 5},
        {"remove the mark clears it", 2, -1, 2, -1, 3},
        {"remove before the mark moves it down", 3, -1, 1, 2, 3},
        {"remove after the mark leaves it", 1, -1, 3, 1, 3},
        {"remove out of range changes nothing", 1, -1, 9, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new shape for each case, so the rows do not depend on one another.
        LfoShape s = lfoShapeOf({{0, 0.1f}, {0.25f, 0.9f}, {0.5f, 0.4f}, {1, 0.6f}});
        s.markedPoint = c.marked;
        if (c.insertAt >= 0)
            EXPECT_EQ(insertPoint(s, 0.3f, 2.0f), c.insertAt);
        else
            removePoint(s, c.remove);
        EXPECT_EQ(s.markedPoint, c.markedAfter);
        EXPECT_EQ(s.count, c.countAfter);
        for (int i = 1; i < s.count; ++i)
            EXPECT_LE(s.points[i - 1].x, s.points[i].x);
    }
    // Phases rise from 0 to 63 / 63 = 1, so each point is appended and its index equals i.
    LfoShape full;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(insertPoint(full, i / 63.0f, 0.5f), i);
    // A full shape answers -1 and stays as it is; callers have to check the result before using it
    // as an index.
    EXPECT_EQ(insertPoint(full, 0.5f, 0.5f), -1) << "64 points: refused";
    EXPECT_EQ(full.count, 64);
    // The only modulated point. Once it is removed no other point has a source, so the flag for
    // the whole shape has to drop too.
    full.points[10].yModSource = 2;
    full.hasModulation = true;
    removePoint(full, 10);
    EXPECT_FALSE(full.hasModulation) << "recomputed over the remaining points";
    LfoShape inserted = lfoShapeOf({{0, 0}, {1, 1}});
    // Phase -3 and level 7 are clamped to 0 and 1. The new point goes in front of the one already
    // at phase 0, so two points may share a phase.
    EXPECT_EQ(insertPoint(inserted, -3.0f, 7.0f), 0);
    EXPECT_EQ(inserted.points[0].x, 0.0f);
    EXPECT_EQ(inserted.points[0].y, 1.0f);
    EXPECT_EQ(inserted.points[0].yModSource, -1);
    // The points now lie at 0, 0 and 1. A segment is named by its left point, so 0.5 belongs to
    // segment 1.
    EXPECT_EQ(segmentAt(inserted, 0.5f), 1);
    EXPECT_EQ(segmentAt(inserted, 1.0f), 1) << "past the last point: the last segment";
    // One point makes no segment, hence -1.
    EXPECT_EQ(segmentAt(lfoShapeOf({{0.5f, 0}}), 0.5f), -1);
    // 0.3 * 4 = 1.2 rounds to 1, which is 0.25; 0.375 * 4 = 1.5 rounds to 2, which is 0.5. A grid
    // of 0 returns the phase untouched.
    EXPECT_EQ(snapToGrid(0.3f, 4), 0.25f);
    EXPECT_EQ(snapToGrid(0.375f, 4), 0.5f) << "halves away from zero";
    EXPECT_EQ(snapToGrid(0.3f, 0), 0.3f);
    EXPECT_EQ(QZLfoGraph::shapeItemId(3), jx::hashId("lfo-radio-3"));
    // An index out of range falls back to the id of the first entry.
    EXPECT_EQ(QZLfoGraph::shapeItemId(9), jx::hashId("lfo-radio-0"));
}

TEST(LfoShapeOperations, FalloffWeightsAndLimits) {
    LfoShape s = lfoShapeOf({{0, 0.5f}, {0.25f, 0.9f}, {0.5f, 0.5f}, {1, 0.2f}});
    // The weight depends on the distance in phase, not on the number of points between: (1 +
    // cos(pi * d)) / 2. Points 1 and 2 are 0.25 apart, giving 0.8535534; 0.5 apart gives 0.5 and 1
    // apart gives 0. An index outside the shape on either side has weight 0.
    struct WeightCase {
        int a, b;
        float w;
    };
    const WeightCase weights[] = {{1, 1, 1.0f}, {1, 2, 0.8535534f}, {0, 2, 0.5f},
                                  {0, 3, 0.0f}, {1, 7, 0.0f},       {-1, 1, 0.0f}};
    for (const WeightCase& c : weights)
        EXPECT_NEAR(falloffWeight(s, c.a, c.b), c.w, 1e-6f) << c.a << "→" << c.b;
    // used is the anchor's real movement after limiting. The whole move is shortened by the
    // tightest point instead of clamping each one, so the falloff keeps its form.
    struct MoveCase {
        const char* what;
        int anchor;
        float dy, used;
    };
    const MoveCase moves[] = {
        {"limited by the anchor's own headroom", 1, 0.5f, 0.1f},        // 0.9 + 0.1 reaches the top
        {"downward, limited by a weighted neighbour", 2, -0.9f, -0.4f}, // 0.2 + 0.5 · dy reaches 0
        {"an anchor out of range moves nothing", 9, 0.3f, 0.0f},
    };
    for (const MoveCase& c : moves) {
        SCOPED_TRACE(c.what);
        // Works on a copy; s stays the reference for the levels and weights before the move.
        LfoShape m = s;
        const float used = moveWithFalloff(m, c.anchor, c.dy);
        if (c.anchor >= m.count) {
            EXPECT_EQ(used, 0.0f);
            for (int i = 0; i < m.count; ++i)
                EXPECT_EQ(m.points[i].y, s.points[i].y);
            continue;
        }
        for (int i = 0; i < m.count; ++i) {
            EXPECT_GE(m.points[i].y, 0.0f);
            EXPECT_LE(m.points[i].y, 1.0f);
            // Every point has to have moved by its weight times the same used distance, which
            // fails if a single point is clamped by itself.
            EXPECT_NEAR(m.points[i].y, s.points[i].y + falloffWeight(s, c.anchor, i) * used, 1e-6f) << i;
        }
        EXPECT_NEAR(used, c.used, 1e-6f);
    }
    LfoShape m = s;
    uint8_t sel[256] = {};
    sel[0] = sel[3] = 1;
    // Point 3 has only 0.2 to fall, so both selected points go down by 0.2 and not 0.5: point 0
    // from 0.5 to 0.3.
    moveSelected(m, sel, -0.5f);
    EXPECT_FLOAT_EQ(m.points[3].y, 0.0f) << "the lowest selected point sets the limit";
    EXPECT_FLOAT_EQ(m.points[0].y, 0.3f);
    EXPECT_FLOAT_EQ(m.points[1].y, 0.9f) << "unselected points stay";
    // Upwards point 0 is the limit: from 0.3 it can rise 0.7, and point 3 rises the same 0.7 from
    // 0.
    moveSelected(m, sel, 5.0f);
    EXPECT_FLOAT_EQ(m.points[0].y, 1.0f);
    EXPECT_FLOAT_EQ(m.points[3].y, 0.7f);
}

// ---- Painting.

class LfoGraphPaint : public PaintedTreeFixture {
protected:
    // 330 × 170 without padding: R is 5, 5, 320 × 160.
    QZLfoGraph* placeGraph() {
        replaceSheets("");
        makeRoot({0, 0, 400, 300});
        auto* g = new QZLfoGraph;
        // The graph is put into the tree and given its size before restyle(); the painting tests
        // then read it back as printed draw calls.
        root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        g->setRect({0, 0, 330, 170});
        restyle();
        g->editable = true;
        g->shape = lfoShapeOf({{0, 0}, {0.5f, 1}, {1, 0}});
        return g;
    }
    // Issues the draw calls a circle should produce and returns their printed form, so a test can
    // look it up in the painted text without spelling out the format.
    std::string circleAt(float x, float y, float r, uint32_t color) {
        list.beginPath();
        list.circle(x, y, r);
        list.fill(color, 4);
        return printed();
    }
};

TEST_F(LfoGraphPaint, PlayPositionDotsAndMarks) {
    QZLfoGraph* g = placeGraph();
    g->cycles = 2;
    // The phase wraps over the two cycles: 2.25 becomes 0.25, and 0.25 / 2 is an eighth of the
    // width, x = 5 + 40 = 45. The shape's level there is 0.5, at y = 165 - 80 = 85.
    g->playPhase = 2.25f;
    const std::string got = painted(g);
    // The play line at an eighth of the width, its dot on the level at phase 0.25 (0.5).
    list.fillRect(5.0f + 0.125f * 320.0f, 5.0f, 1.0f, 160.0f, 0x3fffffffu);
    const std::string line = printed();
    EXPECT_NE(got.find(line), std::string::npos);
    EXPECT_NE(got.find(circleAt(45.0f, 85.0f, 2.4f, 0xffffffffu)), std::string::npos);
    // Dots use the whole width for one cycle whatever the cycle count.
    EXPECT_NE(got.find(circleAt(165.0f, 5.0f, 3.2f, 0xffffffffu)), std::string::npos);
    // The three points spread over the full 320 px although two cycles are drawn: phase 0.5 is at
    // x = 165 and phase 1 at x = 325.
    EXPECT_NE(got.find(circleAt(325.0f, 165.0f, 3.2f, 0xffffffffu)), std::string::npos);

    // The mark, unlike the dots, follows the cycles: phase 0.5 of the first of two cycles is at 5
    // + 0.25 * 320 = 85. The first cycle ends at 5 + 160 = 165, so the region is 80 px wide.
    g->shape.markedPoint = 1;
    g->playPhase = -1.0f;
    const std::string marked = painted(g);
    list.fillRect(5.0f + 0.25f * 320.0f, 5.0f, 5.0f + 160.0f - 85.0f, 160.0f, 0x14ffffffu);
    list.fillRect(85.0f, 5.0f, 1.6f, 160.0f, 0xffffffffu);
    // Searches for both rectangles as one text, so they have to be painted directly after each
    // other, region first and line second.
    EXPECT_NE(marked.find(printed()), std::string::npos)
        << "the marked region up to the end of the first cycle";

    g->editable = false;
    // The fields are written directly, so the samples taken from the graph's own shape have to be
    // marked stale by hand.
    g->samplesValid = false;
    EXPECT_EQ(painted(g), "") << "nothing shown without a source shape";
    // A single point is already enough for the graph to paint something.
    LfoShape source = lfoShapeOf({{0, 0.5f}});
    g->sourceShape = &source;
    EXPECT_NE(painted(g), "");
}

TEST_F(LfoGraphPaint, BadValuesDoNotCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QZLfoGraph* g = placeGraph();
    // NaN in position, level and bend together with modulation: the samples, the dots and the
    // falloff around this point all have to cope with it.
    g->shape.points[1] = LfoPoint{nan, nan, nan, 3, 4, nan, nan};
    g->shape.hasModulation = true;
    g->playPhase = std::numeric_limits<float>::infinity();
    g->cycles = -5;
    g->direction = 7;
    // The grid asks for 2^30 divisions, and painting still has to come back instead of drawing a
    // line for each.
    g->gridX = 1 << 30;
    g->gridY = -3;
    g->falloffAnchor = 1;
    // More than the 64 points a shape can hold, so the count cannot be used as a bound for reading
    // points.
    g->selectedCount = 300;
    EXPECT_NE(painted(g), "");
    // The 5 px margin on each side leaves only 2 × 2 px, and the graph then paints nothing at all.
    g->setRect({0, 0, 12, 12});
    EXPECT_EQ(painted(g), "");
}

// ---- Input.

class LfoGraphInput : public ControlsFixture {
public:
    // At 0, 0, 330 × 170: R 5, 5, 320 × 160; phase x is at 5 + 320x, level y at 165 − 160y.
    QZLfoGraph* placeGraph(LfoShape s) {
        // With no widget events recorded, the trace holds just the owner callback's entries,
        // "changed" and the point count, and whatever notes a script adds.
        panel->recorded.clear();
        auto* g = place(new QZLfoGraph, "lfo", {0, 0, 330, 170});
        g->editable = true;
        g->shape = s;
        g->onShapeChanged = [this](const LfoShape* shape) { log("changed" + std::to_string(shape->count)); };
        return g;
    }
    // Sends the press with click count 2 without a first single click, so the trace shows the
    // double click's effect alone.
    Step dblClick(int32_t x, int32_t y, uint32_t modifiers = 0) {
        return [=, this] {
            root->dispatchPointerAt({x, y}, 1, 2, modifiers, false);
            root->invokePointerUp({x, y}, 1, 0, false);
        };
    }
    // Inverse of the graph's mapping, rounded to whole pixels; the scripts use it to aim at points
    // by phase and level. Phase 0.5 gives x = 165.
    static int32_t sx(float x) { return int32_t(std::lround(5 + 320 * x)); }
    // Level 1 is at the top: y = 165 - 160 = 5.
    static int32_t sy(float y) { return int32_t(std::lround(165 - 160 * y)); }
};

TEST_F(LfoGraphInput, PointEditing) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas capture nothing and get the fixture as an
        // argument, which supplies their steps.
        std::vector<ControlsFixture::Step> (*steps)(LfoGraphInput&);
        const char* calls;
        const char* points; // x:y of every point after the script
        int marked;
    };
    // The end points cannot be removed, so a double click on them adds a second point at the same
    // place, while on an interior point it deletes. Modifier 4 is alt: (0.3, 0.2) snaps to (0.25,
    // 0.25).
    const Case cases[] = {
        {"double click on the first point inserts",
         [](LfoGraphInput& t) { return std::vector<Step>{t.dblClick(sx(0), sy(0.5f))}; }, "changed4",
         "0:0.5 0:0.5 0.5:1 1:0", -1},
        {"double click on the last point inserts",
         [](LfoGraphInput& t) { return std::vector<Step>{t.dblClick(sx(1), sy(0))}; }, "changed4",
         "0:0.5 0.5:1 1:0 1:0", -1},
        {"double click on an interior point removes it",
         [](LfoGraphInput& t) { return std::vector<Step>{t.dblClick(sx(0.5f), sy(1))}; }, "changed2",
         "0:0.5 1:0", -1},
        {"double click with alt snaps to the grid",
         [](LfoGraphInput& t) { return std::vector<Step>{t.dblClick(sx(0.3f), sy(0.2f), 4)}; }, "changed4",
         "0:0.5 0.25:0.25 0.5:1 1:0", -1},
        {"ctrl+shift marks, and again clears",
         [](LfoGraphInput& t) {
             // Marking is a toggle: after the second press the mark is -1 again. Both presses tell
             // the owner, and the number of points stays 3. The note puts the bar between the two
             // halves of the trace.
             return std::vector<Step>{
                 t.down(sx(0.5f), sy(1), 3), t.up(sx(0.5f), sy(1)), t.note("|"), t.wait(1.0),
                 t.down(sx(0.5f), sy(1), 3), t.up(sx(0.5f), sy(1))};
         },
         "changed3 | changed3", "0:0.5 0.5:1 1:0", -1},
        {"dragging an interior point",
         [](LfoGraphInput& t) {
             return std::vector<Step>{t.down(sx(0.5f), sy(1)), t.move(sx(0.75f), sy(0.25f)),
                                      t.up(sx(0.75f), sy(0.25f))};
         },
         "changed3 changed3", "0:0.5 0.75:0.25 1:0", -1},
        {"the first point keeps its phase",
         [](LfoGraphInput& t) {
             // The pointer goes to phase 0.4, but the first point stays at 0 and takes over only
             // the level, from 0.5 to 0.75.
             return std::vector<Step>{t.down(sx(0), sy(0.5f)), t.move(sx(0.4f), sy(0.75f)),
                                      t.up(sx(0.4f), sy(0.75f))};
         },
         "changed3 changed3", "0:0.75 0.5:1 1:0", -1},
        {"an interior point stays between its neighbours",
         [](LfoGraphInput& t) {
             // Pulled 20 px past the right end, the point stops 0.001 short of its neighbour at 1,
             // so a drag cannot reorder the points.
             return std::vector<Step>{t.down(sx(0.5f), sy(1)), t.move(sx(1) + 20, sy(1)), t.up(sx(1), sy(1))};
         },
         "changed3 changed3", "0:0.5 0.999:1 1:0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZLfoGraph* g = placeGraph(lfoShapeOf({{0, 0.5f}, {0.5f, 1}, {1, 0}}));
        EXPECT_EQ(runScript(c.steps(*this)), c.calls);
        std::string points;
        // Writes the points as text, so position, level, order and count are compared in one go
        // and a failure shows the whole shape.
        for (int i = 0; i < g->shape.count; ++i) {
            char text[40];
            std::snprintf(text, sizeof(text), "%s%g:%g", i ? " " : "", double(g->shape.points[i].x),
                          double(g->shape.points[i].y));
            points += text;
        }
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(g->shape.markedPoint, c.marked);
        resetPanel();
    }
}

TEST_F(LfoGraphInput, BendsAndAltBendsMirrored) {
    // Rising, falling, rising: a drag 40 pixels up on the first segment near its middle.
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt ? "alt" : "plain");
        QZLfoGraph* g = placeGraph(lfoShapeOf({{0, 0}, {0.4f, 1}, {0.6f, 0.2f}, {1, 0.8f}}));
        // The middle of the straight first segment, which runs from (0, 0) to (0.4, 1), and far
        // from both of its points, so the press takes the segment and not a point.
        const int32_t x = sx(0.2f), y = sy(0.5f);
        // The press is sent without alt; only the move carries it, so the modifier is read while
        // dragging.
        EXPECT_EQ(runScript({down(x, y), move(x, y - 40, alt ? 4 : 0), up(x, y - 40)}), "changed4 changed4");
        // Twice the drag's share of the 160 px height: 2 * 40 / 160 = 0.5.
        const float value = 2.0f * 40.0f / 160.0f; // s = +1 for the rising segment
        EXPECT_FLOAT_EQ(g->shape.points[0].curve, value);
        // With alt the other segments bend too, each with the sign of its own direction, so
        // falling segments get -0.5 and rising ones +0.5. Without alt they keep 0.
        EXPECT_FLOAT_EQ(g->shape.points[1].curve, alt ? -value : 0.0f) << "the falling segment mirrored";
        EXPECT_FLOAT_EQ(g->shape.points[2].curve, alt ? value : 0.0f);
        resetPanel();
    }
}

TEST_F(LfoGraphInput, FlatStepsAcrossNeighbouringCellsJumpAtTheEdge) {
    // Starts without points, so each count in the trace comes from the steps drawn: 2 points for
    // the first cell, 4 after the second.
    QZLfoGraph* g = placeGraph(LfoShape{});
    // Step mode 1 draws flat steps. The cells are 0.125 wide, so 0.06 lies in cell 0 and 0.19 in
    // cell 1.
    g->stepMode = 1;
    // Cell 0 at level 0.75, then cell 1 at level 0.25, in one stroke.
    EXPECT_EQ(runScript({down(sx(0.06f), sy(0.75f)), move(sx(0.19f), sy(0.25f)), up(sx(0.19f), sy(0.25f))}),
              "changed2 changed4 changed4");
    ASSERT_EQ(g->shape.count, 4);
    EXPECT_FLOAT_EQ(g->shape.points[1].x, 0.125f);
    EXPECT_FLOAT_EQ(g->shape.points[2].x, 0.125f);
    EXPECT_FLOAT_EQ(g->shape.points[1].y, 0.75f);
    EXPECT_FLOAT_EQ(g->shape.points[2].y, 0.25f) << "two points at the shared edge: a vertical jump";
    // The stroke's memory of its last cell is cleared at the release, so a later stroke is not
    // joined to this one.
    EXPECT_EQ(g->lastStepCell, -1);
    resetPanel();
    // The point at 0.1 lies inside cell 0 and is dropped, the one at 0.2 lies outside and stays.
    // With a new point at the edge 0.125 the count is 4 again.
    QZLfoGraph* ramps = placeGraph(lfoShapeOf({{0, 0.5f}, {0.1f, 0.9f}, {0.2f, 0.1f}, {1, 0.5f}}));
    ramps->stepMode = 2;
    run({down(sx(0.06f), sy(0.9f)), up(sx(0.06f), sy(0.9f))});
    EXPECT_EQ(ramps->shape.count, 4) << "the point inside the cell goes; the edges rise 0 → 1";
    EXPECT_FLOAT_EQ(ramps->shape.points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(ramps->shape.points[1].x, 0.125f);
    EXPECT_FLOAT_EQ(ramps->shape.points[1].y, 1.0f);
}

TEST_F(LfoGraphInput, RubberBandSelectsAndGroupMoves) {
    QZLfoGraph* g = placeGraph(lfoShapeOf({{0, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.6f}, {1, 0.5f}}));
    // From the empty top-left corner to below the third point.
    run({down(sx(0.1f), 8), move(sx(0.6f), sy(0.4f))});
    // The button is still down, so the band can be seen at work: the selection is already filled
    // during the drag and does not wait for the release.
    EXPECT_TRUE(g->selecting);
    // The band spans phases 0.1 to 0.6 and reaches down to level 0.4, which takes in points 1 and
    // 2 but neither end point.
    EXPECT_EQ(g->selectedCount, 2);
    EXPECT_TRUE(g->selected[1] && g->selected[2]);
    run({up(sx(0.6f), sy(0.4f)), wait(1.0)});
    EXPECT_FALSE(g->selecting);
    take();
    // Takes hold of point 1, which belongs to the selection, and lifts it by 0.2; point 2 rises
    // with it from 0.6 to 0.8.
    run({down(sx(0.25f), sy(0.5f)), move(sx(0.25f), sy(0.7f)), up(sx(0.25f), sy(0.7f))});
    EXPECT_NEAR(g->shape.points[1].y, 0.7f, 1e-6f);
    EXPECT_NEAR(g->shape.points[2].y, 0.8f, 1e-6f) << "the other selected point moves along";
    EXPECT_NEAR(g->shape.points[3].y, 0.5f, 1e-6f);
}

// Calls onEvent directly with hand-made events, so no popup opens by real input. It first checks
// how the menu's entries are built, then how clicks coming back from it reach the owner.
TEST_F(LfoGraphInput, MenuClicksAndNotEditable) {
    QZLfoGraph* g = placeGraph(lfoShapeOf({{0, 0}, {1, 1}}));
    // The last name is null on purpose; the entry still counts as one of the three.
    static const char* const names[] = {"Sine", "Saw", nullptr};
    g->shapeNames = names;
    g->shapeNameCount = 3;
    int chosen = -1, entry = -1, point = -1;
    g->onShapeChosen = [&chosen](int32_t i) { chosen = i; };
    g->currentShape = [] { return 1; };
    // Fills two entries but claims more than it was allowed. The graph has to cut the count to 16,
    // or it would read past its own array.
    g->pointMenuEntries = [](int32_t, jx::ImmutableString* out, int32_t max) {
        out[0] = jx::ImmutableString("Unlink");
        out[1] = jx::ImmutableString("Reset");
        return max + 5; // clamped to the 16 it may fill
    };
    g->onPointMenu = [&](int32_t p, int32_t e) { point = p, entry = e; };
    settle();
    WidgetEvent menu(EventType::ContextMenu);
    menu.target = g;
    menu.x = sx(0.9f);
    menu.y = 100;
    EXPECT_TRUE(g->onEvent(menu));
    // With nothing near the pointer the menu takes the point closest in phase: from 0.9 that is
    // point 1 at phase 1, not point 0.
    EXPECT_EQ(g->menuPoint, 1) << "no point near: the nearest by phase";
    EXPECT_EQ(g->pointMenuCount, 16);
    MenuItemSource& items = g->menuSource;
    EXPECT_EQ(items.childCount(items.rootIndex()), 3 + 16);
    // currentShape returns 1, so the entry at index 1 is the one that carries the check mark.
    EXPECT_NE(items.itemFlags(items.child(1, items.rootIndex())) & ItemFlags::kChecked, 0u);
    EXPECT_EQ(items.itemFlags(items.child(0, items.rootIndex())) & ItemFlags::kChecked, 0u);
    g->pointMenuEntries = nullptr;
    EXPECT_TRUE(g->onEvent(menu));
    EXPECT_EQ(items.childCount(items.rootIndex()), 3) << "the previous point entries are removed";
    g->pointMenuEntries = [](int32_t, jx::ImmutableString* out, int32_t) {
        out[0] = jx::ImmutableString("Unlink");
        return 1;
    };
    // Opened once more so that the clicks below meet a menu with exactly one point entry.
    EXPECT_TRUE(g->onEvent(menu));

    QZWidget menuWindow;
    // Plays the popup window: the clicks arrive with this widget as target and the chosen entry in
    // the event's id.
    menuWindow.setId(jx::hashId("popupmenu"));
    struct Case {
        QZID id;
        bool consumed;
        // What the callbacks have stored so far. The variables are not reset between rows, so a
        // row that triggers nothing repeats the values of the row before.
        int chosen, point, entry;
    };
    const Case cases[] = {
        {QZLfoGraph::shapeItemId(2), true, 2, -1, -1},
        {QZLfoGraph::kPointEntryId + 0, true, 2, 1, 0},
        {QZLfoGraph::kPointEntryId + 1, false, 2, 1, 0}, // only one entry now
        {jx::hashId("lfo-toggle"), false, 2, 1, 0},      // no toggle callback
    };
    for (const Case& c : cases) {
        WidgetEvent click(EventType::Click);
        click.target = &menuWindow;
        click.id = c.id;
        // An id beyond the current entries is not consumed and calls nobody, even though an
        // earlier menu had 16 of them.
        EXPECT_EQ(g->onEvent(click), c.consumed) << c.id;
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(entry, c.entry);
    }
    g->editable = false;
    g->shapeNameCount = 0;
    // The graph then lets the pointer through. Shape names alone make it hittable again, since its
    // menu still works when the points cannot be edited.
    EXPECT_EQ(g->hitTest({10, 10}, false), HitCode::Miss) << "neither editable nor with presets";
    g->shapeNameCount = 3;
    EXPECT_EQ(g->hitTest({10, 10}, false), HitCode::WidgetOnly);
}

} // namespace
} // namespace qz::testing
