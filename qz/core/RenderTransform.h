// qz::RenderTransform: the scale, rotation, translation and pivot (and optional extra matrix) that change
// where a widget and its subtree are drawn and hit, without touching its layout rectangle. Records live
// in a process-wide pool addressed by the widget's 16-bit handle.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class DrawList;

// x' = a·x + c·y + dx, y' = b·x + d·y + dy.
struct Matrix2x3 {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, dx = 0.0f, dy = 0.0f;
    friend bool operator==(const Matrix2x3&, const Matrix2x3&) = default;
};

struct RenderTransform {
    float scale = 1.0f;
    float rotation = 0.0f;             // degrees; positive turns x toward y (clockwise on screen)
    jx::Vec2T<float> translate{};      // pixels
    jx::Vec2T<float> relativeCenter{}; // pivot as fractions of the widget's width and height
    Matrix2x3 matrix{};                // applied to the point before the rest when hasMatrix is set
    uint8_t hasMatrix = 0;

    // Pivot to origin, rotate, scale, back to pivot plus translation; for a widget of w × h.
    Matrix2x3 toMatrix(float w, float h) const;
    // toMatrix, followed (on the point's side) by the extra matrix when there is one.
    Matrix2x3 fullMatrix(float w, float h) const;
    // Multiplies the list's current transform by the full matrix, in the list's user space.
    void applyToDrawList(DrawList* list, jx::Vec2T<int32_t> size) const;
    // Forward and inverse mapping of an integer point, rounded half away from zero and saturated to the
    // 32-bit range (NaN gives 0). A degenerate transform maps back to the pivot (scale 0) or not at all
    // (a singular extra matrix).
    jx::Vec2T<int32_t> mapPoint(jx::Vec2T<int32_t> size, jx::Vec2T<int32_t> point) const;
    jx::Vec2T<int32_t> unmapPoint(jx::Vec2T<int32_t> size, jx::Vec2T<int32_t> point) const;

    // The pool: allocate gives 0xFFFF when full; get answers null for a handle that is not live.
    static uint16_t allocate();
    static void release(uint16_t handle);
    static RenderTransform* get(uint16_t handle);
};

// Rounds half away from zero into the 32-bit range; NaN gives 0.
int32_t roundToInt32(double value);

} // namespace qz
