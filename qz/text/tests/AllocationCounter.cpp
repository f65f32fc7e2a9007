// The counting operator new of the text tests.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global new and delete with versions built on malloc and free that count while a
// flag is up. All forms of new end in one function that tests the flag, and arm and disarm raise
// and lower it. Both values are atomic because any thread may allocate.
std::atomic<bool> armed{false};
std::atomic<int> allocations{0};

// Out of line, so the compiler does not pair malloc and free with particular new expressions.
[[gnu::noinline]] void* countedAllocate(std::size_t bytes) {
    if (armed.load()) allocations.fetch_add(1);
    // malloc may answer null for zero bytes, which would look like a failure, so one byte is asked
    // for.
    return std::malloc(bytes == 0 ? 1 : bytes);
}
[[gnu::noinline]] void release(void* p) { std::free(p); }

} // namespace

namespace alloctest {

void arm() {
    // Reset before the flag goes up, so no allocation counted after arming is wiped.
    allocations = 0;
    armed = true;
}

int disarm() {
    armed = false;
    return allocations.load();
}

} // namespace alloctest

void* operator new(std::size_t bytes) {
    void* p = countedAllocate(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return countedAllocate(bytes); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
