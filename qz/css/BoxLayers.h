// The layer painters css::paintBox delegates to, each given the box geometry of the call.
#pragma once

#include "qz/css/BoxGeometry.h"

#include <cstdint>

namespace qz {
class DrawList;
class BitmapFragmentTable;
} // namespace qz

namespace qz::css {

struct ComputedStyle;

// How a blended composite covers the clip box: the background colour is skipped under a covering one and
// painted around a ring or partial one.
enum class Coverage : uint8_t { None = 0, Ring = 1, Partial = 2, Covering = 3 };

struct Composite {
    uint32_t image = 0;            // image handle of the composite fragment
    int32_t width = 0, height = 0; // its size in pixels
    BoxF drawn;                    // where the composite is drawn
    BoxF visible;                  // its part inside the clip box
    Coverage coverage = Coverage::None;
    bool exists = false;
};

// The -qz-background-gradient, positioned in the origin box and clipped to the clip box.
void paintBackgroundGradient(DrawList& list, const ComputedStyle& style, const BoxGeometry& geometry,
                             float scale);

// Looks up the blended composite of the style and works out how it covers the clip box.
void findComposite(DrawList& list, const ComputedStyle& style, const BoxGeometry& geometry,
                   BitmapFragmentTable* images, float scale, Composite& composite);
// The extra image layers and the background image (or the composite in its place).
void paintImageLayers(DrawList& list, const ComputedStyle& style, const BoxGeometry& geometry,
                      BitmapFragmentTable* images, const Composite& composite, float scale);
// The border image; false when the style has none or the table does not know its image.
bool paintBorderImage(DrawList& list, const ComputedStyle& style, const BoxGeometry& geometry,
                      BitmapFragmentTable* images, float scale);

// Borders on the border box (style none or hidden and invisible sides draw nothing).
void paintBorders(DrawList& list, const ComputedStyle& style, const BoxGeometry& geometry, float scale);
void paintOutline(DrawList& list, const ComputedStyle& style, const BoxGeometry& geometry, float scale);

} // namespace qz::css
