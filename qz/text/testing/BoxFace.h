// A font face for tests and reference scenes that rasterises every glyph as a filled box, so glyph runs
// can be drawn without a font file. Handle g names glyph g (kGlyphCount of them); glyph g of a font of
// size s is max(1, round(s / 2)) + g % 3 pixels wide and round(s) high; glyphs from kColorGlyphs on
// are colour glyphs, kUndrawableGlyph cannot be rasterised. A BoxFont made asynchronous hands its
// glyphs to a pending list that completeBakes rasterises into an atlas, as a worker would.
#pragma once

#include "qz/text/Face.h"
#include "qz/text/FontRendererI.h"

#include <cstdint>
#include <vector>

namespace qz {
class TextureAtlas;
}

namespace qz::reference {

class BoxFace;

class BoxFont final : public Font {
public:
    BoxFont(BoxFace* face, float sizePixels, bool asynchronous);
    bool bakeGlyphAsync(GlyphHandle handle, uint16_t generation) override;
    // Rasterises the pending glyphs into `atlas`, as the asynchronous bake would; answers how many.
    uint32_t completeBakes(TextureAtlas& atlas);
    const std::vector<GlyphHandle>& pending() const { return pending_; }

private:
    bool asynchronous_;
    std::vector<GlyphHandle> pending_;
};

// The box face's renderer: boxes for bitmaps, no files, no system fonts.
class BoxRenderer final : public FontRendererI {
public:
    Face* loadFaceFile(std::string_view, int32_t, const uint32_t*) override { return nullptr; }
    Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
    Font* createFont(Face*, float) override { return nullptr; }
    bool rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                        const FaceGlyphRecord& glyph) override;
    FaceGlyph glyphIndex(Face*, uint32_t codePoint) override { return FaceGlyph{uint16_t(codePoint), 0}; }
    bool glyphMetrics(Face*, FaceGlyphRecord&) override { return true; }
    int32_t kerning(Face*, FaceGlyph, FaceGlyph) override { return 0; }
    uint32_t renders() const { return renders_; }

private:
    std::vector<uint8_t> pixels_;
    uint32_t renders_ = 0;
};

class BoxFace final : public Face {
public:
    static constexpr uint16_t kColorGlyphs = 1000;
    static constexpr uint16_t kUndrawableGlyph = 999;
    static constexpr uint16_t kGlyphCount = 1024;

    BoxFace();
    // A font of this face; the face owns it.
    BoxFont* font(float sizePixels, bool asynchronous);
    uint32_t renders() const { return boxes_.renders(); }

private:
    BoxRenderer boxes_;
};

} // namespace qz::reference
