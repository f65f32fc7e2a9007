// CPU twins of the oscilloscope's phosphor programs, per pixel in float as the pixel stages compute them.
// The textures are read as the programs read them: Load with coordinates clamped to the image, or the
// renderer's linear, edge-clamped sampler.
#include "qz/audio/widgets/reference/AudioProgramTwins.h"

#include "qz/audio/widgets/AudioPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::reference {
namespace {

// The 96-byte record every phosphor program receives; the trace samples follow it, four to a register.
struct PhosphorUniforms {
    // Only four entries are read here: [0][0] and [1][1] scale x and y, [2][0] and [2][1] shift
    // them.
    float transform[3][4];
    uint32_t resolution[2];
    float beamRadius, intensity, gamma, decayPerSample;
    uint32_t numSamples;
    float screenDecay, bloom, bloomSize, persistBlur;
    float extra;                             // composite: the floor of the maximum
    float sampleLow, sampleSpan, pad0, pad1; // trace runs: the range of the samples' 16-bit codes
};
// The record is 28 fields of four bytes with no gaps. uniformsOf copies raw bytes over it, so a
// field moved or resized here would shift the meaning of everything after it.
static_assert(sizeof(PhosphorUniforms) == 112);

// A record shorter than the struct leaves the remaining fields zero, and bytes beyond the struct
// are ignored.
PhosphorUniforms uniformsOf(const ProgramInputs& in) {
    PhosphorUniforms p{};
    std::memcpy(&p, in.constants, std::min<size_t>(sizeof p, in.constantBytes));
    return p;
}

// Coordinates are signed so that -1, one texel off the left edge, clamps to 0 and does not wrap to
// a huge index. The image must be at least 1 x 1, or the clamp's upper bound falls below its lower
// one.
Rgba loadClamped(const FloatImage& image, int64_t x, int64_t y) {
    return image.at(uint32_t(std::clamp<int64_t>(x, 0, int64_t(image.width) - 1)),
                    uint32_t(std::clamp<int64_t>(y, 0, int64_t(image.height) - 1)));
}

// Bilinear read at (u, v) with edges clamped, as the renderer's custom sampler filters.
Rgba sampleLinear(const FloatImage& image, float u, float v) {
    // Subtracting half a texel puts texel centres on whole numbers: at width 4, u = 0.5 gives x =
    // 1.5, an even mix of texels 1 and 2. At u = 0, x is -0.5; floor makes that texel -1 with
    // fraction 0.5, and the clamped loads return the edge colour.
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const int64_t ix = int64_t(x0), iy = int64_t(y0);
    const Rgba a = loadClamped(image, ix, iy), b = loadClamped(image, ix + 1, iy);
    const Rgba c = loadClamped(image, ix, iy + 1), d = loadClamped(image, ix + 1, iy + 1);
    auto mix = [](const Rgba& p, const Rgba& q, float t) {
        return Rgba{p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                    p.a + (q.a - p.a) * t};
    };
    return mix(mix(a, b, fx), mix(c, d, fx), fy);
}

// e0 and e1 must differ, as their difference is the divisor. A quarter of the way across gives
// 0.15625.
float smoothstepf(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Only alpha carries the factor: a screenDecay of 0 gives 1, and 0.6931 gives about 0.5.
Rgba decayPixel(const ProgramInputs& in, uint32_t, uint32_t, uint32_t, uint32_t) {
    return {0.0f, 0.0f, 0.0f, std::exp(-uniformsOf(in).screenDecay)};
}

Rgba blurPixel(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const PhosphorUniforms p = uniformsOf(in);
    const float r = std::max(p.persistBlur, 0.0f);
    const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
    // Taps lie r pixels apart, measured in the record's resolution. The weights depend on the tap
    // index alone, so r widens the blur without changing them; at r = 0 all 25 taps read the same
    // point.
    const float du = r / float(p.resolution[0]), dv = r / float(p.resolution[1]);
    float sum = 0.0f, weights = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const float w = std::exp(-0.5f * float(i * i + j * j));
            sum += w * sampleLinear(*in.textures[0], u + float(i) * du, v + float(j) * dv).r;
            weights += w;
        }
    // Dividing by the summed weights leaves an evenly lit image unchanged.
    return {sum / weights, 0.0f, 0.0f, 1.0f};
}

// One Gaussian of 24 taps each side along (du, dv) per tap index.
Rgba bloomBlur(const ProgramInputs& in, float u, float v, bool vertical) {
    const PhosphorUniforms p = uniformsOf(in);
    const float radius = p.bloomSize;
    // Radius 48 gives a sigma of about 16 and taps 2 pixels apart, so the last one sits three
    // sigmas out with weight 0.011. The floors hold for small radii; without the one on sigma, a
    // radius of 0 would divide by zero in the weight.
    const float sigma = std::max(radius * 0.3333f, 0.5f), spacing = std::max(radius / 24.0f, 0.5f);
    const float stepU = vertical ? 0.0f : spacing / float(p.resolution[0]);
    const float stepV = vertical ? spacing / float(p.resolution[1]) : 0.0f;
    // The centre tap has weight 1, hence the starting norm; each step then adds a mirrored pair
    // and twice its weight.
    Rgba sum = sampleLinear(*in.textures[0], u, v);
    float norm = 1.0f;
    for (int i = 1; i <= 24; ++i) {
        const float d = float(i) * spacing;
        const float w = std::exp(-(d * d) / (2.0f * sigma * sigma));
        const Rgba a = sampleLinear(*in.textures[0], u + float(i) * stepU, v + float(i) * stepV);
        const Rgba b = sampleLinear(*in.textures[0], u - float(i) * stepU, v - float(i) * stepV);
        sum = {sum.r + w * (a.r + b.r), sum.g + w * (a.g + b.g), sum.b + w * (a.b + b.b),
               sum.a + w * (a.a + b.a)};
        norm += 2.0f * w;
    }
    return {sum.r / norm, sum.g / norm, sum.b / norm, sum.a / norm};
}

Rgba bloomHPixel(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return bloomBlur(in, (float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height), false);
}

Rgba bloomVPixel(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // The strength is applied in the vertical pass alone. Scaling in bloomHPixel as well would
    // square it once the two passes are chained.
    const float bloom = uniformsOf(in).bloom;
    const Rgba b = bloomBlur(in, (float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height), true);
    return {b.r * bloom, b.g * bloom, b.b * bloom, 0.0f};
}

// The largest red of the 4 x 4 source texels under a target texel, over both textures; the source size is
// the record's resolution.
Rgba maxPixel(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t, uint32_t) {
    const PhosphorUniforms p = uniformsOf(in);
    float m = 0.0f;
    for (int t = 0; t < 2; ++t) {
        const FloatImage& image = *in.textures[t];
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i) {
                // Target column 10 reads source columns 40 to 43; with a source 42 wide the last
                // two repeat column 41.
                const uint32_t sx = std::min(x * 4 + i, p.resolution[0] - 1);
                const uint32_t sy = std::min(y * 4 + j, p.resolution[1] - 1);
                m = std::max(m, loadClamped(image, sx, sy).r);
            }
    }
    return {m, 0.0f, 0.0f, 1.0f};
}

