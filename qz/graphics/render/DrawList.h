// qz::DrawList: the painter every paint method draws into. It names one draw list of the calling thread's
// vector-graphics context by handle; each operation appends one command to that list (nothing is drawn
// until the list is executed at frame time). Owners create and destroy the list; DrawList never owns it.
// Application thread only.
//
// Recording failures: when the thread has no context, the handle names no live list, or the list cannot
// grow, an operation records nothing and leaves the bookkeeping (save depth, transform mark, paint
// counters, kept fonts) as it was. Paint-creating operations then answer kFailedPaint.
#pragma once

#include "jx/Geometry.h"
#include "qz/graphics/render/DrawCommands.h"

#include <cstdint>
#include <cstring>

namespace qz {

class GlyphRunSource;

// Answers the list handle of a live retained draw-list entry of the current UI context, 0xFFFF for 0xFFFF
// and stale entries. Installed by the toolkit runtime; until then every entry counts as stale.
using RetainedListLookup = uint16_t (*)(uint16_t entry);
void setRetainedListLookup(RetainedListLookup lookup);

class DrawList {
public:
    // A paint handle that no paint will ever have (index 0xFFFF in the list's own scope).
    static constexpr uint32_t kFailedPaint = 0x0001FFFF;

    DrawList() = default;
    explicit DrawList(uint16_t handle) : listHandle(handle) {}
    // Gives the kept fonts back; the list itself stays with its owner.
    ~DrawList();
    DrawList(const DrawList&) = delete;
    DrawList& operator=(const DrawList&) = delete;
    DrawList(DrawList&& other) noexcept;
    DrawList& operator=(DrawList&& other) noexcept;

    // Empties the list, gives back the kept fonts and style-image slots, depth 0, mark -1. The flags and
    // the content key are the owner's.
    void clear();

    // ---- State and transforms ----
    void save();
    void restore();
    void translate(float dx, float dy);
    void translateI(jx::Vec2T<int> d) { translate(float(d.x), float(d.y)); }
    void translateV(jx::Vec2T<float> d) { translate(d.x, d.y); }
    void scale(float sx, float sy);
    void rotate(float radians);
    void rotateDegrees(float degrees);
    void skew(float angleX, float angleY);
    // order 1: current x matrix (the matrix works in the current user space); else matrix x current.
    void transform(float a, float b, float c, float d, float e, float f, int32_t order);
    void intersectClip(float x, float y, float w, float h);
    void intersectClipI(const jx::RectT<int>& r) {
        intersectClip(float(r.x), float(r.y), float(r.w), float(r.h));
    }
    void pushRoundedClip(float x, float y, float w, float h, float topLeft, float topRight, float bottomRight,
                         float bottomLeft);
    void popRoundedClip();
    void multiplyAlpha(float factor);
    void setMiterLimit(float limit);
    void setSamplerFlags(uint32_t flags);
    // Modes 1..6 (normal, additive, multiply, screen, replace, invert); any other records nothing.
    void setBlendMode(int32_t mode);

    // ---- Paths ----
    void beginPath();
    void moveTo(float x, float y);
    void moveToV(jx::Vec2T<float> p) { moveTo(p.x, p.y); }
    void lineTo(float x, float y);
    void lineToV(jx::Vec2T<float> p) { lineTo(p.x, p.y); }
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void arcTo(float x1, float y1, float x2, float y2, float radius);
    void arc(float cx, float cy, float r, float a0, float a1, int32_t direction);
    void rect(float x, float y, float w, float h);
    void rectI(const jx::RectT<int>& r) { rect(float(r.x), float(r.y), float(r.w), float(r.h)); }
    void roundedRect(float x, float y, float w, float h, float r);
    void roundedRectI(const jx::RectT<int>& rc, float r) {
        roundedRect(float(rc.x), float(rc.y), float(rc.w), float(rc.h), r);
    }
    void roundedRectVarying(float x, float y, float w, float h, float topLeft, float topRight,
                            float bottomRight, float bottomLeft);
    void roundedRectVaryingI(const jx::RectT<int>& r, float topLeft, float topRight, float bottomRight,
                             float bottomLeft) {
        roundedRectVarying(float(r.x), float(r.y), float(r.w), float(r.h), topLeft, topRight, bottomRight,
                           bottomLeft);
    }
    void circle(float cx, float cy, float r);
    void ellipse(float cx, float cy, float rx, float ry);
    void ellipseV(jx::Vec2T<float> c, float rx, float ry) { ellipse(c.x, c.y, rx, ry); }
    void ellipseInRect(const jx::RectT<int>& r);
    void closePath();

