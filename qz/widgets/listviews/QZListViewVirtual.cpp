// The virtual list view: construction, the source and its change batches, row binding and recycling, the
// view's share of layout and scrolling, and its settings.
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include "qz/core/UIContext.h"
#include "qz/models/ProxySourceFilterSort.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Shows the direct children of one root item through a small set of reusable rows. Source
// notifications do not touch rows: they are recorded in container.changes and the container is
// invalidated, and syncRows applies them at the next layout or size request. acquireRow binds a
// pooled or new row to an item and recycleRow takes it back. Current, lead and hover items are
// kept as indexes that outlast their rows, while the matching row pointers are set and cleared as
// rows come and go. Widgets taken out during this work are parked in deleteLater and freed when
// the layout is done.
const QZID kSeparatorClass = jx::hashId("separator");
// The scroll container's default viewport height at 96 DPI, which a preferred row count replaces.
constexpr int32_t kDefaultViewportHeight = 100;

} // namespace

QZListViewVirtual::QZListViewVirtual() : container(*this) {
    setUpEngineContent(container);
    // The container accepts an insertion only for the moment it is itself put into the root, and
    // the flag is taken back right after.
    container.insertAllowed = 1;
    root.insertChildRelative(&container, ChildRelation::Before, nullptr, 0);
    container.insertAllowed = 0;
    ItemSelectionSource::setSelectionViewer(this, &selection);
}

QZListViewVirtual::~QZListViewVirtual() {
    // The container is a member of this object, so it is unlinked from its parent before the
    // members are destroyed. The viewers and sources are detached next, and the parked and pooled
    // rows go last.
    if (container.getParent()) container.getParent()->removeChild(&container, 0);
    ItemSelectionSource::setSelectionViewer(this, nullptr);
    ItemSourceViewer::setSource(nullptr, nullptr, false);
    selection.setSource(nullptr, nullptr, false);
    deleteLater.clear();
    rowPool.clear();
}

// --- Source.

void QZListViewVirtual::setItemSource(ItemSource* source, const ItemIndex& rootIndexArg,
                                      ItemWidgetDelegate* delegate) {
    // Compares the root as it was assigned, not the result of rootIndex, so an invalid root
    // matches an invalid root even though rootIndex would name the source's own.
    if (source == getSource() && delegate == getDelegate() && rootIndexArg == rootItem.index()) return;
    // Has to run before the source is swapped, while the old indexes still belong to the current
    // source. It also releases rootItem, so the new root is assigned after it.
    onSourceChanging(source, delegate);
    ItemSourceViewer::setSource(source, delegate, false);
    rootItem.assign(rootIndexArg);
    onSourceChanged();
}

// An unset root stands for the top level of the source. Without a source the result is invalid.
ItemIndex QZListViewVirtual::rootIndex() const {
    ItemSource* source = getSource();
    if (!source) return {};
    const ItemIndex& r = rootItem.index();
    return r.isValid() ? r : rootIndexOf(source);
}

// Rows are brought up to date first, because the two lookups after it search among them by item.
void QZListViewVirtual::syncRows() {
    container.applyPendingChanges();
    updateCurrentRow();
    updateSelectionLeadRow();
}

// The row pointers are dropped at once, since the rows they point to will be replaced when the
// reset is applied.
void QZListViewVirtual::resetRows() {
    selectionLeadRow = currentRow = hoverRow = nullptr;
    container.changes.markReset();
    container.invalidate(3, true);
}

void QZListViewVirtual::onSourceDestroyed() {
    onSourceChanging(nullptr, nullptr);
}

// Lets go of everything that refers to the old source: the items, the rows, the selection and the
// root. The arguments are not used, which lets onSourceDestroyed pass null for both.
void QZListViewVirtual::onSourceChanging(ItemSource*, ItemWidgetDelegate*) {
    currentItem.release();
    selectionLeadItem.release();
    hoverItem.release();
    resetRows();
    // Detached with notification, so the selection drops its ranges and current item: they belong to the
    // old source or root, and re-attaching must not bring them back.
    selection.setSource(nullptr, nullptr, true);
    rootItem.release();
}

