// A renderer double whose glyph ids, advances and kerning pairs come from tables; it counts metric
// requests. Unit-per-em 1000 unless changed, so advances read as thousandths of the size.
#pragma once

#include "qz/text/FontRendererI.h"

#include <map>
#include <utility>

namespace qz::testing {

class TableRenderer final : public FontRendererI {
public:
    std::map<uint32_t, uint16_t> ids;      // code point -> glyph id
    std::map<uint16_t, uint32_t> advances; // glyph id -> design units (100 + id when absent)
    std::map<std::pair<uint16_t, uint16_t>, int32_t> pairs;
    float unitsPerEm = 1000.0f;
    int metricCalls = 0;

    Face* loadFaceFile(std::string_view, int32_t, const uint32_t*) override { return nullptr; }
    Face* loadSystemFace(std::string_view, const uint32_t*) override { return nullptr; }
    Font* createFont(Face* face, float px) override {
        Font* font = new Font(face, px);
        font->scale = px / unitsPerEm;
        font->ascent = px * 0.8f;
        font->descent = -px * 0.2f;
        font->lineHeight = px;
        face->addFont(font);
        return font;
    }
    bool rasterizeGlyph(Font*, AsyncGlyphResult&, FontGlyph&, const FaceGlyphRecord&) override {
        return false;
    }
    FaceGlyph glyphIndex(Face*, uint32_t cp) override {
        const auto found = ids.find(cp);
        return FaceGlyph{found == ids.end() ? uint16_t(0) : found->second, 0};
    }
    bool glyphMetrics(Face*, FaceGlyphRecord& record) override {
        ++metricCalls;
        const auto found = advances.find(record.glyph.id);
        const uint32_t advance = found == advances.end() ? 100u + record.glyph.id : found->second;
        record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | advance;
        return true;
    }
    int32_t kerning(Face*, FaceGlyph left, FaceGlyph right) override {
        const auto found = pairs.find({left.id, right.id});
        return found == pairs.end() ? 0 : found->second;
    }
};

} // namespace qz::testing
