// QZListRow: binding to a list, the cells' placement words, measuring and placing the cells when the list's
// column generation moved, and the hit area grown into the gaps between rows.
#include "qz/widgets/listviews/QZListRow.h"

#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/listviews/QZListBoxBase.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace list_row {
// Keeps a row's cells in step with the columns of its list. Child hooks set up and clear a
// placement word per cell, the span and exclude setters edit it, and measuring and placing start
// from the row and its list. rowFlags packs a pending mark, two cross-axis modes and the
// generation last placed, so placeCellsIfNeeded can return early when nothing moved. onLayout and
// onResized both end there. Measuring and resizing fall back to QZWidget while list is null.
constexpr uint32_t kRowGravity = GravityBits::Left | GravityBits::Right | GravityBits::Top;
constexpr uint32_t kDisabledState = 1;
} // namespace list_row

QZListRow::QZListRow() {
    setGravity(list_row::kRowGravity);
}

QZListRow::~QZListRow() = default;

// Zeroing the stored generation forgets what was placed for the old list, whose counter has no
// relation to the new one's.
void QZListRow::setList(QZListBoxBase* newList) {
    if (newList == list) return;
    list = newList;
    rowFlags &= ~RowFlagBits::GenerationMask;
    invalidate(3, true);
}

void QZListRow::setChildColumnSpan(QZWidget* child, int32_t span) {
    CellPlacement p = readCellPlacement(child);
    if (p.span == span) return;
    p.span = span;
    writeCellPlacement(child, p);
    if (!(rowFlags & RowFlagBits::PlaceCells)) invalidate(3, true);
}

int32_t QZListRow::childColumnSpan(const QZWidget* child) const {
    return readCellPlacement(child).span;
}

void QZListRow::setChildColumnExclude(QZWidget* child, bool exclude) {
    CellPlacement p = readCellPlacement(child);
    if (p.excluded == exclude) return;
    p.excluded = exclude;
    writeCellPlacement(child, p);
    if (!(rowFlags & RowFlagBits::PlaceCells)) invalidate(3, true);
}

bool QZListRow::childColumnExclude(const QZWidget* child) const {
    return readCellPlacement(child).excluded;
}

// A stored column can be older than the list's present columns, so its range is checked on each
// call: column 3 gives -1 once the list has three columns.
int32_t QZListRow::getChildColumn(const QZWidget* child) const {
    if (!list) return -1;
    bool isWord = false;
    const CellPlacement p = readCellPlacement(child, &isWord);
    if (!isWord || p.column < 0 || p.column >= list->getColumnCount()) return -1;
    return p.column;
}

void QZListRow::setCrossAxisSize(int32_t mode) {
    // Two bits are kept: mode 2 becomes 2 << 1 = 4, the starting value of rowFlags, while mode 4
    // would become 8 and be masked to 0.
    const uint32_t bits = (uint32_t(mode) << RowFlagBits::CrossSizeShift) & RowFlagBits::CrossSizeMask;
    if ((rowFlags & RowFlagBits::CrossSizeMask) == bits) return;
    rowFlags = (rowFlags & ~RowFlagBits::CrossSizeMask) | bits;
    invalidate(2, true);
}

void QZListRow::setCrossAxisAlign(int32_t mode) {
    const uint32_t bits = (uint32_t(mode) << RowFlagBits::CrossAlignShift) & RowFlagBits::CrossAlignMask;
    if ((rowFlags & RowFlagBits::CrossAlignMask) == bits) return;
    rowFlags = (rowFlags & ~RowFlagBits::CrossAlignMask) | bits;
    invalidate(2, true);
}

CellPadding QZListRow::cellPadding() const {
    return {int32_t(padding[0]) + indent, padding[1], padding[2], padding[3]};
}

// Adds up rect.x from the row to just below the content widget, then takes off the left edge of
// the content's padding rect. A row at 4 in a layout at 10, with that edge at 6, gives 4 + 10 - 6
// = 8. The sum is 64-bit and clamped so that it fits the 32-bit result.
int32_t QZListRow::computeXOffset() const {
    QZWidget* content = list ? list->getContentWidget() : nullptr;
    int64_t x = 0;
    for (const QZWidget* w = this; w && w != content; w = w->getParent())
        x += w->rect.x;
    if (content) x -= content->getPaddingRect().x;
    return int32_t(std::clamp<int64_t>(x, -1000000000, 1000000000));
}

