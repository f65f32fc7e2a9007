// The work one fuzzing input drives through the SVG code: parsing, rasterising the result at a size that
// fits it and at scale 1 partly off the canvas, the gradient and text pre-scans, and the bitmap loader.
// Shared by the libFuzzer target and the tests that replay its seeds and every prefix of the SVG test
// files, so all of them run the same code.
#pragma once

#include "qz/graphics/image/BitmapData.h"
#include "qz/graphics/image/SvgBitmap.h"
#include "qz/graphics/image/SvgImage.h"
#include "qz/graphics/image/SvgRasterizer.h"
#include "qz/graphics/image/SvgScan.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qz::fuzzing {

// Small canvases keep every input fast; the rasterizer clips whatever lies outside.
inline constexpr int kSvgCanvasSide = 40;

inline void rasterizeSvg(const SvgImage& image) {
    struct RasterizerDeleter {
        void operator()(SvgRasterizer* r) const { svgDeleteRasterizer(r); }
    };
    std::unique_ptr<SvgRasterizer, RasterizerDeleter> rasterizer(svgCreateRasterizer());
    if (!rasterizer) return;
    std::vector<uint8_t> pixels(size_t(kSvgCanvasSide) * kSvgCanvasSide * 4);
    float fit = 1.0f;
    if (image.width > 0.0f && image.height > 0.0f)
        fit = std::fmin(float(kSvgCanvasSide) / image.width, float(kSvgCanvasSide) / image.height);
    if (!std::isfinite(fit)) fit = 1.0f;
    svgRasterize(rasterizer.get(), &image, 0.0f, 0.0f, fit, pixels.data(), kSvgCanvasSide, kSvgCanvasSide,
                 kSvgCanvasSide * 4);
    svgRasterize(rasterizer.get(), &image, -7.5f, 3.25f, 1.0f, pixels.data(), kSvgCanvasSide, kSvgCanvasSide,
                 kSvgCanvasSide * 4);
}

// `data` may be any bytes; it is never written.
inline void runSvgText(const uint8_t* data, size_t size) {
    // The parser writes NULs into its text, so it gets a private, terminated copy.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size) std::memcpy(text.get(), data, size);
    text[size] = '\0';
    if (SvgImage* image = svgParse(text.get(), "px", 96.0f)) {
        rasterizeSvg(*image);
        svgDelete(image);
    }

    const char* raw = reinterpret_cast<const char*>(data);
    std::vector<SvgGradientInfo> gradients;
    svgScanGradients(raw, int64_t(size), gradients);
    std::vector<SvgTextRun> runs;
    SvgStringPool pool;
    svgScanClasses(raw, int64_t(size), runs, pool, gradients);

    BitmapData bitmap;
    loadSvgBitmap(data, int64_t(size), 96, bitmap, packImageSize(kSvgCanvasSide, kSvgCanvasSide / 2));
}

} // namespace qz::fuzzing
