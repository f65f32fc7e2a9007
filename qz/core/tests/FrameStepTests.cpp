// The frame tick and frame step on the headless backend: step order, re-entry, the next wait, DPI,
// focus and hover fix-ups, the root font size sync and wake-ups from other threads.
#include "ToolkitFixture.h"
#include "jx/Hash.h"
#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/MessageHandler.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RetainedListTable.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qz::testing {
namespace {

// A widget whose pass bodies append to a trace.
class FrameRecordingWidget : public QZWidget {
public:
    // The trace is borrowed, not owned. All recorders of a test share one vector, and the order of
    // its entries is what gets compared.
    explicit FrameRecordingWidget(std::vector<std::string>* trace) : trace(trace) {}
    // Each override notes its name and then calls the base, so the real pass still runs and later
    // steps see its results.
    bool setScaleFactor(float s, bool force) override {
        trace->push_back("dpi");
        return QZWidget::setScaleFactor(s, force);
    }
    bool resolveStyle(const void* e, FontDescription f, float a, float b, int32_t c, float d) override {
        trace->push_back("style");
        return QZWidget::resolveStyle(e, f, a, b, c, d);
    }
    QZWidget* findChildAt(jx::Vec2T<int32_t> p, bool recurse, const QZWidget* excluded) override {
        trace->push_back("hover");
        return QZWidget::findChildAt(p, recurse, excluded);
    }
    std::vector<std::string>* trace;
};

class RecordingHandler : public MessageHandler {
public:
    RecordingHandler(UIContext* context, std::vector<std::string>* trace)
        : MessageHandler(context), trace(trace) {}
    void onMessageReceived(Message&) override { trace->push_back("message"); }
    std::vector<std::string>* trace;
};

// The slot stores this object's address as its callback target, so the recorder has to stay where
// it was built for as long as it is connected.
class FrameCallbackRecorder {
public:
    explicit FrameCallbackRecorder(std::vector<std::string>* trace) : trace(trace) {
        slot.setCallback(this, &FrameCallbackRecorder::onFrame);
    }
    void onFrame() { trace->push_back("callbacks"); }
    std::vector<std::string>* trace;
    jx::Slot<> slot;
};

class FrameStepWithApp : public ToolkitFixture {
protected:
    // No test hands the factory to the toolkit: constructing it, which happens before SetUp, is
    // enough for the toolkit to create its application. That application writes the "app" entries.
    TraceFactory factory;
};

// Gives every step of the frame something to do and checks the order of the traces. The pointer at
// (10, 10) lies within the child's rect, which is what makes the child the hovered widget at the
// end.
TEST_F(FrameStepWithApp, OneFrameRunsItsStepsInOrder) {
    std::vector<std::string>& trace = factory.trace;
    auto* child = new FrameRecordingWidget(&trace);
    child->rect = {0, 0, 100, 100};
    mainRoot()->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    RecordingHandler handler(ui, &trace);
    FrameCallbackRecorder callbacks(&trace);
    callbacks.slot.connect(&ui->signals.frameCallbacks);
    ui->viewportUnderPointer = ui->viewports.getMainViewport()->handle;
    ui->lastPointerPosition = {10, 10};
    ui->viewports.getMainViewport()->osScale = 2.0f; // a DPI change reaches the child

    // Cleared last, so that entries from fixture setup and from building the tree do not count.
    trace.clear();
    // The message is posted before the job but is expected after it: the order comes from the
    // frame's steps, not from the order of posting.
    handler.postMessage(jx::hashId("m"));
    async::ThreadQueue::post([&trace] { trace.push_back("job"); });
    toolkit->frameTick();

    const std::vector<std::string> expected = {"dpi", "app", "job", "message", "style", "callbacks", "hover"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(ui->hovered, child);
}

// A widget that traces what the frame's style, font, layout and paint sub-steps do to it.
class StyledStepWidget : public FrameRecordingWidget {
public:
    using FrameRecordingWidget::FrameRecordingWidget;
    // The value arrives as the plain CSS number 3, although the viewport is at scale 2. Calls with
    // other values are left out so that the trace holds a single "text" entry.
    void setLetterSpacing(float value) override {
        if (value == 3.0f) trace->push_back("text");
    }
    void onFontChanged() override { trace->push_back("font"); }
    // Layout and paint are replaced, not extended: the base versions do not run for this widget,
    // and the trace shows only that the frame reached it.
    void onLayout(const LayoutArea&, bool, bool) override { trace->push_back("layout"); }
    void onPaint(DrawList*, const PaintProps&, const jx::RectT<int32_t>&) override {
        trace->push_back("paint");
    }
};

TEST_F(FrameStepWithApp, AStyledTreeRunsEverySubStepForReal) {
    std::vector<std::string>& trace = factory.trace;
    auto sheet = std::make_unique<css::StyleStore>();
    css::parseStyleSheet(".s{padding-left:5px;letter-spacing:3px;font-size:11px}", *sheet, ui->styleContext);
    // release() gives up the test's ownership, so the sheet belongs to the style context from here
    // on.
    ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    auto* child = new StyledStepWidget(&trace);
    child->setCssClass(jx::ImmutableString("s"));
    child->rect = {0, 0, 100, 100};
    mainRoot()->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    ui->viewportUnderPointer = ui->viewports.getMainViewport()->handle;
    ui->lastPointerPosition = {10, 10};
    ui->viewports.getMainViewport()->osScale = 2.0f;

    trace.clear();
    toolkit->frameTick();
    // Layout comes before the hover search, so hit testing works on the rects of this frame, and
    // paint comes last. No "callbacks" entry appears because nothing is connected to that signal
    // here.
    const std::vector<std::string> expected = {"dpi",  "app",    "style", "text",
                                               "font", "layout", "hover", "paint"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(child->padding[0], 10) << "5 CSS pixels at scale 2";
    // The font size follows the viewport scale as the padding does: 11 CSS pixels at scale 2 give
    // 22.
    EXPECT_EQ(child->resolvedFont.sizePixels(), 22.0f);
    EXPECT_EQ(child->getLayoutLevel(), 0);
    EXPECT_FALSE(child->getFlags() & WidgetFlags::PaintMarks);
    EXPECT_TRUE(child->paintedKeyValid);

    trace.clear();
    // Nothing changed since the last tick, so the marks cleared by it must stay cleared. The
    // application hook and the hover search still run in an idle frame.
    toolkit->frameTick();
    EXPECT_EQ(trace, (std::vector<std::string>{"app", "hover"}))
        << "an idle frame styles, lays out and paints nothing";
}

// An application that runs the frame step again from its per-frame hook.
class ReentrantApplication : public TraceApplication {
public:
    using TraceApplication::TraceApplication;
    // Notes "app" first and then calls both frame entry points from inside the running frame. If
    // the nested runFrame did its work, this hook would be called again and the trace would hold
    // more than one "app".
    void onFrame() override {
        TraceApplication::onFrame();
        currentUIContext()->runFrame(1, false);
        currentUIContext()->beginFrame();
    }
};

class ReentrantFactory : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new ReentrantApplication(&trace); }
    std::vector<std::string> trace;
};

class FrameStepReentry : public ToolkitFixture {
protected:
    ReentrantFactory factory;
};

TEST_F(FrameStepReentry, RunningTheFrameStepFromInsideItDoesNothing) {
    factory.trace.clear();
    // A nested beginFrame that took effect would advance the clock a second time, so the
    // difference is compared with exactly one frameDelta.
    const double clockBefore = ui->now;
    toolkit->frameTick();
    EXPECT_EQ(factory.trace, std::vector<std::string>{"app"});
    // Only the tick's own beginFrame advanced the clock.
    EXPECT_DOUBLE_EQ(ui->now - clockBefore, ui->frameDelta);
}

class FrameStep : public ToolkitFixture {};

class NullHandler : public MessageHandler {
public:
    explicit NullHandler(UIContext* context) : MessageHandler(context) {}
    void onMessageReceived(Message&) override { ++received; }
    // A plain int is enough even in the test with four posting threads, because messages are
    // delivered inside frameTick on the test's own thread.
    int received = 0;
};

// With a repaint count of 1, the tick that paints returns 0 so that the loop comes round at once,
// and the following ticks may sleep. The count is asserted first because these expectations depend
// on it.
TEST_F(FrameStep, RepaintFrameEndsWithoutWaitThenNothingIsDue) {
    ASSERT_EQ(toolkit->platform.repaintFrameCount, 1);
    mainRoot()->changeFlags(WidgetFlags::NeedsPaint, 0);
    EXPECT_EQ(toolkit->frameTick(), 0);
    EXPECT_EQ(ui->viewports.getMainViewport()->paintCounter, 1u);
    EXPECT_EQ(toolkit->frameTick(), kNoWait);
    EXPECT_EQ(toolkit->frameTick(), kNoWait);
}

TEST_F(FrameStep, NextWaitFollowsTheEarliestMessage) {
    struct Case {
        const char* name;
        double delay; // < 0: immediate
        int32_t wait;
    };
    // With the clock at 100, a delay of 0.25 is due at 100.25 and gives 250 ms. A billion seconds
    // would be 10^12 ms, beyond the int32_t maximum of 2,147,483,647, and comes out as kNoWait
    // rather than as a wrapped number.
    const Case cases[] = {
        {"nothing due", -2.0, kNoWait},      {"immediate", -1.0, 0},
        {"quarter second", 0.25, 250},       {"overdue", -0.5, 0},
        {"a billion seconds", 1e9, kNoWait},
    };
    ASSERT_EQ(settle(), kNoWait);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.now = 100.0;
        // A new handler for each case, so that no message carries over: one left from "immediate"
        // would force the next case to 0.
        NullHandler handler(ui);
        // -1 posts at once, -0.5 goes through the delayed post with a due time already past, and
        // -2 matches neither condition and posts nothing.
        if (c.delay == -1.0) handler.postMessage(1);
        if (c.delay >= 0.0 || c.delay == -0.5) handler.postMessageDelayed(1, nullptr, c.delay);
        toolkit->platform.nextWait = kNoWait;
        ui->computeNextWait();
        EXPECT_EQ(toolkit->platform.nextWait, c.wait);
    }
}

