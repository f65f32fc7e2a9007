// qz::QZListHeader: the column header every list box embeds, one qz::QZColumnButton per column lined up
// with the columns below and re-placed when they move; it paints the separators between the buttons, moves
// focus between buttons with the arrow keys and shows one sort arrow. Sorting itself is the view's job: a
// click on a button reaches the view as an ordinary Click.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZIcon.h"

#include <cstdint>

namespace qz {

class QZListBoxBase;
struct ListColumn;

namespace HeaderFlagBits {
inline constexpr uint32_t PlaceButtons = 0x1;
inline constexpr uint32_t CrossSizeShift = 1, CrossSizeMask = 0x6;
inline constexpr uint32_t CrossAlignShift = 3, CrossAlignMask = 0x38;
inline constexpr uint32_t RefreshTexts = 0x80;
inline constexpr uint32_t LayoutHeld = 0x100;
inline constexpr uint32_t GenerationShift = 9, GenerationMask = 0x1FFFE00;
} // namespace HeaderFlagBits

// Focus moves between header buttons use this reason (the arrow keys' FocusReason).
inline constexpr int32_t kHeaderFocusReason = 148;

class QZColumnButton : public QZButton {
    QZOBJECT(QZColumnButton, QZButton)

public:
    QZColumnButton();
    ~QZColumnButton() override;

    // 1 shows the "down" arrow, 2 the "up" arrow, anything else none. Nothing when unchanged.
    void setSortOrder(int32_t order);
    int32_t getSortOrder() const noexcept { return sortOrder; }
    int32_t getColumnIndex() const noexcept { return columnIndex; }
    QZIcon& getSortIcon() noexcept { return sortIcon; }

    int32_t columnIndex = 0;
    QZIcon sortIcon;
    int32_t sortOrder = 0;
};

class QZListHeader : public QZWidget {
    QZOBJECT(QZListHeader, QZWidget)

public:
    explicit QZListHeader(QZListBoxBase* owner);
    ~QZListHeader() override;

    // A new button for column `index` (its text is set by the caller).
    virtual QZWidget* createColumnButton(const ListColumn& column, int32_t index);

    // Column -1 (or order 0) clears the arrow; stored even for columns without a button.
    void setSortIndicator(int32_t column, int32_t order);
    int32_t getSortColumn() const noexcept { return sortColumn; }
    int32_t getSortOrder() const noexcept { return sortOrder; }
    // While held, resizes only mark the header; the owner places it once after arranging the columns.
    void setLayoutHeld(bool held);
    bool isLayoutHeld() const noexcept { return (headerFlags & HeaderFlagBits::LayoutHeld) != 0; }
    // Places the buttons when the list's columns moved or the header was marked.
    void relayout();
    // Rebuilds the buttons when their number or texts are out of date.
    void rebuildButtons();
    // Marks the header for a rebuild of its buttons and a new placement (the list's columns were cleared).
    void markForRebuild() noexcept {
        headerFlags |= HeaderFlagBits::PlaceButtons | HeaderFlagBits::RefreshTexts;
    }
    bool isMarkedForRebuild() const noexcept {
        const uint32_t both = HeaderFlagBits::PlaceButtons | HeaderFlagBits::RefreshTexts;
        return (headerFlags & both) == both;
    }
    // The header's own gap between buttons (computed from the style when unknown).
    int32_t getSpacing();
    int32_t getXOffset() const noexcept { return xOffset; }
    QZListBoxBase* getList() const noexcept { return list; }

    // --- QZWidget.
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaint(DrawList* painter, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    bool takeStyleSettings(const css::ComputedStyle* style) override;
    bool managesChildLayout(QZWidget* child) const override {
        (void)child;
        return true;
    }

    QZListBoxBase* list = nullptr;
    uint32_t headerFlags = 4;
    int32_t xOffset = kUnsetSize;
    int32_t spacing = kUnsetSize;
    int32_t sortColumn = -1;
    int32_t sortOrder = 1;

private:
    int32_t computeSpacing() const;
    void refreshSpacing();
    // The header's left edge in the columns' coordinates.
    int32_t computeXOffset() const;
    bool moveFocus(bool forward);
};

} // namespace qz
