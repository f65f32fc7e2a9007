// qz::loadSvgBitmap: SVG file data rasterised into a qz::BitmapData at a DPI or fitted into a requested
// size. It is the SVG branch of qz::loadImageFile and runs on whichever thread loads the image.
#pragma once

#include <cstdint>

namespace qz {

struct BitmapData;

// The largest raster side an SVG document is rendered at.
inline constexpr int32_t kMaxSvgBitmapSide = 8192;

// requestedSize is packImageSize(width, height): both positive fits the document uniformly into that
// size (the dpi is then ignored); anything else renders the natural size at dpi (96 = 1:1). Answers 0,
// or 2 when the data is missing, does not parse, memory runs out or a side falls outside 1..8192.
int loadSvgBitmap(const uint8_t* data, int64_t length, uint32_t dpi, BitmapData& out, uint64_t requestedSize);

} // namespace qz
