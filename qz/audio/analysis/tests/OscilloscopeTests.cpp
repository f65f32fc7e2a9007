// The oscilloscope's processor (rings, triggers, queries, correlation scheduling on the pool) and its
// correlation (lags, sub-sample refinement, lag choice, silence, confidence threshold, window).
#include "qz/audio/analysis/OscilloscopeProcessor.h"
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using qz::AudioBlock;
using qz::CorrResult;
using qz::OscilloscopeCorrelation;
using qz::OscilloscopeProcessor;
using qz::OscilloscopeRing;

// Feeds made-up signals through process, which appends them to the two rings and moves the
// trigger, and then checks what the rings, the peak query and the correlation make of them.
// Correlation in the processor takes a fixed path: the first full window only sets an anchor, a
// later scheduleCorrelation copies two windows and hands a job to the pool, and the result reaches
// the anchor while the test thread pumps its queue. The busy flag marks the time in between, and
// BlockedPool stretches that time so that it can be examined. The last tests call the correlation
// directly, without a pool. A block only points into the caller's vectors, so these must outlive
// the process call.
AudioBlock scopeBlock(const std::vector<float>& ch0, const std::vector<float>* ch1 = nullptr,
                      uint32_t channels = 2) {
    AudioBlock block;
    block.channel0 = ch0.data();
    block.channel1 = ch1 != nullptr ? ch1->data() : nullptr;
    block.channelCount = channels;
    block.frameCount = uint32_t(ch0.size());
    block.flag = true;
    return block;
}

std::vector<float> scopeRamp(uint32_t count, uint64_t first = 0) {
    std::vector<float> v(count);
    // The added 1 keeps each sample different from 0, so a written sample cannot be mistaken for
    // an empty one.
    for (uint32_t i = 0; i < count; ++i)
        v[i] = float(first + i) + 1.0f;
    return v;
}

// Feeds `count` samples of f(absolute position) into both channels in blocks of up to 1024.
void scopeFeed(OscilloscopeProcessor& processor, uint64_t count, const std::function<float(uint64_t)>& f) {
    std::vector<float> block;
    for (uint64_t done = 0; done < count;) {
        // The last block takes the remainder: 8191 samples go in as seven blocks of 1024 and one
        // of 1023.
        const uint32_t n = uint32_t(std::min<uint64_t>(1024, count - done));
        // The position comes from the ring and not from the loop, so a second call continues the
        // signal where the first one stopped, without a jump in phase.
        const uint64_t first = processor.ring0.written.load();
        block.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            block[i] = f(first + i);
        processor.process(scopeBlock(block, &block));
        done += n;
    }
}

// The starting triggers that must survive, such as 99, 55 or 77, lie beyond the last position of
// their block, so a kept trigger cannot be confused with one that was set.
struct TriggerCase {
    const char* name;
    int32_t mode;
    std::vector<float> ch0;
    std::vector<float> ch1; // empty: a mono block
    uint64_t before;        // triggerPosition before the block
    uint64_t expected;
};

