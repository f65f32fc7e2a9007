/*
 * Checks small helpers for glyph pixels and platform font data that need neither a font file nor a
 * renderer. The tests are independent and share no state: most feed a table of inputs to a helper
 * and compare the result with values written out by hand. The helpers grow glyph bounds, turn
 * premultiplied BGRA into straight RGBA, map style codes to DirectWrite values, and check memory
 * font keys and fragment ranges. The alpha test instead sweeps the channel values and compares
 * them with floating-point division.
 */
#include "qz/text/DirectWriteStyle.h"
#include "qz/text/GlyphPixels.h"
#include "qz/text/MemoryFontKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qz;

TEST(GlyphBounds, GrowByOnePixelOrReportEmpty) {
    struct Case {
        int32_t l, t, r, b;
        bool drawn;
        GlyphBitmapBox box;
    };
    // The first case traced: left 2 becomes 1, top -10 becomes -11, width is 8 - 2 + 2 = 8 and
    // height is 1 + 10 + 2 = 13.
    const Case cases[] = {
        {2, -10, 8, 1, true, {1, -11, 8, 13}},
        {0, 0, 1, 1, true, {-1, -1, 3, 3}},
        {-3, -7, -1, -2, true, {-4, -8, 4, 7}},
        {5, 0, 5, 9, false, {}}, // no width
        {0, 4, 9, 4, false, {}}, // no height
        {6, 0, 2, 9, false, {}}, // inverted
    };
    for (const Case& c : cases) {
        // Starts filled with sevens, so an empty glyph passes only if the call really resets the
        // box to zeros.
        GlyphBitmapBox box{7, 7, 7, 7};
        EXPECT_EQ(growGlyphBounds(c.l, c.t, c.r, c.b, box), c.drawn)
            << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(box.x, c.box.x);
        EXPECT_EQ(box.y, c.box.y);
        EXPECT_EQ(box.width, c.box.width);
        EXPECT_EQ(box.height, c.box.height);
    }
}

TEST(Unpremultiply, HalfTransparentPixelAndOpaqueOrClearOnesSwapOnly) {
    // At alpha 128, blue 64 becomes 64 * 255 / 128 = 127.5, rounded to 128, and red 128 becomes
    // 255. The pixel with alpha 0 keeps its colours, so there is no division by zero.
    const uint8_t bgra[12] = {64, 32, 128, 128, 10, 20, 30, 255, 9, 8, 7, 0};
    uint8_t rgba[12] = {};
    unpremultiplyBGRAToRGBA(bgra, 12, rgba, 3, 1);
    const uint8_t expected[12] = {255, 64, 128, 128, 30, 20, 10, 255, 7, 8, 9, 0};
    EXPECT_EQ(std::memcmp(rgba, expected, 12), 0);
}

TEST(Unpremultiply, EveryChannelAndAlphaWithinOneOfExactDivision) {
    std::vector<uint8_t> bgra(256 * 4), rgba(256 * 4);
    // Alpha 0 and 255 are left out because those pixels are only swapped, as the test above
    // checks.
    for (int a = 1; a < 255; ++a) {
        for (int c = 0; c < 256; ++c) {
            bgra[size_t(c) * 4 + 0] = uint8_t(c);
            bgra[size_t(c) * 4 + 1] = uint8_t(255 - c);
            bgra[size_t(c) * 4 + 2] = uint8_t(c);
            bgra[size_t(c) * 4 + 3] = uint8_t(a);
        }
        unpremultiplyBGRAToRGBA(bgra.data(), 256 * 4, rgba.data(), 256, 1);
        for (int c = 0; c < 256; ++c) {
            // A colour larger than its alpha would exceed the range, so it is clamped: 200 at
            // alpha 100 gives 510, then 255.
            const auto exact = [&](int v) { return std::min(255.0, std::round(v * 255.0 / a)); };
            ASSERT_NEAR(rgba[size_t(c) * 4 + 0], exact(c), 1) << "c " << c << " a " << a;
            ASSERT_NEAR(rgba[size_t(c) * 4 + 1], exact(255 - c), 1) << "c " << c << " a " << a;
            ASSERT_NEAR(rgba[size_t(c) * 4 + 2], exact(c), 1) << "c " << c << " a " << a;
            ASSERT_EQ(rgba[size_t(c) * 4 + 3], a);
        }
    }
}

