// The group unchecking shared by buttons, toggle buttons and check boxes.
#include "qz/widgets/UncheckGroupSiblings.h"

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZToggleButton.h"

namespace qz {

namespace {

// Whether the group switches the widget off: members a click cannot switch off themselves.
bool isUncheckedByGroup(QZWidget* w, bool withButtons) {
    if (typedCast<QZRadioButton>(w)) return true;
    // Returns for every toggle button, so one that is not click-on-only stays on even when
    // withButtons is true.
    if (auto* toggle = typedCast<QZToggleButton>(w)) return toggle->getClickOnOnly();
    auto* button = typedCast<QZButton>(w);
    return withButtons && button && button->hasButtonFlag(QZButton::kToggleMode);
}

QZWidget* groupRootOf(QZWidget* widget) {
    QZWidget* top = widget;
    for (QZWidget* w = widget; w; w = w->getParent()) {
        if (w->getFlags() & WidgetFlags::IsGroupRoot) return w;
        // Trails one step behind w, so that it holds the topmost ancestor when the chain ends
        // without a group root.
        top = w;
    }
    return top;
}

void uncheckInSubtree(QZWidget* widget) {
    QZWidget* root = groupRootOf(widget);
    const QZID group = widget->groupId;
    WidgetSafePtrT<QZWidget> rootGuard(root);
    for (QZWidget* w = root; w && rootGuard;) {
        // The successor is found and guarded before setValue, whose effects may delete widgets, w
        // and the root included. The walk ends when the root is gone, since the tree order is
        // computed against it.
        QZWidget* next = QZWidget::nextInTreeOrder(w, root, 0);
        WidgetSafePtrT<QZWidget> nextGuard(next);
        // The widget just switched on carries the same group id, so it must be left out by
        // identity.
        if (w != widget && w->groupId == group && isUncheckedByGroup(w, true)) w->setValue(0);
        w = nextGuard.get();
    }
}

void uncheckAmongSiblings(QZWidget* widget) {
    QZWidget* parent = widget->getParent();
    // Without a group id only direct children of a group root form a group; anywhere else nothing
    // is unchecked.
    if (!parent || !(parent->getFlags() & WidgetFlags::IsGroupRoot)) return;
    for (QZWidget* w = parent->firstChild(); w;) {
        WidgetSafePtrT<QZWidget> nextGuard(w->nextInList());
        if (w != widget && w->groupId == 0 && isUncheckedByGroup(w, false)) w->setValue(0);
        w = nextGuard.get();
    }
}

} // namespace

void uncheckGroupSiblings(QZWidget* widget) {
    if (!widget) return;
    if (widget->groupId != 0)
        uncheckInSubtree(widget);
    else
        uncheckAmongSiblings(widget);
}

} // namespace qz
