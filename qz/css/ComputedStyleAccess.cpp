// Reading, writing and comparing one animatable property of a computed style by its id. Switches over
// the id: these run for every animated property on every frame.
#include "qz/css/ComputedStyle.h"

#include "qz/css/CSSKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::css {

namespace {

// Index into padding and margin (left, top, right, bottom) of the side ids top, right, bottom, left.
constexpr int kBoxSlotOfSide[4] = {1, 2, 3, 0};

bool borderless(const ComputedStyle& s) { return s.borderStyle == KwNone || s.borderStyle == KwHidden; }

// Stored font size in quarter pixels: clamped, times four, truncated; NaN stores 0.
uint32_t fontQuarters(float px) {
    if (std::isnan(px)) return 0;
    return static_cast<uint32_t>(std::clamp(px, 0.0f, 16383.75f) * 4.0f);
}

uint16_t backdropQuarters(float px) {
    const float q = px * 4.0f;
    if (!(q > -0.5f)) return 0;
    if (q >= 65534.5f) return 0xFFFF;
    return static_cast<uint16_t>(q + 0.5f);
}

bool ordered(float a, float b) { return a < b || a > b; }

// The float field of a number property, or null for ids without one (and those with a special store).
const float* numberField(const ComputedStyle& s, uint8_t id) {
    if (id <= 3) return &s.padding[kBoxSlotOfSide[id]];
    if (id <= 7) return &s.margin[kBoxSlotOfSide[id - 4]];
    if (id >= 14 && id <= 17) return &s.borderWidth[id - 14];
    if (id >= 23 && id <= 26) return &s.radius[id - 23];
    if (id >= 93 && id <= 96) return &s.inset[id - 93];
    switch (id) {
    case 8: return &s.minWidth;
    case 9: return &s.minHeight;
    case 10: return &s.maxWidth;
    case 11: return &s.maxHeight;
    case 12: return &s.rowGap;
    case 13: return &s.columnGap;
    case 27: return &s.outlineWidth;
    case 30: return &s.outlineOffset;
    case 31: return &s.columnRuleWidth;
    case 34: return &s.rowRuleWidth;
    case 55: return &s.textIndent;
    case 62: return &s.backgroundPosition[0];
    case 63: return &s.backgroundPosition[1];
    case 67: return &s.decorationThickness;
    case 68: return &s.opacity;
    case 71: return &s.rotation;
    case 72: return &s.prefWidth;
    case 73: return &s.prefHeight;
    case 79: return &s.translate[0];
    case 80: return &s.translate[1];
    case 81: return &s.scale[0];
    case 82: return &s.scale[1];
    case 83: return &s.transformOrigin[0];
    case 84: return &s.transformOrigin[1];
    case 85: return &s.skew[0];
    case 86: return &s.skew[1];
    case 87: return &s.blurRadius;
    case 97: return &s.width;
    case 98: return &s.height;
    default: return nullptr;
    }
}

const uint8_t* percentField(const ComputedStyle& s, uint8_t id) {
    if (id >= 23 && id <= 26) return &s.radiusPercent[id - 23];
    if (id >= 93 && id <= 96) return &s.insetPercent[id - 93];
    switch (id) {
    case 62:
    case 63: return &s.backgroundPositionPercent[id - 62];
    case 79:
    case 80: return &s.translatePercent[id - 79];
    case 83:
    case 84: return &s.originPercent[id - 83];
    case 97: return &s.widthPercent;
    case 98: return &s.heightPercent;
    default: return nullptr;
    }
}

const uint32_t* colorField(const ComputedStyle& s, uint8_t id) {
    if (id >= 18 && id <= 21) return &s.borderColor[id - 18];
    switch (id) {
    case 28: return &s.outlineColor;
    case 32: return &s.columnRuleColor;
    case 35: return &s.rowRuleColor;
    case 37: return &s.backgroundColor;
    case 47: return &s.textColor;
    case 66: return &s.decorationColor;
    case 74: return &s.iconColor;
    default: return nullptr;
    }
}

template <class T>
T* mut(const T* p) { return const_cast<T*>(p); }

} // namespace

