// The tree row engine's pass: it applies the recorded changes, chooses the item that keeps its place (the
// first row at the viewport top moved by the scroll delta or, while rows animate, the first anchor row
// recorded before the changes that survived them; the row of an item opening or closing with an animation;
// for a jump, the item at the scroll fraction), places the rows of the items around it in display order
// (ancestors above the band stay as rows whose own line is hidden): rows left from the last pass are kept,
// new ones are made only within the fill band and kept ones only within the trim band; the rows not placed
// go, everything is stacked in its container and the scroll range is re-estimated from the rows that exist.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RowChurnStatistics.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qz {

int32_t TreeRowEngine::placedLineHeight(QZVirtualTreeRow* row) {
    if (row->getVisibility() == 2 || row->ownLineHidden) return 0;
    // The line with its side widgets: the row places them above and below its cells.
    const int32_t line = row->measuredOwnHeight();
    if (row->view.rowAnims.empty() && row->animatedHeight < 0) return line;
    const int32_t grown = row->view.insertAnimationRowHeight(row, line);
    return (grown >= 0 ? grown : line) + row->view.ghostHeightOn(row);
}

int32_t TreeRowEngine::stackRows(QZTreeViewContainer& c, int32_t width) {
    int32_t y = 0;
    for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        const int32_t line = placedLineHeight(row);
        int32_t children = 0;
        // Widths first: a resize moves and stretches the children by their gravity, so the rows inside are
        // placed only after their row and container have their final width.
        row->setRect({0, y, width, row->getRect().h});
        if (row->childContainer && (row->expanded || row->childContainer->animating) &&
            row->getVisibility() != 2) {
            QZTreeViewContainer& c2 = *row->childContainer;
            c2.setVisibility(0);
            c2.setRect({0, line, width, c2.getRect().h});
            children = stackRows(c2, width);
            if (c2.animating) children = clipAnimatingContainer(c2, children);
            c2.setRect({0, line, width, children});
        } else if (row->childContainer) {
            row->childContainer->setVisibility(2);
        }
        row->setRect({0, y, width, line + children});
        // A row that only moved keeps its inner layout: resizing, pinning or hiding its line clears the mark.
        if (!row->layoutValid) row->layoutRow();
        y += line + children;
    }
    c.updateRowSpan();
    c.laidOut = 1;
    return y;
}

TreeRowPass::TreeRowPass(TreeRowEngine& engine) : engine(engine) {
    if (engine.passDepth++ == 0) engine.passSelectionFetched = 0;
}

TreeRowPass::~TreeRowPass() {
    if (--engine.passDepth > 0) return;
    engine.passSelectionFetched = 0;
    engine.passRanges = nullptr;
    engine.passSelection.clear();
}

bool TreeRowEngine::passSelects(const ItemIndex& item) {
    ItemSelectionSource& selection = view.selection;
    if (!item.isValid() || selection.getSource() != view.getSource()) return false;
    if (!passSelectionFetched || passDepth == 0) {
        // The committed ranges serve as they are unless a gesture's pending ranges change them.
        passRanges = selection.committedRanges();
        if (!passRanges) {
            passSelection.clear();
            selection.collectSelection(passSelection);
            passRanges = &passSelection;
        }
        passSelectionFetched = 1;
    }
    return passRanges->contains(item);
}

bool TreeRowEngine::hasWork() const noexcept {
    return changesPending || refill || needsFill;
}

ItemIndex TreeRowEngine::nextDisplayItem(const ItemIndex& item) const {
    ItemSource* source = item.source;
    if (!source) return {};
    if (!view.getTree()) return source->nextSibling(item);
    if (QZVirtualTreeRow* row = placedRowOf(item); row && row->getVisibility() == 2) {
        // A hidden item hides its subtree as well.
        const ItemIndex last = view.nodeStates.lastVisibleDescendant(item);
        return view.nodeStates.nextVisible(last.isValid() ? last : item);
    }
    return view.nodeStates.nextVisible(item);
}

