// Stored CSS values back as CSS-like text, for the style inspector: the number form every value text uses,
// the colour text, keywords, units, timing functions, the side-table lists of a sheet and var() references.
#pragma once

#include "qz/css/CSSValue.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::css {
class StyleStore;
struct TimingFunction;
} // namespace qz::css

namespace qz {

// The shortest decimal text that reads back as the same 32-bit float: fixed or exponent form, whichever
// is shorter, fixed on a tie (12.0 gives "12", 0.1 gives "0.1", 1e20 gives "1e+20").
std::string cssNumberText(float value);
// The same for a 64-bit value.
std::string cssNumberText(double value);
// A colour 0xAABBGGRR: "#rrggbb" when opaque, else "rgba(r, g, b, a)" with alpha to three decimals.
std::string cssColorText(uint32_t color);

// The keyword's name; empty for codes without one.
std::string_view cssKeywordText(uint32_t code);
// "px", "pt", "em", "rem", "mm", "%", "ex", "ch"; empty for a plain number.
std::string_view cssUnitText(uint32_t code);
std::string cssTimingFunctionText(const css::TimingFunction& timing);

// Side-table lists of a sheet, by the 16-bit index a declaration's payload holds. An index the table does
// not hold (0xFFFF among them) and an empty list give the list's default word.
std::string cssTransitionListText(const css::StyleStore& sheet, uint8_t propertyId, uint16_t index);
std::string cssAnimationListText(const css::StyleStore& sheet, uint8_t propertyId, uint16_t index);
std::string cssFilterListText(const css::StyleStore& sheet, uint16_t index);
std::string cssFontFeatureText(const css::StyleStore& sheet, uint16_t index);
std::string cssGradientText(const css::StyleStore& sheet, uint16_t index);
std::string cssShadowListText(const css::StyleStore& sheet, uint16_t index);
std::string cssBackgroundLayersText(const css::StyleStore& sheet, uint16_t index);
std::string cssBorderImageText(const css::StyleStore& sheet, uint16_t index);

// The forms that depend on the property (angles, side-table lists, attr()); false for the rest.
bool cssPropertyValueText(const css::StyleStore& sheet, uint8_t propertyId, css::CSSValue value,
                          std::string& out);
// The text of any stored declaration value of the property.
std::string cssValueText(const css::StyleStore& sheet, uint8_t propertyId, css::CSSValue value);

} // namespace qz
