// The code editor's painters on its StyleEdit engine: the caret-line highlight, indentation guides, the
// line-number column, a padding column, and the base of highlighters that paint sorted text ranges
// (markers). They draw only through the engine's listener. Application thread only.
#pragma once

#include "qz/widgets/StyleEdit.h"

#include <cstdint>
#include <vector>

namespace qz::decorators {

// Fills the caret's whole block (all of its rows) across the view while nothing is selected.
class LineHighlighter : public SyntaxHighlighter {
public:
    void paintLine(DrawList* list, StyleEdit* edit, StyleEditLinePaintContext* context, bool last) override;

    uint32_t color = 0; // 0xAABBGGRR
};

// The rectangle LineHighlighter fills for `block`, in view coordinates.
jx::RectT<int> caretLineRect(const StyleEdit& edit, const StyleEditBlock& block);

// A thin vertical guide per level of leading-tab indentation; guides run through blank blocks.
class IndentGuideHighlighter : public SyntaxHighlighter {
public:
    struct Guide {
        int32_t x = 0;
        int32_t top = 0;
        int32_t bottom = 0;
        int32_t active = 0;
    };

    void paintBackground(DrawList* list, StyleEdit* edit, StyleEditBlock* firstVisible,
                         const jx::RectT<int>& textArea, jx::Vec2T<int32_t> origin,
                         StyleEditPaintStyle* style) override;
    void paintLine(DrawList* list, StyleEdit* edit, StyleEditLinePaintContext* context, bool last) override;

    // A block is blank when all of its fragments are tabs or line breaks.
    static bool isBlank(const StyleEditBlock& block);

    int32_t activeLevel = -1; // 1-based level marked active around the focus; -1 = none
    int32_t focusOffset = -1; // document offset used instead of the caret; -1 = the caret
    uint32_t guideColor = 0xff808080u;
    uint32_t activeGuideColor = 0xff0000ffu;

private:
    void processBlock(DrawList* list, StyleEdit* edit, const StyleEditLinePaintContext& context);
    void drawGuide(DrawList* list, StyleEditListener* listener, const Guide& guide) const;

    StyleEditPosition focusPosition;
    jx::Vec2T<int32_t> focusPoint{0, 0};
    std::vector<Guide> guides;
    int32_t guideWidth = 1;
    int32_t textOffset = 0;
    int32_t nextTop = 0;
    uint8_t pendingActive = 0;
    StyleEditBlock* lastBlock = nullptr;
};

// Right-aligned block numbers; the caret's block in the active colour. At least four digits wide.
class LineNumberDecorator : public GutterDecorator {
public:
    int32_t getWidth(StyleEdit* edit) override;
    void paint(DrawList* list, StyleEdit* edit, StyleEditBlock* firstVisible, int32_t firstIndex,
               const jx::RectT<int>& column, jx::Vec2T<int32_t> origin, StyleEditPaintStyle* style) override;

    // Decimal digits of max(n, 1000), counted with integers.
    static int32_t digitCount(int32_t blockCount);

    uint32_t color = 0;
    uint32_t activeColor = 0;
};

// An empty gutter column of fixed width, filled only when the fill colour has alpha.
class GutterPadding : public GutterDecorator {
public:
    int32_t getWidth(StyleEdit*) override { return width; }
    void paint(DrawList* list, StyleEdit* edit, StyleEditBlock* firstVisible, int32_t firstIndex,
               const jx::RectT<int>& column, jx::Vec2T<int32_t> origin, StyleEditPaintStyle* style) override;

    int32_t width = 0;
    uint32_t fillColor = 0;
};

// Paints a list of text ranges sorted by document offset. A marker lies within one block; it is filled
// over every fragment it covers. The marker holding the caret is drawn in the active colour, and the
// caret's block gets the caret-line fill even while a selection exists.
class AbstractMarkerHighlighter : public SyntaxHighlighter {
public:
    struct Marker {
        StyleEditPosition start;
        StyleEditPosition end;
        int32_t offset = 0; // document offset of the start
    };

    void paintBackground(DrawList* list, StyleEdit* edit, StyleEditBlock* firstVisible,
                         const jx::RectT<int>& textArea, jx::Vec2T<int32_t> origin,
                         StyleEditPaintStyle* style) override;
    void paintForeground(DrawList* list, StyleEdit* edit) override;
    void onTextChanged(StyleEdit* edit) override;
    void onCaretMoved(StyleEdit* edit) override = 0;
    void paintLine(DrawList* list, StyleEdit* edit, StyleEditLinePaintContext* context, bool last) override;
    // Rebuilds the markers after a text change.
    virtual void updateMarkers(StyleEdit* edit) = 0;

    std::vector<Marker> markers;
    uint32_t caretLineColor = 0;
    uint32_t markerColor = 0;
    uint32_t activeMarkerColor = 0;
    int32_t nextMarker = -1;

private:
    std::vector<jx::RectT<int>> ordinaryRects_, activeRects_; // reused by every paint
};

} // namespace qz::decorators
