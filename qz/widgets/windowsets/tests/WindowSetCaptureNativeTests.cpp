// Capture of windows that live in native windows of their own, over the fake window thread: the screen
// position they are captured at, and the top-level order of floating windows, container windows and
// windows with a native window of their own.
#include "WindowSetText.h"

#include "qz/platform/tests/BackendTestSupport.h"

#include "jx/Hash.h"
#include "qz/core/BackendI.h"
#include "qz/core/Viewport.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/windowsets/WindowManager.h"

#include <functional>
#include <map>
#include <string>

namespace qz::testing {
namespace {

class WindowSetCaptureNative : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        ui->viewportInterface = backend.get();
        MonitorInfo monitor;
        monitor.bounds = {0, 0, 1920, 1080};
        monitor.workArea = {0, 0, 1920, 1040};
        monitor.primary = 1;
        toolkit->monitors = {monitor};
        // The editor window sits away from the desktop's origin, so root and screen positions differ.
        main->x = 100;
        main->y = 50;
        container = new QZDockContainer;
        main->root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 400, 300});
        manager = std::make_unique<WindowManager>();
        manager->rootWidget.set(main->root);
        manager->mainDockContainer.set(container);
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            kinds[name] = manager->registry.add(
                name,
                [name]() -> QZWindow* {
                    auto* w = new QZDockWindow;
                    w->setText(name);
                    return w;
                },
                0, 0);
        }
        settle();
    }
    void TearDown() override {
        manager.reset();
        BackendFixture::TearDown();
    }

public:
    // Tables of cases reach the fixture from lambdas.
    using BackendFixture::backend;
    using BackendFixture::settle;
    using BackendFixture::ui;
    QZDockWindow* open(const char* name, jx::RectT<int32_t> r) {
        auto* w = static_cast<QZDockWindow*>(manager->showWindow(kinds[name]));
        w->setRect(r);
        return w;
    }
    // Moves the window into a native window of its own, placed where it shows now.
    Viewport* native(QZWidget* w) {
        Viewport* own = ui->viewports.createWindowViewport(w, ViewportFlags::NoDecoration, main);
        settle();
        return own;
    }
    // The top-level nodes, windows by their kind's text; a node captured with its native window's
    // position ends in "@x,y".
    std::string captured() {
        container->layoutNow();
        set.clear();
        WindowSet::capture(*manager, set, true);
        std::string out;
        for (uint16_t h = set.links(set.root()).firstChild; h != jx::kNoNode; h = set.links(h).nextSibling) {
            if (!out.empty()) out += " ";
            out += printSetNode(set, h);
            const WindowSet::Node& n = set.data(h);
            if (n.viewport) out += "@" + std::to_string(n.x) + "," + std::to_string(n.y);
        }
        for (const auto& [name, handle] : kinds) {
            const std::string id = ":i" + std::to_string(manager->registry.entry(handle)->id);
            for (size_t at = out.find(id); at != std::string::npos; at = out.find(id))
                out.replace(at, id.size(), ":" + name);
        }
        return out;
    }
    const WindowSet::Node* nodeOf(const char* name) {
        const uint32_t id = jx::hashId(name);
        const WindowSet::Node* found = nullptr;
        set.forEachDescendant(set.root(), [&](uint16_t h) {
            if (!found && set.data(h).id == id) found = &set.data(h);
        });
        return found;
    }

    QZDockContainer* container = nullptr;
    std::unique_ptr<WindowManager> manager;
    std::map<std::string, WindowRegistry::Handle> kinds;
    WindowSet set;
};

TEST_F(WindowSetCaptureNative, AWindowInItsOwnNativeWindowIsCapturedAtItsScreenPosition) {
    QZDockWindow* a = open("A", {30, 20, 160, 120});
    const jx::RectT<int32_t> before = a->getRect();
    Viewport* own = native(a);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(a->getViewport(), own);
    own->x = 700;
    own->y = 333;
    // The hosted window fills its native window: its gravity is the root's fill.
    EXPECT_EQ(captured(), "W:A@700,333 C{M}");
    const WindowSet::Node* n = nodeOf("A");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->w, before.w) << "the size stays the widget's";
    EXPECT_EQ(n->h, before.h);
    EXPECT_EQ(n->widget.get(), a);
    // Moving the native window moves the captured position.
    own->x = -1500;
    own->y = 20;
    EXPECT_EQ(captured(), "W:A@-1500,20 C{M}");
    EXPECT_TRUE(set.validate(nullptr));
}

