// QZListBoxLayout: the row layout bound to a list: the list's chain of attached layouts, binding rows, the
// layout stack through which nested row layouts find their list, and the column separators.
#include "qz/widgets/listviews/QZListBoxLayout.h"

#include "qz/core/UIContext.h"
#include "qz/widgets/listviews/ListCells.h"
#include "qz/widgets/listviews/QZListBoxBase.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <algorithm>

namespace qz {

namespace list_box_layout {

// Binds without comparing: the row forgets its placement generation and lays out again.
void bindRow(QZListRow* row, QZListBoxBase* list) {
    row->list = list;
    row->rowFlags &= ~RowFlagBits::GenerationMask;
    row->invalidate(3, true);
}

// Pushes the list on the layout stack for the scope.
class ListStackScope {
public:
    // A null list pushes nothing, and the destructor makes the same test on the same pointer, so
    // pushes and pops stay balanced.
    explicit ListStackScope(QZListBoxBase* list) : list(list) {
        if (list) currentListBoxLayoutStack().push_back(list);
    }
    ~ListStackScope() {
        if (list) currentListBoxLayoutStack().pop_back();
    }
    // A copy would pop a second time for one push.
    ListStackScope(const ListStackScope&) = delete;
    ListStackScope& operator=(const ListStackScope&) = delete;

private:
    QZListBoxBase* list;
};

} // namespace list_box_layout

using namespace list_box_layout;

QZListBoxLayout::QZListBoxLayout(QZListBoxBase* owner, bool isTop) : QZBoxLayout(1), topLevel(isTop) {
    setDistribution(LayoutDistribution::Preferred);
    setCrossAxisSize(int32_t(CrossAxisSize::Available));
    setMainAxisAlign(int32_t(MainAxisAlign::Start));
    setCrossAxisAlign(int32_t(CrossAxisAlign::Start));
    setOverflowFadeout(false);
    setOverflow(BoxOverflow::Clip);
    if (owner) {
        list = owner;
        // Joins at the front of the owner's chain: B, C becomes this, B, C, with B pointing back
        // here. Nothing is done for rows, since a layout under construction has none yet.
        nextAttached = owner->attachedLayouts;
        if (nextAttached) nextAttached->prevAttached = this;
        owner->attachedLayouts = this;
    }
}

QZListBoxLayout::~QZListBoxLayout() {
    // Takes this layout out of the list's chain before its memory goes, and unbinds the rows that
    // are still its children.
    attachToList(nullptr);
}

void QZListBoxLayout::attachToList(QZListBoxBase* newList) {
    if (list) {
        if (prevAttached) {
            prevAttached->nextAttached = nextAttached;
        } else if (list->attachedLayouts == this) {
            // Without a predecessor this layout is the head, so the list's own pointer moves on.
            // Removing B from A, B, C takes the other branch and links A to C.
            list->attachedLayouts = nextAttached;
        }
        if (nextAttached) nextAttached->prevAttached = prevAttached;
        prevAttached = nextAttached = nullptr;
    }
    list = newList;
    if (newList) {
        nextAttached = newList->attachedLayouts;
        if (nextAttached) nextAttached->prevAttached = this;
        newList->attachedLayouts = this;
    }
    // Covers direct children only; children that are not rows are left as they are.
    for (QZWidget* c = firstChild(); c; c = c->nextInList()) {
        if (QZListRow* row = typedCast<QZListRow>(c)) row->setList(newList);
    }
    // Forgets the old list's generation, so any generation other than 0 in the new list makes the
    // next performLayout mark the layout dirty.
    lastGeneration = 0;
}

void QZListBoxLayout::attachFromStack() {
    const std::vector<QZListBoxBase*>& stack = currentListBoxLayoutStack();
    // Stopping when the list is unchanged matters, because this runs on each layout, resize and
    // measure of a nested layout and would otherwise rebind its rows every time.
    if (stack.empty() || !stack.back() || stack.back() == list) return;
    attachToList(stack.back());
}

void QZListBoxLayout::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Has to come before the push below, since it looks for the enclosing list on top of the
    // stack.
    if (!topLevel) attachFromStack();
    if (list) {
        currentListBoxLayoutStack().push_back(list);
        // The entry must outlive this call so that nested layouts can find it until onLayoutDone,
        // which is why no scope object is used. The flag records the push itself, so the pop stays
        // correct even if the list changes in between.
        pushed = true;
    }
    QZBoxLayout::onLayout(area, force, transformed);
}

