// The slider: its value curve, thumb and range placement, drags, direct presses, wheel and key edit.
#include "qz/widgets/QZSlider.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/ComputedStyle.h"
#include "qz/widgets/AxisClass.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Powers closer to 1 than this use the straight-line formulas, without std::pow.
constexpr double kLinearTolerance = 0.0001;
// This step and the wheel's are fractions of the travel, not amounts of value: on a linear range
// from 0 to 200 one step is 2.
constexpr double kKeyStep = 0.01;
constexpr double kWheelStep = 0.01;
constexpr uint32_t kCtrl = 1;

bool isLinear(double power) {
    return std::fabs(power - 1.0) < kLinearTolerance;
}

bool isShown(const QZWidget& w) {
    return w.getVisibility() == 0 && w.opacity > 0.0f;
}

} // namespace

// Gaining capture starts the pressed state and, if the option is set, the mouse lock; losing it
// undoes both and closes the drag. The cast yields nothing when the thumb has no slider as parent,
// and then just the pressed state changes.
void QZSliderThumb::onCaptureChanged(bool captured) {
    changeState(StateBits::Pressed, captured);
    auto* slider = typedCast<QZSlider>(getParent());
    if (!slider) return;
    if (slider->hasOption(QZSlider::kMouseLock)) {
        ToolkitContext* toolkit = toolkitContext();
        if (!captured) {
            // The pointer reappears over the thumb, wherever the locked drag took the value.
            toolkit->warpPosition = convertToRoot({rect.w / 2, rect.h / 2});
            toolkit->warpPending = 1;
        }
        toolkit->setMouseLock(getViewport(), captured);
    }
    // kDragging is set only once a drag has changed the value, so a press and release without
    // movement sends no closing event.
    if (captured || !slider->hasOption(QZSlider::kDragging)) return;
    slider->options &= ~QZSlider::kDragging;
    sendChanged(slider, false);
}

QZSlider::QZSlider() {
    // The direct press in onEvent requires the slider itself as target, so the range must not take
    // the input.
    range.changeFlags(WidgetFlags::IgnoreInput, 0);
    const UIDefaults& defaults = currentOrInitialDefaults();
    options = 0;
    if (defaults.sliderOptions.first) options |= kDragDirect;
    if (defaults.sliderOptions.second) options |= kWheel;
    flags |= WidgetFlags::Focusable;
    flags2 |= WidgetFlags2::ParentBackground;
    removeClass(axisClassId(1));
    applyAxisClass(*this, 0);
    invalidatePaint();
    updateThumbAndRange();
    insertChildRelative(&range, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&thumb, ChildRelation::Before, nullptr, 0);
}

QZSlider::~QZSlider() {
    // The children are members and are destroyed before the base class is, so they have to be
    // detached first or the base would be left with pointers to dead widgets.
    removeChild(&thumb, 0);
    removeChild(&range, 0);
}

double QZSlider::clampToRange(double v) const {
    // NaN passes through, since both comparisons are false for it; setValueInternal rejects it
    // beforehand.
    return v > maximum ? maximum : std::max(v, minimum);
}

// Where the value 0 lies on the travel. For -25 to 100 with power 2 the roots are 5 and 10, giving
// 5 / 15, a third of the way. A range that does not cross 0 has one side only: the result is 1 if
// it is negative, otherwise 0.
double QZSlider::zeroFraction() const {
    if (minimum * maximum >= 0.0) return minimum < 0.0 ? 1.0 : 0.0;
    const double lo = std::pow(std::fabs(minimum), 1.0 / power);
    const double hi = std::pow(std::fabs(maximum), 1.0 / power);
    return lo / (hi + lo);
}

// The inverse of fractionToValue. The curve is applied to each side of 0 separately, so it is
// finest near 0: with 0 to 100 and power 2, the value 25 gives the square root of 0.25, which is
// halfway. An empty range gives 0 and avoids the division.
double QZSlider::valueToFraction() const {
    if (minimum == maximum) return 0.0;
    const double v = clampToRange(value);
    if (isLinear(power)) return (v - minimum) / (maximum - minimum);
    const double z = zeroFraction();
    if (v >= 0.0) {
        const double lo = std::max(minimum, 0.0);
        // A range ending at 0 holds no positive side: the value 0 sits at the zero fraction.
        if (maximum == lo) return z;
        return std::pow((v - lo) / (maximum - lo), 1.0 / power) * (1.0 - z) + z;
    }
    // The negative side mirrors the curve: for -100 to 100 with power 2, z is 0.5 and -25 gives (1
    // - sqrt(0.25)) * 0.5 = 0.25.
    const double hi = std::min(maximum, 0.0);
    return (1.0 - std::pow(1.0 - (v - minimum) / (hi - minimum), 1.0 / power)) * z;
}

