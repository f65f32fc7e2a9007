// The virtual list's row container: the widget side of the row engine (binding, measuring, placing and
// recycling rows), the layout triggers, and the mirror between the engine's vertical axis and the view's.
#include "qz/core/UIContext.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include <algorithm>

namespace qz {

namespace {

// Rows are measured with at most this much width.
constexpr int32_t kMaxRowMeasureWidth = 30000;

// Opens insertChildRelative for the length of a block. The destructor restores the earlier value
// instead of writing 0, so a scope nested in another leaves the outer one open.
struct InsertAllowedScope {
    uint8_t& flag;
    uint8_t saved;
    explicit InsertAllowedScope(uint8_t& f) : flag(f), saved(f) { flag = 1; }
    ~InsertAllowedScope() { flag = saved; }
};

} // namespace

QZListViewVirtualContainer::QZListViewVirtualContainer(QZListViewVirtual& owner) : view(owner) {}

QZVirtualListRow* QZListViewVirtualContainer::rowAt(int32_t row) const {
    const VirtualRowSlot* s = engine.slotForRow(row);
    return s ? static_cast<QZVirtualListRow*>(s->widget) : nullptr;
}

jx::RectT<int32_t> QZListViewVirtualContainer::visibleRect() const {
    jx::RectT<int32_t> r = getPaddingRect();
    r.y = 0;
    r.h = std::max(r.h, 1);
    return r;
}

// The height is the container's own, while the paddings and the spacing are the view's. Source and
// root go in first, so the engine does not work on rows of an earlier source.
void QZListViewVirtualContainer::syncGeometry() {
    engine.setSource(view.getSource(), view.rootItem.index());
    engine.setGeometry(rect.h, view.padding[1], view.padding[3], view.getRowSpacing());
}

void QZListViewVirtualContainer::recomputeScaledCacheExtent() {
    // 0 and the "unset" range keep their meaning; everything else is a length to scale.
    const int32_t scaled =
        (cacheExtent == 0 || cacheExtent <= kUnsetSize) ? cacheExtent : view.getDpiRatio().scale(cacheExtent);
    // A negative value reaches the engine as 0. With a DPI ratio of 1.5, an extent of 100 becomes
    // 150.
    engine.setScaledCacheExtent(std::max(scaled, 0));
}

// Runs before each piece of engine work here, because the view's position may have moved since the
// last one. syncScrollToView carries the result back.
void QZListViewVirtualContainer::syncScrollFromView() {
    const ScrollInfo& s = view.scrollInfo;
    engine.scroll = {s.minY, s.maxY, s.y};
}

void QZListViewVirtualContainer::syncScrollToView() {
    view.scrollInfo.minY = engine.scroll.minimum;
    view.scrollInfo.maxY = engine.scroll.maximum;
    view.scrollInfo.y = engine.scroll.position;
}

void QZListViewVirtualContainer::layoutRows() {
    InsertAllowedScope scope(insertAllowed);
    syncGeometry();
    syncScrollFromView();
    const uint16_t generation = view.getLayoutGeneration();
    // A new layout generation makes earlier measurements stale, so the engine measures again once
    // per generation.
    if (generation != lastLayoutGeneration) {
        lastLayoutGeneration = generation;
        engine.remeasure = 1;
    }
    engine.layoutRows();
    // The engine may change the range and the position, so they go back to the view before the
    // scroll bars are updated.
    syncScrollToView();
    view.updateScrollBars();
}

void QZListViewVirtualContainer::applyPendingChanges() {
    InsertAllowedScope scope(insertAllowed);
    syncGeometry();
    syncScrollFromView();
    engine.applyPendingChanges(changes);
    syncScrollToView();
}

// Each push needs one pop. onLayout leaves its entry for onLayoutDone to remove; onResized and
// getPreferredContentSize remove their own before returning.
void QZListViewVirtualContainer::pushListLayout() {
    currentListBoxLayoutStack().push_back(&view);
}

void QZListViewVirtualContainer::popListLayout() {
    auto& stack = currentListBoxLayoutStack();
    if (!stack.empty()) stack.pop_back();
}

// --- QZWidget.

void QZListViewVirtualContainer::insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference,
                                                     uint32_t info) {
    if (!insertAllowed) return; // rows come from the engine only
    QZWidget::insertChildRelative(child, relation, reference, info);
}

