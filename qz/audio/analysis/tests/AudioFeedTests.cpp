// The visualizers' audio feed: priming, block splitting, the 8192-frame limit, rate changes and bad rates,
// reader registration, a restarted stream, and the audio tap written by another thread while the feed pulls.
#include "plugin/AudioTap.h"
#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/AudioListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using qz::AudioBlock;
using qz::AudioFeed;

// The value a scripted source holds at a position: nonzero, exact as a float, negated in channel 1.
float feedSampleAt(uint64_t position, int32_t channel) {
    // The remainder keeps values within 1 to 1048576, which a float holds exactly. They repeat
    // only after 1048576 positions, far beyond the 32768-frame window, so a stale frame cannot
    // pass for a current one.
    const float v = float(position % (1u << 20)) + 1.0f;
    return channel == 0 ? v : -v;
}

// A source whose frames are their positions; it keeps the tap's window of 32768 frames.
class ScriptedSource : public qz::VisualizerAudioSource {
public:
    double sampleRate() const override { return rate; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return written; }
    // Positions outside the window read as 0, a value no held frame has, so the listener can tell
    // silence from data.
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override {
        for (uint32_t j = 0; j < count; ++j)
            destination[j] = held(position + j) ? feedSampleAt(position + j, channel & 1) : 0.0f;
    }
    void addReader() override { ++readers; }
    void removeReader() override { --readers; }

    // With 50000 frames written, positions 17232 to 49999 are held. The first comparison also
    // rejects positions that wrapped below zero after a restart, which are huge as unsigned
    // numbers.
    bool held(uint64_t p) const { return p < written && p + 32768 >= written; }

    double rate = 44100.0;
    uint64_t written = 0;
    // Registrations minus removals; the registration test reads it directly.
    int readers = 0;
};

struct DeliveredBlock {
    uint32_t frames;
    uint32_t channels;
    bool flag;
    uint64_t start;
};

// Records what the feed hands it and checks every sample against the source.
class RecordingListener : public qz::AudioListener {
public:
    // Relies on the feed moving its read position past a block before handing it over: the block's
    // first frame is then the read position minus its length. Samples are compared exactly, with 0
    // expected wherever the source no longer holds, or never held, the frame.
    void process(const AudioBlock& block) override {
        const uint64_t start = feed->readPosition() - block.frameCount;
        blocks.push_back({block.frameCount, block.channelCount, block.flag, start});
        for (uint32_t j = 0; j < block.frameCount; ++j) {
            const uint64_t p = start + j;
            const bool held = source->held(p);
            if (block.channel0[j] != (held ? feedSampleAt(p, 0) : 0.0f) ||
                block.channel1[j] != (held ? feedSampleAt(p, 1) : 0.0f))
                ++wrongSamples;
            // Counted apart from the wrong samples, because a restarted stream delivers silence
            // legitimately and a case states how much.
            if (!held) ++silentSamples;
        }
    }
    void setSampleRate(double rate) override { rates.push_back(rate); }

    // Borrowed, and both must be set before a pull that delivers, since process reads them without
    // a check.
    const AudioFeed* feed = nullptr;
    const ScriptedSource* source = nullptr;
    std::vector<DeliveredBlock> blocks;
    std::vector<double> rates;
    uint64_t wrongSamples = 0;
    uint64_t silentSamples = 0;
};

enum class FeedOp { Write, Rate, Restart, Pull };

// One line of a case's script. The expectations default to empty, so a Pull that names no blocks
// or rates asserts that none were heard.
struct FeedStep {
    FeedOp op;
    // The number of frames for Write and the new rate for Rate; Restart and Pull ignore it.
    double value = 0.0;
    // For Pull: the block sizes and the rates heard in that pull.
    std::vector<uint32_t> blocks = {};
    std::vector<double> rates = {};
    // For Pull: the start of the first block, relative to the write position before the pull.
    int64_t firstFromEnd = 0;
};

