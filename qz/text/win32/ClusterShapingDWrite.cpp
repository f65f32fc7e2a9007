/*
 * Shapes a text cluster by having DirectWrite lay it out and draw it into a sink that passes the
 * glyph runs on to the portable collector. shapeClusterOnPlatform checks that the face belongs to
 * the DirectWrite renderer and calls shapeClusterDWrite, which wraps that renderer in an engine
 * and gives it to shapeCluster. The engine's layOut then does the DirectWrite work. One text
 * format is kept in static storage between calls without a lock, so calls must not overlap, and it
 * has to be dropped when the renderer goes away.
 */
#include "qz/text/win32/ClusterShapingDWrite.h"

#include "qz/text/DirectWriteStyle.h"
#include "qz/text/Face.h"
#include "qz/text/FontDescription.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/win32/DWriteComObjects.h"
#include "qz/text/win32/FontRendererDirectWrite.h"

namespace qz {

namespace {

// DrawGlyphRun casts DirectWrite's offset array to this type without copying. Only the size is
// checked here, so the fields must also keep the order of DWRITE_GLYPH_OFFSET: advance offset,
// then ascender offset.
static_assert(sizeof(ClusterRunGlyphOffset) == sizeof(DWRITE_GLYPH_OFFSET),
              "glyph offsets are read in place");
static_assert(sizeof(char16_t) == sizeof(WCHAR), "UTF-16 units are handed over in place");

// The one kept format, named by the serial of the font it was made for.
struct TextFormatSlot {
    ComPtr<IDWriteTextFormat> format;
    // Meaningful only while format is set; layOut tests both.
    uint32_t fontSerial = 0;
};

// The slot is built on first use and lives until the process ends, and so does the reference in it
// unless releaseClusterTextFormat clears it.
TextFormatSlot& formatSlot() {
    static TextFormatSlot slot;
    return slot;
}

// Collects the layout's glyph runs through the portable collector.
class GlyphRowCollectorDWrite final : public TextRendererBase {
public:
    GlyphRowCollectorDWrite(FaceDWrite* face, GlyphRowCollector& rows) : face_(face), rows_(rows) {}
    // Called back from the layout's Draw for a glyph run. The arrays belong to DirectWrite and are
    // lent for the duration of the call, so addRun has to take what it needs before returning. The
    // vertical baseline is ignored.
    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT baselineX, FLOAT, DWRITE_MEASURING_MODE,
                                           const DWRITE_GLYPH_RUN* run,
                                           const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                           IUnknown*) override {
        if (!run) return S_OK;
        int32_t faceIndex =
            run->fontFace == face_->fontFace.Get() ? 0 : face_->addFallbackFace(run->fontFace);
        // A negative index is replaced by 0, the font's own face, so the collector gets no
        // negative face index.
        if (faceIndex < 0) faceIndex = 0;
        ClusterGlyphRun glyphs;
        glyphs.faceIndex = int16_t(faceIndex);
        glyphs.glyphCount = run->glyphCount;
        glyphs.indices = run->glyphIndices;
        glyphs.advances = run->glyphAdvances;
        glyphs.offsets = reinterpret_cast<const ClusterRunGlyphOffset*>(run->glyphOffsets);
        glyphs.baselineX = baselineX;
        // The description is what ties glyphs back to UTF-16 positions. hasDescription tells the
        // collector whether the text fields were filled in.
        if (description) {
            glyphs.hasDescription = true;
            glyphs.textPosition = description->textPosition;
            glyphs.stringLength = description->stringLength;
            glyphs.clusterMap = description->clusterMap;
        }
        rows_.addRun(glyphs);
        return S_OK;
    }

private:
    FaceDWrite* face_;
    GlyphRowCollector& rows_;
};

} // namespace

