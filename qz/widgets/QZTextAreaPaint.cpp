// The text area's paint: the visible rows as glyph runs with one font, colour and decoration per style
// run, the selection behind them, and rows cut with "..." at their end or start.
#include "qz/widgets/QZTextArea.h"

#include "jx/Arena.h"
#include "qz/base/ThreadState.h"
#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz {

namespace {

// Paints the rows that meet the clip rectangle. onPaint works out the row range, refreshes the
// context highlight, lets buildSegments cut the visible text into segments of one look, and calls
// paintRow for each row. paintRow measures a position for every byte of its row and derives the
// ellipsis cut, the selection, the highlight backgrounds and the glyph origins from those
// positions. The segments live in a scratch object owned by the UI context and are rebuilt by the
// next paint. Rows must go from top to bottom, because the index of the first segment only moves
// forward.
constexpr std::string_view kTextAreaEllipsis = "...";
constexpr float kTextAreaSelectionAlpha = 0.3f;
constexpr uint32_t kTextAreaUnderlineBit = 2;
constexpr uint32_t kTextAreaLineThroughBit = 8;

bool isTextAreaBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// One stretch of the painted text drawn with one font, colour and decoration.
struct TextAreaSegment {
    // Half-open range; the segments of one paint are in ascending order and do not overlap.
    int32_t start = 0, end = 0; // offsets into the text
    Font* font = nullptr;
    uint32_t color = 0;
    uint32_t decorationLines = 0;
};

// The segments of the painted rows, built once per paint, and the vector the highlight re-splits them into.
struct TextAreaPaintScratch {
    std::vector<TextAreaSegment> segments;
    std::vector<TextAreaSegment> split;
};

namespace {

// Handed over as the deleter together with the pointer, so the delete runs here, where the struct
// is complete.
void destroyTextAreaScratch(TextAreaPaintScratch* scratch) {
    delete scratch;
}

// Creates the scratch on the first paint in a context and reuses it later, which keeps the
// vectors' capacity. A current UI context must exist, as it is dereferenced without a test.
TextAreaPaintScratch& textAreaScratch() {
    UIContext::OwnedTextAreaScratch& slot = currentUIContext()->textAreaScratch;
    if (!slot) slot = UIContext::OwnedTextAreaScratch(new TextAreaPaintScratch, &destroyTextAreaScratch);
    return *slot;
}

} // namespace

// What paintRow needs for one row. Alignment, colours, baseline and widths are set once per paint;
// the row number, byte range, origin and break flag are rewritten for each row, and firstSegment
// carries over from row to row.
struct QZTextArea::PaintRow {
    int32_t row = 0;
    int32_t start = 0, end = 0; // the row's bytes
    bool endsAtBreak = false;
    float x = 0.0f, y = 0.0f; // the text origin (row top)
    float baseline = 0.0f;
    uint32_t textColor = 0;
    uint32_t selectionColor = 0;
    TextDecoration decoration{};
    int32_t clipRight = 0; // padding-rect right edge
    int32_t availableWidth = 0;
    // Negative means no ellipsis; onPaint measures it only when overflow ellipsis is on and the
    // padding rect has a width.
    float ellipsisWidth = -1.0f;
    int32_t alignment = 0;                                  // 0 left, 2 centre, 3 right
    const std::vector<TextAreaSegment>* segments = nullptr; // of every painted row
    size_t firstSegment = 0;                                // the first one ending after the row's start
};

void QZTextArea::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    // Runs before the early returns, so an area without text still gets its base painting, and the
    // text lands on top of it.
    QZWidget::onPaint(list, props, clip);
    if (!list || text().empty() || !resolveFont() || !ensureLines() || rows.empty()) return;
    if (wrap && rows.rowCache().empty()) return;
    const int32_t rh = lineHeight();
    if (rh <= 0) return;
    const jx::RectT<int32_t> pad = getPaddingRect();
    // Starts one row early. With row height 20, scroll 100, clip y 0, clip height 50 and no
    // padding, first is (100 - 20) / 20 = 4 and last is 150 / 20 = 7. Negative results are raised
    // to row 0.
    int32_t firstRow = std::max(0, (clip.y + scrollOffset.y - rh - pad.y) / rh);
    int32_t lastRow =
        std::min(rowCount() - 1, (clip.y + clip.h + scrollOffset.y + pendingScrollY - pad.y) / rh);
    // The row loop dereferences cachedRow(r) when wrapping, so the range is held to the cached
    // rows.
    if (wrap) {
        const int32_t cacheFirst = rows.cacheFirstRow();
        firstRow = std::max(firstRow, cacheFirst);
        lastRow = std::min(lastRow, cacheFirst + int32_t(rows.rowCache().size()) - 1);
    }
    if (firstRow > lastRow) return;

