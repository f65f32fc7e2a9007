// qza::PassThroughProcessor: a processor that leaves the audio as it is (each main output channel takes
// the matching input channel, or input 0 for a mono input; extra outputs are silent). It stands in
// wherever a plug-in runs without its own DSP.
#pragma once

#include "plugin/Processor.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qza {

class PassThroughProcessor final : public Processor {
public:
    bool setSampleRate(const ProcessSetup& setup) override {
        setup_ = setup;
        return true;
    }

    void process(ProcessBlock& block) override {
        const uint32_t n = block.numSamples;
        const uint32_t outputs = uint32_t(setup_.mainOutputChannels) + 2u * setup_.extraOutputBuses;
        for (uint32_t c = 0; c < outputs; ++c) {
            float* out = block.outputs != nullptr ? block.outputs[c] : nullptr;
            if (out == nullptr) continue;
            const float* in = c < setup_.mainOutputChannels ? inputFor(block, c) : nullptr;
            if (in == nullptr) {
                std::fill_n(out, n, 0.0f);
            } else if (in != out) {
                std::copy_n(in, n, out);
            }
        }
    }

private:
    const float* inputFor(const ProcessBlock& block, uint32_t channel) const {
        if (block.inputs == nullptr || setup_.mainInputChannels == 0) return nullptr;
        return block.inputs[channel < setup_.mainInputChannels ? channel : 0];
    }

    ProcessSetup setup_; // written while processing is stopped, read by process
};

// A processor factory for the core and the factory object: a new pass-through processor.
inline std::unique_ptr<Processor> makePassThroughProcessor() {
    return std::make_unique<PassThroughProcessor>();
}

} // namespace qza
