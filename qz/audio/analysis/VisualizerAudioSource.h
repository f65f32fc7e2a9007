// qz::VisualizerAudioSource: the audio that the toolkit's visualizers (oscilloscope, spectra) read by
// absolute frame position, written elsewhere (by the plug-in's audio thread through its audio tap).
#pragma once

#include <cstdint>

namespace qz {

// Readers register while they display the source, so that a writer can skip all work while nobody looks.
// Every frame position below writePosition() is readable in every channel.
class VisualizerAudioSource {
public:
    virtual ~VisualizerAudioSource() = default;

    virtual double sampleRate() const = 0;
    virtual int32_t channelCount() const = 0;
    // Frames written so far (free-running; a restart of the stream sets it back to 0).
    virtual uint64_t writePosition() const = 0;
    // Copies exactly `count` samples of a channel starting at an absolute
    // frame position; samples that are not (or no longer) available read as zeros.
    virtual void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const = 0;
    virtual void addReader() {}
    virtual void removeReader() {}
};

} // namespace qz
