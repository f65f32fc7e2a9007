// Speed of the visualizers' analysis beside the same steps written with FFTW (fftwf r2c/c2r plans made with
// FFTW_MEASURE): the spectrum analyzer's step at 1024, 8192 and 65536 points, the spectrogram's plain line
// step (N = 1024, 2000 points, two channels) and the oscilloscope's correlation job (8192 points). Each FFTW
// twin runs first and ours right after it, reporting "x_fftw" (its time divided by the twin's) and its heap
// allocations per step.
#include "qz/audio/analysis/BlackmanWindow.h"
#include "qz/audio/analysis/OscilloscopeCorrelation.h"
#include "qz/audio/analysis/SpectrogramProcessor.h"
#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#ifdef QZ_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Nanoseconds per step of the last FFTW twin run, by case name and size.
std::map<std::pair<std::string, int64_t>, double>& twinTimes() {
    // Constructed on the first call and kept for the whole run. A twin that runs again under the
    // same name and size overwrites its entry, so readers see the latest time.
    static std::map<std::pair<std::string, int64_t>, double> times;
    return times;
}

// The generator starts from the given seed on each call, so equal count and seed give equal
// samples. A twin and its counterpart rely on this to work on the same input: seed 11 for the
// analyzer, 12 and 13 for the two line channels.
std::vector<float> analysisBenchNoise(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// Runs the whole state loop around step and returns the mean wall-clock nanoseconds per step.
// Twins and our own cases both go through it, so loop overhead weighs on both sides of a ratio
// alike.
template <class Step>
double analysisTimeLoop(benchmark::State& state, Step&& step) {
    uint64_t allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        // The counter lives only around the loop and is read before its scope ends, which keeps
        // the counter arithmetic below out of the count.
        qz::test::ScopedAllocationCounter counter;
        for (auto _ : state)
            step();
        allocations = counter.allocations();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // At least 1, so that a loop that never ran does not lead to a division by zero.
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["allocs/step"] = double(allocations) / iterations;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / iterations;
}

// Relies on the twin having stored its time under the same name and size. Without FFTW in the
// build, or with the twin filtered out, there is no entry and the counter is simply left out. For
// example, 500 ns against a twin's 1000 ns reports 0.5.
void reportTwinRatio(benchmark::State& state, const std::string& name, double ours) {
    const auto found = twinTimes().find({name, state.range(0)});
    if (found == twinTimes().end() || found->second <= 0.0) return;
    state.counters["x_fftw"] = ours / found->second;
}

// The floor of 1e-30 turns a zero magnitude into -600 dB instead of minus infinity.
float benchDecibels(float magnitude) {
    return 20.0f * std::log10(std::max(magnitude, 1e-30f));
}

// ---- Spectrum analyzer step ----

void BM_AnalyzerStep(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    auto processor = std::make_unique<qz::SpectrumAnalyzerProcessor>();
    processor->setFFTSize(n);
    const std::vector<float> audio = analysisBenchNoise(size_t(n) + 4096, 11);
    qz::AudioBlock block;
    block.channel0 = audio.data();
    block.channel1 = audio.data();
    block.channelCount = 2;
    block.frameCount = uint32_t(audio.size());
    processor->process(block);
    qz::SpectrumAnalysisState analysis;
    // Sizes the state and all three result slots.
    for (int i = 0; i < 3; ++i) {
        // Done before the timed loop; otherwise the first timed steps would carry this sizing in
        // their time and in allocs/step.
        analysis.lastStart = -1;
        processor->analysisStep(analysis);
    }
    const double ns = analysisTimeLoop(state, [&] {
        analysis.lastStart = -1; // analyse the same newest window again
        benchmark::DoNotOptimize(processor->analysisStep(analysis));
        benchmark::ClobberMemory();
    });
    reportTwinRatio(state, "analyzer", ns);
}

#ifdef QZ_HAVE_FFTW
// Each step windows the newest n samples of a ring, transforms them, converts the bins to decibels
// and swaps two slot indices under a lock. The mean time is left in twinTimes() for
// BM_AnalyzerStep.
void BM_FftwAnalyzerStep(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    // A power of two, so that a position is wrapped by masking with kRing - 1. It must also hold
    // the whole test signal, at most 65536 + 4096 = 69632 samples, because the copy below does not
    // wrap.
    constexpr uint32_t kRing = 262144;
    std::vector<float> ring(kRing);
    const std::vector<float> audio = analysisBenchNoise(size_t(n) + 4096, 11);
    std::copy(audio.begin(), audio.end(), ring.begin());
    const int64_t written = int64_t(audio.size());
    std::vector<float> window(static_cast<size_t>(n));
    qz::fillBlackmanWindow(window.data(), n);
    // Scales the window so that its samples add up to n. Together with the 1 / n applied to the
    // bins, a constant input of 1.0 then reads as 0 dB in bin 0.
    double sum = 0.0;
    for (float w : window)
        sum += w;
    for (float& w : window)
        w *= float(double(n) / sum);
    float* frame = fftwf_alloc_real(size_t(n));
    fftwf_complex* bins = fftwf_alloc_complex(size_t(n / 2 + 1));
    // Planning with FFTW_MEASURE overwrites both arrays. That does no harm here, since each step
    // fills the frame anew before executing the plan.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, frame, bins, FFTW_MEASURE);
    std::vector<float> levels(static_cast<size_t>(n / 2 + 1));
    std::mutex slots;
    int32_t writeIndex = 0, readyIndex = 1;
    const double ns = analysisTimeLoop(state, [&] {
        const int64_t start = written - n;
        for (int32_t i = 0; i < n; ++i)
            frame[i] = ring[uint32_t(start + i) & (kRing - 1)] * window[size_t(i)];
        fftwf_execute(plan);
        const float scale = 1.0f / float(n);
        const int32_t h = n / 2;
        levels[0] = benchDecibels(std::fabs(bins[0][0] * scale));
        // The transform of a real signal holds only half of the symmetric spectrum, so the inner
        // bins are doubled: a sine of amplitude 1 centred on bin k gives 0.5 after scaling and
        // 1.0, or 0 dB, after doubling. Bins 0 and h have no mirror image and no imaginary part,
        // hence their separate lines.
        for (int32_t k = 1; k < h; ++k) {
            const float re = bins[k][0] * scale, im = bins[k][1] * scale;
            levels[size_t(k)] = benchDecibels(2.0f * std::sqrt(re * re + im * im));
        }
        levels[size_t(h)] = benchDecibels(std::fabs(bins[h][0] * scale));
        {
            // No other thread takes this mutex, so the step pays for an uncontended lock and an
            // index swap; the levels themselves stay in one buffer.
            std::lock_guard<std::mutex> lock(slots);
            std::swap(writeIndex, readyIndex);
        }
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    });
    twinTimes()[{"analyzer", n}] = ns;
    fftwf_destroy_plan(plan);
    fftwf_free(bins);
    fftwf_free(frame);
}
#endif

// ---- Spectrogram line step ----

constexpr int32_t kLineWidth = 2000;
// The line number wraps at this height, so a small image serves for as many steps as the loop
// runs.
constexpr int32_t kLineHeight = 8;

void BM_SpectrogramLineStep(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    auto processor = std::make_unique<qz::SpectrogramProcessor>();
    std::vector<uint8_t> pixels(size_t(kLineWidth) * kLineHeight * 4);
    processor->attachImage(pixels.data(), kLineWidth, kLineHeight);
    processor->image.linesUploaded.store(std::numeric_limits<int64_t>::max()); // keeps the worker idle
    processor->setFFTSize(n);
    // 256 frames at 44100 frames per second, about 5.8 ms; the timed loop steps back by the same
    // 256 frames.
    processor->interval = 256.0 / 44100.0;
    processor->acquireWorker();
    const std::vector<float> audio = analysisBenchNoise(size_t(n) + 4096, 12);
    const std::vector<float> other = analysisBenchNoise(audio.size(), 13);
    qz::AudioBlock block;
    block.channel0 = audio.data();
    block.channel1 = other.data();
    block.channelCount = 2;
    block.frameCount = uint32_t(audio.size());
    processor->process(block);
    qz::SpectrogramLineState line;
    // One untimed step, so that whatever the first line sets up stays out of the measurement.
    processor->lineStep(line);
    // Start of the newest full window: with n = 1024 there are 5120 frames, so this is 4096 and
    // the loop sets lastStart to 3839, one frame more than an interval behind.
    const int64_t latest = int64_t(audio.size()) - n;
    const double ns = analysisTimeLoop(state, [&] {
        line.lastStart = latest - 256 - 1; // the next window is due
        benchmark::DoNotOptimize(processor->lineStep(line));
        benchmark::ClobberMemory();
    });
    processor->releaseWorker();
    // Locals are destroyed in reverse order, so pixels goes before the processor; the image is
    // therefore detached first.
    processor->attachImage(nullptr, 0, 0);
    reportTwinRatio(state, "line", ns);
}

#ifdef QZ_HAVE_FFTW
// Maps -180 .. +12 dB linearly onto 0 .. 65535 and clamps what lies outside. For example, -84 dB
// gives 96 / 192 = 0.5, then 32767.5 + 0.5, so 32768.
uint16_t twinEncode(float db) {
    float v = (db + 180.0f) / 192.0f;
    // Written as a negated comparison so that NaN also becomes 0; the conversion to an integer
    // below would be undefined for it.
    if (!(v > 0.0f)) v = 0.0f;
    v = std::min(v, 1.0f);
    return uint16_t(std::min(int32_t(v * 65535.0f + 0.5f), 65535));
}

// Each step computes the levels of both channels first and then resamples them onto 2000 points of
// a logarithmic frequency axis, writing one image line. Its time is stored for
// BM_SpectrogramLineStep.
void BM_FftwSpectrogramLineStep(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    constexpr uint32_t kRing = 262144;
    constexpr int32_t kGuard = 10;
    std::vector<float> rings[2] = {std::vector<float>(kRing), std::vector<float>(kRing)};
    const std::vector<float> audio = analysisBenchNoise(size_t(n) + 4096, 12);
    const std::vector<float> other = analysisBenchNoise(audio.size(), 13);
    std::copy(audio.begin(), audio.end(), rings[0].begin());
    std::copy(other.begin(), other.end(), rings[1].begin());
    const int64_t start = int64_t(audio.size()) - n - 1;
    std::vector<float> window(static_cast<size_t>(n));
    qz::fillBlackmanWindow(window.data(), n);
    float* frame = fftwf_alloc_real(size_t(n));
    fftwf_complex* bins = fftwf_alloc_complex(size_t(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, frame, bins, FFTW_MEASURE);
    const int32_t h = n / 2, binCount = h + 1;
    std::vector<float> levels[2] = {std::vector<float>(size_t(binCount + 2 * kGuard)),
                                    std::vector<float>(size_t(binCount + 2 * kGuard))};
    std::vector<uint8_t> pixels(size_t(kLineWidth) * kLineHeight * 4);
    int64_t linesWritten = 0;
    // Lower end of the axis as a fraction of its top: the line spans log2(220.5), about 7.78
    // octaves.
    const double lowest = 100.0 / 22050.0;
    const double ns = analysisTimeLoop(state, [&] {
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t j = 0; j < n; ++j)
                frame[j] = rings[c][uint32_t(start + j) & (kRing - 1)] * window[size_t(j)];
            fftwf_execute(plan);
            const float scale = 1.0f / float(n);
            // Points past the front guard, so that indices -kGuard .. h + kGuard are all valid.
            float* l = levels[c].data() + kGuard;
            l[0] = benchDecibels(std::fabs(bins[0][0] * scale));
            for (int32_t k = 1; k < h; ++k) {
                const float re = bins[k][0] * scale, im = bins[k][1] * scale;
                l[k] = benchDecibels(std::sqrt(re * re + im * im));
            }
            l[h] = benchDecibels(std::fabs(bins[h][0] * scale));
            // Repeats the edge bins into the guards, so that interpolation just beyond the last
            // bin reads a level instead of running off the array.
            for (int32_t g = 1; g <= kGuard; ++g) {
                l[-g] = l[0];
                l[h + g] = l[h];
            }
        }
        // The points are evenly spaced in octaves. With 513 bins, point 0 starts at bin 513 * 100
        // / 22050 = 2.33 and point 1999 at bin 513, one past the last, which the clamps below take
        // care of.
        const double span = std::log2(1.0 / lowest);
        const double g = span / double(kLineWidth - 1);
        const double bin100 = double(binCount) * lowest;
        uint8_t* out = pixels.data() + size_t(linesWritten % kLineHeight) * kLineWidth * 4;
        for (int32_t x = 0; x < kLineWidth; ++x) {
            const double lo = bin100 * std::exp2(double(x) * g);
            const double hi = bin100 * std::exp2(double(x + 1) * g);
            for (int32_t c = 0; c < 2; ++c) {
                const float* l = levels[c].data() + kGuard;
                float level;
                // A point that touches more than one bin shows the loudest, so narrow peaks
                // survive; one inside a single bin interpolates at its middle. Point 0 covers
                // 2.327 .. 2.333 and blends bins 2 and 3. A point covering 300.2 .. 301.01 takes
                // the maximum of bins 300 and 301.
                if (std::ceil(hi) > std::floor(lo) + 1.0) {
                    const int32_t first = int32_t(std::clamp(std::floor(lo), 0.0, double(binCount - 1)));
                    // At least one bin remains in the range, since max_element on an empty range
                    // would return an end that must not be dereferenced.
                    const int32_t end =
                        std::max(int32_t(std::min(std::ceil(hi), double(binCount))), first + 1);
                    level = *std::max_element(l + first, l + end);
                } else {
                    const double v = (lo + hi) / 2.0;
                    // The limit keeps i + 1 within the rear guard.
                    const double i = std::min(std::floor(v), double(binCount + kGuard - 2));
                    const double f = v - i;
                    level = float(1.0 - f) * l[int32_t(i)] + float(f) * l[int32_t(i) + 1];
                }
                // Each channel fills two bytes of the four-byte pixel, high byte first: channel 0
                // in bytes 0 and 1, channel 1 in bytes 2 and 3.
                const uint16_t code = twinEncode(level);
                out[x * 4 + c * 2] = uint8_t(code >> 8);
                out[x * 4 + c * 2 + 1] = uint8_t(code & 0xFF);
            }
        }
        ++linesWritten;
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    });
    twinTimes()[{"line", n}] = ns;
    fftwf_destroy_plan(plan);
    fftwf_free(bins);
    fftwf_free(frame);
}
#endif

