// qz::svgRasterize renders a parsed qz::SvgImage into 8-bit RGBA on the CPU: paths flatten into edges,
// edges scan-convert with 5 sub-samples a row and exact horizontal coverage, shapes composite in
// premultiplied alpha, and the result is straight alpha with colour bled into transparent pixels.
// A rasterizer belongs to one thread at a time; its memory is reused across shapes and calls.
#pragma once

#include <cstdint>

namespace qz {

struct SvgImage;
struct SvgRasterizer;

// Null when memory runs out.
SvgRasterizer* svgCreateRasterizer();
// Draws the image scaled by `scale` and then shifted by (offsetX, offsetY) into width x height pixels of
// four bytes, rows `stride` bytes apart; the area is cleared first. Fill is drawn before stroke.
void svgRasterize(SvgRasterizer* rasterizer, const SvgImage* image, float offsetX, float offsetY, float scale,
                  uint8_t* pixels, int width, int height, int stride);
// Null is accepted.
void svgDeleteRasterizer(SvgRasterizer* rasterizer);

} // namespace qz
