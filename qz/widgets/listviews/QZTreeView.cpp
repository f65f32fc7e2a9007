// The tree view: construction and destruction, the source and its change batches, the view's share of layout
// and scrolling, and the settings whose change does more than store.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/base/ThreadState.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetServices.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// 0 and the unset range keep their meaning; everything else is a length to scale.
int32_t scaleTreeExtent(DpiRatio ratio, int32_t value) {
    return (value == 0 || value <= kUnsetSize) ? value : ratio.scale(value);
}

} // namespace

// The callback installed here captures `this`, so the destructor clears it as its last step. The
// container is a member hung into the root's child list, so the destructor also takes it out of
// its parent by hand.
QZTreeView::QZTreeView() : container(*this, true), engine(*this) {
    nodeStates.nodeRemoveCallback = [this](NodeRef node) {
        // An animation of a removed item stops where it is: its node handle may soon name another item.
        for (size_t i = expandAnims.size(); i-- > 0;) {
            // Walking backwards survives the removal of the entry just visited; the repeated bound
            // check covers a finish that takes more than one animation out of the list.
            if (i >= expandAnims.size() || expandAnims[i]->node != node) continue;
            expandAnims[i]->node = {};
            finishExpandAnimation(expandAnims[i], false);
        }
        // The link is cut from both ends: the row forgets the node handle and the node forgets the
        // row, so neither follows the other once the handle is reused.
        ListviewTreeNodeState& s = nodeStates.value(node);
        if (auto* row = static_cast<QZVirtualTreeRow*>(s.row.get())) {
            row->node = {};
            s.row.reset();
        }
    };
    setUpEngineContent(container);
    root.insertChildRelative(&container, ChildRelation::Before, nullptr, 0);
    ItemSelectionSource::setSelectionViewer(this, &selection);
    // Both pools at their limit from the start: filling them never allocates while scrolling.
    rowPool.reserve(kRowPoolLimit);
    containerPool.reserve(kRowPoolLimit);
    expandAnims.reserve(kMaxAnimations);
    rowAnims.reserve(kMaxAnimations);
}

// Teardown runs from the users to the used: animations end first, then the container leaves its
// parent and both source links are cut, then the rows go. The pools are emptied after
// removeAllRows, so whatever that step hands to them is still deleted.
QZTreeView::~QZTreeView() {
    // The rows go with the view: the animations end without touching them.
    finishAllExpandAnimations(false);
    finishAllRowAnimations();
    if (container.getParent()) container.getParent()->removeChild(&container, 0);
    ItemSelectionSource::setSelectionViewer(this, nullptr);
    ItemSourceViewer::setSource(nullptr, nullptr, false);
    selection.setSource(nullptr, nullptr, false);
    container.removeAllRows();
    engine.dropAllChangeRecords();
    deleteLaterWidgets();
    for (QZVirtualTreeRow* row : rowPool)
        delete row;
    rowPool.clear();
    for (QZTreeViewContainer* c : containerPool)
        delete c;
    containerPool.clear();
    // Cleared before the members are destroyed, so that taking down nodeStates cannot call back
    // into a view that is already half gone.
    nodeStates.nodeRemoveCallback = {};
}

// --- Source and items.

void QZTreeView::setItemSource(ItemSource* source, ItemWidgetDelegate* delegate) {
    // A new delegate with the same source still takes the whole path below, since the existing
    // rows were bound through the old pair. The order is fixed: onSourceChanging runs while
    // getSource() still returns the old source, onSourceChanged once it returns the new one.
    if (source == getSource() && delegate == getDelegate()) return;
    onSourceChanging(source, delegate);
    ItemSourceViewer::setSource(source, delegate, false);
    onSourceChanged();
}

ItemIndex QZTreeView::rootItemIndex() const {
    ItemSource* source = getSource();
    return source ? rootIndexOf(source) : ItemIndex{};
}

