// The backdrop's cover and fades.
#include "qz/widgets/QZBackdrop.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"

namespace qz {

namespace {

// Sizes the dimmer to its parent when it is attached and runs one opacity animation for each show
// or hide.
constexpr double kFadeDuration = 0.2;
constexpr float kNearlyTransparent = 0.001f;

} // namespace

void QZBackdrop::onAddedToParent(uint32_t info) {
    QZWidget::onAddedToParent(info);
    if (info != 0 || !getParent()) return;
    // The rectangle starts at 0,0 because a child's place is counted from its parent's corner, so
    // the parent's own x and y stay out.
    setRect({0, 0, getParent()->getRect().w, getParent()->getRect().h});
}

bool QZBackdrop::animateShow() {
    currentAnimationManager().startAnimation(
        new WidgetAnimationOpacity(this, kNearlyTransparent, 1.0f, false), jx::Easing::SmoothStep,
        kFadeDuration, AnimationTiming::AtFrameTime);
    return true;
}

bool QZBackdrop::animateHide() {
    // A fade-in still running would fight the fade-out.
    currentWidgetAnimationManager().abortWidgetAnimationsOfType(this, WidgetAnimationOpacity::staticTypeID());
    // The last argument differs from the fade-in's: it is what deletes the backdrop once the fade
    // has ended.
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, 1.0f, kNearlyTransparent, true),
                                             jx::Easing::SmoothStep, kFadeDuration,
                                             AnimationTiming::AtFrameTime);
    return true;
}

} // namespace qz