ItemIndex TreeRowEngine::previousDisplayItem(const ItemIndex& item) const {
    ItemSource* source = item.source;
    if (!source) return {};
    if (!view.getTree()) return source->previousSibling(item);
    return view.nodeStates.previousVisible(item);
}

ItemIndex TreeRowEngine::itemAtFlatRow(int64_t flat) const {
    const int32_t n = view.visibleRowCount();
    if (n <= 0) return {};
    const int32_t row = int32_t(std::clamp<int64_t>(flat, 0, n - 1));
    if (!view.getTree()) return view.getSource()->child(row, view.rootItemIndex());
    return view.nodeStates.itemAtRow(row).index;
}

int32_t TreeRowEngine::flatRowOf(const ItemIndex& item) const {
    if (!view.getTree()) return item.row;
    return view.nodeStates.rowOfItem(item);
}

namespace {

// The last flat row of an item's subtree as shown: the item's own when it is closed.
int32_t shownSubtreeEnd(QZTreeView& view, const ItemIndex& item, int32_t flat) {
    if (!view.getTree()) return flat;
    const NodeRef node = view.nodeStates.find(item);
    return node.isEmpty() ? flat : flat + view.nodeStates.state(node).visibleRows();
}

} // namespace

ItemIndex TreeRowEngine::firstChildReaching(const ItemIndex& parent, int32_t flat) const {
    ItemSource* source = parent.source;
    if (!source) return {};
    // Subtrees follow one another in flat rows, so their ends ascend with the child's row.
    int32_t low = 0, high = std::max(source->childCount(parent), 0);
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const ItemIndex child = source->child(mid, parent);
        if (shownSubtreeEnd(view, child, flatRowOf(child)) < flat)
            low = mid + 1;
        else
            high = mid;
    }
    return low < std::max(source->childCount(parent), 0) ? source->child(low, parent) : ItemIndex{};
}

ItemIndex TreeRowEngine::lastChildAtOrBefore(const ItemIndex& parent, int32_t flat) const {
    ItemSource* source = parent.source;
    if (!source) return {};
    int32_t low = 0, high = std::max(source->childCount(parent), 0);
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (flatRowOf(source->child(mid, parent)) <= flat)
            low = mid + 1;
        else
            high = mid;
    }
    return low > 0 ? source->child(low - 1, parent) : ItemIndex{};
}

QZVirtualTreeRow* TreeRowEngine::placedRowOf(const ItemIndex& item) const {
    if (!item.isValid()) return nullptr;
    // From the latest: the walks ask mostly for the row just placed or its parent's.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        if ((*it)->index == item) return *it;
    return nullptr;
}

QZVirtualTreeRow* TreeRowEngine::ensureItemRow(const ItemIndex& item, bool isTarget) {
    if (!item.isValid()) return nullptr;
    if (QZVirtualTreeRow* row = placedRowOf(item)) {
        // An ancestor made for the rows below it that the walk now reaches shows its line after all.
        if (isTarget) {
            hiddenAncestors.erase(std::remove(hiddenAncestors.begin(), hiddenAncestors.end(), row),
                                  hiddenAncestors.end());
            row->setOwnLineHidden(false);
        }
        return row;
    }
    ItemSource* source = item.source;
    const ItemIndex parent = source->parent(item);
    if (!parent.isValid()) return nullptr; // the item left the tree
    QZTreeViewContainer* c = &view.container;
    if (view.getTree() && parent != view.rootItemIndex()) {
        QZVirtualTreeRow* parentRow = ensureItemRow(parent, false);
        if (!parentRow) return nullptr;
        parentRow->ensureChildContainer();
        c = parentRow->childContainer;
        if (!c) return nullptr;
    }
    // A row left from the last pass stays; only its expander is refreshed.
    QZVirtualTreeRow* row = nullptr;
    QZWidget* after = nullptr; // the first row of a later item
    for (QZWidget* w = c->firstChild(); w; w = w->nextInList()) {
        auto* r = static_cast<QZVirtualTreeRow*>(w);
        if (r->index == item && r->passMark != passMark) {
            row = r;
            break;
        }
        if (r->index.row > item.row) {
            after = w;
            break;
        }
    }
    if (row) {
        row->expander.setVisibility(view.showsExpander(item) ? 0 : 1);
        row->setOwnLineHidden(false);
        markPlaced(row);
    } else {
        row = makeRow(item, *c, after);
    }
    // Hidden when the pass ends, unless the walk reaches it: a row shown before and after the pass then never
    // changes in between.
    if (!isTarget) hiddenAncestors.push_back(row);
    return row;
}

