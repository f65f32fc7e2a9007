/*
 * Turns text into positioned glyphs and draws them with their decoration lines. layoutTextRun
 * places code points one by one; layoutTextShaped sends ligature and complex-cluster ranges to the
 * platform and gives the text between them to layoutTextRun. The pen travels from piece to piece
 * through the vector's endX. A character map holds one glyph index per byte plus a closing entry
 * with the glyph count, so it needs room for the length plus one. Shaping uses static scratch
 * lists and therefore belongs to the application thread.
 */
#include "qz/text/TextLayout.h"

#include "jx/Utf8.h"
#include "qz/base/ThreadState.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/ClusterShaping.h"
#include "qz/text/ComplexClusters.h"
#include "qz/text/Face.h"
#include "qz/text/FontRendererI.h"
#include "qz/text/TextRunWalk.h"

#include <llvm/ADT/SmallVector.h>

#include <cassert>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

bool GlyphVector::reserve(uint32_t n) {
    if (n <= capacity_) return true;
    // On a false return the old block, size and capacity are unchanged.
    if (!arena_ || n > 0x10000000u) return false;
    auto* grown =
        static_cast<pmw::GlyphPlacement*>(arena_->alloc(uint64_t(n) * sizeof(pmw::GlyphPlacement), 8));
    if (!grown) return false;
    // The glyphs are copied before the old block is freed, as data_ still points at it.
    if (size_) std::memcpy(grown, data_, size_ * sizeof(pmw::GlyphPlacement));
    if (data_) arena_->free(data_);
    data_ = grown;
    capacity_ = n;
    return true;
}

