/*
 * Measures UTF-8 text and breaks it into rows, reading up to the text's length or its first NUL.
 * Unshaped text goes through a TextRunWalk, which remembers the previous glyph for kerning while
 * the caller carries the pen from step to step. measureRect and measureText build on measureBox,
 * which hands shaped text to layoutTextShaped instead. measureTextDesignUnits does its own walk in
 * unscaled face units. No state outlives a call.
 */
#include "qz/text/TextMeasure.h"

#include "jx/Utf8.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextRunWalk.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// TextRunWalk dereferences the font and its face without a check, so this is tested before one is
// built.
bool usable(const TextDrawParams& params) {
    return params.font && params.font->face;
}

enum class CharClass { Space, Newline, Cjk, Word };

// Decides where rows may break: a Word starts anew after a Space, while a Cjk character may start
// a row with no space before it. Anything unlisted is a Word.
CharClass classify(uint32_t c) {
    if (c == 9 || c == 11 || c == 12 || c == 32 || c == 0xA0) return CharClass::Space;
    if (c == 10 || c == 13 || c == 0x85) return CharClass::Newline;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF) ||
        (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF))
        return CharClass::Cjk;
    return CharClass::Word;
}

} // namespace

float measureBox(const TextDrawParams& params, float x, float y, std::string_view text, float box[4]) {
    const int32_t n = clampedLength(text);
    if (n == 0 || !usable(params)) return 0.0f;
    const Font& font = *params.font;
    const float top = y + params.baselineOffset() - font.ascent;
    float advance = 0.0f, left = x, right = x;
    if (params.shaping) {
        GlyphVector glyphs;
        layoutTextShaped(glyphs, params, x, text, nullptr, nullptr, 0);
        advance = glyphs.endX - x;
        right = glyphs.endX;
    } else {
        TextRunWalk walk(params, x);
        float pen = x;
        int32_t at = 0;
        while (at < n && text[size_t(at)] != 0) {
            const TextRunWalk::Step step = walk.step(nextCodePoint(text.data(), at, n), pen);
            // Whitespace and skipped glyphs move the pen but not the ink edges: "ab " in 10-pixel
            // glyphs from x = 0 returns 30 and gives a box width of 20.
            if (!step.skipped && !step.whitespace) {
                left = std::min(left, step.start);
                right = std::max(right, walk.snapPen(step.next));
            }
            pen = walk.snapPen(step.next);
        }
        advance = pen - x;
    }
    // x is the anchor of aligned text. With x = 100 and an advance of 40 the box starts at 60 when
    // right-aligned and at 80 when centred; right wins if both flags are set.
    const float shift = (params.flags & TextDrawParams::kAlignRight)    ? -advance
                        : (params.flags & TextDrawParams::kAlignCenter) ? -advance / 2
                                                                        : 0.0f;
    box[0] = left + shift;
    box[1] = top;
    box[2] = right - left;
    box[3] = font.lineHeight;
    return advance;
}

int32_t measureRect(const TextDrawParams& params, float x, float y, std::string_view text,
                    jx::RectT<int>& rect) {
    // Seeded because measureBox leaves the box alone for an empty text or a missing font; the
    // rectangle then has no size.
    float box[4] = {x, y, 0.0f, 0.0f};
    const float advance = measureBox(params, x, y, text, box);
    rect.x = int(std::round(box[0]));
    rect.y = int(std::round(box[1]));
    // Both edges are rounded, then subtracted, so boxes that touch still touch: from 0.4 with
    // width 1.2 the edges are 0 and 2, hence w = 2, not 1.
    rect.w = int(std::round(box[0] + box[2])) - rect.x;
    rect.h = int(std::round(box[1] + box[3])) - rect.y;
    return int32_t(std::round(advance));
}

float measureText(const TextDrawParams& params, std::string_view text) {
    float box[4];
    return measureBox(params, 0.0f, 0.0f, text, box);
}

