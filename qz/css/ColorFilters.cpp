// The colour filter functions and the transfer of a style's text values into the paint properties.
#include "qz/core/PaintProps.h"
#include "qz/css/BoxGeometry.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/ComputedStyle.h"

#include <algorithm>
#include <cmath>

namespace qz::css {

namespace {

// Applies a style's filter functions to single packed colours and carries its text values into
// PaintProps. A colour word holds red in the low byte, then green, blue and alpha;
// applyFilterFunctions splits it into floats from 0 to 1, runs the list over them in order and
// packs the result again. fillPaintProps sends its colours through that path and writes only what
// the style has set, so other values already in props stay in force.
float unit(uint32_t color, int shift) {
    return float((color >> shift) & 0xFF) / 255.0f;
}
uint32_t byteOf(float c) {
    return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Each matrix row adds up to 1 at any angle, so greys keep their value, and at 0 degrees the
// matrix is the identity.
void applyHueRotation(float degrees, float& r, float& g, float& b) {
    const float a = degrees * kRadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    const float m[3][3] = {
        {0.213f + c * 0.787f - s * 0.213f, 0.715f - c * 0.715f - s * 0.715f,
         0.072f - c * 0.072f + s * 0.928f},
        {0.213f - c * 0.213f + s * 0.143f, 0.715f + c * 0.285f + s * 0.140f,
         0.072f - c * 0.072f - s * 0.283f},
        {0.213f - c * 0.213f - s * 0.787f, 0.715f - c * 0.715f + s * 0.715f,
         0.072f + c * 0.928f + s * 0.072f},
    };
    const float in[3] = {r, g, b};
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
    r = out[0], g = out[1], b = out[2];
}

// Rounds away from zero, so 0.2 becomes 1 and -0.2 becomes -1 and a small offset does not vanish.
// The clamp must precede the cast, which is undefined for values outside int16_t.
int16_t roundedOffset(float value) {
    const float away = value < 0 ? std::floor(value) : std::ceil(value);
    return int16_t(std::clamp(away, -32768.0f, 32767.0f));
}

} // namespace

uint32_t applyFilterFunctions(uint32_t color, const CSSValue* list, uint32_t count) {
    if (!list || count == 0) return color;
    float r = unit(color, 0), g = unit(color, 8), b = unit(color, 16), a = unit(color, 24);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t type = list[i].aux;
        const float f = list[i].number();
        // Types 2, 3, 4 and 6 use this limited amount; types 0, 1, 5 and 7 take the raw number,
        // which may exceed 1.
        const float h = std::clamp(f, 0.0f, 1.0f);
        const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        switch (type) {
        case 0:
            r *= f, g *= f, b *= f;
            break;
        case 1:
            r = (r - 0.5f) * f + 0.5f, g = (g - 0.5f) * f + 0.5f, b = (b - 0.5f) * f + 0.5f;
            break;
        case 2:
            r += (luma - r) * h, g += (luma - g) * h, b += (luma - b) * h;
            break;
        case 3:
            r += (1 - 2 * r) * h, g += (1 - 2 * g) * h, b += (1 - 2 * b) * h;
            break;
        case 4:
            a *= h;
            break;
        case 5:
            r = (r - luma) * f + luma, g = (g - luma) * f + luma, b = (b - luma) * f + luma;
            break;
        case 6: {
            // Each output channel mixes all three inputs, so the old values are kept until the
            // last one is computed.
            const float r0 = r, g0 = g, b0 = b;
            r = r0 + (0.393f * r0 + 0.769f * g0 + 0.189f * b0 - r0) * h;
            g = g0 + (0.349f * r0 + 0.686f * g0 + 0.168f * b0 - g0) * h;
            b = b0 + (0.272f * r0 + 0.534f * g0 + 0.131f * b0 - b0) * h;
            break;
        }
        case 7:
            applyHueRotation(f, r, g, b);
            break;
        default:
            continue;
        }
        // Limiting after each function makes order matter: 0.8 doubled and then halved by type 0
        // ends at 0.5, not 0.8.
        r = std::clamp(r, 0.0f, 1.0f), g = std::clamp(g, 0.0f, 1.0f), b = std::clamp(b, 0.0f, 1.0f);
        a = std::clamp(a, 0.0f, 1.0f);
        // std::clamp lets NaN through, so a NaN in one channel turns the whole colour into
        // transparent black before byteOf converts it.
        if (std::isnan(r) || std::isnan(g) || std::isnan(b) || std::isnan(a)) r = g = b = a = 0;
    }
    return byteOf(r) | byteOf(g) << 8 | byteOf(b) << 16 | byteOf(a) << 24;
}

void fillPaintProps(const ComputedStyle& s, PaintProps& props, float scale) {
    auto filtered = [&s](uint32_t color) { return applyFilterFunctions(color, s.filterList, s.filterCount); };
    if (s.colorSet) props.textColor = filtered(s.textColor);
    if (s.iconColorSet) {
        props.iconColor = filtered(s.iconColor);
        props.iconColorSet = 1;
    }
    const uint8_t lines = s.decorationWord & 0xF;
    if (lines != 0) {
        props.textDecoration.color = filtered(s.decorationColor);
        props.textDecoration.thickness = s.decorationThickness;
        // Bit 1 means no decoration. It is dropped from the inherited lines before new ones are
        // added, and wins when the style itself sets it: inherited 2 with 8 gives 10, with 1 gives
        // 1.
        const uint8_t inherited = props.textDecoration.lines == 1 ? 0 : props.textDecoration.lines;
        props.textDecoration.lines = (lines & 1) ? 1 : uint8_t(inherited | lines);
    }
    if (s.textAlign == KwLeft || s.textAlign == KwCenter || s.textAlign == KwRight)
        props.textAlign = s.textAlign - KwLeft + 1;
    if (s.textShadowSet) {
        TextShadowProps& shadow = props.textShadow;
        // Cleared first, so a style that sets an empty shadow list removes an inherited shadow.
        shadow = TextShadowProps{};
        if (s.textShadowCount > 0 && s.textShadows) {
            const ShadowLayer& first = s.textShadows[0];
            shadow.x = roundedOffset(first.x * scale);
            shadow.y = roundedOffset(first.y * scale);
            shadow.color = filtered(first.color);
            shadow.set = 1;
            if (s.textShadowCount > 1) {
                // The further layers point into the style's own array, neither scaled nor
                // filtered, so that array has to outlive props.
                shadow.more = s.textShadows + 1;
                shadow.moreCount = uint8_t(s.textShadowCount - 1);
            }
        }
    }
}

} // namespace qz::css
