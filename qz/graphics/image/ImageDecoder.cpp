// Raster decoding through stb_image, compiled here and nowhere else: PNG, BMP, GIF and JPEG only, no
// stdio, every allocation through the image allocation pair. Also the file loader and the SVG test.
#include "qz/graphics/image/ImageDecoder.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/GifScan.h"
#include "qz/graphics/image/ImageMemory.h"
#include "qz/graphics/image/JpegScan.h"
#include "qz/graphics/image/SvgBitmap.h"

#include <climits>
#include <cstring>

#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(bytes) qz::imageReallocate(nullptr, bytes)
#define STBI_REALLOC(block, bytes) qz::imageReallocate(block, bytes)
#define STBI_FREE(block) qz::imageFree(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

// The preprocessor needs the limit as a literal, so this ties that literal to kMaxImageSide and
// stops the build when only one of the two is changed.
static_assert(STBI_MAX_DIMENSIONS == qz::kMaxImageSide,
              "the decoder's limit is the renderer's largest texture");

namespace qz {

// Takes the last dot of the whole path, so "icon.svg.png" is raster, and so is "a.svg/icon", whose
// tail is ".svg/icon".
bool isSvgPath(std::string_view path) {
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && path.substr(dot) == ".svg";
}

int loadImageFile(std::string_view path, uint32_t dpi, BitmapData& out, uint64_t requestedSize) {
    ByteBuffer file;
    if (!file.appendFile(path)) return kImageUnreadable;
    // The path alone decides and the contents are not looked at: PNG data named "x.svg" goes to
    // the SVG rasterizer, and "x.SVG" goes to decodeImage.
    if (isSvgPath(path)) return loadSvgBitmap(file.data(), file.size(), dpi, out, requestedSize);
    return decodeImage(file.data(), file.size(), out);
}

int decodeImage(const uint8_t* data, int64_t length, BitmapData& out) {
    // stb_image takes the length as int; the upper bound keeps the int(length) casts below exact.
    if (!data || length < 1 || length > INT_MAX) return kImageUndecodable;
    // The header read below already builds a JPEG's Huffman tables.
    if (!jpegHuffmanTablesFit(data, length)) return kImageUndecodable;
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header alone decides whether the pixels may be allocated at all.
    if (!stbi_info_from_memory(data, int(length), &width, &height, &channels)) return kImageUndecodable;
    // Both limits are inclusive and work separately: 16384 x 4096 is exactly kMaxImagePixels and
    // passes, while 16384 x 4097 has legal sides but too many pixels.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * height > kMaxImagePixels)
        return kImageUndecodable;
    // The final 4 asks for RGBA whatever the file stores; channels only receives the file's own
    // count.
    stbi_uc* pixels = stbi_load_from_memory(data, int(length), &width, &height, &channels, 4);
    if (!pixels) return kImageUndecodable;
    if (width < 1 || height < 1) {
        stbi_image_free(pixels);
        return kImageUndecodable;
    }
    // The bitmap takes over the block itself, so pixels must not be freed here afterwards.
    out.adopt(width, height, pixels, 0);
    return kImageDecoded;
}

int decodeAnimatedImage(const uint8_t* data, int64_t length, AnimatedFrames& out, int64_t maxPixels) {
    if (!data || length < 1 || length > INT_MAX) return kImageUndecodable;
    GifLayout layout;
    if (!scanGifLayout(data, length, layout) || layout.width < 1 || layout.height < 1 ||
        layout.frameCount < 1)
        return kImageUndecodable;
    const int64_t declared = int64_t(layout.width) * layout.height * layout.frameCount;
    // kMaxAnimationPixels is 536870911, which at 4 bytes a pixel gives 2147483644, just within
    // int32_t; the casts of the byte count below rely on that. A 1000 x 1000 canvas passes with
    // 500 frames and is refused with 600.
    if (declared > kMaxAnimationPixels || (maxPixels >= 1 && declared > maxPixels)) return kImageUndecodable;

    int* delays = nullptr;
    int width = 0;
    int height = 0;
    int frames = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_gif_from_memory(data, int(length), &delays, &width, &height, &frames, &channels, 4);
    int result = kImageUndecodable;
    const int64_t total = int64_t(width) * height * frames;
    // The limits are applied again to the size and frame count the decoder reports, because the
    // copy below is sized from those and not from the scan.
    const bool accepted = pixels && width > 0 && height > 0 && frames > 0 && total <= kMaxAnimationPixels &&
                          (maxPixels < 1 || total <= maxPixels);
    if (accepted) {
        // Pixels and delays are built in locals and moved into out only once the copy has
        // succeeded; if reserve or append fails, result stays kImageUndecodable.
        ByteBuffer copy;
        std::vector<int32_t> frameDelays;
        const int64_t bytes = total * 4;
        if (copy.reserve(int32_t(bytes)) && copy.append(pixels, int32_t(bytes))) {
            frameDelays.resize(size_t(frames));
            // The decoder carries a delay over to frames without a control extension of their own; the
            // block walk reads each frame's own delay.
            const bool ownDelays = layout.delays.size() == size_t(frames);
            for (int i = 0; i < frames; ++i) {
                // The scanned delays are indexed only when there is one per decoded frame.
                // Anything below 1 becomes 100, so delays of 0 and 40 come out as 100 and 40.
                const int32_t delay = ownDelays ? layout.delays[size_t(i)] : (delays ? delays[i] : 100);
                frameDelays[size_t(i)] = delay < 1 ? 100 : delay;
            }
            out.pixels = std::move(copy);
            out.delays = std::move(frameDelays);
            out.width = width;
            out.height = height;
            out.frameCount = frames;
            result = kImageDecoded;
        }
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return result;
}

} // namespace qz