void QZListViewVirtual::onSourceChanged() {
    clearColumns();
    ItemSource* source = getSource();
    if (!source) {
        syncRows();
        return;
    }
    // A negative column count is raised to 0, since converted to size_t it would ask for an
    // enormous vector.
    std::vector<ColumnInfo> infos(size_t(std::max(source->columnCount(), 0)));
    for (size_t c = 0; c < infos.size(); ++c)
        source->columnInfo(int32_t(c), infos[c]);
    setColumns(infos);
    selection.setSource(source, nullptr, false);
}

// The list is flat, so changes under any other parent concern no row here. This holds for
// insertions and removals too.
void QZListViewVirtual::onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (parent != rootIndex()) return;
    container.changes.recordChanged(ranges);
    container.invalidate(3, true);
}

void QZListViewVirtual::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    if (parent != rootIndex()) return;
    container.changes.recordInserted(ranges);
    container.invalidate(3, true);
}

void QZListViewVirtual::onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    const ItemIndex& r = rootItem.index();
    // Applies when the list shows the children of an item that is itself being removed or lies
    // below a removed one. Example: the root is row 2 and rows 1 to 3 of its parent go. With an
    // unset root there is no such item.
    if (r.isValid() && ranges.containsItemOrAncestor(parent, r)) {
        // The listed parent itself goes: fall back to the source's top level.
        onResetBegin();
        rootItem.release();
        onResetEnd();
        return;
    }
    if (parent != rootIndex()) return;
    container.changes.recordRemoved(ranges);
    container.invalidate(3, true);
}

// --- Rows.

QZVirtualListRow* QZListViewVirtual::acquireRow(const ItemIndex& index) {
    // Rows come back from the pool with their old cells, which buildRowCells offers for reuse, but
    // with their states cleared by recycleRow. That is why the states below mostly need setting
    // and not clearing.
    std::unique_ptr<QZVirtualListRow> row;
    if (!rowPool.empty()) {
        row = std::move(rowPool.back());
        rowPool.pop_back();
    } else {
        row = std::make_unique<QZVirtualListRow>();
    }
    QZVirtualListRow* r = row.release(); // owned by the container from now on
    r->item = index;
    r->setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top);
    r->setList(this);
    // A row without an item is returned empty. deferDelete unlinks the cell, so firstChild moves
    // on and the loop ends.
    if (!index.isValid()) {
        while (QZWidget* cell = r->firstChild())
            deferDelete(cell);
        return r;
    }
    const bool focused = getFocusedWidget() == this;
    // The current, lead and hover items may have had no row until now. Binding one of them
    // restores both the pointer and the look that recycleRow took away.
    if (index == currentItem.index()) {
        currentRow = r;
        r->changeState(StateBits::Focused, focused);
    }
    if (index == selectionLeadItem.index()) {
        selectionLeadRow = r;
        r->changeState(StateBits::Selected, true);
    }
    if (index == hoverItem.index()) {
        hoverRow = r;
        r->changeState(StateBits::Hovered, true);
    }
    ItemSource* source = getSource();
    r->itemFlags = source ? source->itemFlags(index) : 0;
    // recycleRow leaves the class in place, so a row that last showed a separator has to lose it
    // here.
    if (r->itemFlags & ItemFlags::kSeparator)
        r->addCssClass(kSeparatorClass);
    else
        r->removeClass(kSeparatorClass);
    r->changeState(StateBits::Disabled, r->itemFlags & ItemFlags::kDisabled);
    // Rows made for the band take their selected state from the selection.
    if (selection.isSelected(index)) r->changeState(StateBits::Selected, true);
    // A hidden row keeps whatever cells it has and is not reported to onRowBound. recycleRow makes
    // it visible again for its next item.
    if (r->itemFlags & ItemFlags::kHidden) {
        r->setVisibility(2);
        return r;
    }
    updateItemWidget(ItemWidgetUpdate::kAll, index, r);
    buildRowCells(r, index);
    onRowBound(r);
    return r;
}