Rgba compositePixel(const ProgramInputs& in, uint32_t x, uint32_t y, uint32_t, uint32_t) {
    const PhosphorUniforms p = uniformsOf(in);
    // The fourth texture is optional: without it the maximum starts at 0 and the record's floor
    // decides. The final 0.000001 keeps an all-dark picture from dividing by zero.
    const float top = in.textures[3] ? loadClamped(*in.textures[3], 0, 0).r : 0.0f;
    const float maxv = std::max(std::max(top, p.extra), 0.000001f);
    // Red 0.5 at intensity 1 under a maximum of 2 gives 0.25, and a gamma of 0.5 lifts that to
    // 0.5.
    const float i0 = std::pow(loadClamped(*in.textures[0], x, y).r * p.intensity / maxv, p.gamma);
    const float i1 = std::pow(loadClamped(*in.textures[1], x, y).r * p.intensity / maxv, p.gamma);
    // The two brightnesses become u coordinates into the third texture, at v = 0.25 for the first
    // trace and 0.75 for the second, which are the row centres if it is two texels high. Values
    // above 1 take the edge colour.
    const Rgba c0 = sampleLinear(*in.textures[2], i0, 0.25f), c1 = sampleLinear(*in.textures[2], i1, 0.75f);
    return {c0.r + c1.r, c0.g + c1.g, c0.b + c1.b, 1.0f};
}

