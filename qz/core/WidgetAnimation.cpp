// The widget animation objects: their link into the widget animation list, the stop event, and the
// opacity, rectangle and value-delta effects.
#include "qz/core/WidgetAnimation.h"

#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"

#include <cmath>
#include <limits>

namespace qz {

namespace {

// Nearest integer, halves away from zero, saturated to the 32-bit range.
int32_t roundToInt(double v) {
    const double r = std::round(v);
    // Written as a negated test so that NaN, which fails every comparison, also ends here; casting
    // it to an integer would be undefined.
    if (!(r > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace

WidgetAnimationObject::WidgetAnimationObject(QZWidget* target) : target(target) {
    if (UIContext* context = currentUIContext())
        context->widgetAnimations.widgetAnimationList().addLast(this);
}

WidgetAnimationObject::~WidgetAnimationObject() = default;

void WidgetAnimationObject::onAnimationStopNotify(bool aborted) {
    if (target) {
        WidgetEventAnimationStop event(this, aborted);
        dispatchEvent(target, event);
    }
    AnimationObject::onAnimationStopNotify(aborted);
}

void WidgetAnimationOpacity::onAnimationStart() {
    target->invalidatePaint();
    target->setOpacity(from);
}

void WidgetAnimationOpacity::onAnimationUpdate(double progress) {
    target->setOpacity(from + (to - from) * static_cast<float>(progress));
}

// Any stop, aborted or not, lands on the end opacity, but only a fade that ran to its end may
// delete the widget.
void WidgetAnimationOpacity::onAnimationStop(bool aborted) {
    target->setOpacity(to);
    if (deleteWhenDone && !aborted) currentWidgetAnimationManager().scheduleWidgetDelete(target);
}

// FromTo rounds each edge by itself and takes the size as the difference, so a pure move keeps its
// size: x 0, width 10 moving to x 5 gives x 3, right 13, width 10 at p 0.5. The sums are doubles
// because x plus width can exceed 32 bits.
WidgetAnimationRect::Rect WidgetAnimationRect::interpolate(RectAnimationMode mode, const Rect& from,
                                                           const Rect& to, double p) {
    if (mode == RectAnimationMode::FromTo) {
        const int32_t x = roundToInt(from.x + (double(to.x) - from.x) * p);
        const int32_t y = roundToInt(from.y + (double(to.y) - from.y) * p);
        const double fromRight = double(from.x) + from.w, toRight = double(to.x) + to.w;
        const double fromBottom = double(from.y) + from.h, toBottom = double(to.y) + to.h;
        const int32_t right = roundToInt(fromRight + (toRight - fromRight) * p);
        const int32_t bottom = roundToInt(fromBottom + (toBottom - fromBottom) * p);
        return {x, y, right - x, bottom - y};
    }
    // These are integer halves and the far side takes the remainder, so odd sizes survive: width 5
    // splits into 2 and 3.
    const double hwFrom = from.w / 2, hwTo = to.w / 2, hhFrom = from.h / 2, hhTo = to.h / 2;
    const int32_t left = roundToInt(-hwFrom + (-hwTo + hwFrom) * p);
    const int32_t top = roundToInt(-hhFrom + (-hhTo + hhFrom) * p);
    const double right = (from.w - hwFrom) + ((to.w - hwTo) - (from.w - hwFrom)) * p;
    const double bottom = (from.h - hhFrom) + ((to.h - hhTo) - (from.h - hhFrom)) * p;
    const double cx = (from.x + hwFrom) + ((to.x + hwTo) - (from.x + hwFrom)) * p;
    const double cy = (from.y + hhFrom) + ((to.y + hhTo) - (from.y + hhFrom)) * p;
    return {roundToInt(cx) + left, roundToInt(cy) + top, roundToInt(right) - left, roundToInt(bottom) - top};
}

void WidgetAnimationRect::onAnimationStart() {
    target->invalidatePaint();
    // The delta modes have no start rectangle yet; the first update works it out.
    if (mode == RectAnimationMode::FromTo || mode == RectAnimationMode::FromToCentered) target->setRect(from);
}

void WidgetAnimationRect::onAnimationUpdate(double progress) {
    if (mode == RectAnimationMode::ToDelta || mode == RectAnimationMode::FromDelta) {
        const Rect current = target->getRect();
        if (current == Rect{}) {
            // Not laid out yet: nothing to move from.
            currentAnimationManager().abortAnimation(this, true);
            return;
        }
        // Done once, since the mode becomes FromTo below. With y 10 now and a delta y of 20,
        // ToDelta runs from 10 to 30 and FromDelta from 30 back to 10.
        from = current;
        to = current;
        Rect& moved = mode == RectAnimationMode::ToDelta ? to : from;
        moved = {moved.x + delta.x, moved.y + delta.y, moved.w + delta.w, moved.h + delta.h};
        mode = RectAnimationMode::FromTo;
    }
    target->setRect(interpolate(mode, from, to, progress));
}

void WidgetAnimationRect::onAnimationStop(bool) {
    // A delta animation has become FromTo by its first update, so it snaps to its end too; one
    // stopped before that has no end rectangle and leaves the widget where it is.
    if (mode == RectAnimationMode::FromTo) target->setRect(to);
    target->invalidatePaint();
    target->invalidate(3, true);
}

void WidgetAnimationValueDelta::onAnimationUpdate(double progress) {
    // Only the step since the last update is added: amount 10 going from progress 0.2 to 0.5 adds
    // 3.
    if (progress != lastProgress) setValue(getValue() + (progress - lastProgress) * amount);
    lastProgress = progress;
}

void WidgetAnimationValueDelta::onAnimationStop(bool aborted) {
    // An aborted animation keeps the part it has already added and gets no remainder.
    if (aborted || lastProgress == 1.0) return;
    setValue(getValue() + (1.0 - lastProgress) * amount);
    lastProgress = 1.0;
}

} // namespace qz
