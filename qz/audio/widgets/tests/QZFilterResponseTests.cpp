// The filter response graph: its three views drawn from biquad responses that scipy computed, against the
// commands transcribed from the graph's mapping in Python, and the cases at the edges of its ranges.
#include "qz/audio/widgets/QZFilterResponse.h"

#include "qz/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

// The tests compare text. painted() gives what the graph drew, and only then does a test record
// the expected commands in list and turn them into text with printed().
class FilterResponsePaint : public PaintedTreeFixture {
protected:
    // Builds a new root and graph, so a loop that calls it carries no mode, level or cutoff from
    // one case into the next. The default rect leaves an inner rect of 5, 5, 300 × 160, on which
    // the coordinates written out in the tests rest.
    QZFilterResponse* placeGraph(jx::RectT<int32_t> r = {0, 0, 310, 170}, float scale = 1.0f) {
        replaceSheets("");
        makeRoot({0, 0, 400, 300});
        auto* g = new QZFilterResponse;
        root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        g->setRect(r);
        if (scale != 1.0f) root->setScaleFactor(scale, true);
        restyle();
        g->hasResponse = true;
        return g;
    }
    // The lines of printed text that begin with the command name.
    static int countCommands(const std::string& text, const std::string& name) {
        std::istringstream in(text);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name + " ", 0) == 0 || line == name) ++n;
        return n;
    }
};

// Parses as double, then rounds to float. A word that is not a number, or an empty one, gives 0;
// nan and inf are taken as strtod takes them.
float filterCaseFloat(const std::string& word) {
    return float(std::strtod(word.c_str(), nullptr));
}

// Runs the case file as a small script on one graph: rect lines check its geometry, data lines
// fill single array entries, and a view line sets the mode, paints and compares. Values stay in
// the graph from one view to the next until a later line overwrites them.
TEST_F(FilterResponsePaint, ViewsOfScipyResponsesMatchTheTranscribedCommands) {
    std::ifstream in(QZ_FILTER_RESPONSE_CASES);
    ASSERT_TRUE(in) << "the Python cases are missing";
    QZFilterResponse* g = placeGraph();
    int views = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "rect") {
            jx::RectT<int32_t> r;
            words >> r.x >> r.y >> r.w >> r.h;
            ASSERT_EQ(g->innerRect(), r);
            continue;
        }
        float* array = kind == "magnitude"  ? g->magnitudeDb
                       : kind == "compare"  ? g->compareDb
                       : kind == "phase"    ? g->phaseDeg
                       : kind == "spectrum" ? g->spectrumDb
                                            : nullptr;
        if (array) {
            int i = 0;
            std::string v;
            words >> i >> v;
            array[i] = filterCaseFloat(v);
            continue;
        }
        // What is neither rect nor data must be a view; an unknown word or a blank line stops the
        // test instead of being skipped.
        ASSERT_EQ(kind, "view");
        std::string compare, filterKind, cutoff;
        words >> g->viewMode >> compare >> filterKind >> cutoff;
        SCOPED_TRACE("view " + std::to_string(g->viewMode));
        g->showCompare = compare == "1";
        g->filterKind = std::stoi(filterKind);
        g->cutoffHz = filterCaseFloat(cutoff);
        g->hasPhase = g->hasSpectrum = true;
        const std::string got = painted(g);
        // Reads from the same stream as the outer loop, which therefore goes on after "end".
        // Commands with fewer than three arguments leave the later words empty, and their branches
        // do not read them.
        for (std::string op; std::getline(in, op) && op != "end";) {
            std::istringstream o(op);
            std::string name, a, b, c;
            o >> name >> a >> b >> c;
            if (name == "path")
                list.beginPath();
            else if (name == "move")
                list.moveTo(filterCaseFloat(a), filterCaseFloat(b));
            else if (name == "line")
                list.lineTo(filterCaseFloat(a), filterCaseFloat(b));
            else if (name == "close")
                list.closePath();
            else if (name == "stroke")
                list.stroke(uint32_t(std::stoul(a)), filterCaseFloat(b), uint32_t(std::stoul(c)));
            else if (name == "fill")
                list.fill(uint32_t(std::stoul(a)), uint32_t(std::stoul(b)));
            else
                FAIL() << op;
        }
        EXPECT_EQ(got, printed());
        ++views;
    }
    // Without this count, an empty or cut-off file would pass with too little compared.
    EXPECT_EQ(views, 3);
}