// Value i of the samples' texture: 1024-texel rows, two 16-bit codes a texel, high byte first.
float sampleAt(const PhosphorUniforms& p, const FloatImage& texels, uint32_t i) {
    // Value 2050 is in texel 1025, so column 1 of row 1, in red and green; value 2051 is in blue
    // and alpha of the same texel.
    const uint32_t t = i >> 1;
    const Rgba e = loadClamped(texels, t & 1023, t >> 10);
    // Channels run from 0 to 1, so 65280 (255 x 256) restores the high byte in its place and 255
    // the low one: bytes 128 and 0 make 32768.
    const float code = (i & 1) ? e.b * 65280.0f + e.a * 255.0f : e.r * 65280.0f + e.g * 255.0f;
    return p.sampleLow + code / 65535.0f * p.sampleSpan;
}

// The beam's brightness at (u, lateral) in beam radii of a segment len radii long.
float beamValue(float u, float lateral, float len) {
    constexpr float sigma = 0.25f;
    auto g = [](float x) { return 1.0f - smoothstepf(0.0f, 1.6f, std::fabs(x)); };
    auto e = [](float x) { return 2.0f * smoothstepf(-2.0f, 2.0f, x) - 1.0f; };
    // A segment of no length is drawn as a round spot; the formula below divides by len.
    if (len / sigma < 0.01f) return g(std::hypot(u, lateral) / sigma);
    // This averages a Gaussian spot moved along the segment; the constant is half the square root
    // of pi. Longer segments come out dimmer: on the axis at mid-length, len 4 gives about 0.111
    // and len 8 half of that.
    return 0.88622692545275801365f * sigma / len * (e(u / sigma) - e((u - len) / sigma)) * g(lateral / sigma);
}

} // namespace

PixelTwin phosphorPixelTwin(CustomProgram program, const ProgramInputs& in) {
    // Checks that textures 0 to count - 1 exist and are not empty, which the pixel functions rely
    // on without checking again.
    auto has = [&](int count) {
        for (int i = 0; i < count; ++i)
            if (!in.textures[i] || !in.textures[i]->width || !in.textures[i]->height) return false;
        return true;
    };
    switch (program) {
    case AudioProgram::PhosphorDecay:
        return &decayPixel;
    case AudioProgram::PhosphorBlur:
        return has(1) ? &blurPixel : nullptr;
    case AudioProgram::PhosphorBloomH:
        return has(1) ? &bloomHPixel : nullptr;
    case AudioProgram::PhosphorBloomV:
        return has(1) ? &bloomVPixel : nullptr;
    case AudioProgram::PhosphorMax:
        return has(2) ? &maxPixel : nullptr;
    case AudioProgram::PhosphorComposite:
        // Three textures are required; compositePixel copes with a missing fourth.
        return has(3) ? &compositePixel : nullptr;
    default:
        return nullptr;
    }
}

