// StyleEdit painting: highlighter layers, selection rectangles, text runs with whitespace marks and
// underlines, the caret and the gutter, all emitted through the listener; and the inline style stack.
#include "qz/widgets/StyleEdit.h"

#include "jx/Utf8.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/widgets/StyleEditText.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using styleedit::kBullet;
using styleedit::roundToInt;

// Draws the visible part of the editor back to front: highlighter backgrounds, the selection under
// the text, the blocks, the selection over inline content, the caret, highlighter foregrounds and
// last the gutter. The walk starts at the first block that shows and ends at a block that starts
// below the clip. A line context carries the listener, the block's origin in the view and the
// shared style stack to highlighters and inline content. Fonts are counted: whoever gets one from
// the style stack must release it, which StyleFont does at the end of its scope.
constexpr std::string_view kSpaceMark = "\xC2\xB7"; // ·
constexpr std::string_view kTabMark = "\xC2\xBB";   // »

// The font of the paint style for one call; drops the use the style handed out.
class StyleFont {
public:
    explicit StyleFont(StyleEditPaintStyle* style) : font_(style->getFont()) {}
    ~StyleFont() { Font::release(font_); }
    StyleFont(const StyleFont&) = delete;
    StyleFont& operator=(const StyleFont&) = delete;
    Font* get() const { return font_; }

private:
    Font* font_;
};

} // namespace

// ---- Style stack ----

StyleEditStyleEntry::StyleEditStyleEntry(const StyleEditStyleEntry& other)
    : description(other.description), color(other.color), underline(other.underline), font(other.font) {
    if (font) font->addRef();
}

// Goes through setFont instead of copying the pointer, so the old font's use is dropped and one of
// the new font is taken.
StyleEditStyleEntry& StyleEditStyleEntry::operator=(const StyleEditStyleEntry& other) {
    description = other.description;
    color = other.color;
    underline = other.underline;
    setFont(other.font);
    return *this;
}

StyleEditStyleEntry::~StyleEditStyleEntry() {
    Font::release(font);
}

// Takes the new use before dropping the old one. A caller that owns a use of the font keeps it and
// still has to release it.
void StyleEditStyleEntry::setFont(Font* value) {
    if (value == font) return;
    if (value) value->addRef();
    Font::release(font);
    font = value;
}

StyleEditPaintStyle::~StyleEditPaintStyle() {
    releaseFonts();
}

void StyleEditPaintStyle::releaseFonts() {
    // Walks the whole vector and not just the levels below depth, because pop leaves entries and
    // their fonts in place.
    for (StyleEditStyleEntry& entry : stack)
        entry.setFont(nullptr);
    base.setFont(nullptr);
    Font::release(cachedFont);
    cachedFont = nullptr;
    cachedDescription = {};
}

Font* StyleEditPaintStyle::getFont() {
    StyleEditStyleEntry& entry = current();
    // The second test catches an entry that was given another font while its description stayed
    // the same.
    if (!(entry.description == cachedDescription) || (entry.font && entry.font != cachedFont)) {
        cachedDescription = entry.description;
        if (!entry.font) {
            Font* resolved = fontRegistry()->getFont(entry.description, FontRegistry::kFallBackToDefault |
                                                                            FontRegistry::kCreate |
                                                                            FontRegistry::kDummyLastResort);
            entry.setFont(resolved);
            Font::release(resolved);
        }
        if (entry.font) entry.font->addRef();
        Font::release(cachedFont);
        cachedFont = entry.font;
    }
    // One more use for the caller, apart from the entry's and the cache's. The result is null when
    // the registry gave no font.
    if (cachedFont) cachedFont->addRef();
    return cachedFont;
}

// depth counts the live levels; the vector keeps popped entries for reuse. The first push on an
// empty stack copies base into stack[0], sets depth to 1 and returns that entry. The pointer holds
// until a deeper push makes the vector grow.
StyleEditStyleEntry* StyleEditPaintStyle::push() {
    if (stack.size() < size_t(depth + 1)) stack.resize(size_t(depth + 1));
    // After the resize: current() is the base or the entry below, never the one written.
    stack[size_t(depth)] = current();
    ++depth;
    return &stack[size_t(depth - 1)];
}

