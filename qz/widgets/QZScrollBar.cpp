// The scroll bar: thumb geometry, track paging and jumping, thumb drags, the wheel and animated changes.
#include "qz/widgets/QZScrollBar.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/AxisClass.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Ties together the posting in onEvent, the test in onMessageReceived and the deletion in
// onCaptureChanged.
const uint32_t kTrackRepeatMessage = jx::hashId("track_repeat");

int32_t roundToPixel(double v) {
    return int32_t(std::lround(v));
}

// The value animation of a track click; the bar knows one runs while it is on.
class ScrollValueAnimation : public WidgetAnimationValueDelta {
public:
    ScrollValueAnimation(QZScrollBar* bar, double amount) : WidgetAnimationValueDelta(bar, amount) {}
    void onAnimationStop(bool aborted) override {
        WidgetAnimationValueDelta::onAnimationStop(aborted);
        // This bar is the target the constructor passed on, so the cast holds. The flag is cleared
        // after a finished and an aborted run alike.
        static_cast<QZScrollBar*>(target)->setOption(QZScrollBar::kAnimating, false);
    }
};

} // namespace

// The thumb looks pressed while it holds the capture. Letting go after a drag sends one last
// change with dragging false, so listeners learn the final value; a press without movement never
// set kDragging and sends nothing. When sendChanged returns false, the bar is not touched again.
void QZScrollBarThumb::onCaptureChanged(bool captured) {
    changeState(StateBits::Pressed, captured);
    auto* bar = typedCast<QZScrollBar>(getParent());
    if (!bar) return;
    if (!captured && bar->hasOption(QZScrollBar::kDragging)) {
        bar->options &= ~QZScrollBar::kDragging;
        if (!sendChanged(bar, false)) return;
    }
    bar->changeState(StateBits::KeyEdit, false);
}

QZScrollBar::QZScrollBar() {
    const UIDefaults& defaults = currentOrInitialDefaults();
    // The low bits of options hold the track click mode and the others are flags, so the mode is
    // assigned first and the flags are added to it.
    options = uint8_t(defaults.scrollBarTrackClickMode & kTrackClickModeMask);
    if (defaults.scrollBarOptions.first) options |= kWheel;
    if (defaults.scrollBarOptions.second) options |= kHideFullThumb;
    if (defaults.scrollBarAnimate) options |= kAnimate;
    applyAxisClass(*this, axis);
    applyAxisClass(thumb, axis);
    invalidatePaint();
    // The thumb is a member, not a heap object, so it is linked in here and has to be unlinked in
    // the destructor before it is destroyed.
    insertChildRelative(&thumb, ChildRelation::Before, nullptr, 0);
    flags2 |= WidgetFlags2::ParentBackground;
}

QZScrollBar::~QZScrollBar() {
    removeChild(&thumb, 0);
}

double QZScrollBar::clampToRange(double v) const {
    // Infinities end at a limit, but NaN fails both comparisons and passes through, so the setters
    // reject it beforehand.
    return v > maximum ? maximum : std::max(v, minimum);
}

void QZScrollBar::setLimits(double newMinimum, double newMaximum, double newPage) {
    if (!std::isfinite(newMinimum) || !std::isfinite(newMaximum) || !std::isfinite(newPage)) return;
    // A maximum below the minimum is raised to it, giving an empty range, and a negative page
    // becomes 0.
    newMaximum = std::max(newMaximum, newMinimum);
    newPage = std::max(newPage, 0.0);
    if (newMinimum == minimum && newMaximum == maximum && newPage == page) return;
    minimum = newMinimum;
    maximum = newMaximum;
    page = newPage;
    // Brings the value into the new range and reports it if it moved: 80 becomes 50 when 0..100
    // shrinks to 0..50. An unchanged value returns early there, hence the separate updateThumb.
    setValueInternal(value, false);
    updateThumb();
}

void QZScrollBar::setValueInternal(double v, bool dragging) {
    if (std::isnan(v)) return;
    v = clampToRange(v);
    if (v == value) return;
    value = v;
    updateThumb();
    options = dragging ? (options | kDragging) : (options & ~kDragging);
    // Sent last, so a handler sees the new value, thumb and drag flag. Setting an equal value
    // returns above and sends nothing.
    sendChanged(this, dragging);
}

