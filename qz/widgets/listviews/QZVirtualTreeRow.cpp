// Tree rows and their containers: construction, child containers, indentation, row geometry and measures,
// lookups by row number and the walks through rows in display order.
#include "qz/widgets/listviews/QZVirtualTreeRow.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/listviews/QZTreeView.h"
#include "qz/widgets/listviews/RowChurnStatistics.h"

#include <algorithm>

namespace qz {

namespace {

// Every row's expander gets this same id, so the id tells the expander apart inside a row, not one
// row from another.
const QZID kExpandButtonId = jx::hashId("expand-btn");
// Limits both the space offered to a measure and the height taken from it: an offered width of
// 50000 is measured as 30000, a negative one as 0.
constexpr int32_t kMaxRowMeasure = 30000;

bool isGoneWidget(const QZWidget* w) {
    return w->getVisibility() == 2;
}
// Wider than isGoneWidget: a widget with another nonzero visibility, or with opacity 0, counts as
// hidden here, though the measures below still give it room.
bool isHiddenWidget(const QZWidget* w) {
    return w->getVisibility() != 0 || w->opacity == 0.0f;
}

int32_t preferredHeightFor(QZWidget& w, int32_t width, int32_t height) {
    const PreferredSize s = w.getSizeConstraints(
        packAvailable(std::clamp(width, 0, kMaxRowMeasure), std::clamp(height, 0, kMaxRowMeasure)));
    return std::clamp(s.prefHeight, 0, kMaxRowMeasure);
}

int32_t rowSpacingOf(const QZTreeView& view) {
    return std::max(view.rowSpacing, 0);
}

} // namespace

// Read from the owner on each call, so a row bound to another item needs no second update here.
ItemIndex QZVirtualTreeInnerRow::getItemReference() const {
    return owner.index;
}

// --- Container.

QZTreeViewContainer::QZTreeViewContainer(QZTreeView& view, bool isRoot) : view(view), isRoot(isRoot ? 1 : 0) {
    changeFlags2(WidgetFlags2::PressStartsSelection | (3u << WidgetFlags2::LayoutModeShift), 0x800000);
}

// A position counts the rows held, not the item's children: with rows 10 to 14 held, position 2 is
// row 12. The cast relies on a container having only tree rows as children.
QZVirtualTreeRow* QZTreeViewContainer::rowAtPosition(int32_t position) const {
    const auto& rows = getChildArray();
    if (position < 0 || position >= int32_t(rows.size())) return nullptr;
    return static_cast<QZVirtualTreeRow*>(rows[size_t(position)]);
}

// The engine forgets each row while it is still attached; only then is it detached and handed back
// to the view. The loop takes the first child anew each time because removal changes the list.
void QZTreeViewContainer::removeAllRows() {
    originY = 0;
    while (QZWidget* w = firstChild()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        rowChurnStatistics().rowRemoved(row->index);
        view.engine.forgetRow(row);
        removeChild(row, 0);
        view.releaseRow(row);
    }
    // With firstRow at -1, rowAt answers null without looking at any child.
    firstRow = lastRow = -1;
    sparse = 0;
}

// The number is compared again because a sparse container answers with the next row it has. With
// rows 2, 3 and 7, asking for 5 finds row 7 and so returns null.
QZVirtualTreeRow* QZTreeViewContainer::rowAt(int32_t rowNumber) const {
    if (firstRow < 0 || rowNumber < firstRow || rowNumber > lastRow) return nullptr;
    QZVirtualTreeRow* row = rowAtOrAfter(rowNumber);
    return row && row->index.row == rowNumber ? row : nullptr;
}

// Sparse containers are searched in order, so the rows must stand in ascending number order. A
// contiguous run is indexed directly: with firstRow 10, number 12 is position 2. That shortcut is
// right only while firstRow and sparse match the rows held.
QZVirtualTreeRow* QZTreeViewContainer::rowAtOrAfter(int32_t rowNumber) const {
    if (sparse) {
        for (QZWidget* w = firstChild(); w; w = w->nextInList()) {
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            if (row->index.row >= rowNumber) return row;
        }
        return nullptr;
    }
    // After a removal within a pass the span can run past the rows held: a missing row is none.
    return rowAtPosition(rowNumber - std::max(firstRow, 0));
}

// A child container stores no item of its own; it takes the one of the row it sits in, and answers
// an empty index while detached.
ItemIndex QZTreeViewContainer::itemIndex() const {
    if (isRoot) return view.rootItemIndex();
    const auto* row = static_cast<const QZVirtualTreeRow*>(getParent());
    return row ? row->index : ItemIndex{};
}

// Compares the number of rows with the width of their span: rows 4, 5 and 7 are three rows over a
// span of four, so sparse is set. Needed after rows are added or removed, since the lookups trust
// these fields.
void QZTreeViewContainer::updateRowSpan() {
    const int32_t n = rowCount();
    if (n == 0) {
        firstRow = lastRow = -1;
        sparse = 0;
        return;
    }
    firstRow = rowAtPosition(0)->index.row;
    lastRow = rowAtPosition(n - 1)->index.row;
    sparse = (n != lastRow - firstRow + 1) ? 1 : 0;
}

EdgeInsets QZTreeViewContainer::contentPadding() const {
    if (!isRoot) return {};
    return {view.padding[0], std::max<int32_t>(view.padding[1], 0), view.padding[2],
            std::max<int32_t>(view.padding[3], 0)};
}

// The view goes on the layout stack before the children are laid out and comes off in
// onLayoutDone, so the two calls must pair up. With nested lists the innermost view is on top.
void QZTreeViewContainer::onLayout(const LayoutArea& area, bool force, bool transformed) {
    currentListBoxLayoutStack().push_back(&view);
    // Row cells align to the view's columns, so outside a layout pass of the view the columns are
    // settled before any row is laid out.
    if (isRoot && !view.inLayoutPass) view.layoutColumns();
    QZWidget::onLayout(area, force, transformed);
}

void QZTreeViewContainer::onLayoutDone() {
    auto& stack = currentListBoxLayoutStack();
    if (!stack.empty()) stack.pop_back();
}

void QZTreeViewContainer::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    if (isRoot && view.layoutFromBottom) {
        const int32_t d = getRect().h - oldHeight;
        if (d != 0) {
            ScrollInfo& s = view.scrollInfo;
            // std::clamp needs an upper bound that is not below the lower one, which the inner max
            // ensures when maxY is smaller than minY.
            s.y = std::clamp<int64_t>(s.y + d, s.minY, std::max(s.minY, s.maxY));
            view.engine.markRefill();
        }
    }
    laidOut = 0;
}

