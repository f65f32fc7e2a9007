// Style services of a widget besides the queries: the root text values, padding re-application,
// inherited colours and the handles of its CSS animation and transition sets.
#include "qz/core/QZWidget.h"

#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/StyleAnimationStates.h"
#include "qz/css/StyleContext.h"

#include <cassert>

namespace qz {

// Without a context the reference points at function-local static defaults, so it can be returned
// by reference and stays valid. With a context it points into that context and must not outlive
// it.
const RootStyle& QZWidget::getComputedTextStyle() const {
    static const RootStyle kDefaults{};
    return styleKey.context ? styleKey.context->rootStyle : kDefaults;
}

void QZWidget::setStyleSetHandle(uint32_t ownsBit, uint16_t handle) {
    assert(ownsBit == WidgetFlags::OwnsAnimation || ownsBit == WidgetFlags::OwnsTransitions);
    (ownsBit == WidgetFlags::OwnsAnimation ? animationHandle : transitionHandle) = handle;
    // The value 0xFFFF means no set. Any other handle, including 0, turns the ownership bit on, so
    // the bit and the handle field chosen above change together.
    if (handle != 0xFFFF)
        flags |= ownsBit;
    else
        flags &= ~ownsBit;
}

void QZWidget::setOwnStyleRoot(bool own) {
    if (own)
        flags2 |= WidgetFlags2::OwnStyleRoot;
    else
        flags2 &= ~WidgetFlags2::OwnStyleRoot;
}

void QZWidget::reapplyStyleEntry() {
    // Padding set on the widget itself wins over the style sheet, so the entry is left unapplied
    // then.
    if (!(flags2 & WidgetFlags2::CustomPadding)) applyCssPadding(defaultStyleEntry());
}

// Walks from the widget itself towards the root and skips widgets without a current entry. Passing
// 'L' selects the text colour and any other character the background.
uint32_t QZWidget::getInheritedColor(char which) const {
    for (const QZWidget* w = this; w; w = w->getParent()) {
        const css::ComputedStyle* entry = w->getCurrentStyleEntry();
        if (!entry) continue;
        const uint32_t color = which == 'L' ? entry->textColor : entry->backgroundColor;
        // A zero top byte counts as no colour: 0x00FFFFFF is passed over and the walk goes on,
        // while 0x01000000 is returned. If no widget up to the root has a colour, the answer is 0.
        if (color >> 24) return color;
    }
    return 0;
}

css::AnimationSet* QZWidget::getCssAnimation() {
    return css::animationsOf(this, false);
}
css::TransitionSet* QZWidget::getCssTransitions() {
    return css::transitionsOf(this, false);
}
css::AnimationSet* QZWidget::getOrCreateCssAnimation() {
    return css::animationsOf(this, true);
}
css::TransitionSet* QZWidget::getOrCreateCssTransitions() {
    return css::transitionsOf(this, true);
}
void QZWidget::stopCssAnimation() {
    css::releaseWidgetAnimations(this);
}
void QZWidget::stopCssTransitions() {
    css::releaseWidgetTransitions(this);
}
void QZWidget::stopCssAnimationsInTree() {
    css::stopCssAnimationsInTree(this);
}
void QZWidget::stopCssTransitionsInTree() {
    css::stopCssTransitionsInTree(this);
}

} // namespace qz
