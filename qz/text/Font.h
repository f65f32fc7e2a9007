// qz::Font: one face at one pixel size, shared by use count. Draw lists, widgets and text records hold
// uses; the font registry deletes a font some frames after its last use. The font keeps the
// size-dependent half of every glyph (its atlas bitmap), parallel to the face's glyph records.
// Application thread only.
#pragma once

#include "qz/graphics/render/GlyphRunSource.h"
#include "qz/text/FontDescription.h"

#include <cstdint>
#include <vector>

namespace qz {

class Face;

class Font : public GlyphRunSource {
public:
    Font() = default;
    // Counts the face; takes family, weight, style and stretch from its spec and the size from px.
    Font(Face* face, float px);
    // Gives atlas entries back, forgets pending bakes and drops the face's use.
    ~Font() override;

    // Grows the glyph vector to the face's record count; false when memory runs out.
    bool syncGlyphs();
    // The record of a handle, growing the vector when needed; null for handles the face does not have.
    FontGlyph* glyph(GlyphHandle handle) final;
    // Handle of a face glyph (32-bit FaceGlyph value), kNoGlyph when the face has no record for it.
    GlyphHandle glyphRecordFor(uint32_t faceGlyph);
    // Frees the atlas entries of the current generation and forgets every bitmap.
    void releaseAtlasEntries();

    // Baking (the font's half of the executor contract).
    float glyphSizePixels() const final { return description.sizePixels(); }
    // Test fonts override it to stand in for the task pool.
    bool bakeGlyphAsync(GlyphHandle handle, uint16_t generation) override;
    bool rasterizeGlyph(GlyphHandle handle, AsyncGlyphResult& out, FontGlyph& record) final;
    GlyphRunSource* bakedSibling(GlyphHandle handle, uint16_t generation) final;
    void onGlyphBaked(GlyphHandle handle, uint32_t codePoint, AsyncGlyphResult& result);
    bool storeGlyphBitmap(FontGlyph& record, int32_t width, int32_t height, int32_t stride,
                          const uint8_t* pixels, int32_t format);

    Face* face = nullptr;
    std::vector<FontGlyph> glyphs;
    FontDescription description;
    float ascent = 0.0f, descent = 0.0f, lineHeight = 0.0f;
    float scale = 1.0f; // pixels per design unit
    int32_t hasKerning = 0;
    uint32_t serial = 0; // distinguishes a font from a later one at the same address
};

} // namespace qz