// Brings the view to a state with no editor, no animation, no row pointers and the scroll position
// at the top, and leaves the rows to the rebuild requested from the engine. Expand animations
// finish with `apply` set, so a running collapse closes its node instead of leaving it open.
void QZTreeView::resetRowsAndAnimations() {
    endInlineEdit(false, false);
    finishAllExpandAnimations(true);
    finishAllRowAnimations();
    deferredAutoExpand.clear();
    pendingExpandItem.release();
    pendingExpandDeadline = 0.0;
    stopScrollToTarget();
    container.firstRow = container.lastRow = -1;
    // Only the row pointers are dropped. The item references stay, so that updateCurrentRow and
    // updateSelectionLeadRow can find rows again; callers for which the items themselves become
    // meaningless, such as setTree and onSourceChanging, release those first.
    selectionLeadRow = currentRow = hoverRow = nullptr;
    engine.requestRebuild();
    scrollInfo.y = 0;
    scrollInfo.minY = scrollInfo.maxY = 0;
}

bool QZTreeView::isItemExpanded(const ItemIndex& index) const {
    if (!index.isValid() || !tree) return false;
    const NodeRef node = nodeStates.find(index);
    // Without a node there is no stored decision, so autoExpand or the item's flag 0x200 answers.
    // Once a node exists its state wins, which is how setNodeExpanded(index, false) keeps an item
    // closed that would open by default.
    if (node.isEmpty()) return autoExpand || (index.source->itemFlags(index) & kExpandedByDefault) != 0;
    const ListviewTreeNodeState& s = nodeStates.state(node);
    // A closing subtree keeps its node open until the animation ends; the item already counts as closed.
    if (s.expanded && s.isAnimating())
        if (const TreeExpandAnim* anim = findExpandAnimation(index); anim && !anim->expanding) return false;
    return s.expanded != 0;
}

bool QZTreeView::canExpand(const ItemIndex& index) const {
    ItemSource* source = index.source;
    if (!source || !index.isValid()) return false;
    return source->hasChildren(index) ||
           (source->itemFlags(index) & (kChildrenNotLoaded | kMayHaveChildren)) != 0;
}

// Changes the stored state only: no row is touched and no pass requested. A caller that wants the
// change on screen must mark the engine itself, as setItemExpanded does.
NodeRef QZTreeView::setNodeExpanded(const ItemIndex& index, bool expanded) {
    NodeRef node = nodeStates.find(index);
    if (node.isEmpty()) node = nodeStates.insert(index);
    nodeStates.setExpanded(node, expanded);
    return node;
}

// Stricter than canExpand: an item whose only hint is kMayHaveChildren (0x800) can be expanded but
// gets no expander, and kChildrenNotLoaded (0x100) counts only with showExpanderWhenUnknown on.
bool QZTreeView::showsExpander(const ItemIndex& index) const {
    ItemSource* source = getSource();
    if (!tree || expanderIndent == ExpanderIndent::None || !source || !index.isValid()) return false;
    if (source->hasChildren(index)) return true;
    return showExpanderWhenUnknown && (source->itemFlags(index) & kChildrenNotLoaded) != 0;
}

int32_t QZTreeView::visibleRowCount() const {
    ItemSource* source = getSource();
    if (!source) return 0;
    if (!tree) return source->childCount(rootItemIndex());
    return nodeStates.rootRowCount();
}

// The clamp to 30000 keeps each side below 0x8000, so the width cannot spill into the height's
// half. An 800 x 600 container gives 800 | 600 << 16 = 0x02580320.
uint32_t QZTreeView::availableSize() const {
    const jx::RectT<int32_t> r = container.getRect();
    return uint32_t(std::clamp(r.w, 0, 30000)) | (uint32_t(std::clamp(r.h, 0, 30000)) << 16);
}

// --- Settings.

