// What the backend and the frame tick do for the toolkit beyond input: the viewport services that ask the
// window thread (active window, monitor, icons, dialogs), the renderer features it needs, quitting through
// the main window's close, the repaint after the renderer lost its device, the atlas repack, and the
// tooltips a pointer leave takes away.
#include "BackendTestSupport.h"

#include "qz/core/BaseApplication.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/QZWidget.h"
#include "qz/core/TooltipManager.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/platform/WindowEvents.h"
#include "qz/widgets/QZTooltip.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Compares whole lines, so "icon 22" does not match "icon 220". The requests are kept in one local
// vector because both iterators must come from the same container.
bool svHasRequest(const FakeWindowThread& fake, const std::string& line) {
    const std::vector<std::string> requests = fake.requests();
    return std::find(requests.begin(), requests.end(), line) != requests.end();
}

// The clock stands still in these tests unless pass() moves it: settle() and stepNow() run frames
// at an unchanged time.
class BackendServices : public ClockedBackendFixture {
protected:
    // Frames of 10 ms until `duration` has passed.
    void pass(double duration) {
        // Adding 0.01 repeatedly is not exact, so the margin stops a sum that lands just below the
        // duration from adding a frame. pass(0.01) runs one frame and pass(1.1) runs 110.
        for (double t = 0.0; t < duration - 1e-9; t += 0.01) {
            // The clock moves before the step, so the frame already sees the new time.
            seconds += 0.01;
            stepNow();
        }
    }
    // A second window's viewport, created and announced by the window thread.
    Viewport* secondWindow() {
        Viewport* viewport = ui->viewports.allocateViewport(50, 50);
        backend->createWindow(viewport, nullptr);
        // The window's creation is only requested above; the steps here handle its event, after
        // which the viewport has a slot.
        settle();
        return viewport;
    }
};

TEST_F(BackendServices, OnlyTheActiveViewportIsTheActiveWindow) {
    Viewport* second = secondWindow();
    ASSERT_NE(backend->slotOf(second), detached::kNoSlot) << "both viewports have windows";
    ui->viewports.setActiveViewport(main, true);
    EXPECT_TRUE(backend->isWindowActive(main));
    EXPECT_FALSE(backend->isWindowActive(second)) << "a window slot alone does not make a window active";
    ui->viewports.setActiveViewport(second, true);
    EXPECT_FALSE(backend->isWindowActive(main));
    EXPECT_TRUE(backend->isWindowActive(second));
    EXPECT_FALSE(backend->isWindowActive(nullptr));
}

TEST_F(BackendServices, TheMonitorIsTheOneTheWindowThreadFindsTheWindowOn) {
    // Only the addresses of these integers matter: they serve as monitor handles. The address of
    // elsewhere is never put in the list.
    int left = 0, right = 0, elsewhere = 0;
    MonitorInfo a;
    a.handle = &left;
    a.bounds = {0, 0, 1920, 1080};
    a.primary = 1;
    MonitorInfo b;
    b.handle = &right;
    b.bounds = {1920, 0, 1280, 1024};
    fake.monitors = {a, b};
    // Has to follow the change of the fake's list, so that the backend knows both monitors before
    // the cases run.
    backend->refreshMonitors();
    // The window sits at the primary monitor's corner, yet the window thread reports it on the other one.
    main->x = 10;
    main->y = 10;
    struct Case {
        const char* name;
        void* reported;
        const void* expected;
    };
    const Case cases[] = {
        {"on the second monitor", &right, &right},
        {"on the first", &left, &left},
        {"on a monitor the list does not have", &elsewhere, nullptr},
        {"on none", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 is the main window's slot.
        fake.slotMonitors[0] = c.reported;
        const auto* monitor = static_cast<const MonitorInfo*>(backend->getMonitor(main));
        // A missing monitor is turned into a null handle, so one comparison covers both the found
        // and the not-found cases.
        EXPECT_EQ(monitor ? monitor->handle : nullptr, c.expected);
    }
    // The last case left the slot reporting no monitor. With a listed one reported again, the null
    // answers below can only come from the viewport argument.
    fake.slotMonitors[0] = &right;
    Viewport* windowless = ui->viewports.allocateViewport(20, 20);
    EXPECT_EQ(backend->getMonitor(windowless), nullptr) << "a viewport without a window is on no monitor";
    EXPECT_EQ(backend->getMonitor(nullptr), nullptr);
}

TEST_F(BackendServices, IconsComeFromTheWindowThreadsLoader) {
    int token = 0;
    fake.icon = &token;
    // The request line carries only the length, 22; the bytes after the first six are zero.
    const uint8_t bytes[22] = {0, 0, 1, 0, 1, 0};
    EXPECT_EQ(backend->iconFromResource(bytes, sizeof(bytes)), &token);
    EXPECT_TRUE(svHasRequest(fake, "icon 22"));
    // Null bytes with a length and real bytes with length zero are tried apart, since either alone
    // must end the call without a request.
    EXPECT_EQ(backend->iconFromResource(nullptr, 22), nullptr);
    EXPECT_EQ(backend->iconFromResource(bytes, 0), nullptr);
    // Counted after all three calls. The prefix test accepts an icon line of whatever size, so a
    // request such as "icon 0" would raise the count to 2.
    const std::vector<std::string> requests = fake.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& r) { return r.rfind("icon", 0) == 0; }),
              1)
        << "empty bytes are not asked about";
}