void QZListRow::placeCellsIfNeeded() {
    if (!list) return;
    const uint32_t generation = uint32_t(list->getLayoutGeneration()) << RowFlagBits::GenerationShift;
    if (generation == (rowFlags & RowFlagBits::GenerationMask) && !(rowFlags & RowFlagBits::PlaceCells))
        return;
    // Generation and mark are written before the cells are placed, so a mark raised during
    // placeCells survives for the next pass.
    rowFlags = (rowFlags & ~(RowFlagBits::GenerationMask | RowFlagBits::PlaceCells)) | generation;
    if (xOffset == kUnsetSize) xOffset = computeXOffset();
    const jx::RectT<int32_t> pr = getPaddingRect();
    const jx::Vec2T<int32_t> size{std::clamp(pr.w, 0, kUnrestrictedSize),
                                  std::clamp(pr.h, 0, kUnrestrictedSize)};
    placeCells(this, list, size, cellPadding(), xOffset, getCrossAxisSize(), getCrossAxisAlign(), 0, 0);
}

void QZListRow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    (void)force, (void)transformed;
    if (!list) return;
    xOffset = area.rootX - list->getListContentOrigin().x;
    placeCellsIfNeeded();
}

void QZListRow::onChildAdded(QZWidget* child, uint32_t info) {
    // The word is set up before the base class hears of the child, so code run from there can
    // already read the cell's span and exclusion.
    initCellPlacement(child);
    QZWidget::onChildAdded(child, info);
}

void QZListRow::onChildRemoved(QZWidget* child, uint32_t info) {
    clearCellPlacement(child);
    QZWidget::onChildRemoved(child, info);
}

void QZListRow::onResized(int32_t oldWidth, int32_t oldHeight) {
    if (!list) {
        QZWidget::onResized(oldWidth, oldHeight);
        return;
    }
    // A new size makes the placement stale even when the generation is unchanged, so the mark
    // forces a pass.
    rowFlags |= RowFlagBits::PlaceCells;
    placeCellsIfNeeded();
}

int32_t QZListRow::invalidateLayoutLevel(int32_t level) {
    if (level > 1) rowFlags |= RowFlagBits::PlaceCells;
    return QZWidget::invalidateLayoutLevel(level);
}

PreferredSize QZListRow::getPreferredContentSize(uint32_t available) {
    if (!list) return QZWidget::getPreferredContentSize(available);
    PreferredSize result;
    measureCells(result, this, list, available, cellPadding(), xOffset);
    return result;
}

bool QZListRow::managesChildLayout(QZWidget* child) const {
    return !(child && child->getParent() == this && readCellPlacement(child).excluded);
}

int32_t hitTestGrownByGap(QZWidget* widget, jx::Vec2T<int32_t> point, bool flag, int32_t gap) {
    (void)flag;
    if ((widget->getFlags() & WidgetFlags::IgnoreInput) || (widget->state & list_row::kDisabledState) ||
        widget->isDyingInTree() || widget->getVisibility() != 0 || !(widget->opacity > 0.0f)) {
        return HitCode::Miss;
    }
    const int64_t g = gap;
    // Half the gap, rounded down, goes before the widget and the rest after it. With a gap of 5,
    // lo is -2 and the far limit is the size + 3, so two neighbours 5 apart meet without a hole or
    // an overlap. Both axes grow the same way.
    const int64_t lo = -static_cast<int64_t>(std::floor(double(g) / 2.0));
    const int64_t x = point.x, y = point.y;
    if (x < lo || y < lo || x >= int64_t(widget->rect.w) + g + lo || y >= int64_t(widget->rect.h) + g + lo)
        return HitCode::Miss;
    return HitCode::WidgetAndChildren;
}

int32_t QZListRow::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    QZBoxLayout* box = typedCast<QZBoxLayout>(getParent());
    if (!box) return QZWidget::hitTest(point, flag);
    return hitTestGrownByGap(this, point, flag, box->getSpacing());
}

} // namespace qz
