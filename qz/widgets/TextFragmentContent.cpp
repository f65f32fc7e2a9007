// The default inline tags of StyleEdit: finding and making them, and what each one does while painting.
#include "qz/widgets/TextFragmentContent.h"

#include "jx/Color.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/widgets/StyleEditListener.h"
#include "qz/widgets/StyleEditTypes.h"

#include <algorithm>

namespace qz {

int32_t TextFragmentContentFactory::getTagLength(std::string_view text) {
    if (text.empty() || text[0] != '<') return 0;
    // A second "<" doesn't restart the tag: "<<u>" measures 4, and create() then makes nothing of
    // it.
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c == '>') return int32_t(i + 1);
        if (c < 0x20 || c >= 0x80) return 0;
    }
    return 0;
}

TextFragmentContent* TextFragmentContentFactory::create(std::string_view text, int32_t length) {
    // A negative length becomes 0 and one past the end is cut, so the substr below stays in range.
    const size_t n = std::min(text.size(), size_t(std::max(length, 0)));
    const std::string_view tag = text.substr(0, n);
    if (tag == "<hr>") return new TextFragmentContentHR;
    if (tag == "<u>") return new TextFragmentContentUnderline;
    if (tag.starts_with("<color ")) {
        jx::Color color;
        // The prefix takes 7 bytes and the closing bracket one: "<color #ff0000>" has 15, leaving
        // 7 for the value. The size test keeps n - 8 from wrapping, and an unreadable value falls
        // back to the default colour.
        if (n >= 8 && !jx::tryParseHexColor(tag.substr(7, n - 8), color)) color = {};
        return new TextFragmentContentTextColor(color.toWord());
    }
    if (tag == "<bold>") return new TextFragmentContentTextBold;
    if (tag == "<italic>") return new TextFragmentContentTextItalic;
    // The name isn't compared, so any closing tag ends the style opened last.
    if (tag.starts_with("</")) return new TextFragmentContentStylePop;
    return nullptr;
}

void TextFragmentContentHR::paint(DrawList* list, StyleEditLinePaintContext* context,
                                  StyleEditFragment* fragment) {
    if (!context->listener) return;
    const int32_t view = context->viewWidth;
    // In a view 400 wide, 50 percent with the fragment at x 0 gives a width of 200, starting 100
    // in.
    const int32_t w = int32_t(float(view * widthPercent / 100) - fragment->x);
    const int32_t x = (view - w) / 2 + int32_t(float(context->x) + fragment->x);
    const int32_t y = fragment->y + context->y;
    context->listener->fillRect(list, {x, y, w, thickness}, context->style->current().color);
}

void TextFragmentContentUnderline::paint(DrawList*, StyleEditLinePaintContext* context, StyleEditFragment*) {
    // The pushed entry applies to the following fragments until a closing tag pops it.
    context->style->push()->underline = 1;
}

void TextFragmentContentTextColor::paint(DrawList*, StyleEditLinePaintContext* context, StyleEditFragment*) {
    context->style->push()->color = color;
}

TextFragmentContentFontChange::~TextFragmentContentFontChange() {
    Font::release(font_);
}

void TextFragmentContentFontChange::paint(DrawList*, StyleEditLinePaintContext* context, StyleEditFragment*) {
    StyleEditStyleEntry* entry = context->style->push();
    entry->description.word = changeWord(entry->description.word);
    // The registry is asked only when the description differs from the last one, so repeated
    // paints reuse the held font.
    if (!(entry->description == resolved_)) {
        resolved_ = entry->description;
        // The new font is fetched before the old one is released, so a font that is both never
        // loses its last use in between.
        Font* font = fontRegistry()->getFont(resolved_, FontRegistry::kCreate);
        Font::release(font_);
        font_ = font;
    }
    entry->setFont(font_);
}

void TextFragmentContentStylePop::paint(DrawList*, StyleEditLinePaintContext* context, StyleEditFragment*) {
    context->style->pop();
}

} // namespace qz
