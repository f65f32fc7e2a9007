// QZSubtreeLayout and QZFirstColumnItemWrapper: construction, expansion, the display-order walk, hit
// testing and sizes.
#include "qz/widgets/listviews/QZSubtreeLayout.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/listviews/QZListView.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Builds a tree row as a vertical box of two embedded layouts: the row with its columns, and below
// it a box for the child rows, which are subtree layouts themselves. Expansion is recorded in the
// view's tree state, fills the child box when it has not been built, and then shows or hides it.
// The walks between rows use only the widget tree: siblings share a list, and ownerRowOf leads
// from a child box back to its row. The first column's wrapper holds the expand button and shifts
// its content by the depth's indent.
constexpr uint32_t kSubtreeFill = GravityBits::Left | GravityBits::Right;
// Either bit in itemFlags makes itemHasChildren answer yes without asking the item source.
constexpr uint32_t kSubtreeChildFlags = 0x100 | 0x800;

QZSubtreeLayout* subtreeRowCast(QZWidget* widget) {
    return typedCast<QZSubtreeLayout>(widget);
}

} // namespace

// --- QZFirstColumnItemWrapper.

QZFirstColumnItemWrapper::QZFirstColumnItemWrapper() : QZBoxLayout(0) {}

QZFirstColumnItemWrapper::~QZFirstColumnItemWrapper() {
    // The button is a member, not a heap child, so it has to leave its parent before the base
    // class disposes of its children.
    if (expandButton.getParent()) expandButton.getParent()->removeChild(&expandButton, 0);
}

// Reads the button's value to set the pressed state of a leading icon in the column, so callers
// must set that value first.
void QZFirstColumnItemWrapper::setExpandable(bool on) {
    expandable = on;
    expandButton.setVisibility(on ? 0 : 1);
    QZWidget* content = columnWidget();
    if (content && content->getChildCount() > 0 && isOfType<QZIcon>(content->firstChild()))
        content->firstChild()->changeState(StateBits::Pressed, on && expandButton.getValue() != 0);
}

// The column's widget comes after the button. Null means that the wrapper is empty or holds the
// button alone.
QZWidget* QZFirstColumnItemWrapper::columnWidget() const {
    QZWidget* last = lastChild();
    return last == &expandButton ? nullptr : last;
}

int32_t QZFirstColumnItemWrapper::indentation() const {
    if (!owner || !owner->view) return 0;
    return owner->view->indentForDepth(depth);
}

// Narrows the box's answer to the span of its children. With the button at x 20 and a content
// widget from 36 to 136, x 10 in the indent misses, 25 keeps the box's answer, 40 leaves the hit
// to the children and 136 misses.
int32_t QZFirstColumnItemWrapper::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    const int32_t answer = QZBoxLayout::hitTest(point, flag);
    if (answer == HitCode::Miss) return answer;
    const QZWidget* first = firstChild();
    const QZWidget* last = lastChild();
    if (first && point.x < first->getRect().x) return HitCode::Miss;
    if (last) {
        const jx::RectT<int32_t> r = last->getRect();
        if (point.x >= r.x + r.w) return HitCode::Miss;
        if (point.x >= r.x) return HitCode::ChildrenOnly;
    }
    return answer;
}

jx::RectT<int32_t> QZFirstColumnItemWrapper::getPaddingRect() const {
    jx::RectT<int32_t> r = QZBoxLayout::getPaddingRect();
    const int32_t indent = indentation();
    r.x += indent;
    // An indent wider than the box leaves a width of 0, not a negative one.
    r.w = std::max(r.w - indent, 0);
    return r;
}

PreferredSize QZFirstColumnItemWrapper::getPreferredContentSize(uint32_t available) {
    PreferredSize s = QZBoxLayout::getPreferredContentSize(available);
    const int32_t indent = indentation();
    s.minWidth += indent;
    s.prefWidth += indent;
    // An unbounded or nearly unbounded maximum stays as it is, so adding the indent cannot push it
    // past kUnboundedSize.
    if (s.maxWidth < kUnboundedSize - indent) s.maxWidth += indent;
    return s;
}

