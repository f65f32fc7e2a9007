// The viewport root over the fake window thread: hosting a window in a viewport of its own, the tie
// between the window's life and the viewport's, native moves and resizes from drags, pulling floating
// windows back after a resize, the paint need under a covering window, and the focus memory that
// viewport activation gives back.
#include "BackendTestSupport.h"

#include "qz/core/QZViewportRoot.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/QZMover.h"
#include "qz/widgets/QZResizer.h"
#include "qz/widgets/QZWindow.h"

#include <algorithm>
#include <functional>
#include <string>

namespace qz::testing {
namespace {

bool hasRequest(const std::vector<std::string>& requests, const std::string& line) {
    return std::find(requests.begin(), requests.end(), line) != requests.end();
}

class ViewportRootFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        // The counting renderer lacks the backend's required feature: hand the interface over here.
        ui->viewportInterface = backend.get();
        mainRoot = typedCast<QZViewportRoot>(main->root);
        ASSERT_NE(mainRoot, nullptr);
    }
    // A window shown in the main root at (rect), then given a viewport of its own.
    QZWindow* openOwnWindow(jx::RectT<int32_t> rect, uint32_t flags = ViewportFlags::NoDecoration) {
        auto* window = new QZWindow;
        mainRoot->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        window->setRect(rect);
        own = ui->viewports.createWindowViewport(window, flags, main);
        return window;
    }
    QZViewportRoot* rootOf(Viewport* viewport) { return typedCast<QZViewportRoot>(viewport->root); }

    QZViewportRoot* mainRoot = nullptr;
    Viewport* own = nullptr;
};

TEST_F(ViewportRootFixture, EveryViewportRootStartsWithItsActivationPanel) {
    Viewport* extra = ui->viewports.allocateViewport(120, 90);
    ASSERT_NE(extra, nullptr);
    QZViewportRoot* root = rootOf(extra);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getViewportRecord(), extra);
    EXPECT_EQ(root->firstChild(), root->getPanel());
    EXPECT_EQ(root->getPanel()->getRect(), (jx::RectT<int32_t>{0, 0, 120, 90}));
    EXPECT_TRUE(root->getPanel()->acceptsActivation());
    EXPECT_EQ(root->getHostedWindow(), nullptr);
    // Added children go into the panel; a resize of the root takes the panel along.
    auto* child = new QZWidget;
    root->addChildRelative(child, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(child->getParent(), root->getPanel());
    root->setRect({0, 0, 200, 150});
    EXPECT_EQ(root->getPanel()->getRect(), (jx::RectT<int32_t>{0, 0, 200, 150}));
    EXPECT_EQ(ui->viewports.findViewportOfWidget(child), extra);
}

TEST_F(ViewportRootFixture, AWindowViewportHostsTheWindowAndAsksForItsNativeWindow) {
    main->x = 100;
    main->y = 50;
    QZWindow* window =
        openOwnWindow({30, 20, 160, 120}, ViewportFlags::NoDecoration | ViewportFlags::NoActivate);
    ASSERT_NE(own, nullptr);
    QZViewportRoot* root = rootOf(own);
    EXPECT_EQ(root->getHostedWindow(), window);
    EXPECT_EQ(window->getParent(), root);
    EXPECT_EQ(root->getPanel()->getParent(), nullptr);
    EXPECT_EQ(root->getContentRoot(nullptr), window);
    EXPECT_EQ(window->getViewportHandle(), own->handle);
    EXPECT_EQ(window->getViewport(), own);
    EXPECT_TRUE(window->getWindowSettings() & WindowSettings::NoAnimation);
    EXPECT_EQ(window->getRect(), (jx::RectT<int32_t>{0, 0, 160, 120}));
    EXPECT_EQ(own->width, 160);
    EXPECT_EQ(own->logicalHeight, 120);
    // The main window's desktop position comes from the backend (slot 0 at 0, 0) plus the root position.
    EXPECT_EQ(own->x, 30);
    EXPECT_EQ(own->y, 20);
    EXPECT_TRUE(own->windowRequested);
    EXPECT_EQ(ui->viewports.getParentViewport(own), main);
    EXPECT_EQ(own->flags, ViewportFlags::NoDecoration | ViewportFlags::NoActivate);
    const auto requests = fake.requests();
    const std::string slot = std::to_string(own->platformSlot - 1);
    EXPECT_TRUE(hasRequest(requests, "create " + slot));
    EXPECT_TRUE(hasRequest(requests, "show " + slot + " 2")); // no activation: shown without it
    EXPECT_EQ(fake.lastCreate.flags & detached::WindowFlags::NoActivate, detached::WindowFlags::NoActivate);

    // The window thread reports the native window with a native frame: the window follows it.
    own->frameWord = 1;
    own->syncRoot();
    EXPECT_TRUE(window->getWindowSettings() & WindowSettings::NativeFrame);
    own->frameWord = 0;
    own->syncRoot();
    EXPECT_FALSE(window->getWindowSettings() & WindowSettings::NativeFrame);
}

