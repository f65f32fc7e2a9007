// qz::QZTextAreaScroll: a scroll container whose only content is a text area that does not move. The
// container hands its scroll position to the area (qz::QZTextAreaRoot), which lays out and paints only the
// rows visible there, so a long log scrolls cheaply. Ctrl + wheel zooms the font; keys and commands
// addressed to the container reach the area.
#pragma once

#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/QZTextArea.h"

#include <cstdint>

namespace qz {

class QZTextAreaScroll;

// The area inside the wrapper: after its own layout pass it gives the wrapper the vertical range and
// follows its own visible top; it paints pulled by the wrapper's overscroll.
class QZTextAreaRoot : public QZTextArea {
    QZOBJECT(QZTextAreaRoot, QZTextArea)

public:
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

    QZTextAreaScroll* wrapper = nullptr;

protected:
    // The wrapper follows the area's visible top after the layout pass, so the area moves itself.
    int32_t scrollViewBy(int32_t dy) override;
};

// Application thread only.
class QZTextAreaScroll : public QZScrollContainerBase {
    QZOBJECT(QZTextAreaScroll, QZScrollContainerBase)

public:
    QZTextAreaScroll();
    ~QZTextAreaScroll() override;

    QZTextAreaRoot& getArea() { return area; }
    // Clamped to max(4 / the wrapper's font size in quarter pixels, 0.125) .. 8 (0.125 .. 8 without a
    // size); the area's font size becomes max(1, wrapper size x zoom) pixels.
    void setFontZoom(float zoom);
    float getFontZoom() const { return fontZoom; }

    void setText(const jx::ImmutableString& text) override { area.setText(text); }
    jx::ImmutableString getText() const override { return area.getText(); }

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& layoutArea, bool force, bool transformed) override;
    void onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) override;
    void onInflate(InflateContext& context) override;
    // The scroll-container keys, then the text area's eleven applied to the area, then "font-zoom".
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    bool measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>& extraLimits) override;
    void placeContent(const jx::RectT<int32_t>& r) override;
    // The area's text size plus its padding.
    jx::Vec2T<int32_t> getContentSize() const override;
    // The area's own width and height.
    jx::Vec2T<int32_t> getViewSize() const override;
    jx::RectT<int32_t> getViewRect() const override { return area.getRect(); }

    // The scroll offsets clamped into their ranges: where the area shows its text.
    jx::Vec2T<int64_t> clampedOffset() const;
    // After the area's layout pass: the vertical range from its text height, the position from its top.
    void followArea();

private:
    void showOffsetInArea();
    void applyFontZoom();

    QZTextAreaRoot area;
    float fontZoom = 1.0f;
};

} // namespace qz
