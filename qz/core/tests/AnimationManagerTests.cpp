// The animation manager on a UI context's frame clock: traces of start, update, stop and delete, restarts
// and aborts from inside the animation's own update, suspension, and the frame step's waits.
#include "qz/core/AnimationManager.h"
#include "qz/core/WidgetAnimation.h"

#include "ToolkitFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Trace = std::vector<std::string>;

// The expected traces rely on %g dropping trailing zeros: 1.0 becomes "1" and 0.25 stays "0.25".
// Six significant digits at most also hide small rounding errors in the frame times.
std::string fmt(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Appends "start", "update <progress>", "stop <aborted>" and "delete" to a trace; a hook may act inside
// the update.
class TraceAnimation : public AnimationObject {
public:
    // A name such as "a" turns the entries into "a:start" and so on, which tells two animations in
    // one trace apart. Without a name the entries are bare.
    TraceAnimation(Trace* trace, std::string name = "")
        : trace(trace), prefix(name.empty() ? "" : name + ":") {}
    // Traced from the destructor, so a test sees exactly when the manager gives up the object. The
    // trace must outlive the animation.
    ~TraceAnimation() override { trace->push_back(prefix + "delete"); }
    void onAnimationStart() override { trace->push_back(prefix + "start"); }
    void onAnimationUpdate(double p) override {
        trace->push_back(prefix + "update " + fmt(p));
        // Runs after the entry is written, so whatever the hook causes shows up behind its
        // "update" line.
        if (onUpdate) onUpdate(this);
    }
    void onAnimationStop(bool aborted) override {
        trace->push_back(prefix + "stop " + (aborted ? "1" : "0"));
    }

    Trace* trace;
    std::string prefix;
    std::function<void(TraceAnimation*)> onUpdate;
};

// Writes into the same trace as the animation, which makes the order between the animation's own
// methods and its listeners visible. Tests keep it on the stack, so the animation has to be gone,
// or the listener removed, before it leaves scope.
class AnimationTraceListener : public AnimationListener {
public:
    explicit AnimationTraceListener(Trace* trace) : trace(trace) {}
    void onAnimationStart(AnimationObject*) override { trace->push_back("listener start"); }
    void onAnimationUpdate(AnimationObject*, double p) override {
        trace->push_back("listener update " + fmt(p));
    }
    void onAnimationStop(AnimationObject*, bool aborted) override {
        trace->push_back(std::string("listener stop ") + (aborted ? "1" : "0"));
    }
    Trace* trace;
};

// Drives the context's own manager by hand: a test sets the time and runs one pass, without going
// through the toolkit's frame tick unless it says so.
class AnimationManagerTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        manager = &ui->animations;
        // The frame times in the tests below count from this start, so 10.5 is half way through a
        // one-second animation.
        ui->now = 10.0;
    }
    // One manager pass at a frame time.
    void updateAt(double t) {
        // The time has to be set first, since the pass measures progress against the context's
        // frame time.
        ui->now = t;
        manager->update();
    }
    AnimationManager* manager = nullptr;
    Trace trace;
};

