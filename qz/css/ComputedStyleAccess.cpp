// Reading, writing and comparing one animatable property of a computed style by its id. Switches over
// the id: these run for every animated property on every frame.
#include "qz/css/ComputedStyle.h"

#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz::css {

namespace {

// Index into padding and margin (left, top, right, bottom) of the side ids top, right, bottom, left.
constexpr int kBoxSlotOfSide[4] = {1, 2, 3, 0};

// Under these two styles setNumberProperty stores border widths as 0, and numberPropertyDiffers
// compares against 0 rather than the offered width.
bool borderless(const ComputedStyle& s) {
    return s.borderStyle == KwNone || s.borderStyle == KwHidden;
}

// Stored font size in quarter pixels: clamped, times four, truncated; NaN stores 0.
uint32_t fontQuarters(float px) {
    // std::clamp lets NaN through and converting NaN to an integer is undefined, so it is caught
    // first. For 13.3 px the next line gives 53.2, truncated to 53, which reads back as 13.25 px.
    if (std::isnan(px)) return 0;
    return static_cast<uint32_t>(std::clamp(px, 0.0f, 16383.75f) * 4.0f);
}

// Rounds to the nearest quarter pixel, unlike the font size, which truncates: 2.2 px gives 8.8,
// stored as 9 and read back as 2.25 px.
uint16_t backdropQuarters(float px) {
    const float q = px * 4.0f;
    // The negated comparison is also true for NaN, so NaN and negative lengths store 0 and never
    // reach the cast.
    if (!(q > -0.5f)) return 0;
    // Saturates before the cast, since a larger value would not fit 16 bits after rounding.
    if (q >= 65534.5f) return 0xFFFF;
    return static_cast<uint16_t>(q + 0.5f);
}

// True only for two comparable, different numbers. Unlike !=, it is false when either side is NaN,
// so a NaN value does not report a change each time it is compared.
bool ordered(float a, float b) {
    return a < b || a > b;
}

// The float field of a number property, or null for ids without one (and those with a special store).
const float* numberField(const ComputedStyle& s, uint8_t id) {
    // The per-side and per-corner properties are settled by run and index; ids outside a run go on
    // to the second switch. Padding and margin need kBoxSlotOfSide because their arrays start at
    // left, while border widths start at top.
    const PropertySlot slot = propertySlotOf(id);
    switch (slot.run) {
    case PropertyRun::Padding:
        return &s.padding[kBoxSlotOfSide[slot.index]];
    case PropertyRun::Margin:
        return &s.margin[kBoxSlotOfSide[slot.index]];
    case PropertyRun::BorderWidth:
        return &s.borderWidth[slot.index];
    case PropertyRun::Radius:
        return &s.radius[slot.index];
    case PropertyRun::Inset:
        return &s.inset[slot.index];
    // A border colour belongs to a run but is no number, so it ends here; colorField handles it.
    case PropertyRun::BorderColor:
        return nullptr;
    case PropertyRun::None:
        break;
    }
    // Font size and backdrop-filter are absent because they are stored as packed quarter pixels,
    // not floats. The callers treat those two ids before they come here.
    switch (id) {
    case PropMinWidth:
        return &s.minWidth;
    case PropMinHeight:
        return &s.minHeight;
    case PropMaxWidth:
        return &s.maxWidth;
    case PropMaxHeight:
        return &s.maxHeight;
    case PropRowGap:
        return &s.rowGap;
    case PropColumnGap:
        return &s.columnGap;
    case PropOutlineWidth:
        return &s.outlineWidth;
    case PropOutlineOffset:
        return &s.outlineOffset;
    case PropColumnRuleWidth:
        return &s.columnRuleWidth;
    case PropRowRuleWidth:
        return &s.rowRuleWidth;
    case PropTextIndent:
        return &s.textIndent;
    case PropBackgroundPositionX:
        return &s.backgroundPosition[0];
    case PropBackgroundPositionY:
        return &s.backgroundPosition[1];
    case PropTextDecorationThickness:
        return &s.decorationThickness;
    case PropOpacity:
        return &s.opacity;
    case PropTransform:
        return &s.rotation;
    case PropPrefWidth:
        return &s.prefWidth;
    case PropPrefHeight:
        return &s.prefHeight;
    case PropTranslateX:
        return &s.translate[0];
    case PropTranslateY:
        return &s.translate[1];
    case PropScaleX:
        return &s.scale[0];
    case PropScaleY:
        return &s.scale[1];
    case PropTransformOriginX:
        return &s.transformOrigin[0];
    case PropTransformOriginY:
        return &s.transformOrigin[1];
    case PropSkewX:
        return &s.skew[0];
    case PropSkewY:
        return &s.skew[1];
    case PropFilter:
        return &s.blurRadius;
    case PropWidth:
        return &s.width;
    case PropHeight:
        return &s.height;
    default:
        return nullptr;
    }
}

// The unit flag that goes with a number property, or null when it has none. Padding, margin and
// gaps have none, so percentFlag reads 0 for them.
const uint8_t* percentField(const ComputedStyle& s, uint8_t id) {
    const PropertySlot slot = propertySlotOf(id);
    if (slot.run == PropertyRun::Radius) return &s.radiusPercent[slot.index];
    if (slot.run == PropertyRun::Inset) return &s.insetPercent[slot.index];
    switch (id) {
    case PropBackgroundPositionX:
    case PropBackgroundPositionY:
        // Indexing by subtraction here and in the two pairs below relies on the Y id directly
        // following the X id.
        return &s.backgroundPositionPercent[id - PropBackgroundPositionX];
    case PropTranslateX:
    case PropTranslateY:
        return &s.translatePercent[id - PropTranslateX];
    case PropTransformOriginX:
    case PropTransformOriginY:
        return &s.originPercent[id - PropTransformOriginX];
    case PropWidth:
        return &s.widthPercent;
    case PropHeight:
        return &s.heightPercent;
    default:
        return nullptr;
    }
}

const uint32_t* colorField(const ComputedStyle& s, uint8_t id) {
    if (const PropertySlot slot = propertySlotOf(id); slot.run == PropertyRun::BorderColor)
        return &s.borderColor[slot.index];
    switch (id) {
    case PropOutlineColor:
        return &s.outlineColor;
    case PropColumnRuleColor:
        return &s.columnRuleColor;
    case PropRowRuleColor:
        return &s.rowRuleColor;
    case PropBackgroundColor:
        return &s.backgroundColor;
    case PropColor:
        return &s.textColor;
    case PropTextDecorationColor:
        return &s.decorationColor;
    case PropIconColor:
        return &s.iconColor;
    default:
        return nullptr;
    }
}

// Lets one const look-up serve readers and writers. The cast is valid because only non-const
// members call it, so the style written to is itself mutable.
template <class T>
T* mut(const T* p) {
    return const_cast<T*>(p);
}

} // namespace

