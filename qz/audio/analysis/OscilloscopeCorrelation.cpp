// The oscilloscope's correlation: a phase-weighted cross-correlation of two Hann-windowed windows through the
// FFT, the choice of the recurring lag, its sub-sample refinement, and how a result moves the anchor.
#include "qz/audio/analysis/OscilloscopeCorrelation.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Mean squared windowed sample below which a window counts as silent.
constexpr float kSilentMeanSquare = 0.000001f;
// An earlier local maximum of this share of the global one wins over it.
constexpr float kEarlierPeakShare = 0.7f;

} // namespace

OscilloscopeCorrelation::OscilloscopeCorrelation() {
    prepare(kDefaultSize);
}

void OscilloscopeCorrelation::prepare(int32_t n) {
    fft.setSize(uint32_t(std::max(n, 0)));
    n = fft.size();
    for (std::vector<float>* v : {&current, &previous, &windowedCurrent, &windowedPrevious, &spectrumCurrent,
                                  &spectrumPrevious, &crossSpectrum, &correlationBuffer, &window})
        v->assign(size_t(n), 0.0f);
    for (int32_t i = 0; i < n; ++i)
        window[size_t(i)] = 0.5f - 0.5f * std::cos((float(i) * kTwoPi) / float(n - 1));
    hasAnchor = false;
    size = n;
}

int32_t chooseCorrelationLag(const float* values, int32_t j, float peak) {
    if (!(peak > 0.0f)) return j;
    for (int32_t lag = 1; lag < j; ++lag) {
        const float v = values[lag];
        if (v >= kEarlierPeakShare * peak && v > values[lag - 1] && v >= values[lag + 1]) return lag;
    }
    return j;
}

CorrResult OscilloscopeCorrelation::correlate(const float* c, const float* p, int32_t n, int32_t m, float f) {
    float* wc = windowedCurrent.data();
    float* wp = windowedPrevious.data();
    const float* w = window.data();
    float ec = 0.0f;
    float ep = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        wc[i] = w[i] * c[i];
        wp[i] = w[i] * p[i];
        ec += wc[i] * wc[i];
        ep += wp[i] * wp[i];
    }
    const float invN = 1.0f / float(n);
    if (invN * ec < kSilentMeanSquare || invN * ep < kSilentMeanSquare) return {};

    float* sc = spectrumCurrent.data();
    float* sp = spectrumPrevious.data();
    float* x = crossSpectrum.data();
    fft.forward(sc, wc);
    fft.forward(sp, wp);
    const int32_t h = n / 2;
    x[0] = 0.0f;
    x[h] = 0.0f;
    x[1] = 0.0f;
    x[h + 1] = 0.0f;
    if (h > 2) {
        // The newest spectrum times the conjugate of the anchored one, in the same half-complex layout.
        float magnitudeSum = 0.0f;
        for (int32_t k = 2; k < h; ++k) {
            const float ar = sc[k], ai = sc[h + k], br = sp[k], bi = sp[h + k];
            x[k] = ar * br + ai * bi;
            x[h + k] = ai * br - ar * bi;
            magnitudeSum += std::sqrt(x[k] * x[k] + x[h + k] * x[h + k]);
        }
        // Phase weighting: strong bins approach unit magnitude, weak ones stay small.
        const float g = (magnitudeSum / float(h - 2)) * 0.25f + 1e-20f;
        for (int32_t k = 2; k < h; ++k) {
            const float scale = 1.0f / (std::sqrt(x[k] * x[k] + x[h + k] * x[h + k]) + g);
            x[k] *= scale;
            x[h + k] *= scale;
        }
    }
    float* r = correlationBuffer.data();
    fft.inverse(x, r);
    fft.rescale(r);

    const int32_t lags = std::clamp(m, 1, n);
    float peak = r[0];
    int32_t peakLag = 0;
    float spread = 0.0f;
    for (int32_t lag = 0; lag < lags; ++lag) {
        if (r[lag] > peak) {
            peak = r[lag];
            peakLag = lag;
        }
        spread += std::fabs(r[lag]);
    }
    const int32_t lag = chooseCorrelationLag(r, peakLag, peak);
    const float chosen = r[lag];

    // Least-squares shift that aligns the newest window with the anchored one interpolated at i + f.
    double sdd = 0.0;
    double sed = 0.0;
    for (int32_t i = 1; lag + i + 1 < n; ++i) {
        const float d = (c[lag + i + 1] - c[lag + i - 1]) * 0.5f;
        const float q = f >= 0.0f ? p[i] + f * (p[i + 1] - p[i]) : p[i] + f * (p[i] - p[i - 1]);
        const float e = q - c[lag + i];
        sdd += double(d) * double(d);
        sed += double(e) * double(d);
    }
    const double offset = sdd > 0.0 ? std::clamp(sed / sdd, -1.0, 1.0) : 0.0;

    CorrResult result;
    result.lag = float(double(lag) + offset);
    // The spread is averaged over the lags actually summed (one when fewer than two are searched).
    result.confidence = chosen > 0.0f ? std::max(0.0f, 1.0f - (spread / float(lags)) / chosen) : 0.0f;
    return result;
}

void OscilloscopeCorrelation::applyResult(uint64_t s, const CorrResult& result) {
    if (result.confidence >= kAcceptConfidence) {
        anchor = double(s) + double(result.lag);
        displayPosition = std::llround(anchor);
        return;
    }
    anchor = double(s);
}

} // namespace qz
