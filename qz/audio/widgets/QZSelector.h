// qz::QZSelector: a grid of mutually exclusive options (a segmented switch, a small radio matrix). Each cell
// shows a label or an icon; the value is the selected index plus the lower end of a range. Cells are styled
// as elements of type QZSelectorOption, with the classes "selected" and "previous" and the hovered state.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"
#include "qz/css/WidgetStyleKey.h"

#include <cstdint>
#include <vector>

namespace qz {

namespace css {
struct ComputedStyle;
class StyleContext;
} // namespace css

// The style of a virtual child element of a widget: its type and classes under the widget's style entry.
class OptionStyle {
public:
    OptionStyle() = default;
    ~OptionStyle();
    OptionStyle(const OptionStyle&) = delete;
    OptionStyle& operator=(const OptionStyle&) = delete;

    void init(QZWidget* owner, QZID type);
    // Into the first free of four slots, unless present.
    void addClass(QZID classId);
    // The element's entry for the extra state bits (StateBits::Hovered), re-resolved when the owner's
    // context or style changed; null while the owner has no current style.
    const css::ComputedStyle* entryForState(uint32_t extraState);

private:
    void dropStyle();

    QZWidget* owner_ = nullptr;
    css::StyleContext* context_ = nullptr; // one reference held
    const void* ownerTable_ = nullptr;
    css::WidgetStyleKey key_{};
};

// Application thread only.
class QZSelector : public QZWidget {
    QZOBJECT(QZSelector, QZWidget)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    QZSelector();
    ~QZSelector() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onHoverChanged(bool hovered, int32_t reason) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    // Selects the option nearest to x − rangeMin, halves away from zero; a value that is not finite
    // changes nothing.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return double(std::max(selected, 0)) + rangeMin; }
    int32_t getValueKind() const override { return 2; }

    // One label per entry (null: empty); the icons are cleared.
    void setOptions(const char* const* labels, int32_t count);
    // One icon name per current option; entries past `count` or empty ones have none.
    void setOptionIcons(const char* const* names, int32_t count);
    // Non-finite ends change nothing.
    void setRange(double min, double max);
    void setColumns(int32_t n);
    // 0 or less: fitted to the cells; a value that is not finite changes nothing.
    void setFontSize(float px);
    void setHorizontalFirst(bool on);
    void setPreviousSelected(int32_t index);
    void setAllowNoSelection(bool on) noexcept { allowNoSelection = on; }
    void setChangeOnHover(bool on) noexcept { changeOnHover = on; }
    void setPointerPending(bool on) noexcept { pointerPending = on; }
    // Clamped into the options (−1 allowed with allowNoSelection); a change repaints and dispatches
    // Changed, pending as given.
    void setSelectedIndex(int32_t index, bool pending);

    int32_t getColumns() const noexcept { return columns; }
    float getFontSize() const noexcept { return fontSize; }
    bool getHorizontalFirst() const noexcept { return horizontalFirst; }
    bool getAllowNoSelection() const noexcept { return allowNoSelection; }
    bool getChangeOnHover() const noexcept { return changeOnHover; }
    bool getPointerPending() const noexcept { return pointerPending; }
    int32_t getSelectedIndex() const noexcept { return selected; }
    int32_t getHoveredIndex() const noexcept { return hovered; }
    int32_t getPreviousSelected() const noexcept { return previousSelected; }
    int32_t getOptionCount() const noexcept { return int32_t(options.size()); }
    jx::RangeD getRange() const noexcept { return {rangeMin, rangeMax}; }
    float getEffectiveFontSize() const noexcept { return effectiveFontSize; }
    int32_t columnCount() const;
    int32_t rowCount() const;

    // The option under a point (widget coordinates), −1 for none; points outside the grid map to the
    // nearest edge cell.
    int32_t indexAt(jx::Vec2T<int32_t> p) const;
    // The cell origin of option i (widget coordinates).
    jx::Vec2T<int32_t> cellOrigin(int32_t i) const;
    // Moves the selection by a grid step, wrapping and skipping empty cells.
    void moveSelection(int32_t dx, int32_t dy);
    void updateFontSize();

private:
    struct Grid {
        int32_t x0, y0, w, h, margin, cols, rows;
        double cw, ch;
    };
    Grid grid() const;
    jx::Vec2T<int32_t> cellOf(int32_t i, const Grid& g) const;
    int32_t indexOfCell(int32_t col, int32_t row, const Grid& g) const;
    bool ensureStyles();

    std::vector<jx::ImmutableString> options;
    std::vector<jx::ImmutableString> icons;
    OptionStyle optionStyles[3];
    bool stylesReady = false;
    double rangeMin = 0.0;
    double rangeMax = 1.0;
    int32_t columns = 1;
    int32_t selected = -1;
    int32_t hovered = -1;
    int32_t previousSelected = -1;
    float effectiveFontSize = 12.0f;
    float fontSize = 0.0f;
    bool horizontalFirst = false;
    bool allowNoSelection = false;
    bool changeOnHover = false;
    bool pointerPending = false;
};

} // namespace qz
