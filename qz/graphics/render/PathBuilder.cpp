// Flattening of path commands into sub-paths of points. Every operation makes room for all the points
// it may add before it adds the first one, so a failed growth leaves the path as it was.
#include "qz/graphics/render/PathBuilder.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pmw {
namespace {

// Turns moves, lines, curves and shapes into points of one array, divided into sub-paths that are
// runs of that array. Only the newest sub-path grows, so its last point is also the last point of
// the array. quadTo goes through bezierTo, arcTo through arc, and both rounded rectangles through
// roundedShape; all of them end in lineTo, moveTo or appendPoint. The scale and tolerance given to
// reset decide how finely curves are divided, so reset comes before the drawing calls. appendPoint
// checks nothing: room and a current sub-path must exist before it is called.
constexpr float kPathPi = 3.14159265358979323846f;
constexpr float kPathHalfPi = kPathPi / 2;
constexpr float kPathTwoPi = kPathPi * 2;
constexpr float kSamePointSquared = 0.00001f;
constexpr uint32_t kPointAlignment = 16;
// Second halves that bezierTo can hold back at once. This limits the pending pieces, not the depth
// of division: a half taken off the stack can be split again with the room it freed.
constexpr uint32_t kBezierStack = 10;

bool isFiniteCoordinate(float v) {
    return std::isfinite(v);
}

template <typename... T>
bool allCoordinatesFinite(T... values) {
    return (isFiniteCoordinate(values) && ...);
}

float pointDistanceSquared(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy;
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
float distanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
    // t is the projection onto the segment, 0 at a and 1 at b, clamped so that points beyond an
    // end are measured to that end. For (0, 0)-(10, 0) and the point (13, 4), t drops from 1.3 to
    // 1 and the distance is 5.
    const float dx = bx - ax, dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::sqrt(pointDistanceSquared(px, py, ax + t * dx, ay + t * dy));
}

} // namespace

PathBuilder* PathBuilder::create(AllocatorI* allocator) {
    if (!allocator) return nullptr;
    void* block = allocator->realloc(nullptr, sizeof(PathBuilder), alignof(PathBuilder), nullptr, 0);
    if (!block) return nullptr;
    PathBuilder* builder = new (block) PathBuilder();
    builder->allocator_ = allocator;
    return builder;
}

void PathBuilder::destroy(PathBuilder* builder) {
    if (!builder) return;
    AllocatorI* allocator = builder->allocator_;
    if (builder->points_) allocator->realloc(builder->points_, 0, kPointAlignment, nullptr, 0);
    if (builder->subPaths_) allocator->realloc(builder->subPaths_, 0, alignof(SubPath), nullptr, 0);
    builder->~PathBuilder();
    allocator->realloc(builder, 0, alignof(PathBuilder), nullptr, 0);
}

void PathBuilder::reset(float scale, float tolerance) {
    scale_ = scale;
    tolerance_ = tolerance;
    // The squared distance below which lineTo skips a point is 0.1 in device pixels, a length of
    // about 0.32, brought back to path units: scale 2 gives 0.1 / 4 = 0.025. The floor on the
    // scale avoids a division by zero.
    const float s = std::max(scale, 0.00001f);
    minDistanceSquared_ = 0.1f / (s * s);
    pointCount_ = 0;
    subPathCount_ = 0;
    current_ = -1;
    if (!subPaths_) {
        void* block = allocator_->realloc(nullptr, 16 * sizeof(SubPath), alignof(SubPath), nullptr, 0);
        if (block) {
            subPaths_ = static_cast<SubPath*>(block);
            subPathCapacity_ = 16;
        }
    }
}

// ---- Storage ----

bool PathBuilder::reservePoints(uint64_t extra) {
    const uint64_t needed = uint64_t(pointCount_) + extra;
    if (needed <= pointCapacity_) return true;
    if (needed > 0x0FFFFFFFu) return false; // 8 bytes a point must stay within 32-bit sizes
    const uint64_t grown = pointCapacity_ ? uint64_t(pointCapacity_) * 3 / 2 : 16;
    const uint64_t capacity = std::max(grown, needed);
    void* block = allocator_->realloc(points_, size_t(capacity) * 8, kPointAlignment, nullptr, 0);
    if (!block) return false;
    // Pointer and capacity change only once the allocation has succeeded, so after a failure they
    // still describe the old array.
    points_ = static_cast<float*>(block);
    pointCapacity_ = uint32_t(capacity);
    return true;
}

