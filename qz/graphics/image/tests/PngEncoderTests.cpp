// PNG encoding (round trips through the decoder, per-thread settings, files) and Base64.
#include "ImageTestSupport.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/image/PngEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>

namespace {

// u8string answers UTF-8 on every platform, where string() would use the native narrow encoding.
// The char8_t units are copied into chars because writePngFile takes a plain char path.
std::string utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::vector<uint8_t> randomPixels(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    // Widening the width first makes the whole product a size_t, so it is not computed in int.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint8_t& b : pixels)
        b = uint8_t(rng());
    return pixels;
}

TEST(PngEncoder, RandomImagesRoundTripThroughTheDecoder) {
    // The sizes include a single pixel and images that are nearly all width or all height, with
    // both modes spread over them.
    struct Case {
        int width, height;
        bool fast;
    } const cases[] = {{1, 1, true},    {1, 1, false},  {7, 3, true},
                       {64, 33, false}, {300, 2, true}, {2, 300, false}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const auto pixels = randomPixels(c.width, c.height, seed++);
        qz::ByteBuffer png;
        ASSERT_TRUE(qz::encodePng(pixels.data(), c.width, c.height, png, c.fast))
            << c.width << "x" << c.height;
        qz::BitmapData decoded;
        ASSERT_EQ(qz::decodeImage(png.data(), png.size(), decoded), qz::kImageDecoded);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        // One comparison over the whole buffer also demands that the decoder keeps the channel
        // order, adds no padding between rows and does not premultiply alpha. The pixels have
        // random alpha, so any of these would show.
        EXPECT_EQ(0, std::memcmp(decoded.pixels, pixels.data(), pixels.size())) << c.width << "x" << c.height;
    }
}

TEST(PngEncoder, NothingToEncodeAnswersFalseWithAnEmptyVector) {
    const auto pixels = randomPixels(2, 2, 9);
    struct Case {
        const uint8_t* pixels;
        int width, height;
    } const cases[] = {{pixels.data(), 0, 2}, {pixels.data(), 2, 0}, {pixels.data(), -1, 2}, {nullptr, 2, 2}};
    for (const Case& c : cases) {
        qz::ByteBuffer png;
        // Old content has to be gone after a refused call too, so a caller never mistakes it for a
        // PNG.
        png.append("junk", 4);
        EXPECT_FALSE(qz::encodePng(c.pixels, c.width, c.height, png, true));
        EXPECT_EQ(png.size(), 0);
        EXPECT_FALSE(qz::writePngFile("unused.png", c.pixels, c.width, c.height, true));
    }
    EXPECT_FALSE(qz::writePngFile(nullptr, pixels.data(), 2, 2, true));
}

TEST(PngEncoder, SettingsBelongToTheThreadAndSurviveFastEncodes) {
    const auto pixels = randomPixels(8, 8, 3);
    // 3 and 2 differ from the 8 and -1 that a new thread reports below, so a fast encode that
    // reset the settings to those values would be noticed.
    qz::restorePngWriterSettings(3, 2);
    qz::ByteBuffer png;
    ASSERT_TRUE(qz::encodePng(pixels.data(), 8, 8, png, true));
    EXPECT_EQ(qz::currentPngWriterSettings().level, 3);
    EXPECT_EQ(qz::currentPngWriterSettings().filter, 2);
    // A width of 0 makes the call fail, and this way out must leave the settings alone as well.
    ASSERT_FALSE(qz::encodePng(pixels.data(), 0, 8, png, true));
    EXPECT_EQ(qz::currentPngWriterSettings().level, 3);
    qz::PngWriterSettings other;
    // The settings are read on a thread that never set any, so it must see the starting values and
    // not the 3 and 2 of this one.
    std::thread([&] { other = qz::currentPngWriterSettings(); }).join();
    EXPECT_EQ(other.level, 8);
    EXPECT_EQ(other.filter, -1);
    // Later tests may run on this same thread and would otherwise inherit 3 and 2.
    qz::restorePngWriterSettings(8, -1);
}

TEST(PngEncoder, ConcurrentEncodesGiveTheSameBytes) {
    const auto pixels = randomPixels(40, 30, 4);
    qz::ByteBuffer expected;
    ASSERT_TRUE(qz::encodePng(pixels.data(), 40, 30, expected, true));
    std::vector<std::thread> threads;
    // Every thread writes just its own element, which needs no lock with int. A vector<bool> packs
    // its elements into shared words, and the same writes would race.
    std::vector<int> same(4, 0);
    std::vector<std::pair<int, int>> kept(4);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            // Each thread's own settings: they must not leak into the fast encodes of other threads, and
            // no other thread's encodes may change them.
            qz::restorePngWriterSettings(6 + t, t);
            for (int i = 0; i < 10; ++i) {
                qz::ByteBuffer png;
                // Even threads encode in fast mode and must match the expected bytes. Odd ones
                // encode with their own settings, whose bytes may differ, so success is enough.
                // Each good round adds 1, which makes 10 per thread.
                same[size_t(t)] += qz::encodePng(pixels.data(), 40, 30, png, t % 2 == 0) &&
                                   (t % 2 != 0 || png.view() == expected.view());
            }
            // This has to be read on the worker itself: after the join the main thread would see
            // its own settings.
            kept[size_t(t)] = {qz::currentPngWriterSettings().level, qz::currentPngWriterSettings().filter};
        });
    }
    // Joining comes before any look at `same` and `kept`, as the threads write to them without
    // locks.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(same, std::vector<int>(4, 10));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(kept[size_t(t)], std::make_pair(6 + t, t)) << "thread " << t;
}

