// Kinetic scrolling: seeded scripts of drags, releases, flings, animated scrolls and wheel zooms replayed
// against an independent Python transcription; the spring, fling and smoothing filter against scipy; and
// the edge cases of the drag, the release speed, animated scrolling, zoom, the pool and bad input.
#include "qz/core/KineticScrollPool.h"

#include "qz/core/WidgetScrolling.h"

#include "ToolkitFixture.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A scrollable, zoomable widget that stores what it is told, clamping when asked.
class ScriptScroller : public QZWidget {
public:
    ScrollInfo getScrollInfo() const override { return info; }
    void setScrollPosition(int64_t x, int64_t y, bool clamp) override {
        if (clamp) {
            // The upper bound is raised to at least the lower one because std::clamp is undefined
            // when its bounds are reversed. A range with maxX below minX therefore collapses to
            // minX.
            x = std::clamp(x, info.minX, std::max(info.minX, info.maxX));
            y = std::clamp(y, info.minY, std::max(info.minY, info.maxY));
        }
        info.x = x;
        info.y = y;
        ++moves;
    }
    ScrollOptions getScrollOptions() const override { return options; }
    jx::Vec2T<int32_t> getChildOffset() const override {
        // Positions are 64-bit but child offsets are 32-bit, so the negated value is clamped
        // before it is narrowed. A position of 2^40 gives INT32_MIN rather than whatever its low
        // 32 bits happen to hold.
        auto negated = [](int64_t v) { return int32_t(std::clamp<int64_t>(-v, INT32_MIN, INT32_MAX)); };
        return {negated(info.x), negated(info.y)};
    }
    // These limits must agree with the clamps in setZoom: x may lie between 0.05 and 20, while y
    // has 1.0 as both minimum and maximum and so cannot zoom.
    ZoomInfo getZoom() const override { return {{0.05, 20.0, zoomX, 1.0, 1.0, zoomY}, false}; }
    void setZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool) override {
        zoomX = std::clamp(zoom.x, 0.05, 20.0);
        zoomY = std::clamp(zoom.y, 1.0, 1.0);
        lastAnchor = anchor;
    }
    ScrollInfo info{};
    ScrollOptions options{};
    double zoomX = 1.0, zoomY = 1.0;
    jx::Vec2T<int32_t> lastAnchor{};
    int moves = 0;
};

class KineticScroll : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        mainRoot()->rect = {0, 0, 1000, 1000};
        // The fields run minimum, maximum, position for x and then for y. The default scroller
        // thus has no range on x and 0 to 1000 on y, seen through a view 300 high.
        w = add({0, 0, 200, 300}, {0, 0, 0, 0, 1000, 0});
    }
    ScriptScroller* add(jx::RectT<int32_t> rect, ScrollInfo info, QZWidget* parent = nullptr) {
        auto* s = new ScriptScroller();
        s->rect = rect;
        s->info = info;
        (parent ? parent : mainRoot())->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
        return s;
    }
    // Acquires a state if the widget has none and returns the existing one otherwise. The result
    // is null when the pool is full, and a pointer kept across frames dangles in effect once an
    // update has freed its idle state, so tests call this again after running a motion out.
    KineticScrollState* state(QZWidget* widget = nullptr) {
        return ui->kineticScroll.acquire(widget ? widget : w);
    }
    // Looks the state up without acquiring one, so checking the mode cannot bring a freed state
    // back. A widget without a state counts as Idle.
    int32_t modeOf(QZWidget* widget) {
        KineticScrollState* s = ui->kineticScroll.get(ui->kineticScroll.find(widget));
        return s ? s->mode : KineticScrollState::Idle;
    }
    // Frames of dt until the widget's state is freed (at most `limit`); the number run.
    int runFrames(double dt, int limit = 2000, QZWidget* widget = nullptr) {
        // The clock and the update advance by the same dt, as the motions depend on both. A result
        // equal to the limit normally means the motion was still running when the loop gave up.
        int n = 0;
        while (n < limit && ui->kineticScroll.find(widget ? widget : w) != KineticScrollPool::kNone) {
            ui->now += dt;
            ui->kineticScroll.update(dt);
            ++n;
        }
        return n;
    }
    ScriptScroller* w = nullptr;
};

// strtod reads hexadecimal floating-point text as well as decimal, and the hexadecimal form
// carries a double without any decimal rounding.
double hexNumber(const std::string& s) {
    return std::strtod(s.c_str(), nullptr);
}

