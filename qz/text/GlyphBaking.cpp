/*
 * Starts glyph rasterisation on a thread pool, takes the finished bitmaps into the font and atlas,
 * and keeps the lists that tie each completion to a living owner. bakeGlyphAsync queues a job,
 * adds one entry for it and marks the glyph pending. The job's result is posted back through the
 * thread queue, where takePendingBake must find an entry before the font pointer may be used.
 * onGlyphBaked then updates the glyph record and hands the pixels to storeGlyphBitmap. Ligature
 * requests have a similar list, matched by face and serial.
 */
#include "qz/text/GlyphBaking.h"

#include "qz/base/ThreadPool.h"
#include "qz/base/ThreadQueue.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/text/Face.h"
#include "qz/text/FontRendererI.h"

#include <cstdlib>
#include <vector>

namespace qz {

namespace {

// One entry per queued job, not per glyph: a font with three bakes in flight has three equal
// entries, and each completion takes one.
struct PendingBake {
    const Font* font;
    uint32_t serial;
};

struct PendingLigature {
    const Face* face;
    int32_t serial;
};

// Namespace-scope and constant-initialised: fonts and faces deleted while a library unloads must not
// construct (and register the destruction of) a function-local static that late.
constinit std::vector<PendingBake> pendingBakeList;
constinit std::vector<PendingLigature> pendingLigatureList;

std::vector<PendingBake>& pendingBakes() {
    return pendingBakeList;
}
std::vector<PendingLigature>& pendingLigatures() {
    return pendingLigatureList;
}

// Both counters are incremented before use, so the first serial handed out is 1.
uint32_t fontSerialCounter = 0;
int32_t ligatureSerialCounter = 0;

} // namespace

uint32_t nextFontSerial() {
    return ++fontSerialCounter;
}

int32_t nextLigatureSerial() {
    return ++ligatureSerialCounter;
}

void addPendingBake(const Font* font, uint32_t serial) {
    pendingBakes().push_back({font, serial});
}

bool takePendingBake(const Font* font, uint32_t serial) {
    std::vector<PendingBake>& list = pendingBakes();
    for (PendingBake& entry : list)
        if (entry.font == font && entry.serial == serial) {
            // Overwriting with the last entry avoids shifting the list; the order of entries
            // carries no meaning here.
            entry = list.back();
            list.pop_back();
            return true;
        }
    return false;
}

// After this, completions still in flight for the font find no entry, so they free their pixels
// and never touch the font.
void forgetPendingBakes(const Font* font) {
    std::vector<PendingBake>& list = pendingBakes();
    std::erase_if(list, [font](const PendingBake& entry) { return entry.font == font; });
}

uint32_t pendingBakeCount() {
    return uint32_t(pendingBakes().size());
}

void addPendingLigature(const Face* face, int32_t serial) {
    pendingLigatures().push_back({face, serial});
}

bool takePendingLigature(const Face* face, int32_t serial) {
    std::vector<PendingLigature>& list = pendingLigatures();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].face == face && list[i].serial == serial) {
            list.erase(list.begin() + ptrdiff_t(i));
            return true;
        }
    return false;
}

// Searches from the newest entry backwards and removes at most one.
void forgetLigatureRequest(const Face* face) {
    std::vector<PendingLigature>& list = pendingLigatures();
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].face == face) {
            list.erase(list.begin() + ptrdiff_t(i));
            return;
        }
}

uint32_t pendingLigatureCount() {
    return uint32_t(pendingLigatures().size());
}

