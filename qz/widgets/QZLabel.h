// qz::QZLabel: one line of text measured with the widget's font, aligned in its padding rect (or its
// parent's), elided with "..." when it does not fit, drawn horizontally or rotated with CSS text shadows
// and decorations, and offered whole as a tooltip when cut.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/widgets/LabelText.h"

namespace qz {

class QZLabel : public QZWidget {
    QZOBJECT(QZLabel, QZWidget)

public:
    QZLabel() = default;

    void setLetterSpacing(float spacing) override;
    void setWordSpacing(float spacing) override;
    void setLineHeight(float factor) override;
    void setTextTransform(int32_t keyword, uint16_t featureHandle) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onFontChanged() override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    void setText(const jx::ImmutableString& text) override;
    jx::ImmutableString getText() const override { return text.getText(); }
    int32_t getValueKind() const override { return 1; }
    void setTextAlign(int32_t align) override { text.textAlign = align; }
    int32_t getTextAlign() const override { return text.textAlign; }
    bool getTooltip(TooltipInfo* out) const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

    // Installs the widget's font (once, until the font changes) and the glyph snapping of its DPI.
    void ensureFont();
    // Whether the measured text fits the padding rect's width.
    bool textFits();

    void setTextDirection(int32_t direction);
    int32_t getTextDirection() const noexcept { return text.textDirection; }
    void setTextVertFit(int32_t fit);
    int32_t getTextVertFit() const noexcept { return text.vertFit; }
    void setStartAtNewline(bool on);
    bool getStartAtNewline() const noexcept { return text.startAtNewline != 0; }
    void setSqueezable(bool on);
    bool getSqueezable() const noexcept { return squeezable != 0; }
    void setTextAlignToParent(bool on);
    bool getTextAlignToParent() const noexcept { return alignToParent != 0; }
    void setEllipsisMode(uint8_t mode);
    uint8_t getEllipsisMode() const noexcept { return text.ellipsisMode; }
    void setHitOnlyText(bool on) { hitOnlyText = on ? 1 : 0; }
    bool getHitOnlyText() const noexcept { return hitOnlyText != 0; }
    void setOverflowTooltip(bool on) { overflowTooltip = on ? 1 : 0; }
    bool getOverflowTooltip() const noexcept { return overflowTooltip != 0; }

    // --- Reflection (QZLabelProperties.cpp).
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    // The alignment used when neither the record nor the style sets one (1 left; buttons use 2).
    void setDefaultAlign(int32_t align) { defaultAlign = align; }

    LabelText& getLabelText() noexcept { return text; }
    const LabelText& getLabelText() const noexcept { return text; }

private:
    // The padding rect and the rect the text aligns in.
    jx::RectT<int32_t> alignmentRect(const jx::RectT<int32_t>& padding) const;
    void relayoutIfShown();

    LabelText text;
    int32_t paintAlign = TextAlignValue::Left;
    int32_t defaultAlign = TextAlignValue::Left;
    uint8_t squeezable = 0;
    uint8_t alignToParent = 0;
    uint8_t hitOnlyText = 1;
    uint8_t fontResolved = 0;
    uint8_t overflowTooltip = 1;
};

} // namespace qz
