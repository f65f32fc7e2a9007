// The phosphor trace's per-frame CPU work for a 2000-pixel YT trace of two channels (column centres into
// trace values, the uniform record, the 16-bit sample codes of both traces) against the CPU waveform's
// reduction of the same frame (the oscilloscope's 50 ms window of a two-channel ring into 2000 columns), the
// peer, in the same run. The target: at most half the peer's time.
#include "qz/audio/analysis/PlotReduce.h"
#include "qz/audio/widgets/PlotLayerPhosphor.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/core/bench/BenchToolkit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace qz;

constexpr uint32_t kTraceColumns = 2000;
constexpr uint32_t kRingFrames = 65536;
constexpr double kWindow = 2205.0; // 50 ms at 44.1 kHz

struct PhosphorFrame {
    PhosphorFrame() {
        for (uint32_t i = 0; i < kRingFrames; ++i) {
            left[i] = float(std::sin(double(i) * 0.0123));
            right[i] = float(0.5 * std::sin(double(i) * 0.031));
        }
        block.channel0 = left.data(), block.channel1 = right.data();
        block.channelCount = 2, block.frameCount = kRingFrames;
        root.setRect({0, 0, int32_t(kTraceColumns), 400});
        root.columns[0].resize(kTraceColumns);
        root.columns[1].resize(kTraceColumns);
        reduce();
        root.addLayer(&layer);
        layer.channelMode = PlotLayerPhosphor::kOverlaid;
    }
    ~PhosphorFrame() { root.removeLayer(&layer); }
    void reduce() {
        reduceRawToColumns(block, 30000.0, 30000.0 + kWindow, root.columns, true, 1, 0, nullptr);
    }

    std::vector<float> left = std::vector<float>(kRingFrames), right = std::vector<float>(kRingFrames);
    AudioBlock block;
    QZWaveformPlotRoot root;
    PlotLayerPhosphor layer;
};

void BM_PhosphorFrameCpuWork(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    PhosphorFrame frame;
    frame.layer.prepareFrame(kTraceColumns, 400, 1.0 / 60.0);
    if (frame.layer.primaryValues.size() != kTraceColumns ||
        frame.layer.secondaryValues.size() != kTraceColumns)
        state.SkipWithError("the layer did not take a value per column");
    for (auto _ : state) {
        frame.layer.prepareFrame(kTraceColumns, 400, 1.0 / 60.0);
        benchmark::DoNotOptimize(frame.layer.primaryValues.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraceColumns);
}

void BM_CpuWaveformReductionPeer(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    PhosphorFrame frame;
    for (auto _ : state) {
        frame.reduce();
        benchmark::DoNotOptimize(frame.root.columns[0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraceColumns);
}

// Both in the same run, five repetitions each.
BENCHMARK(BM_PhosphorFrameCpuWork)->Repetitions(5);
BENCHMARK(BM_CpuWaveformReductionPeer)->Repetitions(5);

} // namespace
