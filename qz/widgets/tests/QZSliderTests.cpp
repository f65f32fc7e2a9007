// The slider: its value curve, bad ranges, powers and values, placement, and scripted drags, presses and
// keys on the headless backend's clock.
#include "ControlsFixture.h"

#include "qz/core/UIContext.h"
#include "qz/widgets/QZSlider.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace qz::testing {
namespace {

// Checks QZSlider in two ways: some tests call its setters and read the state back at once, others
// replay scripts of pointer, key and wait steps. Both compare against the shared trace, which
// SetUp narrows to Changed events, and the step makers here append readings to that trace between
// the inputs. An expected string therefore fixes the order of events and readings as well as their
// content. Scripts hold raw slider pointers, so a slider has to live until its script has run.
class Sliders : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        panel->recorded = {EventType::Changed};
    }
    // A horizontal 0..1 slider with a 20 × 20 thumb at (0, 100): 200 px of travel.
    QZSlider* makeSlider(int32_t axis = 0) {
        auto* s = new QZSlider;
        s->setAxis(axis);
        LayoutParams lp;
        // Minimum, preferred and maximum are equal, which pins the thumb at 20 px. Travel is then
        // 220 - 20 = 200 px, and 2 px of drag is 0.01 of the range.
        lp.prefWidth = lp.minWidth = lp.maxWidth = 20;
        lp.prefHeight = lp.minHeight = lp.maxHeight = 20;
        s->getThumb().setLayoutParams(lp);
        // At value 0 the thumb's centre is at (10, 110) on the horizontal slider and at (10, 210)
        // on the vertical one. The scripts press at these points, so moving the rectangle means
        // changing their coordinates too.
        place(s, "sl", axis == 0 ? jx::RectT<int32_t>{0, 100, 220, 20} : jx::RectT<int32_t>{0, 0, 20, 220});
        name(&s->getThumb(), "thumb");
        return s;
    }
    Step valueIs(QZSlider* s) {
        // The value is read when the step runs, not when the script is built. %g prints six
        // significant digits, so rounding noise in a value such as 0.2 stays out of the expected
        // text.
        return [=, this] {
            char text[32];
            std::snprintf(text, sizeof text, "v=%g", s->getValueDouble());
            trace.push_back(text);
        };
    }
    // "lock=1" while the slider's viewport holds the pointer lock, else "lock=0" with the pending warp.
    Step lockIs(QZSlider* s) {
        return [=, this] {
            // The null check matters: with no lock held and a slider outside a viewport, two null
            // pointers would compare equal and read as locked.
            const bool locked = toolkit->mouseLockViewport && toolkit->mouseLockViewport == s->getViewport();
            std::string entry = locked ? "lock=1" : "lock=0";
            // A warp is printed only once the lock is gone, so a plain "lock=0" also states that
            // no warp is pending.
            if (!locked && toolkit->warpPending)
                entry += " warp=" + std::to_string(toolkit->warpPosition.x) + "," +
                         std::to_string(toolkit->warpPosition.y);
            trace.push_back(entry);
        };
    }
    Step thumbAt(QZSlider* s) {
        return [=, this] {
            // The rectangle is relative to the slider, which is why a horizontal slider placed at
            // y 100 reports "@0,0" at its minimum.
            const jx::RectT<int32_t> r = s->getThumb().getRect();
            trace.push_back("@" + std::to_string(r.x) + "," + std::to_string(r.y));
        };
    }
};

