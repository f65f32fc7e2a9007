// The wavetable view: the column pass over a long sample against a plain per-column min/max, the view limits,
// marker, slice, level and zoom drags with the owner's calls, drawing, and what each mode paints.
#include "qz/audio/widgets/QZWavetableView.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// The columns as the view defines them, each reduced by std::minmax_element.
void plainWaveColumns(const std::vector<float>& data, float viewStart, float viewEnd, int32_t n, float* mins,
                      float* maxs) {
    const auto count = int64_t(data.size());
    // A view with fewer frames than columns is widened to n frames, so that neighbouring columns
    // start at least one frame apart. The case from 0 to 0.00001 covers only about 100 of the ten
    // million frames, and its span is raised to 600.
    const int64_t span =
        std::max(int64_t(std::trunc(double(viewEnd - viewStart) * double(count))), int64_t(n));
    // viewStart has to be a number at or above 0 here, because first has no lower limit: -2.0 over
    // 4 frames would give -8. The odd views are therefore tested against written-out values and
    // not against this function.
    const int64_t first = int64_t(std::trunc(double(viewStart) * double(count)));
    for (int64_t i = 0; i < n; ++i) {
        // Multiplying before dividing spreads the remainder over the columns, and one column's end
        // is the next one's start, so no frame inside the view is skipped. The limit of count - 1
        // makes columns past the end repeat the last frame.
        const int64_t a = std::min(first + span * i / n, count - 1);
        // The range must hold at least one frame, since the iterators of an empty range may not be
        // dereferenced. With 4 frames and 8 columns the span is 8, and column 5 gets a = min(5, 3)
        // = 3 and b = min(max(6, 4), 4) = 4, which is frame 3 alone.
        const int64_t b = std::min(std::max(first + span * (i + 1) / n, a + 1), count);
        const auto [lo, hi] = std::minmax_element(data.begin() + a, data.begin() + b);
        mins[i] = *lo;
        maxs[i] = *hi;
    }
}

TEST(WavetableColumns, TenMillionFramesMatchAPlainMinMaxPerColumn) {
    // Long enough that span × 600 no longer fits 32 bits.
    constexpr int64_t kFrames = 10'000'000;
    static_assert(kFrames * 600 > int64_t(std::numeric_limits<int32_t>::max()));
    std::vector<float> data(kFrames);
    uint32_t seed = 88;
    for (int64_t i = 0; i < kFrames; ++i) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise on every
        // run. The top 23 bits less 2^22, divided by 2^26, lie within ±0.0625. With the sine's
        // ±0.8 the data stays inside ±0.8625, well clear of the two ±3 marks set below.
        seed = seed * 1664525u + 1013904223u;
        data[i] =
            float(std::sin(double(i) * 1e-4)) * 0.8f + float(int32_t(seed >> 9) - (1 << 22)) / float(1 << 26);
    }
    data[kFrames - 1] = 3.0f; // the last frame belongs to the last column
    data[0] = -3.0f;
    struct Case {
        float viewStart, viewEnd;
        int32_t n;
    };
    // The cases cover many frames per column, a column count that does not divide the span evenly,
    // fewer frames than columns at either end of the sample, and a single column over everything.
    // No count may exceed 600, the size of the four result buffers.
    const Case cases[] = {{0.0f, 1.0f, 600},     {0.25f, 0.75f, 600},   {0.9f, 1.0f, 437},
                          {0.0f, 0.00001f, 600}, {0.99999f, 1.0f, 600}, {0.0f, 1.0f, 1}};
    std::vector<float> mins(600), maxs(600), plainMins(600), plainMaxs(600);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewStart << ".." << c.viewEnd << " in " << c.n);
        reduceSampleColumns(data.data(), kFrames, c.viewStart, c.viewEnd, c.n, mins.data(), maxs.data());
        plainWaveColumns(data, c.viewStart, c.viewEnd, c.n, plainMins.data(), plainMaxs.data());
        for (int32_t i = 0; i < c.n; ++i) {
            // The comparison is exact, since both sides pick existing samples and compute no new
            // values. ASSERT stops at the first wrong column instead of reporting hundreds.
            ASSERT_EQ(mins[i], plainMins[i]) << i;
            ASSERT_EQ(maxs[i], plainMaxs[i]) << i;
        }
    }
    // Agreement with the plain version would not reveal a mistake made by both, so the two marked
    // frames are also checked directly. Column 599 runs from frame 9983333 up to 10000000 and must
    // include the very last one.
    reduceSampleColumns(data.data(), kFrames, 0.0f, 1.0f, 600, mins.data(), maxs.data());
    EXPECT_EQ(maxs[599], 3.0f);
    EXPECT_EQ(mins[0], -3.0f);
}