QZVirtualTreeRow* TreeRowEngine::makeRow(const ItemIndex& item, QZTreeViewContainer& c, QZWidget* before) {
    QZVirtualTreeRow* row = view.getOrCreateRow(item, c.depth);
    row->setOwnLineHidden(false);
    if (row->childContainer) row->childContainer->removeAllRows();
    c.insertChildRelative(row, ChildRelation::Before, before, 0);
    markPlaced(row);
    return row;
}

void TreeRowEngine::markPlaced(QZVirtualTreeRow* row) {
    row->passMark = passMark;
    bindRowToNodeState(row);
    placed.push_back(row);
}

QZVirtualTreeRow* TreeRowEngine::leftoverRowOf(const ItemIndex& item) const {
    if (!item.isValid()) return nullptr;
    const ItemIndex parent = item.source->parent(item);
    const QZTreeViewContainer* c = nullptr;
    if (parent == view.rootItemIndex()) {
        c = &view.container;
    } else if (view.getTree()) {
        const NodeRef node = view.nodeStates.find(parent);
        const auto* parentRow =
            node.isEmpty() ? nullptr
                           : static_cast<const QZVirtualTreeRow*>(view.nodeStates.state(node).row.get());
        c = parentRow ? parentRow->childContainer : nullptr;
    }
    if (!c) return nullptr;
    for (QZWidget* w = c->firstChild(); w; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        if (row->index == item && row->passMark != passMark) return row;
    }
    return nullptr;
}

void TreeRowEngine::removeUnplacedRows(QZTreeViewContainer& c) {
    for (QZWidget* w = c.firstChild(); w;) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        w = w->nextInList();
        if (row->passMark != passMark)
            view.removeRow(row);
        else if (row->childContainer)
            removeUnplacedRows(*row->childContainer);
    }
}

bool TreeRowEngine::isExpandedByDefault(const ItemIndex& item) const {
    if (!view.getTree() || !item.isValid() || !item.source->hasChildren(item)) return false;
    return view.getAutoExpand() || (item.source->itemFlags(item) & QZTreeView::kExpandedByDefault) != 0;
}

bool TreeRowEngine::openByDefault(const ItemIndex& item) {
    if (!view.getTree() || !view.nodeStates.find(item).isEmpty()) return false;
    return openStatelessByDefault(item);
}

bool TreeRowEngine::openStatelessByDefault(const ItemIndex& item) {
    if (!isExpandedByDefault(item)) return false;
    // Inside a subtree that is opening or closing the item waits closed: the animation's next frame opens it
    // in step with the reveal.
    if (!view.expandAnims.empty() && view.expandAnimationsEnabled()) {
        int32_t lowest = 0, highest = 0;
        if (revealedWindow(item, lowest, highest)) {
            view.deferAutoExpand(item);
            return false;
        }
    }
    return !view.setNodeExpanded(item, true).isEmpty();
}

ItemIndex TreeRowEngine::previousItemToPlace(const ItemIndex& item) {
    // An item above that opens by default shows its children between itself and `item`: open it first.
    for (;;) {
        const ItemIndex previous = previousDisplayItem(item);
        if (!previous.isValid() || !openByDefault(previous)) return previous;
    }
}

