// qz::Face: one loaded typeface (family, weight, style, stretch) as a renderer produced it. It maps code
// points to glyph records that carry advances in design units, shared by every size; its fonts are the
// face at given pixel sizes. Renderers derive their own faces from it. Application thread only.
#pragma once

#include "jx/RefCountObject.h"
#include "qz/text/Font.h"
#include "qz/text/IntHashMap.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class FontRendererI;
struct LigatureTable;

// Glyph id in bits 0-15, face index (0 the face itself, 1.. a renderer's fallback face) in bits 16-31.
struct FaceGlyph {
    uint16_t id = 0;
    int16_t faceIndex = 0;
    uint32_t value() const { return uint32_t(id) | uint32_t(uint16_t(faceIndex)) << 16; }
    friend bool operator==(const FaceGlyph&, const FaceGlyph&) = default;
};

struct FaceGlyphRecord {
    static constexpr uint32_t kWhitespaceBit = 0x80000000u;
    static constexpr uint32_t kAdvanceMask = 0x7FFFFFFFu;

    FaceGlyph glyph;
    uint32_t codePoint = 0xFFFFFFFF;
    uint32_t advance = 0; // design units in bits 0-30; bit 31 whitespace
    bool isWhitespace() const { return (advance & kWhitespaceBit) != 0; }
    uint32_t advanceUnits() const { return advance & kAdvanceMask; }
};

inline bool isWhitespaceCodepoint(uint32_t cp) {
    return cp == 32 || (cp >= 9 && cp <= 13);
}

class Face : public jx::RefCountObjectT<Face> {
public:
    static constexpr uint32_t kMaxRecords = 65535;

    struct FontEntry {
        Font* font = nullptr;
        float sizePx = 0.0f;
        int64_t unusedSince = -1;
    };

    Face(FontRendererI* renderer, const uint32_t* spec);
    ~Face() override;

    // Handle of a code point, creating the record (and asking the renderer) on first use.
    GlyphHandle glyphForCodepoint(uint32_t cp);
    // The fast path layout takes: ASCII table, then map, then glyphForCodepoint.
    GlyphHandle handleFor(uint32_t cp) {
        if (cp >= 32 && cp <= 126) {
            const GlyphHandle h = asciiHandles[cp - 32];
            if (h != kNoGlyph) return h;
        } else if (cp != 0xFFFFFFFF) {
            const GlyphHandle h = codePointMap.find(cp);
            if (h != IntHashMap::kAbsent) return h;
        }
        return glyphForCodepoint(cp);
    }
    // Appends a record for a glyph the renderer supplied directly; no metrics are asked.
    GlyphHandle addGlyphRecord(FaceGlyph glyph);
    GlyphHandle findGlyph(FaceGlyph glyph) const;
    bool ensureSpaceGlyph();

    void addFont(Font* font);
    Font* findFontBySize(float px) const;
    // The nearest-size font that has this glyph baked in the given atlas generation.
    Font* findFont(GlyphHandle handle, float px, uint16_t generation) const;
    void clearFonts();

    // Synchronous rasterisation; whitespace is marked empty without asking the renderer.
    bool renderGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record, const FaceGlyphRecord& glyph);
    // Contextual alternates: the first call starts building the face's ligature table on the task pool
    // (state 1); its completion installs a usable table (state 2) or gives up (255). Later calls do nothing.
    void requestLigatures();
    // Application thread: takes over the table built for the request with this serial.
    void onLigaturesBuilt(int32_t serial, LigatureTable* table);
    // Byte ranges of `text` that the ligature table matches; empty until the table is ready.
    void ligatureRanges(std::string_view text, std::vector<std::pair<int32_t, int32_t>>& out);

    std::vector<FontEntry> fonts;
    GlyphHandle asciiHandles[95];
    IntHashMap codePointMap;
    GlyphHandle glyphTable[97];
    IntHashMap glyphMap;
    std::vector<FaceGlyphRecord> glyphs;
    float ascent = 0.0f, descent = 0.0f, lineHeight = 0.0f; // per em
    uint8_t hasKerning = 0;
    uint32_t spec = 0;
    FontRendererI* renderer = nullptr;
    float spaceAdvance = 0.0f;
    int8_t spaceState = 0;
    LigatureTable* ligatureTable = nullptr;
    uint8_t ligatureState = 0; // 0 not asked, 1 building, 2 ready, 255 none
    int32_t ligatureRequestSerial = 0;

private:
    void mapCodepoint(uint32_t cp, GlyphHandle handle);
    void mapGlyph(FaceGlyph glyph, GlyphHandle handle);
    GlyphHandle appendRecord(FaceGlyph glyph, uint32_t cp, uint32_t advance);
};

} // namespace qz
