// The synthesizer graphs: the wavetable view's column pass over a 10-million-frame sample into 600 columns
// against a per-column std::minmax_element loop (the peer, checked to give the same columns), alone and in
// alternating turns; and the heap allocations of each graph's steady repaint.
#include "qz/audio/widgets/QZEnvGraph.h"
#include "qz/audio/widgets/QZFilterResponse.h"
#include "qz/audio/widgets/QZLfoGraph.h"
#include "qz/audio/widgets/QZPlayableKeyboard.h"
#include "qz/audio/widgets/QZWavetableView.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace qz;

// A frame index times the column number reaches 6,000,000,000 at this size, which 32 bits cannot
// hold, so the frame count and the column arithmetic built on it are 64-bit.
constexpr int64_t kWaveBenchFrames = 10'000'000;
constexpr int32_t kWaveBenchColumns = 600;

// The sample is filled at the first call and shared by every later one, so callers fetch it before
// their timed loop or allocation counter. The fixed seed gives the same noise on each run with the
// same library.
const std::vector<float>& waveBenchSamples() {
    static const std::vector<float> samples = [] {
        std::vector<float> v(kWaveBenchFrames);
        std::mt19937 rng(88);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (float& x : v)
            x = d(rng);
        return v;
    }();
    return samples;
}

// The peer: the same column bounds, each column handed to std::minmax_element.
void minmaxElementWaveColumns(const std::vector<float>& x, float* mins, float* maxs) {
    // x needs at least one sample, because a column's start is clamped to count - 1.
    const auto count = int64_t(x.size());
    // With fewer samples than columns the span is raised to 600, which gives each sample a column
    // of its own; three samples fill columns 0 to 2 and the remaining columns repeat the last one.
    const int64_t span = std::max(count, int64_t(kWaveBenchColumns));
    for (int64_t i = 0; i < kWaveBenchColumns; ++i) {
        // The ranges are half-open and meet without a gap: for 10,000,000 frames column 0 is [0,
        // 16666) and column 1 is [16666, 33333). Forcing the end to at least a + 1 keeps a range
        // from being empty, where *lo and *hi would have nothing to read.
        const int64_t a = std::min(span * i / kWaveBenchColumns, count - 1);
        const int64_t b = std::min(std::max(span * (i + 1) / kWaveBenchColumns, a + 1), count);
        const auto [lo, hi] = std::minmax_element(x.begin() + a, x.begin() + b);
        mins[i] = *lo;
        maxs[i] = *hi;
    }
}

// The peer always covers the whole sample, so 0.0f and 1.0f have to make this pass do the same, or
// sameWaveColumns stops the benchmark.
void ourWaveColumns(const std::vector<float>& x, float* mins, float* maxs) {
    reduceSampleColumns(x.data(), int64_t(x.size()), 0.0f, 1.0f, kWaveBenchColumns, mins, maxs);
}

// Runs both passes once, untimed, and compares them with exact float equality, not a tolerance. On
// a mismatch the state is already marked as failed, so the caller must return before its timing
// loop.
bool sameWaveColumns(benchmark::State& state) {
    const std::vector<float>& x = waveBenchSamples();
    std::vector<float> a(kWaveBenchColumns), b(kWaveBenchColumns), c(kWaveBenchColumns), d(kWaveBenchColumns);
    ourWaveColumns(x, a.data(), b.data());
    minmaxElementWaveColumns(x, c.data(), d.data());
    if (a == c && b == d) return true;
    state.SkipWithError("the column pass differs from std::minmax_element's");
    return false;
}

void BM_WavetableColumns10MInto600(benchmark::State& state) {
    if (!sameWaveColumns(state)) return;
    const std::vector<float>& x = waveBenchSamples();
    std::vector<float> mins(kWaveBenchColumns), maxs(kWaveBenchColumns);
    for (auto _ : state) {
        ourWaveColumns(x, mins.data(), maxs.data());
        // Handing the results to the benchmark library keeps the compiler from dropping the pass
        // as unused work.
        benchmark::DoNotOptimize(mins.data());
        benchmark::DoNotOptimize(maxs.data());
    }
    // One iteration counts as 10,000,000 items, so the reported rate is in sample frames and
    // compares directly with the peer's.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWaveBenchFrames);
}
BENCHMARK(BM_WavetableColumns10MInto600)->Unit(benchmark::kMillisecond);

