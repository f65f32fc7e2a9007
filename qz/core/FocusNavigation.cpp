// Tab-order focus moves. This form takes the first (forward) or last (backward) focusable, visible widget
// in the subtree of the start widget; the full tab order comes with keyboard navigation.
#include "qz/core/FocusNavigation.h"

#include "qz/core/QZWidget.h"
#include "qz/core/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

bool canTakeFocus(const QZWidget* widget) {
    return (widget->flags & WidgetFlags::Focusable) && !widget->isDying() && widget->isVisibleInTree();
}

// The focused widget's subtree is skipped: the move leaves it.
QZWidget* findFocusable(QZWidget* widget, bool forward, const QZWidget* skip) {
    if (widget == skip) return nullptr;
    if (forward && canTakeFocus(widget)) return widget;
    for (QZWidget* child = forward ? widget->firstChild() : widget->lastChild(); child;
         child = forward ? child->nextInList() : child->prevInList()) {
        if (QZWidget* found = findFocusable(child, forward, skip)) return found;
    }
    if (!forward && canTakeFocus(widget)) return widget;
    return nullptr;
}

} // namespace

bool moveFocusInTree(QZWidget* widget, bool forward, uint32_t reason) {
    if (!widget) return false;
    UIContext* context = currentUIContext();
    QZWidget* target = findFocusable(widget, forward, context ? context->focused : nullptr);
    if (!target) return false;
    return QZWidget::setFocus(target, static_cast<int32_t>(reason), false);
}

bool moveFocusByKey(QZWidget* widget, int32_t keyCode, uint32_t modifiers) {
    if (!widget || keyCode != int32_t(KeyCode::Tab)) return false;
    if (modifiers & ~KeyModifier::Shift) return false;
    return moveFocusInTree(widget->getRoot(), !(modifiers & KeyModifier::Shift), kFocusReasonTab);
}

} // namespace qz
