// ValdoraDSP::process must not allocate: a counting replacement of the global allocation functions
// watches every block of a run that goes through silence, loud input, sub-stepping, non-finite samples,
// automation and the external key.
#include "audioplugins/valdora/ValdoraDSP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* countedAlloc(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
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

} // namespace
