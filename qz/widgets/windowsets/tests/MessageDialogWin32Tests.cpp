// Under the real window thread: the toolkit's message dialog opens in a native window of its own, modal to
// and centred on the editor, holds the window thread in its loop until it is answered by Enter or by a click
// on a button, and enables the editor again; the platform's own box (MessageBoxW) answers the request's
// callback.
#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/HostedEditorWin32.h"
#include "qz/platform/tests/Win32DialogAnswerer.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/win32/NativeDialogsWin32.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/MessageDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qz::detached {
namespace {

// Asked by the test, done on the application thread; the answers written back there.
struct DialogProbe {
    std::mutex mutex;
    int request = 0; // 1 opens the toolkit's dialog, 2 the platform's box; 0 none pending
    HWND dialogWindow = nullptr;
    POINT cancelOnScreen{};
    bool cancelKnown = false;
    bool settled = false; // the dialog's animations are over: what the probe reports stays put
    std::string answers;
    int frames = 0;
    bool opened = false;
};
DialogProbe gDialogProbe;

constexpr QZID kProbeDialog = jx::hashId("probe_dialog");

std::string answerName(QZID id) {
    if (id == MessageDialog::kOk) return "ok";
    if (id == MessageDialog::kCancel) return "cancel";
    return id == 0 ? "0" : "?";
}

class DialogApp final : public BaseApplication {
public:
    void createUI() override {
        registerExtendedWidgetClasses();
        QZWidget* root = currentViewportRoot();
        auto* made = new QZWidget;
        root->addChildRelative(made, ChildRelation::Before, nullptr, 0);
        made->setRect({0, 0, 10, 10});
        owner.set(made);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        requestExtraFrames(2);
        int request = 0;
        {
            std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
            std::swap(request, gDialogProbe.request);
        }
        if (request != 0 && owner.get()) open(request == 2);
        HWND window = nullptr;
        POINT cancel{};
        bool known = false;
        bool settled = false;
        if (QZMessageDialog* d = dialog.get(); d && !d->isDying()) {
            settled = !currentAnimationManager().isAnimating();
            Viewport* own = d->getViewport();
            window = own ? static_cast<HWND>(own->nativeWindow) : nullptr;
            if (QZWidget* button = d->findByID(MessageDialog::kCancel, nullptr); button && window) {
                const jx::Vec2T<int32_t> at =
                    button->convertToRoot({button->getRect().w / 2, button->getRect().h / 2});
                cancel = {at.x, at.y};
                ClientToScreen(window, &cancel);
                known = true;
            }
        }
        std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
        ++gDialogProbe.frames;
        gDialogProbe.dialogWindow = window;
        gDialogProbe.cancelOnScreen = cancel;
        gDialogProbe.cancelKnown = known;
        gDialogProbe.settled = settled;
    }

private:
    void open(bool platformBox) {
        MessageDialog request(MessageDialog::OkCancel, 0);
        request.native = platformBox ? 1 : 0;
        request.title = jx::ImmutableString("Delete Window Layout");
        request.message = jx::ImmutableString("Are you sure?");
        request.callback = [](QZID id, QZMessageDialog* d) {
            std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
            gDialogProbe.answers += answerName(id) + (d ? "" : " (platform)") + " ";
        };
        request.show(owner.get(), kProbeDialog);
        // A dialog in a native window of its own lives in that viewport's tree.
        ViewportManager& viewports = currentUIContext()->viewports;
        for (uint16_t h = 0; h < ViewportManager::kCapacity && !dialog.get(); ++h) {
            Viewport* viewport = viewports.getViewport(h);
            QZWidget* root = viewport ? viewport->root : nullptr;
            if (QZWidget* found =
                    root ? root->findByID(kProbeDialog, QZMessageDialog::staticTypeID()) : nullptr)
                dialog.set(typedCast<QZMessageDialog>(found));
        }
        std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
        gDialogProbe.opened = dialog.get() != nullptr;
    }
    WidgetSafePtrT<QZWidget> owner;
    WidgetSafePtrT<QZMessageDialog> dialog;
};

class DialogFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new DialogApp; }
};

bool pumpDialogs(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return qz::testing::pumpUntil(done, limit);
}

void ask(int request) {
    std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
    gDialogProbe.request = request;
}

std::string answers() {
    std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
    return gDialogProbe.answers;
}

HWND dialogWindow() {
    std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
    return gDialogProbe.dialogWindow;
}

// The dialog's window and its Cancel button on the screen, once its animations are over; no window before.
struct SettledDialog {
    HWND window = nullptr;
    POINT cancel{};
};

SettledDialog settledDialog() {
    std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
    if (!gDialogProbe.settled || !gDialogProbe.cancelKnown) return {};
    return {gDialogProbe.dialogWindow, gDialogProbe.cancelOnScreen};
}

