// Hosted editor windows on the host's UI thread: the process-wide backend made by the first window, the
// thread DPI context matched to the host's window, and the stop when nothing holds the backend.
#include "qz/platform/HostedWindows.h"
#include "qz/platform/win32/WindowBackendWin32.h"

#include "jx/Utf16.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace qz::platform {

using detached::WindowBackend;

namespace hosted_windows_win32 {

// Before an unload the host waits little; a window's close or an instance's end may wait for an
// application thread still making its first Direct3D device, which can take seconds.
constexpr int32_t kUnloadStopTimeoutMs = 2000;
constexpr int32_t kStopTimeoutMs = 10000;
constexpr int kMixedHosting = 1;

// The thread's DPI context made to match the host's window for the duration of a call.
class ThreadDpiScope {
public:
    explicit ThreadDpiScope(HWND parent) {
        const DpiFunctions& f = dpiFunctions();
        if (!f.setThreadDpiAwarenessContext || !parent) return;
        DPI_AWARENESS_CONTEXT wanted = DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2;
        if (f.getWindowDpiHostingBehavior && f.getWindowDpiHostingBehavior(parent) == kMixedHosting) {
            if (f.setThreadDpiHostingBehavior) {
                previousHosting_ = f.setThreadDpiHostingBehavior(kMixedHosting);
                hostingChanged_ = true;
            }
        } else if (f.getWindowDpiAwarenessContext) {
            if (DPI_AWARENESS_CONTEXT own = f.getWindowDpiAwarenessContext(parent)) wanted = own;
        }
        previous_ = f.setThreadDpiAwarenessContext(wanted);
    }
    ~ThreadDpiScope() {
        const DpiFunctions& f = dpiFunctions();
        if (previous_) f.setThreadDpiAwarenessContext(previous_);
        if (hostingChanged_) f.setThreadDpiHostingBehavior(previousHosting_);
    }
    ThreadDpiScope(const ThreadDpiScope&) = delete;
    ThreadDpiScope& operator=(const ThreadDpiScope&) = delete;

private:
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
    int previousHosting_ = 0;
    bool hostingChanged_ = false;
};

// The host process's own arguments as UTF-8 (a host started with "--gui-driver" turns the driver on).
std::vector<std::string> hostArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(jx::utf16ToUtf8(wide[i]).view());
    LocalFree(wide);
    return arguments;
}

void destroyBackend() {
    delete detached::windowBackend();
}

// Stops and frees the backend when no window is open and no instance holds it.
bool stopWhenUnheld() {
    WindowBackend* backend = detached::windowBackend();
    if (!backend) return true;
    if (backend->slotsInUse() > 0) return false;
    if (!backend->stopApplicationThread(kStopTimeoutMs)) {
        detail::keepLibraryLoaded("the windowing backend");
        return false;
    }
    destroyBackend();
    return true;
}

} // namespace hosted_windows_win32

using namespace hosted_windows_win32;

void* openHostedWindow(void* parent, int32_t& width, int32_t& height, void* owner) {
    HWND host = static_cast<HWND>(parent);
    ThreadDpiScope dpi(host);
    WindowBackend* backend = detached::windowBackend();
    if (!backend) backend = new WindowBackend;
    // Destroying its main window by request ended the application thread: the next window starts a new one.
    if (backend->started() && backend->applicationThreadEnded())
        backend->stopApplicationThread(kStopTimeoutMs);
    HWND window = nullptr;
    if (backend->started()) {
        window = backend->openWindow(host, width, height, owner);
    } else {
        std::vector<std::string> arguments = hostArguments();
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        window = backend->startFirstWindow(host, int32_t(argv.size()), argv.data(), width, height, owner);
    }
    if (!window) return nullptr;
    RECT parentClient{};
    if (host && GetClientRect(host, &parentClient) && parentClient.right > 0 && parentClient.bottom > 0)
        SetWindowPos(window, nullptr, 0, 0, parentClient.right, parentClient.bottom,
                     SWP_NOACTIVATE | SWP_NOZORDER);
    RECT own{};
    if (GetClientRect(window, &own) && own.right > 0 && own.bottom > 0) {
        width = own.right;
        height = own.bottom;
    }
    return window;
}

int32_t closeHostedWindow(void* window) {
    WindowBackend* backend = detached::windowBackend();
    if (!backend) return 0;
    backend->closeWindowByHandle(static_cast<HWND>(window));
    if (instanceCount() == 0 && stopWhenUnheld()) stopToolkitThreads(kStopTimeoutMs);
    return 0;
}

void resizeHostedWindow(void* window, int32_t width, int32_t height) {
    WindowBackend* backend = detached::windowBackend();
    if (!backend) return;
    HWND w = static_cast<HWND>(window);
    const uint16_t slot = backend->findSlot(w);
    if (slot == detached::kNoSlot) return;
    const DpiFunctions& f = dpiFunctions();
    DPI_AWARENESS_CONTEXT previous = nullptr;
    if (f.setThreadDpiAwarenessContext && f.getWindowDpiAwarenessContext)
        previous = f.setThreadDpiAwarenessContext(f.getWindowDpiAwarenessContext(w));
    const detached::WindowSlot& s = backend->slot(slot);
    if (width != s.reportedWidth || height != s.reportedHeight)
        SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
    if (previous) f.setThreadDpiAwarenessContext(previous);
}

bool stopBeforeUnload() {
    if (WindowBackend* backend = detached::windowBackend()) {
        if (GetCurrentThreadId() != backend->windowThreadId()) {
            // Only the window thread can close the windows: the application thread runs on.
            detail::keepLibraryLoaded("the windowing backend");
            return false;
        }
        for (uint16_t slot = 0; slot < detached::kWindowSlots; ++slot)
            if (HWND window = backend->slot(slot).native.window) backend->closeWindowByHandle(window);
        if (!backend->stopApplicationThread(kUnloadStopTimeoutMs)) {
            // The application thread still runs code of this library (and uses the pool and the watcher).
            detail::keepLibraryLoaded("the windowing backend");
            return false;
        }
        destroyBackend();
    }
    return stopToolkitThreads(kUnloadStopTimeoutMs);
}

void setHostedWindowStandIn(HostedWindowStandIn*) {}

namespace detail {

bool stopIdleBackend() {
    return stopWhenUnheld();
}

void pinLibrary() {
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pinLibrary), &pinned);
}

} // namespace detail

} // namespace qz::platform
