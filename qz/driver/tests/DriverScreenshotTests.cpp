// SCREENSHOT and SCREENSHOT_B64 on a toolkit whose renderer is the CPU reference renderer: the replies,
// the PNG's pixels read back with the toolkit's own decoder, the command-file order while a screenshot
// is encoded, and the capture errors.
#include "DriverFixture.h"

#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/platform/testing/HeadlessBackend.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace qz::testing {
namespace {

// Fills its rectangle with one colour (0xAABBGGRR).
class ColourBox : public QZWidget {
    QZOBJECT(ColourBox, QZWidget)

public:
    void onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) override {
        // Painting uses the widget's own coordinates: the origin is the box's corner, and its
        // position in the parent is not added here.
        list->fillRect(0, 0, float(rect.w), float(rect.h), colour);
    }
    // Opaque red: alpha ff, blue 00, green 00, red ff.
    uint32_t colour = 0xff0000ff;
};

int32_t base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Collects six bits per character and gives out a byte as soon as eight are there. For "TQ==", T
// is 19 and Q is 16, so bits is 19 * 64 + 16 = 1232 with 12 bits counted; shifting right by 4
// gives 77, the letter M. Older bits run off the top of the word, which does no harm because at
// most 12 are needed at a time.
std::vector<uint8_t> fromBase64(std::string_view text) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int32_t count = 0;
    for (char c : text) {
        const int32_t v = base64Value(c);
        // Padding ends the text, and so does the quote after the data, so callers may pass the
        // rest of a JSON reply uncut.
        if (v < 0) break;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

// A 64 × 48 main viewport of logical size 32 × 24 over a blue clear colour, with a red box at (8, 4, 16, 8).
class DriverScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit = toolkitContext();
        toolkit->start(&backend, &renderer, {});
        attachToToolkit(renderer);
        ui = toolkit->createUIContext(0);
        ASSERT_NE(ui, nullptr);
        ui->start();
        main = ui->viewports.getMainViewport();
        // The bitmap is twice the logical size in both directions, which gives the ratio 2.000 in
        // the replies. The root's and the box's rectangles are in bitmap pixels, not logical
        // units.
        main->width = 64;
        main->height = 48;
        main->logicalWidth = 32;
        main->logicalHeight = 24;
        // Opaque blue in the same byte order as the box's colour, so a decoder or encoder that
        // swaps red and blue would fail the pixel checks.
        main->clearColour = 0xffff0000;
        main->root->setRect({0, 0, 64, 48});
        box = new ColourBox;
        box->rect = {8, 4, 16, 8};
        main->root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        arguments = {const_cast<char*>("app"), const_cast<char*>("--gui-driver")};
        toolkit->setCommandLine(2, arguments.data());
        driver = GUIDriver::start();
        ASSERT_NE(driver, nullptr);
        for (int i = 0; i < 3; ++i)
            toolkit->frameTick();
    }
    // The context is stopped and destroyed while the toolkit still runs, and the toolkit shuts
    // down last. The renderer and the backend are members, so they outlive all of these calls.
    void TearDown() override {
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->setCommandLine(0, nullptr);
        toolkit->shutdown();
    }
    // Writes the command file, polls, waits for a screenshot's completion and answers the published reply.
    std::string run(const std::string& commands) {
        writeWholeFile(driver->commandPath(), commands);
        driver->poll();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A screenshot is finished by a completion that a worker posts to this thread, so the
        // queue must be pumped here or the wait could not end before its deadline. Commands
        // without a screenshot skip the loop.
        while (driver->screenshotPending() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            async::ThreadQueue::pump();
        }
        EXPECT_FALSE(driver->screenshotPending());
        const std::string reply = readWholeFile(driver->replyPath());
        // Removed so that a later call cannot take this reply for its own when the driver
        // publishes nothing.
        std::remove(driver->replyPath().c_str());
        return reply;
    }
    // The decoded PNG: the box's pixel, the clear colour's pixel and the size.
    void expectScene(const uint8_t* png, int64_t length) {
        BitmapData image;
        ASSERT_EQ(decodeImage(png, length, image), kImageDecoded);
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 48);
        auto pixel = [&](int x, int y) {
            // Four bytes per pixel and 64 pixels per row: (8, 4) starts at byte (4 * 64 + 8) * 4 =
            // 1056. The bytes are red, green, blue and alpha, and the next line joins them into
            // the same 0xAABBGGRR form as the colours set above.
            const uint8_t* p = image.pixels + (size_t(y) * 64 + x) * 4;
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        };
        // The box covers x from 8 to 23 and y from 4 to 11. Its first and last pixels must be red,
        // and x = 24, just past its right edge, must show the clear colour, so a shift or scaling
        // by one pixel is noticed.
        EXPECT_EQ(pixel(8, 4), 0xff0000ffu);
        EXPECT_EQ(pixel(23, 11), 0xff0000ffu);
        EXPECT_EQ(pixel(24, 11), 0xffff0000u);
        EXPECT_EQ(pixel(0, 0), 0xffff0000u);
    }

    reference::ReferenceRenderer renderer;
    HeadlessBackend backend;
    ToolkitContext* toolkit = nullptr;
    UIContext* ui = nullptr;
    Viewport* main = nullptr;
    ColourBox* box = nullptr;
    std::vector<char*> arguments;
    GUIDriver* driver = nullptr;
};