    // ---- Filling and stroking the current path ----
    void fill(uint32_t color, uint32_t fillFlags);
    void fillPaint(uint32_t paint, uint32_t fillFlags);
    void fillImagePaint(uint32_t pattern, uint32_t color, uint32_t fillFlags);
    void stroke(uint32_t color, float width, uint32_t strokeFlags);
    void strokePaint(uint32_t paint, float width, uint32_t strokeFlags);
    void strokeImagePaint(uint32_t pattern, uint32_t color, float width, uint32_t strokeFlags);
    void strokeDashed(uint32_t color, float width, uint32_t strokeFlags, const pmw::DashRecord& dash);
    void strokePaintDashed(uint32_t paint, float width, uint32_t strokeFlags, const pmw::DashRecord& dash);

    // ---- Rectangles, meshes and span strips ----
    void fillRect(float x, float y, float w, float h, uint32_t color);
    void fillRectI(const jx::RectT<int>& r, uint32_t color) {
        fillRect(float(r.x), float(r.y), float(r.w), float(r.h), color);
    }
    void strokeRect(float x, float y, float w, float h, uint32_t color, float width);
    void strokeRectI(const jx::RectT<int>& r, uint32_t color, float width) {
        strokeRect(float(r.x), float(r.y), float(r.w), float(r.h), color, width);
    }
    // Corner colours: top left, top right, bottom right, bottom left.
    void fillRectCornerColors(float x, float y, float w, float h, uint32_t topLeft, uint32_t topRight,
                              uint32_t bottomRight, uint32_t bottomLeft);
    void fillRectCornerColorsI(const jx::RectT<int>& r, uint32_t topLeft, uint32_t topRight,
                               uint32_t bottomRight, uint32_t bottomLeft) {
        fillRectCornerColors(float(r.x), float(r.y), float(r.w), float(r.h), topLeft, topRight, bottomRight,
                             bottomLeft);
    }
    // The rect filled with `background`, then a grid of `cell`-sized squares in `cellColor`, starting grey
    // at the top left and alternating by row; the last column and row are cut to the rect. One path each.
    void fillCheckerboard(const jx::RectT<int>& r, int32_t cell, uint32_t background, uint32_t cellColor);
    // The two arrowheads of a strip's marker line at height y: one pointing right from x, one pointing left
    // from x + width, each sx long and 2 * sy high, filled white and outlined black with lineWidth.
    void drawSliderArrows(float x, float y, float sx, float sy, float width, float lineWidth);
    // uvs may be null; when colorCount differs from vertexCount the first colour serves every vertex.
    // Texture 0xFFFF draws with the current atlas texture.
    void drawMesh(const float* positions, const float* uvs, uint32_t vertexCount, const uint32_t* colors,
                  uint32_t colorCount, const uint16_t* indices, uint32_t indexCount, uint16_t texture);
    // Source rectangle in texels; nothing for texture 0xFFFF or a texture without a size.
    void drawTextureRegion(float x, float y, float w, float h, float sx, float sy, float sw, float sh,
                           uint32_t color, uint16_t texture);
    void drawTexture(float x, float y, float w, float h, float sx, float sy, float sw, float sh,
                     uint16_t texture) {
        drawTextureRegion(x, y, w, h, sx, sy, sw, sh, 0xFFFFFFFFu, texture);
    }
    void drawTextureI(const jx::RectT<int>& d, const jx::RectT<int>& s, uint16_t texture) {
        drawTextureRegion(float(d.x), float(d.y), float(d.w), float(d.h), float(s.x), float(s.y), float(s.w),
                          float(s.h), 0xFFFFFFFFu, texture);
    }
    // n pairs, column i at x + i * step spanning the pair's two values.
    void strokePolyline(const float* spans, uint32_t n, float x, float step, uint32_t color1, uint32_t color2,
                        bool antiAlias);
    void strokePolylineImage(const float* spans, uint32_t n, float x, float step, uint32_t paint,
                             bool antiAlias);
    // Vertices of one vertex block; long strips are split by it. 0 without a context.
    uint32_t maxVerticesPerBuffer() const;

