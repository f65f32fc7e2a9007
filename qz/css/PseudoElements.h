// Painting the ::before and ::after pseudo-elements of a widget: a box laid out inside or against the
// widget's rectangle, painted by css::paintBox, and one line of text (usually one icon-font glyph).
// Application thread only: the width cache and the icon family are process-wide.
#pragma once

#include "jx/Geometry.h"
#include "qz/text/FontDescription.h"

#include <cstdint>
#include <string_view>

namespace qz {
class DrawList;
class BitmapFragmentTable;
} // namespace qz

namespace qz::css {

struct ComputedStyle;

// The family an icon code point without a font family is drawn in.
inline constexpr std::string_view kIconFontFamily = "FontAwesome";

// Paints a pseudo-element style that has content and an opacity above 0. `attributeText` is the owner's
// attribute named by -qz-content-attr (used when not empty); `parentFont` completes the style's font.
void paintPseudoElement(DrawList& list, const jx::RectT<int>& parent, const ComputedStyle& style,
                        uint32_t textColor, uint32_t textAlign, BitmapFragmentTable* images, float scale,
                        std::string_view attributeText, const FontDescription& parentFont);
// The pseudo-element's own colour, else the owner's `color`, else the paint properties' colour.
uint32_t pseudoTextColor(const ComputedStyle& pseudo, const ComputedStyle* owner, uint32_t paintColor);
// Alignment flags 1 (left), 2 (centre) or 4 (right): the pseudo-element's own text-align, else the paint
// properties' alignment (1 left, 2 centre, 3 right).
uint32_t pseudoTextAlign(const ComputedStyle& pseudo, int32_t paintAlign);
// Writes 1 to 4 bytes of UTF-8; 0 for a value beyond U+10FFFF or a surrogate.
uint32_t encodeUtf8(uint32_t codePoint, char out[4]);

} // namespace qz::css
