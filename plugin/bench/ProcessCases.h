// The cases every process benchmark of the plug-in runs: a small and a large block, each steady and
// with a parameter automated every block, so the layers' figures line up.
#pragma once

#include <benchmark/benchmark.h>

namespace qza::bench {

inline void blocksWithAndWithoutAutomation(benchmark::internal::Benchmark* b) {
    b->ArgNames({"block", "automate"})->Args({64, 0})->Args({512, 0})->Args({64, 1})->Args({512, 1});
}

} // namespace qza::bench
