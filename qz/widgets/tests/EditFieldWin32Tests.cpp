// Under the real window thread: an edit field in a hosted editor window takes text typed through the
// system's input queue (a character past the basic plane included), a composition of the input method
// that revises itself before its result, and U+1F600 copied to the system clipboard and pasted back.
#include "qz/base/ThreadQueue.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/HostedEditorWin32.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/win32/WindowBackendWin32.h"
#include "qz/widgets/QZEditField.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <imm.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::detached {
namespace {

// What the application thread saw of the field, and work the test hands it; both under the mutex.
struct FieldProbe {
    std::mutex mutex;
    std::string text;
    int32_t caret = -1;
    bool focused = false;
    std::vector<std::function<void(QZEditFieldCustom*)>> actions; // run at the next frame
};
FieldProbe gFieldProbe;

class FieldApp final : public BaseApplication {
public:
    void createUI() override {
        auto* made = new QZEditField;
        currentViewportRoot()->addChildRelative(made, ChildRelation::Before, nullptr, 0);
        made->setRect({10, 10, 300, 30});
        QZWidget::setFocus(made, FocusReason::Programmatic, false);
        field.set(made);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
    void onFrame() override {
        requestExtraFrames(2);
        auto* edit = static_cast<QZEditFieldCustom*>(field.get());
        if (!edit) return;
        std::vector<std::function<void(QZEditFieldCustom*)>> pending;
        {
            std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
            pending.swap(gFieldProbe.actions);
        }
        for (auto& action : pending)
            action(edit);
        std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
        gFieldProbe.text = std::string(edit->getText().view());
        gFieldProbe.caret = edit->getEngine().getCaretOffset();
        gFieldProbe.focused = holdsFocus(edit);
    }

private:
    // The field or one of its parts has the focus.
    static bool holdsFocus(const QZWidget* edit) {
        for (const QZWidget* at = QZWidget::getFocusedWidget(); at; at = at->getParent())
            if (at == edit) return true;
        return false;
    }

    WidgetSafePtrT<QZWidget> field;
};

class FieldFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override { return new FieldApp; }
};

bool pumpField(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return qz::testing::pumpUntil(done, limit);
}

// Waits until the field shows the text with the caret at the byte offset.
bool fieldShows(const std::string& text, int32_t caret) {
    return pumpField([&] {
        std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
        return gFieldProbe.text == text && gFieldProbe.caret == caret;
    });
}

std::string shown() {
    std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
    return "\"" + gFieldProbe.text + "\" caret " + std::to_string(gFieldProbe.caret);
}

// Runs the action on the application thread at its next frame and waits for it; answers what the
// action answered (false also when it never ran).
bool onApplicationThread(std::function<bool(QZEditFieldCustom*)> action) {
    auto answer = std::make_shared<std::atomic<int>>(-1);
    {
        std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
        gFieldProbe.actions.push_back([action = std::move(action), answer](QZEditFieldCustom* field) {
            answer->store(action(field) ? 1 : 0);
        });
    }
    pumpField([&] { return answer->load() >= 0; });
    return answer->load() == 1;
}

void typeUnits(std::initializer_list<wchar_t> units) {
    std::vector<INPUT> typing;
    for (wchar_t unit : units) {
        for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
            INPUT key{};
            key.type = INPUT_KEYBOARD;
            key.ki.wScan = unit;
            key.ki.dwFlags = KEYEVENTF_UNICODE | up;
            typing.push_back(key);
        }
    }
    SendInput(UINT(typing.size()), typing.data(), sizeof(INPUT));
}

bool runCommand(QZEditFieldCustom* field, const char* id) {
    WidgetEvent event(EventType::Shortcut);
    event.id = jx::hashId(id);
    return dispatchEvent(field, event);
}

std::wstring clipboardUnits() {
    std::wstring units;
    if (!OpenClipboard(nullptr)) return units;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            units = text;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return units;
}

const std::string kSmile = "\xF0\x9F\x98\x80"; // U+1F600, 4 bytes
const std::string kEAcute = "\xC3\xA9";        // U+00E9, 2 bytes
const std::string kAUmlaut = "\xC3\xA4";       // U+00E4, 2 bytes

TEST(EditFieldWin32, TypingCompositionAndTheClipboardGiveTheTextAndCaret) {
    setApplicationMain(nullptr);
    FieldFactory factory;
    {
        std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
        gFieldProbe.text.clear();
        gFieldProbe.caret = -1;
        gFieldProbe.focused = false;
        gFieldProbe.actions.clear();
    }
    qz::testing::HostedEditorWin32 hosted(400, 300);
    ASSERT_NE(hosted.editor, nullptr);
    HWND host = hosted.host.window;
    HWND editor = hosted.editor;
    SetForegroundWindow(host);
    SetFocus(editor);
    ASSERT_TRUE(pumpField([] {
        std::lock_guard<std::mutex> guard(gFieldProbe.mutex);
        return gFieldProbe.focused;
    })) << "the field never took the focus";

    // Typed: é, then U+1F600 as its two UTF-16 halves.
    typeUnits({wchar_t(0xE9), wchar_t(0xD83D), wchar_t(0xDE00)});
    EXPECT_TRUE(fieldShows(kEAcute + kSmile, 6)) << shown();

    // A composition shown in the text, revised ("ka" becomes "kä"), then completed: the result replaces
    // it once. A character typed after it proves the result has been taken.
    HIMC context = ImmGetContext(editor);
    ASSERT_NE(context, nullptr);
    const wchar_t first[] = L"ka";
    const wchar_t revised[] = {L'k', wchar_t(0xE4), 0};
    EXPECT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(first),
                                         2 * sizeof(wchar_t), nullptr, 0));
    EXPECT_TRUE(fieldShows(kEAcute + kSmile + "ka", 8)) << shown();
    EXPECT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(revised),
                                         2 * sizeof(wchar_t), nullptr, 0));
    EXPECT_TRUE(fieldShows(kEAcute + kSmile + "k" + kAUmlaut, 9)) << shown();
    EXPECT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
    ImmReleaseContext(editor, context);
    typeUnits({L'!'});
    const std::string composed = kEAcute + kSmile + "k" + kAUmlaut + "!";
    EXPECT_TRUE(fieldShows(composed, 10)) << shown();

    // U+1F600 selected and copied reaches the system clipboard as its two halves; pasted at the end it
    // comes back whole.
    ASSERT_TRUE(onApplicationThread([](QZEditFieldCustom* field) {
        field->getEngine().selectRange(2, 6);
        return runCommand(field, "copy");
    })) << "copy";
    EXPECT_TRUE(pumpField([] {
        return clipboardUnits() == std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
    })) << "clipboard units: "
        << clipboardUnits().size();
    ASSERT_TRUE(onApplicationThread([](QZEditFieldCustom* field) {
        const int32_t end = int32_t(field->getText().size());
        field->getEngine().selectRange(end, end);
        return runCommand(field, "paste");
    })) << "paste";
    EXPECT_TRUE(fieldShows(composed + kSmile, 14)) << shown();
}

} // namespace
} // namespace qz::detached