    PaintRow row;
    row.alignment = textAlign != 0 ? textAlign : props.textAlign;
    // Right alignment keeps the end of the line at the right edge, with the cut on the left; it
    // applies to rows that fit as well.
    if (overflowEllipsis && ellipsisMode == TextEllipsisMode::Start) row.alignment = 3;
    row.textColor = props.textColor;
    row.decoration = props.textDecoration;
    row.selectionColor = getCSSVarColor("--edit-selection-bg", 0);
    // A fully transparent or unset colour falls back to the text colour at 0.3 of its alpha:
    // 0xff000000 gives 0x4d000000, as 255 * 0.3 rounds to 77.
    if ((row.selectionColor >> 24) == 0) {
        const uint32_t alpha = uint32_t(std::lround(float(props.textColor >> 24) * kTextAreaSelectionAlpha));
        row.selectionColor = (props.textColor & 0x00ffffffu) | (alpha << 24);
    }
    row.availableWidth = pad.w;
    row.clipRight = pad.x + pad.w;
    const float h = std::max(1.0f, unroundedRowHeight());
    // Centres the glyph height in the row, with descent counted as negative: ascent 12, descent -4
    // and height 20 give 12 + (20 - 16) / 2 = 14.
    row.baseline = float(std::lround(font->ascent + (h - (font->ascent - font->descent)) / 2.0f));
    if (overflowEllipsis && pad.w > 0) {
        const TextDrawParams params = runParams(font, props.textColor);
        row.ellipsisWidth = measureText(params, kTextAreaEllipsis);
    }
    const int32_t valign = verticalAlignOffset();
    // Must come before buildSegments, which splits the segments at these spans.
    if (!contextHighlightOff) contextHighlight.updateFromContext(text());

    // The byte range from the first to the last row that has one; -1 means none was found and
    // there is nothing to draw.
    int32_t rangeStart = -1, rangeEnd = -1;
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        int32_t s = 0, e = 0;
        if (!rowRange(r, s, e)) continue;
        if (rangeStart < 0) rangeStart = s;
        rangeEnd = e;
    }
    if (rangeStart < 0) return;
    TextAreaPaintScratch& scratch = textAreaScratch();
    buildSegments(scratch, rangeStart, rangeEnd, row);
    row.segments = &scratch.segments;

    list->save();
    // Rows are placed in unscrolled coordinates below; this translation applies both the settled
    // and the pending scroll.
    list->translate(float(-scrollOffset.x), float(-scrollOffset.y - pendingScrollY));
    for (int32_t r = firstRow; r <= lastRow; ++r) {
        if (!rowRange(r, row.start, row.end)) continue;
        row.row = r;
        // Drops segments that end at or before this row. One that reaches into the next row stays,
        // so it can serve several rows.
        while (row.firstSegment < scratch.segments.size() &&
               scratch.segments[row.firstSegment].end <= row.start)
            ++row.firstSegment;
        const int32_t line = wrap ? rows.cachedRow(r)->line : r;
        const bool lastOfLine =
            !wrap || r + 1 >= rowCount() || !rows.cachedRow(r + 1) || rows.cachedRow(r + 1)->line != line;
        row.endsAtBreak = lastOfLine && line + 1 < rows.lineCount();
        row.x = float(pad.x);
        row.y = float(pad.y + valign + r * rh);
        paintRow(list, row);
    }
    list->restore();
}

