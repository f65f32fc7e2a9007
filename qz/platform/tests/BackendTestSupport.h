// A started BackendDetached on the fake window thread with a counting renderer: the main window in slot 0
// (400 × 300 at 96 dpi).
#pragma once

#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/platform/BackendDetached.h"
#include "qz/platform/testing/FakeWindowThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::testing {

// The create event of a window of `width` x `height` in `slot`; `window` stands for its native window.
inline detached::WindowCreateEvent* windowCreateEvent(uint16_t slot, uint32_t generation, void* window,
                                                      int32_t width, int32_t height) {
    auto* create = new detached::WindowCreateEvent(slot, generation);
    create->state.slot = slot;
    create->state.nativeWindow = window;
    create->state.width = create->state.framebufferWidth = width;
    create->state.height = create->state.framebufferHeight = height;
    return create;
}

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<BackendDetached>(
            &fake, &fake,
            [this] {
                auto made = std::make_unique<CountingRenderer>();
                made->capabilityBits = rendererCapabilities();
                renderer = made.get();
                return std::unique_ptr<RendererI>(std::move(made));
            },
            clock());
        detached::WindowStartInfo info;
        info.width = info.framebufferWidth = 400;
        info.height = info.framebufferHeight = 300;
        info.nativeWindow = &nativeToken;
        info.generation = fake.takeFirstSlot();
        backend->start(0, nullptr, info);
        toolkit = toolkitContext();
        ui = toolkit->uiContextAtPosition(0);
        main = ui->viewports.getMainViewport();
    }
    void TearDown() override { backend->shutdown(); }
    // The backend's clock; null: the steady clock.
    virtual BackendDetached::Clock clock() { return nullptr; }
    // The capability bits the counting renderer reports.
    virtual uint32_t rendererCapabilities() { return 0; }

    // One step that does not block: an update event stands in for the time that passes.
    bool stepNow() {
        fake.push(new detached::Event(detached::EventKind::Update, 0, fake.generation(0)));
        return backend->step();
    }
    // Steps until nothing is left to do.
    void settle() {
        for (int i = 0; i < 10; ++i)
            stepNow();
    }
    // Dispatches what is queued (without a frame) and answers the router records it made.
    std::vector<InputRecord> dispatched() {
        toolkit->inputQueue.clear();
        for (int i = 0; i < 8; ++i) {
            backend->wait = 0;
            backend->processEvents();
        }
        return toolkit->inputQueue;
    }
    // Takes a second window slot from the fake window thread and queues its create event (200 × 100).
    detached::SlotTicket pushSecondWindow() {
        const detached::SlotTicket second = fake.requestCreateWindow({});
        fake.push(windowCreateEvent(second.slot, second.generation, &nativeToken, 200, 100));
        return second;
    }

    int nativeToken = 0;
    FakeWindowThread fake;
    CountingRenderer* renderer = nullptr;
    std::unique_ptr<BackendDetached> backend;
    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
    Viewport* main = nullptr;
};

// The same on a clock the test sets (seconds), settled before the test.
class ClockedBackendFixture : public BackendFixture {
protected:
    BackendDetached::Clock clock() override {
        return [this] { return seconds; };
    }
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
    }

    double seconds = 1.0;
};

} // namespace qz::testing