void QZScrollBar::animateToValue(double v, bool dragging) {
    if (std::isnan(v)) return;
    const double target = clampToRange(v);
    if (target == value) return;
    const UIDefaults& defaults = currentDefaults();
    const double duration = defaults.scrollBarDurations[2];
    AnimationManager& animations = currentAnimationManager();
    // Without animation the value is set at once, so callers get the same end value either way.
    if (animations.isSuspended() || !(options & kAnimate) || !(duration > 0.0)) {
        setValueInternal(target, dragging);
        return;
    }
    // The old animation's stop handler clears kAnimating, so the abort has to come before the flag
    // is set. The amount is then measured from the value the bar has at this point.
    currentWidgetAnimationManager().abortWidgetAnimations(this);
    options |= kAnimating;
    animations.startAnimation(new ScrollValueAnimation(this, target - value),
                              jx::Easing(defaults.scrollBarEasing), duration, AnimationTiming::AtFrameTime);
}

void QZScrollBar::setValue(int64_t v) {
    setValueInternal(double(v), false);
}

void QZScrollBar::setValueDouble(double v) {
    setValueInternal(v, false);
}

int64_t QZScrollBar::getValue() const {
    return std::llround(value);
}

void QZScrollBar::setAxis(int32_t newAxis) {
    newAxis = newAxis != 0 ? 1 : 0;
    if (newAxis == axis) return;
    axis = newAxis;
    applyAxisClass(*this, axis);
    applyAxisClass(thumb, axis);
    invalidatePaint();
}

void QZScrollBar::setTrackClickMode(ScrollbarTrackClickMode mode) {
    // Replaces just the mode bits and leaves the flags in the same byte alone.
    options = uint8_t((options & ~kTrackClickModeMask) | (uint8_t(mode) & kTrackClickModeMask));
}

void QZScrollBar::setOption(uint8_t bit, bool on) {
    const uint8_t old = options;
    options = on ? (options | bit) : (options & ~bit);
    if (bit == kHideFullThumb && options != old) updateThumb();
}

ScrollThumbGeometry QZScrollBar::computeThumb() {
    ScrollThumbGeometry g;
    const jx::RectT<int32_t> track = getPaddingRect();
    g.trackLength = axis == 0 ? track.w : track.h;
    const PreferredSize size = thumb.getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // The thumb's minimum is limited to the track, so a very short bar cannot get a thumb longer
    // than itself.
    const int32_t minLength =
        std::clamp(axis == 0 ? size.minWidth : size.minHeight, 0, std::max(g.trackLength, 0));
    int32_t offset = 0;
    const double range = maximum - minimum;
    if (range > 0.0) {
        if (page > 0.0) {
            // With a track of 200, a range of 0..300 and a page of 100, the thumb is 100 / 400 *
            // 200 = 50 long, the scale is 150 / 300 = 0.5 pixels per unit, and the value 100 puts
            // the thumb at offset 50.
            g.thumbLength = std::max(roundToPixel(page / (range + page) * g.trackLength), minLength);
            g.scale = double(g.trackLength - g.thumbLength) / range;
            // Offsets count from the minimum, so a range far from 0 places the thumb as one from 0 does.
            offset = roundToPixel(g.scale * (value - minimum));
        } else {
            // Without a page no scale is set. The thumb has its minimum length and sits at the
            // start until the value reaches the maximum, then at the end.
            g.thumbLength = minLength;
            if (value >= maximum) offset = std::max(g.trackLength - g.thumbLength, 0);
        }
    } else {
        g.thumbLength = g.trackLength;
    }
    // Across the axis: the thumb's maximum thickness when the track is thicker, else the track's.
    const int32_t trackCross = axis == 0 ? track.h : track.w;
    const int32_t maxCross = axis == 0 ? size.maxHeight : size.maxWidth;
    const int32_t minCross = axis == 0 ? size.minHeight : size.minWidth;
    // A thumb limited to 8 in a track 12 thick is 8 thick and starts 2 in. A minimum above the
    // track's thickness wins and gives a negative offset, so the thumb overhangs evenly.
    const int32_t cross = maxCross < trackCross ? maxCross : std::max(minCross, trackCross);
    const int32_t crossOffset = (trackCross - cross) / 2;
    if (axis == 0)
        g.rect = {track.x + offset, track.y + crossOffset, g.thumbLength, cross};
    else
        g.rect = {track.x + crossOffset, track.y + offset, cross, g.thumbLength};
    return g;
}

