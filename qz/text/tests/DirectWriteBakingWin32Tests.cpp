// A colour glyph of the DirectWrite renderer baked on the task pool and stored in the atlas.
#include "DirectWriteTestSupport.h"

#include "qz/base/ThreadQueue.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"
#include "qz/text/GlyphBaking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qz;
using namespace qz::testing;

namespace {

class DirectWriteBaking : public context_test::ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        async::ThreadQueue::markThread();
        dwrite = FontRendererDirectWrite::create(&fonts.files);
        ASSERT_TRUE(dwrite->isReady());
        fonts.addHost("/color", kOracleDir + "/color-fixture.ttf");
        face.reset(static_cast<FaceDWrite*>(dwrite->loadFaceFile("/color", 0, &kRegularSpec)));
        ASSERT_TRUE(face);
    }
    void TearDown() override {
        face.reset();
        dwrite.reset();
        ContextFixture::TearDown();
    }
    void finishBakes() {
        // Only a lost bake should reach this; a busy machine can hold the pool for many seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pendingBakeCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            async::ThreadQueue::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(pendingBakeCount(), 0u);
    }

    MemoryFonts fonts;
    std::unique_ptr<FontRendererDirectWrite> dwrite;
    std::unique_ptr<FaceDWrite> face;
};

} // namespace

TEST_F(DirectWriteBaking, AColourGlyphBakesOnThePoolIntoTheAtlas) {
    Font* font = dwrite->createFont(face.get(), 32.0f);
    const GlyphHandle colour = face->handleFor(0x1F600);
    ASSERT_NE(colour, 0);
    const uint16_t generation = context->atlas->generation();
    ASSERT_TRUE(font->bakeGlyphAsync(colour, generation));
    finishBakes();
    const FontGlyph baked = font->glyphs[colour];
    EXPECT_EQ(baked.state, 0);
    EXPECT_TRUE(baked.height & FontGlyph::kRenderedBit);
    EXPECT_TRUE(baked.height & FontGlyph::kColorBit);
    EXPECT_NE(baked.atlasEntry, 0xFFFF);
    EXPECT_EQ(baked.atlasGeneration, generation);
    // The same size and offsets as the synchronous path gives.
    AsyncGlyphResult sync;
    FontGlyph record;
    ASSERT_TRUE(dwrite->rasterizeGlyph(font, sync, record, face->glyphs[colour]));
    EXPECT_EQ(baked.width & FontGlyph::kSizeMask, sync.width);
    EXPECT_EQ(baked.height & FontGlyph::kSizeMask, sync.height);
    EXPECT_EQ(baked.xOffset, record.xOffset);
    EXPECT_EQ(baked.yOffset, record.yOffset);
    // Glyphs of faces without colour never go to the pool.
    fonts.addHost("/roboto", kRobotoRegular);
    std::unique_ptr<Face> roboto(dwrite->loadFaceFile("/roboto", 0, &kRegularSpec));
    ASSERT_TRUE(roboto);
    Font* plain = dwrite->createFont(roboto.get(), 32.0f);
    EXPECT_FALSE(plain->bakeGlyphAsync(roboto->handleFor('H'), generation));
}
