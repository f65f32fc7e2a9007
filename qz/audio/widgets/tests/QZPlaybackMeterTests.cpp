// The playback meters on an injected clock: the held peak over its window and its ring, the clip latch
// and maximum, NaN levels, and the horizontal layout of bar, lamp and markers.
#include "qz/audio/widgets/QZPlaybackMeters.h"

#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"

#include <cmath>
#include <limits>

namespace qz::testing {
namespace {

// The clock is a plain function without state of its own, so its time lives in a global that the
// tests move by hand. Held peaks then depend on the steps in a test and not on how fast it runs.
int64_t gPlaybackTestNow = 0;
int64_t playbackTestClock() {
    return gPlaybackTestNow;
}
// A million clock units make a millisecond, so the clock counts nanoseconds.
constexpr int64_t kPlaybackMs = 1000000;

class PlaybackMeters : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        // The global outlives a single test, so the time is set back here and no test sees what
        // another one added.
        gPlaybackTestNow = 1000 * kPlaybackMs;
    }
    // Builds a styled meter in a fresh tree without any style sheet rules. The test clock is set
    // before the first level, since levels are stamped with the clock's time.
    QZHorizontalPlaybackMeter* horizontal(jx::RectT<int32_t> r) {
        replaceSheets("");
        makeRoot();
        auto* m = new QZHorizontalPlaybackMeter;
        m->meter.clock = &playbackTestClock;
        root->insertChildRelative(m, ChildRelation::Before, nullptr, 0);
        m->setRect(r);
        restyle();
        return m;
    }
};

TEST_F(PlaybackMeters, HeldPeakOverTheWindow) {
    PlaybackMeter m;
    m.clock = &playbackTestClock;
    // A level every 100 ms; the -10 at 100 ms is held up to 600 ms after it, then the highest later level.
    struct Step {
        float level;
        float held;
    };
    // Entry i is given at i × 100 ms. The -10 from 100 ms still counts at 700 ms; at 800 ms the
    // highest level left is -30. The last -30, from 600 ms, counts until 1200 ms, then the -35
    // from 800 ms takes over until 1400 ms, and at 1500 ms just the -50s remain.
    const Step steps[] = {{-20, -20}, {-10, -10}, {-30, -10}, {-30, -10},
                          {-30, -10}, {-30, -10}, {-30, -10}, {-40, -10}, // 600 ms after the -10: still held
                          {-35, -30}, {-50, -30}, {-50, -30}, {-50, -30},
                          {-50, -30}, {-50, -35}, {-50, -35}, {-50, -50}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        m.addLevel(steps[i].level);
        EXPECT_EQ(m.heldPeak, steps[i].held);
        // Time moves on after the checks, so after the loop it is 100 ms past the last level. The
        // held peak checked below stays put, because it is worked out when a level is added.
        gPlaybackTestNow += 100 * kPlaybackMs;
    }
    EXPECT_EQ(m.maxLevel, -10.0f) << "the maximum stays at the highest level given";
    EXPECT_EQ(m.heldPeak, -50.0f) << "without updates the held peak does not move";

    // 300 levels within 600 ms: only the last 256 count.
    PlaybackMeter ring;
    ring.clock = &playbackTestClock;
    for (int32_t i = 0; i < 300; ++i) {
        // The first 44 levels are the loud ones, and the 256 after them fill the ring exactly. All
        // 300 fall within 299 ms, so time alone would still hold the -1; it is gone because it was
        // overwritten. The levels rise, so the newest, -50 + 2.99 = -47.01, is the peak.
        ring.addLevel(i < 44 ? -1.0f : -50.0f + float(i) * 0.01f);
        gPlaybackTestNow += kPlaybackMs;
    }
    EXPECT_EQ(ring.historyCount, 256);
    EXPECT_FLOAT_EQ(ring.heldPeak, -50.0f + 299 * 0.01f);
    // The maximum is kept apart from the ring, so it survives the overwriting.
    EXPECT_EQ(ring.maxLevel, -1.0f);
}

// A level of 0 latches the clip lamp and a quieter one does not clear it. The two meters differ on
// NaN: the horizontal one returns it from getValueDouble but does not meter it, while the vertical
// one keeps its last value.
TEST_F(PlaybackMeters, ClipLatchAndNaN) {
    QZHorizontalPlaybackMeter* h = horizontal({0, 0, 108, 6});
    EXPECT_EQ(h->getValueKind(), 2);
    h->setValueDouble(0.0);
    EXPECT_TRUE(h->meter.clipLatched);
    h->setValueDouble(-40.0);
    EXPECT_TRUE(h->meter.clipLatched) << "the lamp stays lit";
    EXPECT_EQ(h->meter.level, -40.0f);
    // The clock stands still between the two paintings, so a difference could come only from the
    // NaN and not from an expiring peak.
    const std::string before = painted(h);
    h->setValueDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(h->getValueDouble())) << "the horizontal meter keeps the value given";
    EXPECT_EQ(h->meter.level, -40.0f);
    EXPECT_EQ(painted(h), before) << "a NaN changes nothing drawn";

    QZVerticalPlaybackMeter v;
    v.meter.clock = &playbackTestClock;
    v.setValueDouble(-6.0);
    v.setValueDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(v.getValueDouble(), -6.0);
    // The NaN added no entry to the history, where it could have spoiled later comparisons for the
    // peak.
    EXPECT_EQ(v.meter.historyCount, 1);
}

