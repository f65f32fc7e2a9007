// Style-image fixtures: a stand-in decoder whose file names carry their size ("icon-16x8.png", an SVG
// rasterises into the requested square), a texture atlas installed as the toolkit's, a log sink that
// keeps the warnings, and a pump that waits for the task pool's completions.
#pragma once

#include "qz/base/Logger.h"
#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/StyleContext.h"
#include "qz/css/tests/PaintTestSupport.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace image_test {

// Lets tests load style images without files or real decoding. The fixture installs
// FakeDecoder::load as the image loader; each request is logged as a DecodeCall and answered with
// a single-coloured bitmap whose size comes from the file name. Warnings go to a sink that tests
// can count, and pumpUntil runs queued completions on the test's own thread. The call log is
// static and shared by all tests in the process, so SetUp empties it, while TearDown puts back the
// atlas and log level it had replaced.
struct DecodeCall {
    std::string path;
    uint32_t dpi;
    int32_t width, height; // requested; 0 for the natural size
};

struct FakeDecoder {
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<DecodeCall>& calls() {
        static std::vector<DecodeCall> list;
        return list;
    }
    // Hands over the log and leaves it empty in one locked step, so a call recorded at the same
    // time lands either in this result or in the next one.
    static std::vector<DecodeCall> takeCalls() {
        std::lock_guard<std::mutex> lock(mutex());
        return std::exchange(calls(), {});
    }
    // The colour every pixel of a file gets.
    static uint32_t colorOf(std::string_view path) { return 0xFF000000u | (jx::hashId(path) & 0x00FFFFFFu); }

    // The call is logged before the name is parsed, so failed loads show up too, and the lock is
    // gone before any pixels are written. For "icon-16x8.png" the text after the last dash reads
    // as 16 and 8, and parsing stops at the dot. A name without two numbers there is unreadable.
    static int load(std::string_view path, uint32_t dpi, qz::BitmapData& out, uint64_t requested) {
        {
            std::lock_guard<std::mutex> lock(mutex());
            calls().push_back(
                {std::string(path), dpi, qz::packedWidth(requested), qz::packedHeight(requested)});
        }
        int32_t w = 0, h = 0;
        const size_t dash = path.rfind('-');
        if (dash == std::string_view::npos ||
            std::sscanf(std::string(path.substr(dash + 1)).c_str(), "%dx%d", &w, &h) != 2)
            return qz::kImageUnreadable;
        if (qz::isSvgPath(path) && requested != 0) {
            // Huge requests are recorded, not allocated.
            w = std::min(qz::packedWidth(requested), 64);
            h = std::min(qz::packedHeight(requested), 64);
        }
        if (!out.resize(w, h, 0)) return qz::kImageUndecodable;
        const uint32_t color = colorOf(path);
        // The 64-bit counter keeps the pixel count from overflowing an int, and pixels are written
        // as four bytes each with no gap between rows.
        for (int64_t i = 0; i < int64_t(w) * h; ++i)
            std::memcpy(out.pixels + 4 * i, &color, 4);
        return qz::kImageDecoded;
    }
};

// Keeps its own copies of the messages under a lock, since logging and counting may happen on
// different threads.
class WarningSink final : public qz::LogSink {
public:
    WarningSink() : LogSink(qz::LogLevel::Warning) {}
    void write(const qz::LogRecord& record) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(record.message.data(), record.message.size());
    }
    size_t countContaining(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        // Counts messages, not matches: a message that holds the text twice still adds one.
        for (const std::string& m : messages_)
            n += m.find(text) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

class ImageFixture : public paint_test::PaintFixture {
protected:
    void SetUp() override {
        PaintFixture::SetUp();
        qz::async::ThreadQueue::markThread();
        qz::setStyleImageLoader(&FakeDecoder::load);
        FakeDecoder::takeCalls();
        previousAtlas = qz::toolkitContext()->atlas;
        qz::toolkitContext()->atlas = &atlas;
        logger = qz::currentLogger();
        previousLevel = logger->level();
        logger->setLevel(qz::LogLevel::Warning);
        // The sink is a member of the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        logger->addSink(&warnings, false);
    }
    void TearDown() override {
        logger->removeSink(&warnings);
        logger->setLevel(previousLevel);
        // The context goes first, while the test's atlas and loader are still installed, so its
        // images are not released against the previous atlas.
        context.reset();
        qz::toolkitContext()->atlas = previousAtlas;
        qz::setStyleImageLoader(nullptr);
        PaintFixture::TearDown();
    }
    // Pumps completions until `done` holds or two seconds pass.
    template <typename F>
    bool pumpUntil(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The condition is tested before the deadline, so work finished by the last pump still
        // counts, and a condition that already holds returns without pumping. A timeout is only
        // reported through the result, which the caller has to check.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            qz::async::ThreadQueue::pump();
        }
        return true;
    }

    qz::TextureAtlas atlas{512, 512};
    qz::TextureAtlas* previousAtlas = nullptr;
    std::unique_ptr<qz::css::StyleContext> context = std::make_unique<qz::css::StyleContext>();
    qz::Logger* logger = nullptr;
    int32_t previousLevel = 0;
    WarningSink warnings;
};

} // namespace image_test