bool PathBuilder::startSubPath() {
    if (subPathCount_ == subPathCapacity_) {
        const uint32_t capacity = subPathCapacity_ < 9 ? 16 : subPathCapacity_ * 2;
        void* block =
            allocator_->realloc(subPaths_, size_t(capacity) * sizeof(SubPath), alignof(SubPath), nullptr, 0);
        if (!block) return false;
        subPaths_ = static_cast<SubPath*>(block);
        subPathCapacity_ = capacity;
    }
    subPaths_[subPathCount_] = SubPath{pointCount_, 0, 0};
    current_ = int32_t(subPathCount_++);
    return true;
}

// The caller has reserved the room.
void PathBuilder::appendPoint(float x, float y) {
    points_[2 * pointCount_] = x;
    points_[2 * pointCount_ + 1] = y;
    ++pointCount_;
    ++subPaths_[current_].count;
}

void PathBuilder::lastPoint(float& x, float& y) const {
    const uint32_t last = pointCount_ - 1;
    x = points_[2 * last];
    y = points_[2 * last + 1];
}

// ---- Lines ----

void PathBuilder::moveTo(float x, float y) {
    if (!allCoordinatesFinite(x, y) || !reservePoints(1)) return;
    // An empty current sub-path is taken over instead of starting another. rect and roundedShape
    // rely on this when they open one beforehand.
    if (current_ < 0 || subPaths_[current_].count > 0) {
        if (!startSubPath()) return;
    }
    appendPoint(x, y);
}

void PathBuilder::lineTo(float x, float y) {
    if (!allCoordinatesFinite(x, y)) return;
    if (current_ < 0) {
        moveTo(x, y);
        return;
    }
    // A point too close to the last one is skipped, which also thins the output of bezierTo. An
    // empty sub-path takes its first point untested.
    if (hasCurrentPoint()) {
        float lx, ly;
        lastPoint(lx, ly);
        if (pointDistanceSquared(x, y, lx, ly) < minDistanceSquared_) return;
    }
    if (!reservePoints(1)) return;
    appendPoint(x, y);
}

void PathBuilder::addPoints(const float* points, uint32_t n) {
    if (!points || n == 0) return;
    for (uint32_t i = 0; i < 2 * n; ++i)
        if (!isFiniteCoordinate(points[i])) return;
    if (!reservePoints(n)) return;
    if (current_ < 0 && !startSubPath()) return;
    uint32_t first = 0;
    if (hasCurrentPoint()) {
        float lx, ly;
        lastPoint(lx, ly);
        if (pointDistanceSquared(points[0], points[1], lx, ly) < kSamePointSquared) first = 1;
    }
    for (uint32_t i = first; i < n; ++i)
        appendPoint(points[2 * i], points[2 * i + 1]);
}

void PathBuilder::close() {
    if (current_ < 0) return;
    SubPath& path = subPaths_[current_];
    if (path.closed || path.count < 3) return;
    path.closed = 1;
    // A last point on top of the first is dropped, since the closing edge already leads back
    // there: a square given as five points is stored as four. Lowering pointCount_ is valid
    // because the current sub-path ends the array.
    const uint32_t first = path.first, last = path.first + path.count - 1;
    if (pointDistanceSquared(points_[2 * first], points_[2 * first + 1], points_[2 * last],
                             points_[2 * last + 1]) < kSamePointSquared) {
        --path.count;
        --pointCount_;
    }
}

// ---- Curves ----