TEST(WavetableColumns, OddViewsStayInsideTheBuffer) {
    const std::vector<float> data{0.5f, -0.25f, 1.0f, 0.0f};
    struct Case {
        float viewStart, viewEnd;
        float firstMin, lastMax;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 0.0f},   // more columns than frames: every column one frame, the last repeated
        {-2.0f, -1.0f, 0.5f, 0.5f}, // before the start: the first frame
        {3.0f, 4.0f, 0.0f, 0.0f},   // past the end: the last frame
        {nan, 0.5f, 0.5f, 0.0f},    // a NaN view shows the whole sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewStart << ".." << c.viewEnd);
        float mins[8], maxs[8];
        // The count of 8 must match the two arrays above, and it is twice the number of frames, so
        // even the full view runs out of data halfway through the columns.
        reduceSampleColumns(data.data(), 4, c.viewStart, c.viewEnd, 8, mins, maxs);
        EXPECT_EQ(mins[0], c.firstMin);
        EXPECT_EQ(maxs[7], c.lastMax);
    }
}

// ---- View, markers and modes.

class WavetablePaint : public PaintedTreeFixture {
protected:
    // 312 × 112 without padding: R is 6, 6, 300 × 100.
    QZWavetableView* placeView() {
        replaceSheets("");
        makeRoot({0, 0, 400, 300});
        auto* v = new QZWavetableView;
        root->insertChildRelative(v, ChildRelation::Before, nullptr, 0);
        v->setRect({0, 0, 312, 112});
        restyle();
        return v;
    }
    static int countWaveCommands(const std::string& text, const std::string& name) {
        std::istringstream in(text);
        int n = 0;
        // A line counts when it is the bare name or the name followed by a space, so a longer
        // command that merely starts with the same letters is left out.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name + " ", 0) == 0 || line == name) ++n;
        return n;
    }
};

TEST_F(WavetablePaint, SetViewLimits) {
    struct Case {
        float a, b, start, end;
    };
    // The ends are put in order, kept within 0 to 1 and held at least 0.002 apart. The missing
    // width is normally added at the end, as 0.5 to 0.5005 becomes 0.5 to 0.502. At the right edge
    // the start moves back instead, so 0.9995 to 1.2 gives 0.998 to 1.
    const Case cases[] = {
        {0.2f, 0.6f, 0.2f, 0.6f},      {0.6f, 0.2f, 0.2f, 0.6f},  {0.5f, 0.5005f, 0.5f, 0.502f},
        {0.9995f, 1.2f, 0.998f, 1.0f}, {-1.0f, 3.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.998f, 1.0f},
    };
    for (const Case& c : cases) {
        QZWavetableView* v = placeView();
        v->setView(c.a, c.b);
        EXPECT_FLOAT_EQ(v->viewStart, c.start) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(v->viewEnd, c.end) << c.a << " " << c.b;
    }
}