// Levels above 1 make the placed rows stale, so the engine is asked to fill again, but only for
// containers that hang below the view's root container.
int32_t QZTreeViewContainer::invalidateLayoutLevel(int32_t level) {
    if (level > 1) {
        laidOut = 0;
        // A container of a row the engine released (parked or pooled) holds nothing the view shows.
        if (isRoot || isAncestorOf(&view.container, this)) view.engine.markNeedsFill();
    }
    // When neither axis fits its content, the root's size does not follow its rows, so a level 3
    // request from an opening row is passed on as 2.
    if (isRoot && !view.getScrollAxisY().adaptsToContent() && !view.getScrollAxisX().adaptsToContent())
        level = std::min(level, 2);
    return QZWidget::invalidateLayoutLevel(level);
}

// Scrolling past an end shifts the content by the excess: with minY 0, maxY 500 and y 530 it moves
// up by 30. Child containers know neither overscroll nor alignment and use originY alone.
jx::Vec2T<int32_t> QZTreeViewContainer::getChildOffset() const {
    if (!isRoot) return {0, originY};
    const ScrollInfo& s = view.scrollInfo;
    int64_t overscroll = 0;
    if (s.y < s.minY)
        overscroll = s.y - s.minY;
    else if (s.y > std::max(s.minY, s.maxY))
        overscroll = s.y - std::max(s.minY, s.maxY);
    int64_t y = int64_t(originY) - overscroll;
    const int32_t h = getRect().h;
    // Content shorter than the container is moved by its alignment: 300 high in 400, Center adds
    // 50 and End adds 100. Empty content is left where it is.
    if (view.contentHeight > 0 && view.contentHeight < h) {
        const int64_t room = h - view.contentHeight;
        const AlignContent align = view.getScrollAxisY().align;
        if (align == AlignContent::Center)
            y += room / 2;
        else if (align == AlignContent::End)
            y += room;
    }
    // The sums are done in 64 bits and only the result is narrowed, so large offsets stop at the
    // limits instead of wrapping.
    return {0, int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))};
}

