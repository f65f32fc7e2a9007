// The widget animation objects: fades, rectangle moves in every mode, value deltas under every easing,
// progress callbacks and the stop event, run by the UI context's animation manager.
#include "qz/core/AnimationManager.h"
#include "qz/core/WidgetAnimation.h"

#include "ToolkitFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Trace = std::vector<std::string>;
using Rect = jx::RectT<int32_t>;

// Puts its stop events and its own deletion into one trace, so a test can check which came first.
// The trace is not owned and must outlive the widget; null means the widget records nothing.
class AnimatedValueWidget : public QZWidget {
public:
    explicit AnimatedValueWidget(Trace* trace = nullptr) : trace(trace) {}
    ~AnimatedValueWidget() override {
        if (trace) trace->push_back("deleted");
    }
    double getValueDouble() const override { return value; }
    void setValueDouble(double v) override { value = v; }
    bool onEvent(const WidgetEvent& event) override {
        // The target check keeps out stop events meant for another widget. The event type is
        // tested before the cast, which relies on it.
        if (trace && event.type == EventType::AnimationStop && event.target == this) {
            const auto& stop = static_cast<const WidgetEventAnimationStop&>(event);
            trace->push_back(std::string("stop event ") + (stop.aborted ? "aborted" : "done"));
        }
        return false;
    }
    double value = 0.0;
    Trace* trace;
};

class WidgetAnimationTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        widget = new AnimatedValueWidget(&trace);
        mainRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        ui->now = 0.0;
    }
    // The start time is the context's current time, so with the default duration of 1 and a start
    // at 0 the time given to updateAt equals the linear progress. The tests hand the animation
    // over here and never delete it themselves.
    void start(AnimationObject* a, double duration = 1.0, jx::Easing easing = jx::Easing::Linear) {
        ui->animations.startAnimation(a, easing, duration, AnimationTiming::AtFrameTime);
    }
    // Drives the animation manager alone, without the backend clock or a whole frame.
    void updateAt(double t) {
        ui->now = t;
        ui->animations.update();
    }
    AnimatedValueWidget* widget = nullptr;
    Trace trace;
};

