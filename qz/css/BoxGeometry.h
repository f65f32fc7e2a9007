// The geometry one box paint derives from a style before drawing its layers, shared by the painters of
// backgrounds, gradients and image layers. All in device pixels.
#pragma once

#include <cstdint>

namespace qz::css {

struct ComputedStyle;

inline constexpr float kRadiansPerDegree = 0.017453292f;

inline bool isTransparent(uint32_t color) {
    return (color >> 24) == 0;
}

struct BoxF {
    float x = 0, y = 0, w = 0, h = 0;
    bool hasArea() const { return w > 0 && h > 0; }
};

struct BoxGeometry {
    BoxF border;         // the border box
    float outer[4] = {}; // fitted outer radii: top-left, top-right, bottom-right, bottom-left
    BoxF clip;           // background-clip box
    float clipRadii[4] = {};
    BoxF origin; // background positioning area
    float originRadii[4] = {};
    float shadowRadius = 0;
    bool hasRadii = false; // the style declares a radius > 0
    bool empty = false;    // width or height below 1
};

// The geometry of `style` on the border box at `scale`.
void computeBoxGeometry(const ComputedStyle& style, const BoxF& border, float scale, BoxGeometry& out);

// A box of the border box inset by a background-clip/origin keyword, with its radii.
void insetBackgroundBox(const ComputedStyle& style, uint32_t keyword, const BoxGeometry& geometry,
                        float scale, BoxF& box, float radii[4]);

} // namespace qz::css
