// Releasing the animation and transition sets of widgets and subtrees.
#include "qz/css/StyleAnimationStates.h"

#include "qz/core/QZWidget.h"
#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSTransitions.h"

namespace qz::css {

namespace {

// Detaches animation and transition sets from one widget or, parent first, from a whole subtree,
// and releases them. The tree walk accepts null and reads a child's sibling link after visiting
// that child, so the visitor must not delete widgets or relink them.
template <class F>
void forEachInTree(QZWidget* widget, F&& f) {
    if (!widget) return;
    f(widget);
    for (QZWidget* child = widget->firstChild(); child; child = child->nextInList())
        forEachInTree(child, f);
}

} // namespace

void releaseWidgetAnimations(QZWidget* widget) {
    if (widget->animationHandle == 0xFFFF) return;
    // 0xFFFF means that no set is held. The handle is saved and cleared on the widget before the
    // release, so the widget never points at a freed set and a second call does nothing.
    const uint16_t handle = widget->animationHandle;
    widget->setStyleSetHandle(WidgetFlags::OwnsAnimation, 0xFFFF);
    releaseAnimationState(handle);
}

void releaseWidgetTransitions(QZWidget* widget) {
    if (widget->transitionHandle == 0xFFFF) return;
    const uint16_t handle = widget->transitionHandle;
    widget->setStyleSetHandle(WidgetFlags::OwnsTransitions, 0xFFFF);
    releaseTransitionState(handle);
}

void stopCssAnimationsInTree(QZWidget* widget) {
    forEachInTree(widget, releaseWidgetAnimations);
}
void stopCssTransitionsInTree(QZWidget* widget) {
    forEachInTree(widget, releaseWidgetTransitions);
}

void releaseWidgetAnimationStates(QZWidget* widget) {
    if (!widget) return;
    releaseWidgetAnimations(widget);
    releaseWidgetTransitions(widget);
}

void releaseAllAnimationStatesAtExit() {
    releaseAllAnimationStates();
    releaseAllTransitionStates();
}

} // namespace qz::css
