// The rising chirp the spectrogram tests analyse, as a visualizer's audio source.
#pragma once

#include "qz/audio/analysis/VisualizerAudioSource.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace qz::testing {

// 200 Hz rising to 16 kHz over 1.5 s, exponentially, at half scale; the right channel a quarter lower.
class ChirpSource : public VisualizerAudioSource {
public:
    double sampleRate() const override { return 44100.0; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return written; }
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override {
        const double k = std::log(16000.0 / 200.0) / 1.5;
        for (uint32_t j = 0; j < count; ++j) {
            const double t = double(position + j) / 44100.0;
            const double phase = 2.0 * std::numbers::pi * 200.0 * (std::exp(k * t) - 1.0) / k;
            destination[j] = float((channel ? 0.25 : 0.5) * std::sin(phase));
        }
    }
    uint64_t written = 0;
};

} // namespace qz::testing
