// qz::TextFragmentContent and qz::TextFragmentContentFactory: inline objects that a StyleEdit makes out of
// short tags in its text while styling is on (a rule, underline, colour, bold, italic and the closing tag).
// A fragment owns its object; the factory decides which tags exist. Application thread only.
#pragma once

#include "qz/text/FontDescription.h"

#include <cstdint>
#include <string_view>

namespace qz {

class DrawList;
class Font;
struct StyleEditBlock;
struct StyleEditFragment;
struct StyleEditLinePaintContext;

// One inline object. The defaults describe an invisible object of no size that never refuses a line break.
class TextFragmentContent {
public:
    virtual ~TextFragmentContent() = default;
    // Layout tells the object its top-left in content coordinates.
    virtual void setPosition(StyleEditBlock* /*block*/, int32_t /*x*/, int32_t /*y*/) {}
    // Painting, instead of any text drawing for the fragment.
    virtual void paint(DrawList* /*list*/, StyleEditLinePaintContext* /*context*/,
                       StyleEditFragment* /*fragment*/) {}
    // A left press and release on the fragment without dragging.
    virtual void onClick(StyleEditBlock* /*block*/, StyleEditFragment* /*fragment*/, int32_t /*button*/,
                         uint32_t /*modifiers*/) {}
    virtual int32_t getWidth(StyleEditBlock* /*block*/, Font* /*font*/, StyleEditFragment* /*fragment*/) {
        return 0;
    }
    virtual int32_t getHeight(StyleEditBlock* /*block*/, Font* /*font*/, StyleEditFragment* /*fragment*/) {
        return 0;
    }
    // Distance from the object's top to the text baseline: by default it sits on the baseline.
    virtual int32_t getAscent(StyleEditBlock* block, Font* font, StyleEditFragment* fragment) {
        return getHeight(block, font, fragment);
    }
    virtual bool canBreakBefore(StyleEditBlock* /*block*/) { return true; }
    virtual bool canBreakAfter(StyleEditBlock* /*block*/) { return true; }
    // Whether this object may stay in place when its block's fragments are rebuilt and `tag` is again at
    // its offset. Objects that hold state the user can change (embedded widgets) answer yes for their own
    // tag, so a layout keeps that state; stateless ones are simply made again.
    virtual bool keepsFor(std::string_view /*tag*/) const { return false; }
};

// Knows the tags "<hr>", "<u>", "<bold>", "<italic>", "<color #rgb...>" and any "</...>"; the edit field
// derives from it to embed widgets too.
class TextFragmentContentFactory {
public:
    virtual ~TextFragmentContentFactory() = default;
    // Length of the tag at the start of `text` (the rest of a block), 0 when none starts there: "<" up to
    // the first ">", every byte between printable ASCII.
    virtual int32_t getTagLength(std::string_view text);
    // The object of a tag of `length` bytes at the start of `text`, or null (the tag stays plain text).
    virtual TextFragmentContent* create(std::string_view text, int32_t length);
};

// A horizontal rule across the given share of the view width.
class TextFragmentContentHR : public TextFragmentContent {
public:
    void paint(DrawList* list, StyleEditLinePaintContext* context, StyleEditFragment* fragment) override;
    int32_t getHeight(StyleEditBlock*, Font*, StyleEditFragment*) override { return thickness; }

    int32_t widthPercent = 100;
    int32_t thickness = 2;
};

// Underline on until the matching closing tag.
class TextFragmentContentUnderline : public TextFragmentContent {
public:
    void paint(DrawList* list, StyleEditLinePaintContext* context, StyleEditFragment* fragment) override;
};

class TextFragmentContentTextColor : public TextFragmentContent {
public:
    explicit TextFragmentContentTextColor(uint32_t color) : color(color) {}
    void paint(DrawList* list, StyleEditLinePaintContext* context, StyleEditFragment* fragment) override;

    uint32_t color;
};

// Bold and italic switch the font of the style they push; the font they resolved last is held.
class TextFragmentContentFontChange : public TextFragmentContent {
public:
    ~TextFragmentContentFontChange() override;
    void paint(DrawList* list, StyleEditLinePaintContext* context, StyleEditFragment* fragment) override;

protected:
    virtual uint32_t changeWord(uint32_t word) const = 0;

private:
    FontDescription resolved_;
    Font* font_ = nullptr;
};

class TextFragmentContentTextBold final : public TextFragmentContentFontChange {
protected:
    uint32_t changeWord(uint32_t word) const override { return (word & ~FontSpec::kWeightMask) | 8u; }
};

class TextFragmentContentTextItalic final : public TextFragmentContentFontChange {
protected:
    uint32_t changeWord(uint32_t word) const override { return word | FontSpec::kStyleMask; }
};

// Closes the style opened last; nothing when none is open.
class TextFragmentContentStylePop : public TextFragmentContent {
public:
    void paint(DrawList* list, StyleEditLinePaintContext* context, StyleEditFragment* fragment) override;
};

} // namespace qz
