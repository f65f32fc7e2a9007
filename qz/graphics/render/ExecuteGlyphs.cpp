// Glyph runs: each glyph becomes an atlas quad; glyphs not yet in the atlas are rasterised and added,
// or wait for the asynchronous bake (drawn meanwhile from a baked size of the same face). When the
// atlas is full the batches drawn so far are rendered and the atlas makes room, at most three times a
// frame.
#include "qz/graphics/render/Executor.h"
#include "qz/graphics/render/GlyphRunSource.h"
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>

namespace pmw {
namespace {

// Turns one glyph-run command into textured quads in the frame's pending quad buffer. drawGlyphRun
// finds a valid atlas entry through currentEntry; failing that, it draws a scaled substitute,
// leaves the glyph out or has bakeNow rasterise it. The font's records keep an entry handle with
// its generation, so a baked glyph is found again by later runs. Pending quads hold coordinates of
// the atlas as it is now, so they and the batches must be flushed before the atlas makes room.
constexpr uint32_t kMaxAtlasResetsPerFrame = 3;
constexpr int32_t kGlyphPadding = 1;
constexpr uint16_t kNoAtlasEntry = 0xFFFF;

struct GlyphQuad {
    const qz::TextureAtlas::Entry* entry = nullptr;
    const qz::FontGlyph* record = nullptr;
    float scale = 1.0f;
};

// The record's atlas entry in the current generation (reviving one a repack dropped), or null.
const qz::TextureAtlas::Entry* currentEntry(qz::TextureAtlas& atlas, qz::FontGlyph& record) {
    if (record.atlasEntry == kNoAtlasEntry) return nullptr;
    if (record.atlasGeneration == atlas.generation() && atlas.isLive(record.atlasEntry))
        return atlas.entry(record.atlasEntry);
    // The generation goes through a local, so the record takes it over only after a successful
    // revive.
    uint16_t generation = record.atlasGeneration;
    const qz::TextureAtlas::Entry* revived = atlas.revive(record.atlasEntry, generation);
    if (!revived) {
        record.atlasEntry = kNoAtlasEntry;
        return nullptr;
    }
    record.atlasGeneration = generation;
    return revived;
}

// Skipped leaves out one glyph and the run goes on; StopRun ends the loop, though the quads
// gathered so far are still flushed.
enum class Bake { Added, Skipped, StopRun };

// Rasterises a glyph into the atlas, making room when it is full.
Bake bakeNow(Context& context, qz::GlyphRunSource& font, qz::GlyphHandle handle, qz::FontGlyph& record) {
    qz::AsyncGlyphResult bitmap;
    if (!font.rasterizeGlyph(handle, bitmap, record)) {
        // drawGlyphRun passes over records marked empty, so a failed glyph is not rasterised again
        // for each run.
        record.state |= qz::FontGlyph::kEmpty;
        return Bake::Skipped;
    }
    // Whitespace comes back marked empty, without pixels.
    if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0) return Bake::Skipped;
    const uint32_t width = uint32_t(bitmap.width), height = uint32_t(bitmap.height);
    qz::TextureAtlas& atlas = *context.atlas;
    qz::TextureAtlas::Placement placed = atlas.add(width, height, kGlyphPadding, 2, 0);
    if (placed.handle == qz::TextureAtlas::kNone) {
        flushQuads(context);
        // Counted before the test: attempts 1, 2 and 3 go on, the fourth gives 4 > 3 and stops the
        // run. An attempt that canMakeRoom refuses counts too.
        if (++context.atlasResets > kMaxAtlasResetsPerFrame) return Bake::StopRun;
        const bool freeSlots = atlas.liveCount() < qz::TextureAtlas::kHandleCount;
        // Strategy 2 needs a free handle as well as room to grow, since a larger atlas does not
        // help when the handles are used up. Otherwise the frame's first attempt takes 1 and later
        // ones 3.
        int32_t strategy = atlas.canGrow() && freeSlots ? 2 : context.atlasResets == 1 ? 1 : 3;
        if (!atlas.canMakeRoom(strategy)) return Bake::StopRun;
        // Batches drawn so far refer to the atlas's current content.
        context.flushBatches();
        const uint32_t atlasWidth = atlas.width(), atlasHeight = atlas.height();
        placed = atlas.add(width, height, kGlyphPadding, 2, strategy);
        // Tested before the placement is, because the atlas may have changed size even though the
        // glyph still found no place.
        if (atlas.width() != atlasWidth || atlas.height() != atlasHeight) context.prepareAtlasTextures();
        if (placed.handle == qz::TextureAtlas::kNone) return Bake::Skipped;
    }
    atlas.upload(placed.handle, uint32_t(bitmap.stride), bitmap.pixels, bitmap.format, false);
    const bool color = (bitmap.color & 1) != 0;
    record.atlasEntry = placed.handle;
    // Read after add, which may have moved the generation on; an older value would make
    // currentEntry try to revive a live entry.
    record.atlasGeneration = atlas.generation();
    record.xOffset = bitmap.xOffset;
    record.yOffset = bitmap.yOffset;
    // The size fields share their bits with flags: height also carries the rendered and colour
    // bits, so readers must mask it.
    record.width = uint16_t(width & qz::FontGlyph::kSizeMask);
    record.height = uint16_t((height & qz::FontGlyph::kSizeMask) | qz::FontGlyph::kRenderedBit |
                             (color ? qz::FontGlyph::kColorBit : 0));
    return Bake::Added;
}

} // namespace

