// The reader/writer lock on a Windows slim reader/writer lock.
#include "qz/base/SharedMutex.h"

#include <windows.h>

namespace qz {

// The header declares the lock as a plain pointer; a larger SRWLOCK would make the calls below
// write past that field.
static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

namespace shared_mutex_win32 {
// Taken by reference, so the address is that of the member itself; a by-value parameter would lock
// a temporary.
PSRWLOCK srw(void*& lock) {
    return reinterpret_cast<PSRWLOCK>(&lock);
}
} // namespace shared_mutex_win32

using shared_mutex_win32::srw;

void SharedMutex::lock() {
    // Not recursive: a thread that already holds the lock deadlocks here.
    AcquireSRWLockExclusive(srw(lock_));
}
bool SharedMutex::try_lock() {
    return TryAcquireSRWLockExclusive(srw(lock_)) != 0;
}
void SharedMutex::unlock() {
    ReleaseSRWLockExclusive(srw(lock_));
}
void SharedMutex::lock_shared() {
    AcquireSRWLockShared(srw(lock_));
}
bool SharedMutex::try_lock_shared() {
    return TryAcquireSRWLockShared(srw(lock_)) != 0;
}
void SharedMutex::unlock_shared() {
    ReleaseSRWLockShared(srw(lock_));
}

} // namespace qz
