// qz::QZListBoxBase: the base of every list-like view: a scroll container whose content is a stack of rows,
// with an optional column header and a shared set of columns that cut every row and the header into cells.
// It owns the column records, arranges them (the column layout), lets the user drag column boundaries,
// resolves the row and column spacing from the style and keeps the layout generation through which rows
// and header learn that the columns moved. What the content widget is, subclasses decide.
#pragma once

#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/listviews/ListColumn.h"
#include "qz/widgets/listviews/QZListHeader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

class QZListBoxLayout;
struct ColumnInfo;

// Column totals with spacing: minimum, preferred and maximum width.
struct ColumnsSize {
    int32_t min = 0;
    int32_t preferred = 0;
    int32_t max = kColumnMaxWidth;
};

// Cells may grow the column array up to this many columns; setColumns is not limited.
inline constexpr int32_t kMaxColumnsFromCells = 1024;
// Effective spacings are kept within this magnitude, so that column sums stay far from overflowing.
inline constexpr int32_t kMaxListSpacing = 30000;
// The mouse cursor over a column boundary.
inline constexpr int32_t kColumnResizeCursor = 31;

class QZListBoxBase : public QZScrollContainer {
    QZOBJECT(QZListBoxBase, QZScrollContainer)

public:
    QZListBoxBase();
    ~QZListBoxBase() override;

    // --- New slots.
    virtual void setPaintRowSpaces(bool on);
    // The widget that holds the rows: its padding-rectangle width is the width the columns share and its
    // padding-rectangle coordinates are those of ListColumn::x.
    virtual QZWidget* getContentWidget() = 0;
    // Called with true before and false after the list's own layout work in onLayout and onResized.
    virtual void setInLayoutPass(bool on) = 0;
    virtual void onRowSpacingChanged(int32_t spacing);

    // --- Spacing (device pixels; -5555 = from the style).
    int32_t getRowSpacing();
    int32_t getColumnSpacing();
    int32_t computeRowSpacing() const;
    int32_t computeColumnSpacing() const;
    void setRowSpacing(int32_t value);
    void setColumnSpacing(int32_t value);
    // The explicit values, -5555 while the style decides (the property getters).
    int32_t getExplicitRowSpacing() const noexcept { return rowSpacingExplicit ? rowSpacing : kUnsetSize; }
    int32_t getExplicitColumnSpacing() const noexcept {
        return columnSpacingExplicit ? columnSpacing : kUnsetSize;
    }
    // Takes the style's spacings where no explicit value is set. Column first when `columnFirst`.
    void refreshSpacingFromStyle(bool columnFirst);

    // --- Settings.
    void setColumnSizing(ColumnSizing sizing);
    ColumnSizing getColumnSizing() const noexcept { return columnSizing; }
    void setColumnDistribution(LayoutDistribution distribution);
    LayoutDistribution getColumnDistribution() const noexcept { return columnDistribution; }
    void setShowHeader(bool on);
    bool getShowHeader() const noexcept { return showHeader; }
    void setPaintColumnSpaces(bool on);
    bool getPaintColumnSpaces() const noexcept { return paintColumnSpaces; }
    bool getPaintRowSpaces() const noexcept { return paintRowSpaces; }
    void setUseCellGravity(bool on) noexcept { useCellGravity = on; }
    bool getUseCellGravity() const noexcept { return useCellGravity; }

