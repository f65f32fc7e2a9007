// qz::Font: one face at one size, shared by use count. Draw lists keep the fonts their glyph runs refer
// to by raising the count and lower it when they are cleared; the font registry decides when a font
// with no users goes. Glyph baking fills the glyph records.
#pragma once

#include "jx/RefCountObject.h"

#include <cstdint>

namespace qz {

// What glyph drawing needs to know of one glyph at the font's size.
struct GlyphRecord {
    uint16_t atlasEntry = 0x8000; // bit 15 set while the glyph is not in the atlas
    int16_t bearingX = 0;          // pixels
    int16_t bearingY = 0;
    uint16_t atlasGeneration = 0;
    uint16_t width = 0;  // 14 bits
    uint16_t height = 0; // 14 bits; bit 14 colour glyph, bit 15 rasterised
    uint32_t flags = 0;  // bit 0: the glyph cannot be drawn
};

class Font : public jx::RefCountObjectT<Font> {
public:
    Font() = default;
};

} // namespace qz