struct FeedCase {
    const char* name;
    std::vector<FeedStep> steps;
    // The silent frames expected over the whole case, not for a single pull.
    uint64_t silentSamples = 0;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each case runs its script on a fresh source and feed. After a rate change the feed primes anew,
// so the frames written before that pull are dropped: in "a new rate primes again" the 500 and 300
// frames are never delivered, only the 200 that follow.
TEST(AudioFeed, PullsWhatWasWrittenSinceTheLastFrame) {
    // Eight blocks of 1024 are the 8192 frames one pull may deliver. Of 20000 new frames the
    // oldest 11808 are skipped.
    const std::vector<uint32_t> eight(8, 1024);
    const FeedCase cases[] = {
        {"the first frame delivers nothing", {{FeedOp::Write, 5000}, {FeedOp::Pull, 0, {}, {44100.0}}}},
        {"3000 frames in three blocks",
         {{FeedOp::Write, 777},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Write, 3000},
          {FeedOp::Pull, 0, {1024, 1024, 952}, {}, -3000}}},
        {"20000 frames: the newest 8192",
         {{FeedOp::Pull, 0, {}, {44100.0}}, {FeedOp::Write, 20000}, {FeedOp::Pull, 0, eight, {}, -8192}}},
        {"no new frames, no call",
         {{FeedOp::Write, 10}, {FeedOp::Pull, 0, {}, {44100.0}}, {FeedOp::Pull, 0, {}, {}}}},
        {"a new rate primes again",
         {{FeedOp::Rate, 48000.0},
          {FeedOp::Pull, 0, {}, {48000.0}},
          {FeedOp::Write, 500},
          {FeedOp::Rate, 44100.0},
          {FeedOp::Write, 300},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Write, 200},
          {FeedOp::Pull, 0, {200}, {}, -200}}},
        {"rate 0 is heard as 44100",
         {{FeedOp::Rate, 0.0},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Write, 100},
          {FeedOp::Pull, 0, {100}, {}, -100}}},
        {"a negative rate is heard as 44100", {{FeedOp::Rate, -48000.0}, {FeedOp::Pull, 0, {}, {44100.0}}}},
        {"NaN primes every frame until the rate is finite",
         {{FeedOp::Rate, kNaN},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Write, 100},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Rate, 48000.0},
          {FeedOp::Write, 100},
          {FeedOp::Pull, 0, {}, {48000.0}},
          {FeedOp::Write, 64},
          {FeedOp::Pull, 0, {64}, {}, -64}}},
        {"infinity is heard as 44100 and then delivers",
         {{FeedOp::Rate, std::numeric_limits<double>::infinity()},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Write, 30},
          {FeedOp::Pull, 0, {30}, {}, -30}}},
        {"a restarted count delivers eight blocks ending at the new position, then follows",
         {{FeedOp::Write, 50000},
          {FeedOp::Pull, 0, {}, {44100.0}},
          {FeedOp::Restart},
          {FeedOp::Write, 100},
          {FeedOp::Pull, 0, eight, {}, -8192},
          {FeedOp::Write, 50},
          {FeedOp::Pull, 0, {50}, {}, -50}},
         8092},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source;
        // Starts well above 0, so a feed that began reading at 0 instead of at the source's
        // current position would be caught.
        source.written = 123456;
        AudioFeed feed;
        RecordingListener listener;
        listener.feed = &feed;
        listener.source = &source;
        feed.setSource(&source);
        for (const FeedStep& step : c.steps) {
            switch (step.op) {
            case FeedOp::Write:
                source.written += uint64_t(step.value);
                break;
            case FeedOp::Rate:
                source.rate = step.value;
                break;
            case FeedOp::Restart:
                source.written = 0;
                break;
            case FeedOp::Pull: {
                // Blocks and rates are judged pull by pull, while the sample counters run on and
                // are checked once after the script.
                listener.blocks.clear();
                listener.rates.clear();
                // Taken before the pull, as the position that the expected start is relative to.
                const uint64_t end = source.written;
                feed.pull(listener);
                std::vector<uint32_t> sizes;
                for (const DeliveredBlock& b : listener.blocks) {
                    sizes.push_back(b.frames);
                    EXPECT_EQ(b.channels, 2u);
                    EXPECT_TRUE(b.flag);
                }
                EXPECT_EQ(sizes, step.blocks);
                EXPECT_EQ(listener.rates, step.rates);
                if (!listener.blocks.empty()) {
                    // The negative offset becomes a huge unsigned number and the sum wraps as the
                    // feed's own positions do. In the restart case the end is 100 and the start is
                    // 8192 before it, below zero; only positions 0 to 99 are held, which leaves
                    // 8192 - 100 = 8092 silent frames.
                    EXPECT_EQ(listener.blocks.front().start, end + uint64_t(step.firstFromEnd));
                    // Blocks must join without a gap or an overlap, also where the positions wrap
                    // past zero.
                    for (size_t i = 1; i < listener.blocks.size(); ++i)
                        EXPECT_EQ(listener.blocks[i].start,
                                  listener.blocks[i - 1].start + listener.blocks[i - 1].frames);
                    EXPECT_EQ(feed.readPosition(), end);
                }
                break;
            }
            }
        }
        EXPECT_EQ(listener.wrongSamples, 0u);
        EXPECT_EQ(listener.silentSamples, c.silentSamples);
    }
}