void PathBuilder::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (!allCoordinatesFinite(c1x, c1y, c2x, c2y, x, y)) return;
    if (!hasCurrentPoint()) moveTo(c1x, c1y);
    if (!hasCurrentPoint()) return;
    float segment[8];
    lastPoint(segment[0], segment[1]);
    segment[2] = c1x, segment[3] = c1y, segment[4] = c2x, segment[5] = c2y, segment[6] = x, segment[7] = y;
    float stack[kBezierStack][8];
    uint32_t depth = 0;
    // Squared flatness bound in path units. With tolerance 0.25 the summed distances may reach 0.5
    // at scale 1 and 0.25 at scale 2, half a pixel both times.
    const float limit = tolerance_ / (scale_ * scale_);
    for (;;) {
        const float* s = segment;
        // Flat when the control points' distances from the chord sum to at most sqrt(limit). Distances
        // are to the chord segment, not its line: controls beyond an end (an overshooting curve, or a
        // loop back to its start) would otherwise pass as flat while the curve strays from the chord.
        const float v = distanceToSegment(s[2], s[3], s[0], s[1], s[6], s[7]) +
                        distanceToSegment(s[4], s[5], s[0], s[1], s[6], s[7]);
        const bool flat = v * v <= limit;
        if (flat || depth == kBezierStack) {
            // A segment still curved with the stack full is dropped: its end point is not added.
            if (flat) lineTo(s[6], s[7]);
            // The first half of a split is worked on at once and the latest pending half comes off
            // next, so end points are added in order from the start of the curve to its end.
            if (depth == 0) return;
            std::copy(stack[depth - 1], stack[depth - 1] + 8, segment);
            --depth;
            continue;
        }
        // De Casteljau split at t = 0.5: the second half waits on the stack.
        const float x01 = (s[0] + s[2]) * 0.5f, y01 = (s[1] + s[3]) * 0.5f;
        const float x12 = (s[2] + s[4]) * 0.5f, y12 = (s[3] + s[5]) * 0.5f;
        const float x23 = (s[4] + s[6]) * 0.5f, y23 = (s[5] + s[7]) * 0.5f;
        const float x012 = (x01 + x12) * 0.5f, y012 = (y01 + y12) * 0.5f;
        const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
        const float mx = (x012 + x123) * 0.5f, my = (y012 + y123) * 0.5f;
        // s points into segment, so the second half, which needs the old end point s[6], s[7],
        // must be stored before the first half overwrites segment.
        float* second = stack[depth++];
        const float secondHalf[8] = {mx, my, x123, y123, x23, y23, s[6], s[7]};
        std::copy(secondHalf, secondHalf + 8, second);
        const float firstHalf[8] = {s[0], s[1], x01, y01, x012, y012, mx, my};
        std::copy(firstHalf, firstHalf + 8, segment);
    }
}

void PathBuilder::quadTo(float cx, float cy, float x, float y) {
    if (!allCoordinatesFinite(cx, cy, x, y)) return;
    if (!hasCurrentPoint()) moveTo(cx, cy);
    if (!hasCurrentPoint()) return;
    float lx, ly;
    lastPoint(lx, ly);
    // A quadratic curve equals the cubic whose controls lie two thirds of the way from each end to
    // the single control. From (0, 0) by (3, 6) to (6, 0) they are (2, 4) and (4, 4).
    const float k = 2.0f / 3.0f;
    bezierTo(lx + k * (cx - lx), ly + k * (cy - ly), x + k * (cx - x), y + k * (cy - y), x, y);
}

float PathBuilder::segmentAngle(float radius) const {
    // da is half the angle one chord may span; the chord's middle then stays less than the
    // tolerance away from the arc. Radius 10 at scale 1 with tolerance 0.25 gives acos(10 /
    // 10.25), about 0.221, and a gap of about 0.244 pixel.
    const float rs = std::fabs(radius) * scale_;
    const float da = std::acos(rs / (rs + tolerance_));
    // Huge radii make the angle 0 (and the count infinite): a quarter turn gets at most
    // kMaxQuarterSegments segments whatever the radius.
    const float smallest = kPathHalfPi / float(2 * kMaxQuarterSegments);
    // The negated comparison also catches NaN, which 0 / 0 yields for a zero radius with a zero
    // tolerance.
    if (!(da >= smallest)) return smallest;
    return da;
}

uint32_t PathBuilder::quarterSegments(float radius) const {
    // This counts steps of da, while a chord may span two of them, so the callers use half the
    // result for a quarter turn. Radius 10 as above gives 1.571 / 0.221, rounded up to 8, hence 4
    // chords a quarter.
    return uint32_t(std::ceil(kPathHalfPi / segmentAngle(radius)));
}

void PathBuilder::arc(float cx, float cy, float r, float a0, float a1, bool clockwise) {
    if (!allCoordinatesFinite(cx, cy, r, a0, a1)) return;
    // Both angles are brought into one turn, then one is raised by a turn where needed, so that
    // the sweep is not negative when clockwise and not positive otherwise. From 3 pi / 2 to pi /
    // 2, clockwise moves a1 to 5 pi / 2 for a sweep of pi; counter-clockwise the sweep is -pi.
    a0 = std::fmod(a0, kPathTwoPi);
    if (a0 < 0) a0 += kPathTwoPi;
    a1 = std::fmod(a1, kPathTwoPi);
    if (a1 < 0) a1 += kPathTwoPi;
    if (clockwise) {
        if (a1 < a0) a1 += kPathTwoPi;
    } else if (a0 < a1) {
        a0 += kPathTwoPi;
    }
    const float sweep = a1 - a0;
    const float da = segmentAngle(r);
    const uint32_t n = std::max<uint32_t>(2, uint32_t(std::ceil(std::fabs(sweep) / (2 * da))));
    const float step = sweep / float(n);
    if (!reservePoints(uint64_t(n) + 1)) return;
    const float startX = cx + r * std::cos(a0), startY = cy + r * std::sin(a0);
    if (hasCurrentPoint())
        lineTo(startX, startY);
    else
        moveTo(startX, startY);
    if (!hasCurrentPoint()) return;
    // Turning a unit vector by a fixed step needs sine and cosine only once, not per point. nx
    // holds the new x back because uy still needs the old one.
    const float cs = std::cos(step), sn = std::sin(step);
    float ux = std::cos(a0), uy = std::sin(a0);
    for (uint32_t k = 1; k <= n; ++k) {
        const float nx = ux * cs - uy * sn;
        uy = ux * sn + uy * cs;
        ux = nx;
        appendPoint(cx + r * ux, cy + r * uy);
    }
}