// The returned wait and the delivery have to agree: a message posted at 5.0 with delay 0.25 asks
// for 250 ms, and a tick at exactly 5.25 must already deliver it. Both times are exact in binary,
// so no rounding blurs the boundary.
TEST_F(FrameStep, TickSleepsUntilTheDelayedMessage) {
    ASSERT_EQ(settle(), kNoWait);
    backend.now = 5.0;
    NullHandler handler(ui);
    handler.postMessageDelayed(7, nullptr, 0.25);
    EXPECT_EQ(toolkit->frameTick(), 250);
    backend.now = 5.25;
    toolkit->frameTick();
    EXPECT_EQ(handler.received, 1);
    EXPECT_EQ(toolkit->frameTick(), kNoWait);
}

TEST_F(FrameStep, ContinuousAndExtraFramesNeverWait) {
    ASSERT_EQ(settle(), kNoWait);
    toolkit->platform.continuousFrames = 1;
    EXPECT_EQ(toolkit->frameTick(), 0);
    EXPECT_EQ(toolkit->frameTick(), 0);
    toolkit->platform.continuousFrames = 0;
    ASSERT_EQ(settle(), kNoWait);

    // requestExtraFrames takes no context argument and works on the current one, so that has to be
    // set first.
    makeUIContextCurrent(ui);
    EXPECT_EQ(requestExtraFrames(2), 0);
    EXPECT_EQ(toolkit->frameTick(), 0);
    EXPECT_EQ(toolkit->frameTick(), 0);
    EXPECT_EQ(settle(), kNoWait);
}

