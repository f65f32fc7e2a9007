// Native windows: the two window classes, creation from a position, size, DPI and flags, the first look at
// every message, and the DPI queries.
#include "qz/platform/win32/NativeWindowWin32.h"

#include "qz/core/Viewport.h"
#include "qz/platform/WindowPort.h"

#include "jx/Utf16.h"

#include <dwmapi.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <string>

namespace qz::detached {

namespace native_window {

// Creates and runs native windows whose requested position and size mean the client area, and
// supplies the DPI queries they rely on. Creation picks styles from the flags, makes the window,
// then measures it and corrects its placement, after which the recorded client rectangle follows
// the system's position messages. Messages pass first through the touch pad, then the general
// filter and, for windows that draw their own frame, the frame handler; `handled` says whether the
// returned result is final. DPI functions are looked up at run time, so their absence leads to
// older calls, and tests or other callers can replace the whole table.
constexpr wchar_t kWindowClass[] = L"qzWindowClass";
constexpr wchar_t kPopupClass[] = L"qzPopupWindowClass";
// Looked up in the main executable, not in this library, so windows carry the program's own icon.
constexpr uint8_t kIconResource = 1;

// Sent to themed windows to draw parts of their caption.
constexpr UINT kUndocumentedNcPaintA = 0xAE;
constexpr UINT kUndocumentedNcPaintB = 0xAF;

// Two different sentinels mean "not given", and positions and sizes are both checked against the
// pair.
bool isUnset(int32_t v) {
    return v == kUnsetPosition || v == kUnsetRequestValue;
}

// value × to / from, rounded, in unsigned 32-bit arithmetic.
int32_t scaled(int32_t value, uint32_t to, uint32_t from) {
    // Adding half the divisor rounds to nearest: 101 from 96 to 144 DPI is (14544 + 48) / 96 =
    // 152. `from` must not be zero, and the value must be non-negative and small enough for the
    // product to fit in 32 bits.
    return int32_t((uint32_t(value) * to + from / 2) / from);
}

} // namespace native_window

// Fits the dragged outer rectangle to a client size while the side opposite the dragged edge stays
// put. Dragging the left edge with right = 900, client width 400 and frame width 16 gives left =
// 900 - 416 = 484. An edge that does not involve an axis moves the right or bottom side of that
// axis.
RECT sizedWindowRect(const RECT& dragged, int32_t edge, int32_t clientWidth, int32_t clientHeight,
                     POINT frame) {
    RECT r = dragged;
    const LONG outerWidth = clientWidth + frame.x, outerHeight = clientHeight + frame.y;
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        r.left = r.right - outerWidth;
    else
        r.right = r.left + outerWidth;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        r.top = r.bottom - outerHeight;
    else
        r.bottom = r.top + outerHeight;
    return r;
}

// Translates flag by flag because the two sets number their bits independently; window flags
// without a pair are dropped.
uint32_t nativeFlagsOf(uint32_t windowFlags) {
    struct Pair {
        uint32_t window, native;
    };
    static constexpr Pair kPairs[] = {
        {WindowFlags::NoDecoration, ViewportFlags::NoDecoration},
        {WindowFlags::NoActivate, ViewportFlags::NoActivate},
        {WindowFlags::NoTaskBarIcon, ViewportFlags::NoTaskBarIcon},
        {WindowFlags::TopMost, ViewportFlags::TopMost},
        {WindowFlags::Popup, ViewportFlags::PopupWindow},
        {WindowFlags::Modal, ViewportFlags::Modal},
        {WindowFlags::Child, ViewportFlags::ChildWindow},
        {WindowFlags::Transparent, ViewportFlags::Transparency},
        {WindowFlags::NoInputs, ViewportFlags::NoInputs},
    };
    uint32_t flags = 0;
    for (const Pair& p : kPairs)
        if (windowFlags & p.window) flags |= p.native;
    return flags;
}

HINSTANCE libraryModule() {
    HMODULE module = nullptr;
    // The address of this function identifies the module that contains it, which in a library
    // differs from the host's executable. The reference count is left alone, so the handle must
    // not be freed. Classes belong to a module, so registering, creating and unregistering all go
    // through here.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&libraryModule), &module);
    return module;
}

bool registerWindowClasses(WNDPROC procedure) {
    const HINSTANCE module = libraryModule();
    HINSTANCE main = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // LR_SHARED leaves the icons owned by the system, so nothing here destroys them. If the
    // executable has no such resource the handle is null and the system's default icon is used.
    wc.hIcon =
        static_cast<HICON>(LoadImageW(main, MAKEINTRESOURCEW(native_window::kIconResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(main, MAKEINTRESOURCEW(native_window::kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.lpszClassName = native_window::kWindowClass;
    // A class this module registered before (a backend made again) is the same class.
    auto registered = [](const WNDCLASSEXW& c) {
        return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    };
    const bool main_ = registered(wc);
    // The popup class reuses the structure and differs in its drop shadow, missing icons and name.
    wc.style = CS_DROPSHADOW | CS_HREDRAW | CS_VREDRAW;
    wc.hIcon = nullptr;
    wc.hIconSm = nullptr;
    wc.lpszClassName = native_window::kPopupClass;
    const bool popup = registered(wc);
    return main_ || popup;
}

// The system refuses to unregister a class while a window of it exists, so the windows must be
// destroyed first.
void unregisterWindowClasses() {
    const HINSTANCE module = libraryModule();
    UnregisterClassW(native_window::kWindowClass, module);
    UnregisterClassW(native_window::kPopupClass, module);
}

NativeWindow::~NativeWindow() {
    destroy();
}

// Works in three stages: scale the requested size to the reference DPI, choose styles and create
// the window, then compare the real client area with the wanted one and move the window by the
// difference. If creation fails `window` stays null and `created` stays unset.
void NativeWindow::create(WindowBackend* backend, uint16_t s, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t sizeDpi, uint32_t f, HWND parentWindow) {
    using native_window::isUnset;
    owner = backend;
    slot = s;
    flags = f;
    // The size is first converted to the DPI of the parent, or of the primary monitor, as the
    // window's own DPI is unknown until it exists. A width of 800 given at 96 DPI with a reference
    // of 144 becomes 1200.
    const uint32_t reference = parentWindow ? platform::getWindowDpi(parentWindow) : platform::getSystemDpi();
    if (sizeDpi > 0 && uint32_t(sizeDpi) != reference) {
        if (!isUnset(width)) width = native_window::scaled(width, reference, uint32_t(sizeDpi));
        if (!isUnset(height)) height = native_window::scaled(height, reference, uint32_t(sizeDpi));
    }
    // The child flag without a parent is ignored and gives a top-level window.
    child = (flags & ViewportFlags::ChildWindow) && parentWindow;
    const bool setX = !isUnset(x), setY = !isUnset(y), setW = !isUnset(width), setH = !isUnset(height);
    const wchar_t* className = native_window::kWindowClass;
    int32_t left = setX ? x : 0, top = setY ? y : 0;
    int32_t outerWidth = setW ? width : CW_USEDEFAULT, outerHeight = setH ? height : CW_USEDEFAULT;
    exStyle = (flags & ViewportFlags::NoTaskBarIcon) ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    if (flags & ViewportFlags::TopMost) exStyle |= WS_EX_TOPMOST;
    // Popups and transparent windows without decoration stay plain WS_POPUP windows; the custom
    // frame is for the remaining undecorated top-level ones.
    customFrame = !child && (flags & ViewportFlags::NoDecoration) &&
                  !(flags & (ViewportFlags::PopupWindow | ViewportFlags::Transparency));
    applicationFrame = !child && !(flags & ViewportFlags::NoTaskBarIcon);
    if (child) {
        style = WS_CHILD;
        exStyle = 0;
        frameMode = 0;
    } else if (customFrame) {
        // The whole window becomes client area (WM_NCCALCSIZE), so position and size go in unchanged.
        style = WS_OVERLAPPEDWINDOW;
        frameMode = 3;
        insets[1] = 1;
        if (!setX) left = CW_USEDEFAULT;
        if (!setY) top = CW_USEDEFAULT;
    } else {
        const bool popupStyle = (flags & (ViewportFlags::NoDecoration | ViewportFlags::PopupWindow)) != 0;
        style = popupStyle ? WS_POPUP : WS_OVERLAPPEDWINDOW;
        frameMode = popupStyle ? 0 : 3;
        if (flags & ViewportFlags::PopupWindow) exStyle |= WS_EX_NOACTIVATE;
        if (flags & ViewportFlags::NoDecoration) className = native_window::kPopupClass;
        // The same three flags make applyBlurBehind return early, so the two conditions must
        // change together.
        if ((flags & ViewportFlags::Transparency) && (flags & ViewportFlags::NoDecoration) &&
            (flags & ViewportFlags::NoInputs))
            exStyle |= WS_EX_LAYERED | WS_EX_TRANSPARENT;
        // The requested rectangle is the client area, so it is grown by the frame. With borders of
        // 8 and a top of 31, a client of 800 by 600 at (100, 100) becomes an outer window of 816
        // by 639 at (92, 69). Unset values go to CreateWindowExW as CW_USEDEFAULT.
        RECT outer{left, top, left + (setW ? width : 0), top + (setH ? height : 0)};
        AdjustWindowRectEx(&outer, style, FALSE, exStyle);
        left = setX ? outer.left : CW_USEDEFAULT;
        top = setY ? outer.top : CW_USEDEFAULT;
        if (setW) outerWidth = outer.right - outer.left;
        if (setH) outerHeight = outer.bottom - outer.top;
    }
    // The object travels as the creation parameter. Messages sent during this call arrive while
    // `window` is still null, which is why the handlers test it.
    window = CreateWindowExW(exStyle, className, L"New Window", style, left, top, outerWidth, outerHeight,
                             parentWindow, nullptr, libraryModule(), this);
    if (!window) return;
    parent = parentWindow;
    if (!child) {
        applyDwmAttributes();
        applyBlurBehind();
    }
    if (customFrame) {
        // The frame changed after creation: the system asks for the client area again.
        RECT own{};
        GetWindowRect(window, &own);
        SetWindowPos(window, nullptr, own.left, own.top, own.right - own.left, own.bottom - own.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    // Fills in what the system really chose; the requested values then overwrite it where they
    // were given, and the difference between the two drives the correction below.
    refreshGeometry();
    if (!child) {
        if (setX) clientX = x;
        if (setY) clientY = y;
    }
    if (!child && setW) clientWidth = width < 1 ? 1 : width;
    if (!child && setH) clientHeight = height < 1 ? 1 : height;
    // A top-level window on a monitor of another DPI than the one its size was given for takes that DPI.
    if (!child && sizeDpi > 0 && reference != dpi) {
        clientWidth = native_window::scaled(clientWidth, dpi, reference);
        clientHeight = native_window::scaled(clientHeight, dpi, reference);
    }
    if (!child) {
        RECT outer{}, inner{};
        GetWindowRect(window, &outer);
        GetClientRect(window, &inner);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        if (origin.x != clientX || origin.y != clientY || inner.right != clientWidth ||
            inner.bottom != clientHeight) {
            // The frame is measured rather than computed, so this also holds for the custom frame.
            // The window moves by the client origin's error: outer left 99 with origin 107 and a
            // wanted 100 gives 92.
            const int32_t extraWidth = (outer.right - outer.left) - inner.right;
            const int32_t extraHeight = (outer.bottom - outer.top) - inner.bottom;
            SetWindowPos(window, nullptr, outer.left + (clientX - origin.x), outer.top + (clientY - origin.y),
                         clientWidth + extraWidth, clientHeight + extraHeight,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        }
    }
    created = 1;
    // Attached last, once the handle exists and the geometry is settled; destroy detaches it
    // before the handle goes.
    touchPad->attach(window, backend, slot);
}

// Runs at creation and again when composition changes. Both state fields are refreshed before the
// early return, since the frame handler reads them even when composition is off.
void NativeWindow::applyDwmAttributes() {
    BOOL composed = FALSE;
    compositionEnabled = SUCCEEDED(DwmIsCompositionEnabled(&composed)) && composed ? 1 : 0;
    themeActive = IsThemeActive() ? 1 : 0;
    if (!compositionEnabled || child) return;
    constexpr DWORD kImmersiveDarkMode = 20;
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof(dark));
    if (!customFrame) return;
    const MARGINS none{0, 0, 0, 0};
    DwmExtendFrameIntoClientArea(window, &none);
}

void NativeWindow::applyBlurBehind() {
    if (!(flags & ViewportFlags::Transparency)) return;
    // Layered and click-through instead (set at creation).
    if ((flags & ViewportFlags::NoDecoration) && (flags & ViewportFlags::NoInputs)) return;
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    // The region lies just outside the client area, so per-pixel transparency is switched on
    // without blurring anything visible.
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    DwmEnableBlurBehindWindow(window, &blur);
    // DWM does not take over the region, so it is freed here.
    if (blur.hRgnBlur) DeleteObject(blur.hRgnBlur);
    if (flags & (ViewportFlags::NoDecoration | ViewportFlags::PopupWindow)) return;
    const MARGINS margins{0, 0, 0, 0};
    DwmExtendFrameIntoClientArea(window, &margins);
    constexpr DWORD kSystemBackdropType = 38;
    const int mainWindowBackdrop = 2;
    DwmSetWindowAttribute(window, kSystemBackdropType, &mainWindowBackdrop, sizeof(mainWindowBackdrop));
    const int useWindowStyle = DWMNCRP_USEWINDOWSTYLE;
    DwmSetWindowAttribute(window, DWMWA_NCRENDERING_POLICY, &useWindowStyle, sizeof(useWindowStyle));
}

void NativeWindow::toggleFullscreen() {
    if (!window) return;
    if (!fullscreen) {
        // Style and placement are saved before anything changes, and a failed monitor query
        // returns with the window still as it was. The placement also remembers whether the window
        // was maximised.
        savedStyle = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
        savedPlacement.length = sizeof(savedPlacement);
        GetWindowPlacement(window, &savedPlacement);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
        fullscreen = 1;
        SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(savedStyle & ~DWORD(WS_OVERLAPPEDWINDOW)));
        // rcMonitor is the whole monitor, so the window covers the taskbar too; rcWork would leave
        // it out.
        const RECT& m = monitor.rcMonitor;
        SetWindowPos(window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        return;
    }
    fullscreen = 0;
    // The style returns before the placement so that the restored rectangle applies to a framed
    // window. The last SetWindowPos neither moves nor sizes; it makes the system recompute the
    // frame for the new style.
    SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(savedStyle));
    SetWindowPlacement(window, &savedPlacement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void NativeWindow::setOpacity(uint8_t value) {
    if (!window) return;
    alpha = value;
    const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (value < 255) {
        // The layered style must be present before the alpha can be set.
        SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        SetLayeredWindowAttributes(window, 0, value, LWA_ALPHA);
    } else if (!(ex & WS_EX_TRANSPARENT) && !(flags & ViewportFlags::Transparency)) {
        SetWindowLongPtrW(window, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_LAYERED));
    } else if (ex & WS_EX_LAYERED) {
        SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    }
    // Read back because AdjustWindowRectEx in the size limits uses this copy.
    exStyle = DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

void NativeWindow::refreshGeometry() {
    if (!window) return;
    RECT client{};
    GetClientRect(window, &client);
    // GetClientRect starts at 0, 0 in the window's own coordinates, so the screen position has to
    // come from converting that corner.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    clientWidth = client.right - client.left;
    clientHeight = client.bottom - client.top;
    clientX = origin.x;
    clientY = origin.y;
    dpi = platform::getWindowDpi(window);
}

void NativeWindow::show(bool visible) {
    if (!window) return;
    if (!visible) {
        ShowWindow(window, SW_HIDE);
        return;
    }
    if (!(flags & ViewportFlags::NoActivate)) {
        ShowWindow(window, SW_SHOWNORMAL);
        return;
    }
    // No opening animation for a window that must not take the user's attention.
    BOOL disabled = TRUE;
    DwmSetWindowAttribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &disabled, sizeof(disabled));
    // Shows the window without activating it. The transitions are disabled just around this call,
    // so later ones animate again.
    ShowWindow(window, SW_SHOWNA);
    disabled = FALSE;
    DwmSetWindowAttribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &disabled, sizeof(disabled));
}

void NativeWindow::setTitle(const char* utf8) {
    if (!window) return;
    // A null title becomes an empty one.
    const std::wstring wide = jx::utf8ToWide(utf8 ? std::string_view(utf8) : std::string_view());
    SetWindowTextW(window, wide.c_str());
}

// Resets the object so that create can be used again; the destructor calls it too, and a null
// window skips the system calls on the handle.
void NativeWindow::destroy() {
    // The drop target and touch pad go first, while the window handle they were attached to is
    // still valid.
    dropTarget.revoke();
    touchPad->detach();
    if (window) {
        // DestroyWindow sends messages before it returns. Clearing the user data first means they
        // no longer find a pointer there.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    window = nullptr;
    parent = nullptr;
    style = exStyle = 0;
    clientWidth = clientHeight = clientX = clientY = 0;
    minWidth = minHeight = maxWidth = maxHeight = 0;
    dpi = 96;
    flags = 0;
    frameMode = 0;
    for (uint16_t& inset : insets)
        inset = 0;
    child = created = fullscreen = customFrame = applicationFrame = 0;
    alpha = 255;
    themeActive = compositionEnabled = 0;
    sizingContext = nullptr;
    sizingCallback = nullptr;
}

// With `handled` false the returned 0 carries no meaning, and the caller goes on with the message.
// Several cases below update state and deliberately leave it false.
LRESULT NativeWindow::filterMessage(bool& handled, UINT message, WPARAM wParam, LPARAM lParam) {
    intptr_t touchPadResult = 0;
    handled = touchPad->filterMessage(window, message, wParam, lParam, touchPadResult);
    if (handled) return touchPadResult;
    switch (message) {
    case WM_MOUSEACTIVATE:
        if (!(flags & ViewportFlags::PopupWindow)) return 0;
        handled = true;
        // Clicking a popup must not take the activation from the window that opened it, yet the
        // click itself is still delivered.
        return MA_NOACTIVATE;
    case WM_GETMINMAXINFO: {
        // A limit of zero or less means none. With no limit set, the system's own values stand.
        if (minWidth <= 0 && minHeight <= 0 && maxWidth <= 0 && maxHeight <= 0) return 0;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        auto outer = [&](int32_t w, int32_t h) {
            // The limits are client sizes while the system wants outer ones. A missing dimension
            // is replaced by 1 just to make a valid rectangle, and its result is not stored.
            RECT r{0, 0, w > 0 ? w : 1, h > 0 ? h : 1};
            if (!customFrame) AdjustWindowRectEx(&r, style, FALSE, exStyle);
            return POINT{r.right - r.left, r.bottom - r.top};
        };
        if (minWidth > 0 || minHeight > 0) {
            const POINT p = outer(minWidth, minHeight);
            if (minWidth > 0) info->ptMinTrackSize.x = p.x;
            if (minHeight > 0) info->ptMinTrackSize.y = p.y;
        }
        if (maxWidth > 0 || maxHeight > 0) {
            const POINT p = outer(maxWidth, maxHeight);
            if (maxWidth > 0) info->ptMaxTrackSize.x = p.x;
            if (maxHeight > 0) info->ptMaxTrackSize.y = p.y;
        }
        handled = true;
        return 0;
    }
    case WM_WINDOWPOSCHANGED:
        // Left unhandled because the default processing of this message is what sends WM_SIZE and
        // WM_MOVE.
        refreshGeometry();
        return 0;
    case WM_SIZING: {
        if (!sizingCallback) return 0;
        auto* dragged = reinterpret_cast<RECT*>(lParam);
        RECT outer{}, inner{};
        GetWindowRect(window, &outer);
        GetClientRect(window, &inner);
        // The callback works on client sizes, so the frame is taken off before and put back after.
        // A dragged 816 by 639 with a frame of 16 by 39 reaches it as 800 by 600.
        const POINT frame{(outer.right - outer.left) - inner.right,
                          (outer.bottom - outer.top) - inner.bottom};
        int32_t width = (dragged->right - dragged->left) - frame.x;
        int32_t height = (dragged->bottom - dragged->top) - frame.y;
        sizingCallback(sizingContext, &width, &height);
        *dragged = sizedWindowRect(*dragged, int32_t(wParam), width, height, frame);
        handled = true;
        return TRUE;
    }
    case WM_DPICHANGED:
        // Just the field is updated here; resizing for the new DPI is left to the caller.
        dpi = HIWORD(wParam);
        return 0;
    case WM_THEMECHANGED:
        themeActive = IsThemeActive() ? 1 : 0;
        return 0;
    case WM_DWMCOMPOSITIONCHANGED:
        applyDwmAttributes();
        return 0;
    default:
        return customFrame ? handleFrameMessage(handled, message, wParam, lParam) : 0;
    }
}

// Makes a window with a normal overlapped style look frameless while the system still treats it as
// resizable and maximisable. It is reached from the default case of filterMessage, so messages
// handled there do not arrive.
LRESULT NativeWindow::handleFrameMessage(bool& handled, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return 0; // messages of the creation itself
    auto metric = [&](int index) { return GetSystemMetricsForDpi(index, dpi); };
    switch (message) {
    case WM_NCCALCSIZE: {
        RECT& r =
            wParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam);
        // `r` refers to the rectangle inside the message, which the default procedure shrinks in
        // place, so the proposed one must be copied first.
        const RECT proposed = r;
        DefWindowProcW(window, message, wParam, lParam);
        if (IsZoomed(window)) {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof(monitor);
            if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
                // A maximised window reaches beyond the screen by its borders. Taking the work
                // area instead keeps the content visible and the taskbar uncovered.
                r = monitor.rcWork;
                r.top += metric(SM_CXBORDER);
            }
        } else if (applicationFrame) {
            // Caption and top border go; the other borders stay for the system's resizing.
            r.top = proposed.top;
        } else {
            // With metrics of 4, 4 and 1 the inset is 7 on the left, right and bottom; the top
            // keeps the proposed edge.
            const int inset = metric(SM_CXFRAME) + metric(SM_CXPADDEDBORDER) - metric(SM_CXBORDER);
            r = RECT{proposed.left + inset, proposed.top, proposed.right - inset, proposed.bottom - inset};
        }
        handled = true;
        return 0;
    }
    case WM_NCHITTEST: {
        // A maximised window has no edges to drag, so the default answer stands.
        if (IsZoomed(window)) return 0;
        const LRESULT answer = DefWindowProcW(window, message, wParam, lParam);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &p);
        const int border = metric(SM_CXPADDEDBORDER) + metric(SM_CXFRAME);
        // The client area reaches the top of the window, so the default answer there would be
        // HTCLIENT and the top edge could not be dragged. With a border of 8 and a width of 800, x
        // = 5 is the top left corner, x = 795 the top right and x = 400 the top edge.
        if (p.y < border) {
            handled = true;
            return p.x < border ? HTTOPLEFT : (p.x >= clientWidth - border ? HTTOPRIGHT : HTTOP);
        }
        if (answer == HTCLIENT) return 0;
        handled = true;
        return answer;
    }
    case WM_NCPAINT:
        // Without composition the default painting would draw the classic frame over the client
        // area.
        if (compositionEnabled) return 0;
        handled = true;
        return 0;
    case WM_NCACTIVATE:
        // No non-client repaint.
        handled = true;
        return DefWindowProcW(window, message, wParam, -1);
    case WM_SETTEXT:
    case WM_SETICON: {
        if (compositionEnabled || themeActive) return 0;
        // Without a theme the default handling paints a caption: not while the window looks hidden to it.
        const LONG_PTR visibleStyle = GetWindowLongPtrW(window, GWL_STYLE);
        // Just the style bit is changed, without hiding the window, so it stays on screen. The
        // saved style must be restored before returning.
        SetWindowLongPtrW(window, GWL_STYLE, visibleStyle & ~LONG_PTR(WS_VISIBLE));
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        SetWindowLongPtrW(window, GWL_STYLE, visibleStyle);
        handled = true;
        return result;
    }
    case native_window::kUndocumentedNcPaintA:
    case native_window::kUndocumentedNcPaintB:
        handled = true;
        return 0;
    default:
        return 0;
    }
}

} // namespace qz::detached

namespace qz::platform {

namespace dpi_services {

template <class F>
F lookUp(const wchar_t* library, const char* name) {
    // The library stays loaded, which keeps the returned pointer valid. A missing library or
    // function gives null, and callers test for it before use.
    HMODULE module = LoadLibraryW(library);
    if (!module) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

DpiFunctions lookUpAll() {
    DpiFunctions f;
    f.setThreadDpiAwarenessContext =
        lookUp<DpiFunctions::SetThreadContext>(L"user32.dll", "SetThreadDpiAwarenessContext");
    f.getWindowDpiAwarenessContext =
        lookUp<DpiFunctions::GetWindowContext>(L"user32.dll", "GetWindowDpiAwarenessContext");
    f.setThreadDpiHostingBehavior =
        lookUp<DpiFunctions::SetThreadHosting>(L"user32.dll", "SetThreadDpiHostingBehavior");
    f.getWindowDpiHostingBehavior =
        lookUp<DpiFunctions::GetWindowHosting>(L"user32.dll", "GetWindowDpiHostingBehavior");
    f.getDpiForWindow = lookUp<DpiFunctions::GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    f.setProcessDpiAwareness =
        lookUp<DpiFunctions::SetProcessAwareness>(L"shcore.dll", "SetProcessDpiAwareness");
    f.getDpiForMonitor = lookUp<DpiFunctions::GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    return f;
}

const DpiFunctions* gOverride = nullptr;
// Per thread because the awareness context is a property of the thread.
thread_local bool tAwarenessSet = false;

constexpr int kProcessPerMonitorAware = 2;
constexpr int kEffectiveDpi = 0;

} // namespace dpi_services

const DpiFunctions& dpiFunctions() {
    // The lookup runs once, on first use, even when an override is set.
    static const DpiFunctions system = dpi_services::lookUpAll();
    return dpi_services::gOverride ? *dpi_services::gOverride : system;
}

void setDpiFunctions(const DpiFunctions* functions) {
    // The pointer is kept, not the table's contents, so the table must outlive its use; null
    // brings the system's functions back.
    dpi_services::gOverride = functions;
}

void setDpiAwareness() {
    if (dpi_services::tAwarenessSet) return;
    // Set before the attempt, so a thread tries once whatever the outcome. The first choice
    // affects this thread alone, while the two fallbacks apply to the whole process.
    dpi_services::tAwarenessSet = true;
    const DpiFunctions& f = dpiFunctions();
    if (f.setThreadDpiAwarenessContext) {
        f.setThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        return;
    }
    if (f.setProcessDpiAwareness) {
        f.setProcessDpiAwareness(dpi_services::kProcessPerMonitorAware);
        return;
    }
    SetProcessDPIAware();
}

uint32_t getMonitorDpi(HMONITOR monitor) {
    // Falls through three sources: the monitor's effective DPI, the screen device context's value,
    // and finally 96. The result is therefore never zero, which matters because scaled divides by
    // it.
    UINT x = 96, y = 96;
    const DpiFunctions& f = dpiFunctions();
    if (f.getDpiForMonitor && monitor &&
        SUCCEEDED(f.getDpiForMonitor(monitor, dpi_services::kEffectiveDpi, &x, &y)) && x)
        return x;
    if (HDC screen = GetDC(nullptr)) {
        const int logPixels = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (logPixels > 0) return uint32_t(logPixels);
    }
    return 96;
}

uint32_t getWindowDpi(HWND window) {
    const DpiFunctions& f = dpiFunctions();
    if (f.getDpiForWindow && window)
        if (const UINT dpi = f.getDpiForWindow(window)) return dpi;
    return getMonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

uint32_t getSystemDpi() {
    // The point (0, 0) is the primary monitor's top left corner, so "system" here means that
    // monitor's DPI.
    return getMonitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

float systemDpiScale() {
    // 96 DPI is a scale of 1, so 144 gives 1.5.
    const float scale = float(getSystemDpi()) / 96.0f;
    return scale > 0.0f ? scale : 1.0f;
}

} // namespace qz::platform
