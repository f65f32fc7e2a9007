// The replaced global operator new and delete forms of test executables, and the scopes that watch them.
#include "AllocationHooks.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
// Global operator new and delete end in malloc and free here, with a point on the way where a test
// can count, fail or measure them. The new forms below go through allocate and the delete forms
// through release. Counting and failing share one per-thread ThreadWatch, which the scope objects
// set up and read back, while the heap figures are atomics shared by all threads. An allocation
// passes the planned failure first, then the counter, then malloc, then the heap tally.
#define QZ_BLOCK_SIZE(p) _msize(p)
#else
#include <malloc.h>
#define QZ_BLOCK_SIZE(p) malloc_usable_size(p)
#endif

namespace {

using qz::test::AllocationForms;
using Then = qz::test::ScopedAllocationFailure::Then;

struct ThreadWatch {
    bool counting = false;
    AllocationForms countedForms = AllocationForms::All;
    uint64_t allocations = 0;
    uint64_t releases = 0;

    bool failing = false;
    AllocationForms failedForms = AllocationForms::All;
    Then then = Then::FailOnce;
    int64_t successesLeft = 0;
    bool failed = false;
};

// Its initialisers are constants, so no constructor has to run when a thread's first allocation
// reads it.
thread_local ThreadWatch watch;

std::atomic<bool> trackingPeak{false};
std::atomic<int64_t> liveHeapBytes{0};
std::atomic<int64_t> peakHeapBytes{0};

bool watches(AllocationForms forms, bool nothrow) {
    return forms == AllocationForms::All || nothrow;
}

// Whether this allocation is to fail.
bool planFailure(bool nothrow) {
    ThreadWatch& w = watch;
    if (!w.failing || !watches(w.failedForms, nothrow)) return false;
    // With successesLeft at 2, two watched allocations pass and the third fails; at 0 the first
    // one fails.
    if (w.successesLeft > 0) {
        --w.successesLeft;
        return false;
    }
    w.failed = true;
    // FailOnce disarms itself here, while failed stays set for the scope to report.
    if (w.then == Then::FailOnce) w.failing = false;
    return true;
}

void notePeak(void* p, bool allocated) {
    if (!trackingPeak.load(std::memory_order_relaxed)) return;
    // The size comes from the C library because an unsized delete knows only the pointer; using it
    // both ways makes a block's two entries cancel.
    const auto size = static_cast<int64_t>(QZ_BLOCK_SIZE(p));
    if (!allocated) {
        liveHeapBytes.fetch_sub(size, std::memory_order_relaxed);
        return;
    }
    // fetch_add answers the value before the addition, so size is added again to get the total
    // with this block.
    const int64_t live = liveHeapBytes.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = peakHeapBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one as high.
    while (live > peak && !peakHeapBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

// Out of line so that the compiler does not pair an inlined malloc with a delete at a call site.
[[gnu::noinline]] void* allocate(std::size_t size, bool nothrow) noexcept {
    ThreadWatch& w = watch;
    // This comes before the counter, so a planned failure is not counted as an allocation.
    if (planFailure(nothrow)) return nullptr;
    if (w.counting && watches(w.countedForms, nothrow)) ++w.allocations;
    // malloc(0) may answer null, which callers would take for exhausted memory, so an empty
    // request gets one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p) notePeak(p, true);
    return p;
}

[[gnu::noinline]] void release(void* p) noexcept {
    if (!p) return;
    // A delete cannot tell which form made the block, so releases are counted whatever
    // countedForms says.
    if (watch.counting) ++watch.releases;
    // The block's size must be read before free gives it up.
    notePeak(p, false);
    std::free(p);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size, false);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

namespace qz::test {

ScopedAllocationCounter::ScopedAllocationCounter(AllocationForms forms) {
    watch.allocations = 0;
    watch.releases = 0;
    watch.countedForms = forms;
    watch.counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() {
    watch.counting = false;
}

uint64_t ScopedAllocationCounter::allocations() const {
    return watch.allocations;
}

uint64_t ScopedAllocationCounter::releases() const {
    return watch.releases;
}

ScopedAllocationFailure::ScopedAllocationFailure(int64_t successes, Then then, AllocationForms forms) {
    watch.failedForms = forms;
    watch.then = then;
    watch.successesLeft = successes;
    watch.failed = false;
    watch.failing = true;
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
    watch.failing = false;
}

bool ScopedAllocationFailure::failed() const {
    return watch.failed;
}

ScopedPeakHeap::ScopedPeakHeap() {
    // Both totals are cleared before tracking starts. The live total can go below zero: freeing an
    // earlier 100-byte block first leaves it at -100 and the peak at 0.
    liveHeapBytes.store(0);
    peakHeapBytes.store(0);
    trackingPeak.store(true);
}

ScopedPeakHeap::~ScopedPeakHeap() {
    trackingPeak.store(false);
}

int64_t ScopedPeakHeap::peakBytes() const {
    return peakHeapBytes.load();
}

int64_t ScopedPeakHeap::liveBytes() const {
    return liveHeapBytes.load();
}

} // namespace qz::test

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, true);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