class KeepAwakeHandler : public MessageHandler {
public:
    KeepAwakeHandler(UIContext* context, ToolkitContext* toolkit)
        : MessageHandler(context), toolkit(toolkit) {}
    void onMessageReceived(Message&) override { toolkit->keepAwake = 1; }
    ToolkitContext* toolkit;
};

// keepAwake set by a message during a step makes that tick return 0 and survives it; the following
// tick clears it and may sleep. A count in extraFrames is used up one per tick, so 3 gives three
// ticks without a wait, and only the fourth reports idle.
TEST_F(FrameStep, KeepAwakeDuringAStepAndForcedFramesEndTheSleep) {
    ASSERT_EQ(settle(), kNoWait);
    KeepAwakeHandler handler(ui, toolkit);
    handler.postMessage(1);
    EXPECT_EQ(toolkit->frameTick(), 0);
    EXPECT_EQ(toolkit->keepAwake, 1);
    EXPECT_EQ(toolkit->frameTick(), kNoWait);
    EXPECT_EQ(toolkit->keepAwake, 0);

    toolkit->platform.extraFrames = 3;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(toolkit->frameTick(), 0);
        EXPECT_FALSE(toolkit->idle);
    }
    EXPECT_EQ(toolkit->frameTick(), kNoWait);
    EXPECT_TRUE(toolkit->idle);
}

