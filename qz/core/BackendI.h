// qz::BackendI, the platform services the toolkit context asks of the backend (wake-up, time, dialogs,
// file drags, debug text), and qz::BackendViewportI, through which viewports get their native windows.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"

#include <cstdint>
#include <vector>

namespace qz {

class UIContext;
struct FileDialogRequest;
struct MessageBoxRequest;
struct Viewport;

// One display as the platform enumerates it: bounds and work area in virtual-screen pixels.
struct MonitorInfo {
    void* handle = nullptr;
    jx::RectT<int32_t> bounds{};
    jx::RectT<int32_t> workArea{};
    int32_t dpi = 96;
    uint8_t primary = 0;
};

// The record given to BackendViewportI::updateWindowSettings.
struct WindowSettingsRecord {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    uint8_t activatable = 1;
    uint8_t inputTransparent = 0;
    Viewport* parent = nullptr;
    const char* title = nullptr; // null leaves it
    float opacity = -1.0f;       // negative leaves it
};

// A native window's show state, as BackendViewportI::getShowState answers and setShowState takes it.
namespace ShowState {
inline constexpr int32_t Normal = 0;
inline constexpr int32_t Minimized = 1;
inline constexpr int32_t Maximized = 2;
inline constexpr int32_t Fullscreen = 3;
} // namespace ShowState

// Called while the user drags a border of a window: may change the wanted client width and height.
using SizingCallback = void (*)(void* context, int32_t* width, int32_t* height);

// Native windows of viewports. Called on the application thread; operations on a viewport without a
// native window do nothing and answer their default.
class BackendViewportI {
public:
    virtual ~BackendViewportI() = default;
    virtual void createWindow(Viewport* viewport, Viewport* parent) = 0;
    virtual void destroyWindow(Viewport* viewport) = 0;
    virtual void showWindow(Viewport* viewport, bool shown) = 0;
    virtual jx::Vec2T<int32_t> getWindowPosition(Viewport* viewport) = 0;
    virtual jx::Vec2T<int32_t> setWindowPosition(Viewport* viewport, jx::Vec2T<int32_t> position) = 0;
    virtual jx::Vec2T<int32_t> getWindowSize(Viewport* viewport) = 0;
    virtual jx::Vec2T<int32_t> setWindowSize(Viewport* viewport, jx::Vec2T<int32_t> size) = 0;
    virtual void setWindowRect(Viewport* viewport, jx::Vec2T<int32_t> position, jx::Vec2T<int32_t> size) = 0;
    virtual void focusWindow(Viewport* viewport) = 0;
    virtual bool isWindowActive(Viewport* viewport) = 0;
    virtual void setWindowTitle(Viewport* viewport, const char* title) = 0;
    virtual void setWindowOpacity(Viewport* viewport, float opacity) = 0;
    virtual const void* getMonitor(Viewport* viewport) = 0;
    virtual int32_t getShowState(Viewport* viewport) = 0;
    virtual void setShowState(Viewport* viewport, int32_t state) = 0;
    virtual Viewport* findViewportAt(UIContext* context, int32_t x, int32_t y) = 0;
    virtual void beginMove(Viewport* viewport, jx::Vec2T<int32_t> grabPoint) = 0;
    virtual void endMove() = 0;
    virtual void beginResize(Viewport* viewport, jx::Vec2T<int32_t> distance, jx::Vec2T<int32_t> minSize) = 0;
    virtual void endResize() = 0;
    virtual void updateWindowSettings(Viewport* viewport, const WindowSettingsRecord& settings) = 0;
    virtual void setSizingCallback(Viewport* viewport, void* context, SizingCallback callback) = 0;
};

// Platform services. `wake` may be called from any thread; everything else runs on the application thread.
class BackendI {
public:
    virtual ~BackendI() = default;
    // Ends the application thread's wait for events (also when it comes before the wait begins).
    virtual void wake() = 0;
    // Shows a platform file dialog; the result arrives later. True when the request was accepted.
    virtual bool requestFileDialog(Viewport* viewport, const FileDialogRequest& request) = 0;
    virtual bool requestMessageBox(Viewport* viewport, const MessageBoxRequest& request) = 0;
    // Starts a platform drag of the files out of the program; false for an empty list.
    virtual bool dragFilesOut(const std::vector<jx::ImmutableString>& paths) = 0;
    // Seconds on the backend's steady clock.
    virtual double currentTime() = 0;
    // Writes NUL-terminated UTF-8 text to the debug output (standard error).
    virtual void writeText(const char* text) = 0;
    virtual void* cursorFromFile(const char* path) = 0;
    virtual void* iconFromResource(const void* bytes, uint64_t size) = 0;
    // The native-window interface, or null when the backend has none.
    virtual BackendViewportI* getViewportInterface() = 0;
    // The renderer feature bits the backend needs.
    virtual uint32_t requiredRendererFeatures() { return 1; }
    // The toolkit turned the pointer lock of a viewport on or off (`ToolkitContext::setMouseLock`); a
    // warp, when given, is where the pointer reappears as the lock ends, in root coordinates. Backends
    // with windows send these at their next frame instead.
    virtual void mouseLockRequested(Viewport* viewport, bool on, const jx::Vec2T<int32_t>* warp) {
        (void)viewport;
        (void)on;
        (void)warp;
    }
};

} // namespace qz
