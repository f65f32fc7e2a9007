// The volume slider, volume meter and knob control: the slider's decibel mapping against Python, drags and
// clicks as event scripts, the meter's bar and scale as paint traces, the knob control's drag and value.
#include "qz/audio/widgets/QZKnobControl.h"
#include "qz/audio/widgets/QZVolumeMeter.h"
#include "qz/audio/widgets/QZVolumeSlider.h"

#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr double kVolumeNaN = std::numeric_limits<double>::quiet_NaN();

int32_t countVolumeCommands(const std::string& printed, const char* name) {
    int32_t n = 0;
    for (size_t at = printed.find(name); at != std::string::npos; at = printed.find(name, at + 1))
        ++n;
    return n;
}

class VolumeControls : public ControlsFixture {
public:
    std::vector<float> changes;
    Step changesAre(const char* expected) {
        return [=, this] {
            std::string got;
            for (float v : changes)
                got += (got.empty() ? "" : " ") + std::to_string(int32_t(std::lround(v * 1000.0f)));
            EXPECT_EQ(got, expected);
            changes.clear();
        };
    }
};

TEST_F(VolumeControls, SliderMappingAgainstPython) {
    std::ifstream in(QZ_VOLUME_SLIDER_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, a, b;
        fields >> kind >> a >> b;
        const double given = std::strtod(a.c_str(), nullptr), expected = std::strtod(b.c_str(), nullptr);
        SCOPED_TRACE(line);
        if (kind == "db")
            EXPECT_NEAR(QZVolumeSlider::positionFromDb(float(given)), expected, 2e-6);
        else
            EXPECT_NEAR(QZVolumeSlider::dbFromPosition(float(given)), expected, 1e-4);
        ++cases;
    }
    EXPECT_EQ(cases, 612);
}

// A 44 × 172 slider at (10, 10): travel 140, the handle 16 × 32 at x 28; at 0 dB its top is at 35.
TEST_F(VolumeControls, SliderDragsAndClicks) {
    auto* s = place(new QZVolumeSlider, "slider", {10, 10, 44, 172});
    s->onChange = [this](float db) { changes.push_back(db); };
    settle();
    EXPECT_EQ(s->getValueKind(), 2);
    const PreferredSize size = s->getPreferredSize(0);
    EXPECT_EQ(size.prefWidth, 44);
    EXPECT_EQ(size.prefHeight, 172);
    EXPECT_EQ(size.maxWidth, 10000);
    EXPECT_EQ(s->handleRect(), (jx::RectT<int32_t>{28, 35, 16, 32}));

    // Grabbed 5 px below the handle's top: the top at 0, 70 and 140 gives +12, -12 and -60 dB.
    runScript({down(46, 50), move(46, 15), changesAre("12000"), move(46, 85), changesAre("-12000"),
               move(46, 155), changesAre("-60000"), move(46, 300), changesAre(""), up(46, 300)});
    EXPECT_EQ(s->valueDb, -60.0f);
    EXPECT_EQ(s->handleRect().y, 140);

    // A click on the handle sets 0 dB, which puts it at three quarters of the travel.
    s->valueDb = -30.0f;
    const jx::RectT<int32_t> h = s->handleRect();
    runScript({click(10 + h.x + 8, 10 + h.y + 16), changesAre("0")});
    EXPECT_EQ(s->valueDb, 0.0f);
    EXPECT_EQ(s->handleRect().y, 35);

    // A press beside the handle is not the slider's.
    WidgetEvent beside(EventType::MouseDown);
    beside.target = s;
    beside.x = 5;
    beside.y = 100;
    beside.button = 1;
    EXPECT_FALSE(s->onEvent(beside));
    WidgetEvent wander(EventType::MouseMove);
    wander.target = s;
    EXPECT_FALSE(s->onEvent(wander)) << "moves count only while dragging";
}

