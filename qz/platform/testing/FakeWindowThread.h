// qz::testing::FakeWindowThread: the window thread of tests and tools. It keeps a real slot pool (LIFO,
// a generation per slot), records every request it is given, plays the window side's events into the
// event queue, and offers scripted platform services. qz::testing::CountingRenderer counts what the
// backend asks of a renderer and draws nothing.
#pragma once

#include "qz/graphics/render/RendererI.h"
#include "qz/platform/WindowPort.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qz::testing {

// Any thread may push events (they are serialised, so the queue keeps one producer at a time) and wake;
// the rest belongs to the application thread.
class FakeWindowThread : public detached::WindowPort, public detached::PlatformServices {
public:
    FakeWindowThread();

    // Pushes an event (ownership passes to the queue).
    void push(detached::Event* event);
    // An event for the slot's current window.
    template <class E>
    E* make(uint16_t slot) {
        return new E(slot, generation(slot));
    }
    uint32_t generation(uint16_t slot) const {
        return slot < detached::kWindowSlots ? generations_[slot] : 0;
    }
    // Marks slot 0 taken for the first window and answers its generation (for WindowStartInfo).
    uint32_t takeFirstSlot();
    void pushQuit();

    // What was asked, one line per request ("create 3", "destroy 3", "cursor 0 2", ...).
    std::vector<std::string> requests() const;
    std::vector<detached::WindowRelease> releases() const;
    int wakeRequests() const { return wakes_.load(); }

    // --- WindowPort.
    detached::SlotTicket requestCreateWindow(const detached::CreateWindowRequest& request) override;
    void requestDestroyWindow(uint16_t slot) override;
    void requestShowCommand(uint16_t slot, int32_t command) override;
    void requestModal(uint16_t slot, bool on) override;
    void requestWindowPosition(uint16_t slot, int32_t x, int32_t y) override;
    void requestWindowSize(uint16_t slot, int32_t width, int32_t height, int32_t dpi) override;
    void requestWindowTitle(uint16_t slot, const char* title) override;
    void requestFocus(uint16_t slot) override;
    void requestCursorShape(uint16_t slot, int32_t shape, bool visible) override;
    void requestCursorHandle(uint16_t slot, void* cursor, bool visible) override;
    void requestMouseLock(uint16_t slot, bool on) override;
    void requestMouseWarp(uint16_t slot, int32_t x, int32_t y) override;
    void requestWindowSettings(uint16_t slot, const detached::WindowSettingsRequest& settings) override;
    void requestSizingCallback(uint16_t slot, void* context, SizingCallback callback) override;
    void requestOpacity(uint16_t slot, float opacity) override;
    void requestFullscreenToggle(uint16_t slot) override;
    void requestMoveDrag(uint16_t slot, int32_t x, int32_t y) override;
    void requestResizeDrag(uint16_t slot, int32_t x, int32_t y) override;
    bool requestFileDialog(uint16_t slot, const FileDialogRequest& request) override;
    bool requestMessageBox(uint16_t slot, const MessageBoxRequest& request) override;
    bool requestStartFileDrag(const std::vector<jx::ImmutableString>& paths) override;
    void requestWake() override;
    void pushRelease(uint16_t slot, void* owner) override;
    detached::EventQueue& events() override { return queue_; }

    // --- PlatformServices.
    std::vector<detached::MonitorInfo> enumerateMonitors() override { return monitors; }
    jx::ImmutableString clipboardText() override { return clipboard; }
    void setClipboardText(const jx::ImmutableString& text) override { clipboard = text; }
    bool clipboardHasImage() override { return false; }
    std::vector<uint8_t> clipboardImage() override { return {}; }
    int32_t keyCharacter(int32_t) override { return 0; }
    void setImeCaret(bool enabled, const jx::RectT<int32_t>& caret) override {
        imeEnabled = enabled;
        imeCaret = caret;
    }
    void* loadCursorFromFile(const char*) override { return nullptr; }
    // Answers `icon` for any bytes; records the size asked.
    void* iconFromResource(const void*, uint64_t size) override {
        record("icon " + std::to_string(size));
        return icon;
    }
    void* monitorOfSlot(uint16_t slot) override {
        return slot < detached::kWindowSlots ? slotMonitors[slot] : nullptr;
    }
    uint32_t capabilities() override { return features; }
    uint8_t colorScheme() override { return preferredScheme; }

    // The last request's parameters.
    detached::CreateWindowRequest lastCreate;
    void* lastSizingContext = nullptr;
    SizingCallback lastSizingCallback = nullptr;
    // Scripted answers and what the services were told.
    std::vector<detached::MonitorInfo> monitors;
    void* slotMonitors[detached::kWindowSlots] = {}; // the monitor handle each slot's window is on
    void* icon = nullptr;
    jx::ImmutableString clipboard;
    uint32_t features = detached::kAllWindowFeatures;
    uint8_t preferredScheme = 0; // what colorScheme answers
    bool hasMainWindow = true;
    bool imeEnabled = false;
    jx::RectT<int32_t> imeCaret{};

private:
    void record(std::string line);

    detached::EventQueue queue_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;             // guarded by mutex_
    std::vector<detached::WindowRelease> releases_; // guarded by mutex_
    std::vector<uint16_t> freeSlots_;               // back = next taken
    uint32_t generations_[detached::kWindowSlots] = {};
    std::atomic<int> wakes_{0};
};

// Counts presents (and keeps which viewport each was of), renders, resizes and frame ends; everything else
// succeeds doing nothing.
class CountingRenderer final : public RendererWithoutGpuExtras, public RendererViewportI {
public:
    int presents = 0;
    int renders = 0;
    int resizes = 0;
    int endFrames = 0;
    int swapChainsCreated = 0;
    int swapChainsReleased = 0;
    // Every present in order.
    std::vector<const Viewport*> presented;
    // The capability bits it reports.
    uint32_t capabilityBits = 0;
    // The name it reports (none by default).
    const char* reportedName = nullptr;

    void renderViewport(Viewport*) override {}
    void endFrame() override { ++endFrames; }
    uint32_t capabilities() override { return capabilityBits; }
    const char* name() const override { return reportedName; }
    bool readViewport(Viewport*, BitmapData*) override { return false; }
    void* createTexture(const pmw::ContextTexture*, const void*) override { return &textureToken_; }
    bool deleteTexture(void*) override { return true; }
    bool updateTexture(const pmw::ContextTexture*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       const void*) override {
        return true;
    }
    int32_t maxTextureSize() override { return 8192; }
    void renderBatches(pmw::Context*) override {}
    void releaseBuffers(pmw::Context*) override {}
    uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc*) override { return 0; }
    void releaseRetainedGeometry(uintptr_t) override {}

    void createSwapChain(Viewport*) override { ++swapChainsCreated; }
    void releaseSwapChain(Viewport*) override { ++swapChainsReleased; }
    void platformSetWindowSize(Viewport*, int32_t, int32_t) override { ++resizes; }
    void renderViewportTarget(Viewport*) override { ++renders; }
    void present(Viewport* viewport, uint8_t) override {
        ++presents;
        presented.push_back(viewport);
    }

private:
    int textureToken_ = 0;
};

} // namespace qz::testing
