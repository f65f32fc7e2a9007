// The image widget: fit modes as paint traces, preferred sizes, GIFs on the headless clock, a shared cache
// entry, drops and scale changes, over PNG and GIF files written by Pillow at build time.
#include "qz/widgets/QZImageWidget.h"

#include "PaintedControlsFixture.h"

#include "qz/base/FilePath.h"
#include "qz/base/FileSystem.h"
#include "qz/core/DragData.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/animated/AnimatedImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qz::testing {
namespace {

// The name takes the place of the last component of QZ_IMAGE_WIDGET_FIXTURES: parent_path() keeps
// the directory, so every fixture is looked up beside that one path.
std::string imageWidgetFixture(const std::string& name) {
    return (std::filesystem::path(QZ_IMAGE_WIDGET_FIXTURES).parent_path() / name).generic_string();
}

// Adds two helpers to the painted-controls fixture: one places a widget and loads a file into it,
// the other hands a widget one drag event and returns what it answered.
class ImageWidgetTest : public PaintedControlsFixture {
public:
    void SetUp() override {
        PaintedControlsFixture::SetUp();
        // The mounts are created after the base set-up and before a widget exists, so they are in
        // place when a test first sets a file path.
        fileSystem().createDefaultMounts();
    }
    // An empty name leaves the path unset, for tests that need a widget without an image or that
    // set the path themselves. The default rectangle is twice as wide as high, so a square image
    // gives Fit and Fill different results.
    QZImageWidget* widget(const std::string& file, jx::RectT<int32_t> r = {0, 0, 200, 100}) {
        auto* w = place(new QZImageWidget, "image", r);
        if (!file.empty()) w->setFilePath(FilePath(imageWidgetFixture(file)));
        return w;
    }
    // The state a drag event of a file leaves: the drop effect offered and whether it was handled.
    int32_t drag(QZImageWidget* w, uint32_t type, const std::string& path, bool* handled = nullptr) {
        DragDataObject data;
        auto files = std::make_unique<DragFileList>();
        files->paths.push_back(jx::ImmutableString::fromView(path));
        data.data.payload = std::move(files);
        // -1 has all bits set. If it comes back unchanged, the widget did not write an answer.
        data.data.allowedEffects = -1;
        WidgetEvent event(type);
        event.target = w;
        // The payload is borrowed from this stack frame, which is enough because the event is
        // delivered and answered before the function returns.
        event.payload = &data;
        const bool h = w->onEvent(event);
        if (handled) *handled = h;
        return data.data.allowedEffects;
    }
};

TEST_F(ImageWidgetTest, FitModesAsPaintTraces) {
    QZImageWidget* w = widget("square.png");
    ASSERT_FALSE(w->getImage().isNull());
    const uint16_t texture = w->getImage().get()->texture;
    ASSERT_NE(texture, 0xFFFF);
    // filled is the rectangle that gets painted and pattern is where the whole image would lie.
    // The two differ when the area cuts the image.
    struct Case {
        ImageFit fit;
        jx::RectT<int> filled;
        float pattern[4];
    };
    // The image is 100 x 100 in an area of 200 x 100. Fit takes the smaller scale, 1, and starts
    // at (200 - 100) / 2 = 50. Fill takes the larger scale, 2, which makes the image 200 x 200 and
    // starts it at (100 - 200) / 2 = -50.
    const Case cases[] = {
        {ImageFit::Stretch, {0, 0, 200, 100}, {0, 0, 200, 100}},
        {ImageFit::Fit, {50, 0, 100, 100}, {50, 0, 100, 100}},  // centred horizontally
        {ImageFit::Fill, {0, 0, 200, 100}, {0, -50, 200, 200}}, // cut by the area
        {ImageFit::None, {0, 0, 100, 100}, {0, 0, 100, 100}},   // its own size at the origin
    };
    for (const Case& c : cases) {
        w->setFit(c.fit);
        // The expected list is shared by all cases, so it is emptied before the next one is drawn.
        expected.clear();
        expected.beginPath();
        expected.rectI(c.filled);
        expected.fillImagePaint(
            expected.imagePattern(c.pattern[0], c.pattern[1], c.pattern[2], c.pattern[3], 0.0f, texture),
            0xFFFFFFFFu, 0);
        EXPECT_EQ(painted(w), drawnByHand()) << int(c.fit);
    }
    w->setBlendMode(BlendMode::Multiply);
    const std::string blended = painted(w);
    // With position 0, rfind can match nowhere but at the start, so Save has to be the very first
    // command.
    EXPECT_EQ(blended.rfind("Save", 0), 0u) << blended;
    EXPECT_NE(blended.find("Restore"), std::string::npos);
    auto* empty = widget("");
    EXPECT_EQ(painted(empty), "") << "no image paints nothing";
}

TEST_F(ImageWidgetTest, PreferredSizes) {
    QZImageWidget* w = widget("wide.png");
    w->setFit(ImageFit::None);
    PreferredSize p = w->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    EXPECT_EQ(p.minWidth, 40);
    EXPECT_EQ(p.prefWidth, 40);
    EXPECT_EQ(p.prefHeight, 20);
    // The qualified call bypasses the override and gets the base class's answer for comparison.
    EXPECT_EQ(p.maxWidth, w->QZWidget::getPreferredContentSize(0).maxWidth)
        << "the base answer's maximum is larger";
    w->setFit(ImageFit::Fit);
    // With no limit on either side there is nothing to scale to, so Fit prefers the image's own
    // width. Its minimum drops to 0, since it can shrink the image.
    p = w->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    EXPECT_EQ(p.minWidth, 0);
    EXPECT_EQ(p.prefWidth, 40);
    EXPECT_EQ(p.maxWidth, 10000);
    EXPECT_EQ(p.dependency, 3u);
    // The image is 40 x 20. The scale is min(300 / 40, 100 / 20) = 5, giving 200 x 100. In the 90
    // x 100 box below the width decides: 90 / 40 = 2.25, giving 90 x 45.
    p = w->getPreferredContentSize(packAvailable(300, 100));
    EXPECT_EQ(p.prefWidth, 200) << "scaled into the box keeping its aspect";
    EXPECT_EQ(p.prefHeight, 100);
    p = w->getPreferredContentSize(packAvailable(90, 100));
    EXPECT_EQ(p.prefWidth, 90);
    EXPECT_EQ(p.prefHeight, 45);
    w->setFit(ImageFit::Stretch);
    // Stretch ignores the offered box and keeps the image's own width of 40, so it reports no
    // dependency, where Fit reported 3.
    p = w->getPreferredContentSize(packAvailable(300, 100));
    EXPECT_EQ(p.prefWidth, 40);
    EXPECT_EQ(p.dependency, 0u);
}

TEST_F(ImageWidgetTest, AnUpperCaseGifPlaysOnTheHeadlessClock) {
    // The copy has an upper-case extension, so recognising the animation must not depend on case.
    // Overwriting lets the test run again over a copy left by an earlier run.
    const std::filesystem::path upper =
        std::filesystem::path(::testing::TempDir()) / "qz_image_widget_ANIM.GIF";
    std::filesystem::copy_file(imageWidgetFixture("anim.gif"), upper,
                               std::filesystem::copy_options::overwrite_existing);
    QZImageWidget* w = widget("");
    w->setFilePath(FilePath(upper.generic_string()));
    AnimatedImage* animation = w->getAnimatedImage();
    ASSERT_NE(animation, nullptr);
    // An animated file fills the animation and leaves the still image null.
    EXPECT_TRUE(w->getImage().isNull());
    EXPECT_EQ(animation->frameCount(), 2);
    const PreferredSize base = w->QZWidget::getPreferredContentSize(0);
    EXPECT_EQ(w->getPreferredContentSize(0).prefWidth, base.prefWidth) << "an animation adds no size";
    const int32_t first = animation->currentFrame();
    // The clock is moved before each tick. The loop stops at the first frame change, so the exact
    // frame delay does not matter, and after 20 steps at the latest, so an animation that stands
    // still fails instead of hanging.
    for (int i = 0; i < 20 && animation->currentFrame() == first; ++i) {
        backend.now += 0.05;
        toolkit->frameTick();
    }
    EXPECT_NE(animation->currentFrame(), first);
    EXPECT_NE(painted(w).find("FillImagePattern"), std::string::npos);
}

TEST_F(ImageWidgetTest, AGifThatIsNoAnimationLoadsAsAStill) {
    QZImageWidget* w = widget("still.gif");
    EXPECT_EQ(w->getAnimatedImage(), nullptr);
    ASSERT_FALSE(w->getImage().isNull());
    EXPECT_EQ(w->getImage().size().width, 8);
}

TEST_F(ImageWidgetTest, TwoWidgetsShareOneCacheEntryFreedWithTheLast) {
    ImageCache* cache = imageCache();
    // Counting from the present value keeps entries that are already in the cache out of the
    // result.
    const uint32_t before = cache->entryCount();
    QZImageWidget* a = widget("square.png");
    QZImageWidget* b = widget("square.png");
    EXPECT_EQ(a->getImage().get(), b->getImage().get());
    EXPECT_EQ(cache->entryCount(), before + 1);
    delete a;
    EXPECT_EQ(cache->entryCount(), before + 1);
    delete b;
    EXPECT_EQ(cache->entryCount(), before);
}

TEST_F(ImageWidgetTest, DropsTakeImageFilesOnly) {
    QZImageWidget* w = widget("");
    bool handled = false;
    EXPECT_EQ(drag(w, EventType::DragEnter, imageWidgetFixture("notes.txt"), &handled), -1)
        << "drops are off";
    EXPECT_FALSE(handled);
    w->setAcceptDrop(true);
    // Once drops are on, an unsuitable file counts as handled but is refused with the effect None.
    EXPECT_EQ(drag(w, EventType::DragEnter, imageWidgetFixture("notes.txt"), &handled), DropEffect::None);
    EXPECT_TRUE(handled);
    EXPECT_EQ(w->state & StateBits::DropTarget, 0u);
    // The drop is sent although the enter was refused, so the drop step has to check the file by
    // itself.
    drag(w, EventType::DragDrop, imageWidgetFixture("notes.txt"));
    EXPECT_TRUE(w->getImage().isNull()) << "a text drop changes nothing";

    // This file had no DragEnter before, so DragOver alone is enough to mark the widget as a drop
    // target.
    EXPECT_EQ(drag(w, EventType::DragOver, imageWidgetFixture("square.png")), 7);
    EXPECT_NE(w->state & StateBits::DropTarget, 0u);
    drag(w, EventType::DragLeave, imageWidgetFixture("square.png"));
    EXPECT_EQ(w->state & StateBits::DropTarget, 0u);
    drag(w, EventType::DragEnter, imageWidgetFixture("square.png"));
    drag(w, EventType::DragDrop, imageWidgetFixture("square.png"));
    EXPECT_FALSE(w->getImage().isNull()) << "a PNG drop loads";
    EXPECT_EQ(w->state & StateBits::DropTarget, 0u);
}

TEST_F(ImageWidgetTest, AScaleChangeReloadsAtTheNewDpi) {
    // Vector images are cached per DPI; a raster image is the same entry at every DPI.
    const std::filesystem::path svg =
        std::filesystem::path(::testing::TempDir()) / "qz_image_widget_scaled.svg";
    {
        // The inner block closes the stream, so the whole file is written before the widget reads
        // it.
        std::ofstream out(svg);
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" "
               "height=\"10\" fill=\"#ff0000\"/></svg>";
    }
    QZImageWidget* w = widget("");
    w->setFilePath(FilePath(svg.generic_string()));
    ASSERT_FALSE(w->getImage().isNull());
    const ImageRep* at96 = w->getImage().get();
    EXPECT_EQ(w->getImage().size().width, 20);
    // The scale is set first because the handler is passed the old value and finds the new one in
    // the widget. At 1.5 the 20 px wide image becomes 30 px.
    w->scale = 1.5f;
    w->onScaleFactorChanged(1.0f);
    ASSERT_FALSE(w->getImage().isNull());
    EXPECT_NE(w->getImage().get(), at96) << "the entry at 144 dpi";
    EXPECT_EQ(w->getImage().size().width, 30);

    const ImageRep* at144 = w->getImage().get();
    // With the file gone, the reload for scale 2 has nothing to read, so the widget must hold on
    // to the entry it has.
    std::filesystem::remove(svg);
    w->scale = 2.0f;
    w->onScaleFactorChanged(1.5f);
    EXPECT_EQ(w->getImage().get(), at144) << "a reload that fails keeps the image";

    QZImageWidget* raster = widget("square.png");
    const ImageRep* rasterEntry = raster->getImage().get();
    raster->scale = 1.5f;
    raster->onScaleFactorChanged(1.0f);
    EXPECT_EQ(raster->getImage().get(), rasterEntry);
}

} // namespace
} // namespace qz::testing
