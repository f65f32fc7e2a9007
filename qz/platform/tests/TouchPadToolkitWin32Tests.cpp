// Touch-pad gestures from the window's manipulator to the toolkit running in a hosted editor window: the
// manipulator's event-handler entries are driven with a scripted content transform on the window thread,
// and the application thread reports what the gesture did to a scroll container and a zoomable widget.
#include "qz/base/ThreadState.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/platform/BackendDetached.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/TouchPadManipulator.h"
#include "qz/platform/tests/GestureTestWidgets.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/tests/Win32TestHostWindow.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/widgets/QZScrollContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace qz::detached {
namespace {

using qz::testing::pumpUntil;

// Left half of the 200 × 100 editor: a scroll container; right half: a widget that zooms but cannot scroll.
constexpr jx::RectT<int32_t> kTkContainerRect{0, 0, 100, 100};
constexpr jx::RectT<int32_t> kTkZoomableRect{100, 0, 100, 100};

// What the application thread saw at its last frame.
struct TkLog {
    std::mutex mutex;
    bool ready = false;
    int32_t mode = 0;
    int64_t scrollY = 0;
    int32_t scrollerMode = 0; // of the container; 0 also when it has none
    double zoom = 1.0;
};
TkLog gTkLog;

class TkApp final : public BaseApplication {
public:
    void createUI() override {
        auto* container = new QZScrollContainer;
        container->root.insertChildRelative(new qz::testing::GestureTallContent({100, 2000}),
                                            ChildRelation::Before, nullptr, 0);
        currentViewportRoot()->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect(kTkContainerRect);
        container_.set(container);
        auto* zoomable = new qz::testing::GestureZoomable;
        currentViewportRoot()->insertChildRelative(zoomable, ChildRelation::Before, nullptr, 0);
        zoomable->setRect(kTkZoomableRect);
        zoomable_.set(zoomable);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        UIContext* context = currentUIContext();
        auto* container = static_cast<QZScrollContainer*>(container_.get());
        auto* zoomable = static_cast<qz::testing::GestureZoomable*>(zoomable_.get());
        if (!container || !zoomable) return;
        const ScrollInfo info = container->getScrollInfo();
        const KineticScrollState* scroller =
            context->kineticScroll.get(context->kineticScroll.find(container));
        std::lock_guard<std::mutex> guard(gTkLog.mutex);
        gTkLog.ready = info.maxY > 0;
        gTkLog.mode = context->gestureMode;
        gTkLog.scrollY = info.y;
        gTkLog.scrollerMode = scroller ? scroller->mode : 0;
        gTkLog.zoom = zoomable->zoom.x;
    }

private:
    WidgetSafePtrT<QZWidget> container_;
    WidgetSafePtrT<QZWidget> zoomable_;
};

class TkFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new TkApp; }
};

int32_t runTouchPadToolkit(WindowBackend* backend, int32_t argc, char** argv, const WindowStartInfo& info) {
    BackendDetached app(backend, backend, [] {
        auto renderer = std::make_unique<RendererDX11>();
        renderer->createDevice();
        return std::unique_ptr<RendererI>(std::move(renderer));
    });
    return app.run(argc, argv, info);
}

// DirectManipulation's side of one window, scripted: the content transform, the status and the pointer.
class TkManipulation final : public platform::ManipulationAccess {
public:
    bool contentTransform(float transform[6]) override {
        for (int i = 0; i < 6; ++i)
            transform[i] = matrix[i];
        return true;
    }
    int32_t viewportStatus() override { return status; }
    void pointerPosition(int32_t& x, int32_t& y) override {
        x = pointer.x;
        y = pointer.y;
    }
    double now() override { return 0.0; }
    void postGestureEnded() override {}
    void stopViewport() override {}
    void setContact(uint32_t) override {}

    float matrix[6] = {1, 0, 0, 1, 0, 0};
    int32_t status = 0;
    jx::Vec2T<int32_t> pointer{};
};

constexpr int32_t kTkReady = 5; // DIRECTMANIPULATION_READY

class TouchPadToolkitWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        setApplicationMain(&runTouchPadToolkit);
        std::lock_guard<std::mutex> guard(gTkLog.mutex);
        gTkLog.ready = false;
        gTkLog.mode = 0;
        gTkLog.scrollY = 0;
        gTkLog.scrollerMode = 0;
        gTkLog.zoom = 1.0;
    }
    void TearDown() override {
        // Closing the window detaches the manipulator, which lets go of the scripted side too.
        if (editor) platform::closeHostedWindow(editor);
        EXPECT_EQ(windowBackend(), nullptr);
        setApplicationMain(nullptr);
        host.reset();
    }
    // Opens the editor and takes over its manipulator; false when the toolkit did not come up.
    bool open() {
        host = std::make_unique<qz::testing::TestHostWindow>(40, 40, 200, 100);
        int32_t width = 200, height = 100;
        editor = static_cast<HWND>(platform::openHostedWindow(host->window, width, height, nullptr));
        if (!editor) return false;
        pad = windowBackend()->slot(0).native.touchPad.get();
        pad->setAccess(&fake, editor, windowBackend(), 0);
        return logged([](const TkLog& l) { return l.ready; });
    }
    template <class Check>
    bool logged(Check check) {
        return pumpUntil(
            [&] {
                std::lock_guard<std::mutex> guard(gTkLog.mutex);
                return check(gTkLog);
            },
            std::chrono::seconds(15));
    }
    // The manipulator's entries as the system's event handler calls them.
    void running() {
        fake.status = platform::ManipulationStatus::Running;
        pad->onStatusChanged(fake.status);
    }
    void moved() {
        fake.status = platform::ManipulationStatus::Running;
        pad->onViewportUpdated();
    }
    void ended() {
        fake.status = kTkReady;
        pad->onStatusChanged(kTkReady);
    }

    TkFactory factory;
    TkManipulation fake;
    platform::TouchPadManipulator* pad = nullptr;
    std::unique_ptr<qz::testing::TestHostWindow> host;
    HWND editor = nullptr;
};

TEST_F(TouchPadToolkitWin32, PansDragTheContainerPinchesZoomAndTheRestScrollsByWheel) {
    ASSERT_TRUE(open());

    // Two fingers on the container: the content follows them.
    fake.pointer = {40, 30};
    running();
    ASSERT_TRUE(
        logged([](const TkLog& l) { return l.mode == 1 && l.scrollerMode == KineticScrollState::Dragging; }));
    for (int i = 1; i <= 4; ++i) {
        fake.matrix[5] -= 10.0f;
        moved();
        ASSERT_TRUE(logged([i](const TkLog& l) { return l.scrollY == 10 * i; })) << "step " << i;
    }
    ended();
    ASSERT_TRUE(logged([](const TkLog& l) {
        return l.mode == 0 && l.scrollerMode != KineticScrollState::Dragging;
    })) << "the release ends the drag";

    // A pinch on the zoomable widget.
    fake.pointer = {150, 50};
    running();
    for (int i = 0; i < 4; ++i)
        fake.matrix[i] *= 1.25f;
    moved();
    ASSERT_TRUE(logged([](const TkLog& l) { return l.mode == 2 && l.zoom > 1.24 && l.zoom < 1.26; }));
    ended();
    ASSERT_TRUE(logged([](const TkLog& l) { return l.mode == 0; }));

    // A pan over the widget that cannot scroll turns into wheel input.
    running();
    fake.matrix[5] -= 10.0f;
    moved();
    EXPECT_TRUE(logged([](const TkLog& l) { return l.mode == 3; }));
    ended();
}

} // namespace
} // namespace qz::detached
