// The audio tap's block-wise ring writes and position-addressed reads.
#include "plugin/AudioTap.h"

#include <algorithm>
#include <cstring>

namespace qz {

void AudioTap::read(int32_t channel, float* destination, uint64_t position, uint32_t count) const {
    if (destination == nullptr) return;
    const float* ring = rings_[channel & 1];
    const uint64_t w = written_.load(std::memory_order_acquire);
    const uint64_t oldest = w > kRingSize ? w - kRingSize : 0;
    uint32_t j = 0;
    if (position < oldest) {
        // Unsigned distance: a position that wrapped below zero lies far below the oldest one.
        const uint64_t before = oldest - position;
        j = uint32_t(std::min<uint64_t>(before, count));
        std::memset(destination, 0, size_t(j) * sizeof(float));
    }
    const uint64_t first = position + j;
    const uint32_t held = first < w ? uint32_t(std::min<uint64_t>(w - first, count - j)) : 0;
    for (uint32_t done = 0; done < held;) {
        const uint32_t slot = uint32_t((first + done) % kRingSize);
        const uint32_t run = std::min(held - done, kRingSize - slot);
        std::memcpy(destination + j + done, ring + slot, size_t(run) * sizeof(float));
        done += run;
    }
    j += held;
    std::memset(destination + j, 0, size_t(count - j) * sizeof(float));
    readsDone_.fetch_add(1, std::memory_order_release);
}

void AudioTap::writeRing(float* ring, uint64_t written, const float* source, uint32_t n) noexcept {
    // Only the last kRingSize frames of a long block can stay in the ring.
    const uint32_t skip = n > kRingSize ? n - kRingSize : 0;
    for (uint32_t done = skip; done < n;) {
        const uint32_t slot = uint32_t((written + done) % kRingSize);
        const uint32_t run = std::min(n - done, kRingSize - slot);
        if (source != nullptr)
            std::memcpy(ring + slot, source + done, size_t(run) * sizeof(float));
        else
            std::memset(ring + slot, 0, size_t(run) * sizeof(float));
        done += run;
    }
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
