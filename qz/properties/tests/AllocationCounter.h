// Test support: counts every global operator new (throwing, nothrow, array) the calling thread makes
// while a counter is alive. Strings take their buffers with the throwing form, so a counter of the
// nothrow form alone would not see them.
#pragma once

#include <cstdint>

namespace proptest {

// Counts on the constructing thread only; counters do not nest.
class ScopedAllocationCounter {
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    uint64_t count() const;
};

} // namespace proptest