void QZTreeView::setTree(bool on) {
    if (on == tree) return;
    selection.clearAll(true);
    currentItem.release();
    selectionLeadItem.release();
    hoverItem.release();
    resetRowsAndAnimations();
    // The expansion state of the old mode is thrown away, after the animations that still refer to
    // its nodes have ended. Switching the tree off and on again therefore does not bring opened
    // items back.
    nodeStates.reset(getSource());
    nodeStates.initRootNode();
    // Set last, so that everything above still runs under the old mode; isItemExpanded, for one,
    // answers false as soon as `tree` is off.
    tree = on;
}

void QZTreeView::setCacheExtent(int32_t extent) {
    const int32_t oldMin = minCacheExtent, oldMax = maxCacheExtent;
    minCacheExtent = maxCacheExtent = extent;
    if (oldMin != minCacheExtent || oldMax != maxCacheExtent) {
        recomputeScaledCacheExtents();
        engine.markRefill();
        container.invalidate(3, true);
    }
}

// Keeps the maximum at or above the minimum by raising the maximum. From 100/200, a minimum of 300
// gives 300/300; going back to 100 then gives 100/300, as the earlier maximum is not remembered.
void QZTreeView::setMinCacheExtent(int32_t extent) {
    const int32_t oldMin = minCacheExtent, oldMax = maxCacheExtent;
    minCacheExtent = extent;
    maxCacheExtent = std::max(maxCacheExtent, minCacheExtent);
    if (oldMin != minCacheExtent || oldMax != maxCacheExtent) {
        recomputeScaledCacheExtents();
        engine.markRefill();
        container.invalidate(3, true);
    }
}

// Here the minimum wins: with a minimum of 100, asking for 50 stores 100.
void QZTreeView::setMaxCacheExtent(int32_t extent) {
    const int32_t oldMax = maxCacheExtent;
    maxCacheExtent = std::max(extent, minCacheExtent);
    if (oldMax != maxCacheExtent) {
        recomputeScaledCacheExtents();
        engine.markRefill();
        container.invalidate(3, true);
    }
}

// The scaled copies are derived values, so this must run after each change of an extent or of the
// scale factor.
void QZTreeView::recomputeScaledCacheExtents() {
    const DpiRatio ratio = getDpiRatio();
    scaledMinCacheExtent = scaleTreeExtent(ratio, minCacheExtent);
    scaledMaxCacheExtent = scaleTreeExtent(ratio, maxCacheExtent);
}

void QZTreeView::setStickyScroll(bool on) {
    if (on == stickyScroll) return;
    stickyScroll = on;
    container.invalidate(3, true);
}

// Clamped before the comparison, so 0 or a negative count means 1 and is no change when 1 is
// already set. Turning the feature off is setStickyScroll's job.
void QZTreeView::setStickyMaxRows(int32_t rows) {
    rows = std::max(rows, 1);
    if (rows == stickyMaxRows) return;
    stickyMaxRows = rows;
    container.invalidate(3, true);
}

void QZTreeView::setIgnoreHideFlag(bool on) {
    if (on == ignoreHideFlag) return;
    ignoreHideFlag = on;
    engine.requestRebuild();
}

void QZTreeView::setTreeLines(bool on) {
    if (on == treeLines) return;
    treeLines = on;
    container.invalidatePaint();
}

void QZTreeView::setShowExpanderWhenUnknown(bool on) {
    if (on == showExpanderWhenUnknown) return;
    showExpanderWhenUnknown = on;
    refreshExpanders();
}

void QZTreeView::setExpanderIndent(ExpanderIndent mode) {
    if (mode == expanderIndent) return;
    expanderIndent = mode;
    refreshExpanders();
    invalidatePaint();
}

// Visits only the rows that exist now. Clearing layoutValid makes each row be laid out again even
// though its size may not have changed.
void QZTreeView::refreshExpanders() {
    for (QZVirtualTreeRow* row = static_cast<QZVirtualTreeRow*>(container.firstChild()); row;
         row = row->nextRow(false)) {
        row->expander.setVisibility(showsExpander(row->index) ? 0 : 1);
        row->layoutValid = 0;
    }
    invalidateAllRows();
    invalidate(2, true);
}

