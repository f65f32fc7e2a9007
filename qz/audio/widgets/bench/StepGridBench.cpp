// The step grid at its limit: painting a full 1024-cell pattern and one move step of a drag on it, with their
// heap allocations once warm; and the clipboard reader on a 1024-cell text against strtol-based splitting
// of the same text (the peer).
#include "qz/audio/analysis/StepGridModel.h"
#include "qz/audio/widgets/QZStepGrid.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qz;

// 64 steps by 16 rows, every position filled; every third cell selected, ratchets and wide cells mixed in.
void fillFullPattern(StepGridModel& model) {
    model.stepCount = 64;
    model.rowCount = 16;
    for (int32_t i = 0; i < 1024; ++i)
        model.setCell(i % 64, i / 64, 1 + i % 127, i % 3 == 0);
    for (size_t i = 0; i < model.cells.size(); ++i) {
        model.cells[i].ratchet = uint8_t(1 + i % 4);
        model.cells[i].flags = uint8_t(i % 7 == 0 ? StepCell::kWide : 0);
    }
    model.undoStack.clear();
}

void BM_StepGridPaintFullPattern(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    pmw::Context* graphics = kit.ui->retainedLists.context();
    const uint16_t handle = graphics->createList(0);
    DrawList list(handle);
    StepGridModel model;
    fillFullPattern(model);
    QZStepGrid grid;
    grid.setRect({0, 0, 64 * 24, 16 * 16});
    grid.setModel(&model);
    grid.playheadStep = 5;
    const auto paint = [&] {
        list.clear();
        grid.onPaint(&list, {}, {0, 0, 64 * 24, 16 * 16});
    };
    paint();
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            paint();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        paint();
    state.counters["allocs/frame"] = double(allocations) / 10.0;
    list.clear();
    graphics->destroyList(handle);
}
BENCHMARK(BM_StepGridPaintFullPattern);

// One pointer move of a selection drag over the full pattern: the pattern is rebuilt from the drag origin
// and the overlaps resolved.
void BM_StepGridDragStepFullPattern(benchmark::State& state) {
    StepGridModel model;
    fillFullPattern(model);
    model.beginDrag();
    int32_t offset = 0;
    const auto step = [&] {
        offset = (offset + 1) % 5;
        model.moveDrag(offset, offset % 3);
    };
    for (int i = 0; i < 10; ++i)
        step();
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            step();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        step();
    state.counters["allocs/step"] = double(allocations) / 10.0;
}
BENCHMARK(BM_StepGridDragStepFullPattern);

const std::string& fullClipboardText() {
    static const std::string text = [] {
        StepGridModel model;
        fillFullPattern(model);
        model.deselectAll();
        model.copyCells();
        return model.clipboardText();
    }();
    return text;
}

void BM_StepGridParseClipboard1024(benchmark::State& state) {
    const std::string& text = fullClipboardText();
    StepGridModel model;
    for (auto _ : state) {
        const bool ok = model.parseClipboardText(text.data(), text.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(model.clipboardCells.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StepGridParseClipboard1024);

// The peer: the magic compared, then every number taken with strtol and range-checked into the same cells.
bool strtolSplitCells(const std::string& text, std::vector<StepCell>& out) {
    const char* p = text.c_str();
    if (std::strncmp(p, "QZSTEPCELLS", 11) != 0) return false;
    p += 11;
    long header[4];
    for (long& v : header) {
        char* end = nullptr;
        errno = 0;
        v = std::strtol(p, &end, 10);
        if (end == p || errno != 0) return false;
        p = end;
    }
    if (header[0] != 1 || header[1] < 1 || header[1] > 1024 || header[2] < 0 || header[3] < 0) return false;
    std::vector<StepCell> cells(static_cast<size_t>(header[1]));
    static constexpr long kLo[6] = {0, 0, 1, 0, 0, -8}, kHi[6] = {255, 127, 127, 255, 8, 8};
    for (StepCell& c : cells) {
        long f[6];
        for (int i = 0; i < 6; ++i) {
            char* end = nullptr;
            f[i] = std::strtol(p, &end, 10);
            if (end == p || f[i] < kLo[i] || f[i] > kHi[i]) return false;
            p = end;
        }
        c = StepCell{
            int32_t(f[0]), int16_t(f[1]), uint8_t(f[2]), uint8_t(f[3]), uint8_t(f[4]), int8_t(f[5]), 0, 0,
            false};
    }
    out = std::move(cells);
    return true;
}

void BM_StrtolSplitClipboard1024Peer(benchmark::State& state) {
    const std::string& text = fullClipboardText();
    std::vector<StepCell> cells;
    for (auto _ : state) {
        const bool ok = strtolSplitCells(text, cells);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StrtolSplitClipboard1024Peer);

} // namespace
