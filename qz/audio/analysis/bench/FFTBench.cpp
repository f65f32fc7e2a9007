// Speed of qz::dsp::FFT beside FFTW's single-precision real transforms (FFTW_MEASURE plans) for
// 64 ... 131072 points. For each size and direction FFTW runs first and ours right after it; ours
// then reports "x_fftw", its time per transform divided by FFTW's, so both are measured under the
// same machine load.
#include "qz/audio/analysis/FFT.h"

#include <benchmark/benchmark.h>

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
void fftwRun(benchmark::State& state, Direction direction) {
    const int size = int(state.range(0));
    float* real = fftwf_alloc_real(size_t(size));
    fftwf_complex* bins = fftwf_alloc_complex(size_t(size / 2 + 1));
    fftwf_plan plan = direction == Direction::Forward ? fftwf_plan_dft_r2c_1d(size, real, bins, FFTW_MEASURE)
                                                      : fftwf_plan_dft_c2r_1d(size, bins, real, FFTW_MEASURE);
    // Planning with FFTW_MEASURE overwrites the arrays, so they are filled afterwards.
    const std::vector<float> signal = benchSignal(size);
    for (int i = 0; i < size; ++i)
        real[i] = signal[size_t(i)];
    for (int k = 0; k <= size / 2; ++k) {
        bins[k][0] = signal[size_t(k)];
        bins[k][1] = k == 0 || k == size / 2 ? 0.0f : signal[size_t(size - k)];
    }
    const double ns = timeLoop(state, [&] {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(real);
        benchmark::DoNotOptimize(bins);
        benchmark::ClobberMemory();
    });
    fftwTimes()[{direction, int64_t(size)}] = ns;
    fftwf_destroy_plan(plan);
    fftwf_free(bins);
    fftwf_free(real);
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
    return true;
}

const bool registered = registerAll();

} // namespace
