// Widget tree operations: insertion, removal, replacement and removal or deletion of all children, with
// the hooks, listeners and UI-context signals told in a fixed order, and the style-element mirror kept in
// step with the child list.
#include "qz/base/ThreadState.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZWidget.h"
#include "qz/core/QZWidgetArrayBased.h"
#include "qz/core/UIContext.h"
#include "qz/css/StyleContext.h"

#include <cassert>

namespace qz {

namespace {

// Gives the subtree the style context, down to (not into) widgets that are their own style roots.
void setSubtreeStyleContext(QZWidget* widget, css::StyleContext* style) {
    // The pointer is written without touching reference counts, because widgets inside a tree
    // share the reference of the topmost one. The caller has to balance the count for the
    // subtree's root.
    widget->styleKey.context = style;
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList()) {
        if (!(child->getFlags2() & WidgetFlags2::OwnStyleRoot)) setSubtreeStyleContext(child, style);
    }
}

void renumberFrom(css::WidgetStyleKey* key, uint16_t index) {
    for (; key; key = key->next)
        key->index = index++;
}

// Puts `mark` on `from` and its ancestors: marks from below stop after an ancestor whose pass barrier is set.
template <class Mark>
void carryUp(QZWidget* from, Mark mark) {
    for (QZWidget* a = from; a; a = a->getParent()) {
        mark(a);
        if (a->getFlags2() & WidgetFlags2::PassBarrier) return;
    }
}

void markFontBelow(QZWidget* a) {
    a->changeFlags(WidgetFlags::DescendantFontDirty, 0);
}
// Through children the ancestors do not tell apart.
void markStyleBelow(QZWidget* a) {
    a->noteStyleDirtyBelow(nullptr);
}

QZWidgetArrayBased* childArrayOf(QZWidget* widget) {
    return (widget->getFlags2() & WidgetFlags2::ArrayBased) ? static_cast<QZWidgetArrayBased*>(widget)
                                                            : nullptr;
}

} // namespace

// The child must already be in the child list, because its neighbours there decide where its key
// goes. A missing neighbour means that the key becomes the first or the last child of this key.
void QZWidget::linkStyleElement(QZWidget* child) {
    css::WidgetStyleKey& key = child->styleKey;
    QZWidget* before = child->prevInList();
    QZWidget* after = child->nextInList();
    key.parent = &styleKey;
    key.prev = before ? &before->styleKey : nullptr;
    key.next = after ? &after->styleKey : nullptr;
    if (key.prev)
        key.prev->next = &key;
    else
        styleKey.firstChild = &key;
    if (key.next)
        key.next->prev = &key;
    else
        styleKey.lastChild = &key;
    // The new key takes the index after its predecessor and the later ones move up by one:
    // inserted behind index 2, it gets 3 and the old 3 becomes 4.
    renumberFrom(&key, key.prev ? static_cast<uint16_t>(key.prev->index + 1) : 0);
    ++styleKey.childCount;
    key.resetGenerations();
    styleKey.resetGenerations();
}

void QZWidget::unlinkStyleElement(QZWidget* child) {
    css::WidgetStyleKey& key = child->styleKey;
    if (key.prev)
        key.prev->next = key.next;
    else
        styleKey.firstChild = key.next;
    if (key.next)
        key.next->prev = key.prev;
    else
        styleKey.lastChild = key.prev;
    // The followers close the gap starting from the removed key's index, so this has to run before
    // that index and the next pointer are cleared below. A null next key, for the last child,
    // renumbers nothing.
    renumberFrom(key.next, key.index);
    --styleKey.childCount;
    key.parent = key.prev = key.next = nullptr;
    key.index = 0;
    key.resetGenerations();
    styleKey.resetGenerations();
}

void QZWidget::restyleSiblingsAround(QZWidget* prev, QZWidget* next) {
    // Without rules on following or preceding siblings only the one neighbour can change: the child
    // became, or stopped being, the first or the last child.
    auto restyle = [](QZWidget* sibling) {
        if (sibling && (sibling->flags3 & WidgetFlags3::RestyleWithSiblings)) {
            sibling->flags |= WidgetFlags::StyleDirty;
            carryUp(sibling->getParent(), markStyleBelow);
        }
    };
    // A null neighbour marks the end of the list where the change happened. For an only child both
    // are null and the lambda does nothing; a child in the middle restyles neither side.
    if (!prev) restyle(next);
    if (!next) restyle(prev);
}