TEST_F(WidgetAnimationTest, DeltaModesMoveFromAndToTheRectangleOfTheFirstUpdate) {
    struct Case {
        RectAnimationMode mode;
        Rect atHalf, atEnd;
    };
    // Both modes pass y = -5 at the half, so the ends tell them apart. With a delta of -50 on y =
    // 20, ToDelta runs from 20 to -30 and FromDelta from -30 back to 20.
    const Case cases[] = {
        {RectAnimationMode::ToDelta, {10, -5, 100, 30}, {10, -30, 100, 30}},
        {RectAnimationMode::FromDelta, {10, -5, 100, 30}, {10, 20, 100, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Reset for each case, since the previous one left the widget at its own end rectangle.
        widget->rect = {10, 20, 100, 30};
        ui->now = 0.0;
        start(new WidgetAnimationRect(widget, Rect{0, -50, 0, 0}, c.mode));
        // The first update takes the widget's rectangle as the base for the delta. Later updates
        // must keep using that base, or the movement would add up on itself.
        updateAt(0.0);
        const Rect first =
            c.mode == RectAnimationMode::ToDelta ? Rect{10, 20, 100, 30} : Rect{10, -30, 100, 30};
        EXPECT_EQ(widget->rect, first);
        updateAt(0.5);
        EXPECT_EQ(widget->rect, c.atHalf);
        updateAt(1.0);
        EXPECT_EQ(widget->rect, c.atEnd);
    }
}

TEST_F(WidgetAnimationTest, DeltaModeOnAWidgetNotLaidOutRemovesItself) {
    // An empty rectangle gives the delta nothing to start from. The first update ends the
    // animation as aborted and must leave the rectangle empty instead of moving it by -50.
    widget->rect = {};
    start(new WidgetAnimationRect(widget, Rect{0, -50, 0, 0}, RectAnimationMode::ToDelta));
    updateAt(0.5);
    EXPECT_EQ(widget->rect, Rect{});
    EXPECT_FALSE(ui->animations.isAnimating());
    EXPECT_EQ(ui->widgetAnimations.findAnimation(widget, nullptr), nullptr);
    EXPECT_EQ(trace, Trace{"stop event aborted"});
}

TEST_F(WidgetAnimationTest, CenteredModeMovesTheCentreOnAStraightLine) {
    start(new WidgetAnimationRect(widget, Rect{0, 0, 10, 10}, Rect{0, 0, 30, 30}), 1.0,
          jx::Easing::EaseInOutCubic);
    // The start rectangle is already applied before any update has run.
    EXPECT_EQ(widget->rect, (Rect{0, 0, 10, 10}));
    for (int step = 0; step <= 20; ++step) {
        updateAt(step / 20.0);
        const Rect r = widget->rect;
        const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0;
        // The centre goes from (5, 5) to (15, 15) on the diagonal (whole pixels: within one).
        EXPECT_NEAR(cx, cy, 1.0) << "step " << step;
        // The centre's true range is 5 to 15, with one pixel allowed on each side for rounding.
        EXPECT_GE(cx, 4.0);
        EXPECT_LE(cx, 16.0);
        if (step == 20) {
            EXPECT_EQ(r, (Rect{0, 0, 30, 30}));
        }
    }
}

TEST_F(WidgetAnimationTest, EdgeModeInterpolatesEdgesAndEndsExactly) {
    struct Case {
        Rect from, to;
        double p;
        Rect expected;
    };
    // Edges are interpolated, and the size follows from them. In the first case the left edge goes
    // 0 to 100 and the right 10 to 130, giving 50 and 70, so the width is 20. In the third, left
    // is -1.5, rounded to -2, and right is 8.5, rounded to 9, so the width is 11 for a moment
    // although both ends are 10 wide. Progress 1.3 stands for an easing that overshoots.
    const Case cases[] = {
        {{0, 0, 10, 10}, {100, 50, 30, 20}, 0.5, {50, 25, 20, 15}},
        {{0, 0, 10, 10}, {100, 50, 30, 20}, 1.0, {100, 50, 30, 20}},
        {{0, 0, 10, 10},
         {-3, 0, 10, 10},
         0.5,
         {-2, 0, 11, 10}}, // each edge rounds on its own, halves away from zero
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.3, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {0, 0, 30, 30}, 0.5, {0, 0, 20, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidgetAnimationRect::interpolate(RectAnimationMode::FromTo, c.from, c.to, c.p), c.expected);
    // The centred mode also lands exactly on `to`.
    EXPECT_EQ(WidgetAnimationRect::interpolate(RectAnimationMode::FromToCentered, {3, 7, 11, 9},
                                               {-20, 40, 33, 5}, 1.0),
              (Rect{-20, 40, 33, 5}));
}

TEST_F(WidgetAnimationTest, AnAbortedEdgeAnimationJumpsToItsEnd) {
    auto* move = new WidgetAnimationRect(widget, Rect{0, 0, 10, 10}, Rect{40, 0, 10, 10});
    start(move);
    updateAt(0.25);
    EXPECT_EQ(widget->rect, (Rect{10, 0, 10, 10}));
    // At a quarter of the way x is 10. Aborting does not leave the widget there but applies the
    // end rectangle.
    ui->animations.abortAnimation(move, true);
    EXPECT_EQ(widget->rect, (Rect{40, 0, 10, 10}));
}

TEST_F(WidgetAnimationTest, ValueDeltaAddsItsAmountUnderEveryEasing) {
    // Each update adds only the difference from the previous progress, so the total is 100
    // whatever the curve does in between. With the start value 7 and the 5 added halfway, the
    // result is 112; the tolerance covers the rounding of 13 separate additions.
    for (uint32_t e = 0; e < jx::Easing::kCount; ++e) {
        SCOPED_TRACE(std::string(jx::Easing::nameOf(jx::Easing(e))));
        widget->value = 7.0;
        ui->now = 0.0;
        start(new WidgetAnimationValueDelta(widget, 100.0), 1.0, jx::Easing(e));
        for (int step = 1; step <= 13; ++step) {
            updateAt(step / 13.0);
            if (step == 6) widget->value += 5.0; // a change made by someone else survives
        }
        // The last step is 13 / 13, exactly 1, so the animation has ended and cannot disturb the
        // next easing.
        EXPECT_FALSE(ui->animations.isAnimating());
        EXPECT_NEAR(widget->value, 112.0, 1e-9);
    }
}

TEST_F(WidgetAnimationTest, AnAbortedValueDeltaKeepsOnlyWhatItAdded) {
    widget->value = 0.0;
    auto* a = new WidgetAnimationValueDelta(widget, 100.0);
    start(a, 1.0, jx::Easing::EaseInExpo);
    updateAt(0.5);
    const double added = widget->value;
    EXPECT_NEAR(added, 100.0 * jx::easingFunction(jx::Easing::EaseInExpo)(0.5), 1e-12);
    ui->animations.abortAnimation(a, true);
    // Compared exactly: unlike the rectangle move, an abort here must neither add the rest of the
    // amount nor take back what was added.
    EXPECT_EQ(widget->value, added);
}

TEST_F(WidgetAnimationTest, CallbackGetsZeroProgressAndOneOnlyWhenNotAborted) {
    for (bool abortIt : {false, true}) {
        SCOPED_TRACE(abortIt);
        std::vector<double> calls;
        auto* a = new WidgetAnimationCallback(
            widget, [&calls](WidgetAnimationCallback*, double p) { calls.push_back(p); });
        ui->now = 0.0;
        start(a, 1.0, jx::Easing::EaseInQuad);
        updateAt(0.5);
        if (abortIt) {
            ui->animations.abortAnimation(a, true);
            // 0.25 is the eased progress, 0.5 squared. The 0 comes ahead of it although only one
            // update has run.
            EXPECT_EQ(calls, (std::vector<double>{0.0, 0.25}));
        } else {
            updateAt(1.0);
            // Finishing brings 1.0 twice within the same update. An aborted run gets neither call,
            // so a callback can tell completion by seeing 1.0.
            EXPECT_EQ(calls, (std::vector<double>{0.0, 0.25, 1.0, 1.0}));
        }
    }
}

TEST_F(WidgetAnimationTest, StopEventReachesTheTargetBeforeTheStopCallback) {
    for (bool abortIt : {false, true}) {
        trace.clear();
        auto* a = new WidgetAnimationOpacity(widget, 0.5f, 1.0f, false);
        // Both the widget and this callback write to the same trace, which is what fixes their
        // order.
        a->stopCallback = [this](AnimationObject*, bool aborted) {
            trace.push_back(aborted ? "callback aborted" : "callback done");
        };
        ui->now = 0.0;
        start(a);
        if (abortIt) {
            ui->animations.abortAnimation(a, true);
            EXPECT_EQ(trace, (Trace{"stop event aborted", "callback aborted"}));
        } else {
            updateAt(1.0);
            EXPECT_EQ(trace, (Trace{"stop event done", "callback done"}));
        }
    }
}

TEST_F(WidgetAnimationTest, FadeWithDeleteWhenDoneDeletesAfterTheFrameAndAnAbortKeepsTheWidget) {
    auto* kept = new AnimatedValueWidget();
    mainRoot()->insertChildRelative(kept, ChildRelation::Before, nullptr, 0);
    auto* aborted = new WidgetAnimationOpacity(kept, 1.0f, 0.001f, true);
    start(aborted);
    updateAt(0.5);
    EXPECT_NEAR(kept->opacity, 0.5005f, 1e-6f);
    // The opacity jumps to its end value, but the deletion asked for is tied to finishing
    // normally, so the widget can still be read afterwards.
    ui->animations.abortAnimation(aborted, true);
    EXPECT_FLOAT_EQ(kept->opacity, 0.001f);

    // From here on whole frames are run from the backend clock, because the deletion comes after
    // the frame's animations and not during their update.
    backend.now = 1.0;
    toolkit->frameTick();
    // With this timing the 0.2 s count from the frame at 1.1, not from 1.0. The frame at 1.2 is
    // therefore only halfway; counted from 1.0 the fade would already be over and the widget gone.
    ui->animations.startAnimation(new WidgetAnimationOpacity(widget, 1.0f, 0.001f, true),
                                  jx::Easing::SmoothStep, 0.2, AnimationTiming::AtFirstUpdate);
    trace.clear();
    backend.now = 1.1;
    toolkit->frameTick(); // the clock starts at this first update
    EXPECT_FLOAT_EQ(widget->opacity, 1.0f);
    backend.now = 1.2;
    toolkit->frameTick();
    EXPECT_TRUE(trace.empty());
    EXPECT_LT(widget->opacity, 1.0f);
    backend.now = 1.5;
    toolkit->frameTick(); // the fade ends, and the widget is deleted after the frame's animations
    // The stop event has to arrive before the deletion, while its target still exists.
    EXPECT_EQ(trace, (Trace{"stop event done", "deleted"}));
    // Only the kept widget is left beside the root's activation panel.
    EXPECT_EQ(mainRoot()->getChildCount(), 2);
    EXPECT_EQ(mainRoot()->lastChild(), kept);
}

TEST(WidgetAnimationTypes, ClassNamesAndChains) {
    struct Case {
        const char* name;
        TypeID id;
        const char* expected;
    };
    const Case cases[] = {{"object", WidgetAnimationObject::staticTypeID(), "WidgetAnimationObject"},
                          {"opacity", WidgetAnimationOpacity::staticTypeID(), "WidgetAnimationOpacity"},
                          {"rect", WidgetAnimationRect::staticTypeID(), "WidgetAnimationRect"},
                          {"value", WidgetAnimationValueDelta::staticTypeID(), "WidgetAnimationValueDelta"},
                          {"callback", WidgetAnimationCallback::staticTypeID(), "WidgetAnimationCallback"}};
    EXPECT_STREQ(WidgetAnimationOpacity::staticClassName(), "WidgetAnimationOpacity");
    // Never started and without a widget: only its type information is asked for, so no toolkit is
    // needed.
    WidgetAnimationOpacity fade(nullptr, 0.0f, 1.0f, false);
    const char* names[8] = {};
    // The chain is written from the base class down to the object's own class. The array is larger
    // than the four names needed here.
    fade.getClassNameChain(names);
    EXPECT_STREQ(names[0], "TypedObject");
    EXPECT_STREQ(names[1], "AnimationObject");
    EXPECT_STREQ(names[2], "WidgetAnimationObject");
    EXPECT_STREQ(names[3], "WidgetAnimationOpacity");
    // The type test accepts the object's own class and its base, but not the sibling animation
    // classes that share this base.
    for (const Case& c : cases)
        EXPECT_EQ(fade.isOfTypeID(c.id), c.id == WidgetAnimationObject::staticTypeID() ||
                                             c.id == WidgetAnimationOpacity::staticTypeID())
            << c.name;
}

} // namespace
} // namespace qz::testing
