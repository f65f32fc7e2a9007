// qz::testing::HeadlessBackend: a backend without windows for tests and tools: a settable clock, a wait
// that wake ends even when the wake comes first, captured debug text and scripted dialog answers.
#pragma once

#include "qz/core/BackendI.h"
#include "qz/core/PlatformRequests.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qz::testing {

// `wake` may be called from any thread; everything else belongs to the thread that drives the toolkit.
class HeadlessBackend : public BackendI {
public:
    void wake() override;
    bool requestFileDialog(Viewport* viewport, const FileDialogRequest& request) override;
    bool requestMessageBox(Viewport* viewport, const MessageBoxRequest& request) override;
    bool dragFilesOut(const std::vector<jx::ImmutableString>& paths) override;
    double currentTime() override { return now; }
    void writeText(const char* text) override;
    void* cursorFromFile(const char*) override { return nullptr; }
    void* iconFromResource(const void*, uint64_t) override { return nullptr; }
    BackendViewportI* getViewportInterface() override { return nullptr; }
    void mouseLockRequested(Viewport* viewport, bool on, const jx::Vec2T<int32_t>* warp) override;

    // Sleeps until `wake` or until `milliseconds` pass (0 does not sleep, kNoWait waits for a wake only).
    // A wake that came before the call ends it at once. True when a wake ended it.
    bool waitForEvents(int32_t milliseconds);

    // Captured debug output.
    std::string text() const;
    int wakeCount() const { return wakes.load(); }

    // The clock, in seconds; tests set it.
    double now = 0.0;
    // Scripted answers: whether a dialog or message box request is accepted, and what was asked.
    bool acceptDialogs = true;
    bool acceptFileDrags = true;
    int fileDialogRequests = 0;
    int messageBoxRequests = 0;
    Viewport* lastDialogViewport = nullptr;
    MessageBoxRequest lastMessageBox;
    std::vector<jx::ImmutableString> lastDraggedFiles;
    // Every pointer lock request, in order, with the warp that came with a release.
    struct MouseLockRecord {
        Viewport* viewport = nullptr;
        bool on = false;
        bool warped = false;
        jx::Vec2T<int32_t> warp{};
    };
    std::vector<MouseLockRecord> mouseLocks;

private:
    mutable std::mutex mutex;
    std::condition_variable woken;
    bool wakePending = false; // guarded by mutex
    std::atomic<int> wakes{0};
    std::string captured; // guarded by mutex
};

} // namespace qz::testing
