// The spectrogram's post program's CPU twin.
#include "qz/audio/widgets/reference/AudioProgramTwins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::reference {
namespace {

// The spectrogram post program's uniform record, twelve floats.
struct SpectrogramPostUniforms {
    // Twelve consecutive floats filled by a raw byte copy from the constant block, so the order of
    // the fields is the layout and the three pads bring the record to 48 bytes.
    float v0, winFrac, vmin, vrange, tilt, encFloor, encRange, stereo, direction, pad0, pad1, pad2;
};

Rgba mixRgba(const Rgba& a, const Rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Bilinear read at texel-space (x, y) (texel centres at +0.5), columns clamped and rows wrapped: the
// history image is a ring of rows.
Rgba sampleClampXWrapY(const FloatImage& image, float u, float v) {
    // Texel centres sit at +0.5, hence the shift by half: with width 4, u = 0.5 gives x = 1.5, an
    // even mix of columns 1 and 2.
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const float maxX = float(image.width) - 1.0f, h = float(image.height);
    const uint32_t c0 = uint32_t(std::clamp(x0, 0.0f, maxX)),
                   c1 = uint32_t(std::clamp(x0 + 1.0f, 0.0f, maxX));
    // Wrapping adds or takes off one height at most, so v has to lie in 0 to 1. With h = 8 and v =
    // 0, y is -0.5 and y0 is -1, which becomes row 7. The height is added before the cast because
    // a negative float has no defined uint32_t value.
    const uint32_t r0 = uint32_t(y0 + h * float(y0 < 0.0f));
    // The same wrap at the other end: with h = 8, y0 = 7 pairs row 7 with row 0.
    const uint32_t r1 = uint32_t(y0 + 1.0f - h * float(y0 + 1.0f >= h));
    return mixRgba(mixRgba(image.at(c0, r0), image.at(c1, r0), fx),
                   mixRgba(image.at(c0, r1), image.at(c1, r1), fx), fy);
}

// Linear read along a one-row image, clamped at its ends.
Rgba sampleRowClamped(const FloatImage& image, float u) {
    const float maxX = float(image.width) - 1.0f;
    // Clamping before the floor keeps x0 from going negative, and at the right end c0 and c1 are
    // both the last texel.
    const float x = std::clamp(u * float(image.width) - 0.5f, 0.0f, maxX);
    const float x0 = std::floor(x);
    const uint32_t c0 = uint32_t(x0), c1 = uint32_t(std::min(x0 + 1.0f, maxX));
    return mixRgba(image.at(c0, 0), image.at(c1, 0), x - x0);
}

float saturate01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

Rgba spectrogramPostPixel(const ProgramInputs& in, float u, float v) {
    SpectrogramPostUniforms p{};
    // A constant block shorter than the record leaves the remaining fields at the zero they were
    // initialised to; a longer one is cut off.
    std::memcpy(&p, in.constants, std::min<size_t>(sizeof p, in.constantBytes));
    const FloatImage& history = *in.textures[0];
    const FloatImage& palette = *in.textures[1];
    // One of the four flags is 1 and the others 0, which lets the sums below choose the axes
    // without branching. Directions 0 and 1 run t along u, forwards or mirrored; 2 and 3 run it
    // along v.
    const float d0 = float(p.direction < 0.5f), d1 = float(p.direction >= 0.5f && p.direction < 1.5f);
    const float d2 = float(p.direction >= 1.5f && p.direction < 2.5f), d3 = float(p.direction >= 2.5f);
    const float t = d0 * u + d1 * (1.0f - u) + d2 * (1.0f - v) + d3 * v;
    const float f = (d0 + d1) * (1.0f - v) + (d2 + d3) * u;
    // The window may run past the ring's end: v0 = 0.75 with winFrac = 0.5 reaches 1.25 at t = 1,
    // and taking off the floor gives 0.25. This also keeps v in the range the row wrap above
    // depends on.
    const float rowUnwrapped = p.v0 + t * p.winFrac;
    const float row = rowUnwrapped - std::floor(rowUnwrapped);
    const Rgba s = sampleClampXWrapY(history, f, row);
    // A level is a 16-bit number split over two 8-bit channels, high byte first: r * 255 * 256 + g
    // * 255. A high byte of 128 and a low byte of 0 give 32768 / 65535, about 0.5. The sum is
    // linear in r and g, so decoding after the bilinear mix equals mixing decoded levels.
    const float nL = (s.r * 65280.0f + s.g * 255.0f) / 65535.0f;
    const float nR = (s.b * 65280.0f + s.a * 255.0f) / 65535.0f;
    // Keeps the divisions below finite when the range is zero or negative.
    const float range = std::max(p.vrange, 0.001f);
    // The level is scaled to encFloor … encFloor + encRange, raised in proportion to f by the
    // tilt, then mapped so that vmin is 0 and vmin + range is 1.
    const float normL = saturate01((p.encFloor + nL * p.encRange + p.tilt * f - p.vmin) / range);
    const float normR = saturate01((p.encFloor + nR * p.encRange + p.tilt * f - p.vmin) / range);
    // The mono picture shows the louder of the two channels.
    const Rgba mono = sampleRowClamped(palette, std::max(normL, normR));
    const Rgba left = sampleRowClamped(palette, normL), right = sampleRowClamped(palette, normR);
    // The right channel's palette colour is added with red and blue swapped, so the two channels
    // differ in hue; sums stop at 1.
    const Rgba stereo{std::min(left.r + right.b, 1.0f), std::min(left.g + right.g, 1.0f),
                      std::min(left.b + right.r, 1.0f), 1.0f};
    const float isStereo = float(p.stereo > 0.5f);
    return {mono.r + (stereo.r - mono.r) * isStereo, mono.g + (stereo.g - mono.g) * isStereo,
            mono.b + (stereo.b - mono.b) * isStereo, 1.0f};
}

} // namespace qz::reference