std::vector<std::string> linesOf(const char* kind) {
    std::ifstream in(QZ_KINETIC_SCROLL_CASES);
    std::vector<std::string> out;
    std::string line;
    // The trailing space makes the kind match as a whole word. A file that cannot be opened yields
    // an empty list, which the callers catch by asserting the number of cases.
    const std::string prefix = std::string(kind) + " ";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

// Each step line holds an operation with its arguments, then "=" and the expected x, y, mode and
// zoom. The step is applied to the current scroller and compared at once, so a mismatch stops the
// test at the first step that diverges.
TEST_F(KineticScroll, SeededScriptsMatchTheTranscriptionFrameByFrame) {
    std::ifstream in(QZ_KINETIC_SCROLL_CASES);
    ASSERT_TRUE(in.good());
    std::string line;
    int scripts = 0, steps = 0;
    std::vector<int> modesSeen(6, 0);
    ScriptScroller* s = nullptr;
    QZWidget* tracked = nullptr; // a child of s, kept into view by "track"
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string op;
        words >> op;
        if (op == "script") {
            ScrollInfo info{};
            int32_t width = 0, height = 0, dpi = 0, lock = 0, noOverscroll = 0;
            words >> info.minX >> info.maxX >> info.minY >> info.maxY >> width >> height >> dpi >> lock >>
                noOverscroll >> info.x >> info.y;
            // A script starts from a new scroller so that no motion or drag history carries over
            // from the previous one. The tracked child hung under the old scroller, so its pointer
            // is dropped too and the next "track" creates another. Deleting the initial null
            // pointer has no effect.
            delete s;
            tracked = nullptr;
            s = add({0, 0, width, height}, info);
            // A scale of 1 corresponds to 96 dpi, so a script at 144 dpi runs with 1.5.
            s->scale = float(dpi) / 96.0f;
            s->options.lockDominantAxis = uint8_t(lock);
            s->options.disableOverscroll = uint8_t(noOverscroll);
            // Restarting the clock gives every script the same time base, whatever the scripts
            // before it added.
            ui->now = 1.0;
            ++scripts;
            continue;
        }
        // The spring, fling and filter lines share this file but belong to the tests below, and
        // "end" carries no expected result to compare.
        if (op == "end" || op == "spring" || op == "fling" || op == "filter") continue;
        SCOPED_TRACE(::testing::Message() << "script " << scripts << ": " << line);
        ASSERT_NE(s, nullptr);
        std::string a, b, c;
        if (op == "drag") {
            words >> a >> b;
            state(s)->onDrag({std::stoi(a), std::stoi(b)});
        } else if (op == "time") {
            words >> a;
            // Only the clock moves here, with no update. This is how a script spaces its drags in
            // time or pauses before a release.
            ui->now += hexNumber(a);
        } else if (op == "release") {
            state(s)->release(0.8);
        } else if (op == "settle") {
            state(s)->settle();
        } else if (op == "frame") {
            words >> a;
            ui->now += hexNumber(a);
            ui->kineticScroll.update(hexNumber(a));
        } else if (op == "by") {
            words >> a >> b >> c;
            // The third word is the accumulate flag: "1" extends a running target instead of
            // starting from the current position.
            state(s)->animateScrollBy(std::stoll(a), std::stoll(b), c == "1", 0.0, 0.0);
        } else if (op == "to") {
            words >> a >> b;
            state(s)->animateScrollTo(std::stoll(a), std::stoll(b));
        } else if (op == "outside") {
            words >> a >> b;
            // Moves the widget directly, without telling the scroll state, as application code
            // would. A running animation has to notice the change by itself in a later frame.
            s->setScrollPosition(std::stoll(a), std::stoll(b), true);
        } else if (op == "track" || op == "move-tracked") {
            // Within this branch w and h are the words for width and height, and w hides the
            // fixture's scroller of the same name.
            std::string w, h, mx, my, duration;
            words >> a >> b;
            if (!tracked) {
                tracked = new QZWidget;
                s->insertChildRelative(tracked, ChildRelation::Before, nullptr, 0);
            }
            if (op == "track") {
                words >> w >> h >> mx >> my >> duration;
                tracked->rect = {std::stoi(a), std::stoi(b), std::stoi(w), std::stoi(h)};
                state(s)->trackScrollIntoView(tracked, std::stoi(mx), std::stoi(my), hexNumber(duration));
            } else {
                // Only the rectangle changes and the state gets no call, so the motion must pick
                // up the new place when the next frame runs.
                tracked->rect.x = std::stoi(a);
                tracked->rect.y = std::stoi(b);
            }
        } else if (op == "gesture-begin") {
            words >> a >> b;
            state(s)->gestureBegin({std::stoi(a), std::stoi(b)});
        } else if (op == "gesture") {
            std::string d;
            words >> a >> b >> c >> d;
            state(s)->gestureUpdate(0.0, {hexNumber(a), hexNumber(b)}, {std::stoi(c), std::stoi(d)});
        } else if (op == "gesture-end") {
            state(s)->gestureEnd(1.4);
        } else if (op == "zoom") {
            words >> a;
            state(s)->animateZoom({0.0, hexNumber(a)}, {5, 7});
        } else {
            FAIL() << "unknown step";
        }
        std::string eq, zoom;
        int64_t x = 0, y = 0;
        int32_t mode = 0;
        words >> eq >> x >> y >> mode >> zoom;
        // Doubles as a check of the parsing: an operation that read too few or too many words
        // would leave something other than "=" next in the stream.
        ASSERT_EQ(eq, "=");
        ASSERT_EQ(s->info.x, x);
        ASSERT_EQ(s->info.y, y);
        // A state that the update has already freed compares as Idle here.
        ASSERT_EQ(modeOf(s), mode);
        // The zoom goes through exp2 and log2, whose last bits differ between C libraries.
        ASSERT_NEAR(s->zoomX, hexNumber(zoom), 1e-12 * hexNumber(zoom));
        ++modesSeen[size_t(mode)];
        ++steps;
    }
    // These totals keep the test from passing on a truncated case file, and the mode counts below
    // keep it from passing on scripts that hardly reach some of the modes.
    EXPECT_EQ(scripts, 120);
    EXPECT_GT(steps, 5000);
    for (int m : {0, 1, 2, 3, 4, 5})
        EXPECT_GT(modesSeen[size_t(m)], 20) << "mode " << m << " is exercised";
}