// Fills scratch.segments for [start, end) in two passes: style runs clipped to the range, then a
// split wherever a highlight span begins or ends. Without spans in the range the first pass is the
// result.
void QZTextArea::buildSegments(TextAreaPaintScratch& scratch, int32_t start, int32_t end,
                               const PaintRow& base) {
    std::vector<TextAreaSegment>& segments = scratch.segments;
    segments.clear();
    auto addSegment = [&](int32_t s, int32_t e, const StyleRun* run) {
        TextAreaSegment seg{s, e, font, base.textColor, base.decoration.lines};
        if (run) {
            seg.font = variantFont(run->bold, run->italic);
            if (run->hasColour) seg.color = run->colour;
            if (run->underline || run->strike) {
                // The flags add up: from no decoration, an underlined run gets 1 | 2 = 3, a struck
                // one 1 | 8 = 9, and both together 11.
                seg.decorationLines = std::max<uint32_t>(seg.decorationLines, 1);
                if (run->underline) seg.decorationLines |= kTextAreaUnderlineBit;
                if (run->strike) seg.decorationLines |= kTextAreaLineThroughBit;
            }
        }
        segments.push_back(seg);
    };
    if (textFormat != TextFormatType::None) {
        // Finds the first run that ends after start, which needs the runs sorted by end. They must
        // also follow one another without gaps, since an uncovered byte would get no segment.
        auto it = std::upper_bound(runs.begin(), runs.end(), start,
                                   [](int32_t at, const StyleRun& run) { return at < run.end; });
        for (; it != runs.end() && it->start < end; ++it)
            addSegment(std::max(start, it->start), std::min(end, it->end), &*it);
    }
    // Plain text, or no run in the range: one segment in the base font and colour.
    if (segments.empty()) addSegment(start, end, nullptr);

    // The context highlight's spans replace the font, colour and decoration of what they cover.
    const std::vector<HighlightSpan>& spans = contextHighlight.getSpans();
    const size_t firstSpan = contextHighlight.firstSpanFrom(start);
    if (firstSpan >= spans.size() || spans[firstSpan].start >= end) return;
    std::vector<TextAreaSegment>& split = scratch.split;
    split.clear();
    auto push = [&](const TextAreaSegment& seg) {
        // Empty pieces arise when a span starts or ends on a segment border; they are dropped
        // here.
        if (seg.start < seg.end) split.push_back(seg);
    };
    size_t i = firstSpan;
    // Segment [0, 10) with spans [2, 4) and [6, 12) becomes [0, 2), [2, 4), [4, 6) and [6, 10).
    // The next segment [10, 20) meets the second span again, because j moves and i does not, and
    // becomes [10, 12) and [12, 20).
    for (const TextAreaSegment& seg : segments) {
        TextAreaSegment rest = seg;
        while (i < spans.size() && spans[i].end <= rest.start)
            ++i;
        for (size_t j = i; j < spans.size() && spans[j].start < rest.end && rest.start < rest.end; ++j) {
            const HighlightStyle& style = contextHighlight.styles[spans[j].style & 1];
            TextAreaSegment before = rest, inside = rest;
            // A span that began before this piece gives an empty front part instead of a negative
            // one.
            before.end = std::max(rest.start, spans[j].start);
            push(before);
            inside.start = before.end;
            inside.end = std::min(rest.end, spans[j].end);
            inside.font = variantFont(true, true);
            if (style.textColor != 0) inside.color = style.textColor;
            if (style.decoration.lines != 0) inside.decorationLines = style.decoration.lines;
            push(inside);
            rest.start = inside.end;
        }
        push(rest);
    }
    // Swapping keeps both buffers for the next paint, and the vector that onPaint points the rows
    // to holds the result.
    segments.swap(split);
}