// --- QZSubtreeLayout.

QZSubtreeLayout::QZSubtreeLayout(QZListView& owningView, int32_t depth, bool expandable)
    : QZListBoxLayout(&owningView), view(&owningView), childLayout(&owningView) {
    firstColumn.expandable = expandable;
    firstColumn.owner = this;
    firstColumn.depth = depth;
    firstColumn.expandButton.addCssClass(jx::hashId("expand-btn"));
    // Only tree views get an expand button. In a plain list the wrapper holds just the column's
    // content.
    if (owningView.getTree()) {
        firstColumn.expandButton.changeFlags(0, WidgetFlags::Focusable);
        firstColumn.expandButton.setVisibility(expandable ? 0 : 1);
        firstColumn.insertChildRelative(&firstColumn.expandButton, ChildRelation::Before, nullptr, 0);
    }
    firstColumn.setMainAxisAlign(0);
    firstColumn.setDistribution(LayoutDistribution::Preferred);
    firstColumn.setSpacing(0);
    firstColumn.setGravity(kSubtreeFill);
    firstColumn.setDistribution(LayoutDistribution::Gravity);

    const int32_t spacing = owningView.getRowSpacing();
    setGravity(kSubtreeFill);
    setMainAxisAlign(0);
    setCrossAxisAlign(1);
    setDistribution(LayoutDistribution::Preferred);
    setAxis(1);
    setSpacing(spacing);
    setOverflow(2);

    row.setGravity(kSubtreeFill);
    row.insertChildRelative(&firstColumn, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&row, ChildRelation::Before, nullptr, 0);

    childLayout.setGravity(kSubtreeFill);
    childLayout.setMainAxisAlign(0);
    childLayout.setCrossAxisAlign(1);
    childLayout.setDistribution(LayoutDistribution::Preferred);
    childLayout.setAxis(1);
    // The child box starts out collapsed, matching a row that is not yet expanded; showChildLayout
    // gives it visibility 0.
    childLayout.setVisibility(2);
    childLayout.setSpacing(spacing);
    childLayout.setOverflow(3);
    insertChildRelative(&childLayout, ChildRelation::After, &row, 0);
}

// The parts are members of this object, so each is taken out of its parent, inner ones first,
// before the base destructor can treat them as children to delete.
QZSubtreeLayout::~QZSubtreeLayout() {
    if (firstColumn.expandButton.getParent()) firstColumn.removeChild(&firstColumn.expandButton, 0);
    if (firstColumn.getParent()) firstColumn.getParent()->removeChild(&firstColumn, 0);
    if (childLayout.getParent()) childLayout.getParent()->removeChild(&childLayout, 0);
    if (row.getParent()) row.getParent()->removeChild(&row, 0);
    // The embedded layouts still hold heap children (column widgets, child rows); they go with them.
    childLayout.attachToList(nullptr);
}

bool QZSubtreeLayout::itemHasChildren() const {
    if ((itemFlags & kSubtreeChildFlags) != 0) return true;
    return index.isValid() && index.source && index.source->hasChildren(index);
}

// Does nothing when the state is unchanged. Otherwise it updates the view's tree state, the child
// box and the button together, so go through here instead of setting any of them alone.
void QZSubtreeLayout::setExpanded(bool on, bool animate) {
    if (on == expanded) return;
    // Set before the button's value changes below: should that raise a Changed event, onEvent
    // finds the button and the row in agreement and does not come back here.
    expanded = on;
    if (view) {
        const NodeRef node = view->treeState.setExpanded(index, on);
        // Links the state's node to this row widget; an empty node has nowhere to keep it.
        if (!node.isEmpty()) view->treeState.nodeData(node.handle).value.row.set(this);
    }
    if (itemHasChildren()) {
        // Child rows are built when first needed, one level deeper than this row.
        if (!childrenBuilt && view) view->populateChildren(index, &childLayout, getDepth() + 1);
        // Input is cut off as soon as the row closes, so children still visible during the closing
        // animation do not react.
        childLayout.changeFlags(on ? 0 : WidgetFlags::IgnoreInput, on ? WidgetFlags::IgnoreInput : 0);
        if (childLayout.getChildCount() > 0)
            showChildLayout(on, animate);
        else
            childLayout.setVisibility(2);
        // The value goes first, because setExpandable reads it for the icon's pressed state.
        firstColumn.expandButton.setValue(on ? 1 : 0);
        firstColumn.setExpandable(true);
    } else {
        // An open row of a leaf has all of its (no) children built: items added below it later must show,
        // as they would after a rebuild.
        if (on) childrenBuilt = true;
        childLayout.setVisibility(2);
        firstColumn.expandButton.setValue(on ? 1 : 0);
        firstColumn.setExpandable(false);
    }
}