// Follows the reader counts of two sources through every way a feed can let go of one: another
// source, a null source, destruction and detach.
TEST(AudioFeed, HoldsOneReaderRegistrationOnItsSource) {
    ScriptedSource first;
    ScriptedSource second;
    AudioFeed feed;
    RecordingListener listener;
    listener.feed = &feed;
    listener.source = &first;
    EXPECT_EQ(feed.pull(listener), AudioFeed::PullResult::NoSource);

    feed.setSource(&first);
    EXPECT_EQ(feed.pull(listener), AudioFeed::PullResult::Primed);
    feed.setSource(&first); // the same source: still primed, still one reader
    EXPECT_EQ(first.readers, 1);
    EXPECT_TRUE(feed.primed());
    // Nothing was written in between, so a primed feed reports Delivered even when there are no
    // new frames.
    EXPECT_EQ(feed.pull(listener), AudioFeed::PullResult::Delivered);

    // Changing the source must move the registration and drop the priming, because a read position
    // in one source means nothing in another.
    feed.setSource(&second);
    EXPECT_EQ(first.readers, 0);
    EXPECT_EQ(second.readers, 1);
    EXPECT_FALSE(feed.primed());

    feed.setSource(nullptr);
    EXPECT_EQ(second.readers, 0);
    // Attached again so that the detach at the end has a registration to give back.
    feed.setSource(&second);
    {
        AudioFeed other;
        other.setSource(&first);
        EXPECT_EQ(first.readers, 1);
    } // destruction detaches
    EXPECT_EQ(first.readers, 0);
    feed.detach();
    EXPECT_EQ(second.readers, 0);
    EXPECT_EQ(feed.source(), nullptr);
}

// The tap written by another thread in blocks while the feed pulls at random moments. As long as the writer
// stays within the ring's head room (no more than 24576 frames beyond the last write position the reader
// saw), every frame arrives with its written value in both channels, never a zeroed second channel.
class TapCheckingListener : public qz::AudioListener {
public:
    // The writer stores each frame's own position, negated in the second channel, so a lost,
    // repeated or overwritten frame shows as a wrong value. A zeroed second channel fails at every
    // position but 0.
    void process(const AudioBlock& block) override {
        const uint64_t start = feed->readPosition() - block.frameCount;
        for (uint32_t j = 0; j < block.frameCount; ++j) {
            const float expected = float(start + j);
            if (block.channel0[j] != expected || block.channel1[j] != -expected) ++wrong;
        }
        delivered += block.frameCount;
    }
    const AudioFeed* feed = nullptr;
    uint64_t wrong = 0;
    uint64_t delivered = 0;
};

TEST(AudioFeed, DeliversWhatAnotherThreadWritesIntoTheTap) {
    auto tap = std::make_unique<qz::AudioTap>();
    constexpr uint64_t kTotal = 1'500'000; // below 2^24: every position is an exact float
    // 32768 - 8192 = 24576: how far the writer may run ahead while the oldest frame a pull can ask
    // for is still in the ring.
    constexpr uint64_t kHeadRoom = qz::AudioTap::kRingSize - AudioFeed::kMaxFramesPerPull;
    // Starts at 0, so the writer can put in at most 24576 frames before the reader first reports a
    // position.
    std::atomic<uint64_t> seenByReader{0};
    std::atomic<bool> done{false};
    AudioFeed feed;
    feed.setSource(tap.get());
    ASSERT_TRUE(tap->hasReaders());

    std::thread writer([&] {
        // Fixed seeds repeat the block sizes and the pauses, but not how the two threads
        // interleave.
        std::mt19937 rng(83);
        std::uniform_int_distribution<uint32_t> sizes(1, 1024);
        std::vector<float> left(1024), right(1024);
        uint64_t position = 0;
        while (position < kTotal) {
            // The last block is cut short so that the writer ends exactly at kTotal, which the
            // final check needs.
            const uint32_t n = uint32_t(std::min<uint64_t>(sizes(rng), kTotal - position));
            // Head room: a reader that saw position S reads nothing older than S - 8192.
            while (position + n > seenByReader.load(std::memory_order_acquire) + kHeadRoom)
                std::this_thread::yield();
            for (uint32_t j = 0; j < n; ++j) {
                left[j] = float(position + j);
                right[j] = -float(position + j);
            }
            const float* channels[2] = {left.data(), right.data()};
            tap->write(channels, 2, n);
            position += n;
        }
        // Pairs with the acquire load in the reader's loop, which keeps pulling until it sees this
        // flag.
        done.store(true, std::memory_order_release);
    });

    TapCheckingListener listener;
    listener.feed = &feed;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pauses(0, 400);
    while (!done.load(std::memory_order_acquire)) {
        // Must come before the pull. The pull may see a later write position than this one but not
        // an earlier one, so it reads nothing older than the reported position minus 8192, and the
        // writer's limit holds.
        seenByReader.store(tap->writePosition(), std::memory_order_release);
        feed.pull(listener);
        // Uneven pauses vary how much piles up between pulls. More than 8192 new frames means that
        // some are skipped, which is why the delivered total is not compared with kTotal.
        std::this_thread::sleep_for(std::chrono::microseconds(pauses(rng)));
    }
    // After the join the write position is final, so the pull below brings the feed to the very
    // end of the stream.
    writer.join();
    seenByReader.store(tap->writePosition(), std::memory_order_release);
    feed.pull(listener);
    EXPECT_EQ(listener.wrong, 0u);
    // Without any delivery the count of wrong frames would be 0 as well.
    EXPECT_GT(listener.delivered, 0u);
    EXPECT_EQ(feed.readPosition(), kTotal);
}

} // namespace
