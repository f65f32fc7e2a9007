// The FFT's use of the heap: transforms allocate nothing, an unchanged size costs nothing, and a
// failed engine build frees what it had allocated and leaves a usable FFT behind.
#include "FFTTestSupport.h"
#include "qz/audio/analysis/FFT.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

// Counts the test thread's allocations and releases for one scope, optionally failing the allocation after
// `successes` others.
class AllocationWatch {
public:
    explicit AllocationWatch(int successes = -1) {
        counter_.emplace();
        if (successes >= 0) failure_.emplace(successes);
    }
    ~AllocationWatch() { stop(); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    void stop() {
        failure_.reset();
        if (!counter_) return;
        allocated_ = int(counter_->allocations());
        released_ = int(counter_->releases());
        counter_.reset();
    }
    int allocated() const { return allocated_; }
    int released() const { return released_; }

private:
    std::optional<qz::test::ScopedAllocationCounter> counter_;
    std::optional<qz::test::ScopedAllocationFailure> failure_;
    int allocated_ = 0;
    int released_ = 0;
};

using qz::dsp::FFT;

TEST(FFTAllocation, TransformsAndAnUnchangedSizeAllocateNothing) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const std::vector<float> x = fft_test::randomSignal(size, 1u + uint32_t(size));
        std::vector<float> f(static_cast<size_t>(size));
        std::vector<float> y(static_cast<size_t>(size));

        AllocationWatch watch;
        fft.forward(f.data(), x.data());
        fft.inverse(f.data(), y.data());
        fft.rescale(y.data());
        fft.setSize(uint32_t(size));
        fft.setSize(uint32_t(size) + 1u); // rounds down to the same size, apart from 4 ... 7
        fft.forward(f.data(), x.data());
        watch.stop();
        EXPECT_EQ(watch.allocated(), 0);
        EXPECT_EQ(watch.released(), 0);
    }
}

TEST(FFTAllocation, RepeatingARequestThatIsNotAPowerOfTwoIsFree) {
    FFT fft(1000);
    AllocationWatch watch;
    for (int i = 0; i < 3; ++i)
        fft.setSize(1000);
    watch.stop();
    EXPECT_EQ(fft.size(), 512);
    EXPECT_EQ(watch.allocated(), 0);
}

// Building an engine allocates the engine object, workBuffer, bitReverse and cosTable.
constexpr int kAllocationsPerEngine = 4;

TEST(FFTAllocation, AnEngineIsFourAllocationsAndResizingFreesTheOldOne) {
    FFT fft(64);
    AllocationWatch watch;
    fft.setSize(256);
    watch.stop();
    EXPECT_EQ(watch.allocated(), kAllocationsPerEngine);
    EXPECT_EQ(watch.released(), kAllocationsPerEngine);
}

// Each of the engine's allocations in turn fails while the FFT is resized from 64 to 256 points.
TEST(FFTAllocation, AFailedBuildFreesItsArraysAndLeavesNoEngine) {
    for (int failing = 0; failing < kAllocationsPerEngine; ++failing) {
        SCOPED_TRACE(failing);
        FFT fft(64);
        bool threw = false;
        AllocationWatch watch(failing);
        try {
            fft.setSize(256);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        watch.stop();
        ASSERT_TRUE(threw);
        // The old engine and every array of the new one that had been allocated are gone.
        EXPECT_EQ(watch.allocated(), failing);
        EXPECT_EQ(watch.released(), failing + kAllocationsPerEngine);
        EXPECT_EQ(fft.size(), 256);

        // Without an engine the transforms leave the caller's arrays alone.
        const std::vector<float> x = fft_test::randomSignal(256, 9);
        std::vector<float> untouched(256, 3.0f);
        std::vector<float> out = untouched;
        fft.forward(out.data(), x.data());
        EXPECT_EQ(out, untouched);
        fft.inverse(x.data(), out.data());
        EXPECT_EQ(out, untouched);
        fft.rescale(out.data());
        EXPECT_EQ(out, untouched);

        // The same size again builds the engine, which then works.
        fft.setSize(256);
        FFT fresh(256);
        std::vector<float> expected(256);
        fresh.forward(expected.data(), x.data());
        fft.forward(out.data(), x.data());
        EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), sizeof(float) * 256));
    }
}

TEST(FFTAllocation, AFailedConstructionFreesWhatItAllocated) {
    for (int failing = 0; failing < kAllocationsPerEngine; ++failing) {
        SCOPED_TRACE(failing);
        bool threw = false;
        AllocationWatch watch(failing);
        try {
            FFT fft(1024);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        watch.stop();
        EXPECT_TRUE(threw);
        EXPECT_EQ(watch.allocated(), failing);
        EXPECT_EQ(watch.released(), failing);
    }
}

} // namespace