// --- Layout and scrolling.

void QZTreeView::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // The base lays out first, then the engine decides which rows exist. When it changed something
    // the container is laid out again in the same pass, and a running scroll to an item is aimed
    // at the new positions. The row pointers are refreshed after that because the pass may have
    // recycled or created rows, and widgets waiting for deletion go last.
    QZListBoxBase::onLayout(area, force, transformed);
    if (engine.update()) {
        container.layoutNow();
        retargetScrollAfterLayout();
    }
    dragLayoutStep();
    updateCurrentRow();
    updateSelectionLeadRow();
    deleteLaterWidgets();
}

void QZTreeView::paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                                     QZWidget* first) {
    // The result is handed to popContext, so push and pop stay paired whether or not there was a
    // text to push.
    const bool pushed = highlight.pushContext(getSource());
    QZListBoxBase::paintChildrenOffset(list, props, clip, first);
    ListTextHighlight::popContext(pushed);
}

void QZTreeView::setHighlightText(const jx::ImmutableString& text) {
    if (highlight.setText(text)) invalidatePaint();
}

// The scroll delta goes first because it moves the container's origin; the editor is then placed
// against the final row positions.
void QZTreeView::onLayoutDone() {
    applyPendingScrollDelta();
    editorAfterLayout();
    QZListBoxBase::onLayoutDone();
}

bool QZTreeView::isScrolledToEnd() const {
    const ScrollInfo& s = scrollInfo;
    // The inner max keeps the bounds in order, which std::clamp requires, when the range is empty
    // or inverted. A position beyond the end counts as the end.
    const int64_t clamped = std::clamp(s.y, s.minY, std::max(s.minY, s.maxY));
    // The bottom padding counts as part of the end: with maxY 1000 and a padding of 8, every
    // position from 992 on is scrolled to the end.
    return clamped >= s.maxY - padding[3];
}

bool QZTreeView::applyPendingScrollDelta() {
    // The request is consumed even when it is then ignored, so a delta refused while the view
    // sticks to the bottom does not return after a later layout.
    const int32_t d = pendingScrollDelta;
    pendingScrollDelta = 0;
    if (d == 0 || (stickToBottom && isScrolledToEnd())) return false;
    // All three values move together. With a delta of 30, a scroll position of 100 becomes 130 and
    // an origin of -100 becomes -130; layoutScrollY follows, so onScrollPositionChanged does not
    // take the shift for a second scroll.
    layoutScrollY += d;
    container.originY -= d;
    scrollInfo.y += d;
    container.invalidate(3, true);
    engine.markRefill();
    return true;
}

// Requests add up until onLayoutDone applies them in one step. One with any horizontal part is
// refused whole, its vertical part included.
bool QZTreeView::takeScrollIntoView(QZWidget*, jx::Vec2T<int32_t> delta) {
    if (delta.x != 0) return false;
    pendingScrollDelta += delta.y;
    return true;
}

void QZTreeView::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZListBoxBase::onPaddingRectChanged(oldPaddingRect);
    container.invalidate(3, true);
}

void QZTreeView::onFocusChanged(bool focused, int32_t reason) {
    QZListBoxBase::onFocusChanged(focused, reason);
    if (currentRow) currentRow->innerRow.changeState(StateBits::Focused, focused);
}

void QZTreeView::onResized(int32_t oldWidth, int32_t oldHeight) {
    engine.markNeedsFill();
    QZListBoxBase::onResized(oldWidth, oldHeight);
}

void QZTreeView::onScaleFactorChanged(float oldScale) {
    QZListBoxBase::onScaleFactorChanged(oldScale);
    recomputeScaledCacheExtents();
}