void QZSubtreeLayout::showChildLayout(bool on, bool animate) {
    // An opening box must be visible before its animation starts. A closing one stays visible
    // until the animation ends and makes it gone.
    if (on) childLayout.setVisibility(0);
    UIContext* context = currentUIContext();
    // The box layout falls back to an immediate change itself while animations are suspended.
    if (animate && context) {
        const UIDefaults& defaults = context->defaults();
        const auto easing = jx::Easing(defaults.listAnimationEasing);
        if (on)
            showChildAnimated(&childLayout, false, easing, defaults.listAnimationDuration);
        else
            hideChildAnimated(&childLayout, LayoutEndAction::Gone, easing, defaults.listAnimationDuration);
        return;
    }
    // A running animation is stopped first, so that it cannot change the box after the final
    // visibility is set.
    cancelChildAnimation(&childLayout);
    childLayout.setVisibility(on ? 0 : 2);
}

// Closes this row and all built rows below it. Only one step animates: if this row was open it
// does, and its descendants close at once; if it was closed, the animation is offered to the first
// child alone.
void QZSubtreeLayout::collapseSubtree(bool animate) {
    bool animateNext = animate;
    if (expanded) {
        setExpanded(false, animateNext);
        animateNext = false;
    }
    for (QZSubtreeLayout* child = firstChildRow(false); child; child = child->nextSiblingRow()) {
        child->collapseSubtree(animateNext);
        animateNext = false;
    }
}

// Each level passes on a limit smaller by one, so 1 opens this row and reaches the children with
// 0, where they are collapsed or left alone depending on the last argument. A negative limit never
// reaches 0 and opens everything.
void QZSubtreeLayout::expandSubtree(bool animate, int32_t depthLimit, bool collapse) {
    if (!view || !view->getTree()) return;
    if (depthLimit == 0) {
        if (collapse) collapseSubtree(animate);
        return;
    }
    bool animateChildren = animate;
    // Rows built by this walk have no height until the next layout pass: being not gone is enough, or
    // only one level would open per call.
    if (!expanded && !isGone()) {
        setExpanded(true, animate);
        animateChildren = false;
    }
    // Read after setExpanded, which may just have built these children.
    for (QZSubtreeLayout* child = firstChildRow(false); child; child = child->nextSiblingRow())
        child->expandSubtree(animateChildren, depthLimit - 1, collapse);
}

// With expandedOnly a closed row counts as having no children, even if they are already built.
QZSubtreeLayout* QZSubtreeLayout::firstChildRow(bool expandedOnly) const {
    if (expandedOnly && !expanded) return nullptr;
    return subtreeRowCast(childLayout.firstChild());
}

QZSubtreeLayout* QZSubtreeLayout::lastChildRow() const {
    return subtreeRowCast(childLayout.lastChild());
}

QZSubtreeLayout* QZSubtreeLayout::nextSiblingRow() const {
    return subtreeRowCast(nextInList());
}

QZSubtreeLayout* QZSubtreeLayout::previousSiblingRow() const {
    return subtreeRowCast(prevInList());
}

QZSubtreeLayout* QZSubtreeLayout::parentRow() const {
    return ownerRowOf(getParent());
}

