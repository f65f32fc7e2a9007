// qz::playbackClockNanoseconds: the monotonic high-resolution clock that times the peak hold of the
// playback meters (the performance counter on Windows, CLOCK_MONOTONIC elsewhere).
#pragma once

#include <cstdint>

namespace qz {

int64_t playbackClockNanoseconds();

// The clock a meter reads; tests give their own.
using PlaybackClockFn = int64_t (*)();

} // namespace qz