// Goes through the columns while offering the old cell at the same place to createItemWidget,
// which may hand it back or supply another. Old cells left over at the end, or after a column
// without a cell, are removed.
void QZListViewVirtual::buildRowCells(QZVirtualListRow* row, const ItemIndex& index) {
    ItemSource* source = getSource();
    const int32_t n = source ? source->columnCount() : 0;
    QZWidget* candidate = row->firstChild();
    for (int32_t c = 0; c < n;) {
        int32_t span = 1;
        QZWidget* cell = createItemWidget(index, c, candidate, &span);
        if (!cell) break;
        if (cell != candidate) {
            // The new cell goes in before the old one, which is then unlinked. With A and B,
            // replacing A by X gives X A B and then X B, so the next candidate is B.
            row->insertChildRelative(cell, ChildRelation::Before, candidate, 0);
            if (candidate) deferDelete(candidate);
        }
        row->setChildColumnSpan(cell, span);
        c = span < 1 ? n : c + span;
        candidate = cell->nextInList();
    }
    while (candidate) {
        // Read before deferDelete, which unlinks the widget from its siblings.
        QZWidget* next = candidate->nextInList();
        deferDelete(candidate);
        candidate = next;
    }
}

// Takes a row out of the container and makes it neutral for its next item. The cells stay in it
// for reuse.
void QZListViewVirtual::recycleRow(QZVirtualListRow* row) {
    if (row->getParent()) row->getParent()->removeChild(row, 0);
    // The pointers must not go on naming a row that may soon show another item. The items
    // themselves are kept, so acquireRow can find the row again.
    if (selectionLeadRow == row) selectionLeadRow = nullptr;
    if (currentRow == row) currentRow = nullptr;
    if (hoverRow == row) hoverRow = nullptr;
    row->item = {};
    row->itemFlags = 0;
    row->setVisibility(0);
    row->changeState(StateBits::Disabled | StateBits::Selected | StateBits::Focused | StateBits::Hovered,
                     false);
    // The pool takes over ownership up to its limit. Rows beyond that are parked for deletion
    // rather than deleted in the middle of a layout.
    if (rowPool.size() < kRowPoolLimit)
        rowPool.emplace_back(row);
    else
        deleteLater.emplace_back(row);
}

// Unlinks the widget now and frees it later, so code further up the call that still holds a
// pointer to it does not meet freed memory before the layout ends.
void QZListViewVirtual::deferDelete(QZWidget* widget) {
    if (QZWidget* parent = widget->getParent()) parent->removeChild(widget, 0);
    deleteLater.emplace_back(widget);
}

void QZListViewVirtual::deleteLaterWidgets() {
    deleteLater.clear();
}

// Called as the last step of acquireRow, when the cells are in place. Empty and hidden rows do not
// get here.
void QZListViewVirtual::onRowBound(QZVirtualListRow*) {}

void QZListViewVirtual::updateCurrentRow() {
    const ItemIndex& item = currentItem.index();
    if (!item.isValid()) {
        if (currentRow) currentRow->changeState(StateBits::Focused, false);
        currentRow = nullptr;
        return;
    }
    if (currentRow && currentRow->item == item) return;
    if (currentRow) currentRow->changeState(StateBits::Focused, false);
    // Null when the item has no row at present. The item stays current, and acquireRow sets the
    // pointer when a row is bound to it.
    currentRow = container.rowForIndex(item);
    if (currentRow) currentRow->changeState(StateBits::Focused, getFocusedWidget() == this);
}

