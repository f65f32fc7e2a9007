// The tree view's rows: creation (parked, pooled or new), binding to an item, recycling, lookup by item, the
// current, lead and hover rows and the helpers that invalidate rows.
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RowChurnStatistics.h"

namespace qz {

namespace {

const QZID kTreeSeparatorClass = jx::hashId("separator");
const QZID kTreeDropTargetClass = jx::hashId("tree-drop-target");
// Bit of the bind mask that makes bindRow apply every state, even where the new flags equal the
// row's old ones.
constexpr uint32_t kBindFull = 0x1;

} // namespace

// Prefers a parked row, which still shows its item and is returned without binding or
// onRowCreated. Otherwise a pooled or new row is bound from scratch. The current, lead and hover
// pointers are set again on both paths, because releaseRow cleared them when the row left.
QZVirtualTreeRow* QZTreeView::getOrCreateRow(const ItemIndex& index, int32_t depth) {
    rowChurnStatistics().rowCreated(index);
    if (QZVirtualTreeRow* parkedRow = engine.takeParkedRow(index)) {
        parkedRow->setDepth(depth);
        if (index == currentItem.index()) currentRow = parkedRow;
        if (index == selectionLeadItem.index()) selectionLeadRow = parkedRow;
        if (index == hoverItem.index()) hoverRow = parkedRow;
        // The selection may have changed while the row was parked, so this bit is brought up to
        // date.
        parkedRow->innerRow.changeState(StateBits::Selected, engine.passSelects(index));
        return parkedRow;
    }
    QZVirtualTreeRow* row;
    if (!rowPool.empty()) {
        row = rowPool.back();
        rowPool.pop_back();
    } else {
        row = new QZVirtualTreeRow(*this);
    }
    row->setDepth(depth);
    row->index = index;
    row->innerRow.setList(this);
    bindRow(row, index, ItemWidgetUpdate::kAll);
    // The current row is remembered in any case, but looks focused only while the view itself has
    // the focus.
    if (index == currentItem.index()) {
        currentRow = row;
        row->innerRow.changeState(StateBits::Focused, getFocusedWidget() == this);
    }
    if (index == selectionLeadItem.index()) selectionLeadRow = row;
    // Every row, not only the lead's: several rows may be selected.
    row->innerRow.changeState(StateBits::Selected, engine.passSelects(index));
    if (index == hoverItem.index()) {
        hoverRow = row;
        row->innerRow.changeState(StateBits::Hovered, true);
    }
    onRowCreated(row);
    return row;
}

// Brings a row in line with its item: expander, hidden state, index, flags, then decorations and
// cells. Old and new flags are compared by XOR, so an update without the full bit touches only
// what changed. Without a source or a valid index the flags count as 0.
void QZTreeView::bindRow(QZVirtualTreeRow* row, const ItemIndex& index, uint32_t mask) {
    ItemSource* source = getSource();
    const bool full = (mask & kBindFull) != 0;
    const uint32_t f = (source && index.isValid()) ? source->itemFlags(index) : 0;
    const uint32_t o = row->itemFlags;

    const bool shown = showsExpander(index);
    // Must run before the next statement overwrites the old visibility. In Branch mode the
    // expander's presence decides the indent, so a change calls for a new layout.
    if (expanderIndent == ExpanderIndent::Branch && shown != (row->expander.getVisibility() == 0))
        row->layoutValid = 0;
    row->expander.setVisibility(shown ? 0 : 1);

    if (full || (((f ^ o) & ItemFlags::kHidden) && !ignoreHideFlag)) {
        if (f & ItemFlags::kHidden) {
            row->setVisibility(2);
            if (row->childContainer) row->childContainer->removeAllRows();
            jx::RectT<int32_t> r = row->getRect();
            r.h = 0;
            row->setRect(r);
        } else {
            row->setVisibility(0);
        }
    }
    // getOrCreateRow stores the index before binding, so there the comparison finds no difference
    // and only the full bit adds kRebound.
    if (full || index != row->index) {
        row->index = index;
        mask |= ItemWidgetUpdate::kRebound;
    }
    if (full || f != o) {
        row->itemFlags = f;
        mask |= ItemWidgetUpdate::kFlags;
    }
    if (full || ((f ^ o) & ItemFlags::kDisabled))
        row->innerRow.changeState(StateBits::Disabled, (f & ItemFlags::kDisabled) != 0);
    if (full || ((f ^ o) & ItemFlags::kSeparator)) {
        if (f & ItemFlags::kSeparator) {
            row->innerRow.addCssClass(kTreeSeparatorClass);
            // The next sibling is read first because removeItemWidget unlinks the child. The
            // expander is skipped: it belongs to the row and must not reach the deletion list.
            for (QZWidget* child = row->innerRow.firstChild(); child;) {
                QZWidget* next = child->nextInList();
                if (child != &row->expander) removeItemWidget(child);
                child = next;
            }
            row->expander.setVisibility(2);
        } else {
            row->innerRow.removeClass(kTreeSeparatorClass);
        }
    }
    updateItemWidget(mask, index, &row->innerRow);
    // Hidden rows, fully transparent rows and separators stop here and get no new decorations or
    // cells.
    if (row->getVisibility() != 0 || row->opacity == 0.0f || (row->itemFlags & ItemFlags::kSeparator)) return;

    // Side widgets above and below the line.
    if (usesItemDecorations()) {
        // A kind is both a bit and a slot number plus one: flags of 3 ask for both widgets, kind 1
        // going to slot 0 before the line and kind 2 to slot 1 after it. Getting the current
        // widget back keeps it; null removes it.
        const uint32_t kinds = decorationFlags(index);
        QZWidget** slots[2] = {&row->topDecoration, &row->bottomDecoration};
        for (int32_t kind = 1; kind <= 2; ++kind) {
            QZWidget*& current = *slots[kind - 1];
            QZWidget* w = (kinds & uint32_t(kind)) ? createDecorationWidget(index, kind, current) : nullptr;
            if (w == current) continue;
            if (w)
                row->insertChildRelative(w, kind == 1 ? ChildRelation::Before : ChildRelation::After,
                                         &row->innerRow, 0);
            if (current) removeItemWidget(current);
            current = w;
            row->layoutValid = 0;
        }
    }

    // Cells: reuse what the viewer gives back, replace the rest.
    const int32_t n = source ? source->columnCount() : 0;
    auto skipExpander = [row](QZWidget* w) { return w == &row->expander ? w->nextInList() : w; };
    QZWidget* current = skipExpander(row->innerRow.firstChild());
    // Walks columns and existing cells side by side. With 4 columns and spans 1, 2, 1, c runs 0,
    // 1, 3, 4. A span below 1 takes all remaining columns, which also ensures the loop ends. A
    // null widget stops it early.
    for (int32_t c = 0; c < n;) {
        int32_t span = 1;
        QZWidget* w = createItemWidget(index, c, current, &span);
        if (!w) break;
        if (w != current) {
            row->innerRow.insertChildRelative(w, ChildRelation::Before, current, 0);
            if (current) {
                QZWidget* next = skipExpander(current->nextInList());
                removeItemWidget(current);
                current = next;
            }
        } else {
            current = skipExpander(current->nextInList());
        }
        row->innerRow.setChildColumnSpan(w, span);
        c = span < 1 ? n : c + span;
    }
    // Cells left over from a binding with more widgets are removed.
    while (current) {
        QZWidget* next = skipExpander(current->nextInList());
        removeItemWidget(current);
        current = next;
    }
}

void QZTreeView::updateRow(QZVirtualTreeRow* row, const ItemIndex& index, uint32_t reason) {
    bindRow(row, index, reason);
}

// Strips the row of everything tied to its item, then pools it. Animations and ghosts are finished
// first, while the row still has its index and children. The animation loop runs backwards and
// checks i again, since finishing one may shrink the list.
void QZTreeView::recycleRow(QZVirtualTreeRow* row) {
    // An animation whose row leaves ends without touching rows: the row is about to show another item.
    for (size_t i = expandAnims.size(); i-- > 0;)
        if (i < expandAnims.size() && expandAnims[i]->row.get() == row)
            finishExpandAnimation(expandAnims[i], false);
    if (row->hasGhosts) finishRemovalsAnchoredOn(row);
    row->releaseChildContainer();
    row->innerRow.removeClass(kTreeDropTargetClass);
    clearRowPointers(row);
    row->node = {};
    row->pinned = row->layoutValid = row->expanded = row->ownLineHidden = 0;
    row->hasGhosts = 0;
    row->pinOffset = 0;
    row->animatedHeight = -1;
    row->setOpacity(1.0f);
    row->setRenderTransform(RenderTransform{});
    row->index = {};
    row->itemFlags = 0;
    // Clears every state bit, so getOrCreateRow only has to set those that apply to the next item.
    row->innerRow.changeState(~0u, false);
    row->innerRow.setIndent(0);
    // Unchecking the expander of a recycled row is no user's expand request: no Changed event.
    const uint32_t suspended = row->expander.getFlags() & WidgetFlags::EventsSuspended;
    row->expander.changeFlags(WidgetFlags::EventsSuspended, 0);
    row->expander.setValue(0);
    // Puts the flag back as it was: if events were suspended before, nothing is cleared; if not,
    // the flag is removed.
    row->expander.changeFlags(suspended, WidgetFlags::EventsSuspended & ~suspended);
    resetForReuse(row);
    resetForReuse(&row->innerRow);
    // Beyond the limit the row is only queued, and stays a valid object until deleteLaterWidgets
    // runs.
    if (rowPool.size() >= kRowPoolLimit)
        deleteLater.push_back(row);
    else
        rowPool.push_back(row);
}

// A pooled container needs no reset here, because poolContainer did that on the way in.
QZTreeViewContainer* QZTreeView::takeContainer() {
    if (containerPool.empty()) return new QZTreeViewContainer(*this, false);
    QZTreeViewContainer* c = containerPool.back();
    containerPool.pop_back();
    return c;
}

// Neither unlinks the container nor removes its rows. It may be deleted at once, so the caller
// must not use it afterwards.
void QZTreeView::poolContainer(QZTreeViewContainer* c) {
    c->originY = 0;
    c->animatedHeight = -1;
    c->firstRow = c->lastRow = -1;
    c->engineRecord = QZTreeViewContainer::kNoRecord;
    c->laidOut = c->sparse = c->animating = 0;
    c->setVisibility(0);
    if (containerPool.size() >= kRowPoolLimit)
        delete c;
    else
        containerPool.push_back(c);
}

// Only the pointers go; the current, lead and hover items stay, which lets getOrCreateRow find
// their rows again.
void QZTreeView::clearRowPointers(const QZVirtualTreeRow* row) {
    if (selectionLeadRow == row) selectionLeadRow = nullptr;
    if (currentRow == row) currentRow = nullptr;
    if (hoverRow == row) hoverRow = nullptr;
}

// A parked row keeps its binding for a later getOrCreateRow, while a recycled one loses it.
void QZTreeView::releaseRow(QZVirtualTreeRow* row) {
    clearRowPointers(row);
    if (engine.isParking())
        engine.parkRow(row);
    else
        recycleRow(row);
}

// The order matters: the statistics and the engine need the row while it is still bound, and
// releasing it may clear its index.
void QZTreeView::removeRow(QZVirtualTreeRow* row) {
    rowChurnStatistics().rowRemoved(row->index);
    engine.forgetRow(row);
    if (QZWidget* parent = row->getParent()) parent->removeChild(row, 0);
    releaseRow(row);
}

// Deletion is deferred to deleteLaterWidgets. A widget must be passed only once, or it would be
// deleted twice.
void QZTreeView::removeItemWidget(QZWidget* widget) {
    if (QZWidget* parent = widget->getParent()) parent->removeChild(widget, 0);
    removedItemWidgets.push_back(widget);
}

void QZTreeView::deleteLaterWidgets() {
    // Deleting a row may recycle rows below it into the lists: take the lists first.
    while (!deleteLater.empty() || !removedItemWidgets.empty()) {
        std::vector<QZWidget*> doomed;
        doomed.swap(deleteLater);
        doomed.insert(doomed.end(), removedItemWidgets.begin(), removedItemWidgets.end());
        removedItemWidgets.clear();
        for (QZWidget* w : doomed)
            delete w;
    }
}

// Finds the row through its parent's container, so the result is null when the parent has no row
// or no child container.
QZVirtualTreeRow* QZTreeView::rowForItem(const ItemIndex& index) const {
    ItemSource* source = getSource();
    if (!source || !index.isValid()) return nullptr;
    const ItemIndex p = source->parent(index);
    const QZTreeViewContainer* c = nullptr;
    if (p == rootItemIndex()) {
        c = &container;
    } else {
        if (!tree) return nullptr;
        const NodeRef node = nodeStates.find(p);
        if (node.isEmpty()) return nullptr;
        const auto* parentRow = static_cast<const QZVirtualTreeRow*>(nodeStates.state(node).row.get());
        if (!parentRow || !parentRow->childContainer) return nullptr;
        c = parentRow->childContainer;
    }
    // The position alone is not proof: the row found there has to be bound to this very item.
    QZVirtualTreeRow* row = c->rowAt(index.row);
    return row && (row->index == index) ? row : nullptr;
}

// Moves the Focused state from the old row to the new one. The result may be null for a valid item
// that has no row at present.
void QZTreeView::updateCurrentRow() {
    const ItemIndex& item = currentItem.index();
    if (!item.isValid()) {
        if (currentRow) currentRow->innerRow.changeState(StateBits::Focused, false);
        currentRow = nullptr;
        return;
    }
    if (currentRow && (currentRow->index == item)) return;
    if (currentRow) currentRow->innerRow.changeState(StateBits::Focused, false);
    currentRow = rowForItem(item);
    if (currentRow) currentRow->innerRow.changeState(StateBits::Focused, getFocusedWidget() == this);
}

void QZTreeView::updateSelectionLeadRow() {
    const ItemIndex& item = selectionLeadItem.index();
    selectionLeadRow = item.isValid() ? rowForItem(item) : nullptr;
}

// The pin state is read before collapsing, which may change it. Without a running collapse
// animation no scroll back is arranged.
void QZTreeView::collapseRow(QZVirtualTreeRow* row) {
    // A row pinned as a sticky header would leave the viewport as it closes: the item comes back to where it
    // was pinned once the collapse ends.
    const bool pinnedRow = row->pinned != 0;
    const int32_t pinY = row->pinOffset;
    row->setExpanded(false, true);
    if (!pinnedRow) return;
    if (TreeExpandAnim* anim = findExpandAnimation(row->index); anim && !anim->expanding) {
        anim->scrollBackOnEnd = 1;
        anim->scrollBackY = pinY;
    }
}

// Descends through the child containers that exist, taking the KeyClick flag off each one during
// its walk and restoring it afterwards.
void QZTreeView::invalidateAllRows() {
    struct Walk {
        static void run(QZTreeViewContainer& c) {
            const uint32_t guard = c.getFlags() & WidgetFlags::KeyClick;
            c.changeFlags(WidgetFlags::KeyClick, 0);
            for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
                auto* row = static_cast<QZVirtualTreeRow*>(w);
                row->invalidate(3, true);
                if (row->childContainer) run(*row->childContainer);
            }
            c.changeFlags(guard, WidgetFlags::KeyClick & ~guard);
        }
    };
    Walk::run(container);
    container.invalidate(3, true);
}

// Edges that just touch do not count as outside: with a row height of 20 and a container height of
// 300, tops from -20 to 300 give false. So does a row that is not under the container.
bool QZTreeView::isRowOutsideViewport(const QZVirtualTreeRow* row) const {
    const QZWidget* w = row;
    while (w && w != &container)
        w = w->getParent();
    if (!w) return false;
    const int64_t y = engine.rowTop(row);
    return y < -int64_t(row->getRect().h) || y > container.getRect().h;
}

// Zero and the unset marker pass through unscaled, since scaling would turn the marker into an
// ordinary number. At scale 1.5, a unit of 16 becomes 24.
int32_t QZTreeView::scaledIndentUnit() const {
    const int32_t u = indentUnit;
    if (u == 0 || u <= kUnsetSize) return u;
    return getDpiRatio().scale(u);
}

void QZTreeView::onRowCreated(QZVirtualTreeRow*) {}

// Must run while the row is still bound, because the signal carries the row's own index.
void QZTreeView::onRowExpandedChanged(QZVirtualTreeRow* row) {
    expandedChanged.emit(row->index);
}

void QZTreeView::onEditEnded(const ItemIndex&, int32_t, bool) {}

} // namespace qz
