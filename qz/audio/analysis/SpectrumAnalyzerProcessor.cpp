// The spectrum analyzer's history, worker thread, analysis step and triple buffer.
#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"

#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/BlackmanWindow.h"
#include "qz/audio/analysis/SampleRing.h"
#include "qz/base/Logger.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace qz {

namespace {

// Turns a stream of samples into decibel spectra on a separate thread. process fills a ring and
// advances a running sample count; workerLoop polls that count through analysisStep, which windows
// and transforms the newest samples and then swaps the finished slot into place for takeResult.
// The count keeps growing while the ring wraps, so it also tells whether enough new audio has
// arrived. Analysis in the background begins only once setSampleRate has started a worker, and
// reset and the destructor join it.
constexpr uint32_t kAnalyzerRingMask = SpectrumAnalyzerProcessor::kRingSize - 1;
constexpr double kShortestInterval = 1.0 / 60.0;
constexpr float kAnalyzerFloor = 1e-30f;

// The floor keeps silence finite: log10(0) would be minus infinity, while 1e-30 gives -600 dB. A
// magnitude of 1 reads 0 dB, and 0.5 about -6 dB.
float analyzerDecibels(float magnitude) {
    return 20.0f * std::log10(std::max(magnitude, kAnalyzerFloor));
}

} // namespace

SpectrumAnalyzerProcessor::SpectrumAnalyzerProcessor() {
    for (std::unique_ptr<SpectrumResult>& result : results)
        result = std::make_unique<SpectrumResult>();
}

// The worker runs this object's workerLoop on its members, so it must be joined before they are
// destroyed.
SpectrumAnalyzerProcessor::~SpectrumAnalyzerProcessor() {
    stopWorker();
}

void SpectrumAnalyzerProcessor::process(const AudioBlock& block) {
    if (block.channelCount == 0 || block.channel0 == nullptr) return;
    (void)windowRead.load(std::memory_order_acquire);
    const int64_t w = written.load(std::memory_order_relaxed);
    copyIntoRing(ring, kRingSize, uint64_t(w), block.channel0, block.frameCount);
    // Stored after the copy, so a worker that acquires the new count also sees the samples below
    // it.
    written.store(w + block.frameCount, std::memory_order_release);
}

void SpectrumAnalyzerProcessor::setSampleRate(double rate) {
    sampleRate.store(AudioFeed::listenerRate(rate), std::memory_order_release);
    // stopWorker would lock this same non-recursive mutex, so the join is called directly; one
    // lock over both steps also hides the gap between workers from workerRunning.
    std::lock_guard<std::mutex> lock(workerMutex);
    joinAnalysisWorker();
    startAnalysisWorker("spectrum analyzer", "; analysis stopped");
}

void SpectrumAnalyzerProcessor::stopWorker() {
    std::lock_guard<std::mutex> lock(workerMutex);
    joinAnalysisWorker();
}

void SpectrumAnalyzerProcessor::reset() {
    // Joining comes first so that no running analysis sees the count fall to 0. The next worker's
    // state starts with lastStart at -1 and accepts the restarted numbering.
    stopWorker();
    written.store(0, std::memory_order_release);
}

bool SpectrumAnalyzerProcessor::workerRunning() {
    std::lock_guard<std::mutex> lock(workerMutex);
    return analysisWorkerStarted();
}

void SpectrumAnalyzerProcessor::setFFTSize(int32_t n) {
    // For example, 5000 becomes 4096.
    fftSize.store(int32_t(std::bit_floor(uint32_t(std::clamp(n, kMinFFTSize, kMaxFFTSize)))),
                  std::memory_order_release);
}

const SpectrumResult* SpectrumAnalyzerProcessor::takeResult() {
    std::lock_guard<std::mutex> lock(resultMutex);
    if (!fresh) return nullptr;
    // The slot read so far goes back into circulation here, which is why the previous pointer is
    // valid only until this swap.
    std::swap(readyIndex, readIndex);
    fresh = false;
    return results[readIndex].get();
}

