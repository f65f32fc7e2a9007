// DrawList: rectangles, the checkerboard and slider arrows, meshes, span strips and images. Variable-size
// payloads have their sizes computed in 64 bits; a size the stream cannot hold is refused by the context.
#include "qz/graphics/render/DrawList.h"

#include "qz/graphics/render/Context.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

using pmw::Cmd;

// An id whose low 16 bits are all ones keeps a texture number in its high 16 bits: 0x0003FFFF
// means texture 3, while 0x00000005 is recorded as atlas image 5. The image methods below all
// branch on this.
bool isTextureImage(uint32_t image) {
    return (image & 0xFFFF) == 0xFFFF;
}

// Sequential writer over a payload whose size the caller computed.
struct PayloadWriter {
    // Next byte to write. Nothing here knows the end of the payload, so the sizes written must add
    // up to what the caller asked append() for.
    uint8_t* at;
    template <typename T>
    PayloadWriter& put(const T& value) {
        // Copying bytes lets a value land at any alignment. The argument's type sets its width in
        // the stream, so changing a parameter from uint16_t to uint32_t would shift every field
        // after it.
        std::memcpy(at, &value, sizeof(T));
        at += sizeof(T);
        return *this;
    }
    PayloadWriter& bytes(const void* source, uint64_t size) {
        // An absent array arrives as null with size 0, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (size) std::memcpy(at, source, size_t(size));
        at += size;
        return *this;
    }
};

} // namespace

// The rectangle becomes one command of its own and does not touch the current path, unlike the
// path calls in fillCheckerboard.
void DrawList::fillRect(float x, float y, float w, float h, uint32_t color) {
    record(Cmd::FillRect, x, y, w, h, color);
}

void DrawList::strokeRect(float x, float y, float w, float h, uint32_t color, float width) {
    record(Cmd::StrokeRect, x, y, w, h, color, width);
}

void DrawList::fillCheckerboard(const jx::RectT<int>& r, int32_t cell, uint32_t background,
                                uint32_t cellColor) {
    beginPath();
    rectI(r);
    // The background covers the whole rectangle first, so the cells only have to be drawn for
    // every second square.
    fill(background, 0);
    // A cell size of zero or less would keep the loops from advancing, so only the background is
    // drawn.
    if (cell <= 0) return;
    const int32_t right = r.x + r.w, bottom = r.y + r.h;
    int32_t row = 0;
    for (int32_t y = r.y; y < bottom; y += cell, ++row) {
        const int32_t h = std::min(cell, bottom - y);
        // Odd rows start one cell in, and both loops trim the last cell to the rectangle. With
        // width 10 and cell 4, row 0 has cells at 0 (width 4) and 8 (width 2), and row 1 has one
        // at 4 (width 4).
        for (int32_t x = r.x + (row & 1 ? cell : 0); x < right; x += 2 * cell) {
            beginPath();
            rect(float(x), float(y), float(std::min(cell, right - x)), float(h));
            fill(cellColor, 0);
        }
    }
}

void DrawList::drawSliderArrows(float x, float y, float sx, float sy, float width, float lineWidth) {
    constexpr uint32_t kFillConcaveAA = 5, kStrokeCapAA = 24;
    // Each head is a vertical edge and a tip. With x 10, y 20, sx 6 and width 100, the tips are at
    // (16, 20) and (104, 20), facing each other. The second head lists its y values in the
    // opposite order so that both triangles wind the same way.
    const float heads[2][6] = {{x, y + sy, x, y - sy, x + sx, y},
                               {x + width, y - sy, x + width, y + sy, x + width - sx, y}};
    for (const float* p : heads) {
        beginPath();
        moveTo(p[0], p[1]);
        lineTo(p[2], p[3]);
        lineTo(p[4], p[5]);
        closePath();
        fill(0xFFFFFFFFu, kFillConcaveAA);
        // The outline reuses the path just filled and comes second, so the black line lies over
        // the white fill.
        stroke(0xFF000000u, lineWidth, kStrokeCapAA);
    }
}

