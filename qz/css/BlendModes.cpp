// Blend functions, source-over compositing with blending, and the cache of pre-blended gradient stops.
#include "qz/css/BlendModes.h"

#include "qz/css/BackgroundGradients.h"
#include "qz/css/ComputedStyle.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Blends packed colours on the CPU and keeps ready-made stop lists for blended gradients.
// blendPixel unpacks two colours to 0..1, blends them through blendChannel or blendNonSeparable,
// composites source over backdrop and packs the result. getBlendedGradientStops applies it to
// samples of a gradient against the style's background colour. Its results live in a shared ring
// of 16 entries, so a returned pointer is good only until that entry is written again, 16 cache
// misses later at the latest. The ring has no lock.
float unitChannel(uint32_t color, int shift) {
    return float((color >> shift) & 0xFF) / 255.0f;
}
// Clamping before rounding keeps the result within one byte, so it can be shifted into place
// without touching other channels.
uint32_t packChannel(float v) {
    return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The weights add up to 1, so adding the same amount to the three channels changes the luminosity
// by exactly that amount. setLuminosity depends on this.
float luminosity(const float c[3]) {
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}
float saturation(const float c[3]) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// Red (1, 0, 0) set to 0.5 has luminosity 0.3, so it becomes (1.2, 0.2, 0.2); clipColor then
// brings it to about (1, 0.286, 0.286), still at 0.5.
void setLuminosity(const float c[3], float l, float out[3]) {
    const float d = l - luminosity(c);
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] + d;
    clipColor(out);
}

// Stretches the colour so that its smallest channel is 0 and its largest is s, keeping the middle
// one in proportion. (0.2, 0.6, 1) with s 0.4 becomes (0, 0.2, 0.4). This changes the luminosity,
// so callers set that afterwards.
void setSaturation(const float c[3], float s, float out[3]) {
    int max = 0, min = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[max]) max = i;
        if (c[i] < c[min]) min = i;
    }
    // The two indices coincide only when the three channels are equal. A grey has no hue to
    // stretch, and its range would be a zero divisor.
    if (max == min) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // The indices 0, 1 and 2 add up to 3, so this is the remaining one.
    const int mid = 3 - max - min;
    const float range = c[max] - c[min];
    out[mid] = (c[mid] - c[min]) * s / range;
    out[max] = s;
    out[min] = 0;
}

// The two branches meet at 0.25, where both give 0.5, so there is no visible step.
float softLightD(float cb) {
    return cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
}

// The blended-stop cache: a ring of 16 entries written in turn.
struct BlendedStops {
    uint32_t key = 0;
    uint32_t count = 0; // 0: empty
    GradientStop stops[128];
};
BlendedStops stopRing[16];
uint32_t ringPosition = 0;

// The seed feeds into its own update, so the order of the values matters: swapped stops give a
// different sequence of steps.
void combine(uint32_t& seed, uint32_t value) {
    seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
}

// t must lie within 0..1. Beyond that a channel could leave its byte and spill into its
// neighbours.
uint32_t lerpColor(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

} // namespace

float blendChannel(uint32_t mode, float cb, float cs) {
    switch (mode) {
    case BlendMultiply:
        return cb * cs;
    case BlendScreen:
        return cb + cs - cb * cs;
    case BlendOverlay:
        // Overlay is hard light with the two layers exchanged, hence the swapped arguments.
        return blendChannel(BlendHardLight, cs, cb);
    case BlendDarken:
        return std::min(cb, cs);
    case BlendLighten:
        return std::max(cb, cs);
    case BlendColorDodge:
        // The order of the tests matters: a black backdrop stays black even under a full source,
        // and the second test keeps the divisor above zero. A backdrop of 0.25 under 0.5 gives
        // 0.5.
        if (cb == 0) return 0;
        if (cs >= 1) return 1;
        return std::min(1.0f, cb / (1 - cs));
    case BlendColorBurn:
        // Mirrors dodge: a white backdrop stays white even under a black source, and the next test
        // rules out division by zero. A backdrop of 0.75 under 0.5 gives 0.5.
        if (cb >= 1) return 1;
        if (cs <= 0) return 0;
        return 1 - std::min(1.0f, (1 - cb) / cs);
    case BlendHardLight:
        // Multiplies for dark sources and screens for light ones. With a backdrop of 0.5, a source
        // of 0.25 gives 0.25 and one of 0.75 gives 0.75.
        if (cs <= 0.5f) return cb * (2 * cs);
        return blendChannel(BlendScreen, cb, 2 * cs - 1);
    case BlendSoftLight:
        if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
        return cb + (2 * cs - 1) * (softLightD(cb) - cb);
    case BlendDifference:
        return std::fabs(cb - cs);
    case BlendExclusion:
        return cb + cs - 2 * cb * cs;
    default:
        return cs;
    }
}

void clipColor(float c[3]) {
    const float l = luminosity(c);
    const float n = std::min({c[0], c[1], c[2]});
    const float x = std::max({c[0], c[1], c[2]});
    // Pulls the channels towards the luminosity, which itself stays the same, until the lowest is
    // exactly 0. The second step does the same for the highest and 1.
    if (n < 0 && l - n != 0)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1 && x - l != 0)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * (1 - l) / (x - l);
}

