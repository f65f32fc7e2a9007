/*
 * Draws placeholder text without font data. createFont derives a font's metrics from fixed
 * proportions, glyphIndex separates whitespace from everything else, and rasterizeGlyph computes a
 * box from the font's ascent alone, whatever the glyph. The bitmaps share one buffer, so a
 * result's pixels last only until the next box is drawn.
 */
#include "qz/text/FontRendererDummy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

// The family field 0xFFFF stands for id 0xFFFE, the unknown family, so no registered family has
// this spec.
uint32_t FontRendererDummy::dummySpec() {
    return FontSpec::make(5, 1, 5) | 0xFFFFu << FontSpec::kSizeShift;
}

FontRendererDummy::FontRendererDummy() : face_(this, nullptr) {
    face_.spec = dummySpec();
    face_.ascent = kAscent;
    face_.descent = kDescent;
    face_.lineHeight = 1.0f;
}

FontRendererDummy::~FontRendererDummy() {
    face_.clearFonts();
}

// Line height comes from the rounded values, keeping it whole: 16 px gives ascent 13, descent -3
// and line height 16.
Font* FontRendererDummy::createFont(Face* face, float px) {
    if (!face) return nullptr;
    Font* font = new Font(face, px);
    font->ascent = std::round(px * face->ascent);
    font->descent = std::round(px * face->descent);
    font->lineHeight = font->ascent - font->descent;
    font->scale = px / 2048.0f;
    face->addFont(font);
    return font;
}

FaceGlyph FontRendererDummy::glyphIndex(Face*, uint32_t codePoint) {
    return FaceGlyph{uint16_t(isWhitespaceCodepoint(codePoint) ? 0xFFFF : 0), 0};
}

bool FontRendererDummy::glyphMetrics(Face*, FaceGlyphRecord& record) {
    record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | kAdvance;
    return true;
}

// At 16 px the ascent of 13 gives 12 rows, 6 columns and a border of 1. The negative yOffset puts
// the bottom row on the baseline.
bool FontRendererDummy::rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                                       const FaceGlyphRecord&) {
    // Sizes are clamped to 16383.75 px, so the box stays far below 32-bit overflow.
    const int32_t rows = int32_t(std::round(font->ascent * 0.9f));
    const int32_t columns = int32_t(std::round(font->ascent * 0.495f));
    if (rows > 0 && columns > 0) {
        const int32_t area = rows * columns;
        if (area >= boxes_.capacity() && !boxes_.reserve(area * 2)) return false;
        const int32_t border = std::max(1, int32_t(std::round(font->lineHeight * 0.05f)));
        uint8_t* pixels = boxes_.data();
        for (int32_t r = 0; r < rows; ++r) {
            const bool edgeRow = r < border || r >= rows - border;
            for (int32_t c = 0; c < columns; ++c)
                pixels[r * columns + c] = (edgeRow || c < border || c >= columns - border) ? 0xFF : 0;
        }
    }
    out = AsyncGlyphResult{};
    out.pixels = boxes_.data();
    out.width = std::max(columns, 0);
    out.height = std::max(rows, 0);
    out.stride = out.width;
    record.xOffset = 0;
    record.yOffset = int16_t(-out.height);
    return true;
}

} // namespace qz