double QZSlider::fractionToValue(double f) const {
    f = std::clamp(f, 0.0, 1.0);
    if (isLinear(power)) return minimum + (maximum - minimum) * f;
    const double z = zeroFraction();
    double v;
    if (f >= z) {
        // With z at 1, as for -100 to 0, the general formula would divide by zero. Only f = 1 gets
        // here then, so d is 1 and the value is the maximum.
        const double d =
            std::fabs(z - 1.0) <= 0.000001 ? std::pow(f, power) : std::pow((f - z) / (1.0 - z), power);
        const double lo = std::max(minimum, 0.0);
        v = d * (maximum - lo) + lo;
    } else {
        // f is below z here, so z is above 0 and the division is defined. For -100 to 100 with
        // power 2, f = 0.25 gives d = 0.25 and the value -25.
        const double d = std::pow(1.0 - f / z, power);
        const double hi = std::min(maximum, 0.0);
        v = d * (minimum - hi) + hi;
    }
    return clampToRange(v);
}

// The one path by which the value changes. The new value is stored before the layout, which reads
// it, and the event goes last so that handlers see both updated. An unchanged value returns early:
// it sends nothing and leaves kDragging as it is.
void QZSlider::setValueInternal(double v, bool dragging) {
    if (std::isnan(v)) return;
    v = clampToRange(v);
    if (v == value) return;
    options = dragging ? (options | kDragging) : (options & ~kDragging);
    value = v;
    updateThumbAndRange();
    sendChanged(this, dragging);
}

void QZSlider::setValue(int64_t v) {
    setValueInternal(double(v), false);
}

void QZSlider::setValueDouble(double v) {
    setValueInternal(v, false);
}

int64_t QZSlider::getValue() const {
    // Truncates toward zero: 2.9 reads as 2 and -2.9 as -2.
    return int64_t(value);
}

void QZSlider::setRange(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    const double newMinimum = std::min(a, b);
    if (newMinimum == minimum && b == maximum) return;
    minimum = newMinimum;
    maximum = b;
    // Brings the stored value into the new range, with a changed event if that moves it.
    setValueInternal(value, false);
    updateThumbAndRange(); // the fraction of an unchanged value moves with the range
}

void QZSlider::setPower(double p) {
    // The curve uses both the power and its reciprocal, so zero, negative and non-finite powers
    // are refused and the old one stays.
    if (!std::isfinite(p) || !(p > 0.0)) return;
    power = p;
}

void QZSlider::setMouseLock(bool on) {
    if (hasOption(kMouseLock) == on) return;
    setOption(kMouseLock, on);
    // Unlock at once: when the thumb later loses capture, the option is already off and
    // onCaptureChanged would skip the unlocking.
    if (!on && isThumbDragged()) toolkitContext()->setMouseLock(getViewport(), false);
}

void QZSlider::setAxis(int32_t newAxis) {
    newAxis = newAxis != 0 ? 1 : 0;
    if (newAxis == axis) return;
    axis = newAxis;
    applyAxisClass(*this, axis);
    invalidatePaint();
    updateThumbAndRange();
}

bool QZSlider::applyWheel(float dx, float dy) {
    // The larger of the two movements counts, so a sideways wheel works as well; the sign is
    // reversed for a vertical slider.
    const double delta = std::fabs(dy) < std::fabs(dx) ? dx : dy;
    const double before = value;
    setValueInternal(fractionToValue(valueToFraction() + delta * (axis == 0 ? kWheelStep : -kWheelStep)),
                     false);
    // False at the end of the range, where the wheel moves nothing.
    return value != before;
}

jx::Vec2T<int32_t> QZSlider::thumbPreferredSize() {
    const PreferredSize s = thumb.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    return {s.prefWidth, s.prefHeight};
}

