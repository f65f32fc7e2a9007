// Recording the paint of a 1000 px gradient editor (checkerboard, 128 bands, centre line, ticks and
// handles of four stops) once warm, with the heap allocations per frame counted (expected 0).
#include "qz/widgets/QZGradientEditor.h"
#include "qz/widgets/bench/WidgetPaintBench.h"

namespace {

using namespace qz;

constexpr int32_t kEditorWidth = 1000;
constexpr int32_t kEditorHeight = 48;

void BM_GradientEditorPaintRecord(benchmark::State& state) {
    qzbench::Toolkit kit;
    auto* editor = new QZGradientEditor;
    editor->insertStopAt(0.8f);
    editor->setStopColor(3, 0x60FF00FFu);
    qzbench::addLaidOut(kit, editor, {0, 0, kEditorWidth, 100}, {0, 0, kEditorWidth, kEditorHeight});
    qzbench::PaintRecording recording(kit);
    // The first frame sets up the list's buffers.
    qzbench::timeFramesCountingAllocations(state, 1, [&] {
        recording.record(editor, {0, 0, kEditorWidth, kEditorHeight});
    });
    delete editor;
}
BENCHMARK(BM_GradientEditorPaintRecord);

} // namespace
