// StyleEdit layout: fragments out of block texts, measuring with the engine's spacing and transform,
// rows with wrapping, hanging indent, alignment and baselines, hit testing, the caret rectangle and
// keeping the caret visible.
#include "qz/widgets/StyleEdit.h"

#include "jx/Arena.h"
#include "jx/Utf8.h"
#include "qz/css/ValueHandles.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/LabelText.h"
#include "qz/widgets/StyleEditText.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using styleedit::kBullet;
using styleedit::roundToInt;

bool oneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

} // namespace

// Shared by the word moves and the splitting into fragments, so both agree on what a word is. '%',
// '_' and '`' are missing from the list, which makes "50%" and "a_b" single words. Bytes from 0x80
// up are not separators either, so a multi-byte character stays whole.
bool StyleEdit::isWordSeparator(uint8_t c) {
    switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '!':
    case '"':
    case '#':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

// The width a row may fill: a view of 300 with paddings of 10 and 10 and a gutter of 40 leaves
// 240. It stops at 0 when the view is narrower than its margins.
int32_t StyleEdit::availableWidth() const {
    return std::max(0, viewWidth_ - paddingLeft - paddingRight - gutterWidth_);
}

// Turns a view point into the coordinates used by blocks, fragments and the caret. With a scroll
// of 20, padding of 5 and gutter of 30, view x 60 becomes 45.
jx::Vec2T<int32_t> StyleEdit::toContentPoint(jx::Vec2T<int32_t> p) const {
    return {p.x + scrollX - paddingLeft - gutterWidth_, p.y + scrollY - paddingTop};
}

// ---- Measuring ----

std::string_view StyleEdit::transformText(std::string_view text) {
    // The result points either at the caller's text or at transformBuffer_, so the next
    // transformed call overwrites it. The transform works in place and keeps the byte count, which
    // lets character positions measured on the result be used as offsets in the original.
    if (!isTextTransform(textTransform_)) return text;
    transformBuffer_.assign(text.begin(), text.end());
    applyTextTransformInPlace(transformBuffer_.data(), transformBuffer_.size(), textTransform_);
    return {transformBuffer_.data(), transformBuffer_.size()};
}

void StyleEdit::fillTextDrawParams(TextDrawParams& params) const {
    params.letterSpacing = letterSpacing_;
    params.wordSpacing = wordSpacing_;
    // Zero means that no features are set. If the handle yields features, shaping is switched on
    // only when it was 0; another value is kept.
    if (!fontFeatures_) return;
    uint8_t count = 0;
    params.fontFeatures = css::lookupValueHandle(uint16_t(fontFeatures_), count);
    params.fontFeatureCount = count;
    if (count > 0 && params.shaping == 0) params.shaping = 2;
}

void StyleEdit::initParams(TextDrawParams& params, Font* font) const {
    // The font's values go in first so that the editor's own spacing and features are written over
    // them.
    params.initFromFont(font);
    fillTextDrawParams(params);
}

float StyleEdit::bulletWidth(Font* font) {
    if (!font) return 0.0f;
    TextDrawParams params;
    initParams(params, font);
    return qz::measureText(params, kBullet);
}

float StyleEdit::measureText(Block*, Font* font, std::string_view text) {
    if (!font || text.empty()) return 0.0f;
    TextDrawParams params;
    initParams(params, font);
    // A password is measured as one bullet for each character, not each byte: a text of three
    // characters in four bytes is three bullets wide.
    if (isPassword())
        return qz::measureText(params, kBullet) * float(jx::utf8Length(text.data(), int32_t(text.size())));
    return qz::measureText(params, transformText(text));
}

float StyleEdit::getSpaceWidth(Font* font) const {
    // The rounded advance of the space glyph, without letter or word spacing. It returns 0 if
    // there is no font, face or space glyph.
    if (!font || !font->face || !font->face->ensureSpaceGlyph()) return 0.0f;
    return std::round(font->face->spaceAdvance * font->scale);
}

float StyleEdit::tabWidth(Font* font) const {
    // A tab has a fixed width of four spaces and does not align to tab stops. The minimum of 1
    // keeps it from vanishing when the space width is 0.
    return std::max(4.0f * getSpaceWidth(font), 1.0f);
}

float StyleEdit::measureDash(Block* block, Font* font) {
    // The width of a dash stands in for things without a glyph: a line break fragment and the
    // block caret at the end of a block.
    return measureText(block, font, "-");
}

int32_t StyleEdit::getLineHeight(Font* font) const {
    const float height = font ? font->lineHeight : 10.0f;
    // Line spacing is a fraction added to the font's height: 0.5 with a height of 20 gives 30.
    // Without a font the height is taken as 10, and the result is at least 1 so that rows do not
    // collapse.
    return std::max(1, roundToInt((lineSpacing_ + 1.0f) * height));
}

int32_t StyleEdit::lineBaseline(Block*, Font* font) const {
    if (!font) return 0;
    // Half of the extra line height goes above the text. With an ascent of 15, a font height of 20
    // and a line height of 30, the baseline is at 15 + 5 = 20, and getTextTop gives 5.
    return roundToInt(font->ascent) + (getLineHeight(font) - roundToInt(font->lineHeight)) / 2;
}

int32_t StyleEdit::getTextTop(Block* block, Font* font) const {
    if (!font) return 0;
    return lineBaseline(block, font) - roundToInt(font->ascent);
}

float StyleEdit::getFragmentWidth(Fragment* f, Block* block, Font* font) {
    // A cached width is returned without looking at the font or spacing. After either changes, the
    // fragments need a rebuild, which rewrites their flags; positionRows alone would reuse the old
    // width.
    if (f->flags & Fragment::kWidthCached) return f->cachedWidth;
    float width;
    if (f->content)
        width = float(f->content->getWidth(block, font, f));
    else if (f->isLineBreak())
        width = measureDash(block, font);
    else if (f->isTab())
        width = tabWidth(font);
    else
        width = measureText(block, font, block->view().substr(size_t(f->start), size_t(f->length)));
    f->cachedWidth = width;
    f->flags |= Fragment::kWidthCached;
    return width;
}

// Gives the x distance from the fragment's start to byte n. Tabs and content objects cannot be
// split, so any n above 0 counts their full width. A line break counts 0, which keeps the caret in
// front of it.
float StyleEdit::measurePrefix(Fragment* f, Block* block, Font* font, int32_t n) {
    if (f->isLineBreak()) return 0.0f;
    if (f->content || f->isTab()) return n > 0 ? getFragmentWidth(f, block, font) : 0.0f;
    if (n <= 0) return 0.0f;
    const int32_t bytes = std::min(n, block->length() - f->start);
    if (bytes >= f->length) return getFragmentWidth(f, block, font);
    return measureText(block, font, block->view().substr(size_t(f->start), size_t(bytes)));
}

float StyleEdit::measureChar(Fragment* f, Block* block, Font* font, std::string_view piece) {
    if (piece.empty()) return 0.0f;
    // A piece that covers the whole fragment takes the cached width, so only part of a longer word
    // is measured anew.
    if (int32_t(piece.size()) == f->length) return getFragmentWidth(f, block, font);
    if (f->isTab()) return tabWidth(font);
    if (f->isLineBreak()) return measureDash(block, font);
    return measureText(block, font, piece);
}

// ---- Fragments ----

void StyleEdit::rebuildFragments(Block* block) {
    // This block may have set the content width and could now become narrower, so the stored
    // maximum can no longer be relied on.
    if (block->width >= contentWidth_) flags_ |= Flags::ContentWidthStale;
    // The old objects wait aside until the new fragments are known: one whose tag is again at its offset
    // stays, the rest go when the rebuild ends. The list leaves the member while in use, so a factory
    // that lays out another block meanwhile starts from an empty one.
    std::vector<KeptContent> kept;
    kept.swap(keptContents_);
    for (Fragment& f : block->fragments)
        if (f.content) kept.push_back({f.start, std::move(f.content)});
    // An object is reused only if its tag starts at the same offset and it accepts the tag text.
    // Releasing it from the list means it cannot be handed out twice.
    auto reuse = [&kept](int32_t start, std::string_view tag) -> TextFragmentContent* {
        for (KeptContent& k : kept)
            if (k.start == start && k.content && k.content->keepsFor(tag)) return k.content.release();
        return nullptr;
    };
    const std::string_view text = block->view();
    const int32_t n = block->length();
    const bool styling = flags_ & Flags::Styling;
    size_t count = 0;
    auto emit = [&](int32_t start, int32_t length) -> Fragment& {
        if (count == block->fragments.size()) block->fragments.emplace_back();
        Fragment& f = block->fragments[count++];
        f.content.reset();
        f.start = start;
        f.length = length;
        f.x = 0.0f;
        f.cachedWidth = 0.0f;
        const char c = length > 0 ? text[size_t(start)] : 'x';
        const StyleEditFragmentKind kind = c == '\t'                       ? StyleEditFragmentKind::Tab
                                           : styleedit::isLineBreakByte(c) ? StyleEditFragmentKind::LineBreak
                                           : c == ' '                      ? StyleEditFragmentKind::Space
                                                                           : StyleEditFragmentKind::Word;
        f.flags = uint32_t(kind);
        return f;
    };
    int32_t i = 0;
    while (true) {
        // Only an empty block gets here, since the other branches leave the loop at the end of the
        // text. The zero-length fragment gives the caret something to sit on, so a rebuilt block
        // has at least one fragment.
        if (i >= n) {
            emit(i, 0);
            break;
        }
        const char c = text[size_t(i)];
        if (c == '\t') {
            emit(i++, 1);
            if (i < n) continue;
            break;
        }
        // Layout ends at a NUL; the bytes behind it get no fragments.
        if (c == '\0') {
            emit(i, 0);
            break;
        }
        if (c == '\r') {
            // "\r\n" becomes a single fragment of two bytes, so the caret and the row treat it as
            // one break. A line break always ends the fragment list.
            emit(i, i + 1 < n && text[size_t(i + 1)] == '\n' ? 2 : 1);
            break;
        }
        if (c == '\n') {
            emit(i, 1);
            break;
        }
        // Tags are looked for before separators, so one may begin with a character such as '<'.
        // The search happens only where a fragment starts, so a tag inside a run of word bytes is
        // not found. The length is cut to what is left of the block.
        if (styling) {
            const std::string_view rest = text.substr(size_t(i));
            const int32_t tag = contentFactory_->getTagLength(rest);
            if (tag > 0) {
                const int32_t length = std::min(tag, n - i);
                Fragment& f = emit(i, length);
                TextFragmentContent* same = reuse(i, rest.substr(0, size_t(length)));
                f.content.reset(same ? same : contentFactory_->create(rest, length));
                i += length;
                if (i < n) continue;
                break;
            }
        }
        // Each separator is a fragment of its own, which gives wrapping a choice at each one: "a,
        // b\n" is split into "a", ",", " ", "b" and the break.
        if (isWordSeparator(uint8_t(c))) {
            emit(i++, 1);
            if (i < n && text[size_t(i)] != '\0') continue;
            break;
        }
        const int32_t start = i;
        while (i < n && !isWordSeparator(uint8_t(text[size_t(i)])))
            ++i;
        emit(start, i - start);
        if (i < n && text[size_t(i)] != '\0') continue;
        break;
    }
    // Drops slots left over from a longer text. The emptied list then goes back to the member with
    // its storage for the next rebuild.
    block->fragments.resize(count);
    kept.clear();
    kept.swap(keptContents_);

    // Fragments before the first word are marked as leading whitespace and those after the last as
    // trailing. In "\tab \n" the tab is leading, the space and the break trailing. Without any
    // word, every fragment gets both marks.
    size_t firstWord = count;
    size_t lastWord = count;
    for (size_t k = 0; k < count; ++k) {
        if (block->fragments[k].kind() != StyleEditFragmentKind::Word) continue;
        if (firstWord == count) firstWord = k;
        lastWord = k;
    }
    for (size_t k = 0; k < count; ++k) {
        Fragment& f = block->fragments[k];
        if (k < firstWord) f.flags |= Fragment::kLeadingWhitespace;
        if (lastWord == count || k > lastWord) f.flags |= Fragment::kTrailingWhitespace;
    }
    // Highlighters are told last, when the fragments and their whitespace marks are complete.
    jx::LinkListOf<SyntaxHighlighter>::Iterator it(highlighters_);
    while (SyntaxHighlighter* h = it.getAndStep())
        h->onBlockRebuilt(block);
}

bool StyleEdit::canBreakAfter(Block* block, size_t index) {
    Fragment& f = block->fragments[index];
    // Looks at the fragment's last byte. Opening brackets and '$' stay with what follows, and a
    // quote allows a break only if a space comes after it, which marks it as a closing quote.
    if (f.content) return f.content->canBreakAfter(block);
    if (f.length == 0) return true;
    const std::string_view text = block->view();
    const size_t lastByte = size_t(f.end() - 1);
    const char c = text[lastByte];
    if (oneOf(c, "$(<@[{")) return false;
    if (c == '"' || c == '\'') return lastByte + 1 < text.size() && text[lastByte + 1] == ' ';
    return true;
}

bool StyleEdit::canBreakBefore(Block* block, size_t index) {
    // The counterpart for the fragment that would start a row. Closing punctuation, spaces and
    // line breaks stay on the row before. Since '-' is refused here but allowed by canBreakAfter,
    // "well-known" can split after its hyphen.
    if (index >= block->fragments.size()) return true;
    Fragment& f = block->fragments[index];
    if (f.content) return f.content->canBreakBefore(block);
    if (f.length == 0) return true;
    const std::string_view text = block->view();
    const char c = text[size_t(f.start)];
    if (oneOf(c, "\n\r !),-.:;>?]}")) return false;
    if (c == '"' || c == '\'') return f.start == 0 || text[size_t(f.start - 1)] == ' ';
    return true;
}

// Measures the indentation and list marks at the start of the first row, so that wrapped rows line
// up under the text. For "- item" with a dash of 5 and a space of 4 the indent is 9. The limit
// keeps it from reading past that row.
float StyleEdit::getHangingIndent(Block* block, Font* font, int32_t limit) {
    const std::string_view text = block->view();
    const int32_t end = std::min(limit, block->length());
    float indent = 0.0f;
    int32_t i = 0;
    while (i < end) {
        const char c = text[size_t(i)];
        if (c == '\t') {
            indent += tabWidth(font);
            ++i;
        } else if (c == ' ') {
            indent += isPassword() ? bulletWidth(font) : getSpaceWidth(font);
            ++i;
        } else if (c == '*' || c == '-') {
            indent += measureText(block, font, text.substr(size_t(i), 1));
            ++i;
        } else if (text.substr(size_t(i), kBullet.size()) == kBullet) {
            indent += measureText(block, font, kBullet);
            i += int32_t(kBullet.size());
        } else {
            break;
        }
    }
    return indent;
}

// Counts fragments, which equals bytes because a tab fragment is one byte long. The block's
// fragments must be up to date.
int32_t StyleEdit::countLeadingTabs(Block* block) const {
    int32_t k = 0;
    while (k < int32_t(block->fragments.size()) && block->fragments[size_t(k)].isTab())
        ++k;
    return k;
}

// ---- Rows ----

void StyleEdit::positionRows(Block* block) {
    Font* font = font_;
    std::vector<Fragment>& frags = block->fragments;
    if (!font || frags.empty()) {
        block->height = 0;
        return;
    }
    block->width = 0;
    const bool wrap = flags_ & Flags::Wrap;
    const float limit = float(availableWidth());
    const int32_t lineHeight = getLineHeight(font);
    const int32_t baseline = lineBaseline(block, font);
    int32_t rowY = 0;
    float startX = 0.0f;
    size_t i = 0;
    const size_t n = frags.size();
    while (i < n) {
        if (i > 0) flags_ |= Flags::MultiRowBlocks;
        float x = startX;
        // The value n means that no break place has been found yet. Until there is one the row
        // keeps growing, so a single long word runs past the limit and is not cut.
        size_t candidate = n; // the row may end after this fragment
        size_t j = i;
        for (; j < n; ++j) {
            const float w = getFragmentWidth(&frags[j], block, font);
            if (wrap && x + w > limit && candidate != n) break;
            frags[j].x = x;
            x += w;
            // Both neighbours have to agree to a break. With a limit of 100 and widths 40, 5, 40,
            // 5, 40 for three words and two spaces, the last word would reach 130, so the row ends
            // after the second space.
            if (j + 1 < n && canBreakAfter(block, j) && canBreakBefore(block, j + 1)) candidate = j;
        }
        // Fragments between the candidate and the overflow were given an x on this row; the next
        // pass overwrites it. The candidate is never before i, so each pass takes at least one
        // fragment and the loop ends.
        const size_t rowEnd = j < n ? candidate : n - 1; // inclusive
        const float rowWidth = frags[rowEnd].x + getFragmentWidth(&frags[rowEnd], block, font);

        // The first pass finds the tallest fragment and the deepest baseline, which the second
        // pass needs before it can move any fragment.
        int32_t height = 0, rowBaseline = 0;
        for (size_t k = i; k <= rowEnd; ++k) {
            Fragment& f = frags[k];
            const int32_t h = f.content ? f.content->getHeight(block, font, &f) : lineHeight;
            const int32_t b = f.content ? f.content->getAscent(block, font, &f) : baseline;
            height = std::max(height, h);
            rowBaseline = std::max(rowBaseline, b);
            f.y = rowY;
        }
        const uint8_t align = block->align;
        // A row wider than the limit gets offset 0 and so stays at its left edge. For a row of 150
        // in 200, right alignment shifts by 50 and centring by 25.
        const float offset = align == uint8_t(TextAlign::Right)    ? std::max(limit - rowWidth, 0.0f)
                             : align == uint8_t(TextAlign::Center) ? std::max((limit - rowWidth) * 0.5f, 0.0f)
                                                                   : 0.0f;
        int32_t grown = height;
        for (size_t k = i; k <= rowEnd; ++k) {
            Fragment& f = frags[k];
            const int32_t h = f.content ? f.content->getHeight(block, font, &f) : lineHeight;
            const int32_t b = f.content ? f.content->getAscent(block, font, &f) : baseline;
            f.rowTop = rowY;
            f.rowHeight = height;
            // Moves the fragment down until the baselines meet. With text 20 high at baseline 15
            // beside an object 30 high at 28, the text drops by 13 and ends at 33, so the row
            // grows from 30 to 33.
            f.y += rowBaseline - b;
            f.x += offset;
            // Content objects receive a y that includes the block's own, which is why layoutBlock
            // sets block->y before it positions the rows.
            if (f.content) f.content->setPosition(block, roundToInt(f.x), f.y + block->y);
            grown = std::max(grown, rowBaseline - b + h);
        }
        if (grown != height)
            for (size_t k = i; k <= rowEnd; ++k)
                frags[k].rowHeight = grown;
        block->width = std::max(block->width, int32_t(std::ceil(rowWidth)));
        // The first row starts at 0, and its end limits the text that is measured for the indent.
        // Later rows use the result as their starting x.
        if (wrap && i == 0) startX = getHangingIndent(block, font, frags[rowEnd].end());
        rowY += grown;
        i = rowEnd + 1;
    }
    block->height = rowY;
}

void StyleEdit::shiftFollowing(Block* block, bool repaint) {
    // Passes the new bottom and index down the chain. It stops at the first block that already
    // fits, relying on the blocks behind it being consistent with one another. An edit that leaves
    // the height and block count alone therefore ends at once.
    for (Block *previous = block, *next = block->nextInList(); next;
         previous = next, next = next->nextInList()) {
        if (next->y == previous->bottom() && next->index == previous->index + 1) break;
        next->y = previous->bottom();
        next->index = previous->index + 1;
        if (repaint) repaintLine(next);
    }
}

void StyleEdit::layoutBlock(Block* block, bool rebuild, bool relayoutFollowing) {
    if (rebuild || block->fragments.empty()) rebuildFragments(block);
    Block* previous = block->prevInList();
    block->y = previous ? previous->bottom() : 0;
    // Read before positionRows resets the width, as the test below needs it to see that the widest
    // block has shrunk.
    const int32_t oldWidth = block->width;
    // Rows that depend on the view width cannot be placed while the view has none. The fragments
    // are still built, and the block keeps its earlier height.
    const bool unpositioned =
        viewWidth_ - gutterWidth_ < 1 && layoutUsesViewWidth() && !(flags_ & Flags::AdaptToContent);
    if (!unpositioned) positionRows(block);
    if (relayoutFollowing) shiftFollowing(block, true);
    // With a single unwrapped line the block alone defines the content width, so it may also
    // shrink right away.
    if (!(flags_ & (Flags::Multiline | Flags::Wrap))) {
        contentWidth_ = block->width;
    } else if (block->width >= contentWidth_) {
        // No other block is wider than the content width: this one is now the widest.
        contentWidth_ = block->width;
        flags_ &= ~Flags::ContentWidthStale;
    } else if (oldWidth >= contentWidth_) {
        flags_ |= Flags::ContentWidthStale;
    }
    contentHeight_ = blocks_.last() ? blocks_.last()->bottom() : 0;
    if (relayoutFollowing && updateDepth() == 0 && listener_) listener_->onLayoutChanged();
    repaintLine(block);
}

void StyleEdit::relayoutAll(bool rebuild) {
    // The gutter comes first, because the available width, and with it every wrapped row, depends
    // on it.
    recomputeGutterWidths();
    raiseUpdateDepth();
    flags_ &= ~Flags::MultiRowBlocks;
    int32_t y = 0, index = 0, widest = 0;
    for (Block* block : blockIndex_) {
        block->y = y;
        block->index = index++;
        layoutBlock(block, rebuild, false);
        y += block->height;
        widest = std::max(widest, block->width);
    }
    contentHeight_ = y;
    // Replaces whatever the loop left there: layoutBlock compares with the old maximum, which may
    // be too large when all blocks have become narrower.
    contentWidth_ = widest;
    flags_ &= ~Flags::ContentWidthStale;
    lowerUpdateDepth();
    repaintView();
}

jx::Vec2T<int32_t> StyleEdit::getContentSize() {
    // The search through all blocks waits until the size is asked for, so edits that narrow the
    // widest line only set a flag.
    if (flags_ & Flags::ContentWidthStale) {
        int32_t widest = 0;
        for (const Block* block : blockIndex_)
            widest = std::max(widest, block->width);
        contentWidth_ = widest;
        flags_ &= ~Flags::ContentWidthStale;
    }
    return {paddingLeft + paddingRight + contentWidth_, paddingTop + paddingBottom + contentHeight_};
}

// ---- Hit testing ----

StyleEdit::Fragment* StyleEdit::getFragmentAt(Block* block, int32_t offset, bool affinity) const {
    // The pointer leads into the block's vector, so it must not be kept across a rebuild of that
    // block.
    if (!block || block->fragments.empty()) return nullptr;
    return &block->fragments[size_t(getFragmentIndexAt(block, offset, affinity))];
}

// Affinity settles an offset that lies between two fragments. In "ab cd" the ends are 2, 3 and 5;
// for offset 2, true gives "ab" and false gives the space. At a wrap this means the end of one row
// or the start of the next. An offset past the end gives the last fragment. The vector must not be
// empty, or the result would be -1.
int32_t StyleEdit::getFragmentIndexAt(Block* block, int32_t offset, bool affinity) const {
    const std::vector<Fragment>& frags = block->fragments;
    // Fragments are in byte order: the first whose end reaches the offset.
    const auto found = affinity ? std::lower_bound(frags.begin(), frags.end(), offset,
                                                   [](const Fragment& f, int32_t v) { return f.end() < v; })
                                : std::upper_bound(frags.begin(), frags.end(), offset,
                                                   [](int32_t v, const Fragment& f) { return v < f.end(); });
    if (found == frags.end()) return int32_t(frags.size()) - 1;
    return int32_t(found - frags.begin());
}

// Expects y relative to the block. Row bottoms do not decrease along the vector, so the row can be
// found by binary search. A point above hits the first row, one below hits the last fragment, and
// an x past the row's end hits the row's last fragment. The const_cast is there because measuring
// fills the width cache.
StyleEdit::Fragment* StyleEdit::getFragmentAtPoint(Block* block, float x, int32_t y) const {
    std::vector<Fragment>& frags = block->fragments;
    if (frags.empty()) return nullptr;
    auto* self = const_cast<StyleEdit*>(this);
    const auto row = std::upper_bound(frags.begin(), frags.end(), y, [](int32_t v, const Fragment& f) {
        return v < f.rowTop + f.rowHeight;
    });
    if (row == frags.end()) return &frags.back();
    const int32_t top = row->rowTop;
    for (auto it = row; it != frags.end(); ++it) {
        const bool lastOfRow = it + 1 == frags.end() || (it + 1)->rowTop != top;
        if (it->x + self->getFragmentWidth(&*it, block, font_) > x || lastOfRow) return &*it;
    }
    return &frags.back();
}

int32_t StyleEdit::getOffsetInFragment(Fragment* f, Block* block, Font* font, float x) {
    // Here x counts from the fragment's left edge. A tab or content object has only two sides: up
    // to its midpoint the answer is 0, beyond it 1.
    if (f->content || f->isTab()) return x > getFragmentWidth(f, block, font) * 0.5f ? 1 : 0;
    if (f->isLineBreak() || f->length == 0) return 0;
    const std::string_view bytes = block->view().substr(size_t(f->start), size_t(f->length));
    const int32_t n = int32_t(bytes.size());
    jx::Arena* arena = jx::Arena::current();
    // One entry for each byte plus one for the right edge of the last character. The array must be
    // given back to the arena before returning, so a new early return has to free it too.
    auto* positions = static_cast<float*>(arena->alloc(uint64_t(n + 1) * sizeof(float), alignof(float)));
    if (isPassword()) {
        const float bullet = bulletWidth(font);
        int32_t k = 0;
        for (int32_t at = 0; at < n; ++k) {
            const int32_t start = at;
            jx::utf8Next(bytes.data(), at, n);
            // All bytes of a character share its bullet's position, so the array can be indexed by
            // byte offset as in the unmasked case.
            for (int32_t b = start; b < at; ++b)
                positions[b] = float(k) * bullet;
        }
        positions[n] = float(k) * bullet;
    } else if (font) {
        TextDrawParams params;
        initParams(params, font);
        measureCharPositions(params, transformText(bytes), positions);
    } else {
        for (int32_t b = 0; b <= n; ++b)
            positions[b] = 0.0f;
    }
    int32_t answer = n;
    // Picks the first character whose midpoint lies right of x. With positions 0, 8 and 16, x 5 is
    // past the midpoint 4 but not 12, so the caret goes to offset 1. Past the last midpoint the
    // answer is the fragment's end.
    for (int32_t at = 0; at < n;) {
        const int32_t start = at;
        jx::utf8Next(bytes.data(), at, n);
        if ((positions[start] + positions[at]) * 0.5f > x) {
            answer = start;
            break;
        }
    }
    arena->free(positions);
    return answer;
}

jx::Vec2T<float> StyleEdit::getCaretPoint(Block* block, int32_t offset) {
    // Without affinity, an offset at a wrap is reported at the start of the lower row.
    Fragment* f = getFragmentAt(block, offset, false);
    if (!f) return {0.0f, float(block->y)};
    return {f->x + measurePrefix(f, block, font_, offset - f->start), float(f->y + block->y)};
}

int32_t StyleEdit::getOffsetAtPoint(jx::Vec2T<int32_t> point) {
    // Works out a document offset without touching the caret. A single-line field ignores the
    // point's y and uses its first block.
    Block* block = isMultiline() ? getBlockAtY(point.y) : blocks_.first();
    const int32_t y = isMultiline() ? point.y : 0;
    Fragment* f = getFragmentAtPoint(block, float(point.x), y - block->y);
    const int32_t d = f ? f->start + getOffsetInFragment(f, block, font_, float(point.x) - f->x) : 0;
    return toOffset({block, d});
}

bool StyleEdit::placeCaretAtPoint(jx::Vec2T<int32_t> point) {
    Block* block = isMultiline() ? getBlockAtY(point.y) : blocks_.first();
    if (!block) return false;
    const int32_t y = isMultiline() ? point.y : 0;
    Fragment* hit = getFragmentAtPoint(block, float(point.x), y - block->y);
    int32_t d = hit ? hit->start + getOffsetInFragment(hit, block, font_, float(point.x) - hit->x) : 0;
    d = std::clamp(d, 0, block->length());
    // The caret may not go behind the final line break, where it would belong to the next line.
    const int32_t breakStart = block->length() - styleedit::finalBreakLength(block->view());
    d = std::min(d, breakStart);
    const Position previous = caret_;
    caret_ = {block, d};
    updateCaretRect();
    // The result says whether the position changed; handleKey uses it to tell if Up or Down did
    // anything.
    if (previous == caret_) return false;
    // At a wrap the same offset belongs to two rows. If the present affinity picks the other
    // fragment, it is flipped so that the caret appears on the row that was hit.
    if (hit && getFragmentAt(block, d, caretAffinity_) != hit) {
        caretAffinity_ = !caretAffinity_;
        updateCaretRect();
    }
    return true;
}

bool StyleEdit::moveToRowEnd(Block* block, int32_t y) {
    // An x beyond any text makes the hit test return the last fragment of the row at y.
    Fragment* f = getFragmentAtPoint(block, 1e30f, y - block->y);
    if (!f) return false;
    const int32_t d = f->isLineBreak()
                          ? f->start
                          : std::min(f->end(), block->length() - styleedit::finalBreakLength(block->view()));
    const Position previous = caret_;
    const bool affinity = caretAffinity_;
    caret_ = {block, d};
    // The end of a wrapped row has the same offset as the start of the next, so the affinity has
    // to point at this row's fragment. That is also why the return value counts a change of
    // affinity alone as a move.
    if (getFragmentAt(block, d, caretAffinity_) != f) caretAffinity_ = !caretAffinity_;
    updateCaretRect();
    return !(previous == caret_) || affinity != caretAffinity_;
}

// ---- Caret rectangle and scrolling ----

void StyleEdit::invalidateCaret() {
    if (listener_) listener_->invalidate({caretX_ - scrollX, caretY_ - scrollY, caretWidth_, caretHeight_});
}

void StyleEdit::updateCaretRect() {
    // Called here with the old rectangle and again at the end with the new one, so both places are
    // repainted.
    invalidateCaret();
    Block* block = caret_.block;
    Fragment* f = getFragmentAt(block, caret_.offset, caretAffinity_);
    if (!f) return;
    Font* font = font_;
    if (!font) {
        caretX_ = roundToInt(f->x);
        caretY_ = f->y;
        caretHeight_ = f->rowHeight;
        caretWidth_ = 1;
        return;
    }
    caretX_ = roundToInt(f->x + measurePrefix(f, block, font, caret_.offset - f->start));
    caretY_ = f->y + block->y;
    int32_t height = f->content ? f->content->getHeight(block, font, f) : getLineHeight(font);
    // A content object that reports no height gets a caret as tall as its whole row.
    if (height == 0) {
        caretY_ = f->rowTop + block->y;
        height = f->rowHeight;
    }
    caretHeight_ = height;
    switch (caretStyle) {
    case CaretStyle::Block:
    case CaretStyle::BlockOutline: {
        if (caret_.offset >= block->length()) {
            caretWidth_ = roundToInt(measureDash(block, font));
            break;
        }
        int32_t next = caret_.offset;
        jx::utf8Next(block->view().data(), next, block->length());
        // The block caret covers the character after the offset, so the fragment is looked up
        // without affinity, whatever side caretAffinity_ prefers.
        Fragment* holder = getFragmentAt(block, caret_.offset, false);
        caretWidth_ = roundToInt(measureChar(
            holder, block, font, block->view().substr(size_t(caret_.offset), size_t(next - caret_.offset))));
        break;
    }
    case CaretStyle::Line:
        // The bar grows with the text and the screen resolution: at 96 dpi it is 2 wide, and a
        // caret 60 high makes it 3.
        caretWidth_ = std::max(height / 20, roundToInt(float(dpi_) / 48.0f));
        break;
    default:
        caretWidth_ = 1;
        break;
    }
    invalidateCaret();
}

void StyleEdit::scrollCaretIntoView(bool horizontal, bool vertical, bool smooth) {
    if (viewWidth_ < 1 || viewHeight_ < 1) return;
    const int32_t sx = scrollX, sy = scrollY;
    int32_t nx = sx, ny = sy;
    if (horizontal) {
        const int32_t cx = caretX_ + paddingLeft;
        // The gutter takes part of the view. With caret x 300, width 2, padding 5, gutter 30 and a
        // view of 200, the right edge 307 exceeds 170, so the scroll becomes 137 and the caret
        // just fits.
        if (cx + caretWidth_ - sx > viewWidth_ - gutterWidth_)
            nx = cx + caretWidth_ + gutterWidth_ - viewWidth_;
        else if (cx - sx < 0)
            nx = cx;
    }
    if (vertical) {
        const int32_t cy = caretY_ + paddingTop;
        if (cy + caretHeight_ - sy > viewHeight_)
            ny = cy + caretHeight_ - viewHeight_;
        else if (cy - sy < 0)
            ny = cy;
    }
    if (!isMultiline()) ny = sy;
    const jx::Vec2T<int32_t> content = getContentSize();
    const int32_t contentWidth = content.x - paddingLeft - paddingRight;
    const int32_t contentHeight = content.y - paddingTop - paddingBottom;
    // The scroll at which the text's right edge meets the view's. On reaching it, the right
    // padding is added so that the margin shows as well; near the left edge the scroll snaps to 0
    // for the same reason.
    const int32_t maxX = contentWidth + gutterWidth_ + paddingLeft - viewWidth_;
    if (nx > sx && nx >= maxX) nx = maxX + paddingRight;
    if (nx < sx && nx <= paddingLeft) nx = 0;
    const int32_t maxY = contentHeight + paddingTop - viewHeight_;
    if (ny > sy && ny >= maxY) ny = maxY + paddingBottom;
    if (ny < sy && ny <= paddingTop) ny = 0;
    // The listener gets old minus new, so moving further down the text is a negative amount.
    // scrollX and scrollY are not written here.
    if ((nx != sx || ny != sy) && listener_) listener_->scrollBy({sx - nx, sy - ny}, smooth);
}

void StyleEdit::scrollTo(jx::Vec2T<int32_t> point, bool smooth) {
    // A single-line field keeps its vertical scroll whatever y is asked for. Without a listener
    // nothing happens.
    const int32_t y = isMultiline() ? point.y : scrollY;
    if ((point.x != scrollX || y != scrollY) && listener_)
        listener_->scrollBy({scrollX - point.x, scrollY - y}, smooth);
}

} // namespace qz
