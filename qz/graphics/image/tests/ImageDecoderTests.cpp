// Raster decoding against Pillow, the header limits, animated GIFs, the file loader and bitmaps.
#include "ImageTestSupport.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/image/ImageMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using qztest::readFixture;

// Compares decoded images with reference pixels and checks what the decoders, the file loader and
// the bitmap buffer do at their limits. The helper here demands equal alpha, allows colour a
// tolerance and reports only the worst pixel; the size of the expected data bounds its loop, so
// callers must know that the decoded buffer is at least as long. Fixture files supply the images,
// their reference pixels and the lists of cases. Refused input is expected to leave the bitmap or
// the frames empty. The last tests follow one buffer through resizing, adopting and detaching to
// show who owns it.
void expectSameRgba(const uint8_t* actual, const std::vector<uint8_t>& expected, int tolerance,
                    const std::string& what) {
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < expected.size(); i += 4) {
        ASSERT_EQ(actual[i + 3], expected[i + 3]) << what << " alpha at pixel " << i / 4;
        if (expected[i + 3] == 0) continue; // colour under alpha 0 is not defined
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(actual[i + c]) - int(expected[i + c]));
            if (d > worst) {
                worst = d;
                worstAt = i / 4;
            }
        }
    }
    EXPECT_LE(worst, tolerance) << what << " worst colour difference at pixel " << worstAt;
}

TEST(ImageDecode, MatchesPillowForEveryFormat) {
    std::ifstream cases(qztest::fixturePath("decode_cases.txt"));
    ASSERT_TRUE(cases.good());
    int checked = 0;
    // Each line of the list holds a file name, width, height and colour tolerance; the reference
    // pixels are in the file of that name with .rgba added.
    for (std::string line; std::getline(cases, line);) {
        std::istringstream fields(line);
        std::string name;
        int width = 0, height = 0, tolerance = 0;
        fields >> name >> width >> height >> tolerance;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = readFixture(name);
        const std::vector<uint8_t> expected = readFixture(name + ".rgba");
        qz::BitmapData bitmap;
        ASSERT_EQ(qz::decodeImage(data.data(), int64_t(data.size()), bitmap), qz::kImageDecoded);
        ASSERT_EQ(bitmap.width, width);
        ASSERT_EQ(bitmap.height, height);
        // The comparison reads as many decoded bytes as there are expected ones, so the reference
        // must have exactly the size of the bitmap just checked.
        ASSERT_EQ(expected.size(), size_t(width) * height * 4);
        expectSameRgba(bitmap.pixels, expected, tolerance, name);
        ++checked;
    }
    EXPECT_GE(checked, 9); // every format the fixture script writes
}

TEST(ImageDecode, RefusesWhatIsNotAnImage) {
    // The eight signature bytes, the chunk length 13 and half of the IHDR chunk's type: 14 bytes
    // that begin as a PNG and stop inside its first chunk.
    const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H'};
    const std::vector<uint8_t> png = readFixture("rgb.png");
    // The null case claims 10 bytes, so the length alone cannot reveal it. The last case loses 30
    // bytes, more than the 12 of the closing IEND chunk, so the cut reaches into what comes before
    // it.
    struct Case {
        const char* what;
        const uint8_t* data;
        int64_t length;
    } const cases[] = {
        {"null", nullptr, 10},
        {"empty", garbage, 0},
        {"truncated header", garbage, int64_t(sizeof(garbage))},
        {"truncated pixels", png.data(), int64_t(png.size()) - 30},
    };
    for (const Case& c : cases) {
        qz::BitmapData bitmap;
        EXPECT_EQ(qz::decodeImage(c.data, c.length, bitmap), qz::kImageUndecodable) << c.what;
        EXPECT_EQ(bitmap.pixels, nullptr) << c.what;
    }
}

// The largest single request the calling thread makes through the image allocation pair.
thread_local size_t tLargestRequest = 0;
void recordRequest(size_t bytes) {
    // Keeps the maximum and not a sum, so many small requests do not add up to a failure.
    if (bytes > tLargestRequest) tLargestRequest = bytes;
}

