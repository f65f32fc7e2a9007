// Speed of qz::dsp::FFT beside FFTW's single-precision real transforms (FFTW_MEASURE plans) for
// 64 ... 131072 points. For each size and direction FFTW runs first and ours right after it; ours
// then reports "x_fftw", its time per transform divided by FFTW's, so both are measured under the
// same machine load. BM_FFTOverFftwInTurns runs all four in alternating turns within one benchmark,
// which load that comes and goes cannot favour: the figure the targets are judged on.
#include "qz/audio/analysis/FFT.h"

#include "testsupport/ThreadCpuClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#ifdef QZ_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int64_t kSmallest = 64;
constexpr int64_t kLargest = 131072;

enum class Direction { Forward, Inverse };

// Nanoseconds per FFTW transform of the last measured run, by direction and size.
std::map<std::pair<Direction, int64_t>, double>& fftwTimes() {
    static std::map<std::pair<Direction, int64_t>, double> times;
    return times;
}

std::vector<float> benchSignal(int64_t count) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(size_t(count), 0.0f);
    for (float& v : values)
        v = dist(rng);
    return values;
}

// Runs the state loop around one transform and returns nanoseconds per transform.
template <class Transform>
double timeLoop(benchmark::State& state, Transform&& transform) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        transform();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    return state.iterations() > 0 ? ns / double(state.iterations()) : 0.0;
}

void reportRatio(benchmark::State& state, Direction direction, double ours) {
    const auto found = fftwTimes().find({direction, state.range(0)});
    if (found == fftwTimes().end() || found->second <= 0.0) return;
    state.counters["x_fftw"] = ours / found->second;
}

#ifdef QZ_HAVE_FFTW
// FFTW's plan of one size and direction over its own arrays, filled with the benchmark signal.
class FftwPlan {
public:
    FftwPlan(int size, Direction direction)
        : real(fftwf_alloc_real(size_t(size))), bins(fftwf_alloc_complex(size_t(size / 2 + 1))),
          plan(direction == Direction::Forward ? fftwf_plan_dft_r2c_1d(size, real, bins, FFTW_MEASURE)
                                               : fftwf_plan_dft_c2r_1d(size, bins, real, FFTW_MEASURE)) {
        // Planning with FFTW_MEASURE overwrites the arrays, so they are filled afterwards.
        const std::vector<float> signal = benchSignal(size);
        for (int i = 0; i < size; ++i)
            real[i] = signal[size_t(i)];
        for (int k = 0; k <= size / 2; ++k) {
            bins[k][0] = signal[size_t(k)];
            bins[k][1] = k == 0 || k == size / 2 ? 0.0f : signal[size_t(size - k)];
        }
    }
    ~FftwPlan() {
        fftwf_destroy_plan(plan);
        fftwf_free(bins);
        fftwf_free(real);
    }
    FftwPlan(const FftwPlan&) = delete;
    FftwPlan& operator=(const FftwPlan&) = delete;

    void run() {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(real);
        benchmark::DoNotOptimize(bins);
        benchmark::ClobberMemory();
    }

private:
    float* real;
    fftwf_complex* bins;
    fftwf_plan plan;
};

void fftwRun(benchmark::State& state, Direction direction) {
    FftwPlan plan(int(state.range(0)), direction);
    fftwTimes()[{direction, state.range(0)}] = timeLoop(state, [&] { plan.run(); });
}

// The median of the turns' ratios, ours over FFTW's.
double medianOf(std::vector<double>& ratios) {
    if (ratios.empty()) return 0.0;
    const auto middle = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle;
}

