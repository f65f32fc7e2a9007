// Draining the input router: ten thousand pointer moves of one viewport queue as one record and cost one
// dispatch.
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <benchmark/benchmark.h>

namespace qz {
namespace {

void BM_TenThousandMovesDrain(benchmark::State& state) {
    testing::HeadlessBackend backend;
    ToolkitContext* toolkit = toolkitContext();
    toolkit->start(&backend, nullptr, {});
    UIContext* ui = toolkit->createUIContext(0);
    ui->start();
    Viewport* main = ui->viewports.getMainViewport();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            toolkit->addMouseMove(main, {i % 400, i % 300}, 0);
        toolkit->drainInput();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    ui->stop();
    toolkit->destroyUIContext(ui);
    toolkit->shutdown();
}

BENCHMARK(BM_TenThousandMovesDrain)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qz
