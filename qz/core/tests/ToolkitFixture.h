// A started toolkit on the headless backend with one started UI context, torn down after each test.
#pragma once

#include "qz/core/BaseApplication.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {

class ToolkitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit = toolkitContext();
        toolkit->platform.capabilities = capabilities;
        toolkit->start(&backend, startRenderer, {});
        ui = toolkit->createUIContext(0);
        ASSERT_NE(ui, nullptr);
        ui->start();
    }
    void TearDown() override {
        if (ui) {
            ui->stop();
            toolkit->destroyUIContext(ui);
        }
        toolkit->shutdown();
    }

    // Ticks until a frame leaves nothing to do (at most `limit` frames); answers the last wait.
    int32_t settle(int limit = 8) {
        int32_t wait = 0;
        for (int i = 0; i < limit && wait == 0; ++i)
            wait = toolkit->frameTick();
        return wait;
    }
    QZWidget* mainRoot() { return ui->viewports.getMainViewportRoot(); }

    RendererI* startRenderer = nullptr; // the toolkit's renderer; none unless a fixture sets one before SetUp
    uint32_t capabilities = PlatformCaps::FileDialog | PlatformCaps::MessageBox | PlatformCaps::FileDrag;
    HeadlessBackend backend;
    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
};

// An application whose hooks append to a shared trace.
class TraceApplication : public BaseApplication {
public:
    explicit TraceApplication(std::vector<std::string>* trace) : trace(trace) {}
    void createUI() override { trace->push_back("createUI"); }
    void destroyUI() override { trace->push_back("destroyUI"); }
    void onClose(bool& veto) override { veto = vetoClose; }
    void onFrame() override { trace->push_back("app"); }
    std::vector<std::string>* trace;
    bool vetoClose = false;
};

class TraceFactory : public ApplicationFactory {
public:
    BaseApplication* create(uint64_t) override {
        ++created;
        auto* app = new TraceApplication(&trace);
        last = app;
        return app;
    }
    std::vector<std::string> trace;
    int created = 0;
    TraceApplication* last = nullptr;
};

} // namespace qz::testing
