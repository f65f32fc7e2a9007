// The queues' semaphore on Windows: a kernel semaphore, whose timed wait sleeps until a release or the
// timeout instead of polling.
#include "qz/platform/EventQueue.h"

#include <windows.h>

namespace qz::detached {

Semaphore::Semaphore() : handle_(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}

Semaphore::~Semaphore() {
    if (handle_) CloseHandle(handle_);
}

void Semaphore::release() {
    ReleaseSemaphore(handle_, 1, nullptr);
}

bool Semaphore::wait(int32_t timeoutMs) {
    const DWORD timeout = (timeoutMs < 0 || timeoutMs == kWaitForever) ? INFINITE : DWORD(timeoutMs);
    return WaitForSingleObject(handle_, timeout) == WAIT_OBJECT_0;
}

} // namespace qz::detached
