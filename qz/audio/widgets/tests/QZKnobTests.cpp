// The knob: scripted drags, resets and the pointer lock on the headless backend's clock, its curves against
// Python and the plug-in's parameter store, bad arguments, and its resource keys.
#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZScaleContainer.h"

#include "plugin/ParamStore.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/ToolkitContext.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace qz::testing {
namespace {

// A knob at (100, 260), 20 × 20, whose centre is (110, 270) in root coordinates.
constexpr jx::RectT<int32_t> kKnobRect{100, 260, 20, 20};
// Must stay the centre of kKnobRect (100 + 10, 260 + 10): the scripts press here, and the lock
// test expects the pointer to be warped to this point.
constexpr int32_t kKnobX = 110, kKnobY = 270;

// Fixture whose helpers return steps, closures that act only when run() reaches them. Values and
// events therefore land in the same trace in the order they happen, and one string can check both.
class Knobs : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Only Changed is recorded, so the expected traces need not list the pointer events that
        // every script causes.
        panel->recorded = {EventType::Changed};
    }
    QZKnob* makeKnob(QZWidget* parent = nullptr) { return place(new QZKnob, "knob", kKnobRect, parent); }
    // Reads the value when the step runs, not when the script is built, so it shows the state
    // between two input steps. %g keeps the text short: 0.5 gives "v=0.5" and 1 gives "v=1".
    Step valueIs(QZKnob* k) {
        return [=, this] {
            char text[48];
            std::snprintf(text, sizeof text, "v=%g", k->getValueDouble());
            trace.push_back(text);
        };
    }
    // Touch has its own entry points on the root. It needs separate steps because the lock treats
    // a first touch move differently from a first mouse move.
    Step touchDown(int32_t x, int32_t y) {
        return [=, this] { root->invokeTouchDown({x, y}, 7, 0); };
    }
    Step touchMove(int32_t x, int32_t y) {
        return [=, this] { root->invokeTouchMove({x, y}, 7, 0); };
    }
    Step touchUp(int32_t x, int32_t y) {
        return [=, this] { root->invokeTouchUp({x, y}, 7, 0); };
    }
    // A press with click count 2 and no release; a script that ends with it leaves the button down
    // for the caller to release.
    Step doubleDown(int32_t x, int32_t y) {
        return [=, this] { root->dispatchPointerAt({x, y}, 1, 2, 0, false); };
    }
};

