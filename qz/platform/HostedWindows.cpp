// The instance count of the plug-in objects holding the windowing backend.
#include "qz/platform/HostedWindows.h"

#include "qz/base/FileSystemWatcher.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadPool.h"

#include <atomic>

namespace qz::platform {

namespace hosted_windows {

std::atomic<int32_t> gInstances{0};

// A host's terminate may wait longer than its unload: a task still baking glyphs ends within it.
constexpr uint32_t kLastInstanceStopTimeoutMs = 10000;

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
    // the library. The pool and the watcher start again with their next use.
    if (detail::stopIdleBackend()) stopToolkitThreads(hosted_windows::kLastInstanceStopTimeoutMs);
}

bool stopToolkitThreads(uint32_t timeoutMs) {
    // Never makes a watcher: one is stopped only when something built it.
    FileSystemWatcher::shutdownInstance();
    if (stopAsyncPool(timeoutMs)) return true;
    detail::keepLibraryLoaded("the worker pool");
    return false;
}

namespace detail {

void keepLibraryLoaded(const char* what) {
    pinLibrary();
    currentLogger()->logFormat(LogLevel::Warning, LogPosition{}, "%s did not stop: the library stays loaded",
                               what);
}

} // namespace detail

int32_t instanceCount() {
    return hosted_windows::gInstances.load(std::memory_order_relaxed);
}

} // namespace qz::platform
