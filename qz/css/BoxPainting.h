// Painting the CSS box of a computed style into a draw list (shadows, background layers, borders, outline)
// and the small helpers other painters share: corner-radius fitting, length resolution, the focus ring,
// the colour filter functions and the transfer of text values into the paint properties.
// Application thread only.
#pragma once

#include "jx/Geometry.h"
#include "qz/css/CSSValue.h"

#include <cstdint>

namespace qz {
class DrawList;
class BitmapFragmentTable;
struct PaintProps;
} // namespace qz

namespace qz::css {

struct ComputedStyle;

// Paints the box (device pixels) of a style at `scale` device pixels per CSS pixel: transform, drop and
// outer box shadows, background colour, gradient, image layers, inset shadows, border image or borders,
// outline. Nothing for a null style; a null image table skips every image layer. Every save and rounded
// clip it pushes is undone before it returns.
void paintBox(DrawList& list, const jx::RectT<int>& box, const ComputedStyle* style,
              BitmapFragmentTable* images, float scale);

// Scales the four radii (top-left, top-right, bottom-right, bottom-left) by one common factor so that
// adjacent radii fit their side.
void fitCornerRadii(float width, float height, float& tl, float& tr, float& br, float& bl);

// value x 0.01 x reference for a percentage, else value x scale.
inline float resolveLength(float value, bool percent, float reference, float scale) {
    return percent ? value * 0.01f * reference : value * scale;
}

// A ring like an outline around the rectangle: `ringWidth` and `offset` in device pixels, `style` a
// border-style keyword id; rounded when any radius is > 0. Nothing for a width not > 0 or alpha 0.
void paintFocusRing(DrawList& list, float x, float y, float width, float height, float ringWidth,
                    float offset, uint32_t color, uint32_t style, float tl, float tr, float br, float bl);

// The colour (0xAABBGGRR) transformed by a filter-function list: entries of aux = function type (0
// brightness, 1 contrast, 2 grayscale, 3 invert, 4 opacity, 5 saturate, 6 sepia, 7 hue-rotate in degrees)
// and a float amount; other types are skipped.
uint32_t applyFilterFunctions(uint32_t color, const CSSValue* list, uint32_t count);

// The dark tone of a 3D border colour.
uint32_t shadeColor(uint32_t color);

// Copies the style's text colour, icon colour, decoration, alignment and text shadow into the paint
// properties (colours through the filter functions; shadow offsets scaled).
void fillPaintProps(const ComputedStyle& style, PaintProps& props, float scale);

} // namespace qz::css
