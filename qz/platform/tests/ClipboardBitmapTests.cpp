// Clipboard bitmaps into BMP files: where the pixels start for each kind of header and colour table, and
// bitmaps whose fields claim more than their bytes hold.
#include "qz/platform/ClipboardBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qz::detached {
namespace {

// A DIB: header of `headerSize` bytes, then `tableBytes` of colour table or masks, then the pixel rows.
struct Dib {
    uint32_t headerSize = 40;
    int32_t width = 5;
    int32_t height = 3;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t used = 0;
    uint32_t tableBytes = 0;
    int64_t pixelBytesDelta = 0; // added to the rows' real size

    // Builds the block in memory from the fields as they stand, even when they contradict each
    // other, so a case can claim a table or pixels that its bytes do not hold.
    std::vector<uint8_t> bytes() const {
        // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, and (120 + 31)
        // / 32 * 4 gives 16 bytes.
        const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
        // A negative height marks top-down rows, so only its magnitude counts towards the size.
        const uint64_t pixels = rowBytes * uint64_t(height < 0 ? -height : height);
        std::vector<uint8_t> out(size_t(headerSize + tableBytes + int64_t(pixels) + pixelBytesDelta));
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
        put32(0, headerSize);
        put32(4, uint32_t(width));
        put32(8, uint32_t(height));
        out[12] = 1;
        std::memcpy(&out[14], &bitCount, 2);
        put32(16, compression);
        put32(32, used);
        // The fill differs from byte to byte, so a table or row copied to a shifted place fails
        // the comparison below. Header bytes not set above stay zero.
        for (size_t i = headerSize; i < out.size(); ++i)
            out[i] = uint8_t(i * 7);
        return out;
    }
};

TEST(ClipboardBitmap, PixelsStartAfterTheHeaderAndTheTableTheBitmapReallyCarries) {
    constexpr uint32_t kBitFields = 3;
    struct Case {
        const char* what;
        Dib dib;
        bool asV5;
        uint64_t offset; // 0: refused
    };
    // The wrapping case claims 0x40000001 colours. At 4 bytes each, 32-bit arithmetic would give
    // 4, exactly the table it carries, so only a wider product refuses it. The 33-bit case holds
    // its full 8-byte row, so missing bytes are not the reason for its refusal.
    const Case cases[] = {
        {"8 bits, 16 colours used", {40, 5, 3, 8, 0, 16, 64}, false, 40 + 64},
        {"8 bits, full table", {40, 5, 3, 8, 0, 0, 1024}, false, 40 + 1024},
        {"4 bits, full table", {40, 5, 3, 4, 0, 0, 64}, false, 40 + 64},
        {"1 bit, full table", {40, 9, 2, 1, 0, 0, 8}, false, 40 + 8},
        {"1 bit, one colour used", {40, 9, 2, 1, 0, 1, 4}, false, 40 + 4},
        {"24 bits, no table", {40, 5, 3, 24, 0, 0, 0}, false, 40},
        {"32 bits with masks as CF_DIB", {40, 5, 3, 32, kBitFields, 0, 12}, false, 40 + 12},
        {"32 bits with masks as CF_DIBV5", {124, 5, 3, 32, kBitFields, 0, 0}, true, 124},
        {"V5 header given as CF_DIB", {124, 5, 3, 32, kBitFields, 0, 0}, false, 124},
        {"top-down rows", {40, 5, -3, 24, 0, 0, 0}, false, 40},
        {"8 bits as CF_DIBV5 with its palette", {124, 4, 4, 8, 0, 16, 64}, true, 124 + 64},
        // Refused: the claimed table or pixels are not all there.
        {"V5 claiming 16 colours it does not carry", {124, 4, 4, 8, 0, 16, 0}, true, 0},
        {"pixels one byte short", {40, 5, 3, 24, 0, 0, 0, -1}, false, 0},
        {"table one entry short", {40, 5, 3, 8, 0, 16, 60}, false, 0},
        {"a used count that would wrap 32 bits", {40, 5, 3, 8, 0, 0x40000001u, 4}, false, 0},
        {"zero width", {40, 0, 3, 24, 0, 0, 0}, false, 0},
        {"33 bits per pixel", {40, 1, 1, 33, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = c.dib.bytes();
        EXPECT_EQ(dibPixelOffset(bytes.data(), bytes.size(), c.asV5), c.offset) << c.what;
        const std::vector<uint8_t> bmp = bmpFromDib(bytes.data(), bytes.size(), c.asV5);
        if (c.offset == 0) {
            EXPECT_TRUE(bmp.empty()) << c.what;
            continue;
        }
        // Fatal on purpose: the reads below index into the result and need the 14-byte file header
        // to be there.
        ASSERT_EQ(bmp.size(), bytes.size() + 14) << c.what;
        EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
        uint32_t fileSize = 0, pixelOffset = 0;
        std::memcpy(&fileSize, &bmp[2], 4);
        std::memcpy(&pixelOffset, &bmp[10], 4);
        EXPECT_EQ(fileSize, bmp.size()) << c.what;
        // The file's offset counts from the start of the file, the expected one from the start of
        // the bitmap: 40 + 64 = 104 becomes 118 in the first case.
        EXPECT_EQ(pixelOffset, 14 + c.offset) << c.what;
        EXPECT_EQ(std::memcmp(bmp.data() + 14, bytes.data(), bytes.size()), 0)
            << "the bitmap follows as it was";
    }
    EXPECT_EQ(dibPixelOffset(nullptr, 0, false), 0u);
    // The default bitmap is 40 + 3 * 8 = 64 bytes long, and its header is made to claim 65.
    std::vector<uint8_t> headerPastTheEnd = Dib{}.bytes();
    const uint32_t claimed = uint32_t(headerPastTheEnd.size() + 1);
    std::memcpy(headerPastTheEnd.data(), &claimed, 4);
    EXPECT_EQ(dibPixelOffset(headerPastTheEnd.data(), headerPastTheEnd.size(), false), 0u);
    // One byte less than the 40-byte header, so its fields cannot all be read.
    const std::vector<uint8_t> shortHeader(39, 0);
    EXPECT_EQ(dibPixelOffset(shortHeader.data(), shortHeader.size(), false), 0u);
}

} // namespace
} // namespace qz::detached
