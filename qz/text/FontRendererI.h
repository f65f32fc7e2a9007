// qz::FontRendererI: the font back end. The registry asks its renderers, in order, for faces; a face
// keeps its renderer for glyph lookup, metrics, kerning and bitmaps. Application thread only, except
// the jobs of createAsyncGlyphJob, which run anywhere and touch neither face nor font.
#pragma once

#include "jx/LinkList.h"
#include "qz/base/MoveOnlyFunction.h"
#include "qz/text/Face.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

using AsyncGlyphJob = async::MoveOnlyFunction<AsyncGlyphResult()>;

// Receives an outline in pixels, y up from the baseline.
class GlyphOutlineSink {
public:
    virtual ~GlyphOutlineSink() = default;
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
    virtual void quadTo(float cx, float cy, float x, float y) = 0;
    virtual void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void close() = 0;
};

class TextLayout;

class FontRendererI : public jx::LinkOf<FontRendererI> {
public:
    virtual ~FontRendererI() = default;
    // A new face (use count 0) or null.
    virtual Face* loadFaceFile(std::string_view path, int32_t faceIndex, const uint32_t* spec) = 0;
    virtual Face* loadSystemFace(std::string_view family, const uint32_t* spec) = 0;
    // A new font, already listed in the face.
    virtual Font* createFont(Face* face, float px) = 0;
    virtual bool rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                                const FaceGlyphRecord& glyph) = 0;
    virtual bool createAsyncGlyphJob(AsyncGlyphJob& /*job*/, Font* /*font*/, FaceGlyph /*glyph*/) {
        return false;
    }
    // {0, 0} when the face has no glyph.
    virtual FaceGlyph glyphIndex(Face* face, uint32_t codePoint) = 0;
    virtual bool glyphOutline(Font* /*font*/, FaceGlyph /*glyph*/, GlyphOutlineSink& /*sink*/) {
        return false;
    }
    virtual bool getFontTable(Face* /*face*/, uint32_t /*tag*/, std::vector<uint8_t>& /*out*/) {
        return false;
    }
    // Writes the advance in design units into bits 0-30 of the record, keeping bit 31.
    virtual bool glyphMetrics(Face* face, FaceGlyphRecord& record) = 0;
    virtual int32_t kerning(Face* face, FaceGlyph left, FaceGlyph right) = 0;
    virtual TextLayout* createTextLayout(Font* /*font*/, std::string_view /*text*/) { return nullptr; }
};

} // namespace qz