// ---- Correlation job ----

struct CorrelationBenchWindows {
    std::vector<float> current;
    std::vector<float> previous;
};

// Builds two mixed sines where current is previous delayed by 41.2 samples. The fractional delay
// means that no whole lag fits exactly, which gives the sub-sample refinement something to do.
CorrelationBenchWindows correlationBenchWindows(int32_t n) {
    CorrelationBenchWindows w{std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
    for (int32_t i = 0; i < n; ++i) {
        const double t = double(i);
        w.previous[size_t(i)] = float(std::sin(2.0 * std::numbers::pi * t / 173.3) +
                                      0.3 * std::sin(2.0 * std::numbers::pi * t / 57.7));
        w.current[size_t(i)] = float(std::sin(2.0 * std::numbers::pi * (t - 41.2) / 173.3) +
                                     0.3 * std::sin(2.0 * std::numbers::pi * (t - 41.2) / 57.7));
    }
    return w;
}

// The search range n / 2 and the fraction 0.3 must stay equal to h and f in the twin, or the ratio
// would compare different work.
void BM_CorrelationJob(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    auto correlation = std::make_unique<qz::OscilloscopeCorrelation>();
    correlation->prepare(n);
    const CorrelationBenchWindows w = correlationBenchWindows(n);
    const double ns = analysisTimeLoop(state, [&] {
        benchmark::DoNotOptimize(correlation->correlate(w.current.data(), w.previous.data(), n, n / 2, 0.3f));
        benchmark::ClobberMemory();
    });
    reportTwinRatio(state, "correlation", ns);
}

#ifdef QZ_HAVE_FFTW
// Each step windows both signals, cross-correlates them through the frequency domain with
// evened-out magnitudes, picks a lag in the first half and refines it to a fraction of a sample.
void BM_FftwCorrelationJob(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const int32_t h = n / 2;
    const CorrelationBenchWindows w = correlationBenchWindows(n);
    std::vector<float> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        window[size_t(i)] = 0.5f - 0.5f * std::cos((float(i) * 6.2831855f) / float(n - 1));
    float* wc = fftwf_alloc_real(size_t(n));
    float* wp = fftwf_alloc_real(size_t(n));
    float* r = fftwf_alloc_real(size_t(n));
    fftwf_complex* sc = fftwf_alloc_complex(size_t(h + 1));
    fftwf_complex* sp = fftwf_alloc_complex(size_t(h + 1));
    fftwf_complex* x = fftwf_alloc_complex(size_t(h + 1));
    fftwf_plan forwardC = fftwf_plan_dft_r2c_1d(n, wc, sc, FFTW_MEASURE);
    fftwf_plan forwardP = fftwf_plan_dft_r2c_1d(n, wp, sp, FFTW_MEASURE);
    // A complex-to-real transform may destroy its input; each step rebuilds all of x before this
    // plan runs.
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, x, r, FFTW_MEASURE);
    const float* c = w.current.data();
    const float* p = w.previous.data();
    const float f = 0.3f;
    const double ns = analysisTimeLoop(state, [&] {
        float ec = 0.0f, ep = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            wc[i] = window[size_t(i)] * c[i];
            wp[i] = window[size_t(i)] * p[i];
            ec += wc[i] * wc[i];
            ep += wp[i] * wp[i];
        }
        // The energies are used nowhere else, so without this the compiler could drop their sums
        // from the timed work.
        benchmark::DoNotOptimize(ec + ep);
        fftwf_execute(forwardC);
        fftwf_execute(forwardP);
        // Bins 0, 1 and h are left out of the correlation, which removes the mean and the slowest
        // component. The loops below cover only 2 .. h - 1.
        x[0][0] = x[0][1] = x[1][0] = x[1][1] = x[h][0] = x[h][1] = 0.0f;
        float magnitudeSum = 0.0f;
        // Multiplies current by the conjugate of previous, so the inverse transform peaks at the
        // lag by which current trails previous.
        for (int32_t k = 2; k < h; ++k) {
            x[k][0] = sc[k][0] * sp[k][0] + sc[k][1] * sp[k][1];
            x[k][1] = sc[k][1] * sp[k][0] - sc[k][0] * sp[k][1];
            magnitudeSum += std::sqrt(x[k][0] * x[k][0] + x[k][1] * x[k][1]);
        }
        // A quarter of the mean magnitude softens the division below: a bin at the mean comes out
        // at 1 / 1.25 = 0.8, one at a hundredth of it at about 0.04, so weak noise is not raised
        // to full weight. The tiny constant prevents a division by zero for silent input.
        const float g = (magnitudeSum / float(h - 2)) * 0.25f + 1e-20f;
        for (int32_t k = 2; k < h; ++k) {
            const float scale = 1.0f / (std::sqrt(x[k][0] * x[k][0] + x[k][1] * x[k][1]) + g);
            x[k][0] *= scale;
            x[k][1] *= scale;
        }
        fftwf_execute(inverse);
        // FFTW leaves its transforms unscaled, so a forward and an inverse pass together multiply
        // by n.
        const float rescale = 1.0f / float(n);
        for (int32_t i = 0; i < n; ++i)
            r[i] *= rescale;
        float peak = r[0], spread = 0.0f;
        int32_t lag = 0;
        // Only lags below h compete, and the strict comparison keeps the smallest lag among equal
        // peaks.
        for (int32_t l = 0; l < h; ++l) {
            if (r[l] > peak) {
                peak = r[l];
                lag = l;
            }
            spread += std::fabs(r[l]);
        }
        const int32_t chosen = qz::chooseCorrelationLag(r, lag, peak);
        double sdd = 0.0, sed = 0.0;
        // Least-squares fit of the remaining shift: d is the slope of current, e its difference
        // from previous read f samples further on, and sed / sdd the shift that best explains e.
        // With a true delay of 41.2 and chosen = 41, the shift is about 0.5, giving 41.5 = 41.2 +
        // 0.3. The bound keeps chosen + i + 1 inside the window.
        for (int32_t i = 1; chosen + i + 1 < n; ++i) {
            const float d = (c[chosen + i + 1] - c[chosen + i - 1]) * 0.5f;
            const float q = p[i] + f * (p[i + 1] - p[i]);
            const float e = q - c[chosen + i];
            sdd += double(d) * double(d);
            sed += double(e) * double(d);
        }
        // A flat signal has no slope and makes sdd zero; the shift is then taken as 0.
        benchmark::DoNotOptimize(float(chosen) + float(sdd > 0.0 ? sed / sdd : 0.0) +
                                 spread / float(h) / r[chosen]);
        benchmark::ClobberMemory();
    });
    twinTimes()[{"correlation", n}] = ns;
    fftwf_destroy_plan(inverse);
    fftwf_destroy_plan(forwardP);
    fftwf_destroy_plan(forwardC);
    fftwf_free(x);
    fftwf_free(sp);
    fftwf_free(sc);
    fftwf_free(r);
    fftwf_free(wp);
    fftwf_free(wc);
}
#endif

