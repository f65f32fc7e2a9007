// qz::AnalysisListener: the skeleton the analysis processors share. Each keeps the newest kRingSize samples
// of its channels in rings of its own and runs a worker thread of its own that transforms windows of
// kMinFFTSize ... kMaxFFTSize samples from them until asked to stop.
#pragma once

#include "qz/audio/analysis/AudioListener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace qz {

// Threads: the owner's application thread starts and stops the worker; the worker runs workerLoop and reads
// stopRequested. A derived class stops its worker in its own destructor, before its members go.
class AnalysisListener : public AudioListener {
public:
    static constexpr uint32_t kRingSize = 262144;
    static constexpr int32_t kMinFFTSize = 4;
    static constexpr int32_t kMaxFFTSize = 65536;

    ~AnalysisListener() override;

protected:
    // Starts a thread running workerLoop. A thread that cannot be started logs the warning
    // "<owner>: no worker thread (<reason>)<consequence>" and leaves the worker stopped.
    void startAnalysisWorker(const char* owner, const char* consequence);
    // Asks the running worker to stop and waits for it; nothing when none runs. Clears the request after.
    void joinAnalysisWorker();
    bool analysisWorkerStarted() const { return worker_ != nullptr; }
    bool analysisStopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

    // The worker's body: runs until analysisStopRequested().
    virtual void workerLoop() = 0;

private:
    std::unique_ptr<std::thread> worker_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace qz
