// Tree walks: child lookup by index, tree order under filters, lookups by id and group, the common
// ancestor of two widgets and their paint order.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/QZWidgetArrayBased.h"
#include "qz/core/UIContext.h"

#include <algorithm>

namespace qz {

namespace {

bool isShown(const QZWidget* w) {
    // Only the widget's own state counts: a widget inside a hidden parent still passes this test.
    return w->getVisibility() == 0 && w->opacity > 0.0f;
}

bool passes(const QZWidget* w, uint32_t filter) {
    // Bit 2 of the filter leaves out widgets that are not shown and bit 1 floating ones. With
    // neither bit set everything passes.
    if ((filter & 2) && !isShown(w)) return false;
    if ((filter & 1) && w->isFloating()) return false;
    return true;
}

// Whether the walk must not enter the widget's children.
bool blocksDescent(const QZWidget* w, uint32_t filter) {
    if ((filter & 8) && (w->getFlags2() & WidgetFlags2::NoKeyFocusChildren)) return true;
    return !passes(w, filter);
}

QZWidget* rawNext(QZWidget* w, QZWidget* root, uint32_t filter) {
    // The root is entered even when the filter would block it, so a walk can start at a hidden or
    // floating root. Any other blocked widget is skipped together with its subtree.
    if (w == root || !blocksDescent(w, filter)) {
        for (QZWidget* child = w->firstChild(); child; child = child->nextInList()) {
            if (passes(child, filter)) return child;
        }
    }
    // The climb stops at the root, so its siblings are not visited; with a null root it goes on to
    // the top. The sibling found is not tested here, which is why nextInTreeOrder loops.
    for (QZWidget* a = w; a && a != root; a = a->getParent()) {
        if (QZWidget* next = a->nextInList()) return next;
    }
    return nullptr;
}

QZWidget* deepestLast(QZWidget* w, uint32_t filter) {
    // A blocked widget is returned itself rather than entered, and it may fail the filter. The
    // loop in previousInTreeOrder tests it and moves on.
    while (!blocksDescent(w, filter) && w->lastChild())
        w = w->lastChild();
    return w;
}

// The nearest group root with the widget's group id, else the top widget when its id matches.
const QZWidget* groupScope(const QZWidget* widget) {
    for (const QZWidget* a = widget; a; a = a->getParent()) {
        if ((a->getFlags() & WidgetFlags::IsGroupRoot) && a->groupId == widget->groupId) return a;
        if (!a->getParent()) return a->groupId == widget->groupId ? a : nullptr;
    }
    return nullptr;
}

int32_t depthOf(const QZWidget* w) {
    int32_t depth = 0;
    for (; w->getParent(); w = w->getParent())
        ++depth;
    return depth;
}

} // namespace

QZWidget* QZWidget::getChildAt(int32_t index) const {
    const int32_t count = getChildCount();
    if (index < 0 || index >= count) return nullptr;
    if (flags2 & WidgetFlags2::ArrayBased)
        return static_cast<const QZWidgetArrayBased*>(this)->getChildArray()[index];
    // The list is walked from the nearer end: with 10 children, index 7 is reached in two steps
    // back from the last child.
    if (index < count / 2) {
        QZWidget* child = firstChild();
        for (int32_t i = 0; i < index; ++i)
            child = child->nextInList();
        return child;
    }
    QZWidget* child = lastChild();
    for (int32_t i = count - 1; i > index; --i)
        child = child->prevInList();
    return child;
}

int32_t QZWidget::indexOfChild(const QZWidget* child) const {
    if (!child || child->getParent() != this) return -1;
    if (flags2 & WidgetFlags2::ArrayBased) {
        const std::vector<QZWidget*>& array = static_cast<const QZWidgetArrayBased*>(this)->getChildArray();
        const auto at = std::find(array.begin(), array.end(), child);
        return at == array.end() ? -1 : static_cast<int32_t>(at - array.begin());
    }
    int32_t index = 0;
    for (const QZWidget* c = firstChild(); c != child; c = c->nextInList())
        ++index;
    return index;
}

QZWidget* QZWidget::nextInTreeOrder(QZWidget* widget, QZWidget* root, uint32_t filter) {
    QZWidget* next = rawNext(widget, root, filter);
    while (next && !passes(next, filter))
        next = rawNext(next, root, filter);
    return next;
}

QZWidget* QZWidget::previousInTreeOrder(QZWidget* widget, uint32_t filter) {
    QZWidget* w = widget;
    // This is the reverse of the forward order: the deepest last descendant of the previous
    // sibling, else the parent. If P holds A and B, and A holds A1, the walk from B gives A1, A, P
    // and then null. No root bounds it.
    do {
        QZWidget* sibling = w->prevInList();
        w = sibling ? deepestLast(sibling, filter) : w->getParent();
    } while (w && !passes(w, filter));
    return w;
}

QZWidget* QZWidget::lastInTreeOrder(QZWidget* widget, uint32_t filter) {
    QZWidget* last = widget->lastChild();
    return last ? deepestLast(last, filter) : nullptr;
}

QZWidget* QZWidget::findByID(QZID wanted, TypeID type) {
    // An id of 0 or an empty type matches anything, so passing both returns this widget. Otherwise
    // the first match in depth-first order wins, parents before their children.
    if ((wanted == 0 || id == wanted) && (!type || isOfTypeID(type))) return this;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        if (QZWidget* found = child->findByID(wanted, type)) return found;
    }
    return nullptr;
}

