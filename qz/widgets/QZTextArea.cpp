// The text area's text, settings, fonts, preferred size and layout pass: lines split at once, measured
// and wrapped around the visible part, the first visible line kept in place while rows above it change.
#include "qz/widgets/QZTextArea.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Turns a text into lines and rows and works out their size and position for layout. A new text or
// format goes through reparse, which drops the lines; ensureLines splits them again on demand and
// can measure them only once resolveFont has found a font. getPreferredContentSize and onLayout
// then measure or wrap a window of rows around visibleRect, and a changed row count asks for
// another layout. When rows above the view change in height or number, visibleRect.y is corrected
// and scrollAncestorsBy passes the difference on to whatever scrolls the widget.
constexpr int32_t kTextAreaMaxSize = 10000;
constexpr float kTextAreaMinLineFactor = 0.1f;
constexpr float kTextAreaMaxLineFactor = 100.0f;
// Lines measured beyond each end of the visible part when wrap is off.
constexpr int32_t kTextAreaMeasureMargin = 5;
constexpr uint32_t kTextAreaBoldWeight = 8;
constexpr uint32_t kTextAreaItalicStyle = 3;
constexpr uint32_t kTextAreaWidthDependsOnHeight = 2;

// Gravity holding both top and bottom (the height may grow).
bool fillsHeight(uint32_t gravity) {
    return (gravity & GravityBits::Top) && (gravity & GravityBits::Bottom);
}

} // namespace

QZTextArea::~QZTextArea() {
    dropVariantFonts();
    // The parameters were initialised from the font, so they are reset before the font is
    // released.
    measureParams = TextDrawParams();
    if (font) GlyphRunSource::release(font);
}

// ---- Text ----

void QZTextArea::setText(const jx::ImmutableString& t) {
    // Only empty onto empty is skipped. Setting an equal non-empty text still parses it again and
    // loses the selection.
    if (t.view().empty() && rawText.view().empty()) return;
    rawText = t;
    reparse();
    invalidate(3, true);
}

void QZTextArea::setTextCopy(std::string_view t) {
    // Markup has to be parsed from the whole raw text, so only plain text can be split while it is
    // copied.
    if (t.empty() || textFormat != TextFormatType::None) {
        setText(jx::ImmutableString::fromView(t));
        return;
    }
    // The bytes may lie in the current text: it is kept until they are copied.
    const jx::ImmutableString previous = std::move(rawText);
    // rawText adopts the buffer before it holds the text; copyAndSplit fills it through chars()
    // below.
    jx::ImmutableString::Buffer* buffer = jx::ImmutableString::Buffer::create(t.size());
    rawText = jx::ImmutableString::adoptBuffer(buffer, t.size());
    // Must run before copyAndSplit, since it clears the rows and would throw away the lines just
    // found. It does not read the unfilled buffer, because the format is None on this path.
    reparse();
    // The first lines are measured at the next size query or layout pass, as after a split there.
    rows.copyAndSplit(t, buffer->chars(), nullptr);
    invalidate(3, true);
}

// Drops whatever is tied to offsets in the old text: runs, lines, selection, drag and highlights.
// The lines are not split here; empty rows make ensureLines do it later. The scroll position
// stays, and the callers invalidate.
void QZTextArea::reparse() {
    displayText.clear();
    runs.clear();
    if (textFormat != TextFormatType::None) parseMarkupText(textFormat, rawText.view(), displayText, runs);
    rows.clear();
    firstVisibleLine = rowsBeforeFirstVisible = 0;
    selStart = selEnd = anchorStart = anchorEnd = -1;
    dragging = false;
    contextHighlight.clear();
}

// The raw text is kept and parsed anew. Offsets now refer to a different text, which is why the
// selection cannot survive the change.
void QZTextArea::setTextFormat(TextFormatType format) {
    if (format == textFormat) return;
    textFormat = format;
    dropVariantFonts();
    reparse();
    invalidate(3, true);
}

// ---- Settings ----

void QZTextArea::setTextAlign(int32_t align) {
    if (align == textAlign) return;
    textAlign = align;
    invalidatePaint();
}

