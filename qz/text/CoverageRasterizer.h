// qz::CoverageRasterizer: turns a glyph outline into an 8-bit coverage bitmap by exact area. Every line
// adds, per scanline, the signed area it cuts off to the right into a row of accumulators; a running sum
// along each row then gives the winding-weighted coverage of every pixel, clamped to one, so overlapping
// contours of one direction stay opaque. Curves are flattened into lines within a tenth of a pixel.
// It receives the outline as a GlyphOutlineSink (pixels, y up from the baseline). One instance per thread.
#pragma once

#include "qz/text/FontRendererI.h"

#include <cstdint>
#include <vector>

namespace qz {

class CoverageRasterizer final : public GlyphOutlineSink {
public:
    // Starts a width x height bitmap whose top-left corner lies at (left, top) in pixels with y pointing
    // down, that is at outline point (left, -top). False when the size is not positive or too large.
    bool begin(int32_t width, int32_t height, float left, float top);
    // Writes the coverage (0-255) into `out`, rows `stride` bytes apart.
    void finish(uint8_t* out, int32_t stride);

    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void quadTo(float cx, float cy, float x, float y) override;
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void close() override;

private:
    // Bitmap coordinates, y down.
    void line(float x0, float y0, float x1, float y1);
    float bx(float x) const { return x - left_; }
    float by(float y) const { return -y - top_; }

    std::vector<float> cells_; // rowStride_ per row: the bitmap's columns plus two for edges at its right
    int32_t width_ = 0, height_ = 0, rowStride_ = 0;
    float left_ = 0.0f, top_ = 0.0f;
    float startX_ = 0.0f, startY_ = 0.0f, penX_ = 0.0f, penY_ = 0.0f; // bitmap coordinates
    bool open_ = false;
};

} // namespace qz
