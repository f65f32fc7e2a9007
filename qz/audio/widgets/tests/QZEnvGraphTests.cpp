// The envelope graph: curve shape, exponent, points and path against their transcription in Python; the
// grid step; what the paint draws for overlays, markers, zoom and the lock; scripted node, curve and zoom
// drags with the callbacks' calls; and the context menu.
#include "qz/audio/widgets/QZEnvGraph.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/models/MenuItem.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

// Parses as double, then rounds to float. Table inputs and expected values both take this way, so
// they round alike.
float envCaseFloat(const std::string& word) {
    return float(std::strtod(word.c_str(), nullptr));
}

// Counts the printed commands of one name. The name must fill the line or be followed by a space,
// so "Fill" does not count the grid's "FillRect 0 28 ..." lines.
int envCommandCount(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + " ", 0) == 0 || line == name) ++n;
    return n;
}

class EnvGraphPaint : public PaintedTreeFixture {
protected:
    // A 300 × 150 graph without padding: G is 6, 6, 288 × 128 at 96 DPI.
    QZEnvGraph* placeGraph(float scale = 1.0f) {
        // Sheets are emptied first so that no CSS changes the metrics, and the restyle comes last,
        // once the rectangle and scale are set. Each call builds a new root and graph, so fields
        // set by one case do not reach the next.
        replaceSheets("");
        makeRoot({0, 0, 400, 300});
        auto* g = new QZEnvGraph;
        root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        g->setRect({0, 0, 300, 150});
        if (scale != 1.0f) root->setScaleFactor(scale, true);
        restyle();
        return g;
    }
};

TEST_F(EnvGraphPaint, CurvesPointsAndPathsMatchTheTranscription) {
    std::ifstream in(QZ_ENV_GRAPH_CASES);
    ASSERT_TRUE(in) << "the Python cases are missing";
    QZEnvGraph* g = placeGraph();
    ASSERT_EQ(g->graphRect(), (jx::RectT<int32_t>{6, 6, 288, 128}));
    int shapes = 0, exponents = 0, envelopes = 0;
    // A "shape" or "exponent" case is one line. An "envelope" case goes on with a "points" line
    // and then path commands up to "end"; its branch must read all of them, or the next pass would
    // take a leftover line for a new case.
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string kind, a, b, c;
        w >> kind;
        if (kind == "shape") {
            w >> a >> b >> c;
            const float got = curveShape(envCaseFloat(a), envCaseFloat(b));
            // Comparing bits is stricter than comparing floats: 0 and -0 differ here, and a NaN
            // matches only the same NaN.
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(envCaseFloat(c)))
                << "curveShape(" << envCaseFloat(a) << ", " << envCaseFloat(b) << ") = " << got << " for "
                << envCaseFloat(c);
            ++shapes;
            continue;
        }
        if (kind == "exponent") {
            w >> a >> b;
            EXPECT_EQ(std::bit_cast<uint32_t>(curveExponent(envCaseFloat(a))),
                      std::bit_cast<uint32_t>(envCaseFloat(b)))
                << "curveExponent(" << envCaseFloat(a) << ")";
            ++exponents;
            continue;
        }
        ASSERT_EQ(kind, "envelope");
        float v[11];
        int fit = 0;
        std::string s;
        // The first ten words are times, levels and curvatures in the order assigned below. The
        // fit flag stands between them and the zoom, which is why v[10] is read on its own.
        for (int i = 0; i < 10; ++i)
            w >> s, v[i] = envCaseFloat(s);
        w >> fit >> s;
        v[10] = envCaseFloat(s);
        SCOPED_TRACE(line);
        g->attackMs = v[0], g->holdMs = v[1], g->decayMs = v[2], g->sustainLevel = v[3], g->releaseMs = v[4];
        g->startLevel = v[5], g->endLevel = v[6];
        g->attackCurve = v[7], g->decayCurve = v[8], g->releaseCurve = v[9];
        g->fitToWidth = fit != 0;
        g->zoom = v[10];
        // The points follow from the fields just set and the graph's rectangle, so this call has
        // to come after the assignments. One graph serves all envelopes, and each overwrites every
        // field listed above.
        const EnvelopePoints pts = g->mainPoints();
        std::getline(in, line);
        std::istringstream pw(line);
        pw >> kind;
        ASSERT_EQ(kind, "points");
        // Six x, y pairs and then the scale, compared exactly and without a tolerance.
        for (int i = 0; i < 6; ++i) {
            pw >> a >> b;
            EXPECT_EQ(pts.p[i].x, envCaseFloat(a)) << "p" << i;
            EXPECT_EQ(pts.p[i].y, envCaseFloat(b)) << "p" << i;
        }
        pw >> a;
        EXPECT_EQ(pts.scale, envCaseFloat(a));
        // The graph's path and the table's path go through the same list and the same printer, so
        // the test needs no knowledge of the text format. printed() also empties the list, which
        // keeps the first path out of the second text.
        list.beginPath();
        addEnvelopePath(list, pts, curveExponent(g->attackCurve), curveExponent(g->decayCurve),
                        curveExponent(g->releaseCurve));
        const std::string got = printed();
        list.beginPath();
        // Any command other than "move" is taken as a line.
        for (std::string op; std::getline(in, op) && op != "end";) {
            std::istringstream o(op);
            o >> kind >> a >> b;
            if (kind == "move")
                list.moveTo(envCaseFloat(a), envCaseFloat(b));
            else
                list.lineTo(envCaseFloat(a), envCaseFloat(b));
        }
        EXPECT_EQ(got, printed());
        ++envelopes;
    }
    // The counts guard against a table that is empty or lacks one of the kinds, which would
    // otherwise pass.
    EXPECT_GT(shapes, 400);
    EXPECT_EQ(exponents, 12);
    EXPECT_EQ(envelopes, 5);
}

