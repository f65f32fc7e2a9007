// Bands between two curves sampled at evenly spaced x: a strip of quads shading from one curve's
// colour to the other's, optionally with a fringe of at least one pixel outside each curve.
#include "qz/graphics/render/StrokeGeometry.h"
#include "qz/graphics/render/Stroker.h"

namespace pmw {

namespace fill_band {

using namespace stroke_geometry;

inline float sampleX(uint32_t i, float x0, float dx) {
    return i == 0 ? x0 : float(i) * dx + x0;
}

// Value `which` (0 first, 1 second) of sample i.
inline float value(const float* samples, uint32_t i, int which) {
    return samples[2 * i + which];
}

inline Vec2 unitOr(float x, float y) {
    float length2 = x * x + y * y;
    if (!(length2 > kMinSegmentLength2)) return {1.0f, 0.0f};
    float inv = 1.0f / std::sqrt(length2);
    return {x * inv, y * inv};
}

// Offset direction of one curve at sample i: the normals of its neighbouring pieces, mitred where the
// mitre stays short against the fringe, otherwise the normal of the chord across the sample.
inline Vec2 offsetDirection(const float* samples, uint32_t count, uint32_t i, int which, float dx, float e) {
    if (i == 0 || i + 1 == count) {
        uint32_t a = i == 0 ? 0 : i - 1;
        return normalOf(unitOr(dx, value(samples, a + 1, which) - value(samples, a, which)));
    }
    float before = value(samples, i, which) - value(samples, i - 1, which);
    float after = value(samples, i + 1, which) - value(samples, i, which);
    Miter miter = miterBetween(normalOf(unitOr(dx, before)), normalOf(unitOr(dx, after)));
    float length2 = smaller(dx * dx + before * before, dx * dx + after * after);
    if (miter.q * 16.0f >= 1.0f && (length2 / (e * e) + 1.0f) * miter.q >= 1.0f) return miter.m;
    return normalOf(unitOr(2.0f * dx, value(samples, i + 1, which) - value(samples, i - 1, which)));
}

class BandWriter {
public:
    explicit BandWriter(Stroker& stroker) : s_(stroker) {}

    void vertex(float x, float y, uint32_t color) {
        uint32_t index = s_.vertexCount++;
        s_.positions[2 * index] = x;
        s_.positions[2 * index + 1] = y;
        s_.colors[index] = color;
    }

    void triangle(uint32_t a, uint32_t b, uint32_t c) { appendTriangle(s_, a, b, c); }

    // Hands the batch over when `room` more vertices would not fit and copies its last `carry`
    // vertices to the start of the next one.
    bool roomTest(const MeshSink& sink, uint32_t room, uint32_t carry) {
        if (uint64_t(s_.vertexCount) + room <= s_.batchVertexLimit) return true;
        float pos[8];
        uint32_t col[4];
        uint32_t first = s_.vertexCount - carry;
        for (uint32_t k = 0; k < carry; ++k) {
            pos[2 * k] = s_.positions[2 * (first + k)];
            pos[2 * k + 1] = s_.positions[2 * (first + k) + 1];
            col[k] = s_.colors[first + k];
        }
        s_.handOver(sink, true, false);
        if (!s_.makeVertexRoom(carry)) return false;
        for (uint32_t k = 0; k < carry; ++k)
            vertex(pos[2 * k], pos[2 * k + 1], col[k]);
        return true;
    }

private:
    Stroker& s_;
};

// A band needs two samples at least, a sink and finite numbers; otherwise it draws nothing.
inline bool bandInputUsable(const float* samples, uint32_t count, float x0, float dx, const MeshSink* sink) {
    return samples && sink && count >= 2 && std::isfinite(x0) && std::isfinite(dx) &&
           stroke_geometry::allFinite(samples, uint64_t(count) * 2);
}

} // namespace fill_band

bool Stroker::fillBand(const float* samples, uint32_t count, float x0, float dx, uint32_t color1,
                       uint32_t color2, const MeshSink* sink) {
    using namespace stroke_geometry;
    if (!fill_band::bandInputUsable(samples, count, x0, dx, sink)) return true;
    abandonBatch();
    fill_band::BandWriter band(*this);
    if (!makeVertexRoom(2)) {
        abandonBatch();
        return false;
    }
    band.vertex(x0, samples[1], color1);
    band.vertex(x0, samples[0], color2);
    for (uint32_t i = 1; i < count; ++i) {
        if (!band.roomTest(*sink, 2, 2) || !makeVertexRoom(2) || !growIndices(6)) {
            abandonBatch();
            return false;
        }
        float x = fill_band::sampleX(i, x0, dx);
        band.vertex(x, samples[2 * i + 1], color1);
        band.vertex(x, samples[2 * i], color2);
        uint32_t k = vertexCount;
        band.triangle(k - 4, k - 2, k - 1);
        band.triangle(k - 4, k - 1, k - 3);
    }
    handOver(*sink, true, false);
    return true;
}

bool Stroker::fillBandAA(const float* samples, uint32_t count, float x0, float dx, uint32_t color1,
                         uint32_t color2, const MeshSink* sink) {
    using namespace stroke_geometry;
    if (!fill_band::bandInputUsable(samples, count, x0, dx, sink)) return true;
    abandonBatch();
    float e = larger(fringeWidth, 1.0f);
    uint32_t clear1 = transparentColor(color1);
    uint32_t clear2 = transparentColor(color2);
    fill_band::BandWriter band(*this);
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0 && (!band.roomTest(*sink, 4, 4) || !growIndices(18))) {
            abandonBatch();
            return false;
        }
        if (!makeVertexRoom(4)) {
            abandonBatch();
            return false;
        }
        float x = fill_band::sampleX(i, x0, dx);
        float a = samples[2 * i];
        float b = samples[2 * i + 1];
        Vec2 dB = fill_band::offsetDirection(samples, count, i, 1, dx, e);
        Vec2 dA = fill_band::offsetDirection(samples, count, i, 0, dx, e);
        uint32_t f = vertexCount;
        band.vertex(x + e * dB.x, b + e * dB.y, clear1);
        band.vertex(x, b, color1);
        band.vertex(x, a, color2);
        band.vertex(x - e * dA.x, a - e * dA.y, clear2);
        if (i == 0) continue;
        band.triangle(f - 4, f, f + 1);
        band.triangle(f - 4, f + 1, f - 3);
        band.triangle(f - 3, f + 1, f + 2);
        band.triangle(f - 3, f + 2, f - 2);
        band.triangle(f - 2, f + 2, f + 3);
        band.triangle(f - 2, f + 3, f - 1);
    }
    handOver(*sink, true, false);
    return true;
}

} // namespace pmw
