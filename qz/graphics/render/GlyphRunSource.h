// qz::GlyphRunSource: what a glyph run needs of its font: the atlas half of each glyph, a bitmap now or from
// a worker, and a baked size of the same face to draw from while a worker bakes. The text area's fonts are
// the one implementation; draw lists keep the sources they record alive by use count, so the rendering
// area stands below the text area. Application thread only.
#pragma once

#include "jx/RefCountObject.h"

#include <cstdint>

namespace qz {

using GlyphHandle = uint16_t;
inline constexpr GlyphHandle kNoGlyph = 0xFFFF;

// The bitmap half of one glyph at the font's size.
struct FontGlyph {
    static constexpr uint16_t kSizeMask = 0x3FFF;
    static constexpr uint16_t kColorBit = 0x4000;    // height word: draw with the glyph's own colours
    static constexpr uint16_t kRenderedBit = 0x8000; // height word: size and offsets known
    static constexpr uint16_t kEmpty = 1;            // state: nothing to draw
    static constexpr uint16_t kBakePending = 2;      // state

    uint16_t atlasEntry = 0xFFFF;
    int16_t xOffset = 0; // bitmap left edge from the pen, pixels
    int16_t yOffset = 0; // bitmap top edge from the baseline, pixels (negative above)
    uint16_t atlasGeneration = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t state = 0;
};

// One rasterised glyph. Pixels from a job are malloc'ed and freed by the consumer; from rasterizeGlyph
// they are the renderer's own buffer, valid until its next call.
struct AsyncGlyphResult {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0, stride = 0;
    int32_t format = 0; // 0 one coverage byte per pixel, 2 straight-alpha RGBA
    uint8_t color = 0;
    int16_t xOffset = 0, yOffset = 0; // top-left pixel from the glyph origin, y down
};

class GlyphRunSource : public jx::RefCountObjectT<GlyphRunSource> {
public:
    // The record of a handle; null for handles the face does not have.
    virtual FontGlyph* glyph(GlyphHandle handle) = 0;
    // The size the glyphs are drawn at, pixels.
    virtual float glyphSizePixels() const = 0;
    // Queues the glyph's bitmap on a worker; true while a bake is pending (the run draws from another size
    // or skips the glyph), false when the caller must rasterise it now.
    virtual bool bakeGlyphAsync(GlyphHandle handle, uint16_t generation) = 0;
    // Rasterises the glyph now; false when it has nothing to draw (the record is then marked empty by the
    // caller).
    virtual bool rasterizeGlyph(GlyphHandle handle, AsyncGlyphResult& out, FontGlyph& record) = 0;
    // The nearest size of the same face whose bitmap of the glyph is in the atlas generation; null when none.
    virtual GlyphRunSource* bakedSibling(GlyphHandle handle, uint16_t generation) = 0;
};

} // namespace qz