void TreeRowEngine::bindRowToNodeState(QZVirtualTreeRow* row) {
    NodeRef node = view.getTree() ? view.nodeStates.find(row->index) : NodeRef{};
    // An item that opens by default gets its open node state now, unless a reveal around it defers that.
    if (view.getTree() && node.isEmpty() && openStatelessByDefault(row->index))
        node = view.nodeStates.find(row->index);
    row->node = node;
    bool expanded = !node.isEmpty() && view.nodeStates.state(node).expanded;
    // A closing row keeps its node open until the collapse ends.
    if (expanded && view.nodeStates.state(node).isAnimating())
        if (const TreeExpandAnim* anim = view.findExpandAnimation(row->index); anim && !anim->expanding)
            expanded = false;
    if (!node.isEmpty()) view.nodeStates.value(node).row.set(row);
    row->expanded = expanded ? 1 : 0;
    row->showExpanderValue(expanded);
}

int64_t TreeRowEngine::yInRootContainer(const QZWidget* widget) const {
    int64_t y = 0;
    for (const QZWidget* w = widget; w && w != &view.container;) {
        y += w->getRect().y;
        w = w->getParent();
        // A nested container shows its rows shifted by its content offset (minus its scroll-in offset).
        if (const auto* c = typedCast<QZTreeViewContainer>(const_cast<QZWidget*>(w)); c && !c->isRoot)
            y += c->originY;
    }
    return y;
}

int64_t TreeRowEngine::rowTop(const QZVirtualTreeRow* row) const {
    return view.container.originY + yInRootContainer(row);
}

int64_t TreeRowEngine::rowTop(const QZVirtualTreeRow* row, RowTopCursor& cursor) const {
    if (!cursor.known || row->getParent() != cursor.parent) {
        cursor.known = true;
        cursor.parent = row->getParent();
        // The rows' top inside their container: the container's own top and its content offset.
        const auto* c = static_cast<const QZTreeViewContainer*>(cursor.parent);
        cursor.parentTop = view.container.originY;
        if (c && c != &view.container) cursor.parentTop += yInRootContainer(c) + c->originY;
    }
    return cursor.parentTop + row->getRect().y;
}

bool TreeRowEngine::update() {
    view.applyPendingScrollDelta();
    // A new top padding moves the rows with it.
    const int32_t topPadding = std::max<int32_t>(view.padding[1], 0);
    if (topPadding != lastTopPadding) {
        if (view.container.rowCount() > 0) view.container.originY += topPadding - lastTopPadding;
        lastTopPadding = topPadding;
        needsFill = 1;
    }
    if (!hasWork()) {
        if (!relayoutOnly) return false;
        // Only the estimate is still settling: the rows stay, the range follows.
        relayoutOnly = 0;
        if (view.container.rowCount() > 0) updateScrollRange();
        return true;
    }
    changesApplied = 0;
    const bool rebuilt = fullRebuildPending != 0;
    RowChurnScope churn(rebuilt, "update");
    TreeRowPass pass(*this);
    const ScrollInfo& s = view.scrollInfo;
    recordAnchors(std::clamp<int64_t>(s.y, 0, std::max<int64_t>(s.maxY, 0)) - view.layoutScrollY);
    applyChanges();
    // Only scrolled: no rebuild, no change, no subtree opening or closing and no drag of the scroll bar,
    // whose position is the estimate's own to follow. Rows growing in or shrinking out leave it steady: the
    // estimate keeps the scrolled position for them.
    steadyScroll = (!rebuilt && !changesApplied && view.expandAnims.empty() &&
                    !view.scrollBarY.hasOption(QZScrollBar::kDragging))
                       ? 1
                       : 0;
    const bool ownParking = !parking;
    if (ownParking) beginParking();
    if (view.getSource())
        placeRows();
    else
        emptyRows();
    if (view.expandAnims.empty())
        anchorItem.release();
    else
        refreshAnchorItem();
    updateStickyRows();
    refill = needsFill = 0;
    if (ownParking) endParking();
    placed.clear();
    // A scroll-into-view put off by expand animations runs once none is left.
    if (!pendingScrollTarget.isEmpty() && view.runningExpandAnimations() == 0) {
        const ItemIndex target = pendingScrollTarget.index();
        pendingScrollTarget.release();
        scrollItemIntoView(target, pendingScrollPadding);
    }
    return true;
}

