// A started toolkit with one started UI context on the headless backend, for the widget benchmarks.
#pragma once

#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/platform/testing/HeadlessBackend.h"

namespace qzbench {

struct Toolkit {
    Toolkit() {
        toolkit = qz::toolkitContext();
        toolkit->start(&backend, nullptr, {});
        ui = toolkit->createUIContext(0);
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