void QZListBoxLayout::onLayoutDone() {
    if (pushed) {
        currentListBoxLayoutStack().pop_back();
        pushed = false;
    }
    QZBoxLayout::onLayoutDone();
}

void QZListBoxLayout::onResized(int32_t oldWidth, int32_t oldHeight) {
    if (!topLevel) attachFromStack();
    if (!list) {
        QZBoxLayout::onResized(oldWidth, oldHeight);
        return;
    }
    // Columns are settled before the base class resizes the rows that depend on them.
    if (topLevel && (settings & BoxSettings::LayoutWhenResized)) list->layoutColumns();
    ListStackScope scope(list);
    QZBoxLayout::onResized(oldWidth, oldHeight);
}

PreferredSize QZListBoxLayout::getPreferredContentSize(uint32_t available) {
    if (!topLevel) {
        attachFromStack();
        PreferredSize size = QZBoxLayout::getPreferredContentSize(available);
        // Raises the upper limit to at least kColumnMaxWidth, so narrow content in a nested layout
        // does not cap the width of the column that holds it.
        size.maxWidth = std::max(size.maxWidth, kColumnMaxWidth);
        return size;
    }
    if (!list) return QZBoxLayout::getPreferredContentSize(available);
    PreferredSize size;
    {
        // The list is on the stack only while the rows are measured, so layouts nested in them can
        // attach. Afterwards the widths come from the columns, while the other results of the row
        // measurement are kept.
        ListStackScope scope(list);
        size = QZBoxLayout::getPreferredContentSize(available);
    }
    list->measureColumns();
    size.minWidth = list->columnsMin;
    size.prefWidth = list->columnsPreferred;
    size.maxWidth = list->columnsMax;
    return size;
}

void QZListBoxLayout::performLayout(uint32_t packedSize) {
    // Catches column changes that did not touch this layout: with 4 remembered and the list now at
    // 5, it is marked dirty before the base class decides what to do.
    if (list && list->getLayoutGeneration() != lastGeneration) {
        lastGeneration = list->getLayoutGeneration();
        settings |= BoxSettings::Dirty;
    }
    QZBoxLayout::performLayout(packedSize);
}

void QZListBoxLayout::onChildAdded(QZWidget* child, uint32_t info) {
    QZBoxLayout::onChildAdded(child, info);
    QZListRow* row = typedCast<QZListRow>(child);
    // A row already bound to this list is skipped, which spares it a needless new layout.
    if (row && row->getList() != list) bindRow(row, list);
}

void QZListBoxLayout::onChildRemoved(QZWidget* child, uint32_t info) {
    QZListRow* row = typedCast<QZListRow>(child);
    // Unbinds before the base class handles the removal, so the row does not leave with a pointer
    // to the list.
    if (row && row->getList()) bindRow(row, nullptr);
    QZBoxLayout::onChildRemoved(child, info);
}

int32_t QZListBoxLayout::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    if (getGapDragMode() != 0) return QZBoxLayout::hitTest(point, flag);
    return hitTestGrownByGap(this, point, flag, getSpacing());
}

void QZListBoxLayout::paintSpaces(DrawList* painter, const jx::RectT<int32_t>& clip, QZWidget* first) {
    // Nested layouts skip this, so the separators are drawn once, by the top layout, ahead of the
    // base class's own spaces.
    if (list && topLevel && list->getPaintColumnSpaces())
        paintColumnSeparators(painter, this, list, list->getColumnSpacing(), getGapRule(list, 0), padding[0]);
    QZBoxLayout::paintSpaces(painter, clip, first);
}

} // namespace qz