// The root answers with the view's column widths and total content height, because it need not
// hold a widget for every item. A child container adds up the rows it holds and takes the widest
// of them.
PreferredSize QZTreeViewContainer::getPreferredContentSize(uint32_t available) {
    PreferredSize out;
    if (isRoot) {
        const ColumnsSize columns = view.getColumnsSize();
        out.minWidth = columns.min;
        out.prefWidth = columns.preferred;
        out.maxWidth = std::max(columns.max, kUnboundedSize);
        out.minHeight = out.prefHeight = out.maxHeight =
            int32_t(std::clamp<int64_t>(view.contentHeight, 0, INT32_MAX));
        return out;
    }
    // The row maxima are added to this, so it has to start from zero.
    out.maxHeight = 0;
    for (QZWidget* w = firstChild(); w; w = w->nextInList()) {
        if (isGoneWidget(w)) continue;
        const PreferredSize s = w->getSizeConstraints(available);
        out.minHeight += s.minHeight;
        out.prefHeight += s.prefHeight;
        out.maxHeight += s.maxHeight;
        out.minWidth = std::max(out.minWidth, s.minWidth);
        out.prefWidth = std::max(out.prefWidth, s.prefWidth);
    }
    // During an animation the rows keep their own measures and only the container's height is
    // replaced; its widths still come from the rows.
    if (animating && animatedHeight >= 0) out.minHeight = out.prefHeight = out.maxHeight = animatedHeight;
    return out;
}

// --- Row.

QZVirtualTreeRow::QZVirtualTreeRow(QZTreeView& view) : view(view) {
    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top);
    expander.setId(kExpandButtonId);
    // The expander cannot take the keyboard focus itself.
    expander.changeFlags(0, WidgetFlags::Focusable);
    insertChildRelative(&innerRow, ChildRelation::Before, nullptr, 0);
    innerRow.insertChildRelative(&expander, ChildRelation::Before, nullptr, 0);
    // Keeps the expander out of the column assignment, so it does not use up the column of the
    // first cell.
    innerRow.setChildColumnExclude(&expander, true);
}

// The expander and inner row are members, so they are detached before their own destructors run.
// The child container comes from the view's pool and goes back there first, while this row is
// still whole.
QZVirtualTreeRow::~QZVirtualTreeRow() {
    releaseChildContainer();
    if (expander.getParent()) innerRow.removeChild(&expander, 0);
    if (innerRow.getParent()) removeChild(&innerRow, 0);
}

QZTreeViewContainer* QZVirtualTreeRow::parentContainer() const {
    return typedCast<QZTreeViewContainer>(getParent());
}

// A null result marks a top-level or detached row; the upward walk in nextRow ends on it.
QZVirtualTreeRow* QZVirtualTreeRow::parentRow() const {
    QZTreeViewContainer* c = parentContainer();
    return c && !c->isRoot ? typedCast<QZVirtualTreeRow>(c->getParent()) : nullptr;
}

// Does nothing for a view without a tree or when a container is already there. A pooled container
// may have served another level, so its depth is set each time.
void QZVirtualTreeRow::ensureChildContainer() {
    if (!view.getTree() || childContainer) return;
    childContainer = view.takeContainer();
    insertChildRelative(childContainer, ChildRelation::After, &innerRow, 0);
    childContainer->depth = depth() + 1;
}

