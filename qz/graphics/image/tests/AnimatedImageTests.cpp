// Animated images in a started toolkit on the headless backend: its settable clock and frame step deliver
// the frame messages, and a fake renderer behind the toolkit's vector-graphics context keeps the pixels.
#include "ImageTestSupport.h"

#include "qz/core/QZWidget.h"
#include "qz/core/animated/AnimatedImage.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/tests/ContextTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class AnimatedImageTest : public qz::testing::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        qz::makeUIContextCurrent(ui);
        context = toolkit->graphics;
        ASSERT_NE(context, nullptr);
        context->setRendererCallbacks(renderer.callbacks());
        ASSERT_EQ(settle(), qz::kNoWait); // the runtime itself leaves nothing pending
        widget = new qz::QZWidget();
        widget->clearPaintMarks();
        gif = qztest::readFixture("anim.gif"); // 3 frames: 40 ms, 0 ms (played as 100) and 70 ms
    }
    void TearDown() override {
        delete widget;
        ToolkitFixture::TearDown();
    }

    // Moves the backend clock and runs a frame, which delivers what is due (fire times are sums of
    // delays, so steps land just after them). Counts the repaint marks the frame left on the widget.
    void advanceTo(double seconds) {
        backend.now = seconds;
        toolkit->frameTick();
        if (widget->getFlags() & qz::WidgetFlags::NeedsPaint) ++repaints;
        widget->clearPaintMarks();
    }
    double nextFireTime() { return ui->messageQueue.nextFireTime(); }

    bool showsFrame(const qz::AnimatedImage& image, int frame) {
        auto* fake = static_cast<context_test::FakeTexture*>(context->texture(image.texture())->object);
        const auto expected = qztest::readFixture("anim_" + std::to_string(frame) + ".rgba");
        return fake && fake->pixels == expected;
    }

    pmw::Context* context = nullptr;
    context_test::FakeRenderer renderer;
    std::vector<uint8_t> gif;
    qz::QZWidget* widget = nullptr;
    uint32_t repaints = 0;
};

TEST_F(AnimatedImageTest, FramesAdvanceWithTheirOwnDelays) {
    qz::AnimatedImage image;
    ASSERT_TRUE(image.loadFromMemory(gif.data(), int64_t(gif.size())));
    EXPECT_EQ(image.frameCount(), 3);
    EXPECT_EQ(context->texture(image.texture())->flags, 0x56u);
    EXPECT_TRUE(showsFrame(image, 0));
    EXPECT_EQ(nextFireTime(), qz::MessageQueue::kNoMessage); // loaded, not running
    image.start(widget);
    image.start(widget); // a second start posts nothing
    struct Step {
        double at;
        int frame;
        uint32_t repaints;
    } const steps[] = {
        {0.039, 0, 0}, {0.040, 1, 1},  {0.139, 1, 1},  {0.140, 2, 2},
        {0.209, 2, 2}, {0.2101, 0, 3}, {0.2501, 1, 4},
    };
    for (const Step& s : steps) {
        advanceTo(s.at);
        EXPECT_EQ(image.currentFrame(), s.frame) << s.at;
        EXPECT_EQ(repaints, s.repaints) << s.at;
        EXPECT_TRUE(showsFrame(image, s.frame)) << s.at;
    }
}

TEST_F(AnimatedImageTest, LoadingStopsAndDestroyingLeavesNoMessage) {
    const uint16_t texturesBefore = context->textureHandles.count();
    {
        qz::AnimatedImage image;
        ASSERT_TRUE(image.loadFromMemory(gif.data(), int64_t(gif.size())));
        image.start(widget);
        EXPECT_NE(nextFireTime(), qz::MessageQueue::kNoMessage);
        ASSERT_TRUE(image.loadFromMemory(gif.data(), int64_t(gif.size())));
        EXPECT_FALSE(image.isRunning());
        EXPECT_EQ(nextFireTime(), qz::MessageQueue::kNoMessage);
        image.start(widget);
    }
    EXPECT_EQ(nextFireTime(), qz::MessageQueue::kNoMessage);
    EXPECT_EQ(context->textureHandles.count(), texturesBefore); // the texture went with the image
}

TEST_F(AnimatedImageTest, OnlyAnimatedGifsLoad) {
    qztest::addMemoryImage("/anim/a.gif", gif);
    const auto still = qztest::readFixture("still.gif");
    const auto png = qztest::readFixture("rgb.png");
    qz::AnimatedImage image;
    EXPECT_TRUE(image.load("/anim/a.gif"));
    EXPECT_FALSE(image.load("/anim/missing.gif"));
    EXPECT_EQ(image.frameCount(), 3); // a failed read leaves the loaded image stopped but intact
    EXPECT_FALSE(image.loadFromMemory(still.data(), int64_t(still.size())));
    EXPECT_EQ(image.frameCount(), 0);
    EXPECT_EQ(image.texture(), 0xFFFF);
    image.start(widget); // nothing to play
    EXPECT_FALSE(image.isRunning());
    EXPECT_FALSE(image.loadFromMemory(png.data(), int64_t(png.size())));
    EXPECT_EQ(nextFireTime(), qz::MessageQueue::kNoMessage);
}

TEST_F(AnimatedImageTest, ALostTextureIsMadeAgainWithTheNextFrame) {
    qz::AnimatedImage image;
    ASSERT_TRUE(image.loadFromMemory(gif.data(), int64_t(gif.size())));
    image.start(nullptr);
    const int before = renderer.created;
    ++context->textureGeneration;
    advanceTo(0.040);
    EXPECT_EQ(renderer.created, before + 1);
    EXPECT_TRUE(showsFrame(image, 1));
    advanceTo(0.140);
    EXPECT_EQ(renderer.created, before + 1); // later frames update it again
    EXPECT_TRUE(showsFrame(image, 2));
}

} // namespace
