// Small array helpers that the vector-graphics context uses when it copies batches into its streams
// and emits images, glyph quads and meshes. None allocates or keeps state; the caller sizes every array.
#pragma once

#include <cstdint>

namespace pmw {

// 2x3 affine matrix: (x, y) -> (a*x + c*y + e, b*x + d*y + f).
struct Transform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 0.0f;

    // Writes the inverse to `out` and returns true; a determinant within (-1e-6, 1e-6) writes the
    // identity and returns false. `out` may be this matrix.
    bool invert(Transform& out) const;
};

// destination[i] = (source[i] + base) mod 65536. Source and destination may be the same array.
void offsetIndices(const uint16_t* source, uint32_t count, uint16_t* destination, uint16_t base);
// Applies the matrix to count (x, y) pairs; source and destination may be the same array.
void transformPoints(const float* source, uint32_t count, float* destination, const Transform& matrix);
// Each 32-byte record starts with x0, y0, x1, y1 (the rest is not read); writes its four corners
// (x0,y0), (x1,y0), (x1,y1), (x0,y1) transformed: 4 * count pairs in all.
void transformRectCorners(const void* records, uint32_t count, const Transform& matrix, float* destination);
// Six indices per quad: (b, b+1, b+2), (b, b+2, b+3), b starting at base and rising by 4 (mod 65536).
void writeQuadIndices(uint16_t* destination, uint32_t quadCount, uint16_t base);
// Writes *value into count 32-bit words.
void fillColors(uint32_t* destination, uint32_t count, const uint32_t* value);
// Writes the pair (pair[0], pair[1]) into count 8-byte pairs, bit for bit.
void fillVec2(float* destination, uint32_t count, const float* pair);

} // namespace pmw