// Registers each twin right before its counterpart.
bool registerAnalysisBenchmarks() {
    // The order matters: the ratio is computed from the time the twin has already stored, so a
    // counterpart running first would find no entry.
    for (int64_t n : {1024, 8192, 65536}) {
#ifdef QZ_HAVE_FFTW
        benchmark::RegisterBenchmark("BM_FftwAnalyzerStep", BM_FftwAnalyzerStep)->Arg(n);
#endif
        benchmark::RegisterBenchmark("BM_AnalyzerStep", BM_AnalyzerStep)->Arg(n);
    }
#ifdef QZ_HAVE_FFTW
    benchmark::RegisterBenchmark("BM_FftwSpectrogramLineStep", BM_FftwSpectrogramLineStep)->Arg(1024);
#endif
    benchmark::RegisterBenchmark("BM_SpectrogramLineStep", BM_SpectrogramLineStep)->Arg(1024);
#ifdef QZ_HAVE_FFTW
    benchmark::RegisterBenchmark("BM_FftwCorrelationJob", BM_FftwCorrelationJob)->Arg(8192);
#endif
    benchmark::RegisterBenchmark("BM_CorrelationJob", BM_CorrelationJob)->Arg(8192);
    return true;
}

// Initialising this constant performs the registration before main runs; the returned value itself
// carries no information.
const bool analysisBenchmarksRegistered = registerAnalysisBenchmarks();

} // namespace