// Moves the block of rows without changing their size, so a repaint is enough.
void QZTextArea::setVerticalAlign(int32_t align) {
    if (align == verticalAlign) return;
    verticalAlign = align;
    invalidatePaint();
}

// Changes the minimum width that getPreferredContentSize answers, so a layout is needed.
void QZTextArea::setSqueezable(bool on) {
    if (on == squeezable) return;
    squeezable = on;
    invalidate(3, true);
}

// Switching on only sets the flag; the select area is joined at the next onLayout. Switching off
// ends a running drag, clears the selection and leaves the area at once.
void QZTextArea::setTextSelect(bool on) {
    if (on == textSelect) return;
    textSelect = on;
    if (on) return;
    dragging = false;
    anchorStart = anchorEnd = -1;
    if (selStart >= 0) {
        selStart = selEnd = -1;
        invalidatePaint();
    }
    detachFromArea();
}

void QZTextArea::setOverflowEllipsis(bool on) {
    if (on == overflowEllipsis) return;
    overflowEllipsis = on;
    if (!text().empty()) invalidatePaint();
}

void QZTextArea::setEllipsisMode(TextEllipsisMode mode) {
    if (mode == ellipsisMode) return;
    ellipsisMode = mode;
    if (overflowEllipsis && !text().empty()) invalidatePaint();
}

void QZTextArea::clearHighlights() {
    if (contextHighlight.getSpans().empty()) return;
    contextHighlight.clear();
    invalidatePaint();
}

// The span is stored as given, without checking it against the text. A later reparse clears it.
void QZTextArea::addHighlight(int32_t start, int32_t end, uint8_t style) {
    contextHighlight.appendSpan({start, end, style});
    invalidatePaint();
}

void QZTextArea::setUseSelectArea(bool on) {
    useSelectArea = on;
    if (!on) detachFromArea();
}

void QZTextArea::setLineHeightFactor(float factor) {
    // std::clamp would let NaN through, because every comparison with NaN is false; it becomes 1
    // instead.
    factor = std::isnan(factor) ? 1.0f : std::clamp(factor, kTextAreaMinLineFactor, kTextAreaMaxLineFactor);
    if (factor == lineHeightFactor) return;
    const int32_t before = lineHeight();
    lineHeightFactor = factor;
    const int32_t after = lineHeight();
    // Different factors can round to the same pixel height, for example 16.1 and 16.4 both to 16,
    // and then no row moves.
    if (before == after) return;
    keepFirstRowAcross(before, after);
    invalidate(3, true);
}

void QZTextArea::setTabSpaces(int32_t spaces) {
    // Limited to what a uint8_t holds: 300 becomes 255 and -1 becomes 0.
    const uint8_t value = uint8_t(std::clamp(spaces, 0, 255));
    if (value == tabSpaces) return;
    tabSpaces = value;
    measureParams.tabSize = value;
    if (text().empty()) return;
    // Tab spaces are part of the measuring parameters, so both the widths and the row breaks are
    // out of date.
    rows.forgetMeasurements();
    rows.resetRows();
    invalidate(3, true);
}

void QZTextArea::setContextHighlight(bool on) {
    if (on == !contextHighlightOff) return;
    contextHighlightOff = !on;
    if (!on) contextHighlight.clear();
    invalidatePaint();
}

void QZTextArea::setContextHighlightTextColor(uint32_t color) {
    const uint32_t next = color ? color : HighlightSet::kDefaultTextColor;
    if (contextHighlight.styles[0].textColor == next && contextHighlight.styles[1].textColor == next) return;
    for (HighlightStyle& style : contextHighlight.styles)
        style.textColor = next;
    invalidatePaint();
}

