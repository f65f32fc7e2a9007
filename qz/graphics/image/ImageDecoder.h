// Image files to bitmaps: qz::loadImageFile picks the SVG rasterizer or the raster decoder by the file's
// extension, qz::decodeImage decodes PNG, BMP, GIF (first frame) and JPEG to RGBA, and
// qz::decodeAnimatedImage decodes every frame of a GIF with its delays. Any thread; nothing is logged.
#pragma once

#include "qz/base/ByteBuffer.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

struct BitmapData;

// The largest side the renderer's textures take, and the most pixels one decoded image may have.
inline constexpr int32_t kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t(8192) * 8192;
// The most pixels all frames of an animated image may have together.
inline constexpr int64_t kMaxAnimationPixels = 0x1FFFFFFF;

// Result codes of the loaders.
enum ImageLoadResult : int {
    kImageDecoded = 0,
    kImageUnreadable = 1, // missing or empty file
    kImageUndecodable = 2,
};

// Every frame of an animated image.
struct AnimatedFrames {
    ByteBuffer pixels; // all frames one after the other, each width x height x 4 bytes RGBA
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    std::vector<int32_t> delays; // milliseconds, one per frame, each at least 1
};

// True when the text from the path's last '.' is exactly ".svg" (case matters).
bool isSvgPath(std::string_view path);

// Reads the file through the virtual file system and decodes it. dpi and requestedSize (packImageSize;
// 0 = natural size) count only for SVG files.
int loadImageFile(std::string_view path, uint32_t dpi, BitmapData& out, uint64_t requestedSize);

// PNG, BMP, GIF or JPEG data to RGBA: kImageDecoded or kImageUndecodable. Images with a side above
// kMaxImageSide or more than kMaxImagePixels pixels are refused from their header, before decoding.
int decodeImage(const uint8_t* data, int64_t length, BitmapData& out);

// Every frame of a GIF: kImageDecoded or kImageUndecodable. maxPixels below 1 means no limit beyond
// kMaxAnimationPixels; both limits are checked against the frame count and canvas read from the data
// before anything is decoded. A refusal leaves `out` untouched.
int decodeAnimatedImage(const uint8_t* data, int64_t length, AnimatedFrames& out, int64_t maxPixels);

} // namespace qz