void TreeRowEngine::emptyRows() {
    view.container.removeAllRows();
    updateScrollRange();
}

TreeRowEngine::ShownRows TreeRowEngine::shownRows() const {
    ShownRows out;
    int64_t spanTop = 0, spanBottom = 0;
    RowTopCursor cursor;
    for (QZVirtualTreeRow* row = nextShownRow(nullptr); row; row = nextShownRow(row)) {
        const int64_t t = rowTop(row, cursor);
        const int64_t h = shownLineHeight(row);
        if (!out.last) spanTop = t;
        out.last = row;
        spanBottom = std::max(spanBottom, t + h);
        if (!out.first && t + h > 0) {
            out.first = row;
            out.firstTop = t;
        }
    }
    out.extent = out.last ? spanBottom - spanTop : 0;
    return out;
}

bool TreeRowEngine::stillShown(QZWidget* w) const {
    auto* row = typedCast<QZVirtualTreeRow>(w);
    if (!row || !row->index.isValid()) return false;
    // Removed rows wait in the pool or the parking list, outside the tree.
    const QZWidget* up = row->getParent();
    while (up && up != &view.container)
        up = up->getParent();
    return up != nullptr;
}

void TreeRowEngine::recordAnchors(int64_t delta) {
    for (uint8_t i = 0; i < anchorCount; ++i)
        anchors[i].row.reset();
    anchorCount = 0;
    anchorsValid = 0;
    if (!changesPending || fullRebuildPending) return;
    const ShownRows shown = shownRows();
    for (QZWidget* w = shown.first; w && anchorCount < kMaxAnchors; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        if (row->getVisibility() == 2 || row->ownLineHidden) continue;
        anchors[anchorCount].row.set(row);
        anchors[anchorCount].top = rowTop(row) - delta;
        ++anchorCount;
    }
    anchorsValid = anchorCount > 0 ? 1 : 0;
}

void TreeRowEngine::keepPinnedRow() {
    if (!pinned) return;
    pinned = 0;
    QZWidget* w = pinnedRow.get();
    pinnedRow.reset();
    if (!stillShown(w)) return;
    const int64_t now = rowTop(static_cast<QZVirtualTreeRow*>(w));
    if (now != pinnedTop)
        view.container.originY = int32_t(
            std::clamp<int64_t>(int64_t(view.container.originY) + pinnedTop - now, INT32_MIN, INT32_MAX));
}

void TreeRowEngine::fillShortBottom() {
    const int64_t limit =
        int64_t(std::max(view.container.getRect().h, 0)) + std::max(view.scaledMinCacheExtent, 0);
    // The top-level rows, each as tall as its line and what its subtree shows, tell where the rows end.
    auto bottom = [&]() -> int64_t {
        auto* end = static_cast<QZVirtualTreeRow*>(view.container.lastChild());
        return end ? rowTop(end) + end->getRect().h : INT64_MAX;
    };
    QZVirtualTreeRow* last = nullptr;
    for (QZVirtualTreeRow* row = nextShownRow(nullptr); row; row = nextShownRow(row))
        last = row;
    for (int64_t reached = bottom(); last && reached < limit;) {
        QZVirtualTreeRow* row = appendRowBelow(nextItemToBuild(last->index));
        if (!row) return;
        relayoutContainerChain(*row->parentContainer());
        const int64_t now = bottom();
        if (now <= reached) return; // the row went where a reveal hides it
        reached = now;
        last = row;
    }
}

void TreeRowEngine::setAnchorItemFromRow(QZVirtualTreeRow* row) {
    if (!row || !stillShown(row) || isInsideAnimatingContainer(row)) return;
    anchorItem.assign(row->index);
    anchorItemTop = rowTop(row);
}

QZVirtualTreeRow* TreeRowEngine::anchorItemRow() const {
    if (anchorItem.isEmpty() || fullRebuildPending) return nullptr;
    QZVirtualTreeRow* row = view.rowForItem(anchorItem.index());
    return row && !row->ownLineHidden && stillShown(row) ? row : nullptr;
}

