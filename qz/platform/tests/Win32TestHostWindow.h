// A host's own top-level window for Windows tests that open editors in it, and the system pointer input
// they send to them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace qz::testing {

// A plain framed top-level window of the given client size at (x, y).
class TestHostWindow {
public:
    TestHostWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"testPlainHostWindow";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
        window = CreateWindowExW(0, L"testPlainHostWindow", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    ~TestHostWindow() { DestroyWindow(window); }
    TestHostWindow(const TestHostWindow&) = delete;
    TestHostWindow& operator=(const TestHostWindow&) = delete;

    HWND window = nullptr;
};

// The centre of the window's client area, in screen coordinates.
inline POINT clientCentreOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT p{client.right / 2, client.bottom / 2};
    ClientToScreen(window, &p);
    return p;
}

// One system mouse input of these MOUSEEVENTF_ flags, at the pointer's place.
inline void sendMouseInput(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(INPUT));
}

} // namespace qz::testing
