// Image commands become runs of quads: quads that share a family, a colour and a texture collect in
// the quad buffer and go out together as kind-0 batches when the run ends.
#include "qz/graphics/render/Executor.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cmath>

namespace pmw {
namespace {

// Two opposite corners rather than an origin and a size, used for both destinations and texture
// areas, so swapping x0 with x1 mirrors it.
struct Rect {
    float x0, y0, x1, y1;
};

// Appends one 8-float record in the layout emitQuads reads: destination corners, then texture
// coordinates. Only an exactly zero width or height is dropped; a negative one passes.
void pushQuad(FrameGeometry& g, const Rect& d, const Rect& t) {
    if (!(d.x1 != d.x0) || !(d.y1 != d.y0)) return; // nothing to cover
    const size_t at = size_t(g.quadCount) * 8;
    // quads.size() is capacity in floats and quadCount is the real fill level. With 5 quads in a
    // buffer of 40 floats, at is 40 and the buffer grows to max(48, 80) = 80. The data pointer is
    // taken after this because resize may move the storage.
    if (g.quads.size() < at + 8) g.quads.resize(std::max(at + 8, g.quads.size() * 2));
    float* q = g.quads.data() + at;
    q[0] = d.x0, q[1] = d.y0, q[2] = d.x1, q[3] = d.y1, q[4] = t.x0, q[5] = t.y0, q[6] = t.x1, q[7] = t.y1;
    ++g.quadCount;
}

// Texture rectangle in pixels to texture coordinates, mirrored as the image flags ask.
Rect toUV(const Rect& r, float iw, float ih, uint32_t flags) {
    Rect t{r.x0 * iw, r.y0 * ih, r.x1 * iw, r.y1 * ih};
    if (flags & kImageMirrorX) std::swap(t.x0, t.x1);
    if (flags & kImageMirrorY) std::swap(t.y0, t.y1);
    return t;
}

// Nine pieces (up to) of a destination and a source rectangle cut by insets; pieces of zero size are
// left out. Mirroring lays the pieces out from the opposite edge, each one mirrored.
void nineSlice(FrameGeometry& g, Rect d, const float* dIn, Rect s, const float* sIn, float iw, float ih,
               bool borderOnly, uint32_t flags) {
    const float w = d.x1 - d.x0, h = d.y1 - d.y0;
    // Destination insets are capped at half the size so opposite corners meet instead of
    // overlapping: with w = 20 and both side insets 16, l and r become 10. The source insets stay
    // uncapped, so the corners are then squeezed rather than cropped.
    const float l = std::min(dIn[0], w * 0.5f), t = std::min(dIn[1], h * 0.5f);
    const float r = std::min(dIn[2], w * 0.5f), b = std::min(dIn[3], h * 0.5f);
    const float dx[4] = {d.x0, d.x0 + l, d.x1 - r, d.x1}, dy[4] = {d.y0, d.y0 + t, d.y1 - b, d.y1};
    const float sx[4] = {s.x0, s.x0 + sIn[0], s.x1 - sIn[2], s.x1},
                sy[4] = {s.y0, s.y0 + sIn[1], s.y1 - sIn[3], s.y1};
    // False when the corners use up the whole extent, as with 20 > 10 + 10; the middle column or
    // row then has nothing to fill and is skipped.
    const bool wide = w > l + r, tall = h > t + b;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const bool horizontalEdge = row != 1 && col == 1, verticalEdge = row == 1 && col != 1;
            const bool centre = row == 1 && col == 1;
            if ((horizontalEdge && !wide) || (verticalEdge && !tall) ||
                (centre && (!wide || !tall || borderOnly)))
                continue;
            Rect piece{dx[col], dy[row], dx[col + 1], dy[row + 1]};
            // Reflects the piece about the middle of the destination: in 0..100 a piece at 0..10
            // lands at 90..100. The new x0 comes from the old x1, which keeps the corners in
            // order; toUV does the mirroring of the content.
            if (flags & kImageMirrorX)
                piece = {d.x0 + d.x1 - piece.x1, piece.y0, d.x0 + d.x1 - piece.x0, piece.y1};
            if (flags & kImageMirrorY)
                piece = {piece.x0, d.y0 + d.y1 - piece.y1, piece.x1, d.y0 + d.y1 - piece.y0};
            pushQuad(g, piece, toUV({sx[col], sy[row], sx[col + 1], sy[row + 1]}, iw, ih, flags));
        }
}

// Extension of an atlas image by its padding along one axis, where the destination is not larger.
void padAxis(float& d0, float& d1, float& t0, float& t1, float entrySize, float padding) {
    const float dest = d1 - d0;
    // Enlarged images keep their exact edges; an equal size still gets the padding.
    if (dest > entrySize) return;
    d0 -= padding, d1 += padding;
    // The zero check avoids a division by zero for an empty entry.
    const float texPad = entrySize > 0.0f ? padding * (dest / entrySize) : 0.0f;
    t0 -= texPad, t1 += texPad;
}

// Must be called before pushing quads. A change of any key part flushes the pending quads under
// their old key, so the new key is stored only after that flush, which also resets quadFamily.
void beginRun(Context& context, uint32_t family, uint32_t color, uint16_t texture) {
    FrameGeometry& g = context.frame;
    if (g.quadFamily != family || g.quadColor != color || g.quadTexture != texture) flushQuads(context);
    g.quadFamily = family;
    g.quadColor = color;
    g.quadTexture = texture;
}

void atlasImage(Context& context, Cmd type, const Payload& p) {
    FrameGeometry& g = context.frame;
    const uint32_t color = p.u(0);
    // The run is switched before the handle is checked, so an image that turns out not to be
    // drawable still ends a run of another colour or family.
    beginRun(context, kAtlasFamily, color, kNoHandle);
    // The handle sits after the fields that vary by command: 12 after a position, 20 after a
    // rectangle, 36 after a rectangle and a region, 24 after two 16-bit insets and 28 after four.
    const uint32_t imageAt = type == Cmd::AtlasImageNatural  ? 12
                             : type == Cmd::AtlasImage       ? 20
                             : type == Cmd::AtlasImageRegion ? 36
                             : type == Cmd::AtlasThreeSlice  ? 24
                                                             : 28;
    const uint16_t handle = p.h(imageAt);
    const qz::TextureAtlas& atlas = *context.atlas;
    // The entry pointer is dereferenced below, so foreign and dead handles have to leave here.
    if ((handle & qz::TextureAtlas::kForeignBit) || !atlas.isLive(handle)) return;
    const qz::TextureAtlas::Entry& e = *atlas.entry(handle);
    const float pad = float(e.padding()), ex = e.x, ey = e.y, ew = e.width, eh = e.height;
    const float iw = atlas.inverseWidth(), ih = atlas.inverseHeight();
    const Rect whole{ex, ey, ex + ew, ey + eh};
    if (type == Cmd::AtlasImageNatural) {
        const float x = p.f(4), y = p.f(8);
        const uint32_t flags = p.h(14);
        // Both rectangles grow by the same padding, which keeps one texel per unit: a 16 wide
        // image at x = 10 with padding 1 covers 9..27 and samples 18 texels.
        pushQuad(g, {x - pad, y - pad, x + ew + pad, y + eh + pad},
                 toUV({ex - pad, ey - pad, ex + ew + pad, ey + eh + pad}, iw, ih, flags));
        return;
    }
    Rect d{p.f(4), p.f(8), p.f(4) + p.f(12), p.f(8) + p.f(16)};
    if (type == Cmd::AtlasImage || type == Cmd::AtlasImageRegion) {
        Rect t = whole;
        bool spansX = true, spansY = true;
        if (type == Cmd::AtlasImageRegion) {
            t = {ex + p.f(20), ey + p.f(24), ex + p.f(20) + p.f(28), ey + p.f(24) + p.f(32)};
            // A region is padded only along an axis where it starts at or before the image edge
            // and is at least as long as the image. Padding a smaller region would draw pixels of
            // the image that were not asked for.
            spansX = p.f(20) <= 0.0f && p.f(28) >= ew;
            spansY = p.f(24) <= 0.0f && p.f(32) >= eh;
        }
        if (spansX) padAxis(d.x0, d.x1, t.x0, t.x1, ew, pad);
        if (spansY) padAxis(d.y0, d.y1, t.y0, t.y1, eh, pad);
        pushQuad(g, d, toUV(t, iw, ih, p.h(type == Cmd::AtlasImage ? 22 : 38)));
        return;
    }
    if (type == Cmd::AtlasThreeSlice) {
        const bool vertical = p.h(26) != 0;
        const float a = p.h(20), b = p.h(22);
        // A three-slice is a nine-slice with two zero insets. Horizontally, in = {a, 0, b, 0}
        // gives the top and bottom rows zero height, so pushQuad drops them and only the left,
        // centre and right pieces of the middle row remain.
        const float in[4] = {vertical ? 0 : a, vertical ? a : 0, vertical ? 0 : b, vertical ? b : 0};
        nineSlice(g, d, in, whole, in, iw, ih, false, p.h(28));
        return;
    }
    const float in[4] = {float(p.h(20)), float(p.h(22)), float(p.h(24)), float(p.h(26))};
    nineSlice(g, d, in, whole, in, iw, ih, type == Cmd::AtlasNineSliceBorder, p.h(30));
}

void textureImage(Context& context, Cmd type, const Payload& p) {
    FrameGeometry& g = context.frame;
    const uint32_t color = p.u(0);
    // The 16-bit handle comes before the position, so the floats that follow start at offset 6,
    // which is not 4-byte aligned; Payload::at copies bytes and so can read them.
    const uint16_t texture = p.h(4);
    beginRun(context, kTextureFamily, color, texture);
    const TextureSize size = context.textureSize(texture);
    // A zero size would make the inverse sizes below infinite.
    if (texture == kNoHandle || size.width == 0 || size.height == 0) return;
    const float tw = size.width, th = size.height, iw = 1.0f / tw, ih = 1.0f / th;
    const Rect whole{0, 0, tw, th};
    if (type == Cmd::TextureNatural) {
        const float x = p.f(6), y = p.f(10);
        // The flags are a single byte here, while the other texture commands read 16 bits.
        pushQuad(g, {x, y, x + tw, y + th}, toUV(whole, iw, ih, p.at<uint8_t>(14)));
        return;
    }
    const Rect d{p.f(6), p.f(10), p.f(6) + p.f(14), p.f(10) + p.f(18)};
    switch (type) {
    case Cmd::TextureImage:
        pushQuad(g, d, toUV(whole, iw, ih, p.h(22)));
        return;
    case Cmd::TextureRegion:
        pushQuad(g, d, toUV({p.f(22), p.f(26), p.f(22) + p.f(30), p.f(26) + p.f(34)}, iw, ih, p.h(38)));
        return;
    case Cmd::TextureThreeSlice: {
        const bool vertical = p.h(26) != 0;
        const float a = p.h(22), b = p.h(24);
        const float in[4] = {vertical ? 0 : a, vertical ? a : 0, vertical ? 0 : b, vertical ? b : 0};
        nineSlice(g, d, in, whole, in, iw, ih, false, p.h(28));
        return;
    }
    // Destination and source insets are separate here, so corners can be scaled; the other slice
    // commands pass one set for both.
    case Cmd::TextureNineSliceSource: {
        const float in[4] = {float(p.h(22)), float(p.h(24)), float(p.h(26)), float(p.h(28))};
        const float src[4] = {float(p.h(30)), float(p.h(32)), float(p.h(34)), float(p.h(36))};
        nineSlice(g, d, in, whole, src, iw, ih, p.h(38) != 0, p.h(40));
        return;
    }
    default: {
        const float in[4] = {float(p.h(22)), float(p.h(24)), float(p.h(26)), float(p.h(28))};
        nineSlice(g, d, in, whole, in, iw, ih, type == Cmd::TextureNineSliceBorder, p.h(30));
        return;
    }
    }
}

} // namespace

