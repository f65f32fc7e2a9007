// Hosted windows where there is no window thread (native builds): windows open only through a stand-in a
// test or tool put in place; no backend runs.
#include "qz/platform/HostedWindows.h"

#include <atomic>

namespace qz::platform {

namespace hosted_windows_posix {

std::atomic<HostedWindowStandIn*> gStandIn{nullptr};
constexpr uint32_t kUnloadStopTimeoutMs = 2000;

} // namespace hosted_windows_posix

void setHostedWindowStandIn(HostedWindowStandIn* standIn) {
    hosted_windows_posix::gStandIn.store(standIn);
}

void* openHostedWindow(void* parent, int32_t& width, int32_t& height, void* owner) {
    HostedWindowStandIn* standIn = hosted_windows_posix::gStandIn.load();
    return standIn ? standIn->open(parent, width, height, owner) : nullptr;
}

int32_t closeHostedWindow(void* window) {
    if (HostedWindowStandIn* standIn = hosted_windows_posix::gStandIn.load()) standIn->close(window);
    return 0;
}

void resizeHostedWindow(void* window, int32_t width, int32_t height) {
    if (HostedWindowStandIn* standIn = hosted_windows_posix::gStandIn.load())
        standIn->resize(window, width, height);
}

// No backend runs here: the unload's teardown is the toolkit's.
bool stopBeforeUnload() {
    return stopToolkitThreads(hosted_windows_posix::kUnloadStopTimeoutMs);
}
float systemDpiScale() {
    HostedWindowStandIn* standIn = hosted_windows_posix::gStandIn.load();
    return standIn ? standIn->dpiScale() : 1.0f;
}

namespace detail {
bool stopIdleBackend() {
    return true;
}

void pinLibrary() {}
} // namespace detail

} // namespace qz::platform
