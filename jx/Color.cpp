// Colour conversions and operations on jx::Color. Float work is done in 32-bit floats (the colour models
// are float records); premultiplied interpolation uses doubles so long animations do not drift.
#include "jx/Color.h"

#include "jx/ImmutableString.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jx {
namespace colorimpl {

constexpr float kByteToFloat = 1.0f / 255.0f;

// Clamp to 0..1, scale, add 0.5 and truncate. NaN packs as 0 so no float-to-int conversion is undefined.
uint8_t packUnit(float v) {
    // The negated comparison is also true for NaN; written as v <= 0.0f it would let NaN reach the
    // cast. Halfway values go up: 0.5 gives 127.5 + 0.5 = 128.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// The byte rounding of premultiplied interpolation: values above 254.5 saturate, negatives give 0.
uint8_t packByteDouble(double x) {
    // Saturating first keeps the cast in range: exactly 254.5 still becomes 255.0 and fits a byte.
    // NaN fails this test and is caught by the negated one below, giving 0.
    if (x > 254.5) return 255;
    double rounded = x + 0.5;
    if (!(rounded > 0.0)) return 0;
    return static_cast<uint8_t>(rounded);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// sRGB transfer function per byte value, built once (function-local statics initialise thread-safely).
const std::array<float, 256>& linearChannelTable() {
    // The table has one entry per byte value, so indexing it with a uint8_t channel cannot run
    // past the end.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double v = i / 255.0;
            // The curve is linear near black and a power above that. Byte 128 is about 0.502
            // encoded but only about 0.216 as linear light.
            double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            t[static_cast<size_t>(i)] = static_cast<float>(linear);
        }
        return t;
    }();
    return table;
}

float contrastRatio(float l1, float l2) {
    // The order of the arguments does not matter. The 0.05 terms keep the divisor above zero for
    // black: white against black gives 1.05 / 0.05 = 21, and equal luminances give 1.
    return (std::max(l1, l2) + 0.05f) / (std::min(l1, l2) + 0.05f);
}

Color withLightness(Color color, float delta) {
    ColorF hsl = colorToHsl(color);
    // colorToHsl returns hue, saturation and lightness in r, g and b, so b is the lightness here.
    // Once the clamp reaches 0 or 1 the result is black or white and its hue is lost, so the
    // opposite delta does not bring the old colour back.
    hsl.b = std::clamp(hsl.b + delta, 0.0f, 1.0f);
    return hslToColor(hsl);
}

} // namespace colorimpl

// --- Packing -----------------------------------------------------------------------------------------

ColorF ColorF::fromColor(Color color) {
    using colorimpl::kByteToFloat;
    return ColorF(color.r * kByteToFloat, color.g * kByteToFloat, color.b * kByteToFloat,
                  color.a * kByteToFloat);
}

Color ColorF::toColor() const {
    return toColor(r, g, b, a);
}

Color ColorF::toColor(float red, float green, float blue, float alpha) {
    using colorimpl::packUnit;
    return Color(packUnit(red), packUnit(green), packUnit(blue), packUnit(alpha));
}

// --- Hexadecimal text --------------------------------------------------------------------------------