TEST(EnvGraphGrid, StepsInMillisecondsAndBeats) {
    struct Case {
        double spanMs;
        bool beats;
        float bpm;
        double step;
    };
    // The aim is a fifth of the span. In milliseconds it is split into a power of ten and a factor
    // that goes to 1, 2, 5 or 10: 16 is 1.6 * 10 and becomes 20. In beats it becomes a note length
    // no shorter than 1/16: at a tempo of 1, 49 ms is 0.0008 beats, yet the step is 60000 / 16 =
    // 3750 ms, longer than the whole 245 ms span.
    const Case cases[] = {
        {1000.0, false, 120.0f, 200.0}, // a fifth is 200: 2 × 100
        {245.0, false, 120.0f, 50.0},   // 49 → 5 × 10
        {7.4, false, 120.0f, 1.0},      // 1.48 → 1
        {80.0, false, 120.0f, 20.0},    // 16 → 2 × 10 (1.6 < 3.5)
        {40.0, false, 120.0f, 10.0},    // 8 → 10
        {0.001, false, 120.0f, 0.001},  // all times 0: the smallest step
        {2000.0, true, 120.0f, 500.0},  // 0.8 beats → 1 beat of 500 ms
        {245.0, true, 120.0f, 62.5},    // 0.098 beats → 1/8 beat
        {245.0, true, 1.0f, 3750.0},    // a tempo of 1: 60000 ms per beat, 1/16 beat
        {245.0, true, 0.5f, 3750.0},    // below 1 counts as 1
        {245.0, true, -40.0f, 3750.0},  {1e9, true, 120.0f, 16000.0}, // beyond 16 beats: 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.spanMs << (c.beats ? " beats at " : " ms at ") << c.bpm);
        EXPECT_DOUBLE_EQ(QZEnvGraph::timeGridStep(c.spanMs, c.beats, c.bpm), c.step);
    }
}