void QZScrollBar::updateThumb() {
    // Before the first layout there is no track to place the thumb in; onResized calls again once
    // there is.
    if (rect.w <= 0 || rect.h <= 0) return;
    const ScrollThumbGeometry g = computeThumb();
    thumb.setOuterRect(g.rect);
    const bool hide = (options & kHideFullThumb) && g.thumbLength == g.trackLength;
    thumb.setVisibility(hide ? 1 : 0);
}

void QZScrollBar::onResized(int32_t, int32_t) {
    updateThumb();
}

bool QZScrollBar::onEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::MouseDown: {
        if (event.button != 1) return false;
        if (event.target == &thumb) return true;
        if (event.target != this) return false;
        const ScrollThumbGeometry g = computeThumb();
        const jx::RectT<int32_t> track = getPaddingRect();
        const int32_t pointer = axis == 0 ? event.x : event.y;
        if (getTrackClickMode() == ScrollbarTrackClickMode::JumpToPosition) {
            double target = value;
            if (g.scale > 0.0) {
                const int32_t start = axis == 0 ? track.x : track.y;
                // Centres the thumb on the pointer: with a thumb of 50, a scale of 0.5 and a
                // pointer 125 into the track, the target is (125 - 25) / 0.5 = 200 above the
                // minimum.
                target = clampToRange(minimum + double(pointer - start - g.thumbLength / 2) / g.scale);
            }
            animateToValue(target, false);
            return true;
        }
        const int32_t thumbStart = axis == 0 ? g.rect.x : g.rect.y;
        // Presses on the thumb have it as their target and returned above, so comparing with its
        // start is enough to tell the two sides apart.
        animateToValue(thumbStart < pointer ? value + page : value - page, false);
        options |= kTrackRepeat;
        // The first repeat waits for duration 0 and the later ones for duration 1, so a short
        // click pages once.
        postMessageDelayed(kTrackRepeatMessage, nullptr, currentDefaults().scrollBarDurations[0]);
        return true;
    }
    case EventType::MouseMove:
        // Movement counts only while the thumb holds the capture. The pixels moved are divided by
        // the scale, so 10 pixels at 0.5 per unit add 20, and passing true marks the change as
        // part of a drag.
        if (event.target == &thumb && getCapturedWidget() == &thumb) {
            const double scale = computeThumb().scale;
            if (scale > 0.0)
                setValueInternal(value + double(axis == 0 ? event.extra[0] : event.extra[1]) / scale, true);
        }
        return event.target == this || event.target == &thumb;
    case EventType::Wheel: {
        if (event.modifiers != 0 || !(options & kWheel)) return false;
        const int32_t dpi = int32_t(std::lround(getScaleFactor() * 96.0f));
        // Multiplies before the integer division to lose less: at scale factor 1.25 a step of 50
        // gives 120 * 50 / 96 = 62.
        const int32_t step = dpi * currentDefaults().scrollStep / 96;
        const double before = value;
        setValueInternal(value + double(step) * double(event.deltaY), false);
        // At the end of the range the value stays put and the event is reported as unhandled.
        return value != before;
    }
    default:
        return false;
    }
}

void QZScrollBar::onMessageReceived(Message& message) {
    if (message.id != kTrackRepeatMessage || !(options & kTrackRepeat)) return;
    UIContext* ui = currentUIContext();
    const jx::Vec2T<int32_t> local = convertFromRoot(ui->pointerRootPosition);
    const int32_t p = axis == 0 ? local.x : local.y;
    // The thumb and pointer are read afresh each time. Paging pauses while the pointer lies within
    // the thumb's extent, but the message is posted again regardless, so moving the pointer on
    // resumes it.
    const ScrollThumbGeometry g = computeThumb();
    const int32_t start = axis == 0 ? g.rect.x : g.rect.y;
    if (p >= start + g.thumbLength)
        animateToValue(value + page, false);
    else if (p < start)
        animateToValue(value - page, false);
    postMessageDelayed(kTrackRepeatMessage, nullptr, currentDefaults().scrollBarDurations[1]);
}

void QZScrollBar::onCaptureChanged(bool captured) {
    if (captured) return;
    // Losing the capture ends the repeat: the pending message is deleted, and the cleared flag
    // makes onMessageReceived ignore one that still arrives.
    options &= ~kTrackRepeat;
    deleteMessage(kTrackRepeatMessage);
}

} // namespace qz