// Changes the row, its node state, the expander and the child container together. Returns early
// when the state already matches, so an expander event for a state already set ends here. The
// layout is requested at the end, once all of them agree.
void QZVirtualTreeRow::setExpanded(bool expand, bool animate) {
    if (!view.getTree() || bool(expanded) == expand) return;
    // Closing the item whose opening animation still waits for its children ends that wait;
    // otherwise the animation could start on a closed row.
    if (!expand && view.pendingExpandItem.index() == index) {
        view.pendingExpandItem.release();
        view.pendingExpandDeadline = 0.0;
    }
    // An item that cannot expand loses its container, and a request to open it is carried on as a
    // request to close.
    if (!view.canExpand(index)) {
        releaseChildContainer();
        expand = false;
    }
    bool animated = false;
    // Closing is animated only when there are rows below to move. For an opening this is just an
    // intention, as startExpandAnimation can still decline.
    if (animate && view.expandAnimationsEnabled()) animated = expand || view.subtreeRowsOf(index) > 0.0;
    if (!animated)
        if (TreeExpandAnim* running = view.findExpandAnimation(index))
            view.finishExpandAnimation(running, true);
    // The children are requested before the node is marked open. They may still be missing
    // afterwards, which the kChildrenNotLoaded test further down handles.
    if (expand) index.source->loadChildren(index);
    expanded = expand ? 1 : 0;
    // An animated close skips this block and leaves the node open, so its rows stay available
    // while they shrink. If no animation starts, the node is closed further down.
    if (expand || !animated) {
        const NodeRef n = view.setNodeExpanded(index, expand);
        // Opening can give the item a different node. The engine has to drop the row under the old
        // node before the new one is stored, or it would keep an entry that no longer matches.
        if (!n.isEmpty() && n != node) {
            view.engine.forgetRow(this);
            node = n;
        }
        if (!node.isEmpty()) view.nodeStates.value(node).row.set(this);
        ++view.changeCounter;
    }
    showExpanderValue(expand);
    view.onRowExpandedChanged(this);
    if (expand) {
        ensureChildContainer();
        if (childContainer) childContainer->setVisibility(0);
        // The order of the tests matters: the animation is tried first, and only if it cannot
        // start because the children are not loaded is the item remembered. At time 10.0 with a
        // window of 0.5, the deadline is 10.5.
        if (animated && !view.startExpandAnimation(this, true) &&
            (index.source->itemFlags(index) & QZTreeView::kChildrenNotLoaded) &&
            view.getExpandAnimPendingWindow() > 0.0 && currentUIContext()) {
            view.pendingExpandItem.assign(index);
            view.pendingExpandDeadline = currentFrameTime() + view.getExpandAnimPendingWindow();
        }
    } else if (childContainer) {
        // The closing animation needs the container visible and filled, so this path leaves before
        // the code that hides and empties it.
        if (animated && view.startExpandAnimation(this, false)) {
            view.engine.markNeedsFill();
            view.container.invalidate(3, true);
            return;
        }
        // No animation started after all, so the node change that was put off above is made now.
        if (animated) {
            view.setNodeExpanded(index, false);
            ++view.changeCounter;
        }
        childContainer->setVisibility(2);
        childContainer->removeAllRows();
    } else if (animated) {
        view.setNodeExpanded(index, false);
        ++view.changeCounter;
    }
    view.engine.markNeedsFill();
    view.container.invalidate(3, true);
}

void QZVirtualTreeRow::collapseNow() {
    if (!expanded) return;
    expanded = 0;
    showExpanderValue(false);
    if (childContainer) {
        // The container stays attached, hidden and empty, so the next opening can use it again
        // through ensureChildContainer.
        childContainer->setVisibility(2);
        childContainer->removeAllRows();
    }
    view.engine.markNeedsFill();
    view.container.invalidate(3, true);
}

// Without the suspension, setValue would send Changed and onEvent would open or close the row
// again. The earlier flag is remembered so that a suspension set by the caller outlasts this call.
void QZVirtualTreeRow::showExpanderValue(bool expand) {
    if (expander.getValue() == int64_t(expand)) return;
    const uint32_t suspended = expander.getFlags() & WidgetFlags::EventsSuspended;
    expander.changeFlags(WidgetFlags::EventsSuspended, 0);
    expander.setValue(expand ? 1 : 0);
    if (!suspended) expander.changeFlags(0, WidgetFlags::EventsSuspended);
}

// The engine's change record is released first, while the container still carries its number. The
// rows then leave one by one, so the container reaches the pool without children.
void QZVirtualTreeRow::releaseChildContainer() {
    if (!childContainer) return;
    view.engine.releaseChangeRecord(childContainer->engineRecord);
    while (QZWidget* w = childContainer->firstChild()) {
        auto* row = static_cast<QZVirtualTreeRow*>(w);
        rowChurnStatistics().rowRemoved(row->index);
        view.engine.forgetRow(row);
        childContainer->removeChild(row, 0);
        view.releaseRow(row);
    }
    removeChild(childContainer, 0);
    view.poolContainer(childContainer);
    childContainer = nullptr;
}