void StyleEditPaintStyle::pop() {
    if (depth > 0 && size_t(depth) <= stack.size()) --depth;
}

// ---- Paint ----

void StyleEdit::paint(DrawList* list, const jx::RectT<int>& clip, FontDescription font, uint32_t textColor) {
    if (!listener_) return;
    const jx::RectT<int> textArea{gutterWidth_, clip.y, clip.w, clip.h};
    const jx::RectT<int> gutter{0, clip.y, gutterWidth_, clip.h};
    PaintStyle& style = paintStyle_;
    style.depth = 0;
    style.base.color = textColor;
    style.base.underline = 0;
    if (!(font == style.base.description)) {
        style.base.description = font;
        style.base.setFont(nullptr);
    }
    const int32_t x0 = paddingLeft + gutterWidth_ - scrollX;
    const int32_t y0 = paddingTop - scrollY;

    // The first block whose bottom reaches into the clip.
    const auto found = std::upper_bound(blockIndex_.begin(), blockIndex_.end(), clip.y,
                                        [y0](int32_t v, const Block* b) { return v < y0 + b->bottom(); });
    // The search needs blockIndex_ in top to bottom order. With y0 = -100, clip.y = 0 and blocks
    // 40 high, the bottoms lie at -60, -20 and 20, so the third block is first. Past the last
    // block there is none, and firstIndex becomes the block count.
    Block* first = found == blockIndex_.end() ? nullptr : *found;
    const int32_t firstIndex = first ? first->index : int32_t(blockIndex_.size());
    const int32_t clipBottom = clip.y + clip.h;
    auto inside = [&](const Block* b) { return b && y0 + b->y < clipBottom; };

    {
        jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
        while (SyntaxHighlighter* h = it.getAndStep())
            h->paintBackground(list, this, first, textArea, {x0, y0}, &style);
    }
    if (!highlighters_.empty() && inside(first)) {
        for (Block* b = first; inside(b); b = b->nextInList()) {
            LinePaintContext context{listener_, viewWidth_, b, &style, x0, y0 + b->y};
            const bool last = !inside(b->nextInList());
            jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
            while (SyntaxHighlighter* h = it.getAndStep())
                h->paintLine(list, this, &context, last);
        }
    }
    selectionUnder_.clear();
    selectionOver_.clear();
    if (hasSelection()) {
        const Position start = selectionStart_, stop = selectionStop_;
        for (Block* b = first; inside(b); b = b->nextInList()) {
            if (b->index < start.block->index) continue;
            // Indexes rise along the list, so nothing after this block can be selected.
            if (b->index > stop.block->index) break;
            LinePaintContext context{listener_, viewWidth_, b, &style, x0, y0 + b->y};
            for (Fragment& f : b->fragments) {
                bool selected;
                if (start.block == stop.block)
                    selected = f.end() > start.offset && f.start <= stop.offset;
                else if (b == start.block)
                    selected = f.end() > start.offset;
                else if (b == stop.block)
                    selected = f.start < stop.offset;
                else
                    selected = true;
                if (selected) addSelectionRect(&f, &context, start, stop, selectionUnder_, selectionOver_);
            }
        }
        for (const jx::RectT<int>& r : selectionUnder_)
            listener_->fillSelection(list, r, 0);
    }
    for (Block* b = first; inside(b); b = b->nextInList())
        paintBlock(b, list, x0, y0, &style);
    for (const jx::RectT<int>& r : selectionOver_)
        listener_->fillSelection(list, r, 0);
    paintCaret(list, {x0, y0}, &style);
    {
        jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
        while (SyntaxHighlighter* h = it.getAndStep())
            h->paintForeground(list, this);
    }
    // Comes after the text, so lines scrolled to the left pass beneath the gutter.
    if (gutterWidth_ > 0 && !decorators_.empty()) {
        listener_->paintGutterBackground(list, gutter);
        if (first) {
            int32_t x = 0;
            size_t column = 0;
            jx::LinkListOf<GutterDecorator>::Iterator it(decorators_);
            while (GutterDecorator* d = it.getAndStep()) {
                // Columns follow list order: widths of 30 and 12 put them at x = 0 and 30. A
                // decorator without a stored width is still called, with width 0.
                const int32_t width = column < gutterColumnWidths_.size() ? gutterColumnWidths_[column] : 0;
                d->paint(list, this, first, firstIndex, {x, clip.y, width, clip.h}, {0, y0}, &style);
                x += width;
                ++column;
            }
            jx::LinkListOf<GutterDecorator>::Iterator ends(decorators_);
            while (GutterDecorator* d = ends.getAndStep())
                d->endPaint(list, this);
        }
    }
}

