/*
 * Turns style lengths, angles and colours into plain numbers and packed bytes. Lengths take one of
 * two paths: toPixels scales by the DPI and font ratios of an environment, while
 * absoluteLengthToPx uses fixed ratios and needs no environment. Colours pass through linear light
 * on the way between sRGB bytes and OKLab. No function here keeps state, and the integer helpers
 * limit their range before casting, because an out-of-range float-to-integer cast is undefined.
 */
#include "qz/css/CSSUnits.h"

#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSValue.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

// The px factor is 1/96 and the pt factor 1/72, so at 144 DPI both 10px and 7.5pt give 15.
float toPixels(const ValueEnvironment& env, float value, uint8_t unit) {
    float dpi = env.dpi;
    switch (unit) {
    case UnitPx:
        return value * (dpi * 0.010416667f);
    case UnitPt:
        return value * (dpi * 0.013888889f);
    // Em resolves like rem, against the root font size: with 16, 1.5em gives 24. The DPI plays no
    // part here.
    case UnitEm:
    case UnitRem:
        return value * env.rootFontSize;
    case UnitMm:
        return value * (dpi * 0.03937008f);
    case UnitEx:
        return value * env.rootFontSize * env.exRatio;
    case UnitCh:
        return value * env.rootFontSize * env.chRatio;
    default:
        return value;
    }
}

bool absoluteLengthToPx(const CSSToken& token, float& px) {
    struct Factor {
        std::string_view unit;
        float factor;
    };
    static constexpr Factor kFactors[] = {{"q", 0.9448819f},  {"px", 1.0f},  {"pt", 1.3333334f},
                                          {"mm", 3.7795277f}, {"in", 96.0f}, {"cm", 37.795277f},
                                          {"pc", 16.0f}};
    if (token.kind != TokDimension) return false;
    std::string_view unit = token.unit();
    for (const Factor& f : kFactors) {
        // px is written only on a match, so a caller's value survives a false return.
        if (!equalsIgnoreCase(unit, f.unit)) continue;
        px = token.number * f.factor;
        return true;
    }
    return false;
}

float angleToDegrees(const CSSToken& token) {
    if (token.kind != TokDimension) return token.number;
    std::string_view unit = token.unit();
    if (equalsIgnoreCase(unit, "rad")) return token.number * 57.295776f;
    if (equalsIgnoreCase(unit, "grad")) return token.number * 0.9f;
    if (equalsIgnoreCase(unit, "turn")) return token.number * 360.0f;
    return token.number;
}

int16_t roundToInt16(float x) {
    float r = std::round(x);
    // The negated test also catches NaN, which ends up as -32768.
    if (!(r > -32768.0f)) return -32768;
    if (r > 32767.0f) return 32767;
    return static_cast<int16_t>(r);
}

uint32_t toFixed8(float x) {
    if (!(x > 0.0f)) return 0;
    double scaled = double(x) * 256.0;
    // Values below this bound round to at most 0xFFFFFFFD, so 0xFFFFFFFF is never returned. As an
    // ordinary case, 1.5 gives 384.
    if (scaled >= 4294967293.5) return 0xFFFFFFFEu;
    return static_cast<uint32_t>(std::round(scaled));
}

uint8_t linearToSrgbByte(float x) {
    // Negative input takes the linear branch, so pow never sees it, and the next test turns it
    // into 0. A linear 0.5 encodes to about 0.735, byte 188.
    float encoded = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    if (!(encoded > 0.0f)) return 0;
    encoded = std::min(encoded, 1.0f);
    return static_cast<uint8_t>(std::lround(encoded * 255.0f));
}

namespace {

float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

uint32_t oklabToColor(float L, float a, float b, float alpha) {
    double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    double bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
    uint32_t red = linearToSrgbByte(static_cast<float>(r));
    uint32_t green = linearToSrgbByte(static_cast<float>(g));
    uint32_t blue = linearToSrgbByte(static_cast<float>(bl));
    // Red sits in the lowest byte and alpha in the highest. Channels outside the sRGB range were
    // already clamped one by one.
    return red | (green << 8) | (blue << 16) | (uint32_t(unitToByte(alpha)) << 24);
}

void colorToOklab(uint32_t color, float& L, float& a, float& b, float& alpha) {
    double r = srgbToLinear((color & 0xFF) / 255.0f);
    double g = srgbToLinear(((color >> 8) & 0xFF) / 255.0f);
    double bl = srgbToLinear(((color >> 16) & 0xFF) / 255.0f);
    double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * bl);
    double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * bl);
    double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * bl);
    L = static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s);
    a = static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s);
    b = static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s);
    // Alpha is not gamma-encoded, so it is only scaled.
    alpha = ((color >> 24) & 0xFF) / 255.0f;
}

uint8_t unitToByte(float x) {
    if (!(x > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(x, 1.0f) * 255.0f + 0.5f);
}

int32_t saturateToInt(double value) {
    if (value >= 2147483648.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    // NaN fails both comparisons above and must be caught before the cast.
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(value);
}

} // namespace qz::css
