// Waiting for the spectrum analyzer's worker by its pass count instead of by the clock: two passes after a
// call mean that one pass began after it, so whatever the worker makes of the state the call left is
// published by then.
#pragma once

#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace qz::testing {

// Waits until the worker has finished `passes` more passes than `from`; false when it stalls for a minute.
inline bool awaitWorkerPasses(const SpectrumAnalyzerProcessor& processor, uint64_t from, uint64_t passes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (processor.workerPasses.load(std::memory_order_acquire) < from + passes) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until a running worker has looked at everything fed so far (at once when no worker runs).
inline bool awaitWorkerCaughtUp(SpectrumAnalyzerProcessor& processor) {
    if (!processor.workerRunning()) return true;
    return awaitWorkerPasses(processor, processor.workerPasses.load(std::memory_order_acquire), 2);
}

} // namespace qz::testing
