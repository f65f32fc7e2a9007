// qz::OscilloscopeProcessor: the oscilloscope's listener. It keeps the newest 65536 samples of two channels
// in rings, records trigger events, answers the widget's queries and, in the correlation trigger mode, runs
// one correlation job at a time on the toolkit's pool.
#pragma once

#include "qz/audio/analysis/AudioListener.h"
#include "qz/audio/analysis/OscilloscopeCorrelation.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qz {

namespace async {
class ThreadPool;
}

// The history of one channel by absolute position: position p is the p-th sample ever appended and lives in
// samples[p & 0xFFFF]; positions written - 65536 <= p < written are held.
struct OscilloscopeRing {
    static constexpr uint32_t kSize = 65536;

    // The oldest held position.
    uint64_t oldest() const;
    // Copies `count` samples from `position` on, zeros for positions the ring does not hold.
    void copyOut(float* destination, uint64_t position, uint64_t count) const;
    // The latest p in (lower bound, from] with sample p-1 <= 0 <= sample p, searching at most
    // maxDistance back and never below oldest() + 1; 0 for none (and for from = 0 or fewer than 2 samples).
    uint64_t findRisingZeroCrossing(uint64_t from, uint64_t maxDistance) const;

    float samples[kSize] = {};
    // Stored with release after the samples it counts.
    std::atomic<uint64_t> written{0};
};

// Application thread only (the job's share of the work lives in the correlation state).
class OscilloscopeProcessor : public AudioListener {
public:
    enum TriggerMode : int32_t {
        TriggerFreeRun = 0,
        TriggerRisingZero = 1,
        TriggerHold = 2,
        TriggerCorrelation = 3,
    };

    // The correlation jobs run on `pool`, the toolkit's pool when null.
    explicit OscilloscopeProcessor(async::ThreadPool* pool = nullptr);
    // A job in flight keeps the correlation state alive until its callbacks have run.
    ~OscilloscopeProcessor() override = default;

    // Appends both channels (channel0 twice for a mono block); ignored while frozen or without channels.
    void process(const AudioBlock& block) override;
    // Appends to one ring and updates triggerPosition by the trigger mode.
    void appendToRing(const float* source, int32_t count, OscilloscopeRing& ring);

    // The largest absolute sample over [max(from, oldest), min(to, written)) of the chosen rings; 0 when
    // empty.
    float peakLevel(uint64_t from, uint64_t to, bool useRing0, bool useRing1) const;
    int64_t correlationPosition() const { return correlation->displayPosition; }
    // Once per frame in the correlation mode: anchors first, then starts a job whenever none is in flight.
    void scheduleCorrelation();

    OscilloscopeRing ring0;
    OscilloscopeRing ring1;
    int32_t triggerMode = TriggerRisingZero;
    uint64_t triggerPosition = 0;
    bool frozen = false;
    std::shared_ptr<OscilloscopeCorrelation> correlation = std::make_shared<OscilloscopeCorrelation>();

private:
    async::ThreadPool* pool_;
};

} // namespace qz
