// Clipboard bitmaps to BMP files. Sizes are computed in 64 bits, so no header field can wrap them.
#include "qz/platform/ClipboardBitmap.h"

#include <cstring>

namespace qz::detached {

namespace clipboard_bitmap {

// Turns a clipboard bitmap into a BMP file by putting a 14-byte header in front of the unchanged
// bytes. dibPixelOffset does the checking: it reads the little-endian header fields, adds up
// header, colour table and pixels, and answers 0 when they overrun the buffer. bmpFromDib relies
// on that answer and copies nothing when it is 0.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kMaskBytes = 12;

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void write32(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace clipboard_bitmap

uint64_t dibPixelOffset(const uint8_t* data, size_t size, bool asV5) {
    using namespace clipboard_bitmap;
    if (!data || size < kInfoHeaderSize) return 0;
    const uint64_t headerSize = asV5 ? kV5HeaderSize : read32(data);
    // A V5 header is taken as 124 bytes, so a V5 buffer of 40 to 123 bytes ends here.
    if (headerSize < kInfoHeaderSize || headerSize > size) return 0;
    const int64_t width = int32_t(read32(data + 4));
    const int64_t height = int32_t(read32(data + 8));
    const uint32_t bitCount = read16(data + 14);
    const uint32_t compression = read32(data + 16);
    const uint64_t sizeImage = read32(data + 20);
    const uint64_t used = read32(data + 32);
    if (width <= 0 || height == 0 || bitCount == 0 || bitCount > 32) return 0;
    uint64_t table = 0;
    if (used != 0)
        table = used * 4;
    else if (bitCount <= 8)
        table = (uint64_t(1) << bitCount) * 4;
    // The three masks follow a plain info header; larger headers hold them inside.
    else if (compression == kBitFields && !asV5 && headerSize == kInfoHeaderSize)
        table = kMaskBytes;
    const uint64_t offset = headerSize + table;
    if (offset > size) return 0;
    uint64_t pixels = sizeImage;
    if (compression == kRgb || compression == kBitFields) {
        // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
        // 3 words, 12 bytes.
        const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
        pixels = rowBytes * uint64_t(height < 0 ? -height : height);
    }
    // The offset is already known to be within size, so the subtraction cannot wrap.
    if (pixels > size - offset) return 0;
    return offset;
}

std::vector<uint8_t> bmpFromDib(const uint8_t* data, size_t size, bool asV5) {
    using namespace clipboard_bitmap;
    const uint64_t offset = dibPixelOffset(data, size, asV5);
    // The file size field has 32 bits, so the header and the data together must fit it.
    if (offset == 0 || size > UINT32_MAX - kFileHeaderSize) return {};
    std::vector<uint8_t> file(kFileHeaderSize + size);
    file[0] = 'B';
    file[1] = 'M';
    write32(&file[2], file.size());
    write32(&file[10], kFileHeaderSize + offset);
    std::memcpy(file.data() + kFileHeaderSize, data, size);
    return file;
}

} // namespace qz::detached