TEST(OscilloscopeProcessor, AppendsBothChannelsAndRecordsTriggers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> crossAt9(20, -1.0f), crossAt4(20, -1.0f);
    // The samples are -1 up to position 8 and 1 from position 9, which gives exactly one rising
    // crossing, at 9; the other vector has its own at 4.
    for (int i = 9; i < 20; ++i)
        crossAt9[size_t(i)] = 1.0f;
    for (int i = 4; i < 20; ++i)
        crossAt4[size_t(i)] = 1.0f;
    // The mode 1 rows fit one rule: the previous sample is at most 0 and the current one at least
    // 0, with an empty ring counting as a previous 0. That is why 0.3 alone triggers at 0 and {0,
    // 0} ends at 1. A NaN fails both comparisons, so neither it nor the sample after it triggers.
    // The second channel's crossing at 4 wins although the first channel's at 9 is later.
    const TriggerCase cases[] = {
        {"rising through zero triggers at the zero", 1, {-0.5f, 0.0f}, {}, 99, 1},
        {"0, 0 triggers at each, the last wins", 1, {0.0f, 0.0f}, {}, 99, 1},
        {"the first sample >= 0 of an empty ring triggers", 1, {0.3f}, {}, 99, 0},
        {"no crossing keeps the trigger", 1, {-1.0f, -2.0f, -0.5f}, {}, 99, 99},
        {"NaN never triggers", 1, {-1.0f, nan, 1.0f}, {}, 55, 55},
        {"the second channel's crossing wins", 1, crossAt9, crossAt4, 99, 4},
        {"the first channel's crossing when the second has none", 1, crossAt9, std::vector<float>(20, -1.0f),
         99, 9},
        {"free run: the newest sample", 0, {-1.0f, 2.0f, 3.0f}, {}, 99, 2},
        {"hold keeps what the previous mode left", 2, {-1.0f, 1.0f}, {}, 77, 77},
        {"correlation mode: the newest sample", 3, {1.0f, 2.0f}, {}, 5, 1},
        {"other modes keep", 9, {-1.0f, 1.0f}, {}, 42, 42},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = std::make_unique<OscilloscopeProcessor>();
        processor->triggerMode = c.mode;
        processor->triggerPosition = c.before;
        const bool mono = c.ch1.empty();
        processor->process(scopeBlock(c.ch0, mono ? nullptr : &c.ch1, mono ? 1 : 2));
        EXPECT_EQ(processor->triggerPosition, c.expected);
        ASSERT_EQ(processor->ring0.written.load(), c.ch0.size());
        EXPECT_EQ(processor->ring1.written.load(), c.ch0.size());
        // A mono block fills both rings with its one channel, so readers of the second ring need
        // no special case.
        const std::vector<float>& second = mono ? c.ch0 : c.ch1;
        for (size_t i = 0; i < c.ch0.size(); ++i) {
            // NaN is unequal to itself, so a position that was fed NaN has to be let through
            // separately.
            EXPECT_TRUE(processor->ring0.samples[i] == c.ch0[i] || std::isnan(c.ch0[i]));
            EXPECT_TRUE(processor->ring1.samples[i] == second[i] || std::isnan(second[i])) << i;
        }
    }
}

TEST(OscilloscopeProcessor, IgnoresBlocksWhileFrozenOrWithoutChannels) {
    auto processor = std::make_unique<OscilloscopeProcessor>();
    const std::vector<float> samples = scopeRamp(8);
    // The pointers are valid here; the channel count of 0 alone makes the block be ignored.
    processor->process(scopeBlock(samples, &samples, 0));
    processor->frozen = true;
    processor->process(scopeBlock(samples, &samples));
    EXPECT_EQ(processor->ring0.written.load(), 0u);
    processor->frozen = false;
    processor->process(scopeBlock(samples, &samples));
    // The count is 8 and not 24: ignored blocks leave no gap, so positions count stored samples
    // and not elapsed time.
    EXPECT_EQ(processor->ring0.written.load(), 8u);
}

