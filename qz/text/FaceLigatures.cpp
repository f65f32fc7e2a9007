// A face's ligature table: asked for once, built from the face's "GSUB" bytes on the task pool, installed
// on the application thread, and applied to text runs for the shaped layout.
#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/text/Face.h"
#include "qz/text/FontRendererI.h"
#include "qz/text/GlyphBaking.h"
#include "qz/text/LigatureBuilder.h"

#include <memory>

namespace qz {

namespace {

constexpr uint32_t kGsubTag = 0x47535542; // "GSUB"

struct GlyphSource {
    FontRendererI* renderer;
    Face* face;
};

uint16_t glyphOfFace(void* context, uint32_t codePoint) {
    const GlyphSource& source = *static_cast<const GlyphSource*>(context);
    const FaceGlyph glyph = source.renderer->glyphIndex(source.face, codePoint);
    // A glyph of a fallback font has an id of that font: in this face's table it would name another glyph.
    return glyph.faceIndex == 0 ? glyph.id : 0;
}

} // namespace

void Face::requestLigatures() {
    if (ligatureState != 0) return;
    std::vector<uint8_t> bytes;
    async::ThreadPool* pool = asyncPool();
    if (!renderer || !pool || !renderer->getFontTable(this, kGsubTag, bytes) || bytes.empty()) {
        ligatureState = 255;
        return;
    }
    ligatureState = 1;
    const int32_t serial = nextLigatureSerial();
    ligatureRequestSerial = serial;
    const Face* self = this;
    const bool queued = pool->enqueue([bytes = std::move(bytes), self, serial]() {
        auto table = std::make_unique<LigatureTable>();
        buildLigatureTable(*table, bytes.data(), bytes.size());
        async::ThreadQueue::postFromAnyThread([self, serial, table = std::move(table)]() mutable {
            // The entry proves the face alive: deleting a face removes it. Otherwise the table goes with
            // this closure.
            if (takePendingLigature(self, serial))
                const_cast<Face*>(self)->onLigaturesBuilt(serial, table.release());
        });
    });
    if (!queued) {
        ligatureState = 255;
        return;
    }
    addPendingLigature(this, serial);
}

void Face::onLigaturesBuilt(int32_t serial, LigatureTable* table) {
    std::unique_ptr<LigatureTable> built(table);
    if (ligatureState != 1 || serial != ligatureRequestSerial) return;
    if (!built || !built->usable()) {
        ligatureState = 255;
        return;
    }
    delete ligatureTable;
    ligatureTable = built.release();
    ligatureState = 2;
    requestExtraFrames(1);
}

void Face::ligatureRanges(std::string_view text, std::vector<std::pair<int32_t, int32_t>>& out) {
    out.clear();
    if (ligatureState != 2 || !ligatureTable || !renderer) return;
    static std::vector<LigatureSpan> spans; // application thread only, reused between calls
    GlyphSource source{renderer, this};
    applyLigatures(*ligatureTable, text, glyphOfFace, &source, spans);
    for (const LigatureSpan& span : spans)
        out.emplace_back(span.start, span.end);
}

} // namespace qz
