// The style image registry on the real task pool: registration and chained ids, the four-job limit, scale
// changes dropping late results, raster sizes, standalone textures for large images, and a context that
// goes away while a job runs.
#include "jx/Hash.h"
#include "qz/css/CSSParser.h"
#include "qz/css/tests/ImageTestSupport.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

namespace {

using image_test::DecodeCall;
using image_test::FakeDecoder;
using image_test::ImageFixture;
using qz::css::StyleContext;

using StyleImages = ImageFixture;

TEST_F(StyleImages, RasterFilesDecodeAtOnceAndSameUrlsChain) {
    qz::test::ExpectLogWarning missing("CSS: registerImage failed for url(\"missing.png\")");
    qz::BitmapFragment* icon = context->registerImage("icon-16x8.png", "icon-16x8.png", 0, true);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->height, 8);
    EXPECT_FALSE(icon->isStandalone()) << "small images share the atlas";
    EXPECT_EQ(icon->id, jx::hashId("icon-16x8.png"));

    // The same url and path again: the same registration with the new mode, and the loaded fragment.
    EXPECT_EQ(context->registerImage("icon-16x8.png", "icon-16x8.png", 2, true), icon);
    EXPECT_EQ(context->imageRegistrationCount(), 1u);
    EXPECT_EQ(context->findImageRegistration(icon->id)->mode, 2u);

    // Another path under the same id is kept too, chained behind the newest.
    context->registerImage("icon-16x8.png", "other/icon-4x4.png", 0, false);
    ASSERT_EQ(context->imageRegistrationCount(), 2u);
    const StyleContext::ImageRegistration* newest = context->findImageRegistration(icon->id);
    EXPECT_EQ(newest->path, "other/icon-4x4.png");
    EXPECT_EQ(newest->next, 0);

    // A file that cannot be read is reported once per registration with the report flag.
    EXPECT_EQ(context->registerImage("missing.png", "missing.png", 0, true), nullptr);
    EXPECT_EQ(warnings.countContaining("CSS: registerImage failed for url(\"missing.png\")"), 1u);
    EXPECT_EQ(context->registerImage("quiet.png", "quiet.png", 0, false), nullptr);
    EXPECT_EQ(warnings.countContaining("quiet.png"), 0u);
    EXPECT_EQ(context->findImageRegistration(jx::hashId("missing.png"))->loaded, 1) << "attempted";
}