// Runs each case on a new knob and compares the complete trace, so a Changed event too many fails
// as surely as a wrong value.
TEST_F(Knobs, DragScenarios) {
    constexpr uint32_t shift = KeyModifier::Shift, ctrl = KeyModifier::Ctrl;
    struct Case {
        const char* name;
        // May be null, for a case that uses the knob as it is created.
        std::function<void(QZKnob*)> setUp;
        // Builds the script from the knob, because the knob does not exist until the loop below
        // creates it.
        std::function<std::vector<Step>(QZKnob*)> script;
        const char* expected;
    };
    // Without this the first mouse move would only be swallowed by the lock. Cases with a step
    // count do not need it, since setStepCount switches the lock off.
    const auto unlocked = [](QZKnob* k) { k->setMouseLock(false); };
    const Case cases[] = {
        {"250 px up from 0 give 0.5", unlocked,
         [&](QZKnob* k) -> std::vector<Step> {
             // At speed 1 a continuous knob takes 500 px for its range: 250 / 500 = 0.5.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 250), valueIs(k), up(kKnobX, kKnobY - 250)};
         },
         "knob:Changed v=0.5"},
        {"with shift 250 px give 0.125", unlocked,
         [&](QZKnob* k) -> std::vector<Step> {
             // Shift makes the travel four times as long: 250 / 2000 = 0.125.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 250, shift), valueIs(k)};
         },
         "knob:Changed v=0.125"},
        {"5 steps: 96 px for the whole range", [](QZKnob* k) { k->setStepCount(5); },
         [&](QZKnob* k) -> std::vector<Step> {
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 96), valueIs(k)};
         },
         "knob:Changed v=1"},
        {"5 steps with shift: still 96 px", [](QZKnob* k) { k->setStepCount(5); },
         [&](QZKnob* k) -> std::vector<Step> {
             // If shift slowed a stepped knob as it does a continuous one, 96 px would give only
             // 0.25.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 96, shift), valueIs(k)};
         },
         "knob:Changed v=1"},
        {"5 steps: 12 px move by 0.125, unsnapped", [](QZKnob* k) { k->setStepCount(5); },
         [&](QZKnob* k) -> std::vector<Step> {
             // 12 / 96 = 0.125 is reported as it is; putting the value on a step is left to
             // whoever handles Changed.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 12), valueIs(k), move(kKnobX, kKnobY - 24),
                     valueIs(k)};
         },
         "knob:Changed v=0.125 knob:Changed v=0.25"},
        {"speed 2 halves the travel", [](QZKnob* k) { k->setMouseLock(false), k->setSpeed(2.0f); },
         [&](QZKnob* k) -> std::vector<Step> {
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 125), valueIs(k)};
         },
         "knob:Changed v=0.5"},
        {"speed 0 is stored as 1e-4: 5e6 px for the whole range",
         [](QZKnob* k) { k->setMouseLock(false), k->setSpeed(0.0f); },
         [&](QZKnob* k) -> std::vector<Step> {
             // 500 px / 1e-4 = 5e6 px, so one pixel is 1 / 5e6 = 2e-07. The lower limit on the
             // speed keeps this division finite.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 1), valueIs(k)};
         },
         "knob:Changed v=2e-07"},
        {"in a scale container at 0.5 the travel is 250 device px",
         [this](QZKnob* k) {
             k->setMouseLock(false);
             auto* sc = new QZScaleContainer;
             panel->insertChildRelative(sc, ChildRelation::Before, nullptr, 0);
             sc->setRect({0, 0, 400, 300});
             // The knob leaves the panel before the container takes it, so it does not have two
             // parents at once.
             panel->removeChild(k, 0);
             sc->insertChildRelative(k, ChildRelation::Before, nullptr, 0);
             sc->setScale(0.5);
             // Container units: at scale 0.5 the rectangle (200, 520, 40, 40) covers the device
             // pixels of kKnobRect, so the same pointer positions still hit the knob.
             sc->placeChild(k, {200, 520, 40, 40}); // the same pixels as the others
         },
         [&](QZKnob* k) -> std::vector<Step> {
             // 125 device px are 125 / 0.5 = 250 units inside the container, and 250 / 500 = 0.5.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 125), valueIs(k)};
         },
         "knob:Changed v=0.5"},
        {"past the top it stops; moving back changes it at once", unlocked,
         [&](QZKnob* k) -> std::vector<Step> {
             // 700 px would be 1.4 and stop at 1; 50 px more change nothing and send no event. The
             // surplus is dropped, so 50 px back give 0.9 at once instead of first undoing the
             // overshoot.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 700), valueIs(k), move(kKnobX, kKnobY - 750),
                     valueIs(k),           move(kKnobX, kKnobY - 700), valueIs(k)};
         },
         "knob:Changed v=1 v=1 knob:Changed v=0.9"},
        {"under lock the first mouse move changes nothing", nullptr,
         [&](QZKnob* k) -> std::vector<Step> {
             // Travel counts from the position of the first move, not from the press: only the
             // second 50 px turn the knob, giving 0.1 and not 0.2.
             return {down(kKnobX, kKnobY), move(kKnobX, kKnobY - 50), valueIs(k), move(kKnobX, kKnobY - 100),
                     valueIs(k)};
         },
         "v=0 knob:Changed v=0.1"},
        {"under lock a first touch move turns it", nullptr,
         [&](QZKnob* k) -> std::vector<Step> {
             // The lock concerns the mouse only, so all 50 px of the first touch move count: 50 /
             // 500 = 0.1.
             return {touchDown(kKnobX, kKnobY), touchMove(kKnobX, kKnobY - 50), valueIs(k),
                     touchUp(kKnobX, kKnobY - 50)};
         },
         "knob:Changed v=0.1"},
        {"a bound knob's double click restores its default",
         [](QZKnob* k) { k->setValueDouble(0.2), k->defaultValue = 0.7, k->resetEnabled = true; },
         [&](QZKnob* k) -> std::vector<Step> {
             // The reset comes with the second press; the value is already 0.7 while the button is
             // down.
             return {down(kKnobX, kKnobY), up(kKnobX, kKnobY), doubleDown(kKnobX, kKnobY), valueIs(k)};
         },
         "knob:Changed v=0.7"},
        {"a knob never bound ignores double clicks",
         [](QZKnob* k) { k->setValueDouble(0.2), k->defaultValue = 0.7; },
         [&](QZKnob* k) -> std::vector<Step> {
             // resetEnabled is left as created; setting defaultValue alone does not switch
             // resetting on.
             return {down(kKnobX, kKnobY), up(kKnobX, kKnobY), doubleDown(kKnobX, kKnobY), valueIs(k)};
         },
         "v=0.2"},
        {"ctrl-click and release resets",
         [](QZKnob* k) { k->setValueDouble(0.2), k->defaultValue = 0.7, k->resetEnabled = true; },
         [&](QZKnob* k) -> std::vector<Step> {
             // The press only arms the reset, hence v=0.2 in between. The release is sent without
             // ctrl, so it is the modifier at the press that decides.
             return {down(kKnobX, kKnobY, ctrl), valueIs(k), up(kKnobX, kKnobY), valueIs(k)};
         },
         "v=0.2 knob:Changed v=0.7"},
        {"ctrl-click, move and release does not reset",
         [](QZKnob* k) {
             k->setMouseLock(false), k->setValueDouble(0.2), k->defaultValue = 0.7, k->resetEnabled = true;
         },
         [&](QZKnob* k) -> std::vector<Step> {
             // A drag that moved cancels the armed reset and keeps its own result, 0.2 + 50 / 500
             // = 0.3.
             return {down(kKnobX, kKnobY, ctrl), move(kKnobX, kKnobY - 50, ctrl), up(kKnobX, kKnobY - 50),
                     valueIs(k)};
         },
         "knob:Changed v=0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZKnob* k = makeKnob();
        if (c.setUp) c.setUp(k);
        settle();
        // Setting the start value to 0.2 reports Changed as well; clearing here keeps the set-up
        // out of the expected trace.
        trace.clear();
        run(c.script(k));
        EXPECT_EQ(take(), c.expected);
        // Several scripts end with the button down. The release comes after the comparison, so
        // that nothing it causes counts, and before the panel is reset, so that no drag reaches
        // into the next case.
        root->invokePointerUp({kKnobX, kKnobY}, 1, 0, false);
        resetPanel();
    }
}