// Cuts the selection down to one fragment. In a ten-byte block where the selection starts at 6 and
// runs on into a later block, s is 6 and e is 10. The fragment covering 4 to 9 then gives a = 6
// and b = 9: bytes 4 to 6 are measured for the left edge, 6 to 9 for the width.
void StyleEdit::addSelectionRect(Fragment* f, LinePaintContext* context, Position start, Position stop,
                                 std::vector<jx::RectT<int>>& under, std::vector<jx::RectT<int>>& over) {
    Block* block = context->block;
    const StyleFont styleFont(context->style);
    Font* font = styleFont.get();
    const int32_t x = context->x + roundToInt(f->x);
    const int32_t textTop = getTextTop(block, font);
    // Inline content paints itself and could cover a rectangle beneath it, so it is marked whole
    // and on top.
    if (f->content) {
        over.push_back({x, context->y + f->y + textTop, roundToInt(getFragmentWidth(f, block, font_)),
                        f->content->getHeight(block, font, f)});
        return;
    }
    const int32_t length = block->length();
    const int32_t s = block == start.block ? start.offset : 0;
    const int32_t e = block == stop.block ? stop.offset : length;
    const int32_t a = std::clamp(std::max(f->start, s), 0, length);
    int32_t b = std::max(std::min(e, f->end()), a);
    if (b > length) b = length;
    const float before = measurePiece(f, block, font, f->start, a);
    const float width = measurePiece(f, block, font, a, b);
    under.push_back({x + roundToInt(before), context->y + f->y, roundToInt(width), getLineHeight(font)});
}

// from and to are byte offsets in the block, not in the fragment. A tab or line break has one
// width however much of it is asked for.
float StyleEdit::measurePiece(Fragment* f, Block* block, Font* font, int32_t from, int32_t to) {
    if (to <= from) return 0.0f;
    if (from == f->start && to == f->end()) return getFragmentWidth(f, block, font_);
    if (f->isTab()) return tabWidth(font);
    if (f->isLineBreak()) return measureDash(block, font);
    return measureText(block, font, block->view().substr(size_t(from), size_t(to - from)));
}

void StyleEdit::paintBlock(Block* block, DrawList* list, int32_t x0, int32_t y0, PaintStyle* style) {
    LinePaintContext context{listener_, viewWidth_, block, style, x0, y0 + block->y};
    {
        jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
        while (SyntaxHighlighter* h = it.getAndStep())
            h->beginBlock(list, this, &context);
    }
    const float right = float(viewWidth_ + paddingLeft + paddingRight);
    std::vector<Fragment>& frags = block->fragments;
    for (size_t k = 0; k < frags.size(); ++k) {
        Fragment& f = frags[k];
        // Skips and does not stop, because a later fragment may sit at the left of the next row.
        if (float(x0) + f.x > right) continue;
        // The next fragment's left edge stands for this one's right edge: with x0 = -50 and the
        // next at 40, that edge lies at -10, out of view. The last fragment has no next one and is
        // not skipped here.
        if (k + 1 < frags.size() && float(x0) + frags[k + 1].x < 0.0f) continue;
        {
            // Runs before paintFragment reads the current style, so a level pushed or changed here
            // applies to the fragment. Skipped fragments get neither this call nor afterFragment.
            jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
            while (SyntaxHighlighter* h = it.getAndStep())
                h->beforeFragment(list, &context, &f);
        }
        paintFragment(&f, list, &context);
        jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
        while (SyntaxHighlighter* h = it.getAndStep())
            h->afterFragment(list, &context, &f);
    }
}

