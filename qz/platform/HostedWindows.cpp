// The instance count of the plug-in objects holding the windowing backend.
#include "qz/platform/HostedWindows.h"

#include "qz/base/ThreadPool.h"

#include <atomic>

namespace qz::platform {

namespace hosted_windows {

std::atomic<int32_t> gInstances{0};

} // namespace hosted_windows

void addInstance() {
    hosted_windows::gInstances.fetch_add(1, std::memory_order_relaxed);
}

void removeInstance() {
    int32_t count = hosted_windows::gInstances.load(std::memory_order_relaxed);
    while (count > 0 &&
           !hosted_windows::gInstances.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
    if (count > 1) return;
    // The last instance is gone: once the backend is, no thread of ours outlives it, so a host can unload
    // the library. The pool starts again with the next instance's first task.
    if (detail::stopIdleBackend()) stopAsyncPool();
}

int32_t instanceCount() {
    return hosted_windows::gInstances.load(std::memory_order_relaxed);
}

} // namespace qz::platform
