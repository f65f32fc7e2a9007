// Audio tap: ring windows, zero fill around the written range, mono feeding both rings, concurrent reads.
#include "plugin/AudioTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace {

// Around a read that the writer overtakes on purpose. Such a read races with the write by design (the tap
// discards what the write may have touched), so the thread sanitizer's build does not record its copy; every
// other read stays recorded, so that the sanitizer still sees a write published without ordering.
class DeliberateOvertakeScope {
public:
#if defined(__SANITIZE_THREAD__)
    DeliberateOvertakeScope() {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    }
    ~DeliberateOvertakeScope() {
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
#else
    DeliberateOvertakeScope() = default;
#endif
    DeliberateOvertakeScope(const DeliberateOvertakeScope&) = delete;
    DeliberateOvertakeScope& operator=(const DeliberateOvertakeScope&) = delete;
};

// Writes `total` samples whose value is their absolute position (channel 1 negated), in blocks.
void writeRamp(qz::AudioTap& tap, uint64_t first, uint32_t total, uint32_t block = 512) {
    std::vector<float> left(block), right(block);
    for (uint32_t done = 0; done < total;) {
        const uint32_t n = std::min(block, total - done);
        for (uint32_t j = 0; j < n; ++j) {
            left[j] = float(first + done + j);
            right[j] = -float(first + done + j);
        }
        const float* channels[2] = {left.data(), right.data()};
        tap.write(channels, 2, n);
        done += n;
    }
}

class AudioTapFixture : public ::testing::Test {
protected:
    std::unique_ptr<qz::AudioTap> tap = std::make_unique<qz::AudioTap>();
};

TEST_F(AudioTapFixture, ReadsZerosAtAndBeyondTheWritePosition) {
    writeRamp(*tap, 0, 1000);
    ASSERT_EQ(tap->writePosition(), 1000u);
    std::vector<float> out(64, 5.0f);
    tap->read(0, out.data(), 1000, 64);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    tap->read(1, out.data(), 0xFFFFFFFFFFFFFFF0ull, 64);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(AudioTapFixture, KeepsOnlyTheLastWindow) {
    writeRamp(*tap, 0, 40000);
    std::vector<float> out(100, 5.0f);
    tap->read(0, out.data(), 0, 100);
    for (float v : out)
        EXPECT_EQ(v, 0.0f); // older than the window
    tap->read(0, out.data(), 7232, 100);
    for (uint32_t j = 0; j < 100; ++j)
        EXPECT_EQ(out[j], float(7232 + j));
    tap->read(1, out.data(), 7232, 100);
    EXPECT_EQ(out[0], -7232.0f);
}

// Blocks of every remainder modulo eight, blocks that straddle the end of the rings, a block of exactly
// the rings' length and one longer than them (only its last frames stay) land whole in both channels.
TEST(AudioTap, EveryBlockSizeLandsInBothRings) {
    constexpr uint32_t kTotal = 70000;
    for (const uint32_t block : {1u, 7u, 13u, 509u, 1000u, 4099u, 32768u, 40000u}) {
        auto tap = std::make_unique<qz::AudioTap>();
        writeRamp(*tap, 0, kTotal, block);
        const uint64_t oldest = kTotal - qz::AudioTap::kRingSize;
        std::vector<float> left(qz::AudioTap::kRingSize), right(qz::AudioTap::kRingSize);
        tap->read(0, left.data(), oldest, qz::AudioTap::kRingSize);
        tap->read(1, right.data(), oldest, qz::AudioTap::kRingSize);
        uint32_t wrong = 0;
        for (uint32_t j = 0; j < qz::AudioTap::kRingSize; ++j)
            wrong += left[j] != float(oldest + j) || right[j] != -float(oldest + j) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "blocks of " << block;
    }
}

TEST_F(AudioTapFixture, ZeroFillsTheParts) {
    writeRamp(*tap, 0, 40000);
    struct Case {
        uint64_t position;
        uint32_t count;
        uint32_t zerosBefore; // then real samples, then zeros to the end
        uint32_t real;
    };
    const Case cases[] = {
        {40000 - 256, 512, 0, 256},         // straddles the write position
        {7232 - 10, 30, 10, 20},            // straddles the window's start
        {7232 - 10, 32768 + 20, 10, 32768}, // both
    };
    for (const Case& c : cases) {
        std::vector<float> out(c.count, 5.0f);
        tap->read(0, out.data(), c.position, c.count);
        for (uint32_t j = 0; j < c.count; ++j) {
            const bool real = j >= c.zerosBefore && j < c.zerosBefore + c.real;
            EXPECT_EQ(out[j], real ? float(c.position + j) : 0.0f) << c.position << " " << j;
        }
    }
}

TEST_F(AudioTapFixture, MonoSourceFeedsBothRings) {
    tap->configure(48000.0, 1);
    EXPECT_EQ(tap->channelCount(), 1);
    EXPECT_EQ(tap->sampleRate(), 48000.0);
    std::vector<float> mono(300);
    for (uint32_t j = 0; j < 300; ++j)
        mono[j] = float(j) * 0.5f;
    const float* channels[1] = {mono.data()};
    tap->write(channels, 1, 300);
    std::vector<float> a(300), b(300);
    tap->read(0, a.data(), 0, 300);
    tap->read(3, b.data(), 0, 300); // odd channels read ring 1
    EXPECT_EQ(a, mono);
    EXPECT_EQ(b, mono);
}

TEST_F(AudioTapFixture, ConfigureRestartsAndClampsTheChannelCount) {
    writeRamp(*tap, 0, 5000);
    tap->configure(44100.0, 7);
    EXPECT_EQ(tap->channelCount(), 2);
    EXPECT_EQ(tap->writePosition(), 0u);
    tap->configure(44100.0, 0);
    EXPECT_EQ(tap->channelCount(), 1);
}

TEST_F(AudioTapFixture, IgnoresEmptyWritesAndNullDestinations) {
    const float* channels[2] = {nullptr, nullptr};
    tap->write(nullptr, 2, 10);
    tap->write(channels, 0, 10);
    tap->write(channels, 2, 0);
    EXPECT_EQ(tap->writePosition(), 0u);
    tap->write(channels, 2, 10); // null channels write silence but advance
    EXPECT_EQ(tap->writePosition(), 10u);
    tap->read(0, nullptr, 0, 10);
}

// A null channel writes zeros into its ring, the other ring takes its samples, both within the rings and
// across their end.
TEST(AudioTap, NullChannelWritesZerosInItsRing) {
    struct Case {
        uint32_t before; // frames written first
        bool leftNull;
        bool rightNull;
    };
    const Case cases[] = {{100, true, false},
                          {100, false, true},
                          {32760, true, false},
                          {32760, false, true},
                          {32760, true, true}};
    constexpr uint32_t kBlock = 16;
    std::vector<float> left(kBlock), right(kBlock);
    for (uint32_t j = 0; j < kBlock; ++j) {
        left[j] = float(j + 1);
        right[j] = -float(j + 1);
    }
    for (const Case& c : cases) {
        auto tap = std::make_unique<qz::AudioTap>();
        writeRamp(*tap, 1, c.before); // nonzero everywhere it writes
        const float* channels[2] = {c.leftNull ? nullptr : left.data(), c.rightNull ? nullptr : right.data()};
        tap->write(channels, 2, kBlock);
        ASSERT_EQ(tap->writePosition(), uint64_t(c.before) + kBlock);
        std::vector<float> out0(kBlock + 1), out1(kBlock + 1);
        tap->read(0, out0.data(), c.before - 1, kBlock + 1);
        tap->read(1, out1.data(), c.before - 1, kBlock + 1);
        EXPECT_EQ(out0[0], float(c.before)) << c.before; // the frame before the block stays
        EXPECT_EQ(out1[0], -float(c.before)) << c.before;
        for (uint32_t j = 0; j < kBlock; ++j) {
            EXPECT_EQ(out0[j + 1], c.leftNull ? 0.0f : left[j]) << c.before << " " << j;
            EXPECT_EQ(out1[j + 1], c.rightNull ? 0.0f : right[j]) << c.before << " " << j;
        }
    }
}

TEST_F(AudioTapFixture, CountsReaders) {
    EXPECT_FALSE(tap->hasReaders());
    tap->addReader();
    tap->addReader();
    tap->removeReader();
    EXPECT_TRUE(tap->hasReaders());
    tap->removeReader();
    EXPECT_FALSE(tap->hasReaders());
}

// One writer, one reader that copies the newest 256 frames of both channels over and over. While the writer
// stays within the ring's head room (it never runs more than a ring's length, less the reader's window,
// beyond the last write position the reader finished with), every copied frame is its written value in both
// rings: a frame below the write position is never missing from the second ring.
TEST_F(AudioTapFixture, ReaderSeesConsistentSamplesWhileTheWriterRuns) {
    std::atomic<bool> done{false};
    std::atomic<uint64_t> badSamples{0};
    std::atomic<uint64_t> exactSamples{0};
    std::atomic<uint32_t> reads{0};
    std::atomic<uint64_t> finishedAt{0};
    std::thread reader([&] {
        std::vector<float> left(256), right(256);
        while (!done.load()) {
            reads.fetch_add(1);
            const uint64_t w = tap->writePosition();
            if (w >= 256) {
                tap->read(0, left.data(), w - 256, 256);
                tap->read(1, right.data(), w - 256, 256);
                for (uint32_t j = 0; j < 256; ++j) {
                    const float expected = float(w - 256 + j);
                    if (left[j] == expected && right[j] == -expected)
                        exactSamples.fetch_add(1);
                    else
                        badSamples.fetch_add(1);
                }
            }
            finishedAt.store(w, std::memory_order_release);
        }
    });
    // Positions stay below 2^24 so that every one is an exact float; the writer yields so that the reader
    // gets to run on a busy machine.
    constexpr uint64_t kHeadRoom = qz::AudioTap::kRingSize - 256;
    std::vector<float> left(64), right(64);
    for (uint64_t position = 0; position + 64 < (1u << 24) && (position < 2'000'000 || reads.load() < 1000);
         position += 64) {
        while (position + 64 > finishedAt.load(std::memory_order_acquire) + kHeadRoom)
            std::this_thread::yield();
        for (uint32_t j = 0; j < 64; ++j) {
            left[j] = float(position + j);
            right[j] = -float(position + j);
        }
        const float* channels[2] = {left.data(), right.data()};
        tap->write(channels, 2, 64);
        std::this_thread::yield();
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(badSamples.load(), 0u);
    EXPECT_GT(exactSamples.load(), 0u);
}

// A writer that never waits: every block rewrites the whole ring, so a read that overlaps a write is
// overtaken. Such a read must not hand out newer samples for the positions it asked for: each sample is its
// position's own value or a zero of a position that left the ring during the read (zeros only before the
// intact part).
TEST_F(AudioTapFixture, AnOvertakenReadZeroesWhatTheWriterReusedDuringIt) {
    constexpr uint32_t kRead = 8192;
    constexpr uint32_t kBlock = qz::AudioTap::kRingSize;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> wrongSamples{0}, exactSamples{0}, zeroedSamples{0};
    std::thread reader([&] {
        std::vector<float> out(kRead);
        for (;;) {
            const bool last = done.load();
            const uint64_t w = tap->writePosition();
            if (w >= kRead) {
                {
                    [[maybe_unused]] const DeliberateOvertakeScope overtaken;
                    tap->read(0, out.data(), w - kRead, kRead);
                }
                bool intact = false;
                for (uint32_t j = 0; j < kRead; ++j) {
                    // Values are positions plus one, so that a zero always means "not held".
                    if (out[j] == float(w - kRead + j + 1)) {
                        intact = true;
                        exactSamples.fetch_add(1, std::memory_order_relaxed);
                    } else if (out[j] == 0.0f && !intact) {
                        zeroedSamples.fetch_add(1, std::memory_order_relaxed);
                    } else {
                        wrongSamples.fetch_add(1, std::memory_order_relaxed);
                    }
                }
            }
            if (last) break;
        }
    });
    // Positions stay below 2^24 so that every value is an exact float.
    std::vector<float> ramp(kBlock);
    for (uint64_t position = 0; position + kBlock < (1u << 24); position += kBlock) {
        for (uint32_t j = 0; j < kBlock; ++j)
            ramp[j] = float(position + j + 1);
        const float* channels[2] = {ramp.data(), ramp.data()};
        tap->write(channels, 2, kBlock);
        std::this_thread::yield();
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(wrongSamples.load(), 0u) << zeroedSamples.load() << " zeroed";
    EXPECT_GT(exactSamples.load(), 0u);
}

} // namespace
