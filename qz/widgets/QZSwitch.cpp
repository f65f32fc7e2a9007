// The on/off switch: clicks, thumb drags and the animated thumb.
#include "qz/widgets/QZSwitch.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/QZToggleButton.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Shows an on/off value as a thumb travelling over a fill; the Active state bit holds the value.
// The thumb position runs from 0 for off to 1 for on, lies between during drags and animations,
// and is turned into rects by updateThumb. A click flips the value, whereas a drag settles it when
// the thumb loses the capture. The dragged flag keeps a click from flipping the value during a
// drag.
constexpr double kThumbDuration = 0.2;

} // namespace

void QZSwitchThumb::onCaptureChanged(bool captured) {
    if (captured) return;
    auto* owner = typedCast<QZSwitch>(getParent());
    if (!owner || !owner->dragged) return;
    const bool on = owner->getValue() != 0;
    const bool onSide = owner->thumbPosition >= 0.5f;
    // The nearer end wins: an off switch released at 0.3 slides back, while at 0.6 it turns on
    // through setValue, which also animates and reports.
    if (on == onSide)
        owner->updateThumbPosition(true);
    else
        owner->setValue(onSide ? 1 : 0);
    owner->dragged = 0;
}

QZSwitch::QZSwitch() {
    flags |= WidgetFlags::Focusable | WidgetFlags::KeyClick;
    fill.addCssClass(jx::hashId("fill"));
    // Lets presses over the fill reach the switch itself.
    fill.changeFlags(WidgetFlags::IgnoreInput, 0);
    thumb.addCssClass(jx::hashId("thumb"));
    insertChildRelative(&fill, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&thumb, ChildRelation::Before, nullptr, 0);
}

QZSwitch::~QZSwitch() {
    // Both children are members and must leave the child list before they are destroyed.
    removeChild(&thumb, 0);
    removeChild(&fill, 0);
}

bool QZSwitch::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::Click:
        if (!dragged) setValue(getValue() ? 0 : 1);
        return true;
    case EventType::MouseDown:
        if (event.button != 1) return false;
        dragged = 0;
        return true;
    case EventType::MouseMove: {
        if (event.target != &thumb || getCapturedWidget() != &thumb) return false;
        // The distance the thumb can travel: a 100-wide track and a 20-wide thumb leave 80, so a
        // move of 8 shifts the position by 0.1. Without room the division is skipped.
        const int32_t span =
            getPaddingRect().w -
            thumb.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).prefWidth;
        if (span > 0) {
            // Horizontal travel alone makes a drag, so a press that wavers vertically still counts
            // as a click.
            if (currentUIContext()->pointerTravel.x > 0) dragged = 1;
            thumbPosition = std::clamp(thumbPosition + float(event.extra[0]) / float(span), 0.0f, 1.0f);
            updateThumb();
        }
        return true;
    }
    default:
        return false;
    }
}

void QZSwitch::onCaptureChanged(bool captured) {
    if (!captured) dragged = 0;
}

void QZSwitch::onResized(int32_t, int32_t) {
    // Snaps to the end that matches the value, dropping a position in between.
    thumbPosition = getValue() ? 1.0f : 0.0f;
    updateThumb();
}

void QZSwitch::setValue(int64_t value) {
    const bool on = value != 0;
    if (on == (getValue() != 0)) return;
    // The state changes before the thumb is moved, because updateThumbPosition takes its target
    // from getValue.
    changeState(StateBits::Active, on);
    invalidatePaint();
    updateThumbPosition(true);
    sendChanged(this, false);
}

int64_t QZSwitch::getValue() const {
    return (state & StateBits::Active) ? 1 : 0;
}

PreferredSize QZSwitch::getPreferredSize(uint32_t available) {
    return fixedToPreferred(QZWidget::getPreferredSize(available));
}

void QZSwitch::updateThumbPosition(bool animated) {
    const float target = getValue() ? 1.0f : 0.0f;
    AnimationManager& animations = currentAnimationManager();
    if (!animated || target == thumbPosition || animations.isSuspended()) {
        thumbPosition = target;
        updateThumb();
        return;
    }
    // An earlier animation would keep writing thumbPosition alongside the new one. Starting from
    // the current position lets a reversal continue without a jump.
    currentWidgetAnimationManager().abortWidgetAnimations(&thumb);
    const float start = thumbPosition;
    auto* animation =
        new WidgetAnimationCallback(&thumb, [this, start, target](WidgetAnimationCallback*, double t) {
            thumbPosition = start + (target - start) * float(t);
            updateThumb();
        });
    animations.startAnimation(animation, jx::Easing::EaseOutCubic, kThumbDuration,
                              AnimationTiming::AtFrameTime);
}

void QZSwitch::updateThumb() {
    const jx::RectT<int32_t> p = getPaddingRect();
    const PreferredSize size = thumb.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // With a 100-wide rect at 0, a 20-wide thumb and position 0.5, x is 40 and the fill ends under
    // the thumb's centre at 50.
    const int32_t x = p.x + int32_t(std::lround(float(p.w - size.prefWidth) * thumbPosition));
    const int32_t y = p.y + (p.h - size.prefHeight) / 2;
    thumb.setOuterRect({x, y, size.prefWidth, size.prefHeight});
    fill.setOuterRect({p.x, p.y, x + size.prefWidth / 2 - p.x, p.h});
}

} // namespace qz