float measureCharPositions(const TextDrawParams& params, std::string_view text, float* positions) {
    const int32_t n = clampedLength(text);
    if (n == 0 || !usable(params)) {
        for (int32_t k = 0; k <= n; ++k)
            positions[k] = 0.0f;
        return 0.0f;
    }
    TextRunWalk walk(params, 0.0f);
    walk.setTabOrigin(0.0f);
    walk.setWordSpacing(0.0f);
    float pen = 0.0f;
    int32_t at = 0;
    while (at < n && text[size_t(at)] != 0) {
        const int32_t start = at;
        const uint32_t cp = nextCodePoint(text.data(), at, n);
        // Taken before the step, so the stop lies ahead of any kerning or letter spacing to this
        // glyph. With snapping 1 only this copy is rounded; the pen keeps its fraction and
        // rounding errors do not add up.
        const float p = walk.snapGlyph(pen);
        pen = walk.snapPen(walk.step(cp, pen).next);
        for (int32_t k = start; k < at; ++k)
            positions[k] = p;
    }
    const float end = walk.snapGlyph(pen);
    for (int32_t k = at; k <= n; ++k)
        positions[k] = end;
    return end;
}

int32_t breakTextLines(const TextDrawParams& params, std::string_view text, float width, TextRow* rows,
                       int32_t maxRows) {
    const int32_t n = clampedLength(text);
    if (n == 0 || maxRows <= 0 || !usable(params)) return 0;
    TextRunWalk walk(params, 0.0f);
    walk.setTabOrigin(0.0f);
    walk.setWordSpacing(0.0f);
    walk.setSnapping(0);
    walk.disableZeroWidth();
    if (params.flags & TextDrawParams::kNoBreakKerning) walk.disableKerning();
    const bool skipLeadingSpace = params.flags & TextDrawParams::kSkipRowStartWhitespace;
    const char* base = text.data();

    int32_t count = 0;
    bool open = false;
    // Two states of the row are kept: its present extent (rowEnd, rowWidth, rowMaxX) and the last
    // place it could be cut (breakEnd, breakWidth, breakMaxX), with wordStart where the next row
    // would then begin. Widths count from rowStartX. breakEnd equal to rowStart means there is no
    // place to cut yet.
    int32_t rowStart = 0, rowEnd = -1;
    float rowStartX = 0.0f, rowWidth = 0.0f, rowMinX = 0.0f, rowMaxX = 0.0f;
    int32_t breakEnd = 0;
    float breakWidth = 0.0f, breakMaxX = 0.0f;
    int32_t wordStart = 0;
    float wordStartX = 0.0f, wordMinX = 0.0f;
    CharClass previous = CharClass::Space;
    float pen = 0.0f;

    // True means rows is full: the caller must return at once, as another write would go past
    // maxRows.
    const auto write = [&](int32_t start, int32_t end, int32_t next, float w, float minX, float maxX) {
        rows[count++] = TextRow{base + start, base + end, base + next, w, minX, maxX};
        return count == maxRows;
    };
    // Takes its first character without testing the width, so even a very narrow width makes
    // progress.
    const auto openRow = [&](int32_t s, int32_t next, float x0, float x1) {
        open = true;
        rowStart = s;
        rowStartX = pen;
        rowWidth = rowMaxX = x1 - pen;
        rowMinX = x0 - pen;
        rowEnd = next;
        wordStart = breakEnd = s;
        wordStartX = pen;
        wordMinX = rowMinX;
        breakWidth = breakMaxX = 0.0f;
        pen = x1;
    };

    int32_t at = 0;
    while (at < n && base[at] != 0) {
        const int32_t s = at;
        const uint32_t cp = nextCodePoint(base, at, n);
        const CharClass cls = classify(cp);
        // The CR of a CR LF pair is dropped and the LF alone ends the row, so the pair gives one
        // row, not two.
        if (cp == 13 && at < n && base[at] == 10) {
            walk.forgetPrevious();
            previous = CharClass::Space;
            continue;
        }
        const TextRunWalk::Step step = walk.step(cp, pen);
        const float x0 = step.start, x1 = step.next;
        if (cls == CharClass::Newline) {
            if (write(open ? rowStart : s, open && rowEnd >= 0 ? rowEnd : s, at, rowWidth, rowMinX, rowMaxX))
                return count;
            breakEnd = rowStart;
            open = false;
            rowEnd = -1;
            rowWidth = rowMinX = rowMaxX = breakWidth = breakMaxX = 0.0f;
            pen = x1;
            previous = cls;
            continue;
        }
        if (!open) {
            if (cls == CharClass::Space && skipLeadingSpace)
                pen = x1;
            else
                openRow(s, at, x0, x1);
            previous = cls;
            continue;
        }
        const float w = x1 - rowStartX;
        const bool wordLike = cls == CharClass::Word || cls == CharClass::Cjk;
        const bool afterWord = previous == CharClass::Word || previous == CharClass::Cjk;
        // A break opportunity lies before this character; the row up to it keeps the width it had.
        if ((cls == CharClass::Space && afterWord) || cls == CharClass::Cjk) {
            breakEnd = s;
            breakWidth = rowWidth;
            breakMaxX = rowMaxX;
        }
        // A Word right after a Cjk character moves neither mark, so it stays with that character.
        if ((wordLike && previous == CharClass::Space) || cls == CharClass::Cjk) {
            wordStart = s;
            wordMinX = x0 - rowStartX;
            wordStartX = pen;
        }
        if (wordLike && w > width) {
            // With no place to cut, the word itself is split before this character.
            if (breakEnd == rowStart) {
                if (write(rowStart, s, s, pen - rowStartX, rowMinX, rowMaxX)) return count;
                openRow(s, at, x0, x1);
            } else {
                // With 10-pixel glyphs and width 45, the d of "ab cde" reaches 50. The row is
                // written as "ab", width 20, with next at the c; the new row starts at x = 30 and
                // already holds "cd", 20 wide, so nothing is walked twice.
                if (write(rowStart, breakEnd, wordStart, breakWidth, rowMinX, breakMaxX)) return count;
                rowStart = wordStart;
                rowStartX = wordStartX;
                rowWidth = rowMaxX = x1 - wordStartX;
                rowMinX = wordMinX;
                rowEnd = at;
                breakEnd = wordStart;
                breakWidth = breakMaxX = 0.0f;
                pen = x1;
            }
        } else {
            rowWidth = w;
            pen = x1;
            // A space widens rowWidth but leaves rowEnd and rowMaxX at the last visible character.
            if (wordLike) {
                rowMaxX = w;
                rowEnd = at;
            }
        }
        previous = cls;
    }
    if (open && count > 0) return count;
    if (open) write(rowStart, rowEnd >= 0 ? rowEnd : rowStart, n, rowWidth, rowMinX, rowMaxX);
    return count;
}

