// The box face: glyph boxes of a size-dependent width, alpha or colour.
#include "qz/text/testing/BoxFace.h"

#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cmath>

namespace qz::reference {
namespace {

// Asynchronous baking is played out in two steps: a request puts the handle on a pending list and
// marks its record, and completeBakes later rasterises the list, places each bitmap in the atlas
// and writes the place into the record. The renderer fills one pixel buffer for all glyphs, so
// each bitmap has to be uploaded before the next is rasterised.
constexpr int32_t kGlyphPadding = 1;

} // namespace

BoxFont::BoxFont(BoxFace* face, float sizePixels, bool asynchronous)
    : Font(face, sizePixels), asynchronous_(asynchronous) {}

// Answers true while a bake is pending, whether this call queued it or an earlier one did; the
// pending bit keeps a handle from being listed twice. A glyph rendered for generation 3 is refused
// when asked for 3 again, but queued when asked for 4.
bool BoxFont::bakeGlyphAsync(GlyphHandle handle, uint16_t generation) {
    FontGlyph* record = glyph(handle);
    if (!asynchronous_ || !record || (record->state & FontGlyph::kEmpty)) return false;
    if (record->state & FontGlyph::kBakePending) return true;
    if ((record->height & FontGlyph::kRenderedBit) && record->atlasGeneration == generation) return false;
    pending_.push_back(handle);
    record->state |= FontGlyph::kBakePending;
    return true;
}

uint32_t BoxFont::completeBakes(TextureAtlas& atlas) {
    uint32_t baked = 0;
    for (GlyphHandle handle : pending_) {
        FontGlyph* record = glyph(handle);
        AsyncGlyphResult bitmap;
        if (!record || !face->renderGlyph(this, bitmap, *record, face->glyphs[handle])) continue;
        record->state &= uint16_t(~FontGlyph::kBakePending);
        const TextureAtlas::Placement placed =
            atlas.add(uint32_t(bitmap.width), uint32_t(bitmap.height), kGlyphPadding, 2, 0);
        // The pending bit is already cleared here, so a glyph that found no room can be queued by
        // a later request.
        if (placed.handle == TextureAtlas::kNone) continue;
        atlas.upload(placed.handle, uint32_t(bitmap.stride), bitmap.pixels, bitmap.format, false);
        record->atlasEntry = placed.handle;
        record->atlasGeneration = atlas.generation();
        record->xOffset = bitmap.xOffset;
        record->yOffset = bitmap.yOffset;
        record->width = uint16_t(bitmap.width);
        // The height shares its field with the rendered and colour flags.
        record->height =
            uint16_t(bitmap.height | FontGlyph::kRenderedBit | (bitmap.color ? FontGlyph::kColorBit : 0));
        ++baked;
    }
    pending_.clear();
    return baked;
}

bool BoxRenderer::rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph&,
                                 const FaceGlyphRecord& glyph) {
    const uint16_t id = glyph.glyph.id;
    if (id == BoxFace::kUndrawableGlyph) return false;
    ++renders_;
    const float size = font->description.sizePixels();
    // At size 17, glyph 5 is 9 + 2 = 11 pixels wide and 17 high; halves round up, and tiny sizes
    // still give at least one pixel.
    out.width = int32_t(std::max(1L, std::lround(size * 0.5f)) + id % 3);
    out.height = int32_t(std::max(1L, std::lround(size)));
    out.color = id >= BoxFace::kColorGlyphs ? 1 : 0;
    out.format = out.color ? 2 : 0;
    out.stride = out.width * (out.color ? 4 : 1);
    pixels_.assign(size_t(out.stride) * size_t(out.height), 0xFF);
    if (out.color) // opaque green boxes
        for (size_t i = 0; i < pixels_.size(); i += 4)
            pixels_[i] = pixels_[i + 2] = 0;
    // Points into the shared buffer, so it holds only until the next glyph is rasterised.
    out.pixels = pixels_.data();
    out.xOffset = 0;
    out.yOffset = int16_t(-out.height);
    return true;
}

BoxFace::BoxFace() : Face(&boxes_, nullptr) {
    // Handle 0 is the face's missing glyph; the rest name the glyph of the same number.
    for (uint16_t id = 1; id < kGlyphCount; ++id)
        addGlyphRecord(FaceGlyph{id, 0});
}

BoxFont* BoxFace::font(float sizePixels, bool asynchronous) {
    BoxFont* font = new BoxFont(this, sizePixels, asynchronous);
    addFont(font);
    return font;
}

} // namespace qz::reference
