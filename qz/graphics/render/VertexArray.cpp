// Array helpers for copying batches into the context's streams and emitting quads and meshes.
#include "qz/graphics/render/VertexArray.h"

#include <cstring>

namespace pmw {

// Inverts affine matrices and fills index, point and colour arrays with plain loops.
// transformRectCorners expands each record into four points and hands them to transformPoints, in
// the corner order that the two triangles of writeQuadIndices expect. offsetIndices shifts a
// batch's indices by the position its vertices take in a larger array.
bool Transform::invert(Transform& out) const {
    // Read everything first so that the matrix may be inverted in place.
    const float sa = a, sb = b, sc = c, sd = d, se = e, sf = f;
    double det = double(sa) * double(sd) - double(sc) * double(sb);
    if (det > -1e-6 && det < 1e-6) {
        out = Transform{};
        return false;
    }
    // Scaling by 2 with e = 10 has determinant 4, so a becomes 2 / 4 = 0.5 and e becomes (0 - 10 *
    // 2) / 4 = -5, which maps 10 back to 0.
    out.a = float(double(sd) / det);
    out.b = float(double(-sb) / det);
    out.c = float(double(-sc) / det);
    out.d = float(double(sa) / det);
    out.e = float(double(sc * sf - se * sd) / det);
    out.f = float(double(se * sb - sf * sa) / det);
    return true;
}

void offsetIndices(const uint16_t* source, uint32_t count, uint16_t* destination, uint16_t base) {
    if (count == 0) return;
    if (base == 0) {
        if (source != destination) std::memmove(destination, source, size_t(count) * sizeof(uint16_t));
        return;
    }
    // Going upwards suits the same array or a destination below the source; one starting partway
    // into the source would read indices already shifted. Index 65535 with base 2 wraps to 1.
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = uint16_t(source[i] + base);
}

void transformPoints(const float* source, uint32_t count, float* destination, const Transform& m) {
    for (uint32_t i = 0; i < count; ++i) {
        // Both coordinates are loaded before either is written, since the second output still
        // needs the old x when working in place.
        float x = source[2 * i];
        float y = source[2 * i + 1];
        destination[2 * i] = m.a * x + m.c * y + m.e;
        destination[2 * i + 1] = m.b * x + m.d * y + m.f;
    }
}

void transformRectCorners(const void* records, uint32_t count, const Transform& m, float* destination) {
    constexpr size_t kRecordBytes = 32;
    const unsigned char* record = static_cast<const unsigned char*>(records);
    for (uint32_t i = 0; i < count; ++i, record += kRecordBytes) {
        float r[4];
        // Copying the bytes asks no float alignment of the records.
        std::memcpy(r, record, sizeof(r));
        const float corners[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
        transformPoints(corners, 4, destination + 8 * size_t(i), m);
    }
}

void writeQuadIndices(uint16_t* destination, uint32_t quadCount, uint16_t base) {
    uint16_t b = base;
    for (uint32_t q = 0; q < quadCount; ++q, b = uint16_t(b + 4)) {
        uint16_t* out = destination + 6 * size_t(q);
        out[0] = b;
        out[1] = uint16_t(b + 1);
        out[2] = uint16_t(b + 2);
        out[3] = b;
        out[4] = uint16_t(b + 2);
        out[5] = uint16_t(b + 3);
    }
}

void fillColors(uint32_t* destination, uint32_t count, const uint32_t* value) {
    const uint32_t v = *value;
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = v;
}

void fillVec2(float* destination, uint32_t count, const float* pair) {
    float two[2];
    // The pair is copied out first, so it may itself lie inside the destination.
    std::memcpy(two, pair, sizeof(two));
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(destination + 2 * size_t(i), two, sizeof(two));
}

} // namespace pmw
