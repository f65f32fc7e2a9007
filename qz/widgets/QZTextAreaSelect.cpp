// The text area's interaction: hit tests, selection with the mouse (click, shift-click, drag, double-click
// words, triple-click lines), the "copy" and "selectall" commands, the text-beam cursor and the text
// select source operations an enclosing select area drives.
#include "qz/widgets/QZTextArea.h"

#include "jx/Arena.h"
#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/base/ThreadState.h"
#include "qz/core/InflateContext.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/text/Font.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/TextContextMenu.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Turns pointer input, commands and calls from a select area into one byte range over text(),
// selStart to selEnd, where -1 means none. Mouse points pass through toContent into hitTestOffset,
// which finds the row and then the byte, and the resulting range goes to setSelection. A press
// also records anchorStart and anchorEnd; later moves stretch the range between that anchor and
// the new hit. autoScrollWhileDragging and extendDragSelection continue a drag from the context's
// pointer position, without needing a mouse event.
constexpr int32_t kTextBeamCursor = 10;
constexpr int32_t kLeftButton = 1;
constexpr uint8_t kTouchSource = 1;

enum class TextAreaByteClass { Separator, Blank, Word };

// '%', '_', '`' and bytes from 0x80 up fall outside the separator ranges and count as Word. A
// multi-byte UTF-8 character is therefore one class throughout and a word run cannot split it. In
// "50%_a-b" the run from offset 0 ends before the '-', at 5.
TextAreaByteClass classifyTextAreaByte(uint8_t c) {
    if (c == ' ' || c == '\t') return TextAreaByteClass::Blank;
    const bool separator = c == 0 || c == '\n' || c == '\r' || (c >= '!' && c <= '$') ||
                           (c >= '&' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '^') ||
                           (c >= '{' && c <= '~');
    return separator ? TextAreaByteClass::Separator : TextAreaByteClass::Word;
}