void pressEnter() {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = VK_RETURN;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

void clickAt(POINT at) {
    SetCursorPos(at.x, at.y);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

class MessageDialogWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        setApplicationMain(nullptr);
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
        gDialogProbe.answers.clear();
        gDialogProbe.request = 0;
    }
    void TearDown() override {
        hosted.reset();
        platform::useTaskDialog(true);
        while (platform::instanceCount() > 0)
            platform::removeInstance();
    }
    void openEditor() {
        hosted = std::make_unique<qz::testing::HostedEditorWin32>(480, 360);
        editor = hosted->editor;
        ASSERT_NE(editor, nullptr);
        pumpDialogs([] { return false; }, std::chrono::milliseconds(500));
    }

    DialogFactory factory;
    std::unique_ptr<qz::testing::HostedEditorWin32> hosted;
    HWND editor = nullptr;
};

// Done on a helper thread while the window thread, the test's own, is held in the dialog's modal loop:
// checks what the loop set up around the settled dialog and answers it by a click on Cancel or by Enter.
// Answers what was wrong; when the dialog never shows or never closes, the loop is ended with a quit
// message so that the test fails instead of hanging.
std::string driveDialog(HWND editor, bool byClick) {
    using qz::testing::waitFor;
    const DWORD windowThread = GetWindowThreadProcessId(editor, nullptr);
    SettledDialog dialog;
    if (!waitFor([&] { return (dialog = settledDialog()).window != nullptr; }, std::chrono::seconds(10))) {
        PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
        return "no settled dialog in a window of its own within 10 s";
    }
    std::string failure;
    if (IsWindowEnabled(editor)) failure += "the editor stayed enabled under the modal dialog; ";
    RECT r{}, client{};
    GetWindowRect(dialog.window, &r);
    GetClientRect(editor, &client);
    POINT centre{client.right / 2, client.bottom / 2};
    ClientToScreen(editor, &centre);
    const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (std::abs(middle.x - centre.x) > 3 || std::abs(middle.y - centre.y) > 3)
        failure += "centred at " + std::to_string(middle.x) + "," + std::to_string(middle.y) +
                   ", not on the editor's " + std::to_string(centre.x) + "," + std::to_string(centre.y) +
                   "; ";
    // Ready for input once the loop has taken everything posted to the window thread so far.
    if (!qz::testing::PostedMessagesMark::awaitHandled(dialog.window, windowThread, std::chrono::seconds(10)))
        failure += "the window thread took no posted message while the dialog was up; ";
    if (byClick) {
        clickAt(dialog.cancel);
    } else {
        const auto focused = [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof(info);
            return GetGUIThreadInfo(windowThread, &info) && info.hwndFocus == dialog.window;
        };
        if (!waitFor(focused, std::chrono::seconds(5)))
            failure += "the dialog never took the keyboard focus; ";
        pressEnter();
    }
    if (!waitFor([&] { return !IsWindow(dialog.window); }, std::chrono::seconds(10))) {
        PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
        failure += "the dialog stayed open 10 s after its answer";
    }
    return failure;
}

TEST_F(MessageDialogWin32, OwnDialogInItsNativeWindowCentredAndAnsweredByEnterAndClick) {
    openEditor();
    struct Case {
        const char* name;
        bool byClick;
        const char* answers;
    };
    const Case cases[] = {{"Enter clicks the default", false, "ok "}, {"a click on Cancel", true, "cancel "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
            gDialogProbe.answers.clear();
        }
        // The dialog holds this thread in its loop from its window's creation until the window is gone.
        qz::testing::ModalLoopHelper driver(
            [editor = editor, byClick = c.byClick] { return driveDialog(editor, byClick); });
        ask(1);
        const bool answered = pumpDialogs([&] { return answers() == c.answers; }, std::chrono::seconds(30));
        const std::string failure = driver.finish();
        EXPECT_TRUE(failure.empty()) << failure;
        EXPECT_TRUE(answered) << answers() << "; frames " << gDialogProbe.frames << ", opened "
                              << gDialogProbe.opened;
        EXPECT_TRUE(pumpDialogs([] { return dialogWindow() == nullptr; })) << "the answered dialog closes";
        EXPECT_TRUE(IsWindowEnabled(editor)) << "enabled again with the dialog gone";
    }
}

TEST_F(MessageDialogWin32, PlatformBoxThroughMessageBoxAnswersTheCallback) {
    openEditor();
    platform::useTaskDialog(false); // the MessageBoxW path
    struct Case {
        const char* name;
        int command;
        const char* answers;
    };
    const Case cases[] = {{"OK", IDOK, "ok (platform) "}, {"Cancel", IDCANCEL, "cancel (platform) "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(gDialogProbe.mutex);
            gDialogProbe.answers.clear();
        }
        qz::testing::DialogAnswerer answer(GetCurrentThreadId(), [command = c.command](HWND box) {
            PostMessageW(box, WM_COMMAND, command, 0);
        });
        ask(2);
        const bool answered = pumpDialogs([] { return !answers().empty(); }, std::chrono::seconds(15));
        const std::string unanswered = answer.finish();
        ASSERT_TRUE(unanswered.empty()) << unanswered;
        EXPECT_TRUE(answered) << "the box closed but its answer never reached the callback";
        EXPECT_EQ(answers(), c.answers);
    }
}

} // namespace
} // namespace qz::detached