TEST_F(KineticScroll, SpringFollowsTheDampedOscillatorEquation) {
    const std::vector<std::string> cases = linesOf("spring");
    ASSERT_EQ(cases.size(), 3u);
    for (const std::string& line : cases) {
        SCOPED_TRACE(line.substr(0, 60));
        std::istringstream words(line);
        std::string kind, x0, v, dt;
        int n = 0;
        words >> kind >> x0 >> v >> dt >> n;
        OverscrollSpring spring;
        initSpring(spring, hexNumber(x0), hexNumber(v), 0.5);
        int compared = 0;
        for (int k = 0; k < n; ++k) {
            std::string expected;
            words >> expected;
            const double x = spring.step(hexNumber(dt));
            // The comparison covers the motion only up to the step that reports it done. The count
            // after the loop makes sure that a spring which stops at once does not pass for lack
            // of comparisons.
            if (spring.done) break;
            EXPECT_NEAR(x, hexNumber(expected), 1e-9) << "step " << k;
            ++compared;
        }
        EXPECT_GT(compared, 10);
    }
}

TEST_F(KineticScroll, FlingTravelsTheIntegralOfItsSpeedCurve) {
    const std::vector<std::string> cases = linesOf("fling");
    ASSERT_EQ(cases.size(), 6u);
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::string kind, v, ratio, distance;
        int fps = 0;
        words >> kind >> v >> ratio >> fps >> distance;
        FlingCurve curve;
        initFlingCurve(curve, 0.0, hexNumber(v), hexNumber(ratio));
        double sum = 0.0;
        // The frame cap only keeps a curve that never finishes from hanging the test. It would
        // then show up as a wrong distance.
        for (int frames = 0; !curve.finished && frames < 100000; ++frames)
            sum += curve.step(1.0 / fps);
        EXPECT_NEAR(sum / hexNumber(distance), 1.0, 1e-5);
        // Exact equality is intended: the curve starts at 0 and step returns the distance it has
        // just added, so both sums make the same additions in the same order.
        EXPECT_EQ(curve.position, sum);
    }
}

TEST_F(KineticScroll, SmoothingFilterIsThePrewarpedBilinearLowPass) {
    const std::vector<std::string> cases = linesOf("filter");
    ASSERT_EQ(cases.size(), 3u);
    for (const std::string& line : cases) {
        SCOPED_TRACE(line.substr(0, 40));
        std::istringstream words(line);
        std::string kind, dt;
        int n = 0;
        words >> kind >> dt >> n;
        // The filter carries its state from one frame to the next, so each case needs a new one.
        // Feeding it a constant 1.0 records its step response.
        SmoothingFilter filter;
        for (int k = 0; k < n; ++k) {
            std::string expected;
            words >> expected;
            EXPECT_NEAR(filter.step(1.0, hexNumber(dt)), hexNumber(expected), 1e-12) << "frame " << k;
        }
    }
}

TEST_F(KineticScroll, RubberBandAndItsInverse) {
    for (double e : {1.0, 37.0, 300.0, 1080.0}) {
        // The step of 1/16 is exact in binary, so the loop hits 0 and both ends precisely. It
        // stops at 3 because the offset is flat beyond that and could not be inverted.
        for (double f = -3.0; f <= 3.0; f += 0.0625) {
            const double r = f * e;
            // The cube root magnifies the rounding of the two constants near |r| = e: far below a pixel.
            EXPECT_NEAR(rubberBandInverse(rubberBandOffset(r, e), e), r, 1e-5 * e) << r << " of " << e;
        }
        // With an extent of 300, a pull of 900 shows 0.1733 * 300 * 9 = 468 px, which is the 1.56
        // extents named in the message.
        EXPECT_NEAR(rubberBandOffset(3 * e, e), 0.17333333333333334 * e * 9, 1e-9 * e) << "1.56 e at 3 e";
        EXPECT_EQ(rubberBandOffset(10 * e, e), rubberBandOffset(3 * e, e)) << "no further beyond 3 e";
    }
    EXPECT_EQ(rubberBandOffset(5.0, 0.0), rubberBandOffset(5.0, 1.0)) << "an extent below 1 counts as 1";
}

