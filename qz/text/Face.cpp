/*
 * Resolves code points to handles, which index one vector of glyph records, and keeps the list of
 * fonts made from the face. A new code point goes to the renderer for its glyph, then through
 * findGlyph, so that code points with the same glyph share a record, and only then to
 * appendRecord. Handle 0 is the missing glyph, whose record the constructor creates.
 */
#include "qz/text/Face.h"

#include "qz/text/FontRendererI.h"
#include "qz/text/GlyphBaking.h"
#include "qz/text/LigatureTable.h"

#include <algorithm>
#include <cmath>

namespace qz {

Face::Face(FontRendererI* owner, const uint32_t* packedSpec)
    : spec(packedSpec ? *packedSpec : 0), renderer(owner) {
    // The tables start at kNoGlyph because 0 is a real answer, the missing glyph, and cannot also
    // mean "not looked up yet".
    std::fill(std::begin(asciiHandles), std::end(asciiHandles), kNoGlyph);
    std::fill(std::begin(glyphTable), std::end(glyphTable), kNoGlyph);
    glyphs.push_back(FaceGlyphRecord{});
    glyphTable[0] = 0;
}

Face::~Face() {
    // A finished ligature table is delivered only while the request's entry exists, so the entry
    // has to go before the face does.
    forgetLigatureRequest(this);
    delete ligatureTable;
    ligatureTable = nullptr;
    clearFonts();
    glyphs.clear();
    codePointMap.clear();
    glyphMap.clear();
    renderer = nullptr;
}

void Face::mapCodepoint(uint32_t cp, GlyphHandle handle) {
    // handleFor splits the range the same way, so both must change together; code point 65 uses
    // slot 33.
    if (cp >= 32 && cp <= 126)
        asciiHandles[cp - 32] = handle;
    else
        codePointMap.insert(cp, handle);
}

void Face::mapGlyph(FaceGlyph glyph, GlyphHandle handle) {
    const uint32_t key = glyph.value();
    // The face index sits in the key's upper half, so the array serves only glyphs 0 to 96 of the
    // face itself: glyph 5 of fallback face 1 has key 0x10005 and goes to the map.
    if (key <= 96)
        glyphTable[key] = handle;
    else
        glyphMap.insert(key, handle);
}

GlyphHandle Face::findGlyph(FaceGlyph glyph) const {
    const uint32_t key = glyph.value();
    if (key <= 96) return glyphTable[key];
    return glyphMap.find(key);
}

GlyphHandle Face::appendRecord(FaceGlyph glyph, uint32_t cp, uint32_t advance) {
    if (glyphs.size() >= kMaxRecords) return kNoGlyph;
    glyphs.push_back(FaceGlyphRecord{glyph, cp, advance});
    const GlyphHandle handle = GlyphHandle(glyphs.size() - 1);
    mapGlyph(glyph, handle);
    return handle;
}

GlyphHandle Face::glyphForCodepoint(uint32_t cp) {
    if (!renderer) return 0;
    const FaceGlyph glyph = renderer->glyphIndex(this, cp);
    const bool whitespace = isWhitespaceCodepoint(cp);
    if (glyph.id == 0 && !whitespace) {
        // Remembering the miss spares the renderer a second query for this code point.
        mapCodepoint(cp, 0);
        if (glyphs[0].advanceUnits() == 0) renderer->glyphMetrics(this, glyphs[0]);
        return 0;
    }
    const uint32_t whitespaceBit = whitespace ? FaceGlyphRecord::kWhitespaceBit : 0;
    GlyphHandle handle = findGlyph(glyph);
    if (handle != kNoGlyph) {
        FaceGlyphRecord& record = glyphs[handle];
        // Only bit 31 is rewritten; the advance already fetched for the shared record stays.
        record.advance = (record.advance & FaceGlyphRecord::kAdvanceMask) | whitespaceBit;
        mapCodepoint(cp, handle);
        return handle;
    }
    handle = appendRecord(glyph, cp, whitespaceBit);
    // A face full of records answers its missing glyph for everything new.
    if (handle == kNoGlyph) return 0;
    mapCodepoint(cp, handle);
    renderer->glyphMetrics(this, glyphs[handle]);
    return handle;
}

GlyphHandle Face::addGlyphRecord(FaceGlyph glyph) {
    return appendRecord(glyph, 0, 0);
}

bool Face::ensureSpaceGlyph() {
    if (spaceState == 0) {
        const GlyphHandle handle = handleFor(32);
        // Handle 0 counts as having no space, so spaceAdvance becomes 0 instead of the missing
        // glyph's advance. Either outcome is kept in spaceState and not looked up again.
        if (handle != kNoGlyph && handle != 0) {
            spaceAdvance = float(glyphs[handle].advanceUnits());
            spaceState = 1;
        } else {
            spaceAdvance = 0.0f;
            spaceState = -1;
        }
    }
    return spaceState > 0;
}

void Face::addFont(Font* font) {
    const FontEntry entry{font, font->description.sizePixels(), -1};
    for (FontEntry& slot : fonts)
        if (!slot.font) {
            slot = entry;
            return;
        }
    fonts.push_back(entry);
}

Font* Face::findFontBySize(float px) const {
    // Entry sizes are whole quarter pixels: a font made for 12.3 is listed as 12.25 and is found
    // only under that size.
    for (const FontEntry& entry : fonts)
        if (entry.font && std::fabs(entry.sizePx - px) < 1.1920929e-7f) return entry.font;
    return nullptr;
}

Font* Face::findFont(GlyphHandle handle, float px, uint16_t generation) const {
    Font* best = nullptr;
    float bestDistance = 0.0f;
    for (const FontEntry& entry : fonts) {
        Font* font = entry.font;
        // Fonts grow their glyph vectors on demand, so one may be shorter than the face's record
        // list.
        if (!font || handle >= font->glyphs.size()) continue;
        const FontGlyph& g = font->glyphs[handle];
        if (!(g.height & FontGlyph::kRenderedBit) || (g.state & FontGlyph::kEmpty) ||
            g.atlasEntry == 0xFFFF || g.atlasGeneration != generation)
            continue;
        const float distance = std::fabs(entry.sizePx - px);
        // On equal distance the earlier entry wins: for 14 px, with 12 and 16 both baked, the one
        // listed first.
        if (!best || distance < bestDistance) {
            best = font;
            bestDistance = distance;
        }
    }
    return best;
}

void Face::clearFonts() {
    // Deleting a font does not touch this list, so the walk stays valid.
    for (FontEntry& entry : fonts) {
        delete entry.font;
        entry.font = nullptr;
    }
    fonts.clear();
}

bool Face::renderGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record, const FaceGlyphRecord& glyph) {
    if (glyph.codePoint <= 32 && isWhitespaceCodepoint(glyph.codePoint)) {
        record.height |= FontGlyph::kRenderedBit;
        record.state |= FontGlyph::kEmpty;
        return true;
    }
    return renderer && renderer->rasterizeGlyph(font, out, record, glyph);
}

} // namespace qz