// The pixels the thumb can move: the padding extent less the thumb's own length. It can be zero or
// negative, so callers test it before dividing.
int32_t QZSlider::travelLength() {
    const jx::RectT<int32_t> p = getPaddingRect();
    const jx::Vec2T<int32_t> t = thumbPreferredSize();
    return axis == 0 ? p.w - t.x : p.h - t.y;
}

// Places both children from the current value. With a padding width of 220 and a thumb of 20 the
// travel is 200; a fraction of 0.25 puts the thumb at 50 and makes the range 60 long, ending at
// the thumb's middle. Does nothing until the slider has a size.
void QZSlider::updateThumbAndRange() {
    if (rect.w <= 0 || rect.h <= 0) return;
    const jx::RectT<int32_t> p = getPaddingRect();
    const jx::Vec2T<int32_t> t = thumbPreferredSize();
    const double f = valueToFraction();
    const int32_t offset = int32_t(std::lround(f * double(axis == 0 ? p.w - t.x : p.h - t.y)));
    const int32_t crossExtent = axis == 0 ? p.h : p.w;
    int32_t thickness = 0;
    if (const css::ComputedStyle* entry = getCurrentStyleEntry()) {
        const float css = axis == 0 ? entry->height : entry->width;
        if (css > 0.0f) thickness = getDpiRatio().scale(int32_t(css));
    }
    // Without a usable thickness from the style, the range fills the cross extent.
    if (thickness <= 0 || thickness >= crossExtent) thickness = crossExtent;
    if (axis == 0) {
        const jx::RectT<int32_t> thumbRect{p.x + offset, p.y + (p.h - t.y) / 2, t.x, t.y};
        thumb.setOuterRect(thumbRect);
        range.setOuterRect({p.x, p.y + (p.h - thickness) / 2, thumbRect.x + t.x / 2 - p.x, thickness});
    } else {
        // Vertical sliders grow upward: fraction 0 puts the thumb at the bottom, and the range
        // runs from its middle down to the lower edge.
        const jx::RectT<int32_t> thumbRect{p.x + (p.w - t.x) / 2, p.y + p.h - offset - t.y, t.x, t.y};
        thumb.setOuterRect(thumbRect);
        const int32_t top = thumbRect.y + t.y / 2;
        range.setOuterRect({p.x + (p.w - thickness) / 2, top, thickness, p.y + p.h - top});
    }
}

void QZSlider::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    updateThumbAndRange();
}

void QZSlider::onResized(int32_t, int32_t) {
    updateThumbAndRange();
}

void QZSlider::onFocusChanged(bool focused, int32_t) {
    // Key edit ends with the focus, so returning to the slider needs Enter again.
    if (!focused) changeState(StateBits::KeyEdit, false);
}

void QZSlider::onMoved(int32_t oldX, int32_t oldY) {
    if (getCapturedWidget() != &thumb) return;
    UIContext* ui = currentUIContext();
    // The stored pointer positions are relative to the thumb, so they shift against the slider's
    // movement: from x = 10 to 30 they change by -20.
    const jx::Vec2T<int32_t> shift{oldX - rect.x, oldY - rect.y};
    ui->pressPosition = {ui->pressPosition.x + shift.x, ui->pressPosition.y + shift.y};
    ui->pointerPosition = {ui->pointerPosition.x + shift.x, ui->pointerPosition.y + shift.y};
}

bool QZSlider::isThumbDragged() const {
    return isShown(thumb) && getCapturedWidget() == &thumb;
}