// Relies on the order of the Cmd values: image commands must stay contiguous between these two.
bool isQuadCommand(Cmd type) {
    return type >= Cmd::AtlasImageNatural && type <= Cmd::TextureNineSliceSource;
}

void addImageQuads(Context& context, Cmd type, const Payload& p) {
    // Also depends on the order: the atlas nine-slice commands must be numbered before
    // AtlasThreeSlice to reach atlasImage.
    if (type <= Cmd::AtlasThreeSlice)
        atlasImage(context, type, p);
    else
        textureImage(context, type, p);
}

// Ends the pending run; calling it with nothing pending is harmless. Matrix and alpha are read
// here, not when quads were added, so a run must be flushed before either changes if its quads are
// to keep the old values.
void flushQuads(Context& context) {
    FrameGeometry& g = context.frame;
    const uint32_t count = g.quadCount;
    const uint32_t family = g.quadFamily;
    // Cleared before the early returns, so a run that draws nothing is discarded too. The records
    // stay in the buffer for emitQuads, which gets the saved count.
    g.quadCount = 0;
    g.quadFamily = kNoFamily;
    if (count == 0) return;
    const ContextState& s = context.state();
    const uint32_t color = scaleAlpha(g.quadColor, s.alpha);
    // The top byte is alpha; a run that scales to fully transparent produces no batch.
    if ((color >> 24) == 0) return;
    // Only texture runs carry their own handle; other families use the atlas texture current at
    // the flush.
    const uint16_t texture = family == kTextureFamily ? g.quadTexture : context.currentAtlasTexture();
    emitQuads(context, g.quads.data(), count, s.matrix, color, texture);
}

} // namespace pmw
