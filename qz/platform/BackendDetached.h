// qz::BackendDetached: the toolkit on its own application thread. It pops and dispatches the window
// thread's events (as detached::AppI), drives the frame tick of every UI context, renders and presents
// every viewport, hands cursor, pointer-lock and caret state back to the window thread, and offers the
// toolkit its viewport (BackendViewportI) and platform (BackendI) interfaces.
#pragma once

#include "qz/core/BackendI.h"
#include "qz/core/ToolkitContext.h"
#include "qz/platform/AppI.h"
#include "qz/platform/WindowPort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qz {

class RendererI;
class RendererViewportI;
class ToolkitContext;
class UIContext;

// Application thread only, except BackendI::wake (any thread).
class BackendDetached final : public detached::AppI, public BackendViewportI, public BackendI {
public:
    using RendererFactory = std::function<std::unique_ptr<RendererI>()>;
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    struct WindowRecord {
        detached::WindowState state;
        Viewport* viewport = nullptr;
        UIContext* context = nullptr;
        uint8_t ownsContext = 0;
        int32_t presentedWidth = 0;
        int32_t presentedHeight = 0;
        uint32_t generation = 0; // of the window bound to the slot
    };

    // `clock` null: the steady clock, counted from construction.
    BackendDetached(detached::WindowPort* port, detached::PlatformServices* services,
                    RendererFactory renderers, Clock clock = nullptr);
    ~BackendDetached() override;

    // --- AppI.
    void start(int32_t argc, char** argv, const detached::WindowStartInfo& info) override;
    int32_t shutdown() override;
    bool step() override;
    bool acceptsEvent(uint16_t slot, detached::EventKind kind, uint32_t generation) const override;

    void onKey(uint16_t slot, int32_t key, int32_t modifiers, bool down, bool repeat, int32_t extra,
               int32_t character, int32_t physicalKey) override;
    void onChar(uint16_t slot, int32_t byteCount, const uint8_t* bytes, int32_t modifiers,
                bool repeat) override;
    void onTextInput(uint16_t slot, const char* text, int32_t length) override;
    // The input method's composition, shown inside the text-input target; empty clears it.
    void onMarkedText(uint16_t slot, const char* text, int32_t length) override;
    void onMouseMove(uint16_t slot, int32_t x, int32_t y, float wheelX, float wheelY,
                     int32_t modifiers) override;
    void onMouseButton(uint16_t slot, int32_t x, int32_t y, int32_t button, bool down,
                       int32_t modifiers) override;
    void onMouseWheel(uint16_t slot, int32_t x, int32_t y, float dx, float dy, int32_t modifiers) override;
    void onMouseLeave(uint16_t slot) override;
    void onClose(uint16_t slot) override;
    void onRepaint(uint16_t slot) override;
    void onTouch(uint16_t slot, int32_t phase, int32_t x, int32_t y, int32_t id, int32_t modifiers) override;
    void onFileDialogResult(uint16_t slot, int32_t request, int32_t result,
                            const std::vector<std::string>& paths) override;
    void onMessageBoxClosed(int32_t result) override;
    void onFocusChanged(uint16_t slot, bool focused) override;
    void onDragEnter(uint16_t slot, const std::vector<std::string>& paths, int32_t x, int32_t y) override;
    void onDragOver(uint16_t slot, int32_t x, int32_t y) override;
    void onDragLeave(uint16_t slot) override;
    void onDragDrop(uint16_t slot, const std::vector<std::string>& paths, int32_t x, int32_t y) override;
    void onPanBegin(uint16_t slot, int32_t x, int32_t y, int32_t modifiers) override;
    void onPanUpdate(uint16_t slot, int32_t dx, int32_t dy, int32_t modifiers) override;
    void onPanEnd(uint16_t slot) override;
    void onZoomBegin(uint16_t slot, int32_t x, int32_t y) override;
    void onZoomUpdate(uint16_t slot, float scale, int32_t x, int32_t y) override;
    void onZoomEnd(uint16_t slot) override;
    void onGestureCancel(uint16_t slot, int32_t x, int32_t y) override;
    void onSizeMove(uint16_t slot, const detached::WindowState& state) override;
    void onWindowCreate(uint16_t slot, const detached::WindowState& state, const uint16_t* insets,
                        int32_t frameWord) override;
    void onWindowDestroy(uint16_t slot) override;
    void onMonitorsChanged() override { monitorsChanged = 1; }
    void onColorSchemeChanged() override { colorSchemeChanged = 1; }