void QZListViewVirtual::updateSelectionLeadRow() {
    const ItemIndex& item = selectionLeadItem.index();
    selectionLeadRow = item.isValid() ? container.rowForIndex(item) : nullptr;
}

// --- Layout and scrolling.

void QZListViewVirtual::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Changes go in before the base class lays out, and parked widgets are freed after it, when
    // the layout no longer uses them.
    syncRows();
    QZListBoxBase::onLayout(area, force, transformed);
    deleteLaterWidgets();
}

void QZListViewVirtual::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZListBoxBase::onPaddingRectChanged(oldPaddingRect);
    container.invalidate(3, true);
}

void QZListViewVirtual::onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) {
    QZListBoxBase::onScrollPositionChanged(position, change);
    const ScrollInfo& s = scrollInfo;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const int64_t clamped = std::clamp(s.y, s.minY, std::max(s.minY, s.maxY));
    // Scrolling beyond the ends needs no new rows: with a range of 0 to 500 and a last position of
    // 500, a position of 520 is clamped to 500 and nothing happens. If a re-measure is already
    // requested, it is left alone so that the reset below does not cancel it.
    if (clamped != container.engine.lastScrollPosition && !container.engine.remeasure) {
        container.invalidate(3, true);
        container.engine.remeasure = 0; // a scroll moves rows, it does not re-measure them
    }
}

QZWidget* QZListViewVirtual::getContentRoot(QZWidget*) {
    return this;
}

PreferredSize QZListViewVirtual::getPreferredContentSize(uint32_t available) {
    syncRows();
    // Laid out first so that averagePitch, used below, reflects the present rows.
    container.layoutRows();
    PreferredSize size = QZListBoxBase::getPreferredContentSize(available);
    // A preferred row count replaces the scroll container's default viewport height, when the height does
    // not follow the content anyway.
    if (visibleRowCount > 0 && !getScrollAxisY().adaptsToContent()) {
        const int64_t rows = std::llround(visibleRowCount * container.engine.averagePitch);
        // Swaps the default viewport for the wanted rows and keeps the rest of the height. At 96
        // DPI, a preferred height of 130 with 8 rows of 24.5 gives 130 - 100 + 196 = 226.
        const int64_t pref = int64_t(size.prefHeight) - getDpiRatio().scale(kDefaultViewportHeight) + rows;
        size.prefHeight = int32_t(std::clamp<int64_t>(pref, size.minHeight, INT32_MAX));
        size.maxHeight = std::max(size.maxHeight, size.prefHeight);
    }
    return size;
}

bool QZListViewVirtual::measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>&) {
    out = container.getSizeConstraints(available);
    const ColumnsSize columns = getColumnsSize();
    out.minWidth = columns.min;
    out.prefWidth = columns.preferred;
    out.maxWidth = columns.max;
    // The extent includes the vertical padding, which is taken off here: 1000 with 4 above and 4
    // below leaves 992. The calculation is in 64 bits and capped, since a long list can exceed an
    // int32_t.
    const int64_t height =
        std::min<int64_t>(container.engine.contentExtent - padding[1] - padding[3], INT32_MAX);
    out.minHeight = out.prefHeight = out.maxHeight = int32_t(std::max<int64_t>(height, 0));
    return true;
}

void QZListViewVirtual::placeContent(const jx::RectT<int32_t>& r) {
    placeEngineContent(container, r);
}

// The engine owns the vertical range and position.
void QZListViewVirtual::updateScrollRange(jx::Vec2T<int32_t> extent) {
    updateHorizontalScrollRange(extent);
}

jx::Vec2T<int32_t> QZListViewVirtual::getContentSize() const {
    return {container.rect.w, int32_t(std::min<int64_t>(container.engine.contentExtent, INT32_MAX))};
}

void QZListViewVirtual::setInLayoutPass(bool on) {
    getHeader().setLayoutHeld(on);
    container.inLayoutPass = on;
}

