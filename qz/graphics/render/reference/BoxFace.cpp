// The box face: glyph boxes of a size-dependent width, alpha or colour.
#include "qz/graphics/render/reference/BoxFace.h"

#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cmath>

namespace qz::reference {
namespace {

// Stands in for a real rasteriser by turning glyphs into filled boxes. An asynchronous font queues
// glyphs in bakeGlyphAsync, and completeBakes later renders each through the face, places it in
// the atlas and fills in its record. The face keeps one pixel buffer for all its fonts, so a
// rendered bitmap must be used before the next render.
constexpr int32_t kGlyphPadding = 1;

// At size 8, glyph 5 is 4 + 2 = 6 wide and 8 high. The lower bound of 1 keeps tiny sizes from
// giving empty boxes.
void glyphSize(float sizePixels, uint16_t glyph, uint16_t& width, uint16_t& height) {
    width = uint16_t(std::max(1L, std::lround(sizePixels * 0.5f)) + glyph % 3);
    height = uint16_t(std::max(1L, std::lround(sizePixels)));
}

} // namespace

BoxFont::BoxFont(BoxFace* face, float sizePixels, bool asynchronous)
    : Font(face, sizePixels), asynchronous_(asynchronous) {}

bool BoxFont::bakeGlyphAsync(uint16_t glyph, uint16_t) {
    if (!asynchronous_) return false;
    // A glyph asked for twice is queued once, yet both calls report it as accepted.
    if (std::find(pending_.begin(), pending_.end(), glyph) == pending_.end()) pending_.push_back(glyph);
    return true;
}

uint32_t BoxFont::completeBakes(TextureAtlas& atlas) {
    uint32_t baked = 0;
    for (uint16_t glyph : pending_) {
        GlyphRecord* record = glyphRecord(glyph);
        GlyphBitmap bitmap;
        if (!record || !face()->renderGlyph(*this, glyph, bitmap)) continue;
        const TextureAtlas::Placement placed = atlas.add(bitmap.width, bitmap.height, kGlyphPadding, 2, 0);
        if (placed.handle == TextureAtlas::kNone) continue;
        atlas.upload(placed.handle, bitmap.pitch, bitmap.pixels, bitmap.color ? 2 : 0, false);
        record->atlasEntry = placed.handle;
        record->atlasGeneration = atlas.generation();
        record->bearingX = bitmap.bearingX;
        record->bearingY = bitmap.bearingY;
        record->width = bitmap.width;
        // The height field also carries the flag bits, so readers must mask them off to get the
        // height.
        record->height = uint16_t(bitmap.height | kGlyphRasterisedBit | (bitmap.color ? kGlyphColorBit : 0));
        ++baked;
    }
    // Glyphs skipped above are dropped too and have to be requested again.
    pending_.clear();
    return baked;
}

BoxFont* BoxFace::font(float sizePixels, bool asynchronous) {
    // Makes a new font on each call, even for a size already present; earlier pointers stay valid
    // when the vector grows.
    fonts_.push_back(std::make_unique<BoxFont>(this, sizePixels, asynchronous));
    return fonts_.back().get();
}

bool BoxFace::renderGlyph(Font& font, uint16_t glyph, GlyphBitmap& out) {
    if (glyph == kUndrawableGlyph) return false;
    ++renders_;
    glyphSize(font.sizePixels(), glyph, out.width, out.height);
    out.color = glyph >= kColorGlyphs;
    const uint32_t bytes = out.color ? 4 : 1;
    out.pitch = out.width * bytes;
    pixels_.assign(size_t(out.pitch) * out.height, 0xFF);
    if (out.color) // opaque green boxes
        for (size_t i = 0; i < pixels_.size(); i += 4)
            pixels_[i] = pixels_[i + 2] = 0;
    out.pixels = pixels_.data();
    out.bearingX = 0;
    out.bearingY = int16_t(-out.height);
    return true;
}

Font* BoxFace::bakedSubstitute(uint16_t glyph, float sizePixels, uint16_t generation) {
    for (const std::unique_ptr<BoxFont>& other : fonts_) {
        if (other->sizePixels() == sizePixels) continue;
        GlyphRecord* record = other->glyphRecord(glyph);
        // Accepts only a glyph that is in the atlas and was baked in the requested generation.
        if (record && !(record->atlasEntry & kGlyphNotInAtlas) && record->atlasGeneration == generation)
            return other.get();
    }
    return nullptr;
}

} // namespace qz::reference
