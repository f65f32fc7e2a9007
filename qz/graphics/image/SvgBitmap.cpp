// qz::loadSvgBitmap: parse a private copy, choose the raster size, rasterise.
#include "qz/graphics/image/SvgBitmap.h"

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/SvgImage.h"
#include "qz/graphics/image/SvgRasterizer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qz {

namespace {

// Turns SVG bytes into pixels in four steps: copy, parse, pick a scale and side lengths,
// rasterise. The copy, the document and the rasterizer sit in owning pointers, so an early return
// frees what exists by then. Resizing the output is the last step whose failure is checked.
constexpr int kFailed = 2;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
struct ImageDeleter {
    void operator()(SvgImage* image) const { svgDelete(image); }
};
struct RasterizerDeleter {
    void operator()(SvgRasterizer* r) const { svgDeleteRasterizer(r); }
};

// Rounds half away from zero; false unless the result lies in 1..kMaxSvgBitmapSide (NaN never does).
bool rasterSide(double value, int32_t& side) {
    const double rounded = std::round(value);
    // Tested before the cast, which is undefined for values outside int32_t.
    if (!(rounded >= 1.0 && rounded <= double(kMaxSvgBitmapSide))) return false;
    side = int32_t(rounded);
    return true;
}

} // namespace

int loadSvgBitmap(const uint8_t* data, int64_t length, uint32_t dpi, BitmapData& out,
                  uint64_t requestedSize) {
    // The upper limit leaves room for the terminator and rejects sizes that a 32-bit size_t cannot
    // hold.
    if (!data || length < 1 || uint64_t(length) >= SIZE_MAX) return kFailed;
    // The parser writes NULs into its text, so it gets a terminated private copy.
    std::unique_ptr<char, FreeDeleter> text(static_cast<char*>(std::calloc(size_t(length) + 1, 1)));
    if (!text) return kFailed;
    std::memcpy(text.get(), data, size_t(length));
    std::unique_ptr<SvgImage, ImageDeleter> image(svgParse(text.get(), "px", 96.0f));
    if (!image) return kFailed;

    // Divides by 96, so a dpi of 144 gives 1.5; the low 16 bits alone count.
    float scale = float(dpi & 0xFFFF) * 0.010416667f;
    const int32_t requestedWidth = packedWidth(requestedSize);
    const int32_t requestedHeight = packedHeight(requestedSize);
    // The smaller ratio keeps the whole picture inside: 100 x 50 into 200 x 200 gives min(4, 2) =
    // 2, so 200 x 100.
    if (requestedWidth > 0 && requestedHeight > 0 && image->width > 0.0f && image->height > 0.0f)
        scale = std::fmin(float(requestedHeight) / image->height, float(requestedWidth) / image->width);
    int32_t width = 0;
    int32_t height = 0;
    if (!rasterSide(double(scale) * image->width, width) ||
        !rasterSide(double(scale) * image->height, height))
        return kFailed;

    std::unique_ptr<SvgRasterizer, RasterizerDeleter> rasterizer(svgCreateRasterizer());
    if (!rasterizer || !out.resize(width, height, 0)) return kFailed;
    svgRasterize(rasterizer.get(), image.get(), 0.0f, 0.0f, scale, out.pixels, width, height, width * 4);
    return 0;
}

} // namespace qz