// A repeated call with the same offset costs nothing. Otherwise the row is placed at once, without
// waiting for the next layout, so the cells already sit at the new offset when it is painted.
void QZVirtualTreeRow::pin(int32_t offset) {
    if (pinned && pinOffset == offset) return;
    pinned = 1;
    layoutValid = 0;
    pinOffset = offset;
    layoutRow();
    invalidate(0, true);
}

void QZVirtualTreeRow::unpin() {
    if (!pinned) return;
    pinned = 0;
    layoutValid = 0;
    pinOffset = 0;
    layoutRow();
    invalidate(0, true);
}

// Hiding the line changes the row's height and with it that of each container and row above, so
// all of them are invalidated up to and including the view's root container.
void QZVirtualTreeRow::setOwnLineHidden(bool hidden) {
    if (uint8_t(hidden) == ownLineHidden) return;
    ownLineHidden = hidden ? 1 : 0;
    layoutValid = 0;
    invalidate(3, true);
    for (QZWidget* w = getParent(); w; w = w->getParent()) {
        w->invalidate(2, false);
        if (w == &view.container) break;
    }
}

// A row that is closing with an animation already has expanded at 0 but still shows its children,
// hence the test of animating.
bool QZVirtualTreeRow::showsChildren() const noexcept {
    return childContainer && (expanded || childContainer->animating) && !isGoneWidget(childContainer);
}

// A unit of 16 at depth 3 gives 48; top-level rows at depth 0 get none.
int32_t QZVirtualTreeRow::indentWidth() const {
    if (!view.getTree()) return 0;
    return view.scaledIndentUnit() * depth();
}

// Where the cells start. At depth 2 with a unit of 16 and an expander 20 wide, the result is 52
// when room is kept for the expander and 32 when not. In Branch mode, rows without a visible
// expander get the smaller value.
int32_t QZVirtualTreeRow::contentIndent() {
    const ExpanderIndent mode = view.getExpanderIndent();
    const bool expanderShown = expander.getVisibility() == 0;
    if (mode == ExpanderIndent::None || (mode == ExpanderIndent::Branch && !expanderShown))
        return indentWidth();
    if (!view.getTree()) return 0;
    return expander.getSizeConstraints(packAvailable(kUnboundedSize, kUnboundedSize)).prefWidth +
           indentWidth();
}