void QZTreeView::onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) {
    QZListBoxBase::onScrollPositionChanged(position, change);
    // A press on a row that turned into a drag of the kinetic scroller: the view takes the pointer, so that
    // the rest of the drag scrolls.
    if (UIContext* context = currentUIContext()) {
        QZWidget* captured = getCapturedWidget();
        KineticScrollState* state = context->kineticScroll.get(context->kineticScroll.find(this));
        if (captured && captured != this && isAncestorOf(&container, captured) && state &&
            state->mode == KineticScrollState::Dragging)
            setCapturedWidget(this, 1, false);
    }
    // The rows were placed for layoutScrollY; only a real difference from it calls for a refill.
    if (scrollInfo.y != layoutScrollY) {
        container.invalidate(3, true);
        engine.markRefill();
    }
}

QZWidget* QZTreeView::getContentRoot(QZWidget*) {
    return this;
}

// The row number within the item's own parent, not its position among all visible rows, so items
// under different parents can give the same value. -1 means there is no lead item.
int64_t QZTreeView::getValue() const {
    const ItemIndex& lead = selectionLeadItem.index();
    return lead.isValid() ? lead.row : -1;
}

// Widths come from the columns and heights from the engine's content height, replacing what the
// container reported. The height is without the vertical padding and fixed, with minimum,
// preferred and maximum equal: a content height of 1000 with 10 above and below gives 980.
bool QZTreeView::measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>&) {
    out = container.getSizeConstraints(available);
    const ColumnsSize columns = getColumnsSize();
    out.minWidth = columns.min;
    out.prefWidth = columns.preferred;
    out.maxWidth = columns.max;
    const int64_t height = std::clamp<int64_t>(contentHeight - padding[1] - padding[3], 0, INT32_MAX);
    out.minHeight = out.prefHeight = out.maxHeight = int32_t(height);
    return true;
}

void QZTreeView::placeContent(const jx::RectT<int32_t>& r) {
    placeEngineContent(container, r);
}

// The engine owns the vertical range and position.
void QZTreeView::updateScrollRange(jx::Vec2T<int32_t> extent) {
    updateHorizontalScrollRange(extent);
}

void QZTreeView::setItemExpanded(const ItemIndex& index, bool expanded) {
    if (!tree || !index.isValid() || index.source != getSource()) return;
    // While a full rebuild is pending the existing rows may not match the items any more, so the
    // change goes into the node state and the rebuild picks it up.
    if (!engine.fullRebuildPending) {
        if (QZVirtualTreeRow* row = rowForItem(index)) {
            if (expanded)
                row->setExpanded(true, true);
            else
                collapseRow(row);
            return;
        }
    }
    // No usable row, but the item may still be animating. An animation already heading for the
    // wanted state is left to run; an opposite one is finished at once, and the code below then
    // starts from its end state.
    if (TreeExpandAnim* anim = findExpandAnimation(index)) {
        if (bool(anim->expanding) == expanded) return;
        finishExpandAnimation(anim, true);
        engine.markNeedsFill();
    }
    if (isItemExpanded(index) == expanded) return;
    // Asked before the node opens, so that a lazy source can deliver children for the coming row
    // pass.
    if (expanded) getSource()->loadChildren(index);
    setNodeExpanded(index, expanded);
    ++changeCounter;
    engine.markNeedsFill();
    container.invalidate(3, true);
}

void QZTreeView::updateRowsNow() {
    engine.update();
}

jx::Vec2T<int32_t> QZTreeView::getContentSize() const {
    return {container.getRect().w, int32_t(std::min<int64_t>(contentHeight, INT32_MAX))};
}

void QZTreeView::setInLayoutPass(bool on) {
    inLayoutPass = on;
}

void QZTreeView::onRowSpacingChanged(int32_t) {
    invalidateAllRows();
}

// --- ItemSourceViewer.

void QZTreeView::onSourceDestroyed() {
    onSourceChanging(nullptr, nullptr);
}

// Drops everything that refers to the old source. Unlike a reset, which leaves the rows to the
// rebuild, this removes them at once, because they are bound to items of a source that is going
// away.
void QZTreeView::onSourceChanging(ItemSource*, ItemWidgetDelegate*) {
    currentItem.release();
    selectionLeadItem.release();
    hoverItem.release();
    resetRowsAndAnimations();
    container.removeAllRows();
    deleteLaterWidgets();
    selection.setSource(nullptr, nullptr, false);
}