    // One dispatch and the geometry bookkeeping after it; true when the quit came.
    bool processEvents();
    // Renders and presents every viewport with a new draw list; true when any was presented.
    bool renderViewports();
    void refreshMonitors();
    // Asks the platform for its colour scheme and hands it to the toolkit.
    void refreshColorScheme();

    // --- BackendViewportI.
    void createWindow(Viewport* viewport, Viewport* parent) override;
    void destroyWindow(Viewport* viewport) override;
    void showWindow(Viewport* viewport, bool shown) override;
    jx::Vec2T<int32_t> getWindowPosition(Viewport* viewport) override;
    jx::Vec2T<int32_t> setWindowPosition(Viewport* viewport, jx::Vec2T<int32_t> position) override;
    jx::Vec2T<int32_t> getWindowSize(Viewport* viewport) override;
    jx::Vec2T<int32_t> setWindowSize(Viewport* viewport, jx::Vec2T<int32_t> size) override;
    void setWindowRect(Viewport* viewport, jx::Vec2T<int32_t> position, jx::Vec2T<int32_t> size) override;
    void focusWindow(Viewport* viewport) override;
    bool isWindowActive(Viewport* viewport) override;
    void setWindowTitle(Viewport* viewport, const char* title) override;
    void setWindowOpacity(Viewport* viewport, float opacity) override;
    const void* getMonitor(Viewport* viewport) override;
    int32_t getShowState(Viewport* viewport) override;
    void setShowState(Viewport* viewport, int32_t state) override;
    // The viewport of the context in the lowest window slot whose visible window contains the desktop
    // point and takes input; null when none.
    Viewport* findViewportAt(UIContext* context, int32_t x, int32_t y) override;
    // The window thread runs the move or resize drag until the button is released.
    void beginMove(Viewport* viewport, jx::Vec2T<int32_t> grabPoint) override;
    void endMove() override {}
    void beginResize(Viewport* viewport, jx::Vec2T<int32_t> distance, jx::Vec2T<int32_t> minSize) override;
    void endResize() override {}
    void updateWindowSettings(Viewport* viewport, const WindowSettingsRecord& settings) override;
    void setSizingCallback(Viewport* viewport, void* context, SizingCallback callback) override;

    // --- BackendI.
    void wake() override;
    bool requestFileDialog(Viewport* viewport, const FileDialogRequest& request) override;
    bool requestMessageBox(Viewport* viewport, const MessageBoxRequest& request) override;
    bool dragFilesOut(const std::vector<jx::ImmutableString>& paths) override;
    double currentTime() override;
    void writeText(const char* text) override;
    void* cursorFromFile(const char* path) override;
    void* iconFromResource(const void* bytes, uint64_t size) override;
    BackendViewportI* getViewportInterface() override { return this; }
    // Native windows for the viewports (bit 0x2 beside the base's 0x1).
    uint32_t requiredRendererFeatures() override { return 2; }

    // The slot s of a viewport whose record points back at it; kNoSlot otherwise.
    uint16_t slotOf(const Viewport* viewport) const;
    const WindowRecord& record(uint16_t slot) const { return windows_[slot]; }

    // Fields the loop keeps.
    uint16_t currentWindow = detached::kNoSlot;
    int32_t wait = 0; // ms the next event wait may block; kNoWait without limit
    uint8_t quitting = 0;
    uint8_t geometryChanged = 0;
    uint8_t lastVsync = 1;
    uint8_t monitorsChanged = 0;
    uint8_t colorSchemeChanged = 0;
    float lastWheelX = 0.0f;
    float lastWheelY = 0.0f;
    int32_t lastPointerX = 0;
    int32_t lastPointerY = 0;

private:
    Viewport* viewportOf(uint16_t slot) const;
    void resetRecord(uint16_t slot);
    void applyWindowState(Viewport* viewport, uint16_t slot, const detached::WindowState& state);
    void sendCursorAndLock();
    void makeFirstContextCurrent();
    void installPlatformCallbacks();

    detached::PlatformServices* services_;
    RendererFactory rendererFactory_;
    Clock clock_;
    double startTime_ = 0.0;
    WindowRecord windows_[detached::kWindowSlots];
    ToolkitContext* toolkit_ = nullptr;
    std::unique_ptr<RendererI> renderer_;
    RendererViewportI* rendererViewports_ = nullptr;
    CursorRequest lastCursor_{};
    Viewport* lastCursorViewport_ = nullptr;
    Viewport* lockedViewport_ = nullptr;
    // A UTF-16 high surrogate from a character event, waiting for its low half.
    uint32_t pendingHighSurrogate_ = 0;
};

} // namespace qz
