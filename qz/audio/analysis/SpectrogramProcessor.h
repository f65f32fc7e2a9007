// qz::SpectrogramProcessor: turns two channels of audio into the lines of a scrolling spectrogram image. A
// worker thread analyses one Blackman-windowed window of each channel per hop and writes one line of 16-bit
// levels per hop into an image that the widget lends it, on a logarithmic frequency axis from 100 Hz to
// Nyquist (or linear from 0 Hz), optionally sharpened by time-frequency reassignment.
#pragma once

#include "qz/audio/analysis/AnalysisListener.h"
#include "qz/audio/analysis/FFT.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

// The lent pixel buffer. Line L occupies the 4 * width bytes at (L mod height) * width * 4; each point is
// channel 0's 16-bit level then channel 1's, high byte first, encoding -180 ... +12 dB linearly.
struct SpectrogramImage {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    // Written by the worker, read by the widget.
    std::atomic<int64_t> linesWritten{0};
    // Stored by the widget after it uploaded the lines below it.
    std::atomic<int64_t> linesUploaded{0};
};

// The reassigned mode's state, allocated by its first set-up.
struct ReassignmentState {
    std::vector<float> derivativeWindow;
    std::vector<float> timeWindow;
    double bandwidthFactor = 1.0;
    std::vector<float> derivativeFrame;
    std::vector<float> timeFrame;
    std::vector<float> derivativeSpectrum;
    std::vector<float> timeSpectrum;
    std::vector<float> frequencyCorrection;
    std::vector<float> timeCorrection;
    std::vector<float> accumulator;
    int32_t ringLength = 0;
    int32_t accWidth = 0;
    int32_t spread = 0;
    int64_t columnCount = 0;
    int32_t setupSize = 0;
    int32_t setupWidth = 0;
    int32_t setupSpread = 0;
};

// The line step's own state: the transform and the start of the last analysed window.
struct SpectrogramLineState {
    std::unique_ptr<dsp::FFT> fft;
    int64_t lastStart = -1;
};

// Threads: the application thread calls process, the setters, attachImage, acquireWorker and releaseWorker
// and touches the image counters; the worker runs the line steps. The rings are read by the worker without a
// lock (it stays within a few hops of the newest audio); the pixel buffer is written only in lines the widget
// has not taken yet. The buffer must stay valid while a worker runs.
class SpectrogramProcessor : public AnalysisListener {
public:
    // Entries before bin 0 (holding the DC level) and after bin N/2 (holding the Nyquist level).
    static constexpr int32_t kGuard = 10;
    static constexpr double kLowestFrequency = 100.0;

    SpectrogramProcessor();
    // Stops the worker.
    ~SpectrogramProcessor() override;

    // While a worker runs, appends channel 0 and channel 1 (channel 0 again for a mono block); while none
    // runs, stores nothing and keeps both counts at 0.
    void process(const AudioBlock& block) override;
    // A changed rate is stored and sets settingsChanged.
    void setSampleRate(double rate) override;
    double sampleRate() const { return sampleRate_.load(std::memory_order_acquire); }
    int32_t fftSize() const { return fftSize_.load(std::memory_order_acquire); }
    // Clamps to 4 ... 65536 and rounds to the nearest power of two, ties up; a change sets settingsChanged.
    void setFFTSize(int32_t n);

    // Stops a running worker around the change of the buffer and restarts it.
    void attachImage(uint8_t* pixels, int32_t width, int32_t height);
    void acquireWorker();
    void releaseWorker();
    bool workerRunning() const { return analysisWorkerStarted(); }

    // One line step (worker thread, or a test or benchmark while the worker stays idle): analyses the next
    // window when enough audio is there and writes its line. Answers the milliseconds to wait for audio, 0
    // after an analysis. Allocates nothing once the sizes stand (the reassigned mode's first set-up
    // allocates).
    int64_t lineStep(SpectrogramLineState& state);

    // A level in dB as a point stores it: round(clamp((dB + 180) / 192, 0, 1) * 65535); NaN gives 0.
    static uint16_t encodeLevel(float decibels);

    SpectrogramImage image;
    std::atomic<bool> paused{false};
    // 1: points spaced logarithmically from 100 Hz to Nyquist; 0: linearly from 0 Hz.
    std::atomic<bool> logFrequency{true};
    // Seconds between two lines; the hop is its product with the rate, at least one sample.
    std::atomic<double> interval{1.0 / 600.0};
    std::atomic<bool> reassign{false};
    // Set whenever the rate or the size changes; the widget exchanges it to false.
    std::atomic<bool> settingsChanged{true};

private:
    struct BinLevel {
        float channel[2];
    };

    void startWorker();
    void stopWorker();
    void workerLoop() override;
    // Window, transform and bin levels of channel c for the window at `start`.
    void plainChannel(int32_t c, int64_t start, int32_t n, dsp::FFT& fft);
    void writeLine(int32_t bins);
    void setupReassignment(int32_t n, double rate, bool force);
    void reassignedLine(int64_t start, int32_t n, double rate, dsp::FFT& fft);
    void emitColumn(int64_t column);
    bool hasImage() const;
    uint8_t* lineAt(int64_t line) const;

    float ring0_[kRingSize] = {};
    std::atomic<int64_t> written0_{0};
    float ring1_[kRingSize] = {};
    std::atomic<int64_t> written1_{0};
    // The start of the window the worker read last (release); process loads it with acquire, which orders
    // the worker's reads before the slots are written again.
    std::atomic<int64_t> windowRead_{-1};
    int32_t users_ = 0;
    std::atomic<double> sampleRate_{44100.0};
    std::atomic<int32_t> fftSize_{512};
    double lowestFraction_ = kLowestFrequency / 22050.0;
    float window_[kMaxFFTSize] = {};
    float frames_[2][kMaxFFTSize] = {};
    float spectra_[2][kMaxFFTSize] = {};
    BinLevel binLevels_[kGuard + kMaxFFTSize / 2 + 1 + kGuard] = {};
    std::unique_ptr<ReassignmentState> reassignment_;
    bool reassignActive_ = false;
};

} // namespace qz
