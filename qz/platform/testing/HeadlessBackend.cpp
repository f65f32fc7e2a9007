// The headless backend of the tests.
#include "qz/platform/testing/HeadlessBackend.h"

#include <chrono>

namespace qz::testing {

void HeadlessBackend::wake() {
    wakes.fetch_add(1);
    {
        // The flag changes under the mutex, so a waiter that has just found it false cannot go to
        // sleep between the change and the notification.
        std::lock_guard<std::mutex> lock(mutex);
        wakePending = true;
    }
    woken.notify_all();
}

bool HeadlessBackend::waitForEvents(int32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex);
    auto isWoken = [this] { return wakePending; };
    // The largest int32_t waits without a time limit. At 0 or below neither branch runs, and the
    // call only reports and takes a wake that already came.
    if (milliseconds == 2147483647) {
        woken.wait(lock, isWoken);
    } else if (milliseconds > 0) {
        woken.wait_for(lock, std::chrono::milliseconds(milliseconds), isWoken);
    }
    // Taking the flag uses the wake up: three wakes before one wait end that wait only, although
    // wakeCount grows by three.
    const bool wasWoken = wakePending;
    wakePending = false;
    return wasWoken;
}

void HeadlessBackend::mouseLockRequested(Viewport* viewport, bool on, const jx::Vec2T<int32_t>* warp) {
    mouseLocks.push_back({viewport, on, warp != nullptr, warp ? *warp : jx::Vec2T<int32_t>{}});
}

bool HeadlessBackend::requestFileDialog(Viewport* viewport, const FileDialogRequest&) {
    ++fileDialogRequests;
    lastDialogViewport = viewport;
    return acceptDialogs;
}

bool HeadlessBackend::requestMessageBox(Viewport* viewport, const MessageBoxRequest& request) {
    ++messageBoxRequests;
    lastMessageBox = request;
    lastDialogViewport = viewport;
    return acceptDialogs;
}

bool HeadlessBackend::dragFilesOut(const std::vector<jx::ImmutableString>& paths) {
    // A refused drag leaves lastDraggedFiles as the last accepted one set it.
    if (paths.empty() || !acceptFileDrags) return false;
    lastDraggedFiles = paths;
    return true;
}

void HeadlessBackend::writeText(const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    captured += text;
}

std::string HeadlessBackend::text() const {
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
}

} // namespace qz::testing
