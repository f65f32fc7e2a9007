// Replaces the global operator new and delete of qz_properties_tests with malloc and free, counting the
// allocations of a thread whose counter is active. All forms are replaced together so that every pair
// of new and delete matches under the sanitizers.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local uint64_t counted = 0;

// Out of line so that the compiler does not pair an inlined malloc with a delete at a call site.
[[gnu::noinline]] void* allocate(std::size_t size) noexcept {
    if (counting) ++counted;
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void release(void* p) noexcept {
    std::free(p);
}

} // namespace

namespace proptest {

ScopedAllocationCounter::ScopedAllocationCounter() {
    counted = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() {
    counting = false;
}

uint64_t ScopedAllocationCounter::count() const {
    return counted;
}

} // namespace proptest

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    void* p = allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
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
