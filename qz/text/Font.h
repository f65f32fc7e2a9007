// qz::Font: one face at one size, shared by use count. Draw lists keep the fonts their glyph runs refer
// to by raising the count and lower it when they are cleared; the font registry decides when a font
// with no users goes. Glyph baking fills the glyph records; qz::Face rasterises glyphs.
#pragma once

#include "jx/RefCountObject.h"

#include <cstdint>
#include <vector>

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

inline constexpr uint16_t kGlyphNotInAtlas = 0x8000;
inline constexpr uint16_t kGlyphColorBit = 0x4000;
inline constexpr uint16_t kGlyphRasterisedBit = 0x8000;
inline constexpr uint32_t kGlyphUndrawable = 0x1;

// One rasterised glyph: alpha bytes, or RGBA bytes for a colour glyph; rows `pitch` bytes apart. The
// pixels stay valid until the next rasterisation of the same face.
struct GlyphBitmap {
    const uint8_t* pixels = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t pitch = 0;
    int16_t bearingX = 0;
    int16_t bearingY = 0;
    bool color = false;
};

class Font;

class Face {
public:
    virtual ~Face() = default;
    // Rasterises one glyph of `font`; false when it cannot (the caller marks the glyph undrawable).
    virtual bool renderGlyph(Font& font, uint16_t glyph, GlyphBitmap& out) = 0;
    // Another font of this face whose record for `glyph` is in the atlas in `generation`, or null.
    virtual Font* bakedSubstitute(uint16_t glyph, float sizePixels, uint16_t generation) = 0;
};

class Font : public jx::RefCountObjectT<Font> {
public:
    Font() = default;
    Font(Face* face, float sizePixels) : face_(face), size_(sizePixels) {}

    Face* face() const { return face_; }
    float sizePixels() const { return size_; }

    // The record of a glyph index, created on first use; null only when memory ran out.
    GlyphRecord* glyphRecord(uint16_t glyph) {
        if (glyph >= glyphs_.size()) {
            try {
                glyphs_.resize(size_t(glyph) + 1);
            } catch (...) {
                return nullptr;
            }
        }
        return &glyphs_[glyph];
    }

    // True when the glyph is being (or has been) handed to the asynchronous bake for the atlas
    // generation; false when the caller must rasterise it now.
    virtual bool bakeGlyphAsync(uint16_t glyph, uint16_t generation) {
        (void)glyph;
        (void)generation;
        return false;
    }

private:
    Face* face_ = nullptr;
    float size_ = 0.0f;
    std::vector<GlyphRecord> glyphs_;
};

} // namespace qz
