// Under the real window thread: a toolkit popup that does not fit its root opens in a native popup window
// of its own (no frame, no activation) at the placed rectangle, the renderer reads back what it shows, and
// clicking it leaves the active window alone; and the key-character lookup of the current keyboard layout.
#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/RendererI.h"
#include "qz/platform/KeyCodes.h"
#include "qz/platform/WindowInput.h"
#include "qz/platform/tests/HostedEditorWin32.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/widgets/QZPopupWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace qz::detached {
namespace {

using testing::HostedEditorWin32;

// The popup's fill: red in the toolkit's colour word (red in the low byte).
constexpr uint32_t kProbeFill = 0xff0000ffu;

// What the application thread saw of the popup.
struct PopupProbe {
    std::mutex mutex;
    HWND window = nullptr;
    bool read = false;
    uint8_t centre[4] = {};
    int32_t readWidth = 0, readHeight = 0;
};
PopupProbe gPopupProbe;

class ProbePopup final : public QZPopupWindow {
public:
    explicit ProbePopup(QZWidget* target) : QZPopupWindow(target, 0) {}
    PreferredSize getPreferredSize(uint32_t) override { return {0, 120, 120, 0, 60, 60, 0}; }
    void onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) override {
        list->fillRect(0, 0, float(rect.w), float(rect.h), kProbeFill);
    }
};

// The target opens the popup on its first press: by then the window thread has reported where the editor
// lies on the desktop.
class PopupProbeTarget final : public QZWidget {
public:
    bool onEvent(const WidgetEvent& event) override {
        if (event.type != EventType::MouseDown || popup) return QZWidget::onEvent(event);
        popup.set(new ProbePopup(this));
        static_cast<ProbePopup*>(popup.get())->show(PopupShowRequest{});
        return true;
    }
    WidgetSafePtrT<QZWidget> popup;
};

// A target near the bottom of the 400 × 300 editor; once its popup shows, the popup's viewport is read back.
class PopupProbeApp final : public BaseApplication {
public:
    void createUI() override {
        auto* made = new PopupProbeTarget;
        currentViewportRoot()->addChildRelative(made, ChildRelation::Before, nullptr, 0);
        made->setRect({100, 270, 80, 20});
        target.set(made);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        auto* made = static_cast<PopupProbeTarget*>(target.get());
        auto* shown = made ? static_cast<ProbePopup*>(made->popup.get()) : nullptr;
        Viewport* own = shown ? shown->getViewport() : nullptr;
        if (!own || !own->nativeWindow) return;
        UIContext* context = currentUIContext();
        std::lock_guard<std::mutex> guard(gPopupProbe.mutex);
        gPopupProbe.window = static_cast<HWND>(own->nativeWindow);
        if (gPopupProbe.read) return;
        // Frames go on until the popup was painted and read.
        requestExtraFrames(2);
        if (++frames < 4 || own->lastPaintedFrame == 0 || !context->renderer) return;
        BitmapData bitmap;
        if (!context->renderer->readViewport(own, &bitmap)) return;
        gPopupProbe.read = true;
        gPopupProbe.readWidth = bitmap.width;
        gPopupProbe.readHeight = bitmap.height;
        const uint8_t* p = bitmap.pixels + (int64_t(bitmap.height / 2) * bitmap.width + bitmap.width / 2) * 4;
        for (int i = 0; i < 4; ++i)
            gPopupProbe.centre[i] = p[i];
    }

private:
    WidgetSafePtrT<QZWidget> target;
    int frames = 0;
};

class PopupProbeFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new PopupProbeApp; }
};

