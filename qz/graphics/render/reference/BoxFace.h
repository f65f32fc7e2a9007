// A font face for tests and reference scenes that rasterises every glyph as a filled box, so glyph runs
// can be drawn without a font file. Glyph g of a font of size s is max(1, round(s / 2)) + g % 3 pixels
// wide and round(s) high; glyphs from kColorGlyphs on are colour glyphs, kUndrawableGlyph cannot be
// rasterised. A BoxFont made asynchronous hands its glyphs to a pending list that completeBakes
// rasterises into an atlas, as a worker would.
#pragma once

#include "qz/text/Font.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class TextureAtlas;
}

namespace qz::reference {

class BoxFace;

class BoxFont final : public Font {
public:
    BoxFont(BoxFace* face, float sizePixels, bool asynchronous);
    bool bakeGlyphAsync(uint16_t glyph, uint16_t generation) override;
    // Rasterises the pending glyphs into `atlas`, as the asynchronous bake would; answers how many.
    uint32_t completeBakes(TextureAtlas& atlas);
    const std::vector<uint16_t>& pending() const { return pending_; }

private:
    bool asynchronous_;
    std::vector<uint16_t> pending_;
};

class BoxFace final : public Face {
public:
    static constexpr uint16_t kColorGlyphs = 1000;
    static constexpr uint16_t kUndrawableGlyph = 999;

    // A font of this face; the face owns it.
    BoxFont* font(float sizePixels, bool asynchronous);
    bool renderGlyph(Font& font, uint16_t glyph, GlyphBitmap& out) override;
    Font* bakedSubstitute(uint16_t glyph, float sizePixels, uint16_t generation) override;
    uint32_t renders() const { return renders_; }

private:
    std::vector<std::unique_ptr<BoxFont>> fonts_;
    std::vector<uint8_t> pixels_;
    uint32_t renders_ = 0;
};

} // namespace qz::reference