// The three cases share one rule: an animation without time to run still goes through start, a
// final update at 1, stop and delete, so code waiting for its end is served.
TEST_F(AnimationManagerTest, ZeroDurationAndSuspendedStartsEndAtTheNextFrame) {
    struct Case {
        const char* name;
        double duration;
        bool suspended;
    };
    const Case cases[] = {{"zero duration", 0.0, false}, {"suspended", 2.0, true}, {"negative", -1.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        {
            // A null manager makes the scope do nothing. The scope closes before the frame, so the
            // suspended case shows that suspension takes effect at the start: two seconds of
            // duration are cut short although the manager runs again by then.
            AnimationSuspendScope scope(c.suspended ? manager : nullptr);
            manager->startAnimation(new TraceAnimation(&trace), jx::Easing::Linear, c.duration,
                                    AnimationTiming::AtFrameTime);
        }
        // The start is reported at once, while the first update waits for a frame.
        EXPECT_EQ(trace, Trace{"start"});
        EXPECT_TRUE(manager->isAnimating());
        updateAt(ui->now); // the same frame time: no progress is due, yet the animation completes
        EXPECT_EQ(trace, (Trace{"start", "update 1", "stop 0", "delete"}));
        EXPECT_FALSE(manager->isAnimating());
    }
}

TEST_F(AnimationManagerTest, ProgressFollowsTheTimingMode) {
    struct Case {
        const char* name;
        AnimationTiming timing;
        double delay;
        std::vector<double> frameTimes; // after a start at 10.0
        Trace expected;
    };
    // The duration is 1 s throughout. In the delay case the clock starts at 10.5, so the frames at
    // 10.25 and 10.5 report 0 and the one at 11.0 reports 0.5. In the frame time case the frame at
    // 14.0 is 4 s in, and its progress is limited to 1.
    const Case cases[] = {
        // A slow first frame (4 s) does not count when the clock starts at the first update.
        {"first update",
         AnimationTiming::AtFirstUpdate,
         0.0,
         {14.0, 14.5, 15.0},
         {"start", "update 0", "update 0.5", "update 1", "stop 0", "delete"}},
        {"frame time",
         AnimationTiming::AtFrameTime,
         0.0,
         {10.5, 14.0},
         {"start", "update 0.5", "update 1", "stop 0", "delete"}},
        {"delay",
         AnimationTiming::AfterDelay,
         0.5,
         {10.25, 10.5, 11.0, 11.5},
         {"start", "update 0", "update 0", "update 0.5", "update 1", "stop 0", "delete"}},
        // The delay counts only with AfterDelay.
        {"delay ignored",
         AnimationTiming::AtFrameTime,
         0.5,
         {10.5, 11.0},
         {"start", "update 0.5", "update 1", "stop 0", "delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // The previous case moved the time forward, so it is put back before each start.
        ui->now = 10.0;
        manager->startAnimation(new TraceAnimation(&trace), jx::Easing::Linear, 1.0, c.timing, c.delay);
        for (double t : c.frameTimes)
            updateAt(t);
        EXPECT_EQ(trace, c.expected);
    }
}

// Half way through, the quadratic easing gives 0.5 * 0.5 = 0.25. The end is decided by the
// unshaped progress, which reaches 1 at 11.0.
TEST_F(AnimationManagerTest, EasingShapesTheProgressButTheRawProgressEndsIt) {
    auto* a = new TraceAnimation(&trace);
    manager->startAnimation(a, jx::Easing::EaseInQuad, 1.0, AnimationTiming::AtFrameTime);
    updateAt(10.5);
    updateAt(11.0);
    EXPECT_EQ(trace, (Trace{"start", "update 0.25", "update 1", "stop 0", "delete"}));
}

// For a stop the order is the animation's own method, then stopCallback, then the listeners, then
// deletion, so the object is still alive in all of these calls.
TEST_F(AnimationManagerTest, ListenersFollowTheAnimationAndTheStopCallbackComesBetween) {
    AnimationTraceListener listener(&trace);
    auto* a = new TraceAnimation(&trace);
    a->addListener(&listener);
    a->stopCallback = [this](AnimationObject*, bool aborted) {
        trace.push_back(std::string("callback ") + (aborted ? "1" : "0"));
    };
    manager->startAnimation(a, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    updateAt(11.0);
    EXPECT_EQ(trace, (Trace{"start", "listener start", "update 1", "listener update 1", "stop 0",
                            "callback 0", "listener stop 0", "delete"}));
}

TEST_F(AnimationManagerTest, RestartSendsAnAbortedStopThenAFreshStart) {
    auto* a = new TraceAnimation(&trace);
    manager->startAnimation(a, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    // Read before the restart; the generation is what tells one run of the same object from the
    // next.
    const int32_t generation = a->generation;
    updateAt(10.5);
    // No abort is needed first: starting a running animation ends the old run with an aborted stop
    // and keeps the object. It is still counted once.
    manager->startAnimation(a, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    EXPECT_EQ(a->generation, generation + 1);
    EXPECT_EQ(manager->runningCount(), 1);
    updateAt(11.0); // counted from the restart at 10.5
    EXPECT_EQ(trace, (Trace{"start", "update 0.5", "stop 1", "start", "update 0.5"}));
    // This frame completes the second run and deletes the animation, so it must not be touched
    // afterwards.
    updateAt(11.5);
    EXPECT_EQ(trace.back(), "delete");
}

// An animation may abort or restart itself from its own update. The stop and start calls then nest
// inside that update, which is why the listener hears of the update only after them. The object
// must survive until the listener call has returned.
TEST_F(AnimationManagerTest, ActionsInsideTheOwnUpdate) {
    struct Case {
        const char* name;
        // Gets the manager and the animation as arguments, so the table's lambdas need no
        // captures.
        std::function<void(AnimationManager*, TraceAnimation*)> action;
        double firstFrame;
        Trace expected;
        bool runningAfter;
    };
    const Case cases[] = {
        // The deletion waits until the listener has seen the update.
        {"abort with delete",
         [](AnimationManager* m, TraceAnimation* a) { m->abortAnimation(a, true); },
         10.5,
         {"start", "listener start", "update 0.5", "stop 1", "listener stop 1", "listener update 0.5",
          "delete"},
         false},
        {"free abort",
         [](AnimationManager*, TraceAnimation* a) { abortAnimation(a); },
         10.5,
         {"start", "listener start", "update 0.5", "stop 1", "listener stop 1", "listener update 0.5",
          "delete"},
         false},
        // A restart in the last update keeps the animation although its old progress reached 1.
        {"restart",
         [](AnimationManager* m, TraceAnimation* a) {
             m->startAnimation(a, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
         },
         11.0,
         {"start", "listener start", "update 1", "stop 1", "listener stop 1", "start", "listener start",
          "listener update 1"},
         true},
        {"abort without delete",
         [](AnimationManager* m, TraceAnimation* a) { m->abortAnimation(a, false); },
         10.5,
         {"start", "listener start", "update 0.5", "stop 1", "listener stop 1", "listener update 0.5"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        ui->now = 10.0;
        AnimationTraceListener listener(&trace);
        auto* a = new TraceAnimation(&trace);
        a->addListener(&listener);
        bool acted = false;
        // The action runs once per case, so the restarted animation would not restart itself again
        // in a later update.
        a->onUpdate = [&](TraceAnimation* self) {
            if (acted) return;
            acted = true;
            c.action(manager, self);
        };
        manager->startAnimation(a, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
        updateAt(c.firstFrame);
        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(manager->isAnimating(), c.runningAfter);
        // In the restart case the animation still runs and still points at this iteration's
        // listener, so it is aborted and deleted before the listener goes out of scope.
        if (c.runningAfter) {
            manager->abortAnimation(a, true);
        } else if (trace.back() != "delete") {
            // An abort without delete hands the animation back to the caller. The listener is
            // taken off first, then the test deletes the object itself.
            a->removeListener(&listener);
            delete a;
        }
    }
}

// The second animation starts between the first one's update and stop, and the same pass still
// reaches it. Since it has no duration, it also ends and is deleted in that pass.
TEST_F(AnimationManagerTest, AnimationsStartedDuringThePassRunInIt) {
    auto* second = new TraceAnimation(&trace, "b");
    auto* first = new TraceAnimation(&trace, "a");
    first->onUpdate = [&](TraceAnimation*) {
        // Starting a running animation would restart it, so the hook checks first.
        if (!second->isRunning())
            manager->startAnimation(second, jx::Easing::Linear, 0.0, AnimationTiming::AtFrameTime);
    };
    manager->startAnimation(first, jx::Easing::Linear, 0.0, AnimationTiming::AtFrameTime);
    updateAt(10.0);
    EXPECT_EQ(trace, (Trace{"a:start", "a:update 1", "b:start", "a:stop 0", "a:delete", "b:update 1",
                            "b:stop 0", "b:delete"}));
}

TEST_F(AnimationManagerTest, FreeAbortFindsTheManagerOrOnlyDeletes) {
    // A second manager on the same context, to show that the look-up is not limited to the
    // context's own one.
    AnimationManager other(ui);
    auto* elsewhere = new TraceAnimation(&trace, "x");
    other.startAnimation(elsewhere, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    EXPECT_EQ(AnimationManager::findManagerOf(elsewhere), &other);
    abortAnimation(elsewhere);
    // An animation that belongs to no manager is deleted without a stop, since it never started.
    // Null is accepted and leaves no trace.
    abortAnimation(new TraceAnimation(&trace, "idle"));
    abortAnimation(nullptr);
    EXPECT_EQ(trace, (Trace{"x:start", "x:stop 1", "x:delete", "idle:delete"}));
    EXPECT_FALSE(other.isAnimating());
}

// The animations go in the order of their starts, and each one is stopped and deleted before the
// next is touched.
TEST_F(AnimationManagerTest, AbortAllStopsEveryAnimation) {
    for (const char* name : {"a", "b"})
        manager->startAnimation(new TraceAnimation(&trace, name), jx::Easing::Linear, 1.0,
                                AnimationTiming::AtFrameTime);
    manager->abortAll();
    EXPECT_EQ(trace, (Trace{"a:start", "b:start", "a:stop 1", "a:delete", "b:stop 1", "b:delete"}));
}

// The hook samples the depth from inside the pass, where it reads 1. Outside, after the start and
// after the pass, it is back at 0, so the raises and drops balance.
TEST_F(AnimationManagerTest, BusyDepthIsRaisedInsideStartsAbortsAndUpdates) {
    std::vector<int32_t> depths;
    auto* a = new TraceAnimation(&trace);
    a->onUpdate = [&](TraceAnimation*) { depths.push_back(manager->getBusyDepth()); };
    manager->startAnimation(a, jx::Easing::Linear, 0.0, AnimationTiming::AtFrameTime);
    EXPECT_EQ(manager->getBusyDepth(), 0);
    updateAt(10.0);
    EXPECT_EQ(depths, std::vector<int32_t>{1});
    EXPECT_EQ(manager->getBusyDepth(), 0);
}

TEST_F(AnimationManagerTest, SuspendScopeOnTheCurrentManagerCountsOnlyWhenAsked) {
    {
        // Passing false leaves the count alone, while true raises it on the current manager, which
        // here is the fixture's.
        AnimationSuspendScope off(false);
        EXPECT_FALSE(manager->isSuspended());
        AnimationSuspendScope on(true);
        EXPECT_TRUE(manager->isSuspended());
        AnimationSuspendScope nested(manager);
        // The count is 2 with both scopes open, so one resume leaves the manager suspended. The
        // suspend below restores the balance before the destructors lower the count to 0.
        manager->resume();
        EXPECT_TRUE(manager->isSuspended());
        manager->suspend();
    }
    EXPECT_FALSE(manager->isSuspended());
}

// A widget whose animation stops are traced.
class AnimatedWidget : public QZWidget {
public:
    explicit AnimatedWidget(Trace* trace) : trace(trace) {}
    ~AnimatedWidget() override { trace->push_back("widget deleted"); }
    bool onEvent(const WidgetEvent& event) override {
        // Stops aimed at other widgets are left out, so an "event" line belongs to the widget's
        // own animation.
        if (event.type == EventType::AnimationStop && event.target == this) {
            const auto& stop = static_cast<const WidgetEventAnimationStop&>(event);
            trace->push_back(std::string("event ") + (stop.aborted ? "1" : "0"));
        }
        // The event is observed only, not consumed.
        return false;
    }
    Trace* trace;
};

// A widget's death ends its animations, both the running one and the one that was never started,
// and the callback of the running one still learns of the abort.
TEST_F(AnimationManagerTest, AWidgetThatDiesAbortsItsAnimations) {
    auto* widget = new AnimatedWidget(&trace);
    mainRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
    auto* running = new WidgetAnimationCallback(
        widget, [this](WidgetAnimationCallback*, double p) { trace.push_back("progress " + fmt(p)); });
    running->stopCallback = [this](AnimationObject*, bool aborted) {
        trace.push_back(std::string("callback ") + (aborted ? "1" : "0"));
    };
    new WidgetAnimationOpacity(widget, 0.0f, 1.0f, false); // never started, still the widget's
    manager->startAnimation(running, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    EXPECT_NE(ui->widgetAnimations.findAnimation(widget, WidgetAnimationOpacity::staticTypeID()), nullptr);
    // A null type matches any kind of animation.
    EXPECT_EQ(ui->widgetAnimations.findAnimation(widget, nullptr), running);

    delete widget;
    // The 0 arrives without any frame having run. "widget deleted" comes before the callback
    // because the destructor body of the derived class runs ahead of the base class. By then its
    // onEvent override is out of reach, so no "event 1" appears.
    EXPECT_EQ(trace, (Trace{"progress 0", "widget deleted", "callback 1"}));
    EXPECT_FALSE(manager->isAnimating());
    EXPECT_EQ(ui->widgetAnimations.findAnimation(widget, nullptr), nullptr);
    // The opacity animation that never started is gone from the list as well.
    EXPECT_TRUE(ui->widgetAnimations.widgetAnimationList().empty());
}

// Two kinds run on one widget. Aborting the rectangle kind sends the single "event 1", and the
// fade goes on running undisturbed.
TEST_F(AnimationManagerTest, AbortByTypeLeavesTheOtherKinds) {
    auto* widget = new AnimatedWidget(&trace);
    mainRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
    auto* fade = new WidgetAnimationOpacity(widget, 0.0f, 1.0f, false);
    auto* move = new WidgetAnimationRect(widget, {0, 0, 1, 1}, {5, 5, 1, 1});
    manager->startAnimation(fade, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    manager->startAnimation(move, jx::Easing::Linear, 1.0, AnimationTiming::AtFrameTime);
    ui->widgetAnimations.abortWidgetAnimationsOfType(widget, WidgetAnimationRect::staticTypeID());
    EXPECT_EQ(ui->widgetAnimations.findAnimation(widget, nullptr), fade);
    EXPECT_EQ(manager->runningCount(), 1);
    EXPECT_EQ(trace, Trace{"event 1"});
}

// Scheduling just records the request and processDeferred carries it out. A widget that dies in
// between must drop out, or it would be deleted twice.
TEST_F(AnimationManagerTest, DeferredDeletesAndRemovalsRunAfterTheFrameAndSkipTheDead) {
    auto* deleted = new AnimatedWidget(&trace);
    auto* removed = new AnimatedWidget(&trace);
    auto* diesFirst = new AnimatedWidget(&trace);
    for (QZWidget* w : {static_cast<QZWidget*>(deleted), static_cast<QZWidget*>(removed),
                        static_cast<QZWidget*>(diesFirst)})
        mainRoot()->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
    WidgetAnimationManager& widgets = ui->widgetAnimations;
    widgets.scheduleWidgetDelete(deleted);
    widgets.scheduleWidgetDelete(diesFirst);
    // A null widget is accepted and ignored.
    widgets.scheduleWidgetDelete(nullptr);
    widgets.scheduleWidgetRemove(removed);
    delete diesFirst;
    // Drops the entry written by the deletion of diesFirst, so the one left below can only come
    // from the scheduled delete.
    trace.clear();
    widgets.processDeferred();
    EXPECT_EQ(trace, Trace{"widget deleted"});
    // A scheduled removal only detaches the widget. It stays alive, and the test deletes it.
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_EQ(mainRoot()->getChildCount(), 1); // the root's activation panel alone
    delete removed;
}

// A widget that fades in when inserted and out when it dies.
class FadingWidget : public AnimatedWidget {
public:
    using AnimatedWidget::AnimatedWidget;
    // Records that the hook was called but starts no animation.
    bool animateShow() override {
        trace->push_back("show");
        return false;
    }
    // Fades from the present opacity, so a widget that is already half transparent does not jump.
    // Returning true keeps die from deleting the widget at once, so the fade has to see to its
    // end.
    bool animateHide() override {
        currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, opacity, 0.001f, true),
                                                 jx::Easing::SmoothStep, 0.2, AnimationTiming::AtFirstUpdate);
        return true;
    }
};

TEST_F(AnimationManagerTest, DyingAndInsertedHooksLetWidgetsAnimate) {
    auto* widget = new FadingWidget(&trace);
    mainRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
    auto* quiet = new FadingWidget(&trace);
    mainRoot()->insertChildRelative(quiet, ChildRelation::Before, nullptr, 1); // info 1: no show animation
    EXPECT_EQ(trace, Trace{"show"});

    QZWidget::die(widget);
    EXPECT_EQ(widget->getParent(), mainRoot()); // the fade took the deletion over
    // The fade's clock starts with its first update, so this frame only sets the beginning.
    backend.now = 1.0;
    toolkit->frameTick();
    // The fade lasts 0.2 s from 1.0. The ticks run on to 1.4, past its end, so the deferred
    // deletion has happened too, whichever frame completes it.
    for (double t : {1.1, 1.2, 1.3, 1.4})
        backend.now = t, toolkit->frameTick();
    // "event 0" is a normal end, not an abort, and it reaches the widget before its deletion.
    EXPECT_EQ(trace, (Trace{"show", "event 0", "widget deleted"}));
    EXPECT_EQ(mainRoot()->getChildCount(), 2); // the quiet widget beside the root's activation panel
}

// The frame step: animations, then kinetic scrolling, then the deferred deletions; no wait while one runs.
class ScrollTracer : public AnimatedWidget {
public:
    using AnimatedWidget::AnimatedWidget;
    ScrollInfo getScrollInfo() const override { return info; }
    // Stores the position as given and traces the call, so the trace shows when kinetic scrolling
    // runs within a frame.
    void setScrollPosition(int64_t x, int64_t y, bool) override {
        info.x = x;
        info.y = y;
        trace->push_back("scroll");
    }
    ScrollInfo info{0, 0, 0, 0, 100, 0};
};

TEST_F(AnimationManagerTest, FrameStepRunsAnimationsThenKineticScrollingThenDeletes) {
    auto* scroller = new ScrollTracer(&trace);
    auto* doomed = new AnimatedWidget(&trace);
    mainRoot()->insertChildRelative(scroller, ChildRelation::Before, nullptr, 0);
    mainRoot()->insertChildRelative(doomed, ChildRelation::Before, nullptr, 0);
    settle();
    backend.now = 2.0;
    EXPECT_EQ(toolkit->frameTick(), kNoWait); // idle: nothing wakes the thread

    KineticScrollState* state = ui->kineticScroll.acquire(scroller);
    ASSERT_NE(state, nullptr);
    state->animateScrollBy(0, 30, true, 1.0, 1.0);
    auto* a = new TraceAnimation(&trace);
    // Requested during the first phase of the frame, yet the deletion appears last in the trace,
    // after the scroll step.
    a->onUpdate = [&](TraceAnimation*) { ui->widgetAnimations.scheduleWidgetDelete(doomed); };
    manager->startAnimation(a, jx::Easing::Linear, 0.0, AnimationTiming::AtFrameTime);
    // The start has already been traced; only the entries of the coming frame are compared.
    trace.clear();
    backend.now = 2.1;
    // The animation ended in this frame, but the scroll is still under way, so the thread may not
    // sleep.
    EXPECT_EQ(toolkit->frameTick(), 0);
    EXPECT_EQ(trace, (Trace{"update 1", "stop 0", "delete", "scroll", "widget deleted"}));
    EXPECT_GT(scroller->info.y, 0) << "the animated scroll set out toward 30";
    EXPECT_LT(scroller->info.y, 30);

    // Ten seconds outlast the three frames below, so the animation is still running in each of
    // them and the wait stays 0.
    auto* running = new TraceAnimation(&trace);
    manager->startAnimation(running, jx::Easing::Linear, 10.0, AnimationTiming::AtFrameTime);
    for (double t : {2.2, 2.3, 2.4}) {
        backend.now = t;
        EXPECT_EQ(toolkit->frameTick(), 0);
    }
    // Without the abort the frame at 3.0 would still find an animation running and could not
    // report kNoWait.
    manager->abortAnimation(running, true);
    settle();
    backend.now = 3.0;
    EXPECT_EQ(toolkit->frameTick(), kNoWait);
}

} // namespace
} // namespace qz::testing