// Failed means that nothing was drawn, while DrawFailed can leave runs already added to the
// collector. Width is 0 unless the metrics could be read, and unreadable metrics still count as
// Done.
ClusterLayoutEngine::Result DWriteClusterEngine::layOut(const TextDrawParams& params, const char16_t* units,
                                                        int32_t unitCount, GlyphRowCollector& collector,
                                                        float& width) {
    width = 0.0f;
    Font* font = params.font;
    if (!font || !font->face || !renderer_.isReady()) return Result::Failed;
    auto* face = static_cast<FaceDWrite*>(font->face);
    TextFormatSlot& slot = formatSlot();
    if (!slot.format || slot.fontSerial != font->serial) {
        // Emptied before the new format is made: if creation fails, the slot stays empty and the
        // next call tries again, instead of using the format of another font.
        slot.format.Reset();
        const uint32_t word = face->spec;
        const wchar_t* family = face->familyName.empty() ? L"Segoe UI" : face->familyName.c_str();
        // The size is stored in quarter pixels, so a value of 66 asks for 16.5.
        if (FAILED(renderer_.dwriteFactory->CreateTextFormat(
                family, renderer_.systemFonts.Get(),
                DWRITE_FONT_WEIGHT(directWriteWeight(FontSpec::weight(word))),
                DWRITE_FONT_STYLE(directWriteStyle(FontSpec::style(word))),
                DWRITE_FONT_STRETCH(directWriteStretch(FontSpec::stretch(word))),
                float(font->description.sizeQuarterPixels()) * 0.25f, L"en-us", slot.format.GetAddressOf())))
            return Result::Failed;
        slot.fontSerial = font->serial;
    }
    ComPtr<IDWriteTextLayout> layout;
    // Word wrapping is on by default in a text format. The very wide box keeps a cluster on one
    // line, since a second line would start again at the left edge.
    if (FAILED(renderer_.dwriteFactory->CreateTextLayout(reinterpret_cast<const WCHAR*>(units),
                                                         UINT32(unitCount), slot.format.Get(), 10000.0f,
                                                         10000.0f, layout.GetAddressOf())))
        return Result::Failed;
    ComPtr<IDWriteTextLayout3> layout3;
    // Setting the fallback is optional and must come before Draw. Without it the layout uses
    // DirectWrite's default font fallback.
    if (renderer_.systemFallback && SUCCEEDED(layout.As(&layout3)))
        layout3->SetFontFallback(renderer_.systemFallback.Get());
    GlyphRowCollectorDWrite sink(face, collector);
    if (FAILED(layout->Draw(nullptr, &sink, 0.0f, 0.0f))) return Result::DrawFailed;
    DWRITE_TEXT_METRICS metrics{};
    // Trailing whitespace is included so that a cluster ending in a space still moves the pen past
    // it.
    if (SUCCEEDED(layout->GetMetrics(&metrics))) width = metrics.widthIncludingTrailingWhitespace;
    return Result::Done;
}

void shapeClusterDWrite(GlyphVector& out, const TextDrawParams& params, float penX, std::string_view text,
                        int32_t* clusterMap, int32_t mapCount) {
    auto* renderer = params.font && params.font->face
                         ? dynamic_cast<FontRendererDirectWrite*>(params.font->face->renderer)
                         : nullptr;
    if (!renderer) {
        // The result is an empty run that leaves the pen where it was. The cluster map is not
        // written on this path.
        out.clear();
        out.endX = penX;
        return;
    }
    DWriteClusterEngine engine(*renderer);
    shapeCluster(engine, out, params, penX, text, clusterMap, mapCount);
}

void releaseClusterTextFormat() {
    // Assigning a fresh slot releases the format and zeroes the serial, so a second call changes
    // nothing and a later layOut builds a new format.
    formatSlot() = TextFormatSlot{};
}

bool shapeClusterOnPlatform(GlyphVector& out, const TextDrawParams& params, float penX, std::string_view text,
                            int32_t* clusterMap, int32_t mapCount) {
    // The test is made here as well because shapeClusterDWrite returns nothing. True says that the
    // face belongs to this renderer, not that glyphs were produced.
    const bool ours = params.font && params.font->face &&
                      dynamic_cast<FontRendererDirectWrite*>(params.font->face->renderer) != nullptr;
    if (!ours) {
        out.clear();
        out.endX = penX;
        return false;
    }
    shapeClusterDWrite(out, params, penX, text, clusterMap, mapCount);
    return true;
}

} // namespace qz