bool TreeRowEngine::anchorItemRowShown() const {
    return anchorItemRow() != nullptr;
}

void TreeRowEngine::refreshAnchorItem() {
    if (QZVirtualTreeRow* row = anchorItemRow())
        anchorItemTop = rowTop(row);
    else
        anchorItem.release();
}

bool TreeRowEngine::keepAnchorItem(int64_t delta) {
    anchorItemTop -= delta;
    const int64_t reach = int64_t(extentAbove) + extentBelow + std::max(view.container.getRect().h, 0);
    if ((delta < 0 ? -delta : delta) > reach) {
        anchorItem.release();
        return false;
    }
    overscanMargin = int32_t(std::lround(2.0 * std::max(view.estimatedRowHeight, 24.0)));
    placed.clear();
    hiddenAncestors.clear();
    ++passMark;
    fillAround(anchorItem.index(), anchorItemTop, false, false, -1);
    overscanMargin = 0;
    return true;
}

bool TreeRowEngine::fillFromReferenceRow(const ShownRows& shown, int64_t delta, int32_t direction,
                                         bool useAnchors) {
    QZVirtualTreeRow* reference = nullptr;
    int64_t top = 0;
    // While rows animate a change can move the first row; the first anchor that survived keeps its place.
    if (useAnchors && anchorsValid && !view.rowAnims.empty()) {
        anchorsValid = 0;
        for (uint8_t i = 0; i < anchorCount && !reference; ++i) {
            if (stillShown(anchors[i].row.get())) {
                reference = static_cast<QZVirtualTreeRow*>(anchors[i].row.get());
                top = anchors[i].top;
            }
        }
    }
    const bool recorded = reference != nullptr;
    if (!reference) {
        reference = shown.first;
        top = shown.firstTop - delta;
    }
    if (!reference) return false;
    placed.clear();
    hiddenAncestors.clear();
    ++passMark;
    const bool structural = changesApplied || needsFill;
    if (direction == 2 && !recorded && !structural && view.expandAnims.empty() && view.rowAnims.empty()) {
        if (scrollRowsDown(reference, shown.last, delta)) {
            finishPlacement(reference, top, true);
            return true;
        }
        // Rows the steady pass added stay as leftovers for the full walk.
        placed.clear();
        hiddenAncestors.clear();
        ++passMark;
    }
    if (recorded) {
        pinnedRow.set(reference);
        pinnedTop = top;
        pinned = 1;
    }
    fillAround(reference->index, top, false, false, -1);
    return true;
}

