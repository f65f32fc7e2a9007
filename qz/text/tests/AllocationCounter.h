// Test support: the test binary replaces the global operator new (AllocationCounter.cpp) to count the
// allocations made, on any thread, while the counter is armed.
#pragma once

namespace alloctest {

void arm();
// Stops counting; answers the allocations since arm().
int disarm();

template <typename F>
int allocationsDuring(F&& run) {
    arm();
    run();
    return disarm();
}

} // namespace alloctest
