// The spectrogram's processor: size rounding, hops, mono blocks, known levels, the reassigned mode's delay,
// low rates, history kept only while a worker runs, and a worker that writes lines while the test uploads.
#include "qz/audio/analysis/SpectrogramProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using qz::SpectrogramLineState;
using qz::SpectrogramProcessor;

// Turns a 16-bit level code back into decibels: code 0 is -180 dB and 65535 is +12 dB, so one step
// is 192 / 65535, about 0.003 dB. A level that was clamped on encoding comes back as the nearer
// end, so silence decodes to -180 dB.
float sgramDecode(uint16_t code) {
    return float(code) / 65535.0f * 192.0f - 180.0f;
}

// A processor with a live but idle worker (its uploaded count runs ahead, so it waits), so that process
// stores audio while the test drives the line steps itself.
class SpectrogramFixture : public ::testing::Test {
protected:
    // Each point takes four bytes, two 16-bit codes. The 0xAB fill makes a row that was not
    // written differ from silence, which is all zeros. The uploaded count is raised before
    // acquireWorker, so the thread already finds it when it begins and leaves the line steps to
    // the test.
    void start(int32_t width, int32_t height = 64) {
        pixels.assign(size_t(width) * size_t(height) * 4, 0xAB);
        processor->attachImage(pixels.data(), width, height);
        processor->image.linesUploaded.store(std::numeric_limits<int64_t>::max());
        processor->acquireWorker();
    }
    // pixels is declared after processor and so destroyed before it; detaching the image here
    // keeps the processor from holding a pointer to freed memory.
    void TearDown() override { stop(); }
    // The worker is released first and the image detached second, so pixels stay attached for as
    // long as the worker is held. restart also calls this before the first start, when no worker
    // was acquired.
    void stop() {
        processor->releaseWorker();
        processor->attachImage(nullptr, 0, 0);
    }
    // A fresh processor and history.
    void restart(int32_t width) {
        // start may reallocate pixels, so the old image is detached before that. fed goes back to
        // 0 together with the processor and the state, because sample numbers begin again with
        // them.
        stop();
        processor = std::make_unique<SpectrogramProcessor>();
        state = SpectrogramLineState{};
        fed = 0;
        start(width);
    }
    // Splits count samples into blocks of at most 1024, so 2500 become 1024, 1024 and 452. f gets
    // the running sample number, which keeps a wave's phase unbroken across calls. Channel 1 is
    // channel 0 times -0.5, so the two differ in level; for mono its pointer is null. The buffers
    // are refilled for the next block, so process must have taken the samples by the time it
    // returns.
    void feed(int64_t count, const std::function<float(int64_t)>& f, uint32_t channels = 2) {
        std::vector<float> a, b;
        for (int64_t done = 0; done < count;) {
            const uint32_t n = uint32_t(std::min<int64_t>(1024, count - done));
            a.resize(n);
            b.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                a[i] = f(fed + i);
                b[i] = -0.5f * a[i];
            }
            qz::AudioBlock block;
            block.channel0 = a.data();
            block.channel1 = channels >= 2 ? b.data() : nullptr;
            block.channelCount = channels;
            block.frameCount = n;
            processor->process(block);
            done += n;
            fed += n;
        }
    }
    // Runs line steps until one has to wait; answers how many lines they wrote.
    int64_t steps() {
        // lineStep returns 0 while it can go on at once, and anything else ends the loop. Lines
        // are counted by the change in linesWritten, not by the number of calls.
        const int64_t before = processor->image.linesWritten.load();
        while (processor->lineStep(state) == 0) {
        }
        return processor->image.linesWritten.load() - before;
    }
    uint16_t code(int64_t line, int32_t x, int32_t channel) const {
        const int32_t width = processor->image.width;
        const uint8_t* p = pixels.data() + size_t(line % processor->image.height) * size_t(width) * 4 +
                           size_t(x) * 4 + size_t(channel) * 2;
        return uint16_t(p[0] << 8 | p[1]);
    }

    std::unique_ptr<SpectrogramProcessor> processor = std::make_unique<SpectrogramProcessor>();
    std::vector<uint8_t> pixels;
    SpectrogramLineState state;
    // Samples handed to the current processor so far, which is also the number of the next one.
    int64_t fed = 0;
};