TEST_F(EnvGraphPaint, OverlaysMarkersZoomAndLock) {
    struct Case {
        const char* what;
        // Counts beyond what the graph holds are limited when painting: 7 overlays draw as 3, and
        // -2 as none.
        int32_t ghostCount;
        int32_t markerCount;
        bool fitToWidth;
        float zoom;
        // Plain is 1 + 3 + 1 = 5 strokes. Unlocking adds the open body's outline and two chevrons,
        // 8 in all, and takes the closed body away from the fills, which drop from 5 to 4. Any new
        // decoration in the paint changes these totals.
        int strokes; // beyond the grid (fills only)
        int fills;   // circles and shapes, not the grid's rectangles
    };
    // Strokes: the envelope, three handles, the shackle (+ the open body, + two chevrons); fills: the shape,
    // three dots, the closed body; two per marker.
    const Case cases[] = {
        {"plain", 0, 0, true, 1.0f, 5, 5},
        {"three overlays", 3, 0, true, 1.0f, 8, 5},
        {"more overlays than exist", 7, 0, true, 1.0f, 8, 5},
        {"negative counts draw nothing extra", -2, -1, true, 1.0f, 5, 5},
        {"two markers", 0, 2, true, 1.0f, 5, 9},
        {"unlocked: open body and chevrons", 0, 0, false, 4.0f, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZEnvGraph* g = placeGraph();
        g->ghostCount = c.ghostCount;
        g->markerCount = c.markerCount;
        g->fitToWidth = c.fitToWidth;
        g->zoom = c.zoom;
        const std::string got = painted(g);
        EXPECT_EQ(envCommandCount(got, "Stroke"), c.strokes) << got;
        EXPECT_EQ(envCommandCount(got, "Fill"), c.fills);
        // The clip keeps the curve off the lock and the labels: G's width over the padding height.
        list.pushRoundedClip(6, 0, 288, 150, 0, 0, 0, 0);
        // The expected clip is printed through the same list and looked up in the painted text, so
        // its wording is not repeated here.
        EXPECT_NE(got.find(printed()), std::string::npos);
    }
}

TEST_F(EnvGraphPaint, ZoomFourShowsAQuarterOfTheTime) {
    QZEnvGraph* g = placeGraph();
    const jx::RectT<int32_t> r = g->graphRect();
    const float fitted = g->mainScale(r);
    // 245 ms is the sum of the default times, and fitting spreads it over G's width of 288.
    EXPECT_FLOAT_EQ(fitted, 288.0f / 245.0f);
    g->fitToWidth = false;
    g->zoom = 4.0f;
    EXPECT_FLOAT_EQ(g->mainScale(r), 4.0f * fitted);
    // At four times the scale the last point lies near 6 + 4 * 288 = 1158, while G ends at 294.
    EXPECT_GT(g->mainPoints().p[5].x, float(r.x + r.w)) << "the release runs off the right edge";
    g->zoom = 0.0f;
    EXPECT_TRUE(std::isfinite(g->mainScale(r))) << "the zoom's floor";
    g->fitToWidth = true;
    // A sum of 0 would make the scale infinite, and 0 ms times infinity is NaN. With 0.001 ms
    // standing in, the scale is 288000, each time still maps to 0 px, and all points share G's
    // left edge.
    g->attackMs = g->holdMs = g->decayMs = g->releaseMs = 0.0f;
    EXPECT_FLOAT_EQ(g->mainScale(r), 288.0f / 0.001f) << "all times 0: the width stands for 0.001 ms";
    const EnvelopePoints pts = g->mainPoints();
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(pts.p[i].x, 6.0f) << "p" << i;
}

TEST_F(EnvGraphPaint, Stage2MarkersSitOnTheSustainPoint) {
    QZEnvGraph* g = placeGraph();
    g->markerCount = 3;
    // The three markers differ only in their second value, which must have no effect in stage 2:
    // all of them belong on p[3].
    g->markers[0] = {2, 0.0f, 0.8f};
    g->markers[1] = {2, 1.0f, 0.8f};
    g->markers[2] = {2, 0.37f, 0.8f};
    const EnvelopePoints pts = g->mainPoints();
    const std::string got = painted(g);
    list.beginPath();
    list.circle(pts.p[3].x, pts.p[3].y, 5.2f);
    // A quarter of 0xff is 63.75, cut to 0x3f. This wide disc comes before the smaller opaque one
    // so that the dot stays visible on top.
    list.fill(0x3fffffffu, 4); // the marker colour with a quarter of its alpha
    list.beginPath();
    list.circle(pts.p[3].x, pts.p[3].y, 2.6f);
    list.fill(0xffffffffu, 4);
    const std::string one = printed();
    // Three identical copies in a row prove that the markers share one place and are painted one
    // after the other.
    std::string three = one + one + one;
    EXPECT_NE(got.find(three), std::string::npos);
}

TEST_F(EnvGraphPaint, BadValuesAndSmallRectsDoNotCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, -1e30f, 1e30f};
    for (float v : values) {
        SCOPED_TRACE(v);
        QZEnvGraph* g = placeGraph();
        g->attackMs = g->decayMs = g->releaseMs = v;
        g->sustainLevel = g->startLevel = g->endLevel = v;
        g->tempoBpm = v;
        // True for NaN alone, so the beat grid meets the NaN tempo while the other values run on
        // the millisecond grid.
        g->tempoGrid = v != v;
        g->zoom = v;
        g->fitToWidth = false;
        g->markerCount = 1;
        // Stages 5 and -3 lie outside the valid ones on either side. NaN > 0 is false, so NaN
        // takes -3.
        g->markers[0] = {v > 0 ? 5 : -3, v, v};
        EXPECT_NE(painted(g), "");
        // -1 means nothing was hit. These two checks only ask that the hit tests return a sensible
        // index when the points themselves are not finite or far away.
        EXPECT_GE(g->hitTestNode(10, 10), -1);
        EXPECT_GE(g->hitTestCurveHandle(10, 10), -1);
    }
    QZEnvGraph* g = placeGraph();
    g->setRect({0, 0, 10, 200});
    EXPECT_EQ(painted(g), "") << "G 4 wide";
    g->setRect({0, 0, 0, 0});
    EXPECT_EQ(painted(g), "");
}