TEST(OscilloscopeRing, CopiesOutAndFindsRisingCrossings) {
    auto processor = std::make_unique<OscilloscopeProcessor>();
    OscilloscopeRing& ring = processor->ring0;
    // The result 0 means "nothing found", so a crossing at position 0 cannot be told apart from
    // none.
    EXPECT_EQ(ring.findRisingZeroCrossing(10, 10), 0u); // empty
    const std::vector<float> one = {1.0f};
    processor->process(scopeBlock(one, &one));
    EXPECT_EQ(ring.findRisingZeroCrossing(10, 10), 0u); // one sample

    // 70000 samples: position p holds p + 1; crossings every 100 samples where the sign flips.
    processor = std::make_unique<OscilloscopeProcessor>();
    // More samples than the 65536 the ring holds, so positions 0 to 4463 have been overwritten.
    // Values up to 70000 are exact in a float, which permits the equality check below.
    scopeFeed(*processor, 70000, [](uint64_t p) { return float(p) + 1.0f; });
    const OscilloscopeRing& full = processor->ring0;
    EXPECT_EQ(full.oldest(), 70000u - 65536u);
    struct CopyCase {
        uint64_t position;
        uint64_t count;
        uint64_t zerosBefore;
        uint64_t held;
    };
    // In the first row positions 1000 to 4463 are gone, giving 3464 zeros, and 4464 to 5999 are
    // held, giving 1536 samples. The wrapped row runs over the top of the 64-bit range to position
    // 18, which is too old to be held, so it reads zeros throughout.
    const CopyCase copies[] = {
        {1000, 5000, 3464, 1536},       // straddles the oldest held position (4464)
        {70000, 100, 100, 0},           // at the write position
        {69950, 100, 0, 50},            // straddles the write position
        {~uint64_t(0) - 10, 30, 30, 0}, // a wrapped position reads zeros
        {4464, 65536, 0, 65536},        // the whole ring
    };
    for (const CopyCase& c : copies) {
        SCOPED_TRACE(c.position);
        // The fill value 7 proves that copyOut writes the zeros itself and does not leave unheld
        // positions as they were.
        std::vector<float> out(c.count, 7.0f);
        full.copyOut(out.data(), c.position, c.count);
        for (uint64_t j = 0; j < c.count; ++j) {
            const bool held = j >= c.zerosBefore && j < c.zerosBefore + c.held;
            ASSERT_EQ(out[j], held ? float(c.position + j) + 1.0f : 0.0f) << j;
        }
    }

    processor = std::make_unique<OscilloscopeProcessor>();
    // Negative for p % 100 < 50, else positive: rising crossings at 50, 150, 250, ...
    scopeFeed(*processor, 1000, [](uint64_t p) { return p % 100 < 50 ? -1.0f : 1.0f; });
    const OscilloscopeRing& wave = processor->ring0;
    struct CrossingCase {
        uint64_t from;
        uint64_t maxDistance;
        uint64_t expected;
    };
    // The search runs back from the start, which counts, to the start minus the distance, which
    // does not: from 949 a distance of 99 stops short of 850, while 100 reaches it. A start of
    // 5000 is first brought down to 999; otherwise the range would begin at 4000 and hold nothing.
    // A distance larger than the start, as in {150, 500}, must not wrap below 0.
    const CrossingCase crossings[] = {
        {0, 100, 0},                     // from 0
        {500, 0, 0},                     // no distance
        {999, 1000, 950},                // the latest
        {5000, 1000, 950},               // clamped to the newest sample
        {949, 1000, 850},  {949, 99, 0}, // the lower bound (850) itself is not examined
        {949, 100, 850},   {940, 80, 0}, // 860 ... 940 hold no crossing
        {150, 500, 150},   {60, 100, 50},
    };
    for (const CrossingCase& c : crossings) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.maxDistance);
        EXPECT_EQ(wave.findRisingZeroCrossing(c.from, c.maxDistance), c.expected);
    }
}

TEST(OscilloscopeProcessor, PeakLevelCoversTheHeldRange) {
    auto processor = std::make_unique<OscilloscopeProcessor>();
    std::vector<float> left = {0.1f, -0.7f, 0.3f, 0.2f}, right = {0.0f, 0.2f, -0.9f, 0.1f};
    processor->process(scopeBlock(left, &right));
    struct PeakCase {
        uint64_t from, to;
        bool use0, use1;
        float expected;
    };
    // The end is exclusive: from 0 to 2 the -0.9 at position 2 is not seen and -0.7 gives the
    // peak. A range past the newest sample is cut to what is held, so 3 to 100 sees position 3
    // only, and an empty range gives 0.
    const PeakCase cases[] = {
        {0, 4, true, false, 0.7f},  {0, 4, false, true, 0.9f},  {0, 4, true, true, 0.9f},
        {0, 4, false, false, 0.0f}, {3, 100, true, true, 0.2f}, {4, 10, true, true, 0.0f},
        {2, 2, true, true, 0.0f},   {0, 2, true, true, 0.7f},
    };
    for (const PeakCase& c : cases)
        EXPECT_EQ(processor->peakLevel(c.from, c.to, c.use0, c.use1), c.expected) << c.from << " " << c.to;
}

// A pool whose only worker is kept busy until released, so that jobs queue behind it.
class BlockedPool {
public:
    // The constructor returns only once the blocking job is running. Without this wait a test's
    // job could be queued while the worker was still free.
    BlockedPool() {
        pool.enqueue([this]() {
            std::unique_lock<std::mutex> lock(mutex);
            running = true;
            changed.notify_all();
            // The wait gives up the mutex, which lets the constructor and release get in while the
            // worker sits here.
            changed.wait(lock, [this]() { return released; });
        });
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers the case where the worker has set running and notified before this
        // thread starts to wait.
        changed.wait(lock, [this]() { return running; });
    }
    ~BlockedPool() {
        // The order matters: the worker leaves its wait only after released is set, so a stop that
        // waits for the worker could not finish before that.
        release();
        pool.stop();
    }
    // May be called more than once; tests release early and the destructor does it again.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Declared first and therefore destroyed last, after the mutex and the condition variable. The
    // destructor has to stop the pool itself, before the members that the blocking job uses are
    // gone.
    qz::async::ThreadPool pool;

private:
    // Guards running and released, which the worker and the test thread share.
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool released = false;
};

