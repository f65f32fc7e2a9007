// The tree's positioning passes: opening an item's ancestors, scrolling an item into view below the pinned
// band, anchoring an item's row at a height, and the scroll positions an animated scroll heads for. Each pass
// is a complete row pass of its own: the item's row is placed where it must be and the viewport filled around
// it.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RowChurnStatistics.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <algorithm>

namespace qz {

namespace {

int32_t preferredHeightOf(QZWidget& w) {
    return std::max(w.getSizeConstraints(packAvailable(kUnboundedSize, kUnboundedSize)).prefHeight, 0);
}

// Parking for the length of a positioning pass, unless an outer pass already parks.
class ParkingScope {
public:
    explicit ParkingScope(TreeRowEngine& engine) : engine(engine), own(!engine.isParking()) {
        if (own) engine.beginParking();
    }
    ~ParkingScope() {
        if (own) {
            engine.endParking();
            engine.placed.clear();
        }
    }
    ParkingScope(const ParkingScope&) = delete;
    ParkingScope& operator=(const ParkingScope&) = delete;

private:
    TreeRowEngine& engine;
    bool own;
};

} // namespace

TreeScrollFrame TreeRowEngine::scrollFrame(int32_t padding) const {
    const ScrollInfo& s = view.scrollInfo;
    TreeScrollFrame f;
    f.maximum = std::max<int64_t>(s.maxY, 0);
    f.position = std::clamp<int64_t>(s.y, 0, f.maximum);
    f.viewport = std::max(view.container.getRect().h, 0);
    f.stickyNow = view.stickyHeight;
    f.padding = padding;
    return f;
}

QZVirtualTreeRow* TreeRowEngine::usableRowOf(const ItemIndex& item) const {
    if (fullRebuildPending) return nullptr;
    QZVirtualTreeRow* row = view.rowForItem(item);
    if (row && row->ownLineHidden) return nullptr;
    // A row below an ancestor that only holds its children is placed like any other; a gone ancestor hides
    // it.
    for (QZVirtualTreeRow* r = row; r; r = r->parentRow())
        if (r->getVisibility() == 2) return nullptr;
    return row;
}

bool TreeRowEngine::isInsideAnimatingContainer(const QZVirtualTreeRow* row) const {
    for (QZTreeViewContainer* c = row ? row->parentContainer() : nullptr; c && c != &view.container;) {
        if (c->animating) return true;
        const QZVirtualTreeRow* owner = dynamic_cast<const QZVirtualTreeRow*>(c->getParent());
        c = owner ? owner->parentContainer() : nullptr;
    }
    return false;
}

int32_t TreeRowEngine::stickyHeightAbove(const ItemIndex& item) const {
    ItemSource* source = view.getSource();
    if (!view.getStickyScroll() || !view.getTree() || !source || !item.isValid() || item.source != source)
        return 0;
    const ItemIndex root = view.rootItemIndex();
    const int32_t maxRows = view.getStickyMaxRows();
    int32_t count = 0;
    for (ItemIndex a = source->parent(item); count < maxRows && a.isValid() && a != root;
         a = source->parent(a))
        ++count;
    return estimatedBandHeight(count, maxRows, view.estimatedRowHeight,
                               std::max(view.container.getRect().h, 0));
}

int64_t TreeRowEngine::scrollTargetForRow(QZVirtualTreeRow* row, int32_t padding) {
    const TreeScrollFrame f = scrollFrame(padding);
    int32_t sticky = 0;
    if (view.getStickyScroll() && view.getTree()) {
        QZVirtualTreeRow* ancestor = row->parentRow();
        int32_t reached = 0;
        sticky = ancestorBandHeight(
            [&](int32_t i) {
                for (; ancestor && reached < i; ++reached)
                    ancestor = ancestor->parentRow();
                return ancestor ? ancestor->lineHeight() : -1;
            },
            view.getStickyMaxRows(), f.viewport);
    }
    return scrollTargetForRowTop(f, rowTop(row), row->lineHeight(), sticky);
}

int64_t TreeRowEngine::scrollTargetForItem(const ItemIndex& item, int32_t padding) {
    const TreeScrollFrame f = scrollFrame(padding);
    const int32_t flat = flatRowOf(item);
    if (flat < 0) return f.position;
    return scrollTargetForFlatRow(f, view.estimatedRowHeight, flat, std::max<int32_t>(view.padding[1], 0),
                                  stickyHeightAbove(item));
}

int64_t TreeRowEngine::scrollTargetFor(const ItemIndex& item, int32_t padding) {
    QZVirtualTreeRow* row = changesPending ? nullptr : view.rowForItem(item);
    if (row && !row->ownLineHidden && !fullRebuildPending) return scrollTargetForRow(row, padding);
    return scrollTargetForItem(item, padding);
}

ItemIndex TreeRowEngine::revealItem(const ItemIndex& item) {
    ItemSource* source = view.getSource();
    const ItemIndex root = view.rootItemIndex();
    if (!source || !item.isValid() || item.source != source || item == root) return {};
    const ItemIndex parent = source->parent(item);
    if (!parent.isValid()) return {};
    if (parent == root) return item;
    if (!view.getTree()) return {};
    // Collapsed ancestors with a row open through it (after the walk); those without one open in their node
    // state, for the rows made later. The walk stops at the first open ancestor that has a row.
    revealScratch.clear();
    revealItems.clear();
    for (ItemIndex a = parent; a.isValid() && a != root; a = source->parent(a)) {
        QZVirtualTreeRow* row = fullRebuildPending ? nullptr : view.rowForItem(a);
        // Open in its node state: an item that would open by default is still closed until it has one.
        const NodeRef node = view.nodeStates.find(a);
        if (node.isEmpty() || !view.nodeStates.state(node).expanded) {
            if (row)
                revealScratch.push_back(row);
            else
                revealItems.push_back(a);
        } else if (row) {
            break;
        }
    }
    // Node states open from the outermost ancestor down, so that each opens under an open parent.
    for (auto it = revealItems.rbegin(); it != revealItems.rend(); ++it) {
        source->loadChildren(*it);
        view.setNodeExpanded(*it, true);
        ++view.changeCounter;
        markNeedsFill();
        view.container.invalidate(1, true);
    }
    revealItems.clear();
    for (QZVirtualTreeRow* row : revealScratch)
        row->setExpanded(true, false);
    revealScratch.clear();
    return item;
}

void TreeRowEngine::placeItemRow(const ItemIndex& item, int32_t alignment, int32_t top) {
    if (!view.rootItemIndex().isValid() || !item.isValid() || flatRowOf(item) < 0) return;
    placement.item = item;
    placement.top = top;
    placement.alignment = alignment;
    placement.active = true;
    placeRows();
}

int64_t TreeRowEngine::alignedTop(QZVirtualTreeRow* row, int32_t alignment, int64_t top) const {
    const int32_t viewport = std::max(view.container.getRect().h, 0);
    const int32_t line = row->lineHeight();
    switch (alignment) {
    case 0:
        return top;
    case 1: {
        const int32_t cells = line - std::max(view.rowSpacing, 0);
        const int32_t lead = row->topDecoration ? preferredHeightOf(*row->topDecoration) : 0;
        return top + (viewport - cells) / 2 - lead;
    }
    case 2:
        return top + viewport - line;
    default:
        return 0;
    }
}

void TreeRowEngine::scrollItemIntoView(const ItemIndex& item, int32_t padding) {
    ItemSource* source = view.getSource();
    if (!source || !item.isValid() || item.source != source || item == view.rootItemIndex()) return;
    if (hasWork() || relayoutOnly) update();
    RowChurnScope churn(fullRebuildPending != 0, "scroll-into-view");
    TreeRowPass pass(*this);
    applyChanges();
    ParkingScope parkingScope(*this);
    ItemIndex target;
    if (view.getTree())
        target = view.nodeStates.visibleAncestor(item);
    else if (source->parent(item) == view.rootItemIndex())
        target = item;
    if (!target.isValid()) return;
    QZVirtualTreeRow* row = usableRowOf(target);
    if (view.runningExpandAnimations() > 0 && (!row || isInsideAnimatingContainer(row))) {
        pendingScrollTarget.assign(target);
        pendingScrollPadding = padding;
        return;
    }
    if (!row && view.expandAnims.empty() && view.rowAnims.empty()) {
        // The row made below is measured and in place: its container's relayout is no fill request, so the
        // scroll that follows can keep the rows it has.
        const uint8_t fillAsked = needsFill;
        row = rowEnteringBelow(target);
        needsFill = fillAsked;
    }
    const TreeScrollFrame f = scrollFrame(padding);
    if (row) {
        const int64_t s = scrollTargetForRow(row, padding);
        if (s != f.position) {
            view.scrollInfo.y = s;
            placeRows();
        }
    } else {
        // No row to measure: the estimate says where the item lies.
        const double estimate = view.estimatedRowHeight;
        const double h = estimate > 0.0 ? std::max(estimate, 1.0) : 20.0;
        const int64_t flat = flatRowOf(target);
        const int64_t padTop = std::max<int32_t>(view.padding[1], 0);
        const int64_t top = padTop + treegeometry::roundPixels(h * double(flat));
        const int64_t bottom = padTop + treegeometry::roundPixels(h * double(flat + 1));
        const int64_t visibleTop = f.position + std::min(view.stickyHeight, f.viewport / 2);
        const bool bottomShown = bottom <= f.position + f.viewport;
        // Margins stay within half the viewport, as the scroll targets keep them.
        const int32_t half = f.viewport / 2;
        const int32_t above =
            int32_t(std::clamp<int64_t>(int64_t(padding) + stickyHeightAbove(target), 0, half));
        const int32_t below = std::clamp(padding, 0, half);
        if (top >= visibleTop && bottomShown) {
            // Already visible.
        } else if (top < visibleTop && bottomShown) {
            placeItemRow(target, 0, above);
        } else {
            placeItemRow(target, 2, -below);
        }
    }
    updateStickyRows();
    refill = needsFill = 0;
}

QZVirtualTreeRow* TreeRowEngine::rowEnteringBelow(const ItemIndex& item) {
    auto* last = static_cast<QZVirtualTreeRow*>(view.container.lastChild());
    if (last) last = last->lastDescendantRow(false);
    while (last && (last->ownLineHidden || last->getVisibility() == 2))
        last = last->previousRow(false);
    if (!last || nextItemToBuild(last->index) != item) return nullptr;
    QZVirtualTreeRow* row = appendRowBelow(item);
    if (row) relayoutContainerChain(*row->parentContainer());
    return row;
}

void TreeRowEngine::anchorItemAtTop(const ItemIndex& item, int32_t top) {
    ItemSource* source = view.getSource();
    if (!source || !item.isValid() || item.source != source || item == view.rootItemIndex()) return;
    const ItemIndex shown = view.getTree()
                                ? view.nodeStates.visibleAncestor(item)
                                : (source->parent(item) == view.rootItemIndex() ? item : ItemIndex{});
    if (shown != item) return;
    RowChurnScope churn(fullRebuildPending != 0, "anchor-top");
    TreeRowPass pass(*this);
    applyChanges();
    for (QZTreeView::StickyRow& entry : view.stickyRows)
        if (auto* row = static_cast<QZVirtualTreeRow*>(entry.row.get())) row->unpin();
    view.stickyRows.clear();
    view.stickyHeight = 0;
    ParkingScope parkingScope(*this);
    const int32_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t padTop = std::max<int32_t>(view.padding[1], 0);
    const int64_t padBottom = std::max<int32_t>(view.padding[3], 0);
    const ItemIndex first = itemAtFlatRow(0);
    const auto wholeTreeFits = [&] {
        const double h = view.estimatedRowHeight > 0.0 ? view.estimatedRowHeight : 20.0;
        return viewport >= treegeometry::roundPixels(double(view.visibleRowCount()) * h) + padTop + padBottom;
    };
    if (wholeTreeFits()) {
        placeItemRow(first, 0, int32_t(padTop));
    } else {
        placeItemRow(item, 0, top);
        // Cells that sit lower inside the row than its top (a leading widget above them) go to `top` instead.
        QZVirtualTreeRow* row = view.rowForItem(item);
        if (row && !row->ownLineHidden && rowTop(row) == top && row->topDecoration) {
            const int32_t lead = row->topDecoration->getRect().h;
            if (lead != 0) placeItemRow(item, 0, top - lead);
        }
        if (view.contentHeight <= viewport && item != first) placeItemRow(first, 0, int32_t(padTop));
    }
    updateStickyRows();
    refill = needsFill = 0;
}

} // namespace qz