// The first child comes next, otherwise the next sibling of this row or of the nearest ancestor
// that has one. In a tree of A with children B and C, followed by D, the order is A, B, C, D, and
// D gives null.
QZSubtreeLayout* QZSubtreeLayout::nextInOrder(bool expandedOnly) const {
    if (QZSubtreeLayout* child = firstChildRow(expandedOnly)) return child;
    for (const QZSubtreeLayout* at = this; at; at = at->parentRow())
        if (QZSubtreeLayout* next = at->nextSiblingRow()) return next;
    return nullptr;
}

// Runs the same order backwards: a first child gives its parent, and any other row gives the
// deepest last row under its previous sibling. For A with children B and C, followed by D, the row
// before D is C, or A when A is closed and expandedOnly is set.
QZSubtreeLayout* QZSubtreeLayout::previousInOrder(bool expandedOnly) const {
    QZSubtreeLayout* previous = previousSiblingRow();
    if (!previous) return parentRow();
    while ((!expandedOnly || previous->expanded) && previous->lastChildRow())
        previous = previous->lastChildRow();
    return previous;
}

// One hidden ancestor is enough to hide the row. A freshly built row has no height before its
// first layout and counts as not shown either.
bool QZSubtreeLayout::isShown() const {
    if ((flags & WidgetFlags::IgnoreInput) || (state & StateBits::Disabled) || isDyingInTree()) return false;
    for (const QZWidget* at = this; at; at = at->getParent())
        if (at->getVisibility() != 0) return false;
    return getRect().h > 0;
}

bool QZSubtreeLayout::onEvent(const WidgetEvent& event) {
    if (!view || isDyingInTree() || view->isDyingInTree()) return false;
    if (event.type == EventType::HoverChanged) return takeHover(event);
    if (event.type == EventType::Changed && event.target == &firstColumn.expandButton) {
        const bool open = firstColumn.expandButton.getValue() != 0;
        if (open != expanded) {
            // Syncing the rows or expanding may destroy this row, so the guard is checked again
            // before each use of this.
            WidgetSafePtrT<QZSubtreeLayout> guard(this);
            view->syncRows();
            if (guard) setExpanded(open, true);
            if (guard) view->scrollRowIntoView(this, true, true);
        }
        return true;
    }
    const bool pointer = event.type == EventType::Click || event.type == EventType::MouseDown ||
                         event.type == EventType::MouseUp || event.type == EventType::MouseMove;
    // The view sees pointer events before the box does, and what it handles goes no further.
    if (pointer && view->onRowPointer(this, event)) return true;
    return QZListBoxLayout::onEvent(event);
}

bool QZSubtreeLayout::takeHover(const WidgetEvent& event) {
    QZWidget* content = &view->rowLayout;
    QZWidget* hovered = getHoveredWidget();
    QZWidget* captured = getCapturedWidget();
    bool candidate = false;
    // Entering makes this row a candidate for the hover, except while a column is being resized.
    if (event.entered) {
        candidate = !view->isResizingColumn();
    } else if (hovered && isAncestorOf(content, hovered)) {
        // Leaving toward another row: that row's own enter takes over.
        QZWidget* at = hovered;
        // Climbs from the hovered widget to the nearest row, stopping at the view's row layout.
        // Ending at this row or at that layout falls through and clears the hover.
        while (at && at != content && !isOfType<QZSubtreeLayout>(at))
            at = at->getParent();
        if (at && at != content && at != this) return true;
    }
    // While a widget holds the capture, it must lie in this row unless the view selects on hover,
    // and in either case within the view's rows. Otherwise the hover is cleared.
    const bool captureAllows = view->getSelectOnHover() || !captured || isAncestorOf(&row, captured);
    if (candidate && !(captureAllows && (!captured || isAncestorOf(content, captured)))) candidate = false;
    // The row strip is passed, not this whole box, which also spans the child rows.
    view->setHoveredRow(candidate ? &row : nullptr, event.source == 1);
    return true;
}

