// An editor hosted in a host's own top-level window under the real window thread, for tests of what the
// toolkit opens from it: both windows open together, the test serves its messages while it waits, clicks
// with the system pointer in the editor's coordinates, and everything closes again at the end of the scope.
#pragma once

#include "qz/platform/HostedWindows.h"
#include "qz/platform/tests/Win32MessagePump.h"
#include "qz/platform/tests/Win32TestHostWindow.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace qz::testing {

class HostedEditorWin32 {
public:
    // The host at (40, 40) with a client area of width × height, the editor filling it.
    HostedEditorWin32(int32_t width, int32_t height) : host(40, 40, width, height) {
        int32_t w = width, h = height;
        if (host.window) editor = static_cast<HWND>(platform::openHostedWindow(host.window, w, h, nullptr));
    }
    ~HostedEditorWin32() {
        if (editor) platform::closeHostedWindow(editor);
        DestroyWindow(host.window);
        host.window = nullptr;
        while (platform::instanceCount() > 0)
            platform::removeInstance();
    }
    HostedEditorWin32(const HostedEditorWin32&) = delete;
    HostedEditorWin32& operator=(const HostedEditorWin32&) = delete;

    // Serves messages until `done` answers true or the time is up; `done`'s last word.
    static bool pump(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return pumpUntil(done, limit);
    }
    // Serves messages for the whole time.
    static void idle(std::chrono::milliseconds time) {
        pumpUntil([] { return false; }, time);
    }

    // A point of the editor's client area on the screen.
    POINT onScreen(int32_t x, int32_t y) const {
        POINT p{x, y};
        ClientToScreen(editor, &p);
        return p;
    }
    // A left press and release of the system pointer at a screen point.
    static void clickScreen(POINT at) {
        SetCursorPos(at.x, at.y);
        INPUT inputs[2] = {};
        inputs[0].type = inputs[1].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, inputs, sizeof(INPUT));
    }

    TestHostWindow host;
    HWND editor = nullptr;
};

} // namespace qz::testing