TEST(Unpremultiply, RowsWithPaddingLandPacked) {
    // Two rows of one pixel, source rows 8 bytes apart with junk in the padding.
    const uint8_t bgra[16] = {1, 2, 3, 255, 99, 99, 99, 99, 4, 5, 6, 255, 99, 99, 99, 99};
    uint8_t rgba[8] = {};
    unpremultiplyBGRAToRGBA(bgra, 8, rgba, 1, 2);
    const uint8_t expected[8] = {3, 2, 1, 255, 6, 5, 4, 255};
    EXPECT_EQ(std::memcmp(rgba, expected, 8), 0);
}

TEST(DirectWriteStyle, CodesMapToPlatformValues) {
    struct Case {
        uint32_t code, weight, style, stretch;
    };
    // Weights are not simply the code times 100: code 4 is 350, which shifts the later ones, so 6
    // is 500. Codes outside a mapping fall back to weight 400, or to 0 for style and stretch.
    const Case cases[] = {
        {0, 400, 0, 0},  {1, 100, 0, 1},  {2, 200, 1, 2},  {3, 300, 2, 3},  {4, 350, 0, 4},
        {5, 400, 0, 5},  {6, 500, 0, 6},  {7, 600, 0, 7},  {8, 700, 0, 8},  {9, 800, 0, 9},
        {10, 900, 0, 0}, {11, 950, 0, 0}, {12, 400, 0, 0}, {31, 400, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directWriteWeight(c.code), c.weight) << c.code;
        EXPECT_EQ(directWriteStyle(c.code), c.style) << c.code;
        EXPECT_EQ(directWriteStretch(c.code), c.stretch) << c.code;
    }
}

TEST(MemoryFontKey, OnlySixteenByteKeysRead) {
    static const uint8_t font[20] = {};
    const MemoryFontKey key{font, 20, 0xDEADBEEF};
    // Only the stated size varies, while the object behind the pointer stays the same, so a wrong
    // size has to be refused by its value alone.
    for (const uint32_t size : {0u, 8u, 15u, 17u, 32u}) {
        MemoryFontKey out{};
        EXPECT_FALSE(readMemoryFontKey(&key, size, out)) << size;
        EXPECT_EQ(out.data, nullptr);
    }
    MemoryFontKey out{};
    EXPECT_FALSE(readMemoryFontKey(nullptr, 16, out));
    ASSERT_TRUE(readMemoryFontKey(&key, 16, out));
    // The same address comes back, so the key refers to the caller's font bytes, which must stay
    // alive while it is used.
    EXPECT_EQ(out.data, font);
    EXPECT_EQ(out.size, 20u);
}

TEST(MemoryFontKey, FragmentsInsideTheDataOnly) {
    struct Case {
        uint64_t dataSize, offset, size;
        bool inside;
    };
    // An empty fragment may start exactly at the end, but not beyond it. In the wrapping cases 1 +
    // UINT64_MAX is 0 and UINT64_MAX + 2 is 1, which a plain check of the sum would accept.
    const Case cases[] = {
        {100, 0, 100, true},  {100, 99, 1, true},          {100, 100, 0, true},
        {100, 0, 0, true},    {100, 99, 2, false},         {100, 101, 0, false},
        {100, 0, 101, false}, {100, 1, UINT64_MAX, false}, {100, UINT64_MAX, 2, false}, // sums that wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontFragmentInside(c.dataSize, c.offset, c.size), c.inside) << c.offset << "+" << c.size;
}
