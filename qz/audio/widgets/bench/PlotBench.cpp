// The waveform plot's hot paths: reducing a million samples to 1000 columns against a per-column
// std::minmax_element loop (the peer, checked to give the same columns), and the steady-state heap
// allocations of a 4000-column gradient band paint and of a grid repaint.
#include "qz/audio/analysis/PlotReduce.h"
#include "qz/audio/widgets/PlotBands.h"
#include "qz/audio/widgets/PlotLayerLogFreqGrid.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace qz;

constexpr uint32_t kPlotBenchSamples = 1000000;
constexpr uint32_t kPlotBenchColumns = 1000;

const std::vector<float>& plotBenchSamples() {
    // Built on the first call and then shared, so both benchmarks read the same values and the
    // generation stays out of their timed loops.
    static const std::vector<float> samples = [] {
        std::vector<float> v(kPlotBenchSamples);
        std::mt19937 rng(86);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (float& x : v)
            x = d(rng);
        return v;
    }();
    return samples;
}

// The peer: each column's samples handed to std::minmax_element.
void minmaxElementColumns(const std::vector<float>& x, std::vector<ColumnRange>& out) {
    // The division must come out even, or the samples left over would belong to no column: 1000000
    // / 1000 gives 1000 per column, so column 1 covers samples 1000 to 1999. It must also be at
    // least 1, since the iterators are dereferenced.
    const size_t per = x.size() / out.size();
    for (size_t i = 0; i < out.size(); ++i) {
        const auto [lo, hi] = std::minmax_element(x.begin() + i * per, x.begin() + (i + 1) * per);
        out[i] = {*lo, *hi};
    }
}

void BM_ReduceMillionSamplesTo1000Columns(benchmark::State& state) {
    const std::vector<float>& x = plotBenchSamples();
    std::vector<ColumnRange> columns(kPlotBenchColumns), peer(kPlotBenchColumns);
    reduceColumnsLinear(x.data(), kPlotBenchSamples, 0.0, kPlotBenchSamples, columns.data(),
                        kPlotBenchColumns, 0, nullptr);
    minmaxElementColumns(x, peer);
    // Checked once before timing, because a speed comparison means something only when both
    // produce equal columns. After SkipWithError the timed loop does not run.
    if (columns != peer) state.SkipWithError("the reducer's columns differ from std::minmax_element's");
    for (auto _ : state) {
        reduceColumnsLinear(x.data(), kPlotBenchSamples, 0.0, kPlotBenchSamples, columns.data(),
                            kPlotBenchColumns, 0, nullptr);
        benchmark::DoNotOptimize(columns.data());
    }
    // Items are input samples here and in the peer, so the two reported rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlotBenchSamples);
}
BENCHMARK(BM_ReduceMillionSamplesTo1000Columns);

void BM_MinmaxElementPerColumnPeer(benchmark::State& state) {
    const std::vector<float>& x = plotBenchSamples();
    // Allocated once outside the loop, so the peer too is timed on the reduction alone.
    std::vector<ColumnRange> columns(kPlotBenchColumns);
    for (auto _ : state) {
        minmaxElementColumns(x, columns);
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlotBenchSamples);
}
BENCHMARK(BM_MinmaxElementPerColumnPeer);

// A 4000-column band with a per-column gradient and both outlines, repainted into a cleared list.
void BM_BandPaint4000Columns(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    pmw::Context* graphics = kit.ui->retainedLists.context();
    const uint16_t handle = graphics->createList(0);
    DrawList list(handle);
    std::vector<ColumnRange> columns(4000);
    for (size_t i = 0; i < columns.size(); ++i) {
        // The centre swings between -1 and 1, so with 0.2 on either side the band stays within
        // -1.2 to 1.2 and fits the painted range of -1.5 to 1.5. The first column is {-0.2, 0.2}.
        const float v = std::sin(float(i) * 0.01f);
        columns[i] = {v - 0.2f, v + 0.2f};
    }
    WaveformStyle style;
    style.topFillColor = 0xFF00FF00;
    style.upperLineColor = style.lowerLineColor = 0xFFFFFFFF;
    style.useGradient = true;
    style.gradientBlend = 0.5f;
    style.gradientStops.insertStop(0.2f, 0xFF0000FF);
    style.gradientStops.insertStop(0.8f, 0xFFFF0000);
    const auto paint = [&] {
        // Without the clear each paint would append to the last one, and the growing list would
        // show up as allocations.
        list.clear();
        plotMinMaxBand(list, {0, 0, 4000, 300}, {-1.5f, 1.5f}, columns.data(), 4000, style);
    };
    // The first paint may grow buffers, so it runs before the counter starts.
    paint();
    uint64_t allocations = 0;
    {
        // Counting has its own ten paints ahead of the timed loop, so the counter's cost does not
        // enter the timing.
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            paint();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        paint();
    state.counters["allocs/frame"] = double(allocations) / 10.0;
    // The list is emptied while its handle still exists, and only then is the handle destroyed.
    list.clear();
    graphics->destroyList(handle);
}
BENCHMARK(BM_BandPaint4000Columns);

// The analyzer's grid over an unchanged view: ticks and colours come from the caches.
void BM_GridRepaint(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    pmw::Context* graphics = kit.ui->retainedLists.context();
    const uint16_t handle = graphics->createList(0);
    DrawList list(handle);
    QZWaveformPlotRoot root;
    root.setRect({0, 0, 1000, 600});
    // A flat spectrum at -90, inside the Y range of -120 to 6 set below. The vector is passed on
    // as a bare pointer, so it must not be resized while the root may still read it.
    std::vector<float> bins(4097, -90.0f);
    root.setLogFrequency(true);
    root.setSpectrumData({bins.data(), nullptr, 1, 4097}, true, {0, 22050}, {20, 22050});
    root.setYRange({-120.0f, 6.0f});
    auto* grid = new PlotLayerLogFreqGrid;
    root.addLayer(grid);
    const auto paint = [&] {
        list.clear();
        // The layer is called directly instead of painting the root, so the figures hold the
        // grid's background alone.
        grid->paintBackground(list, {0, 0, 1000, 600});
    };
    // This paint fills the caches; the ten counted ones then repeat it with the same view and
    // rectangle.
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
BENCHMARK(BM_GridRepaint);

} // namespace
