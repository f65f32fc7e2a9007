// The records of the StyleEdit text engine: blocks (one line each) split into fragments, positions, undo
// entries, the inline paint style and the per-line paint context. StyleEdit names them as nested types
// (StyleEdit::Block, StyleEdit::Fragment, ...); they live here so that inline content can point at them.
#pragma once

#include "jx/ImmutableString.h"
#include "jx/LinkList.h"
#include "jx/StringBuilder.h"
#include "qz/text/FontDescription.h"
#include "qz/widgets/TextFragmentContent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

class Font;
class StyleEditListener;

enum class StyleEditFragmentKind : uint32_t { Word = 0, Space = 1, Tab = 2, LineBreak = 3 };

// One laid-out piece of a block's text: a word, a single separator, a space, a tab, a line break or an
// inline tag. Coordinates are relative to the block.
struct StyleEditFragment {
    static constexpr uint32_t kKindMask = 0x3;
    static constexpr uint32_t kLeadingWhitespace = 0x4;
    static constexpr uint32_t kTrailingWhitespace = 0x8;
    static constexpr uint32_t kWidthCached = 0x4000;

    StyleEditFragmentKind kind() const noexcept { return StyleEditFragmentKind(flags & kKindMask); }
    bool isLineBreak() const noexcept { return kind() == StyleEditFragmentKind::LineBreak; }
    bool isTab() const noexcept { return kind() == StyleEditFragmentKind::Tab; }
    int32_t end() const noexcept { return start + length; }

    float x = 0.0f;     // left edge, alignment offset included
    int32_t y = 0;      // top of the fragment's own line box (row top plus its baseline shift)
    int32_t start = 0;  // first byte in the block text
    int32_t length = 0; // bytes covered
    int32_t rowTop = 0;
    int32_t rowHeight = 0;
    uint32_t flags = 0;
    float cachedWidth = 0.0f;
    std::unique_ptr<TextFragmentContent> content;
};

// One line of text with its own line break (the last block may have none).
struct StyleEditBlock : jx::LinkOf<StyleEditBlock> {
    std::string_view view() const noexcept { return text.view(); }
    int32_t length() const noexcept { return int32_t(text.length()); }
    int32_t bottom() const noexcept { return y + height; }

    std::vector<StyleEditFragment> fragments;
    int32_t y = 0;      // top in content coordinates
    int32_t height = 0; // sum of its row heights
    uint8_t align = 0;  // qz::TextAlign
    int32_t width = 0;  // widest row, rounded up
    int32_t index = 0;  // position in the engine's list
    jx::StringBuilder text;
    // Document offset of the block's first byte; valid while the engine's offset cache covers the block.
    int32_t documentStart = 0;
};

struct StyleEditPosition {
    StyleEditBlock* block = nullptr;
    int32_t offset = 0;
    friend bool operator==(const StyleEditPosition&, const StyleEditPosition&) = default;
};

struct StyleEditUndoEntry {
    jx::ImmutableString text; // inserted or removed bytes
    int32_t position = 0;     // document offset where the text starts
    uint8_t isInsert = 0;
    uint8_t grouped = 0; // 1: the same undo step as the entry recorded after it
};

// One level of the inline style stack used while painting.
struct StyleEditStyleEntry {
    StyleEditStyleEntry() = default;
    StyleEditStyleEntry(const StyleEditStyleEntry& other);
    StyleEditStyleEntry& operator=(const StyleEditStyleEntry& other);
    ~StyleEditStyleEntry();
    // Replaces the held font (taking one use of the new one).
    void setFont(Font* value);

    FontDescription description;
    uint32_t color = 0xff000000u;
    uint8_t underline = 0;
    Font* font = nullptr; // one use held; null until first needed
};

// The inline style stack: the base entry (the widget's font and colour) and entries pushed by tags.
class StyleEditPaintStyle {
public:
    StyleEditPaintStyle() { base.color = 0xff000000u; }
    ~StyleEditPaintStyle();
    StyleEditPaintStyle(const StyleEditPaintStyle&) = delete;
    StyleEditPaintStyle& operator=(const StyleEditPaintStyle&) = delete;

    StyleEditStyleEntry& current() noexcept { return depth <= 0 ? base : stack[size_t(depth - 1)]; }
    // The current entry's font, resolved once per description; the caller gets one use.
    Font* getFont();
    // Copies the current entry one level up and answers it.
    StyleEditStyleEntry* push();
    void pop();
    // Drops every held font (the engine's destructor).
    void releaseFonts();

    int32_t depth = 0;
    std::vector<StyleEditStyleEntry> stack;
    StyleEditStyleEntry base;
    FontDescription cachedDescription;
    Font* cachedFont = nullptr; // one use held
};

// Built on the stack for each painted line and handed to highlighters and inline content.
struct StyleEditLinePaintContext {
    StyleEditListener* listener = nullptr;
    int32_t viewWidth = 0;
    StyleEditBlock* block = nullptr;
    StyleEditPaintStyle* style = nullptr;
    int32_t x = 0; // text origin in the view: padding left + gutter width - scroll x
    int32_t y = 0; // top of the block in the view
};

} // namespace qz
