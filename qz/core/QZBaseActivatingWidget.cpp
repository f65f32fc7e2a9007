// Window activation (declared in qz/core/QZBaseActivatingWidget.h): activate, deactivate, focus memory
// and the fall-back to the most recently activated widget.
#include "qz/core/QZBaseActivatingWidget.h"

#include "qz/core/UIContext.h"

namespace qz {

namespace {

// Whether `ancestor` is a logical ancestor of `widget` (not the widget itself).
bool isLogicalAncestor(const QZWidget* ancestor, const QZWidget* widget) {
    return widget && isSelfOrLogicalAncestor(ancestor, widget->getLogicalParent());
}

} // namespace

QZBaseActivatingWidget::QZBaseActivatingWidget() {
    flags2 |= WidgetFlags2::NoDefaultFocus;
    setIsGroupRoot(true);
    // The list node points back to its widget, which is how onRemovedFromParent gets from a list
    // entry to a candidate.
    entry.widget.set(this);
}

QZBaseActivatingWidget::~QZBaseActivatingWidget() {
    if (entry.isLinked()) {
        if (UIContext* context = currentUIContext()) context->activationList.remove(&entry);
    }
    // Derived overrides no longer run at this point, so virtual calls on this object made inside
    // deactivate do not reach a subclass.
    deactivate(this, DeactivateFlags::BelowFirst);
}

void QZBaseActivatingWidget::setActiveState(bool active) {
    // The active mark is the Selected bit itself, so a whole chain of nested widgets can be active
    // at once while getActive names a single one.
    changeState(StateBits::Selected, active);
}

bool QZBaseActivatingWidget::isActive() const noexcept {
    return (state & StateBits::Selected) != 0;
}

QZBaseActivatingWidget* QZBaseActivatingWidget::getActive() {
    UIContext* context = currentUIContext();
    return context ? static_cast<QZBaseActivatingWidget*>(context->activeActivating.get()) : nullptr;
}

void QZBaseActivatingWidget::setActive(QZBaseActivatingWidget* widget) {
    if (UIContext* context = currentUIContext()) context->activeActivating.set(widget);
}

QZBaseActivatingWidget* QZBaseActivatingWidget::findActivatingParent(bool requireAccepting) const {
    for (QZWidget* w = getLogicalParent(); w; w = w->getLogicalParent()) {
        auto* activating = typedCast<QZBaseActivatingWidget>(w);
        if (activating && (!requireAccepting || activating->acceptsActivation())) return activating;
    }
    return nullptr;
}

// Runs in a fixed order: redirect to an accepting ancestor, clear the old chain, raise, select the
// ancestors, move w to the end of the activation list, make it the active widget, then restore the
// focus and notify.
void QZBaseActivatingWidget::activate(QZBaseActivatingWidget* w, uint32_t flags, FocusReason reason) {
    UIContext* context = currentUIContext();
    if (!context || !w) return;
    if (!w->acceptsActivation()) {
        // The activation goes to an ancestor the caller did not name, so the focus is left where
        // it is.
        w = w->findActivatingParent(true);
        if (!w) return;
        reason = FocusReason::None;
        flags &= ~ActivateFlags::RestoreFocus;
    }
    // Both tests are needed, since an ancestor of the active widget is selected too. A floating
    // window is done here without a second onActivated; a docked one goes on, so that the floating
    // windows around it are raised.
    if (w->isActive() && getActive() == w) {
        if (flags & ActivateFlags::RestoreFocus) restoreFocus(w, reason, false);
        if (w->isFloating()) {
            w->bringToFront();
            return;
        }
    }
    // Deactivation and focus changes call overridable code that may delete w, so the guard is
    // asked after the one and before onActivated.
    WidgetSafePtrT<QZWidget> guard(w);
    if (!(flags & ActivateFlags::KeepActiveChain)) {
        QZBaseActivatingWidget* active = getActive();
        // WholeChain keeps deactivate from handing activation to an ancestor, which would start
        // another activation in the middle of this one.
        if (active && active != w)
            deactivate(active, DeactivateFlags::WholeChain | DeactivateFlags::BelowFirst);
        if (!guard) return;
    }
    if (w->isMaximized()) flags |= ActivateFlags::NoRaise;
    if (!(flags & ActivateFlags::NoRaise)) {
        if (w->isFloating()) {
            w->bringToFront();
        } else {
            // A docked widget cannot be raised by itself, so the floating windows that contain it
            // are, from the innermost outwards.
            for (QZWidget* p = w->getParent(); p; p = p->getParent()) {
                auto* a = typedCast<QZBaseActivatingWidget>(p);
                if (a && a->acceptsActivation() && a->isFloating() && !a->isMaximized()) a->bringToFront();
            }
        }
    }
    // Ancestors are only marked selected; the list entry and the active slot belong to w alone.
    for (QZWidget* p = w->getParent(); p; p = p->getParent()) {
        auto* a = typedCast<QZBaseActivatingWidget>(p);
        if (a && a->acceptsActivation()) a->setActiveState(true);
    }
    // The list runs from least to most recent and holds an entry once: with A, B, C, activating A
    // leaves B, C, A.
    if (w->entry.isLinked()) context->activationList.remove(&w->entry);
    context->activationList.addLast(&w->entry);
    w->setActiveState(true);
    setActive(w);
    // This may activate a nested widget that w remembers, so w need not be the active widget when
    // onActivated runs.
    if (flags & ActivateFlags::RestoreFocus) restoreFocus(w, reason, !w->isFloating());
    if (guard) w->onActivated();
}

bool QZBaseActivatingWidget::deactivate(QZBaseActivatingWidget* w, uint32_t flags) {
    if (!w) return false;
    QZBaseActivatingWidget* active = getActive();
    // When the active widget is above w, the chain is cleared from w's next activating ancestor
    // upwards by recursion. When it is w or lies below w, w's activating ancestors are unselected
    // here and w itself further down.
    if ((flags & DeactivateFlags::WholeChain) && active) {
        if (active != w && isLogicalAncestor(active, w)) {
            if (QZBaseActivatingWidget* up = w->findActivatingParent(false))
                deactivate(up, DeactivateFlags::WholeChain);
        } else if (active == w || isLogicalAncestor(w, active)) {
            for (QZBaseActivatingWidget* a = w->findActivatingParent(false); a;
                 a = a->findActivatingParent(false))
                a->setActiveState(false);
        }
    }
    if (!w->isActive()) return false;
    // Read again because the recursion above may have cleared the active widget.
    active = getActive();
    // Unselects from the active widget up to, but not including, w, which stays selected and
    // becomes the active one. With panel P active inside window W, deactivating W this way leaves
    // W active and returns true.
    if ((flags & DeactivateFlags::BelowFirst) && active && active != w && isLogicalAncestor(w, active)) {
        for (QZBaseActivatingWidget* a = active; a && a != w; a = a->findActivatingParent(false))
            a->setActiveState(false);
        setActive(w);
        return true;
    }
    w->setActiveState(false);
    if (getActive() != w) return false;
    setActive(nullptr);
    // A docked widget passes activation to its nearest activating ancestor. Any ancestor will do,
    // because activate looks further up when that one does not accept.
    if (!(flags & DeactivateFlags::WholeChain) && !w->isFloating()) {
        if (QZBaseActivatingWidget* up = w->findActivatingParent(false))
            activate(up, ActivateFlags::KeepActiveChain | ActivateFlags::RestoreFocus, FocusReason::None);
    }
    return true;
}

bool QZBaseActivatingWidget::restoreFocus(QZBaseActivatingWidget* w, FocusReason reason, bool remember) {
    if (!w) return false;
    QZWidget* focused = QZWidget::getFocusedWidget();
    // The focus is already inside w. Without `remember` that is enough; otherwise the focused
    // widget becomes the remembered one and goes through the steps below, which can also record it
    // in the enclosing windows.
    if (focused && focused->findActivatingAncestor(true) == w) {
        if (!remember) return true;
        w->rememberedFocus.set(focused);
    }
    focused = QZWidget::getFocusedWidget();
    WidgetSafePtrT<QZWidget> before(focused);
    QZWidget* remembered = w->rememberedFocus.get();
    if (remembered) {
        bool done;
        auto* activating = typedCast<QZBaseActivatingWidget>(remembered);
        // A remembered activating widget is activated, so that it restores its own inner focus.
        // The test against w prevents endless recursion when w remembers itself.
        if (activating && activating != w && activating->acceptsActivation()) {
            activate(activating, ActivateFlags::RestoreFocus, reason);
            done = activating->isActive();
        } else {
            done = QZWidget::setFocus(remembered, reason, false);
        }
        if (done) {
            if (remember && QZWidget::getFocusedWidget() == before.get()) rememberFocus(w, remembered);
            return true;
        }
    }
    return QZWidget::focusFirstInWindow(w, reason);
}

// Climbs one activating level at a time: for an edit field in docked panel P inside floating
// window W, P remembers the field and W remembers P, so restoring W leads through P back to the
// field.
void QZBaseActivatingWidget::rememberFocus(QZBaseActivatingWidget* w, QZWidget* widget) {
    while (w) {
        if (w->rememberedFocus.get() != widget) w->rememberedFocus.set(widget);
        if (!w->getParent() || w->isFloating()) return;
        widget = w;
        w = w->getParent()->findActivatingAncestor(true);
    }
}

void QZBaseActivatingWidget::onAddedToParent(uint32_t info) {
    QZResourceWidget::onAddedToParent(info);
    if (info != 0 || !acceptsActivation()) return;
    // A widget inserted behind later siblings does not take activation; one without a parent
    // passes this test as well.
    if (!getParent() || getParent()->lastChild() == this)
        activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
}

void QZBaseActivatingWidget::onRemovedFromParent(uint32_t info) {
    QZResourceWidget::onRemovedFromParent(info);
    if (info != 0 || !acceptsActivation() || !isActive()) return;
    // False means that the active widget was neither this one nor inside it, so activation has
    // nowhere to move.
    if (!deactivate(this, DeactivateFlags::BelowFirst)) return;
    UIContext* context = currentUIContext();
    if (!context) return;
    // Goes from the most recent entry backwards. Each pass activates a candidate and returns or
    // drops the entry, so the loop ends; dropped widgets re-enter the list when next activated.
    // Widgets inside the removed subtree are not eligible.
    while (ActivationEntry* last = context->activationList.last()) {
        auto* candidate = typedCast<QZBaseActivatingWidget>(last->widget.get());
        if (candidate && candidate != this && candidate->acceptsActivation() &&
            !isSelfOrAncestor(this, candidate)) {
            activate(candidate, ActivateFlags::RestoreFocus, FocusReason::None);
            return;
        }
        context->activationList.remove(last);
    }
}

} // namespace qz
