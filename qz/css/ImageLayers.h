// Background image layers (size, position, repeat, tiling under a per-call budget) and border images
// (slices, widths, outsets, edge tiling under a per-edge budget). Application thread only.
#pragma once

#include "qz/css/BoxGeometry.h"

#include <cstdint>
#include <functional>

namespace qz {
class DrawList;
}

namespace qz::css {

inline constexpr int32_t kMaxBackgroundTiles = 4096;
inline constexpr int32_t kMaxBorderImageEdgeTiles = 512;

struct SizeF {
    float w = 0, h = 0;
};

// The drawn size of one tile of an image of `natural` size in an area (the origin box).
SizeF backgroundImageSize(uint32_t sizeKeyword, float x, float y, bool xPercent, bool yPercent, SizeF natural,
                          float areaWidth, float areaHeight, float scale);

// One image rectangle limited to the clip box: whole when it is stretched and fits, else its visible part
// from the matching part of the source.
void drawImageClipped(DrawList& list, uint32_t image, float x, float y, float w, float h, float sourceWidth,
                      float sourceHeight, bool stretch, const BoxF& clip, uint32_t tint);

// Tiles an atlas image over the origin box (positions relative to its corner), limited to the clip box and
// to kMaxBackgroundTiles tiles; a cut writes a warning once per process.
void drawTiledImage(DrawList& list, uint32_t image, const BoxF& origin, const BoxF& clip, float tileWidth,
                    float tileHeight, float sourceWidth, float sourceHeight, float positionX, float positionY,
                    bool repeatX, bool repeatY, uint32_t tint);

// The border-image edge budget's warning, once per process.
void warnBorderImageTileBudget();

// Border-image repeat modes, as keyword ids.
using EdgeDrawer = std::function<void(float start, float length, float sourceStart, float sourceLength)>;
// Lays tiles along one edge (start, length) showing the source span (sourceStart, sourceLength) per the
// repeat mode (stretch 22, repeat 23, round 48, space 49); each tile goes to `draw`.
void tileBorderImageEdge(uint32_t repeat, float start, float length, float tileLength, float sourceStart,
                         float sourceLength, const EdgeDrawer& draw);

} // namespace qz::css
