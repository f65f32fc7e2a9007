// The backend's instance count. The backend itself is not part of the library yet, so nothing shuts
// down when the count reaches zero.
#include "plugin/BackendUsers.h"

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
}

int backendUsers() {
    return backend_users::gUsers.load(std::memory_order_relaxed);
}

} // namespace qz
