// A renderer double whose faces come from any path and hold no glyphs: every code point maps to glyph
// 0, which has no advance, no bitmap and no kerning. Tests derive from it and override only what they
// look at (where faces come from, how fonts are made or how glyphs bake).
#pragma once

#include "qz/text/Font.h"
#include "qz/text/FontRendererI.h"

namespace qz::testing {

class BlankFontRenderer : public FontRendererI {
public:
    Face* loadFaceFile(std::string_view, int32_t, const uint32_t* spec) override {
        return new Face(this, spec);
    }
    Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
    Font* createFont(Face* face, float px) override {
        Font* font = new Font(face, px);
        face->addFont(font);
        return font;
    }
    bool rasterizeGlyph(Font*, AsyncGlyphResult&, FontGlyph&, const FaceGlyphRecord&) override {
        return false;
    }
    FaceGlyph glyphIndex(Face*, uint32_t) override { return {}; }
    bool glyphMetrics(Face*, FaceGlyphRecord&) override { return true; }
    int32_t kerning(Face*, FaceGlyph, FaceGlyph) override { return 0; }
};

} // namespace qz::testing