// One iteration is a turn of turnLength transforms of each of the four, in the order FFTW forward, ours
// forward, FFTW inverse, ours inverse, timed in the thread's processor time; a turn lasts about a
// millisecond, so that reading that clock costs nothing that shows. "x_fftw_forward" and "x_fftw_inverse" are
// our time over FFTW's from the sums, the "_median" forms the median of the turns' ratios, which a turn
// disturbed by other work does not move.
void BM_FFTOverFftwInTurns(benchmark::State& state) {
    using Clock = qz::test::ThreadCpuClock;
    const int size = int(state.range(0));
    const int turnLength = std::max(4, (1 << 19) / size);
    FftwPlan fftwForward(size, Direction::Forward);
    FftwPlan fftwInverse(size, Direction::Inverse);
    qz::dsp::FFT fft{uint32_t(size)};
    const std::vector<float> input = benchSignal(size);
    std::vector<float> output(input.size());
    const auto turn = [turnLength](auto&& transform) {
        const auto start = Clock::now();
        for (int i = 0; i < turnLength; ++i)
            transform();
        return Clock::now() - start;
    };
    Clock::duration sums[4] = {};
    std::vector<double> forwardRatios, inverseRatios;
    forwardRatios.reserve(size_t(1) << 18);
    inverseRatios.reserve(size_t(1) << 18);
    for (auto _ : state) {
        const Clock::duration fftwF = turn([&] { fftwForward.run(); });
        const Clock::duration oursF = turn([&] {
            fft.forward(output.data(), input.data());
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        });
        const Clock::duration fftwI = turn([&] { fftwInverse.run(); });
        const Clock::duration oursI = turn([&] {
            fft.inverse(input.data(), output.data());
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        });
        sums[0] += fftwF;
        sums[1] += oursF;
        sums[2] += fftwI;
        sums[3] += oursI;
        if (forwardRatios.size() < forwardRatios.capacity() && fftwF.count() > 0 && fftwI.count() > 0) {
            forwardRatios.push_back(double(oursF.count()) / double(fftwF.count()));
            inverseRatios.push_back(double(oursI.count()) / double(fftwI.count()));
        }
    }
    const double transforms = double(std::max<benchmark::IterationCount>(state.iterations(), 1)) * turnLength;
    using Ns = std::chrono::duration<double, std::nano>;
    state.counters["fftw_forward_ns"] = Ns(sums[0]).count() / transforms;
    state.counters["forward_ns"] = Ns(sums[1]).count() / transforms;
    state.counters["fftw_inverse_ns"] = Ns(sums[2]).count() / transforms;
    state.counters["inverse_ns"] = Ns(sums[3]).count() / transforms;
    state.counters["x_fftw_forward"] =
        double(sums[1].count()) / double(std::max<Clock::rep>(sums[0].count(), 1));
    state.counters["x_fftw_inverse"] =
        double(sums[3].count()) / double(std::max<Clock::rep>(sums[2].count(), 1));
    state.counters["x_fftw_forward_median"] = medianOf(forwardRatios);
    state.counters["x_fftw_inverse_median"] = medianOf(inverseRatios);
}

#endif

void BM_FFTForward(benchmark::State& state) {
    qz::dsp::FFT fft(uint32_t(state.range(0)));
    const std::vector<float> signal = benchSignal(state.range(0));
    std::vector<float> spectrum(signal.size());
    const double ns = timeLoop(state, [&] {
        fft.forward(spectrum.data(), signal.data());
        benchmark::DoNotOptimize(spectrum.data());
        benchmark::ClobberMemory();
    });
    reportRatio(state, Direction::Forward, ns);
}

void BM_FFTInverse(benchmark::State& state) {
    qz::dsp::FFT fft(uint32_t(state.range(0)));
    const std::vector<float> spectrum = benchSignal(state.range(0));
    std::vector<float> signal(spectrum.size());
    const double ns = timeLoop(state, [&] {
        fft.inverse(spectrum.data(), signal.data());
        benchmark::DoNotOptimize(signal.data());
        benchmark::ClobberMemory();
    });
    reportRatio(state, Direction::Inverse, ns);
}

// Registers, size by size: FFTW forward, ours forward, FFTW inverse, ours inverse.
bool registerAll() {
    for (int64_t size = kSmallest; size <= kLargest; size *= 2) {
#ifdef QZ_HAVE_FFTW
        benchmark::RegisterBenchmark("BM_FftwForward", fftwRun, Direction::Forward)->Arg(size);
#endif
        benchmark::RegisterBenchmark("BM_FFTForward", BM_FFTForward)->Arg(size);
#ifdef QZ_HAVE_FFTW
        benchmark::RegisterBenchmark("BM_FftwInverse", fftwRun, Direction::Inverse)->Arg(size);
#endif
        benchmark::RegisterBenchmark("BM_FFTInverse", BM_FFTInverse)->Arg(size);
    }
#ifdef QZ_HAVE_FFTW
    for (int64_t size = kSmallest; size <= kLargest; size *= 2)
        benchmark::RegisterBenchmark("BM_FFTOverFftwInTurns", BM_FFTOverFftwInTurns)->Arg(size);
#endif
    return true;
}

const bool registered = registerAll();

} // namespace
