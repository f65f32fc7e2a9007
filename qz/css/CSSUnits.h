// Unit conversions and numeric helpers of style-sheet values: absolute lengths and angles converted while
// parsing, the resolution of relative units against a value environment, and the rounding and colour
// encodings the value parsers share.
#pragma once

#include "qz/css/CSSToken.h"

#include <cstdint>

namespace qz::css {

class CustomPropertyTable;

// What resolving a value needs of its style context: the DPI, the root font size in px, the ex and ch
// ratios, and the merged custom properties (null for none).
struct ValueEnvironment {
    uint16_t dpi = 96;
    float rootFontSize = 16.0f;
    float exRatio = 0.5f;
    float chRatio = 0.5f;
    const CustomPropertyTable* customProperties = nullptr;
};

// A number in `unit` (CSSUnit) in px; unitless, percent and unknown units come back unchanged.
float toPixels(const ValueEnvironment& environment, float value, uint8_t unit);

// The px length of a dimension in q, px, pt, mm, in, cm or pc; false for any other unit.
bool absoluteLengthToPx(const CSSToken& token, float& px);
// A number or dimension in degrees (deg, rad, grad, turn); other units and plain numbers unchanged.
float angleToDegrees(const CSSToken& token);

// Half away from zero, clamped to -32768..32767.
int16_t roundToInt16(float x);
// round(x x 256) as a count of 1/256 units: 0 for x <= 0, 0xFFFFFFFE at the top.
uint32_t toFixed8(float x);
// The sRGB transfer function of a linear channel, clamped and as a byte.
uint8_t linearToSrgbByte(float x);
// OKLab to a colour word (channels and alpha clamped to 0..1), and a colour word to OKLab (alpha 0..1).
uint32_t oklabToColor(float L, float a, float b, float alpha);
void colorToOklab(uint32_t color, float& L, float& a, float& b, float& alpha);

// A 0..1 channel as a byte: clamped, x 255, + 0.5, truncated (NaN gives 0).
uint8_t unitToByte(float x);

// Integer value of a number: truncated toward zero, saturated at the 32-bit limits.
int32_t saturateToInt(double value);

} // namespace qz::css