class OscilloscopeScheduling : public ::testing::Test {
protected:
    // Makes the test thread the application thread, so results sent back by the pool run inside
    // pump on this thread.
    void SetUp() override { qz::async::ThreadQueue::markThread(); }
    // Pumps the application thread's queue until no job is in flight (or five seconds pass).
    void finishJob(OscilloscopeProcessor& processor) {
        // The deadline turns a lost result into a failed test instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (processor.correlation->busy && std::chrono::steady_clock::now() < deadline) {
            qz::async::ThreadQueue::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_FALSE(processor.correlation->busy);
    }
};

TEST_F(OscilloscopeScheduling, AnchorsFirstThenRunsOneJobAtATime) {
    qz::async::ThreadPool pool;
    auto processor = std::make_unique<OscilloscopeProcessor>(&pool);
    const std::shared_ptr<OscilloscopeCorrelation> c = processor->correlation;
    const auto period100 = [](uint64_t p) {
        return float(std::sin(2.0 * std::numbers::pi * double(p) / 100.0));
    };

    processor->triggerMode = OscilloscopeProcessor::TriggerRisingZero;
    scopeFeed(*processor, 9000, period100);
    // The ring holds more than a full window here, so the mode alone keeps the anchor from being
    // set.
    processor->scheduleCorrelation(); // not the correlation mode
    EXPECT_FALSE(c->hasAnchor);

    processor = std::make_unique<OscilloscopeProcessor>(&pool);
    const std::shared_ptr<OscilloscopeCorrelation> d = processor->correlation;
    processor->triggerMode = OscilloscopeProcessor::TriggerCorrelation;
    // One sample short of the 8192 a window needs; the single sample after it completes the first
    // window, which starts at position 0.
    scopeFeed(*processor, 8191, period100);
    processor->scheduleCorrelation();
    EXPECT_FALSE(d->hasAnchor);
    scopeFeed(*processor, 1, period100);
    processor->scheduleCorrelation();
    EXPECT_TRUE(d->hasAnchor);
    EXPECT_EQ(d->anchor, 0.0);
    EXPECT_EQ(processor->correlationPosition(), 0);
    // Anchoring needs no comparison, so no job is started and the position is available at once.
    EXPECT_FALSE(d->busy);
    EXPECT_EQ(processor->triggerPosition, 8191u);

    // 250 more samples: the newest window starts at 250, two and a half periods after the anchor.
    std::vector<float> more(250);
    for (uint32_t i = 0; i < 250; ++i)
        more[i] = period100(8192 + i);
    processor->process(scopeBlock(more, &more));
    processor->scheduleCorrelation();
    EXPECT_TRUE(d->busy);
    finishJob(*processor);
    // The accepted anchor lies beyond the window's start at the phase of the old anchor (0 mod 100).
    EXPECT_GT(d->anchor, 250.0);
    // The remainder is taken to the nearest multiple of 100, so values just below and just above a
    // period both come out close to 0.
    EXPECT_NEAR(std::remainder(d->anchor, 100.0), 0.0, 0.01);
    EXPECT_EQ(processor->correlationPosition(), std::llround(d->anchor));
    pool.stop();
}

