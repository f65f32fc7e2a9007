// The needle meter: angles, ranges, ballistics against a numpy float32 transcription on the headless
// backend's clock, the scale it draws, tick labels against Python, the colour lookup and resource keys.
#include "qz/audio/widgets/QZNeedleMeter.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace qz::testing {
namespace {

// Drives a needle meter through both its widget and its gauge. A value set on the widget becomes
// the gauge's target, and a paint moves the shown value towards it by the time that has passed on
// the backend's clock, so the timing tests set the value, advance backend.now and then paint, in
// that order. Angle mapping and the time constants are checked on a bare gauge without a tree.
// Drawing is compared as printed text from one shared command list, so a result is stored before
// the list is cleared for the expected commands. The ballistics and label tests read one generated
// table, and each skips the line kinds it does not use.
class NeedleMeters : public PaintedTreeFixture {
protected:
    // A meter under a fresh root styled by `sheet`.
    QZNeedleMeter* styledMeter(const char* sheet, jx::RectT<int32_t> r = {0, 0, 120, 80}) {
        replaceSheets(sheet);
        makeRoot();
        auto* m = new QZNeedleMeter;
        root->insertChildRelative(m, ChildRelation::Before, nullptr, 0);
        m->setRect(r);
        restyle();
        return m;
    }
    std::string paintMeter(QZNeedleMeter* m, const PaintProps& props = {}) {
        list.clear();
        m->onPaint(&list, props, {0, 0, m->getRect().w, m->getRect().h});
        return pmw::printCommands(*graphics, handle);
    }
};

// Converts the gauge's radians to degrees. Zero is straight up and positive angles lean right, as
// the sine and cosine in the hand-drawn needle below show.
float needleDegrees(const NeedleGauge& g, float v) {
    return g.valueToAngle(v) * 180.0f / 3.1415927f;
}

TEST_F(NeedleMeters, AnglesAndRanges) {
    NeedleGauge g;
    struct Case {
        float value;
        bool reversed;
        float degrees;
    };
    // The default gauge runs from 0 to 20 over -38 to 38 degrees. The value 5 is a quarter of the
    // range, so -38 + 0.25 * 76 = -19; reversed, 15 is three quarters and lands on the same angle.
    // Values outside the range stop at the nearer end.
    const Case cases[] = {
        {10, false, 0},  {0, false, -38}, {20, false, 38}, {30, false, 38}, {-5, false, -38},
        {5, false, -19}, {0, true, 38},   {20, true, -38}, {15, true, -19}, {10, true, 0},
    };
    for (const Case& c : cases) {
        g.reversed = c.reversed;
        EXPECT_NEAR(needleDegrees(g, c.value), c.degrees, 1e-4) << c.value << (c.reversed ? " reversed" : "");
    }
    g.reversed = false;
    EXPECT_NEAR(needleDegrees(g, std::nanf("")), -38.0f, 1e-4) << "a NaN quotient gives the start";
    // An empty range would divide by zero, so the maximum is moved to one above the minimum.
    g.setRange(5, 5);
    EXPECT_EQ(g.minValue, 5.0f);
    EXPECT_EQ(g.maxValue, 6.0f);
    // Time constants below one millisecond are raised to 1, which keeps the divisor in the
    // exponential positive.
    g.setBallistics(0.2f, -3.0f);
    EXPECT_EQ(g.riseMs, 1.0f);
    EXPECT_EQ(g.fallMs, 1.0f);
}

TEST_F(NeedleMeters, BadArgumentsChangeNothing) {
    QZNeedleMeter* m = styledMeter("");
    m->gauge.setRange(-10, 10);
    m->gauge.setBallistics(50, 60);
    m->setValueDouble(3.0);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Each two-argument setter gets the bad number in either place, since a call with one bad
    // argument must leave both fields alone. The shown value is still 0 because setting a value
    // only moves the target; nothing has painted or stepped yet.
    for (float bad : {nan, inf, -inf}) {
        m->setValueDouble(double(bad));
        m->gauge.setTarget(bad);
        m->gauge.jumpTo(bad);
        m->gauge.setRange(bad, 1);
        m->gauge.setRange(1, bad);
        m->gauge.setBallistics(bad, 5);
        m->gauge.setBallistics(5, bad);
        EXPECT_EQ(m->gauge.target, 3.0f) << bad;
        EXPECT_EQ(m->gauge.shown, 0.0f) << bad;
        EXPECT_EQ(m->gauge.minValue, -10.0f) << bad;
        EXPECT_EQ(m->gauge.maxValue, 10.0f) << bad;
        EXPECT_EQ(m->gauge.riseMs, 50.0f) << bad;
        EXPECT_EQ(m->gauge.fallMs, 60.0f) << bad;
    }
}

TEST_F(NeedleMeters, BallisticsMatchNumpyOnTheBackendClock) {
    std::ifstream in(QZ_AUDIO_CONTROL_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    QZNeedleMeter* m = nullptr;
    int runs = 0, steps = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, hex;
        words >> kind;
        // A needlerun line starts a new meter with its own rise, fall and first value; the needle
        // lines after it are successive frames of that same meter, so the order of the table
        // matters.
        if (kind == "needlerun") {
            float rise = 0, fall = 0;
            words >> rise >> fall >> hex;
            m = styledMeter("");
            m->gauge.setBallistics(rise, fall);
            // A shown value far from the target makes the jump of the first paint visible.
            m->gauge.shown = -100.0f;
            // The number is read as a word and converted with strtod, which accepts hexadecimal
            // floats; stream extraction into a double does not do so reliably.
            m->setValueDouble(std::strtod(hex.c_str(), nullptr));
            paintMeter(m);
            EXPECT_EQ(m->gauge.shown, m->gauge.target) << "the first paint jumps";
            ++runs;
            continue;
        }
        if (kind != "needle") continue;
        // A needle line ahead of the first needlerun has no meter to act on.
        ASSERT_NE(m, nullptr);
        double target = 0, gap = 0;
        words >> target >> gap >> hex;
        const float expected = float(std::strtod(hex.c_str(), nullptr));
        m->setValueDouble(target);
        // The clock moves after the value is set and before the paint, so the gap is the time this
        // step covers.
        backend.now += gap;
        paintMeter(m);
        // Two float32 exp implementations may differ in the last place, and the runs carry that along.
        ASSERT_NEAR(m->gauge.shown, expected, 2e-5f) << line;
        ++steps;
    }
    // Exact totals make an empty or cut-off table fail instead of passing with nothing compared.
    EXPECT_EQ(runs, 20);
    EXPECT_EQ(steps, 600);
}

// A moving needle asks for the next frame and one at rest asks for none, so an idle meter costs no frames;
// a value that arrives after a long rest moves the needle from the moment it is set, not by the capped step
// of a late frame.
TEST_F(NeedleMeters, OnlyAMovingNeedleAsksForFrames) {
    QZNeedleMeter* m = styledMeter("");
    m->gauge.setBallistics(50, 60);
    // Clears the paint flag, lets the given seconds pass and paints; a flag that is set again
    // afterwards can only come from the paint itself asking for another frame.
    auto paintAsksAgain = [&](double gap) {
        m->changeFlags(0, WidgetFlags::NeedsPaint);
        backend.now += gap;
        paintMeter(m);
        return (m->getFlags() & WidgetFlags::NeedsPaint) != 0;
    };
    m->setValueDouble(5.0);
    EXPECT_FALSE(paintAsksAgain(0.0)) << "the first paint jumps to the value";
    m->setValueDouble(15.0);
    int moving = 0;
    // The limit of 1000 frames makes a needle that never settles fail the test instead of hanging
    // it.
    while (moving < 1000 && paintAsksAgain(1.0 / 60.0))
        ++moving;
    EXPECT_GT(moving, 10);
    EXPECT_LT(moving, 1000) << "the needle comes to rest";
    EXPECT_TRUE(m->gauge.atRest());
    EXPECT_FALSE(paintAsksAgain(1.0 / 60.0));

    backend.now += 10.0;
    m->setValueDouble(5.0);
    const float rested = m->gauge.shown;
    // No time has passed since the value was set, so the needle stays put, yet it is away from its
    // target and must ask for a frame.
    EXPECT_TRUE(paintAsksAgain(0.0));
    EXPECT_EQ(m->gauge.shown, rested) << "the ten seconds at rest are not part of the fall";
    EXPECT_TRUE(paintAsksAgain(0.03));
    // A bare gauge given the same start, target and constants serves as the reference. From about
    // 15 towards 5, 30 ms of a 60 ms fall leaves exp(-0.5) = 0.607 of the gap, so both should show
    // about 11.07.
    NeedleGauge peer;
    peer.setBallistics(50, 60);
    peer.jumpTo(rested);
    peer.setTarget(5.0f);
    peer.step(0.03f);
    EXPECT_FLOAT_EQ(m->gauge.shown, peer.shown);
}

TEST_F(NeedleMeters, RiseAndFallConstants) {
    NeedleGauge g;
    g.target = 10.0f;
    // The default rise constant is 120 ms, so this step covers exactly one of them and reaches
    // 6.32. The next covers one default fall constant of 380 ms and leaves 6.32 * 0.368 = 2.33.
    g.step(0.12f);
    EXPECT_NEAR(g.shown, 10.0f * (1.0f - std::exp(-1.0f)), 1e-5) << "one rise constant: 63.2 %";
    g.target = 0.0f;
    const float before = g.shown;
    g.step(0.38f);
    EXPECT_NEAR(g.shown, before * std::exp(-1.0f), 1e-5) << "falling uses the fall constant";
    // Zero or negative time must not move the needle; put into the exponential, a negative step
    // would push it away from the target.
    g.step(0.0f);
    g.step(-1.0f);
    EXPECT_NEAR(g.shown, before * std::exp(-1.0f), 1e-5);
}

TEST_F(NeedleMeters, ScaleDrawsMajorsThenTheirMinors) {
    QZNeedleMeter* m = styledMeter("");
    // Without a font the gauge draws no tick labels, so the expected list needs only shapes.
    m->gauge.setFont(nullptr);
    NeedleGauge& g = m->gauge;
    g.bounds = {0, 0, 120, 80};
    g.shown = 7.0f;
    list.clear();
    g.paint(list);
    const std::string got = pmw::printCommands(*graphics, handle);
    // Records by hand, into an empty list, the face and rim every paint starts with.
    const auto faceByHand = [&] {
        list.clear();
        list.beginPath();
        list.roundedRect(0, 0, 120, 80, 4);
        list.fill(g.faceColor, 4);
        list.beginPath();
        list.roundedRect(0.5f, 0.5f, 119, 79, 4);
        list.stroke(g.rimColor, 1.5f, 21);
    };
    // By hand: face, rim, each major with the minor after it, the needle and the pivot.
    faceByHand();
    // The default majors are 4 apart with one minor halfway, hence the offset of 2, and nothing
    // follows the last major. The ticks go through the gauge's own paintTick, so this loop states
    // their order and kind, not their geometry.
    for (float major : {0.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f}) {
        g.paintTick(list, major, true);
        if (major < 20.0f) g.paintTick(list, major + 2.0f, false);
    }
    // The pivot sits below the face, at 80 * 1.06 = 84.8. The value 7 is 0.35 of the range, which
    // gives -38 + 0.35 * 76 = -11.4 degrees, and the needle runs from 0.1 to 0.845 of the length L
    // along that angle.
    const float a = g.valueToAngle(7.0f), L = 80 * 0.92f, px = 60, py = 80 * 1.06f;
    list.beginPath();
    list.moveTo(px + 0.1f * L * std::sin(a), py - 0.1f * L * std::cos(a));
    list.lineTo(px + 0.845f * L * std::sin(a), py - 0.845f * L * std::cos(a));
    list.stroke(g.needleColor, 1.8f, 21);
    list.beginPath();
    list.circle(px, py, 0.055f * 80);
    list.fill(g.pivotColor, 4);
    EXPECT_EQ(got, pmw::printCommands(*graphics, handle));

    // Freely spaced majors with three minors each.
    g.ticks = {0, 10, 12};
    // Minors divide each gap between neighbouring majors into equal parts: three of them make
    // steps of 10 / 4 = 2.5 in the first gap and 2 / 4 = 0.5 in the second.
    g.minorTicks = 3;
    list.clear();
    g.paint(list);
    const std::string spaced = pmw::printCommands(*graphics, handle);
    faceByHand();
    for (auto [v, major] : {std::pair{0.0f, true},
                            {2.5f, false},
                            {5.0f, false},
                            {7.5f, false},
                            {10.0f, true},
                            {10.5f, false},
                            {11.0f, false},
                            {11.5f, false},
                            {12.0f, true}})
        g.paintTick(list, v, major);
    // Only the start is compared, because the painted list goes on with the needle and pivot,
    // which were not recorded by hand this time.
    EXPECT_EQ(spaced.substr(0, pmw::printCommands(*graphics, handle).size()),
              pmw::printCommands(*graphics, handle));

    g.bounds = {0, 0, 0, 80};
    list.clear();
    g.paint(list);
    EXPECT_EQ(pmw::printCommands(*graphics, handle), "") << "a zero-sized gauge draws nothing";
}

TEST_F(NeedleMeters, TickLabelsMatchPython) {
    std::ifstream in(QZ_AUDIO_CONTROL_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, expected;
        double value = 0;
        words >> kind;
        if (kind != "label") continue;
        words >> value >> expected;
        char got[16];
        needleTickLabel(float(value), got);
        EXPECT_EQ(std::string(got), expected) << line;
        ++checked;
    }
    // A lower bound lets the table gain labels while still failing if it holds hardly any.
    EXPECT_GE(checked, 12);
}

TEST_F(NeedleMeters, ColoursLookedUpOncePerStyleKey) {
    QZNeedleMeter* m = styledMeter(":root{--qz-needle-meter-needle:#ff0000;--qz-needle-meter-tick:#00ff00}");
    m->gauge.faceColor = 0; // the owner's transparent face
    PaintProps props;
    props.textColor = 0xff445566;
    paintMeter(m, props);
    EXPECT_EQ(m->gauge.needleColor, 0xff0000ffu) << "from the sheet";
    EXPECT_EQ(m->gauge.tickColor, 0xff00ff00u);
    EXPECT_EQ(m->gauge.textColor, 0xff445566u) << "the inherited text colour";
    EXPECT_EQ(m->gauge.faceColor, 0u) << "the owner's 0 stays: the sheet does not name the face";
    // Same style and text colour: no second lookup.
    m->gauge.needleColor = 0x12345678;
    paintMeter(m, props);
    EXPECT_EQ(m->gauge.needleColor, 0x12345678u);
    // Another inherited text colour looks them up again.
    props.textColor = 0xff010101;
    paintMeter(m, props);
    EXPECT_EQ(m->gauge.needleColor, 0xff0000ffu);
    EXPECT_EQ(m->gauge.textColor, 0xff010101u);

    m = styledMeter(":root{--qz-needle-meter-face:#0000ff}");
    m->gauge.faceColor = 0;
    paintMeter(m, props);
    EXPECT_EQ(m->gauge.faceColor, 0xffff0000u) << "a sheet that names the face wins";
}

TEST_F(NeedleMeters, ResourceKeys) {
    struct Case {
        const char* text;
        float minValue, maxValue, riseMs, fallMs, startDeg, endDeg;
        bool reversed;
        int32_t minorTicks;
        const char* label;
    };
    // A missing key is not treated alike everywhere. Compared with the values set below, an absent
    // min stays at -1, but an absent rise-ms goes to 120 once its group is present, and absent
    // reversed and minor-ticks go to false and 1. A label key without a value keeps the old label.
    const Case cases[] = {
        {"range\n\tmin 5\n\tmax 5\n", 5, 6, 50, 60, -38, 38, false, 1, "old"},
        {"range\n\tmax 40\n", -1, 40, 50, 60, -38, 38, false, 1, "old"},
        {"ballistics\n\tfall-ms 200\n", -1, 9, 120, 200, -38, 38, false, 1, "old"},
        {"sweep\n\tstart-deg -45\nreversed true\nminor-ticks 4\nlabel GR\n", -1, 9, 50, 60, -45, 38, true, 4,
         "GR"},
        {"label\n", -1, 9, 50, 60, -38, 38, false, 1, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        QZNeedleMeter m;
        // These starting values differ from the defaults wherever the cases need to tell a kept
        // value from a reset one.
        m.gauge.setRange(-1, 9);
        m.gauge.setBallistics(50, 60);
        m.gauge.reversed = true;
        m.gauge.minorTicks = 7;
        m.gauge.label = jx::ImmutableString("old");
        InflateContext context;
        context.node = &node;
        m.onInflate(context);
        EXPECT_EQ(m.gauge.minValue, c.minValue);
        EXPECT_EQ(m.gauge.maxValue, c.maxValue);
        EXPECT_EQ(m.gauge.riseMs, c.riseMs);
        EXPECT_EQ(m.gauge.fallMs, c.fallMs);
        EXPECT_EQ(m.gauge.startDeg, c.startDeg);
        EXPECT_EQ(m.gauge.endDeg, c.endDeg);
        EXPECT_EQ(m.gauge.reversed, c.reversed);
        EXPECT_EQ(m.gauge.minorTicks, c.minorTicks);
        EXPECT_EQ(m.gauge.label.view(), std::string_view(c.label));
    }
}

} // namespace
} // namespace qz::testing
