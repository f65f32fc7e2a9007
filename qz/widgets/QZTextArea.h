// qz::QZTextArea: the read-only styled text display under log rows, list cells and the selector box. The
// text is split into lines at once; lines are measured and wrapped only around the visible part (a long
// log scrolls without wrapping all of it). An optional markup format turns the raw text into a display
// text and style runs; selection, hit testing and painting use byte offsets of the display text. The
// widget is a text select source, so an enclosing select area can drive one selection across widgets.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/PaintProps.h"
#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/text/TextDrawParams.h"
#include "qz/widgets/QZTextAreaHighlight.h"
#include "qz/widgets/QZTextAreaRows.h"
#include "qz/widgets/TextMarkup.h"
#include "qz/widgets/TextSelectArea.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class Font;
class GlyphVector;
struct TextAreaPaintScratch;

namespace TextAreaVerticalAlign {
inline constexpr int32_t Top = 0;
inline constexpr int32_t Centre = 2;
inline constexpr int32_t Bottom = 3;
} // namespace TextAreaVerticalAlign

// Application thread only.
class QZTextArea : public QZWidget, public TextSelectSource {
    QZOBJECT(QZTextArea, QZWidget)

public:
    QZTextArea() = default;
    ~QZTextArea() override;

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onFontChanged() override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    // Reads the eleven resource keys of the settings, each defaulting to the current value.
    void readSettingKeys(InflateContext& context);
    MouseCursor getMouseCursor() const override;
    // Stores the raw text and parses it with the text format; ignored when both texts are empty.
    void setText(const jx::ImmutableString& text) override;
    // setText with a private copy of the bytes. Without a markup format the lines are found while the
    // bytes are copied, so a long text (a log) is read once instead of once to copy and once to split.
    void setTextCopy(std::string_view text);
    jx::ImmutableString getText() const override { return rawText; }
    int32_t getValueKind() const override { return 1; }
    // 0 follows the computed style, 2 centre, 3 right, anything else left.
    void setTextAlign(int32_t align) override;
    int32_t getTextAlign() const override { return textAlign; }
    PreferredSize getPreferredContentSize(uint32_t available) override;
    // The eleven settings of the resource keys, after the widget's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    // ---- Settings (the resource keys) ----
    void setSqueezable(bool on);
    void setMultiline(bool on) { multiline = on; }
    void setWrap(bool on);
    void setTextSelect(bool on);
    void setOverflowEllipsis(bool on);
    void setEllipsisMode(TextEllipsisMode mode);
    void setUseSelectArea(bool on);
    // Clamped to 0.1..100; keeps the first visible row in place when the row height changes.
    void setLineHeightFactor(float factor);
    void setTabSpaces(int32_t spaces);
    void setContextHighlight(bool on);
    // The text colour of the matched characters, in both context-highlight styles; 0 gives back the
    // highlight's own. Repaints on a change.
    void setContextHighlightTextColor(uint32_t color);
    void setTextFormat(TextFormatType format);
    // TextAreaVerticalAlign: where the block of rows sits in the widget's height.
    void setVerticalAlign(int32_t align);
    bool isSqueezable() const { return squeezable; }
    bool isMultiline() const { return multiline; }
    bool isWrap() const { return wrap; }
    bool isTextSelect() const { return textSelect; }
    bool isOverflowEllipsis() const { return overflowEllipsis; }
    TextEllipsisMode getEllipsisMode() const { return ellipsisMode; }
    bool isUseSelectArea() const { return useSelectArea; }
    float getLineHeightFactor() const { return lineHeightFactor; }
    int32_t getTabSpaces() const { return tabSpaces; }
    bool isContextHighlight() const { return !contextHighlightOff; }
    TextFormatType getTextFormat() const { return textFormat; }

    // ---- Text and rows ----
    // The text offsets refer to: the display text with a format, else the raw text.
    std::string_view text() const {
        return textFormat == TextFormatType::None ? rawText.view() : displayText.view();
    }
    const std::vector<StyleRun>& styleRuns() const { return runs; }
    // The row height in pixels (0 without a font).
    int32_t lineHeight() const;
    // Lines without wrap, the wrapped total with wrap.
    int32_t rowCount() const;
    int32_t getRowCount() const { return rowCount(); }
    // The row holding a character offset; -1 without text, or with wrap before a font and a wrap width.
    int32_t rowOfOffset(int32_t offset);
    const TextAreaRows& textRows() const { return rows; }
    const HighlightSet& getContextHighlight() const { return contextHighlight; }
    // Highlights set by an owner that searches the text itself (with the context highlight off); style
    // bit 0 picks the second style. Repaint.
    void clearHighlights();
    void addHighlight(int32_t start, int32_t end, uint8_t style);
    // The content origin: painting translates by its negation, hit testing adds it.
    void setScrollOffset(jx::Vec2T<int32_t> offset) { scrollOffset = offset; }
    jx::Vec2T<int32_t> getScrollOffset() const { return scrollOffset; }
    // The visible part in content coordinates, as the last layout pass saw it.
    const jx::RectT<int32_t>& getVisibleRect() const { return visibleRect; }
    void setVisibleOrigin(int32_t x, int32_t y) { visibleRect.x = x, visibleRect.y = y; }
    // ceil(font scale x widest width + 0.25 x widest glyph count), capped by the wrap width with wrap.
    jx::Vec2T<int32_t> getContentSize() const;

