// A reader/writer lock that leaves nothing behind when it is destroyed. With the mingw-w64 threads
// runtime, std::shared_mutex sits on a statically initialised pthread rwlock that libstdc++ never
// destroys: each one that was ever locked keeps two kernel semaphores and its heap block, which a
// library that hosts load and unload again and again loses with every unload. A Windows slim
// reader/writer lock needs no clean-up at all.
#pragma once

#if defined(_WIN32)

namespace qz {

class SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    // An SRWLOCK: one pointer, all zero when unlocked.
    void* lock_ = nullptr;
};

} // namespace qz

#else

#include <shared_mutex>

namespace qz {
using SharedMutex = std::shared_mutex;
} // namespace qz

#endif
