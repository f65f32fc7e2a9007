// The widget animation manager: aborting a widget's animations, the deferred removals and deletions, and
// the hooks that let widgets animate their showing and hiding.
#include "qz/core/AnimationManager.h"

#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"

namespace qz {

// A null type matches animations of every type. The iterator steps past an entry before handing it
// out, so aborting that entry can unlink it without breaking the walk.
void WidgetAnimationManager::abortWidgetAnimationsOfType(QZWidget* widget, TypeID type) {
    if (!widget) return;
    jx::LinkListOf<WidgetAnimationObject>::Iterator it(widgetAnimations);
    while (WidgetAnimationObject* animation = it.getAndStep()) {
        if (animation->target != widget || (type && !animation->isOfTypeID(type))) continue;
        animationManager->abortAnimation(animation, true);
    }
}

// Answers the first match in list order, with a null type accepting any animation.
WidgetAnimationObject* WidgetAnimationManager::findAnimation(const QZWidget* widget, TypeID type) {
    for (WidgetAnimationObject* a = widgetAnimations.first(); a;
         a = a->jx::LinkOf<WidgetAnimationObject>::nextInList()) {
        if (a->target == widget && (!type || a->isOfTypeID(type))) return a;
    }
    return nullptr;
}

void WidgetAnimationManager::scheduleWidgetDelete(QZWidget* widget) {
    if (widget) deferredDeletes.emplace_back(widget);
}

void WidgetAnimationManager::scheduleWidgetRemove(QZWidget* widget) {
    if (widget) deferredRemovals.emplace_back(widget);
}

// Deletions run before removals, so a removal queued by a dying widget still runs in this call,
// while a deletion queued during the removal loop waits for the next one. Both loops index and
// re-read the size because an append may move the vector.
void WidgetAnimationManager::processDeferred() {
    // Deleting a widget may schedule more; those run in this call too.
    for (size_t i = 0; i < deferredDeletes.size(); ++i) {
        QZWidget* widget = deferredDeletes[i].get();
        if (!widget) continue;
        // Emptied before the widget is touched, so a nested call finds null here instead of
        // deleting it twice.
        deferredDeletes[i].reset();
        if (QZWidget* parent = widget->getParent()) parent->removeChild(widget, 0);
        delete widget;
    }
    deferredDeletes.clear();
    for (size_t i = 0; i < deferredRemovals.size(); ++i) {
        QZWidget* widget = deferredRemovals[i].get();
        if (!widget) continue;
        deferredRemovals[i].reset();
        if (QZWidget* parent = widget->getParent()) parent->removeChild(widget, 0);
    }
    deferredRemovals.clear();
}

void WidgetAnimationManager::connectSignals() {
    UIContext* context = animationManager->owner();
    if (!context) return;
    // Callbacks are set before connecting, so no signal arrives at a connection without one.
    dyingConnection.setCallback(this, &WidgetAnimationManager::onWidgetDying);
    insertedConnection.setCallback(this, &WidgetAnimationManager::onChildInserted);
    dyingConnection.connect(&context->signals.widgetDying);
    insertedConnection.connect(&context->signals.childInserted);
}

// Disconnecting comes first, so widgets deleted by the final flush cannot start hide animations
// through onWidgetDying.
void WidgetAnimationManager::shutdown() {
    dyingConnection.connect(nullptr);
    insertedConnection.connect(nullptr);
    processDeferred();
}

// Only ever raises takenOver, which keeps a claim made by another listener.
void WidgetAnimationManager::onWidgetDying(QZWidget* widget, bool& takenOver) {
    if (widget && widget->animateHide()) takenOver = true;
}

// An info of 1 inserts the child without its show animation.
void WidgetAnimationManager::onChildInserted(QZWidget*, QZWidget* child, uint32_t info) {
    if (child && info != 1) child->animateShow();
}

} // namespace qz