// Each 10 px move is worth 0.02, which the handler rounds back to 0. The knob has to keep the
// travel through these writes, or a slow drag could never leave a step.
TEST_F(Knobs, SmallMovesAddUpUntilAWrittenBackStep) {
    QZKnob* k = makeKnob();
    k->setMouseLock(false);
    // Writes the value back to quarter steps, as the binder of a stepped parameter does.
    k->eventHandlers.push_back({[](QZWidget* w, const WidgetEvent& e) {
                                    // A write that changes the value reports Changed again and
                                    // runs this handler nested; by then the value lies on a
                                    // quarter and rounding returns the same number, so the
                                    // recursion ends.
                                    if (e.type == EventType::Changed && e.target == w)
                                        w->setValueDouble(std::round(w->getValueDouble() * 4.0) / 4.0);
                                    return false;
                                },
                                nullptr});
    settle();
    root->dispatchPointerAt({kKnobX, kKnobY}, 1, 1, 0, false);
    std::vector<double> seen;
    for (int i = 1; i <= 9; ++i) {
        // After 60 px the position is 0.12 and 0.12 * 4 = 0.48 rounds to 0; after 70 px it is 0.14
        // and 0.56 rounds to 1, a quarter step.
        root->invokePointerMove({kKnobX, kKnobY - 10 * i}, 0, false);
        seen.push_back(k->getValueDouble());
    }
    // 500 px for the range: 0.25 is reached once 62.5 px have added up; the next 20 px stay below 0.375.
    EXPECT_EQ(seen, (std::vector<double>{0, 0, 0, 0, 0, 0, 0.25, 0.25, 0.25}));
    root->invokePointerUp({kKnobX, kKnobY - 90}, 1, 0, false);
}