TEST_F(KineticScroll, FlingAtTwiceTheDpiCoversTheSamePhysicalDistance) {
    for (double v : {400.0, 3000.0, 20000.0}) {
        double travelled[2] = {};
        for (int i = 0; i < 2; ++i) {
            const double ratio = i + 1.0;
            FlingCurve curve;
            // Both the speed and the pixel ratio are doubled in the second round, for example 3000
            // px/s at ratio 1 against 6000 at ratio 2. Dividing the distance by the ratio must
            // then give the same length.
            initFlingCurve(curve, 0.0, v * ratio, ratio);
            while (!curve.finished)
                curve.step(1.0 / 60.0);
            travelled[i] = curve.travelled / ratio;
        }
        EXPECT_NEAR(travelled[1] / travelled[0], 1.0, 1e-12) << v;
    }
    FlingCurve slow;
    initFlingCurve(slow, 0.0, 0.9, 1.0);
    EXPECT_TRUE(slow.finished) << "under 1 px/s: no fling";
}

// The expected speed blends 0.3 of the average over the chosen samples with 0.7 of the fastest
// pair of neighbouring samples. The average has 0.00001 s added to its time, the pair has not.
TEST_F(KineticScroll, ReleaseSpeedFromTheNewestSamples) {
    struct Case {
        const char* name;
        std::vector<KineticSample> samples; // oldest first
        double expected;
    };
    // For the reversal case, four samples of 10 px in 0.01 s give 40 / 0.04001, about 999.75, and
    // a pair gives 20 / 0.02 = 1000. The blend is about 999.93 px/s.
    const double runV = 40.0 / (0.04 + 0.00001), runPeak = 20.0 / 0.02;
    // For three samples the sum is 30 - 10 - 10 = 10 px in 0.03 s, about 333.2 px/s. The newest
    // pair gives -1000 and the older one +1000, and as the newest is met first the result is about
    // -600.
    const double shortV = 10.0 / (0.03 + 0.00001);
    const Case cases[] = {
        // Walking back, the fifth sample reverses: only the newest run of four counts.
        {"reversal ends the run",
         {{0.01, -20}, {0.01, -20}, {0.01, 10}, {0.01, 10}, {0.01, 10}, {0.01, 10}},
         0.3 * runV + 0.7 * runPeak},
        // Fewer than four samples are taken whole; the peak pair keeps the first of equal magnitudes.
        {"three taken whole", {{0.01, 30}, {0.01, -10}, {0.01, -10}}, 0.3 * shortV + 0.7 * (-1000.0)},
        {"under 5 px", {{0.01, 2}, {0.01, 2}}, 0.0},
        // The walk stops after the sample that brings the time above 0.05 s.
        {"window", {{0.5, 100}, {0.04, 4}, {0.02, 4}}, 0.3 * (8.0 / (0.06 + 0.00001)) + 0.7 * (8.0 / 0.06)},
        {"clamped", {{0.0001, 50}, {0.0001, 50}, {0.0001, 50}}, 64000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KineticAxis axis;
        for (const KineticSample& s : c.samples)
            axis.addSample(s.dt, s.delta);
        EXPECT_NEAR(estimateVelocity(axis, 0, 1000, 500, 1.0, 0.8), c.expected,
                    1e-9 * std::max(1.0, std::fabs(c.expected)));
    }
    // At position -30 with a minimum of 0 the axis already hangs 30 px outside. The estimate is
    // then zero in spite of the fast sample, and the call sets up the spring as a side effect.
    KineticAxis pulled;
    pulled.addSample(0.01, 100);
    EXPECT_EQ(estimateVelocity(pulled, 0, 1000, -30, 1.5, 0.8), 0.0) << "overscrolled: the spring instead";
    EXPECT_TRUE(pulled.overscrolled);
    EXPECT_TRUE(pulled.spring.belowMin);
    EXPECT_EQ(pulled.spring.timeScale, 0.8);
    EXPECT_EQ(pulled.spring.threshold, 1.5);
    // The two coefficients add up to the displacement at time zero, so the spring starts exactly
    // where the content is shown.
    EXPECT_NEAR(pulled.spring.c1 + pulled.spring.c2, -30.0, 1e-12);
}

TEST_F(KineticScroll, ReleaseAfterAPauseDropsTheHistory) {
    struct Case {
        double pause;
        bool flings;
    };
    for (const Case c : {Case{0.04, true}, Case{0.06, false}}) {
        w->info.y = 500;
        KineticScrollState* s = state();
        ui->now = 5.0;
        for (int i = 0; i < 5; ++i) {
            s->onDrag({0, 20});
            ui->now += 0.01;
        }
        // The loop has already let 0.01 s pass after the last drag, so only the rest of the pause
        // is added. The two cases put the limit between 0.04 and 0.06 s.
        ui->now += c.pause - 0.01;
        // Taken after the drags, which moved the content themselves, so that only movement caused
        // by the release counts as a fling.
        const int64_t before = w->info.y;
        s->release(0.8);
        runFrames(1.0 / 60.0);
        EXPECT_EQ(w->info.y > before, c.flings) << c.pause;
    }
}

TEST_F(KineticScroll, DragPastTheEdgeShowsTheRubberBandAndComesBack) {
    w->info.y = 990;
    KineticScrollState* s = state();
    s->onDrag({0, 40}); // 10 px to the end, the whole 40 handed on past it
    const double shown = std::round(rubberBandOffset(40, 300));
    EXPECT_EQ(w->info.y, 1000 + int64_t(shown));
    EXPECT_TRUE(s->y.overscrolled);
    EXPECT_EQ(s->y.rawOverscroll, 40);
    s->onDrag({0, 60}); // further out
    EXPECT_EQ(s->y.rawOverscroll, 100);
    // The shown offset is worked out anew from the whole raw pull of 100. Adding a damped 60 to
    // the damped 40 would give a different position, because the band is not linear.
    EXPECT_EQ(w->info.y, 1000 + std::llround(rubberBandOffset(100, 300)));
    const int64_t displayed = w->info.y - 1000;
    // On the way back the content follows the finger pixel for pixel, measured from what is shown
    // and not from the raw pull.
    s->onDrag({0, -5}); // back by less than shown
    EXPECT_EQ(w->info.y, 1000 + displayed - 5);
    EXPECT_TRUE(s->y.overscrolled);
    // Of the shown overscroll, displayed - 5 is left. The drag uses that up to reach 1000 and has
    // 30 px over, which scroll normally to 970.
    s->onDrag(
        {0, int32_t(-(displayed - 5) - 30)}); // back past the edge: scrolls on normally in the same step
    EXPECT_EQ(w->info.y, 970);
    EXPECT_FALSE(s->y.overscrolled);
}

TEST_F(KineticScroll, PulledPastTheMaximumBackToTheEdgeStaysThere) {
    // A move back that exactly removes the shown overscroll ends at the maximum it hung from.
    w->info.y = 1000;
    KineticScrollState* s = state();
    s->onDrag({0, 30});
    const int64_t shown = w->info.y - 1000;
    // Without a visible overscroll the move back would be zero and the test would prove nothing.
    ASSERT_GT(shown, 0);
    s->onDrag({0, int32_t(-shown)});
    EXPECT_EQ(w->info.y, 1000);
}

TEST_F(KineticScroll, LockToTheDominantAxisAndNoOverscroll) {
    w->info.maxX = 1000;
    w->options.lockDominantAxis = 1;
    KineticScrollState* s = state();
    s->onDrag({10, 3});
    s->onDrag({2, 50});
    EXPECT_EQ(w->info.x, 12);
    EXPECT_EQ(w->info.y, 0) << "the first move chose x for the whole drag";
    s->stop();

    w->options = {};
    w->options.disableOverscroll = 1;
    // Releasing the state drops the axis lock and the drag samples, so the second half starts
    // clean with a newly acquired one.
    ui->kineticScroll.removeWidget(w);
    w->info = {0, 0, 0, 0, 1000, 980};
    s = state();
    ui->now = 10.0;
    for (int i = 0; i < 4; ++i) {
        s->onDrag({0, 15});
        // From 980 the drags of 15 reach 995 and would then reach 1010, but with overscroll
        // disabled the position stays at 1000.
        EXPECT_EQ(w->info.y, std::min<int64_t>(995 + 15 * i, 1000)) << "stops at the edge";
        ui->now += 0.01;
    }
    // Moving back to 900 leaves the fling 100 px to run before it meets the edge. The samples of
    // the drag are untouched and still supply the speed.
    w->info.y = 900;
    s->release(0.8); // the drag's speed flings it into the edge
    int maxSeen = 0;
    // The frames are run by hand because the furthest position has to be recorded after each one,
    // which runFrames does not do.
    for (int i = 0; i < 200 && ui->kineticScroll.find(w) != KineticScrollPool::kNone; ++i) {
        ui->now += 1.0 / 60.0;
        ui->kineticScroll.update(1.0 / 60.0);
        maxSeen = std::max<int>(maxSeen, int(w->info.y));
    }
    EXPECT_EQ(maxSeen, 1000) << "no bounce past the edge";
    EXPECT_EQ(w->info.y, 1000);
}

TEST_F(KineticScroll, FlingIntoTheEdgeBouncesAndSettlesThere) {
    w->info.y = 900;
    KineticScrollState* s = state();
    ui->now = 3.0;
    s->startFling(0.0, 6000.0);
    bool wasPast = false;
    for (int i = 0; i < 2000 && ui->kineticScroll.find(w) != KineticScrollPool::kNone; ++i) {
        ui->now += 1.0 / 144.0;
        ui->kineticScroll.update(1.0 / 144.0);
        // Must be remembered while the motion runs, since the spring has brought the content back
        // to 1000 by the end.
        wasPast = wasPast || w->info.y > 1000;
    }
    EXPECT_TRUE(wasPast);
    EXPECT_EQ(w->info.y, 1000);
}

TEST_F(KineticScroll, SettleOnlyKeepsAnOverscrolledMotion) {
    w->info.y = 500;
    KineticScrollState* s = state();
    s->onDrag({0, 10});
    s->settle();
    EXPECT_EQ(s->mode, KineticScrollState::Idle) << "inside the range: stopped";
    // The state is idle but still held, as only an update frees it and none has run, so s may be
    // used again. The small outward drag makes it notice the overscroll.
    w->info.y = -40;
    s->onDrag({0, -1});
    s->settle();
    EXPECT_EQ(s->mode, KineticScrollState::Flinging);
    EXPECT_TRUE(s->x.fling.finished && s->y.fling.finished) << "only the springs run";
    runFrames(1.0 / 60.0);
    EXPECT_EQ(w->info.y, 0);
}

TEST_F(KineticScroll, AnimatedScrollsFollowOutsideChangesByKind) {
    struct Case {
        const char* name;
        bool byDelta;
        int64_t expected;
    };
    // Both start at 100 and aim for 400, and an outside change adds 200 on the way. The relative
    // scroll shifts its target to 600, while the absolute one still ends at 400.
    for (const Case& c :
         {Case{"by: the target moves along", true, 600}, Case{"to: the target stays", false, 400}}) {
        SCOPED_TRACE(c.name);
        ui->kineticScroll.removeWidget(w);
        w->info.y = 100;
        KineticScrollState* s = state();
        if (c.byDelta) {
            s->animateScrollBy(0, 300, false, 0, 0);
        } else {
            s->animateScrollTo(0, 400);
        }
        // One frame is run first so that the outside change meets an animation already under way.
        ui->now += 1.0 / 60.0;
        ui->kineticScroll.update(1.0 / 60.0);
        w->setScrollPosition(0, w->info.y + 200, true);
        runFrames(1.0 / 60.0);
        EXPECT_EQ(w->info.y, c.expected);
    }
    // Accumulated requests extend the running target without a jump.
    w->info.y = 0;
    KineticScrollState* s = state();
    s->animateScrollBy(0, 100, true, 0, 0);
    ui->now += 1.0 / 60.0;
    ui->kineticScroll.update(1.0 / 60.0);
    // This is a copy, so it keeps the filter as it was before the second request and can be
    // compared with the live one afterwards.
    const SmoothingFilter running = s->y.filter;
    s->animateScrollBy(0, 100, true, 0, 0);
    // The second 100 is added to the running target of 100. Counted from the current position,
    // which one frame has barely moved, the target would fall short of 200.
    EXPECT_EQ(s->y.target, 200.0);
    EXPECT_EQ(s->y.filter.s1, running.s1) << "the motion keeps its speed: it bends, it does not restart";
    EXPECT_EQ(s->y.filter.s2, running.s2);
    EXPECT_EQ(s->y.filter.base, running.base);
    runFrames(1.0 / 60.0);
    EXPECT_EQ(w->info.y, 200);
}

TEST_F(KineticScroll, ATargetBeyondTheRangeEndsAtTheEdge) {
    w->info.y = 900;
    KineticScrollState* s = state();
    s->animateScrollTo(0, 5000);
    int frames = 0;
    for (; frames < 100 && modeOf(w) == KineticScrollState::AnimatedScroll; ++frames) {
        ui->now += 1.0 / 60.0;
        ui->kineticScroll.update(1.0 / 60.0);
        if (w->info.y < 1000) {
            EXPECT_EQ(modeOf(w), KineticScrollState::AnimatedScroll);
        }
    }
    EXPECT_EQ(w->info.y, 1000);
    // The target lies 4000 px past the end. The animation must give up once the edge stops it,
    // rather than go on chasing a target it cannot reach.
    EXPECT_LT(frames, 10) << "ended in the frame that was blocked";
}

TEST_F(KineticScroll, ScrollIntoViewMarginsAndModes) {
    auto* child = new QZWidget();
    w->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    struct Case {
        const char* name;
        float scale;
        jx::RectT<int32_t> rect;
        int32_t mode;
        int32_t expected;
    };
    // The view is 0..300 on y.
    const Case cases[] = {
        {"23 px at 144 dpi", 1.5f, {0, 400, 10, 20}, ScrollIntoViewMode::Nearest, 400 + 20 + 23 - 300},
        {"15 px at 96 dpi", 1.0f, {0, 400, 10, 20}, ScrollIntoViewMode::Nearest, 400 + 20 + 15 - 300},
        {"never more than the free space", 1.0f, {0, 400, 10, 290}, ScrollIntoViewMode::Start, 400 - 10},
        {"covering the view: nearest 0", 1.0f, {0, -50, 10, 500}, ScrollIntoViewMode::Nearest, 0},
        {"centre of a visible one",
         1.0f,
         {0, 20, 10, 20},
         ScrollIntoViewMode::Centre,
         20 - 15 + (50 - 300) / 2},
    };
    // The margin is 15 px times the scale, so 1.5 gives 22.5, rounded to 23, and a delta of 143. A
    // child of 290 in the view of 300 leaves only 10 px, which becomes its margin. For the centred
    // child, the 20 px grow to 50 with both margins and the delta is 5 - 125 = -120.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->scale = c.scale;
        child->rect = c.rect;
        EXPECT_EQ(computeScrollIntoViewDelta(w, child, 0, c.mode).y, c.expected);
    }
}

