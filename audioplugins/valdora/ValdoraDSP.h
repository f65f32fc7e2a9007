// valdora::ValdoraDSP: the product's processor. Turns the eight parameters into component values of the
// modelled compressor circuit every sample, runs the circuit solver on the scaled input and key, mixes the
// result with the dry signal and publishes the block's gain reduction for the editor's needle.
#pragma once

#include "audioplugins/valdora/CircuitState.h"
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "plugin/Processor.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace valdora {

// Threads: process runs on the audio thread, which owns everything but the two published values;
// gainReduction and keyActive are written once per block and read by the editor's paint on another
// thread (relaxed: a reader may see the previous block's value). setSampleRate and prepare run while
// processing is stopped.
class ValdoraDSP : public qza::Processor {
public:
    ValdoraDSP() = default;
    ~ValdoraDSP() override = default;

    // Both rebuild the circuit at its quiescent operating point, which the first sample processed moves to
    // the point of its own component words (the key crossfade survives); false, with
    // the previous circuit and rate kept, when the new circuit cannot be allocated.
    bool setSampleRate(const qza::ProcessSetup& setup) override;
    bool prepare() override;
    void process(qza::ProcessBlock& block) override;

    // Largest gain reduction of the last block in dB (positive), 0 while switched out.
    std::atomic<float> gainReduction{0.0f};
    // 1 when the last block had a connected external key.
    std::atomic<uint8_t> keyActive{0};

    float getKeyMix() const { return keyMix; }
    double getSampleRate() const { return sampleRate; }
    // Null until the first prepare.
    const CircuitState* getCircuit() const { return circuit.get(); }

private:
    // A circuit at its quiescent point for `rate`, or null when it cannot be allocated.
    static std::unique_ptr<CircuitState> freshCircuit(double rate);

    float keyMix = 0.0f; // 0 internal key (the programme) .. 1 external key
    double sampleRate = 48000.0;
    std::unique_ptr<CircuitState> circuit;
    bool settlePending = false; // the fresh circuit still rests at the default components' point
    uint16_t inputChannels = 2;
    uint16_t outputChannels = 2;
};

} // namespace valdora
