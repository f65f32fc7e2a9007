// Stand-alone on the Windows backend: an application of our own builds the scene when the window's UI
// context starts; this thread is the window thread and runs the message loop.
#include "tools/guilauncher/StandaloneWin32.h"

#include "qz/base/QZNode.h"
#include "qz/base/ThreadState.h"
#include "qz/core/BaseApplication.h"
#include "qz/core/UIContext.h"
#include "qz/driver/GUIDriver.h"
#include "qz/platform/HostedWindows.h"
#include "tools/guilauncher/SceneBuilder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace qz {

namespace standalone_win32 {

constexpr DWORD kDriverWaitMs = 30000;
constexpr DWORD kPumpSliceMs = 10;

// What the application thread reports back to the window thread.
struct StartReport {
    QZNode* scene = nullptr;
    std::string sceneFolder;
    std::string problem;
    std::string folder;
    std::atomic<bool> done{false}; // set once createUI ran (the fields above are written before it)
};
// Shared by both threads: runStandaloneWin32 fills in the scene and its folder, createUI writes
// the outcome.
StartReport gReport;

class SceneApplication final : public BaseApplication {
public:
    using BaseApplication::BaseApplication;
    // Ends by setting `done` on success and failure alike, so the window thread stops waiting
    // either way; an empty `problem` is what marks success.
    void createUI() override {
        QZWidget* root = currentViewportRoot();
        if (!root || !buildScene(root, *gReport.scene, gReport.sceneFolder, gReport.problem)) {
            // buildScene names its own problem, so an empty one here means the root was missing.
            if (gReport.problem.empty()) gReport.problem = "no root widget";
        } else if (GUIDriver* driver = GUIDriver::start()) {
            gReport.folder = driver->folder();
        } else {
            gReport.problem = "the driver did not start";
        }
        // Release pairs with the acquire loads in runStandaloneWin32, which makes the plain
        // strings written above visible there.
        gReport.done.store(true, std::memory_order_release);
    }
    void destroyUI() override {}
    void onClose(bool&) override {}
};

class SceneApplicationFactory final : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t constructionValue) override {
        return new SceneApplication(constructionValue);
    }
};

// Dispatches messages for about the given time and answers whether the window still exists; it
// returns early once the window is gone.
bool pumpFor(DWORD milliseconds, HWND window) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    MSG msg;
    while (GetTickCount64() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!IsWindow(window)) return false;
        // Sleeps until input arrives or a slice passes, so the end time is overrun by a slice or
        // so at most when idle. MWMO_INPUTAVAILABLE also wakes it for messages already queued.
        MsgWaitForMultipleObjectsEx(0, nullptr, kPumpSliceMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return IsWindow(window) != 0;
}

} // namespace standalone_win32

int runStandaloneWin32(QZNode& scene, const std::string& folder, int32_t width, int32_t height) {
    using namespace standalone_win32;
    static SceneApplicationFactory factory;
    // Must be filled in before the window opens, since createUI reads both on the application
    // thread.
    gReport.scene = &scene;
    gReport.sceneFolder = folder;
    void* window = platform::openHostedWindow(nullptr, width, height, nullptr);
    if (!window) {
        std::fputs("guilauncher: no window\n", stderr);
        return 1;
    }
    HWND handle = static_cast<HWND>(window);
    ShowWindow(handle, SW_SHOWNOACTIVATE);
    int code = 0;
    // Keeps dispatching messages while the scene is built, for up to 30000 / 10 = 3000 slices, and
    // gives up early if the window goes away.
    for (DWORD waited = 0; !gReport.done.load(std::memory_order_acquire) && waited < kDriverWaitMs;
         waited += kPumpSliceMs)
        if (!pumpFor(kPumpSliceMs, handle)) break;
    const bool started = gReport.done.load(std::memory_order_acquire);
    // `problem` is read only after `done` was seen; before that the application thread may still
    // be writing it.
    if (!started || !gReport.problem.empty()) {
        std::fprintf(stderr, "guilauncher: %s\n",
                     started ? gReport.problem.c_str() : "the window did not start");
        code = 1;
    } else {
        std::printf("pid=%lu dir=%s\n", static_cast<unsigned long>(GetCurrentProcessId()),
                    gReport.folder.c_str());
        std::fflush(stdout);
        // The 30 seconds are just the length of one round, not a limit: the loop repeats until the
        // window is destroyed.
        while (pumpFor(kDriverWaitMs, handle)) {
        }
    }
    platform::closeHostedWindow(window);
    return code;
}

} // namespace qz
