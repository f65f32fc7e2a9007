// Cost of ValdoraDSP::process per stereo sample on silence, a steady compressed sine, level steps,
// automated threshold and sidechain filter, and silence once the circuit has come to rest (scene 4),
// at 44.1, 48 and 96 kHz; the cost of the decaying tail after loud input with and without
// flush-to-zero; and the worst block under random automation of every parameter. Counters: ns per sample,
// Newton updates per sample, and the solver's sub-step and failure counts.
#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/reference/ReferenceBehaviour.h"
#include "testsupport/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>
#include <random>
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

// The worst case a host meets: at 192 kHz with the external key on, every block sends every parameter
// to a random end of its range (the smoothed ones ramp there at the core's speed, the stepped ones jump),
// in blocks of 64 to 4096 samples (uniform in the logarithm, so small blocks are common). Each iteration
// runs the same 200 s of audio from the same seed; a block's cost is the least thread CPU time it took
// over the iterations, since other load on the machine only ever adds to it. "worst_ns_per_sample" is
// the costliest block's time per sample, "worst_x_realtime" its time over its duration (1 is a dropout),
// "over_half" the blocks above half their duration, "ns_per_sample" the mean.
struct AutomationBlock {
    uint32_t n;
    double seconds;
};

void runAutomation(std::vector<AutomationBlock>& blocks, double rate, double duration) {
    constexpr uint32_t kMaxBlock = 4096;
    const float lowest[valdora::kParamCount] = {-40.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 12.8f, 0.0f};
    const float highest[valdora::kParamCount] = {0.0f, 2.0f, 5.0f, 4.0f, 15.0f, 1.0f, 500.0f, 100.0f};
    const float defaults[valdora::kParamCount] = {-20.0f, 1.0f, 4.0f, 1.0f, 0.0f, 1.0f, 12.8f, 100.0f};
    const bool smoothed[valdora::kParamCount] = {true, false, false, false, true, false, true, true};
    std::vector<float> inL(kMaxBlock), inR(kMaxBlock), outL(kMaxBlock), outR(kMaxBlock), keyL(kMaxBlock),
        keyR(kMaxBlock);
    valdora::ValdoraDSP dsp;
    qza::ProcessSetup setup;
    setup.sampleRate = rate;
    setup.maxBlockSize = kMaxBlock;
    setup.mainInputChannels = 2;
    setup.mainOutputChannels = 2;
    setup.sidechainChannels = 2;
    dsp.setSampleRate(setup);
    float values[valdora::kParamCount];
    qza::ParamRamp ramps[valdora::kParamCount];
    for (int i = 0; i < valdora::kParamCount; ++i) {
        values[i] = defaults[i];
        // The core's smoothing: the whole range in 20 ms.
        const double step = smoothed[i] ? (highest[i] - lowest[i]) / (0.02 * rate) : 0.0;
        ramps[i] = {defaults[i], defaults[i], static_cast<float>(step), 0};
    }
    std::mt19937 random(61);
    std::uniform_real_distribution<double> logSize(std::log(64.0), std::log(static_cast<double>(kMaxBlock)));
    uint64_t t = 0;
    for (size_t b = 0; static_cast<double>(t) < duration * rate; ++b) {
        const auto n = std::clamp(static_cast<uint32_t>(std::exp(logSize(random))), 64u, kMaxBlock);
        for (int i = 0; i < valdora::kParamCount; ++i) {
            values[i] = random() % 2 ? highest[i] : lowest[i];
            ramps[i].target = values[i];
            if (!smoothed[i]) ramps[i].current = values[i];
        }
        for (uint32_t k = 0; k < n; ++k, ++t) {
            const double time = static_cast<double>(t) / rate;
            inL[k] = inR[k] = static_cast<float>(0.316 * std::sin(2.0 * std::numbers::pi * 1000.0 * time));
            keyL[k] = keyR[k] = static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * 150.0 * time));
        }
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        const float* sidechain[2] = {keyL.data(), keyR.data()};
        const double start = threadCpuSeconds();
        valdora::reference::processStereo(dsp, inputs, outputs, sidechain, n, values, ramps, true);
        const double spent = threadCpuSeconds() - start;
        benchmark::DoNotOptimize(outL.data());
        if (b == blocks.size()) blocks.push_back({n, spent});
        blocks[b].seconds = std::min(blocks[b].seconds, spent);
    }
}

void BM_WorstAutomation(benchmark::State& state) {
    constexpr double kRate = 192000.0;
    std::vector<AutomationBlock> blocks;
    for (auto _ : state)
        runAutomation(blocks, kRate, qz::test::benchSmokeRun() ? 2.0 : 200.0);
    double worstNs = 0.0;
    double worstRealtime = 0.0;
    double seconds = 0.0;
    uint64_t samples = 0;
    int overHalf = 0;
    for (const AutomationBlock& b : blocks) {
        const double realtime = b.seconds * kRate / b.n;
        worstNs = std::max(worstNs, 1e9 * b.seconds / b.n);
        worstRealtime = std::max(worstRealtime, realtime);
        overHalf += realtime > 0.5 ? 1 : 0;
        seconds += b.seconds;
        samples += b.n;
    }
    state.counters["worst_ns_per_sample"] = worstNs;
    state.counters["worst_x_realtime"] = worstRealtime;
    state.counters["over_half"] = overHalf;
    state.counters["blocks"] = static_cast<double>(blocks.size());
    state.counters["ns_per_sample"] = samples > 0 ? 1e9 * seconds / static_cast<double>(samples) : 0.0;
}
BENCHMARK(BM_WorstAutomation)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
