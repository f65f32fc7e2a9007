// ValdoraDSP::process must not allocate: the test thread's allocations are counted over every block of a
// run that goes through silence, loud input, sub-stepping, non-finite samples, automation and the external
// key. A failure scope fails every allocation, as a full heap does.
#include "audioplugins/valdora/ValdoraDSP.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using qz::test::ScopedAllocationCounter;
using qz::test::ScopedAllocationFailure;

TEST(ValdoraDSPAllocation, ProcessNeverAllocates) {
    constexpr uint32_t kBlock = 256;
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock), keyL(kBlock), keyR(kBlock);
    valdora::ValdoraDSP dsp;
    qza::ProcessSetup setup;
    setup.sampleRate = 48000.0;
    setup.maxBlockSize = kBlock;
    setup.mainInputChannels = 2;
    setup.mainOutputChannels = 2;
    setup.sidechainChannels = 2;
    dsp.setSampleRate(setup);
    float values[valdora::kParamCount] = {-20.0f, 1.0f, 4.0f, 4.0f, 5.0f, 1.0f, 12.8f, 100.0f};
    qza::ParamRamp ramps[valdora::kParamCount];
    for (int i = 0; i < valdora::kParamCount; ++i)
        ramps[i] = {values[i], values[i], 0.05f, 0};
    const float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    const float* sidechain[2] = {keyL.data(), keyR.data()};

    uint64_t allocations = 0;
    uint64_t t = 0;
    ScopedAllocationCounter counter;
    for (int b = 0; b < 200; ++b) {
        const double amp = (b / 20) % 2 ? 0.9 : 0.001;
        for (uint32_t k = 0; k < kBlock; ++k, ++t) {
            inL[k] = static_cast<float>(amp * std::sin(0.13 * static_cast<double>(t)));
            inR[k] = inL[k];
            keyL[k] = keyR[k] = inL[k];
        }
        if (b == 50) inL[10] = std::numeric_limits<float>::quiet_NaN();
        ramps[valdora::kThreshold].target = (b / 30) % 2 ? -40.0f : 0.0f;
        ramps[valdora::kScFilter].target = (b / 25) % 2 ? 500.0f : 12.8f;
        qza::ProcessBlock block;
        block.inputs = inputs;
        block.outputs = outputs;
        block.numSamples = kBlock;
        block.values = values;
        block.ramps = ramps;
        block.paramCount = valdora::kParamCount;
        block.sidechain = sidechain;
        block.sidechainChannels = 2;
        block.sidechainConnected = b > 100;
        dsp.process(block);
    }
    allocations = counter.allocations();
    EXPECT_EQ(allocations, 0u);

    // The hook itself works.
    int* volatile probe = new int(3); // volatile: the pair may not be optimised away
    delete probe;
    EXPECT_EQ(counter.allocations(), allocations + 1);
}

// Out of memory, setSampleRate and prepare answer false instead of throwing into the host, and the DSP
// keeps its rate and circuit: it goes on compressing as before.
TEST(ValdoraDSPAllocation, AFailedAllocationKeepsThePreviousSetup) {
    valdora::ValdoraDSP dsp;
    qza::ProcessSetup setup;
    setup.sampleRate = 48000.0;
    setup.maxBlockSize = 64;
    setup.mainInputChannels = 2;
    setup.mainOutputChannels = 2;
    ASSERT_TRUE(dsp.setSampleRate(setup));
    const valdora::CircuitState* circuit = dsp.getCircuit();
    ASSERT_NE(circuit, nullptr);

    qza::ProcessSetup faster = setup;
    faster.sampleRate = 96000.0;
    bool setupTaken;
    bool prepared;
    {
        ScopedAllocationFailure outOfMemory(0, ScopedAllocationFailure::Then::FailAll);
        setupTaken = dsp.setSampleRate(faster);
        prepared = dsp.prepare();
    }
    EXPECT_FALSE(setupTaken);
    EXPECT_FALSE(prepared);
    EXPECT_EQ(dsp.getSampleRate(), 48000.0);
    EXPECT_EQ(dsp.getCircuit(), circuit);
    EXPECT_EQ(circuit->words[valdora::CircuitState::kSampleRate], 48000.0);

    std::vector<float> in(64, 0.5f), out(64, 7.0f);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out.data()};
    qza::ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numSamples = 64;
    dsp.process(block);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v) && v != 7.0f; }));

    ASSERT_TRUE(dsp.setSampleRate(faster));
    EXPECT_EQ(dsp.getSampleRate(), 96000.0);
}

} // namespace
