// Cost of one core process call per block (stereo in and out with a stereo sidechain) with the default
// pass-through processor, so that the compressor DSP's own cost can be read beside it.
#include "plugin/PassThroughProcessor.h"
#include "plugin/PluginCore.h"
#include "plugin/bench/ProcessCases.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// range(0): block size; range(1): 1 when a parameter changes before every block.
void BM_CoreProcess(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const bool automate = state.range(1) != 0;
    const qza::PluginDescriptor& d = *valdora::getDescriptor();
    qza::PluginCore core;
    if (!core.initialize(&d, qza::makePassThroughProcessor)) {
        state.SkipWithError("initialize failed");
        return;
    }
    qza::ProcessSetup setup;
    setup.sampleRate = 48000.0;
    setup.maxBlockSize = n;
    setup.mainInputChannels = d.mainInputChannels;
    setup.mainOutputChannels = d.mainOutputChannels;
    setup.sidechainChannels = d.sidechainChannels;
    core.setupProcessing(setup);
    core.reset();

    std::vector<float> in0(n), in1(n), out0(n), out1(n), key0(n), key1(n);
    for (uint32_t s = 0; s < n; ++s) {
        in0[s] = std::sin(0.01f * float(s));
        in1[s] = std::cos(0.01f * float(s));
        key0[s] = key1[s] = 0.1f;
    }
    const float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    const float* keys[2] = {key0.data(), key1.data()};
    qza::Transport transport;
    uint32_t block = 0;
    for (auto _ : state) {
        if (automate) core.store().setNormalized(valdora::kMix, float(block++ % 100) / 100.0f);
        core.bindSidechain(keys, 2);
        core.process(inputs, outputs, n, transport, nullptr, 0);
        benchmark::DoNotOptimize(out0.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CoreProcess)->Apply(qza::bench::blocksWithAndWithoutAutomation);

} // namespace
