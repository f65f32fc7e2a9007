// qz::AudioTap: lock-free history of the last 32768 samples of up to two channels of the plug-in's audio,
// written block by block by the audio thread and read by the editor's visualizers on other threads.
#pragma once

#include "plugin/VisualizerAudioSource.h"

#include <atomic>
#include <cstdint>

namespace qz {

// Threads: one writer (the host's audio thread: write; configure while processing is stopped), any number
// of readers. Samples are relaxed atomics; each ring's count of written samples is published with
// release after the block's samples, so a reader that loads it with acquire sees those samples. A
// reader overlapping a write in progress may see newer samples in the oldest slots (fine for display).
class AudioTap final : public VisualizerAudioSource {
public:
    static constexpr uint32_t kRingSize = 32768;

    AudioTap() = default;
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    double sampleRate() const override { return rate_.load(std::memory_order_relaxed); }
    int32_t channelCount() const override { return channels_.load(std::memory_order_relaxed); }
    uint64_t writePosition() const override { return ring0_.written.load(std::memory_order_acquire); }
    // The lowest bit of `channel` selects the ring. Does nothing for a null destination.
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override;
    void addReader() override { readers_.fetch_add(1, std::memory_order_relaxed); }
    void removeReader() override { readers_.fetch_sub(1, std::memory_order_relaxed); }

    bool hasReaders() const noexcept { return readers_.load(std::memory_order_relaxed) > 0; }

    // Appends n samples to both rings: channel c feeds ring c, or channel 0 when the source has fewer
    // channels; a null channel writes zeros. Nothing for a null list, no channels or n = 0.
    void write(const float* const* channels, uint32_t channelCount, uint32_t n) noexcept;
    // A new stream: the rate, the channel count clamped to 1..2, and both rings back to position 0.
    void configure(double sampleRate, int32_t channelCount) noexcept;

private:
    struct Ring {
        std::atomic<float> samples[kRingSize] = {};
        std::atomic<uint64_t> written{0};
    };

    static void writeRing(Ring& ring, const float* source, uint32_t n) noexcept;

    Ring ring0_;
    Ring ring1_;
    std::atomic<double> rate_{44100.0};
    std::atomic<int32_t> channels_{2};
    std::atomic<int32_t> readers_{0};
};

} // namespace qz
