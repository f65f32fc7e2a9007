// qz::QZListRow: a row of a list whose children are cells. The row asks its list where the columns are and
// puts each cell into one column or a run of columns; while rows are measured they feed their cells' sizes
// back into the columns. Without a list the row behaves as a plain widget.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/widgets/listviews/ListCells.h"

#include <cstdint>

namespace qz {

class QZListBoxBase;

namespace RowFlagBits {
inline constexpr uint32_t PlaceCells = 0x1;
inline constexpr uint32_t CrossSizeShift = 1, CrossSizeMask = 0x6;
inline constexpr uint32_t CrossAlignShift = 3, CrossAlignMask = 0x38;
inline constexpr uint32_t GenerationShift = 16, GenerationMask = 0xFFFF0000u;
} // namespace RowFlagBits

class QZListRow : public QZWidget {
    QZOBJECT(QZListRow, QZWidget)

public:
    QZListRow();
    ~QZListRow() override;

    // Binds the row to a list (null unbinds); a change forgets the placement generation and invalidates.
    void setList(QZListBoxBase* newList);
    QZListBoxBase* getList() const noexcept { return list; }
    void setChildColumnSpan(QZWidget* child, int32_t span);
    int32_t childColumnSpan(const QZWidget* child) const;
    void setChildColumnExclude(QZWidget* child, bool exclude);
    bool childColumnExclude(const QZWidget* child) const;
    // The column the last placement gave the child; -1 without a list, a placement word or a valid column.
    int32_t getChildColumn(const QZWidget* child) const;
    void setCrossAxisSize(int32_t mode);
    void setCrossAxisAlign(int32_t mode);
    int32_t getCrossAxisSize() const noexcept {
        return int32_t((rowFlags & RowFlagBits::CrossSizeMask) >> RowFlagBits::CrossSizeShift);
    }
    int32_t getCrossAxisAlign() const noexcept {
        return int32_t((rowFlags & RowFlagBits::CrossAlignMask) >> RowFlagBits::CrossAlignShift);
    }
    void setIndent(int32_t value) noexcept { indent = value; }
    int32_t getIndent() const noexcept { return indent; }
    int32_t getXOffset() const noexcept { return xOffset; }
    // Places the cells when the list's generation moved or the row was marked.
    void placeCellsIfNeeded();

    // --- QZWidget.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onChildInflated(QZWidget* child, InflateContext& context) override;
    void onInflate(InflateContext& context) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    // Every cell but a column-excluded one is placed by the row.
    bool managesChildLayout(QZWidget* child) const override;

    QZListBoxBase* list = nullptr;
    int32_t xOffset = kUnsetSize;
    int32_t indent = 0;
    uint32_t rowFlags = 4;

protected:
    CellPadding cellPadding() const;
    int32_t computeXOffset() const;
};

// The hit test of a row or row layout: the widget's area grown by its parent box layout's spacing, so that a
// press in the gap between two rows hits one of them.
int32_t hitTestGrownByGap(QZWidget* widget, jx::Vec2T<int32_t> point, bool flag, int32_t gap);

} // namespace qz
