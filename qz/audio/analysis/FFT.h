// qz::dsp::FFT: real-input, single-precision FFT of power-of-two sizes from 4 to 131072 points.
// The spectrum is half-complex: f[k] = Re X_k for k = 0 ... N/2 and f[N/2 + k] = -Im X_k for
// k = 1 ... N/2 - 1, with X_k = sum x[j] e^(-2 pi i jk / N). Transforms are unscaled.
#pragma once

#include <cstdint>
#include <memory>

namespace qz::dsp {

// One object serves one thread at a time; separate objects share nothing. Transforms allocate
// nothing and take no lock, so they may run on an audio or worker thread once the size is set.
// They keep twiddles and staging copies on the stack, at most about 13 KiB.
class FFT {
public:
    // The engine of one fixed size. Arrays must hold N floats, be distinct and must not overlap;
    // only float alignment is required.
    class FFTImpl {
    public:
        virtual void forward(float* spectrum, const float* signal) = 0;
        virtual void inverse(const float* spectrum, float* signal) = 0;
        virtual void rescale(float* data) const = 0;
        virtual ~FFTImpl() = default;
    };

    static constexpr uint32_t kMinSize = 4;
    static constexpr uint32_t kMaxSize = 131072;

    // Builds the engine for the requested size (see setSize). Lets std::bad_alloc through.
    explicit FFT(uint32_t requestedSize);
    ~FFT();

    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // Chooses N, the largest power of two not above the request clamped to 4 ... 131072, and
    // builds its engine. The same size with an engine in place costs one comparison. When the
    // engine cannot be allocated, std::bad_alloc propagates and the FFT keeps the new size with
    // no engine; the transforms then do nothing until setSize succeeds.
    void setSize(uint32_t requestedSize);

    // The N chosen by the last setSize (not the requested value), even if building failed.
    int32_t size() const { return currentSize; }

    // Reads N samples from signal and writes N half-complex values to spectrum.
    void forward(float* spectrum, const float* signal);
    // Reads N half-complex values and writes N samples multiplied by N: inverse(forward(x)) = N x.
    void inverse(const float* spectrum, float* signal);
    // Multiplies N values in place by exactly 2^-log2(N).
    void rescale(float* data) const;

private:
    std::unique_ptr<FFTImpl> engine; // null only after a failed build
    int32_t currentSize = 0;
};

} // namespace qz::dsp