TEST_F(Sliders, ValueCurve) {
    struct Case {
        double minimum, maximum, power, value, fraction;
    };
    // With a range across zero each side bends away from 0. For -1..1 at power 2, 0.25 becomes
    // sqrt(0.25) = 0.5 of the upper half, so 0.75 overall. For -4..1 the sides weigh sqrt(4) = 2
    // and sqrt(1) = 1, which puts 0 at 2/3. A range wholly below zero bends from its maximum: -6
    // in -10..-2 is half the width away, giving 1 - sqrt(0.5).
    const Case cases[] = {
        {-1, 1, 2, 0, 0.5},
        {-1, 1, 2, 0.25, 0.75},
        {-1, 1, 2, -0.25, 0.25},
        {-1, 1, 2, 1, 1},
        {-1, 1, 2, -1, 0},
        {0, 1, 1, 0.3, 0.3},
        {0, 1, 3, 0.125, 0.5},
        {-4, 1, 2, 0, 2.0 / 3.0},
        {2, 10, 1, 6, 0.5},
        {-10, -2, 1, -6, 0.5},
        {-10, -2, 2, -6, 1 - std::sqrt(0.5)},
        // A range ending at 0 with a bent curve: the value 0 sits at the zero fraction.
        {-1, 0, 2, 0, 1},
        {-1, 0, 2, -1, 0},
        {5, 5, 2, 5, 0},
    };
    auto* s = place(new QZSlider, "sl", {0, 0, 0, 0});
    for (const Case& c : cases) {
        // One slider serves all rows. Widening the range first means the power is set under the
        // same limits each time, not under those of the row before.
        s->setRange(-1e9, 1e9);
        s->setPower(c.power);
        s->setRange(c.minimum, c.maximum);
        s->setValueDouble(c.value);
        EXPECT_NEAR(s->valueToFraction(), c.fraction, 1e-12)
            << c.minimum << ".." << c.maximum << " p" << c.power << " v" << c.value;
        // In 5..5 the value belongs to no single fraction, so only the forward direction is
        // checked: it has to give 0 despite the zero width.
        if (c.minimum != c.maximum) {
            EXPECT_NEAR(s->fractionToValue(c.fraction), c.value, 1e-12)
                << c.minimum << ".." << c.maximum << " p" << c.power << " f" << c.fraction;
        }
    }
    s->setRange(0, 1);
    s->setPower(3);
    EXPECT_DOUBLE_EQ(s->fractionToValue(0.5), 0.125);
    // Fractions outside 0..1 land exactly on the ends of the range, hence the exact comparison.
    EXPECT_EQ(s->fractionToValue(-1), 0) << "fractions are clamped";
    EXPECT_EQ(s->fractionToValue(7), 1);
}

TEST_F(Sliders, RandomRangesAndPowersRoundTrip) {
    // The fixed seed repeats the same cases on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto* s = place(new QZSlider, "sl", {0, 0, 0, 0});
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -2 to 6, so an end lies within ±0.005 at the smallest scale and
        // within ±500000 at the largest. Independent signs give ranges below, above and across
        // zero.
        const double a = (unit(rng) - 0.5) * std::pow(10.0, unit(rng) * 8 - 2);
        const double b = (unit(rng) - 0.5) * std::pow(10.0, unit(rng) * 8 - 2);
        if (a == b) continue;
        // Curves from linear to strongly bent (powers above 1 flatten the curve near zero, so the fraction
        // keeps the value's precision there).
        const double power = 1.0 + unit(rng) * 4.0;
        s->setRange(-1e300, 1e300);
        s->setPower(power);
        s->setRange(std::min(a, b), std::max(a, b));
        const double v = std::min(a, b) + unit(rng) * std::fabs(b - a);
        s->setValueDouble(v);
        // The round trip is measured against the stored value rather than v, so anything
        // setValueDouble does to its argument is not counted as an error of the curve.
        const double stored = s->getValueDouble();
        const double back = s->fractionToValue(s->valueToFraction());
        // The tolerance grows with the larger of the value and the range width: a width of 1000
        // allows 1e-9 for small values. A fixed tolerance would be too strict for wide ranges or
        // too loose for narrow ones.
        ASSERT_NEAR(back, stored, 1e-12 * std::max(std::fabs(stored), std::fabs(b - a)))
            << std::min(a, b) << ".." << std::max(a, b) << " p" << power << " v" << stored;
        ++checked;
    }
    // Guards the test itself: if the skip above took more than a few rows, the loop could pass
    // while checking little.
    EXPECT_GT(checked, 19000);
}