// Levels map linearly from -60 at the left to 0 at the right: -45 fills a quarter and -30 marks
// the half. Two pixels separate the bar area from the lamp.
TEST_F(PlaybackMeters, HorizontalLayout) {
    // 108 wide: the bar area 100, the lamp 6 px at 102.
    QZHorizontalPlaybackMeter* h = horizontal({0, 0, 108, 6});
    const PlaybackMeter& m = h->meter;
    const std::string quiet = [&] {
        h->setValueDouble(-100.0);
        return painted(h);
    }();
    list.save();
    list.fillRect(0, 0, 100, 6, m.background);
    list.fillRect(102, 0, 6, 6, m.clipUnlit);
    list.restore();
    EXPECT_EQ(quiet, printed()) << "below the range: no bar and no markers";

    h->setValueDouble(-30.0);
    // The level drops at the same clock time, so the bar shows -45 while the held peak and the
    // maximum both stay at -30.
    h->setValueDouble(-45.0);
    const std::string got = painted(h);
    list.save();
    list.fillRect(0, 0, 100, 6, m.background);
    list.fillRect(102, 0, 6, 6, m.clipUnlit);
    // The gradient spans the whole bar area and not just the filled 25 pixels, so a place on the
    // bar has the same colour at any level.
    const uint32_t paint = list.linearGradient(0, 0, 100, 0, m.low, m.high);
    list.beginPath();
    list.rect(0, 0, 25, 6); // floor(0.25 × 100)
    list.fillPaint(paint, 4);
    // Held peak and maximum share a pixel here. The maximum is drawn second and covers the other,
    // so the order of the two fills is part of the check.
    list.fillRect(50, 0, 1, 6, m.middle); // held -30: half the range
    list.fillRect(50, 0, 1, 6, m.maxMarker);
    list.restore();
    EXPECT_EQ(got, printed());

    // Without the lamp the bar area takes the full 108 pixels, which moves the markers for -30
    // from 50 to 54.
    h->meter.showClip = false;
    h->setValueDouble(-57.0); // 5 % of the full 108: floor(5.4) = 5; the held peak -30 in the middle band
    const std::string full = painted(h);
    list.save();
    list.fillRect(0, 0, 108, 6, m.background);
    const uint32_t wide = list.linearGradient(0, 0, 108, 0, m.low, m.high);
    list.beginPath();
    list.rect(0, 0, 5, 6);
    list.fillPaint(wide, 4);
    list.fillRect(54, 0, 1, 6, m.middle);
    list.fillRect(54, 0, 1, 6, m.maxMarker);
    list.restore();
    EXPECT_EQ(full, printed());
}

TEST_F(PlaybackMeters, VerticalLayout) {
    replaceSheets("");
    makeRoot();
    auto* v = new QZVerticalPlaybackMeter;
    v->meter.clock = &playbackTestClock;
    root->insertChildRelative(v, ChildRelation::Before, nullptr, 0);
    v->setRect({0, 0, 20, 104});
    restyle();
    const PlaybackMeter& m = v->meter;
    // The background and the lamp with its two rounded top corners.
    auto frame = [&] {
        list.save();
        list.beginPath();
        list.roundedRect(0, 0, 20, 104, 2);
        list.closePath();
        list.fill(m.background, 4);
        list.beginPath();
        list.moveTo(2, 0);
        list.lineTo(18, 0);
        list.arcTo(20, 0, 20, 2, 2);
        list.lineTo(20, 4);
        list.lineTo(0, 4);
        list.lineTo(0, 2);
        list.arcTo(0, 0, 2, 0, 2);
        list.closePath();
        list.fill(m.clipUnlit, 4);
    };
    v->setValueDouble(-100.0);
    const std::string quiet = painted(v);
    frame();
    list.restore();
    EXPECT_EQ(quiet, printed()) << "below the range: no bar and no markers";

    v->setValueDouble(-15.0); // three quarters of the 100 px under the lamp: the top at 29, not rounded
    const std::string got = painted(v);
    frame();
    // Runs from the bottom at 104 up to the lower edge of the lamp at 4, again over the full range
    // and not just to the level at 29.
    const uint32_t paint = list.linearGradient(0, 104, 0, 4, m.low, m.high);
    list.beginPath();
    // The bar has a straight top edge at the level, and its bottom corners follow the background's
    // rounding of 2.
    list.moveTo(0, 29);
    list.lineTo(20, 29);
    list.lineTo(20, 102);
    list.arcTo(20, 104, 18, 104, 2);
    list.lineTo(2, 104);
    list.arcTo(0, 104, 0, 102, 2);
    list.lineTo(0, 29);
    list.closePath();
    list.fillPaint(paint, 4);
    list.fillRect(0, 29, 20, 1, m.middle); // 75 %: the middle band
    list.fillRect(0, 29, 20, 1, m.maxMarker);
    list.restore();
    EXPECT_EQ(got, printed());
}

// Colours come from the style variable and from the text colour in the paint properties. The text
// colour reaches the meter through onPaint, so the meter has to be painted before the fields are
// read.
TEST_F(PlaybackMeters, StyleColoursAndDefaults) {
    replaceSheets(":root{--qz-hpmeter-green:#0000ff}");
    makeRoot();
    auto* h = new QZHorizontalPlaybackMeter;
    root->insertChildRelative(h, ChildRelation::Before, nullptr, 0);
    h->setRect({0, 0, 50, 6});
    restyle();
    PaintProps props;
    props.textColor = 0xff112233;
    list.clear();
    h->onPaint(&list, props, {0, 0, 50, 6});
    // The painted commands are of no interest here and are dropped; the checks read the colours
    // stored in the meter.
    list.clear();
    // Packed colours hold alpha, blue, green and red from the high byte down, so #0000ff becomes
    // 0xffff0000.
    EXPECT_EQ(h->meter.low, 0xffff0000u);
    EXPECT_EQ(h->meter.high, 0xffef476fu) << "held";
    EXPECT_EQ(h->meter.clipUnlit, 0x80112233u) << "the text colour with alpha 0x80";
}

} // namespace
} // namespace qz::testing