uint32_t ComputedStyle::colorProperty(uint8_t id) const {
    const uint32_t* field = colorField(*this, id);
    return field ? *field : 0;
}

void ComputedStyle::setColorProperty(uint8_t id, uint32_t color) {
    uint32_t* field = mut(colorField(*this, id));
    if (!field) return;
    *field = color;
    if (id == 47) colorOverridesPaint = 1;
    if (id == 47 || id == 66 || id == 74) textPaintSet = 1;
    if (id == 74) iconColorSet = 1;
}

bool ComputedStyle::colorPropertyDiffers(uint8_t id, uint32_t color) const {
    const uint32_t* field = colorField(*this, id);
    if (!field) return false;
    if (*field != color) return true;
    switch (id) {
    case 47: return !(colorOverridesPaint && textPaintSet);
    case 66: return !textPaintSet;
    case 74: return !(iconColorSet && textPaintSet);
    default: return false;
    }
}

float ComputedStyle::numberProperty(uint8_t id) const {
    if (id == 49) return fontSizeOf(fontWord);
    if (id == 90) return float(backdropBlur) * 0.25f;
    const float* field = numberField(*this, id);
    return field ? *field : 0.0f;
}

void ComputedStyle::setNumberProperty(uint8_t id, float x) {
    switch (id) {
    case 49: fontWord = (fontWord & ~(0xFFFFu << 11)) | (fontQuarters(x) << 11); return;
    case 90: backdropBlur = backdropQuarters(x); return;
    case 68: opacity = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); return;
    case 97: width = prefWidth = x; return;
    case 98: height = prefHeight = x; return;
    case 55:
    case 67: textPaintSet = 1; break;
    default: break;
    }
    float* field = mut(numberField(*this, id));
    if (!field) return;
    *field = id >= 14 && id <= 17 && borderless(*this) ? 0.0f : x;
    if (id >= 93 && id <= 96) insetSet[id - 93] = 1;
}

uint8_t ComputedStyle::percentFlag(uint8_t id) const {
    const uint8_t* field = percentField(*this, id);
    return field ? *field : 0;
}

void ComputedStyle::setPercentFlag(uint8_t id, uint8_t percent) {
    if (uint8_t* field = mut(percentField(*this, id))) *field = percent;
}

bool ComputedStyle::numberPropertyDiffers(uint8_t id, float x, uint8_t percent) const {
    if (percentFlag(id) != percent) return true;
    if (id > 98) return false;
    switch (id) {
    case 49: {
        if (std::isnan(x)) return false;
        return ordered(fontSizeOf(fontWord), float(fontQuarters(x)) * 0.25f);
    }
    case 68: return !std::isnan(x) && ordered(opacity, std::clamp(x, 0.0f, 1.0f));
    case 90: return ordered(float(backdropBlur) * 0.25f, x);
    case 55:
    case 67: return !textPaintSet || ordered(numberProperty(id), x);
    case 97: return ordered(width, x) || ordered(prefWidth, x);
    case 98: return ordered(height, x) || ordered(prefHeight, x);
    default: break;
    }
    const float* field = numberField(*this, id);
    if (!field) return false;
    if (id >= 14 && id <= 17 && borderless(*this)) return ordered(*field, 0.0f);
    if (id >= 93 && id <= 96 && !insetSet[id - 93]) return true;
    return ordered(*field, x);
}

bool ComputedStyle::shadowsEqual(const ComputedStyle& other) const {
    if (boxShadowCount != other.boxShadowCount) return false;
    if (boxShadows == other.boxShadows || boxShadowCount == 0) return true;
    if (!boxShadows || !other.boxShadows) return false;
    return std::memcmp(boxShadows, other.boxShadows, sizeof(ShadowLayer) * boxShadowCount) == 0;
}

uint8_t ComputedStyle::copyShadows(ShadowLayer* destination) const {
    const uint8_t count = std::min<uint8_t>(boxShadowCount, 4);
    if (boxShadows) std::memcpy(static_cast<void*>(destination), boxShadows, sizeof(ShadowLayer) * count);
    return count;
}

} // namespace qz::css