TEST_F(KineticScroll, TrackingKeepsAMovingWidgetInViewAndSurvivesItsDeath) {
    auto* child = new QZWidget();
    child->rect = {0, 700, 10, 20};
    w->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    ui->now = 20.0;
    KineticScrollState* s = state();
    s->trackScrollIntoView(child, 0, ScrollIntoViewMode::Nearest, 1.0);
    for (int i = 0; i < 30; ++i) {
        ui->now += 1.0 / 60.0;
        ui->kineticScroll.update(1.0 / 60.0);
    }
    // Half of the requested second has passed, so the child moves while the motion towards its old
    // place is still running.
    child->rect.y = 800; // it moves: the motion follows
    runFrames(1.0 / 60.0);
    const int64_t top = 800 - w->info.y; // in the view
    EXPECT_GE(top - 15, 0);
    EXPECT_LE(top + 20 + 15, 300) << "shown with its margin where it went";

    // The previous motion ran until its state was freed, so the old pointer must not be used and a
    // state is acquired again.
    s = state();
    s->trackScrollIntoView(child, 0, ScrollIntoViewMode::Start, 1.0);
    ui->now += 1.0 / 60.0;
    ui->kineticScroll.update(1.0 / 60.0);
    delete child; // mid-motion
    // The state refers to its child through a handle that reads as null after the child's
    // destruction, which is why later frames do not reach a deleted widget.
    EXPECT_EQ(s->tracked.get(), nullptr);
    EXPECT_LT(runFrames(1.0 / 60.0), 2000) << "the motion ends without it";
}

