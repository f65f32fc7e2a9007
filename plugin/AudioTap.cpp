// The audio tap's ring writes and position-addressed reads.
#include "plugin/AudioTap.h"

#include <algorithm>

namespace qz {

void AudioTap::read(int32_t channel, float* destination, uint64_t position, uint32_t count) const {
    if (destination == nullptr) return;
    const Ring& ring = (channel & 1) == 0 ? ring0_ : ring1_;
    const uint64_t w = ring.written.load(std::memory_order_acquire);
    const uint64_t oldest = w > kRingSize ? w - kRingSize : 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint64_t p = position + j;
        if (position >= w || p < oldest || p >= w) {
            destination[j] = 0.0f;
            continue;
        }
        destination[j] = ring.samples[p % kRingSize].load(std::memory_order_relaxed);
    }
}

void AudioTap::writeRing(Ring& ring, const float* source, uint32_t n) noexcept {
    const uint64_t w = ring.written.load(std::memory_order_relaxed);
    // Only the last kRingSize samples of a long block can stay in the ring.
    const uint32_t skip = n > kRingSize ? n - kRingSize : 0;
    for (uint32_t j = skip; j < n; ++j) {
        const float sample = source != nullptr ? source[j] : 0.0f;
        ring.samples[(w + j) % kRingSize].store(sample, std::memory_order_relaxed);
    }
    ring.written.store(w + n, std::memory_order_release);
}

void AudioTap::write(const float* const* channels, uint32_t channelCount, uint32_t n) noexcept {
    if (channels == nullptr || channelCount == 0 || n == 0) return;
    writeRing(ring0_, channels[0], n);
    writeRing(ring1_, channelCount > 1 ? channels[1] : channels[0], n);
}

void AudioTap::configure(double sampleRate, int32_t channelCount) noexcept {
    rate_.store(sampleRate, std::memory_order_relaxed);
    channels_.store(std::clamp(channelCount, 1, 2), std::memory_order_relaxed);
    ring0_.written.store(0, std::memory_order_release);
    ring1_.written.store(0, std::memory_order_release);
}

} // namespace qz
