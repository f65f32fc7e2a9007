// qz::QZTextArea: multi-line text laid out in rows inside the padding rectangle, wrapped at its width by the
// text area's line breaking, aligned horizontally and vertically. This is the display part that other
// widgets build on (the selector box); editing, selection and scrolling are not part of it yet.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"

#include <cstdint>
#include <vector>

namespace qz {

class Font;

namespace TextAreaVerticalAlign {
inline constexpr int32_t Top = 0;
inline constexpr int32_t Bottom = 1;
inline constexpr int32_t Centre = 2;
} // namespace TextAreaVerticalAlign

// Application thread only.
class QZTextArea : public QZWidget {
    QZOBJECT(QZTextArea, QZWidget)

public:
    QZTextArea() = default;
    ~QZTextArea() override;

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    void onFontChanged() override;
    // Stores the text and lays it out again at the next layout pass.
    void setText(const jx::ImmutableString& text) override;
    jx::ImmutableString getText() const override { return text; }
    void setTextAlign(int32_t align) override;
    int32_t getTextAlign() const override { return textAlign; }

    void setMultiline(bool on);
    void setWrap(bool on);
    void setTextSelect(bool on) { textSelect = on; }
    void setSqueezable(bool on) { squeezable = on; }
    void setOverflowEllipsis(bool on) { overflowEllipsis = on; }
    // TextAreaVerticalAlign: where the block of rows sits in the padding rectangle.
    void setVerticalAlign(int32_t align);

    // The rows of the last layout, and the height of one row in pixels (0 without a font).
    int32_t getRowCount() const { return int32_t(rows.size()); }
    float lineHeight() const { return rowHeight; }
    // Breaks the text into rows now when its layout is out of date.
    void layoutText();

protected:
    // The font the rows are measured and drawn with (one use held), taken again after a font change.
    Font* textFont();

private:
    struct Row {
        uint32_t start = 0, end = 0; // byte offsets into the text
    };

    jx::ImmutableString text;
    std::vector<Row> rows;
    Font* font = nullptr;
    float rowHeight = 0.0f;
    int32_t textAlign = 0;
    int32_t verticalAlign = TextAreaVerticalAlign::Top;
    int32_t laidOutWidth = -1;
    bool layoutPending = true;
    bool multiline = false;
    bool wrap = false;
    bool textSelect = true;
    bool squeezable = false;
    bool overflowEllipsis = false;
};

} // namespace qz
