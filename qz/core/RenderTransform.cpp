// Render-transform arithmetic and the process-wide pool of transform records.
#include "qz/core/RenderTransform.h"

#include "qz/base/HandlePool.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>
#include <mutex>

namespace qz {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

struct TransformPool {
    // Covers the pool's bookkeeping only: get returns its pointer after the guard has ended, so
    // reads and writes of a record's fields are not serialised by it.
    std::mutex lock;
    GrowableHandlePool<RenderTransform> records;
};

TransformPool& pool() {
    static TransformPool instance; // created on first use; its destructor only frees memory
    return instance;
}

} // namespace

int32_t roundToInt32(double value) {
    // NaN fails both range comparisons below, so it has to be caught first. The clamps come before
    // the cast because casting an out-of-range double to an integer is undefined. -2.5 gives -3,
    // and 3e9 gives INT32_MAX.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// For a 100 × 50 widget with pivot (0.5, 0.5), rotation 90 and scale 1, px = 50 and py = 25, the
// linear part is a = 0, b = 1, c = -1, d = 0, and the offset is (75, -25). The right edge's middle
// (100, 25) lands on (50, 75), and the pivot stays at (50, 25).
Matrix2x3 RenderTransform::toMatrix(float w, float h) const {
    const float px = w * relativeCenter.x;
    const float py = h * relativeCenter.y;
    const float angle = rotation * kDegreesToRadians;
    const float cosA = std::cos(angle);
    const float sinA = std::sin(angle);
    Matrix2x3 m;
    // a = d = scale and b = c = 0 before the rotation is post-multiplied.
    m.a = scale * cosA;
    m.b = scale * sinA;
    m.c = -scale * sinA;
    m.d = scale * cosA;
    m.dx = px + translate.x;
    m.dy = py + translate.y;
    // Taking away the linear part's image of the pivot makes the pivot itself land on pivot plus
    // translation, whatever the scale and angle.
    m.dx -= m.a * px + m.c * py;
    m.dy -= m.b * px + m.d * py;
    return m;
}

Matrix2x3 RenderTransform::fullMatrix(float w, float h) const {
    const Matrix2x3 m = toMatrix(w, h);
    if (!hasMatrix) return m;
    const Matrix2x3& e = matrix;
    Matrix2x3 n;
    // The product m · e: a point goes through e first, so e's offset is scaled and rotated by m.
    // With scale 2 and no rotation, e.dx = 10 moves the result by 20.
    n.a = m.a * e.a + m.c * e.b;
    n.b = m.b * e.a + m.d * e.b;
    n.c = m.a * e.c + m.c * e.d;
    n.d = m.b * e.c + m.d * e.d;
    n.dx = m.a * e.dx + m.c * e.dy + m.dx;
    n.dy = m.b * e.dx + m.d * e.dy + m.dy;
    return n;
}

void RenderTransform::applyToDrawList(DrawList* list, jx::Vec2T<int32_t> size) const {
    const Matrix2x3 n = fullMatrix(static_cast<float>(size.x), static_cast<float>(size.y));
    list->transform(n.a, n.b, n.c, n.d, n.dx, n.dy, 1);
}

jx::Vec2T<int32_t> RenderTransform::mapPoint(jx::Vec2T<int32_t> size, jx::Vec2T<int32_t> point) const {
    const Matrix2x3 n = fullMatrix(static_cast<float>(size.x), static_cast<float>(size.y));
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    return {roundToInt32(n.a * x + n.c * y + n.dx), roundToInt32(n.b * x + n.d * y + n.dy)};
}

jx::Vec2T<int32_t> RenderTransform::unmapPoint(jx::Vec2T<int32_t> size, jx::Vec2T<int32_t> point) const {
    const float w = static_cast<float>(size.x);
    const float h = static_cast<float>(size.y);
    if (hasMatrix) {
        const Matrix2x3 n = fullMatrix(w, h);
        const double det = double(n.a) * n.d - double(n.b) * n.c;
        // The determinant grows with the square of the scale, so with an extra matrix of
        // determinant 1 a scale of 0.0005 (2.5e-7) already counts as singular.
        if (det > -1e-6 && det < 1e-6) return point;
        const double x = double(point.x) - n.dx;
        const double y = double(point.y) - n.dy;
        return {roundToInt32((n.d * x - n.c * y) / det), roundToInt32((-n.b * x + n.a * y) / det)};
    }
    const float px = w * relativeCenter.x;
    const float py = h * relativeCenter.y;
    // A zero inverse scale drops the offset from the pivot below, so each point maps to the pivot
    // instead of dividing by zero.
    const float inverseScale = std::fabs(scale) <= 1e-6f ? 0.0f : 1.0f / scale;
    const float angle = -rotation * kDegreesToRadians;
    const float cosA = std::cos(angle);
    const float sinA = std::sin(angle);
    // Undoes the steps in reverse order: translation and pivot off, rotate back, unscale, pivot
    // on. In the toMatrix example (50, 75) gives vx = 0, vy = 50 and returns to (100, 25).
    const float vx = static_cast<float>(point.x) - translate.x - px;
    const float vy = static_cast<float>(point.y) - translate.y - py;
    return {roundToInt32(px + inverseScale * (cosA * vx - sinA * vy)),
            roundToInt32(py + inverseScale * (sinA * vx + cosA * vy))};
}

uint16_t RenderTransform::allocate() {
    TransformPool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.records.allocate();
}

void RenderTransform::release(uint16_t handle) {
    TransformPool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.records.release(handle);
}

RenderTransform* RenderTransform::get(uint16_t handle) {
    if (handle == 0xFFFF) return nullptr;
    TransformPool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.records.get(handle);
}

} // namespace qz