void QZWidget::propagateFontFlag(QZWidget* child) {
    // A font reaches the child when this widget sets one itself, or when one comes from further up
    // and this widget does not switch inheritance off.
    const bool wanted = !explicitFont.isEmpty() || ((flags2 & WidgetFlags2::AncestorHasFont) &&
                                                    !(flags2 & WidgetFlags2::InheritFontOff));
    const bool has = (child->flags2 & WidgetFlags2::AncestorHasFont) != 0;
    if (wanted == has) return;
    child->flags2 ^= WidgetFlags2::AncestorHasFont;
    // The child's resolved font was computed under the old inheritance, so it is dropped. A child
    // that was unresolved already needs no mark from here; insertChildRelative carries that state
    // up itself.
    if (child->flags & WidgetFlags::FontResolved) {
        child->flags &= ~WidgetFlags::FontResolved;
        if (!(child->flags2 & WidgetFlags2::PassBarrier)) carryUp(this, markFontBelow);
    }
}

void QZWidget::insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) {
    assert(child && !child->getParent() && child != this);
    assert(!reference || reference->getParent() == this);
    UIContext* context = currentUIContext();
    // The parent is set before the first signal, so childInserting listeners already see it
    // although the child is not in the list yet.
    child->parent = this;

    // This is the widget that will stand behind the child. With children A and B, After A gives B
    // and After null gives A, which means insertion at the front. With any other relation, a null
    // reference gives null, which means the end.
    QZWidget* following =
        relation == ChildRelation::After ? (reference ? reference->nextInList() : firstChild()) : reference;
    if (context) {
        context->treeChangeGuard = 1;
        context->signals.childInserting.emit(this, child, following, info);
        context->treeChangeGuard = 0;
    }

    if (relation == ChildRelation::After) {
        if (reference)
            children.addAfter(child, reference);
        else
            children.addFirst(child);
    } else {
        if (reference)
            children.addBefore(child, reference);
        else
            children.addLast(child);
    }
    if (QZWidgetArrayBased* array = childArrayOf(this)) array->arrayInsert(child, relation, reference);

    // The type is settled before linkStyleElement resets the generations, so the link works with
    // the final key.
    if (!(child->flags3 & WidgetFlags3::KeepCssType)) {
        const QZID type = child->getClassID();
        if (child->styleKey.type != type) child->styleKey.type = type;
    }
    if (!(child->flags2 & WidgetFlags2::OwnStyleRoot)) {
        // A parentless widget held its own reference; inside the tree it shares its parent's.
        css::StyleContext* old = child->styleKey.context;
        // The whole subtree moves to the new context before the old one is released, so none of
        // the widgets that shared it still points there if that was the last reference. The
        // reference given up here is the one removeChild takes.
        setSubtreeStyleContext(child, styleKey.context);
        if (old) old->release();
    }
    linkStyleElement(child);

    if (context) {
        context->treeChangeGuard = 1;
        context->signals.childInserted.emit(this, child, info);
        context->treeChangeGuard = 0;
    }
    onChildAdded(child, info);
    // The flag is set before the hook runs, so a nested insertion cannot run it twice. Since
    // removeChild leaves the flag set, taking the child out and inserting it again does not repeat
    // the hook.
    if (!(child->flags2 & WidgetFlags2::FirstAttached)) {
        child->flags2 |= WidgetFlags2::FirstAttached;
        child->onFirstAttached();
    }
    child->onAddedToParent(info);
    notifyChildAdded(child, info);
    if (context) context->markChainsDirty(child);
    child->setScaleFactor(getScaleFactor(), false);
    propagateFontFlag(child);

    // Without a context there is nothing to match against, so no style marks are set. Otherwise
    // the child's position and ancestors are new, and with children of its own their matches have
    // to be redone as well.
    if (styleKey.context) {
        child->flags |= WidgetFlags::StyleDirty;
        if (child->getChildCount() > 0) child->flags |= WidgetFlags::RestyleChildren;
        if (child->flags3 & WidgetFlags3::RestyleWithSiblings) child->styleKey.resetGenerations();
        restyleSiblingsAround(child->prevInList(), child->nextInList());
    }
    // Marks the child gathered while detached never reached these ancestors, so they are carried
    // up now, starting at the new parent. Otherwise a later pass from the root would have no hint
    // to descend to the child.
    if (!(child->flags & WidgetFlags::FontResolved) || (child->flags & WidgetFlags::DescendantFontDirty))
        carryUp(this, markFontBelow);
    if (child->flags & (WidgetFlags::StyleDirty | WidgetFlags::DescendantStyleDirty))
        carryUp(this, markStyleBelow);

    invalidate(3, true);
}

