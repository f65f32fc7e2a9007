// Under the real window thread: a floating dock window dragged by its title mostly out of the editor gets a
// native window of its own (no frame, no activation); dragged on over the dock container's left edge button
// and released there, it docks back into the editor and its native window goes.
#include "qz/base/ThreadState.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetServices.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/HostedEditorWin32.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>

namespace qz::detached {
namespace {

// What the application thread saw; written there, read by the test under the mutex.
struct DockProbe {
    std::mutex mutex;
    HWND toolWindow = nullptr; // the tool window's own native window; null inside the editor
    uint32_t toolFlags = 0;    // that window's viewport flags
    bool docked = false;
    bool dragStarted = false;
    RECT title{}; // the tool window's title bar in the editor's client coordinates
    bool titleKnown = false;
    RECT leftButton{}; // the container's left edge button, in the client area of its window
    HWND leftButtonWindow = nullptr;
    std::string tree;    // the titles docked in the container, in tree order
    std::string pointer; // where the tool window's viewport and the pointer were, for messages
};
DockProbe gDockProbe;

RECT toRect(jx::RectT<int32_t> r) {
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

// A dock container filling the 400 × 300 editor with one window docked in it, and a floating tool window.
class DockProbeApp final : public BaseApplication {
public:
    void createUI() override {
        QZWidget* root = currentViewportRoot();
        auto* made = new QZDockContainer;
        root->addChildRelative(made, ChildRelation::Before, nullptr, 0);
        made->setRect({0, 0, 400, 300});
        container.set(made);
        auto* editorWindow = new QZDockWindow;
        editorWindow->setText("Editor");
        editorWindow->dockIntoContainer(made);
        auto* floating = new QZDockWindow;
        floating->setText("Tool");
        root->insertChildRelative(floating, ChildRelation::Before, nullptr, 0);
        floating->setRect({120, 80, 160, 100});
        tool.set(floating);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        requestExtraFrames(2);
        auto* w = static_cast<QZDockWindow*>(tool.get());
        auto* box = static_cast<QZDockContainer*>(container.get());
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        if (!w || !box) return;
        Viewport* own = w->getViewport();
        const bool separate = own && own != box->getViewport();
        gDockProbe.toolWindow = separate ? static_cast<HWND>(own->nativeWindow) : nullptr;
        gDockProbe.toolFlags = separate ? own->flags : 0;
        gDockProbe.docked = w->isDocked();
        UIContext* context = currentUIContext();
        const bool held = context->captured && isAncestorOf(&w->getMover(), context->captured);
        gDockProbe.pointer =
            "window at " +
            (separate ? std::to_string(own->x) + "," + std::to_string(own->y) : std::string("-")) +
            (separate && own->moving ? " moving" : "") + ", pointer in its root at " +
            std::to_string(context->pointerRootPosition.x) + "," +
            std::to_string(context->pointerRootPosition.y) +
            (held ? ", the mover holds the pointer" : ", the mover lost the pointer") +
            (w->isDragStarted() ? ", drag started" : "");
        gDockProbe.dragStarted = w->isDragStarted();
        if (!separate) {
            gDockProbe.title = toRect(w->getMover().getRootRect());
            gDockProbe.titleKnown = true;
        }
        QZWidget* left = box->edgeButtonLeft.get();
        Viewport* leftPort = left ? left->getViewport() : nullptr;
        gDockProbe.leftButton = left ? toRect(left->getRootRect()) : RECT{};
        gDockProbe.leftButtonWindow = leftPort ? static_cast<HWND>(leftPort->nativeWindow) : nullptr;
        gDockProbe.tree.clear();
        appendTitles(&box->rootLayout, gDockProbe.tree);
    }

private:
    // The titles of the windows docked under `w`, in the order of the tree.
    static void appendTitles(QZWidget* w, std::string& out) {
        for (QZWidget* c = w->firstChild(); c; c = c->nextInList()) {
            if (auto* docked = typedCast<QZDockWindow>(c))
                out += std::string(docked->getText().view()) + " ";
            else
                appendTitles(c, out);
        }
    }
    WidgetSafePtrT<QZWidget> container;
    WidgetSafePtrT<QZWidget> tool;
};

class DockProbeFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new DockProbeApp; }
};

using testing::HostedEditorWin32;

void settleDock(int milliseconds) {
    HostedEditorWin32::idle(std::chrono::milliseconds(milliseconds));
}

// Moves the held pointer to `to` in small steps, pumping between them as a hand would.
void dragTo(POINT& at, POINT to) {
    for (int step = 1; step <= 6; ++step) {
        SetCursorPos(at.x + (to.x - at.x) * step / 6, at.y + (to.y - at.y) * step / 6);
        qz::testing::sendMouseInput(MOUSEEVENTF_MOVE);
        settleDock(60);
    }
    at = to;
}

POINT centreOnScreen(HWND window, RECT r) {
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(window, &p);
    return p;
}

TEST(DockNativeWin32, ATornOutWindowDocksBackByAnEdgeButton) {
    setApplicationMain(nullptr);
    DockProbeFactory factory;
    HostedEditorWin32 hosted(400, 300);
    ASSERT_NE(hosted.editor, nullptr);
    HWND editor = hosted.editor;
    ASSERT_TRUE(HostedEditorWin32::pump([] {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        return gDockProbe.titleKnown && gDockProbe.tree == "Editor ";
    }));
    settleDock(300);
    const HWND activeBefore = GetActiveWindow();

    RECT title{};
    {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        title = gDockProbe.title;
    }
    POINT at = centreOnScreen(editor, title);
    SetCursorPos(at.x, at.y);
    settleDock(100);
    qz::testing::sendMouseInput(MOUSEEVENTF_LEFTDOWN);
    settleDock(100);
    // Mostly beyond the editor's right edge: the window leaves for a native window of its own.
    POINT editorRight{400, 0};
    ClientToScreen(editor, &editorRight);
    dragTo(at, POINT{editorRight.x + 40, at.y + 20});
    const bool ownWindow = HostedEditorWin32::pump([] {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        return gDockProbe.toolWindow != nullptr;
    });
    {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        EXPECT_TRUE(ownWindow) << "drag started: " << gDockProbe.dragStarted;
        EXPECT_EQ(gDockProbe.toolFlags & (ViewportFlags::NoDecoration | ViewportFlags::NoActivate),
                  ViewportFlags::NoDecoration | ViewportFlags::NoActivate);
    }
    EXPECT_EQ(GetActiveWindow(), activeBefore) << "the torn-out window takes no activation";

    // Back over the editor: the container shows its edge buttons; rest on the left one and release.
    dragTo(at, centreOnScreen(editor, RECT{150, 120, 250, 180}));
    const bool buttons = HostedEditorWin32::pump([] {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        return gDockProbe.leftButtonWindow != nullptr;
    });
    {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        EXPECT_TRUE(buttons) << "no edge buttons while the window is over the container; "
                             << gDockProbe.pointer;
    }
    settleDock(500); // the buttons slide in
    RECT left{};
    HWND leftWindow = nullptr;
    {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        left = gDockProbe.leftButton;
        leftWindow = gDockProbe.leftButtonWindow;
    }
    if (leftWindow) dragTo(at, centreOnScreen(leftWindow, left));
    settleDock(200);
    qz::testing::sendMouseInput(MOUSEEVENTF_LEFTUP);
    const bool docked = HostedEditorWin32::pump([] {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        return gDockProbe.docked && gDockProbe.toolWindow == nullptr;
    });
    {
        std::lock_guard<std::mutex> guard(gDockProbe.mutex);
        EXPECT_TRUE(docked) << "docked: " << gDockProbe.docked << ", own window: " << gDockProbe.toolWindow;
        EXPECT_EQ(gDockProbe.tree, "Tool Editor ") << "the tool docks at the left edge, before the editor";
    }
}

} // namespace
} // namespace qz::detached
