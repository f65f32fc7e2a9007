// Answering the dialogs a window thread shows in its modal loops, from a helper thread, while the test
// thread (the window thread) serves its messages.
#pragma once

#include "jx/Utf16.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::testing {

// A top-level window of this process as a line: thread, class, title, visibility and owner. Read without
// messages: its thread may be stuck.
inline std::string describeWindow(HWND w) {
    wchar_t name[64] = {}, title[64] = {};
    GetClassNameW(w, name, 64);
    InternalGetWindowText(w, title, 64);
    char line[400] = {};
    std::snprintf(line, sizeof(line), "\n  thread %lu class \"%s\" title \"%s\"%s owner %p",
                  GetWindowThreadProcessId(w, nullptr), std::string(jx::utf16ToUtf8(name).view()).c_str(),
                  std::string(jx::utf16ToUtf8(title).view()).c_str(),
                  IsWindowVisible(w) ? " visible" : " hidden", static_cast<void*>(GetWindow(w, GW_OWNER)));
    return line;
}

// The visible top-level windows of this process that `pick` takes.
inline std::vector<HWND> processWindows(const std::function<bool(HWND)>& pick) {
    struct Search {
        const std::function<bool(HWND)>* pick;
        std::vector<HWND> found;
    } search{&pick, {}};
    EnumWindows(
        [](HWND w, LPARAM user) -> BOOL {
            auto* s = reinterpret_cast<Search*>(user);
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(w) && (*s->pick)(w))
                s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether a window thread's message loop has handled what was posted to it so far (a dialog's own
// initialisation included): a WM_NULL posted now with a marker, which a hook on that thread sees when the
// loop takes it from the queue, after it took and dispatched everything posted before. One wait at a time.
class PostedMessagesMark {
public:
    // False when no hook could be set or the loop took no message within `limit`.
    static bool awaitHandled(HWND window, DWORD windowThread, std::chrono::seconds limit) {
        HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &PostedMessagesMark::taken, nullptr, windowThread);
        if (!hook) return false;
        const LPARAM mark = nextMark().fetch_add(1) + 1;
        pending().store(mark);
        bool handled = PostMessageW(window, WM_NULL, kMarkWord, mark) &&
                       waitFor([] { return pending().load() == 0; }, limit);
        UnhookWindowsHookEx(hook);
        pending().store(0);
        return handled;
    }

private:
    static constexpr WPARAM kMarkWord = 0x51A7;
    static std::atomic<LPARAM>& pending() {
        static std::atomic<LPARAM> mark{0};
        return mark;
    }
    static std::atomic<LPARAM>& nextMark() {
        static std::atomic<LPARAM> counter{0};
        return counter;
    }
    static LRESULT CALLBACK taken(int code, WPARAM removal, LPARAM message) {
        const MSG* m = reinterpret_cast<const MSG*>(message);
        if (code == HC_ACTION && removal == PM_REMOVE && m->message == WM_NULL && m->wParam == kMarkWord) {
            LPARAM expected = m->lParam;
            pending().compare_exchange_strong(expected, 0);
        }
        return CallNextHookEx(nullptr, code, removal, message);
    }
};

// Runs `work` on a helper thread while the test thread, a window thread, is held in a modal loop that only
// the work can end (it answers what it found wrong, empty when nothing). `finish` waits for the work and
// answers that. Should the work fail and the test thread still not come back to call `finish` 40 s later,
// the loop never ended: the run ends with the failure instead of hanging.
class ModalLoopHelper {
public:
    explicit ModalLoopHelper(std::function<std::string()> work) : thread_([this, work] { run(work); }) {}
    ~ModalLoopHelper() { finish(); }
    ModalLoopHelper(const ModalLoopHelper&) = delete;
    ModalLoopHelper& operator=(const ModalLoopHelper&) = delete;
    std::string finish() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return failure_;
    }

private:
    void run(const std::function<std::string()>& work) {
        failure_ = work();
        if (failure_.empty()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(40), [this] { return finished_; })) return;
        std::fprintf(stderr, "%s\nThe window thread never left its modal loop: ending the run.\n",
                     failure_.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::string failure_;
    std::thread thread_;
};

// Answers the next dialog the window thread shows, from a helper thread (the window thread is inside the
// dialog's modal loop): waits for a visible #32770 window of that thread, runs `answer` on it and waits for
// it to close. Every wait is bounded. When no dialog shows, or the answered one stays open, `finish`
// says so and the helper closes what it can, so the modal loop ends and the test fails instead of hanging.
class DialogAnswerer {
public:
    DialogAnswerer(DWORD windowThread, std::function<void(HWND)> answer)
        : helper_([windowThread, answer] { return answerOnce(windowThread, answer); }) {}
    // Waits for the helper; empty when a dialog was answered and closed.
    std::string finish() { return helper_.finish(); }

private:
    static std::string answerOnce(DWORD windowThread, const std::function<void(HWND)>& answer) {
        HWND dialog = nullptr;
        const bool shown = waitFor(
            [&] {
                const std::vector<HWND> dialogs = processWindows([windowThread](HWND w) {
                    wchar_t name[16] = {};
                    GetClassNameW(w, name, 16);
                    return GetWindowThreadProcessId(w, nullptr) == windowThread &&
                           std::wcscmp(name, L"#32770") == 0;
                });
                dialog = dialogs.empty() ? nullptr : dialogs.front();
                return dialog != nullptr;
            },
            std::chrono::seconds(10));
        if (!shown) {
            std::string failure = "no dialog of thread " + std::to_string(windowThread) +
                                  " showed within 10 s; the process's windows:";
            for (HWND w : processWindows([](HWND) { return true; }))
                failure += describeWindow(w);
            for (HWND w : processWindows([](HWND w) { return GetWindow(w, GW_OWNER) != nullptr; }))
                PostMessageW(w, WM_CLOSE, 0, 0);
            return failure;
        }
        // Visible is not yet ready for input: the dialog may still have its own posted set-up to handle.
        if (!PostedMessagesMark::awaitHandled(dialog, windowThread, std::chrono::seconds(10))) {
            const std::string failure =
                "the dialog's thread took no message posted to it within 10 s:" + describeWindow(dialog);
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            return failure;
        }
        answer(dialog);
        if (waitFor([dialog] { return !IsWindow(dialog); }, std::chrono::seconds(10))) return {};
        const std::string failure = "the dialog stayed open 10 s after its answer:" + describeWindow(dialog);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return failure;
    }

    ModalLoopHelper helper_;
};

} // namespace qz::testing