TEST_F(Knobs, WheelIsNotConsumedAndChangesNothing) {
    QZKnob* k = makeKnob();
    k->setValueDouble(0.4);
    WidgetEvent wheel(EventType::Wheel);
    wheel.target = k;
    wheel.deltaY = -120.0f;
    // Tried twice: straight at the knob, then through the root, where a false result means that no
    // widget on the way took the wheel either.
    EXPECT_FALSE(k->onEvent(wheel));
    EXPECT_FALSE(root->invokeWheel({kKnobX, kKnobY}, 0.0f, -120.0f, 0));
    EXPECT_EQ(k->getValueDouble(), 0.4);
}

TEST_F(Knobs, LockOnAtCaptureOffAtReleaseWithTheWarpAtTheCentre) {
    QZKnob* k = makeKnob();
    settle();
    Viewport* viewport = k->getViewport();
    ASSERT_NE(viewport, nullptr);
    // Pressed 5 px off the centre in both directions, so that the warp expected at (110, 270)
    // cannot be mistaken for a return to the press position.
    root->dispatchPointerAt({kKnobX - 5, kKnobY - 5}, 1, 1, 0, false);
    EXPECT_EQ(toolkit->mouseLockViewport, viewport);
    EXPECT_EQ(toolkit->warpPending, 0);
    root->invokePointerMove({kKnobX - 5, kKnobY - 80}, 0, false);
    root->invokePointerUp({kKnobX - 5, kKnobY - 80}, 1, 0, false);
    EXPECT_EQ(toolkit->mouseLockViewport, nullptr);
    EXPECT_EQ(toolkit->warpPending, 1);
    EXPECT_EQ(toolkit->warpPosition, (jx::Vec2T<int32_t>{kKnobX, kKnobY}));

    // Switching the lock off (or asking for steps) during a drag releases it at once.
    root->dispatchPointerAt({kKnobX, kKnobY}, 1, 1, 0, false);
    ASSERT_EQ(toolkit->mouseLockViewport, viewport);
    // Asking for steps clears the lock setting as a side effect, and the lock already held goes
    // with it while the button is still down.
    k->setStepCount(3);
    EXPECT_FALSE(k->getMouseLock());
    EXPECT_EQ(toolkit->mouseLockViewport, nullptr);
    root->invokePointerUp({kKnobX, kKnobY}, 1, 0, false);

    // Without the lock the capture leaves lock and warp alone.
    toolkit->warpPending = 0;
    // The knob still has three steps, so it takes this capture with its lock off.
    root->dispatchPointerAt({kKnobX, kKnobY}, 1, 1, 0, false);
    root->invokePointerUp({kKnobX, kKnobY}, 1, 0, false);
    EXPECT_EQ(toolkit->mouseLockViewport, nullptr);
    EXPECT_EQ(toolkit->warpPending, 0);

    // What the backend was asked, in order: the warp comes with the release of a finished drag only.
    std::string requests;
    // Writes the backend's records as one string, which checks their number and order together. A
    // request for another viewport would show up as "other".
    for (const HeadlessBackend::MouseLockRecord& r : backend.mouseLocks) {
        requests += r.viewport == viewport ? "" : "other ";
        requests += r.on ? "on " : "off ";
        if (r.warped) requests += "warp " + std::to_string(r.warp.x) + "," + std::to_string(r.warp.y) + " ";
    }
    // First drag: on, then off with the warp. Second: on, then off without one, since setStepCount
    // ended the lock. The third adds nothing.
    EXPECT_EQ(requests, "on off warp 110,270 on off ");
}