// Back to the first byte of the UTF-8 character holding `offset`.
int32_t textAreaCharStart(std::string_view text, int32_t offset) {
    // Continuation bytes have the form 10xxxxxx. In the two bytes C3 A9 offset 1 moves back to 0,
    // while an offset equal to the text size is returned unchanged.
    while (offset > 0 && offset < int32_t(text.size()) && (uint8_t(text[size_t(offset)]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

} // namespace

// ---- Selection ----

void QZTextArea::setSelection(int32_t start, int32_t end) {
    // The ends may come in either order; the stored range is ordered.
    const int32_t lo = std::min(start, end), hi = std::max(start, end);
    // Mouse moves that hit the same offset stop here, without a repaint or another event.
    if (lo == selStart && hi == selEnd) return;
    selStart = lo;
    selEnd = hi;
    invalidatePaint();
    // A widget that belongs to a select area repaints but sends no "selection" event of its own.
    if (getSelectArea()) return;
    WidgetEvent event(EventType::Custom);
    // The event carries no offsets. Both members are set before the dispatch, so a handler that
    // calls getSelection gets the new range.
    event.id = jx::hashId("selection");
    dispatchEvent(this, event);
}

void QZTextArea::selectAll() {
    if (!textSelect) return;
    // Empty text gets -1, -1 instead of 0, 0, because getSelection reports 0, 0 as a selection.
    if (text().empty())
        setSelection(-1, -1);
    else
        setSelection(0, int32_t(text().size()));
}

void QZTextArea::selectNone() {
    if (textSelect) setSelection(-1, -1);
}

int32_t QZTextArea::hitTest(jx::Vec2T<int32_t> point) {
    if (!textSelect || text().empty()) return -1;
    // Select areas hand points in the widget's own coordinates.
    return hitTestOffset(toContent(point.x, point.y));
}

void QZTextArea::selectFrom(int32_t offset) {
    if (textSelect && !text().empty()) setSelection(offset, int32_t(text().size()));
}

// The offsets are stored without a check against the text size; the copy command limits them when
// it reads them.
void QZTextArea::selectRange(int32_t from, int32_t to) {
    if (!textSelect) return;
    if (text().empty())
        setSelection(-1, -1);
    else
        setSelection(from, to);
}

bool QZTextArea::getSelection(int32_t& from, int32_t& to) {
    // Only a negative start means no selection. The empty range a plain click leaves, such as
    // 5..5, still returns true.
    if (!textSelect || selStart < 0) {
        from = to = -1;
        return false;
    }
    from = selStart;
    to = selEnd;
    return true;
}

// ---- Hit testing ----

int32_t QZTextArea::hitTestOffset(jx::Vec2T<int32_t> point, int32_t* rowOut) {
    if (text().empty() || !resolveFont() || !ensureLines()) return -1;
    const int32_t count = rowCount(), rh = lineHeight();
    if (count <= 0 || rh <= 0) return -1;
    const jx::RectT<int32_t> pad = getPaddingRect();
    // Points above or below the text fall on the first or last row, so a drag outside still hits
    // something. With pad.y 4, no align offset and 20 pixel rows, y = 50 gives 46 / 20 = row 2.
    const int32_t row = std::clamp((point.y - pad.y - verticalAlignOffset()) / rh, 0, count - 1);
    // Filled before the row's range is known, so a caller must check the returned offset as well
    // as the row.
    if (rowOut) *rowOut = row;
    int32_t start = 0, end = 0;
    if (!rowRange(row, start, end)) return -1;
    const int32_t x = point.x - pad.x;
    if (x < 0) return start;
    const std::string_view all = text();
    const std::string_view part = all.substr(size_t(start), size_t(end - start));
    jx::Arena* arena = jx::Arena::current();
    // One float per byte plus one for the row's right edge, positions[n]. The buffer goes back to
    // the arena at the end, so nothing between may return early.
    auto* positions =
        static_cast<float*>(arena->alloc(uint64_t(part.size() + 1) * sizeof(float), alignof(float), false));
    measureCharPositions(measureParams, part, positions);
    int32_t result = end;
    const int32_t n = int32_t(part.size());
    // A point right of the last edge keeps the row's end.
    if (float(x) <= positions[n]) {
        int32_t right = 0;
        // Finds the first edge at or beyond x; the edge before it is the other candidate.
        while (right < n && positions[right] < float(x))
            ++right;
        int32_t left = right > 0 ? right - 1 : 0;
        while (left > 0 && positions[left] == positions[right])
            --left;
        const long dRight = std::lround(positions[right]) - x, dLeft = x - std::lround(positions[left]);
        // The nearer edge wins and a tie goes left. With edges 0, 8, 16 and x = 11, the distances
        // are 5 and 3, which gives edge 1. The left candidate may lie inside a UTF-8 character, so
        // it moves back to that character's first byte.
        result = start + (right == 0 || dRight < dLeft ? right : textAreaCharStart(part, left));
    }
    arena->free(positions);
    return result;
}

bool QZTextArea::isPointOverText(jx::Vec2T<int32_t> point) {
    // Unlike hitTestOffset this neither resolves the font nor builds rows; before they exist the
    // answer is no.
    if (text().empty() || !font || rows.empty()) return false;
    const int32_t rh = lineHeight();
    if (rh <= 0) return false;
    const jx::RectT<int32_t> pad = getPaddingRect();
    const int32_t top = pad.y + verticalAlignOffset();
    const jx::Vec2T<int32_t> size = getContentSize();
    if (point.x < pad.x || point.y < top || point.x >= pad.x + size.x || point.y >= top + rowCount() * rh)
        return false;
    // Rows differ in width, so blank space after a short row does not count as text.
    return point.x - pad.x < rowWidthPx((point.y - top) / rh);
}

void QZTextArea::selectWordAt(jx::Vec2T<int32_t> point) {
    if (!textSelect) return;
    int32_t row = -1;
    const int32_t offset = hitTestOffset(point, &row);
    if (offset < 0 || row < 0) return;
    // The word is searched in the whole line, so one broken across wrapped rows is selected in
    // full. Without wrap a row index is a line index; with wrap the cached row names its line, and
    // an uncached row selects nothing.
    const int32_t line = wrap ? (rows.cachedRow(row) ? rows.cachedRow(row)->line : -1) : row;
    if (line < 0) return;
    const std::string_view all = text();
    const int32_t lineStart = rows.line(line).start;
    const int32_t lineEnd = lineStart + int32_t(rows.span(line).size());
    // A hit at the line's end has no byte to classify, so the current selection stays.
    if (offset < lineStart || offset >= lineEnd) return;
    const TextAreaByteClass kind = classifyTextAreaByte(uint8_t(all[size_t(offset)]));
    int32_t s = offset, e = offset + 1;
    // A separator is selected alone, blanks and word bytes as a run. In "foo(bar)" offset 3 gives
    // 3..4 and offset 5 gives 4..7.
    if (kind != TextAreaByteClass::Separator) {
        while (s > lineStart && classifyTextAreaByte(uint8_t(all[size_t(s - 1)])) == kind)
            --s;
        while (e < lineEnd && classifyTextAreaByte(uint8_t(all[size_t(e)])) == kind)
            ++e;
    }
    setSelection(s, e);
}

// ---- Events ----

MouseCursor QZTextArea::getMouseCursor() const {
    if (!textSelect || getHoveredWidget() != this) return {};
    const UIContext* context = currentUIContext();
    if (!context) return {};
    auto* self = const_cast<QZTextArea*>(this);
    const jx::Vec2T<int32_t> p = self->convertFromRoot(context->pointerRootPosition);
    return self->isPointOverText(toContent(p.x, p.y)) ? MouseCursor{kTextBeamCursor, 0, 0} : MouseCursor{};
}

bool QZTextArea::onEvent(const WidgetEvent& event) {
    // Commands are tried whatever the target, since a menu choice arrives with the popup menu as
    // its target; mouse events must be aimed at this widget.
    if (onCommand(event)) return true;
    if (event.target == this && onMouse(event)) return true;
    return QZWidget::onEvent(event);
}

bool QZTextArea::onCommand(const WidgetEvent& event) {
    const bool menuChoice =
        event.type == EventType::Click && event.target && event.getTargetID() == jx::hashId("popupmenu");
    if (event.type != EventType::Shortcut && !menuChoice) return false;
    switch (event.id) {
    case jx::hashId("selectall"):
        // With selection switched off the command still counts as handled, so it goes no further.
        if (!textSelect) return true;
        // The select area gets the first chance; the widget selects its own text only when that
        // call returns false.
        if (!areaSelectAll()) selectAll();
        return true;
    case jx::hashId("copy"): {
        if (!textSelect || areaCopy()) return true;
        const std::string_view all = text();
        if (all.empty() || selStart < 0 || selStart >= int32_t(all.size())) return true;
        // The stored end can lie beyond the current text, so it is cut to the size before substr.
        const int32_t end = std::min(selEnd, int32_t(all.size()));
        // An empty range leaves the clipboard as it was.
        if (end > selStart)
            setClipboardText(
                jx::ImmutableString::fromView(all.substr(size_t(selStart), size_t(end - selStart))));
        return true;
    }
    default:
        return false;
    }
}

bool QZTextArea::onMouse(const WidgetEvent& event) {
    if (!textSelect) return false;
    const jx::Vec2T<int32_t> p = toContent(event.x, event.y);
    switch (event.type) {
    case EventType::MouseDown: {
        // Click counts cycle: 1, 2, 3 give 0, 1, 2 and a fourth click starts again at 0 as a
        // single click.
        const int32_t kind = (event.count - 1) % 3;
        if (kind == 2 || kind == 1) {
            if (kind == 2) {
                int32_t row = -1;
                const int32_t offset = hitTestOffset(p, &row);
                if (offset >= 0 && !rows.empty()) {
                    const int32_t line = wrap ? (rows.cachedRow(row) ? rows.cachedRow(row)->line : -1) : row;
                    if (line >= 0) {
                        const int32_t s = rows.line(line).start;
                        // The range runs to the next line's start and so takes in the line break.
                        // For "ab\ncd" the first line gives 0..3 and the last gives 3..5.
                        const int32_t e =
                            line + 1 < rows.lineCount() ? rows.line(line + 1).start : int32_t(text().size());
                        if (offset >= s && offset <= e) setSelection(s, e);
                    }
                }
            } else {
                selectWordAt(p);
            }
            if (selStart >= 0) {
                if (beginAreaSelection(selStart, selEnd, false)) {
                    // The select area now runs the drag; with the local state cleared, the move
                    // and layout steps here do nothing.
                    anchorStart = anchorEnd = -1;
                    dragging = false;
                } else {
                    // Both ends of the word or line become the anchor, so it stays selected
                    // whichever way the drag goes. From 4..7, a hit at 1 gives 1..7 and a hit at
                    // 10 gives 4..10.
                    anchorStart = selStart, anchorEnd = selEnd;
                    dragging = true;
                    invalidate(1, true);
                }
            }
            return true;
        }
        if (event.button != kLeftButton || event.source == kTouchSource || text().empty()) return false;
        const int32_t e = hitTestOffset(p);
        if (e < 0) return false;
        const bool shift = (event.modifiers & KeyModifier::Shift) != 0;
        if (beginAreaSelectionAt(e, shift)) {
            anchorStart = anchorEnd = -1;
            dragging = false;
            return true;
        }
        // Shift needs an earlier anchor; without one the press acts as a plain click and sets an
        // empty range.
        if (!shift || anchorStart < 0) {
            setSelection(e, e);
            anchorStart = anchorEnd = e;
        } else {
            // The anchor itself does not move. With it at 5, shift-clicks at 9 and then 2 select
            // 5..9 and then 2..5.
            setSelection(std::min(e, anchorStart), std::max(e, anchorEnd));
        }
        dragging = true;
        invalidate(1, true);
        return true;
    }
    case EventType::MouseMove: {
        if (!dragging) return false;
        if (anchorStart < 0) {
            dragging = false;
            return false;
        }
        const int32_t hit = hitTestOffset(p);
        if (hit >= 0) setSelection(std::min(hit, anchorStart), std::max(hit, anchorEnd));
        return true;
    }
    case EventType::MouseUp:
        if (!dragging) return false;
        // The anchor is kept after release, which is what a later shift-click extends from.
        dragging = false;
        return true;
    case EventType::ContextMenu:
        return showContextMenu(event);
    default:
        return false;
    }
}

bool QZTextArea::showContextMenu(const WidgetEvent& event) {
    TextMenuState state;
    state.hasText = !text().empty();
    // The empty range left by a click does not count as a selection for the menu.
    state.hasSelection = selStart >= 0 && selEnd > selStart;
    return showTextContextMenu(*this, TextMenuKind::TextArea, state, event.x, event.y);
}

void QZTextArea::autoScrollWhileDragging() {
    if (!dragging || !textSelect || anchorStart < 0 || !font || getCapturedWidget() != this) return;
    const UIContext* context = currentUIContext();
    if (!context) return;
    QZWidget* scrollable = nullptr;
    // The nearest ancestor that can scroll on either axis is used, and outer ones are left alone.
    for (QZWidget* w = getParent(); w; w = w->getParent()) {
        const ScrollInfo info = w->getScrollInfo();
        if (info.canScrollX() || info.canScrollY()) {
            scrollable = w->getScrollOwner();
            break;
        }
    }
    if (scrollable) {
        jx::Vec2T<int32_t> p = scrollable->convertFromRoot(context->pointerRootPosition);
        const jx::Vec2T<int32_t> offset = scrollable->getChildOffset();
        // The child offset is added so that the point can be compared with 0 and the widget's
        // width and height, the edges autoScrollSpeed gets.
        p.x += offset.x;
        p.y += offset.y;
        const int32_t dpi = int32_t(std::lround(getScaleFactor() * 96.0f));
        const int32_t sx = autoScrollSpeed(p.x, 0, scrollable->getRect().w, dpi);
        const int32_t sy = autoScrollSpeed(p.y, 0, scrollable->getRect().h, dpi);
        if (sx != 0 || sy != 0) {
            // extendDragSelection clamps the pointer to visibleRect, so the rectangle moves by the
            // same step as the scroll.
            visibleRect.x += sx;
            visibleRect.y += sy;
            scrollIntoViewChain(this, {sx, sy});
        }
    }
    // The next frame's layout steps again while the drag lasts.
    invalidate(1, true);
}

void QZTextArea::extendDragSelection() {
    if (!dragging) return;
    // Lost capture only pauses the extension, while a missing anchor ends the drag.
    if (anchorStart < 0 || getCapturedWidget() != this) {
        if (anchorStart < 0) dragging = false;
        return;
    }
    const UIContext* context = currentUIContext();
    if (!context) return;
    jx::Vec2T<int32_t> p = convertFromRoot(context->pointerRootPosition);
    p = toContent(p.x, p.y);
    // A pointer far outside selects no further than the visible edge. With visible rows from y =
    // 100 to 300, a pointer at 900 counts as 300.
    p.x = std::clamp(p.x, visibleRect.x, visibleRect.x + visibleRect.w);
    p.y = std::clamp(p.y, visibleRect.y, visibleRect.y + visibleRect.h);
    const int32_t hit = hitTestOffset(p);
    if (hit >= 0) setSelection(std::min(hit, anchorStart), std::max(hit, anchorEnd));
}

// ---- Resource keys ----

void QZTextArea::onInflate(InflateContext& context) {
    readSettingKeys(context);
    QZWidget::onInflate(context);
}

void QZTextArea::readSettingKeys(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // Each read passes the current value as its fallback, then goes through the setter.
    setSqueezable(readBoolKey(node, "squeezable", squeezable, logger));
    setMultiline(readBoolKey(node, "multiline", multiline, logger));
    setWrap(readBoolKey(node, "wrap", wrap, logger));
    setTextSelect(readBoolKey(node, "text-select", textSelect, logger));
    setOverflowEllipsis(readBoolKey(node, "overflow-ellipsis", overflowEllipsis, logger));
    setEllipsisMode(readEnumValue<TextEllipsisMode>(node, "ellipsis-mode", ellipsisMode, logger));
    setUseSelectArea(readBoolKey(node, "use-select-area", useSelectArea, logger));
    setLineHeightFactor(readFloatKey(node, "line-height", lineHeightFactor, logger));
    setTabSpaces(readIntKey(node, "tab-spaces", tabSpaces, logger));
    // The key is positive but the member stores the opposite, hence the negated fallback.
    setContextHighlight(readBoolKey(node, "context-highlight", !contextHighlightOff, logger));
    setTextFormat(readEnumValue<TextFormatType>(node, "text-format", textFormat, logger));
}

} // namespace qz