// Returns true only while a bake is under way, whether started now or earlier. False covers glyphs
// with nothing to draw, glyphs already rendered for this atlas generation, and jobs that could not
// be created or queued.
bool Font::bakeGlyphAsync(GlyphHandle handle, uint16_t generation) {
    FontGlyph* record = glyph(handle);
    if (!record || !face) return false;
    if (record->state & FontGlyph::kBakePending) return true;
    if (record->state & FontGlyph::kEmpty) return false;
    // A rendered glyph is baked again once the caller's generation differs from the one recorded
    // with it.
    if ((record->height & FontGlyph::kRenderedBit) && record->atlasGeneration == generation) return false;
    const FaceGlyphRecord& faceGlyph = face->glyphs[handle];
    if (faceGlyph.isWhitespace() || !face->renderer) return false;
    AsyncGlyphJob job;
    if (!face->renderer->createAsyncGlyphJob(job, this, faceGlyph.glyph)) return false;
    async::ThreadPool* pool = asyncPool();
    if (!pool) return false;
    const Font* self = this;
    const uint32_t fontSerial = serial;
    const uint32_t codePoint = faceGlyph.codePoint;
    // The job carries plain values and the font's address, which it passes along without
    // dereferencing, since the font may be deleted while the job runs.
    const bool queued = pool->enqueue([job = std::move(job), self, fontSerial, handle, codePoint]() mutable {
        AsyncGlyphResult result = job ? job() : AsyncGlyphResult{};
        async::ThreadQueue::postFromAnyThread([self, fontSerial, handle, codePoint, result]() mutable {
            // Nobody else owns the pixels at this point, so a result without a font must be freed
            // here.
            if (!takePendingBake(self, fontSerial)) {
                std::free(result.pixels);
                return;
            }
            // The entry proves the font alive: deleting a font removes its entries.
            const_cast<Font*>(self)->onGlyphBaked(handle, codePoint, result);
        });
    });
    if (!queued) return false;
    // Added only after queueing succeeded, so a refused job leaves no stale entry or pending mark.
    // The completion looks for the entry on this same thread, so it cannot get there first.
    addPendingBake(this, serial);
    record->state |= FontGlyph::kBakePending;
    return true;
}

// Takes ownership of result.pixels: the guard frees them on every return path, including the early
// ones.
void Font::onGlyphBaked(GlyphHandle handle, uint32_t codePoint, AsyncGlyphResult& result) {
    struct FreePixels {
        AsyncGlyphResult& r;
        ~FreePixels() {
            std::free(r.pixels);
            r.pixels = nullptr;
        }
    } freePixels{result};
    // The handle may stand for another glyph by now, so the code point captured at the request
    // must still match.
    if (!face || handle >= face->glyphs.size() || face->glyphs[handle].codePoint != codePoint) return;
    FontGlyph* record = glyph(handle);
    if (!record || !(record->state & FontGlyph::kBakePending)) return;
    record->height |= FontGlyph::kRenderedBit;
    record->state &= uint16_t(~FontGlyph::kBakePending);
    // No pixels means nothing to draw; the empty mark makes later bakeGlyphAsync calls return
    // early.
    if (!result.pixels) {
        record->state |= FontGlyph::kEmpty;
        return;
    }
    record->xOffset = result.xOffset;
    record->yOffset = result.yOffset;
    record->width = uint16_t((record->width & ~FontGlyph::kSizeMask) | (result.width & FontGlyph::kSizeMask));
    // Only the size and colour bits are replaced, which keeps the rendered bit set above.
    record->height =
        uint16_t((record->height & ~(FontGlyph::kSizeMask | FontGlyph::kColorBit)) |
                 (result.height & FontGlyph::kSizeMask) | ((result.color & 1) ? FontGlyph::kColorBit : 0));
    pmw::Context* context = pmw::Context::current();
    if (context && context->atlas) record->atlasGeneration = context->atlas->generation();
    storeGlyphBitmap(*record, result.width, result.height, result.stride, result.pixels, result.format);
    requestExtraFrames(1);
}

bool Font::storeGlyphBitmap(FontGlyph& record, int32_t width, int32_t height, int32_t stride,
                            const uint8_t* pixels, int32_t format) {
    pmw::Context* context = pmw::Context::current();
    if (!context || !context->atlas || width <= 0 || height <= 0 || stride < width || !pixels) return false;
    const TextureAtlas::Placement placement = context->atlas->add(uint32_t(width), uint32_t(height), 1, 2, 0);
    // The handle 0xFFFF means the atlas gave no place; the record's atlasEntry is then left as it
    // was.
    if (placement.handle == 0xFFFF) return false;
    context->atlas->upload(placement.handle, uint32_t(stride), pixels, format, false);
    record.atlasEntry = placement.handle;
    return true;
}

} // namespace qz
