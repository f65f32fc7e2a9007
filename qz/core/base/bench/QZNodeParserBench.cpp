// Reading ".qzr" text: QZNode::readData of a generated 1 MiB window-layout text against splitting the same
// bytes into lines with std::getline, the floor any line reader stands on. Target: at most 3 times it.
#include "qz/core/base/QZNode.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

// Windows with nested docking panes, in the shapes saved layouts use: rectangles, titles, flags, weights,
// quoted names and same-line pairs.
const std::string& layoutText() {
    static const std::string text = [] {
        std::string out;
        for (int window = 0; out.size() < (1u << 20); ++window) {
            const std::string n = std::to_string(window);
            out += "window" + n + "\n";
            out += "\trect " + std::to_string(window % 1900) + " 40 800 600\n";
            out += "\ttitle Layout window " + n + "\n";
            out += "\tvisible: 1\n";
            out += "\tdock\n";
            for (int pane = 0; pane < 4; ++pane) {
                out += "\t\tpane" + std::to_string(pane) + "\n";
                out += "\t\t\tname: \"Pane " + std::to_string(pane) + " of " + n + "\"\n";
                out += "\t\t\tweights 0.25 0.5 0.25\n";
                out += "\t\t\tsize: 320, min: 120, max: 1200\n";
            }
        }
        return out;
    }();
    return text;
}

// Two trees take turns, as an application holds other data while it reads: freeing one tree then leaves
// its memory to the allocator instead of handing the heap's top back to the system each time.
void BM_QzrReadData(benchmark::State& state) {
    const std::string& text = layoutText();
    qz::QZNode roots[2];
    size_t turn = 0;
    for (auto _ : state) {
        qz::QZNode& root = roots[turn++ & 1];
        state.PauseTiming();
        root.removeAllChildren();
        state.ResumeTiming();
        benchmark::DoNotOptimize(root.readData(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_QzrReadData)->Unit(benchmark::kMillisecond);

void BM_GetlineSplit(benchmark::State& state) {
    const std::string& text = layoutText();
    for (auto _ : state) {
        std::istringstream in(text);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line)) {
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GetlineSplit)->Unit(benchmark::kMillisecond);

} // namespace