TEST(ImageDecode, BombsAreRefusedBeforeTheirPixelsAreAllocated) {
    const std::vector<uint8_t> png = readFixture("bomb_30000.png");
    const std::vector<uint8_t> gif = readFixture("bomb_frames.gif");
    tLargestRequest = 0;
    const qz::ImageAllocationObserver previous = qz::setImageAllocationObserver(recordRequest);
    qz::BitmapData bitmap;
    qz::AnimatedFrames frames;
    // The results are stored and checked only after the previous observer is back, so the checks
    // themselves run without this one installed.
    const int pngResult = qz::decodeImage(png.data(), int64_t(png.size()), bitmap);
    // The 0 sets no pixel limit from the caller, so the refusal has to come from the decoder's own
    // bounds.
    const int gifResult = qz::decodeAnimatedImage(gif.data(), int64_t(gif.size()), frames, 0);
    qz::setImageAllocationObserver(previous);
    EXPECT_EQ(pngResult, qz::kImageUndecodable);
    EXPECT_EQ(gifResult, qz::kImageUndecodable);
    // That is 1,048,576 bytes, what a 512 x 512 RGBA image takes.
    EXPECT_LE(tLargestRequest, size_t(1) << 20);
    EXPECT_EQ(frames.frameCount, 0);
}

TEST(ImageDecode, AnimatedGifMatchesPillowFramesAndDelays) {
    std::ifstream info(qztest::fixturePath("anim.txt"));
    int count = 0, width = 0, height = 0;
    info >> count >> width >> height;
    std::vector<int32_t> delays(size_t(count), 0);
    // The file gives the count and the size first and then one delay for each frame, so the count
    // read above decides how many are read here.
    for (int32_t& d : delays)
        info >> d;
    ASSERT_EQ(count, 3);
    const std::vector<uint8_t> gif = readFixture("anim.gif");
    qz::AnimatedFrames frames;
    ASSERT_EQ(qz::decodeAnimatedImage(gif.data(), int64_t(gif.size()), frames, 0), qz::kImageDecoded);
    EXPECT_EQ(frames.frameCount, count);
    EXPECT_EQ(frames.width, width);
    EXPECT_EQ(frames.height, height);
    EXPECT_EQ(frames.delays, delays); // Pillow's durations, a 0 played as 100 ms
    ASSERT_EQ(frames.pixels.size(), count * width * height * 4);
    // The frames lie one after another, frame i starting at i * width * height * 4. The tolerance
    // is 0 because GIF stores palette colours without loss.
    for (int i = 0; i < count; ++i)
        expectSameRgba(frames.pixels.data() + size_t(i) * width * height * 4,
                       readFixture("anim_" + std::to_string(i) + ".rgba"), 0, "frame " + std::to_string(i));
}

TEST(ImageDecode, AnimationPixelLimitCountsEveryFrame) {
    const std::vector<uint8_t> gif = readFixture("small_frames.gif"); // 2 frames of 4 x 3
    const std::vector<uint8_t> still = readFixture("still.gif");
    const std::vector<uint8_t> png = readFixture("rgb.png");
    // The limit is on the pixels of all frames together: 2 * 4 * 3 = 24 passes at 24 and fails at
    // 23. A limit of 0 or -1 does not restrict. A still GIF counts as one frame, while a PNG is
    // refused here although decodeImage accepts it.
    struct Case {
        const char* what;
        const std::vector<uint8_t>* data;
        int64_t maxPixels;
        int expected;
        int frames;
    } const cases[] = {
        {"no limit", &gif, 0, qz::kImageDecoded, 2},
        {"limit equal to all frames", &gif, 24, qz::kImageDecoded, 2},
        {"limit one below", &gif, 23, qz::kImageUndecodable, 0},
        {"single frame", &still, -1, qz::kImageDecoded, 1},
        {"not a GIF", &png, 0, qz::kImageUndecodable, 0},
    };
    for (const Case& c : cases) {
        qz::AnimatedFrames frames;
        EXPECT_EQ(qz::decodeAnimatedImage(c.data->data(), int64_t(c.data->size()), frames, c.maxPixels),
                  c.expected)
            << c.what;
        EXPECT_EQ(frames.frameCount, c.frames) << c.what;
        // The delays stay in step with the frames, down to an empty list after a refusal.
        EXPECT_EQ(int(frames.delays.size()), c.frames) << c.what;
    }
}

