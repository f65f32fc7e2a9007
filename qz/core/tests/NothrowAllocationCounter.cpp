// Replaces the nothrow forms of operator new for qz_core_tests. They allocate through the ordinary
// operator new (so the matching operator delete and the sanitizers' bookkeeping stay untouched) and count
// the calls of a thread whose counter is active.
#include "NothrowAllocationCounter.h"

#include <cstddef>
#include <new>

namespace {

thread_local bool counting = false;
thread_local uint64_t counted = 0;

void noteAllocation() {
    if (counting) ++counted;
}

} // namespace

namespace qztest {

ScopedNothrowAllocationCounter::ScopedNothrowAllocationCounter() {
    counted = 0;
    counting = true;
}

ScopedNothrowAllocationCounter::~ScopedNothrowAllocationCounter() {
    counting = false;
}

uint64_t ScopedNothrowAllocationCounter::count() const {
    return counted;
}

} // namespace qztest

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