TEST(PngEncoder, WritesFilesAtNonAsciiPaths) {
    const auto pixels = randomPixels(5, 4, 5);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qz_png_encoder_test";
    std::filesystem::create_directories(dir);
    // The name holds a two-byte and a three-byte UTF-8 character, and the second lies outside
    // Latin-1, so a path taken for a single-byte encoding would not give this file.
    const std::filesystem::path file = dir / std::filesystem::path(std::u8string(u8"bild-\u00e4\u20ac.png"));
    const std::string path = utf8(file);
    ASSERT_TRUE(qz::writePngFile(path.c_str(), pixels.data(), 5, 4, true));
    // The file is opened through the path object and not the UTF-8 string, so it must exist under
    // its true name.
    const auto bytes = qztest::readFileBytes(file);
    qz::BitmapData decoded;
    ASSERT_EQ(qz::decodeImage(bytes.data(), int64_t(bytes.size()), decoded), qz::kImageDecoded);
    EXPECT_EQ(0, std::memcmp(decoded.pixels, pixels.data(), pixels.size()));
    // Missing folders are not created on the way: the write fails.
    const std::string missing = utf8(dir / "no-such-folder" / "x.png");
    EXPECT_FALSE(qz::writePngFile(missing.c_str(), pixels.data(), 5, 4, true));
    std::filesystem::remove_all(dir);
}

TEST(Base64, MatchesTheRfcVectors) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {{"", ""},
                       {"f", "Zg=="},
                       {"fo", "Zm8="},
                       {"foo", "Zm9v"},
                       {"foob", "Zm9vYg=="},
                       {"fooba", "Zm9vYmE="},
                       {"foobar", "Zm9vYmFy"},
                       {"\xff\xfe\x00", "//4A"}};
    for (const Case& c : cases) {
        qz::ByteBuffer out;
        out.append(">", 1); // appends, never replaces
        // strlen would stop at the zero byte that ends the last vector and answer 2, so its length
        // is set by hand. Its bits FF FE 00 split into 63, 63, 56 and 0, which are the characters
        // //4A.
        const size_t n = c.in[0] == '\xff' ? 3 : std::strlen(c.in);
        ASSERT_TRUE(qz::appendBase64(out, reinterpret_cast<const uint8_t*>(c.in), int64_t(n)));
        EXPECT_EQ(out.view(), std::string(">") + c.out) << c.in;
    }
}

} // namespace
