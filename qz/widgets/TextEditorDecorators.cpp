// The code editor's highlighters and gutter columns.
#include "qz/widgets/TextEditorDecorators.h"

#include "qz/text/Font.h"
#include "qz/widgets/StyleEditText.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace qz::decorators {

namespace {

// The paint style's font for one call; gives back the use the style handed out.
class DecoratorFont {
public:
    explicit DecoratorFont(StyleEditPaintStyle* style) : font_(style ? style->getFont() : nullptr) {}
    ~DecoratorFont() { Font::release(font_); }
    DecoratorFont(const DecoratorFont&) = delete;
    DecoratorFont& operator=(const DecoratorFont&) = delete;
    Font* get() const { return font_; }

private:
    Font* font_;
};

// round(value * dpi / 96) with integer arithmetic.
int32_t scaleByDpi(int32_t value, uint16_t dpi) {
    // Adding 48, half of 96, rounds to nearest for values from zero up: 5 at 120 dpi gives (600 +
    // 48) / 96 = 6. The 64-bit product keeps a large value from overflowing before the division.
    return int32_t((int64_t(value) * dpi + 48) / 96);
}

// A selection whose start and stop coincide counts as empty, so the caret line stays highlighted
// for it.
bool isEmptySelection(const StyleEdit& edit) {
    return !edit.hasSelection() || edit.getSelectionStart() == edit.getSelectionStop();
}

} // namespace

// ---- LineHighlighter ----

jx::RectT<int> caretLineRect(const StyleEdit& edit, const StyleEditBlock& block) {
    // The block's y is a content position, so the top padding is added and the scroll offset taken
    // off. The x range ignores horizontal scrolling and spans the view.
    return {0, edit.paddingTop + block.y - edit.scrollY, edit.getViewWidth(), block.height};
}

void LineHighlighter::paintLine(DrawList* list, StyleEdit* edit, StyleEditLinePaintContext* context, bool) {
    if (context->block != edit->getCaret().block || !isEmptySelection(*edit)) return;
    context->listener->fillRect(list, caretLineRect(*edit, *context->block), color);
}

// ---- LineNumberDecorator ----