void drawGlyphRun(Context& context, const ListWalk& walk, const Payload& p) {
    qz::GlyphRunSource* font = nullptr;
    // A payload too short for the pointer copies nothing, so font stays null and the check below
    // ends the run.
    std::memcpy(&font, p.bytes, p.size >= sizeof(font) ? sizeof(font) : 0);
    const float x = p.f(8), y = p.f(12);
    const uint32_t color = p.u(16), offset = p.u(20), count = p.u(24);
    const DrawListRecord& list = *walk.record;
    if (!font || p.shortRead || uint64_t(offset) + uint64_t(count) * sizeof(GlyphPlacement) > list.dataUsed)
        return;
    qz::TextureAtlas& atlas = *context.atlas;
    FrameGeometry& g = context.frame;
    const float sizePixels = font->glyphSizePixels();
    for (uint32_t i = 0; i < count; ++i) {
        GlyphPlacement placement;
        std::memcpy(&placement, list.data + offset + i * sizeof(GlyphPlacement), sizeof(placement));
        if (placement.glyph == qz::kNoGlyph) continue;
        qz::FontGlyph* record = font->glyph(placement.glyph);
        if (!record || (record->state & qz::FontGlyph::kEmpty)) continue;
        GlyphQuad quad;
        quad.entry = currentEntry(atlas, *record);
        quad.record = record;
        if (!quad.entry) {
            if (font->bakeGlyphAsync(placement.glyph, atlas.generation())) {
                qz::GlyphRunSource* substitute = font->bakedSibling(placement.glyph, atlas.generation());
                qz::FontGlyph* other =
                    substitute && substitute != font ? substitute->glyph(placement.glyph) : nullptr;
                quad.entry = other ? currentEntry(atlas, *other) : nullptr;
                if (!quad.entry) continue;
                quad.record = other;
                const float substituteSize = substitute->glyphSizePixels();
                // A 24 pixel run drawn from a 16 pixel sibling gets scale 1.5, so a 10 pixel wide
                // entry covers 15.
                quad.scale = substituteSize > 0.0f ? sizePixels / substituteSize : 1.0f;
            } else {
                const Bake baked = bakeNow(context, *font, placement.glyph, *record);
                if (baked == Bake::StopRun) break;
                if (baked == Bake::Skipped) continue;
                quad.entry = atlas.entry(record->atlasEntry);
                if (!quad.entry) continue;
            }
        }
        const bool colorGlyph = (quad.record->height & qz::FontGlyph::kColorBit) != 0;
        const uint32_t quadColor = colorGlyph ? 0xFFFFFFFFu : color;
        // The pending quads share one family and colour, so they are flushed before either
        // changes.
        if (g.quadFamily != kGlyphFamily || g.quadColor != quadColor) flushQuads(context);
        g.quadFamily = kGlyphFamily;
        g.quadColor = quadColor;
        g.quadTexture = kNoHandle;
        const qz::TextureAtlas::Entry& e = *quad.entry;
        const float x0 = x + placement.x + float(quad.record->xOffset) * quad.scale;
        const float y0 = y + float(quad.record->yOffset) * quad.scale;
        // Read for each glyph, because a bake earlier in the loop may have resized the atlas.
        const float iw = atlas.inverseWidth(), ih = atlas.inverseHeight();
        const size_t at = size_t(g.quadCount) * 8;
        if (g.quads.size() < at + 8) g.quads.resize(std::max(at + 8, g.quads.size() * 2));
        float* q = g.quads.data() + at;
        // Offsets and sizes are scaled for a substitute, but the placement is not: it already
        // belongs to the requested size.
        q[0] = x0, q[1] = y0, q[2] = x0 + e.width * quad.scale, q[3] = y0 + e.height * quad.scale;
        q[4] = e.x * iw, q[5] = e.y * ih, q[6] = (e.x + e.width) * iw, q[7] = (e.y + e.height) * ih;
        ++g.quadCount;
    }
    flushQuads(context);
}

} // namespace pmw
