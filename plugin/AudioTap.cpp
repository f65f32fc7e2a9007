// The audio tap's block-wise ring writes and position-addressed reads.
#include "plugin/AudioTap.h"

#include "qz/audio/SampleRing.h"

#include <algorithm>

namespace qz {

void AudioTap::read(int32_t channel, float* destination, uint64_t position, uint32_t count) const {
    if (destination == nullptr) return;
    copyFromRing(rings_[channel & 1], kRingSize, written_.load(std::memory_order_acquire), destination, position,
                 count);
    readsDone_.fetch_add(1, std::memory_order_release);
}

void AudioTap::writeRing(float* ring, uint64_t written, const float* source, uint32_t n) noexcept {
    // Only the last kRingSize frames of a long block can stay in the ring.
    const uint32_t skip = n > kRingSize ? n - kRingSize : 0;
    copyIntoRing(ring, kRingSize, written + skip, source != nullptr ? source + skip : nullptr, n - skip);
}

void AudioTap::write(const float* const* channels, uint32_t channelCount, uint32_t n) noexcept {
    if (channels == nullptr || channelCount == 0 || n == 0) return;
    // Synchronises with every read so far: their copies happen before the slots below are reused.
    (void)readsDone_.load(std::memory_order_acquire);
    const uint64_t w = written_.load(std::memory_order_relaxed);
    writeRing(rings_[0], w, channels[0], n);
    writeRing(rings_[1], w, channelCount > 1 ? channels[1] : channels[0], n);
    written_.store(w + n, std::memory_order_release);
}

void AudioTap::configure(double sampleRate, int32_t channelCount) noexcept {
    rate_.store(sampleRate, std::memory_order_relaxed);
    channels_.store(std::clamp(channelCount, 1, 2), std::memory_order_relaxed);
    written_.store(0, std::memory_order_release);
}

} // namespace qz