// Stacks ghosts, top decoration, line, bottom decoration, ghosts, spacing and children. Without
// ghosts, and with a decoration of 10, a line of 24, a decoration of 6 and spacing 2, the line is
// at 10, the lower decoration at 34 and the children at 42.
void QZVirtualTreeRow::layoutRow() {
    const jx::RectT<int32_t> r = getRect();
    const int32_t w = r.w;
    const int32_t h = preferredHeightFor(innerRow, w, r.h);
    const int32_t t = topDecoration ? preferredHeightFor(*topDecoration, w, r.h) : 0;
    const int32_t b = bottomDecoration ? preferredHeightFor(*bottomDecoration, w, r.h) : 0;
    const int32_t spacing = rowSpacingOf(view);
    int32_t ghostsBefore = 0, ghostsAfter = 0;
    view.ghostHeightsOn(this, ghostsBefore, ghostsAfter);
    // Slide-fade: while the row is shorter than its line, its content hangs from its bottom edge.
    int32_t shift = 0;
    // For a row of 42 animated to 12 the shift is -30, so its lower part shows. It never goes
    // above 0, so a taller animated height does not push the content down.
    if (!pinned && !ownLineHidden && animatedHeight >= 0 &&
        view.rowAnimationEffect(this) == RowAnimEffect::SlideFade)
        shift = std::min(animatedHeight - (spacing + b + t + h), 0);
    // Pinning wins over hiding: a pinned line sits at pinOffset even when the own line is hidden.
    // A hidden line is moved above the row by more than its height plus the cache extent, instead
    // of being removed.
    int32_t y = t + ghostsBefore + shift;
    if (pinned)
        y = pinOffset;
    else if (ownLineHidden)
        y = -(b + view.getMaxCacheExtent() + t + h + 200);
    // The decorations follow a hidden line out of view but not a pinned one; they stay at their
    // normal place while the cells stick.
    const int32_t decorationY = ownLineHidden ? y : ghostsBefore + shift;
    if (topDecoration) topDecoration->setRect({0, decorationY, w, t});
    if (bottomDecoration)
        bottomDecoration->setRect({0, ownLineHidden ? y : t + ghostsBefore + shift + h, w, b});
    // The second group of ghosts follows the line, or moves up with it while an animation makes
    // the row shorter than the line.
    if (hasGhosts) {
        const int32_t line = t + h + b;
        view.placeGhostsOn(this, 0,
                           ghostsBefore + (animatedHeight >= 0 ? std::min(animatedHeight, line) : line), w);
    }
    // A recycled row can come back at another depth: its cells are placed again for the new indent.
    const int32_t indent = contentIndent();
    if (innerRow.getIndent() != indent) {
        innerRow.setIndent(indent);
        innerRow.invalidate(2, true);
    }
    innerRow.setRect({0, y, w, h});
    const PreferredSize e = expander.getSizeConstraints(packAvailable(kUnboundedSize, kUnboundedSize));
    // The expander lies in the room contentIndent left before the cells, centred in the line: 16
    // high in a line of 24 starts at 4.
    const int32_t left = innerRow.getPaddingRect().x;
    expander.setRect({left + indentWidth(), (h - e.prefHeight) / 2, e.prefWidth, e.prefHeight});
    if (childContainer && !isGoneWidget(childContainer)) {
        // With the own line hidden the children start at the row's top; otherwise they get what is
        // left below the line, never a negative height.
        const int32_t a = ownLineHidden ? 0 : t + h + b + ghostsBefore + ghostsAfter + spacing;
        childContainer->setRect({0, a, w, std::max(r.h - a, 0)});
    }
    // Set last, so the row counts as placed even if a step above cleared the flag.
    layoutValid = 1;
}

// Normally the row's height less its children: 142 with 100 of children gives 42. An animated or
// hidden line makes the rectangle useless for this, so the parts are added up instead, ghosts
// included.
int32_t QZVirtualTreeRow::ownHeight() const {
    int32_t cells = innerRow.getRect().h + rowSpacingOf(view);
    if (topDecoration) cells += topDecoration->getRect().h;
    if (bottomDecoration) cells += bottomDecoration->getRect().h;
    if (animatedHeight >= 0 || ownLineHidden) return cells + view.ghostHeightOn(this);
    int32_t h = getRect().h;
    if (showsChildren()) h -= childContainer->getRect().h;
    return std::max(h, cells);
}

// Measures against the view's root container instead of the row's own rectangle, so it also works
// for a row that has not been laid out yet. Ghosts are not counted.
int32_t QZVirtualTreeRow::measuredOwnHeight() {
    const jx::RectT<int32_t> area = view.container.getRect();
    int32_t h = lineHeight();
    if (topDecoration) h += preferredHeightFor(*topDecoration, area.w, area.h);
    if (bottomDecoration) h += preferredHeightFor(*bottomDecoration, area.w, area.h);
    return h;
}

int32_t QZVirtualTreeRow::lineHeight() {
    const jx::RectT<int32_t> area = view.container.getRect();
    return rowSpacingOf(view) + preferredHeightFor(innerRow, area.w, area.h);
}

// Heights add up and the widest part sets the width. A row with its own line hidden still counts
// its children and ghosts, but no spacing or decorations.
PreferredSize QZVirtualTreeRow::getPreferredContentSize(uint32_t available) {
    PreferredSize out;
    out.maxHeight = 0;
    auto add = [&](QZWidget* w) {
        const PreferredSize s = w->getSizeConstraints(available);
        out.minHeight += s.minHeight;
        out.prefHeight += s.prefHeight;
        out.maxHeight += s.maxHeight;
        out.minWidth = std::max(out.minWidth, s.minWidth);
        out.prefWidth = std::max(out.prefWidth, s.prefWidth);
    };
    if (!ownLineHidden) {
        add(&innerRow);
        const int32_t spacing = rowSpacingOf(view);
        out.minHeight += spacing;
        out.prefHeight += spacing;
        out.maxHeight += spacing;
        if (topDecoration) add(topDecoration);
        if (bottomDecoration) add(bottomDecoration);
    }
    // An animating container reports its animated height here, which is how the rows above it
    // follow the movement.
    if (childContainer && !isGoneWidget(childContainer)) add(childContainer);
    const int32_t ghosts = view.ghostHeightOn(this);
    out.minHeight += ghosts;
    out.prefHeight += ghosts;
    out.maxHeight += ghosts;
    out.maxWidth = kUnboundedSize;
    return out;
}

