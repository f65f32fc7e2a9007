// Cost of ValdoraDSP::process per stereo sample on silence, a steady compressed sine, level steps,
// automated threshold and sidechain filter, and silence once the circuit has come to rest (scene 4),
// at 44.1, 48 and 96 kHz; and the cost of the decaying tail
// after loud input with and without flush-to-zero. Counters: ns per sample, Newton updates per sample,
// and the solver's sub-step and failure counts.
#include "audioplugins/valdora/ValdoraDSP.h"
#include "tools/circuit/ReferenceBehaviour.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr uint32_t kBlock = 256;

enum Scene { kSilence, kSteady, kSteps, kAutomated, kRest };

struct Host {
    explicit Host(double rate)
        : rate(rate), inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), key(kBlock) {
        qza::ProcessSetup setup;
        setup.sampleRate = rate;
        setup.maxBlockSize = kBlock;
        setup.mainInputChannels = 2;
        setup.mainOutputChannels = 2;
        setup.sidechainChannels = 2;
        dsp.setSampleRate(setup);
        const float v[valdora::kParamCount] = {-20.0f, 1.0f, 4.0f, 1.0f, 0.0f, 1.0f, 12.8f, 100.0f};
        for (int i = 0; i < valdora::kParamCount; ++i) {
            values[i] = v[i];
            ramps[i] = {v[i], v[i], 0.0f, 0};
        }
    }

    void fill(double amplitude) {
        for (uint32_t k = 0; k < kBlock; ++k, ++t) {
            const float s =
                static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * t / rate));
            inL[k] = s;
            inR[k] = s;
        }
    }

    void process() {
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        const float* sidechain[2] = {key.data(), key.data()};
        valdora::reference::processStereo(dsp, inputs, outputs, sidechain, kBlock, values, ramps, false);
        benchmark::DoNotOptimize(outL.data());
    }

    // Prepares the block of the scene for block number b.
    void scene(Scene s, uint64_t b) {
        const double minus10 = std::pow(10.0, -10.0 / 20.0);
        const double minus60 = std::pow(10.0, -60.0 / 20.0);
        const uint64_t blocksPer100ms = static_cast<uint64_t>(0.1 * rate / kBlock) + 1;
        switch (s) {
        case kSilence:
        case kRest:
            fill(0.0);
            break;
        case kSteady:
            fill(minus10);
            break;
        case kSteps:
            fill((b / blocksPer100ms) % 2 ? minus10 : minus60);
            break;
        case kAutomated: {
            // Both ramps sweep their whole range back and forth at their smoothing speed.
            const bool up = (b / blocksPer100ms) % 2;
            ramps[valdora::kThreshold].step = static_cast<float>(40.0 / (0.02 * rate));
            ramps[valdora::kThreshold].target = up ? 0.0f : -40.0f;
            ramps[valdora::kScFilter].step = static_cast<float>(487.2 / (0.02 * rate));
            ramps[valdora::kScFilter].target = up ? 500.0f : 12.8f;
            fill(minus10);
            break;
        }
        }
    }

    double rate;
    valdora::ValdoraDSP dsp;
    std::vector<float> inL, inR, outL, outR, key;
    float values[valdora::kParamCount];
    qza::ParamRamp ramps[valdora::kParamCount];
    uint64_t t = 0;
};

void reportCounters(benchmark::State& state, const Host& h, uint64_t samples, uint64_t updatesBefore) {
    const valdora::CircuitState* c = h.dsp.getCircuit();
    using valdora::CircuitState;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["s_per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["newton_per_sample"] =
        static_cast<double>(c->counter(CircuitState::kIterationCount) - updatesBefore) /
        static_cast<double>(samples);
    state.counters["substepped_114"] = static_cast<double>(c->counter(CircuitState::kSubstepCount));
    state.counters["failed_115"] = static_cast<double>(c->counter(CircuitState::kFailureCount));
}

void BM_Process(benchmark::State& state) {
    const Scene scene = static_cast<Scene>(state.range(0));
    Host h(static_cast<double>(state.range(1)));
    uint64_t b = 0;
    // Silence at rest follows ten seconds of silence, so that every capacitor has settled.
    const int warmup = scene == kRest ? static_cast<int>(10.0 * h.rate / kBlock) : 40;
    for (int i = 0; i < warmup; ++i) {
        h.scene(scene, b++);
        h.process();
    }
    const uint64_t updatesBefore = h.dsp.getCircuit()->counter(valdora::CircuitState::kIterationCount);
    uint64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.scene(scene, b++);
        state.ResumeTiming();
        h.process();
        samples += kBlock;
    }
    reportCounters(state, h, samples, updatesBefore);
}

void sceneArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"scene", "rate"});
    for (int64_t rate : {44100, 48000, 96000}) {
        for (int64_t s : {kSilence, kSteady, kSteps, kAutomated, kRest})
            b->Args({s, rate});
    }
}
BENCHMARK(BM_Process)->Apply(sceneArgs)->Unit(benchmark::kMicrosecond);

// The silent tail after a loud burst, with the flush-to-zero and denormals-are-zero bits the plug-in core
// sets around the DSP (arg 1) and without them (arg 0): neither may cost more than silence from rest.
void BM_DecayingTail(benchmark::State& state) {
    const unsigned saved = _mm_getcsr();
    if (state.range(0)) _mm_setcsr(saved | 0x8040);
    Host h(48000.0);
    uint64_t b = 0;
    for (int i = 0; i < 200; ++i) {
        h.fill(2.0); // +6 dB, deep into compression
        h.process();
    }
    const uint64_t updatesBefore = h.dsp.getCircuit()->counter(valdora::CircuitState::kIterationCount);
    uint64_t samples = 0;
    for (auto _ : state) {
        h.scene(kSilence, b++);
        h.process();
        samples += kBlock;
    }
    reportCounters(state, h, samples, updatesBefore);
    _mm_setcsr(saved);
}
BENCHMARK(BM_DecayingTail)->ArgName("ftz")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Hot input against a loud programme in the same run: a second of a 0 dBFS sine (the peer), a second of
// +-1e12 samples, and the second after one sample of -3.1623e7 inside a -10 dBFS sine. "x_loud" is the
// processor time per sample divided by the loud programme's (thread CPU time, so that other load on a
// shared machine does not count).
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

enum HotScene { kLoud, kHugeSamples, kAfterSpike };

double& loudNsPerSample() {
    static double ns = 0.0;
    return ns;
}

void BM_HotInput(benchmark::State& state) {
    const auto scene = static_cast<HotScene>(state.range(0));
    constexpr double kRate = 48000.0;
    const int blocksPerSecond = static_cast<int>(kRate) / static_cast<int>(kBlock);
    Host h(kRate);
    for (int i = 0; i < 40; ++i) {
        h.fill(std::pow(10.0, -0.5));
        h.process();
    }
    uint64_t samples = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < blocksPerSecond; ++b) {
            switch (scene) {
            case kLoud:
                h.fill(1.0);
                break;
            case kHugeSamples:
                for (uint32_t k = 0; k < kBlock; ++k)
                    h.inL[k] = h.inR[k] = (k % 2 ? 1e12f : -1e12f);
                break;
            case kAfterSpike:
                h.fill(std::pow(10.0, -0.5));
                if (b == 0) h.inL[77] = -3.1623e7f;
                break;
            }
            const double start = threadCpuSeconds();
            h.process();
            seconds += threadCpuSeconds() - start;
            samples += kBlock;
        }
    }
    const double ns = samples > 0 ? 1e9 * seconds / static_cast<double>(samples) : 0.0;
    state.counters["ns_per_sample"] = ns;
    if (scene == kLoud) loudNsPerSample() = ns;
    if (scene != kLoud && loudNsPerSample() > 0.0) state.counters["x_loud"] = ns / loudNsPerSample();
}
BENCHMARK(BM_HotInput)
    ->ArgName("scene")
    ->Arg(kLoud)
    ->Arg(kHugeSamples)
    ->Arg(kAfterSpike)
    ->Unit(benchmark::kMillisecond);

} // namespace