void blendNonSeparable(uint32_t mode, const float cb[3], const float cs[3], float out[3]) {
    float t[3];
    switch (mode) {
    case BlendHue:
        // Saturation goes first: setSaturation shifts the luminosity, and setLuminosity then sets
        // the final one.
        setSaturation(cs, saturation(cb), t);
        setLuminosity(t, luminosity(cb), out);
        return;
    case BlendSaturation:
        setSaturation(cb, saturation(cs), t);
        setLuminosity(t, luminosity(cb), out);
        return;
    case BlendColor:
        setLuminosity(cs, luminosity(cb), out);
        return;
    default:
        setLuminosity(cb, luminosity(cs), out);
        return;
    }
}

uint32_t blendPixel(uint32_t mode, uint32_t backdrop, uint32_t source, bool copyWhenOpaque) {
    // With copyWhenOpaque an opaque source replaces the backdrop in any mode, without blending.
    if ((source >> 24) == 0xFF && (mode == BlendNormal || copyWhenOpaque)) return source;
    const float as = unitChannel(source, 24), ab = unitChannel(backdrop, 24);
    const float cs[3] = {unitChannel(source, 0), unitChannel(source, 8), unitChannel(source, 16)};
    const float cb[3] = {unitChannel(backdrop, 0), unitChannel(backdrop, 8), unitChannel(backdrop, 16)};
    float blended[3];
    // Relies on the non-separable modes having consecutive values from BlendHue to
    // BlendLuminosity.
    if (mode >= BlendHue && mode <= BlendLuminosity) {
        blendNonSeparable(mode, cb, cs, blended);
    } else {
        for (int i = 0; i < 3; ++i)
            blended[i] = mode == BlendNormal ? cs[i] : blendChannel(mode, cb[i], cs[i]);
    }
    const float ao = as + ab * (1 - as);
    if (ao <= 0) return 0;
    uint32_t out = packChannel(ao) << 24;
    for (int i = 0; i < 3; ++i) {
        // The blended colour counts only as far as the backdrop is opaque: with ab 0 the result is
        // the plain source colour. Dividing by ao turns the weighted sum back into a colour not
        // multiplied by alpha, which is why a zero ao returns earlier.
        const float c = (as * ((1 - ab) * cs[i] + ab * blended[i]) + ab * (1 - as) * cb[i]) / ao;
        out |= packChannel(c) << (8 * i);
    }
    return out;
}

const GradientStop* getBlendedGradientStops(const ComputedStyle& s, uint32_t& count) {
    const uint32_t mode = s.blendModes & 0xF;
    if (!s.gradientPresent || s.gradientStopCount == 0 || !s.gradientStops || s.blendModes == 0 || mode == 0)
        return nullptr;
    // Entries are matched by this key alone, so whatever influences the stops has to be mixed in.
    // The kind belongs here because it decides the number of samples.
    uint32_t key = 0;
    combine(key, s.backgroundColor);
    combine(key, mode);
    combine(key, s.gradientStopCount);
    combine(key, s.gradientKind);
    for (uint32_t i = 0; i < s.gradientStopCount; ++i) {
        combine(key, s.gradientStops[i].color);
        // Positions enter in hundredths, cut off: 33.337 counts as 3333, so smaller differences
        // share an entry.
        combine(key, uint32_t(int32_t(100 * s.gradientStops[i].position)));
    }
    for (const BlendedStops& entry : stopRing) {
        if (entry.count == 0 || entry.key != key) continue;
        count = entry.count;
        return entry.stops;
    }

    GradientStop expanded[kMaxGradientStops];
    const GradientStop* stops = s.gradientStops;
    uint32_t n = s.gradientStopCount;
    uint32_t expandedCount = 0;
    if (expandTransparentStops(stops, n, expanded, expandedCount)) stops = expanded, n = expandedCount;

    BlendedStops& entry = stopRing[ringPosition];
    ringPosition = (ringPosition + 1) % 16;
    entry.key = key;
    const uint32_t background = s.backgroundColor;
    // A single stop has no segment to sample, and n - 2 below would wrap around.
    if (n == 1) {
        entry.stops[0] = {blendPixel(mode, background, stops[0].color, false), stops[0].position};
        entry.count = 1;
        count = 1;
        return entry.stops;
    }
    // Linear gradients interpolate in between, so they get more samples per segment; at least one
    // subdivision always, and never more than 128 stops.
    uint32_t subdivisions = s.gradientKind == 0 ? 16 : 1;
    // Ten stops have 9 segments: 16 subdivisions would need 145 stops, so the count falls to 14,
    // which needs 127.
    while (subdivisions > 1 && (n - 1) * subdivisions + 1 > 128)
        --subdivisions;
    const uint32_t total = std::min((n - 1) * subdivisions, 127u);
    for (uint32_t i = 0; i < total; ++i) {
        // h counts in segments. With 3 linear stops there are 32 steps, and step 20 gives 1.25: a
        // quarter of the way through segment 1. The limit of n - 2 keeps segment + 1 inside the
        // list.
        const float h = float(n - 1) / float(total) * float(i);
        const uint32_t segment = std::min(n - 2, uint32_t(h));
        const float t = std::clamp(h - float(segment), 0.0f, 1.0f);
        const GradientStop& a = stops[segment];
        const GradientStop& b = stops[segment + 1];
        entry.stops[i] = {blendPixel(mode, background, lerpColor(a.color, b.color, t), false),
                          a.position + (b.position - a.position) * t};
    }
    // The end stop is written on its own, so it is exact. `total` is at most 127, which makes this
    // the last slot of the 128 at the furthest.
    entry.stops[total] = {blendPixel(mode, background, stops[n - 1].color, false), stops[n - 1].position};
    entry.count = total + 1;
    count = entry.count;
    return entry.stops;
}

} // namespace qz::css