TEST_F(WavetablePaint, ZoneColoursAndTheKeyLine) {
    struct Case {
        int32_t currentKey;
        bool firstActive, secondActive;
    };
    // Zone bounds are inclusive: key 64 belongs to the second zone because the first ends at 63.
    // Key 100 lies in neither zone but still gets its line, while -1 draws no line.
    const Case cases[] = {{-1, false, false}, {40, true, false}, {64, false, true}, {100, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentKey);
        QZWavetableView* v = placeView();
        v->zoneMode = true;
        v->zoneCount = 2;
        v->zoneLow[0] = 32, v->zoneHigh[0] = 63;
        v->zoneLow[1] = 64, v->zoneHigh[1] = 95;
        v->currentKey = c.currentKey;
        // The view's output is saved first, then the expected commands are built by hand in list.
        // The texts must match exactly, so the order counts too: both zones, each filled before it
        // is stroked, then the key line.
        const std::string got = painted(v);
        const int32_t lows[2] = {32, 64};
        const bool active[2] = {c.firstActive, c.secondActive};
        for (int z = 0; z < 2; ++z) {
            // Each zone spans 32 of 128 keys, which is 75 of the 300 pixels, so the zones start at
            // 81 and 156. The rectangle is drawn 1.5 narrower on either side, leaving a gap of 3
            // between the neighbours.
            const float x0 = 6.0f + float(lows[z]) / 128.0f * 300.0f, x1 = x0 + 75.0f;
            list.beginPath();
            list.rect(x0 + 1.5f, 6.0f + 20.0f, x1 - x0 - 3.0f, 60.0f);
            list.fill(active[z] ? 0x8cc0c0c0u : 0x24666666u, 5);
            list.stroke(active[z] ? 0xffffffffu : 0x8c666666u, 1.4f, 0x19);
        }
        if (c.currentKey >= 0) {
            // The added half puts the line in the middle of its key: key 40 lands at 6 + 40.5 /
            // 128 × 300, about 100.9.
            const float x = 6.0f + (float(c.currentKey) + 0.5f) / 128.0f * 300.0f;
            list.beginPath();
            list.moveTo(x, 6.0f);
            list.lineTo(x, 106.0f);
            list.stroke(0xffffffffu, 1.3f * 1.4f, 0x19);
        }
        EXPECT_EQ(got, printed());
    }
}

TEST_F(WavetablePaint, FramesFlatAndInPerspective) {
    QZWavetableView* v = placeView();
    v->wavetableMode = true;
    for (int i = 0; i < 128; ++i)
        v->currentFrame[i] = float(std::sin(i * 0.05));
    // Flat: only the current frame, filled and stroked.
    const std::string flat = painted(v);
    EXPECT_EQ(countWaveCommands(flat, "Stroke"), 1);
    EXPECT_EQ(countWaveCommands(flat, "Fill"), 1);
    // A single frame sits at depth 1, the front: its row is the current frame's at depth 1.
    v->perspective = true;
    v->frameCount = 1;
    v->currentDepth = 1.0f;
    for (int i = 0; i < 128; ++i)
        v->frames[0][i] = v->currentFrame[i];
    const std::string stack = painted(v);
    EXPECT_EQ(countWaveCommands(stack, "Stroke"), 28 + 1 + 1);
    // Drawing the row directly gives the text that must appear as one unbroken piece of the full
    // painting. The alpha comes to 240, which is the 0xf0 in the colour.
    v->drawFrame(list, v->currentFrame, 1.0f, 0xf0c0c0c0u, 1.4f); // alpha trunc(1 · 120 + 120)
    EXPECT_NE(stack.find(printed()), std::string::npos);
    v->voiceCount = 3;
    v->voiceSpread = 1.0f;
    // The scene is otherwise unchanged, so three voices must add exactly three strokes without
    // replacing any.
    EXPECT_EQ(countWaveCommands(painted(v), "Stroke"), 28 + 1 + 1 + 3);
}

