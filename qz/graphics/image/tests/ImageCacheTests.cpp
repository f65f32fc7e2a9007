// The image cache on a vector-graphics context with a fake renderer.
#include "ImageTestSupport.h"

#include "jx/Hash.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/image/ImageCache.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs an image cache on a graphics context with a fake renderer, so the tests can count the
// textures made and deleted and read their pixels. Image names resolve to in-memory files, among
// them a PNG, an SVG and bytes that do not decode. The handles that getOrLoad and find return are
// counted: a test holds one to keep an entry alive and releases it to watch the entry and its
// texture go. Other tests drop the textures, bump the texture generation or destroy the cache
// while handles are still held. The last test takes the toolkit's own cache through a shutdown.
class ImageCacheTest : public context_test::ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        context->setRendererCallbacks(renderer.callbacks());
        // The static's initialiser runs once per process, on the first test's set-up. The helper
        // keeps every registration for the rest of the run, so registering in each set-up would
        // pile up copies.
        static const bool files = [] {
            const auto png = qztest::readFixture("rgb.png");
            const std::string svg =
                "<svg width='24' height='12'><rect width='24' height='12' fill='red'/></svg>";
            const std::vector<uint8_t> svgBytes(svg.begin(), svg.end());
            qztest::addMemoryImage("/cache/a.png", png);
            qztest::addMemoryImage("/cache/b.svg", svgBytes);
            qztest::addMemoryImage("/cache/junk.png", {1, 2, 3});
            // Two names whose FNV-1a hashes are equal (found offline).
            qztest::addMemoryImage("/c/63a.png", png);
            qztest::addMemoryImage("/c/7eab1.png", png);
            return true;
        }();
        (void)files;
        cache = std::make_unique<qz::ImageCache>();
        // Read after the callbacks are installed, so a texture the context made while being set up
        // does not count in created().
        baseline = renderer.created;
    }
    // Textures the renderer made since the test began.
    int created() const { return renderer.created - baseline; }
    void TearDown() override {
        // The cache deletes its remaining textures through the context, so it has to go before the
        // context does.
        cache.reset();
        ContextFixture::TearDown();
    }

    context_test::FakeRenderer renderer;
    std::unique_ptr<qz::ImageCache> cache;
    int baseline = 0;
};

TEST_F(ImageCacheTest, RasterImagesAreSharedAcrossDpiAndSvgImagesAreNot) {
    qz::ImageRepPtr png96 = cache->getOrLoad("/cache/a.png", 96);
    qz::ImageRepPtr png192 = cache->getOrLoad("/cache/a.png", 192);
    EXPECT_EQ(png96.get(), png192.get());
    // One reference for each handle. The cache's own table adds none, which is why an entry can go
    // with its last handle.
    EXPECT_EQ(png96.get()->referenceCount, 2);
    EXPECT_EQ(png96.get()->state, qz::ImageRep::kReady);
    EXPECT_EQ(png96.size().width, 13);

    qz::ImageRepPtr svg96 = cache->getOrLoad("/cache/b.svg", 96);
    qz::ImageRepPtr svg192 = cache->getOrLoad("/cache/b.svg", 192);
    ASSERT_NE(svg96.get(), svg192.get());
    EXPECT_NE(svg96.get()->texture, svg192.get()->texture);
    EXPECT_EQ(svg96.size().width, 24);
    // The SVG is rasterised for its dpi: 24 px at 192 dpi is 24 * 192 / 96 = 48. The PNG above has
    // fixed pixels, so one entry serves both resolutions.
    EXPECT_EQ(svg192.size().width, 48);
    // One entry for the PNG and two for the SVG, each with its own texture.
    EXPECT_EQ(cache->entryCount(), 3u);
    EXPECT_EQ(created(), 3);
}