void PathBuilder::arcTo(float x1, float y1, float x2, float y2, float radius) {
    if (!allCoordinatesFinite(x1, y1, x2, y2, radius)) return;
    if (!hasCurrentPoint()) moveTo(x1, y1);
    if (!hasCurrentPoint()) return;
    float x0, y0;
    lastPoint(x0, y0);
    if (radius < 0.00001f || pointDistanceSquared(x0, y0, x1, y1) < 0.00001f ||
        pointDistanceSquared(x2, y2, x1, y1) < 0.00001f) {
        lineTo(x1, y1);
        return;
    }
    float d0x = x0 - x1, d0y = y0 - y1, d1x = x2 - x1, d1y = y2 - y1;
    const float l0 = std::sqrt(d0x * d0x + d0y * d0y), l1 = std::sqrt(d1x * d1x + d1y * d1y);
    d0x /= l0, d0y /= l0, d1x /= l1, d1y /= l1;
    // alpha is the angle between the two legs at the corner, d the distance from the corner to
    // both tangent points. Going from (0, 0) round (10, 0) towards (10, 10) with radius 2, alpha
    // is pi / 2 and d is 2.
    const float alpha = std::acos(std::clamp(d0x * d1x + d0y * d1y, -1.0f, 1.0f));
    const float d = radius / std::tan(alpha / 2);
    // Legs that fold back on each other bring alpha near 0 and d towards infinity; the corner is
    // then left sharp.
    if (!(d <= 10000.0f)) {
        lineTo(x1, y1);
        return;
    }
    // The sign of the cross product tells which way the path turns. In the example it is 1: the
    // centre is (8, 2) and the arc runs clockwise from (8, 0) at -pi / 2 to (10, 2) at 0. arc
    // itself adds the line to the first tangent point.
    if (d1x * d0y - d1y * d0x > 0) {
        const float cx = x1 + d0x * d + d0y * radius, cy = y1 + d0y * d - d0x * radius;
        arc(cx, cy, radius, std::atan2(d0x, -d0y), std::atan2(-d1x, d1y), true);
    } else {
        const float cx = x1 + d0x * d - d0y * radius, cy = y1 + d0y * d + d0x * radius;
        arc(cx, cy, radius, std::atan2(-d0x, d0y), std::atan2(d1x, -d1y), false);
    }
}

// ---- Shapes ----

void PathBuilder::rect(float x, float y, float w, float h) {
    if (!allCoordinatesFinite(x, y, w, h) || std::fabs(w) < 0.00001f || std::fabs(h) < 0.00001f) return;
    // With a full table this opens an empty sub-path, which moveTo then fills, so the table has
    // grown before the first point is added.
    if (!reservePoints(4) || (subPathCount_ == subPathCapacity_ && !startSubPath())) return;
    moveTo(x, y);
    lineTo(x, y + h);
    lineTo(x + w, y + h);
    lineTo(x + w, y);
    close();
}

// v points around (cx, cy) after startAngle, each `step` further; appended without the distance test.
void PathBuilder::corner(float cx, float cy, float r, float startAngle, uint32_t steps, float step) {
    const float cs = std::cos(step), sn = std::sin(step);
    float ux = std::cos(startAngle), uy = std::sin(startAngle);
    for (uint32_t k = 1; k <= steps; ++k) {
        const float nx = ux * cs - uy * sn;
        uy = ux * sn + uy * cs;
        ux = nx;
        appendPoint(cx + r * ux, cy + r * uy);
    }
}

void PathBuilder::roundedRect(float x, float y, float w, float h, float r) {
    roundedShape(x, y, w, h, r, r, r, r, true);
}

