// Moving the system pointer through OLE's drag loop from another thread in step with the loop: each new
// position is set only after the loop has looked at the previous one, whatever the machine's speed.
#pragma once

#include "qz/platform/tests/Win32TestHostWindow.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace qz::testing {

// Counts, on the thread that will run a drag, the messages its loop takes for the window that holds the
// mouse capture when that window is newer than the watch: during a drag that is OLE's tracker, whose timer
// and mouse messages each make the loop look at the pointer, the buttons and the window under the pointer.
// Construct it on the drag's thread before the drag starts; one at a time.
class DragLoopWatch {
public:
    DragLoopWatch() {
        looks().store(0);
        known().clear();
        EnumThreadWindows(GetCurrentThreadId(), &DragLoopWatch::noteWithChildren, 0);
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, &DragLoopWatch::taken, nullptr, GetCurrentThreadId());
    }
    ~DragLoopWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    DragLoopWatch(const DragLoopWatch&) = delete;
    DragLoopWatch& operator=(const DragLoopWatch&) = delete;

    bool installed() const { return hook_ != nullptr; }

    // Any thread: the looks so far.
    static uint64_t count() { return looks().load(); }
    // Any thread: waits until the loop has taken two more looks than `from`, so that one look began after
    // the call and its handling has ended; false when the loop stalls for `limit`.
    static bool awaitLookAfter(uint64_t from, std::chrono::seconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (looks().load() < from + 2) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    static std::atomic<uint64_t>& looks() {
        static std::atomic<uint64_t> counter{0};
        return counter;
    }
    // The thread's windows when the watch began (the drag thread's only).
    static std::vector<HWND>& known() {
        static std::vector<HWND> windows;
        return windows;
    }
    static BOOL CALLBACK note(HWND window, LPARAM) {
        known().push_back(window);
        return TRUE;
    }
    static BOOL CALLBACK noteWithChildren(HWND window, LPARAM) {
        known().push_back(window);
        EnumChildWindows(window, &DragLoopWatch::note, 0);
        return TRUE;
    }
    static LRESULT CALLBACK taken(int code, WPARAM removal, LPARAM message) {
        const MSG* m = reinterpret_cast<const MSG*>(message);
        if (code == HC_ACTION && removal == PM_REMOVE && m->hwnd && m->hwnd == GetCapture() &&
            std::find(known().begin(), known().end(), m->hwnd) == known().end())
            looks().fetch_add(1);
        return CallNextHookEx(nullptr, code, removal, message);
    }

    HHOOK hook_ = nullptr;
};

// Runs on its own thread while a DragLoopWatch's thread runs the drag: once the loop has looked at the
// pointer where the drag began, moves it along `points` (four steps to each, each step after the loop
// looked at the one before), then lets the button go. A loop that stops looking leaves the rest to the
// test's own checks after ten seconds a step.
inline std::thread movePointerThroughDrag(std::vector<POINT> points) {
    return std::thread([points] {
        DragLoopWatch::awaitLookAfter(0);
        POINT at{};
        GetCursorPos(&at);
        for (const POINT& to : points) {
            for (int step = 1; step <= 4; ++step) {
                SetCursorPos(at.x + (to.x - at.x) * step / 4, at.y + (to.y - at.y) * step / 4);
                sendMouseInput(MOUSEEVENTF_MOVE);
                DragLoopWatch::awaitLookAfter(DragLoopWatch::count());
            }
            at = to;
        }
        sendMouseInput(MOUSEEVENTF_LEFTUP);
    });
}

} // namespace qz::testing