TEST(SpectrogramProcessor, RoundsTheSizeToTheNearestPowerOfTwo) {
    struct SizeCase {
        int32_t requested;
        int32_t expected;
    };
    // Ties go up: 6 lies halfway between 4 and 8 and gives 8, and 1536 gives 2048 where 1535 still
    // gives 1024. Results stay within 4 to 65536, which also takes care of negative requests.
    const SizeCase cases[] = {{1, 4},       {2, 4},          {3, 4},         {6, 8},
                              {1000, 1024}, {1535, 1024},    {1536, 2048},   {3072, 4096},
                              {-9, 4},      {100000, 65536}, {65535, 65536}, {512, 512}};
    for (const SizeCase& c : cases) {
        auto processor = std::make_unique<SpectrogramProcessor>();
        processor->settingsChanged = false;
        processor->setFFTSize(c.requested);
        EXPECT_EQ(processor->fftSize(), c.expected) << c.requested;
        // A fresh processor already has size 512, so asking for it changes nothing and must leave
        // the flag down.
        EXPECT_EQ(processor->settingsChanged.load(), c.expected != 512) << c.requested;
    }
}

TEST(SpectrogramProcessor, TakesValidRatesAndFlagsChanges) {
    struct RateCase {
        double rate;
        double stored;
        bool changed;
    };
    // The starting rate is 44100, so setting it again is no change. Zero, negative and NaN rates
    // are ignored and leave both rate and flag alone; a fractional rate is kept as it is.
    const RateCase cases[] = {
        {44100.0, 44100.0, false}, {48000.0, 48000.0, true},
        {0.0, 44100.0, false},     {std::numeric_limits<double>::quiet_NaN(), 44100.0, false},
        {-5.0, 44100.0, false},    {96000.5, 96000.5, true}};
    for (const RateCase& c : cases) {
        auto processor = std::make_unique<SpectrogramProcessor>();
        processor->settingsChanged = false;
        processor->setSampleRate(c.rate);
        EXPECT_EQ(processor->sampleRate(), c.stored);
        EXPECT_EQ(processor->settingsChanged.load(), c.changed);
    }
}

TEST_F(SpectrogramFixture, WritesOneLinePerHop) {
    struct HopCase {
        double interval;
        int64_t hop;
    };
    // The hop is interval times rate, cut to a whole number. 480 / 44100 is not exact in binary
    // and, multiplied back, falls just short of 480, which gives 479. 1e-9 would give 0 and is
    // raised to 1, as a window must move on between lines.
    const HopCase cases[] = {{256.0 / 44100.0, 256}, {480.0 / 44100.0, 479}, {1e-9, 1}};
    const auto wave = [](int64_t s) { return float(std::sin(double(s) * 0.01)); };
    for (const HopCase& c : cases) {
        SCOPED_TRACE(c.hop);
        restart(300);
        processor->setFFTSize(1024);
        processor->interval = c.interval;
        std::vector<int64_t> lineAt;
        // Feeding one sample per round ties each line to the exact sample that made it due. With a
        // hop of 256 the lines come at 1280, 1536 and so on up to 2560, six of them within the
        // limit of 2561.
        while (fed < 1024 + 6 * c.hop + 1) {
            feed(1, wave);
            const int64_t lines = steps();
            ASSERT_LE(lines, 1);
            if (lines == 1) lineAt.push_back(fed);
        }
        // The first window starts at hop - 1, so it is complete with N + hop samples; then one per hop.
        ASSERT_GE(lineAt.size(), 6u);
        EXPECT_EQ(lineAt[0], 1024 + c.hop);
        for (size_t i = 1; i < lineAt.size(); ++i)
            EXPECT_EQ(lineAt[i] - lineAt[i - 1], c.hop);
    }
}

TEST_F(SpectrogramFixture, FirstLineComesAHopAfterTheFirstWindow) {
    start(100);
    processor->setFFTSize(1024);
    processor->interval = 256.0 / 44100.0;
    // A window is taken only once one sample beyond its end is stored. The first covers samples
    // 255 to 1278, so 1279 samples give no line yet and the 1280th brings it. The next starts at
    // 511 and needs 511 + 1024 + 1 = 1536.
    feed(1024 + 255, [](int64_t) { return 0.1f; });
    EXPECT_EQ(steps(), 0);
    feed(1, [](int64_t) { return 0.1f; });
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(state.lastStart, 255);
    feed(255, [](int64_t) { return 0.1f; });
    EXPECT_EQ(steps(), 0);
    feed(1, [](int64_t) { return 0.1f; });
    EXPECT_EQ(steps(), 1);
    // Far behind: skips to the newest window.
    feed(100000, [](int64_t) { return 0.1f; });
    // The new samples span some 390 hops, yet one line is written and the backlog is dropped. fed
    // is 101536 here, so that line's window starts at 100511.
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(state.lastStart, fed - 1024 - 1);
}

