// The backend's instance count. When it reaches zero the toolkit's worker pool is stopped (its threads
// end), ready to start again for the next instance; the windowing backend itself is not part of the
// library yet.
#include "plugin/BackendUsers.h"

#include "qz/core/base/ThreadPool.h"

#include <atomic>

namespace qz {

namespace backend_users {

std::atomic<int> gUsers{0};

} // namespace backend_users

void retainBackend() {
    backend_users::gUsers.fetch_add(1, std::memory_order_relaxed);
}

void releaseBackend() {
    int users = backend_users::gUsers.load(std::memory_order_relaxed);
    while (users > 0 &&
           !backend_users::gUsers.compare_exchange_weak(users, users - 1, std::memory_order_relaxed)) {
    }
    // The last instance is gone: no thread of ours outlives it, so a host can unload the library.
    if (users == 1) stopAsyncPool();
}

int backendUsers() {
    return backend_users::gUsers.load(std::memory_order_relaxed);
}

} // namespace qz
