// The oscilloscope's rings, triggers and the scheduling of its correlation jobs.
#include "qz/audio/analysis/OscilloscopeProcessor.h"

#include "qz/audio/analysis/SampleRing.h"
#include "qz/base/ThreadPool.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr uint64_t kScopeRingMask = OscilloscopeRing::kSize - 1;

} // namespace

uint64_t OscilloscopeRing::oldest() const {
    const uint64_t w = written.load(std::memory_order_acquire);
    return w > kSize ? w - kSize : 0;
}

void OscilloscopeRing::copyOut(float* destination, uint64_t position, uint64_t count) const {
    copyFromRing(samples, kSize, written.load(std::memory_order_acquire), destination, position, count);
}

uint64_t OscilloscopeRing::findRisingZeroCrossing(uint64_t from, uint64_t maxDistance) const {
    const uint64_t w = written.load(std::memory_order_acquire);
    if (w <= 1 || from == 0) return 0;
    from = std::min(from, w - 1);
    const uint64_t reach = maxDistance >= from ? 0 : from - maxDistance;
    const uint64_t lower = std::max(reach, oldest() + 1);
    for (uint64_t p = from; p > lower; --p) {
        if (samples[(p - 1) & kScopeRingMask] <= 0.0f && samples[p & kScopeRingMask] >= 0.0f) return p;
    }
    return 0;
}

OscilloscopeProcessor::OscilloscopeProcessor(async::ThreadPool* pool) : pool_(pool) {}

void OscilloscopeProcessor::process(const AudioBlock& block) {
    if (frozen || block.channelCount == 0) return;
    const float* second = block.channelCount >= 2 ? block.channel1 : block.channel0;
    appendToRing(block.channel0, int32_t(block.frameCount), ring0);
    appendToRing(second, int32_t(block.frameCount), ring1);
}

void OscilloscopeProcessor::appendToRing(const float* source, int32_t count, OscilloscopeRing& ring) {
    if (count <= 0) return;
    const uint64_t w = ring.written.load(std::memory_order_relaxed);
    // An empty ring reads the 0 at its last index.
    const float before = ring.samples[(w - 1) & kScopeRingMask];
    copyIntoRing(ring.samples, OscilloscopeRing::kSize, w, source, uint32_t(count));
    // The mode holds for the whole block: the trigger is the block's newest sample or its latest crossing.
    switch (triggerMode) {
    case TriggerFreeRun:
    case TriggerCorrelation:
        triggerPosition = w + uint64_t(count) - 1;
        break;
    case TriggerRisingZero:
        for (int32_t i = count - 1; i >= 0; --i) {
            // A NaN fails both comparisons and never triggers.
            if ((i > 0 ? source[i - 1] : before) <= 0.0f && source[i] >= 0.0f) {
                triggerPosition = w + uint64_t(i);
                break;
            }
        }
        break;
    default:
        break;
    }
    ring.written.store(w + uint64_t(count), std::memory_order_release);
}

float OscilloscopeProcessor::peakLevel(uint64_t from, uint64_t to, bool useRing0, bool useRing1) const {
    const uint64_t begin = std::max(from, ring0.oldest());
    const uint64_t end = std::min(to, ring0.written.load(std::memory_order_acquire));
    float peak = 0.0f;
    if (begin >= end) return peak;
    for (const OscilloscopeRing* ring : {useRing0 ? &ring0 : nullptr, useRing1 ? &ring1 : nullptr}) {
        if (ring == nullptr) continue;
        for (uint64_t p = begin; p < end; ++p)
            peak = std::max(peak, std::fabs(ring->samples[p & kScopeRingMask]));
    }
    return peak;
}

void OscilloscopeProcessor::scheduleCorrelation() {
    const std::shared_ptr<OscilloscopeCorrelation>& c = correlation;
    if (triggerMode != TriggerCorrelation || c->busy) return;
    if (c->requestedSize != c->size) c->prepare(c->requestedSize);
    const int32_t n = c->size;
    const uint64_t w = ring0.written.load(std::memory_order_acquire);
    if (w < uint64_t(n)) return;
    const uint64_t s = w - uint64_t(n);
    if (!c->hasAnchor) {
        c->anchor = double(s);
        c->hasAnchor = true;
        c->displayPosition = int64_t(s);
        return;
    }
    const int64_t a = std::llround(c->anchor);
    ring0.copyOut(c->current.data(), s, uint64_t(n));
    // An anchor before position 0 wraps to a huge position, which the ring answers with silence.
    ring0.copyOut(c->previous.data(), uint64_t(a), uint64_t(n));
    const float f = float(c->anchor - double(a));
    c->busy = true;

    async::ThreadPool* pool = pool_ != nullptr ? pool_ : asyncPool();
    pool->submit([c, n, f]() { return c->correlate(c->current.data(), c->previous.data(), n, n / 2, f); })
        .then([c, s](CorrResult result) {
            c->applyResult(s, result);
            c->busy = false;
        })
        .catchError([c](std::exception_ptr) { c->busy = false; });
}

} // namespace qz
