// Replaces the nothrow forms of operator new for the test executable. They allocate through the
// ordinary operator new (so the matching operator delete, and the sanitizers' bookkeeping, stay
// untouched) and fail on request.
#include "AllocationFailureInjection.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

// -1: disarmed. Otherwise the number of allocations that still succeed before the planned failure.
std::atomic<int> remainingSuccesses{-1};
std::atomic<bool> failureHandedOut{false};

bool shouldFail() {
    int remaining = remainingSuccesses.load();
    if (remaining < 0) return false;
    if (remaining > 0) {
        remainingSuccesses.store(remaining - 1);
        return false;
    }
    remainingSuccesses.store(-1);
    failureHandedOut.store(true);
    return true;
}

} // namespace

namespace jxtest {

ScopedNothrowAllocationFailure::ScopedNothrowAllocationFailure(int successes) {
    failureHandedOut.store(false);
    remainingSuccesses.store(successes);
}

ScopedNothrowAllocationFailure::~ScopedNothrowAllocationFailure() {
    remainingSuccesses.store(-1);
}

bool ScopedNothrowAllocationFailure::failed() const {
    return failureHandedOut.load();
}

} // namespace jxtest

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
