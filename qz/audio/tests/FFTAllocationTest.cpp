// The FFT's use of the heap: transforms allocate nothing, an unchanged size costs nothing, and a
// failed engine build frees what it had allocated and leaves a usable FFT behind. The test binary
// replaces the global operator new and delete to count allocations and to fail one on request.
#include "FFTTestSupport.h"
#include "qz/audio/FFT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Counting happens only while armed, so gtest's own allocations stay out of the numbers.
std::atomic<bool> armed{false};
std::atomic<int> allocations{0};
std::atomic<int> releases{0};
// -1: no planned failure. Otherwise the number of allocations that still succeed before one fails.
std::atomic<int> successesBeforeFailure{-1};

void* countedAllocate(std::size_t bytes) {
    if (armed.load()) {
        const int remaining = successesBeforeFailure.load();
        if (remaining == 0) {
            successesBeforeFailure.store(-1);
            throw std::bad_alloc();
        }
        if (remaining > 0) successesBeforeFailure.store(remaining - 1);
        allocations.fetch_add(1);
    }
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

void countedRelease(void* p) {
    if (!p) return;
    if (armed.load()) releases.fetch_add(1);
    std::free(p);
}

// Arms the counters for one scope, optionally failing the allocation after `successes` others.
class AllocationWatch {
public:
    explicit AllocationWatch(int successes = -1) {
        allocations.store(0);
        releases.store(0);
        successesBeforeFailure.store(successes);
        armed.store(true);
    }
    ~AllocationWatch() { stop(); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    void stop() {
        armed.store(false);
        successesBeforeFailure.store(-1);
    }
    int allocated() const { return allocations.load(); }
    int released() const { return releases.load(); }
};

} // namespace

void* operator new(std::size_t bytes) {
    return countedAllocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return countedAllocate(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    countedRelease(p);
}
void operator delete[](void* p) noexcept {
    countedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedRelease(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedRelease(p);
}

namespace {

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
