/*
 * Keeps the size-dependent glyph records at the same indexes as the face's records, and passes
 * rasterising and sibling lookups on to the face. The vector grows only when a handle or a lookup
 * needs it.
 */
#include "qz/text/Font.h"

#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/text/Face.h"
#include "qz/text/GlyphBaking.h"

namespace qz {

Font::Font(Face* owner, float px) : face(owner), serial(nextFontSerial()) {
    if (face) {
        face->addRef();
        description.setFromPackedSpec(face->spec);
    }
    description.setSizePx(px);
}

Font::~Font() {
    releaseAtlasEntries();
    forgetPendingBakes(this);
    Face::release(face);
    face = nullptr;
}

bool Font::syncGlyphs() {
    if (!face || glyphs.size() >= face->glyphs.size()) return true;
    // Growing may move the records, so a pointer obtained from glyph() must not be kept across it.
    glyphs.resize(face->glyphs.size());
    return true;
}

FontGlyph* Font::glyph(GlyphHandle handle) {
    if (handle >= glyphs.size()) {
        if (!face || handle >= face->glyphs.size()) return nullptr;
        syncGlyphs();
    }
    return &glyphs[handle];
}

bool Font::rasterizeGlyph(GlyphHandle handle, AsyncGlyphResult& out, FontGlyph& record) {
    return face && handle < face->glyphs.size() && face->renderGlyph(this, out, record, face->glyphs[handle]);
}

GlyphRunSource* Font::bakedSibling(GlyphHandle handle, uint16_t generation) {
    return face ? face->findFont(handle, description.sizePixels(), generation) : nullptr;
}

GlyphHandle Font::glyphRecordFor(uint32_t faceGlyph) {
    if (!face) return kNoGlyph;
    // Undoes FaceGlyph::value(): the low half is the glyph id, the high half the face index.
    const GlyphHandle handle = face->findGlyph(FaceGlyph{uint16_t(faceGlyph), int16_t(faceGlyph >> 16)});
    syncGlyphs();
    return handle;
}

void Font::releaseAtlasEntries() {
    pmw::Context* context = pmw::Context::current();
    TextureAtlas* atlas = context ? context->atlas : nullptr;
    for (FontGlyph& g : glyphs) {
        if (g.atlasEntry == 0xFFFF) continue;
        // An entry number counts only within its atlas generation; an older one is dropped without
        // touching the atlas.
        if (atlas && g.atlasGeneration == atlas->generation()) atlas->remove(g.atlasEntry);
        g.atlasEntry = 0xFFFF;
        // Without this bit Face::findFont no longer offers the glyph.
        g.height &= uint16_t(~FontGlyph::kRenderedBit);
    }
}

} // namespace qz
