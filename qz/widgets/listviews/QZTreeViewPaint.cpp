// The tree view's painting and hit testing: the pinned band (rows scrolled under it are clipped, the pinned
// lines painted at their pin positions from their cached paint, the scroll fade below them), the clips of
// animating containers and rows, the tree lines and row gap of a row, and the hit test that sends a point
// over a pinned line, below the last row or on a separator to the row a user means.
#include "qz/core/WidgetServices.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr uint32_t kSeparatorItem = 0x2;

// The DPI value itself: 96 at scale 1.
int32_t paintInch(const QZWidget& w) {
    return int32_t(std::lround(double(w.getScaleFactor()) * 96.0));
}

int32_t topInView(const QZWidget* w, const QZTreeView* view) {
    return w->convertToAncestor({0, 0}, view).y;
}

} // namespace

// --- Painting.

void QZTreeViewContainer::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                              const jx::RectT<int32_t>& clip, QZWidget* first) {
    const int32_t d = paintInch(*this);
    if (!isRoot) {
        if (!animating) {
            QZWidget::paintChildrenOffset(list, props, clip, first);
            return;
        }
        list->save();
        list->intersectClipI({clip.x - 2 * d, 0, clip.w + 4 * d, rect.h});
        QZWidget::paintChildrenOffset(list, props, clip, first);
        list->restore();
        return;
    }
    const int32_t band = view.stickyHeight;
    if (band == 0) {
        QZWidget::paintChildrenOffset(list, props, clip, first);
        return;
    }
    list->save();
    list->intersectClipI({clip.x - 2 * d, clip.y + band, clip.w + 4 * d, clip.h + 2 * d - band});
    QZWidget::paintChildrenOffset(list, props, clip, first);
    list->restore();
    int32_t bottom = INT32_MIN;
    PaintProps pinnedProps = props;
    for (const QZTreeView::StickyRow& entry : view.stickyRows) {
        auto* row = static_cast<QZVirtualTreeRow*>(entry.row.get());
        if (!row) continue;
        QZVirtualTreeInnerRow& inner = row->innerRow;
        const jx::RectT<int32_t> r = inner.getRect();
        const bool pushed = entry.pinY < bottom;
        if (pushed) {
            list->save();
            list->intersectClipI({-2 * d, bottom, rect.w + 2 * d, rect.h + 2 * d});
        }
        // The line as it painted last, replayed from its cache: nothing is laid out or painted again.
        list->translate(-float(r.x), float(entry.pinY - r.y));
        inner.paintCached(list, pinnedProps);
        list->translate(float(r.x), -float(entry.pinY - r.y));
        if (pushed) list->restore();
        bottom = std::max(bottom, entry.pinY + r.h + std::max(view.rowSpacing, 0));
    }
    if (view.getOverflowFadeout() && bottom > INT32_MIN) {
        // Only the top edge fades, from the band's bottom down.
        ScrollInfo info;
        info.minY = 0;
        info.maxY = info.y = 1 << 30;
        drawScrollFade(list, {0, bottom, rect.w, std::max(rect.h - bottom, 0)}, info,
                       getScrollFadeStyle(this));
    }
}

void QZVirtualTreeRow::paintChildrenOffset(DrawList* list, const PaintProps& props,
                                           const jx::RectT<int32_t>& clip, QZWidget* first) {
    if (animatedHeight < 0 && !hasGhosts) {
        QZWidget::paintChildrenOffset(list, props, clip, first);
        return;
    }
    const int32_t d = paintInch(*this);
    list->save();
    list->intersectClipI({clip.x - 2 * d, 0, clip.w + 4 * d, rect.h});
    QZWidget::paintChildrenOffset(list, props, clip, first);
    list->restore();
}

void QZVirtualTreeRow::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    if (ownLineHidden) return;
    view.paintTreeLines(list, props, *this);
    const int32_t s = view.rowSpacing;
    if (!view.getPaintRowSpaces() || s <= 0) return;
    const uint64_t rule = getGapRule(&view, 1);
    const int32_t w = int32_t(uint32_t(rule));
    const uint32_t color = uint32_t(rule >> 32);
    if (w <= 0 || (color >> 24) == 0) return;
    const int32_t h = std::min(w, s);
    const QZWidget* above = bottomDecoration ? bottomDecoration : &innerRow;
    const int32_t y = above->getRect().y + above->getRect().h + (s - h) / 2;
    list->fillRectI({0, y, rect.w, h}, color);
}

