// The analysis processors' worker thread.
#include "qz/audio/analysis/AnalysisListener.h"

#include "qz/base/Logger.h"

#include <exception>

namespace qz {

AnalysisListener::~AnalysisListener() {
    joinAnalysisWorker();
}

void AnalysisListener::startAnalysisWorker(const char* owner, const char* consequence) {
    stopRequested_.store(false, std::memory_order_release);
    // Called from a widget's layout: a thread that cannot be started must not end the process.
    try {
        worker_ = std::make_unique<std::thread>([this]() { workerLoop(); });
    } catch (const std::exception& error) {
        worker_.reset();
        currentLogger()->logFormat(LogLevel::Warning, LogPosition{}, "%s: no worker thread (%s)%s", owner,
                                   error.what(), consequence);
    }
}

void AnalysisListener::joinAnalysisWorker() {
    if (worker_) {
        stopRequested_.store(true, std::memory_order_release);
        worker_->join();
        worker_.reset();
    }
    stopRequested_.store(false, std::memory_order_release);
}

} // namespace qz