void TreeRowEngine::placeRows() {
    ScrollInfo& s = view.scrollInfo;
    const int32_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t position = std::clamp<int64_t>(s.y, 0, std::max<int64_t>(s.maxY, 0));
    const int64_t delta = position - view.layoutScrollY;
    const int32_t band = std::max(view.scaledMinCacheExtent, 0);
    // The bands: new rows are made within the fill band; rows already there stay within the trim band, which
    // grows on the side the content scrolls away from by how far it scrolled (up to the maximum extent).
    const int32_t trimLimit = std::max(view.scaledMaxCacheExtent, band);
    const int64_t travelled = std::min<int64_t>(delta < 0 ? -delta : delta, trimLimit);
    if (view.container.rowCount() == 0) baseExtentAbove = baseExtentBelow = band;
    extentAbove =
        int32_t(std::clamp<int64_t>(baseExtentAbove + (delta >= 1 ? travelled : 0), band, trimLimit));
    extentBelow =
        int32_t(std::clamp<int64_t>(baseExtentBelow + (delta < 0 ? travelled : 0), band, trimLimit));
    const double estimate = view.estimatedRowHeight;

    const ShownRows shown = shownRows();
    // After changes, or while the thumb is dragged (its position is a fraction of the estimated height), the
    // scroll position can lie far from the rows that are left: then they do not count.
    const bool dragged = view.scrollBarY.hasOption(QZScrollBar::kDragging);
    bool leftBehind = false;
    if (shown.first && (changesApplied || dragged) && delta != 0 && estimate > 0) {
        const double at = double(position - std::max<int32_t>(view.padding[1], 0)) / estimate;
        const double lo = double(flatRowOf(nextShownRow(nullptr)->index)) - 8.0 / estimate;
        const double hi = double(flatRowOf(shown.last->index)) + 1.0 + 8.0 / estimate;
        leftBehind = at < lo || at > hi;
    }
    // The sticking rules: at the start with "stick-to-top" the first item keeps the top, at the end with
    // "stick-to-bottom" (or on the first pass with "layout-from-bottom") the last item keeps the bottom.
    const bool structural = changesApplied || needsFill;
    const int32_t padTop = std::max<int32_t>(view.padding[1], 0),
                  padBottom = std::max<int32_t>(view.padding[3], 0);
    const bool atTop = position <= padTop && view.getStickToTop();
    const bool atBottom = position >= s.maxY - padBottom && view.getStickToBottom();
    // The item that keeps its place, and its top in viewport coordinates.
    ItemIndex anchor;
    int64_t top = 0;
    bool fromBottom = false;
    bool anchorBottom = false; // `top` is where the anchor's line ends
    int32_t alignment = -1;    // a placement request: where the anchor's row goes once it is made
    if (placement.active) {
        anchor = placement.item;
        top = placement.top;
        alignment = placement.alignment;
        placement = {};
    } else if (structural && atBottom && (!atTop || view.getLayoutFromBottom())) {
        anchor = itemAtFlatRow(int64_t(view.visibleRowCount()) - 1);
        top = viewport - padBottom;
        fromBottom = true;
    } else if (structural && atTop) {
        anchor = itemAtFlatRow(0);
        top = padTop - position;
    } else if (!view.expandAnims.empty() && anchorItemRowShown() && position < 1) {
        // An item opens or closes at the tree's start: the start stays at the top.
        anchor = itemAtFlatRow(0);
        top = padTop - position;
    } else if (!view.expandAnims.empty() && anchorItemRowShown() && keepAnchorItem(delta)) {
        // An item opens or closes: its row stays put.
        return;
    } else if (shown.first && !leftBehind && std::llabs(delta) < shown.extent) {
        if (fillFromReferenceRow(shown, delta, delta >= 1 ? 2 : 1, needsFill != 0)) return;
    } else {
        // A jump: the rows are placed again from the scroll fraction.
        int64_t excess = 0;
        anchorBottom = view.getLayoutFromBottom();
        anchor = jumpTarget(!anchorBottom, top, excess);
        top -= excess;
    }
    placed.clear();
    hiddenAncestors.clear();
    ++passMark;
    if (!anchor.isValid()) {
        emptyRows();
        return;
    }
    fillAround(anchor, top, anchorBottom, fromBottom, alignment);
}