TEST(ImageDecode, SvgPathIsDecidedByTheExactLastExtension) {
    // The match is case-sensitive and concerns the end of the path: a bare ".svg" counts, while an
    // earlier ".svg" in the file name or in a folder's name does not.
    struct Case {
        const char* path;
        bool svg;
    } const cases[] = {
        {"icons/a.svg", true}, {"a.tar.svg", true}, {".svg", true},    {"a.SVG", false},
        {"a.svg.png", false},  {"svg", false},      {"a.svgz", false}, {"dir.svg/file", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::isSvgPath(c.path), c.svg) << c.path;
}

TEST(ImageDecode, LoadImageFileReportsUnreadableUndecodableAndDecoded) {
    qztest::addMemoryImage("/img/rgb.png", readFixture("rgb.png"));
    // A file without bytes is reported as unreadable, the same as a missing one, and not as
    // undecodable.
    qztest::addMemoryImage("/img/empty.png", {});
    qztest::addMemoryImage("/img/junk.png", {1, 2, 3, 4, 5});
    const char* svg = "<svg width='24' height='12'><rect width='24' height='12' fill='red'/></svg>";
    // The stored bytes end without a terminating NUL, as those of a file on disk would.
    qztest::addMemoryImage("/img/box.svg", std::vector<uint8_t>(svg, svg + std::strlen(svg)));
    struct Case {
        const char* path;
        uint32_t dpi;
        int expected;
        int width, height;
    } const cases[] = {
        {"/img/missing.png", 96, qz::kImageUnreadable, 0, 0},
        {"/img/empty.png", 96, qz::kImageUnreadable, 0, 0},
        {"/img/junk.png", 96, qz::kImageUndecodable, 0, 0},
        {"/img/rgb.png", 192, qz::kImageDecoded, 13, 7}, // dpi counts only for SVG
        {"/img/box.svg", 192, qz::kImageDecoded, 48, 24},
    };
    for (const Case& c : cases) {
        // A fresh bitmap for each case, so the zero sizes expected after a failure cannot be
        // confused with an earlier result. The SVG at 192 dpi doubles from 24 x 12 to 48 x 24.
        qz::BitmapData bitmap;
        EXPECT_EQ(qz::loadImageFile(c.path, c.dpi, bitmap, 0), c.expected) << c.path;
        EXPECT_EQ(bitmap.width, c.width) << c.path;
        EXPECT_EQ(bitmap.height, c.height) << c.path;
    }
}

TEST(BitmapData, ResizeKeepsABigEnoughBufferAndRoundsGrowth) {
    qz::BitmapData bitmap;
    ASSERT_TRUE(bitmap.resize(20, 20, 0));
    // 20 * 20 * 4 is 1600 bytes, and the next multiple of 256 is 7 * 256 = 1792.
    EXPECT_EQ(bitmap.capacity, 1792); // 1600 rounded up to 256
    uint8_t* buffer = bitmap.pixels;
    // This needs only 400 bytes, so the buffer stays, while the flag is still taken over.
    ASSERT_TRUE(bitmap.resize(10, 10, 3));
    EXPECT_EQ(bitmap.pixels, buffer);
    EXPECT_EQ(bitmap.capacity, 1792);
    EXPECT_EQ(bitmap.flag, 3);
    // One side of 0 makes both sides 0 and the call still succeeds, with the buffer kept for later
    // use.
    ASSERT_TRUE(bitmap.resize(0, 5, 0));
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(bitmap.pixels, buffer);
    int64_t capacity = -1;
    // An empty bitmap hands out nothing: the capacity is overwritten with 0 and the buffer stays
    // with the bitmap.
    EXPECT_EQ(bitmap.detach(capacity), nullptr);
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(bitmap.pixels, buffer);
}

TEST(BitmapData, AdoptAndDetachHandTheBufferOver) {
    qz::BitmapData bitmap;
    // The bitmap takes this buffer over, so it comes from the image allocation functions and not
    // from new.
    auto* buffer = static_cast<uint8_t*>(qz::imageReallocate(nullptr, 3 * 2 * 4));
    bitmap.adopt(3, 2, buffer, 0);
    // An adopted buffer counts as exactly 3 * 2 * 4 = 24 bytes, without the rounding that resize
    // applies.
    EXPECT_EQ(bitmap.capacity, 24);
    int64_t capacity = 0;
    uint8_t* taken = bitmap.detach(capacity);
    EXPECT_EQ(taken, buffer);
    EXPECT_EQ(capacity, 24);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.width, 0);
    // After detach the bitmap no longer refers to the buffer, so freeing it falls to the caller.
    qz::imageFree(taken);
}

} // namespace
