// qz::OscilloscopeCorrelation: the state behind the oscilloscope's correlation trigger. A pool job
// cross-correlates the newest window of the first channel with the window at the previously accepted
// position (the anchor) and answers the lag at which the shape recurs; the application thread then moves the
// anchor and the displayed position.
#pragma once

#include "qz/audio/analysis/FFT.h"

#include <cstdint>
#include <vector>

namespace qz {

struct CorrResult {
    // Whole lag plus a sub-sample offset in [-1, 1].
    float lag = 0.0f;
    // 0 ... 1; 0 when either window holds too little energy.
    float confidence = 0.0f;
};

// Shared between the oscilloscope processor and its job in flight. While `busy` is set the job alone touches
// the vectors and `fft`; the application thread touches only anchor, hasAnchor, displayPosition,
// requestedSize and busy (and the vectors while no job is in flight).
class OscilloscopeCorrelation {
public:
    static constexpr int32_t kDefaultSize = 8192;
    // Results at or above it move the display.
    static constexpr float kAcceptConfidence = 0.55f;

    OscilloscopeCorrelation();
    OscilloscopeCorrelation(const OscilloscopeCorrelation&) = delete;
    OscilloscopeCorrelation& operator=(const OscilloscopeCorrelation&) = delete;

    // Sizes everything for n points (rounded down to a power of two in 4 ... 131072, as the transform takes
    // it), fills the window and forgets the anchor. Never while busy.
    void prepare(int32_t n);

    // Worker thread. c: the newest window, p: the anchored one, n points, lags 0 ... m-1 searched, f: the
    // anchor's fraction (p starts at anchor - f). Allocates nothing.
    CorrResult correlate(const float* c, const float* p, int32_t n, int32_t m, float f);

    // Application thread: s is the start of the newest window that the result belongs to.
    void applyResult(uint64_t s, const CorrResult& result);

    std::vector<float> current;
    std::vector<float> previous;
    dsp::FFT fft{uint32_t(kDefaultSize)};
    std::vector<float> windowedCurrent;
    std::vector<float> windowedPrevious;
    std::vector<float> spectrumCurrent;
    std::vector<float> spectrumPrevious;
    std::vector<float> crossSpectrum;
    std::vector<float> correlationBuffer;
    std::vector<float> window;
    int32_t size = 0;
    double anchor = 0.0;
    bool hasAnchor = false;
    int32_t requestedSize = kDefaultSize;
    int64_t displayPosition = 0;
    bool busy = false;
};

// The lag choice of a correlation, on its own so that it can be checked on a hand-made list: over
// values[0 ... j], the first lag L in 1 ... j-1 with values[L] >= 0.7 peak, values[L] > values[L-1] and
// values[L] >= values[L+1]; else j. `peak` is values[j].
int32_t chooseCorrelationLag(const float* values, int32_t j, float peak);

} // namespace qz