TEST_F(KineticScroll, WheelZoomHalvesPerUnitAndKeepsY) {
    w->zoomX = 4.0;
    KineticScrollState* s = state();
    s->animateZoom({3.0, 1.0}, {50, 60});
    // One unit on y multiplies the zoom by 2^-1, taking 4.0 to 2.0. The 3.0 on x has no effect on
    // the result.
    EXPECT_NEAR(s->zoomTargetX, 2.0, 1e-12);
    EXPECT_EQ(s->zoomTargetY, 1.0);
    const double target = s->zoomTargetX;
    const int frames = runFrames(1.0 / 144.0);
    EXPECT_GT(frames, 3);
    EXPECT_EQ(w->zoomX, target) << "the last frame sets the exact target";
    EXPECT_EQ(w->lastAnchor, (jx::Vec2T<int32_t>{50, 60}));
    s = state();
    s->animateZoom({0.0, -1.0}, {0, 0});
    s->animateZoom({0.0, -1.0}, {0, 0});
    // From a zoom of 2.0, two requests of -1 with no frame between them both aim at 4.0. Building
    // on the pending target would have given 8.0.
    EXPECT_NEAR(s->zoomTargetX, 4.0, 1e-12) << "each request starts from the current zoom, not the target";
}

TEST_F(KineticScroll, GesturePinchZoomsAndPansWithThePoint) {
    w->info.y = 200;
    KineticScrollState* s = state();
    s->gestureBegin({100, 100});
    // The combined factor 3.0 is ignored in favour of the pair, so x zooms to 2.0. The zoom is
    // anchored at the previous point (100, 100), and the point's move up by 10 px then scrolls y
    // from 200 to 210.
    s->gestureUpdate(3.0, {2.0, 1.0}, {100, 90}); // axes not linked: the pair counts
    EXPECT_EQ(w->zoomX, 2.0);
    EXPECT_EQ(w->lastAnchor, (jx::Vec2T<int32_t>{100, 100}));
    EXPECT_EQ(w->info.y, 210) << "the content follows the point";
    EXPECT_EQ(s->anchor, (jx::Vec2T<int32_t>{100, 90}));
    EXPECT_FALSE(ui->kineticScroll.isAnimating()) << "a gesture is driven by its updates";
    // An ordinary frame must leave the gesture alone: it is neither advanced nor freed as idle
    // while the fingers rest.
    ui->kineticScroll.update(1.0 / 60.0);
    EXPECT_EQ(modeOf(w), KineticScrollState::Gesture);
    s->gestureEnd(1.4);
    EXPECT_EQ(modeOf(w), KineticScrollState::Flinging);
}