TEST_F(DriverScreenshots, Base64ReplyHoldsThePngOfTheViewport) {
    const std::string reply = run("#req 4\nSCREENSHOT_B64\n");
    const std::string head =
        "#req 4\nOK {\"width\":64,\"height\":48,\"logical_width\":32,\"logical_height\":24,"
        "\"dpr\":2.000,\"png_b64\":\"";
    ASSERT_EQ(reply.rfind(head, 0), 0u) << reply.substr(0, 200);
    // Makes sure that the three closing characters are separate from the head before they are cut
    // off and compared.
    ASSERT_GE(reply.size(), head.size() + 3);
    EXPECT_EQ(reply.substr(reply.size() - 3), "\"}\n");
    const std::vector<uint8_t> png = fromBase64(std::string_view(reply).substr(head.size()));
    expectScene(png.data(), int64_t(png.size()));
}

TEST_F(DriverScreenshots, FileGoesWhereTheCommandSaysOrIntoTheDriverFolder) {
    const std::string plain = driver->folder() + "given.png";
    const std::string fallback = driver->folder() + "qzr_screenshot.png";
    struct Case {
        std::string command, path;
    };
    // The commands also cover a default file name and a command word in small letters. In the last
    // row the path stops at the blank, so the file is named given, without an extension.
    const Case cases[] = {
        {"SCREENSHOT " + plain, plain},
        {"SCREENSHOT", fallback},
        {"screenshot " + driver->folder() + "given shot.png",
         driver->folder() + "given"}, // a blank ends the path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Removes any older file first, so the picture read below must have been written by this
        // command.
        std::remove(c.path.c_str());
        EXPECT_EQ(run(c.command + "\n"),
                  "OK path=" + c.path + " width=64 height=48 logical_width=32 logical_height=24 dpr=2.000\n");
        const std::string bytes = readWholeFile(c.path);
        expectScene(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
        std::remove(c.path.c_str());
    }
}

TEST_F(DriverScreenshots, FailuresAnswerTheirErrors) {
    const std::string missingFolder = driver->folder() + "no-such-folder/shot.png";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string command;
        std::string reply;
    };
    // Kept because the second case clears the toolkit's renderer and the third has to put it back.
    RendererI* saved = toolkit->renderer;
    // The rows build on each other and must stay in this order: the third restores the renderer
    // before it sets the width to 0, so that the capture itself fails and not the renderer check.
    const Case cases[] = {
        {"a folder that does not exist", [] {}, "SCREENSHOT " + missingFolder, "ERROR failed to write PNG\n"},
        {"no renderer", [&] { toolkit->renderer = nullptr; }, "SCREENSHOT_B64",
         "ERROR no renderer or viewport\n"},
        {"a viewport without pixels", [&] { toolkit->renderer = saved, main->width = 0; }, "SCREENSHOT_B64",
         "ERROR capture failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(run(c.command + "\n"), c.reply);
    }
    main->width = 64;
    // Logical sizes not above 0 fall back to the bitmap's, and the ratio to 1.
    main->logicalWidth = main->logicalHeight = 0;
    // With both logical sizes at 0, the reply must show the bitmap's 64 and 48 and a ratio of
    // 1.000, not a division by zero.
    const std::string reply = run("SCREENSHOT_B64\n");
    EXPECT_EQ(
        reply.rfind(
            "OK {\"width\":64,\"height\":48,\"logical_width\":64,\"logical_height\":48,\"dpr\":1.000,", 0),
        0u)
        << reply.substr(0, 120);
}

TEST_F(DriverScreenshots, CommandsAfterAScreenshotInItsFileAreNotPerformed) {
    // The query before the screenshot is answered in the same reply file. The third command gets
    // no answer even though run() waits until the screenshot is complete, so it is dropped, not
    // postponed.
    const std::string reply = run("#req 1\nQUERY_FOCUSED\n#req 2\nSCREENSHOT_B64\n#req 3\nQUERY_FOCUSED\n");
    EXPECT_EQ(reply.rfind("#req 1\nOK none\n#req 2\nOK {\"width\":64", 0), 0u) << reply.substr(0, 80);
    EXPECT_EQ(reply.find("#req 3"), std::string::npos);
    // The next file is read again.
    EXPECT_EQ(run("#req 5\nQUERY_FOCUSED\n"), "#req 5\nOK none\n");
}

TEST_F(DriverScreenshots, AStoppedDriversLateReplyIsDropped) {
    // Written and polled by hand because run() would wait for the screenshot to finish, and the
    // driver has to be stopped before that.
    writeWholeFile(driver->commandPath(), "SCREENSHOT_B64\n");
    driver->poll();
    // Nothing has pumped the queue since the poll, so the request must still be open; otherwise
    // stop() would have no late reply to drop.
    ASSERT_TRUE(driver->screenshotPending());
    driver->stop();
    EXPECT_FALSE(driver->screenshotPending());
    // The worker's completion arrives and finds nothing to answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits until the completion is really in the queue, so that the pump below delivers it to the
    // stopped driver.
    while (!async::ThreadQueue::inboxPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    async::ThreadQueue::pump();
    // readWholeFile answers an empty string when the file cannot be opened, so this holds when no
    // reply was published.
    EXPECT_EQ(readWholeFile(driver->replyPath()), "");
}

} // namespace
} // namespace qz::testing
