// The three interfaces through which a StyleEdit reaches the world: its listener (the owning widget:
// notifications, repaint requests, drawing, scrolling, caret blink), syntax highlighters (layers behind,
// between and over the text) and gutter decorators (columns left of the text). The engine owns none of
// them. Application thread only.
#pragma once

#include "jx/Geometry.h"
#include "jx/LinkList.h"
#include "qz/widgets/StyleEditTypes.h"

#include <cstdint>
#include <string_view>

namespace qz {

class DrawList;
class Font;
class QZEditFieldCustom;
class StyleEdit;

class StyleEditListener {
public:
    virtual ~StyleEditListener() = default;
    // After every change of the text made through the engine's editing operations.
    virtual void onChanged() {}
    // Enter without Ctrl; true makes the key count as handled.
    virtual bool onEnter() { return false; }
    // A rectangle of the view (content coordinates minus the scroll offset) must be painted again.
    virtual void invalidate(const jx::RectT<int>& rect) = 0;
    // `position` is the top-left of the glyph box.
    virtual void drawText(DrawList* list, jx::Vec2T<float> position, Font* font, uint32_t color,
                          std::string_view text) = 0;
    // The character under a block caret, in a colour that contrasts with the caret.
    virtual void drawCaretText(DrawList* list, jx::Vec2T<float> position, Font* font,
                               std::string_view text) = 0;
    virtual void strokeRect(DrawList* list, const jx::RectT<int>& rect, uint32_t color, float width) = 0;
    virtual void fillRect(DrawList* list, const jx::RectT<int>& rect, uint32_t color) = 0;
    // A colour of alpha 0 stands for the engine's selection colour.
    virtual void fillSelection(DrawList* list, const jx::RectT<int>& rect, uint32_t color) = 0;
    virtual void fillHighlight(DrawList* list, const jx::RectT<int>& rect, uint32_t color) = 0;
    virtual void paintGutterBackground(DrawList* list, const jx::RectT<int>& gutter) = 0;
    virtual void paintCaret(DrawList* list, const jx::RectT<int>& caret) = 0;
    // (dx, dy) is the old scroll offset minus the new one.
    virtual void scrollBy(jx::Vec2T<int32_t> delta, bool smooth) = 0;
    // The content size may have changed: re-clamp the scroll range.
    virtual void onLayoutChanged() = 0;
    virtual void startCaretBlink() = 0;
    virtual void stopCaretBlink() = 0;
    // A left press started a new selection; the widget may hand it to a shared selection area.
    virtual void onMouseSelectionStart(bool extend) = 0;
};

// Every hook does nothing by default. A destroyed highlighter unlinks itself.
class SyntaxHighlighter : public jx::LinkOf<SyntaxHighlighter> {
public:
    virtual ~SyntaxHighlighter() = default;
    virtual void paintBackground(DrawList* /*list*/, StyleEdit* /*edit*/, StyleEditBlock* /*firstVisible*/,
                                 const jx::RectT<int>& /*textArea*/, jx::Vec2T<int32_t> /*origin*/,
                                 StyleEditPaintStyle* /*style*/) {}
    virtual void paintForeground(DrawList* /*list*/, StyleEdit* /*edit*/) {}
    virtual void onBlockRebuilt(StyleEditBlock* /*block*/) {}
    virtual void onTextChanged(StyleEdit* /*edit*/) {}
    virtual void onCaretMoved(StyleEdit* /*edit*/) {}
    virtual void paintLine(DrawList* /*list*/, StyleEdit* /*edit*/, StyleEditLinePaintContext* /*context*/,
                           bool /*last*/) {}
    virtual void beginBlock(DrawList* /*list*/, StyleEdit* /*edit*/, StyleEditLinePaintContext* /*context*/) {
    }
    virtual void beforeFragment(DrawList* /*list*/, StyleEditLinePaintContext* /*context*/,
                                StyleEditFragment* /*fragment*/) {}
    virtual void afterFragment(DrawList* /*list*/, StyleEditLinePaintContext* /*context*/,
                               StyleEditFragment* /*fragment*/) {}
    virtual void onStyleChanged(StyleEdit* /*edit*/, QZEditFieldCustom* /*field*/) {}
};

// One column of the gutter.
class GutterDecorator : public jx::LinkOf<GutterDecorator> {
public:
    virtual ~GutterDecorator() = default;
    virtual int32_t getWidth(StyleEdit* edit) = 0;
    // `column`: x after the columns before it, its own width, the clip's y and height; origin (0, text y).
    virtual void paint(DrawList* /*list*/, StyleEdit* /*edit*/, StyleEditBlock* /*firstVisible*/,
                       int32_t /*firstIndex*/, const jx::RectT<int>& /*column*/,
                       jx::Vec2T<int32_t> /*origin*/, StyleEditPaintStyle* /*style*/) {}
    virtual void endPaint(DrawList* /*list*/, StyleEdit* /*edit*/) {}
};

} // namespace qz