void QZListViewVirtual::onRowSpacingChanged(int32_t spacing) {
    QZListBoxBase::onRowSpacingChanged(spacing);
    container.invalidate(3, true);
}

bool QZListViewVirtual::scrollItemIntoView(const ItemIndex& index, int32_t marginTop, int32_t marginBottom) {
    // While changes are pending, row numbers and the engine's positions need not agree, so the
    // request is refused. True means that the item could be handled, even if no scrolling was
    // needed.
    if (!index.isValid() || index.source != getSource() || changesPending()) return false;
    // Brings the geometry up to date before the target is computed from it.
    container.syncGeometry();
    const int64_t target = container.engine.computeScrollTarget(index, marginTop, marginBottom);
    if (target != scrollInfo.y) {
        const int64_t x =
            std::clamp(scrollInfo.x, scrollInfo.minX, std::max(scrollInfo.minX, scrollInfo.maxX));
        setScrollPosition(x, target, true);
    }
    return true;
}

bool QZListViewVirtual::scrollToCurrentItem() {
    return scrollItemIntoView(currentItem.index(), 0, 0);
}

void QZListViewVirtual::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                            const jx::RectT<int32_t>& clip, QZWidget* first) {
    // The result is handed to popContext after the children are painted, so that it knows whether
    // a context was pushed here.
    const bool pushed = highlight.pushContext(getSource());
    QZListBoxBase::paintChildrenOffset(list, props, clip, first);
    ListTextHighlight::popContext(pushed);
}

QZWidget* QZListViewVirtual::findChildAt(jx::Vec2T<int32_t> point, bool recurse, const QZWidget* excluded) {
    QZWidget* hit = QZListBoxBase::findChildAt(point, recurse, excluded);
    QZVirtualListRow* row = nullptr;
    // The hit may be a cell deep inside a row, so the parents are climbed until a row or the list
    // itself is reached.
    for (QZWidget* w = hit; w && w != this && !row; w = w->getParent())
        row = typedCast<QZVirtualListRow>(w);
    if (!row || !(row->itemFlags & ItemFlags::kSeparator)) return hit;
    // A separator never takes the pointer: the nearest row that is not one does, on the side of the point.
    const jx::RectT<int32_t> r = row->getRectInAncestor(this, false);
    // For a separator at 40 with height 8 the middle is 44: a point at 43 looks upward, one at 44
    // downward.
    const bool upward = point.y < r.y + r.h / 2;
    for (QZWidget* w = upward ? row->prevInList() : row->nextInList(); w;
         w = upward ? w->prevInList() : w->nextInList()) {
        auto* other = typedCast<QZVirtualListRow>(w);
        // Several separators in a row are skipped. If that side has no other row the result is
        // null; the opposite side is not tried.
        if (!other || !(other->itemFlags & ItemFlags::kSeparator)) return w;
    }
    return nullptr;
}

// --- Settings.

void QZListViewVirtual::setVisibleRowCount(int32_t rows) {
    if (rows == visibleRowCount) return;
    visibleRowCount = rows;
    invalidate(3, true);
}

// The text affects painting alone, so a repaint is enough and no layout is requested.
void QZListViewVirtual::setHighlightText(const jx::ImmutableString& text) {
    if (highlight.setText(text)) invalidatePaint();
}

void QZListViewVirtual::setCacheExtent(int32_t extent) {
    if (extent == container.cacheExtent) return;
    container.cacheExtent = extent;
    // The scaled value is derived from the extent, so it is renewed before the layout that follows
    // the invalidation.
    container.recomputeScaledCacheExtent();
    container.invalidate(3, true);
}

void QZListViewVirtual::setValue(int64_t row) {
    selectRow(int32_t(row), SelectReasonUnknown);
}

int64_t QZListViewVirtual::getValue() const {
    const ItemIndex& lead = selectionLeadItem.index();
    return lead.isValid() ? lead.row : -1;
}

} // namespace qz