void QZTreeView::paintTreeLines(DrawList* list, const PaintProps& props, QZVirtualTreeRow& row) const {
    const int32_t depth = row.depth();
    ItemSource* source = getSource();
    if (!treeLines || !tree || depth < 1 || !row.index.isValid() || !source) return;
    const int32_t u = scaledIndentUnit();
    const int32_t t = std::max(1, int32_t(std::lround(double(getScaleFactor()))));
    const uint32_t alpha =
        std::min<uint32_t>(uint32_t(std::lround(double(props.textColor >> 24) * 0.4)), 255u);
    const uint32_t color = (props.textColor & 0x00FFFFFFu) | (alpha << 24);
    const jx::RectT<int32_t> inner = row.innerRow.getRect();
    const int32_t dt = row.topDecoration ? row.topDecoration->getRect().h : 0;
    const int32_t db = row.bottomDecoration ? row.bottomDecoration->getRect().h : 0;
    const int32_t s = std::max(rowSpacing, 0);
    const int32_t top = inner.y - dt;
    const int32_t yb = inner.y + inner.h + s + db;
    const int32_t ym = inner.y + inner.h / 2;
    // The centre of the expander's content: its box without the skin margins around it.
    const SkinMargins m = row.expander.getSkinMargins();
    const int32_t content =
        row.expander.getSizeConstraints(packAvailable(kUnboundedSize, kUnboundedSize)).prefWidth - m.left -
        m.right;
    const int32_t xc = row.innerRow.getPaddingRect().x + u * depth + m.left + content / 2;
    // Own level: down to the middle for a last child (an L), through the row otherwise; then across.
    const int32_t x = xc - u;
    const bool hasNext = source->nextSibling(row.index).isValid();
    list->fillRectI({x, top, t, (hasNext ? yb : ym) - top}, color);
    const int32_t across = xc - content / 2;
    if (across > x) list->fillRectI({x, ym, across - x, t}, color);
    // Ancestor levels: a line through the row where the ancestor has a following sibling.
    ItemIndex ancestor = source->parent(row.index);
    for (int32_t i = depth - 1; i >= 1 && ancestor.isValid(); --i, ancestor = source->parent(ancestor)) {
        if (source->nextSibling(ancestor).isValid())
            list->fillRectI({xc - (depth - i + 1) * u, top, t, yb - top}, color);
    }
    if (row.showsChildren()) list->fillRectI({xc, ym, t, yb - ym}, color);
}

// --- Hit testing.

QZWidget* QZTreeView::findChildAt(jx::Vec2T<int32_t> p, bool recurse, const QZWidget* excluded) {
    QZWidget* q = QZListBoxBase::findChildAt(p, recurse, excluded);
    if (!q) return q;
    const bool inContainer = isAncestorOf(&container, q);
    // A point over a pinned line hits that line's row, not the row scrolled under it.
    if (stickyHeight > 0 && inContainer) {
        bool onPinnedLine = false;
        for (const StickyRow& entry : stickyRows)
            if (auto* row = static_cast<QZVirtualTreeRow*>(entry.row.get());
                row && isAncestorOf(&row->innerRow, q))
                onPinnedLine = true;
        if (!onPinnedLine) {
            QZVirtualTreeRow* candidate = nullptr;
            int32_t end = 0;
            for (const StickyRow& entry : stickyRows) {
                auto* row = static_cast<QZVirtualTreeRow*>(entry.row.get());
                if (!row) continue;
                const int32_t y = topInView(&row->innerRow, this);
                if (y > p.y) break;
                candidate = row;
                end = y + row->stickyLineHeight();
            }
            if (candidate && p.y < end) return candidate;
        }
    }
    QZWidget* answer = q;
    QZTreeViewContainer* c = nullptr;
    if (auto* row = typedCast<QZVirtualTreeRow>(q)) {
        if (row->showsChildren() && !(row->childContainer->getFlags() & WidgetFlags::NoChildInput) &&
            p.y >= topInView(row, this) + row->stickyLineHeight())
            c = row->childContainer;
    } else if (auto* tc = typedCast<QZTreeViewContainer>(q)) {
        c = tc;
    }
    while (c) {
        QZVirtualTreeRow* last = nullptr;
        for (QZWidget* w = c->firstChild(); w; w = w->nextInList()) {
            if (w->getVisibility() == 2) continue;
            if (topInView(w, this) > p.y) break;
            last = static_cast<QZVirtualTreeRow*>(w);
        }
        if (!last) break;
        const int32_t top = topInView(last, this);
        const int32_t bottom = top + last->getRect().h;
        if (c->isRoot && last->nextInList() == nullptr) {
            const int32_t end = last->showsChildren() ? bottom + std::max(rowSpacing, 0)
                                                      : std::max(bottom, top + last->stickyLineHeight());
            if (p.y >= end) break;
        }
        if (last->showsChildren() && !(last->childContainer->getFlags() & WidgetFlags::NoChildInput) &&
            top + last->stickyLineHeight() <= p.y) {
            answer = last;
            c = last->childContainer;
            continue;
        }
        answer = last;
        break;
    }
    // A separator hands the point to its nearest non-separator sibling, first on the side of its half.
    QZVirtualTreeRow* row = nullptr;
    for (QZWidget* w = answer; w && !row; w = w->getParent())
        row = typedCast<QZVirtualTreeRow>(w);
    if (!row || !(row->itemFlags & kSeparatorItem)) return answer;
    const bool downFirst = p.y >= topInView(row, this) + row->getRect().h / 2;
    for (const bool down : {downFirst, !downFirst}) {
        for (QZWidget* w = down ? row->nextInList() : row->prevInList(); w;
             w = down ? w->nextInList() : w->prevInList()) {
            auto* sibling = typedCast<QZVirtualTreeRow>(w);
            if (!sibling) break;
            if (!(sibling->itemFlags & kSeparatorItem)) return sibling;
        }
    }
    return answer;
}

} // namespace qz
