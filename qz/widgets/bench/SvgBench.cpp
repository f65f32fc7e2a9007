// An SVG widget of 2000 paths painted with its recording kept (the replay of a frame whose document did
// not change) against the same paint recording the document again (the peer), with heap allocations of
// the replay once warm.
#include "qz/base/FileSystem.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZSVGWidget.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace qz;

// Writes a grid of small filled curves to an SVG file in the temporary directory and times a
// widget painting it into a draw list. Each benchmark builds its own SvgBenchScene and paints at
// least once before its timed loop, so file writing and the first recording stay out of the
// figures. The two loops differ in whether the content is marked dirty before each paint.
std::string writeManyPaths() {
    const std::string path =
        (std::filesystem::temp_directory_path() / "qz_svg_bench_2000_paths.svg").generic_string();
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"800\">";
    for (int i = 0; i < 2000; ++i) {
        // Fifty columns by forty rows: i = 123 lands at x = 23 * 16 = 368, y = 2 * 20 = 40. The
        // last cell starts at 784, 780 and its curve stays within 798, inside the 800 square.
        const int x = (i % 50) * 16, y = (i / 50) * 20;
        char line[200];
        // The unsigned product wraps and its low 24 bits give a repeatable fill, #3779b1 for i =
        // 1. A line stays under 100 characters, so the buffer never truncates it.
        std::snprintf(line, sizeof line,
                      "<path d=\"M%d %d C%d %d %d %d %d %d Z\" fill=\"#%06x\" stroke=\"#202020\" "
                      "stroke-width=\"1.5\"/>",
                      x, y, x + 12, y, x + 14, y + 18, x + 2, y + 16, (i * 2654435761u) & 0xFFFFFF);
        out << line;
    }
    out << "</svg>";
    return path;
}

struct SvgBenchScene {
    SvgBenchScene() {
        fileSystem().createDefaultMounts();
        root = kit.ui->viewports.getMainViewportRoot();
        root->rect = {0, 0, 800, 800};
        widget = new QZSVGWidget;
        root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        widget->setRect({0, 0, 800, 800});
        // The stream in writeManyPaths closes as that function returns, so the file is complete
        // before the widget gets its path.
        widget->setFilePath(writeManyPaths());
        graphics = kit.ui->retainedLists.context();
        list.listHandle = graphics->createList(0);
    }
    ~SvgBenchScene() {
        // The list is emptied before its handle is destroyed. The kit is the first member and so
        // is destroyed last, which keeps the context and root usable throughout this body.
        list.clear();
        graphics->destroyList(list.listHandle);
        root->deleteAllChildren();
    }
    void paint() {
        list.clear();
        widget->onPaint(&list, {}, {0, 0, 800, 800});
    }
    qzbench::Toolkit kit;
    QZWidget* root = nullptr;
    QZSVGWidget* widget = nullptr;
    pmw::Context* graphics = nullptr;
    DrawList list;
};

void BM_SvgReplayUnchanged(benchmark::State& state) {
    SvgBenchScene scene;
    for (int i = 0; i < 4; ++i)
        scene.paint(); // recorded once, then warm
    // Read after the warm paints, so the "records" counter shows only recordings made inside the
    // timed loop.
    const uint64_t records = QZSVGWidget::recordCount();
    uint64_t allocations = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        scene.paint();
        allocations += counter.allocations();
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["records"] = double(QZSVGWidget::recordCount() - records);
}
BENCHMARK(BM_SvgReplayUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SvgRecordAgain(benchmark::State& state) {
    SvgBenchScene scene;
    scene.paint();
    for (auto _ : state) {
        scene.widget->contentDirty = 1; // what new parameters do
        scene.paint();
    }
}
BENCHMARK(BM_SvgRecordAgain)->Unit(benchmark::kMicrosecond);

} // namespace