TEST_F(FrameStep, EachTickAfterAResetAddsOneFrameToTheStatistics) {
    toolkit->resetFrameStats();
    EXPECT_EQ(toolkit->frameStats.frames, 0);
    toolkit->frameTick();
    // The first tick after a reset may or may not count as a frame, so the test accepts 0 or 1 and
    // measures the next two ticks from there.
    const int64_t first = toolkit->frameStats.frames;
    EXPECT_LE(first, 1);
    toolkit->frameTick();
    toolkit->frameTick();
    EXPECT_EQ(toolkit->frameStats.frames, first + 2);
}

TEST(ViewportDpi, RoundsAndClampsTheScaleProduct) {
    struct Case {
        float os, user;
        uint16_t dpi;
    };
    // The result is 96 times both scales, rounded: 1.25 gives 120. Scales 2 and 100 would give
    // 19200 and are held at 12288, while 0.001 gives 0.096, which would round to 0 and is raised
    // to 1.
    const Case cases[] = {
        {1.0f, 1.0f, 96},      {1.5f, 1.0f, 144}, {1.25f, 1.0f, 120},
        {2.0f, 100.0f, 12288}, {0.001f, 1.0f, 1}, {1.0f, 0.5f, 48},
    };
    for (const Case& c : cases) {
        Viewport viewport;
        viewport.osScale = c.os;
        viewport.userScale = c.user;
        EXPECT_EQ(viewportDpi(viewport), c.dpi) << c.os << " x " << c.user;
    }
}

TEST_F(FrameStep, PaintPropsFollowTheViewportDpiAndRootStyle) {
    struct Case {
        float osScale;
        uint8_t level;
    };
    // The level switches at a scale of exactly 1.5: 1.49 still gives 2, and 1.5 and everything
    // tested above it give 1.
    const Case cases[] = {{1.0f, 2}, {1.49f, 2}, {1.5f, 1}, {3.0f, 1}};
    for (const Case& c : cases) {
        Viewport viewport;
        viewport.osScale = c.osScale;
        EXPECT_EQ(ui->viewportPaintProps(viewport).level, c.level) << c.osScale;
    }
    Viewport plain;
    ui->styleContext->rootStyle.textColor = 0xff102030;
    EXPECT_EQ(ui->viewportPaintProps(plain).textColor, 0xff102030u);
    EXPECT_EQ(ui->viewportPaintProps(plain).frameFlag, 0);
    // frameFlag is the inverse of the cache setting: switching the draw list cache off turns it
    // on.
    ui->defaults().drawListCache = 0;
    EXPECT_EQ(ui->viewportPaintProps(plain).frameFlag, 1);
}

class PaintRecorder {
public:
    explicit PaintRecorder(std::vector<std::string>* trace) : trace(trace) {
        slot.setCallback(this, &PaintRecorder::onPaint);
    }
    void onPaint(DrawList* list, Viewport*) {
        trace->push_back("afterPaint");
        lists.push_back(list);
    }
    std::vector<std::string>* trace;
    // Kept to compare addresses, so that a test can tell which list the subscriber was given.
    std::vector<DrawList*> lists;
    jx::Slot<DrawList*, Viewport*> slot;
};

class OverlayApplication : public TraceApplication {
public:
    using TraceApplication::TraceApplication;
    // Emptied on purpose: the inherited hook would write "app" on every tick, and the tests here
    // expect an empty trace from a tick that paints nothing.
    void onFrame() override {}
    void paintOverlay(DrawList* list, Viewport*) override {
        trace->push_back("overlay");
        overlayList = list;
    }
    DrawList* overlayList = nullptr;
};

class OverlayFactory : public ApplicationFactory {
public:
    // Keeps the pointer as well as returning it, so a test can read what the application saw. It
    // is set only once the toolkit has asked for the application.
    BaseApplication* create(uint64_t) override { return app = new OverlayApplication(&trace); }
    std::vector<std::string> trace;
    OverlayApplication* app = nullptr;
};

class FramePaint : public ToolkitFixture {
protected:
    OverlayFactory factory;
};