TEST_F(EnvGraphPaint, GridLabelsSkipWhenTheyWouldCrowd) {
    toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
    FontDescription roboto;
    roboto.family = toolkit->fonts.findFamily("Roboto");
    ASSERT_LT(roboto.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
    roboto.setSizePx(9.0f);
    struct Case {
        const char* what;
        int32_t width;
        bool tempoGrid;
        int minLabels, maxLabels; // glyph runs; the unit "beats" included
    };
    // 245 ms: lines every 50 ms (4 lines); on a beat grid at 120 bpm every 1/8 beat (3 lines) plus "beats".
    const Case cases[] = {
        {"wide: every line labelled", 300, false, 4, 4},
        {"narrow: crowded labels skipped", 60, false, 1, 2},
        {"beats with their unit", 300, true, 4, 4},
        {"no font: lines only", 300, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZEnvGraph* g = placeGraph();
        g->setRect({0, 0, c.width, 150});
        g->tempoGrid = c.tempoGrid;
        // A maximum of 0 marks the row without a font, where the grid must still paint.
        if (c.maxLabels > 0)
            g->resolvedFont = roboto;
        else
            g->resolvedFont.family = 0xFFFF;
        const std::string got = painted(g);
        const int labels = envCommandCount(got, "GlyphRun");
        EXPECT_GE(labels, c.minLabels) << got;
        EXPECT_LE(labels, c.maxLabels);
    }
}

// ---- Input.

class EnvGraphInput : public ControlsFixture {
public:
    // At 0, 0, 300 × 150 (panel coordinates are the graph's): G 6, 6, 288 × 128; the lock at 287, 4, 9 × 9;
    // the zoom strip at 287, 17, 9 × 117. Default times give 288/245 pixels per ms.
    QZEnvGraph* placeGraph() {
        // Each callback logs one short token, so the order of gesture starts, values and gesture
        // ends can be compared as one string. "pg" and "p" stand for parameters, "cg" and "c" for
        // curvatures, followed by the index; + opens a gesture and - closes it.
        panel->recorded.clear();
        auto* g = place(new QZEnvGraph, "env", {0, 0, 300, 150});
        g->onParamChanged = [this](int32_t i, float v) { log(formatEnvCall("p", i, v)); };
        g->onCurveChanged = [this](int32_t i, float v) { log(formatEnvCall("c", i, v)); };
        g->onParamGesture = [this](int32_t i, bool b) { log("pg" + std::to_string(i) + (b ? "+" : "-")); };
        g->onCurveGesture = [this](int32_t i, bool b) { log("cg" + std::to_string(i) + (b ? "+" : "-")); };
        return g;
    }
    static std::string formatEnvCall(const char* what, int32_t i, float v) {
        char text[48];
        // Four significant digits hide float noise: 24 * 245 / 288 = 20.41667 is logged as 20.42.
        std::snprintf(text, sizeof(text), "%s%d=%.4g", what, i, double(v));
        return text;
    }
};

TEST_F(EnvGraphInput, DragsAndTheirCalls) {
    struct Case {
        const char* what;
        // Changes the default envelope before the press; null keeps the defaults. The lambdas in
        // the table capture nothing, so they convert to this plain function pointer.
        void (*setup)(QZEnvGraph&);
        std::vector<std::array<int32_t, 3>> script; // {0 down / 1 move / 2 up, x, y}
        // The expected log. A node that moves in both directions opens and closes two gestures,
        // one for each parameter, around its values.
        const char* calls;
    };
    // Nodes jump to the pointer: at x 30 the attack is (30 - 6) * 245 / 288 = 20.42 ms, where
    // adding the 18 px moved to the old 5 ms would give 20.31. Curvature is relative, 80 px per
    // unit: 20 px upward is +0.25 on a rising segment and -0.25 on a falling one. The button's
    // release sends no value of its own: in the clamp case it happens at y 0, where the curvature
    // would be -0.975, yet -1 stays the last value logged.
    const Case cases[] = {
        {"attack node",
         nullptr,
         {{0, 12, 6}, {1, 30, 40}, {2, 30, 40}},
         "pg0+ p0=20.42 pg0-"}, // 24 px / (288/245)
        {"attack clamps to its range", nullptr, {{0, 12, 6}, {1, 0, 6}, {2, 0, 6}}, "pg0+ p0=0.1 pg0-"},
        {"decay node moves time and level",
         nullptr,
         {{0, 247, 32}, {1, 200, 70}, {2, 200, 70}},
         "pg1+ pg2+ p1=160 p2=0.5 pg1- pg2-"}, // (200 − 11.878) × 245/288 − 0 ... and 1 − 64/128
        {"release node moves time and end level",
         nullptr,
         {{0, 294, 134}, {1, 294, 102}, {2, 294, 102}},
         "pg3+ pg5+ p3=40 p5=0.25 pg3- pg5-"},
        {"ties go to the later node; a node beats a handle",
         [](QZEnvGraph& g) { g.attackMs = 0, g.startLevel = 1; },
         {{0, 6, 6}, {1, 6, 70}, {2, 6, 70}},
         "pg4+ p4=0.5 pg4-"},
        {"upward on the rising attack raises its curvature",
         nullptr,
         {{0, 9, 68}, {1, 9, 48}, {2, 9, 48}},
         "cg0+ c0=0.25 cg0-"},
        {"upward on the falling decay lowers it",
         nullptr,
         {{0, 129, 19}, {1, 129, -1}, {2, 129, -1}},
         "cg1+ c1=-0.25 cg1-"},
        {"the curvature clamps at -1",
         [](QZEnvGraph& g) { g.decayCurve = -0.9f; },
         {{0, 129, 6}, {1, 129, -300}, {2, 129, 0}},
         "cg1+ c1=-1 cg1-"},
        {"a press elsewhere is not consumed", nullptr, {{0, 150, 140}, {1, 160, 140}, {2, 160, 140}}, ""},
        {"all times 0: attack at its floor",
         [](QZEnvGraph& g) { g.attackMs = g.decayMs = g.releaseMs = 0; },
         {{0, 7, 6}, {1, 8, 6}, {2, 8, 6}},
         "pg0+ p0=0.1 pg0-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZEnvGraph* g = placeGraph();
        if (c.setup) c.setup(*g);
        std::vector<Step> steps;
        for (const auto& [kind, x, y] : c.script)
            steps.push_back(kind == 0 ? down(x, y) : kind == 1 ? move(x, y) : up(x, y));
        EXPECT_EQ(runScript(steps), c.calls);
        // Both must be -1 after the release, or a later move would go on dragging.
        EXPECT_EQ(g->dragNode, -1);
        EXPECT_EQ(g->dragCurve, -1);
        resetPanel();
    }
}

TEST_F(EnvGraphInput, LockAndZoomStrip) {
    QZEnvGraph* g = placeGraph();
    settle();
    // The lock toggles on a click at 290, 7, inside its 9 x 9 box. The strip used next starts at y
    // 17 and reacts only once the lock is open.
    run({down(290, 7), up(290, 7)});
    EXPECT_FALSE(g->fitToWidth) << "the lock opens";
    // The zoom changes by a factor of 8^(dy / 128), starting from its value at the press, so the
    // strip can be grabbed anywhere without a jump.
    run({down(290, 100), move(290, 100 - 128), up(290, -28)});
    EXPECT_FLOAT_EQ(g->zoom, 8.0f) << "a graph height upward multiplies by 8";
    EXPECT_FALSE(g->zoomDragging);
    // Ten heights upward would be a factor of 8^10, far beyond the limit of 200. Ten heights down
    // end at 1, the fitted view.
    run({down(290, 100), move(290, 100 - 10 * 128), up(290, 0)});
    EXPECT_FLOAT_EQ(g->zoom, 200.0f);
    run({down(290, 100), move(290, 100 + 10 * 128), up(290, 0)});
    EXPECT_FLOAT_EQ(g->zoom, 1.0f);
    g->zoom = 5.0f;
    run({down(290, 7), up(290, 7)});
    EXPECT_TRUE(g->fitToWidth);
    EXPECT_EQ(g->zoom, 1.0f) << "closing the lock resets the zoom";
    run({down(290, 100), move(290, 0), up(290, 0)});
    EXPECT_FALSE(g->zoomDragging);
    EXPECT_EQ(g->zoom, 1.0f) << "no zoom strip while locked";
    // Lock and zoom only change the view, so none of the parameter or curve callbacks may have
    // run.
    EXPECT_EQ(take(), "");
}

TEST_F(EnvGraphInput, MovesWithoutTheCaptureAndNoCallbacks) {
    QZEnvGraph* g = placeGraph();
    // Both are cleared so that press, move and release all pass through an unset callback.
    g->onParamChanged = nullptr;
    g->onParamGesture = nullptr;
    settle();
    run({down(12, 6), move(30, 6), up(30, 6)});
    EXPECT_NEAR(g->attackMs, 24.0f * 245.0f / 288.0f, 1e-3f) << "the value changes without a callback";
    // A move that looks like a drag, with a button held and a node marked as dragged, but without
    // a press before it. That leaves the missing capture as the only reason to refuse it.
    WidgetEvent stray(EventType::MouseMove);
    stray.button = 1;
    stray.x = 100;
    g->dragNode = 0;
    EXPECT_FALSE(g->onEvent(stray)) << "no capture: not acted on";
    // No release will come to end the drag set by hand, so it is undone here.
    g->dragNode = -1;
}

TEST_F(EnvGraphInput, ContextMenuAndItsClicks) {
    QZEnvGraph* g = placeGraph();
    bool toggled = false, state = true;
    // Must be set before the first menu request, since the items are built then and a text set
    // later is ignored.
    g->menuToggleText = jx::ImmutableString("Loop");
    settle();
    WidgetEvent menu(EventType::ContextMenu);
    menu.target = g;
    menu.x = 100;
    menu.y = 50;
    EXPECT_TRUE(g->onEvent(menu));
    const QZID gridId = jx::hashId("env-grid"), toggleId = jx::hashId("env-menu-toggle");
    MenuItemSource& items = g->menuSource;
    ASSERT_EQ(items.childCount(items.rootIndex()), 2);
    const ItemIndex grid = items.findChildById(gridId), toggle = items.findChildById(toggleId);
    ASSERT_TRUE(grid.isValid());
    ASSERT_TRUE(toggle.isValid());
    // The mask covers the check kind and the checked bit together, so this asks for a checkable
    // item that is not checked.
    EXPECT_EQ(items.itemFlags(grid) & (ItemFlags::kCheckKindMask | ItemFlags::kChecked),
              ItemFlags::kCheckKind1);
    EXPECT_EQ(items.itemFlags(toggle) & ItemFlags::kChecked, 0u) << "no state callback: unchecked";

    QZWidget menuWindow; // stands in for the menu window the choice comes from
    menuWindow.setId(jx::hashId("popupmenu"));
    struct Case {
        QZID item;
        bool withCallback;
        bool consumed;
        bool tempoGrid;
        bool toggled;
    };
    // The rows build on each other, since one graph and one flag run through all of them: the last
    // two columns are the state after each click. The grid item flips the beat grid on in the
    // first row and off in the fourth, and a click that is not consumed leaves both as they were.
    const Case cases[] = {
        {gridId, false, true, true, false},
        {toggleId, false, false, true, false}, // no callback: not consumed
        {toggleId, true, true, true, true},
        {gridId, true, true, false, true},
        {jx::hashId("zoom"), true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << " " << c.withCallback);
        if (c.withCallback)
            g->onMenuToggle = [&toggled] { toggled = !toggled; };
        else
            g->onMenuToggle = nullptr;
        // The click comes from the menu window, and the chosen item is known only by its id, so
        // the ids must match those the menu was built with.
        WidgetEvent click(EventType::Click);
        click.target = &menuWindow;
        click.id = c.item;
        EXPECT_EQ(g->onEvent(click), c.consumed);
        EXPECT_EQ(g->tempoGrid, c.tempoGrid);
        EXPECT_EQ(toggled, c.toggled);
    }
    // A second opening refreshes the checks only; a later text changes nothing.
    g->tempoGrid = true;
    // Asked when the menu opens, so the check follows the owner's state rather than the number of
    // clicks: the toggle now shows as checked.
    g->menuToggleState = [&state] { return state; };
    g->menuToggleText = jx::ImmutableString("");
    EXPECT_TRUE(g->onEvent(menu));
    ASSERT_EQ(items.childCount(items.rootIndex()), 2);
    EXPECT_NE(items.itemFlags(items.findChildById(gridId)) & ItemFlags::kChecked, 0u);
    EXPECT_NE(items.itemFlags(items.findChildById(toggleId)) & ItemFlags::kChecked, 0u);
    // Same event type, but its target is the parent panel. Accepting it would open the graph's
    // menu for a request made elsewhere.
    WidgetEvent elsewhere(EventType::ContextMenu);
    elsewhere.target = panel;
    EXPECT_FALSE(g->onEvent(elsewhere)) << "only the graph's own menu request";
}

} // namespace
} // namespace qz::testing