void QZTreeView::onSourceChanged() {
    clearColumns();
    ItemSource* source = getSource();
    nodeStates.setSource(source);
    if (!source) {
        updateRowsNow();
        return;
    }
    // A negative column count becomes 0; cast to size_t as it is, it would ask for an enormous
    // vector.
    std::vector<ColumnInfo> infos(size_t(std::max(source->columnCount(), 0)));
    for (size_t c = 0; c < infos.size(); ++c)
        source->columnInfo(int32_t(c), infos[c]);
    setColumns(infos);
    selection.setSource(source, nullptr, false);
    // The root has no row to expand, so nothing else would ask a lazy source for the top level.
    source->loadChildren(rootItemIndex());
}

void QZTreeView::onResetBegin() {
    resetRowsAndAnimations();
}

void QZTreeView::onResetEnd() {
    nodeStates.onResetEnd();
    if (ItemSource* source = getSource()) source->loadChildren(rootItemIndex());
}

// Only contents change here, not positions, so nodeStates need not be told.
void QZTreeView::onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) {
    engine.onItemsChanged(parent, ranges);
}

void QZTreeView::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    // The engine records the change before nodeStates hears of it, while the nodes still carry the
    // positions from before the insertion. onRemoveBegin keeps the same order.
    engine.onInsertBegin(parent, ranges);
    nodeStates.onInsertBegin(parent, ranges);
}

// The nodes are updated first, so that the reveals and the insertion animation work with counts
// that include the new rows.
void QZTreeView::onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) {
    nodeStates.onInsertEnd(parent);
    addInsertedRowsToReveals(parent, ranges);
    noteStructureChange();
    engine.animateInsertions(parent, ranges);
    if (pendingExpandItem.isEmpty() || pendingExpandItem.index() != parent) return;
    // Children a lazy source delivers within the window open as if they had been there; later ones show.
    const bool inTime = currentUIContext() && currentFrameTime() <= pendingExpandDeadline;
    // Released before the checks, so only the first delivery can animate. With a deadline of 10.3,
    // children arriving at 10.2 slide open, while those arriving at 10.5 just appear.
    pendingExpandItem.release();
    if (!inTime || !expandAnimationsEnabled()) return;
    if (QZVirtualTreeRow* row = rowForItem(parent); row && row->expanded) startExpandAnimation(row, true);
}

void QZTreeView::onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    // The edited item or an ancestor goes: the editor closes after the next layout, without commit.
    if (isEditing() && ranges.containsItemOrAncestor(parent, editorItem.index())) {
        // Closing is only noted here; the invalidation brings the layout after which
        // editorAfterLayout carries it out.
        editorAction = 4;
        invalidate(1, true);
    }
    engine.onRemoveBegin(parent, ranges);
    nodeStates.onRemoveBegin(parent, ranges);
}

void QZTreeView::onRemoveEnd(const ItemIndex& parent, const IndexRangeSet&) {
    rereadPendingRows(parent);
    nodeStates.onRemoveEnd(parent);
    noteStructureChange();
}

void QZTreeView::noteStructureChange() {
    // Running animations compare the counter with their snapshot to notice that rows moved under them.
    ++changeCounter;
    if (!expandAnims.empty() || !rowAnims.empty()) markAnimationsDirty();
}

void QZTreeView::onReorderBegin(ItemReferenceSpan parents) {
    // Rows, editors and animations hold rows of the old order; they go before the nodes are re-keyed.
    resetRowsAndAnimations();
    nodeStates.onReorderBegin(parents);
}

// The rebuild was already requested in onReorderBegin, so only the re-keying of the nodes and the
// counter are left to do.
void QZTreeView::onReorderEnd(ItemReferenceSpan) {
    nodeStates.onReorderEnd();
    noteStructureChange();
}

} // namespace qz
