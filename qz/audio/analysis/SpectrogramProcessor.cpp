// The spectrogram's history, worker thread, line step, line writer and reassigned mode.
#include "qz/audio/analysis/SpectrogramProcessor.h"

#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/BlackmanWindow.h"
#include "qz/audio/analysis/SampleRing.h"
#include "qz/base/Logger.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <exception>
#include <numbers>
#include <thread>

namespace qz {

namespace {

// Turns audio into image lines on a worker thread. process appends blocks to two rings; workerLoop
// calls lineStep, which waits until a whole window is written. It then runs plainChannel for both
// channels and writeLine, or reassignedLine, which gathers energy in a ring of pending columns and
// lets emitColumn write the one that is complete. The rings and the image are shared without a
// lock, so each count is published after the data it covers.
constexpr uint32_t kSpectrogramRingMask = SpectrogramProcessor::kRingSize - 1;
// Keeps log10 away from zero: silence reads as -600 dB, which encodeLevel clamps to 0.
constexpr float kSpectrogramFloor = 1e-30f;
// Lines a worker may fall behind before it skips to the newest window.
constexpr int64_t kBacklogHops = 5;
// Audio is due this many milliseconds before the worker wakes for it.
constexpr int64_t kWakeEarlyMs = 5;
// Bounds the reassignment ring at 2 * 64 + 1 = 129 columns, however short the hop.
constexpr int32_t kMaxSpread = 64;
// Bins whose power is at most this get no reassignment corrections.
constexpr float kWeakBin = 1e-20f;

float spectrogramDecibels(float magnitude) {
    return 20.0f * std::log10(std::max(magnitude, kSpectrogramFloor));
}

void putLevel(uint8_t* point, float decibelsLevel) {
    const uint16_t v = SpectrogramProcessor::encodeLevel(decibelsLevel);
    point[0] = uint8_t(v >> 8);
    point[1] = uint8_t(v & 0xFF);
}

} // namespace

SpectrogramProcessor::SpectrogramProcessor() = default;

SpectrogramProcessor::~SpectrogramProcessor() {
    // The worker uses the rings, the image and the workerLoop override, so it has to end before
    // any of them is destroyed.
    stopWorker();
}

uint16_t SpectrogramProcessor::encodeLevel(float decibelsLevel) {
    float value = (decibelsLevel + 180.0f) / 192.0f;
    // The negated test also catches NaN, which would otherwise reach the integer conversion. A
    // level of 0 dB gives 180 / 192 = 0.9375 and is stored as 61439.
    if (!(value > 0.0f)) value = 0.0f;
    value = std::min(value, 1.0f);
    return uint16_t(std::min(int32_t(value * 65535.0f + 0.5f), 65535));
}

void SpectrogramProcessor::process(const AudioBlock& block) {
    if (!analysisWorkerStarted()) {
        written0_.store(0, std::memory_order_release);
        written1_.store(0, std::memory_order_release);
        return;
    }
    if (block.channelCount == 0 || block.channel0 == nullptr) return;
    const float* second =
        block.channelCount >= 2 && block.channel1 != nullptr ? block.channel1 : block.channel0;
    (void)windowRead_.load(std::memory_order_acquire);
    // Only process stores these counts, so relaxed loads are enough to see its own last values.
    const int64_t w0 = written0_.load(std::memory_order_relaxed);
    const int64_t w1 = written1_.load(std::memory_order_relaxed);
    copyIntoRing(ring0_, kRingSize, uint64_t(w0), block.channel0, block.frameCount);
    copyIntoRing(ring1_, kRingSize, uint64_t(w1), second, block.frameCount);
    // Channel 1 first: the worker reads channel 0's count and then both rings below it.
    written1_.store(w1 + block.frameCount, std::memory_order_release);
    written0_.store(w0 + block.frameCount, std::memory_order_release);
}

void SpectrogramProcessor::setSampleRate(double rate) {
    rate = AudioFeed::listenerRate(rate);
    if (rate == sampleRate_.load(std::memory_order_relaxed)) return;
    sampleRate_.store(rate, std::memory_order_release);
    // Set after the rate, so that a reader who acquires the flag also finds the new rate.
    settingsChanged.store(true, std::memory_order_release);
}

void SpectrogramProcessor::setFFTSize(int32_t n) {
    const uint32_t clamped = uint32_t(std::clamp(n, kMinFFTSize, kMaxFFTSize));
    // 700 lies 188 above 512, less than half of 512, and becomes 512; 768 lies exactly 256 above
    // and becomes 1024. The worker adopts the size at its next line step.
    const uint32_t below = std::bit_floor(clamped);
    // Ties go to the larger power.
    const int32_t size =
        int32_t(clamped - below >= below / 2 && below < uint32_t(kMaxFFTSize) ? below * 2 : below);
    if (size == fftSize_.load(std::memory_order_relaxed)) return;
    fftSize_.store(size, std::memory_order_release);
    settingsChanged.store(true, std::memory_order_release);
}

void SpectrogramProcessor::attachImage(uint8_t* pixels, int32_t width, int32_t height) {
    const bool wasRunning = analysisWorkerStarted();
    // The worker reads the pixel pointer and the sizes without a lock, so they change only while
    // it is stopped. The line counters keep their values: numbering goes on, and only the row a
    // line falls into follows the new height.
    if (wasRunning) stopWorker();
    image.pixels = pixels;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    if (wasRunning) startWorker();
}

void SpectrogramProcessor::acquireWorker() {
    ++users_;
    // Further users share the running worker; releaseWorker stops it when the count is back at 0,
    // so every acquire needs one release.
    if (users_ > 0 && !analysisWorkerStarted()) startWorker();
}

void SpectrogramProcessor::releaseWorker() {
    --users_;
    if (users_ == 0) stopWorker();
}

void SpectrogramProcessor::startWorker() {
    startAnalysisWorker("spectrogram", "");
}

void SpectrogramProcessor::stopWorker() {
    joinAnalysisWorker();
}

void SpectrogramProcessor::workerLoop() {
    // Sizing the transform and the reassigned mode's state allocates; running out of memory ends the
    // analysis, not the process.
    try {
        // Lives as long as one run of the worker: after a restart the transform is built anew and
        // lastStart is -1 again.
        SpectrogramLineState state;
        while (!analysisStopRequested()) {
            const int64_t written = image.linesWritten.load(std::memory_order_relaxed);
            const int64_t uploaded = image.linesUploaded.load(std::memory_order_acquire);
            // Once height lines await upload, the next line would overwrite one the widget has not
            // taken: with height 256, written 300 and uploaded 44 the worker idles. A height of 0
            // also ends here.
            if (paused.load(std::memory_order_relaxed) || image.pixels == nullptr || written < uploaded ||
                written - uploaded >= image.height) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // After an analysis the answer is 0 and the loop runs on at once, which lets a late
            // worker catch up.
            const int64_t waitMs = lineStep(state);
            if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
    } catch (const std::exception& error) {
        currentLogger()->logFormat(LogLevel::Warning, LogPosition{}, "spectrogram: analysis ended (%s)",
                                   error.what());
    }
}

int64_t SpectrogramProcessor::lineStep(SpectrogramLineState& state) {
    const int32_t n = fftSize_.load(std::memory_order_acquire);
    if (!state.fft || state.fft->size() != n) {
        // Restarts the sequence for the new size; if much audio is already there, the backlog rule
        // below then jumps to the newest window.
        state.lastStart = -1;
        if (!state.fft)
            state.fft = std::make_unique<dsp::FFT>(uint32_t(n));
        else
            state.fft->setSize(uint32_t(n));
        // The reassigned mode derives its own windows from this one, so it must be filled before
        // setupReassignment runs.
        fillBlackmanWindow(window_, n);
    }
    const double rate = sampleRate_.load(std::memory_order_acquire);
    const double hopSamples = interval.load(std::memory_order_relaxed) * rate;
    // At least one sample, and never beyond what the ring could hold.
    const int64_t hop = int64_t(std::clamp(hopSamples, 1.0, double(kRingSize)));
    const int64_t next = state.lastStart + hop;
    // The start of the newest window that is fully written; a start below it reads written samples
    // only.
    const int64_t latest = written0_.load(std::memory_order_acquire) - n;
    if (next >= latest) {
        // Wakes shortly before the window is complete; at least one millisecond, so that short hops do not
        // turn the wait into a spin.
        const double dueMs = 1000.0 * double(next - latest) / rate;
        // With 1000 samples missing at 44100 Hz this gives 22 - 5 = 17 ms. The cap keeps a sleep
        // below one second, so stop requests and new settings are noticed in time.
        return std::max<int64_t>(1, int64_t(std::min(dueMs, 1000.0)) - kWakeEarlyMs);
    }
    // At 44100 Hz and 1/600 s the hop is 73 samples, so a lag of more than 365 drops the lines
    // between. As next is below latest and at least 0, start is never negative.
    const int64_t start = latest - next > kBacklogHops * hop ? latest - 1 : next;
    lowestFraction_ = kLowestFrequency / (rate / 2.0);

    const bool wantReassign = reassign.load(std::memory_order_relaxed);
    if (wantReassign != reassignActive_) {
        // Entering the mode forces a fresh accumulator, so energy left from an earlier use is not
        // drawn. The unforced call below then follows changes of size, width or hop line by line.
        if (wantReassign) setupReassignment(n, rate, true);
        reassignActive_ = wantReassign;
    }
    if (wantReassign) {
        setupReassignment(n, rate, false);
        reassignedLine(start, n, rate, *state.fft);
    } else {
        plainChannel(0, start, n, *state.fft);
        plainChannel(1, start, n, *state.fft);
        // Published only after both channels have been read, because process takes it as the sign
        // that those reads are over.
        windowRead_.store(start, std::memory_order_release);
        writeLine(n / 2 + 1);
    }
    state.lastStart = start;
    return 0;
}

void SpectrogramProcessor::plainChannel(int32_t c, int64_t start, int32_t n, dsp::FFT& fft) {
    const float* ring = c == 0 ? ring0_ : ring1_;
    float* frame = frames_[c];
    float* spectrum = spectra_[c];
    // The cast keeps the low bits of the position, which is all the mask needs, so the index stays
    // right as the count grows.
    for (int32_t j = 0; j < n; ++j)
        frame[j] = ring[uint32_t(start + j) & kSpectrogramRingMask] * window_[j];
    fft.forward(spectrum, frame);
    fft.rescale(spectrum);
    // No doubling and no normalisation: a full-scale sine on a bin centre reads 20 log10(0.21).
    const int32_t h = n / 2;
    // Shifted by kGuard, so that indices from -kGuard up are valid. The spectrum holds real parts
    // at 0 ... h and the imaginary part of bin k at h + k: for n = 512, bin 3 uses entries 3 and
    // 259. Bins 0 and h have no imaginary part.
    BinLevel* levels = binLevels_ + kGuard;
    levels[0].channel[c] = spectrogramDecibels(std::fabs(spectrum[0]));
    for (int32_t k = 1; k < h; ++k)
        levels[k].channel[c] =
            spectrogramDecibels(std::sqrt(spectrum[k] * spectrum[k] + spectrum[h + k] * spectrum[h + k]));
    levels[h].channel[c] = spectrogramDecibels(std::fabs(spectrum[h]));
    // Repeats the end levels outwards, so that writeLine can interpolate past either end without a
    // special case.
    for (int32_t g = 1; g <= kGuard; ++g) {
        levels[-g].channel[c] = levels[0].channel[c];
        levels[h + g].channel[c] = levels[h].channel[c];
    }
}

bool SpectrogramProcessor::hasImage() const {
    return image.pixels != nullptr && image.height > 0;
}

// Divides by the height, so callers check hasImage first.
uint8_t* SpectrogramProcessor::lineAt(int64_t line) const {
    return image.pixels + size_t(line % image.height) * size_t(image.width) * 4;
}

void SpectrogramProcessor::writeLine(int32_t bins) {
    // A pause that begins during the analysis drops this line, although lineStep still moves on
    // past its window.
    if (paused.load(std::memory_order_relaxed) || !hasImage()) return;
    const int32_t width = image.width;
    const bool logAxis = logFrequency.load(std::memory_order_relaxed);
    const double span = logAxis ? std::log2(1.0 / lowestFraction_) : double(bins);
    // Octaves or bins per point. Dividing by width - 1 puts the lower edge of the last point at
    // bins, the top of the axis: on the log axis bin100 * 2^span = bins.
    const double g = span / double(std::max(width - 1, 1));
    const double bin100 = double(bins) * lowestFraction_;
    const BinLevel* levels = binLevels_ + kGuard;
    const int64_t line = image.linesWritten.load(std::memory_order_relaxed);
    uint8_t* out = lineAt(line);
    // A point's upper edge is the next one's lower edge: each edge is computed once.
    const auto edge = [&](int32_t x) { return logAxis ? bin100 * std::exp2(double(x) * g) : double(x) * g; };
    double e1 = edge(0);
    for (int32_t x = 0; x < width; ++x) {
        const double e0 = e1;
        e1 = edge(x + 1);
        // At rates below 200 Hz the log span is negative and the edges run downwards.
        const double lo = std::min(e0, e1);
        const double hi = std::max(e0, e1);
        float level[2];
        // Edges 2.3 and 3.1 give 4 > 3, so bins 2 and 3 are compared; edges 2.3 and 2.9 give 3 >
        // 3, which fails, and the point is interpolated at 2.6.
        if (std::ceil(hi) > std::floor(lo) + 1.0) {
            // The point spans several bins: their maximum.
            const int32_t first = int32_t(std::clamp(std::floor(lo), 0.0, double(bins - 1)));
            // At least one bin is read even when both edges lie beyond the last bin, and the guard
            // entries stay out of the maximum.
            const int32_t end = std::max(int32_t(std::min(std::ceil(hi), double(bins))), first + 1);
            for (int32_t c = 0; c < 2; ++c) {
                float m = levels[first].channel[c];
                for (int32_t k = first + 1; k < end; ++k)
                    m = std::max(m, levels[k].channel[c]);
                level[c] = m;
            }
        } else {
            // Between two bins: interpolated; the guard entries serve the neighbours of both ends, and
            // positions beyond them (rates of 200 Hz or less put 100 Hz above Nyquist) take the last one.
            const double v = (lo + hi) / 2.0;
            // Position 2.6 splits into i = 2 and f = 0.6: 0.4 of bin 2 plus 0.6 of bin 3.
            double i = std::floor(v);
            double f = v - i;
            if (!(i >= -kGuard)) {
                i = -kGuard;
                f = 0.0;
            } else if (i > double(bins + kGuard - 2)) {
                // For 257 bins k becomes 265 and k + 1 = 266, the last guard entry, which f = 1
                // selects alone.
                i = double(bins + kGuard - 2);
                f = 1.0;
            }
            const int32_t k = int32_t(i);
            for (int32_t c = 0; c < 2; ++c)
                level[c] = float(1.0 - f) * levels[k].channel[c] + float(f) * levels[k + 1].channel[c];
        }
        putLevel(out + x * 4, level[0]);
        putLevel(out + x * 4 + 2, level[1]);
    }
    // Stored after the pixels with release, so a reader who acquires the count finds the whole
    // line.
    image.linesWritten.store(line + 1, std::memory_order_release);
}

void SpectrogramProcessor::setupReassignment(int32_t n, double rate, bool force) {
    if (!reassignment_) reassignment_ = std::make_unique<ReassignmentState>();
    ReassignmentState& r = *reassignment_;
    // The reach of a window in lines: half its length over the hop, rounded up. For n = 512 and a
    // hop of 73.5 samples, 256 / 73.5 = 3.48 gives a spread of 4.
    const double hopSamples = std::max(interval.load(std::memory_order_relaxed) * rate, 1.0);
    const int32_t spread =
        int32_t(std::clamp(std::ceil(double(n / 2) / hopSamples), 1.0, double(kMaxSpread)));
    const bool sizeChanged = r.setupSize != n;
    if (sizeChanged) {
        r.derivativeWindow.assign(size_t(n), 0.0f);
        r.timeWindow.assign(size_t(n), 0.0f);
        if (n > 1) {
            // The window's slope per sample: central differences inside, one-sided ones at the two
            // ends, where a neighbour is missing.
            r.derivativeWindow[0] = window_[1] - window_[0];
            for (int32_t j = 1; j + 1 < n; ++j)
                r.derivativeWindow[size_t(j)] = (window_[j + 1] - window_[j - 1]) / 2.0f;
            r.derivativeWindow[size_t(n - 1)] = window_[n - 1] - window_[n - 2];
        }
        double sum = 0.0;
        double sumSquares = 0.0;
        // Time is counted from the middle of the window, so the time correction is an offset in
        // samples from that middle.
        const double centre = double(n - 1) / 2.0;
        for (int32_t j = 0; j < n; ++j) {
            r.timeWindow[size_t(j)] = float(double(window_[j]) * (double(j) - centre));
            sum += double(window_[j]);
            sumSquares += double(window_[j]) * double(window_[j]);
        }
        // The energy a sine's peak bin collects grows with the window's equivalent noise bandwidth.
        r.bandwidthFactor = sum > 0.0 ? double(n) * sumSquares / (sum * sum) : 1.0;
        // Sized here once per transform size, so that reassignedLine can fill them without
        // allocating.
        for (std::vector<float>* v :
             {&r.derivativeFrame, &r.timeFrame, &r.derivativeSpectrum, &r.timeSpectrum})
            v->assign(size_t(n), 0.0f);
        r.frequencyCorrection.assign(size_t(n / 2 + 1), 0.0f);
        r.timeCorrection.assign(size_t(n / 2 + 1), 0.0f);
        r.setupSize = n;
    }
    // One window can add to columns from spread before to spread after its own; this length gives
    // each of them a separate slot, 9 for a spread of 4.
    const int32_t ringLength = 2 * spread + 1;
    const int32_t width = image.width;
    // Called for each line, so unchanged sizes must leave the accumulator alone: it holds energy
    // of columns not yet emitted. Any change below discards them and restarts the count.
    if (!force && !sizeChanged && width == r.setupWidth && spread == r.setupSpread &&
        ringLength == r.ringLength)
        return;
    r.accumulator.assign(size_t(ringLength) * size_t(width) * 2, 0.0f);
    r.ringLength = ringLength;
    r.accWidth = width;
    r.spread = spread;
    r.columnCount = 0;
    r.setupWidth = width;
    r.setupSpread = spread;
}

void SpectrogramProcessor::reassignedLine(int64_t start, int32_t n, double rate, dsp::FFT& fft) {
    ReassignmentState& r = *reassignment_;
    const int32_t h = n / 2;
    const int32_t bins = h + 1;
    const int32_t width = r.accWidth;
    const bool logAxis = logFrequency.load(std::memory_order_relaxed);
    const double hop = std::max(interval.load(std::memory_order_relaxed) * rate, 1.0);
    const double unit =
        (logAxis ? std::log2(1.0 / lowestFraction_) : double(bins)) / double(std::max(width - 1, 1));
    const double bin100 = double(bins) * lowestFraction_;
    // The derivative ratio is in radians per sample; n / (2 pi) turns it into bins, about 81.5 per
    // radian for n = 512.
    const double binsPerRadian = double(n) / (2.0 * std::numbers::pi);

    for (int32_t c = 0; c < 2; ++c) {
        const float* ring = c == 0 ? ring0_ : ring1_;
        float* frame = frames_[c];
        float* spectrum = spectra_[c];
        // The same samples go through three windows, so the three spectra can be compared bin by
        // bin.
        for (int32_t j = 0; j < n; ++j) {
            const float x = ring[uint32_t(start + j) & kSpectrogramRingMask];
            frame[j] = x * window_[j];
            r.derivativeFrame[size_t(j)] = x * r.derivativeWindow[size_t(j)];
            r.timeFrame[size_t(j)] = x * r.timeWindow[size_t(j)];
        }
        fft.forward(spectrum, frame);
        fft.forward(r.derivativeSpectrum.data(), r.derivativeFrame.data());
        fft.forward(r.timeSpectrum.data(), r.timeFrame.data());
        fft.rescale(spectrum);
        fft.rescale(r.derivativeSpectrum.data());
        fft.rescale(r.timeSpectrum.data());
        const float* ds = r.derivativeSpectrum.data();
        const float* ts = r.timeSpectrum.data();

        for (int32_t k = 0; k <= h; ++k) {
            const bool hasImaginary = k > 0 && k < h;
            const float xr = spectrum[k], xi = hasImaginary ? spectrum[h + k] : 0.0f;
            const float dr = ds[k], di = hasImaginary ? ds[h + k] : 0.0f;
            const float tr = ts[k], ti = hasImaginary ? ts[h + k] : 0.0f;
            const float p = xr * xr + xi * xi;
            // Dividing by a tiny power would give wild corrections, so a weak bin keeps its own
            // place and time.
            if (p <= kWeakBin) {
                r.frequencyCorrection[size_t(k)] = 0.0f;
                r.timeCorrection[size_t(k)] = 0.0f;
            } else {
                // The imaginary part of conj(X) * D over the power, where D is the derivative
                // spectrum; the time correction is the real part of conj(X) * T over the power.
                r.frequencyCorrection[size_t(k)] =
                    float(binsPerRadian * double(xr * di - xi * dr) / double(p));
                r.timeCorrection[size_t(k)] = (xr * tr + xi * ti) / p;
            }
            if (!(p > 0.0f)) continue;
            const double v = double(k) + double(r.frequencyCorrection[size_t(k)]);
            // log2 needs a positive position; the negated tests here and below also drop NaN.
            if (!(v > 0.0)) continue;
            const double position = logAxis ? std::log2(v / bin100) / unit : v / unit;
            const double rounded = position + 0.5;
            // Checked before the conversion to int, which truncates towards zero: values between
            // -1 and 0 land on point 0, and nothing at or past width gets through.
            if (!(rounded > -1.0) || !(rounded < double(width))) continue;
            const int32_t point = int32_t(rounded);
            const double shiftLines = double(r.timeCorrection[size_t(k)]) / hop;
            // Below spread + 0.5 the rounded shift is at most spread; a larger one would wrap
            // round the ring into the column of another time.
            if (!(std::fabs(shiftLines) < double(r.spread) + 0.5)) continue;
            const int64_t column = r.columnCount + std::lround(shiftLines);
            // Happens only in the first windows, whose energy can point to times before column 0.
            if (column < 0) continue;
            // Energies that meet on one point add up, whereas writeLine takes the loudest bin.
            r.accumulator[(size_t(column % r.ringLength) * size_t(width) + size_t(point)) * 2 + size_t(c)] +=
                p;
        }
    }
    windowRead_.store(start, std::memory_order_release);
    // The next window reaches back only to columnCount + 1 - spread, so this column is complete.
    // The image therefore trails the analysis by spread lines, and the first spread windows write
    // none.
    if (r.columnCount - r.spread >= 0) emitColumn(r.columnCount - r.spread);
    ++r.columnCount;
}

void SpectrogramProcessor::emitColumn(int64_t column) {
    ReassignmentState& r = *reassignment_;
    const int32_t width = r.accWidth;
    const double bandwidth = std::max(r.bandwidthFactor, 1e-9);
    float* energies = r.accumulator.data() + size_t(column % r.ringLength) * size_t(width) * 2;
    if (!hasImage()) {
        // Cleared even without an image, because the slot is about to be used again.
        std::fill_n(energies, size_t(width) * 2, 0.0f);
        return;
    }
    const int64_t line = image.linesWritten.load(std::memory_order_relaxed);
    uint8_t* out = lineAt(line);
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t c = 0; c < 2; ++c) {
            float& e = energies[size_t(x) * 2 + size_t(c)];
            // Dividing by the bandwidth factor offsets the energy a sine spreads over several
            // bins, and the root turns power back into the magnitude the decibel formula expects.
            putLevel(out + x * 4 + c * 2, spectrogramDecibels(float(std::sqrt(double(e) / bandwidth))));
            // The slot next serves the column ringLength further on, which the very next window
            // can reach: with a spread of 4, window 4 emits column 0 and window 5 may add to
            // column 9.
            e = 0.0f;
        }
    }
    image.linesWritten.store(line + 1, std::memory_order_release);
}

} // namespace qz