TEST_F(ImageCacheTest, SvgAtDpiZeroSitsUnderTheBareHashAndServesOnlyDpiZero) {
    // The 12 is the length of the name without its terminator. A dpi of 0 leaves the hash as it
    // is, because the dpi is mixed in by XOR.
    EXPECT_EQ(qz::ImageCache::keyOf("/cache/b.svg", 0), jx::fnv1aBytes("/cache/b.svg", 12));
    EXPECT_EQ(qz::ImageCache::keyOf("/cache/b.svg", 96), jx::fnv1aBytes("/cache/b.svg", 12) ^ (96u << 16));
    // Only the low 16 bits of the dpi reach the key: 0x10060 shifted left by 16 loses its top bit
    // in 32 bits and leaves 0x600000, the same as 0x60.
    EXPECT_EQ(qz::ImageCache::keyOf("/cache/b.svg", 0x10060), qz::ImageCache::keyOf("/cache/b.svg", 0x60));
    qz::ImageRepPtr zero = cache->getOrLoad("/cache/b.svg", 0);
    EXPECT_EQ(zero.get()->state, qz::ImageRep::kFailed); // nothing to draw at scale 0
    // The failed dpi 0 entry is still held at this point, and a lookup at 96 must not hand it out.
    EXPECT_TRUE(cache->find("/cache/b.svg", 96).isNull());
    qz::ImageRepPtr normal = cache->getOrLoad("/cache/b.svg", 96);
    EXPECT_NE(zero.get(), normal.get());
    EXPECT_EQ(normal.get()->state, qz::ImageRep::kReady);
}

TEST_F(ImageCacheTest, CollidingNamesGetEntriesOfTheirOwn) {
    // The rest of the test means something only if the two keys really collide, so this is
    // asserted first.
    ASSERT_EQ(qz::ImageCache::keyOf("/c/63a.png", 96), qz::ImageCache::keyOf("/c/7eab1.png", 96));
    qz::ImageRepPtr first = cache->getOrLoad("/c/63a.png", 96);
    qz::ImageRepPtr second = cache->getOrLoad("/c/7eab1.png", 96);
    ASSERT_NE(first.get(), second.get());
    EXPECT_EQ(first.get()->name.view(), "/c/63a.png");
    EXPECT_EQ(second.get()->name.view(), "/c/7eab1.png");
    EXPECT_EQ(cache->find("/c/63a.png", 96).get(), first.get());
    EXPECT_EQ(cache->find("/c/7eab1.png", 96).get(), second.get());
    // Letting the first go keeps the second findable, and the other way round.
    first.release();
    EXPECT_TRUE(cache->find("/c/63a.png", 96).isNull());
    EXPECT_EQ(cache->find("/c/7eab1.png", 96).get(), second.get());
    // Now the second name has the older entry. Releasing that one must leave the newly loaded
    // entry findable under the shared key.
    qz::ImageRepPtr again = cache->getOrLoad("/c/63a.png", 96);
    second.release();
    EXPECT_EQ(cache->find("/c/63a.png", 96).get(), again.get());
    EXPECT_EQ(cache->entryCount(), 1u);
}

TEST_F(ImageCacheTest, TheLastReferenceFreesTheTextureAndTheEntry) {
    EXPECT_TRUE(cache->find("/cache/a.png", 96).isNull()); // find never loads
    qz::ImageRepPtr held = cache->getOrLoad("/cache/a.png", 96);
    // Copied out while the entry exists, because the record can no longer be read through the
    // handle after the last release.
    const uint16_t texture = held.get()->texture;
    ASSERT_NE(context->texture(texture), nullptr);
    qz::ImageRepPtr copy;
    copy.copy(held);
    // Two handles hold the entry here, and assigning the entry a handle already has must leave the
    // count at 2.
    copy.assign(held.get()); // the same entry changes nothing
    EXPECT_EQ(held.get()->referenceCount, 2);
    copy.release();
    held.release();
    EXPECT_EQ(context->texture(texture), nullptr);
    EXPECT_EQ(renderer.deleted, 1);
    EXPECT_EQ(cache->entryCount(), 0u);
    qz::ImageRepPtr reloaded = cache->getOrLoad("/cache/a.png", 96);
    EXPECT_EQ(reloaded.get()->state, qz::ImageRep::kReady);
    // The first load and the reload make one texture each, so nothing of the released entry was
    // reused.
    EXPECT_EQ(created(), 2);
}

TEST_F(ImageCacheTest, FailuresAreEntriesWithoutTextures) {
    struct Case {
        const char* name;
        uint32_t state;
    } const cases[] = {{"/cache/missing.png", qz::ImageRep::kUnreadable},
                       {"/cache/junk.png", qz::ImageRep::kFailed}};
    for (const Case& c : cases) {
        qz::ImageRepPtr rep = cache->getOrLoad(c.name, 96);
        // A failed load still yields an entry, so callers have to look at its state and not just
        // at whether the handle is null.
        ASSERT_FALSE(rep.isNull()) << c.name;
        EXPECT_EQ(rep.get()->state, c.state) << c.name;
        EXPECT_EQ(rep.size().width, 0) << c.name;
        EXPECT_EQ(rep.size().height, 0) << c.name;
        EXPECT_EQ(cache->getOrLoad(c.name, 96).get(), rep.get()) << c.name; // not retried while held
    }
    // A full texture table refuses the texture.
    while (qz::createTexture(1, 1, nullptr, 1, 0) != 0xFFFF) {
    }
    // The same PNG loads in other tests, so only the lack of a texture slot can fail it here. The
    // file itself was read, hence kFailed and not kUnreadable.
    qz::ImageRepPtr refused = cache->getOrLoad("/cache/a.png", 96);
    EXPECT_EQ(refused.get()->state, qz::ImageRep::kFailed);
    EXPECT_EQ(refused.get()->texture, 0xFFFF);
}