void phosphorTraceTwin(bool xy, const ProgramInputs& in, FloatImage& target) {
    const PhosphorUniforms p = uniformsOf(in);
    if (!p.resolution[0] || !p.resolution[1] || !in.textures[0] || !in.textures[0]->width) return;
    const FloatImage& texels = *in.textures[0];
    const float r = p.beamRadius;
    const float resX = float(p.resolution[0]), resY = float(p.resolution[1]);
    // Six vertices make one segment, and an incomplete group is dropped. For 100 segments the XY
    // form reads 202 values, as x and y pairs, and the other form 101, with the sample index as x.
    for (uint32_t s = 0; s < in.vertexCount / 6; ++s) {
        float ax, ay, bx, by;
        if (xy) {
            ax = sampleAt(p, texels, 2 * s), ay = sampleAt(p, texels, 2 * s + 1);
            bx = sampleAt(p, texels, 2 * s + 2), by = sampleAt(p, texels, 2 * s + 3);
        } else {
            ax = float(s), ay = sampleAt(p, texels, s), bx = ax + 1.0f, by = sampleAt(p, texels, s + 1);
        }
        const float startX = p.transform[0][0] * ax + p.transform[2][0],
                    startY = p.transform[1][1] * ay + p.transform[2][1];
        const float endX = p.transform[0][0] * bx + p.transform[2][0],
                    endY = p.transform[1][1] * by + p.transform[2][1];
        // From here lengths are in beam radii, so the radius must not be zero. A segment of at
        // most 0.01 radii becomes a dot: length 0, with the x axis as its direction.
        const float dx = (endX - startX) / r, dy = (endY - startY) / r;
        float len = std::hypot(dx, dy), dirX = 1.0f, dirY = 0.0f;
        if (len > 0.01f)
            dirX = dx / len, dirY = dy / len;
        else
            len = 0.0f;
        const float position = float(s);
        // Decay is set at the quad's two ends, one radius beyond the segment, so that
        // interpolation gives exactly s at the start point and s + 1 at the end point. With 101
        // samples, s = 99 and len 4, the ages are 1.25 and -0.25, which makes the newest sample's
        // age 0.
        const float decay0 =
            p.decayPerSample * (float(p.numSamples) - 1.0f - (len > 0.0f ? position - 1.0f / len : position));
        const float decay2 = p.decayPerSample * (float(p.numSamples) - 1.0f -
                                                 (len > 0.0f ? position + 1.0f + 1.0f / len : position));
        // Corner 0 (start, u −1, lateral −1), corner 1 (lateral +1) and corner 2 (end, u len + 1) in the
        // target's pixels; the quad is the parallelogram they span and every output is affine across it.
        float c0x, c0y, c1x, c1y, c2x, c2y;
        auto corner = [&](float baseX, float baseY, float along, float side, float& px, float& py) {
            // (-dirY, dirX) is the direction turned by a quarter, so side moves across the beam as
            // along moves with it.
            const float pixX = baseX + r * (along * dirX - side * dirY),
                        pixY = baseY + r * (along * dirY + side * dirX);
            const float cx = pixX / resX * 2.0f - 1.0f, cy = pixY / resY * 2.0f - 1.0f;
            px = (cx + 1.0f) * 0.5f * float(target.width);
            // Beam y points up and target rows run down, hence the flip: pixY = 0 lands on the
            // target's bottom edge.
            py = (1.0f - cy) * 0.5f * float(target.height);
        };
        corner(startX, startY, -1.0f, -1.0f, c0x, c0y);
        corner(startX, startY, -1.0f, 1.0f, c1x, c1y);
        corner(endX, endY, 1.0f, -1.0f, c2x, c2y);
        const float ex = c2x - c0x, ey = c2y - c0y, fx = c1x - c0x, fy = c1y - c0y;
        const float det = ex * fy - ey * fx;
        // A quad without area covers no pixel, and det is the divisor below.
        if (det == 0.0f) continue;
        const float c3x = c1x + ex, c3y = c1y + ey;
        const float minX = std::min({c0x, c1x, c2x, c3x}), maxX = std::max({c0x, c1x, c2x, c3x});
        const float minY = std::min({c0y, c1y, c2y, c3y}), maxY = std::max({c0y, c1y, c2y, c3y});
        // The box is cut to the target, so a quad wholly outside leaves an empty loop.
        const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(minX))),
                      x1 = std::min<int64_t>(target.width - 1, int64_t(std::ceil(maxX)));
        const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(minY))),
                      y1 = std::min<int64_t>(target.height - 1, int64_t(std::ceil(maxY)));
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const float qx = float(x) + 0.5f - c0x, qy = float(y) + 0.5f - c0y;
                // Solves q = a * e + b * f for the pixel centre. With e = (10, 0), f = (0, 4) and
                // q = (5, 1), a is 0.5 and b 0.25, so u is the segment's middle and lateral is
                // -0.5.
                const float a = (qx * fy - qy * fx) / det, b = (ex * qy - ey * qx) / det;
                if (a < 0.0f || a > 1.0f || b < 0.0f || b > 1.0f) continue;
                const float u = -1.0f + a * (len + 2.0f), lateral = -1.0f + 2.0f * b;
                const float decay = decay0 + a * (decay2 - decay0);
                const float value = beamValue(u, lateral, len) * std::exp(-decay);
                const Rgba dst = target.at(uint32_t(x), uint32_t(y));
                // Only red grows, so overlapping segments add up and the other channels keep their
                // values.
                target.set(uint32_t(x), uint32_t(y), {dst.r + value, dst.g, dst.b, dst.a});
            }
    }
}

} // namespace qz::reference