void QZTextArea::setWrap(bool on) {
    if (on == wrap) return;
    const jx::RectT<int32_t> pad = getPaddingRect();
    const int32_t rh = lineHeight();
    // A position is worth keeping only when the view has moved past the top padding and there are
    // lines to relate it to.
    const bool keep =
        !text().empty() && visibleRect.y > pad.y && visibleRect.h > 0 && !rows.empty() && rh > 0;
    wrap = on;
    if (keep) {
        const int32_t oldY = visibleRect.y;
        if (on) {
            // Without wrap rows are lines: the first visible line keeps its place.
            const int32_t line = std::min((oldY - pad.y) / rh, rows.lineCount() - 1);
            // With rows of 20 pixels, no padding and y at 205, the first visible line is 10. If 14
            // wrapped rows precede it, y grows by 20 * (14 - 10) to 285, still 5 pixels into the
            // line.
            visibleRect.y += rh * (rows.rowsBefore(line) - line);
            // The first wrapped pass anchors this line, not the one of the last pass with wrap on.
            firstVisibleLine = line;
            rowsBeforeFirstVisible = rows.rowsBefore(line);
        } else {
            const int32_t line = std::min(rows.lineOfRow((oldY - pad.y) / rh), rows.lineCount() - 1);
            visibleRect.y = pad.y + rh * line + (oldY - pad.y) % rh;
        }
        scrollAncestorsBy(visibleRect.y - oldY);
    }
    // Has to follow the mapping above, which still reads the wrapped row counts.
    if (!on) {
        const bool hadRows = !rows.rowCache().empty();
        rows.dropWrapWidth();
        if (hadRows) rows.resetRows();
    }
    invalidate(3, true);
}

// ---- Fonts ----

Font* QZTextArea::textFont() {
    resolveFont();
    return font;
}

bool QZTextArea::resolveFont() {
    // The limit is a scale of 1.5: 1.25 gives 120 and mode 2, while 1.5 gives 144 and mode 1. The
    // mode affects measuring, so a change discards the measurements and asks for a layout.
    const uint32_t mode = std::lround(96.0f * getScaleFactor()) < 144 ? 2u : 1u;
    if (mode != renderMode) {
        renderMode = mode;
        measureParams.pixelSnapping = mode;
        rows.forgetMeasurements();
        invalidate(3, true);
    }
    if (!fontResolved) {
        // Set even if no font is found, so the lookup is not repeated on every call.
        fontResolved = true;
        // The dummy face as the last resort, as labels and edit fields take it: without any font file a
        // text area would measure no line and draw nothing (a list row of it could not even be clicked).
        installFont(toolkitContext()->fonts.getFont(resolvedFont, FontRegistry::kFallBackToDefault |
                                                                      FontRegistry::kCreate |
                                                                      FontRegistry::kDummyLastResort),
                    false);
    }
    return font != nullptr;
}

// Takes over the caller's reference to next. If that font is already installed, the extra
// reference is released and nothing else changes.
void QZTextArea::installFont(Font* next, bool keepScroll) {
    fontResolved = true;
    if (next == font) {
        if (next) GlyphRunSource::release(next);
        return;
    }
    const int32_t before = lineHeight();
    // Widths are stored unscaled and multiplied by font->scale on use, so they stay valid for
    // another size of the same face. Row breaks do depend on the size, so the wrap width is
    // dropped in either case. The old face is read here, before its font is released.
    if (!font || !next || font->face != next->face) rows.forgetMeasurements();
    rows.dropWrapWidth();
    dropVariantFonts();
    contextHighlight.dropFonts();
    if (font) GlyphRunSource::release(font);
    font = next;
    measureParams = TextDrawParams();
    if (font) {
        measureParams.initFromFont(font);
        measureParams.tabSize = tabSpaces;
    }
    // Resetting the parameters also cleared this mode and the tab spaces, so both are written
    // again.
    measureParams.pixelSnapping = renderMode;
    if (font && keepScroll) keepFirstRowAcross(before, lineHeight());
}

TextDrawParams QZTextArea::runParams(Font* runFont, uint32_t color) const {
    TextDrawParams params(runFont, color, TextDrawParams::kAlignLeft | TextDrawParams::kBaseline);
    params.tabSize = tabSpaces;
    params.pixelSnapping = renderMode;
    return params;
}