void QZListViewVirtualContainer::onLayout(const LayoutArea& area, bool force, bool transformed) {
    pushListLayout();
    if (!inLayoutPass) view.layoutColumns();
    // Rows are acquired and placed before the base class lays out, and this view stays on the list
    // box stack meanwhile.
    layoutRows();
    QZWidget::onLayout(area, force, transformed);
}

void QZListViewVirtualContainer::onLayoutDone() {
    popListLayout();
    syncScrollFromView();
    // Applies what takeScrollIntoView gathered. Position and last position move together and the
    // origin moves against them, so the step below does not count the distance twice: with
    // position and last position 100, origin -20 and d 30, they become 130, 130 and -50. In a
    // layout from the bottom that is at the bottom, the delta stays pending.
    if (engine.pendingScrollDelta != 0 && !(engine.layoutFromBottom && engine.atBottom)) {
        const int32_t d = engine.pendingScrollDelta;
        engine.pendingScrollDelta = 0;
        engine.scroll.position += d;
        engine.lastScrollPosition += d;
        engine.rowOrigin -= d;
        syncScrollToView();
    }
    // Follow a scroll made meanwhile by shifting the rows when the distance fits.
    const int64_t delta = engine.scroll.clamped() - engine.lastScrollPosition;
    // From last position 100 to 160 the delta is 60, and an origin of -20 becomes -80. A jump
    // beyond 32 bits leaves both values alone, but still invalidates below unless a remeasure is
    // already due.
    if (delta != 0 && delta >= INT32_MIN && delta <= INT32_MAX) {
        engine.rowOrigin = int32_t(engine.rowOrigin - delta);
        engine.lastScrollPosition = engine.scroll.clamped();
    }
    if (delta != 0 && !engine.remeasure) invalidate(3, true);
}

void QZListViewVirtualContainer::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    // Row heights are measured against the container's width, so a resize makes them stale. Inside
    // a layout pass only this mark is set; columns and rows are not laid out here.
    engine.remeasure = 1;
    pushListLayout();
    if (!inLayoutPass) {
        view.layoutColumns();
        layoutRows();
    }
    popListLayout();
}

int32_t QZListViewVirtualContainer::invalidateLayoutLevel(int32_t level) {
    if (level > 1) engine.remeasure = 1;
    return QZWidget::invalidateLayoutLevel(level);
}

void QZListViewVirtualContainer::onScaleFactorChanged(float oldScale) {
    QZWidget::onScaleFactorChanged(oldScale);
    recomputeScaledCacheExtent();
}

bool QZListViewVirtualContainer::takeScrollIntoView(QZWidget*, jx::Vec2T<int32_t> delta) {
    // Only a purely vertical request is taken. Deltas add up until onLayoutDone applies the sum.
    if (delta.x != 0) return false;
    engine.pendingScrollDelta += delta.y;
    return true;
}

jx::Vec2T<int32_t> QZListViewVirtualContainer::getChildOffset() const {
    int64_t y = int64_t(engine.rowOrigin) - engine.overscroll();
    const int64_t H = std::max(rect.h, 1);
    // Content shorter than the viewport is shifted by its alignment: with a height of 400 and an
    // extent of 100, Center adds 150 and End adds 300. The sum is kept in 64 bits and clamped
    // before it is narrowed.
    if (engine.contentExtent > 0 && engine.contentExtent < H) {
        const AlignContent align = view.getScrollAxisY().align;
        if (align == AlignContent::Center)
            y += (H - engine.contentExtent) / 2;
        else if (align == AlignContent::End)
            y += H - engine.contentExtent;
    }
    return {0, int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))};
}

