// The audio widgets fed as a running transport feeds them: a playback meter at 1 kHz and a time display
// every 0.1 ms, with their heap allocations once warm; and the time display's formatter against snprintf
// of the same fields (the peer).
#include "qz/audio/widgets/QZPlaybackMeters.h"
#include "qz/audio/widgets/QZTimeDisplay.h"
#include "qz/core/bench/BenchToolkit.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

using namespace qz;

int64_t gMeterBenchNow = 0;
int64_t meterBenchClock() {
    return gMeterBenchNow;
}

// A sine sweep of levels in dB, one per millisecond of the meter's clock.
void BM_PlaybackMeterFedAt1kHz(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZHorizontalPlaybackMeter meter;
    meter.meter.clock = &meterBenchClock;
    int64_t tick = 0;
    const auto feed = [&] {
        gMeterBenchNow = tick * 1000000;
        meter.setValueDouble(-30.0 + 28.0 * std::sin(double(tick) * 0.01));
        ++tick;
    };
    for (int i = 0; i < 2000; ++i)
        feed(); // warm: the level history is full
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
            feed();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        feed();
    state.counters["allocs/level"] = double(allocations) / 1000.0;
}
BENCHMARK(BM_PlaybackMeterFedAt1kHz);

// The transport position every 0.1 ms: the text changes with each shown millisecond.
void BM_TimeDisplayFedEvery100us(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZTimeDisplay display;
    display.setTimeFormat(QZTimeDisplay::HMSms);
    int64_t step = 0;
    const auto feed = [&] { display.setTime(3600.0 + double(step++) * 1e-4); };
    for (int i = 0; i < 2000; ++i)
        feed();
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 10000; ++i)
            feed();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        feed();
    state.counters["allocs/time"] = double(allocations) / 10000.0;
}
BENCHMARK(BM_TimeDisplayFedEvery100us);

QZTimeDisplay::Fields benchFields(int64_t i) {
    return QZTimeDisplay::splitTime(-(1234.5678 + double(i & 1023) * 0.0371));
}

void BM_FormatTime(benchmark::State& state) {
    char out[64];
    int64_t i = 0;
    for (auto _ : state) {
        const QZTimeDisplay::Fields f = benchFields(i++);
        benchmark::DoNotOptimize(QZTimeDisplay::formatTime(f, QZTimeDisplay::HMSms, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatTime);

// The peer: the same fields through snprintf.
void BM_FormatTimeSnprintfPeer(benchmark::State& state) {
    char out[64];
    int64_t i = 0;
    for (auto _ : state) {
        const QZTimeDisplay::Fields f = benchFields(i++);
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%s%02" PRId64 ":%02d:%02d.%03d",
                                               f.negative ? "-" : "", f.hours, f.minutes, f.seconds,
                                               f.milliseconds));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FormatTimeSnprintfPeer);

} // namespace
