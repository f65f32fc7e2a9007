// The property ids of the style engine (0-116; 117 names no property) and their two name tables: the
// main table of names a sheet may write, searched by a sorted index, and the names of the internal and
// list longhands that other parsers write.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::css {

inline constexpr uint8_t kPropertyCount = 117;
inline constexpr uint8_t kUnknownProperty = 117;

// Ids the parsers name directly.
enum PropertyId : uint8_t {
    PropPaddingTop = 0, PropMarginTop = 4, PropMinWidth = 8, PropRowGap = 12, PropColumnGap = 13,
    PropBorderTopWidth = 14, PropBorderLeftWidth = 17, PropBorderTopColor = 18, PropBorderStyle = 22,
    PropBorderTopLeftRadius = 23, PropOutlineWidth = 27, PropOutlineColor = 28, PropOutlineStyle = 29,
    PropOutlineOffset = 30, PropColumnRuleWidth = 31, PropRowRuleWidth = 34, PropBackgroundColor = 37,
    PropBackgroundImage = 38, PropBackgroundRepeat = 39, PropBackgroundSize = 40, PropBackgroundSizeY = 41,
    PropBackgroundExtraLayers = 44, PropBackgroundBlendMode = 45, PropBackgroundGradient = 46, PropColor = 47,
    PropFontFamily = 48, PropFontWeight = 50, PropFontStretch = 52, PropFontFeatures = 53, PropTextShadow = 60,
    PropBackgroundPosition = 61, PropBackgroundPositionX = 62, PropBackgroundPositionY = 63, PropContent = 69,
    PropTransform = 71, PropPrefWidth = 72, PropFilter = 87, PropBackdropFilter = 90, PropWillChange = 91,
    PropTransitionProperty = 103, PropBoxShadow = 107, PropBorderImage = 108, PropAnimationName = 109,
    PropAnimationTimingFunction = 111,
};

// The id of a main-table name in any ASCII letter case; kUnknownProperty when it has none.
uint8_t findPropertyId(std::string_view name);
// The name of an id (its first name in the main table, else its internal name); empty when unknown.
std::string_view propertyName(uint8_t id);

} // namespace qz::css