// Measures first, then picks the kept range and the origin, then draws selection, highlight
// backgrounds and glyphs in that order, so later layers cover earlier ones.
void QZTextArea::paintRow(DrawList* list, const PaintRow& row) {
    const std::string_view all = text();
    const int32_t length = row.end - row.start;
    const int32_t rh = lineHeight();

    const std::vector<HighlightSpan>& spans = contextHighlight.getSpans();
    const size_t firstSpan = spans.empty() ? 0 : contextHighlight.firstSpanFrom(row.start);
    // The row's part of the painted segments.
    const std::vector<TextAreaSegment>& painted = *row.segments;
    const TextAreaSegment* segments = painted.data() + row.firstSegment;
    size_t segmentCount = 0;
    while (row.firstSegment + segmentCount < painted.size() && segments[segmentCount].start < row.end)
        ++segmentCount;
    // A segment may run over several rows, so it is cut to this row before use.
    auto rowPart = [&](size_t k) {
        TextAreaSegment seg = segments[k];
        seg.start = std::max(seg.start, row.start);
        seg.end = std::min(seg.end, row.end);
        return seg;
    };

    // Byte positions of the row, segment after segment.
    jx::Arena* arena = jx::Arena::current();
    // One position before each byte plus the row's end, hence length + 1. The block is freed on
    // the last line, so no return may be added in between.
    auto* positions =
        static_cast<float*>(arena->alloc(uint64_t(length + 1) * sizeof(float), alignof(float), false));
    float x = 0.0f;
    positions[0] = 0.0f;
    for (size_t k = 0; k < segmentCount; ++k) {
        const TextAreaSegment seg = rowPart(k);
        TextDrawParams params = runParams(seg.font, seg.color);
        const std::string_view part = all.substr(size_t(seg.start), size_t(seg.end - seg.start));
        measureCharPositions(params, part, positions + (seg.start - row.start));
        // Measured positions start at 0 for each segment, so the width so far is added. The border
        // entry is shared: if the first segment ends at 20, the second measurement resets that
        // entry to 0 and the addition restores 20.
        for (int32_t b = seg.start - row.start; b <= seg.end - row.start; ++b)
            positions[b] += x;
        x = positions[seg.end - row.start];
    }
    const float width = x;

    // The ellipsis: the kept byte range [keepFrom, keepTo) and the shift of the text.
    int32_t keepFrom = 0, keepTo = length;
    float shift = 0.0f, ellipsisX = -1.0f;
    // Allows a quarter pixel per byte before a row counts as too wide: 40 bytes may exceed the
    // width by 10 pixels. An ellipsis wider than the area is not used at all.
    const bool overflows = width > float(row.availableWidth) + 0.25f * float(length);
    if (row.ellipsisWidth >= 0.0f && overflows && row.ellipsisWidth <= float(row.availableWidth)) {
        const float fit = float(row.availableWidth) - row.ellipsisWidth + 0.5f;
        if (ellipsisMode == TextEllipsisMode::End) {
            // Positions 0, 10, 20, 30, 40 with width 30 and ellipsis 9 give fit 21.5, so two bytes
            // are kept and the ellipsis starts at 20.
            int32_t k = 0;
            while (k < length && positions[k + 1] <= fit)
                ++k;
            // The bytes of one character share its start position: 0, 10, 10, 20 holds a two-byte
            // character at 1, and a cut at 2 moves back to 1.
            while (k > 0 && positions[k] == positions[k - 1] && k < length)
                --k; // inside a character
            while (k > 0 && isTextAreaBlank(all[size_t(row.start + k - 1)]))
                --k;
            keepTo = k;
            ellipsisX = positions[k];
        } else {
            // The mirror case, counted from the row's end. With the same numbers bytes 2 and 3 are
            // kept and shift is 9 - 20 = -11, so the text at 20 lands at 9, right behind the
            // ellipsis.
            int32_t k = length;
            while (k > 0 && width - positions[k - 1] <= fit)
                --k;
            while (k < length && k > 0 && positions[k] == positions[k - 1])
                ++k;
            while (k < length && isTextAreaBlank(all[size_t(row.start + k)]))
                ++k;
            keepFrom = k;
            ellipsisX = 0.0f;
            shift = row.ellipsisWidth - positions[k];
        }
    }
    const float shownWidth =
        ellipsisX >= 0.0f
            ? (ellipsisMode == TextEllipsisMode::End ? ellipsisX + row.ellipsisWidth : width + shift)
            : width;
    // rowX is where position 0 would be, including the shift, so that a byte's x is rowX plus its
    // position. Alignment uses the shown width, not the full one.
    float rowX = row.x + shift;
    if (row.alignment == 2)
        rowX += float(std::lround((float(row.availableWidth) - shownWidth) / 2.0f));
    else if (row.alignment == 3)
        rowX += float(std::lround(float(row.availableWidth) - shownWidth));

    // Selection behind the text.
    if (textSelect && selStart >= 0 && selEnd > selStart) {
        const int32_t s = std::max(selStart, row.start), e = std::min(selEnd, row.end);
        // An empty overlap passes only at a line break inside the selection, so a selected empty
        // line still shows a strip.
        if (s <= e && (s < e || (row.endsAtBreak && selEnd > row.end && s == row.end))) {
            const float x0 = positions[s - row.start], x1 = positions[e - row.start];
            int32_t extra = 0;
            // Stands for the selected line break: at 16 pixels font size 0.3 * 16 rounds to 5.
            if (selEnd > row.end && row.endsAtBreak)
                extra = std::max<int32_t>(1, int32_t(std::lround(0.3f * font->description.sizePixels())));
            const int32_t left = int32_t(std::lround(rowX + x0));
            list->fillRectI({left, int32_t(row.y), int32_t(std::lround(x1 - x0)) + extra, rh},
                            row.selectionColor);
        }
    }

    // Highlight backgrounds.
    for (size_t i = firstSpan; i < spans.size() && spans[i].start < row.end; ++i) {
        const uint32_t background = contextHighlight.styles[spans[i].style & 1].backgroundColor;
        const int32_t s = std::max(spans[i].start, row.start), e = std::min(spans[i].end, row.end);
        // Also skips the span that firstSpanFrom returns although it ends exactly at the row's
        // start.
        if ((background >> 24) == 0 || s >= e) continue;
        const float x0 = positions[s - row.start], x1 = positions[e - row.start];
        list->fillRectI({int32_t(std::lround(rowX + x0)), int32_t(row.y), int32_t(std::lround(x1 - x0)), rh},
                        background);
    }

    // The text, segment by segment inside the kept range.
    GlyphVector glyphs;
    for (size_t k = 0; k < segmentCount; ++k) {
        const TextAreaSegment seg = rowPart(k);
        const int32_t s = std::max(seg.start - row.start, keepFrom),
                      e = std::min(seg.end - row.start, keepTo);
        if (s >= e) continue;
        TextDrawParams params = runParams(seg.font, seg.color);
        params.decorationFlags = seg.decorationLines;
        params.decorationColor = row.decoration.color;
        params.decorationThickness = row.decoration.thickness;
        glyphs.clear();
        layoutText(glyphs, params, 0.0f, all.substr(size_t(row.start + s), size_t(e - s)));
        const float gx = rowX + positions[s];
        drawGlyphRun(*list, gx, row.y + row.baseline, params, glyphs);
        // Values 0 and 1 carry no line to draw, so only larger ones need this call.
        if (seg.decorationLines > 1) drawTextDecorations(*list, gx, row.y + row.baseline, params, glyphs);
    }
    if (ellipsisX >= 0.0f) {
        // Uses the base font, the one its width was measured with, whatever the style of the text
        // next to it.
        TextDrawParams params = runParams(font, row.textColor);
        params.decorationFlags = row.decoration.lines;
        params.decorationColor = row.decoration.color;
        params.decorationThickness = row.decoration.thickness;
        glyphs.clear();
        layoutText(glyphs, params, 0.0f, kTextAreaEllipsis);
        // With the cut at the start, the shift inside rowX belongs to the text only and is taken
        // out again for the ellipsis.
        const float ex = ellipsisMode == TextEllipsisMode::End ? rowX + ellipsisX : rowX - shift;
        drawGlyphRun(*list, ex, row.y + row.baseline, params, glyphs);
        if (row.decoration.lines > 1) drawTextDecorations(*list, ex, row.y + row.baseline, params, glyphs);
    }
    arena->free(positions);
}

} // namespace qz
