/*
 * Decides whether the offsets and counts in a font file stay within its bytes before a rasteriser
 * follows them. checkFontFile finds the tables, tests their fixed headers, and only then uses
 * counts read from those headers to test the variable parts. Fonts with glyf outlines end with a
 * walk over all glyphs, while CFF fonts return before it. The first failure rejects the whole
 * file.
 */
#include "qz/text/FontFileCheck.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace qz {

namespace {

// A byte range with big-endian reads. A read beyond the end gives 0, so a field may be fetched
// before its length is checked.
struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Subtracting instead of adding at + n keeps huge values from wrapping: with size 100, at 96
    // and n 8, 8 <= 4 fails.
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    uint32_t u16(size_t at) const { return has(at, 2) ? uint32_t(data[at]) << 8 | data[at + 1] : 0; }
    int32_t s16(size_t at) const { return int16_t(uint16_t(u16(at))); }
    uint32_t u32(size_t at) const { return has(at, 4) ? u16(at) << 16 | u16(at + 2) : 0; }
};

// A null data pointer means that the directory has no such table.
struct Tables {
    Span head, hhea, maxp, hmtx, loca, glyf, cmap, kern, cff;
};

bool findTables(const uint8_t* data, size_t size, size_t offset, Tables& t) {
    const Span file{data, size};
    if (!file.has(offset, 12)) return false;
    const uint32_t count = file.u16(offset + 4);
    if (!file.has(offset + 12, size_t(count) * 16)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = offset + 12 + size_t(i) * 16;
        // Table offsets count from the start of the file, not from `offset`, which only locates
        // the directory.
        const uint32_t at = file.u32(record + 8), length = file.u32(record + 12);
        // A record that is out of range fails the file even if its tag is not used here.
        if (!file.has(at, length)) return false;
        const Span table{data + at, length};
        char tag[5] = {};
        std::memcpy(tag, data + record, 4);
        const std::string_view name(tag, 4);
        Span* slot = name == "head"   ? &t.head
                     : name == "hhea" ? &t.hhea
                     : name == "maxp" ? &t.maxp
                     : name == "hmtx" ? &t.hmtx
                     : name == "loca" ? &t.loca
                     : name == "glyf" ? &t.glyf
                     : name == "cmap" ? &t.cmap
                     : name == "kern" ? &t.kern
                     : name == "CFF " ? &t.cff
                                      : nullptr;
        // The rasteriser reads the first record of a tag, so that is the one to check.
        if (slot && !slot->data) *slot = table;
    }
    return true;
}

// The points and flags of a simple glyph fit its span.
bool checkSimpleGlyph(const Span& g, int32_t contours) {
    const size_t endPoints = 10;
    // Covers the end-point array and the two-byte instruction length behind it.
    if (!g.has(endPoints, size_t(contours) * 2 + 2)) return false;
    // The last contour's end point is the highest point index, so one more is the number of
    // points.
    const uint32_t points = g.u16(endPoints + size_t(contours - 1) * 2) + 1;
    size_t at = endPoints + size_t(contours) * 2;
    at += 2 + g.u16(at);
    size_t xBytes = 0, yBytes = 0;
    for (uint32_t p = 0; p < points;) {
        if (!g.has(at, 1)) return false;
        const uint8_t flag = g.data[at++];
        uint32_t repeat = 1;
        // Bit 3 says that a repeat count follows: a count of 3 makes the flag stand for four
        // points.
        if (flag & 8) {
            if (!g.has(at, 1)) return false;
            repeat += g.data[at++];
        }
        // A coordinate takes one byte if short, none if it repeats the previous one, otherwise
        // two. Flag 16 for four points adds 0 bytes of x and 8 of y.
        xBytes += size_t(repeat) * ((flag & 2) ? 1 : (flag & 16) ? 0 : 2);
        yBytes += size_t(repeat) * ((flag & 4) ? 1 : (flag & 32) ? 0 : 2);
        p += repeat;
    }
    return g.has(at, xBytes + yBytes);
}

bool glyphSpan(const Tables& t, bool longOffsets, uint32_t glyph, Span& out) {
    // Glyph data runs from its own offset to the next glyph's; equal offsets mean an empty glyph.
    // Short offsets are stored halved, so 30 means byte 60.
    const size_t a = longOffsets ? t.loca.u32(size_t(glyph) * 4) : size_t(t.loca.u16(size_t(glyph) * 2)) * 2;
    const size_t b =
        longOffsets ? t.loca.u32(size_t(glyph) * 4 + 4) : size_t(t.loca.u16(size_t(glyph) * 2 + 2)) * 2;
    if (a > b || b > t.glyf.size) return false;
    out = Span{t.glyf.data + a, b - a};
    return true;
}

