// qz::TextDrawParams: how a piece of text is drawn and measured (font, colour, alignment, spacing, clip,
// snapping, decorations). Paint methods fill one and hand it to drawText and the measuring functions.
// The record holds one use of its font; copies hold their own.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {
namespace css {
struct CSSValue;
}

class Font;

struct TextDrawParams {
    // Flags.
    static constexpr uint32_t kAlignLeft = 0x1;
    static constexpr uint32_t kAlignCenter = 0x2;
    static constexpr uint32_t kAlignRight = 0x4;
    static constexpr uint32_t kBaseline = 0x8;
    static constexpr uint32_t kLineBoxTop = 0x10;
    static constexpr uint32_t kAscentTop = 0x20;
    static constexpr uint32_t kMiddle = 0x40;
    static constexpr uint32_t kDescentBottom = 0x80;
    static constexpr uint32_t kLineBoxBottom = 0x100;
    static constexpr uint32_t kSkipRowStartWhitespace = 0x200;
    static constexpr uint32_t kNoBreakKerning = 0x400;
    static constexpr uint32_t kNoClip = 0x800;
    static constexpr uint32_t kNoKerning = 0x1000;
    static constexpr uint32_t kZeroWidthAsSpace = 0x2000;

    TextDrawParams() = default;
    explicit TextDrawParams(Font* font, uint32_t color = 0xFF000000u, uint32_t flags = 17) {
        init(font, color, flags);
    }
    TextDrawParams(const TextDrawParams& other);
    TextDrawParams& operator=(const TextDrawParams& other);
    ~TextDrawParams();

    // Takes a use of the font (dropping the one held before); every other field back to its default.
    void init(Font* font, uint32_t color, uint32_t flags);
    void initDefault(Font* font, uint32_t flags) { init(font, 0xFF000000u, flags); }
    void initFromFont(Font* font) { init(font, 0xFF000000u, 17); }
    void setBounds(const jx::RectT<int>& r) {
        clipX = float(r.x), clipY = float(r.y), clipW = float(r.w), clipH = float(r.h);
    }
    // From the given y to the baseline; 0 without a font.
    float baselineOffset() const;

    Font* font = nullptr;
    float clipX = -1e6f, clipY = -1e6f, clipW = 3e6f, clipH = 3e6f;
    float letterSpacing = 0.0f;
    float wordSpacing = 0.0f;
    float lineHeightFactor = 1.0f;
    float tabOrigin = 3e6f;
    uint32_t flags = 17;
    uint32_t color = 0xFF000000u;
    uint32_t pixelSnapping = 2;   // 0 none, 1 round each glyph's x, 2 round every pen advance
    uint8_t tabSize = 0;          // in space widths; 0 makes a tab an ordinary glyph
    uint8_t shaping = 0;          // 0 plain, 1 complex clusters, 2 also ligatures
    uint32_t decorationFlags = 0; // bit 1 underline, bit 2 overline, bit 3 line-through, bits 4-6 style
    uint32_t decorationColor = 0;
    float decorationThickness = 0.0f;
    // The font-feature settings (one value word per feature), owned by the style sheet that declared them;
    // valid while the caller holds them. Null and 0 without.
    const css::CSSValue* fontFeatures = nullptr;
    uint8_t fontFeatureCount = 0;
};

float baselineOffsetFor(uint32_t flags, const Font* font, float lineHeightFactor);
// max(max(factor, 0.1) * line height, 1); 0 without a font.
float lineBoxHeight(const Font* font, float lineHeightFactor);

} // namespace qz