// A request line ends in the owner's slot number, and 65535 stands for no slot. A viewport without
// a window and a null viewport both lead to it, and the request is still accepted.
TEST_F(BackendServices, DialogsOfAViewportWithoutAWindowHaveNoOwnerWindow) {
    Viewport* windowless = ui->viewports.allocateViewport(20, 20);
    ASSERT_TRUE(backend->requestFileDialog(windowless, FileDialogRequest{}));
    ASSERT_TRUE(backend->requestMessageBox(nullptr, MessageBoxRequest{}));
    ASSERT_TRUE(backend->requestFileDialog(main, FileDialogRequest{}));
    EXPECT_TRUE(svHasRequest(fake, "filedialog 65535"));
    EXPECT_TRUE(svHasRequest(fake, "messagebox 65535"));
    EXPECT_TRUE(svHasRequest(fake, "filedialog 0")) << "the main window owns its own dialogs";
}

// The toolkit keeps the backend's viewport interface only when the renderer offers every feature the
// backend asks for: native viewport windows (0x2), which a renderer with only the base bit lacks.
class BackendServicesWithRenderer : public BackendFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    // The renderer factory calls this while SetUp starts the backend, so the bits are in place
    // before the toolkit decides about the viewport interface.
    uint32_t rendererCapabilities() override { return GetParam(); }
};

TEST_P(BackendServicesWithRenderer, ViewportInterfaceNeedsRendererFeatureTwo) {
    EXPECT_EQ(backend->requiredRendererFeatures(), 2u);
    // For 0x1 the masked value is 0 and the interface must be null; for 0x2 and 0x7 it is 2 and
    // the interface must be there.
    EXPECT_EQ(toolkit->viewportInterface != nullptr, (GetParam() & 0x2) != 0);
}

INSTANTIATE_TEST_SUITE_P(Capabilities, BackendServicesWithRenderer, ::testing::Values(0x1u, 0x2u, 0x7u));

// Refuses the main window's close while `refuse` is set.
class SvClosingApp final : public BaseApplication {
public:
    void createUI() override {}
    void destroyUI() override {}
    // Writes the veto on each call, so a changed refuse takes effect at the next close request.
    // The count lets a test tell a refusal from never having been asked.
    void onClose(bool& veto) override {
        ++queries;
        veto = refuse;
    }
    bool refuse = true;
    int queries = 0;
};

TEST_F(BackendServices, QuitAsksTheMainWindowSoTheApplicationMayRefuse) {
    auto owned = std::make_unique<SvClosingApp>();
    // Ownership moves to the UI context below; this pointer stays valid until the previous
    // application is put back at the end.
    SvClosingApp* app = owned.get();
    std::unique_ptr<BaseApplication> previous = std::move(ui->application);
    ui->application = std::move(owned);

    const int wakes = fake.wakeRequests();
    requestQuit();
    EXPECT_EQ(ui->closeRequested, 0) << "nothing is decided before the close request is handled";
    EXPECT_GT(fake.wakeRequests(), wakes) << "the loop is woken for the queued request";
    // Ten steps, yet one query is expected: a refused request is dropped, not asked again in later
    // frames.
    settle();
    EXPECT_EQ(app->queries, 1);
    EXPECT_EQ(ui->closeRequested, 0);
    EXPECT_EQ(backend->quitting, 0) << "refused: the application runs on";
    const int presents = renderer->presents;
    // A settled viewport presents nothing, so without this mark the count of presents would stay
    // the same even in a running application.
    ui->viewports.markDirty(main);
    EXPECT_TRUE(stepNow());
    EXPECT_EQ(renderer->presents, presents + 1) << "and still draws";

    app->refuse = false;
    requestQuit();
    // A single step has to do it all: ask the application, set closeRequested and start quitting.
    stepNow();
    EXPECT_EQ(app->queries, 2);
    EXPECT_EQ(ui->closeRequested, 1);
    EXPECT_EQ(backend->quitting, 1);
    // Destroys the closing application, so app dangles from here on, and lets TearDown shut down
    // with the application the fixture started.
    ui->application = std::move(previous);
}

