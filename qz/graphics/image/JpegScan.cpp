// The JPEG marker walk before decoding. It reads the segments as the decoder does: a DHT's tables are
// read on by their own counts, even past the segment's end, and entropy-coded data runs to the first
// 0xFF that is neither a stuffed 0x00 nor a restart marker.
#include "qz/graphics/image/JpegScan.h"

namespace qz {
namespace {

constexpr uint8_t kMarkerStart = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kDefineHuffman = 0xC4;
constexpr uint8_t kStartOfScan = 0xDA;

bool isRestart(uint8_t marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// Bytes past the end read as 0, as the decoder's reader gives them.
uint8_t byteAt(const uint8_t* data, int64_t length, int64_t at) {
    return at < length ? data[at] : 0;
}

// The DHT whose length field starts at `at`, table by table as the decoder reads it.
bool huffmanSegmentFits(const uint8_t* data, int64_t length, int64_t at) {
    int64_t remaining = int64_t(byteAt(data, length, at)) << 8 | byteAt(data, length, at + 1);
    remaining -= 2;
    int64_t p = at + 2;
    while (remaining > 0 && p < length) {
        ++p; // table class and id
        int32_t symbols = 0;
        for (int i = 0; i < 16; ++i)
            symbols += byteAt(data, length, p++);
        if (symbols > kMaxJpegHuffmanSymbols) return false;
        p += symbols;
        remaining -= 17 + symbols;
    }
    return true;
}

// The position of the first marker's 0xFF at or after `at` in entropy-coded data, or `length`.
int64_t endOfEntropyData(const uint8_t* data, int64_t length, int64_t at) {
    for (; at + 1 < length; ++at) {
        if (data[at] != kMarkerStart) continue;
        const uint8_t next = data[at + 1];
        if (next != 0x00 && !isRestart(next)) return at;
    }
    return length;
}

} // namespace

bool jpegHuffmanTablesFit(const uint8_t* data, int64_t length) {
    // The decoder takes any run of 0xFF before the start-of-image code as fill bytes.
    if (!data || length < 2 || data[0] != kMarkerStart) return true;
    int64_t at = 1;
    while (at < length && data[at] == kMarkerStart)
        ++at;
    if (at >= length || data[at] != kStartOfImage) return true;
    ++at;
    while (at < length) {
        // Anything between segments is skipped up to the next marker; fill bytes repeat 0xFF.
        while (at < length && data[at] != kMarkerStart)
            ++at;
        while (at < length && data[at] == kMarkerStart)
            ++at;
        if (at >= length) return true;
        const uint8_t marker = data[at++];
        if (marker == kEndOfImage) return true;
        if (marker == 0x00 || marker == 0x01 || isRestart(marker)) continue;
        if (marker == kDefineHuffman && !huffmanSegmentFits(data, length, at)) return false;
        const int64_t segment = int64_t(byteAt(data, length, at)) << 8 | byteAt(data, length, at + 1);
        at += segment < 2 ? 2 : segment;
        if (marker == kStartOfScan) at = endOfEntropyData(data, length, at);
    }
    return true;
}

} // namespace qz
