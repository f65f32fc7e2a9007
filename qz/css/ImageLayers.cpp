// Background image layers, the blended composite's placement, and border images.
#include "qz/css/ImageLayers.h"

#include "qz/base/Logger.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/BlendedBackground.h"
#include "qz/css/BoxLayers.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace qz::css {

namespace {

// Each flag belongs to one message and is never reset, so each warning is logged at most once per
// process.
std::atomic<bool> tiledBackgroundWarned{false};
std::atomic<bool> borderImageWarned{false};

// Boxes that do not meet give a zero or negative size: spans 0 to 10 and 20 to 30 give x 20 and
// width -10. Callers that draw test hasArea() on the result.
BoxF intersect(const BoxF& a, const BoxF& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Shared edges count as inside, so a box contains itself.
bool contains(const BoxF& outer, const BoxF& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool sameBox(const BoxF& a, const BoxF& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// An icon colour that is set and not transparent tints the image, otherwise opaque white does. The
// filter functions are applied to this tint, not to the image's pixels.
uint32_t layerTint(const ComputedStyle& s) {
    const uint32_t tint = s.iconColorSet && !isTransparent(s.iconColor) ? s.iconColor : 0xFFFFFFFFu;
    return applyFilterFunctions(tint, s.filterList, s.filterCount);
}

// A repeat word of 0 is treated like the stretch keyword.
bool stretched(uint32_t repeat) {
    return repeat == 0 || repeat == KwStretch;
}

// The tile size and its top-left corner for one image of the given natural size.
struct Placement {
    SizeF tile;
    float x = 0, y = 0; // absolute
};

Placement placeLayer(const ComputedStyle& s, const BoxGeometry& g, SizeF natural, float scale) {
    const BoxF& o = g.origin;
    Placement p;
    p.tile =
        backgroundImageSize(s.backgroundSizeMode, s.backgroundSize[0], s.backgroundSize[1],
                            s.backgroundSizePercent[0], s.backgroundSizePercent[1], natural, o.w, o.h, scale);
    p.x = o.x;
    p.y = o.y;
    // A stretched image fills the origin box, so its position is not applied.
    if (stretched(s.backgroundRepeat)) return p;
    // A percentage shares out the free space: in a 200 wide origin a 50 wide tile at 50% is
    // shifted by (200 - 50) * 50 / 100 = 75 and sits centred. A tile larger than the box gets a
    // negative shift. Only plain lengths are multiplied by scale.
    p.x += s.backgroundPositionPercent[0] ? (o.w - p.tile.w) * s.backgroundPosition[0] / 100
                                          : s.backgroundPosition[0] * scale;
    p.y += s.backgroundPositionPercent[1] ? (o.h - p.tile.h) * s.backgroundPosition[1] / 100
                                          : s.backgroundPosition[1] * scale;
    return p;
}

// The rectangle an image pattern covers: the origin box's span along a repeating axis, one tile otherwise.
BoxF coveredRect(const BoxF& o, const Placement& p, bool repeatX, bool repeatY) {
    BoxF r;
    r.x = repeatX ? o.x : p.x;
    r.w = repeatX ? o.w : p.tile.w;
    r.y = repeatY ? o.y : p.y;
    r.h = repeatY ? o.h : p.tile.h;
    return r;
}

// An image handle carries its texture in the upper 16 bits; a lower half of all ones marks a
// texture that holds just this image.
uint16_t textureOf(uint32_t image) {
    return uint16_t(image >> 16);
}
bool isStandalone(uint32_t image) {
    return (image & 0xFFFF) == 0xFFFF;
}

// A standalone texture in a rounded box: one pattern fill of the covered part, rounded where it meets a
// rounded corner of the clip or origin box.
void drawRoundedPattern(DrawList& list, const BoxGeometry& g, uint32_t image, const BoxF& covered, float px,
                        float py, SizeF tile, uint32_t tint) {
    const BoxF part = intersect(covered, g.clip);
    if (!part.hasArea()) return;
    // Half a pixel of tolerance keeps a corner rounded when the edges differ slightly through
    // computation.
    auto near = [](float a, float b) { return std::fabs(a - b) <= 0.5f; };
    // Corners are numbered top-left, top-right, bottom-right, bottom-left, like the radii arrays.
    // A corner of the painted part takes a radius only where it coincides with the same corner of
    // a box; one that ends in the middle, such as that of a single small tile, stays square.
    auto cornerRadius = [&](int corner) {
        const bool right = corner == 1 || corner == 2, bottom = corner == 2 || corner == 3;
        const float cx = right ? part.x + part.w : part.x, cy = bottom ? part.y + part.h : part.y;
        auto at = [&](const BoxF& b) {
            return near(cx, right ? b.x + b.w : b.x) && near(cy, bottom ? b.y + b.h : b.y);
        };
        // The clip box is asked before the origin box, so its radius wins where both corners
        // coincide.
        if (at(g.clip)) return g.clipRadii[corner];
        if (at(g.origin)) return g.originRadii[corner];
        return 0.0f;
    };
    // The pattern is anchored at the tile position, not at the clipped part, so clipping does not
    // shift the image.
    const uint32_t paint = list.imagePattern(px, py, tile.w, tile.h, 0, textureOf(image));
    list.beginPath();
    list.roundedRectVarying(part.x, part.y, part.w, part.h, cornerRadius(0), cornerRadius(1), cornerRadius(2),
                            cornerRadius(3));
    list.fillImagePaint(paint, tint, 4);
}

// Picks the cheapest way to paint one layer: a single pattern fill for a standalone texture that
// repeats or needs rounding, a single image for stretch and no-repeat, and one quad per tile for a
// repeating atlas image.
void drawLayer(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, uint32_t image, SizeF natural,
               bool backgroundImage, float scale) {
    const uint32_t repeat = s.backgroundRepeat;
    const uint32_t tint = layerTint(s);
    const BoxF& o = g.origin;
    const Placement p = placeLayer(s, g, natural, scale);
    const bool tiles = p.tile.w > 0 && p.tile.h > 0;
    // Only the main background image or the composite takes this path. Extra layers pass false
    // because paintImageLayers has already pushed a rounded clip around them.
    if (backgroundImage && isStandalone(image) && g.hasRadii && tiles) {
        if (stretched(repeat)) {
            // The tile is the origin box itself, so background-size has no effect on a stretched
            // image.
            drawRoundedPattern(list, g, image, o, o.x, o.y, {o.w, o.h}, tint);
            return;
        }
        // Phrased by exclusion, so a keyword other than no-repeat, repeat-x and repeat-y repeats
        // along both axes.
        const bool repeatX = repeat != KwNoRepeat && repeat != KwRepeatY;
        const bool repeatY = repeat != KwNoRepeat && repeat != KwRepeatX;
        drawRoundedPattern(list, g, image, coveredRect(o, p, repeatX, repeatY), p.x, p.y, p.tile, tint);
        return;
    }
    if (stretched(repeat)) {
        drawImageClipped(list, image, o.x, o.y, o.w, o.h, natural.w, natural.h, true, g.clip, tint);
        return;
    }
    if (repeat == KwNoRepeat) {
        drawImageClipped(list, image, p.x, p.y, p.tile.w, p.tile.h, natural.w, natural.h, false, g.clip,
                         tint);
        return;
    }
    // The repeating paths below divide by the tile size or build a pattern from it, so an empty
    // tile ends here.
    if (!tiles) return;
    const bool repeatX = repeat != KwRepeatY;
    const bool repeatY = repeat != KwRepeatX;
    // An atlas image is only part of its texture, so a repeating pattern of that texture would
    // show its neighbours. It is drawn tile by tile, with the position made relative to the origin
    // box.
    if (!isStandalone(image)) {
        drawTiledImage(list, image, o, g.clip, p.tile.w, p.tile.h, natural.w, natural.h, p.x - o.x, p.y - o.y,
                       repeatX, repeatY, tint);
        return;
    }
    // The whole repeated area is one rectangle filled with a pattern, so its cost does not grow
    // with the number of tiles.
    const BoxF part = intersect(coveredRect(o, p, repeatX, repeatY), g.clip);
    if (!part.hasArea()) return;
    const uint32_t paint = list.imagePattern(p.x, p.y, p.tile.w, p.tile.h, 0, textureOf(image));
    list.beginPath();
    list.rect(part.x, part.y, part.w, part.h);
    list.fillImagePaint(paint, tint, 4);
}

// Tile start, first visible tile and count along one axis, all relative to the origin box.
struct AxisTiles {
    double first = 0; // start of the first tile drawn
    double end = 0;   // end of the visible range
    double visibleStart = 0;
    double count = 0; // tiles from `first` to `end`, clamped in floating point
};

// Works out which tiles of one axis are visible, without stepping through hidden ones. The tile
// must be greater than 0; false means that nothing is visible and leaves the output untouched.
bool axisTiles(double position, double tile, double originLength, double clipStart, double clipLength,
               bool repeat, AxisTiles& out) {
    double start = position, stop = position + tile;
    if (repeat) {
        // Moves the start into the range above -tile up to 0, so that the first tile reaches the
        // origin's edge: position 30 with tile 20 leaves 10, which becomes -10.
        start = std::fmod(position, tile);
        if (start > 0) start -= tile;
        stop = originLength;
    }
    const double visibleStart = std::max(start, clipStart);
    const double visibleEnd = std::min(stop, clipStart + clipLength);
    // Written as a negation so that NaN also counts as nothing visible.
    if (!(visibleEnd > visibleStart)) return false;
    // Skip whole tiles before the visible range; the quotient is clamped before it becomes an integer.
    const double skipped = std::floor(std::min((visibleStart - start) / tile, 1e15));
    // With start -10, tile 20 and the visible range from 35, the quotient 2.25 skips two tiles and
    // the first one drawn starts at 30.
    out.first = start + skipped * tile;
    out.visibleStart = visibleStart;
    out.end = visibleEnd;
    // If the range ends at 95, (95 - 30) / 20 = 3.25 gives four tiles. The cap of one above the
    // budget keeps the later integer conversion in range and still lets the caller notice that the
    // budget is exceeded.
    out.count =
        std::max(std::ceil(std::min((visibleEnd - out.first) / tile, double(kMaxBackgroundTiles) + 1)), 1.0);
    return true;
}

void warnOnce(std::atomic<bool>& flag, const char* message) {
    // exchange() returns the previous value, so exactly one caller logs even when several threads
    // arrive together.
    if (flag.exchange(true)) return;
    currentLogger()->logAt(LogLevel::Warning, LogPosition{}, jx::ImmutableString(message));
}

} // namespace

SizeF backgroundImageSize(uint32_t keyword, float x, float y, bool xPercent, bool yPercent, SizeF natural,
                          float areaWidth, float areaHeight, float scale) {
    // An image without a positive size is returned as it is, which keeps the divisions below away
    // from zero.
    if (!(natural.w > 0) || !(natural.h > 0)) return natural;
    if (keyword == KwCover || keyword == KwContain) {
        const float kx = areaWidth / natural.w, ky = areaHeight / natural.h;
        // Cover takes the larger factor and contain the smaller. A 100 by 50 image in a 200 by 200
        // area has factors 2 and 4: cover gives 400 by 200, contain 200 by 100.
        const float k = keyword == KwCover ? std::max(kx, ky) : std::min(kx, ky);
        return {natural.w * k, natural.h * k};
    }
    // A negative length stands for auto. With both auto the natural size is used, without scale.
    const bool hasX = x >= 0, hasY = y >= 0;
    if (!hasX && !hasY) return natural;
    const float ratio = natural.w / natural.h;
    const float w = hasX ? resolveLength(x, xPercent, areaWidth, scale) : 0;
    const float h = hasY ? resolveLength(y, yPercent, areaHeight, scale) : 0;
    if (hasX && hasY) return {w, h};
    // The auto side follows the image's proportions: a 100 by 50 image given a width of 60 becomes
    // 30 high.
    if (hasX) return {w, w / ratio};
    return {h * ratio, h};
}

void drawImageClipped(DrawList& list, uint32_t image, float x, float y, float w, float h, float sourceWidth,
                      float sourceHeight, bool stretch, const BoxF& clip, uint32_t tint) {
    if (!(w > 0) || !(h > 0)) return;
    const BoxF rect{x, y, w, h};
    const BoxF visible = intersect(rect, clip);
    if (!visible.hasArea()) return;
    // A stretched image that lies wholly inside the clip needs no source rectangle, so the plain
    // call is enough.
    if (stretch && contains(clip, rect)) {
        list.drawImage(image, x, y, w, h, tint, 0);
        return;
    }
    // Source pixels per drawn unit. A 100 wide source drawn 200 wide has 0.5; if the clip hides
    // the first 50 units, sampling starts at 25 and takes the remaining 75.
    const float kx = sourceWidth / w, ky = sourceHeight / h;
    list.drawImageRegion(image, visible.x, visible.y, visible.w, visible.h, (visible.x - x) * kx,
                         (visible.y - y) * ky, visible.w * kx, visible.h * ky, tint, 0);
}

// Draws one clipped quad per visible tile. Positions are relative to the origin box until the
// final call adds it back, and they stay in double so that large offsets keep their precision.
void drawTiledImage(DrawList& list, uint32_t image, const BoxF& origin, const BoxF& clip, float tileWidth,
                    float tileHeight, float sourceWidth, float sourceHeight, float positionX, float positionY,
                    bool repeatX, bool repeatY, uint32_t tint) {
    if (!(tileWidth > 0) || !(tileHeight > 0) || !origin.hasArea()) return;
    AxisTiles ax, ay;
    if (!axisTiles(positionX, tileWidth, origin.w, clip.x - origin.x, clip.w, repeatX, ax)) return;
    if (!axisTiles(positionY, tileHeight, origin.h, clip.y - origin.y, clip.h, repeatY, ay)) return;
    int32_t columns = int32_t(ax.count), rows = int32_t(ay.count);
    // Multiplied as double because two large counts could overflow a 32-bit product.
    if (double(columns) * rows > kMaxBackgroundTiles) {
        // Columns are kept first and the rows share what remains of the budget, with at least one
        // row. The tiles left out are therefore the last ones.
        columns = std::min(columns, kMaxBackgroundTiles);
        rows = std::min(rows, std::max(kMaxBackgroundTiles / columns, 1));
        warnOnce(tiledBackgroundWarned, "CSS: a repeating background-image is atlas-packed and needs more "
                                        "tiles than the per-frame budget, "
                                        "so it is painted only in part. It could not be promoted to a "
                                        "standalone texture - check that its "
                                        "url() resolves.");
    }
    const double kx = sourceWidth / tileWidth, ky = sourceHeight / tileHeight;
    for (int32_t row = 0; row < rows; ++row) {
        // Computed from the index rather than by repeated addition, so rounding errors do not
        // build up across rows.
        const double ty = ay.first + double(row) * tileHeight;
        const double y0 = std::max(ty, ay.visibleStart), y1 = std::min(ty + tileHeight, ay.end);
        // Rounding in the tile count can leave a last row with no height; it is skipped, as is
        // such a column below.
        if (!(y1 > y0)) continue;
        for (int32_t column = 0; column < columns; ++column) {
            const double tx = ax.first + double(column) * tileWidth;
            const double x0 = std::max(tx, ax.visibleStart), x1 = std::min(tx + tileWidth, ax.end);
            if (!(x1 > x0)) continue;
            // The source window is trimmed by the same share as the tile. For a tile at -10, 20
            // wide, with a 40 wide source and visible from 0, the factor is 2: sampling starts at
            // 20 and takes 20.
            list.drawImageRegion(image, float(origin.x + x0), float(origin.y + y0), float(x1 - x0),
                                 float(y1 - y0), float((x0 - tx) * kx), float((y0 - ty) * ky),
                                 float((x1 - x0) * kx), float((y1 - y0) * ky), tint, 0);
        }
    }
}

void warnBorderImageTileBudget() {
    warnOnce(borderImageWarned,
             "CSS: a tiled border-image needs more tiles per edge than the budget allows; the "
             "tile was grown to fit. Use a larger border-image-width or a larger slice.");
}

// Lays tiles along one edge and leaves the drawing to the callback, which receives a start and
// length on the edge and the matching source span. The same code thus serves horizontal and
// vertical edges. Tiles of half a pixel or less draw nothing.
void tileBorderImageEdge(uint32_t repeat, float start, float length, float tile, float sourceStart,
                         float sourceLength, const EdgeDrawer& draw) {
    if (!(length > 0) || !(sourceLength > 0) || !(tile > 0.5f)) return;
    if (length / tile > kMaxBorderImageEdgeTiles) {
        // Growing the tile instead of dropping some keeps the edge covered to its end while
        // bounding the number of calls.
        tile = length / kMaxBorderImageEdgeTiles;
        warnBorderImageTileBudget();
    }
    if (repeat == KwRound) {
        // Rounds the count to the nearest whole number, at least one, and resizes the tiles to
        // fit: length 100 with tile 30 gives three tiles of 33.3 each.
        const int32_t n = std::max(int32_t(length / tile + 0.5f), 1);
        const float each = length / float(n);
        for (int32_t i = 0; i < n; ++i)
            draw(start + float(i) * each, each, sourceStart, sourceLength);
        return;
    }
    if (repeat == KwSpace) {
        // Keeps the tile size and spreads the rest between whole tiles: length 100 with tile 30
        // gives three tiles and gaps of 5. A single tile stays at the start, and an edge shorter
        // than one tile gets none.
        const int32_t n = int32_t(std::floor(length / tile));
        const float gap = n >= 2 ? (length - float(n) * tile) / float(n - 1) : 0.0f;
        for (int32_t i = 0; i < n; ++i)
            draw(start + float(i) * (tile + gap), tile, sourceStart, sourceLength);
        return;
    }
    // Plain repetition centres the row and cuts both ends. Length 100 with tile 30 needs four
    // tiles, 120 in all, so the first starts 10 before the edge and shows only its last 20.
    const float count = std::ceil(length / tile);
    float at = start - (count * tile - length) / 2;
    for (int32_t i = 0; i < int32_t(count); ++i, at += tile) {
        const float from = std::max(at, start), to = std::min(at + tile, start + length);
        // Skips slivers that rounding can leave at either end.
        if (!(to - from > 0.01f)) continue;
        // The source is cut in proportion to the tile, so a clipped tile is not squeezed into its
        // visible part.
        const float k = sourceLength / tile;
        draw(from, to - from, sourceStart + (from - at) * k, (to - from) * k);
    }
}

void findComposite(DrawList& list, const ComputedStyle& s, const BoxGeometry& g, BitmapFragmentTable* images,
                   float scale, Composite& composite) {
    // Without blend modes or an image table the composite is left exactly as the caller passed it,
    // as it is when no blended image is available.
    if (s.blendModes == 0 || !images) return;
    BitmapFragment* fragment = getBlendedBackground(&s, images, &list);
    if (!fragment) return;
    composite.exists = true;
    composite.image = fragment->imageHandle();
    composite.width = fragment->width;
    composite.height = fragment->height;
    const uint32_t repeat = s.backgroundRepeat;
    const BoxF& o = g.origin;
    // Both stretch and repeat fill the whole origin box, so no tile needs to be placed.
    if (stretched(repeat) || repeat == KwRepeat) {
        composite.drawn = o;
        composite.visible = intersect(o, g.clip);
        // Ring applies when the clip box contains the origin box and is not equal to it: an origin
        // from 10 to 90 in a clip from 0 to 100 leaves a margin that the composite does not paint.
        composite.coverage = sameBox(o, g.clip) || !contains(g.clip, o) ? Coverage::Covering : Coverage::Ring;
        return;
    }
    const Placement p = placeLayer(s, g, {float(fragment->width), float(fragment->height)}, scale);
    // Repeats only along the axis that is named; other keywords cover a single tile.
    composite.drawn = coveredRect(o, p, repeat == KwRepeatX, repeat == KwRepeatY);
    composite.visible = intersect(composite.drawn, g.clip);
    // Tested first because an empty visible part could not be classed properly by the containment
    // test that follows.
    if (!composite.visible.hasArea())
        composite.coverage = Coverage::None;
    else if (contains(composite.drawn, g.clip))
        composite.coverage = Coverage::Covering;
    else
        composite.coverage = Coverage::Partial;
}

void paintImageLayers(DrawList& list, const ComputedStyle& s, const BoxGeometry& g,
                      BitmapFragmentTable* images, const Composite& composite, float scale) {
    if (!images) return;
    // The composite takes the place of the extra layers and the background image, so neither is
    // painted after it.
    if (composite.exists) {
        drawLayer(list, s, g, composite.image, {float(composite.width), float(composite.height)}, true,
                  scale);
        return;
    }
    if (s.extraLayerCount > 0 && s.extraLayers) {
        if (g.hasRadii)
            list.pushRoundedClip(g.clip.x, g.clip.y, g.clip.w, g.clip.h, g.clipRadii[0], g.clipRadii[1],
                                 g.clipRadii[2], g.clipRadii[3]);
        // Runs from the last layer to the first, so that earlier layers end up on top. The
        // decrement inside the condition lets the unsigned counter stop at 0 without wrapping.
        for (uint32_t k = s.extraLayerCount; k-- > 0;) {
            // The image id is the low 32 bits of the value word; bit_cast requires CSSValue to be
            // exactly 64 bits wide.
            const uint32_t id = uint32_t(std::bit_cast<uint64_t>(s.extraLayers[k]));
            if (BitmapFragment* fragment = images->find(id))
                drawLayer(list, s, g, fragment->imageHandle(),
                          {float(fragment->width), float(fragment->height)}, false, scale);
        }
        // Uses the same condition as the push, so that the clip stack stays balanced.
        if (g.hasRadii) list.popRoundedClip();
    }
    // Id 0 means no background image. A real one is painted last and so lies above the extra
    // layers.
    if (s.backgroundImage == 0) return;
    if (BitmapFragment* fragment = images->find(s.backgroundImage))
        drawLayer(list, s, g, fragment->imageHandle(), {float(fragment->width), float(fragment->height)},
                  true, scale);
}

// Cuts the image into nine parts by the slices and fits them to the border widths. The result is
// false if there is no border image or it is not in the table, and true once the drawing steps
// have run.
bool paintBorderImage(DrawList& list, const ComputedStyle& s, const BoxGeometry& g,
                      BitmapFragmentTable* images, float scale) {
    if (!images || !s.hasBorderImage()) return false;
    const BorderImage& b = *s.borderImage;
    BitmapFragment* fragment = images->find(b.image);
    if (!fragment) return false;
    const uint32_t image = fragment->imageHandle();
    const float iw = float(fragment->width), ih = float(fragment->height);
    // top, right, bottom, left
    float x = g.border.x, y = g.border.y, w = g.border.w, h = g.border.h;
    // The outset enlarges the box on each side. With 5 on each side and scale 2, x and y move by
    // -10 and the width and height grow by 20.
    if (b.outset[0] != 0 || b.outset[1] != 0 || b.outset[2] != 0 || b.outset[3] != 0) {
        x -= b.outset[3] * scale;
        y -= b.outset[0] * scale;
        w += (b.outset[1] + b.outset[3]) * scale;
        h += (b.outset[0] + b.outset[2]) * scale;
    }
    // Slices are in image pixels and are not scaled. One bit per side marks a percentage, taken of
    // the image height for top and bottom and of its width for left and right.
    auto slice = [&](int side) {
        const float reference = side == 0 || side == 2 ? ih : iw;
        return (b.slicePercentBits >> side) & 1 ? b.slice[side] * reference / 100 : b.slice[side];
    };
    // Top and right may use the full image; bottom and left get only what those leave, so opposite
    // slices do not overlap. In a 30 high image, slices of 20 and 20 become 20 and 10.
    const float sliceTop = std::clamp(std::round(slice(0)), 0.0f, ih);
    const float sliceRight = std::clamp(std::round(slice(1)), 0.0f, iw);
    const float sliceBottom = std::clamp(std::round(slice(2)), 0.0f, std::max(ih - sliceTop, 0.0f));
    const float sliceLeft = std::clamp(std::round(slice(3)), 0.0f, std::max(iw - sliceRight, 0.0f));

    float widths[4];
    for (int side = 0; side < 4; ++side) {
        float width = s.borderWidth[side] * scale;
        if (b.widthsGiven) {
            // Two bits per side give the unit: 1 multiplies the border width, 2 is a percentage of
            // the outset box, and the rest are lengths. A factor of 2 on a 3 px border at scale 1
            // gives 6.
            const uint32_t kind = (b.widthKinds >> (2 * side)) & 3;
            const float reference = side == 0 || side == 2 ? h : w;
            width = kind == 1   ? b.width[side] * s.borderWidth[side] * scale
                    : kind == 2 ? b.width[side] * reference / 100
                                : b.width[side] * scale;
        }
        widths[side] = std::max(width, 0.0f);
    }
    // One common factor shrinks all four sides when an opposite pair does not fit, which keeps
    // their proportions: top and bottom of 20 each in a height of 30 give 0.75, so both become 15.
    float f = 1.0f;
    if (widths[0] + widths[2] > h) f = std::min(f, h / (widths[0] + widths[2]));
    if (widths[1] + widths[3] > w) f = std::min(f, w / (widths[1] + widths[3]));
    if (f < 1.0f)
        for (float& width : widths)
            width *= std::max(f, 0.0f);
    // Rounded to whole pixels. Rounding two sides up could exceed the box again, so bottom is
    // limited to what top leaves and left to what right leaves.
    const float top = std::max(std::min(std::round(widths[0]), std::round(h)), 0.0f);
    const float bottom = std::max(std::min(std::round(widths[2]), std::round(h) - top), 0.0f);
    const float right = std::max(std::min(std::round(widths[1]), std::round(w)), 0.0f);
    const float left = std::max(std::min(std::round(widths[3]), std::round(w) - right), 0.0f);
    // Clamped before the cast, because converting a float outside the target range is undefined.
    auto u16 = [](float v) { return uint16_t(std::clamp(v, 0.0f, 65535.0f)); };

    if (b.repeat == KwStretch) {
        const bool differs =
            top != sliceTop || right != sliceRight || bottom != sliceBottom || left != sliceLeft;
        // When the drawn widths differ from the slices, both sets have to be passed. In the
        // branches below they are equal, so one set describes the source and the destination.
        if (b.widthsGiven || differs) {
            list.drawImageNineSliceSource(image, x, y, w, h, u16(left), u16(top), u16(right), u16(bottom),
                                          u16(sliceLeft), u16(sliceTop), u16(sliceRight), u16(sliceBottom),
                                          0xFFFFFFFFu, b.fill ? 0 : 1, 0);
        } else if (b.fill) {
            list.drawImageNineSlice(image, x, y, w, h, u16(left), u16(top), u16(right), u16(bottom),
                                    0xFFFFFFFFu, 0);
        } else {
            list.drawImageNineSliceBorder(image, x, y, w, h, u16(left), u16(top), u16(right), u16(bottom),
                                          0xFFFFFFFFu, 0);
        }
        return true;
    }
    // Skips parts without area, so the corner calls below need no tests of their own for sides of
    // width 0.
    auto region = [&](float dx, float dy, float dw, float dh, float sx, float sy, float sw, float sh) {
        if (dw > 0 && dh > 0) list.drawImageRegion(image, dx, dy, dw, dh, sx, sy, sw, sh, 0xFFFFFFFFu, 0);
    };
    // The corners are drawn once each and scaled from slice size to border size; the repeat mode
    // affects only the edges.
    region(x, y, left, top, 0, 0, sliceLeft, sliceTop);
    region(x + w - right, y, right, top, iw - sliceRight, 0, sliceRight, sliceTop);
    region(x + w - right, y + h - bottom, right, bottom, iw - sliceRight, ih - sliceBottom, sliceRight,
           sliceBottom);
    region(x, y + h - bottom, left, bottom, 0, ih - sliceBottom, sliceLeft, sliceBottom);
    // What is left between the corners, in the destination and in the image. Slices or widths that
    // use up the whole extent leave 0, and the edges concerned are then skipped.
    const float mw = std::max(w - left - right, 0.0f), mh = std::max(h - top - bottom, 0.0f);
    const float sw = std::max(iw - sliceLeft - sliceRight, 0.0f),
                sh = std::max(ih - sliceTop - sliceBottom, 0.0f);
    if (mw > 0 && sw > 0) {
        // The tile length keeps the proportions of the edge slice: a top of 20 from a slice of 10
        // doubles a 30 wide source to tiles of 60. The lower bound of 1 prevents division by a
        // slice of 0.
        if (top >= 1)
            tileBorderImageEdge(b.repeat, x + left, mw, top / std::max(sliceTop, 1.0f) * sw, sliceLeft, sw,
                                [&](float at, float length, float from, float span) {
                                    region(at, y, length, top, from, 0, span, sliceTop);
                                });
        if (bottom > 0)
            tileBorderImageEdge(b.repeat, x + left, mw, bottom / std::max(sliceBottom, 1.0f) * sw, sliceLeft,
                                sw, [&](float at, float length, float from, float span) {
                                    region(at, y + h - bottom, length, bottom, from, ih - sliceBottom, span,
                                           sliceBottom);
                                });
    }
    // The same for the vertical edges with the axes exchanged: tiles run downwards, and the side
    // width divided by its slice scales the source height.
    if (mh > 0 && sh > 0) {
        if (left > 0)
            tileBorderImageEdge(b.repeat, y + top, mh, left / std::max(sliceLeft, 1.0f) * sh, sliceTop, sh,
                                [&](float at, float length, float from, float span) {
                                    region(x, at, left, length, 0, from, sliceLeft, span);
                                });
        if (right > 0)
            tileBorderImageEdge(b.repeat, y + top, mh, right / std::max(sliceRight, 1.0f) * sh, sliceTop, sh,
                                [&](float at, float length, float from, float span) {
                                    region(x + w - right, at, right, length, iw - sliceRight, from,
                                           sliceRight, span);
                                });
    }
    // The centre is painted only on request, as a single piece scaled to the space between the
    // edges.
    if (b.fill && mw > 0 && mh > 0 && sw > 0 && sh > 0)
        region(x + left, y + top, mw, mh, sliceLeft, sliceTop, sw, sh);
    return true;
}

} // namespace qz::css