TEST_F(WavetablePaint, BadValuesDoNotCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples(1000, 0.5f);
    const int32_t slices[] = {0, 500, 2000, -5};
    QZWavetableView* v = placeView();
    v->sampleMode = true;
    v->sampleData = samples.data();
    v->sampleCount = 1000;
    // The fields are written directly because setView would correct the range first. Painting
    // itself has to cope with NaN, with an end beyond 1 and with slices before and after the 1000
    // samples.
    v->viewStart = nan;
    v->viewEnd = 7.0f;
    v->slicePositions = slices;
    v->sliceCount = 4;
    v->sliceLength = 1000;
    v->selectionStart = -1.0f;
    v->selectionEnd = nan;
    v->level = nan;
    v->playPosition = nan;
    EXPECT_NE(painted(v), "");
    // The inset of 6 on both sides leaves a plot only 4 wide, and at that size nothing at all is
    // painted.
    v->setRect({0, 0, 16, 100});
    EXPECT_EQ(painted(v), "");
}

// ---- Input.

class WavetableInput : public ControlsFixture {
public:
    // At 0, 0, 312 × 112: R 6, 6, 300 × 100; fraction s at 6 + 300 s in the full view.
    QZWavetableView* placeView() {
        panel->recorded.clear();
        // The view is handed a raw pointer into samples, so the vector has to reach its final size
        // before data() is taken. 3000 frames over 300 pixels make 10 frames per pixel.
        samples.assign(3000, 0.0f);
        auto* v = place(new QZWavetableView, "wave", {0, 0, 312, 112});
        v->sampleMode = true;
        v->sampleData = samples.data();
        v->sampleCount = int32_t(samples.size());
        // The callbacks write short tokens to the log, with + for the start of a gesture and - for
        // its end, so one string checks values, order and pairing together.
        v->onMarkerChanged = [this](int32_t m, float p) { log(call("m", m, p)); };
        v->onMarkerGesture = [this](int32_t m, bool b) { log("mg" + std::to_string(m) + (b ? "+" : "-")); };
        v->onLevelChanged = [this](float l) { log(call("l", 0, l)); };
        v->onLevelGesture = [this](bool b) { log(std::string("lg") + (b ? "+" : "-")); };
        return v;
    }
    static std::string call(const char* what, int32_t i, float v) {
        char text[48];
        // Four significant digits hide float rounding, so a marker at 60 / 300 reads as 0.2 in the
        // expected text.
        std::snprintf(text, sizeof(text), "%s%d=%.4g", what, i, double(v));
        return text;
    }
    std::vector<float> samples;
};

