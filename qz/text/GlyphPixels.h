// Pixel steps of the platform glyph rasterisers: the bitmap box grown around a glyph's alpha-texture
// bounds, and premultiplied BGRA canvases turned into the straight-alpha RGBA the atlas takes.
#pragma once

#include <cstdint>

namespace qz {

// A glyph bitmap's top-left pixel relative to the glyph origin (y down) and its size.
struct GlyphBitmapBox {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Bounds {left, top, right, bottom} in pixels. False for an empty glyph (right <= left or bottom <= top);
// otherwise the box grown by one pixel on every side, so filtering never clips an edge.
bool growGlyphBounds(int32_t left, int32_t top, int32_t right, int32_t bottom, GlyphBitmapBox& box);

// Converts width x height premultiplied B, G, R, A pixels (source rows srcStride bytes apart) into
// straight R, G, B, A at dst (rows width * 4 bytes apart). src and dst may be the same memory when the
// strides are equal. Thread-safe.
void unpremultiplyBGRAToRGBA(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t width,
                             int32_t height);

} // namespace qz