void StyleEdit::paintFragment(Fragment* f, DrawList* list, LinePaintContext* context) {
    Block* block = context->block;
    if (f->content) {
        f->content->paint(list, context, f);
        return;
    }
    const StyleFont styleFont(context->style);
    Font* font = styleFont.get();
    const StyleEntry& entry = context->style->current();
    const uint32_t color = entry.color;
    const int32_t top = getTextTop(block, font);
    const float x = float(context->x) + f->x;
    const float y = float(f->y + context->y + top);
    const std::string_view bytes = block->view().substr(size_t(f->start), size_t(f->length));
    // One bullet per code point, whatever the fragment's kind, so spaces are hidden as well. k
    // counts code points while utf8Next moves at by bytes: a two-byte letter and a one-byte one
    // give bullets at x and x + bullet.
    if (isPassword()) {
        const float bullet = measureText(block, font, kBullet);
        int32_t k = 0;
        for (int32_t at = 0; at < int32_t(bytes.size()); ++k) {
            jx::utf8Next(bytes.data(), at, int32_t(bytes.size()));
            listener_->drawText(list, {x + float(k) * bullet, y}, font, color, kBullet);
        }
    } else if (f->kind() == FragmentKind::Word) {
        if (!bytes.empty()) listener_->drawText(list, {x, y}, font, color, transformText(bytes));
    } else if (f->kind() == FragmentKind::Space || f->kind() == FragmentKind::Tab) {
        const WhiteSpaceVisibility mode = getWhitespaceMode();
        const bool leading = f->flags & Fragment::kLeadingWhitespace;
        const bool trailing = f->flags & Fragment::kTrailingWhitespace;
        // Whitespace with neither flag shows in mode All alone; with both flags it shows in
        // Boundary, Leading and Trailing mode as well.
        const bool show =
            mode == WhiteSpaceVisibility::All ||
            (leading && (mode == WhiteSpaceVisibility::Boundary || mode == WhiteSpaceVisibility::Leading)) ||
            (trailing && (mode == WhiteSpaceVisibility::Boundary || mode == WhiteSpaceVisibility::Trailing));
        if (show)
            listener_->drawText(list, {x, y}, font, whitespaceMarkerColor,
                                f->isTab() ? kTabMark : kSpaceMark);
    }
    // Drawn for spaces too, so the line runs on between words. Its thickness is a sixteenth of the
    // line height, at least 1: a height of 40 gives 2.5, rounded to 3.
    if (entry.underline) {
        const int32_t u = font ? std::max(1, roundToInt(font->lineHeight * 0.0625f)) : 1;
        const float d = y + float(lineBaseline(block, font));
        // Both edges are rounded before the width is taken, so neighbours meet without a gap: x =
        // 10.4 with width 5.3 fills 10 to 16, and the next fragment, at 15.7, also begins at 16.
        const int32_t left = roundToInt(x);
        const int32_t lineTop = roundToInt(d + 1.0f);
        listener_->fillRect(list,
                            {left, lineTop, roundToInt(x + getFragmentWidth(f, block, font_)) - left,
                             roundToInt(d + 1.0f + float(u)) - lineTop},
                            color);
    }
}

void StyleEdit::paintCaret(DrawList* list, jx::Vec2T<int32_t> origin, PaintStyle* style) {
    if (caretStyle == CaretStyle::None || !listener_) return;
    if (!caretVisible && dragMode == DragMode::None) return;
    listener_->paintCaret(list, {caretX_ + origin.x, caretY_ + origin.y, caretWidth_, caretHeight_});
    // A block caret covers its character, which is therefore drawn again on top. At the end of the
    // block, before a NUL and on whitespace, line breaks or inline content there is nothing to
    // redraw.
    if (caretStyle != CaretStyle::Block || !caret_.block) return;
    Block* block = caret_.block;
    if (caret_.offset >= block->length() || block->view()[size_t(caret_.offset)] == '\0') return;
    Fragment* f = getFragmentAt(block, caret_.offset, false);
    if (!f || f->kind() != FragmentKind::Word || f->content) return;
    const StyleFont styleFont(style);
    Font* font = styleFont.get();
    // next moves past the whole code point, so a multi-byte character is passed on uncut.
    int32_t next = caret_.offset;
    jx::utf8Next(block->view().data(), next, block->length());
    listener_->drawCaretText(list,
                             {float(caretX_ + origin.x), float(caretY_ + origin.y + getTextTop(block, font))},
                             font, block->view().substr(size_t(caret_.offset), size_t(next - caret_.offset)));
}

} // namespace qz