uint32_t ComputedStyle::colorProperty(uint8_t id) const {
    const uint32_t* field = colorField(*this, id);
    return field ? *field : 0;
}

void ComputedStyle::setColorProperty(uint8_t id, uint32_t color) {
    uint32_t* field = mut(colorField(*this, id));
    // An id without a colour field returns before the flags below, so it leaves the record
    // unchanged.
    if (!field) return;
    *field = color;
    // The flags record that the style itself chose the colour, even when the colour equals the
    // initial value. Text, decoration and icon colour share textPaintSet; the other two flags
    // belong to one property each.
    if (id == PropColor) colorOverridesPaint = 1;
    if (id == PropColor || id == PropTextDecorationColor || id == PropIconColor) textPaintSet = 1;
    if (id == PropIconColor) iconColorSet = 1;
}

// Answers whether setColorProperty would change the record, flags included. Keep the two in step:
// a flag set there must be tested here.
bool ComputedStyle::colorPropertyDiffers(uint8_t id, uint32_t color) const {
    const uint32_t* field = colorField(*this, id);
    if (!field) return false;
    if (*field != color) return true;
    switch (id) {
    case PropColor:
        // An equal colour still counts as a change while a flag is unset. If textColor already
        // matches but colorOverridesPaint is 0, the write would set it, so the answer is true.
        return !(colorOverridesPaint && textPaintSet);
    case PropTextDecorationColor:
        return !textPaintSet;
    case PropIconColor:
        return !(iconColorSet && textPaintSet);
    default:
        return false;
    }
}

float ComputedStyle::numberProperty(uint8_t id) const {
    if (id == PropFontSize) return fontSizeOf(fontWord);
    if (id == PropBackdropFilter) return float(backdropBlur) * 0.25f;
    const float* field = numberField(*this, id);
    return field ? *field : 0.0f;
}