void BM_WavetableColumnsMinmaxElementPeer(benchmark::State& state) {
    // Fetching the sample here keeps its generation out of the timed loop when this benchmark runs
    // first or alone.
    const std::vector<float>& x = waveBenchSamples();
    std::vector<float> mins(kWaveBenchColumns), maxs(kWaveBenchColumns);
    for (auto _ : state) {
        minmaxElementWaveColumns(x, mins.data(), maxs.data());
        benchmark::DoNotOptimize(mins.data());
        benchmark::DoNotOptimize(maxs.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWaveBenchFrames);
}
BENCHMARK(BM_WavetableColumnsMinmaxElementPeer)->Unit(benchmark::kMillisecond);

// Both passes in alternating turns, so machine load falls on both alike; "ratio" is the peer's time over
// ours.
void BM_WavetableColumnsOverMinmaxInTurns(benchmark::State& state) {
    if (!sameWaveColumns(state)) return;
    const std::vector<float>& x = waveBenchSamples();
    std::vector<float> mins(kWaveBenchColumns), maxs(kWaveBenchColumns);
    double ours = 0.0, peer = 0.0;
    // The library's own time for an iteration covers both passes; the three clock readings split
    // it. t1 ends our share and starts the peer's, so nothing between them goes uncounted.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ourWaveColumns(x, mins.data(), maxs.data());
        benchmark::DoNotOptimize(mins.data());
        const auto t1 = std::chrono::steady_clock::now();
        minmaxElementWaveColumns(x, mins.data(), maxs.data());
        benchmark::DoNotOptimize(mins.data());
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        peer += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    // At least 1, so the averages never divide by zero. The ratio is taken from the sums: 2 ms
    // against 6 ms gives 3, and above 1 our pass is the faster.
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = ours / n;
    state.counters["peer_ms"] = peer / n;
    state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
}
BENCHMARK(BM_WavetableColumnsOverMinmaxInTurns)->Unit(benchmark::kMillisecond);

// ---- Steady repaints.

void fillBenchGraph(QZWidget& w) {
    // A cast that does not match gives null, so one branch at most fills the widget, and a type
    // without a branch is painted in its default state.
    if (auto* f = typedCast<QZFilterResponse>(&w)) {
        for (int i = 0; i < QZFilterResponse::kPointCount; ++i) {
            f->magnitudeDb[i] = 12.0f * std::sin(i * 0.05f);
            f->spectrumDb[i] = -30.0f + 10.0f * std::cos(i * 0.1f);
            // Phase climbs 3 degrees a point and wraps after 120 points, staying from -180 up to
            // but not including 180.
            f->phaseDeg[i] = std::fmod(i * 3.0f, 360.0f) - 180.0f;
        }
        f->hasResponse = f->hasSpectrum = f->showCompare = true;
        f->viewMode = QZFilterResponse::MagnitudeOverSpectrum;
    } else if (auto* e = typedCast<QZEnvGraph>(&w)) {
        e->ghostCount = 3;
        e->markerCount = 4;
    } else if (auto* l = typedCast<QZLfoGraph>(&w)) {
        l->editable = true;
        for (int i = 0; i < 16; ++i)
            insertPoint(l->shape, i / 15.0f, 0.5f + 0.4f * std::sin(i * 0.7f));
        l->playPhase = 0.3f;
    } else if (auto* k = typedCast<QZPlayableKeyboard>(&w)) {
        k->pointerNotes[0] = {-1, 60};
        k->litNotes[64] = 1;
    } else if (auto* v = typedCast<QZWavetableView>(&w)) {
        v->sampleMode = true;
        // The widget gets a pointer into the static sample vector, which is not resized and
        // outlives it. The 1,000,000 frames given as the count lie within the 10,000,000 held.
        v->sampleData = waveBenchSamples().data();
        v->sampleCount = 1'000'000;
        v->selectionStart = 0.2f, v->selectionEnd = 0.4f, v->selectionFade = 0.5f;
        v->level = 0.5f;
    }
}

template <typename T>
void BM_SteadyRepaint(benchmark::State& state) {
    qzbench::Toolkit kit(qzbench::roomyListTable());
    pmw::Context* graphics = kit.ui->retainedLists.context();
    const uint16_t handle = graphics->createList(0);
    DrawList list(handle);
    auto widget = std::make_unique<T>();
    widget->setRect({0, 0, 640, 200});
    fillBenchGraph(*widget);
    const auto paint = [&] {
        list.clear();
        widget->onPaint(&list, {}, {0, 0, 640, 200});
    };
    // Two uncounted paints come first, so buffers that grow on first use are not charged to the
    // steady state.
    paint();
    paint();
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            paint();
        allocations = counter.allocations();
    }
    // There is no return here: after SkipWithError the timed loop runs zero iterations, and
    // control still reaches the cleanup below.
    if (allocations != 0) state.SkipWithError("a steady repaint allocates");
    for (auto _ : state)
        paint();
    state.counters["allocs/frame"] = double(allocations) / 10.0;
    // The list is emptied and the widget freed while the handle still exists; the handle goes last
    // because the DrawList was built on it.
    list.clear();
    widget.reset();
    graphics->destroyList(handle);
}
BENCHMARK(BM_SteadyRepaint<QZFilterResponse>);
BENCHMARK(BM_SteadyRepaint<QZEnvGraph>);
BENCHMARK(BM_SteadyRepaint<QZLfoGraph>);
BENCHMARK(BM_SteadyRepaint<QZPlayableKeyboard>);
BENCHMARK(BM_SteadyRepaint<QZWavetableView>);

} // namespace