void TreeRowEngine::fillAround(const ItemIndex& anchor, int64_t top, bool anchorBottom, bool fromBottom,
                               int32_t alignment) {
    const int32_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t position =
        std::clamp<int64_t>(view.scrollInfo.y, 0, std::max<int64_t>(view.scrollInfo.maxY, 0));
    const int32_t band = std::max(view.scaledMinCacheExtent, 0);
    const int32_t padTop = std::max<int32_t>(view.padding[1], 0),
                  padBottom = std::max<int32_t>(view.padding[3], 0);

    // Downward from the anchor, then upward.
    int64_t y = top;
    ItemIndex last;
    // The walk's next item once it stops at the band's edge: the end test below needs no second step.
    ItemIndex beyond;
    bool stoppedAtEdge = true;
    for (ItemIndex item = anchor;; item = nextItemToBuild(item)) {
        if (!item.isValid() ||
            !(item == anchor || y < viewport + band || (y < viewport + extentBelow && leftoverRowOf(item)))) {
            beyond = item;
            break;
        }
        QZVirtualTreeRow* row = ensureItemRow(item, true);
        if (!row) {
            stoppedAtEdge = false;
            break;
        }
        const int32_t line = placedLineHeight(row);
        if (item == anchor && anchorBottom) {
            top -= line;
            y = top;
        } else if (item == anchor && alignment >= 0) {
            top = alignedTop(row, alignment, top);
            y = top;
        }
        y += line;
        last = item;
    }
    int64_t bottom = y;
    const bool reachedEnd = !(stoppedAtEdge && last.isValid() ? beyond : nextItemToBuild(last)).isValid();
    if (reachedEnd && (bottom < viewport - padBottom || fromBottom)) {
        // No rows below: the end stays at the viewport bottom (above its padding).
        top += viewport - padBottom - bottom;
        bottom = viewport - padBottom;
    }
    y = top;
    ItemIndex firstItem = anchor;
    ItemIndex before; // the item above the first placed one, when the walk stopped at the band's edge
    stoppedAtEdge = true;
    for (ItemIndex item = previousItemToBuild(anchor);; item = previousItemToBuild(item)) {
        if (!item.isValid() || !(y > -band - overscanMargin || (y > -extentAbove && leftoverRowOf(item)))) {
            before = item;
            break;
        }
        QZVirtualTreeRow* row = ensureItemRow(item, true);
        if (!row) {
            stoppedAtEdge = false;
            break;
        }
        y -= placedLineHeight(row);
        firstItem = item;
    }
    const int64_t startLimit = std::max<int64_t>(padTop - position, 0);
    const ItemIndex aboveFirst = stoppedAtEdge ? before : previousItemToBuild(firstItem);
    if (!aboveFirst.isValid() && y > startLimit) {
        // Nothing above the first item: the start stays at the viewport top (below the padding scrolled in),
        // and the rows that moved up leave room below to fill.
        const int64_t gap = y - startLimit;
        top -= gap;
        bottom -= gap;
        if (last.isValid()) {
            for (ItemIndex item = nextItemToBuild(last); item.isValid() && bottom < viewport + band;
                 item = nextItemToBuild(item)) {
                QZVirtualTreeRow* row = ensureItemRow(item, true);
                if (!row) break;
                bottom += placedLineHeight(row);
            }
        }
    }
    for (QZVirtualTreeRow* row : hiddenAncestors)
        row->setOwnLineHidden(true);
    hiddenAncestors.clear();

    removeUnplacedRows(view.container);
    finishPlacement(placedRowOf(anchor), top);
}

void TreeRowEngine::finishPlacement(QZVirtualTreeRow* anchorRow, int64_t top, bool onlyScrolled) {
    const int32_t viewport = std::max(view.container.getRect().h, 0);
    const int32_t width = std::max(view.container.getRect().w, 0);
    const int32_t band = std::max(view.scaledMinCacheExtent, 0);
    // Geometry: stack every container (the steady pass has stacked those it changed), then put the anchor's
    // line at its top.
    if (!onlyScrolled) stackRows(view.container, width);
    view.container.setRect({view.container.getRect().x, view.container.getRect().y, width, viewport});
    const int64_t anchorY = yInRootContainer(anchorRow);
    view.container.originY = int32_t(std::clamp<int64_t>(top - anchorY, INT32_MIN, INT32_MAX));
    keepPinnedRow();
    if (!view.expandAnims.empty()) fillShortBottom();

    TreeRowMeasure m;
    updateScrollRange(&m, onlyScrolled);

    // The next pass's bands: what is kept now beyond the viewport, within the current trim band.
    const QZVirtualTreeRow* keptFirst = m.firstShown;
    const QZVirtualTreeRow* keptLast = m.lastShown;
    if (keptFirst) {
        const int64_t above = -rowTop(keptFirst);
        const int64_t below = rowTop(keptLast) + shownLineHeight(keptLast) - viewport;
        baseExtentAbove = int32_t(std::min<int64_t>(extentAbove, std::max<int64_t>(above, band)));
        baseExtentBelow = int32_t(std::min<int64_t>(extentBelow, std::max<int64_t>(below, band)));
    }
}

} // namespace qz