void QZSubtreeLayout::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZListBoxLayout::onPaint(list, props, clip);
    if (!view || !view->getTreeLines()) return;
    const uint32_t color = getInheritedColor('L');
    // Lines get 40 percent of the inherited colour's alpha: 255 becomes 102, while the colour
    // channels stay the same.
    const uint32_t alpha = uint32_t(std::clamp(std::lround(double(color >> 24) * 0.4), 0L, 255L));
    paintTreeLines(list, (color & 0x00FFFFFFu) | (alpha << 24));
}

void QZSubtreeLayout::paintTreeLines(DrawList* list, uint32_t color) {
    // DPI scaling of small logical lengths: (to * v + from / 2) / from with from 96 and to scale * 96.
    const int32_t to = int32_t(std::lround(double(getScaleFactor()) * 96.0));
    // Adding 48 rounds to the nearest pixel: at scale 1.5, to is 144, so 6 becomes 9 and 1 becomes
    // 2.
    auto scaled = [to](int32_t v) { return (to * v + 48) / 96; };
    const jx::RectT<int32_t> rowRect = row.getRect();
    const jx::RectT<int32_t> button = firstColumn.expandButton.getRect();
    // Rectangles are relative to their parents, so the offsets of row, column and button are added
    // up to reach the button's centre in this box.
    const int32_t h = rowRect.x + firstColumn.getRect().x + button.x + button.w / 2;
    // Top-level rows have no parent line to join and get no horizontal stroke.
    if (getDepth() > 0) list->fillRectI({h, rowRect.y + rowRect.h / 2, scaled(6), scaled(1)}, color);
    if (childLayout.getChildCount() == 0 || childLayout.getVisibility() != 0 || childLayout.getRect().h <= 0)
        return;
    const int32_t top = rowRect.y + rowRect.h;
    int32_t bottom;
    if (const QZWidget* last = childLayout.lastChild()) {
        const QZSubtreeLayout* lastRow = subtreeRowCast(const_cast<QZWidget*>(last));
        // Measured to the middle of the last child's own row strip, not of its whole box.
        // Otherwise an open last child would draw the line down past its row into its descendants.
        const jx::RectT<int32_t> lastRect = lastRow ? lastRow->row.getRect() : last->getRect();
        bottom = childLayout.getRect().y + last->getRect().y + lastRect.y + lastRect.h / 2;
    } else {
        const jx::RectT<int32_t> pad = getPaddingRect();
        bottom = pad.y + pad.h - rowRect.h / 2;
    }
    if (bottom > top) list->fillRectI({h + scaled(14), top, scaled(1), bottom - top}, color);
}

int32_t QZSubtreeLayout::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    (void)flag;
    if (!isShown()) return HitCode::Miss;
    // The area grows by half the row spacing on every side, so the gaps between rows also hit a
    // row. With spacing 4 and height 20, y from -2 to 21 hits.
    const int32_t half = view ? view->getRowSpacing() / 2 : 0;
    const jx::RectT<int32_t> r = getRect();
    if (point.x < -half || point.y < -half || point.x >= r.w + half || point.y >= r.h + half)
        return HitCode::Miss;
    return HitCode::WidgetAndChildren;
}

QZWidget* QZSubtreeLayout::getContentRoot(QZWidget* child) {
    (void)child;
    // The answer is the child box whichever child is asked about, never the row strip.
    return &childLayout;
}

PreferredSize QZSubtreeLayout::getPreferredSize(uint32_t available) {
    PreferredSize s = QZListBoxLayout::getPreferredSize(available);
    // Minimum and maximum are pinned to the preferred height, so a parent box can neither squeeze
    // nor stretch the row.
    s.minHeight = s.prefHeight;
    s.maxHeight = s.prefHeight;
    return s;
}

// Null unless the layout is the child box of a subtree row. A row strip gives null although its
// parent is such a row, and so does the layout holding top-level rows, which ends the climb in
// nextInOrder.
QZSubtreeLayout* ownerRowOf(QZWidget* layout) {
    if (!layout) return nullptr;
    QZSubtreeLayout* owner = subtreeRowCast(layout->getParent());
    return owner && layout == &owner->childLayout ? owner : nullptr;
}

} // namespace qz
