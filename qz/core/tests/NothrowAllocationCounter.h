// Test support: counts the non-throwing heap allocations (operator new with std::nothrow) that the calling
// thread makes while a counter is alive. The scratch arena and the segmented arrays take their memory
// this way, so a steady loop that should stay off the heap can be checked directly.
#pragma once

#include <cstdint>

namespace qztest {

// Counts on the constructing thread only; counters do not nest.
class ScopedNothrowAllocationCounter {
public:
    ScopedNothrowAllocationCounter();
    ~ScopedNothrowAllocationCounter();
    ScopedNothrowAllocationCounter(const ScopedNothrowAllocationCounter&) = delete;
    ScopedNothrowAllocationCounter& operator=(const ScopedNothrowAllocationCounter&) = delete;

    uint64_t count() const;
};

} // namespace qztest