TEST_F(SpectrogramFixture, MonoBlocksFillBothHalvesOfEveryPoint) {
    start(200);
    processor->setFFTSize(512);
    feed(
        4096, [](int64_t s) { return float(std::sin(double(s) * 0.3) * 0.7); }, 1);
    // Needed before the comparison: a row still holding the 0xAB fill has equal codes for both
    // channels and would pass without any line written.
    ASSERT_GT(steps(), 0);
    for (int32_t x = 0; x < 200; ++x)
        ASSERT_EQ(code(0, x, 0), code(0, x, 1)) << x;
}

TEST_F(SpectrogramFixture, ReadsASineAndSilence) {
    // Linear axis, a point per four bins: the sine's bin shows as the line's loudest point.
    start(129);
    // A size of 1024 gives bins 0 to 512. The sine makes 100 whole cycles per window, so it sits
    // on bin 100, which is point 25 exactly.
    processor->setFFTSize(1024);
    processor->logFrequency = false;
    processor->interval = 1024.0 / 44100.0;
    feed(4096,
         [](int64_t s) { return float(std::sin(2.0 * std::numbers::pi * 100.0 * double(s) / 1024.0)); });
    ASSERT_GT(steps(), 0);
    uint16_t loudest = 0;
    for (int32_t x = 0; x < 129; ++x)
        loudest = std::max(loudest, code(0, x, 0));
    EXPECT_NEAR(sgramDecode(loudest), 20.0f * std::log10(0.21f), 0.02f);

    feed(20000, [](int64_t) { return 0.0f; });
    ASSERT_GT(steps(), 0);
    const int64_t last = processor->image.linesWritten.load() - 1;
    for (int32_t x = 0; x < 129; ++x)
        for (int32_t c = 0; c < 2; ++c)
            ASSERT_EQ(code(last, x, c), 0) << x;
    EXPECT_EQ(SpectrogramProcessor::encodeLevel(-600.0f), 0);
    EXPECT_EQ(SpectrogramProcessor::encodeLevel(12.0f), 65535);
    EXPECT_EQ(SpectrogramProcessor::encodeLevel(100.0f), 65535);
    // NaN ends up with the code of silence; converting it straight to an integer would be
    // undefined.
    EXPECT_EQ(SpectrogramProcessor::encodeLevel(std::numeric_limits<float>::quiet_NaN()), 0);
    // (-84 + 180) / 192 * 65535 is 32767.5, which rounds up.
    EXPECT_EQ(SpectrogramProcessor::encodeLevel(-84.0f), 32768);
}

TEST_F(SpectrogramFixture, ReassignedLinesStartSpreadFramesLate) {
    start(150);
    processor->setFFTSize(1024);
    processor->interval = 256.0 / 44100.0; // spread = ceil(512 / 256) = 2
    processor->reassign = true;
    std::vector<int64_t> linesPerFrame;
    // One sample short of the first window's 1280, so that each later feed of 256 completes
    // exactly one window.
    feed(1024 + 255, [](int64_t s) { return float(std::sin(double(s) * 0.2)); });
    for (int frame = 0; frame < 6; ++frame) {
        feed(256, [](int64_t s) { return float(std::sin(double(s) * 0.2)); });
        linesPerFrame.push_back(steps());
    }
    // A frame's line comes out two frames later, so six frames yield four lines.
    EXPECT_EQ(linesPerFrame, (std::vector<int64_t>{0, 0, 1, 1, 1, 1}));
    // Turning the mode off and on again starts over.
    processor->reassign = false;
    feed(256, [](int64_t s) { return float(std::sin(double(s) * 0.2)); });
    EXPECT_EQ(steps(), 1);
    processor->reassign = true;
    feed(256, [](int64_t s) { return float(std::sin(double(s) * 0.2)); });
    // This would be 1 if the frames from before the switch were still counted.
    EXPECT_EQ(steps(), 0);
}

