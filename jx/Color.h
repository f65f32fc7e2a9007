// jx::Color, the packed 8-bit RGBA colour every part of the toolkit passes around, its float forms for
// the RGB, HSL, HSV and CMYK models, hexadecimal text, and the operations colour expressions and colour
// editors apply: lightness and alpha changes, premultiplied interpolation, compositing and contrast.
#pragma once

#include <cstdint>
#include <string_view>

namespace jx {

class ImmutableString;

// Four bytes r, g, b, a in memory order, so the little-endian 32-bit word is 0xAABBGGRR. The word 0 is
// transparent black, which is also what a failed parse gives.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}

    // The packed word 0xAABBGGRR and back.
    static constexpr Color fromWord(uint32_t word) {
        return Color(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                     static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24));
    }
    constexpr uint32_t toWord() const {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;

    // Writes "#RRGGBB" when opaque, else "#RRGGBBAA", upper-case digits.
    void toHexString(ImmutableString& target) const;

    // HSL lightness raised (adjust) or lowered (reduce) by delta, clamped to 0..1; alpha kept.
    Color adjustLightness(float delta) const;
    Color reduceLightness(float delta) const;
    // Alpha scaled by factor (result clamped to 0..255); colour channels kept.
    Color multiplyAlpha(float factor) const;
    // Alpha replaced by alpha x 255 rounded half away from zero, clamped to 0..255.
    Color withAlpha(float alpha) const;

    // Interpolation from `from` (t = 0) to `to` (t = 1) in premultiplied space, so a transparent end
    // contributes no colour, only its alpha. t is not clamped; results saturate at 0 and 255.
    static Color lerpPremultiplied(Color from, Color to, double t);
    // Source-over compositing of `source` on `dest`, the source's alpha scaled by `opacity`. A fully
    // transparent result answers `dest` unchanged.
    static Color blendOver(Color source, Color dest, float opacity);

    // 0.2126 R + 0.7152 G + 0.0722 B of the linearised sRGB channels: 0 for black, 1 for white.
    float relativeLuminance() const;
    // This colour when its luminance is lower (darkerOf) or higher (lighterOf) than other's; ties answer
    // other.
    Color darkerOf(Color other) const;
    Color lighterOf(Color other) const;
    // Whichever candidate has the greater contrast ratio against this colour; ties answer candidateB.
    Color moreContrasting(Color candidateA, Color candidateB) const;
};
static_assert(sizeof(Color) == 4, "Color must stay one packed 32-bit word");

// Four floats: r, g, b, a in 0..1 for RGB; the same fields carry h, s, l (or v), a for HSL and HSV.
struct ColorF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorF() = default;
    constexpr ColorF(float first, float second, float third, float alpha)
        : r(first), g(second), b(third), a(alpha) {}

    friend constexpr bool operator==(const ColorF&, const ColorF&) = default;

    // Each byte times 1/255.
    static ColorF fromColor(Color color);
    // Each field clamped to 0..1, times 255, plus 0.5, truncated; NaN packs as 0.
    Color toColor() const;
    static Color toColor(float red, float green, float blue, float alpha);
};

struct ColorCMYK {
    float c = 0.0f;
    float m = 0.0f;
    float y = 0.0f;
    float k = 0.0f;
    float a = 0.0f;

    friend constexpr bool operator==(const ColorCMYK&, const ColorCMYK&) = default;
};

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (either case), chosen by the length of the view alone. Every
// character after '#' must be a hexadecimal digit. Reads nothing beyond the view.
Color parseHexColor(std::string_view text);
// The same with an answer: false (and `out` = transparent black) for any other text.
bool tryParseHexColor(std::string_view text, Color& out);

// HSL (h, s, l, a in 0..1; hue 0 and 1 are red) to RGB; s = 0 gives the grey l.
Color hslToColor(ColorF hsla);
Color hslToColor(float h, float s, float l, float a);
// One channel of the HSL conversion: t is the hue shifted by +1/3, 0 or -1/3.
float hueToChannel(float p, float q, float t);
// HSV (h, s, v, a in 0..1; the hue wraps by its fractional part) to RGB; s = 0 gives the grey v.
Color hsvToColor(ColorF hsva);
Color hsvToColor(float h, float s, float v, float a);

// RGB to HSL or HSV, every field in 0..1 (hue 0 for greys).
ColorF colorToHsl(Color color);
ColorF colorToHsv(Color color);

// RGB to CMYK: black gives k = 1 with c = m = y = 0.
ColorCMYK colorToCmyk(Color color);
Color cmykToColor(const ColorCMYK& cmyk);

} // namespace jx