    // ---- Images (low 16 bits an atlas entry, or 0xFFFF with a texture handle in the high 16) ----
    void drawImage(uint32_t image, float x, float y, float w, float h, uint32_t color, uint32_t imageFlags);
    void drawImageRegion(uint32_t image, float x, float y, float w, float h, float sx, float sy, float sw,
                         float sh, uint32_t color, uint32_t imageFlags);
    void drawImageNineSlice(uint32_t image, float x, float y, float w, float h, uint16_t left, uint16_t top,
                            uint16_t right, uint16_t bottom, uint32_t color, uint32_t imageFlags);
    void drawImageNineSliceBorder(uint32_t image, float x, float y, float w, float h, uint16_t left,
                                  uint16_t top, uint16_t right, uint16_t bottom, uint32_t color,
                                  uint32_t imageFlags);
    // Atlas images ignore the source insets and the border-only flag.
    void drawImageNineSliceSource(uint32_t image, float x, float y, float w, float h, uint16_t left,
                                  uint16_t top, uint16_t right, uint16_t bottom, uint16_t sourceLeft,
                                  uint16_t sourceTop, uint16_t sourceRight, uint16_t sourceBottom,
                                  uint32_t color, uint8_t borderOnly, uint32_t imageFlags);

    // ---- Paints: each answers a handle counted in this list's own scope ----
    uint32_t linearGradient(float sx, float sy, float ex, float ey, uint32_t startColor, uint32_t endColor);
    // At most 8 stops are recorded.
    uint32_t linearGradientStops(float sx, float sy, float ex, float ey, const uint32_t* colors,
                                 const float* offsets, uint32_t count, uint8_t flag);
    uint32_t boxGradient(float x, float y, float w, float h, float radius, float feather, uint32_t innerColor,
                         uint32_t outerColor);
    uint32_t radialGradient(float cx, float cy, float innerRadius, float outerRadius, uint32_t innerColor,
                            uint32_t outerColor);
    uint32_t imagePattern(float ox, float oy, float w, float h, float angle, uint16_t texture);
    uint32_t drawBoxShadow(float x, float y, float w, float h, float radius, float feather, uint32_t color,
                           uint8_t inset, float innerWidth, float innerHeight, float innerRadius,
                           float innerOffsetX, float innerOffsetY);
    uint32_t drawBoxShadowInRect(const float* rect, float radius, float feather, uint32_t color,
                                 uint8_t inset, float innerWidth, float innerHeight, float innerRadius,
                                 float innerOffsetX, float innerOffsetY) {
        return drawBoxShadow(rect[0], rect[1], rect[2], rect[3], radius, feather, color, inset, innerWidth,
                             innerHeight, innerRadius, innerOffsetX, innerOffsetY);
    }

    // ---- Masks, groups, text and nesting ----
    void beginMask(int32_t mode);
    void endMask();
    void popMask();
    void beginGroup(const pmw::GroupDesc& group);
    void endGroup();
    // Keeps the font alive while the list refers to it; a count of 0 keeps it but records nothing.
    void drawGlyphs(float x, float y, GlyphRunSource* font, const pmw::GlyphPlacement* glyphs, uint32_t count,
                    uint32_t color);
    void drawWidgetList(uint16_t retainedEntry);

    uint32_t keptFontCount() const { return fontCount_; }
    GlyphRunSource* keptFont(uint32_t i) const { return i < fontCount_ ? fonts_[i] : nullptr; }

    // Fields, in this order.
    uint64_t contentKey = 0;      // the owner's validity key; never read here
    uint16_t listHandle = 0xFFFF; // set by the owner when it creates the list
    uint8_t flags = 0;            // bit 0: the owner recorded content
    uint8_t saveDepth = 0;        // saturates at 255
    int16_t transformMark = -1;   // save depth of the first non-translating transform, -1 none
    uint16_t styleImageSlots = 0; // style-image cache slots this list draws

private:
    // Appends one command whose payload is the values in order, packed.
    template <typename... T>
    bool record(pmw::Cmd type, const T&... values) {
        uint8_t* payload = append(type, (uint64_t(sizeof(T)) + ... + 0));
        if (!payload) return false;
        ((std::memcpy(payload, &values, sizeof(T)), payload += sizeof(T)), ...);
        return true;
    }
    uint8_t* append(pmw::Cmd type, uint64_t bytes);
    void markTransform();
    uint32_t recordPaint(bool pattern, bool recorded);
    bool keepFont(GlyphRunSource* font);
    void releaseFonts();

    GlyphRunSource** fonts_ = nullptr;
    uint32_t fontCount_ = 0;
    uint32_t fontCapacity_ = 0;
};

} // namespace qz
