// detached::NativeWindow: one Win32 window of a window slot (the editor's child window in a host window,
// or a top-level window, popup or tooltip a viewport asked for), the toolkit's two window classes, and the
// DPI queries window creation relies on. Window thread only.
#pragma once

#include "qz/core/BackendI.h"
#include "qz/platform/TouchPadManipulator.h"
#include "qz/platform/win32/DragDropWin32.h"

#include <windows.h>

#include <cstdint>
#include <memory>

namespace qz::detached {

class WindowBackend;

// The window rectangle a border drag asks for after the sizing callback changed the client size: the
// dragged edges move, the opposite ones stay. `frame` is the window size less the client size.
RECT sizedWindowRect(const RECT& dragged, int32_t edge, int32_t clientWidth, int32_t clientHeight,
                     POINT frame);

// The viewport flags (the native windows' own) of a request's WindowFlags word.
uint32_t nativeFlagsOf(uint32_t windowFlags);

struct NativeWindow {
    NativeWindow() = default;
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Creates the window with viewport flags; a failed creation leaves `window` null. Sizes are client sizes
    // at sizeDpi (0: used as they are); kUnsetPosition (or 0x80000000) leaves a value to the system.
    void create(WindowBackend* backend, uint16_t slot, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t sizeDpi, uint32_t flags, HWND parent);
    void show(bool visible);
    void setTitle(const char* utf8);
    // Destroys the window (if any) and empties the record.
    void destroy();
    // The first look at every message of the window; `handled` says whether the answer is final.
    LRESULT filterMessage(bool& handled, UINT message, WPARAM wParam, LPARAM lParam);
    void refreshGeometry();
    // Covers the window's monitor (not its work area) without a frame, or gives back the style and
    // placement it had before.
    void toggleFullscreen();
    // 255 opaque; below it the window is layered.
    void setOpacity(uint8_t alpha);
    // Composition and theme state, and the dark title of a top-level window where DWM composes.
    void applyDwmAttributes();
    // The non-client handling of a custom-frame window (system frame behaviour, no caption).
    LRESULT handleFrameMessage(bool& handled, UINT message, WPARAM wParam, LPARAM lParam);
    // A Transparency window's see-through background (blur-behind; the system backdrop when decorated).
    void applyBlurBehind();

    WindowBackend* owner = nullptr;
    uint16_t slot = 0xFFFF;
    uint32_t flags = 0; // ViewportFlags
    HWND window = nullptr;
    HWND parent = nullptr;
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // Runs while the user drags a border (WM_SIZING); may change the wanted client size.
    void* sizingContext = nullptr;
    SizingCallback sizingCallback = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    uint32_t dpi = 96;
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t clientX = 0, clientY = 0;
    uint16_t insets[4] = {};
    int32_t frameMode = 0;
    uint8_t child = 0;
    uint8_t created = 0;
    uint8_t customFrame = 0;      // NoDecoration without PopupWindow or Transparency: framed, captionless
    uint8_t applicationFrame = 0; // a top-level window with a taskbar button
    uint8_t fullscreen = 0;
    uint8_t alpha = 255;
    uint8_t themeActive = 0;
    uint8_t compositionEnabled = 0;
    DWORD savedStyle = 0;
    WINDOWPLACEMENT savedPlacement{};
    platform::DropTargetRegistration dropTarget;
    // Held by pointer: its event handler keeps the manipulator's address.
    std::unique_ptr<platform::TouchPadManipulator> touchPad =
        std::make_unique<platform::TouchPadManipulator>();
};

// Registers "qzWindowClass" and "qzPopupWindowClass" with this library's module (so that a library loaded
// again never meets classes whose procedure went away with an earlier copy); false when neither could be.
bool registerWindowClasses(WNDPROC procedure);
void unregisterWindowClasses();
// The library's own module.
HINSTANCE libraryModule();

} // namespace qz::detached

namespace qz::platform {

// The DPI functions that exist on this system, looked up by name once (any may be null). Tests put
// their own table in place.
struct DpiFunctions {
    using SetThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using GetWindowContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using SetThreadHosting = int(WINAPI*)(int);
    using GetWindowHosting = int(WINAPI*)(HWND);
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    using SetProcessAwareness = HRESULT(WINAPI*)(int);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    SetThreadContext setThreadDpiAwarenessContext = nullptr;
    GetWindowContext getWindowDpiAwarenessContext = nullptr;
    SetThreadHosting setThreadDpiHostingBehavior = nullptr;
    GetWindowHosting getWindowDpiHostingBehavior = nullptr;
    GetDpiForWindowFn getDpiForWindow = nullptr;
    SetProcessAwareness setProcessDpiAwareness = nullptr;
    GetDpiForMonitorFn getDpiForMonitor = nullptr;
};
const DpiFunctions& dpiFunctions();
void setDpiFunctions(const DpiFunctions* functions);

void setDpiAwareness();
uint32_t getWindowDpi(HWND window);
uint32_t getSystemDpi();
uint32_t getMonitorDpi(HMONITOR monitor);

} // namespace qz::platform