bool QZSlider::onEvent(const WidgetEvent& event) {
    const bool keyEvent = event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
                          event.type == EventType::KeyPressed;
    // Key edit: arrows move the value only after Enter.
    if (keyEvent && getFocusedWidget() == this && currentDefaults().valueEditorMode == 0) {
        const bool editing = (state & StateBits::KeyEdit) != 0;
        // Left unhandled so that the key can still move the focus.
        if (event.isFocusNavigationKey() && !editing) return false;
        if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
            changeState(StateBits::KeyEdit, !editing);
            // editing holds the state before the toggle: the focus mark goes off on entering key
            // edit and comes back on leaving.
            setShowFocus(editing);
            return true;
        }
        if (!editing) return false;
    }
    const jx::RectT<int32_t> p = getPaddingRect();
    const bool mousePress = event.type == EventType::MouseDown && event.target == this && event.button == 1 &&
                            getCapturedWidget() == this;
    const bool touchPress =
        event.type == EventType::TouchDown && event.target == this && isNonPrimaryTouch(event);
    if (mousePress || touchPress) {
        if (!(options & kDragDirect) || !isShown(thumb)) return false;
        const int32_t length = travelLength();
        if (length <= 0) return true;
        const jx::Vec2T<int32_t> t = thumbPreferredSize();
        const int32_t thumbLength = axis == 0 ? t.x : t.y;
        const int32_t pos = axis == 0 ? event.x - p.x : p.y + p.h - event.y;
        // Centres the thumb on the pointer: with a thumb of 20 and a travel of 200, a press at 110
        // gives (110 - 10) / 200 = 0.5. Results outside 0 to 1 are clamped by fractionToValue.
        const double f = double(pos - thumbLength / 2) / double(length);
        if (mousePress) {
            // Capture passes from the slider to the thumb, so the press continues as an ordinary
            // thumb drag.
            releaseCapture(this);
            setCapturedWidget(&thumb, 1, false);
        } else {
            setTouchPointerWidget(event.touchId, &thumb);
        }
        const jx::RectT<int32_t> oldRect = thumb.getRect();
        setValueInternal(fractionToValue(f), true);
        const jx::RectT<int32_t> newRect = thumb.getRect();
        const double duration = currentDefaults().sliderDuration;
        AnimationManager& animations = currentAnimationManager();
        if (newRect != oldRect && !animations.isSuspended() && duration > 0.0) {
            // The value is final already and the thumb sits at its new place. An earlier animation
            // is stopped so that two do not drive one rect, then the thumb is put back to start
            // from where it was.
            currentWidgetAnimationManager().abortWidgetAnimations(&thumb);
            thumb.setRect(oldRect);
            animations.startAnimation(new WidgetAnimationRect(&thumb, oldRect, newRect),
                                      jx::Easing(currentDefaults().sliderEasing), duration,
                                      AnimationTiming::AtFrameTime);
        }
        if (mousePress) {
            UIContext* ui = currentUIContext();
            const jx::Vec2T<int32_t> grip{event.x - oldRect.x, event.y - oldRect.y};
            ui->pressPosition = grip;
            ui->pointerPosition = grip;
        }
        return true;
    }
    const bool mouseDrag = event.type == EventType::MouseMove && event.target == &thumb && isThumbDragged();
    const bool touchDrag =
        event.type == EventType::TouchMove && event.target == &thumb && isNonPrimaryTouch(event);
    if (mouseDrag || touchDrag) {
        const int32_t length = travelLength();
        if (length < 1) return true;
        const double speed = dragSpeeds[(event.modifiers & kCtrl) ? 1 : 0];
        const double delta = double(axis == 0 ? event.extra[0] : -event.extra[1]) * speed;
        // Works from the stored value rather than the thumb's rounded pixel position, so slow
        // movements add up instead of being lost.
        setValueInternal(fractionToValue(valueToFraction() + delta / double(length)), true);
        return true;
    }
    if (event.type == EventType::Wheel) {
        if (!(options & kWheel)) return false;
        return applyWheel(event.deltaX, event.deltaY);
    }
    if (!keyEvent) return false;
    int32_t direction = 0;
    const uint32_t k = event.specialKey;
    if (axis == 0) {
        if (k == KeyCode::Left || k == 105) direction = -1;
        if (k == KeyCode::Right || k == 106) direction = 1;
    } else {
        if (k == KeyCode::Up || k == 103) direction = 1;
        if (k == KeyCode::Down || k == 104) direction = -1;
    }
    if (direction == 0) return false;
    if (event.type == EventType::KeyDown) {
        // Marked as dragging while the key is held; the release below clears the mark and sends
        // the closing event.
        setValueInternal(fractionToValue(valueToFraction() + kKeyStep * direction), true);
    } else if (event.type == EventType::KeyUp && (options & kDragging)) {
        options &= ~kDragging;
        sendChanged(this, false);
    }
    return true;
}

} // namespace qz