TEST_F(Sliders, BadRangesPowersAndValuesChangeNothing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    QZSlider* s = makeSlider();
    s->setRange(-1, 1);
    s->setPower(2);
    s->setValueDouble(0.5);
    // Drops the events of the setup calls, so the first row sees only its own.
    trace.clear();
    struct Case {
        const char* name;
        std::function<void()> change;
        double minimum, maximum, power, value;
        const char* events;
    };
    // The rows share one slider and run in order, each starting from the state the last one left.
    // The value goes 0.5, 1, -1 and then 2 when the range collapses; the last row repeats that
    // range and expects silence. Reordering or inserting rows changes the expected numbers.
    const Case cases[] = {
        {"NaN range end", [=] { s->setRange(nan, 1); }, -1, 1, 2, 0.5, ""},
        {"infinite range end", [=] { s->setRange(-1, inf); }, -1, 1, 2, 0.5, ""},
        {"power 0", [=] { s->setPower(0); }, -1, 1, 2, 0.5, ""},
        {"negative power", [=] { s->setPower(-3); }, -1, 1, 2, 0.5, ""},
        {"NaN power", [=] { s->setPower(nan); }, -1, 1, 2, 0.5, ""},
        {"infinite power", [=] { s->setPower(inf); }, -1, 1, 2, 0.5, ""},
        {"NaN value", [=] { s->setValueDouble(nan); }, -1, 1, 2, 0.5, ""},
        {"+inf clamps", [=] { s->setValueDouble(inf); }, -1, 1, 2, 1, "sl:Changed"},
        {"-inf clamps", [=] { s->setValueDouble(-inf); }, -1, 1, 2, -1, "sl:Changed"},
        {"a reversed range collapses to its second end", [=] { s->setRange(5, 2); }, 2, 2, 2, 2,
         "sl:Changed"},
        {"the same range again reports nothing", [=] { s->setRange(5, 2); }, 2, 2, 2, 2, ""},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(s->getMinimum(), c.minimum) << c.name;
        EXPECT_EQ(s->getMaximum(), c.maximum) << c.name;
        EXPECT_EQ(s->getPower(), c.power) << c.name;
        EXPECT_EQ(s->getValueDouble(), c.value) << c.name;
        // take() has to empty the trace as well as return it, since consecutive rows each expect a
        // single event.
        EXPECT_EQ(take(), c.events) << c.name;
        const jx::RectT<int32_t> r = s->getThumb().getRect();
        // The thumb has to stay within its 200 px of travel even in the collapsed range 2..2,
        // where a division by the width would give no usable position.
        EXPECT_TRUE(r.x >= 0 && r.x <= 200) << c.name << " thumb at " << r.x;
    }
}

TEST_F(Sliders, PlacesThumbAndRange) {
    struct Case {
        int32_t axis;
        double value;
        jx::RectT<int32_t> thumb, range;
    };
    // The range part reaches from the minimum's end to the thumb's centre. At 0.5 the thumb is at
    // 0.5 * 200 = 100 and the range is 100 + 10 = 110 wide. Vertically the minimum is at the
    // bottom: 0.25 puts the thumb at 200 - 50 = 150, and the range covers 160 to 220, a height of
    // 60.
    const Case cases[] = {
        {0, 0, {0, 0, 20, 20}, {0, 0, 10, 20}},    {0, 0.5, {100, 0, 20, 20}, {0, 0, 110, 20}},
        {0, 1, {200, 0, 20, 20}, {0, 0, 210, 20}}, {1, 0, {0, 200, 20, 20}, {0, 210, 20, 10}},
        {1, 1, {0, 0, 20, 20}, {0, 10, 20, 210}},  {1, 0.25, {0, 150, 20, 20}, {0, 160, 20, 60}},
    };
    for (const Case& c : cases) {
        QZSlider* s = makeSlider(c.axis);
        s->setValueDouble(c.value);
        EXPECT_EQ(s->getThumb().getRect(), c.thumb) << c.axis << " " << c.value;
        EXPECT_EQ(s->getRange().getRect(), c.range) << c.axis << " " << c.value;
        EXPECT_TRUE(s->styleKey.hasClass(jx::hashId(c.axis == 0 ? "axis-x" : "axis-y")));
        EXPECT_FALSE(s->styleKey.hasClass(jx::hashId(c.axis == 0 ? "axis-y" : "axis-x")));
        delete s;
    }
}

