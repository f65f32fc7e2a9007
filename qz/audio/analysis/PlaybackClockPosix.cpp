// The playback meters' clock on POSIX systems.
#include "qz/audio/analysis/PlaybackClock.h"

#include <time.h>

namespace qz {

int64_t playbackClockNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}

} // namespace qz