TEST_F(FramePaint, SubscribersPaintBeforeTheOverlayIntoTheViewportsList) {
    PaintRecorder recorder(&factory.trace);
    recorder.slot.connect(&ui->signals.afterPaint);
    factory.trace.clear();
    toolkit->frameTick();
    EXPECT_EQ(factory.trace, (std::vector<std::string>{"afterPaint", "overlay"}));
    Viewport* main = ui->viewports.getMainViewport();
    // The viewport stores a handle, not a pointer; the table turns it into the entry. Subscriber
    // and overlay must both have been given the list inside this entry, hence the address
    // comparisons.
    RetainedListEntry* entry = ui->retainedLists.entry(main->paintList);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(recorder.lists[0], &entry->list);
    EXPECT_EQ(factory.app->overlayList, &entry->list);
    EXPECT_TRUE(entry->isRecorded());
    EXPECT_EQ(entry->frame, ui->frameNumber);
    EXPECT_EQ(main->lastPaintedFrame, ui->frameNumber);

    // An invalidated list is recorded again in the next frame.
    factory.trace.clear();
    toolkit->frameTick();
    EXPECT_TRUE(factory.trace.empty());
    ui->retainedLists.invalidate(main->paintList);
    toolkit->frameTick();
    EXPECT_EQ(factory.trace, (std::vector<std::string>{"afterPaint", "overlay"}));
}

TEST_F(FramePaint, WithoutAFreeListTheViewportStaysUnpainted) {
    Viewport* main = ui->viewports.getMainViewport();
    std::vector<uint16_t> taken;
    // Allocates until the table answers kInvalidHandle, which leaves no list for the viewport.
    // This has to happen before the first tick of the test, while the viewport holds no list of
    // its own.
    for (uint16_t h = ui->retainedLists.allocate(0); h != kInvalidHandle; h = ui->retainedLists.allocate(0))
        taken.push_back(h);
    factory.trace.clear();
    toolkit->frameTick();
    EXPECT_TRUE(factory.trace.empty());
    EXPECT_EQ(main->paintList, kInvalidHandle);
    EXPECT_EQ(main->lastPaintedFrame, 0u);
    // One free list is enough, and no new paint mark is set here: the paint that could not happen
    // in the last tick is still due and is made up for now.
    ui->retainedLists.release(taken.back());
    toolkit->frameTick();
    EXPECT_EQ(factory.trace, std::vector<std::string>{"overlay"});
    EXPECT_NE(main->paintList, kInvalidHandle);
    // This handle was already released above and may now belong to the viewport, so it must not be
    // released a second time.
    taken.pop_back();
    for (uint16_t h : taken)
        ui->retainedLists.release(h);
}

// One changed osScale has to arrive in three places within a single tick: the root widget, the
// toolkit's root style context and the context's largest viewport scale.
TEST_F(FrameStep, DpiChangeReachesRootsAndStyleContexts) {
    Viewport* main = ui->viewports.getMainViewport();
    main->osScale = 1.5f;
    toolkit->frameTick();
    EXPECT_FLOAT_EQ(mainRoot()->scale, 1.5f);
    EXPECT_FLOAT_EQ(toolkit->rootStyleContext->scale, 1.5f);
    EXPECT_FLOAT_EQ(ui->largestViewportScale, 1.5f);
}

TEST_F(FrameStep, HiddenHoveredWidgetLosesTheHover) {
    auto* child = new QZWidget();
    mainRoot()->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    QZWidget::setHoveredWidget(child, 1);
    // Shows that the hover survives frames as long as the child is visible, so the loss below is
    // due to hiding it.
    settle();
    EXPECT_EQ(ui->hovered, child);
    // Visibility is a field of several bits inside the flags, and the first argument of
    // changeFlags adds bits while the second removes them. Writing 1 without clearing works
    // because the field is still 0.
    child->changeFlags(1u << WidgetFlags::VisibilityShift, 0);
    toolkit->frameTick();
    EXPECT_EQ(ui->hovered, nullptr);
}

