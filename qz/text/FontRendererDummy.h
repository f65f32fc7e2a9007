// qz::FontRendererDummy: the renderer of last resort. Its one face draws every visible character as a
// hollow box standing on the baseline and leaves whitespace empty, so text still lays out and shows
// when no font could be loaded. The font registry holds it by value.
#pragma once

#include "qz/base/ByteBuffer.h"
#include "qz/text/FontRendererI.h"

namespace qz {

class FontRendererDummy final : public FontRendererI {
public:
    static constexpr float kAscent = 0.7917005f;
    static constexpr float kDescent = -0.2082994f;
    static constexpr uint32_t kAdvance = 1300; // design units at 2048 per em

    FontRendererDummy();
    ~FontRendererDummy() override;

    Face& face() { return face_; }
    // Deletes every font of the dummy face.
    void deleteFonts() { face_.clearFonts(); }

    Face* loadFaceFile(std::string_view, int32_t, const uint32_t*) override { return nullptr; }
    Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
    Font* createFont(Face* face, float px) override;
    bool rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                        const FaceGlyphRecord& glyph) override;
    FaceGlyph glyphIndex(Face* face, uint32_t codePoint) override;
    bool glyphMetrics(Face* face, FaceGlyphRecord& record) override;
    int32_t kerning(Face*, FaceGlyph, FaceGlyph) override { return 0; }

private:
    static uint32_t dummySpec();
    Face face_;
    ByteBuffer boxes_;
};

} // namespace qz
