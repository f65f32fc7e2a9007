// A started toolkit with one started UI context on the headless backend, for the widget benchmarks.
#pragma once

#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/render/Context.h"
#include "qz/platform/testing/HeadlessBackend.h"

namespace qzbench {

// Graphics settings with room for a full retained-list table besides the viewport's list.
inline const pmw::ContextConfig* roomyListTable() {
    static const pmw::ContextConfig config = [] {
        pmw::ContextConfig c = pmw::ContextConfig::toolkitDefaults();
        c.listEntries = 1024;
        return c;
    }();
    return &config;
}

struct Toolkit {
    explicit Toolkit(const pmw::ContextConfig* graphics = nullptr) {
        toolkit = qz::toolkitContext();
        qz::ToolkitStartOptions options;
        options.graphicsConfig = graphics;
        toolkit->start(&backend, nullptr, options);
        ui = toolkit->createUIContext(0);
        qz::makeUIContextCurrent(ui);
        ui->start();
    }
    ~Toolkit() {
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->shutdown();
    }
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = nullptr;
    qz::UIContext* ui = nullptr;
};

} // namespace qzbench
