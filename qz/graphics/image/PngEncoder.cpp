// PNG encoding through stb_image_write, compiled here and nowhere else. stb keeps its level and filter
// in process-wide variables; ours are per thread and copied into stb's under one lock for each encode.
#include "qz/graphics/image/PngEncoder.h"

#include "qz/graphics/image/ImageMemory.h"
#include "qz/graphics/image/PngFile.h"

#include <climits>
#include <cstdio>
#include <mutex>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STBIW_MALLOC(bytes) qz::imageReallocate(nullptr, bytes)
#define STBIW_REALLOC(block, bytes) qz::imageReallocate(block, bytes)
#define STBIW_FREE(block) qz::imageFree(block)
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
        if (fast)
            tSettings = PngWriterSettings{kFastLevel, kFastFilter};
    }
    ~SettingsScope() { restorePngWriterSettings(saved_.level, saved_.filter); }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    PngWriterSettings saved_;
};

// stb's encoder: a buffer from the image allocation pair, or null.
unsigned char* encodeWithStb(const uint8_t* pixels, int width, int height, int& length) {
    // stb sizes its row buffers in int; refuse what would overflow them.
    if (int64_t(width) * 4 + 1 > INT_MAX || (int64_t(width) * 4 + 1) * height > INT_MAX)
        return nullptr;
    std::lock_guard<std::mutex> lock(gEncoderLock);
    stbi_write_png_compression_level = tSettings.level;
    stbi_write_force_png_filter = tSettings.filter;
    return stbi_write_png_to_mem(pixels, width * 4, width, height, 4, &length);
}

} // namespace

PngWriterSettings currentPngWriterSettings() { return tSettings; }

void restorePngWriterSettings(int level, int filter) { tSettings = PngWriterSettings{level, filter}; }

bool encodePng(const uint8_t* pixels, int width, int height, ByteBuffer& out, bool fast) {
    SettingsScope settings(fast);
    out.setSize(0);
    if (!pixels || width < 1 || height < 1)
        return false;
    out.reserve(int32_t(int64_t(width) * height / 2 > INT_MAX ? INT_MAX : int64_t(width) * height / 2));
    int length = 0;
    unsigned char* encoded = encodeWithStb(pixels, width, height, length);
    if (!encoded)
        return false;
    const bool appended = out.append(encoded, length);
    imageFree(encoded);
    return appended;
}

bool writePngFile(const char* path, const uint8_t* pixels, int width, int height, bool fast) {
    if (!path || !pixels || width < 1 || height < 1)
        return false;
    SettingsScope settings(fast);
    int length = 0;
    unsigned char* encoded = encodeWithStb(pixels, width, height, length);
    if (!encoded)
        return false;
    const bool written = writeWholeFile(path, encoded, size_t(length));
    imageFree(encoded);
    return written;
}

bool appendBase64(ByteBuffer& out, const uint8_t* bytes, int64_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (length < 0 || (length > 0 && !bytes))
        return false;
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