bool tryParseHexColor(std::string_view text, Color& out) {
    // Reset before any check, so a failed parse leaves the default colour, never the caller's old
    // value or a half-read one.
    out = Color();
    const size_t n = text.size();
    // The accepted forms are three or four single digits, or three or four pairs, after the '#'.
    // Checking the length first also makes reading text[0] valid for empty input.
    if (n != 4 && n != 5 && n != 7 && n != 9) return false;
    if (text[0] != '#') return false;

    // Alpha starts opaque and keeps that value when the text has no alpha digits.
    uint8_t channels[4] = {0, 0, 0, 255};
    if (n <= 5) {
        // One digit per channel, doubled: f becomes ff.
        for (size_t i = 0; i + 1 < n; ++i) {
            int d = colorimpl::hexDigitValue(text[1 + i]);
            if (d < 0) return false;
            channels[i] = static_cast<uint8_t>(d * 17);
        }
    } else {
        // The accepted lengths are odd, so each high digit has its low digit: with 9 characters
        // the last pair is at 7 and 8.
        for (size_t i = 0; 1 + 2 * i < n; ++i) {
            int hi = colorimpl::hexDigitValue(text[1 + 2 * i]);
            int lo = colorimpl::hexDigitValue(text[2 + 2 * i]);
            if (hi < 0 || lo < 0) return false;
            channels[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
    }
    out = Color(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

Color parseHexColor(std::string_view text) {
    Color color;
    // The result is ignored on purpose: bad text yields the default colour. A caller that must
    // tell an error from that colour needs tryParseHexColor.
    tryParseHexColor(text, color);
    return color;
}

void Color::toHexString(ImmutableString& target) const {
    // Opaque colours are written without alpha. tryParseHexColor fills in 255 for the short form,
    // so both forms read back as the same colour.
    if (a == 255) {
        target.setFormat("#%02X%02X%02X", unsigned(r), unsigned(g), unsigned(b));
        return;
    }
    target.setFormat("#%02X%02X%02X%02X", unsigned(r), unsigned(g), unsigned(b), unsigned(a));
}

// --- HSL and HSV -------------------------------------------------------------------------------------

float hueToChannel(float p, float q, float t) {
    // One wrap is enough because the callers shift a hue of 0 to 1 by at most a third. Over one
    // turn the channel then rises from p to q, stays at q, falls back and stays at p.
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
    if (t < 0.5f) return q;
    if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

Color hslToColor(float h, float s, float l, float a) {
    if (s == 0.0f) return ColorF::toColor(l, l, l, a);
    // q is the largest channel and p the smallest; red and blue read the same curve a third of a
    // turn ahead and behind. For hue 0, saturation 1 and lightness 0.5, q is 1 and p is 0, which
    // gives pure red.
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const float r = hueToChannel(p, q, h + 1.0f / 3.0f);
    const float g = hueToChannel(p, q, h);
    const float b = hueToChannel(p, q, h - 1.0f / 3.0f);
    return ColorF::toColor(r, g, b, a);
}

Color hslToColor(ColorF hsla) {
    return hslToColor(hsla.r, hsla.g, hsla.b, hsla.a);
}

Color hsvToColor(float h, float s, float v, float a) {
    if (s == 0.0f) return ColorF::toColor(v, v, v, a);
    // A hue a hair below a whole number can round up to 6 sectors; that is the red of sector 0 again.
    // A non-finite hue has no sector at all; it is treated as red rather than converted to an integer.
    float sector = std::isfinite(h) ? (h - std::floor(h)) * 6.0f : 0.0f;
    if (sector >= 6.0f) sector = 0.0f;
    const int i = static_cast<int>(sector);
    const float f = sector - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // In each sector one channel is v, one is p, and the third either rises (t) or falls (q). Hue
    // 0.5 gives sector 3 with f 0, so q equals v and full saturation yields cyan. The default case
    // is sector 5.
    switch (i) {
    case 0:
        return ColorF::toColor(v, t, p, a);
    case 1:
        return ColorF::toColor(q, v, p, a);
    case 2:
        return ColorF::toColor(p, v, t, a);
    case 3:
        return ColorF::toColor(p, q, v, a);
    case 4:
        return ColorF::toColor(t, p, v, a);
    default:
        return ColorF::toColor(v, p, q, a);
    }
}

Color hsvToColor(ColorF hsva) {
    return hsvToColor(hsva.r, hsva.g, hsva.b, hsva.a);
}

ColorF colorToHsl(Color color) {
    const ColorF rgb = ColorF::fromColor(color);
    const float mx = std::max({rgb.r, rgb.g, rgb.b});
    const float mn = std::min({rgb.r, rgb.g, rgb.b});
    const float d = mx - mn;
    const float l = (mx + mn) * 0.5f;
    // Greys have no hue, and the divisions by d below would divide by zero.
    if (!(d > 0.0f)) return ColorF(0.0f, 0.0f, l, rgb.a);

    // The divisor is the largest spread possible at this lightness; the cap removes a rounding
    // excess above 1.
    const float s = std::min(d / (l > 0.5f ? 2.0f - mx - mn : mx + mn), 1.0f);
    float h;
    // Exact comparison works because mx is a copy of one of the channels. The offsets 0, 2 and 4
    // count sixths of a turn from red, green and blue.
    if (rgb.r == mx)
        h = (rgb.g - rgb.b) / d;
    else if (rgb.g == mx)
        h = (rgb.b - rgb.r) / d + 2.0f;
    else
        h = (rgb.r - rgb.g) / d + 4.0f;
    h /= 6.0f;
    // Reds that lean to blue come out negative: red 1, green 0, blue 0.5 gives -0.083, which wraps
    // to 0.917.
    if (h < 0.0f) h += 1.0f;
    return ColorF(h, s, l, rgb.a);
}

ColorF colorToHsv(Color color) {
    // Sorting by swaps keeps r the largest channel; K carries the hue offset of the sector that implies.
    const ColorF rgb = ColorF::fromColor(color);
    float r = rgb.r, g = rgb.g, b = rgb.b;
    float k = 0.0f;
    // Pure blue swaps twice: k becomes -1, then -1/3 + 1 = 2/3, which is its hue. The fabs below
    // is needed when only this swap happens, as k + (g - b) / (6 * chroma) is then negative.
    if (g < b) {
        std::swap(g, b);
        k = -1.0f;
    }
    if (r < g) {
        std::swap(r, g);
        k = -1.0f / 3.0f - k;
    }
    // After the swaps the smallest channel can be in g or in b, so both are looked at.
    const float chroma = r - std::min(g, b);
    // The 1e-20 terms make greys (chroma 0, or black with r 0) come out as hue 0 and saturation 0.
    const float h = std::fabs(k + (g - b) / (6.0f * chroma + 1e-20f));
    const float s = chroma / (r + 1e-20f);
    return ColorF(h, s, r, rgb.a);
}

// --- CMYK --------------------------------------------------------------------------------------------

ColorCMYK colorToCmyk(Color color) {
    const ColorF rgb = ColorF::fromColor(color);
    const float mx = std::max({rgb.r, rgb.g, rgb.b});
    ColorCMYK out;
    out.a = rgb.a;
    // Of the byte colours only pure black gets here, since the next smallest maximum is 1/255.
    // Returning early avoids dividing by an ink range of zero.
    if (!(mx > 1.0132789611816406e-06f)) {
        out.k = 1.0f;
        return out;
    }
    out.k = 1.0f - mx;
    // Dividing by what black leaves over makes the inks relative to it; cmykToColor multiplies by
    // the same amount to undo this.
    const float inkRange = 1.0f - out.k;
    out.c = (1.0f - rgb.r - out.k) / inkRange;
    out.m = (1.0f - rgb.g - out.k) / inkRange;
    out.y = (1.0f - rgb.b - out.k) / inkRange;
    return out;
}

Color cmykToColor(const ColorCMYK& cmyk) {
    const float white = 1.0f - cmyk.k;
    return ColorF::toColor((1.0f - cmyk.c) * white, (1.0f - cmyk.m) * white, (1.0f - cmyk.y) * white, cmyk.a);
}

// --- Lightness and alpha -----------------------------------------------------------------------------

Color Color::adjustLightness(float delta) const {
    return colorimpl::withLightness(*this, delta);
}

Color Color::reduceLightness(float delta) const {
    return colorimpl::withLightness(*this, -delta);
}

Color Color::multiplyAlpha(float factor) const {
    Color out = *this;
    // The colour channels are not premultiplied, so only alpha changes. A factor that pushes alpha
    // past 1 saturates at opaque; a negative or NaN one gives 0.
    out.a = colorimpl::packUnit(a * colorimpl::kByteToFloat * factor);
    return out;
}

Color Color::withAlpha(float alpha) const {
    Color out = *this;
    const float scaled = alpha * 255.0f;
    // Both limits are handled before the cast, and the negated test sends NaN to 0. An alpha of
    // 0.5 scales to 127.5 and rounds to 128.
    if (!(scaled > 0.0f))
        out.a = 0;
    else if (scaled >= 255.0f)
        out.a = 255;
    else
        out.a = static_cast<uint8_t>(std::round(scaled));
    return out;
}

// --- Interpolation and compositing -------------------------------------------------------------------

Color Color::lerpPremultiplied(Color from, Color to, double t) {
    const double alphaFrom = from.a / 255.0;
    const double alphaTo = to.a / 255.0;
    // t is not clamped. Values outside 0 to 1 extrapolate, and packByteDouble limits the resulting
    // bytes.
    const double alpha = alphaFrom + (alphaTo - alphaFrom) * t;

    Color out;
    // Below this alpha the division would be meaningless, so the colour channels keep their
    // defaults.
    if (alpha > 1e-6) {
        // Weighting by alpha keeps a transparent end from tinting the mix. Opaque red to fully
        // transparent blue at t 0.5 has alpha 0.5: red is 127.5 / 0.5 = 255, blue is 0, and alpha
        // packs to 128.
        auto channel = [&](uint8_t x0, uint8_t x1) {
            const double p0 = x0 * alphaFrom;
            const double p1 = x1 * alphaTo;
            return colorimpl::packByteDouble((p0 + (p1 - p0) * t) / alpha);
        };
        out.r = channel(from.r, to.r);
        out.g = channel(from.g, to.g);
        out.b = channel(from.b, to.b);
    }
    out.a = colorimpl::packByteDouble(alpha * 255.0);
    return out;
}

Color Color::blendOver(Color source, Color dest, float opacity) {
    const float alphaSource = source.a / 255.0f * opacity;
    const float destWeight = 1.0f - alphaSource;
    const float alpha = dest.a / 255.0f * destWeight + alphaSource;
    // With nothing visible on either side there is no alpha to divide by, so dest comes back
    // unchanged.
    if (!(alpha > 0.0f)) return dest;

    auto channel = [&](uint8_t s, uint8_t d) {
        // Both terms are premultiplied, and dividing by the combined alpha undoes that. White at
        // opacity 0.5 over opaque black gives 0.5 / 1, which packs to 128.
        return (d * float(dest.a) * destWeight / (255.0f * 255.0f) + s / 255.0f * alphaSource) / alpha;
    };
    return ColorF::toColor(channel(source.r, dest.r), channel(source.g, dest.g), channel(source.b, dest.b),
                           alpha);
}

// --- Luminance and contrast --------------------------------------------------------------------------

float Color::relativeLuminance() const {
    const auto& linear = colorimpl::linearChannelTable();
    // The weights add up to 1, so black gives 0 and white 1. Alpha plays no part, here or in the
    // comparisons below.
    return 0.2126f * linear[r] + 0.7152f * linear[g] + 0.0722f * linear[b];
}

Color Color::darkerOf(Color other) const {
    // On equal luminance the other colour is returned, in lighterOf as well.
    return relativeLuminance() < other.relativeLuminance() ? *this : other;
}

Color Color::lighterOf(Color other) const {
    return relativeLuminance() > other.relativeLuminance() ? *this : other;
}

Color Color::moreContrasting(Color candidateA, Color candidateB) const {
    const float own = relativeLuminance();
    const float ratioA = colorimpl::contrastRatio(own, candidateA.relativeLuminance());
    const float ratioB = colorimpl::contrastRatio(own, candidateB.relativeLuminance());
    // A tie goes to candidateB. Against white, black scores 21 and white 1, so black wins in
    // either position.
    return ratioA > ratioB ? candidateA : candidateB;
}

} // namespace jx
