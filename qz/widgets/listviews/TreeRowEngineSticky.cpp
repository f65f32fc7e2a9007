// The tree's sticky rows: after every pass the expanded ancestors of the rows at the viewport top are pinned
// one below the other (each row draws its cells at an offset inside itself), until the end of a subtree
// pushes its header up and out. The walk looks only at the one row per level that covers the top line.
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/TreeRowEngine.h"
#include "qz/widgets/listviews/TreeRowEngineGeometry.h"

#include <algorithm>

namespace qz {

namespace {

// The rows of the view's containers as the sticky walk reads them.
struct StickyWidgetLevel {
    using Row = QZVirtualTreeRow*;

    bool rowAt(QZTreeViewContainer* c, int64_t t, StickyRowShape& shape, Row& out) const {
        if (!c) return false;
        for (QZWidget* w = c->firstChild(); w; w = w->nextInList()) {
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            if (row->getVisibility() == 2) continue;
            const jx::RectT<int32_t> r = row->getRect();
            if (r.y > t) return false;
            if (t < int64_t(r.y) + r.h) {
                shape.top = r.y;
                shape.height = r.h;
                shape.header = row->lineHeight();
                shape.spine = row->ownLineHidden != 0;
                shape.lead = row->topDecoration ? row->topDecoration->getRect().h : 0;
                QZTreeViewContainer* child = row->childContainer;
                shape.expanded = child && (row->expanded || child->animating);
                shape.childY = child ? child->getRect().y : 0;
                shape.childOffset = child ? child->originY : 0;
                out = row;
                return true;
            }
        }
        return false;
    }
    QZTreeViewContainer* childOf(Row row) const { return row->childContainer; }
};

} // namespace

void TreeRowEngine::updateStickyRows() {
    stickyScratch.clear();
    int32_t height = 0;
    if (view.getStickyScroll() && view.getTree()) {
        const ScrollInfo& s = view.scrollInfo;
        const bool atStart = std::clamp<int64_t>(s.y, 0, std::max<int64_t>(s.maxY, 0)) == 0;
        StickyWidgetLevel level;
        height = walkStickyRows(level, &view.container, view.container.getChildOffset().y,
                                std::max(view.container.getRect().h, 0), view.getStickyMaxRows(), atStart,
                                [this](QZVirtualTreeRow* row, StickyPin pin) {
                                    stickyScratch.push_back({row, pin});
                                });
    }
    // Rows that no longer qualify let go of their cells; those that stay keep their entry (no new listener).
    auto& list = view.stickyRows;
    for (QZTreeView::StickyRow& entry : list) {
        auto* row = static_cast<QZVirtualTreeRow*>(entry.row.get());
        if (!row) continue;
        const bool kept = std::any_of(stickyScratch.begin(), stickyScratch.end(),
                                      [row](const StickyChoice& c) { return c.row == row; });
        if (!kept) row->unpin();
    }
    size_t same = 0;
    while (same < list.size() && same < stickyScratch.size() &&
           list[same].row.get() == stickyScratch[same].row)
        ++same;
    list.resize(same);
    for (size_t i = 0; i < stickyScratch.size(); ++i) {
        const StickyChoice& c = stickyScratch[i];
        c.row->pin(c.pin.offset);
        if (i < same) {
            list[i].pinY = c.pin.pinY;
        } else {
            list.emplace_back();
            list.back().row.set(c.row);
            list.back().pinY = c.pin.pinY;
        }
    }
    view.stickyHeight = list.empty() ? 0 : height;
}

} // namespace qz
