// qz::dsp::FFT: chooses the power-of-two size of a request and owns the engine built for it.
#include "qz/audio/analysis/FFT.h"

#include "qz/audio/analysis/FFTRealImpl.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace qz::dsp {
namespace fft_facade {

using EngineFactory = std::unique_ptr<FFT::FFTImpl> (*)();

// The processor's answer does not change while the process runs.
bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

template <int bits>
std::unique_ptr<FFT::FFTImpl> makeEngine() {
    if (hasAvx2()) return std::make_unique<FFTRealImpl<bits, FFTIsa::Avx2>>();
    return std::make_unique<FFTRealImpl<bits, FFTIsa::Baseline>>();
}

// One engine class per size, so every loop bound of a transform is a constant. Entry i builds the
// engine of 2^(i + 2) points.
template <int... i>
constexpr std::array<EngineFactory, sizeof...(i)> engineFactories(std::integer_sequence<int, i...>) {
    return {&makeEngine<i + 2>...};
}

constexpr auto kEngineFactories = engineFactories(std::make_integer_sequence<int, 16>());

} // namespace fft_facade

std::unique_ptr<FFT::FFTImpl> makeFFTEngine(int n) {
    return fft_facade::kEngineFactories[n - 2]();
}

FFT::FFT(uint32_t requestedSize) {
    setSize(requestedSize);
}

FFT::~FFT() = default;

void FFT::setSize(uint32_t requestedSize) {
    const uint32_t chosen = std::bit_floor(std::clamp(requestedSize, kMinSize, kMaxSize));
    if (engine && int32_t(chosen) == currentSize) return;

    currentSize = int32_t(chosen);
    // The old engine goes first so that two engines never hold memory at once.
    engine.reset();
    engine = makeFFTEngine(std::countr_zero(chosen));
}

void FFT::forward(float* spectrum, const float* signal) {
    if (!engine) return;
    engine->forward(spectrum, signal);
}

void FFT::inverse(const float* spectrum, float* signal) {
    if (!engine) return;
    engine->inverse(spectrum, signal);
}

void FFT::rescale(float* data) const {
    if (!engine) return;
    engine->rescale(data);
}

} // namespace qz::dsp
