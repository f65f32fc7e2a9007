// qz::SpectrumAnalyzerProcessor: the spectrum analyzer's listener. It keeps the newest 262144 samples of the
// first channel; a worker thread of its own windows the newest fftSize samples (Blackman, unit mean),
// transforms them and publishes levels in dB through a triple buffer that the widget takes from each frame.
#pragma once

#include "qz/audio/analysis/AnalysisListener.h"
#include "qz/audio/analysis/FFT.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qz {

// One published spectrum: fftSize / 2 + 1 levels in dB, level k at frequency k * sampleRate / fftSize.
struct SpectrumResult {
    std::vector<float> levels;
    double sampleRate = 44100.0;
    int32_t fftSize = 512;
};

// The worker's own analysis state, on the worker's stack for the worker's life.
struct SpectrumAnalysisState {
    std::unique_ptr<dsp::FFT> fft;
    std::vector<float> frame;
    std::vector<float> spectrum;
    std::vector<float> window;
    // First sample number of the last analysed window; -1 before the first.
    int64_t lastStart = -1;
};

// Threads: the application thread calls process, setSampleRate, reset, setFFTSize and takeResult; the worker
// runs analysisStep. The ring is read by the worker without a lock: it reads only the newest fftSize <= 65536
// samples below `written`. resultMutex guards the three slot indices and `fresh` (held only for a swap),
// workerMutex the worker's start and stop.
class SpectrumAnalyzerProcessor : public AnalysisListener {
public:
    SpectrumAnalyzerProcessor();
    // Stops the worker.
    ~SpectrumAnalyzerProcessor() override;

    // Appends the first channel.
    void process(const AudioBlock& block) override;
    // Stores the rate and replaces the worker by a new one with fresh analysis state. A worker that cannot
    // be started logs a warning and leaves the processor stopped until the next call.
    void setSampleRate(double rate) override;
    // Stops the worker and forgets the history; stopped until the next setSampleRate.
    void reset() override;

    // Clamps to 4 ... 65536 and rounds down to a power of two; the next analysis uses it.
    void setFFTSize(int32_t n);
    // The newest spectrum not taken yet, or null. It stays valid and untouched until a later call returns
    // another one.
    const SpectrumResult* takeResult();

    // One analysis (worker thread, or a test or benchmark while no worker runs): the newest complete window
    // when it lies more than a hop after the last one. True when a spectrum was published. Allocates nothing
    // once the sizes stand.
    bool analysisStep(SpectrumAnalysisState& state);

    bool workerRunning();
    int64_t writtenCount() const { return written.load(std::memory_order_acquire); }

    // The worker analyses every `interval` seconds (at most 60 times a second).
    std::atomic<double> interval{1.0 / 30.0};
    // While set the worker idles and the widget takes no spectra.
    std::atomic<bool> paused{false};
    // The worker's finished passes (an analysis tried, or an idle wait while paused), counted across
    // workers. Once it has grown by two after a call returns, a worker has looked at the state that call
    // left: what it would publish is published.
    std::atomic<uint64_t> workerPasses{0};

private:
    void stopWorker();
    void workerLoop() override;

    float ring[kRingSize] = {};
    std::atomic<int64_t> written{0};
    // The start of the window the worker read last, stored with release after reading it; process loads
    // it with acquire, which orders the worker's reads before the slots are written again.
    std::atomic<int64_t> windowRead{-1};
    std::unique_ptr<SpectrumResult> results[3];
    int32_t writeIndex = 0;
    int32_t readyIndex = 1;
    int32_t readIndex = 2;
    std::mutex resultMutex;
    bool fresh = false;
    std::mutex workerMutex;
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int32_t> fftSize{8192};
};

} // namespace qz
