// The platform half of the per-thread state: a process-wide slot whose value each thread (fiber) sets, and
// whose clean-up runs with that value when the thread ends. Fiber-local storage on Windows
// (ThreadStateWin32.cpp), a thread-specific key with a destructor elsewhere (ThreadStatePosix.cpp).
#pragma once

#include <cstdint>

namespace qz::thread_state_platform {

// Allocates a slot whose clean-up calls cleanupSlotValue; false when the platform has none left.
bool allocateSlot(uint32_t* index);
// Frees the slot. Clean-ups the platform runs for values still stored must find the slot marked free.
void freeSlot(uint32_t index);
// Stores the calling thread's (fiber's) value.
void setSlotValue(uint32_t index, void* value);

// The portable clean-up, run by the platform with a non-null value when a thread or fiber ends.
void cleanupSlotValue(void* value);

} // namespace qz::thread_state_platform