void QZWidget::addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) {
    // A widget may name another one as the receiver of its children. The call repeats there until
    // a widget names itself, and insertChildRelative then requires the reference to be a child of
    // that final receiver.
    QZWidget* receiver = getContentRoot(child);
    if (receiver == this) {
        insertChildRelative(child, relation, reference, info);
        return;
    }
    receiver->addChildRelative(child, relation, reference, info);
}

void QZWidget::removeChild(QZWidget* child, uint32_t info) {
    assert(child && child->getParent() == this);
    UIContext* context = currentUIContext();
    if (context) context->markChainsDirty(child);
    // Focus moves away only when info is 0, this widget is not dying and the child itself has the
    // focus; a focused descendant of the child does not trigger it. The child is still linked at
    // this point.
    if (context && info == 0 && !isDying() && context->focused == child)
        moveFocusInTree(parent, true, FocusReason::Tab);

    onChildRemoved(child, info);
    child->onRemovedFromParent(info);
    notifyChildRemoved(child, info);
    if (context) {
        context->treeChangeGuard = 1;
        context->signals.childRemoving.emit(this, child, info);
        context->treeChangeGuard = 0;
    }

    // The neighbours are read while the child is still in the list, because restyleSiblingsAround
    // needs them after it has left.
    QZWidget* prev = child->prevInList();
    QZWidget* next = child->nextInList();
    // Inside the tree the child borrowed its parent's context. On its own it needs a reference to
    // keep the context alive for its whole subtree; insertChildRelative releases it again.
    if (!(child->flags2 & WidgetFlags2::OwnStyleRoot) && child->styleKey.context)
        child->styleKey.context->addRef();
    unlinkStyleElement(child);
    child->attachedValue = Value();

    children.remove(child);
    child->parent = nullptr;
    // The remembered child would otherwise dangle once the caller deletes it.
    if (styleDirtyChild == child) styleDirtyChild = nullptr;
    // Detached, the child has no ancestor to take a font from, so a font resolved with one is no
    // longer valid. The next insertion sets the flag anew through propagateFontFlag.
    if (child->flags2 & WidgetFlags2::AncestorHasFont) {
        child->flags2 &= ~WidgetFlags2::AncestorHasFont;
        child->flags &= ~WidgetFlags::FontResolved;
    }
    if (QZWidgetArrayBased* array = childArrayOf(this)) array->arrayRemove(child);
    if (styleKey.context) restyleSiblingsAround(prev, next);

    if (context) {
        context->treeChangeGuard = 1;
        context->signals.childRemoved.emit(this, child, info);
        context->treeChangeGuard = 0;
    }
    invalidate(3, true);
    // The earlier hooks ran with the child still linked; these two run after it is detached. The
    // old parent is passed along because the child's own pointer is null by now.
    onChildRemovedDone(child, info);
    child->onRemovedFromParentDone(this, info);
}

void QZWidget::replaceChild(QZWidget* replacement, QZWidget* old, uint32_t info) {
    // The insertion comes first because the old child marks the position. Both are in the list for
    // a moment, and hooks and listeners of the insertion see them together.
    insertChildRelative(replacement, ChildRelation::After, old, info);
    removeChild(old, info);
}

void QZWidget::removeAllChildren() {
    if (children.empty()) return;
    // The array is emptied once and its bit hidden, so removeChild finds no array and skips
    // removing each child from it singly. The loop takes children from the end, where no following
    // keys need a new index.
    const uint32_t arrayBit = flags2 & WidgetFlags2::ArrayBased;
    if (QZWidgetArrayBased* array = childArrayOf(this)) array->arrayClear();
    flags2 &= ~WidgetFlags2::ArrayBased;
    while (QZWidget* child = lastChild())
        removeChild(child, 0);
    flags2 |= arrayBit;
}

void QZWidget::deleteAllChildren() {
    if (children.empty()) return;
    const uint32_t saved = flags2 & (WidgetFlags2::ArrayBased | WidgetFlags2::PassBarrier);
    if (QZWidgetArrayBased* array = childArrayOf(this)) array->arrayClear();
    // The raised barrier makes style and font marks from below stop at this widget while its
    // children go away, instead of climbing to the root for each one.
    flags2 = (flags2 & ~WidgetFlags2::ArrayBased) | WidgetFlags2::PassBarrier;
    while (QZWidget* child = lastChild()) {
        removeChild(child, 0);
        delete child;
    }
    // Both bits return to their earlier values, so a barrier that was set before stays set. The
    // invalidation is then repeated under the restored flags.
    flags2 = (flags2 & ~(WidgetFlags2::ArrayBased | WidgetFlags2::PassBarrier)) | saved;
    invalidate(3, true);
}

} // namespace qz
