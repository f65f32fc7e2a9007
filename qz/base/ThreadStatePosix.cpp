// The arena slot on POSIX: a thread-specific key whose destructor runs with the stored value when a
// thread ends.
#include "qz/base/ThreadStatePlatform.h"

#include <pthread.h>

namespace qz::thread_state_platform {

namespace thread_state_posix {

void arenaKeyDestructor(void* value) {
    if (value) cleanupSlotValue(value);
}

} // namespace thread_state_posix

bool allocateSlot(uint32_t* index) {
    pthread_key_t key;
    if (pthread_key_create(&key, &thread_state_posix::arenaKeyDestructor) != 0) return false;
    *index = static_cast<uint32_t>(key);
    return true;
}

void freeSlot(uint32_t index) {
    pthread_key_delete(static_cast<pthread_key_t>(index));
}

void setSlotValue(uint32_t index, void* value) {
    pthread_setspecific(static_cast<pthread_key_t>(index), value);
}

} // namespace qz::thread_state_platform
