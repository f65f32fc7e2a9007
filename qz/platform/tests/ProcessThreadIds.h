// The threads of this process as the system numbers them, for tests that watch a thread start and end.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace platform_test {

// The system's numbers of every thread of this process right now.
std::vector<uint64_t> processThreadIds();
// The system's number of the calling thread.
uint64_t currentThreadId();
// Waits at most `patience` for the thread to end; true once it has (or was gone already).
bool waitForThreadEnd(uint64_t id, std::chrono::milliseconds patience);

} // namespace platform_test