TEST_F(ViewportRootFixture, TheHostedWindowAndItsViewportLiveAndDieTogether) {
    struct Case {
        const char* name;
        std::function<void(QZWindow*)> end;
    };
    const Case cases[] = {
        {"deleting the window", [](QZWindow* w) { delete w; }},
        {"the window dying", [](QZWindow* w) { QZWidget::die(w); }},
        {"taking the window out of its root",
         [](QZWindow* w) {
             w->getParent()->removeChild(w, 0);
             delete w;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int closeQueries = 0;
        QZWindow* window = openOwnWindow({0, 0, 100, 80});
        ASSERT_NE(own, nullptr);
        window->setCloseQueryHandler(
            std::make_unique<QZBaseWindow::CloseQueryHandler>([&](CloseRequest&) { ++closeQueries; }));
        WidgetSafePtrT<QZWidget> alive(window);
        const uint16_t handle = own->handle;
        const std::string slot = std::to_string(own->platformSlot - 1);
        c.end(window);
        EXPECT_TRUE(own->closed);
        ui->viewports.update();
        EXPECT_FALSE(ui->viewports.isLive(handle));
        EXPECT_FALSE(alive);
        EXPECT_EQ(closeQueries, 0);
        EXPECT_TRUE(hasRequest(fake.requests(), "destroy " + slot));
    }
}

TEST_F(ViewportRootFixture, ClosingTheViewportFirstDeletesTheWindowWithoutASecondClose) {
    int closeQueries = 0;
    QZWindow* window = openOwnWindow({0, 0, 100, 80});
    window->setCloseQueryHandler(
        std::make_unique<QZBaseWindow::CloseQueryHandler>([&](CloseRequest&) { ++closeQueries; }));
    WidgetSafePtrT<QZWidget> alive(window);
    ui->viewports.closeViewport(own);
    ui->viewports.update();
    EXPECT_FALSE(alive);
    EXPECT_EQ(closeQueries, 0);
    // The main viewport was not touched.
    EXPECT_FALSE(ui->closeRequested);
}

TEST_F(ViewportRootFixture, FloatingWindowsArePulledBackIntoAShrunkRoot) {
    struct Case {
        const char* name;
        float scale;
        uint32_t settings;
        jx::RectT<int32_t> before;
        jx::RectT<int32_t> after;
    };
    // The root shrinks to 300 × 200; g = 20 at 96 DPI, 30 at 144.
    const Case cases[] = {
        {"inside stays", 1.0f, WindowSettings::Default, {10, 10, 50, 40}, {10, 10, 50, 40}},
        {"far left keeps 20 pixels", 1.0f, WindowSettings::Default, {-100, 10, 50, 40}, {-30, 10, 50, 40}},
        {"above comes down to 0", 1.0f, WindowSettings::Default, {10, -15, 50, 40}, {10, 0, 50, 40}},
        {"far right keeps 20 pixels", 1.0f, WindowSettings::Default, {290, 10, 50, 40}, {280, 10, 50, 40}},
        {"below keeps 20 pixels", 1.0f, WindowSettings::Default, {10, 250, 50, 40}, {10, 180, 50, 40}},
        {"144 DPI keeps 30 pixels", 1.5f, WindowSettings::Default, {-100, 190, 50, 40}, {-20, 170, 50, 40}},
        {"a dialog is centred",
         1.0f,
         WindowSettings::Default | WindowSettings::Centered,
         {0, 0, 100, 60},
         {100, 70, 100, 60}},
        {"docked stays",
         1.0f,
         WindowSettings::Default | WindowSettings::Docked,
         {-100, -15, 50, 40},
         {-100, -15, 50, 40}},
        {"without animation stays",
         1.0f,
         WindowSettings::Default | WindowSettings::NoAnimation,
         {-100, -15, 50, 40},
         {-100, -15, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainRoot->setRect({0, 0, 400, 300});
        mainRoot->setScaleFactor(c.scale, true);
        auto* window = new QZWindow;
        mainRoot->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        window->setWindowSettings(c.settings);
        window->setRect(c.before);
        mainRoot->setRect({0, 0, 300, 200});
        EXPECT_EQ(window->getRect(), c.after);
        delete window;
    }
    mainRoot->setScaleFactor(1.0f, true);
}

TEST_F(ViewportRootFixture, DragsOnTheHostedWindowBecomeNativeMovesAndResizes) {
    QZWindow* window = openOwnWindow({0, 0, 200, 150});
    auto* grip = new QZResizer;
    window->insertChildRelative(grip, ChildRelation::Before, nullptr, 0);
    grip->setRect({180, 130, 20, 20});
    auto* mover = new QZMover;
    window->insertChildRelative(mover, ChildRelation::Before, nullptr, 0);
    mover->setRect({0, 0, 200, 20});
    mover->setTarget(window);
    const std::string slot = std::to_string(own->platformSlot - 1);
    auto send = [&](QZWidget* target, uint32_t type, int32_t button) {
        WidgetEvent event(type);
        event.button = button;
        return dispatchEvent(target, event);
    };

    // A press on the grip starts a native resize from the pointer's distance to the corner.
    ui->captured = grip;
    ui->pointerRootPosition = {190, 140};
    EXPECT_TRUE(send(grip, EventType::MouseDown, 1));
    EXPECT_TRUE(own->resizing);
    EXPECT_TRUE(hasRequest(fake.requests(), "resizedrag " + slot + " 10 10"));
    EXPECT_TRUE(send(grip, EventType::MouseMove, 0)); // swallowed while the resize runs
    EXPECT_TRUE(send(grip, EventType::MouseUp, 1));
    EXPECT_FALSE(own->resizing);
    // The right button does not resize.
    EXPECT_FALSE(send(grip, EventType::MouseDown, 3));
    EXPECT_FALSE(own->resizing);

    // Dragging the title mover starts a native move once the pointer travelled the drag distance (6).
    ui->captured = mover;
    ui->pressRootPosition = {40, 8};
    ui->pointerTravelSquared = 35;
    send(mover, EventType::MouseMove, 0);
    EXPECT_FALSE(own->moving);
    ui->pointerTravelSquared = 36;
    EXPECT_TRUE(send(mover, EventType::MouseMove, 0));
    EXPECT_TRUE(own->moving);
    EXPECT_TRUE(hasRequest(fake.requests(), "movedrag " + slot + " 40 8"));
    // Releasing ends the move and focuses an undecorated native window.
    EXPECT_TRUE(send(mover, EventType::MouseUp, 1));
    EXPECT_FALSE(own->moving);
    EXPECT_TRUE(hasRequest(fake.requests(), "focus " + slot));

    // A body drag moves the native window only for a window that moves by its body.
    auto* body = new QZWidget;
    window->insertChildRelative(body, ChildRelation::Before, nullptr, 0);
    ui->captured = body;
    ui->pointerTravelSquared = 100;
    send(body, EventType::MouseMove, 0);
    EXPECT_FALSE(own->moving);
    window->setWindowSetting(WindowSettings::DragMoves, true);
    send(body, EventType::MouseMove, 0);
    EXPECT_TRUE(own->moving);
    send(body, EventType::MouseUp, 1);
    ui->captured = nullptr;
}

TEST_F(ViewportRootFixture, ARootCoveredByAWindowPaintsOnlyForWhatShows) {
    mainRoot->setRect({0, 0, 400, 300});
    auto* under = new QZWidget;
    mainRoot->insertChildRelative(under, ChildRelation::Before, nullptr, 0);
    under->setRect({10, 10, 50, 50});
    auto* cover = new QZWindow;
    mainRoot->insertChildRelative(cover, ChildRelation::Before, nullptr, 0);
    auto clearMarks = [&] {
        for (QZWidget* w = mainRoot->firstChild(); w; w = w->nextInList())
            w->changeFlags(0, WidgetFlags::PaintMarks);
    };
    struct Case {
        const char* name;
        jx::RectT<int32_t> coverRect;
        float coverOpacity;
        QZWidget* marked;
        bool needs;
    };
    const Case cases[] = {
        {"nothing marked", {0, 0, 400, 300}, 1.0f, nullptr, false},
        {"under a covering window", {0, 0, 400, 300}, 1.0f, under, false},
        {"the covering window itself", {0, 0, 400, 300}, 1.0f, cover, true},
        {"a cover larger than the root still covers", {-10, -10, 420, 320}, 1.0f, under, false},
        {"a window short of the root does not cover", {0, 0, 400, 299}, 1.0f, under, true},
        {"a translucent window does not cover", {0, 0, 400, 300}, 0.5f, under, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cover->setRect(c.coverRect);
        cover->opacity = c.coverOpacity;
        clearMarks();
        if (c.marked) c.marked->changeFlags(WidgetFlags::NeedsPaint, 0);
        EXPECT_EQ(mainRoot->needsPaint(), c.needs);
    }
    delete cover;
    delete under;
}

TEST_F(ViewportRootFixture, OwnedWindowsFollowTheirOwnerIntoTheMainRootWithTheirOwnOwnedWindows) {
    QZWindow* owner = openOwnWindow({0, 0, 200, 150});
    QZWindow* owned = openOwnWindow({10, 10, 120, 90});
    Viewport* ownedViewport = own;
    QZBaseWindow::setOwner(owned, owner);
    QZWidget* ownedRoot = ownedViewport->root;
    // Windows floating in the owned window's viewport, owned by it or by one of them.
    auto floatIn = [&](QZBaseWindow* ownerOf, uint32_t settings) {
        auto* w = new QZWindow;
        ownedRoot->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setWindowSettings(settings);
        w->setRect({5, 5, 40, 30});
        QZBaseWindow::setOwner(w, ownerOf);
        return w;
    };
    QZWindow* floating = floatIn(owned, WindowSettings::Default);
    QZWindow* grandchild = floatIn(floating, WindowSettings::Default);
    QZWindow* docked = floatIn(owned, WindowSettings::Default | WindowSettings::Docked);
    QZWindow* standalone = floatIn(nullptr, WindowSettings::Default);

    owner->getParent()->removeChild(owner, 0);
    for (QZWidget* w : {static_cast<QZWidget*>(owned), static_cast<QZWidget*>(floating),
                        static_cast<QZWidget*>(grandchild)})
        EXPECT_EQ(w->getRoot(), mainRoot) << w->getClassName();
    // Each window stays above its owner, as raising keeps owned windows.
    QZWidget* parent = owned->getParent();
    ASSERT_EQ(floating->getParent(), parent);
    ASSERT_EQ(grandchild->getParent(), parent);
    auto place = [parent](const QZWidget* w) {
        int n = 0;
        for (QZWidget* c = parent->firstChild(); c && c != w; c = c->nextInList())
            ++n;
        return n;
    };
    EXPECT_LT(place(owned), place(floating));
    EXPECT_LT(place(floating), place(grandchild));
    EXPECT_EQ(docked->getRoot(), ownedRoot) << "a docked window stays";
    EXPECT_EQ(standalone->getRoot(), ownedRoot) << "a window nobody owns stays";
    delete standalone;
    delete owner; // takes the owned windows along
    ui->viewports.update();
}

TEST_F(ViewportRootFixture, ViewportActivationGivesTheRememberedFocusBack) {
    QZWindow* window = openOwnWindow({0, 0, 200, 150}, ViewportFlags::NoDecoration);
    auto* field = new QZWidget;
    field->changeFlags(WidgetFlags::Focusable, 0);
    window->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
    field->setRect({10, 10, 50, 20});
    auto* mainField = new QZWidget;
    mainField->changeFlags(WidgetFlags::Focusable, 0);
    mainRoot->insertChildRelative(mainField, ChildRelation::Before, nullptr, 0);
    mainField->setRect({10, 10, 50, 20});

    ui->viewports.setActiveViewport(own, true);
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::Pointer, false));
    EXPECT_EQ(rootOf(own)->getRememberedFocus(), field);

    // The main window takes the native focus: the left viewport keeps its focus in memory and loses it.
    toolkit->inputQueue.clear();
    ui->viewports.setActiveViewport(main, true);
    EXPECT_EQ(ui->viewports.getActiveViewport(), main);
    EXPECT_EQ(ui->focused, nullptr);
    int releases = 0, cancels = 0;
    for (const InputRecord& r : toolkit->inputQueue) {
        if (r.viewport != own) continue;
        releases += r.type == InputType::ReleaseHeldKeys;
        cancels += r.type == InputType::CancelCapture || r.type == InputType::CancelCaptureSecond;
    }
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(cancels, 2);
    ASSERT_TRUE(QZWidget::setFocus(mainField, FocusReason::Pointer, false));

    // Back to the window: its field is focused again, the main root remembers its own.
    const int32_t before = own->activation;
    ui->viewports.setActiveViewport(own, true);
    EXPECT_EQ(ui->focused, field);
    EXPECT_GT(own->activation, before);
    EXPECT_EQ(mainRoot->getRememberedFocus(), mainField);
    // Activating the active viewport again changes nothing.
    toolkit->inputQueue.clear();
    ui->viewports.setActiveViewport(own, true);
    EXPECT_TRUE(toolkit->inputQueue.empty());
    EXPECT_EQ(ui->focused, field);
    // Deactivating it leaves no viewport active.
    ui->viewports.setActiveViewport(own, false);
    EXPECT_EQ(ui->viewports.getActiveViewport(), nullptr);
    EXPECT_EQ(ui->focused, nullptr);
}

TEST_F(ViewportRootFixture, WindowFocusAndShowStateRecordsReachTheViewports) {
    QZWindow* window = openOwnWindow({0, 0, 200, 150}, 0);
    auto* field = new QZWidget;
    field->changeFlags(WidgetFlags::Focusable, 0);
    window->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
    field->setRect({10, 10, 50, 20});
    struct ActiveViewportLog {
        std::vector<std::pair<Viewport*, Viewport*>> changes;
        void onChanged(Viewport* current, Viewport* previous) { changes.emplace_back(current, previous); }
    } log;
    auto& changes = log.changes;
    jx::Slot<Viewport*, Viewport*> watch;
    watch.setCallback(&log, &ActiveViewportLog::onChanged);
    watch.connect(&ui->signals.viewportChanged);

    toolkit->addFocusChange(own, true);
    toolkit->drainInput();
    EXPECT_EQ(ui->viewports.getActiveViewport(), own);
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::Pointer, false));
    // Focus reported again for the active viewport: deactivated and activated again, the focus comes back.
    toolkit->addFocusChange(own, true);
    toolkit->drainInput();
    EXPECT_EQ(ui->focused, field);
    ui->beginFrame();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(own, static_cast<Viewport*>(nullptr)));
    // Native focus lost: no active viewport; a setting that ignores native focus leaves it alone.
    toolkit->addFocusChange(own, false);
    toolkit->drainInput();
    EXPECT_EQ(ui->viewports.getActiveViewport(), nullptr);
    ui->defaults().ignoreWindowFocus = 1;
    toolkit->addFocusChange(own, true);
    toolkit->drainInput();
    EXPECT_EQ(ui->viewports.getActiveViewport(), nullptr);
    ui->defaults().ignoreWindowFocus = 0;

    // Show state 2 maximises the hosted window, anything else restores it.
    toolkit->addShowStateChange(own, 2);
    toolkit->drainInput();
    EXPECT_TRUE(window->getWindowSettings() & WindowSettings::Maximized);
    toolkit->addShowStateChange(own, 1);
    toolkit->drainInput();
    EXPECT_FALSE(window->getWindowSettings() & WindowSettings::Maximized);
}

TEST_F(ViewportRootFixture, AChildViewportIsFoundOverItsParentAtADesktopPoint) {
    toolkit->platform.capabilities |= 0x4u;
    toolkit->platform.capabilities &= ~0x2u;
    main->x = main->y = 0;
    QZWindow* window = openOwnWindow({50, 40, 100, 80});
    ASSERT_NE(own, nullptr);
    // The main viewport raised later still lies under its child window's viewport.
    ui->viewports.raiseViewport(main);
    EXPECT_EQ(ui->viewports.findViewportAtScreenPoint(60, 50), own);
    EXPECT_EQ(ui->viewports.findViewportAtScreenPoint(10, 10), main);
    EXPECT_TRUE(ui->viewports.isViewportAncestor(main, own));
    EXPECT_FALSE(ui->viewports.isViewportAncestor(own, main));
    (void)window;
}

} // namespace
} // namespace qz::testing
