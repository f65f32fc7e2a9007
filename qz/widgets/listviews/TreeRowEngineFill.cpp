// Steady scrolling: a scroll by less than the rows span keeps every row where it is relative to the others,
// so instead of walking the whole band again the pass only adds rows at the bottom edge and lets rows go at
// the top edge; the geometry of a container that gained a row at its end is patched up its ancestor chain.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include "qz/core/WidgetServices.h"

#include <algorithm>

namespace qz {

void TreeRowEngine::relayoutContainerChain(QZTreeViewContainer& c) {
    if (c.getVisibility() != 0) return;
    const int32_t width = std::max(view.container.getRect().w, 0);
    // The width first: a resize stretches the rows by their gravity, so they are placed after it.
    if (!c.isRoot) c.setRect({0, c.getRect().y, width, c.getRect().h});
    int32_t y = 0;
    for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        const int32_t line = placedLineHeight(row);
        int32_t children = 0;
        if (row->showsChildren() && row->getVisibility() != 2) {
            QZTreeViewContainer& inner = *row->childContainer;
            children = inner.getRect().h;
            inner.setRect({0, line, width, children});
        } else if (row->childContainer) {
            row->childContainer->setVisibility(2);
        }
        row->setRect({0, y, width, line + children});
        if (!row->layoutValid) row->layoutRow();
        y += line + children;
    }
    c.updateRowSpan();
    c.laidOut = 1;
    // The root container is as tall as the viewport; only child containers take their rows' height.
    int32_t height = y;
    if (!c.isRoot && c.rowCount() > 0) {
        c.originY = 0;
        if (c.animating) height = clipAnimatingContainer(c, y);
        c.setRect({0, c.getRect().y, width, height});
    }
    for (QZTreeViewContainer* inner = &c; !inner->isRoot;) {
        auto* owner = dynamic_cast<QZVirtualTreeRow*>(inner->getParent());
        if (!owner) return;
        const int32_t line = placedLineHeight(owner);
        const int32_t old = owner->getRect().h;
        const int32_t grown = line + inner->getRect().h;
        inner->setRect({0, line, width, inner->getRect().h});
        owner->setRect({0, owner->getRect().y, width, grown});
        if (!owner->layoutValid) owner->layoutRow();
        QZTreeViewContainer* outer = owner->parentContainer();
        if (!outer || grown == old) return;
        const int32_t d = grown - old;
        for (QZWidget* w = owner->nextInList(); w; w = w->nextInList()) {
            const jx::RectT<int32_t> r = w->getRect();
            w->setRect({r.x, r.y + d, r.w, r.h});
        }
        if (!outer->isRoot) outer->setRect({0, outer->getRect().y, width, outer->getRect().h + d});
        inner = outer;
    }
}

QZVirtualTreeRow* TreeRowEngine::appendRowBelow(const ItemIndex& item) {
    if (!item.isValid()) return nullptr;
    const ItemIndex parent = item.source->parent(item);
    if (!parent.isValid()) return nullptr;
    QZTreeViewContainer* c = &view.container;
    if (view.getTree() && parent != view.rootItemIndex()) {
        QZVirtualTreeRow* parentRow = view.rowForItem(parent);
        // A closing row still shows the children its animation has not hidden yet.
        const bool shows = parentRow && (parentRow->expanded ||
                                         (parentRow->childContainer && parentRow->childContainer->animating));
        if (!shows || !parentRow->getParent()) return nullptr;
        parentRow->ensureChildContainer();
        c = parentRow->childContainer;
        if (!c) return nullptr;
        c->setVisibility(0);
    }
    // A row beyond the item (one whose item is hidden, say) would put the new row out of order.
    if (auto* tail = static_cast<QZVirtualTreeRow*>(c->lastChild()); tail && tail->index.row >= item.row)
        return nullptr;
    return makeRow(item, *c, nullptr);
}

bool TreeRowEngine::scrollRowsDown(QZVirtualTreeRow* anchor, QZVirtualTreeRow* last, int64_t delta) {
    const int64_t viewport = std::max(view.container.getRect().h, 0);
    const int64_t band = std::max(view.scaledMinCacheExtent, 0);
    const int64_t padBottom = std::max<int64_t>(view.padding[3], 0);
    if (!anchor || !last) return false;
    // The bottom edge: the rows that come into the fill band. Rows kept below stay, having moved up.
    int64_t y = rowTop(last) + shownLineHeight(last) - delta;
    while (y < viewport + band) {
        const ItemIndex item = nextItemToBuild(last->index);
        if (!item.isValid()) {
            // The end of the tree short of the bottom: the full walk pins it there.
            if (y < viewport - padBottom) return false;
            break;
        }
        QZVirtualTreeRow* row = appendRowBelow(item);
        if (!row) return false;
        relayoutContainerChain(*row->parentContainer());
        y += placedLineHeight(row);
        last = row;
    }
    // The top edge, walked up from the anchor as the full walk does: a row kept from the last pass stays
    // while its line ends below the trim band, an ancestor of the rows below it (already placed for them)
    // only while its line ends inside the fill band. Everything before the first row kept goes, except the
    // ancestors of the rows kept, whose own lines hide.
    QZVirtualTreeRow* kept = anchor;
    for (;;) {
        QZVirtualTreeRow* above = kept->previousRow(false);
        if (!above || above->ownLineHidden) break;
        if (above->getVisibility() == 2)
            return false; // a hidden item's row: the full walk knows how it counts
        const int64_t bottom = rowTop(kept) - delta;
        const int64_t limit = isAncestorOf(above, kept) ? band : int64_t(extentAbove);
        if (bottom <= -limit) break;
        kept = above;
    }
    // Only the containers that lost rows or whose first row hid its line are stacked again, deepest first;
    // every other row keeps its height and moves with its container.
    for (QZVirtualTreeRow* a = kept; a; a = a->parentRow()) {
        QZTreeViewContainer* c = a->parentContainer();
        if (!c) break;
        bool changed = false;
        while (c->firstChild() && c->firstChild() != a) {
            view.removeRow(static_cast<QZVirtualTreeRow*>(c->firstChild()));
            changed = true;
        }
        if (a != kept && !a->ownLineHidden) {
            a->setOwnLineHidden(true);
            changed = true;
        }
        if (changed) relayoutContainerChain(*c);
    }
    return true;
}

} // namespace qz
