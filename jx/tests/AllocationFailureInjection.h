// Test support: makes a chosen non-throwing allocation (operator new with std::nothrow) fail, so the
// failure paths of the containers can be driven without exhausting memory. Throwing allocations and
// malloc are never affected.
#pragma once

namespace jxtest {

// While alive, the first `successes` nothrow allocations succeed and the next one fails; later ones
// succeed again. Not for use from several threads.
class ScopedNothrowAllocationFailure {
public:
    explicit ScopedNothrowAllocationFailure(int successes);
    ~ScopedNothrowAllocationFailure();
    ScopedNothrowAllocationFailure(const ScopedNothrowAllocationFailure&) = delete;
    ScopedNothrowAllocationFailure& operator=(const ScopedNothrowAllocationFailure&) = delete;

    // Whether the planned failure has been handed out.
    bool failed() const;
};

} // namespace jxtest
