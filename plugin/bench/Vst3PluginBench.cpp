// Cost of one host process call per block through the VST3 object (stereo in and out with a stereo
// sidechain, a parameter queue and a few events) with the default pass-through processor: the binding's
// share beside the core's and the compressor's own benchmarks.
#include "plugin/PassThroughProcessor.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/bench/ProcessCases.h"
#include "plugin/vst3/testing/HostObjects.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// range(0): block size; range(1): 1 when every block carries a parameter change and note events.
void BM_Vst3Process(benchmark::State& state) {
    const int32 n = int32(state.range(0));
    const bool automate = state.range(1) != 0;
    auto* plugin = new qza::Vst3Plugin(valdora::getDescriptor(), qza::makePassThroughProcessor);
    ProcessSetup setup{kRealtime, kSample32, n, 48000.0};
    if (plugin->initialize(nullptr) != kResultOk || plugin->setupProcessing(setup) != kResultOk) {
        state.SkipWithError("the plug-in did not start");
        plugin->release();
        return;
    }
    plugin->activateBus(kAudio, kInput, 1, 1);
    plugin->setActive(1);

    testhost::AudioBus in(2, n), key(2, n), out(2, n);
    for (int32 s = 0; s < n; ++s) {
        in.channel(0)[s] = std::sin(0.01f * float(s));
        in.channel(1)[s] = std::cos(0.01f * float(s));
        key.channel(0)[s] = key.channel(1)[s] = 0.1f;
    }
    AudioBusBuffers inputs[2] = {in.buffers(), key.buffers()};
    // Two change lists with different Mix values, taken in turn, so every block applies a change.
    testhost::ParamChanges changes[2];
    changes[0].add(8, {{0, 0.25}});
    changes[1].add(8, {{0, 0.75}});
    testhost::EventList events;
    for (int i = 0; i < 4; ++i)
        events.events.push_back(testhost::noteOnEvent(i * n / 4, int16(60 + i), 0.8f));

    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &out.buffers();
    if (automate) data.inputEvents = &events;
    uint32_t block = 0;
    for (auto _ : state) {
        if (automate) data.inputParameterChanges = &changes[block++ & 1];
        plugin->process(data);
        benchmark::DoNotOptimize(out.channel(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    plugin->terminate();
    plugin->release();
}
BENCHMARK(BM_Vst3Process)->Apply(qza::bench::blocksWithAndWithoutAutomation);

} // namespace
