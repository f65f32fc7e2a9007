// Fiber-local storage for the arena slot: FlsAlloc with a clean-up callback that Windows runs with the
// stored value when a fiber or thread ends.
#include "qz/base/ThreadStatePlatform.h"

#include <windows.h>

namespace qz::thread_state_platform {

namespace thread_state_win32 {

void WINAPI arenaFlsCallback(void* value) {
    if (value) cleanupSlotValue(value);
}

} // namespace thread_state_win32

bool allocateSlot(uint32_t* index) {
    const DWORD slot = FlsAlloc(&thread_state_win32::arenaFlsCallback);
    if (slot == FLS_OUT_OF_INDEXES) return false;
    *index = slot;
    return true;
}

void freeSlot(uint32_t index) {
    FlsFree(index);
}

void setSlotValue(uint32_t index, void* value) {
    FlsSetValue(index, value);
}

} // namespace qz::thread_state_platform
