// The toolkit context and UI contexts: frame timing, wake-ups, start and shutdown, the UI context pool and
// the current context, the application factory, close requests, platform requests, clipboard hooks.
#include "ToolkitFixture.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadState.h"
#include "qz/css/StyleContext.h"

#include <algorithm>

namespace qz::testing {
namespace {

// Drives the process-wide toolkit context through a headless backend and checks what reaches the
// backend, the UI contexts and the applications. Tests on ToolkitFixture get a started toolkit
// with one UI context; the lifecycle and factory tests call start and shutdown themselves, because
// those steps are what they examine. Since toolkit state outlives a single test, hooks and the
// current context are put back before the next case relies on them.
class ToolkitTicks : public ToolkitFixture {};

TEST_F(ToolkitTicks, FrameTimingAveragesTheLast120Deltas) {
    // Starts from empty timing at clock 0.0, which counts as having no previous time.
    toolkit->timing = FrameTiming{};
    backend.now = 0.0;
    toolkit->updateFrameTiming(); // no previous time: the first delta is 1/60
    EXPECT_DOUBLE_EQ(toolkit->timing.lastDelta, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(toolkit->timing.average, 1.0 / 60.0);
    // From a positive time on, real deltas enter the ring.
    backend.now = 1.0;
    toolkit->updateFrameTiming();
    EXPECT_DOUBLE_EQ(toolkit->timing.average, 1.0 / 60.0); // the clock only started: delta stays 1/60
    // 120 steps of 0.01 fill the ring completely and push out the two 1/60 deltas entered above,
    // so the average is 0.01 without a trace of them.
    for (int i = 1; i <= 120; ++i) {
        backend.now = 1.0 + 0.01 * i;
        toolkit->updateFrameTiming();
    }
    EXPECT_NEAR(toolkit->timing.average, 0.01, 1e-12);
    EXPECT_EQ(toolkit->timing.count, 120);
    backend.now += 0.13; // the 121st replaces the oldest
    toolkit->updateFrameTiming();
    // One 0.01 has made way for 0.13: 119 * 0.01 + 0.13 = 1.32 seconds over 120 frames, an average
    // of 0.011 and a rate of about 90.9 frames per second.
    EXPECT_NEAR(toolkit->timing.average, (119 * 0.01 + 0.13) / 120, 1e-12);
    EXPECT_NEAR(frameRate(toolkit->timing), 120 / (119 * 0.01 + 0.13), 1e-6);
}

TEST_F(ToolkitTicks, WakeReachesTheBackendOnlyWhenTheLoopAnnouncedAWait) {
    ASSERT_EQ(settle(), kNoWait); // the tick announced its wait
    const int before = backend.wakeCount();
    // The first call uses up the announced wait and reaches the backend; the second finds a
    // wake-up already pending and adds no call, hence before + 1.
    wakeUpUIThread();
    wakeUpUIThread();
    EXPECT_EQ(backend.wakeCount(), before + 1);
    EXPECT_TRUE(backend.waitForEvents(kNoWait));
    // A tick that finds the wake-up pending does not wait.
    toolkit->wake.beginTick();
    // Between beginTick and finishTick no wait is announced, so the backend is not called. The
    // wake-up is remembered instead, and finishTick turns the requested kNoWait into 0 so that the
    // loop runs again at once.
    wakeUpUIThread();
    EXPECT_EQ(backend.wakeCount(), before + 1);
    EXPECT_EQ(toolkit->wake.finishTick(kNoWait), 0);
}

TEST_F(ToolkitTicks, DebugOutputReachesTheBackend) {
    platformDebugOutput("hello\n");
    EXPECT_EQ(backend.text(), "hello\n");
}

TEST_F(ToolkitTicks, ClipboardHooksReplaceThePlatformClipboard) {
    // The hook lambdas capture nothing, so the text they receive has to land in a static.
    static jx::ImmutableString hooked;
    setClipboardText(jx::ImmutableString::fromLiteral("platform"));
    toolkit->platform.getClipboardText = [] { return jx::ImmutableString::fromLiteral("from hook"); };
    toolkit->platform.setClipboardText = [](const jx::ImmutableString& text) { hooked = text; };
    setClipboardText(jx::ImmutableString::fromLiteral("to hook"));
    EXPECT_EQ(getClipboardText().view(), "from hook");
    EXPECT_EQ(hooked.view(), "to hook");
    // With the hooks gone the platform clipboard answers again. It still holds "platform", which
    // shows that "to hook" never got through to it.
    toolkit->platform.getClipboardText = nullptr;
    toolkit->platform.setClipboardText = nullptr;
    EXPECT_EQ(getClipboardText().view(), "platform");
}

TEST(ToolkitLifecycle, StartShutdownStartGivesConstructedMembers) {
    ToolkitContext* toolkit = toolkitContext();
    HeadlessBackend backend;
    // The second round starts the same toolkit object that the first one shut down, so a member
    // left over from round 0 would show up here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // This value and the font size of 20 below are planted so that the checks after shutdown
        // can tell a reset member (0 and 14) from one that was merely never touched.
        toolkit->platform.continuousFrames = 1;
        toolkit->start(&backend, nullptr, {});
        EXPECT_TRUE(toolkit->started);
        EXPECT_EQ(toolkit->backend, &backend);
        EXPECT_EQ(threadMarker(), kToolkitThreadMarker);
        EXPECT_TRUE(ArenaSlot::isAllocated());
        EXPECT_FALSE(fileSystem().getMounts().empty());
        EXPECT_FALSE(asyncPool()->isStopping());
        // Starts a worker, so that the thread count of 0 after shutdown means the pool was
        // emptied. The pool must not be left stopping, since the next start uses it again.
        asyncPool()->ensureThreads(1);
        toolkit->rootStyleContext->rootFont.size = 20.0f;

        toolkit->shutdown();
        EXPECT_FALSE(toolkit->started);
        EXPECT_EQ(toolkit->backend, nullptr);
        EXPECT_EQ(toolkit->viewportInterface, nullptr);
        EXPECT_EQ(toolkit->platform.continuousFrames, 0);
        EXPECT_EQ(toolkit->platform.nextWait, kNoWait);
        EXPECT_TRUE(fileSystem().getMounts().empty());
        EXPECT_FALSE(ArenaSlot::isAllocated());
        EXPECT_FALSE(asyncPool()->isStopping());
        EXPECT_EQ(asyncPool()->threadCount(), 0u);
        EXPECT_FLOAT_EQ(toolkit->rootStyleContext->rootFont.size, 14.0f);
        EXPECT_EQ(toolkit->rootStyleContext->refCount, 1);
        EXPECT_EQ(toolkitLogger()->name().view(), "Null");
        EXPECT_EQ(toolkitLogger()->level(), LogLevel::Never);
    }
}

TEST(ToolkitLifecycle, WithoutARendererTheViewportInterfaceIsNotKept) {
    ToolkitContext* toolkit = toolkitContext();
    HeadlessBackend backend;
    // Sets two capabilities so that the test sees only the viewport bit dropped for the null
    // renderer, while the file dialog bit survives.
    toolkit->platform.capabilities = PlatformCaps::ViewportInterface | PlatformCaps::FileDialog;
    toolkit->start(&backend, nullptr, {});
    EXPECT_EQ(toolkit->platform.capabilities & PlatformCaps::ViewportInterface, 0u);
    EXPECT_NE(toolkit->platform.capabilities & PlatformCaps::FileDialog, 0u);
    toolkit->shutdown();
}

TEST(ToolkitLifecycle, UIContextPoolHoldsSixteenAndCurrentContextRules) {
    ToolkitContext* toolkit = toolkitContext();
    HeadlessBackend backend;
    toolkit->start(&backend, nullptr, {});
    // Leaves no context current, so that the first creation takes the path on which the new
    // context stays current.
    makeUIContextCurrent(nullptr);

    UIContext* first = toolkit->createUIContext(11);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(currentUIContext(), first); // none was current: the new one stays
    EXPECT_EQ(currentCreatorValue(), 11u);
    EXPECT_EQ(first->viewports.getMainViewport()->width, UIContext::kMainViewportWidth);
    EXPECT_EQ(first->viewports.getMainViewport()->height, UIContext::kMainViewportHeight);
    EXPECT_EQ(currentLogger(), &first->logger);

    std::vector<UIContext*> others;
    // Counts from 1 because the first context already holds a slot. After the loop the pool is
    // full, and the next creation must answer null instead of a context.
    for (int i = 1; i < ToolkitContext::kMaxUIContexts; ++i) {
        UIContext* context = toolkit->createUIContext(0);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(currentUIContext(), first); // an existing current context stays current
        others.push_back(context);
    }
    EXPECT_EQ(toolkit->createUIContext(0), nullptr);

    toolkit->destroyUIContext(others.back()); // another one: the current one is restored
    others.pop_back();
    EXPECT_EQ(currentUIContext(), first);
    for (UIContext* context : others)
        toolkit->destroyUIContext(context);
    toolkit->destroyUIContext(first); // the current one: none is left current
    EXPECT_EQ(currentUIContext(), nullptr);
    // Without a current context, logging falls back from the context's own logger to the
    // toolkit's.
    EXPECT_EQ(currentLogger(), toolkitLogger());
    EXPECT_EQ(toolkit->uiContextCount(), 0);
    toolkit->shutdown();
}

// Counts its create calls and hands its own trace to the applications it makes, so it has to
// outlive them. In the test it is declared before the toolkit starts and destroyed after shutdown.
class SecondFactory : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override {
        ++created;
        return new TraceApplication(&trace);
    }
    std::vector<std::string> trace;
    int created = 0;
};

TEST(ApplicationFactories, TheLastRegisteredCreatesAndTheFirstContextTakesTheStartApplication) {
    // Construction alone registers a factory, at the head of the chain: newer is built second, so
    // it comes first and links to older.
    TraceFactory older;
    SecondFactory newer;
    EXPECT_EQ(ApplicationFactory::first(), &newer);
    EXPECT_EQ(newer.next(), &older);

    ToolkitContext* toolkit = toolkitContext();
    HeadlessBackend backend;
    toolkit->start(&backend, nullptr, {});
    EXPECT_EQ(newer.created, 1);
    EXPECT_EQ(older.created, 0);
    BaseApplication* startApp = toolkit->application.get();
    ASSERT_NE(startApp, nullptr);

    // The application made at start moves into the first context and leaves the toolkit's pointer
    // empty. The second context finds none to take over, so the factory is asked again and its
    // count goes from 1 to 2.
    UIContext* first = toolkit->createUIContext(0);
    EXPECT_EQ(first->application.get(), startApp);
    EXPECT_EQ(toolkit->application, nullptr);
    UIContext* second = toolkit->createUIContext(0);
    EXPECT_EQ(newer.created, 2);
    EXPECT_NE(second->application.get(), startApp);

    makeUIContextCurrent(first);
    first->start();
    first->stop();
    // Both applications write to this one trace, but the second context is never started, so only
    // the first one's pair of hooks appears.
    EXPECT_EQ(newer.trace, (std::vector<std::string>{"createUI", "destroyUI"}));
    toolkit->destroyUIContext(second);
    toolkit->destroyUIContext(first);
    toolkit->shutdown();
}

// The factory is a member so that it is registered before SetUp starts the toolkit. The UI
// context's application then comes from it, and the test can reach that application through
// factory.last.
class CloseRequests : public ToolkitFixture {
protected:
    TraceFactory factory;
};

TEST_F(CloseRequests, TheApplicationMayVetoTheMainViewportsClose) {
    Viewport* main = ui->viewports.getMainViewport();
    ASSERT_NE(factory.last, nullptr);
    factory.last->vetoClose = true;
    handleViewportCloseRequest(ui, main);
    EXPECT_FALSE(ui->closeRequested);
    factory.last->vetoClose = false;
    // No window to close: the closer asks the UI context to close at once.
    handleViewportCloseRequest(ui, main);
    EXPECT_TRUE(ui->closeRequested);
}

// Records only the first of the three values, in a vector owned by the caller, which must outlive
// the completion.
class CompletionRecorder : public MessageBoxCompletion {
public:
    explicit CompletionRecorder(std::vector<int>* results) : results(results) {}
    void invoke(int32_t result, int32_t, int32_t) override { results->push_back(result); }
    std::vector<int>* results;
};

class PlatformRequests : public ToolkitFixture {};

TEST_F(PlatformRequests, MessageBoxCompletesOnceWhateverTheBackendAnswers) {
    struct Case {
        const char* name;
        uint32_t capabilities;
        bool accept;
        std::vector<int> immediately;
        int requests;
    };
    // An accepted box stays pending with no result yet. A declined one completes at once with 0
    // after one backend request, and without the capability the same 0 comes without the backend
    // being asked.
    const Case cases[] = {
        {"shown", PlatformCaps::MessageBox, true, {}, 1},
        {"declined", PlatformCaps::MessageBox, false, {0}, 1},
        {"no capability", 0, true, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit->platform.capabilities = c.capabilities;
        backend.acceptDialogs = c.accept;
        backend.messageBoxRequests = 0;
        std::vector<int> results;
        ui->showMessageBox({}, nullptr, std::make_unique<CompletionRecorder>(&results));
        EXPECT_EQ(results, c.immediately);
        EXPECT_EQ(backend.messageBoxRequests, c.requests);
        // A late answer of 3 goes to each case: only the accepted box still has a completion
        // waiting for it.
        ui->completeMessageBox(3, 0, 0);
        if (c.immediately.empty()) {
            EXPECT_EQ(results, std::vector<int>{3});
        } else {
            EXPECT_EQ(results, c.immediately); // taken back already: the late answer finds nothing
        }
    }
}

TEST_F(PlatformRequests, MessageBoxAnswerReachesThePendingContextWhenNoneIsCurrent) {
    struct Case {
        const char* name;
        bool currentDuringAnswer;
    };
    const Case cases[] = {{"its context current", true}, {"no context current", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit->platform.capabilities = PlatformCaps::MessageBox;
        backend.acceptDialogs = true;
        std::vector<int> results;
        ui->showMessageBox({}, nullptr, std::make_unique<CompletionRecorder>(&results));
        // Takes the current context away after the request, so the answer has to find its way by
        // the pending box and not by which context is current.
        if (!c.currentDuringAnswer) makeUIContextCurrent(nullptr);
        toolkit->deliverMessageBoxResult(4, 0, 0);
        EXPECT_EQ(results, std::vector<int>{4});
        EXPECT_EQ(currentUIContext(), c.currentDuringAnswer ? ui : nullptr)
            << "the current context is put back";
        // Puts the context back for the next case and for the fixture's teardown.
        makeUIContextCurrent(ui);
    }
}

TEST_F(PlatformRequests, FileDialogAndDragNeedTheirCapability) {
    auto* widget = new QZWidget();
    mainRoot()->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
    FileDialogRequest request;
    request.owner.set(widget);
    EXPECT_TRUE(ui->openFileDialog(std::move(request)));
    EXPECT_EQ(backend.lastDialogViewport, ui->viewports.getMainViewport());
    EXPECT_EQ(ui->fileDialog.owner.get(), widget);

    const std::vector<jx::ImmutableString> files = {jx::ImmutableString::fromLiteral("/a.txt")};
    // Sets a captured widget so that the check below can see a started drag clear it.
    ui->captured = widget;
    EXPECT_TRUE(ui->startFileDrag(files, widget));
    EXPECT_EQ(ui->dragSource.get(), widget);
    EXPECT_EQ(ui->captured, nullptr);
    EXPECT_FALSE(ui->startFileDrag({}, widget)); // the backend refuses an empty list

    // The counter is reset because the dialog above was already counted. The drag is tried again
    // with the list that worked before, so the refusal can only come from the missing capability.
    toolkit->platform.capabilities = 0;
    backend.fileDialogRequests = 0;
    EXPECT_FALSE(ui->openFileDialog(FileDialogRequest{}));
    EXPECT_FALSE(ui->startFileDrag(files, widget));
    EXPECT_EQ(backend.fileDialogRequests, 0);
}

TEST_F(ToolkitTicks, RegisteredStyleContextGoesWithItsLastReference) {
    css::StyleContext* extra = toolkit->createStyleContext();
    const size_t count = toolkit->styleContexts.size();
    // Two references are taken. The first release leaves one and the context stays registered; the
    // second drops the last and removes it from the list, with the root style context still in
    // front.
    extra->addRef();
    extra->addRef();
    extra->release();
    EXPECT_EQ(toolkit->styleContexts.size(), count);
    extra->release();
    EXPECT_EQ(toolkit->styleContexts.size(), count - 1);
    EXPECT_EQ(toolkit->styleContexts.front().get(), toolkit->rootStyleContext);
}

TEST_F(ToolkitTicks, TooltipTextsFollowTheirWidget) {
    auto* widget = new QZWidget();
    toolkit->setTooltip(widget, jx::ImmutableString::fromLiteral("first"));
    toolkit->setTooltip(widget, jx::ImmutableString::fromLiteral("second"));
    // The texts were set on the toolkit directly, so the test sets the widget's flag itself.
    widget->changeFlags2(WidgetFlags2::HasTooltip, 0);
    ASSERT_NE(toolkit->findTooltip(widget), nullptr);
    EXPECT_EQ(toolkit->findTooltip(widget)->view(), "second");
    // Counted after the second text replaced the first; deleting the widget must take away exactly
    // one text and the last owner.
    const uint16_t live = toolkit->tooltipTexts.count();
    delete widget;
    EXPECT_EQ(toolkit->tooltipTexts.count(), live - 1);
    EXPECT_EQ(toolkit->tooltipOwners.count(), 0u);
}

// The toolkit context's worker pool, reached through the foundation's declarations.
TEST(AsyncPool, ResizeGrowsTheProcessPool) {
    async::ThreadPool* pool = asyncPool();
    EXPECT_EQ(resizeAsyncPool(2), pool);
    // The wanted 2 is capped by the hardware limit, so the check also holds on a machine that
    // allows a single worker.
    EXPECT_GE(pool->threadCount(), std::min<uint32_t>(2, async::ThreadPool::hardwareThreadLimit()));
    // Left running: its destructor at exit lets the workers go without joining them.
}

} // namespace
} // namespace qz::testing