TEST_F(OscilloscopeScheduling, AnchorFractionsPickTheWindowStart) {
    struct AnchorCase {
        double anchor;
        uint64_t windowStart;
        float fraction;
    };
    // The window starts at the rounded anchor and the fraction is what rounding took away: 1000.5
    // gives 1001 and -0.5, 1000.4 gives 1000 and 0.4.
    const AnchorCase cases[] = {{1000.5, 1001, -0.5f}, {1000.4, 1000, 0.4f}};
    for (const AnchorCase& ac : cases) {
        SCOPED_TRACE(ac.anchor);
        qz::async::ThreadPool pool;
        auto processor = std::make_unique<OscilloscopeProcessor>(&pool);
        const std::shared_ptr<OscilloscopeCorrelation> c = processor->correlation;
        processor->triggerMode = OscilloscopeProcessor::TriggerCorrelation;
        // Period 100; the newest window starts a whole number of periods after the anchored window's start,
        // so the two windows are equal and the lag is the anchor's fraction.
        const uint64_t s = ac.windowStart + 3000;
        const auto wave = [](uint64_t p) {
            const double x = 2.0 * std::numbers::pi * double(p) / 100.0;
            return float(0.8 * std::sin(x) + 0.3 * std::sin(2.0 * x + 0.4) + 0.1 * std::sin(3.0 * x + 1.0));
        };
        // Feeding exactly 8192 samples beyond s makes the newest window start at s.
        scopeFeed(*processor, s + 8192, wave);
        // Setting the anchor by hand skips the anchoring call, so the first scheduleCorrelation
        // already starts a job.
        c->anchor = ac.anchor;
        c->hasAnchor = true;
        processor->scheduleCorrelation();
        ASSERT_TRUE(c->busy);
        // Both windows are copied while the job is being scheduled, so they can be checked before
        // the result arrives.
        EXPECT_EQ(c->previous[0], wave(ac.windowStart));
        EXPECT_EQ(c->current[0], wave(s));
        finishJob(*processor);
        // With equal windows only the fraction is added to s: 4001 - 0.5 = 4000.5 in the first row
        // and 4000 + 0.4 = 4000.4 in the second.
        EXPECT_NEAR(c->anchor, double(s) + ac.fraction, 0.01);
        EXPECT_EQ(processor->correlationPosition(), std::llround(double(s) + ac.fraction));
        pool.stop();
    }
}

TEST_F(OscilloscopeScheduling, SkipsWhileAJobIsInFlightAndRecoversFromAShutPool) {
    auto blocked = std::make_unique<BlockedPool>();
    auto processor = std::make_unique<OscilloscopeProcessor>(&blocked->pool);
    const std::shared_ptr<OscilloscopeCorrelation> c = processor->correlation;
    processor->triggerMode = OscilloscopeProcessor::TriggerCorrelation;
    const auto noise = [](uint64_t p) {
        return float(std::sin(double(p) * 0.37) + std::sin(double(p) * 0.011));
    };
    scopeFeed(*processor, 8192, noise);
    processor->scheduleCorrelation(); // anchors
    scopeFeed(*processor, 100, noise);
    processor->scheduleCorrelation(); // queued behind the blocker
    ASSERT_TRUE(c->busy);
    // A copy of the window in use. The calls below must leave the original alone, because the
    // queued job has yet to read it.
    const std::vector<float> current = c->current;
    const double anchor = c->anchor;
    // There is plenty of new data for another window, so only the busy flag can hold the three
    // calls back.
    scopeFeed(*processor, 3000, noise);
    for (int i = 0; i < 3; ++i)
        processor->scheduleCorrelation();
    EXPECT_EQ(c->current, current);
    EXPECT_EQ(c->anchor, anchor);
    blocked->release();
    finishJob(*processor);
    EXPECT_NE(c->anchor, anchor); // the result was applied

    // A pool that is shutting down refuses the job; the rejection clears busy on this thread and nothing
    // else changes.
    auto stopping = std::make_unique<BlockedPool>();
    processor = std::make_unique<OscilloscopeProcessor>(&stopping->pool);
    const std::shared_ptr<OscilloscopeCorrelation> d = processor->correlation;
    processor->triggerMode = OscilloscopeProcessor::TriggerCorrelation;
    // The first call anchors at 9000 - 8192 = 808 without using the pool, so the blocked worker
    // does not matter yet.
    scopeFeed(*processor, 9000, noise);
    processor->scheduleCorrelation();
    // Stopping gets a thread of its own, because the only worker is still blocked and the call may
    // not return before it is released.
    std::thread stopper([&]() { stopping->pool.stop(); });
    // The job must not be offered before the pool has begun to shut down, or it would be accepted
    // and queued.
    while (!stopping->pool.isStopping())
        std::this_thread::yield();
    const double anchorBefore = d->anchor;
    const int64_t displayBefore = d->displayPosition;
    processor->scheduleCorrelation();
    // The refusal is not visible right after the call; busy stays set until the queue is pumped,
    // just as with a finished job.
    EXPECT_TRUE(d->busy);
    finishJob(*processor);
    EXPECT_EQ(d->anchor, anchorBefore);
    EXPECT_EQ(d->displayPosition, displayBefore);
    EXPECT_TRUE(d->hasAnchor);
    // The release has to come before the join, since the stopping thread may be waiting for the
    // blocked worker.
    stopping->release();
    stopper.join();
}

