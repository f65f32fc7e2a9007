// PNG encoding through stb_image_write, compiled here and nowhere else. stb keeps its level and filter
// in process-wide variables; ours are per thread and copied into stb's under one lock for each encode.
#include "qz/graphics/image/PngEncoder.h"

#include "qz/graphics/image/ImageMemory.h"
#include "qz/graphics/image/PngFile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STBIW_MALLOC(bytes) qz::imageReallocate(nullptr, bytes)
#define STBIW_REALLOC(block, bytes) qz::imageReallocate(block, bytes)
#define STBIW_FREE(block) qz::imageFree(block)
// stb's PNG writer filters and frames the rows; zlib's deflate compresses them at the same level, far
// faster than stb's own.
#define STBIW_ZLIB_COMPRESS qz::deflateRows
#include <zlib.h>

namespace qz {
namespace {

voidpf zlibAllocate(voidpf, uInt items, uInt size) {
    return imageReallocate(nullptr, size_t(items) * size);
}
void zlibFree(voidpf, voidpf block) {
    imageFree(block);
}

} // namespace

// A zlib stream of `length` bytes at `level` (clamped to 0..9), in memory from the image allocation pair
// as stb expects; null when memory runs out.
unsigned char* deflateRows(unsigned char* data, int length, int* outLength, int level) {
    z_stream stream{};
    stream.zalloc = zlibAllocate;
    stream.zfree = zlibFree;
    if (deflateInit(&stream, level < 0 ? 0 : (level > 9 ? 9 : level)) != Z_OK) return nullptr;
    const uLong bound = deflateBound(&stream, uLong(length));
    auto* out = static_cast<unsigned char*>(imageReallocate(nullptr, size_t(bound)));
    if (!out) {
        deflateEnd(&stream);
        return nullptr;
    }
    stream.next_in = data;
    stream.avail_in = uInt(length);
    stream.next_out = out;
    stream.avail_out = uInt(bound);
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        imageFree(out);
        return nullptr;
    }
    *outLength = int(stream.total_out);
    return out;
}

} // namespace qz

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace qz {

namespace {

thread_local PngWriterSettings tSettings;
std::mutex gEncoderLock; // guards stb's two process-wide settings for the length of an encode

constexpr int kFastLevel = 5;
constexpr int kFastFilter = 0;

// Restores the thread's settings on every exit.
class SettingsScope {
public:
    explicit SettingsScope(bool fast) : saved_(tSettings) {
        if (fast) tSettings = PngWriterSettings{kFastLevel, kFastFilter};
    }
    ~SettingsScope() { restorePngWriterSettings(saved_.level, saved_.filter); }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    PngWriterSettings saved_;
};

void putBigEndian(unsigned char* at, uint32_t v) {
    at[0] = static_cast<unsigned char>(v >> 24);
    at[1] = static_cast<unsigned char>(v >> 16);
    at[2] = static_cast<unsigned char>(v >> 8);
    at[3] = static_cast<unsigned char>(v);
}

// Closes a chunk whose data (`length` bytes) follows its 8-byte header at `chunk`: length and CRC.
void finishChunk(unsigned char* chunk, uint32_t length) {
    putBigEndian(chunk, length);
    putBigEndian(chunk + 8 + length, uint32_t(crc32(crc32(0, nullptr, 0), chunk + 4, length + 4)));
}

// Rows that take no filter need no filtered copy of the image: each row goes from the pixels into one
// deflate stream behind its filter byte 0. A buffer from the image allocation pair, or null.
unsigned char* encodeUnfiltered(const uint8_t* pixels, int width, int height, int level, int& length) {
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    static const unsigned char kNoFilter = 0;
    const uint64_t rowBytes = uint64_t(width) * 4;
    z_stream stream{};
    stream.zalloc = zlibAllocate;
    stream.zfree = zlibFree;
    if (deflateInit(&stream, level < 0 ? 0 : (level > 9 ? 9 : level)) != Z_OK) return nullptr;
    const uint64_t bound = deflateBound(&stream, uLong((rowBytes + 1) * uint64_t(height)));
    constexpr uint64_t kHeader = 8 + 12 + 13 + 8; // signature, IHDR, IDAT's length and type
    constexpr uint64_t kTrailer = 4 + 12;         // IDAT's CRC, IEND
    if (kHeader + bound + kTrailer > INT_MAX) {
        deflateEnd(&stream);
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(imageReallocate(nullptr, size_t(kHeader + bound + kTrailer)));
    if (!out) {
        deflateEnd(&stream);
        return nullptr;
    }
    std::memcpy(out, kSignature, 8);
    unsigned char* header = out + 8;
    std::memcpy(header + 4, "IHDR", 4);
    putBigEndian(header + 8, uint32_t(width));
    putBigEndian(header + 12, uint32_t(height));
    const unsigned char format[5] = {8, 6, 0, 0,
                                     0}; // 8 bits, RGBA, deflate, adaptive filtering, no interlace
    std::memcpy(header + 16, format, 5);
    finishChunk(header, 13);
    unsigned char* data = out + 8 + 25;
    std::memcpy(data + 4, "IDAT", 4);
    stream.next_out = data + 8;
    stream.avail_out = uInt(bound);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        stream.next_in = const_cast<unsigned char*>(&kNoFilter);
        stream.avail_in = 1;
        ok = deflate(&stream, Z_NO_FLUSH) == Z_OK;
        stream.next_in = const_cast<unsigned char*>(pixels + uint64_t(y) * rowBytes);
        stream.avail_in = uInt(rowBytes);
        ok = ok && deflate(&stream, y + 1 == height ? Z_FINISH : Z_NO_FLUSH) ==
                       (y + 1 == height ? Z_STREAM_END : Z_OK);
    }
    const uint32_t compressed = uint32_t(stream.total_out);
    deflateEnd(&stream);
    if (!ok) {
        imageFree(out);
        return nullptr;
    }
    finishChunk(data, compressed);
    unsigned char* end = data + 12 + compressed;
    std::memcpy(end + 4, "IEND", 4);
    finishChunk(end, 0);
    length = int(end + 12 - out);
    return out;
}

// The encoder of the thread's settings: a buffer from the image allocation pair, or null.
unsigned char* encodeWithStb(const uint8_t* pixels, int width, int height, int& length) {
    // stb sizes its row buffers in int; refuse what would overflow them.
    if (int64_t(width) * 4 + 1 > INT_MAX || (int64_t(width) * 4 + 1) * height > INT_MAX) return nullptr;
    if (tSettings.filter == 0) return encodeUnfiltered(pixels, width, height, tSettings.level, length);
    std::lock_guard<std::mutex> lock(gEncoderLock);
    stbi_write_png_compression_level = tSettings.level;
    stbi_write_force_png_filter = tSettings.filter;
    return stbi_write_png_to_mem(pixels, width * 4, width, height, 4, &length);
}

} // namespace

PngWriterSettings currentPngWriterSettings() {
    return tSettings;
}

void restorePngWriterSettings(int level, int filter) {
    tSettings = PngWriterSettings{level, filter};
}

bool encodePng(const uint8_t* pixels, int width, int height, ByteBuffer& out, bool fast) {
    SettingsScope settings(fast);
    out.setSize(0);
    if (!pixels || width < 1 || height < 1) return false;
    out.reserve(int32_t(int64_t(width) * height / 2 > INT_MAX ? INT_MAX : int64_t(width) * height / 2));
    int length = 0;
    unsigned char* encoded = encodeWithStb(pixels, width, height, length);
    if (!encoded) return false;
    const bool appended = out.append(encoded, length);
    imageFree(encoded);
    return appended;
}

bool writePngFile(const char* path, const uint8_t* pixels, int width, int height, bool fast) {
    if (!path || !pixels || width < 1 || height < 1) return false;
    SettingsScope settings(fast);
    int length = 0;
    unsigned char* encoded = encodeWithStb(pixels, width, height, length);
    if (!encoded) return false;
    const bool written = writeWholeFile(path, encoded, size_t(length));
    imageFree(encoded);
    return written;
}

bool appendBase64(ByteBuffer& out, const uint8_t* bytes, int64_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (length < 0 || (length > 0 && !bytes)) return false;
    const int64_t textLength = (length + 2) / 3 * 4;
    if (textLength > INT_MAX - int64_t(out.size()) || !out.reserve(int32_t(out.size() + textLength)))
        return false;
    char quad[4];
    int64_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        quad[0] = kAlphabet[(v >> 18) & 63];
        quad[1] = kAlphabet[(v >> 12) & 63];
        quad[2] = kAlphabet[(v >> 6) & 63];
        quad[3] = kAlphabet[v & 63];
        out.append(quad, 4);
    }
    if (i < length) {
        const bool two = i + 1 < length;
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        quad[0] = kAlphabet[(v >> 18) & 63];
        quad[1] = kAlphabet[(v >> 12) & 63];
        quad[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
        quad[3] = '=';
        out.append(quad, 4);
    }
    return true;
}

} // namespace qz
