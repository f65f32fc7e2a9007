// qz::VisualizerAudioSource: the audio that the toolkit's visualizers (waveforms, oscilloscopes, spectra)
// read by absolute sample position, written elsewhere (by the plug-in's audio thread).
#pragma once

#include <cstdint>

namespace qz {

// Readers register while they display the source, so that a writer can skip all work while nobody looks.
class VisualizerAudioSource {
public:
    virtual ~VisualizerAudioSource() = default;

    virtual double sampleRate() const = 0;
    virtual int32_t channelCount() const = 0;
    // Total samples written so far (free-running).
    virtual uint64_t writePosition() const = 0;
    // Copies exactly `count` samples of a channel starting at an absolute position; samples that are
    // not (or no longer) available read as zeros.
    virtual void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const = 0;
    virtual void addReader() {}
    virtual void removeReader() {}
};

} // namespace qz
