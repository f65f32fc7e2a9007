// ValdoraDSP::process must not allocate: a counting replacement of the global allocation functions
// watches every block of a run that goes through silence, loud input, sub-stepping, non-finite samples,
// automation and the external key. The same replacement can fail every allocation, as a full heap does.
#include "audioplugins/valdora/ValdoraDSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
std::atomic<bool> gOutOfMemory{false}; // every allocation fails while set

void* countedAlloc(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gOutOfMemory.load(std::memory_order_relaxed)) return nullptr;
    return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}
// These replacements pair malloc with free by design; GCC cannot see that once it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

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

    gAllocations = 0;
    gCounting = true;
    uint64_t t = 0;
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
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);

    // The hook itself works.
    gCounting = true;
    auto* probe = new int(3);
    gCounting = false;
    delete probe;
    EXPECT_EQ(gAllocations.load(), 1);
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
    gOutOfMemory = true;
    const bool setupTaken = dsp.setSampleRate(faster);
    const bool prepared = dsp.prepare();
    gOutOfMemory = false;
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