int32_t LineNumberDecorator::digitCount(int32_t blockCount) {
    // The floor of 1000 keeps the column's width steady while a document grows: 7 and 9999 blocks
    // both give four digits, 10000 gives five.
    int32_t n = std::max(blockCount, 1000);
    int32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

int32_t LineNumberDecorator::getWidth(StyleEdit* edit) {
    const int32_t digits = digitCount(edit->getBlockCount());
    Font* font = edit->getFont();
    // Without a font each digit counts as 5 pixels at 96 dpi: four digits at 192 dpi give 4 * 10 =
    // 40.
    if (!font) return digits * scaleByDpi(5, edit->getDpi());
    static constexpr char kZeros[] = "0000000000";
    // Ten zeros cover the longest positive int32_t, and the clamp keeps the view inside the
    // literal.
    const std::string_view zeros(kZeros, size_t(std::min(digits, 10)));
    return styleedit::roundToInt(edit->measureText(edit->firstBlock(), font, zeros));
}

void LineNumberDecorator::paint(DrawList* list, StyleEdit* edit, StyleEditBlock* firstVisible,
                                int32_t firstIndex, const jx::RectT<int>& column, jx::Vec2T<int32_t> origin,
                                StyleEditPaintStyle* style) {
    StyleEditListener* listener = edit->getListener();
    if (!listener || !firstVisible) return;
    // The font's use is held until the method returns, because every number below is measured and
    // drawn with it.
    const DecoratorFont font(style);
    const int32_t textOffset = edit->getTextTop(firstVisible, font.get());
    const StyleEditBlock* caretBlock = edit->getCaret().block;
    int32_t index = firstIndex;
    char digits[16];
    // Blocks run downwards, so the first one starting below the column's bottom edge ends the
    // loop. The index advances together with the block and must stay its zero-based number.
    for (StyleEditBlock* b = firstVisible; b && column.y + column.h >= origin.y + b->y;
         b = b->nextInList(), ++index) {
        const int n = std::snprintf(digits, sizeof digits, "%d", index + 1);
        const std::string_view text(digits, size_t(std::max(n, 0)));
        const float width = edit->measureText(b, font.get(), text);
        // Each number is measured by itself and set against the right edge: a column at x 0, 40
        // wide, with a text width of 24 starts the number at 16.
        const float x = float(column.x + column.w - styleedit::roundToInt(width));
        const float y = float(b->y + origin.y + textOffset);
        listener->drawText(list, {x, y}, font.get(), b == caretBlock ? activeColor : color, text);
    }
}

// ---- GutterPadding ----

void GutterPadding::paint(DrawList* list, StyleEdit* edit, StyleEditBlock*, int32_t,
                          const jx::RectT<int>& column, jx::Vec2T<int32_t>, StyleEditPaintStyle*) {
    // The top byte is alpha, so a fully transparent colour paints nothing.
    if (!(fillColor >> 24) || !edit->getListener()) return;
    edit->getListener()->fillRect(list, column, fillColor);
}

// ---- IndentGuideHighlighter ----

bool IndentGuideHighlighter::isBlank(const StyleEditBlock& block) {
    // A block without fragments is blank too, as the loop finds nothing to refuse.
    for (const StyleEditFragment& f : block.fragments)
        if (!f.isTab() && !f.isLineBreak()) return false;
    return true;
}

// Resets the state that paintLine builds on, so it has to run before the lines of each pass. It
// settles the focus position first, because the search for guides above the view depends on it.
void IndentGuideHighlighter::paintBackground(DrawList*, StyleEdit* edit, StyleEditBlock* firstVisible,
                                             const jx::RectT<int>&, jx::Vec2T<int32_t> origin,
                                             StyleEditPaintStyle* style) {
    // The conversion writes focusPosition directly. The caret replaces it when either setting is
    // negative or the conversion fails.
    if (focusOffset < 0 || activeLevel < 0 || !edit->toPosition(focusPosition, focusOffset, false)) {
        focusPosition = edit->getCaret();
        const jx::RectT<int> caret = edit->getCaretRect();
        focusPoint = {caret.x, caret.y};
    } else {
        const jx::Vec2T<float> p = edit->getCaretPoint(focusPosition.block, focusPosition.offset);
        focusPoint = {styleedit::roundToInt(p.x), styleedit::roundToInt(p.y)};
    }
    guides.clear();
    // Rounded to whole pixels: 1 at 96 dpi, 2 at 144 dpi.
    guideWidth = (int32_t(edit->getDpi()) + 48) / 96;
    {
        const DecoratorFont font(style);
        textOffset = firstVisible ? edit->getTextTop(firstVisible, font.get()) : 0;
    }
    nextTop = 0;
    lastBlock = nullptr;
    pendingActive = 0;
    if (!firstVisible) return;
    // Guides of an indented block above the view reach into it from the top edge.
    StyleEditBlock* b = firstVisible->prevInList();
    // Blank blocks don't decide the indentation, so the search passes over them to the nearest
    // block that does. A blank focus block stops it, since its own tabs count.
    while (b && isBlank(*b) && b != focusPosition.block)
        b = b->prevInList();
    if (!b) return;
    // Only leading tabs open guides. They start with top and bottom at 0, so one that the first
    // visible block doesn't continue is closed with no height.
    for (const StyleEditFragment& f : b->fragments) {
        if (!f.isTab()) break;
        guides.push_back({origin.x + styleedit::roundToInt(f.x), 0, 0, 0});
    }
}

void IndentGuideHighlighter::drawGuide(DrawList* list, StyleEditListener* listener,
                                       const Guide& guide) const {
    listener->fillRect(list, {guide.x, guide.top, guideWidth, guide.bottom - guide.top},
                       guide.active ? activeGuideColor : guideColor);
}

// Keeps `guides` as a stack in which index 0 is level 1. A block extends the guides of its leading
// tabs, opens missing ones and closes deeper ones: with three open, a block with one tab extends
// the first, then draws and drops the third and second.
void IndentGuideHighlighter::processBlock(DrawList* list, StyleEdit* edit,
                                          const StyleEditLinePaintContext& context) {
    StyleEditBlock* block = context.block;
    lastBlock = block;
    const bool blank = isBlank(*block);
    const bool focus = block == focusPosition.block;
    // Leaving the guides untouched lets them run through blank blocks; the next block with text
    // moves their bottoms down past the gap.
    if (blank && !focus) return;
    int32_t rowHeight;
    {
        const DecoratorFont font(context.style);
        rowHeight = edit->getBlockLineHeight(block, font.get());
    }
    // Saved before the loop changes nextTop, so that all guides opened by this block start at the
    // same height, where the preceding indented or text row ended.
    const int32_t beganTop = nextTop;
    size_t level = 0;
    for (const StyleEditFragment& f : block->fragments) {
        // In a blank focus block only the tabs before the focus position count as its depth.
        if (blank && focus && f.start >= focusPosition.offset) break;
        const int32_t rowBottom = f.y + context.y + rowHeight + textOffset;
        if (!f.isTab()) {
            // The first fragment that is no tab ends the indentation, and deeper guides of later
            // blocks begin below its row.
            nextTop = rowBottom;
            break;
        }
        ++level;
        if (guides.size() < level) {
            guides.push_back({context.x + styleedit::roundToInt(f.x), beganTop, rowBottom, 0});
            nextTop = rowBottom;
            if (blank) break;
        } else {
            guides[level - 1].bottom = rowBottom;
        }
    }
    // The active guide: the guide of the active level that is open where the focus lies.
    if (focus && activeLevel >= 1 && guides.size() >= size_t(activeLevel))
        guides[size_t(activeLevel - 1)].active = 1;
    // A blank focus block may open or mark a guide but closes none; how deep they continue depends
    // on the next block with text.
    if (blank) return;
    // The deepest guide goes first, so the remaining indexes still match their levels.
    while (guides.size() > level) {
        drawGuide(list, context.listener, guides.back());
        guides.pop_back();
    }
}

void IndentGuideHighlighter::paintLine(DrawList* list, StyleEdit* edit, StyleEditLinePaintContext* context,
                                       bool last) {
    processBlock(list, edit, *context);
    if (!last) return;
    // Blocks below the view continue or close the open guides at the last visible line.
    StyleEditLinePaintContext below = *context;
    // Only the block changes in the copied context. Its y stays that of the last visible line,
    // which is where these guides end.
    for (StyleEditBlock* b = context->block->nextInList(); b; b = b->nextInList()) {
        below.block = b;
        processBlock(list, edit, below);
        if (!isBlank(*b)) break;
    }
    for (const Guide& g : guides)
        drawGuide(list, context->listener, g);
    guides.clear();
    lastBlock = nullptr;
}

// ---- AbstractMarkerHighlighter ----

void AbstractMarkerHighlighter::paintBackground(DrawList*, StyleEdit* edit, StyleEditBlock* firstVisible,
                                                const jx::RectT<int>&, jx::Vec2T<int32_t>,
                                                StyleEditPaintStyle*) {
    nextMarker = -1;
    if (!firstVisible) return;
    const int32_t from = edit->toOffset({firstVisible, 0});
    // The binary search needs `markers` sorted by offset. With offsets 10, 40 and 80 and a first
    // visible block at 40, painting starts at index 1.
    const auto it = std::lower_bound(markers.begin(), markers.end(), from,
                                     [](const Marker& m, int32_t offset) { return m.offset < offset; });
    if (it != markers.end()) nextMarker = int32_t(it - markers.begin());
}

void AbstractMarkerHighlighter::paintForeground(DrawList*, StyleEdit*) {
    nextMarker = -1;
}

void AbstractMarkerHighlighter::onTextChanged(StyleEdit* edit) {
    // Cleared before the rebuild because the old markers hold block pointers and offsets from
    // before the change.
    markers.clear();
    nextMarker = -1;
    updateMarkers(edit);
}

void AbstractMarkerHighlighter::paintLine(DrawList* list, StyleEdit* edit, StyleEditLinePaintContext* context,
                                          bool) {
    StyleEditBlock* block = context->block;
    // nextMarker is a cursor that moves only forwards, so lines must be painted from top to
    // bottom. A block without the next marker leaves it in place.
    if (nextMarker < 0 || size_t(nextMarker) >= markers.size() ||
        markers[size_t(nextMarker)].start.block != block)
        return;
    const StyleEditPosition caret = edit->getCaret();
    const bool caretBlock = caret.block == block;
    ordinaryRects_.clear();
    activeRects_.clear();
    bool caretLineFilled = false;
    std::vector<StyleEditFragment>& frags = block->fragments;
    for (size_t k = 0; k < frags.size(); ++k) {
        while (size_t(nextMarker) < markers.size()) {
            const Marker& m = markers[size_t(nextMarker)];
            // Fragment ends are exclusive: with fragments 0 to 5 and 5 to 12, a marker starting at
            // 5 waits for the second.
            if (m.start.block != block || m.start.offset >= frags[k].end()) break;
            // The caret line is filled once, and before the collected marker rectangles, which it
            // would otherwise cover.
            if (!caretLineFilled) {
                caretLineFilled = true;
                if (caretBlock)
                    context->listener->fillRect(list, caretLineRect(*edit, *block), caretLineColor);
            }
            // Both ends are inclusive: for a marker from 4 to 9 the caret at 4 or at 9 activates
            // it. Comparing offsets is enough as both lie in the same block.
            const bool active = caretBlock && m.start.offset <= caret.offset && caret.offset <= m.end.offset;
            std::vector<jx::RectT<int>>& out = active ? activeRects_ : ordinaryRects_;
            // The marker's part in every fragment it covers, from the one holding its start.
            for (size_t j = k; j < frags.size() && (j == k || frags[j].start < m.end.offset); ++j)
                edit->addSelectionRect(&frags[j], context, m.start, m.end, out, out);
            ++nextMarker;
        }
        if (size_t(nextMarker) >= markers.size() || markers[size_t(nextMarker)].start.block != block) break;
    }
    // Active rectangles follow the ordinary ones, so they stay on top where markers overlap.
    for (const jx::RectT<int>& r : ordinaryRects_)
        context->listener->fillRect(list, r, markerColor);
    for (const jx::RectT<int>& r : activeRects_)
        context->listener->fillRect(list, r, activeMarkerColor);
}

} // namespace qz::decorators