    // ---- Selection (display-text byte offsets) ----
    // Stores (min, max); a change repaints and, outside a select area, dispatches Custom "selection".
    void setSelection(int32_t start, int32_t end);
    int32_t selectionStart() const { return selStart; }
    int32_t selectionEnd() const { return selEnd; }
    // The offset under a point in content coordinates (own coordinates moved by the scroll offset); -1
    // without text, font or rows. `rowOut` receives the row.
    int32_t hitTestOffset(jx::Vec2T<int32_t> point, int32_t* rowOut = nullptr);
    bool isPointOverText(jx::Vec2T<int32_t> point);
    void selectWordAt(jx::Vec2T<int32_t> point);

    // ---- TextSelectSource ----
    QZWidget* getWidget() override { return this; }
    void selectAll() override;
    void selectNone() override;
    int32_t hitTest(jx::Vec2T<int32_t> point) override;
    void selectFrom(int32_t offset) override;
    void selectRange(int32_t from, int32_t to) override;
    bool getSelection(int32_t& from, int32_t& to) override;

    // The installed font, resolved on first use (null when the registry has none).
    Font* textFont();
    // Text-draw parameters of a run in this area: its tab spaces and the render mode of the display.
    TextDrawParams runParams(Font* runFont, uint32_t color) const;

protected:
    int32_t verticalAlignOffset() const;
    // Moves what scrolls this area by dy pixels down and answers what it could not take: the ancestors
    // here; the scrolling wrapper's own area moves its scroll offset instead.
    virtual int32_t scrollViewBy(int32_t dy);

private:
    void reparse();
    // Resolves the widget font when not done yet; answers whether there is one.
    bool resolveFont();
    void installFont(Font* next, bool keepScroll);
    void dropVariantFonts();
    Font* variantFont(bool bold, bool italic);
    // Splits the lines when needed and measures the first ten.
    bool ensureLines();
    TextAreaMetrics metrics() const;
    float unroundedRowHeight() const;
    // Keeps the first visible row in place across a change of row height.
    void keepFirstRowAcross(int32_t oldHeight, int32_t newHeight);
    void layoutVisibleRows();
    // Scrolls the ancestors by dy and moves the visible origin back by what they did not take.
    void scrollAncestorsBy(int32_t dy);
    // The byte range of a row: {start, end} in the text.
    bool rowRange(int32_t row, int32_t& start, int32_t& end) const;
    int32_t rowWidthPx(int32_t row) const;
    bool onCommand(const WidgetEvent& event);
    bool onMouse(const WidgetEvent& event);
    // The shared text-area menu (copy, select all) at the event's point.
    bool showContextMenu(const WidgetEvent& event);
    // While a drag holds the pointer outside the nearest scrolling ancestor, scrolls it a frame's step.
    void autoScrollWhileDragging();
    void extendDragSelection();
    jx::Vec2T<int32_t> toContent(int32_t x, int32_t y) const {
        return {x + scrollOffset.x, y + scrollOffset.y};
    }

    // Painting (QZTextAreaPaint.cpp).
    struct PaintRow;
    // The segments of the bytes [start, end): one per style run (or one plain one), split by the highlight.
    void buildSegments(TextAreaPaintScratch& scratch, int32_t start, int32_t end, const PaintRow& base);
    void paintRow(DrawList* list, const PaintRow& row);

    jx::Vec2T<int32_t> scrollOffset{0, 0};
    jx::RectT<int32_t> visibleRect{0, 0, 0, 0};
    jx::ImmutableString rawText;
    jx::ImmutableString displayText;
    std::vector<StyleRun> runs;
    TextAreaRows rows;
    HighlightSet contextHighlight;
    Font* font = nullptr;
    Font* variantFonts[4] = {};
    TextDrawParams measureParams; // the font, tab spaces: what lines are measured and broken with
    int32_t firstVisibleLine = 0;
    int32_t rowsBeforeFirstVisible = 0;
    int32_t pendingScrollY = 0;
    float lineHeightFactor = 1.0f;
    int32_t selStart = -1, selEnd = -1;
    int32_t anchorStart = -1, anchorEnd = -1;
    int32_t textAlign = 0;
    int32_t verticalAlign = TextAreaVerticalAlign::Top;
    TextFormatType textFormat = TextFormatType::None;
    uint8_t tabSpaces = 0;
    uint32_t renderMode = 2;
    bool multiline = true;
    bool wrap = false;
    bool squeezable = false;
    bool textSelect = true;
    bool fontResolved = false;
    bool dragging = false;
    bool useSelectArea = true;
    bool contextHighlightOff = false;
    bool overflowEllipsis = false;
    TextEllipsisMode ellipsisMode = TextEllipsisMode::End;
};

} // namespace qz