TEST_F(FrameStep, HiddenFocusMovesWithinTheVisibleContainerOrIsCleared) {
    auto* container = new QZWidget();
    auto* first = new QZWidget();
    auto* second = new QZWidget();
    first->changeFlags(WidgetFlags::Focusable, 0);
    second->changeFlags(WidgetFlags::Focusable, 0);
    mainRoot()->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
    container->insertChildRelative(first, ChildRelation::Before, nullptr, 0);
    container->insertChildRelative(second, ChildRelation::Before, nullptr, 0);
    // setFocus is static and takes no context, so the current one has to be set before the call.
    makeUIContextCurrent(ui);
    ASSERT_TRUE(QZWidget::setFocus(first, FocusReason::None, false));

    first->changeFlags(1u << WidgetFlags::VisibilityShift, 0);
    toolkit->frameTick();
    EXPECT_EQ(ui->focused, second);

    // The value 2 hides just as 1 did above. With the root hidden, no visible container is left
    // and the focus becomes null.
    mainRoot()->changeFlags(2u << WidgetFlags::VisibilityShift, 0);
    toolkit->frameTick();
    EXPECT_EQ(ui->focused, nullptr);
}

// Twelve rounds each offer a new root font size, and just four may be taken over, so the limit is
// well inside the range tested.
TEST_F(FrameStep, ChangingRootFontSizeIsAdoptedAtMostFourTimes) {
    css::StyleContext* style = ui->styleContext;
    ASSERT_NE(style, nullptr);
    settle();
    int adopted = 0;
    // Sizes are set in quarter pixels: round 3 sets 52, which is 13 pixels and matches 10 + round.
    // The generation must change too, so a size that merely happens to match is not counted as
    // adopted.
    for (int round = 0; round < 12; ++round) {
        // The root's computed font keeps answering a size other than the adopted one.
        style->rootStyle.font.setSizeQuarterPixels(static_cast<uint32_t>(40 + 4 * round));
        mainRoot()->changeFlags(WidgetFlags::StyleDirty, 0);
        const uint32_t generation = style->generation;
        toolkit->frameTick();
        if (style->generation != generation && style->rootFont.size == 10.0f + round) ++adopted;
    }
    EXPECT_EQ(adopted, 4);
}

// Four threads post 800 messages in total while this thread ticks and sleeps. A post that falls
// between the end of a tick and the start of the wait must still end that wait, otherwise the loop
// hangs until the watchdog steps in.
TEST_F(FrameStep, PostsFromFourThreadsEndTheSleepEveryTime) {
    NullHandler handler(ui);
    constexpr int kThreads = 4;
    constexpr int kPostsEach = 200;
    std::atomic<bool> timedOut{false};
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                timedOut = true;
                // Setting the flag is not enough, since the main loop may be asleep without a time
                // limit; the wake lets it come round and read the flag.
                backend.wake();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&handler] {
            for (int i = 0; i < kPostsEach; ++i) {
                handler.postMessage(static_cast<uint32_t>(i + 1));
                if (i % 16 == 0) std::this_thread::yield();
            }
        });
    }
    while (!timedOut.load()) {
        const int32_t wait = toolkit->frameTick();
        // Checked before the wait, because after the last message no further post would come to
        // end the sleep.
        if (handler.received == kThreads * kPostsEach) break;
        backend.waitForEvents(wait);
    }
    for (std::thread& poster : posters)
        poster.join();
    // The watchdog loops until it sees this flag, so it must be set before the join. Both kinds of
    // thread are joined before the locals they refer to go out of scope.
    done = true;
    watchdog.join();
    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(handler.received, kThreads * kPostsEach);
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

class CursorWidget : public QZWidget {
public:
    explicit CursorWidget(int32_t kind) : kind(kind) {}
    MouseCursor getMouseCursor() const override { return {kind, 1, 2}; }
    int32_t kind;
};