    // --- Columns.
    void setColumns(std::span<const ColumnInfo> columns);
    void clearColumns();
    void resetColumnSizes();
    // Raises the limits of column `index` (growing the array when needed) and ORs in the gravity.
    void updateColumnFromCell(int64_t index, int32_t min, int32_t preferred, int32_t max, uint32_t gravity);
    void invalidateColumns();
    void measureColumns();
    ColumnsSize getColumnsSize();
    void layoutColumns();
    // The column whose right boundary lies under a point (list coordinates), or -1. Pointer kind 0 mouse,
    // 1 touch.
    int32_t hitTestColumnBoundary(jx::Vec2T<int32_t> point, int32_t pointerKind);
    int32_t getColumnCount() const noexcept { return static_cast<int32_t>(columns.size()); }
    const ListColumn& getColumn(int32_t index) const { return columns[static_cast<size_t>(index)]; }
    std::vector<ListColumn>& getColumns() noexcept { return columns; }
    const std::vector<ListColumn>& getColumns() const noexcept { return columns; }
    uint16_t getLayoutGeneration() const noexcept { return layoutGeneration; }
    int32_t getFirstVisibleColumn() const noexcept { return firstVisibleColumn; }
    int32_t getLastVisibleColumn() const noexcept { return lastVisibleColumn; }
    int32_t getVisibleColumnsWidth() const noexcept { return visibleColumnsWidth; }
    QZListHeader& getHeader() noexcept { return header; }
    bool isResizingColumn() const noexcept { return resizing; }
    int32_t getResizeColumn() const noexcept { return resizeColumn; }
    // The content widget's padding-rectangle origin in the coordinates the layout pass hands to widgets.
    jx::Vec2T<int32_t> getListContentOrigin() const noexcept { return listContentOrigin; }

    // --- Attached row layouts (managed by QZListBoxLayout::attachToList).
    QZListBoxLayout* getAttachedLayouts() const noexcept { return attachedLayouts; }

    // --- QZWidget.
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    MouseCursor getMouseCursor() const override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    bool takeStyleSettings(const css::ComputedStyle* style) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    // Fields, in order.
    std::vector<ListColumn> columns;
    uint16_t layoutGeneration = 0;
    int32_t firstVisibleColumn = 0;
    int32_t lastVisibleColumn = 0;
    int32_t lastAvailableWidth = 0;
    int32_t visibleColumnsWidth = 0;
    int32_t columnsMin = 0;
    int32_t columnsPreferred = 0;
    int32_t columnsMax = kColumnMaxWidth;
    bool columnsDirty = true;
    bool columnSizesDirty = true;
    QZListHeader header;
    int32_t rowSpacing = kUnsetSize;
    int32_t columnSpacing = kUnsetSize;
    int32_t resizeColumn = -1;
    int32_t resizeGrabOffset = 0;
    bool showHeader = false;
    bool resizing = false;
    bool rowSpacingExplicit = false;
    bool columnSpacingExplicit = false;
    bool paintColumnSpaces = false;
    bool paintRowSpaces = false;
    bool useCellGravity = true;
    LayoutDistribution columnDistribution = LayoutDistribution::Gravity;
    ColumnSizing columnSizing = ColumnSizing::HeaderFixed;
    QZListBoxLayout* attachedLayouts = nullptr;
    jx::Vec2T<int32_t> listContentOrigin{};
    bool warnedColumnLimit = false; // one warning per list when cells ask for too many columns

protected:
    // A new column record with the weight the current sizing gives new columns.
    ListColumn makeDefaultColumn() const;
    // The columns' measurement and (unless measureOnly) placement for an available width.
    void arrangeColumns(int32_t available, bool measureOnly);
    bool onColumnDrag(const WidgetEvent& event);
    bool isOwnContent(QZWidget* deepest) const;
    // For views whose row engine keeps the vertical range and position (the virtual list, the tree view):
    // the content widget spans the viewport's height at the columns' x and width, and only the horizontal
    // range follows the content.
    void placeEngineContent(QZWidget& content, const jx::RectT<int32_t>& r);
    // The settings such a view starts with: vertical scrolling only, the content widget filling the viewport
    // and moving its rows itself (the content root does not shift it by the vertical position), and the
    // view taking the key focus for its rows.
    void setUpEngineContent(QZWidget& content);
    void updateHorizontalScrollRange(jx::Vec2T<int32_t> extent);
    // The key routing of such a view's onEvent. In the column header an arrow or gamepad direction press
    // moves the focus into the view (other header keys go to this class's handler); a key or shortcut event
    // aimed at a widget inside is dispatched again from the view; one aimed at the view goes to
    // handleViewKey, and when that consumed it the view takes the focus unless keepsFocusAfterKey. False for
    // any other event, leaving `consumed` alone.
    bool routeKeyEvent(const WidgetEvent& event, bool& consumed);
    virtual bool handleViewKey(const WidgetEvent&) { return false; }
    // True while a handled key must leave the focus where it is (an inline editor holds it).
    virtual bool keepsFocusAfterKey() const { return false; }

    friend class QZListBoxLayout;
};

} // namespace qz