void QZTextArea::onFontChanged() {
    QZWidget::onFontChanged();
    Font* next = toolkitContext()->fonts.getFont(resolvedFont,
                                                 FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    // Handled here as well as in installFont, so that an unchanged font causes no layout.
    if (next == font) {
        if (next) GlyphRunSource::release(next);
        return;
    }
    if (!text().empty()) invalidate(3, true);
    installFont(next, true);
}

void QZTextArea::dropVariantFonts() {
    for (Font*& f : variantFonts) {
        if (f) GlyphRunSource::release(f);
        f = nullptr;
    }
}

// Slot 1 is bold, 2 italic and 3 both; slot 0 stays empty because the plain case returns the main
// font. The slot keeps the reference, so callers must not release the result.
Font* QZTextArea::variantFont(bool bold, bool italic) {
    const int index = int(bold) + 2 * int(italic);
    if (index == 0 || !font) return font;
    if (!variantFonts[index]) {
        FontDescription d = resolvedFont;
        if (bold) d.word = (d.word & ~FontSpec::kWeightMask) | kTextAreaBoldWeight;
        if (italic) d.word = (d.word & ~FontSpec::kStyleMask) | (kTextAreaItalicStyle << 5);
        // Looked up without the default-font fallback. If nothing is found, the main font stands
        // in and the next call tries again.
        variantFonts[index] = toolkitContext()->fonts.getFont(d, FontRegistry::kCreate);
    }
    return variantFonts[index] ? variantFonts[index] : font;
}

// ---- Rows ----

TextAreaMetrics QZTextArea::metrics() const {
    // A null params pointer is how callers recognise that there is no font. Otherwise it points at
    // the member, not at a copy.
    if (!font) return {};
    return {&measureParams, font->scale, font->description.sizePixels()};
}

float QZTextArea::unroundedRowHeight() const {
    return font ? lineBoxHeight(font, lineHeightFactor) : 0.0f;
}

int32_t QZTextArea::lineHeight() const {
    // At least 1 with a font, so row divisions have a usable divisor; callers still have to handle
    // 0 without one.
    return font ? int32_t(std::lround(std::max(1.0f, unroundedRowHeight()))) : 0;
}

int32_t QZTextArea::rowCount() const {
    if (rows.empty()) return 0;
    return wrap ? rows.tree().total() : rows.lineCount();
}

bool QZTextArea::ensureLines() {
    if (text().empty()) return false;
    const TextAreaMetrics m = metrics();
    // Without a font the lines are split but not measured. A later call, once a font exists, takes
    // the other branch and measures them.
    if (rows.empty())
        rows.split(text(), m.params ? &m : nullptr);
    else if (m.params)
        rows.ensureMeasured(m);
    return true;
}

int32_t QZTextArea::rowOfOffset(int32_t offset) {
    if (text().empty()) return -1;
    ensureLines();
    if (!wrap) return rows.rowOfOffset(nullptr, 0, offset);
    const TextAreaMetrics m = metrics();
    if (!m.params || rows.wrapWidth() <= 0) return -1;
    return rows.rowOfOffset(&m, rows.wrapWidth(), offset);
}

jx::Vec2T<int32_t> QZTextArea::getContentSize() const {
    if (!font) return {0, 0};
    int32_t w = rows.textWidth(font->scale);
    if (wrap && rows.wrapWidth() > 0) w = std::min(w, rows.wrapWidth());
    return {w, lineHeight() * rowCount()};
}

int32_t QZTextArea::verticalAlignOffset() const {
    if (verticalAlign != TextAreaVerticalAlign::Centre && verticalAlign != TextAreaVerticalAlign::Bottom)
        return 0;
    const jx::RectT<int32_t> r = getRect();
    const jx::RectT<int32_t> pad = getPaddingRect();
    const int32_t padBottom = r.h - (pad.y + pad.h);
    // With height 100, padding 4 above and below and three rows of 20, 32 pixels are free: centred
    // rows start 16 lower, bottom ones 32. Rows that do not fit stay at the top.
    const int32_t free = r.h - rowCount() * lineHeight() - pad.y - padBottom;
    if (free <= 0) return 0;
    return verticalAlign == TextAreaVerticalAlign::Centre ? free / 2 : free;
}

void QZTextArea::keepFirstRowAcross(int32_t oldHeight, int32_t newHeight) {
    const int32_t top = getPaddingRect().y;
    if (oldHeight <= 0 || newHeight <= 0 || oldHeight == newHeight) return;
    if (visibleRect.y <= top || visibleRect.h <= 0) return;
    const int32_t oldY = visibleRect.y;
    const int32_t inside = oldY - top;
    // Keeps the same row and the same fraction of it at the top. With heights 20 and 30 and y 50
    // inside the text, two full rows become 60 and the remaining 10 becomes 15, giving 75.
    visibleRect.y = top + (inside % oldHeight) * newHeight / oldHeight + newHeight * (inside / oldHeight);
    rows.dropWrapWidth();
    scrollAncestorsBy(visibleRect.y - oldY);
}

int32_t QZTextArea::scrollViewBy(int32_t dy) {
    return int32_t(scrollChildIntoView(this, {0, dy}).y);
}

void QZTextArea::scrollAncestorsBy(int32_t dy) {
    if (dy == 0) return;
    // scrollViewBy answers what could not be scrolled. If 25 was wanted and 10 is left over, the
    // origin goes back by 10 and matches what is really shown.
    visibleRect.y -= scrollViewBy(dy);
}

bool QZTextArea::rowRange(int32_t row, int32_t& start, int32_t& end) const {
    if (wrap) {
        // With wrap only cached rows can answer; for others the result is false and start and end
        // stay untouched.
        const TextAreaRow* r = rows.cachedRow(row);
        if (!r) return false;
        start = r->start;
        end = r->start + r->length;
        return true;
    }
    if (row < 0 || row >= rows.lineCount()) return false;
    const std::string_view span = rows.span(row);
    start = rows.line(row).start;
    end = start + int32_t(span.size());
    return true;
}

int32_t QZTextArea::rowWidthPx(int32_t row) const {
    if (wrap) {
        const TextAreaRow* r = rows.cachedRow(row);
        return r ? r->width : 0;
    }
    if (!font || row < 0 || row >= rows.lineCount()) return 0;
    return int32_t(std::lround(rows.line(row).width * font->scale));
}

// ---- Size and layout ----

PreferredSize QZTextArea::getPreferredContentSize(uint32_t available) {
    resolveFont();
    ensureLines();
    PreferredSize size;
    size.maxWidth = size.maxHeight = kTextAreaMaxSize;
    if (!font) return size;
    const int32_t rh = lineHeight();
    if (text().empty() || rows.empty()) {
        // An empty text still takes the height of one row.
        size.minHeight = size.prefHeight = rh;
        return size;
    }
    int32_t width = rows.textWidth(font->scale);
    int32_t rowTotal = rows.lineCount();
    if (wrap) {
        const jx::RectT<int32_t> r = getRect(), pad = getPaddingRect();
        // r.w - pad.w is the horizontal padding: 300 offered with 8 of padding wraps at 292. The
        // floor of 1 keeps the width positive.
        const int32_t wrapWidth = std::max(1, availableWidth(available) - (r.w - pad.w));
        const bool offered = availableWidth(available) > 0;
        // Rows are wrapped again only if there are none, the width differs, or the area has had no
        // visible width yet and is now offered some.
        if (rows.rowCache().empty() || rows.wrapWidth() != wrapWidth || (visibleRect.w < 1 && offered)) {
            const TextAreaMetrics m = metrics();
            const int32_t top = std::max(0, visibleRect.y - pad.y) / std::max(1, rh);
            const int32_t bottom =
                std::max(0, visibleRect.y + std::max(visibleRect.h, rh) - pad.y) / std::max(1, rh);
            rows.layoutRowWindow(m, wrapWidth, top, bottom);
        }
        width = std::min(width, wrapWidth);
        rowTotal = rows.tree().total();
        size.dependency = kTextAreaWidthDependsOnHeight;
    }
    size.minWidth = squeezable ? 0 : width;
    size.prefWidth = width;
    size.maxWidth = std::max(kTextAreaMaxSize, width);
    // The height is fixed to the rows unless the gravity holds both top and bottom, in which case
    // the maximum is raised.
    size.minHeight = size.prefHeight = size.maxHeight = rowTotal * rh;
    if (fillsHeight(getGravity())) size.maxHeight = std::max(rowTotal * rh, kTextAreaMaxSize);
    return size;
}

void QZTextArea::layoutVisibleRows() {
    const TextAreaMetrics m = metrics();
    const int32_t rh = lineHeight();
    if (!m.params || rh <= 0) return;
    const int32_t padTop = getPaddingRect().y;
    // Read before layoutRowWindow, which can change how many rows the lines take.
    const int32_t oldTotal = rows.tree().total();
    const int32_t top = (visibleRect.y - padTop) / rh;
    const int32_t bottom = (visibleRect.y + visibleRect.h - padTop) / rh;
    rows.layoutRowWindow(m, std::max(1, getPaddingRect().w), top, bottom);
    const int32_t total = rows.tree().total();
    const int32_t visibleBottom = visibleRect.y + visibleRect.h;
    if (visibleRect.y > padTop && visibleBottom < padTop + oldTotal * rh) {
        // Lines above that gained or lost rows do not move the first visible line.
        const int32_t before = rows.rowsBefore(firstVisibleLine);
        // The correction applies only if the remembered line is among the cached ones. If 14 rows
        // preceded it and now 16 do, y moves down by two row heights.
        const int32_t firstCached = rows.rowCache().empty() ? -1 : rows.rowCache().front().line;
        if (before != rowsBeforeFirstVisible && firstCached >= 0 && firstVisibleLine >= firstCached &&
            firstVisibleLine <= rows.rowCache().back().line)
            visibleRect.y += (before - rowsBeforeFirstVisible) * rh;
    } else if (visibleRect.y > padTop && visibleBottom >= padTop + oldTotal * rh && total != oldTotal) {
        // A view scrolled to the end stays at the end; one showing the start keeps showing it.
        pendingScrollY += (total - oldTotal) * rh;
    }
    // Remembered for the next pass, which compares against this pair to see how far the line has
    // moved.
    firstVisibleLine = std::min(rows.lineOfRow((visibleRect.y - padTop) / rh), rows.lineCount() - 1);
    rowsBeforeFirstVisible = rows.rowsBefore(firstVisibleLine);
}

void QZTextArea::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    if (pendingScrollY != 0) {
        const int32_t dy = pendingScrollY;
        // Cleared before scrolling, so the same distance is not applied twice.
        pendingScrollY = 0;
        scrollViewBy(dy);
    }
    visibleRect = {area.x + scrollOffset.x, area.y + scrollOffset.y, area.w, area.h};
    if (textSelect && useSelectArea) joinInnermostArea();
    if (text().empty() || visibleRect.h <= 0) return;
    // The row count and y are noted before measuring and wrapping, so their effect can be detected
    // at the end.
    const int32_t rowsBefore = rowCount();
    const int32_t oldY = visibleRect.y;
    if (!resolveFont()) return;
    ensureLines();
    const int32_t rh = lineHeight();
    if (wrap) {
        layoutVisibleRows();
    } else if (!rows.allMeasured() && rh > 0) {
        const int32_t padTop = getPaddingRect().y;
        const int32_t first = std::max(0, (visibleRect.y - padTop) / rh - kTextAreaMeasureMargin);
        const int32_t last = (visibleRect.y + visibleRect.h - padTop) / rh + kTextAreaMeasureMargin;
        if (rows.measureRange(metrics(), first, last)) invalidate(3, true);
    }
    // The preferred height is built from the row count, so it has to be asked for again.
    if (rowCount() != rowsBefore) invalidate(3, true);
    if (visibleRect.y != oldY) scrollAncestorsBy(visibleRect.y - oldY);
    // Drag handling comes last, when the rows and the visible origin of this pass are settled.
    autoScrollWhileDragging();
    extendDragSelection();
}

void QZTextArea::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    // What the ancestors cannot take yet (their range grows after this) is tried once more at layout.
    if (pendingScrollY != 0) pendingScrollY = scrollViewBy(pendingScrollY);
    // Without wrap the width does not affect the rows, and a change of height alone never breaks
    // them differently.
    if (!text().empty() && wrap && getRect().w != oldWidth) invalidate(3, true);
}

} // namespace qz
