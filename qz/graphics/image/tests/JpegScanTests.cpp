// The JPEG marker walk that refuses oversized Huffman tables before stb_image builds them: hand-made
// marker sequences, and a real JPEG whose table counts were raised, through the decoder.
#include "ImageTestSupport.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/ImageDecoder.h"
#include "qz/graphics/image/JpegScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A marker with its length field and payload.
Bytes jpegScanSegment(uint8_t marker, const Bytes& payload) {
    const size_t length = payload.size() + 2;
    Bytes out = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// One table of a DHT segment: class and id, the sixteen counts and as many symbols as they add up to.
Bytes jpegScanTable(const Bytes& counts) {
    Bytes out = {0x00};
    out.insert(out.end(), counts.begin(), counts.end());
    int symbols = 0;
    for (uint8_t c : counts)
        symbols += c;
    out.insert(out.end(), size_t(symbols), 0x01);
    return out;
}

Bytes jpegScanCounts(int total) {
    Bytes out(16, 0);
    for (int i = 15; i >= 0 && total > 0; --i) {
        out[size_t(i)] = uint8_t(total > 255 ? 255 : total);
        total -= out[size_t(i)];
    }
    return out;
}

Bytes jpegScanJoined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes jpegScanFile(std::initializer_list<Bytes> parts) {
    Bytes out = {0xFF, 0xD8};
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(JpegScan, RefusesHuffmanTablesOfMoreThan256Symbols) {
    const Bytes full = jpegScanTable(jpegScanCounts(256));
    const Bytes over = jpegScanTable(jpegScanCounts(257));
    Bytes twoTables = jpegScanTable(jpegScanCounts(3));
    twoTables.insert(twoTables.end(), over.begin(), over.end());
    // A table that claims more symbols than its segment holds is read on into the next bytes.
    const Bytes shortSegment = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    Bytes spill = shortSegment;
    const Bytes overCounts = jpegScanCounts(300);
    spill.insert(spill.end(), overCounts.begin(), overCounts.end());
    // Entropy-coded data: stuffed 0xFF 0x00 and a restart marker do not end it.
    const Bytes scan = jpegScanSegment(0xDA, {0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    const Bytes entropy = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};
    Bytes scanThenOver = scan;
    scanThenOver.insert(scanThenOver.end(), entropy.begin(), entropy.end());
    const Bytes overSegment = jpegScanSegment(0xC4, over);
    scanThenOver.insert(scanThenOver.end(), overSegment.begin(), overSegment.end());

    struct Case {
        const char* what;
        Bytes data;
        bool fits;
    } const cases[] = {
        {"256 symbols", jpegScanFile({jpegScanSegment(0xC4, full)}), true},
        {"257 symbols", jpegScanFile({jpegScanSegment(0xC4, over)}), false},
        {"the second table of a segment", jpegScanFile({jpegScanSegment(0xC4, twoTables)}), false},
        {"a table read past its segment", jpegScanFile({spill}), false},
        {"after fill bytes", jpegScanFile({{0xFF, 0xFF, 0xFF}, jpegScanSegment(0xC4, over)}), false},
        {"after fill bytes before the start of image",
         jpegScanJoined({0xFF, 0xFF}, jpegScanFile({jpegScanSegment(0xC4, over)})), false},
        {"after a scan's entropy data", jpegScanFile({scanThenOver}), false},
        {"inside an APP1 payload", jpegScanFile({jpegScanSegment(0xE1, jpegScanSegment(0xC4, over))}), true},
        {"after the end of the image", jpegScanFile({{0xFF, 0xD9}, jpegScanSegment(0xC4, over)}), true},
        {"no JPEG", {0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0xFF}, true},
        {"a truncated DHT", {0xFF, 0xD8, 0xFF, 0xC4, 0x01}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qz::jpegHuffmanTablesFit(c.data.data(), int64_t(c.data.size())), c.fits) << c.what;
        if (!c.fits) {
            qz::BitmapData bitmap;
            EXPECT_EQ(qz::decodeImage(c.data.data(), int64_t(c.data.size()), bitmap), qz::kImageUndecodable)
                << c.what;
        }
    }
}

TEST(JpegScan, AcceptsARealJpegAndRefusesItWithARaisedTable) {
    const std::vector<uint8_t> data = qztest::readFixture("photo.jpg");
    ASSERT_FALSE(data.empty());
    EXPECT_TRUE(qz::jpegHuffmanTablesFit(data.data(), int64_t(data.size())));

    // The first table's counts raised to 16 x 17 symbols.
    std::vector<uint8_t> raised = data;
    size_t dht = 2;
    while (dht + 1 < raised.size() && !(raised[dht] == 0xFF && raised[dht + 1] == 0xC4))
        ++dht;
    ASSERT_LT(dht + 21, raised.size());
    for (size_t i = 0; i < 16; ++i)
        raised[dht + 5 + i] = 17;
    EXPECT_FALSE(qz::jpegHuffmanTablesFit(raised.data(), int64_t(raised.size())));
    qz::BitmapData bitmap;
    EXPECT_EQ(qz::decodeImage(raised.data(), int64_t(raised.size()), bitmap), qz::kImageUndecodable);
}

} // namespace