TEST_F(FilterResponsePaint, EdgesOfTheRanges) {
    struct Case {
        const char* what;
        int32_t viewMode;
        bool hasPhase;
        float magnitude;          // every magnitude value
        float spectrum;           // every spectrum value; NaN: no spectrum
        float phaseFrom, phaseTo; // the first 128 phase values, then the rest
        int32_t filterKind;
        float cutoffHz;
        // Four grid lines and one curve make 5, and a cutoff line adds one. In the phase view a
        // split curve gives 7 where a single polyline gives 6.
        int strokes; // grid lines (4) included
        int fills;
        float curveRow; // the row every magnitude point lies on; NaN: not checked
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // R is 5, 5, 300 × 160: 18 dB at row 5, −42 dB at row 165, a tenth of the height is 16.
    const Case cases[] = {
        {"above 18 dB: a tenth beyond the top", 0, false, 100.0f, none, 0, 0, -1, -1, 5, 0, 5.0f - 16.0f},
        {"below −42 dB: a tenth beyond the bottom", 0, false, -300.0f, none, 0, 0, -1, -1, 5, 0,
         165.0f + 16.0f},
        {"0 dB at 30 % of the height", 0, false, 0.0f, none, 0, 0, -1, -1, 5, 0, 5.0f + 48.0f},
        {"a NaN level stays in the graph", 0, false, none, none, 0, 0, -1, -1, 5, 0, none},
        {"spectrum under the magnitude", 1, false, 0.0f, -10.0f, 0, 0, -1, -1, 5, 1, none},
        {"no spectrum in view 0", 0, false, 0.0f, -10.0f, 0, 0, -1, -1, 5, 0, none},
        {"170° to −170°: two polylines", 2, true, 0.0f, -10.0f, 170.0f, -170.0f, -1, -1, 7, 1, none},
        {"170° to 10°: one polyline", 2, true, 0.0f, -10.0f, 170.0f, 10.0f, -1, -1, 6, 1, none},
        {"view 2 without phase: magnitude", 2, false, 0.0f, -10.0f, 170.0f, -170.0f, -1, -1, 5, 1, none},
        {"cutoff 20 Hz on the left edge", 0, false, 0.0f, none, 0, 0, 46, 20.0f, 6, 0, none},
        {"cutoff 25 kHz: none", 0, false, 0.0f, none, 0, 0, 46, 25000.0f, 5, 0, none},
        {"cutoff of another kind: none", 0, false, 0.0f, none, 0, 0, 47, 1000.0f, 5, 0, none},
        {"cutoff 0 Hz: none", 0, false, 0.0f, none, 0, 0, 45, 0.0f, 5, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZFilterResponse* g = placeGraph();
        g->viewMode = c.viewMode;
        g->hasPhase = c.hasPhase;
        g->hasSpectrum = !std::isnan(c.spectrum);
        g->filterKind = c.filterKind;
        g->cutoffHz = c.cutoffHz;
        // The phase changes only between points 127 and 128: from 170° to −170° is a step of 340°,
        // which breaks the line, while 170° to 10° is 160°, which does not.
        for (int i = 0; i < QZFilterResponse::kPointCount; ++i) {
            g->magnitudeDb[i] = c.magnitude;
            g->spectrumDb[i] = c.spectrum;
            g->phaseDeg[i] = i < 128 ? c.phaseFrom : c.phaseTo;
        }
        const std::string got = painted(g);
        EXPECT_EQ(countCommands(got, "Stroke"), c.strokes) << got.substr(0, 2000);
        EXPECT_EQ(countCommands(got, "Fill"), c.fills);
        // The scale is 160 / 60 pixels per dB, so 0 dB lies 18 × 160 / 60 = 48 below the top.
        // Levels outside the range are held a tenth of the height beyond it: 100 dB at row −11,
        // −300 dB at row 181.
        if (!std::isnan(c.curveRow)) {
            // The magnitude curve alone: one straight line of points at the expected row.
            list.beginPath();
            for (int k = 0; k < 256; ++k) {
                // Worked out in double and rounded to float once, while the spectrum test computes
                // its x in float throughout. The match is on printed digits, so swapping the two
                // forms can break it.
                const float x = float(5 + 300.0 * k / 255);
                if (k == 0)
                    list.moveTo(x, c.curveRow);
                else
                    list.lineTo(x, c.curveRow);
            }
            list.stroke(g->curveColor, 1.6f, 26);
            EXPECT_NE(got.find(printed()), std::string::npos);
        }
        // 20 Hz maps to x = 5 and still counts as inside the range. The cutoff line is drawn last,
        // so it is compared with the end of the text.
        if (c.filterKind == 46 && c.cutoffHz == 20.0f) {
            list.beginPath();
            list.moveTo(5.0f, 5.0f);
            list.lineTo(5.0f, 165.0f);
            list.stroke(g->curveColor, 1.6f, 0x19);
            const std::string edge = printed();
            EXPECT_EQ(got.substr(got.size() - edge.size()), edge) << "the last line stands on R's left edge";
        }
    }
}

TEST_F(FilterResponsePaint, TheSpectrumIsNotLimited) {
    QZFilterResponse* g = placeGraph();
    g->viewMode = QZFilterResponse::MagnitudeOverSpectrum;
    g->hasSpectrum = true;
    for (float& v : g->spectrumDb)
        v = 78.0f; // 60 dB above the top: one whole height above R
    const std::string got = painted(g);
    // The fill is a closed outline: from the bottom left corner along 256 points at row 5 − 160 =
    // −155, then down to the bottom right. A magnitude this high would be held at row −11.
    list.beginPath();
    list.moveTo(5.0f, 165.0f);
    for (int i = 0; i < 256; ++i)
        list.lineTo(5.0f + float(i) / 255.0f * 300.0f, 5.0f - 160.0f);
    list.lineTo(305.0f, 165.0f);
    list.closePath();
    list.fill(g->spectrumColor, 5);
    EXPECT_NE(got.find(printed()), std::string::npos);
}

TEST_F(FilterResponsePaint, WidthsFollowTheDpiExceptUnsetOnes) {
    struct Case {
        float scale;
        float lineWidth;
        float drawn;
    };
    // At scale 1.5 the DPI is 144 instead of 96, so 1.6 becomes 2.4, while zero and the negative
    // width pass through unscaled. The expected width is multiplied before it is divided, as
    // another order can round to a different float.
    const Case cases[] = {{1.0f, 1.6f, 1.6f},
                          {1.5f, 1.6f, 1.6f * 144.0f / 96.0f},
                          {1.5f, 0.0f, 0.0f},
                          {1.5f, -6000.0f, -6000.0f},
                          {2.0f, 3.0f, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.lineWidth);
        QZFilterResponse* g = placeGraph({0, 0, 310, 170}, c.scale);
        g->lineWidth = c.lineWidth;
        g->filterKind = 44;
        g->cutoffHz = 1000.0f;
        const jx::RectT<int32_t> r = g->innerRect();
        // Uses the graph's own mapping, so this test checks the width and not the position;
        // EdgesOfTheRanges pins a position with plain numbers.
        const float x = QZFilterResponse::frequencyX(r, 1000.0);
        const std::string got = painted(g);
        list.beginPath();
        list.moveTo(x, float(r.y));
        list.lineTo(x, float(r.y + r.h));
        list.stroke(g->curveColor, c.drawn, 0x19);
        const std::string cutoff = printed();
        // The subtraction below is unsigned: with a shorter text it would wrap, and substr would
        // throw.
        ASSERT_GE(got.size(), cutoff.size());
        EXPECT_EQ(got.substr(got.size() - cutoff.size()), cutoff);
    }
}

TEST_F(FilterResponsePaint, NothingWithoutAResponseOrRoom) {
    struct Case {
        const char* what;
        jx::RectT<int32_t> rect;
        bool hasResponse;
    };
    // The insets take 10 from the width and from the height, so 12 leaves 2 and draws nothing,
    // while the 13 tried at the end leaves 3 and draws.
    const Case cases[] = {
        {"no response", {0, 0, 310, 170}, false},
        {"inner width 2", {0, 0, 12, 170}, true},
        {"inner height 2", {0, 0, 310, 12}, true},
        {"empty", {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZFilterResponse* g = placeGraph(c.rect);
        g->hasResponse = c.hasResponse;
        EXPECT_EQ(painted(g), "");
    }
    QZFilterResponse* g = placeGraph({0, 0, 13, 13});
    EXPECT_NE(painted(g), "") << "an inner rect of 3 × 3 draws";
    EXPECT_FALSE(g->getFlags() & WidgetFlags::Focusable);
}

} // namespace
} // namespace qz::testing