void SpectrumAnalyzerProcessor::workerLoop() {
    // Sizing the analysis state allocates; running out of memory ends the analysis, not the process.
    try {
        SpectrumAnalysisState state;
        while (!analysisStopRequested()) {
            if (paused.load(std::memory_order_relaxed)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                workerPasses.fetch_add(1, std::memory_order_release);
                continue;
            }
            const bool published = analysisStep(state);
            workerPasses.fetch_add(1, std::memory_order_release);
            if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const std::exception& error) {
        currentLogger()->logFormat(LogLevel::Warning, LogPosition{}, "spectrum analyzer: analysis ended (%s)",
                                   error.what());
    }
}

bool SpectrumAnalyzerProcessor::analysisStep(SpectrumAnalysisState& state) {
    const int32_t n = fftSize.load(std::memory_order_acquire);
    const double rate = sampleRate.load(std::memory_order_acquire);
    const int64_t start = written.load(std::memory_order_acquire) - n;
    if (start < 0) return false;
    // At 48000 Hz and an interval of 1/30 s the hop is 1600 samples, so the window must start at
    // least 1601 samples after the last one.
    const int64_t hop = int64_t(std::max(kShortestInterval, interval.load(std::memory_order_relaxed)) * rate);
    if (state.lastStart >= 0 && start <= state.lastStart + hop) return false;

    if (!state.fft) state.fft = std::make_unique<dsp::FFT>(uint32_t(n));
    // The window's length doubles as the record of the size in use; a mismatch rebuilds the window
    // and resizes the transform together.
    if (state.window.size() != size_t(n)) {
        state.window.resize(size_t(n));
        fillBlackmanWindow(state.window.data(), n);
        double sum = 0.0;
        for (float w : state.window)
            sum += double(w);
        // Unit mean, so that a full-scale sine on a bin centre reads 0 dB.
        if (sum > 0.0) {
            const float factor = float(double(n) / sum);
            for (float& w : state.window)
                w *= factor;
        }
        state.fft->setSize(uint32_t(n));
    }

    // Read without the lock because only this function changes writeIndex.
    SpectrumResult& result = *results[writeIndex];
    result.levels.resize(size_t(n / 2 + 1));
    result.fftSize = n;
    result.sampleRate = rate;

    state.frame.resize(size_t(n));
    state.spectrum.resize(size_t(n));
    float* frame = state.frame.data();
    const float* window = state.window.data();
    // Cutting the sample number to 32 bits is harmless, as the mask keeps only lower bits than
    // that.
    for (int32_t i = 0; i < n; ++i)
        frame[i] = ring[uint32_t(start + i) & kAnalyzerRingMask] * window[i];
    windowRead.store(start, std::memory_order_release);
    float* spectrum = state.spectrum.data();
    state.fft->forward(spectrum, frame);
    state.fft->rescale(spectrum);

    // Bins between DC and Nyquist are doubled: a full-scale sine's energy splits between k and -k.
    const int32_t h = n / 2;
    // With n = 8, h is 4 and there are 5 levels: bin 1 combines spectrum[1] and spectrum[5], while
    // bins 0 and 4 are single values and are not doubled.
    float* levels = result.levels.data();
    levels[0] = analyzerDecibels(std::fabs(spectrum[0]));
    for (int32_t k = 1; k < h; ++k)
        levels[k] =
            analyzerDecibels(2.0f * std::sqrt(spectrum[k] * spectrum[k] + spectrum[h + k] * spectrum[h + k]));
    levels[h] = analyzerDecibels(std::fabs(spectrum[h]));

    {
        std::lock_guard<std::mutex> lock(resultMutex);
        // A ready spectrum that was never taken becomes the next write slot, so a slow reader
        // skips results and never blocks the worker for long.
        std::swap(writeIndex, readyIndex);
        fresh = true;
    }
    state.lastStart = start;
    return true;
}

} // namespace qz