float measureTextDesignUnits(const TextDrawParams& params, std::string_view text, int32_t* glyphCount) {
    const int32_t n = clampedLength(text);
    int32_t glyphs = 0;
    float pen = 0.0f;
    if (n > 0 && usable(params)) {
        Font& font = *params.font;
        Face& face = *font.face;
        const float scale = font.scale > 0 ? font.scale : 1.0f;
        // Letter spacing is in pixels; the division turns it into design units, so 2 at scale 0.01
        // becomes 200.
        const float letter = params.letterSpacing / scale;
        const bool kern = face.hasKerning && !(params.flags & TextDrawParams::kNoKerning) && face.renderer;
        const float tab =
            params.tabSize && face.ensureSpaceGlyph() ? (letter + face.spaceAdvance) * params.tabSize : 0.0f;
        GlyphHandle previous = kNoGlyph;
        int32_t at = 0;
        while (at < n && text[size_t(at)] != 0) {
            const uint32_t cp = nextCodePoint(text.data(), at, n);
            // Newlines add no width and no glyph, and they stop kerning and letter spacing across
            // them; all lines are summed as one.
            if (cp == 10 || cp == 13) {
                previous = kNoGlyph;
                continue;
            }
            const GlyphHandle handle = face.handleFor(cp);
            if (previous != kNoGlyph) {
                pen += letter;
                if (kern)
                    pen += float(face.renderer->kerning(&face, face.glyphs[previous].glyph,
                                                        face.glyphs[handle].glyph));
            }
            ++glyphs;
            if (cp == 9 && tab > 0) {
                // 1 / scale is one pixel in design units. With tab 2000 and scale 0.01, a pen at
                // 1500 moves to 2000, but one at 1950 is within a pixel (100) of that stop and
                // moves on to 4000.
                pen = (std::trunc((pen + 1 / scale) / tab) + 1) * tab;
                previous = kNoGlyph;
            } else {
                pen += float(face.glyphs[handle].advanceUnits());
                previous = handle;
            }
        }
    }
    if (glyphCount) *glyphCount = glyphs;
    return pen;
}

} // namespace qz
