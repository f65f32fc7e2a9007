#include "TableRenderer.h"

#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"
#include "qz/text/GlyphBaking.h"
#include "qz/text/testing/BlankFontRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

using namespace qz;

namespace {

// A renderer whose glyphs bake on the pool: a job fills a malloc'ed box as wide as the font's size in
// pixels divided by 4, or produces nothing for glyph 13.
class JobRenderer final : public qz::testing::BlankFontRenderer {
public:
    std::atomic<int> jobsRun{0};
    int jobsMade = 0;

    bool createAsyncGlyphJob(AsyncGlyphJob& job, Font* font, FaceGlyph glyph) override {
        ++jobsMade;
        const int32_t width = int32_t(font->description.sizePixels() / 4);
        const bool empty = glyph.id == 13;
        job = [this, width, empty]() {
            ++jobsRun;
            AsyncGlyphResult result;
            if (empty) return result;
            result.width = result.stride = width;
            result.height = 3;
            result.pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * 3));
            std::memset(result.pixels, 0xFF, size_t(width) * 3);
            result.xOffset = 1;
            result.yOffset = -3;
            return result;
        };
        return true;
    }
    FaceGlyph glyphIndex(Face*, uint32_t cp) override {
        return FaceGlyph{uint16_t(cp == ' ' ? 3 : cp == 'e' ? 13 : cp), 0};
    }
    bool glyphMetrics(Face*, FaceGlyphRecord& record) override {
        record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | 500;
        return true;
    }
};

class GlyphBakingTest : public context_test::ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        async::ThreadQueue::markThread();
        face = std::make_unique<Face>(&jobs, &spec);
    }
    void TearDown() override {
        face.reset();
        ContextFixture::TearDown();
    }
    // Pumps completions until no bake is in flight (or five seconds pass).
    void finishBakes() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pendingBakeCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            async::ThreadQueue::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(pendingBakeCount(), 0u);
        async::ThreadQueue::pump();
    }
    // Lets the pool finish every queued job (stopping it drains the queue and joins the workers, so each job
    // has posted its completion by then; the next bake starts workers again), runs the completions, and
    // checks that n jobs ran.
    void drainJobs(int n) {
        asyncPool()->stop();
        async::ThreadQueue::pump();
        EXPECT_EQ(jobs.jobsRun.load(), n);
    }
    uint16_t generation() const { return context->atlas->generation(); }

    const uint32_t spec = 0x2A5 | 1u << 11;
    JobRenderer jobs;
    std::unique_ptr<Face> face;
};

} // namespace

TEST_F(GlyphBakingTest, OneJobPerGlyphAndItsBitmapLandsInTheAtlas) {
    Font* font = jobs.createFont(face.get(), 40.0f);
    const GlyphHandle x = face->handleFor('x');
    toolkitContext()->platform.extraFrames = 0;
    EXPECT_TRUE(font->bakeGlyphAsync(x, generation()));
    EXPECT_TRUE(font->bakeGlyphAsync(x, generation()));
    EXPECT_EQ(jobs.jobsMade, 1);
    finishBakes();
    const FontGlyph& g = font->glyphs[x];
    EXPECT_EQ(g.state, 0);
    EXPECT_TRUE(g.height & FontGlyph::kRenderedBit);
    EXPECT_EQ(g.width & FontGlyph::kSizeMask, 10);
    EXPECT_EQ(g.height & FontGlyph::kSizeMask, 3);
    EXPECT_EQ(g.xOffset, 1);
    EXPECT_EQ(g.yOffset, -3);
    EXPECT_NE(g.atlasEntry, 0xFFFF);
    EXPECT_EQ(g.atlasGeneration, generation());
    EXPECT_EQ(toolkitContext()->platform.extraFrames, 1); // one more frame shows the bitmap
    EXPECT_EQ(face->findFont(x, 12.0f, generation()), font);

    EXPECT_FALSE(font->bakeGlyphAsync(x, generation()));              // baked and current
    EXPECT_TRUE(font->bakeGlyphAsync(x, uint16_t(generation() + 1))); // a new atlas generation bakes again
    finishBakes();

    const GlyphHandle empty = face->handleFor('e');
    EXPECT_TRUE(font->bakeGlyphAsync(empty, generation()));
    finishBakes();
    EXPECT_EQ(font->glyphs[empty].state, FontGlyph::kEmpty);
    EXPECT_FALSE(font->bakeGlyphAsync(empty, generation()));
    EXPECT_FALSE(font->bakeGlyphAsync(face->handleFor(' '), generation())); // whitespace never bakes
    EXPECT_FALSE(font->bakeGlyphAsync(999, generation()));                  // no such handle
}

TEST_F(GlyphBakingTest, CompletionsForADeletedFontChangeNothing) {
    Font* font = jobs.createFont(face.get(), 20.0f);
    for (uint32_t cp : {'a', 'b', 'c'})
        EXPECT_TRUE(font->bakeGlyphAsync(face->handleFor(cp), generation()));
    EXPECT_EQ(pendingBakeCount(), 3u);
    delete font;
    face->fonts[0].font = nullptr;
    EXPECT_EQ(pendingBakeCount(), 0u);
    drainJobs(3); // the completions free their pixels (the leak checker watches)
    EXPECT_EQ(context->atlas->liveCount(), 0);
}

TEST_F(GlyphBakingTest, ANewFontAtAFreedAddressKeepsItsOwnBitmap) {
    void* storage = ::operator new(sizeof(Font));
    Font* old = new (storage) Font(face.get(), 40.0f);
    const GlyphHandle x = face->handleFor('x');
    ASSERT_TRUE(old->bakeGlyphAsync(x, generation()));
    old->~Font();
    Font* fresh = new (storage) Font(face.get(), 80.0f);
    ASSERT_TRUE(fresh->bakeGlyphAsync(x, generation()));
    finishBakes();
    drainJobs(2);
    EXPECT_EQ(fresh->glyphs[x].width & FontGlyph::kSizeMask, 20); // its own size, not the old font's 10
    fresh->~Font();
    ::operator delete(storage);
}