TEST_F(ImageCacheTest, ReleasedTexturesAndALostDevice) {
    qz::ImageRepPtr rep = cache->getOrLoad("/cache/a.png", 96);
    cache->releaseTextures();
    EXPECT_EQ(rep.get()->texture, 0xFFFF);
    EXPECT_EQ(rep.get()->state, qz::ImageRep::kReady); // kept, not reloaded
    EXPECT_EQ(renderer.deleted, 1);

    qz::ImageRepPtr svg = cache->getOrLoad("/cache/b.svg", 96);
    const int before = created();
    ++context->textureGeneration; // the device was lost
    // The lookup notices that the generation has moved on and makes the texture again for the
    // existing entry, so handles already held see the new one.
    qz::ImageRepPtr found = cache->find("/cache/b.svg", 96);
    EXPECT_EQ(found.get(), svg.get());
    EXPECT_EQ(created(), before + 1);
    ASSERT_NE(context->texture(found.get()->texture), nullptr);
    auto* fake = static_cast<context_test::FakeTexture*>(context->texture(found.get()->texture)->object);
    // The SVG is a solid red rectangle, so the first byte, the red channel, is 255.
    EXPECT_EQ(fake->pixels[0], 255); // the pixels are there again
    cache->find("/cache/b.svg", 96);
    EXPECT_EQ(created(), before + 1); // once per generation
}

TEST_F(ImageCacheTest, EntriesOutliveTheCacheAsRecords) {
    qz::ImageRepPtr survivor = cache->getOrLoad("/cache/a.png", 96);
    cache.reset();
    // With the pointer cleared, the release below does not reach for a cache that is gone.
    EXPECT_EQ(survivor.get()->cache, nullptr);
    EXPECT_EQ(survivor.get()->texture, 0xFFFF);
    EXPECT_EQ(renderer.deleted, 1);
    survivor.release(); // frees the record only
    EXPECT_EQ(renderer.deleted, 1);
}

} // namespace

// The toolkit context's own cache: widgets load through it, and a shutdown frees its textures while the
// graphics context that made them still exists.
class ToolkitImageCacheTest : public qz::testing::ToolkitFixture {};

TEST_F(ToolkitImageCacheTest, ShutdownReleasesTheTexturesBeforeTheContextGoes) {
    context_test::FakeRenderer renderer;
    ASSERT_NE(toolkit->graphics, nullptr);
    toolkit->graphics->setRendererCallbacks(renderer.callbacks());
    const std::string svg = "<svg width='8' height='8'><rect width='8' height='8' fill='red'/></svg>";
    qztest::addMemoryImage("/toolkit/dot.svg", std::vector<uint8_t>(svg.begin(), svg.end()));
    ASSERT_EQ(qz::imageCache(), &toolkit->images);
    qz::ImageRepPtr rep = qz::imageCache()->getOrLoad("/toolkit/dot.svg", 96);
    ASSERT_EQ(rep.get()->state, qz::ImageRep::kReady);
    EXPECT_NE(rep.get()->texture, 0xFFFF);
    EXPECT_EQ(qz::imageCache()->getOrLoad("/toolkit/dot.svg", 96).get(), rep.get()) << "one entry, shared";
    if (ui) {
        ui->stop();
        toolkit->destroyUIContext(ui);
        // The context was destroyed on the line above, so the fixture's pointer must not be left
        // dangling.
        ui = nullptr;
    }
    // The handle is still held, so its texture can read 0xFFFF afterwards only if the shutdown
    // wrote that into the shared record.
    toolkit->shutdown();
    EXPECT_EQ(rep.get()->texture, 0xFFFF)
        << "the cache released its texture itself, not the context behind it";
    toolkit->start(&backend, nullptr, {}); // the fixture's teardown shuts down once more
}
