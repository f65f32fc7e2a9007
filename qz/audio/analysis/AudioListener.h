// qz::AudioListener, the base of the visualizers' analysis objects, and qz::AudioBlock, the record of audio
// that a feed hands them (and that the plot widgets hand their plot root as sample or spectrum data).
#pragma once

#include "qz/base/TypedObject.h"

#include <cstdint>

namespace qz {

// A block of 32-bit float samples; the caller owns the samples and the listener reads them during the call
// only. A listener given fewer than 2 channels takes channel0 for both; 0 channels means no audio.
struct AudioBlock {
    const float* channel0 = nullptr;
    const float* channel1 = nullptr;
    uint32_t channelCount = 0;
    uint32_t frameCount = 0;
    // Set by every feeder; read by the plot layers, not by the listeners.
    bool flag = false;
};

// The derived processors declare no run-time type of their own: they answer as "AudioListener".
class AudioListener : public TypedObject {
    QZOBJECT(AudioListener, TypedObject)

public:
    AudioListener() = default;
    AudioListener(const AudioListener&) = delete;
    AudioListener& operator=(const AudioListener&) = delete;

    // Application thread. Consumes one block.
    virtual void process(const AudioBlock& block) { (void)block; }
    // Application thread. The rate of the blocks that follow, in Hz: finite and above 0 (the feed
    // replaces any other value by 44100).
    virtual void setSampleRate(double rate) { (void)rate; }
    virtual void reset() {}

    // The widgets call it first in their destructors. Listeners are fed directly by their widget and never
    // registered anywhere else, so there is nothing to unlink.
    void detach() {}
};

} // namespace qz