TEST_F(OscilloscopeScheduling, AJobOutlivesItsProcessor) {
    auto blocked = std::make_unique<BlockedPool>();
    auto processor = std::make_unique<OscilloscopeProcessor>(&blocked->pool);
    // A weak pointer watches the shared state without keeping it alive; a shared one here would
    // make the final check fail.
    std::weak_ptr<OscilloscopeCorrelation> state = processor->correlation;
    processor->triggerMode = OscilloscopeProcessor::TriggerCorrelation;
    scopeFeed(*processor, 9000, [](uint64_t p) { return float(std::sin(double(p) * 0.1)); });
    processor->scheduleCorrelation();
    scopeFeed(*processor, 10, [](uint64_t p) { return float(std::sin(double(p) * 0.1)); });
    // The first call only anchored; this one queues the job that is still waiting when the
    // processor goes.
    processor->scheduleCorrelation();
    processor.reset();
    // The queued job shares ownership of the correlation state, so it never reaches back into the
    // destroyed processor.
    EXPECT_FALSE(state.expired());
    blocked->release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!state.expired() && std::chrono::steady_clock::now() < deadline) {
        // The last reference may come back through the application thread's queue, so waiting
        // without pumping might never free the state.
        qz::async::ThreadQueue::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(state.expired());
}

// Windows of a periodic signal: the anchored one from position 0 (the anchor lies `fraction` after it), the
// newest one lagging the signal from the anchor by `delay`.
struct CorrelationCase {
    const char* name;
    std::function<double(double)> signal;
    double delay;
    float fraction;
    float expectedLag;
    float lagTolerance;
    bool silent;
};

double sinePeriod100(double t) {
    return std::sin(2.0 * std::numbers::pi * t / 100.0);
}

// The period is 160. Harmonic h has amplitude 1/h and its own phase shift of 0.3h, which gives an
// uneven shape where a plain sine has just one smooth hump.
double sevenHarmonics(double t) {
    double v = 0.0;
    for (int h = 1; h <= 7; ++h)
        v += std::sin(2.0 * std::numbers::pi * h * t / 160.0 + 0.3 * h) / h;
    return v;
}

TEST(OscilloscopeCorrelation, FindsTheLagAtWhichTheShapeRecurs) {
    // The "one period later" rows work out as follows: with a delay of 160.4 and a fraction of 0.4
    // the newest window holds signal(i - 160), which equals signal(i). The windows match at lag 0
    // and the fraction alone makes up the result. The 37.25 rows need a peak found between two
    // samples. An amplitude of 0.0015 already counts as silence.
    const CorrelationCase cases[] = {
        {"identical windows", sinePeriod100, 0.0, 0.0f, 0.0f, 1e-3f, false},
        {"37 samples late", sevenHarmonics, 37.0, 0.0f, 37.0f, 1e-3f, false},
        {"a sine 37.25 samples late", sinePeriod100, 37.25, 0.0f, 37.25f, 0.01f, false},
        {"seven harmonics 37.25 samples late", sevenHarmonics, 37.25, 0.0f, 37.25f, 0.01f, false},
        // The newest window starts one period after the anchored window: the lag is the anchor's fraction.
        {"one period later, f = 0.4", sevenHarmonics, 160.4, 0.4f, 0.4f, 0.01f, false},
        {"one period later, f = -0.5", sevenHarmonics, 159.5, -0.5f, -0.5f, 0.01f, false},
        {"silence", [](double) { return 0.0; }, 0.0, 0.0f, 0.0f, 0.0f, true},
        {"a sine of amplitude 0.0015", [](double t) { return 0.0015 * sinePeriod100(t); }, 3.0, 0.0f, 0.0f,
         0.0f, true},
    };
    // One object serves all rows, so leftovers in its buffers from one row must not affect the
    // next.
    auto c = std::make_unique<OscilloscopeCorrelation>();
    const int32_t n = c->size;
    for (const CorrelationCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<float> current(static_cast<size_t>(n)), previous(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // The anchored window starts at the rounded anchor 0, f before the anchor; the newest one holds
            // the signal `delay` samples after the anchor.
            previous[size_t(i)] = float(k.signal(double(i)));
            current[size_t(i)] = float(k.signal(double(i) + double(k.fraction) - k.delay));
        }
        const CorrResult r = c->correlate(current.data(), previous.data(), n, n / 2, k.fraction);
        if (k.silent) {
            // Silence gives exact zeros. A confidence of 0 lies below the 0.55 that applyResult
            // asks for, so such a result cannot move the displayed position.
            EXPECT_EQ(r.lag, 0.0f);
            EXPECT_EQ(r.confidence, 0.0f);
            continue;
        }
        EXPECT_NEAR(r.lag, k.expectedLag, k.lagTolerance);
        EXPECT_GT(r.confidence, 0.55f);
    }
}