TEST_F(WindowSetCaptureNative, TheNativePositionNeedsPlatformWindowsAndAHostedWindow) {
    struct Case {
        const char* name;
        std::function<void(WindowSetCaptureNative&, QZDockWindow*)> change;
        bool viewport;
    };
    const Case cases[] = {
        {"platform windows, hosted window", [](WindowSetCaptureNative&, QZDockWindow*) {}, true},
        {"no platform windows",
         [](WindowSetCaptureNative& t, QZDockWindow*) { t.ui->viewportInterface = nullptr; }, false},
        // A hosted window animates nothing; a window that animates again is not taken as hosted.
        {"the hosted window animates again",
         [](WindowSetCaptureNative&, QZDockWindow* w) {
             w->setWindowSetting(WindowSettings::NoAnimation, false);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZDockWindow* a = open("A", {30, 20, 160, 120});
        Viewport* own = native(a);
        ASSERT_NE(own, nullptr);
        own->x = 640;
        own->y = 480;
        c.change(*this, a);
        captured();
        const WindowSet::Node* n = nodeOf("A");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->viewport, c.viewport ? 1 : 0);
        EXPECT_EQ(n->x == 640 && n->y == 480, c.viewport) << n->x << "," << n->y;
        ui->viewportInterface = backend.get();
        delete a;
        settle();
    }
}

TEST_F(WindowSetCaptureNative, FloatingThenContainerWindowsThenNativeWindowsByRaiseOrder) {
    QZDockWindow* a = open("A", {10, 10, 120, 90});
    QZDockWindow* b = open("B", {60, 40, 150, 100});
    ASSERT_TRUE(open("C", {0, 0, 100, 80})->dockTo(b, DockSide::Right));
    QZDockWindow* d = open("D", {20, 30, 100, 80});
    QZDockWindow* e = open("E", {200, 150, 100, 80});
    settle();
    Viewport* vd = native(d);
    Viewport* ve = native(e);
    ASSERT_NE(vd, nullptr);
    ASSERT_NE(ve, nullptr);
    vd->x = 1000;
    vd->y = 10;
    ve->x = 1200;
    ve->y = 20;
    ASSERT_GT(ve->activation, vd->activation);
    // Windows in the root by stacking order (A lies below the container window), the native ones after
    // them by their raise order, and the dock container last.
    EXPECT_EQ(captured(), "W:g5:A B:g5:a2{W:B W:C} W:D@1000,10 W:E@1200,20 C{M}");
    ui->viewports.raiseViewport(vd);
    a->bringToFront();
    EXPECT_EQ(captured(), "B:g5:a2{W:B W:C} W:g5:A W:E@1200,20 W:D@1000,10 C{M}");
    EXPECT_TRUE(set.validate(nullptr));
    // A container window given a native window joins the native ones at its raise order.
    Viewport* vb = native(b->getParent()->getParent());
    ASSERT_NE(vb, nullptr);
    vb->x = 1400;
    vb->y = 30;
    EXPECT_EQ(captured(), "W:g5:A W:E@1200,20 W:D@1000,10 B:a2{W:B W:C}@1400,30 C{M}");
    ui->viewports.raiseViewport(ve);
    EXPECT_EQ(captured(), "W:g5:A W:D@1000,10 B:a2{W:B W:C}@1400,30 W:E@1200,20 C{M}");
    EXPECT_TRUE(set.validate(nullptr));
}

TEST_F(WindowSetCaptureNative, AContainerWindowInItsOwnNativeWindowKeepsItsWindows) {
    struct Case {
        const char* name;
        // Builds a container window holding A and B and gives it a native window; answers it.
        std::function<QZWidget*(WindowSetCaptureNative&)> build;
    };
    const Case cases[] = {
        {"a container window moved out of the root",
         [](WindowSetCaptureNative& t) -> QZWidget* {
             QZDockWindow* a = t.open("A", {10, 10, 200, 120});
             EXPECT_TRUE(t.open("B", {0, 0, 100, 80})->dockTo(a, DockSide::Right));
             auto* box = typedCast<QZDockContainerWindow>(a->getParent()->getParent());
             EXPECT_NE(box, nullptr);
             t.native(box);
             return box;
         }},
        {"a window docked to inside its native window",
         [](WindowSetCaptureNative& t) -> QZWidget* {
             QZDockWindow* a = t.open("A", {10, 10, 200, 120});
             t.native(a);
             EXPECT_TRUE(t.open("B", {0, 0, 100, 80})->dockTo(a, DockSide::Right));
             t.settle();
             return a->getParent()->getParent();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = typedCast<QZDockContainerWindow>(c.build(*this));
        ASSERT_NE(box, nullptr);
        Viewport* own = box->getViewport();
        ASSERT_NE(own, nullptr);
        own->x = 900;
        own->y = 60;
        QZDockWindow* d = open("D", {20, 30, 100, 80});
        EXPECT_EQ(captured(), "W:g5:D B:a2{W:A W:B}@900,60 C{M}");
        EXPECT_TRUE(set.validate(nullptr));
        delete d;
        delete box;
        settle();
    }
}

} // namespace
} // namespace qz::testing