// Reads a generated table with one case per line. Results are compared as text with six decimals,
// so that is the precision of the check.
TEST_F(Knobs, CurvesAgainstPython) {
    std::ifstream in(QZ_AUDIO_CONTROL_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    QZKnob* k = makeKnob();
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, expected;
        int32_t curve = 0;
        double lo = 0, hi = 0, p = 0;
        words >> kind;
        // Lines of other kinds are skipped, and the count at the end does not include them.
        if (kind != "curve") continue;
        words >> curve >> lo >> hi >> p >> expected;
        k->setRange(lo, hi);
        k->setCurve(curve);
        char got[64];
        std::snprintf(got, sizeof got, "%.6f", k->valueFromPosition(p));
        EXPECT_EQ(got, expected) << line;
        ++checked;
    }
    // An empty or cut-off table would otherwise pass without checking anything.
    EXPECT_GE(checked, 26);
}

// Takes a position to a value and back over random ranges for four curves, then asks the plug-in's
// store for the same position, so that the knob and the parameter cannot drift apart.
TEST_F(Knobs, PositionsRoundTripAndMatchTheParameterStore) {
    QZKnob* k = makeKnob();
    // A fixed seed repeats the same sequence in each run, so a failing range comes back.
    std::mt19937_64 rng(101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    qza::ParamSpec spec;
    qza::PluginDescriptor descriptor;
    descriptor.paramCount = 1;
    // The descriptor only points at spec, so changing spec in the loop is enough for the next
    // store; spec has to outlive the stores.
    descriptor.params = &spec;
    for (int i = 0; i < 4000; ++i) {
        const int32_t curve = i % 4;
        const double lo = unit(rng) * 100.0 + 0.001;
        // The added 0.001 keeps the range from being empty when the random part is 0; lo is
        // positive for the same reason.
        const double hi = lo + unit(rng) * 10000.0 + 0.001;
        const double p = unit(rng);
        k->setRange(lo, hi);
        k->setCurve(curve);
        k->setValueDouble(k->valueFromPosition(p));
        ASSERT_NEAR(k->getNormalizedPosition(), p, 1e-9) << curve << " " << lo << ".." << hi << " p " << p;
        // The store is compared for curves 1 to 3 only; curve 0 has just the round trip.
        if (curve == 0) continue;
        spec.minValue = float(lo);
        spec.maxValue = float(hi);
        spec.curve = uint8_t(curve);
        qza::ParamStore store;
        ASSERT_TRUE(store.init(&descriptor));
        const float plain = float(k->getValueDouble());
        // The range ends and the value went through float on their way to the store, so the
        // tolerance is 1e-5 here against 1e-9 for the pure double round trip.
        ASSERT_NEAR(store.plainToNormalized(0, plain), k->getNormalizedPosition(), 1e-5)
            << curve << " " << lo << ".." << hi << " p " << p;
    }
}

TEST_F(Knobs, BadArgumentsChangeNothing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const float nanf = std::nanf("");
    QZKnob* k = makeKnob();
    k->setRange(-1, 1);
    k->setValueDouble(0.5);
    // Range and speed differ from a new knob's 0..1 and 1, so a setter that fell back to its
    // default would be noticed as well.
    k->setSpeed(3.0f);
    k->setArc(10.0f, 20.0f);
    trace.clear();
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* events;
        double value;
    };
    const Case cases[] = {
        {"NaN value", [=] { k->setValueDouble(nan); }, "", 0.5},
        {"NaN range end", [=] { k->setRange(nan, 2); }, "", 0.5},
        {"infinite range end", [=] { k->setRange(-inf, 2); }, "", 0.5},
        {"NaN speed", [=] { k->setSpeed(nanf); }, "", 0.5},
        {"infinite speed", [=] { k->setSpeed(float(inf)); }, "", 0.5},
        {"NaN arc", [=] { k->setArc(nanf, 10.0f); }, "", 0.5},
        {"infinite sweep", [=] { k->setArc(0.0f, float(inf)); }, "", 0.5},
        {"+inf value goes to the top", [=] { k->setValueDouble(inf); }, "knob:Changed", 1.0},
        {"-inf value goes to the bottom", [=] { k->setValueDouble(-inf); }, "knob:Changed", -1.0},
    };
    // The cases share one knob and build on each other. The two infinite values stand last because
    // they do move the value away from the 0.5 the earlier rows expect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(take(), c.events);
        EXPECT_EQ(k->getValueDouble(), c.value);
        EXPECT_EQ(k->getRange(), (jx::RangeD{-1, 1}));
        EXPECT_EQ(k->getSpeed(), 3.0f);
        EXPECT_EQ(k->getArcStart(), 10.0f);
        EXPECT_EQ(k->getArcSweep(), 20.0f);
    }
}

