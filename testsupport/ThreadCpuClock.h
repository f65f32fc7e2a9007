// qz::test::ThreadCpuClock: the processor time of the calling thread, for benchmarks that time their own
// turns on a shared machine, where the time other processes take from the thread must not count.
#pragma once

#include <chrono>
#include <ctime>

namespace qz::test {

struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    // A syscall on most systems, about a microsecond: time turns of a millisecond or more with it.
    static duration now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + duration(t.tv_nsec);
    }
};

} // namespace qz::test
