/*
 * Copies and resets the drawing record together with its hold on the font, and turns the vertical
 * alignment flags into a distance to the baseline. The copy constructor and init both go through
 * the assignment operator, so a field added to the record must be added there too. The metrics
 * have y pointing up: descent is negative below the baseline.
 */
#include "qz/text/TextDrawParams.h"

#include "qz/text/Font.h"

#include <algorithm>

namespace qz {

TextDrawParams::TextDrawParams(const TextDrawParams& other) {
    *this = other;
}

TextDrawParams& TextDrawParams::operator=(const TextDrawParams& other) {
    if (this == &other) return *this;
    // The new use is taken before the old one is dropped, because both records may hold the same
    // font.
    if (other.font) other.font->addRef();
    Font::release(font);
    font = other.font;
    clipX = other.clipX, clipY = other.clipY, clipW = other.clipW, clipH = other.clipH;
    letterSpacing = other.letterSpacing;
    wordSpacing = other.wordSpacing;
    lineHeightFactor = other.lineHeightFactor;
    tabOrigin = other.tabOrigin;
    flags = other.flags;
    color = other.color;
    pixelSnapping = other.pixelSnapping;
    tabSize = other.tabSize;
    shaping = other.shaping;
    decorationFlags = other.decorationFlags;
    decorationColor = other.decorationColor;
    decorationThickness = other.decorationThickness;
    fontFeatures = other.fontFeatures;
    fontFeatureCount = other.fontFeatureCount;
    return *this;
}

TextDrawParams::~TextDrawParams() {
    Font::release(font);
}

void TextDrawParams::init(Font* newFont, uint32_t newColor, uint32_t newFlags) {
    TextDrawParams fresh;
    *this = fresh;
    if (newFont) newFont->addRef();
    Font::release(font);
    font = newFont;
    color = newColor;
    flags = newFlags;
}

float TextDrawParams::baselineOffset() const {
    return baselineOffsetFor(flags, font, lineHeightFactor);
}

float lineBoxHeight(const Font* font, float factor) {
    if (!font) return 0.0f;
    return std::max(std::max(factor, 0.1f) * font->lineHeight, 1.0f);
}

float baselineOffsetFor(uint32_t flags, const Font* font, float factor) {
    if (!font) return 0.0f;
    const float ascent = font->ascent, descent = font->descent;
    // The first matching flag wins. With ascent 12, descent -4 and a box of 20, kLineBoxTop gives
    // (20 - 12 - 4) / 2 + 12 = 14, kMiddle gives 4 and kLineBoxBottom gives -4 - 2 = -6.
    if (flags & TextDrawParams::kBaseline) return 0.0f;
    if (flags & TextDrawParams::kLineBoxTop)
        return (lineBoxHeight(font, factor) - ascent + descent) / 2 + ascent;
    if (flags & TextDrawParams::kAscentTop) return ascent;
    if (flags & TextDrawParams::kMiddle) return (ascent + descent) / 2;
    if (flags & TextDrawParams::kDescentBottom) return descent;
    if (flags & TextDrawParams::kLineBoxBottom)
        return descent - (lineBoxHeight(font, factor) - ascent + descent) / 2;
    return 0.0f;
}

} // namespace qz
