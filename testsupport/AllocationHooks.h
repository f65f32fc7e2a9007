// Test support: a test executable that links qz_test_allocations has every global operator new and
// delete replaced by malloc and free, so that a test can count, fail and measure the heap use of the code
// it drives. Counting and failing apply to the thread that created the scope object only, so the test
// framework's and other threads' allocations stay out of the numbers. Scopes of one kind do not nest.
#pragma once

#include <cstdint>

namespace qz::test {

// Which allocations a scope watches: every form, or only operator new with std::nothrow (what code that
// handles running out of memory itself calls; strings and containers use the throwing forms).
enum class AllocationForms : uint8_t { All, NothrowOnly };

// Counts the allocations and releases of the constructing thread while alive.
class ScopedAllocationCounter {
public:
    explicit ScopedAllocationCounter(AllocationForms forms = AllocationForms::All);
    ~ScopedAllocationCounter();
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    uint64_t allocations() const;
    uint64_t releases() const;
};

// While alive, the constructing thread's watched allocations succeed `successes` times; then one fails
// (FailOnce: the next ones succeed again) or every one does (FailAll). A failing throwing form throws
// std::bad_alloc; a failing nothrow form answers null.
class ScopedAllocationFailure {
public:
    enum class Then : uint8_t { FailOnce, FailAll };

    explicit ScopedAllocationFailure(int64_t successes, Then then = Then::FailOnce,
                                     AllocationForms forms = AllocationForms::All);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    // Whether an allocation has been failed.
    bool failed() const;
};

// The most heap bytes live at one time, on every thread, while alive (block sizes as the C library
// reports them; blocks allocated before the scope count when they are freed within it).
class ScopedPeakHeap {
public:
    ScopedPeakHeap();
    ~ScopedPeakHeap();
    ScopedPeakHeap(const ScopedPeakHeap&) = delete;
    ScopedPeakHeap& operator=(const ScopedPeakHeap&) = delete;

    int64_t peakBytes() const;
    // The heap bytes allocated minus those released while alive, on every thread.
    int64_t liveBytes() const;
};

// The constructing thread's allocations while `run` runs.
template <typename F>
uint64_t allocationsDuring(F&& run) {
    ScopedAllocationCounter counter;
    run();
    return counter.allocations();
}

} // namespace qz::test
