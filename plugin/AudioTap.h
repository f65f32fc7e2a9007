// qz::AudioTap: lock-free history of the last 32768 frames of up to two channels of the plug-in's audio,
// written block by block by the audio thread and read by the editor's visualizers on other threads.
#pragma once

#include "plugin/VisualizerAudioSource.h"

#include <atomic>
#include <cstdint>

namespace qz {

// Threads: one writer (the host's audio thread: write; configure while processing is stopped), any number
// of readers. One count of written frames serves both rings: it is published with release after the block
// is in both, so every frame below writePosition() is readable in both channels. The rings are plain
// floats copied block-wise, and the writer never waits for a reader. Every read publishes a release count
// that the writer loads with acquire before it reuses slots, which orders a finished read's copies before
// the overwriting of what it copied. A reader stalled inside its copy can still be overtaken: the writer
// announces the frames it is about to write (claimed_) before it writes them, and a read checks that count
// after its copy and zeroes every position whose slot may have been reused meanwhile, as it zeroes positions
// that had left the ring before the read. The thread sanitizer reports such an overtaken copy as the race it
// is; every other read stays visible to it, so that it reports a block published without ordering.
class AudioTap final : public VisualizerAudioSource {
public:
    static constexpr uint32_t kRingSize = 32768;

    AudioTap() = default;
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    double sampleRate() const override { return rate_.load(std::memory_order_relaxed); }
    int32_t channelCount() const override { return channels_.load(std::memory_order_relaxed); }
    uint64_t writePosition() const override { return written_.load(std::memory_order_acquire); }
    // The lowest bit of `channel` selects the ring. Does nothing for a null destination.
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override;
    void addReader() override { readers_.fetch_add(1, std::memory_order_relaxed); }
    void removeReader() override { readers_.fetch_sub(1, std::memory_order_relaxed); }

    bool hasReaders() const noexcept { return readers_.load(std::memory_order_relaxed) > 0; }

    // Appends n frames to both rings: channel c feeds ring c, or channel 0 when the source has fewer
    // channels; a null channel writes zeros. Nothing for a null list, no channels or n = 0. Never locks
    // or allocates.
    void write(const float* const* channels, uint32_t channelCount, uint32_t n) noexcept;
    // A new stream: the rate, the channel count clamped to 1..2, and the write position back to 0.
    void configure(double sampleRate, int32_t channelCount) noexcept;

private:
    // The blocks that wrap around the rings' end, exceed them, or have a null channel.
    void storeBlock(uint64_t w, const float* left, const float* right, uint32_t n) noexcept;

    alignas(64) float rings_[2][kRingSize] = {};
    // Writer's line: the shared frame count, the count including the block being written, and the stream's
    // description.
    alignas(64) std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> claimed_{0};
    std::atomic<double> rate_{44100.0};
    std::atomic<int32_t> channels_{2};
    std::atomic<int32_t> readers_{0};
    // Readers' line: bumped after every read.
    alignas(64) mutable std::atomic<uint64_t> readsDone_{0};
};

} // namespace qz
