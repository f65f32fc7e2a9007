// Recording parsed SVG into a draw list: the paint of a shape's gradient, the gradient of a text run over
// its box, and the sink that turns glyph outlines into the list's current path.
#pragma once

#include "qz/graphics/image/SvgImage.h"
#include "qz/graphics/image/SvgScan.h"
#include "qz/text/FontRendererI.h"

#include <cstdint>

namespace qz {

class DrawList;

// Multiplies a 0xAABBGGRR colour's alpha by alpha / 255.
uint32_t svgColorWithAlpha(uint32_t color, uint32_t alpha);

// The paint of a linear or radial gradient, its stop colours' alphas multiplied by alpha / 255.
uint32_t svgGradientPaint(DrawList& list, const SvgGradient& gradient, bool radial, uint32_t alpha);

// The paint of a text run's gradient over the box (x0, y0)-(x1, y1); end points are fractions of the box
// unless the gradient is in user space.
uint32_t svgTextGradientPaint(DrawList& list, const SvgGradientInfo& gradient, float x0, float y0, float x1,
                              float y1);

// Whether a space-separated class list holds `name` as a whole word; never for an empty name.
bool svgClassListHas(std::string_view classes, std::string_view name);

// Forwards a glyph's outline into the list's current path at an origin; outline y grows upward, so a point
// (x, y) lands at (ox + x, oy - y).
class GlyphPathEmitter final : public GlyphOutlineSink {
public:
    GlyphPathEmitter(DrawList& list, float ox, float oy) : list_(list), ox_(ox), oy_(oy) {}
    void moveTo(float x, float y) override;
    void lineTo(float x, float y) override;
    void quadTo(float cx, float cy, float x, float y) override;
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void close() override;

private:
    DrawList& list_;
    float ox_;
    float oy_;
};

} // namespace qz