// The expander already has its new value when this runs, so it is read as the wanted state.
// Opening is handled by the row, closing goes through the view.
bool QZVirtualTreeRow::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Changed && event.target == &expander) {
        if (expander.getValue() != 0)
            setExpanded(true, true);
        else
            view.collapseRow(this);
        return true;
    }
    return QZWidget::onEvent(event);
}

// The children's rectangles have to be in place before the base class lays the children out.
void QZVirtualTreeRow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    if (!layoutValid) layoutRow();
    QZWidget::onLayout(area, force, transformed);
}

void QZVirtualTreeRow::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    layoutValid = 0;
}

// Level 1 and below keep the placement; higher levels make the next onLayout run layoutRow again.
int32_t QZVirtualTreeRow::invalidateLayoutLevel(int32_t level) {
    if (level > 1) layoutValid = 0;
    return QZWidget::invalidateLayoutLevel(level);
}

// --- Walking.

QZVirtualTreeRow* QZVirtualTreeRow::firstChildRow(bool skipGone) const {
    // The rows of a closing container are still reachable while it animates, although expanded is
    // already 0.
    if (!childContainer || !(expanded || childContainer->animating)) return nullptr;
    for (QZWidget* w = childContainer->firstChild(); w; w = w->nextInList())
        if (!skipGone || !isGoneWidget(w)) return static_cast<QZVirtualTreeRow*>(w);
    return nullptr;
}

QZVirtualTreeRow* QZVirtualTreeRow::lastChildRow(bool skipGone) const {
    if (!childContainer || !(expanded || childContainer->animating)) return nullptr;
    for (QZWidget* w = childContainer->lastChild(); w; w = w->prevInList())
        if (!skipGone || !isGoneWidget(w)) return static_cast<QZVirtualTreeRow*>(w);
    return nullptr;
}

// Follows the last child down through open rows and answers the row itself when it has none. It
// tests expanded alone, so it does not enter a row that is closing.
QZVirtualTreeRow* QZVirtualTreeRow::lastDescendantRow(bool skipGone) const {
    const QZVirtualTreeRow* row = this;
    while (row->expanded) {
        QZVirtualTreeRow* last = row->lastChildRow(skipGone);
        if (!last) break;
        row = last;
    }
    return const_cast<QZVirtualTreeRow*>(row);
}

// Display order is parent first, then its children: for A with children B and C, followed by D,
// the walk is A, B, C, D. From C there is no next sibling, so the loop climbs to A and finds D.
QZVirtualTreeRow* QZVirtualTreeRow::nextRow(bool skipHidden) const {
    if (expanded)
        if (QZVirtualTreeRow* child = firstChildRow(skipHidden)) return child;
    for (const QZVirtualTreeRow* row = this; row; row = row->parentRow()) {
        for (QZWidget* w = row->nextInList(); w; w = w->nextInList())
            if (!skipHidden || !isHiddenWidget(w)) return static_cast<QZVirtualTreeRow*>(w);
    }
    return nullptr;
}

// The reverse of nextRow: from D it goes to A's last open descendant C, and from B, which has no
// earlier sibling, to its parent A. The first top-level row gives null.
QZVirtualTreeRow* QZVirtualTreeRow::previousRow(bool skipHidden) const {
    for (QZWidget* w = prevInList(); w; w = w->prevInList()) {
        // Siblings without height are passed over too, so the walk does not stop on a row that
        // takes no space.
        if (skipHidden && (isHiddenWidget(w) || w->getRect().h <= 0)) continue;
        return static_cast<QZVirtualTreeRow*>(w)->lastDescendantRow(skipHidden);
    }
    return parentRow();
}

} // namespace qz