TEST(OscilloscopeCorrelation, PrefersAnEarlierPeakOfSeventyPercent) {
    struct LagCase {
        std::vector<float> values;
        int32_t peakLag;
        int32_t expected;
    };
    // The peak of 1.0 puts the bar at 0.7. In the first row 0.8 at lag 1 is a local maximum above
    // it and is taken instead of lag 3; in the second, 0.6 is too low. Lag 0 is not a candidate in
    // the falling row, since nothing before it shows a rise.
    const LagCase cases[] = {
        {{0.2f, 0.8f, 0.75f, 1.0f, 0.9f}, 3, 1},
        {{0.2f, 0.6f, 0.5f, 1.0f, 0.9f}, 3, 3},  // below 70 %
        {{0.2f, 0.8f, 0.8f, 1.0f, 0.9f}, 3, 1},  // a plateau counts at its first lag
        {{0.9f, 0.8f, 0.75f, 1.0f, 0.9f}, 3, 3}, // falling from lag 0: no local maximum
        {{-1.0f, -0.5f, -0.2f, -0.1f}, 3, 3},    // no positive peak
        {{1.0f, 0.5f}, 0, 0},
    };
    for (const LagCase& c : cases)
        EXPECT_EQ(qz::chooseCorrelationLag(c.values.data(), c.peakLag, c.values[size_t(c.peakLag)]),
                  c.expected);
}

TEST(OscilloscopeCorrelation, AppliesConfidentResultsOnly) {
    struct ApplyCase {
        uint64_t start;
        CorrResult result;
        double anchor;
        int64_t display;
    };
    // Large enough that a float could not hold the exact position, while a double still does,
    // fraction included.
    const uint64_t far = (uint64_t(1) << 31) + 12345; // beyond the 32-bit range
    // The limit is inclusive: 0.55 is applied and 0.54 is not. A refused result still moves the
    // anchor to the window's start but leaves the display position alone. An accepted one adds the
    // lag and rounds for display, with halves going up: 5012.5 gives 5013 and 4999.5 gives 5000.
    const ApplyCase cases[] = {
        {5000, {12.5f, 0.54f}, 5000.0, -7},
        {5000, {12.5f, 0.55f}, 5012.5, 5013},
        {5000, {-0.5f, 0.9f}, 4999.5, 5000},
        {far, {3.25f, 0.9f}, double(far) + 3.25, int64_t(far) + 3},
        {far * 2, {0.0f, 0.0f}, double(far * 2), -7},
    };
    for (const ApplyCase& c : cases) {
        auto state = std::make_unique<OscilloscopeCorrelation>();
        // No accepted row leads to -7, so finding it afterwards means the display position was not
        // written.
        state->displayPosition = -7;
        state->applyResult(c.start, c.result);
        EXPECT_EQ(state->anchor, c.anchor);
        EXPECT_EQ(state->displayPosition, c.display);
    }
}

TEST(OscilloscopeCorrelation, PreparesASymmetricHannWindow) {
    auto c = std::make_unique<OscilloscopeCorrelation>();
    ASSERT_EQ(c->size, 8192);
    const std::vector<float>& w = c->window;
    EXPECT_EQ(w.front(), 0.0f);
    EXPECT_EQ(w.back(), 0.0f);
    const auto peak = std::max_element(w.begin(), w.end()) - w.begin();
    // With an even size the top of the window falls between the two middle samples. They are equal
    // on paper, so float rounding decides which of them is found.
    EXPECT_TRUE(peak == 4095 || peak == 4096) << peak;
    // Set by hand so that the reset by prepare can be seen.
    c->hasAnchor = true;
    // 512 is the largest power of two that does not exceed 1000. The transform and the buffer must
    // follow the size that was really taken, not the one asked for.
    c->prepare(1000); // rounded down as the transform takes it
    EXPECT_EQ(c->size, 512);
    EXPECT_EQ(c->fft.size(), 512);
    EXPECT_EQ(c->correlationBuffer.size(), 512u);
    // The old anchor belonged to a window of another size, so the next full window has to set a
    // new one.
    EXPECT_FALSE(c->hasAnchor);
}

} // namespace