TEST_F(WavetableInput, MarkerLevelAndZoomDrags) {
    struct Case {
        const char* what;
        bool markersLocked;
        float level;
        std::vector<std::array<int32_t, 3>> script; // {0 down / 1 move / 2 up, x, y}
        const char* calls;
        float startMarker, endMarker, viewStart, viewEnd;
    };
    // Horizontally a position is (x - 6) / 300, so x = 66 gives 0.2, without carrying over the one
    // pixel by which the press missed the marker. The level is (106 - y) / 100, so y = 31 gives
    // 0.75. In the zoom case, dragging up 50 pixels halves the width around the pressed fraction
    // 0.5, giving 0.25 to 0.75. Neither the press nor the release reports a value.
    const Case cases[] = {
        {"start marker",
         false,
         -1.0f,
         {{0, 7, 50}, {1, 66, 50}, {2, 66, 50}},
         "mg0+ m0=0.2 mg0-",
         0.2f,
         1.0f,
         0.0f,
         1.0f},
        {"the start stays 0.01 before the end",
         false,
         -1.0f,
         {{0, 7, 50}, {1, 400, 50}, {2, 400, 50}},
         "mg0+ m0=0.99 mg0-",
         0.99f,
         1.0f,
         0.0f,
         1.0f},
        {"the end stays 0.01 after the start",
         false,
         -1.0f,
         {{0, 305, 50}, {1, -50, 50}, {2, -50, 50}},
         "mg1+ m1=0.01 mg1-",
         0.0f,
         0.01f,
         0.0f,
         1.0f},
        {"locked markers: the press goes on to the level line",
         true,
         0.5f,
         {{0, 7, 56}, {1, 7, 31}, {2, 7, 31}},
         "lg+ l0=0.75 lg-",
         0.0f,
         1.0f,
         0.0f,
         1.0f},
        {"locked markers and no level: a zoom drag",
         true,
         -1.0f,
         {{0, 156, 56}, {1, 156, 6}, {2, 156, 6}},
         "",
         0.0f,
         1.0f,
         0.25f,
         0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZWavetableView* v = placeView();
        v->markersLocked = c.markersLocked;
        v->level = c.level;
        std::vector<Step> steps;
        for (const auto& [kind, x, y] : c.script)
            steps.push_back(kind == 0 ? down(x, y) : kind == 1 ? move(x, y) : up(x, y));
        EXPECT_EQ(runScript(steps), c.calls);
        EXPECT_FLOAT_EQ(v->startMarker, c.startMarker);
        EXPECT_FLOAT_EQ(v->endMarker, c.endMarker);
        EXPECT_FLOAT_EQ(v->viewStart, c.viewStart);
        EXPECT_FLOAT_EQ(v->viewEnd, c.viewEnd);
        // The release must end whichever drag was active; -1 means that no marker is held.
        EXPECT_EQ(v->dragMarker, -1);
        EXPECT_FALSE(v->zoomDragging || v->levelDragging);
        resetPanel();
    }
}

TEST_F(WavetableInput, SlicesAndDrawing) {
    QZWavetableView* v = placeView();
    const int32_t slices[] = {0, 750, 1490, 1510}; // at 81, 155 and 157
    v->slicePositions = slices;
    v->sliceCount = 4;
    v->sliceLength = 3000;
    v->onSliceMoved = [this](int32_t i, float p) { log(call("s", i, p)); };
    v->onSliceAdd = [this](float p) { log(call("add", 0, p)); };
    v->onSliceRemove = [this](int32_t i) { log("remove" + std::to_string(i)); };
    // The pointer ends at (96 - 6) / 300 = 0.3. The slice array is const, so the move is only
    // reported to the owner and the slices stay where they were for the scripts below.
    EXPECT_EQ(runScript({down(82, 60), move(96, 60), up(96, 60)}), "s1=0.3") << "slice 1 at 81 dragged";
    // With 4 as the third argument a press edits slices instead of dragging: near a slice it
    // removes that slice, elsewhere it adds one. Here x = 156 is one pixel from both 155 and 157,
    // and index 2 wins.
    EXPECT_EQ(runScript({down(156, 60, 4), up(156, 60)}), "remove2") << "a tie keeps the earlier slice";
    EXPECT_EQ(runScript({down(246, 60, 4), up(246, 60)}), "add0=0.8");
    resetPanel();

    QZWavetableView* d = placeView();
    d->sampleMode = false;
    d->onDrawValue = [this](int32_t column, float value) { log(call("d", column, value)); };
    d->onDrawGesture = [this](bool b) { log(std::string("dg") + (b ? "+" : "-")); };
    // The sixteen columns share the 300 pixels, and values run from 1 at the top to -1 at the
    // bottom. The move to 400, 200 lies outside and is limited to column 15 and -1. It is reported
    // again although nothing changed, while the release adds no value.
    EXPECT_EQ(runScript({down(6, 6), move(305, 106), move(400, 200), up(400, 200)}),
              "dg+ d0=1 d15=-1 d15=-1 dg-");
    resetPanel();
    QZWavetableView* t = placeView();
    // placeView turns sample mode on, so it is switched off here, and onDrawValue stays unset so
    // that the press is free to toggle the perspective.
    t->sampleMode = false;
    run({down(100, 50), up(100, 50)});
    EXPECT_TRUE(t->perspective) << "without drawing a press toggles the perspective";
}

} // namespace
} // namespace qz::testing