TEST_F(SpectrogramFixture, RatesOf200HzOrLessTakeTheNyquistLevel) {
    start(64);
    processor->setFFTSize(256);
    for (double rate : {200.0, 100.0, 1.0}) {
        SCOPED_TRACE(rate);
        processor->setSampleRate(rate);
        // A fresh state lets each rate start without the windows of the last one. Line numbers run
        // on across rates, so the last line is found through linesWritten.
        state = SpectrogramLineState{};
        // The mean is 0.125 and the alternating part 0.375, so DC and Nyquist differ in level and
        // a point that read the wrong end would stand out from point 63.
        feed(2048, [](int64_t s) { return (s & 1) != 0 ? 0.5f : -0.25f; });
        ASSERT_GT(steps(), 0);
        const int64_t last = processor->image.linesWritten.load() - 1;
        for (int32_t x = 0; x < 64; ++x)
            EXPECT_EQ(code(last, x, 0), code(last, 63, 0)) << x;
    }
}

TEST(SpectrogramProcessor, KeepsNoHistoryWithoutAWorker) {
    auto processor = std::make_unique<SpectrogramProcessor>();
    std::vector<uint8_t> pixels(100 * 8 * 4);
    processor->attachImage(pixels.data(), 100, 8);
    std::vector<float> samples(1024, 0.5f);
    qz::AudioBlock block;
    block.channel0 = samples.data();
    block.channel1 = samples.data();
    block.channelCount = 2;
    block.frameCount = 1024;
    // 4096 samples are far more than the default window of 512 needs, and an image is attached, so
    // missing audio is what keeps the step waiting.
    for (int i = 0; i < 4; ++i)
        processor->process(block);
    SpectrogramLineState state;
    EXPECT_GT(processor->lineStep(state), 0); // nothing stored: waiting for audio
    EXPECT_EQ(processor->image.linesWritten.load(), 0);
}

// The worker writes lines while this thread feeds audio and uploads them as the widget would.
TEST(SpectrogramProcessor, WorkerWritesLinesTheWidgetUploads) {
    auto processor = std::make_unique<SpectrogramProcessor>();
    constexpr int32_t kWidth = 120, kHeight = 16;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    processor->attachImage(pixels.data(), kWidth, kHeight);
    processor->setFFTSize(1024);
    processor->interval = 512.0 / 44100.0;
    processor->acquireWorker();
    ASSERT_TRUE(processor->workerRunning());
    processor->attachImage(pixels.data(), kWidth, kHeight); // unchanged: restarts the same way
    ASSERT_TRUE(processor->workerRunning());

    std::vector<float> block(512);
    int64_t position = 0;
    int64_t checked = 0;
    // A worker that writes too little makes the final count fail after ten seconds instead of
    // hanging the test. Forty lines take the 16-row ring round more than twice, so reused rows are
    // checked too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (checked < 40 && std::chrono::steady_clock::now() < deadline) {
        for (float& v : block) {
            v = float(std::sin(2.0 * std::numbers::pi * 50.0 * double(position) / 1024.0));
            ++position;
        }
        qz::AudioBlock b;
        b.channel0 = block.data();
        b.channel1 = block.data();
        b.channelCount = 2;
        b.frameCount = 512;
        processor->process(b);
        // Upload what is written: every line shows the tone (its loudest point near full scale minus 13.6
        // dB).
        const int64_t written = processor->image.linesWritten.load(std::memory_order_acquire);
        for (; checked < written; ++checked) {
            const uint8_t* line = pixels.data() + size_t(checked % kHeight) * kWidth * 4;
            uint16_t loudest = 0;
            for (int32_t x = 0; x < kWidth; ++x)
                loudest = std::max<uint16_t>(loudest, uint16_t(line[x * 4] << 8 | line[x * 4 + 1]));
            EXPECT_NEAR(sgramDecode(loudest), -13.6f, 0.5f) << checked;
        }
        // Stored after the rows were read, with release order, so a worker that sees the new count
        // can reuse those rows without disturbing a read.
        processor->image.linesUploaded.store(written, std::memory_order_release);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(checked, 40);
    // pixels dies before processor at the end of the test, so the worker is stopped and the image
    // detached first.
    processor->releaseWorker();
    EXPECT_FALSE(processor->workerRunning());
    processor->attachImage(nullptr, 0, 0);
}

} // namespace
