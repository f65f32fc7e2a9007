// The cells of a list row or header: the placement word each child keeps in its layout value, and the two
// routines that measure cells into the list's columns and place them over the columns; also the column
// gap rule painted by list layouts and the header.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/DpiScaling.h"

#include <cstdint>

namespace qz {

class DrawList;
class QZListBoxBase;
class QZWidget;

// The 64-bit placement word of a cell: bits 0-29 the column of the last placement (signed; negative none),
// bit 30 the cell's own visibility was "invisible", bit 31 "column-exclude", bits 32-63 "column-span".
struct CellPlacement {
    int32_t column = 0;
    bool invisible = false;
    bool excluded = false;
    int32_t span = 1;

    static constexpr uint64_t kColumnMask = 0x3FFFFFFFu;
    static constexpr uint64_t kInvisibleBit = 1ull << 30;
    static constexpr uint64_t kExcludedBit = 1ull << 31;

    uint64_t pack() const noexcept;
    static CellPlacement unpack(uint64_t word) noexcept;
};

// The child's placement word; column 0, span 1 when its layout value holds none. `isWord` says whether it
// did.
CellPlacement readCellPlacement(const QZWidget* child, bool* isWord = nullptr);
void writeCellPlacement(QZWidget* child, const CellPlacement& placement);
// The word a child gets when added to a row or header (column 0, span 1); removal clears the value.
void initCellPlacement(QZWidget* child);
void clearCellPlacement(QZWidget* child);

// The padding handed to the cell routines: left, top, right, bottom.
struct CellPadding {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Measures the children of `widget` into the list's columns (raising their limits through
// updateColumnFromCell) and answers the widget's content constraints. `available` is packAvailable;
// an x offset of -5555 counts as 0.
void measureCells(PreferredSize& result, QZWidget* widget, QZListBoxBase* list, uint32_t available,
                  const CellPadding& padding, int32_t xOffset);

// Places the children of `widget` over the list's columns. The extras widen cells at inner column
// boundaries (the header's buttons reach into the column gaps); rows pass 0.
void placeCells(QZWidget* widget, QZListBoxBase* list, jx::Vec2T<int32_t> size, const CellPadding& padding,
                int32_t xOffset, int32_t crossAxisSize, int32_t crossAxisAlign, int32_t leftExtra,
                int32_t rightExtra);

// Fills the gap rule (colour in the high 32 bits, width in the low 32 bits, as getGapRule answers) centred
// in each gap between visible columns, over the widget's height; x base is the columns' origin in the
// widget's coordinates. Nothing without a rule, a gap or a visible column.
void paintColumnSeparators(DrawList* painter, const QZWidget* widget, const QZListBoxBase* list, int32_t gap,
                           uint64_t gapRule, int32_t xBase);

} // namespace qz