// The arena pointer stays, so the vector can reserve again afterwards.
void GlyphVector::release() {
    if (data_ && arena_) arena_->free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// Appends to `out` without clearing it, which lets layoutTextShaped build one run from several
// calls.
void layoutTextRun(GlyphVector& out, const TextDrawParams& params, float startX, std::string_view text,
                   int32_t* charMap, VisibleRange* visible) {
    VisibleRange ignored;
    VisibleRange& range = visible ? *visible : ignored;
    range = VisibleRange{};
    out.endX = startX;
    const int32_t n = clampedLength(text);
    if (n == 0 || !params.font || !params.font->face) {
        if (charMap) charMap[0] = int32_t(out.size());
        return;
    }
    TextRunWalk walk(params, startX);
    const Font& font = *params.font;
    // Centred and right-aligned text is shifted only after layout, when its width is known, so
    // positions here cannot yet be compared with the clip.
    const bool clip = !(params.flags & (TextDrawParams::kAlignCenter | TextDrawParams::kAlignRight |
                                        TextDrawParams::kNoClip));
    // Both edges are widened by the ascent to keep glyphs that overhang them. With clipX 100,
    // clipW 200 and ascent 12, the walk stops once the pen passes 312 and drops glyphs that end
    // before 88.
    const float clipRight = params.clipX + params.clipW + font.ascent;
    const float clipLeft = params.clipX - font.ascent;
    float pen = startX;
    int32_t mapPosition = 0;
    int32_t at = 0;
    // A NUL byte ends the run even when more text follows.
    while (at < n && text[size_t(at)] != 0) {
        const uint32_t cp = nextCodePoint(text.data(), at, n);
        const TextRunWalk::Step step = walk.step(cp, pen);
        // A skipped code point moves the pen but places no glyph. Its bytes stay unmapped until
        // the next glyph is placed.
        if (step.skipped) {
            pen = step.next;
            if (range.end >= 0) range.end = at;
            continue;
        }
        pen = step.start;
        if (clip && pen > clipRight) break;
        // A glyph left of the clip is not stored, yet the pen still advances below so that later
        // glyphs land correctly.
        if (!clip || step.next >= clipLeft) {
            range.end = at;
            if (range.first < 0) range.first = mapPosition;
            const uint32_t index = out.size();
            // Whitespace takes a placement too, with no glyph to draw, so that its bytes have a
            // position in the map. A failed push ends the run.
            if (!out.push(walk.snapGlyph(pen), step.whitespace ? kNoGlyph : step.handle)) break;
            if (charMap) {
                // Every byte since the last mapped one gets this index: a three-byte character at
                // bytes 4 to 6 fills three equal entries.
                for (int32_t k = mapPosition; k < at; ++k)
                    charMap[k] = int32_t(index);
                mapPosition = at;
            }
        }
        pen = walk.snapPen(step.next);
    }
    if (charMap) {
        // Bytes that were not reached, after a clip stop or a NUL, point at the last glyph, or at
        // 0 if there is none.
        const int32_t last = out.size() > 0 ? int32_t(out.size() - 1) : 0;
        for (int32_t k = mapPosition; k < n; ++k)
            charMap[k] = last;
        charMap[n] = int32_t(out.size());
    }
    out.endX = pen;
    params.font->syncGlyphs();
}

// Unlike layoutTextRun, this starts from an empty vector. Ranges that cannot be shaped fall back
// to plain layout, so their text is still placed.
void layoutTextShaped(GlyphVector& out, const TextDrawParams& params, float startX, std::string_view text,
                      int32_t* charMap, const int32_t* breaks, uint32_t breakCount) {
    out.clear();
    out.endX = startX;
    const int32_t n = clampedLength(text);
    if (params.shaping == 0 || n == 0) {
        layoutTextRun(out, params, startX, text, charMap, nullptr);
        return;
    }
    assert(onApplicationThread() && "the shaping scratch ranges belong to the application thread");
    static std::vector<ByteRange> ranges; // application thread only, reused between calls
    ranges.clear();
    if (params.shaping == 2 && params.font && params.font->face && params.font->face->ligatureState == 2) {
        static std::vector<std::pair<int32_t, int32_t>> ligatures;
        params.font->face->ligatureRanges(text.substr(0, size_t(n)), ligatures);
        ranges.insert(ranges.end(), ligatures.begin(), ligatures.end());
    }
    // Pure ASCII text skips the search for complex clusters.
    const bool wide = std::any_of(text.begin(), text.begin() + n, [](char c) { return uint8_t(c) >= 0x80; });
    if (wide) findComplexClusters(text.substr(0, size_t(n)), ranges);
    if (ranges.empty()) {
        layoutTextRun(out, params, startX, text, charMap, nullptr);
        return;
    }
    // Insertion sort keeps equal starts in order without the buffer std::stable_sort takes from the heap;
    // the list is short and nearly sorted.
    for (size_t i = 1; i < ranges.size(); ++i)
        for (size_t j = i; j > 0 && ranges[j].first < ranges[j - 1].first; --j)
            std::swap(ranges[j], ranges[j - 1]);
    // Pieces are laid without clipping: one that stopped early would return a short endX and
    // misplace all that follows.
    TextDrawParams plain = params;
    plain.flags |= TextDrawParams::kNoClip;
    float pen = startX;
    int32_t done = 0;
    const auto layPiece = [&](int32_t from, int32_t to) {
        // An empty piece must not reach layoutTextRun, which would write a map entry and reset
        // endX.
        if (to <= from) return;
        // Instance indices in the map count from the start of the whole run.
        int32_t* slice = charMap ? charMap + from : nullptr;
        // The piece also writes the entry just past its end; the next piece or the closing entry
        // overwrites it.
        layoutTextRun(out, plain, pen, text.substr(size_t(from), size_t(to - from)), slice, nullptr);
        pen = out.endX;
    };
    // The platform shapes a range as one unit; its glyphs sit relative to the pen where it starts.
    const auto shapePiece = [&](int32_t from, int32_t to) {
        GlyphVector shaped;
        llvm::SmallVector<int32_t, 64> map;
        if (charMap) map.assign(size_t(to - from + 1), 0);
        const std::string_view piece = text.substr(size_t(from), size_t(to - from));
        // On failure, or when no glyph comes back, `out` is still untouched, so the caller can lay
        // the same bytes plainly.
        if (!shapeClusterOnPlatform(shaped, params, pen, piece, charMap ? map.data() : nullptr,
                                    int32_t(map.size())) ||
            shaped.size() == 0)
            return false;
        const uint32_t before = out.size();
        for (uint32_t i = 0; i < shaped.size(); ++i)
            if (!out.push(pen + shaped[i].x, shaped[i].glyph)) return false;
        // The platform's map counts from the start of the piece, so the glyphs already in `out`
        // are added.
        if (charMap)
            for (int32_t b = from; b < to; ++b)
                charMap[b] = map[size_t(b - from)] + int32_t(before);
        // endX is used as an absolute position, unlike the glyphs' x values, which are relative to
        // the pen.
        pen = shaped.endX;
        return true;
    };
    for (const ByteRange& r : ranges) {
        const int32_t start = std::max(r.first, 0), end = std::min(r.second, n);
        // Ranges under two bytes and those starting inside one already laid are dropped. After 0-3
        // is shaped, 2-5 is skipped and bytes from 3 on join the next plain piece.
        if (end - start < 2 || start < done) continue;
        bool broken = false;
        // Only a break strictly inside a range prevents shaping: for 3-8, a break at 5 does and
        // one at 3 or 8 does not. `done` stays put, so the text is laid plainly with the next gap.
        for (uint32_t b = 0; b < breakCount && !broken; ++b)
            broken = breaks[b] > start && breaks[b] < end;
        if (broken) continue;
        layPiece(done, start);
        if (!shapePiece(start, end)) layPiece(start, end);
        done = end;
    }
    layPiece(done, n);
    // When the last range reaches the end of the text there is no tail piece to write the closing
    // entry.
    if (charMap && done >= n) charMap[n] = int32_t(out.size());
    out.endX = pen;
}

void drawText(DrawList& list, const TextDrawParams& params, float x, float y, std::string_view text) {
    Font* font = params.font;
    if (!font || text.empty()) return;
    const float baseline = y + params.baselineOffset();
    // Text more than a line height above or below the clip is not laid out at all.
    if (baseline + font->lineHeight < params.clipY ||
        baseline - font->lineHeight > params.clipY + params.clipH)
        return;
    GlyphVector glyphs;
    // A code point takes at least one byte, so the byte count is enough room for a plain run.
    if (!glyphs.reserve(uint32_t(std::min<size_t>(text.size(), 0x10000000u)))) return;
    if (params.shaping)
        layoutTextShaped(glyphs, params, x, text, nullptr, nullptr, 0);
    else
        layoutText(glyphs, params, x, text);
    if (glyphs.size() == 0) return;
    const float advance = glyphs.endX - x;
    // The glyphs already include x, so only the alignment shift is passed on. An advance of 50.6
    // shifts right-aligned text by -51 and centred text by -25; right wins if both flags are set.
    const float shift = (params.flags & TextDrawParams::kAlignRight)    ? -std::round(advance)
                        : (params.flags & TextDrawParams::kAlignCenter) ? -std::round(advance / 2)
                                                                        : 0.0f;
    list.drawGlyphs(shift, baseline, font, glyphs.data(), glyphs.size(), params.color);
}

// Here x is added to the stored positions, so a run laid out from 0 starts at x.
void drawGlyphRun(DrawList& list, float x, float y, const TextDrawParams& params, const GlyphVector& run) {
    if (!params.font) return;
    list.drawGlyphs(x, y + params.baselineOffset(), params.font, run.data(), run.size(), params.color);
}

uint32_t decorationLines(float x, float y, const TextDrawParams& params, const GlyphVector& run,
                         DecorationLine out[3]) {
    const Font* font = params.font;
    if (!(params.decorationFlags & 0xE) || run.size() == 0 || !font || !font->face) return 0;
    // A decoration colour with zero alpha means the text's own colour.
    const uint32_t color = (params.decorationColor >> 24) ? params.decorationColor : params.color;
    // Without a set thickness it is an eighteenth of the font's height, at least 1: ascent 28 and
    // descent -8 give 2.
    const float thickness = params.decorationThickness > 0
                                ? params.decorationThickness
                                : std::round(std::max((font->ascent - font->descent) / 18.0f, 1.0f));
    const pmw::GlyphPlacement& last = run[run.size() - 1];
    float lastAdvance = 0.0f;
    // A final whitespace placement has no glyph to look up, so the line ends where that whitespace
    // begins.
    if (last.glyph != kNoGlyph && last.glyph < font->face->glyphs.size())
        lastAdvance = float(font->face->glyphs[last.glyph].advanceUnits()) * font->scale;
    const float left = x + run[0].x;
    const float width = x + last.x + lastAdvance - left;
    const float baseline = y + params.baselineOffset();
    const uint32_t style = (params.decorationFlags >> 4) & 7;
    uint32_t count = 0;
    const auto add = [&](uint32_t bit, float top) {
        if (params.decorationFlags & bit)
            out[count++] = DecorationLine{left, top, width, thickness, color, style};
    };
    // With baseline 100, ascent 12 and descent -4, the underline's top is 103, the line-through's
    // 94 and the overline's 88. Chosen lines are packed from out[0] in this order.
    add(0x2, std::round(baseline - font->descent * 0.75f));
    add(0x8, std::round(baseline - font->ascent / 2));
    add(0x4, std::round(baseline - font->ascent));
    return count;
}

void drawTextDecorations(DrawList& list, float x, float y, const TextDrawParams& params,
                         const GlyphVector& run) {
    DecorationLine lines[3];
    const uint32_t count = decorationLines(x, y, params, run, lines);
    for (uint32_t i = 0; i < count; ++i)
        drawTextDecoration(list, lines[i]);
}

void drawTextDecoration(DrawList& list, const DecorationLine& line) {
    const float x = line.x, y = line.y, w = line.width, t = line.thickness;
    constexpr uint32_t kAntiAliased = 0x10, kRound = 1 | 1 << 2;
    switch (line.style) {
    case 0:
        list.fillRect(x, y, w, t, line.color);
        break;
    case 1: {
        // Two bars share the thickness: at 5 each is 2 high with a gap of 1. The minimums make
        // thin lines taller than asked, so a thickness of 1 covers 3.
        const float r = std::max(0.4f * t, 1.0f);
        list.fillRect(x, y, w, r, line.color);
        list.fillRect(x, y + r + std::max(t - 2 * r, 1.0f), w, r, line.color);
        break;
    }
    case 2:
    case 3:
        list.beginPath();
        // A stroke spreads to both sides of its path, so the path runs half a thickness below the
        // top.
        list.moveTo(x, y + t / 2);
        list.lineTo(x + w, y + t / 2);
        if (line.style == 2)
            list.strokeDashed(line.color, t, kRound | kAntiAliased, pmw::DashRecord::make(2 * t, 0.4f, 0.0f));
        else
            list.strokeDashed(line.color, t, kAntiAliased, pmw::DashRecord::make(6 * t, 0.5f, 0.0f));
        break;
    case 4: {
        list.beginPath();
        list.moveTo(x, y + t / 2);
        // Guard against a zero thickness, which would never advance.
        const float step = 3 * t;
        for (float o = 0; o < w && step > 0; o += step) {
            // The last wave is cut to the remaining width: thickness 2 and width 15 give waves of
            // 6, 6 and 3.
            const float s = std::min(step, w - o);
            list.lineTo(x + o + s / 2, y + 2 * t);
            if (s > 0) list.lineTo(x + o + s, y - t);
        }
        list.stroke(line.color, t / 2, kAntiAliased);
        break;
    }
    // The style field has three bits, so 5 to 7 can arrive here and draw nothing.
    default:
        break;
    }
}

} // namespace qz