// The inner widget asks for kind 5 and its parent for 3, so the result tells which of them
// supplied the cursor. Each case but the first makes the inner one unusable in a different way.
TEST_F(FrameStep, CursorComesFromTheFirstUsableWidgetUpFromThePointerTarget) {
    auto* outer = new CursorWidget(3);
    auto* inner = new CursorWidget(5);
    mainRoot()->insertChildRelative(outer, ChildRelation::Before, nullptr, 0);
    outer->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
    struct Case {
        const char* name;
        uint32_t innerFlags, innerState, innerFlags2;
        int32_t kind;
    };
    const Case cases[] = {
        {"usable", 0, 0, 0, 5},
        {"ignores input", WidgetFlags::IgnoreInput, 0, 0, 3},
        {"disabled", 0, 0x1, 0, 3},
        {"dying", WidgetFlags::Dying, 0, 0, 3},
        {"invisible", 1u << WidgetFlags::VisibilityShift, 0, 0, 3},
        {"inherits its parent's", 0, 0, WidgetFlags2::InheritMouseCursor, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument clears the flags of the previous case before the new ones apply;
        // `state` is simply overwritten. Without this the cases would add up and hide each other.
        inner->changeFlags(c.innerFlags,
                           WidgetFlags::IgnoreInput | WidgetFlags::Dying | WidgetFlags::VisibilityMask);
        inner->state = c.innerState;
        inner->changeFlags2(c.innerFlags2, WidgetFlags2::InheritMouseCursor);
        ui->hovered = inner;
        ui->updateCursorRequest();
        EXPECT_EQ(toolkit->platform.cursor.kind, c.kind);
        EXPECT_EQ(toolkit->platform.cursorViewport, ui->viewports.getMainViewport());
    }
    inner->changeFlags(0, WidgetFlags::Dying);
    // With neither a hovered nor a capturing widget there is no target to ask, and the request
    // falls back to kind 0 with no custom cursor.
    ui->hovered = nullptr;
    ui->captured = nullptr;
    ui->updateCursorRequest();
    EXPECT_EQ(toolkit->platform.cursor.kind, 0);
    EXPECT_EQ(toolkit->platform.cursor.custom, 0u);
}

TEST_F(FrameStep, HeldKeyDueBoundsTheWait) {
    ASSERT_EQ(settle(), kNoWait);
    backend.now = 50.0;
    // Key slot 3 is due at 50.125 with the clock at 50.0, so the wait is 125 ms. nextHeldKey has
    // to name the slot, as the test fills both by hand.
    ui->heldKeys[3] = {15, 50.125};
    ui->nextHeldKey = 3;
    toolkit->platform.nextWait = kNoWait;
    ui->computeNextWait();
    EXPECT_EQ(toolkit->platform.nextWait, 125);
    // Slot and index are both reset so that no held key is left behind for the fixture's teardown.
    ui->heldKeys[3] = {};
    ui->nextHeldKey = 0xFFFF;
}

class CounterRecorder {
public:
    CounterRecorder() { slot.setCallback(this, &CounterRecorder::onChange); }
    void onChange(uint32_t oldValue, uint32_t newValue) { changes.push_back({oldValue, newValue}); }
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    jx::Slot<uint32_t, uint32_t> slot;
};

TEST_F(FrameStep, ViewportChangesAreReportedOncePerFrame) {
    // Lets changes from setup be reported before the recorder is connected, so the first entry
    // belongs to the viewport allocated below.
    settle();
    CounterRecorder recorder;
    recorder.slot.connect(&ui->signals.viewportsChanged);
    const uint32_t before = ui->viewports.changeCounter();
    Viewport* extra = ui->viewports.allocateViewport(100, 50);
    ASSERT_NE(extra, nullptr);
    toolkit->frameTick();
    toolkit->frameTick();
    // Two ticks but one entry: the report follows a change of the counter, not each frame. It
    // carries the old and the new value.
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].first, before);
    EXPECT_EQ(recorder.changes[0].second, before + 1);

    // A closed viewport goes at the next frame's bookkeeping; the main one only asks to close.
    ui->viewports.closeViewport(extra);
    toolkit->frameTick();
    EXPECT_EQ(recorder.changes.size(), 2u);
    // The position count still reads 2 here, although the closed viewport has gone.
    EXPECT_EQ(ui->viewports.positionCount(), 2);
    ui->viewports.closeViewport(ui->viewports.getMainViewport());
    EXPECT_EQ(ui->closeRequested, 1);
    EXPECT_NE(ui->viewports.getMainViewport(), nullptr);
}

// The root's origin is (2, 30), from insets 0 and 1. Its size loses the insets on both sides: 400
// - 2 - 2 = 396 wide and 300 - 30 - 2 = 268 high.
TEST_F(FrameStep, RootsFollowTheirWindowLessTheInsets) {
    Viewport* main = ui->viewports.getMainViewport();
    main->width = 400;
    main->height = 300;
    main->insets[0] = 2;
    main->insets[1] = 30;
    main->insets[2] = 2;
    main->insets[3] = 2;
    toolkit->frameTick();
    EXPECT_EQ(mainRoot()->rect, (jx::RectT<int32_t>{2, 30, 396, 268}));
}

} // namespace
} // namespace qz::testing