PreferredSize QZListViewVirtualContainer::getPreferredContentSize(uint32_t available) {
    pushListLayout();
    PreferredSize size = QZWidget::getPreferredContentSize(available);
    popListLayout();
    const ColumnsSize columns = view.getColumnsSize();
    size.minWidth = columns.min;
    size.prefWidth = columns.preferred;
    size.maxWidth = std::max(columns.max, 10000);
    return size;
}

// --- VirtualRowHost.

void* QZListViewVirtualContainer::acquireRow(const ItemIndex& item) {
    // The engine holds rows as void pointers, so the host methods below must cast back to exactly
    // QZVirtualListRow, the type handed over here.
    return view.acquireRow(item);
}

void QZListViewVirtualContainer::insertRow(void* row, int32_t position) {
    QZWidget* reference = getChildAt(position);
    // The qualified call goes past this class's override and its insertAllowed check.
    QZWidget::insertChildRelative(static_cast<QZVirtualListRow*>(row), ChildRelation::Before, reference, 0);
}

void QZListViewVirtualContainer::recycleRow(void* row) {
    view.recycleRow(static_cast<QZVirtualListRow*>(row));
}

int32_t QZListViewVirtualContainer::measureRow(void* row) {
    auto* r = static_cast<QZVirtualListRow*>(row);
    // A row that takes no space reports the marker instead of a height, before any measuring is
    // done.
    if (r->isGone()) return kRowGone;
    const jx::RectT<int32_t> pad = getPaddingRect();
    const int32_t width = std::clamp(pad.w, 0, kMaxRowMeasureWidth);
    return r->getSizeConstraints(packAvailable(width, kUnrestrictedSize)).prefHeight;
}

void QZListViewVirtualContainer::placeRow(void* row, int32_t y, int32_t height) {
    const jx::RectT<int32_t> pad = getPaddingRect();
    static_cast<QZVirtualListRow*>(row)->setOuterRect({pad.x, y, pad.w, height});
}

void QZListViewVirtualContainer::rebindRow(void* row, const ItemIndex& item) {
    auto* r = static_cast<QZVirtualListRow*>(row);
    // The item is set before the delegate is told, so a delegate that asks the row for its item
    // gets the new one.
    r->item = item;
    view.updateItemWidget(ItemWidgetUpdate::kRebound, item, r);
}

void QZListViewVirtualContainer::renumberRow(void* row, const ItemIndex& item) {
    // Only the index changes. The row still shows the same item, so neither the delegate nor the
    // cells are involved.
    static_cast<QZVirtualListRow*>(row)->item = item;
}

bool QZListViewVirtualContainer::updateRow(void* row, const ItemIndex& item) {
    auto* r = static_cast<QZVirtualListRow*>(row);
    // An invalid item or a missing source gives flags of 0, which counts as visible and enabled.
    const uint32_t flags = item.isValid() && view.getSource() ? view.getSource()->itemFlags(item) : 0;
    const bool wasHidden = r->itemFlags & ItemFlags::kHidden;
    const bool hidden = flags & ItemFlags::kHidden;
    if (hidden != wasHidden) r->setVisibility(hidden ? 2 : 0);
    uint32_t update = ItemWidgetUpdate::kContent;
    if (flags != r->itemFlags) {
        if ((flags ^ r->itemFlags) & ItemFlags::kDisabled)
            r->changeState(StateBits::Disabled, flags & ItemFlags::kDisabled);
        // Stored before the delegate and buildRowCells run, so both see a row whose flags match
        // its item.
        r->itemFlags = flags;
        update |= ItemWidgetUpdate::kFlags;
    }
    view.updateItemWidget(update, item, r);
    // Visibility was settled above, so a row that is gone or fully transparent does not get cells
    // built for it.
    if (!r->isGone() && r->opacity > 0.0f) view.buildRowCells(r, item);
    return hidden;
}

void QZListViewVirtualContainer::syncFontAndScale() {
    syncThreadFontAndScale();
}

void QZListViewVirtualContainer::invalidateRows() {
    invalidate(3, true);
}

} // namespace qz
