#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace textbench {

// Nanoseconds of wall time per iteration since START (0 before the first iteration), for benchmarks that
// set a peer's time beside their own.
inline double nanosecondsPerIteration(std::chrono::steady_clock::time_point start,
                                      const benchmark::State& state) {
    const double elapsed =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? elapsed / double(state.iterations()) : 0.0;
}

} // namespace textbench