TEST_F(KineticScroll, PoolFreesIdleStatesAndRefusesTheSeventeenth) {
    std::vector<ScriptScroller*> scrollers;
    for (int i = 0; i < 17; ++i)
        scrollers.push_back(add({0, 0, 10, 10}, {0, 0, 0, 0, 100, 0}, w));
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(state(scrollers[size_t(i)]), nullptr);
    // The pool holds 16 states. When they are all taken, acquiring returns null rather than
    // evicting another widget's state, so callers have to expect it.
    EXPECT_EQ(state(scrollers[16]), nullptr);
    EXPECT_EQ(state(scrollers[3]), ui->kineticScroll.get(ui->kineticScroll.find(scrollers[3])))
        << "one per widget";
    // Every other one moves; the idle ones are freed by the next frame, none skipped.
    for (int i = 0; i < 16; i += 2)
        state(scrollers[size_t(i)])->animateScrollTo(0, 50);
    ui->now += 1.0 / 60.0;
    ui->kineticScroll.update(1.0 / 60.0);
    EXPECT_EQ(ui->kineticScroll.activeCount(), 8);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bool(scrollers[size_t(i)]->getFlags2() & WidgetFlags2::HasKineticScroller), i % 2 == 0)
            << i;
    }
    // The frame above freed eight slots, so the widget refused earlier now gets one. That makes
    // nine, and deleting a scroller that was still moving brings the count back to eight.
    EXPECT_NE(state(scrollers[16]), nullptr);
    delete scrollers[0]; // its destruction releases its state
    EXPECT_EQ(ui->kineticScroll.activeCount(), 8);
}

