// The playback meters' clock on Windows: the performance counter scaled by its frequency.
#include "qz/audio/analysis/PlaybackClock.h"

#include <windows.h>

namespace qz {

int64_t playbackClockNanoseconds() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const int64_t ticks = int64_t(count.QuadPart);
    // Split so the product stays inside 64 bits for counters running for years.
    return ticks / frequency * 1000000000 + ticks % frequency * 1000000000 / frequency;
}

} // namespace qz
