// The audio tap's block-wise ring writes and position-addressed reads.
#include "plugin/AudioTap.h"

#include "qz/audio/analysis/SampleRing.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qz {

namespace {

// Announces a claim before any store that follows: a release fence after a plain store, free on x86,
// where the locked exchange it stands for costs about a tenth of a block's push. The thread sanitizer
// does not model fences, so its build keeps the exchange.
void announceBeforeLaterStores(std::atomic<uint64_t>& claim, uint64_t value) noexcept {
#if defined(__SANITIZE_THREAD__)
    claim.exchange(value, std::memory_order_acq_rel);
#else
    claim.store(value, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
#endif
}

// Stores one channel's block at the same slots of its ring: `head` frames from `slot` on, the rest of
// `count` from slot 0. Zeros for a null source.
void storeFrames(float* ring, const float* source, uint32_t slot, uint32_t head, uint32_t count) noexcept {
    if (source != nullptr) {
        std::memcpy(ring + slot, source, size_t(head) * sizeof(float));
        if (head < count) std::memcpy(ring, source + head, size_t(count - head) * sizeof(float));
    } else {
        std::memset(ring + slot, 0, size_t(head) * sizeof(float));
        if (head < count) std::memset(ring, 0, size_t(count - head) * sizeof(float));
    }
}

} // namespace

void AudioTap::read(int32_t channel, float* destination, uint64_t position, uint32_t count) const {
    if (destination == nullptr) return;
    copyFromRing(rings_[channel & 1], kRingSize, written_.load(std::memory_order_acquire), destination,
                 position, count);
    // Both ways a barrier: the copies come before the count (for the writer), and before the claim
    // loaded below, so a copy that saw any sample of a block sees that block's claim.
    readsDone_.fetch_add(1, std::memory_order_acq_rel);
    const uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    const uint64_t oldestIntact = claimed > kRingSize ? claimed - kRingSize : 0;
    if (position < oldestIntact)
        std::memset(destination, 0,
                    size_t(std::min<uint64_t>(oldestIntact - position, count)) * sizeof(float));
}

void AudioTap::write(const float* const* channels, uint32_t channelCount, uint32_t n) noexcept {
    if (channels == nullptr || channelCount == 0 || n == 0) return;
    // Synchronises with every read so far: their copies happen before the slots below are reused.
    (void)readsDone_.load(std::memory_order_acquire);
    const uint64_t w = written_.load(std::memory_order_relaxed);
    // Announced before the first sample lands, so that a reader overtaken during its copy notices it.
    announceBeforeLaterStores(claimed_, w + n);
    const float* const left = channels[0];
    const float* const right = channelCount > 1 ? channels[1] : left;
    const uint32_t slot = uint32_t(w) & (kRingSize - 1);
    if (n <= kRingSize - slot && left != nullptr && right != nullptr) {
        // The usual block: one copy per ring. Few values live across the calls, so none is spilled to the
        // stack and reloaded behind the copies' stores.
        float* const at = rings_[0] + slot;
        std::memcpy(at, left, size_t(n) * sizeof(float));
        std::memcpy(at + kRingSize, right, size_t(n) * sizeof(float));
    } else {
        storeBlock(w, left, right, n);
    }
    written_.store(w + n, std::memory_order_release);
}

void AudioTap::storeBlock(uint64_t w, const float* left, const float* right, uint32_t n) noexcept {
    // Only the last kRingSize frames of a long block can stay in the rings. Both rings take the same slots:
    // one run up to their end, and the rest of a block that wraps from slot 0.
    const uint32_t skip = n > kRingSize ? n - kRingSize : 0;
    const uint32_t count = n - skip;
    const uint32_t slot = uint32_t(w + skip) & (kRingSize - 1);
    const uint32_t head = std::min(count, kRingSize - slot);
    storeFrames(rings_[0], left != nullptr ? left + skip : nullptr, slot, head, count);
    storeFrames(rings_[1], right != nullptr ? right + skip : nullptr, slot, head, count);
}

void AudioTap::configure(double sampleRate, int32_t channelCount) noexcept {
    rate_.store(sampleRate, std::memory_order_relaxed);
    channels_.store(std::clamp(channelCount, 1, 2), std::memory_order_relaxed);
    claimed_.store(0, std::memory_order_relaxed);
    written_.store(0, std::memory_order_release);
}

} // namespace qz
