// Convex fills: a triangle fan over the polygon, cut into sub-fans that share the apex when the
// polygon does not fit one batch, and the same with a fringe centred on the outline.
#include "qz/graphics/render/StrokeGeometry.h"
#include "qz/graphics/render/Stroker.h"

namespace pmw {

namespace fill_convex {

using namespace stroke_geometry;

inline void writeFan(uint16_t* out, uint32_t triangles) {
    for (uint32_t k = 0; k < triangles; ++k) {
        out[3 * k] = 0;
        out[3 * k + 1] = uint16_t(k + 1);
        out[3 * k + 2] = uint16_t(k + 2);
    }
}

} // namespace fill_convex

bool Stroker::fillConvex(const float* points, uint32_t count, const MeshSink* sink) {
    using namespace stroke_geometry;
    if (!points || !sink || count < 3 || !allFinite(points, uint64_t(count) * 2)) return true;
    abandonBatch();
    // Below 3 a sub-fan could hold no triangle and the cut would never advance.
    uint32_t limit = batchVertexLimit < 3 ? 3 : batchVertexLimit;
    if (count <= limit) {
        if (!growIndices(3 * count - 6)) return false;
        fill_convex::writeFan(indices, count - 2);
        if (sink->callback) {
            MeshBatch batch;
            batch.positions = points;
            batch.indices = indices;
            batch.vertexCount = count;
            batch.indexCount = 3 * count - 6;
            sink->callback(sink->user, &batch);
        }
        return true;
    }
    for (uint32_t i = 1; i < count - 1;) {
        uint32_t remaining = count - i;
        uint32_t triangles = remaining - 1 < limit - 2 ? remaining - 1 : limit - 2;
        if (!makeVertexRoom(triangles + 2) || !growIndices(3 * triangles)) {
            abandonBatch();
            return false;
        }
        positions[0] = points[0];
        positions[1] = points[1];
        for (uint32_t k = 0; k <= triangles; ++k) {
            positions[2 * (k + 1)] = points[2 * (i + k)];
            positions[2 * (k + 1) + 1] = points[2 * (i + k) + 1];
        }
        vertexCount = triangles + 2;
        fill_convex::writeFan(indices, triangles);
        indexCount = 3 * triangles;
        handOver(*sink, false, false);
        i += triangles;
    }
    return true;
}

namespace fill_convex {

// Writes the pair of a point: the inner vertex (full colour) and the outer one (transparent).
class FringeFill {
public:
    FringeFill(Stroker& stroker, uint32_t color, float half) : s_(stroker), color_(color), half_(half) {}

    bool pair(Vec2 p, Vec2 dIn, Vec2 dOut) {
        if (!s_.makeVertexRoom(2)) return false;
        Vec2 m = miterBetween(normalOf(dIn), normalOf(dOut)).m;
        vertex(p + half_ * m, color_);
        vertex(p - half_ * m, transparentColor(color_));
        return true;
    }

    void vertex(Vec2 p, uint32_t color) {
        uint32_t index = s_.vertexCount++;
        s_.positions[2 * index] = p.x;
        s_.positions[2 * index + 1] = p.y;
        s_.colors[index] = color;
    }

    Vec2 position(uint32_t index) const { return {s_.positions[2 * index], s_.positions[2 * index + 1]}; }

    void triangle(uint32_t a, uint32_t b, uint32_t c) { appendTriangle(s_, a, b, c); }

    // Interior fan over the inner vertices with the first inner vertex as apex.
    bool fan() {
        uint32_t pairs = s_.vertexCount / 2;
        if (pairs < 3) return true;
        if (!s_.growIndices(3 * pairs - 6)) return false;
        for (uint32_t j = 1; j + 2 <= pairs; ++j)
            triangle(0, 2 * j, 2 * j + 2);
        return true;
    }

private:
    Stroker& s_;
    uint32_t color_;
    float half_;
};

} // namespace fill_convex

bool Stroker::fillConvexAA(const float* points, uint32_t count, uint32_t color, const MeshSink* sink) {
    using namespace stroke_geometry;
    if (!points || !std::isfinite(fringeWidth) || !sink || count < 3 ||
        !allFinite(points, uint64_t(count) * 2))
        return true;
    Vec2 p0 = pointAt(points, 0);
    Vec2 p1 = pointAt(points, 1);
    Vec2 p2 = pointAt(points, 2);
    float turn = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    // With this sign p + half * miter lies inside a convex polygon of either orientation.
    float half = (turn < 0.0f ? -0.5f : 0.5f) * fringeWidth;
    abandonBatch();
    fill_convex::FringeFill fill(*this, color, half);
    uint32_t clear = transparentColor(color);

    Vec2 dFirst = segmentBetween(p0, p1).d;
    Vec2 dIn = dFirst;
    if (!fill.pair(p0, segmentBetween(pointAt(points, count - 1), p0).d, dFirst)) {
        abandonBatch();
        return false;
    }
    Vec2 firstInner = fill.position(0);
    Vec2 firstOuter = fill.position(1);
    uint32_t prevInner = 0;
    for (uint32_t i = 1; i < count; ++i) {
        // A batch that holds only the first pair has nothing to hand over: cutting there would
        // carry the first pair twice and fan a degenerate triangle over it.
        if (uint64_t(vertexCount) + 2 > batchVertexLimit && prevInner != 0) {
            Vec2 inner = fill.position(prevInner);
            Vec2 outer = fill.position(prevInner + 1);
            if (!fill.fan()) {
                abandonBatch();
                return false;
            }
            handOver(*sink, true, false);
            if (!makeVertexRoom(4)) {
                abandonBatch();
                return false;
            }
            fill.vertex(firstInner, color);
            fill.vertex(firstOuter, clear);
            fill.vertex(inner, color);
            fill.vertex(outer, clear);
            prevInner = 2;
        }
        Vec2 p = pointAt(points, i);
        Vec2 dOut = segmentBetween(p, pointAt(points, i + 1 < count ? i + 1 : 0)).d;
        uint32_t current = vertexCount;
        if (!fill.pair(p, dIn, dOut) || !growIndices(6)) {
            abandonBatch();
            return false;
        }
        fill.triangle(prevInner, prevInner + 1, current + 1);
        fill.triangle(prevInner, current + 1, current);
        prevInner = current;
        dIn = dOut;
    }
    if (!growIndices(6)) {
        abandonBatch();
        return false;
    }
    fill.triangle(prevInner, prevInner + 1, 1);
    fill.triangle(prevInner, 1, 0);
    if (!fill.fan()) {
        abandonBatch();
        return false;
    }
    handOver(*sink, true, false);
    return true;
}

} // namespace pmw