TEST_F(BackendServices, QuitWithoutAMainWindowMarksTheContextClosing) {
    const uint16_t mainHandle = main->handle;
    // The handle 0xFFFF belongs to no viewport, so the context has no main window to send a close
    // request to.
    ui->viewports.setMainViewport(0xFFFF);
    const int wakes = fake.wakeRequests();
    // Emptied first, so that a record found afterwards could only come from requestQuit().
    toolkit->inputQueue.clear();
    requestQuit();
    EXPECT_EQ(ui->closeRequested, 1);
    EXPECT_TRUE(toolkit->inputQueue.empty()) << "no close request goes through the router";
    EXPECT_GT(fake.wakeRequests(), wakes);
    // The main viewport is back before the step, so the frame runs on a complete context. The
    // closing mark was set earlier and still leads to quitting.
    ui->viewports.setMainViewport(mainHandle);
    stepNow();
    EXPECT_EQ(backend->quitting, 1);
}

TEST_F(BackendServices, ALostDeviceRepaintsEveryViewport) {
    // A second editor window: a UI context of its own.
    const detached::SlotTicket ticket = pushSecondWindow();
    // Handles the queued create event, which gives the slot its viewport and UI context, and runs
    // the new window's first frames.
    settle();
    ASSERT_EQ(toolkit->uiContextCount(), 2);
    Viewport* second = backend->record(ticket.slot).viewport;
    ASSERT_NE(second, nullptr);
    renderer->presented.clear();
    stepNow();
    ASSERT_TRUE(renderer->presented.empty()) << "settled: nothing to present";

    // What the renderer does once it has made its device again: the swap chains came back empty.
    ASSERT_NE(toolkit->graphics, nullptr);
    const int64_t requests = toolkit->repaintRequests;
    toolkit->graphics->repaintRequested = 1;
    stepNow();
    // The counter rises by one for the request as a whole, although two windows are repainted.
    EXPECT_EQ(toolkit->repaintRequests, requests + 1);
    EXPECT_EQ(toolkit->graphics->repaintRequested, 0) << "taken by the tick";
    std::vector<const Viewport*> presented = renderer->presented;
    // The order of presents, and whether a viewport is presented twice in the step, do not matter
    // here. Sorting and removing duplicates on this side, and sorting the expected pointers,
    // compares the two as sets.
    std::sort(presented.begin(), presented.end());
    presented.erase(std::unique(presented.begin(), presented.end()), presented.end());
    std::vector<const Viewport*> expected = {main, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(presented, expected);

    renderer->presented.clear();
    settle();
    EXPECT_TRUE(renderer->presented.empty()) << "one repaint per request";
}

TEST_F(BackendServices, DeferredGeometryRebuildsDrawAnotherFrameAtOnce) {
    const detached::SlotTicket ticket = pushSecondWindow();
    settle();
    ASSERT_EQ(toolkit->uiContextCount(), 2);
    Viewport* second = backend->record(ticket.slot).viewport;
    ASSERT_NE(second, nullptr);
    pmw::Context* graphics = toolkit->graphics;
    ASSERT_NE(graphics, nullptr);
    renderer->presented.clear();
    stepNow();
    ASSERT_TRUE(renderer->presented.empty()) << "settled: nothing to present";

    // What the renderer's frame end leaves after a frame in which a list kept its old geometry cache.
    graphics->stats.counters[pmw::kStatCacheRebuildsDeferred] = 1;
    // The count has to be set before this call, in the order of a real frame end. The later call,
    // with no new count set, is what ends the extra frames.
    graphics->resetCounters();
    stepNow();
    EXPECT_EQ(toolkit->platform.nextWait, 0) << "the next frame follows at once";
    std::vector<const Viewport*> presented = renderer->presented;
    std::sort(presented.begin(), presented.end());
    presented.erase(std::unique(presented.begin(), presented.end()), presented.end());
    std::vector<const Viewport*> expected = {main, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(presented, expected);

    // A frame without deferred rebuilds.
    graphics->resetCounters();
    renderer->presented.clear();
    settle();
    EXPECT_TRUE(renderer->presented.empty());
    // Zero would mean a loop that draws without pause; how long the wait is does not matter here.
    EXPECT_NE(toolkit->platform.nextWait, 0);
}

TEST_F(BackendServices, TheTickRepacksTheAtlasAfterRemovals) {
    TextureAtlas* atlas = toolkit->atlas;
    ASSERT_NE(atlas, nullptr);
    constexpr uint16_t kKept = 1;
    // Two entries of equal size, so that removing one can show both that its space is reclaimed
    // and that the other stays valid.
    const TextureAtlas::Placement a = atlas->add(40, 40, 1, kKept, 0);
    const TextureAtlas::Placement b = atlas->add(40, 40, 1, kKept, 0);
    ASSERT_NE(a.handle, 0xFFFF);
    ASSERT_NE(b.handle, 0xFFFF);
    // Lets the tick finish whatever the additions caused, so the generation read next is a steady
    // baseline.
    stepNow();
    const uint16_t generation = atlas->generation();
    EXPECT_EQ(atlas->removedCount(), 0);

    atlas->remove(a.handle);
    // Removal alone only counts the entry; the space comes back in the next tick, when the count
    // returns from 1 to 0.
    ASSERT_EQ(atlas->removedCount(), 1);
    stepNow();
    EXPECT_EQ(atlas->removedCount(), 0) << "the space of the removed entry was reclaimed";
    EXPECT_NE(atlas->generation(), generation);
    EXPECT_TRUE(atlas->isLive(b.handle)) << "a kept entry survives the repack";
    const uint16_t repacked = atlas->generation();
    stepNow();
    EXPECT_EQ(atlas->generation(), repacked) << "no removal, no repack";
    // Removes the last entry of the test, and the step after it gives the tick a chance to reclaim
    // the space before shutdown.
    atlas->remove(b.handle);
    stepNow();
}

class PointerLeaveTooltips : public BackendServices {
protected:
    void SetUp() override {
        // The base has to run first: toolkit and main are null until the backend has started.
        BackendServices::SetUp();
        toolkit->createTooltip = &QZTooltip::create;
        tipped = new QZWidget;
        main->root->insertChildRelative(tipped, ChildRelation::Before, nullptr, 0);
        // The point (50, 20) that the test moves to lies inside this rectangle.
        tipped->setRect({10, 10, 100, 30});
        tipped->setTooltip(jx::ImmutableString::fromLiteral("Alpha"));
        settle();
    }
    void TearDown() override {
        // Has to come before the base's TearDown, which shuts down the backend while toolkit is
        // still needed here.
        toolkit->createTooltip = nullptr;
        BackendServices::TearDown();
    }
    std::string shownText() {
        TooltipWindowI* tip = ui->tooltips.getShownTooltip();
        // The dash means that no tooltip is shown, which keeps that case apart from a tooltip with
        // empty text.
        return tip ? std::string(tip->asWidget()->getText().view()) : "-";
    }
    void moveTo(int32_t x, int32_t y) {
        // This only queues the move; the single 10 ms frame that follows delivers it.
        toolkit->addMouseMove(main, {x, y}, 0);
        pass(0.01);
    }
    QZWidget* tipped = nullptr;
};

TEST_F(PointerLeaveTooltips, LeavingTheWindowHidesTheShownTooltipAtOnce) {
    moveTo(50, 20);
    pass(1.1);
    ASSERT_EQ(shownText(), "Alpha");
    toolkit->addMouseLeave(main);
    // Only one frame, so a tooltip that faded out or waited for a timer would still be found.
    pass(0.01);
    EXPECT_EQ(shownText(), "-");
    // Longer than the 1.1 seconds that were enough to show the tooltip, so a delay restarted by
    // mistake would have run out by now.
    pass(1.5);
    EXPECT_EQ(shownText(), "-") << "and it does not come back while the pointer is away";
}

} // namespace
} // namespace qz::testing
