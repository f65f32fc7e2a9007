// qz::css::ComputedStyle: the resolved style of one widget in one state variant, a plain record of fixed
// size (lengths in CSS px, colours 0xAABBGGRR, keywords as ids, lists as pointers into the parsed sheets
// with a count). Records are compared byte for byte, so every record starts as a copy of the default
// style (padding bytes included) and is changed field by field.
#pragma once

#include "qz/css/CSSValue.h"
#include "qz/css/StyleStore.h"

#include <cstdint>
#include <cstring>

namespace qz::css {

struct ComputedStyle {
    float padding[4]; // left, top, right, bottom
    float margin[4];  // left, top, right, bottom
    float minWidth, minHeight, maxWidth, maxHeight;
    uint32_t boxSizing;
    float borderWidth[4];    // top, right, bottom, left
    uint32_t borderColor[4]; // top, right, bottom, left
    uint32_t borderStyle;
    float radius[4]; // top-left, top-right, bottom-right, bottom-left
    uint8_t radiusPercent[4];
    float outlineWidth;
    uint32_t outlineColor;
    uint32_t outlineStyle;
    float outlineOffset;
    uint32_t backgroundColor;
    uint32_t backgroundImage;
    uint32_t backgroundRepeat;
    const GradientStop* gradientStops;
    float gradientAngle, gradientCenterX, gradientCenterY, gradientRadiusX, gradientRadiusY;
    uint8_t gradientKind, gradientPresent, gradientExplicitSize, gradientRepeating;
    float backgroundPosition[2];
    uint32_t backgroundOrigin;
    uint32_t backgroundClip;
    uint32_t backgroundSizeMode;
    float backgroundSize[2];
    uint32_t textColor;
    uint32_t caretColor;
    uint32_t fontWord; // weight bits 0-4, style 5-6, stretch 7-10, size in quarter px 11-26
    uint16_t fontFamily;
    uint32_t decorationWord; // line bits 0-3, style bits 4-6
    uint32_t decorationColor;
    float decorationThickness;
    float textIndent;
    float letterSpacing, wordSpacing, lineHeight;
    float opacity;
    float rowGap, columnGap;
    float columnRuleWidth;
    uint32_t columnRuleColor, columnRuleStyle;
    float rowRuleWidth;
    uint32_t rowRuleColor, rowRuleStyle;
    uint32_t contentCodePoint;
    uint32_t contentAttribute;
    float rotation;
    float prefWidth, prefHeight;
    uint32_t iconColor;
    uint32_t placeholderColor;
    float scrollFadeSize;
    uint32_t scrollFadeColor;
    float translate[2];
    float scale[2];
    float transformOrigin[2];
    float skew[2];
    float blurRadius;
    uint32_t blendModes;
    const CSSValue* filterList;
    const CSSValue* featureList;
    const ShadowLayer* dropShadows;
    const CSSValue* extraLayers;
    uint32_t position;
    uint32_t overflow;
    float inset[4]; // top, left, right, bottom
    uint8_t insetPercent[4];
    uint8_t insetSet[4];
    float width, height;
    const TransitionLayer* transitions;
    const ShadowLayer* boxShadows;
    const ShadowLayer* textShadows;
    const BorderImage* borderImage;
    const AnimationLayer* animations;
    const StyleStore* keyframeTable;
    uint8_t gradientStopCount, filterCount, featureCount, dropShadowCount, extraLayerCount, transitionCount,
        textShadowCount, boxShadowCount;
    uint8_t animationCount;
    int8_t zIndex;
    uint8_t textAlign;
    uint8_t textTransform;
    uint8_t colorOverridesPaint;
    uint8_t colorSet;
    uint16_t backdropBlur;
    uint8_t willChange;
    uint8_t iconColorSet, scrollFadeColorSet, letterSpacingSet, wordSpacingSet, lineHeightSet,
        textTransformSet, textShadowSet;
    uint8_t rowGapSet, columnGapSet;
    uint8_t textPaintSet;
    uint8_t hasContent;
    uint8_t backgroundPositionPercent[2];
    uint8_t backgroundSizePercent[2];
    uint8_t translatePercent[2];
    uint8_t originPercent[2];
    uint8_t widthPercent, heightPercent;
    uint8_t ownsAnimations, ownsTransitions;

    // The record with every property's initial value (padding bytes zero).
    static const ComputedStyle& defaults();
    // A copy of the defaults.
    static void initialize(ComputedStyle& style) { std::memcpy(&style, &defaults(), sizeof(ComputedStyle)); }

    // Stores one resolved value word into the property's fields; kinds the property does not accept are
    // dropped.
    void applyValue(uint8_t property, CSSValue value);
    // Copies the property's fields from another style.
    void copyProperty(uint8_t property, const ComputedStyle& source);
    bool equals(const ComputedStyle& other) const {
        return std::memcmp(this, &other, sizeof(ComputedStyle)) == 0;
    }

    // Whether the two differ in anything that moves boxes (padding, margins, borders, sizes, gaps, text
    // metrics).
    bool layoutDiffers(const ComputedStyle& other) const;
    // Access by property id for transitions and keyframe animations. An id the accessor does not cover
    // reads as 0 and writes nothing.
    uint32_t colorProperty(uint8_t property) const;
    // Writing the text, decoration or icon colour also marks it as set by the style.
    void setColorProperty(uint8_t property, uint32_t color);
    bool colorPropertyDiffers(uint8_t property, uint32_t color) const;
    float numberProperty(uint8_t property) const;
    // Writes as the cascade stores: border widths stay 0 without a border style, font size in quarter
    // pixels, opacity clamped, width and height mirrored into the preferred size.
    void setNumberProperty(uint8_t property, float value);
    // Whether writing (value, percent) would change what the style shows; unordered values never differ.
    bool numberPropertyDiffers(uint8_t property, float value, uint8_t percent) const;
    // The property's unit flag: 1 for a percentage, 0 for properties without one.
    uint8_t percentFlag(uint8_t property) const;
    void setPercentFlag(uint8_t property, uint8_t percent);
    // Same count and the same or byte-equal box-shadow layers.
    bool shadowsEqual(const ComputedStyle& other) const;
    bool shadowsAnimatable() const { return boxShadowCount <= 4; }
    // Copies the first min(count, 4) box-shadow layers and answers that number.
    uint8_t copyShadows(ShadowLayer* destination) const;

    bool setsFont() const { return fontWord != 0 || fontFamily != 0xFFFF; }
    // A border-style other than none and hidden, and a side with width > 0 and a colour with alpha.
    bool hasVisibleBorder() const;
    // A border-image with an image under a border-style other than none and hidden, with something to draw.
    bool hasBorderImage() const;
    // Any declared corner radius > 0.
    bool hasCornerRadii() const { return radius[0] > 0 || radius[1] > 0 || radius[2] > 0 || radius[3] > 0; }
    bool hasVisibleOutline() const {
        return outlineStyle != 0 && outlineStyle != 36 && outlineWidth > 0 && (outlineColor >> 24) != 0;
    }
};

// The font word with the size replaced (quarter pixels, 0..16383.75 px).
uint32_t setFontSize(uint32_t fontWord, float px);
inline float fontSizeOf(uint32_t fontWord) {
    return static_cast<float>((fontWord >> 11) & 0xFFFF) * 0.25f;
}

} // namespace qz::css
