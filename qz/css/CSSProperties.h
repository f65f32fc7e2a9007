// The property ids of the style engine (117 names no property) and their two name tables: the
// main table of names a sheet may write, searched by a sorted index, and the names of the internal and
// list longhands that other parsers write.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::css {

inline constexpr uint8_t kPropertyCount = 117;
inline constexpr uint8_t kUnknownProperty = 117;

// Every property id of the engine. Runs of four (padding, margin, border widths and colours, radii,
// insets) go top, right, bottom, left (radii from the top-left corner clockwise; insets top, left, right,
// bottom) and are addressed through propertySlotOf.
enum PropertyId : uint8_t {
    PropPaddingTop = 0,
    PropPaddingRight,
    PropPaddingBottom,
    PropPaddingLeft,
    PropMarginTop,
    PropMarginRight,
    PropMarginBottom,
    PropMarginLeft,
    PropMinWidth,
    PropMinHeight,
    PropMaxWidth,
    PropMaxHeight,
    PropRowGap,
    PropColumnGap,
    PropBorderTopWidth,
    PropBorderRightWidth,
    PropBorderBottomWidth,
    PropBorderLeftWidth,
    PropBorderTopColor,
    PropBorderRightColor,
    PropBorderBottomColor,
    PropBorderLeftColor,
    PropBorderStyle,
    PropBorderTopLeftRadius,
    PropBorderTopRightRadius,
    PropBorderBottomRightRadius,
    PropBorderBottomLeftRadius,
    PropOutlineWidth,
    PropOutlineColor,
    PropOutlineStyle,
    PropOutlineOffset,
    PropColumnRuleWidth,
    PropColumnRuleColor,
    PropColumnRuleStyle,
    PropRowRuleWidth,
    PropRowRuleColor,
    PropRowRuleStyle,
    PropBackgroundColor,
    PropBackgroundImage,
    PropBackgroundRepeat,
    PropBackgroundSize,
    PropBackgroundSizeY,
    PropBackgroundClip,
    PropBackgroundOrigin,
    PropBackgroundExtraLayers,
    PropBackgroundBlendMode,
    PropBackgroundGradient,
    PropColor,
    PropFontFamily,
    PropFontSize,
    PropFontWeight,
    PropFontStyle,
    PropFontStretch,
    PropFontFeatures,
    PropTextAlign,
    PropTextIndent,
    PropLetterSpacing,
    PropWordSpacing,
    PropLineHeight,
    PropTextTransform,
    PropTextShadow,
    PropBackgroundPosition,
    PropBackgroundPositionX,
    PropBackgroundPositionY,
    PropTextDecorationLine,
    PropTextDecorationStyle,
    PropTextDecorationColor,
    PropTextDecorationThickness,
    PropOpacity,
    PropContent,
    PropContentAttr,
    PropTransform,
    PropPrefWidth,
    PropPrefHeight,
    PropIconColor,
    PropPlaceholderColor,
    PropCaretColor,
    PropScrollFadeSize,
    PropScrollFadeColor,
    PropTranslateX,
    PropTranslateY,
    PropScaleX,
    PropScaleY,
    PropTransformOriginX,
    PropTransformOriginY,
    PropSkewX,
    PropSkewY,
    PropFilter,
    PropFilterFunctions,
    PropFilterDropShadow,
    PropBackdropFilter,
    PropWillChange,
    PropPosition,
    PropTop,
    PropLeft,
    PropRight,
    PropBottom,
    PropWidth,
    PropHeight,
    PropOverflow,
    PropZIndex,
    PropAll,
    PropBoxSizing,
    PropTransitionProperty,
    PropTransitionDuration,
    PropTransitionTimingFunction,
    PropTransitionDelay,
    PropBoxShadow,
    PropBorderImage,
    PropAnimationName,
    PropAnimationDuration,
    PropAnimationTimingFunction,
    PropAnimationDelay,
    PropAnimationIterationCount,
    PropAnimationDirection,
    PropAnimationFillMode,
    PropAnimationPlayState,
};
static_assert(PropAnimationPlayState + 1 == kPropertyCount);

// The array fields of the computed style that a run of four ids addresses, one slot an id.
enum class PropertyRun : uint8_t { None, Padding, Margin, BorderWidth, BorderColor, Radius, Inset };

struct PropertySlot {
    PropertyRun run = PropertyRun::None;
    uint8_t index = 0; // 0-3 within the run, in id order
};

// The one table of runs: the first id of each.
inline constexpr struct {
    PropertyId first;
    PropertyRun run;
} kPropertyRuns[] = {
    {PropPaddingTop, PropertyRun::Padding},         {PropMarginTop, PropertyRun::Margin},
    {PropBorderTopWidth, PropertyRun::BorderWidth}, {PropBorderTopColor, PropertyRun::BorderColor},
    {PropBorderTopLeftRadius, PropertyRun::Radius}, {PropTop, PropertyRun::Inset},
};

// The run and slot of an id; PropertyRun::None outside every run.
constexpr PropertySlot propertySlotOf(uint8_t id) {
    for (const auto& r : kPropertyRuns)
        if (id >= r.first && id < r.first + 4) return {r.run, static_cast<uint8_t>(id - r.first)};
    return {};
}
constexpr bool isInRun(uint8_t id, PropertyRun run) {
    return propertySlotOf(id).run == run;
}
// Ids first..last, both included.
constexpr bool isPropertyBetween(uint8_t id, PropertyId first, PropertyId last) {
    return id >= first && id <= last;
}

// The id of a main-table name in any ASCII letter case; kUnknownProperty when it has none.
uint8_t findPropertyId(std::string_view name);
// The name of an id (its first name in the main table, else its internal name); empty when unknown.
std::string_view propertyName(uint8_t id);

} // namespace qz::css