// Checks a glyph and, for composites, every component; composite nesting is bounded so that the
// rasteriser's recursion ends.
bool checkGlyph(const Tables& t, bool longOffsets, uint32_t numGlyphs, uint32_t glyph,
                std::vector<uint8_t>& state, int depth) {
    if (glyph >= numGlyphs) return true; // the rasteriser treats it as empty
    if (state[glyph] == 2) return true;
    // State 1 marks a glyph that an outer call is still walking, so meeting it again means a
    // composite contains itself.
    if (state[glyph] == 1 || depth > 16) return false;
    Span g;
    if (!glyphSpan(t, longOffsets, glyph, g)) return false;
    if (g.size == 0) {
        state[glyph] = 2;
        return true;
    }
    if (g.size < 10) return false;
    state[glyph] = 1;
    const int32_t contours = g.s16(0);
    bool ok = true;
    if (contours > 0) {
        ok = checkSimpleGlyph(g, contours);
    } else if (contours < 0) {
        size_t at = 10;
        for (bool more = true; ok && more;) {
            if (!g.has(at, 4)) return false;
            const uint32_t flags = g.u16(at), component = g.u16(at + 2);
            // Flags and component index are followed by the arguments and an optional transform,
            // whose sizes the flags give. Flags 0x23 mean 4 + 4 bytes, no transform and another
            // component behind.
            at += 4 + ((flags & 1) ? 4 : 2);
            at += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            if (!g.has(at, 0)) return false;
            more = (flags & 0x20) != 0;
            ok = checkGlyph(t, longOffsets, numGlyphs, component, state, depth + 1);
        }
    }
    // Set even after a failure, which does no harm because a false result ends the whole check.
    state[glyph] = 2;
    return ok;
}

bool checkCmapFormat4(const Span& s) {
    const uint32_t segments = s.u16(6) >> 1;
    const uint32_t searchRange = s.u16(8) >> 1, entrySelector = s.u16(10), rangeShift = s.u16(12) >> 1;
    // These fields steer a lookup's binary search, so they are held to the segment count: with 39
    // segments, 32 + 7 passes and 32 + 8 does not.
    if (segments == 0 || entrySelector > 15 || searchRange + rangeShift > segments) return false;
    // Four arrays of two bytes per segment, plus two bytes of padding after the first.
    if (!s.has(14, size_t(segments) * 8 + 2)) return false;
    for (uint32_t i = 0; i < segments; ++i) {
        const uint32_t end = s.u16(14 + i * 2), start = s.u16(16 + segments * 2 + i * 2);
        const size_t rangeAt = 16 + size_t(segments) * 6 + size_t(i) * 2;
        const uint32_t rangeOffset = s.u16(rangeAt);
        if (rangeOffset == 0 || start > end) continue;
        // The range offset counts from its own position. The segment's last character reads
        // furthest, so testing that one covers the others.
        if (!s.has(rangeAt + rangeOffset + size_t(end - start) * 2, 2)) return false;
    }
    return true;
}

bool checkCmap(const Span& cmap) {
    const uint32_t count = cmap.u16(2);
    if (!cmap.has(4, size_t(count) * 8)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = cmap.u32(4 + i * 8 + 4);
        if (!cmap.has(at, 4)) return false;
        // The span runs to the end of cmap, as the subtable's own length field is not consulted.
        const Span s{cmap.data + at, cmap.size - at};
        switch (s.u16(0)) {
        case 0:
            if (!s.has(0, 262)) return false;
            break;
        case 4:
            if (!checkCmapFormat4(s)) return false;
            break;
        case 6:
            if (!s.has(10, size_t(s.u16(8)) * 2)) return false;
            break;
        case 12:
        case 13:
            if (!s.has(16, size_t(s.u32(12)) * 12)) return false;
            break;
        default:
            break; // formats the rasteriser does not read
        }
    }
    return true;
}

bool checkKern(const Span& kern) {
    if (!kern.data) return true;
    if (!kern.has(0, 4)) return false;
    if (kern.u16(2) == 0) return true;
    if (!kern.has(0, 18)) return false;
    // Pairs take 6 bytes each behind 18 bytes of headers, so three pairs need 36 bytes. A first
    // subtable with another coverage value passes unexamined.
    return kern.u16(8) != 1 || kern.has(18, size_t(kern.u16(10)) * 6);
}

} // namespace

bool checkFontFile(const uint8_t* data, size_t size, size_t offset) {
    Tables t;
    if (!data || !findTables(data, size, offset, t)) return false;
    if (!t.head.has(0, 54) || !t.hhea.has(0, 36) || !t.maxp.has(0, 6) || !t.cmap.has(0, 4)) return false;
    // This is the units per em, by which scales are divided.
    if (t.head.u16(18) == 0) return false;
    const uint32_t numGlyphs = t.maxp.u16(4), hMetrics = t.hhea.u16(34);
    if (hMetrics == 0 || !t.hmtx.has(0, size_t(hMetrics) * 4)) return false;
    if (!checkCmap(t.cmap) || !checkKern(t.kern)) return false;
    if (t.cff.data) return true; // the rasteriser reads CFF data with its own bounds checks
    if (!t.glyf.data || !t.loca.data) return false;
    const uint32_t locFormat = t.head.u16(50);
    if (locFormat > 1) return false;
    const bool longOffsets = locFormat == 1;
    // One offset more than there are glyphs, because glyphSpan also reads the following one.
    if (!t.loca.has(0, (size_t(numGlyphs) + 1) * (longOffsets ? 4 : 2))) return false;
    // Shared by all the walks, so a component used by many glyphs is examined once.
    std::vector<uint8_t> state(numGlyphs, 0);
    for (uint32_t g = 0; g < numGlyphs; ++g)
        if (!checkGlyph(t, longOffsets, numGlyphs, g, state, 0)) return false;
    return true;
}

} // namespace qz