TEST_F(Sliders, ScriptedInput) {
    constexpr uint32_t ctrl = 1;
    struct Case {
        const char* name;
        // A row holds a function instead of finished steps, so its slider is created when the row
        // runs. Sliders made while the table is built would all share the panel.
        std::function<std::vector<Step>(Sliders&)> script;
        const char* expected;
    };
    // In the expected strings "Changed+" marks a change while the gesture goes on and plain
    // "Changed" its end. In the first row 20 px and then 40 px over 200 px of travel give 0.1 and
    // 0.2, and the release reports the end without altering the value.
    const Case cases[] = {
        {"a thumb drag moves by pixels over travel, then reports its end",
         [](Sliders& f) {
             QZSlider* s = f.makeSlider();
             return std::vector<Step>{f.down(10, 110), f.move(30, 110), f.move(50, 110),
                                      f.valueIs(s),    f.up(50, 110),   f.valueIs(s)};
         },
         "sl:Changed+ sl:Changed+ v=0.2 sl:Changed v=0.2"},
        {"Ctrl drags 20 times slower",
         [](Sliders& f) {
             // 40 px would normally be 0.2; divided by 20 it is 0.01.
             QZSlider* s = f.makeSlider();
             return std::vector<Step>{f.down(10, 110), f.move(50, 110, ctrl), f.valueIs(s), f.up(50, 110)};
         },
         "sl:Changed+ v=0.01 sl:Changed"},
        {"a direct press animates the thumb over 0.15 s and keeps dragging",
         [](Sliders& f) {
             // The press centres the thumb on the pointer: (150 - 10) / 200 = 0.7. The value jumps
             // at once while the thumb is still drawn at 0, and 0.16 s later it has reached 140.
             // Another 20 px then adds 0.1, so the drag continues from the pressed position.
             QZSlider* s = f.makeSlider();
             return std::vector<Step>{f.wait(1.0),      f.down(150, 110), f.valueIs(s),
                                      f.thumbAt(s),     f.wait(0.16),     f.thumbAt(s),
                                      f.move(170, 110), f.valueIs(s),     f.up(170, 110)};
         },
         "sl:Changed+ v=0.7 @0,0 @140,0 sl:Changed+ v=0.8 sl:Changed"},
        {"without drag-direct a press beside the thumb does nothing",
         [](Sliders& f) {
             QZSlider* s = f.makeSlider();
             s->setOption(QZSlider::kDragDirect, false);
             return std::vector<Step>{f.down(150, 110), f.up(150, 110), f.valueIs(s)};
         },
         "v=0"},
        {"arrows move a focused slider only in key edit",
         [](Sliders& f) {
             // The first Right comes before Enter and is ignored. In key edit each step of 0.01
             // reports both a running and a final change. Up is across the axis and adds nothing,
             // and the second Enter ends key edit, so the last Right is ignored too.
             QZSlider* s = f.makeSlider();
             return std::vector<Step>{f.focus(s),
                                      f.press(KeyCode::Right),
                                      f.valueIs(s),
                                      f.press(KeyCode::Enter),
                                      f.press(KeyCode::Right),
                                      f.valueIs(s),
                                      f.press(KeyCode::Left),
                                      f.press(KeyCode::Up),
                                      f.valueIs(s),
                                      f.press(KeyCode::Enter),
                                      f.press(KeyCode::Right),
                                      f.valueIs(s)};
         },
         "v=0 sl:Changed+ sl:Changed v=0.01 sl:Changed+ sl:Changed v=0 v=0"},
        {"losing the focus leaves key edit",
         [](Sliders& f) {
             QZSlider* s = f.makeSlider();
             return std::vector<Step>{f.focus(s), f.press(KeyCode::Enter), f.focus(nullptr),
                                      f.focus(s), f.press(KeyCode::Right), f.valueIs(s)};
         },
         "v=0"},
        {"mouse lock holds the pointer while the thumb is dragged and lets it reappear over the thumb",
         [](Sliders& f) {
             // The lock is taken by the press, before any movement. After 40 px the thumb spans 40
             // to 60, so the warp goes to its centre, x 50, at y 110.
             QZSlider* s = f.makeSlider();
             s->setMouseLock(true);
             return std::vector<Step>{f.lockIs(s),     f.down(10, 110), f.lockIs(s),
                                      f.move(50, 110), f.up(50, 110),   f.lockIs(s)};
         },
         "lock=0 lock=1 sl:Changed+ sl:Changed lock=0 warp=50,110"},
        {"turning mouse lock off during a drag releases the lock",
         [](Sliders& f) {
             QZSlider* s = f.makeSlider();
             s->setMouseLock(true);
             // The option is switched off inside a step, so it happens in mid-drag. The later
             // release must neither take the lock again nor leave a warp behind.
             return std::vector<Step>{f.down(10, 110), f.lockIs(s),   [s] { s->setMouseLock(false); },
                                      f.lockIs(s),     f.up(10, 110), f.lockIs(s)};
         },
         "lock=1 lock=0 lock=0"},
        {"without mouse lock a drag never locks",
         [](Sliders& f) {
             QZSlider* s = f.makeSlider();
             return std::vector<Step>{f.down(10, 110), f.lockIs(s), f.up(10, 110)};
         },
         "lock=0"},
        {"a vertical slider keeps its minimum at the bottom",
         [](Sliders& f) {
             // Moving up by 40 px raises the value by 0.2, as the pointer's y falls while the
             // value grows.
             QZSlider* s = f.makeSlider(1);
             return std::vector<Step>{f.thumbAt(s), f.down(10, 210), f.move(10, 170), f.valueIs(s),
                                      f.up(10, 170)};
         },
         "@0,200 sl:Changed+ v=0.2 sl:Changed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runScript(c.script(*this)), c.expected) << c.name;
        // Clears the panel so that the next script's slider is not placed beside this one.
        resetPanel();
    }
}

TEST_F(Sliders, WheelMovesTheFraction) {
    struct Case {
        int32_t axis;
        float dx, dy;
        double value;
        bool consumed;
    };
    // One unit of wheel is 0.01 of the fraction. With deltas of 3 and 1 the result is 0.53, so
    // they are not added up to 0.54. The vertical slider moves the other way for the same deltaY,
    // and an event without movement is left unconsumed.
    const Case cases[] = {
        {0, 0, 1, 0.51, true},
        {0, 3, 1, 0.53, true},
        {1, 0, 1, 0.49, true},
        {0, 0, 0, 0.5, false},
    };
    for (const Case& c : cases) {
        QZSlider* s = makeSlider(c.axis);
        s->setValueDouble(0.5);
        WidgetEvent wheel(EventType::Wheel);
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        EXPECT_EQ(s->onEvent(wheel), c.consumed);
        EXPECT_NEAR(s->getValueDouble(), c.value, 1e-12) << c.dx << " " << c.dy;
        delete s;
    }
}

// A new slider's options come from its UI context's defaults record; without a current context, from a
// record with the initial values (drag direct and wheel).
TEST_F(Sliders, NewSlidersTakeTheirOptionsFromTheDefaults) {
    struct Case {
        const char* name;
        UIDefaultsFlagPair options; // drag direct, wheel
        bool context;
        bool dragDirect, wheel;
    };
    // The last row clears both flags in the record and still expects both options on, which shows
    // that without a current context that record is not consulted.
    const Case cases[] = {
        {"the initial record", {1, 1}, true, true, true},
        {"no drag direct", {0, 1}, true, false, true},
        {"no wheel", {1, 0}, true, true, false},
        {"no context: the initial values", {0, 0}, false, true, true},
    };
    const UIDefaults saved = ui->defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->defaults().sliderOptions = c.options;
        if (!c.context) makeUIContextCurrent(nullptr);
        // The context must be switched before this line, because the options are taken during
        // construction. It is made current again straight afterwards, and the slider keeps what it
        // took.
        auto slider = std::make_unique<QZSlider>();
        makeUIContextCurrent(ui);
        EXPECT_EQ(slider->hasOption(QZSlider::kDragDirect), c.dragDirect);
        EXPECT_EQ(slider->hasOption(QZSlider::kWheel), c.wheel);
        EXPECT_FALSE(slider->hasOption(QZSlider::kMouseLock));
        // The record belongs to the shared context, so each row puts it back. The checks above are
        // EXPECTs for this reason too: a failing ASSERT would return early and leave the altered
        // record in place.
        ui->defaults() = saved;
    }
}

} // namespace
} // namespace qz::testing