void PathBuilder::roundedRectVarying(float x, float y, float w, float h, float topLeft, float topRight,
                                     float bottomRight, float bottomLeft) {
    roundedShape(x, y, w, h, topLeft, topRight, bottomRight, bottomLeft, false);
}

// Corners go counter-clockwise on screen: top left, bottom left, bottom right, top right. The varying
// form starts with the top-left corner; the uniform one starts where that corner ends and draws it last.
void PathBuilder::roundedShape(float x, float y, float w, float h, float topLeft, float topRight,
                               float bottomRight, float bottomLeft, bool topLeftLast) {
    if (!allCoordinatesFinite(x, y, w, h, topLeft, topRight, bottomRight, bottomLeft)) return;
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    if (topLeft < 0.1f && topRight < 0.1f && bottomRight < 0.1f && bottomLeft < 0.1f) {
        rect(x, y, w, h);
        return;
    }
    // Radii are capped at half the shorter side so that neighbouring corners cannot overlap: a 100
    // by 20 rectangle with radius 15 gets 10.
    const float limit = std::min(w, h) / 2;
    const float radii[4] = {std::min(topLeft, limit), std::min(bottomLeft, limit),
                            std::min(bottomRight, limit), std::min(topRight, limit)};
    uint32_t steps[4];
    // The eight extra points cover the opening move and the four corner starts; corner appends its
    // own steps without checking for room.
    uint64_t room = 8;
    for (int i = 0; i < 4; ++i) {
        steps[i] = radii[i] < 0.1f ? 0 : std::max<uint32_t>(2, quarterSegments(radii[i])) / 2;
        room += steps[i];
    }
    if (!reservePoints(room)) return;
    if (current_ < 0 || subPaths_[current_].count > 0) {
        if (!startSubPath()) return;
    }
    struct Corner {
        float cx, cy, angle, px, py; // centre, first angle, and the point of a sharp corner
    };
    const Corner corners[4] = {
        {x + radii[0], y + radii[0], -kPathHalfPi, x, y},
        {x + radii[1], y + h - radii[1], kPathPi, x, y + h},
        {x + w - radii[2], y + h - radii[2], kPathHalfPi, x + w, y + h},
        {x + w - radii[3], y + radii[3], 0.0f, x + w, y},
    };
    static constexpr int kVaryingOrder[4] = {0, 1, 2, 3};
    static constexpr int kUniformOrder[4] = {1, 2, 3, 0};
    const int* order = topLeftLast ? kUniformOrder : kVaryingOrder;
    if (topLeftLast) moveTo(x, y + radii[0]);
    for (int k = 0; k < 4; ++k) {
        const int i = order[k];
        const Corner& c = corners[i];
        const bool first = k == 0 && !topLeftLast;
        const float sx = steps[i] ? c.cx + radii[i] * std::cos(c.angle) : c.px;
        const float sy = steps[i] ? c.cy + radii[i] * std::sin(c.angle) : c.py;
        if (first)
            moveTo(sx, sy);
        else
            lineTo(sx, sy);
        if (steps[i]) corner(c.cx, c.cy, radii[i], c.angle, steps[i], -kPathHalfPi / float(steps[i]));
    }
    // In the uniform form the top-left arc ends back at the starting point, and close removes that
    // duplicate.
    close();
}

void PathBuilder::ellipse(float cx, float cy, float rx, float ry) {
    if (!allCoordinatesFinite(cx, cy, rx, ry)) return;
    const float r = std::max(std::fabs(rx), std::fabs(ry));
    // m is the number of points in the full turn, at least 4, set by the larger radius: 10 at
    // scale 1 and tolerance 0.25 gives 2 * 8 = 16. The loop stops at m - 1 because step m would
    // repeat the start.
    const uint32_t m = 2 * std::max<uint32_t>(2, quarterSegments(r));
    if (!reservePoints(m)) return;
    if (current_ < 0 || subPaths_[current_].count > 0) {
        if (!startSubPath()) return;
    }
    appendPoint(cx + rx, cy);
    const float s = -kPathTwoPi / float(m);
    const float cs = std::cos(s), sn = std::sin(s);
    float ux = 1.0f, uy = 0.0f;
    for (uint32_t k = 1; k < m; ++k) {
        const float nx = ux * cs - uy * sn;
        uy = ux * sn + uy * cs;
        ux = nx;
        appendPoint(cx + rx * ux, cy + ry * uy);
    }
    close();
}

} // namespace pmw