TEST_F(StyleImages, AtMostFourRasterJobsAndAFifthWaitsForALaterLookup) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
        const std::string url = "shape" + std::to_string(i) + "-10x10.svg";
        EXPECT_EQ(context->registerImage(url, url, 0, false), nullptr) << "SVGs wait for their first look-up";
        ids.push_back(jx::hashId(url));
    }
    EXPECT_TRUE(FakeDecoder::takeCalls().empty());
    for (uint32_t id : ids)
        EXPECT_EQ(context->imageTable().find(id), nullptr);
    EXPECT_EQ(context->rasterJobsInFlight(), 4);
    EXPECT_EQ(context->findImageRegistration(ids[4])->rasterising, 0);
    EXPECT_EQ(context->findImageRegistration(ids[4])->loaded, 0);

    ASSERT_TRUE(pumpUntil([&] { return context->rasterJobsInFlight() == 0; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(context->imageTable().get(ids[size_t(i)]), nullptr) << i;
    EXPECT_EQ(context->imageTable().get(ids[4]), nullptr);
    EXPECT_EQ(context->imageTable().find(ids[4]), nullptr) << "started now, not ready yet";
    EXPECT_EQ(context->rasterJobsInFlight(), 1);
    ASSERT_TRUE(pumpUntil([&] { return context->imageTable().get(ids[4]) != nullptr; }));
    EXPECT_EQ(FakeDecoder::takeCalls().size(), 5u);
}

TEST_F(StyleImages, RasterSizeFollowsTheScaleAndIsBounded) {
    context->registerImage("logo-10x10.svg", "logo-10x10.svg", 0, false);
    const uint32_t id = jx::hashId("logo-10x10.svg");
    context->setScale(1.5f);
    ASSERT_NE(context->setImageRasterSize(id, 16), nullptr);
    EXPECT_EQ(context->setImageRasterSize(12345, 16), nullptr);
    context->getImageFragment(id);
    ASSERT_TRUE(pumpUntil([&] { return context->imageTable().get(id) != nullptr; }));
    std::vector<DecodeCall> calls = FakeDecoder::takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dpi, 144u);
    EXPECT_EQ(calls[0].width, 24);
    EXPECT_EQ(calls[0].height, 24);
    EXPECT_EQ(context->imageTable().get(id)->width, 24);

    // A size no texture can have is clamped to the largest texture side before it becomes an integer.
    struct Case {
        float size, scale;
    };
    const Case cases[] = {{1e30f, 1}, {100000, 8}, {3e38f, 8}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string url = "huge" + std::to_string(n++) + "-10x10.svg";
        context->registerImage(url, url, 0, false);
        context->setScale(c.scale);
        FakeDecoder::takeCalls();
        context->setImageRasterSize(jx::hashId(url), c.size);
        context->loadPendingImages();
        calls = FakeDecoder::takeCalls();
        ASSERT_FALSE(calls.empty()) << c.size;
        EXPECT_EQ(calls.back().width, qz::kMaxImageSide) << c.size;
    }
}

TEST_F(StyleImages, AScaleChangeDropsLateResultsAndReloads) {
    context->registerImage("raster-8x8.png", "raster-8x8.png", 0, false);
    context->registerImage("vector-10x10.svg", "vector-10x10.svg", 0, false);
    const uint32_t svg = jx::hashId("vector-10x10.svg");
    context->getImageFragment(svg);
    ASSERT_EQ(context->rasterJobsInFlight(), 1);
    const uint32_t generation = context->scaleGeneration();

    context->setScale(2);
    EXPECT_EQ(context->scaleGeneration(), generation + 1);
    EXPECT_NE(context->imageTable().get(jx::hashId("raster-8x8.png")), nullptr) << "loaded images come back";
    ASSERT_TRUE(pumpUntil([&] { return context->rasterJobsInFlight() == 0; }));
    EXPECT_EQ(context->imageTable().get(svg), nullptr) << "the old scale's result is dropped";
    EXPECT_EQ(context->findImageRegistration(svg)->loaded, 0);

    FakeDecoder::takeCalls();
    context->getImageFragment(svg);
    ASSERT_TRUE(pumpUntil([&] { return context->imageTable().get(svg) != nullptr; }));
    const std::vector<DecodeCall> calls = FakeDecoder::takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dpi, 192u);

    // Clamped to 0.25..8; the same value again changes nothing.
    struct Case {
        float in, stored;
    };
    const Case cases[] = {{10, 8}, {0.1f, 0.25f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        context->setScale(c.in);
        EXPECT_EQ(context->scale, c.stored);
    }
    const uint32_t settled = context->scaleGeneration();
    context->setScale(0.25f);
    EXPECT_EQ(context->scaleGeneration(), settled);
}

TEST_F(StyleImages, LargeImagesGetTheirOwnTexture) {
    qz::BitmapFragment* wide = context->registerImage("wide-5000x2.png", "wide-5000x2.png", 0, false);
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(wide->isStandalone());
    EXPECT_EQ(wide->imageHandle() & 0xFFFF, 0xFFFFu);
    // Mode 2 always asks for a texture; prepareImage moves a tiled atlas image into one.
    qz::BitmapFragment* tile = context->registerImage("tile-4x4.png", "tile-4x4.png", 0, false);
    ASSERT_NE(tile, nullptr);
    ASSERT_FALSE(tile->isStandalone());
    const uint32_t id = tile->id;
    context->prepareImage(id, false, true);
    EXPECT_TRUE(context->imageTable().get(id)->isStandalone());
    EXPECT_EQ(context->findImageRegistration(id)->mode, 2u);

    // Pixels read back from the atlas and, for a texture, decoded again.
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    context->registerImage("back-3x2.png", "back-3x2.png", 0, false);
    ASSERT_TRUE(context->imageTable().readPixels(jx::hashId("back-3x2.png"), pixels, w, h));
    EXPECT_EQ(pixels, std::vector<uint32_t>(6, FakeDecoder::colorOf("back-3x2.png")));
    ASSERT_TRUE(context->imageTable().readPixels(id, pixels, w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(pixels, std::vector<uint32_t>(16, FakeDecoder::colorOf("tile-4x4.png")));
}

TEST_F(StyleImages, AContextDestroyedWhileAJobRunsIsNotTouched) {
    context->registerImage("late-10x10.svg", "late-10x10.svg", 0, false);
    context->getImageFragment(jx::hashId("late-10x10.svg"));
    ASSERT_EQ(context->rasterJobsInFlight(), 1);
    context.reset();
    ASSERT_TRUE(pumpUntil([] { return FakeDecoder::takeCalls().size() == 1; }));
    // Let the completion arrive; AddressSanitizer reports any use of the deleted context.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        qz::async::ThreadQueue::pump();
    }
}

TEST_F(StyleImages, ParsedSheetsPreregisterTheirBackgroundImages) {
    const char* sheet = ".tile { background-image: url(tile-4x4.png); background-repeat: repeat }\n"
                        ".plain { background-image: url(plain-4x4.png); background-repeat: no-repeat }\n"
                        ".shared { background-image: url(shared-4x4.png) }\n"
                        ".shared:hover { background-repeat: repeat-x }\n"
                        ".icon { background-image: url(icon-10x10.svg); background-size: 16px; "
                        "background-repeat: no-repeat }\n"
                        ".ticon { background-image: url(ticon-10x10.svg); background-size: 8px }\n"
                        ".ticon:focus { background-repeat: repeat }\n";
    qz::css::StyleStore store;
    qz::css::parseStyleSheet(sheet, store, context.get());
    auto fragment = [&](const char* url) { return context->imageTable().get(jx::hashId(url)); };
    // Natural-size images may repeat under any rule, so every one gets a texture it can repeat in.
    for (const char* url : {"tile-4x4.png", "shared-4x4.png", "plain-4x4.png"}) {
        ASSERT_NE(fragment(url), nullptr) << url;
        EXPECT_TRUE(fragment(url)->isStandalone()) << url;
    }
    // A sized SVG stays in the atlas unless a repeating rule of its keys may tile it.
    EXPECT_FALSE(fragment("icon-10x10.svg")->isStandalone());
    ASSERT_NE(fragment("ticon-10x10.svg"), nullptr);
    EXPECT_TRUE(fragment("ticon-10x10.svg")->isStandalone());
    EXPECT_EQ(fragment("ticon-10x10.svg")->width, 8);
    // The SVG was given its px size and loaded with the sheet.
    const StyleContext::ImageRegistration* icon =
        context->findImageRegistration(jx::hashId("icon-10x10.svg"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->rasterSize, 16);
    ASSERT_NE(fragment("icon-10x10.svg"), nullptr);
    EXPECT_EQ(fragment("icon-10x10.svg")->width, 16);
}

TEST_F(StyleImages, ParentContextsAnswerTheirOwnImages) {
    StyleContext child;
    child.setParent(context.get());
    context->registerImage("parent-2x2.png", "parent-2x2.png", 0, false);
    EXPECT_EQ(child.getImageFragment(jx::hashId("parent-2x2.png")),
              context->imageTable().get(jx::hashId("parent-2x2.png")));
    qz::BitmapData bitmap;
    EXPECT_TRUE(child.loadImagePixels(jx::hashId("parent-2x2.png"), bitmap));
    EXPECT_FALSE(child.loadImagePixels(jx::hashId("nowhere.png"), bitmap));
    child.setParent(nullptr);
}

} // namespace