void ComputedStyle::setNumberProperty(uint8_t id, float x) {
    switch (id) {
    case PropFontSize:
        // Clears bits 11 to 26 and puts the new size there, leaving weight, style and stretch
        // alone. 16 px becomes 64 in that field; the upper clamp of 16383.75 px gives 65535, which
        // just fits.
        fontWord = (fontWord & ~(0xFFFFu << 11)) | (fontQuarters(x) << 11);
        return;
    case PropBackdropFilter:
        backdropBlur = backdropQuarters(x);
        return;
    case PropOpacity:
        opacity = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
        return;
    case PropWidth:
        width = prefWidth = x;
        return;
    case PropHeight:
        height = prefHeight = x;
        return;
    case PropTextIndent:
    case PropTextDecorationThickness:
        // Marks the text paint as set, then leaves the switch so that the value itself is stored
        // by the common path below.
        textPaintSet = 1;
        break;
    default:
        break;
    }
    float* field = mut(numberField(*this, id));
    if (!field) return;
    // The slot decides two special cases: a border width becomes 0 while the border style is none
    // or hidden, and an inset also gets its set flag.
    const PropertySlot slot = propertySlotOf(id);
    *field = slot.run == PropertyRun::BorderWidth && borderless(*this) ? 0.0f : x;
    // Keeps an inset written as 0 distinguishable from one that was never written.
    if (slot.run == PropertyRun::Inset) insetSet[slot.index] = 1;
}

uint8_t ComputedStyle::percentFlag(uint8_t id) const {
    const uint8_t* field = percentField(*this, id);
    return field ? *field : 0;
}

void ComputedStyle::setPercentFlag(uint8_t id, uint8_t percent) {
    if (uint8_t* field = mut(percentField(*this, id))) *field = percent;
}

// Mirrors setNumberProperty: the offered value is brought to its stored form where that matters,
// then compared with the field. A change to how a property is stored has to be made in both.
bool ComputedStyle::numberPropertyDiffers(uint8_t id, float x, uint8_t percent) const {
    // The unit is compared first, because 50 px and 50% hold the same number.
    if (percentFlag(id) != percent) return true;
    if (id > PropHeight) return false;
    switch (id) {
    case PropFontSize: {
        if (std::isnan(x)) return false;
        // Compares after quantising. With 13.25 px stored, an offered 13.3 px also becomes 13.25
        // and is no change.
        return ordered(fontSizeOf(fontWord), float(fontQuarters(x)) * 0.25f);
    }
    case PropOpacity:
        // Clamped as the setter does, so 1.5 offered against a stored opacity of 1 is no change.
        return !std::isnan(x) && ordered(opacity, std::clamp(x, 0.0f, 1.0f));
    case PropBackdropFilter:
        return ordered(float(backdropBlur) * 0.25f, x);
    case PropTextIndent:
    case PropTextDecorationThickness:
        return !textPaintSet || ordered(numberProperty(id), x);
    case PropWidth:
        // The setter writes both fields, so a difference in either one means the write has an
        // effect.
        return ordered(width, x) || ordered(prefWidth, x);
    case PropHeight:
        return ordered(height, x) || ordered(prefHeight, x);
    default:
        break;
    }
    const float* field = numberField(*this, id);
    if (!field) return false;
    const PropertySlot slot = propertySlotOf(id);
    // The setter would store 0 here whatever x is, so an offered 5 px against a stored 0 is no
    // change.
    if (slot.run == PropertyRun::BorderWidth && borderless(*this)) return ordered(*field, 0.0f);
    // The first write of an inset sets its flag, which is a change even if the number is equal.
    if (slot.run == PropertyRun::Inset && !insetSet[slot.index]) return true;
    return ordered(*field, x);
}

bool ComputedStyle::shadowsEqual(const ComputedStyle& other) const {
    if (boxShadowCount != other.boxShadowCount) return false;
    // Shared layer storage is settled by the pointer, without reading the layers. An empty list
    // equals another empty list wherever the pointers lead.
    if (boxShadows == other.boxShadows || boxShadowCount == 0) return true;
    if (!boxShadows || !other.boxShadows) return false;
    return std::memcmp(boxShadows, other.boxShadows, sizeof(ShadowLayer) * boxShadowCount) == 0;
}

// The destination needs room for up to four layers. A style with six shadows yields its first four
// and the answer 4.
uint8_t ComputedStyle::copyShadows(ShadowLayer* destination) const {
    const uint8_t count = std::min<uint8_t>(boxShadowCount, 4);
    if (boxShadows) std::memcpy(static_cast<void*>(destination), boxShadows, sizeof(ShadowLayer) * count);
    return count;
}

} // namespace qz::css
