// Recording the paint of a 1000 px gradient editor (checkerboard, 128 bands, centre line, ticks and
// handles of four stops) once warm, with the heap allocations per frame counted (expected 0).
#include "qz/core/bench/BenchToolkit.h"
#include "qz/core/PaintProps.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZGradientEditor.h"

#include "tools/testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qz;

constexpr int32_t kEditorWidth = 1000;
constexpr int32_t kEditorHeight = 48;

void BM_GradientEditorPaintRecord(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, kEditorWidth, 100};
    auto* editor = new QZGradientEditor;
    root->insertChildRelative(editor, ChildRelation::Before, nullptr, 0);
    editor->setRect({0, 0, kEditorWidth, kEditorHeight});
    editor->insertStopAt(0.8f);
    editor->setStopColor(3, 0x60FF00FFu);
    for (int i = 0; i < 16 && kit.toolkit->frameTick() == 0; ++i) {
    }
    pmw::Context* graphics = kit.ui->retainedLists.context();
    const uint16_t handle = graphics->createList(0);
    DrawList list;
    list.listHandle = handle;
    PaintProps props;
    auto frame = [&] {
        list.clear();
        editor->paint(&list, props, {0, 0, kEditorWidth, kEditorHeight}, nullptr);
    };
    frame(); // the first frame sets up the list's buffers
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        frame();
        allocations += counter.allocations();
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    list.clear();
    graphics->destroyList(handle);
    delete editor;
}
BENCHMARK(BM_GradientEditorPaintRecord);

} // namespace