TEST_F(VolumeControls, SliderScaleLabels) {
    char text[16];
    struct Case {
        int32_t db;
        const char* label;
    };
    for (const Case& c : {Case{-60, "-\xe2\x88\x9e"}, Case{-54, "-54"}, Case{0, "0"}, Case{12, "12"}}) {
        const int32_t n = QZVolumeSlider::formatLabel(c.db, text);
        EXPECT_EQ(std::string(text, size_t(n)), c.label);
    }
}

// A 20 × 20 knob control at (100, 260); 500 px for its whole range, 2000 with ctrl.
TEST_F(VolumeControls, KnobControlDrags) {
    constexpr int32_t cx = 110, cy = 270;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> moves; // y offsets from the press, with modifiers
        std::vector<float> values;                       // after each move
    };
    const Case cases[] = {
        {"250 px up from 0 give 0.5", {{-250, 0}}, {0.5f}},
        {"with ctrl 1000 px", {{-250, KeyModifier::Ctrl}, {-1000, KeyModifier::Ctrl}}, {0.125f, 0.5f}},
        {"past the top it stops and moving back changes it at once",
         {{-700, 0}, {-750, 0}, {-700, 0}},
         {1.0f, 1.0f, 0.9f}},
        {"below the bottom it stays at 0", {{100, 0}, {50, 0}}, {0.0f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* k = place(new QZKnobControl, "ctl", {100, 260, 20, 20});
        settle();
        std::vector<Step> steps{down(cx, cy)};
        for (size_t i = 0; i < c.moves.size(); ++i) {
            steps.push_back(move(cx, cy + c.moves[i].first, c.moves[i].second));
            steps.push_back(
                [=] { EXPECT_FLOAT_EQ(float(k->getValueDouble()), c.values[i]) << "move " << i; });
        }
        steps.push_back(up(cx, cy));
        runScript(steps);
        resetPanel();
    }
}

TEST_F(VolumeControls, KnobControlValueAngleAndChanged) {
    auto* k = place(new QZKnobControl, "ctl", {100, 260, 20, 20});
    k->onChange = [this](float v) { changes.push_back(v); };
    settle();
    EXPECT_EQ(k->radius, 10.0f);
    EXPECT_EQ(k->getAngle(), -140.0f);
    EXPECT_EQ(k->getValueKind(), 2);
    trace.clear();
    k->setValueDouble(0.5);
    EXPECT_EQ(k->getAngle(), 0.0f) << "straight up";
    k->setValueDouble(0.5);
    k->setValueDouble(kVolumeNaN);
    k->setKnobValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(take(), "ctl:Changed");
    EXPECT_EQ(k->getValueDouble(), 0.5);
    k->setValueDouble(std::numeric_limits<double>::infinity());
    EXPECT_EQ(k->getValueDouble(), 1.0) << "+inf clamps to the end";
    EXPECT_EQ(k->getAngle(), 140.0f);
    k->setKnobValue(0.25f); // no event, but the owner hears it
    EXPECT_EQ(take(), "ctl:Changed");
    EXPECT_EQ(k->getAngle(), -70.0f);
    changesAre("500 1000 250")();

    // An empty range ignores drags and keeps the lowest angle.
    k->maxValue = k->minValue = 0.0f;
    runScript({down(110, 270), move(110, 100), up(110, 100)});
    EXPECT_EQ(k->getValueDouble(), 0.25);
}

class VolumeMeters : public PaintedTreeFixture {
protected:
    QZVolumeMeter* meter(jx::RectT<int32_t> r) {
        replaceSheets("");
        makeRoot();
        auto* m = new QZVolumeMeter;
        root->insertChildRelative(m, ChildRelation::Before, nullptr, 0);
        m->setRect(r);
        restyle();
        return m;
    }
};

TEST_F(VolumeMeters, ValuesClampAndTheBarFills) {
    QZVolumeMeter* m = meter({0, 0, 40, 108});
    m->showScale = false;
    EXPECT_EQ(m->getValueKind(), 2);
    m->setValueDouble(5.0);
    EXPECT_EQ(m->getValueDouble(), 5.0) << "up to 10 dB over the maximum is kept";
    const std::string full = painted(m);
    // Drawn turned a quarter to the left: T = 40, L = 100; a full bar of L − 4 and the clip colour.
    const float quarter = -1.57079632679489661923f;
    list.save();
    list.translate(0, 108);
    list.rotate(quarter);
    list.fillRect(0, 4, 40, 100, 0);
    list.fillRect(0, 100, 40, 4, 0xffff1c1cu);
    const uint32_t paint = list.linearGradient(0, 4, 0, 100, 0xff26e386u, 0xfffc8226u);
    list.beginPath();
    list.rect(0, 4, 40, 96);
    list.fillPaint(paint, 4);
    list.restore();
    EXPECT_EQ(full, printed());

    m->setValueDouble(20.0);
    EXPECT_EQ(m->getValueDouble(), 10.0);
    m->setValueDouble(-100.0);
    EXPECT_EQ(m->getValueDouble(), -60.0);
    const std::string quiet = painted(m);
    EXPECT_EQ(countVolumeCommands(quiet, "FillPaint"), 0) << "no bar at the minimum";
    m->setValueDouble(kVolumeNaN);
    EXPECT_EQ(m->getValueDouble(), -60.0);
    EXPECT_EQ(painted(m), quiet) << "a NaN changes nothing drawn";

    // An empty range shows no level.
    m->maxDb = m->minDb;
    m->setValueDouble(0.0);
    EXPECT_EQ(countVolumeCommands(painted(m), "FillPaint"), 0);
}

TEST_F(VolumeMeters, ScaleTicksEveryThreeDecibels) {
    QZVolumeMeter* m = meter({0, 0, 40, 108});
    const std::string withScale = painted(m);
    // The background, the clip box and 21 ticks (0 .. 60 every 3 dB).
    EXPECT_EQ(countVolumeCommands(withScale, "FillRect"), 2 + 21);
    m->showScale = false;
    EXPECT_EQ(countVolumeCommands(painted(m), "FillRect"), 2);
}

// The drawn glyph runs of a printed list, in order.
std::vector<std::string> volumeGlyphRuns(const std::string& printed) {
    std::vector<std::string> runs;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("GlyphRun", 0) == 0) runs.push_back(line);
    return runs;
}