QZWidget* QZWidget::findNextInGroup(bool wrap, QZWidget* root) {
    if (groupId == 0) return nullptr;
    QZWidget* scope = root ? root : const_cast<QZWidget*>(groupScope(this));
    for (QZWidget* w = nextInTreeOrder(this, scope, 0); w; w = nextInTreeOrder(w, scope, 0)) {
        if (w != this && w->groupId == groupId) return w;
    }
    if (!wrap) return nullptr;
    // Wrapping starts over at the scope itself, or at the tree's root without one. This widget is
    // not left out here, so the sole member of a group finds itself.
    for (QZWidget* w = scope ? scope : getRoot(); w; w = nextInTreeOrder(w, scope, 0)) {
        if (w->groupId == groupId) return w;
    }
    return nullptr;
}

QZWidget* QZWidget::findPreviousInGroup(bool wrap) {
    if (groupId == 0) return nullptr;
    for (QZWidget* w = previousInTreeOrder(this, 0); w; w = previousInTreeOrder(w, 0)) {
        // A group root outside this widget's own sibling list ends the backward search before its
        // id is compared. A group root among the siblings is tested like any other widget.
        if ((w->flags & WidgetFlags::IsGroupRoot) && w->getParent() != parent) break;
        if (w->groupId == groupId) return w;
    }
    if (!wrap) return nullptr;
    QZWidget* scope = const_cast<QZWidget*>(groupScope(this));
    // Nothing earlier matched, so the wrapped result is the last member behind this widget within
    // the scope. With no such member the result is null, not this widget.
    QZWidget* last = nullptr;
    for (QZWidget* w = nextInTreeOrder(this, scope, 0); w; w = nextInTreeOrder(w, scope, 0)) {
        if (w->groupId == groupId) last = w;
    }
    return last;
}

bool QZWidget::isSameGroup(const QZWidget* other) const {
    if (!other || other->groupId != groupId) return false;
    return groupScope(this) == groupScope(other);
}

// Besides returning the ancestor, this replaces a and b by the widgets just below it on each path,
// so that callers can compare them as siblings. If one is the other's ancestor, it stays as it is.
// In separate trees the result is null and both arguments are unchanged.
QZWidget* QZWidget::commonAncestor(QZWidget*& a, QZWidget*& b) {
    if (a == b) return a;
    QZWidget* x = a;
    QZWidget* y = b;
    int32_t dx = depthOf(x);
    int32_t dy = depthOf(y);
    QZWidget* belowX = x;
    QZWidget* belowY = y;
    // The deeper side climbs first: with depths 5 and 3, x goes up two levels. From equal depth
    // both climb in step and meet at the nearest shared widget.
    for (; dx > dy; --dx) {
        belowX = x;
        x = x->getParent();
    }
    for (; dy > dx; --dy) {
        belowY = y;
        y = y->getParent();
    }
    while (x != y) {
        belowX = x;
        belowY = y;
        x = x->getParent();
        y = y->getParent();
        if (!x || !y) return nullptr;
    }
    a = belowX;
    b = belowY;
    return x;
}

bool QZWidget::isAbove(QZWidget* a, QZWidget* b) {
    if (a == b) return false;
    // A descendant paints over its ancestors, so these two loops settle the case where one widget
    // contains the other. After them the two paths end in different siblings.
    for (const QZWidget* w = a->getParent(); w; w = w->getParent()) {
        if (w == b) return true;
    }
    for (const QZWidget* w = b->getParent(); w; w = w->getParent()) {
        if (w == a) return false;
    }
    QZWidget* pathA = a;
    QZWidget* pathB = b;
    if (commonAncestor(pathA, pathB)) {
        // Later siblings lie above earlier ones, so a is above when b's branch is found among
        // those before a's branch.
        for (QZWidget* w = pathA->prevInList(); w; w = w->prevInList()) {
            if (w == pathB) return true;
        }
        return false;
    }
    UIContext* context = currentUIContext();
    if (!context) return false;
    // Widgets in separate trees are ordered by their viewports: the higher activation value is on
    // top. A widget whose root has a viewport is above one whose root has none.
    const Viewport* va = context->viewports.findViewportOfWidget(a->getRoot());
    const Viewport* vb = context->viewports.findViewportOfWidget(b->getRoot());
    if (!va) return false;
    return !vb || vb->activation < va->activation;
}

} // namespace qz