void DrawList::drawMesh(const float* positions, const float* uvs, uint32_t vertexCount,
                        const uint32_t* colors, uint32_t colorCount, const uint16_t* indices,
                        uint32_t indexCount, uint16_t texture) {
    // A count without its array is refused before the stream is touched. Null is accepted for an
    // empty array, and null uvs are accepted for any vertex count.
    if ((vertexCount && !positions) || (colorCount && !colors) || (indexCount && !indices)) return;
    const uint32_t uvCount = uvs ? vertexCount : 0;
    // The size must equal what the writer below puts. Four vertices with uvs, one colour and six
    // indices take 4+32+4+32+4+4+4+12+2 = 98 bytes. Each count precedes its array and is written
    // even when it is zero.
    uint8_t* payload =
        append(Cmd::Mesh, pmw::meshPayloadBytes(vertexCount, uvs != nullptr, colorCount, indexCount));
    // Null means the command got no room, so the mesh is dropped whole.
    if (!payload) return;
    PayloadWriter{payload}
        .put(vertexCount)
        .bytes(positions, 8 * uint64_t(vertexCount))
        .put(uvCount)
        .bytes(uvs, 8 * uint64_t(uvCount))
        .put(colorCount)
        .bytes(colors, 4 * uint64_t(colorCount))
        .put(indexCount)
        .bytes(indices, 2 * uint64_t(indexCount))
        .put(texture);
}