// Labels on every major tick, from the top of the range at the start of the bar down to 0 dB at its end:
// the runs drawn equal those of the expected texts at the ticks' places, for the default range and another.
TEST_F(VolumeMeters, ScaleLabelsCountDownAlongTheBar) {
    struct Case {
        float minDb, maxDb;
        std::vector<const char*> labels;
    };
    const Case cases[] = {
        {-60.0f, 0.0f, {"60", "54", "48", "42", "36", "30", "24", "18", "12", "6", "0"}},
        {-24.0f, 6.0f, {"30", "24", "18", "12", "6", "0"}},
        {-7.0f, 0.0f, {"7", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.front());
        QZVolumeMeter* m = meter({0, 0, 40, 108});
        m->minDb = c.minDb;
        m->maxDb = c.maxDb;
        toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
        m->resolvedFont.family = toolkit->fonts.findFamily("Roboto");
        ASSERT_LT(m->resolvedFont.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
        const std::vector<std::string> drawn = volumeGlyphRuns(painted(m));
        // The meter's font, and the label colour from the empty paint props' text colour 0 with alpha 0xcc.
        Font* font = toolkitContext()->fonts.getFont(m->resolvedFont, FontRegistry::kFallBackToDefault |
                                                                          FontRegistry::kCreate);
        ASSERT_NE(font, nullptr);
        // T = 40 − 20, L = 108 − 8; a major tick 5 long, its label 2 px beyond it.
        const int32_t n = int32_t(c.maxDb - c.minDb);
        const float step = (100.0f - 4.0f) / float(n);
        for (size_t i = 0; i < c.labels.size(); ++i) {
            TextDrawParams params(font, 0xcc000000u, 17);
            drawText(list, params, 20.0f + 2.0f + 5.0f + 2.0f, 4.0f + float(6 * i) * step + 2.0f,
                     c.labels[i]);
        }
        GlyphRunSource::release(font);
        EXPECT_EQ(drawn, volumeGlyphRuns(printed()));
        EXPECT_EQ(drawn.size(), c.labels.size());
    }
}

TEST_F(VolumeMeters, StyleColoursOverrideTheDefaults) {
    replaceSheets("QZVolumeMeter{--qz-volume-meter-background:#102030;--qz-volume-meter-overload:#405060}");
    makeRoot();
    auto* m = new QZVolumeMeter;
    root->insertChildRelative(m, ChildRelation::Before, nullptr, 0);
    m->setRect({0, 0, 40, 108});
    restyle();
    m->showScale = false;
    const std::string got = painted(m);
    list.save();
    list.translate(0, 108);
    list.rotate(-1.57079632679489661923f);
    list.fillRect(0, 4, 40, 100, 0xff302010u);
    list.fillRect(0, 100, 40, 4, 0xff605040u);
    list.restore();
    EXPECT_EQ(got, printed());
}

// 37 ticks between the track and the handle, 13 of them major; the handle drawn last.
TEST_F(VolumeMeters, SliderScaleAndHandle) {
    replaceSheets("");
    makeRoot();
    auto* s = new QZVolumeSlider;
    root->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
    s->setRect({0, 0, 44, 172});
    restyle();
    const std::string got = painted(s);
    EXPECT_EQ(countVolumeCommands(got, "FillRect"), 1 + 37 + 1) << "the track, the ticks, the handle's line";
    // Major ticks are 8 px long at x 44 − 8 − 1 − 2 − 2 − 8 = 23, minor ones 4 px at 27.
    EXPECT_EQ(countVolumeCommands(got, "FillRect 23 "), 13);
    EXPECT_EQ(countVolumeCommands(got, "FillRect 27 "), 24);
    // The handle at 0 dB: its shadow 2 px lower, then the handle, overlay and border.
    EXPECT_EQ(countVolumeCommands(got, "RoundedRect 28 35 16 32 2"), 2);
    EXPECT_EQ(countVolumeCommands(got, "Translate 0 2"), 1);
}

// The arcs from -230 degrees (measured from the right, clockwise) to 50, the value arc to angle − 90.
TEST_F(VolumeMeters, KnobControlArcs) {
    replaceSheets("");
    makeRoot();
    auto* k = new QZKnobControl;
    root->insertChildRelative(k, ChildRelation::Before, nullptr, 0);
    k->setRect({0, 0, 32, 32});
    restyle();
    k->setValueDouble(0.5);
    const std::string got = painted(k);
    const float degree = 3.14159265358979323846f / 180.0f;
    list.save();
    list.beginPath();
    list.arc(16, 16, 14.5f, -230.0f * degree, 50.0f * degree, 1);
    list.stroke(0xb3808080u, 3, 21);
    list.beginPath();
    list.arc(16, 16, 14.5f, -230.0f * degree, -90.0f * degree, 1);
    list.stroke(0xff007fffu, 3, 21);
    list.beginPath();
    list.circle(16, 16, 12);
    list.stroke(0x80ffffffu, 2, 21);
    list.translate(16, 16);
    list.rotateDegrees(0);
    list.translate(-16, -16);
    list.beginPath();
    list.roundedRect(15, 7, 2, 8, 1);
    list.fill(0xffffffffu, 4);
    list.restore();
    const std::string expected = printed();
    // Colours come from the paint state's text colour (0 here), so compare the geometry only.
    EXPECT_EQ(countVolumeCommands(got, "Arc "), 2);
    EXPECT_EQ(got.substr(0, got.find("Stroke")), expected.substr(0, expected.find("Stroke")));
    EXPECT_NE(got.find("RoundedRect 15 7 2 8 1"), std::string::npos) << got;
}

} // namespace
} // namespace qz::testing
