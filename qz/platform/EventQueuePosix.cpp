// The queues' semaphore on POSIX systems: the standard counting semaphore.
#include "qz/platform/EventQueue.h"

#include <chrono>

namespace qz::detached {

Semaphore::Semaphore() = default;
Semaphore::~Semaphore() = default;

void Semaphore::release() {
    semaphore_.release();
}

bool Semaphore::wait(int32_t timeoutMs) {
    if (timeoutMs < 0 || timeoutMs == kWaitForever) {
        semaphore_.acquire();
        return true;
    }
    if (timeoutMs == 0) return semaphore_.try_acquire();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return semaphore_.try_acquire_until(deadline);
}

} // namespace qz::detached