// Unlike the tests above, this one goes through the toolkit's own frame tick and the backend
// clock, so the frame time is measured rather than handed to update.
TEST_F(KineticScroll, TheFrameStepDrivesFlingsAlikeAt60And144Fps) {
    double travelled[2] = {};
    const double fps[2] = {60.0, 144.0};
    for (int i = 0; i < 2; ++i) {
        w->info.y = 0;
        toolkit->timing = FrameTiming{}; // the frame clock starts afresh with this test's
        backend.now = 1.0;
        settle();
        KineticScrollState* s = state();
        s->startFling(0.0, 1500.0);
        int frames = 0;
        for (; frames < 1000 && ui->kineticScroll.find(w) != KineticScrollPool::kNone; ++frames) {
            backend.now += 1.0 / fps[i];
            toolkit->frameTick();
        }
        EXPECT_LT(frames, 1000);
        travelled[i] = double(w->info.y);
    }
    toolkit->timing = FrameTiming{}; // leave no clock behind for the next test
    EXPECT_GT(travelled[0], 100.0);
    // Positions are whole pixels and the frames fall at different moments, so the distances are
    // only expected to agree within one percent.
    EXPECT_NEAR(travelled[1] / travelled[0], 1.0, 0.01);
}

TEST_F(KineticScroll, BadInputLeavesEverythingFinite) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    w->zoomX = 2.0;
    KineticScrollState* s = state();
    s->animateZoom({nan, nan}, {0, 0});
    // A NaN request counts as no change, so the target stays at the current zoom of 2.0. The huge
    // finite ones that follow end at the zoom limits instead of at zero or infinity.
    EXPECT_NEAR(s->zoomTargetX, 2.0, 1e-12);
    s->animateZoom({0, 1e300}, {0, 0});
    EXPECT_EQ(s->zoomTargetX, 0.05);
    s->animateZoom({0, -1e300}, {0, 0});
    EXPECT_EQ(s->zoomTargetX, 20.0);
    runFrames(1.0 / 60.0);
    s = state();
    s->gestureUpdate(nan, {nan, nan}, {0, 0});
    EXPECT_TRUE(std::isfinite(w->zoomX));
    s->stop();

    // Positions at the 64-bit limits: drags, flings and animated scrolls saturate.
    w->info = {kMin, kMax, kMax - 3, kMin, kMax, kMin + 3};
    s = state();
    // x starts 3 below the largest 64-bit value and y 3 above the smallest, and the drag pushes
    // both outwards. A plain addition would overflow, and a wrapped x would fail the check below.
    s->onDrag({INT32_MAX, INT32_MIN});
    s->onDrag({INT32_MAX, INT32_MIN});
    s->release(0.8);
    runFrames(1.0 / 60.0);
    EXPECT_GE(w->info.x, kMax - 3);
    s = state();
    s->animateScrollBy(kMax, kMin, true, 0, 0);
    s->animateScrollTo(kMin, kMax);
    // The frame limit is passed because only the arithmetic is tested here. The motion need not
    // come to rest.
    runFrames(1.0 / 60.0, 50);
    s = state();
    s->startFling(1e300, -1e300);
    runFrames(1.0 / 60.0, 50);
    EXPECT_EQ(scrollIntoViewChain(w, {kMax, kMin}), (jx::Vec2T<int64_t>{kMax, kMin}));
    // A long virtual list: the animated step saturates at 32 bits a frame and goes on in the next.
    w->info = {0, 0, 0, 0, int64_t(1) << 40, 0};
    s = state();
    s->animateScrollTo(0, int64_t(1) << 40);
    for (int i = 0; i < 3; ++i) {
        ui->now += 1.0 / 60.0;
        ui->kineticScroll.update(1.0 / 60.0);
    }
    EXPECT_GT(w->info.y, 0);
    // Three frames may cover at most 3 * (2^31 - 1), about 6.4 * 10^9 px, far short of the target
    // of 2^40, about 1.1 * 10^12. The bound thus holds only if the step of a frame is capped.
    EXPECT_LE(w->info.y, 3 * int64_t(INT32_MAX));
}

} // namespace
} // namespace qz::testing
