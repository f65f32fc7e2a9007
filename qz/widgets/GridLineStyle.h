// qz::GridLineStyle: the background grid of a zoomable canvas. Lines fall at power-of-two multiples of the
// content unit, never closer on screen than the style's spacing; every fourth and sixteenth line is drawn
// in the medium and coarse styles.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/DpiScaling.h"

#include <cstdint>

namespace qz {

class DrawList;

struct GridLineStyle {
    struct Level {
        uint32_t color;  // 0xAABBGGRR
        float thickness; // 96-dpi pixels
    };
    // Fine, medium (every 4th fine position) and coarse (every 16th).
    Level levels[3] = {{0x40ff0000u, 1.0f}, {0xc0ff0000u, 1.0f}, {0xffff00ffu, 1.0f}};
    int32_t spacing = 12; // least distance between two fine lines on screen, 96-dpi pixels

    // The part of the content in view, in content units.
    struct Bounds {
        double x0, y0, x1, y1;
    };

    // The fine step in content units for `span` units shown over `pixels` pixels: the smallest power of two
    // (possibly a fraction) at least `spacing` pixels long on screen.
    static double stepFor(double span, double pixels, double spacing);

    // Fills the lines visible in `content` shown over `target`, level by level, vertical lines before
    // horizontal ones. Nothing for content under one unit wide or high, non-finite content, or an empty
    // target.
    void paint(DrawList* list, const Bounds& content, const jx::RectT<int32_t>& target, DpiRatio ratio) const;

private:
    struct Axis;
    void paintLevel(DrawList* list, const Axis& axis, int level, const jx::RectT<int32_t>& target,
                    int64_t thickness) const;
};

} // namespace qz
