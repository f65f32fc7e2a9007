// GIF block walk: header, logical screen, colour tables, extensions and image descriptors.
#include "qz/graphics/image/GifScan.h"

#include <cstring>

namespace qz {

namespace {

int32_t readU16(const uint8_t* p) {
    return int32_t(p[0]) | (int32_t(p[1]) << 8);
}

// Skips a chain of data sub-blocks ending in a zero length; false when the data ends first.
bool skipSubBlocks(const uint8_t* data, int64_t length, int64_t& at) {
    while (at < length) {
        const int64_t size = data[at++];
        if (size == 0) return true;
        at += size;
    }
    return false;
}

} // namespace

bool scanGifLayout(const uint8_t* data, int64_t length, GifLayout& out) {
    out = GifLayout();
    if (!data || length < 13) return false;
    if (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0) return false;
    out.width = readU16(data + 6);
    out.height = readU16(data + 8);
    const uint8_t screenFlags = data[10];
    int64_t at = 13;
    int32_t pendingDelay = 0;
    if (screenFlags & 0x80) at += 3 * (int64_t(2) << (screenFlags & 7));
    while (at < length) {
        const uint8_t block = data[at++];
        if (block == 0x3B) // trailer
            break;
        if (block == 0x21) { // extension: label, then sub-blocks
            if (at + 6 <= length && data[at] == 0xF9 && data[at + 1] == 4)
                pendingDelay = readU16(data + at + 3) * 10;
            ++at;
            if (!skipSubBlocks(data, length, at)) break;
            continue;
        }
        if (block != 0x2C) // anything else ends the stream, as for the decoder
            break;
        if (at + 9 > length) break;
        const uint8_t imageFlags = data[at + 8];
        at += 9;
        if (imageFlags & 0x80) at += 3 * (int64_t(2) << (imageFlags & 7));
        ++at; // LZW minimum code size
        ++out.frameCount;
        out.delays.push_back(pendingDelay);
        pendingDelay = 0;
        if (!skipSubBlocks(data, length, at)) break;
    }
    return true;
}

} // namespace qz