TEST_F(Knobs, SettersKeepTheirLimits) {
    QZKnob* k = makeKnob();
    k->setValueDouble(0.5);
    trace.clear();
    k->setRange(5, 1);
    EXPECT_EQ(k->getRange(), (jx::RangeD{1, 5}));
    // The reversed ends are swapped to 1..5, and the old value 0.5 is lifted to the new lower end,
    // which counts as a change and is reported once.
    EXPECT_EQ(k->getValueDouble(), 1.0);
    EXPECT_EQ(take(), "knob:Changed");
    k->setStepCount(1);
    // A single step is stored as 0, which means continuous; that is why the lock is still on at
    // the end, unlike after setStepCount(3).
    EXPECT_EQ(k->getStepCount(), 0);
    k->setStripFrames(70000);
    EXPECT_EQ(k->getStripFrames(), 65535);
    k->setStripColumns(0);
    EXPECT_EQ(k->getStripColumns(), 1);
    EXPECT_TRUE(k->getMouseLock()) << "a continuous knob keeps its lock";
}

// Inflates a knob from text without any window. A key that is absent or unknown leaves the
// default, and the keys obey the same limits as the setters.
TEST_F(Knobs, ResourceKeys) {
    struct Case {
        const char* text;
        // Off once step-count gives real steps, unless mouse-lock is written out and overrides
        // that.
        bool mouseLock;
        // With min 5 and max 1 the ends are swapped to 1..5 and the value follows to 1; with max
        // alone the minimum stays 0.
        double minimum, maximum, value;
        int32_t steps;
        float speed;
        uint8_t side;
    };
    const Case cases[] = {
        {"step-count 3\n", false, 0, 1, 0, 3, 1.0f, 0},
        {"step-count 3\nmouse-lock true\n", true, 0, 1, 0, 3, 1.0f, 0},
        {"range\n\tmin 5\n\tmax 1\n", true, 1, 5, 1, 0, 1.0f, 0},
        {"range\n\tmax 4\n", true, 0, 4, 0, 0, 1.0f, 0},
        {"speed 0\ntooltip-side below\n", true, 0, 1, 0, 0, 1e-4f, 2},
        {"tooltip-side sideways\n", true, 0, 1, 0, 0, 1.0f, 0},
        {"step-count 1\n", true, 0, 1, 0, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        QZKnob knob;
        InflateContext context;
        context.node = &node;
        knob.onInflate(context);
        EXPECT_EQ(knob.getMouseLock(), c.mouseLock);
        EXPECT_EQ(knob.getRange(), (jx::RangeD{c.minimum, c.maximum}));
        EXPECT_EQ(knob.getValueDouble(), c.value);
        EXPECT_EQ(knob.getStepCount(), c.steps);
        EXPECT_EQ(knob.getSpeed(), c.speed);
        EXPECT_EQ(knob.getTooltipSide(), c.side);
    }
}

} // namespace
} // namespace qz::testing