void DrawList::fillRectCornerColors(float x, float y, float w, float h, uint32_t topLeft, uint32_t topRight,
                                    uint32_t bottomRight, uint32_t bottomLeft) {
    pmw::Context* context = pmw::Context::current();
    if (!context) return;
    const float positions[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    // All four corners sample the same white texel, so the texture is constant over the rectangle
    // and only the corner colours vary.
    const float u = context->whiteTexelU, v = context->whiteTexelV;
    const float uvs[8] = {u, v, u, v, u, v, u, v};
    const uint32_t colors[4] = {topLeft, topRight, bottomRight, bottomLeft};
    // The quad is split along the top-left to bottom-right diagonal, so colours blend within each
    // of those two triangles rather than across all four corners at once.
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    drawMesh(positions, uvs, 4, colors, 4, kQuad, 6, context->atlasSlots[0]);
}

void DrawList::drawTextureRegion(float x, float y, float w, float h, float sx, float sy, float sw, float sh,
                                 uint32_t color, uint16_t texture) {
    pmw::Context* context = pmw::Context::current();
    if (!context || texture == 0xFFFF) return;
    const pmw::TextureSize size = context->textureSize(texture);
    if (size.width == 0 || size.height == 0) return; // not a live texture: no texels to map
    // Source coordinates are in texels and become fractions of the texture: with width 256, sx 64
    // and sw 128, u runs from 0.25 to 0.75. The zero-size check above must come before this
    // division.
    const float iw = 1.0f / float(size.width), ih = 1.0f / float(size.height);
    const float u0 = sx * iw, v0 = sy * ih, u1 = (sx + sw) * iw, v1 = (sy + sh) * ih;
    const float positions[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    const float uvs[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    // One colour is sent with a count of 1 instead of four copies, so it takes 4 bytes of the
    // payload rather than 16.
    drawMesh(positions, uvs, 4, &color, 1, kQuad, 6, texture);
}

// Each span is a pair of floats, 8 bytes, with x and step sent once for the whole strip. Three
// spans write 4+24+4+4+4+4+4 = 48 bytes. An n of zero is still recorded, and spans may then be
// null.
void DrawList::strokePolyline(const float* spans, uint32_t n, float x, float step, uint32_t color1,
                              uint32_t color2, bool antiAlias) {
    if (n && !spans) return;
    uint8_t* payload = append(Cmd::SpanStrip, pmw::spanStripPayloadBytes(n));
    if (!payload) return;
    PayloadWriter{payload}
        .put(n)
        .bytes(spans, 8 * uint64_t(n))
        .put(x)
        .put(step)
        .put(color1)
        .put(color2)
        .put(uint32_t(antiAlias ? 1 : 0));
}

// Works like strokePolyline, but under a separate command that carries one paint value in place of
// the two colours.
void DrawList::strokePolylineImage(const float* spans, uint32_t n, float x, float step, uint32_t paint,
                                   bool antiAlias) {
    if (n && !spans) return;
    uint8_t* payload = append(Cmd::SpanStripPaint, pmw::spanStripPayloadBytes(n));
    if (!payload) return;
    PayloadWriter{payload}
        .put(n)
        .bytes(spans, 8 * uint64_t(n))
        .put(x)
        .put(step)
        .put(paint)
        .put(uint32_t(antiAlias ? 1 : 0));
}

// Returns 0 when no context is current, so callers must check before dividing by it. It is the
// same limit emitMesh applies: a mesh with more vertices than this draws nothing, so larger
// geometry has to be split beforehand.
uint32_t DrawList::maxVerticesPerBuffer() const {
    const pmw::Context* context = pmw::Context::current();
    return context ? context->config.verticesPerBlock : 0;
}

// ---- Images ----

void DrawList::drawImage(uint32_t image, float x, float y, float w, float h, uint32_t color,
                         uint32_t imageFlags) {
    // Only the low 16 bits of the flags reach the stream; higher bits are dropped.
    const uint16_t flags16 = uint16_t(imageFlags);
    if (isTextureImage(image)) {
        // Texture commands carry the texture number right after the colour, whereas atlas commands
        // carry the image number after the geometry. The two layouts cannot be swapped.
        record(Cmd::TextureImage, color, uint16_t(image >> 16), x, y, w, h, flags16);
        return;
    }
    record(Cmd::AtlasImage, color, x, y, w, h, uint16_t(image), flags16);
}

void DrawList::drawImageRegion(uint32_t image, float x, float y, float w, float h, float sx, float sy,
                               float sw, float sh, uint32_t color, uint32_t imageFlags) {
    const uint16_t flags16 = uint16_t(imageFlags);
    if (isTextureImage(image)) {
        record(Cmd::TextureRegion, color, uint16_t(image >> 16), x, y, w, h, sx, sy, sw, sh, flags16);
        return;
    }
    // The source rectangle is passed on unscaled here, unlike in drawTextureRegion, which divides
    // by the texture size while recording.
    record(Cmd::AtlasImageRegion, color, x, y, w, h, sx, sy, sw, sh, uint16_t(image), flags16);
}

void DrawList::drawImageNineSlice(uint32_t image, float x, float y, float w, float h, uint16_t left,
                                  uint16_t top, uint16_t right, uint16_t bottom, uint32_t color,
                                  uint32_t imageFlags) {
    const uint16_t flags16 = uint16_t(imageFlags);
    if (isTextureImage(image)) {
        // The insets are recorded as given, with no check against w and h.
        record(Cmd::TextureNineSlice, color, uint16_t(image >> 16), x, y, w, h, left, top, right, bottom,
               flags16);
        return;
    }
    record(Cmd::AtlasNineSlice, color, x, y, w, h, left, top, right, bottom, uint16_t(image), flags16);
}

void DrawList::drawImageNineSliceBorder(uint32_t image, float x, float y, float w, float h, uint16_t left,
                                        uint16_t top, uint16_t right, uint16_t bottom, uint32_t color,
                                        uint32_t imageFlags) {
    const uint16_t flags16 = uint16_t(imageFlags);
    if (isTextureImage(image)) {
        // The fields match those of drawImageNineSlice; only the command tells the two apart.
        record(Cmd::TextureNineSliceBorder, color, uint16_t(image >> 16), x, y, w, h, left, top, right,
               bottom, flags16);
        return;
    }
    record(Cmd::AtlasNineSliceBorder, color, x, y, w, h, left, top, right, bottom, uint16_t(image), flags16);
}

void DrawList::drawImageNineSliceSource(uint32_t image, float x, float y, float w, float h, uint16_t left,
                                        uint16_t top, uint16_t right, uint16_t bottom, uint16_t sourceLeft,
                                        uint16_t sourceTop, uint16_t sourceRight, uint16_t sourceBottom,
                                        uint32_t color, uint8_t borderOnly, uint32_t imageFlags) {
    const uint16_t flags16 = uint16_t(imageFlags);
    if (isTextureImage(image)) {
        // borderOnly is widened so that every field after the rectangle is 16 bits wide.
        record(Cmd::TextureNineSliceSource, color, uint16_t(image >> 16), x, y, w, h, left, top, right,
               bottom, sourceLeft, sourceTop, sourceRight, sourceBottom, uint16_t(borderOnly), flags16);
        return;
    }
    record(Cmd::AtlasNineSlice, color, x, y, w, h, left, top, right, bottom, uint16_t(image), flags16);
}

} // namespace qz