TEST(PopupWindowsWin32, APopupOutsideItsRootIsANonActivatingNativePopupAtThePlacedRectangle) {
    setApplicationMain(nullptr); // the toolkit itself, with the Direct3D 11 renderer
    PopupProbeFactory factory;
    {
        std::lock_guard<std::mutex> guard(gPopupProbe.mutex);
        gPopupProbe.window = nullptr;
        gPopupProbe.read = false;
    }
    HostedEditorWin32 hosted(400, 300);
    ASSERT_NE(hosted.host.window, nullptr);
    HWND editor = hosted.editor;
    ASSERT_NE(editor, nullptr);
    const HWND activeBefore = GetActiveWindow();
    EXPECT_EQ(activeBefore, hosted.host.window) << "the host window is active to begin with";
    // A press on the target opens the popup.
    hosted.idle(std::chrono::milliseconds(500));
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 275));
    PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(110, 275));
    auto popupWindow = [] {
        std::lock_guard<std::mutex> guard(gPopupProbe.mutex);
        return gPopupProbe.window;
    };
    ASSERT_TRUE(hosted.pump([&] { return popupWindow() != nullptr; })) << "no native window for the popup";
    HWND popup = popupWindow();
    hosted.idle(std::chrono::milliseconds(200));
    EXPECT_EQ(GetActiveWindow(), activeBefore) << "showing the popup";

    wchar_t className[64] = {};
    GetClassNameW(popup, className, 64);
    EXPECT_STREQ(className, L"qzPopupWindowClass");
    const LONG_PTR style = GetWindowLongPtrW(popup, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(popup, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_TRUE(exStyle & WS_EX_NOACTIVATE);

    // Below the target: the editor's client point (100, 290), 120 × 60.
    POINT placed{100, 290};
    ClientToScreen(editor, &placed);
    RECT r{};
    hosted.pump([&] {
        GetWindowRect(popup, &r);
        return IsWindowVisible(popup) && r.left == placed.x && r.top == placed.y;
    });
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(r.left, placed.x);
    EXPECT_EQ(r.top, placed.y);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 60);

    // The renderer reads back what the popup shows.
    ASSERT_TRUE(hosted.pump([] {
        std::lock_guard<std::mutex> guard(gPopupProbe.mutex);
        return gPopupProbe.read;
    })) << "the popup's viewport was never read";
    {
        std::lock_guard<std::mutex> guard(gPopupProbe.mutex);
        EXPECT_EQ(gPopupProbe.readWidth, 120);
        EXPECT_EQ(gPopupProbe.readHeight, 60);
        EXPECT_NEAR(gPopupProbe.centre[0], 255, 2);
        EXPECT_NEAR(gPopupProbe.centre[1], 0, 2);
        EXPECT_NEAR(gPopupProbe.centre[2], 0, 2);
    }

    // Showing the popup and clicking it leave the active window as it was.
    EXPECT_EQ(GetActiveWindow(), activeBefore);
    hosted.clickScreen({placed.x + 60, placed.y + 30});
    hosted.idle(std::chrono::milliseconds(300));
    EXPECT_EQ(GetActiveWindow(), activeBefore);
    EXPECT_TRUE(IsWindow(popup)) << "a click inside the popup does not close it";
}

TEST(PopupWindowsWin32, TheKeyCharacterIsTheLayoutsCharacterAtTheKeysPosition) {
    setApplicationMain(nullptr);
    HostedEditorWin32 hosted(100, 80);
    ASSERT_NE(hosted.host.window, nullptr);
    ASSERT_NE(hosted.editor, nullptr);
    WindowBackend* backend = windowBackend();
    ASSERT_NE(backend, nullptr);
    struct Case {
        const char* name;
        int32_t code;
        int32_t character;
    };
    // Wine's keyboard layout here is US English.
    const Case cases[] = {
        {"the Q position", physicalKeyCode(0x10), 'q'},
        {"the A position", physicalKeyCode(0x1E), 'a'},
        {"the 1 position", physicalKeyCode(0x02), '1'},
        {"the slash position", physicalKeyCode(0x35), '/'},
        {"no key", 0, 0},
        {"a key no scan code up to 53 carries (F5)", platformKeyCode(VK_F5), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backend->keyCharacter(c.code), c.character) << c.name;
    // The toolkit asks by its own key code: the platform key of Q (toolkit 85) gives q.
    int32_t found = 0;
    for (int32_t platformKey = 0; platformKey <= 108 && !found; ++platformKey)
        if (toolkitKeyCode(platformKey) == 85) found = backend->keyCharacter(platformKey);
    EXPECT_EQ(found, 'q');
}

} // namespace
} // namespace qz::detached
