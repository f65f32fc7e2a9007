// The audio thread's path through the core never allocates: every global allocation of the test thread
// is counted while a counter lives. A failure scope makes every allocation fail, as on a full heap: the host
// then hears kOutOfMemory, never an exception.
#include "CoreTestSupport.h"

#include "audioplugins/valdora/ValdoraFactory.h"
#include "plugin/AudioTap.h"
#include "plugin/Vst3Plugin.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qz::test::ScopedAllocationCounter;
using qz::test::ScopedAllocationFailure;

TEST(PluginCoreAllocation, HookCountsAllocations) {
    ScopedAllocationCounter counter;
    int* volatile p = new int(3); // volatile: the pair may not be optimised away
    delete p;
    EXPECT_EQ(counter.allocations(), 1u);
}

TEST(PluginCoreAllocation, ProcessPathNeverAllocates) {
    coretest::MockHost host(qza::makePassThroughProcessor);
    ASSERT_TRUE(host.initialized);
    ASSERT_TRUE(host.start(48000.0, 512));
    qza::PluginCore& core = host.core;
    core.setMidiLearnCC(valdora::kMix, 7);
    // A trim so the trim path runs, a registered reader so the tap path runs.
    std::vector<uint8_t> blob(core.getStateSize());
    core.getState(blob.data(), blob.size());
    blob[84 + 3] = 0xC0; // -2.0f
    ASSERT_TRUE(core.setState(blob.data(), blob.size()));
    core.audioTap()->addReader();

    std::vector<qza::MidiEvent> events(300);
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].kind = i % 3 == 0 ? qza::MidiEvent::kController : qza::MidiEvent::kNoteOn;
        events[i].data1 = 7;
        events[i].sampleOffset = int32_t(300 - i) % 64;
        events[i].value = float(i % 10) / 10.0f;
    }
    coretest::Buffers& b = *host.buffers;
    qza::Transport transport;

    uint64_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (uint32_t block = 0; block < 200; ++block) {
            const uint32_t n = block % 2 == 0 ? 64 : 512;
            core.store().setNormalized(int32_t(block % 8), float(block % 5) / 4.0f);
            core.bindSidechain(block % 3 == 0 ? nullptr : b.keyPtrs, 2);
            core.process(b.inPtrs, b.outPtrs, n, transport, events.data(),
                         uint32_t(block % 4 == 0 ? 300 : 10));
        }
        core.process(b.inPtrs, b.outPtrs, 0, transport, nullptr, 0);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(core.audioTap()->writePosition(), 0u);
    core.audioTap()->removeReader();
}

// Out of memory at setupProcessing or activation: the host gets kOutOfMemory, the plug-in keeps its
// previous setup and circuit and runs on once memory is back.
TEST(PluginCoreAllocation, OutOfMemoryIsAnsweredAndTheSetupKept) {
    auto* plugin = new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor);
    ASSERT_EQ(plugin->initialize(nullptr), Steinberg::kResultOk);
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 512, 48000.0};
    ASSERT_EQ(plugin->setupProcessing(setup), Steinberg::kResultOk);
    ASSERT_EQ(plugin->setActive(1), Steinberg::kResultOk);

    Steinberg::Vst::ProcessSetup other{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 256, 96000.0};
    Steinberg::tresult setupResult;
    Steinberg::tresult activeResult;
    {
        ScopedAllocationFailure outOfMemory(0, ScopedAllocationFailure::Then::FailAll);
        setupResult = plugin->setupProcessing(other);
        activeResult = plugin->setActive(1);
    }
    EXPECT_EQ(setupResult, Steinberg::kOutOfMemory);
    EXPECT_EQ(activeResult, Steinberg::kOutOfMemory);
    EXPECT_EQ(plugin->core()->setup().sampleRate, 48000.0);
    EXPECT_EQ(plugin->core()->setup().maxBlockSize, 512u);

    testhost::AudioBus in(2, 512), out(2, 512);
    for (int i = 0; i < 512; ++i)
        in.channel(0)[i] = in.channel(1)[i] = 0.3f * std::sin(0.13f * float(i));
    out.fill(7.0f);
    Steinberg::Vst::ProcessData data{};
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = 512;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in.buffers();
    data.outputs = &out.buffers();
    ASSERT_EQ(plugin->process(data), Steinberg::kResultOk);
    EXPECT_NE(out.channel(0)[511], 7.0f);
    EXPECT_TRUE(std::isfinite(out.channel(0)[511]));
    EXPECT_EQ(plugin->setupProcessing(other), Steinberg::kResultOk);
    EXPECT_EQ(plugin->setActive(1), Steinberg::kResultOk);
    plugin->terminate();
    plugin->release();
}

} // namespace
