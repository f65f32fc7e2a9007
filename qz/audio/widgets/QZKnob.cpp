// The knob: value, range and curve, dragging with pointer lock and reset gestures, the sprite strip and the
// procedural look, and its resource keys.
#include "qz/audio/widgets/QZKnob.h"

#include "qz/audio/widgets/QZKnobTooltip.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/InflateContext.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// Speed divides the drag travel, so it must stay above zero.
constexpr float kMinSpeed = 1e-4f;
// Logical pixels of pointer travel for the whole range: per detent, continuous, and with shift held.
constexpr double kTravelPerStep = 24.0;
constexpr double kTravelContinuous = 500.0;
constexpr double kTravelFine = 2000.0;
constexpr double kKnobPi = 3.14159265358979323846;
constexpr uint32_t kKnobFill = 4;
constexpr uint32_t kKnobStroke = 25;

// A range test: it relies on the touch types being numbered consecutively from TouchDown to
// TouchCancel.
bool isKnobTouchType(uint32_t type) {
    return type >= EventType::TouchDown && type <= EventType::TouchCancel;
}

// Pointer events made by a touch contact: the touch types, and the primary contact's mouse events.
bool isKnobTouchEvent(const WidgetEvent& event) {
    return isKnobTouchType(event.type) || event.source == 1;
}

} // namespace

KnobStripGeometry knobStripGeometry(int32_t imageWidth, int32_t imageHeight, int32_t stripFrames,
                                    int32_t stripColumns) {
    // Without a frame count the frames are taken as square: a 64 x 640 image in one column gives
    // 10 frames of 64 x 64. With a count, the height follows from the rows instead: 128 x 256 with
    // 2 columns and 7 frames gives 4 rows of 64. The lower limits of 1 keep the divisions valid
    // for images smaller than the grid.
    KnobStripGeometry g;
    const int32_t cols = std::max(1, stripColumns);
    g.frameWidth = std::max(1, imageWidth / cols);
    g.frames = stripFrames != 0 ? stripFrames : std::max(1, cols * (imageHeight / g.frameWidth));
    // Rounded up, so a partly filled last row still counts.
    g.rows = std::max(1, (g.frames + cols - 1) / cols);
    g.frameHeight = std::max(1, imageHeight / g.rows);
    return g;
}

QZKnob::QZKnob() {
    addCssClass(jx::hashId("knob"));
}

QZKnob::~QZKnob() {
    // The pointer lock and the readout are taken up when capture begins, so a knob destroyed in
    // mid-drag has to give both back here.
    if (getCapturedWidget() == this) {
        releaseLockIfCaptured();
        closeReadout();
    }
}

// --- Value and settings.

void QZKnob::setValueDouble(double v) {
    // NaN would pass through the clamp and then compare unequal to everything, so it is dropped
    // first.
    if (std::isnan(v)) return;
    v = std::clamp(v, minimum, maximum);
    // Stopping on an equal value also ends the recursion when a listener sets the same value again
    // from its Changed handler.
    if (v == value) return;
    value = v;
    stripCache.frameStale = true;
    invalidatePaint();
    WidgetEvent changed(EventType::Changed);
    // Sent last, when the new value is stored and the frame marked stale. The knob's own onEvent
    // receives it too and refreshes the readout during a drag.
    dispatchEvent(this, changed);
}

void QZKnob::setRange(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    // The ends may come in either order; setRange(10, 0) gives 0 to 10.
    minimum = std::min(a, b);
    maximum = std::max(a, b);
    // Needed even if the value stays: 5 moves from position 0.5 to 0.25 when 0..10 becomes 0..20,
    // and setValueDouble returns early for an unchanged value.
    stripCache.frameStale = true;
    invalidatePaint();
    setValueDouble(value); // re-clamps, reporting a move
}

void QZKnob::setCurve(int32_t c) {
    if (c == curve) return;
    // The value is kept and only its position on the knob changes, so no Changed event is sent.
    curve = c;
    stripCache.frameStale = true;
    invalidatePaint();
}

void QZKnob::setSpeed(float s) {
    if (!std::isfinite(s)) return;
    speed = std::max(s, kMinSpeed);
}

void QZKnob::setStepCount(int32_t n) {
    // Counts below 2 mean continuous. The count sets only the drag travel; this class does not
    // round the value to steps.
    stepCount = n < 2 ? 0 : n;
    if (stepCount != 0 && mouseLock) setMouseLock(false);
}

void QZKnob::setMouseLock(bool on) {
    if (on == mouseLock) return;
    mouseLock = on;
    // The flag is already false here, so onCaptureChanged will skip the unlock when the drag ends;
    // a lock in force must be released now. Turning the flag on does not lock until the next
    // capture.
    if (!on) releaseLockIfCaptured();
}

void QZKnob::setDragTooltip(bool on) {
    if (on == dragTooltip) return;
    dragTooltip = on;
    // As with the lock, onCaptureChanged no longer closes the readout once the flag is off.
    if (!on && getCapturedWidget() == this) closeReadout();
}

void QZKnob::setStripFrames(int32_t frames) {
    // Clamped before narrowing, so 70000 becomes 65535 instead of wrapping to 4464. Zero lets the
    // count be worked out from the image.
    const auto f = uint16_t(std::clamp(frames, 0, 65535));
    if (f == stripFrames) return;
    stripFrames = f;
    // paintStrip rebuilds the geometry only when the image size differs from the cached one, so a
    // new layout of the same image has to drop the cache.
    stripCache = StripCache{};
    updateSizeFromStrip();
    invalidatePaint();
}

void QZKnob::setStripColumns(int32_t columns) {
    const auto c = uint16_t(std::clamp(columns, 1, 65535));
    if (c == stripColumns) return;
    stripColumns = c;
    stripCache = StripCache{};
    updateSizeFromStrip();
    invalidatePaint();
}

void QZKnob::setProcedural(bool on) {
    if (on == procedural) return;
    procedural = on;
    invalidatePaint();
}

void QZKnob::setPalette(const KnobPalette& p) {
    palette = p;
    invalidatePaint();
}

void QZKnob::setArc(float start, float sweep) {
    if (!std::isfinite(start) || !std::isfinite(sweep)) return;
    arcStart = start;
    arcSweep = sweep;
    invalidatePaint();
}

jx::ImmutableString QZKnob::formatValueText() const {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", getValueDouble());
    return jx::ImmutableString(text);
}

jx::ImmutableString QZKnob::readoutText() const {
    if (!valueTextFn) return formatValueText();
    // Zeroed first, so a callback that writes nothing yields an empty text.
    char text[64] = {};
    valueTextFn(valueTextUser, value, text, int32_t(sizeof text));
    text[sizeof text - 1] = '\0'; // a callback may leave the buffer unterminated
    return jx::ImmutableString(text);
}

// --- Position and value.

double QZKnob::getNormalizedPosition() const {
    // The inverse of valueFromPosition. A drag turns the value into a position, moves it and turns
    // it back, so a change to a curve in one method needs its counterpart in the other, or the
    // knob jumps. An empty range reads as position 0.
    const double d = maximum - minimum;
    if (!(d > 0.0)) return 0.0;
    // A logarithm needs both ends above zero; otherwise the curve falls through to linear. Over 20
    // to 20000, about 632 is position 0.5.
    if (curve == Logarithmic && minimum > 0.0 && maximum > 0.0) {
        const double v = std::clamp(value, minimum, maximum);
        return std::log(v / minimum) / std::log(maximum / minimum);
    }
    const double c = (value - minimum) / d;
    // Square means the value grows with the square of the position, hence the root here: 25 in
    // 0..100 is position 0.5.
    if (curve == Square) return std::sqrt(std::max(c, 0.0));
    if (curve == SquareRoot) return c * c;
    return c;
}

double QZKnob::valueFromPosition(double p) const {
    const double d = maximum - minimum;
    if (!(d > 0.0)) return minimum;
    if (curve == Logarithmic && minimum > 0.0 && maximum > 0.0)
        return minimum * std::pow(maximum / minimum, p);
    if (curve == Square) return minimum + d * p * p;
    // A drag past the lower end passes a negative p, for which the root would be NaN.
    if (curve == SquareRoot) return minimum + d * std::sqrt(std::max(p, 0.0));
    return minimum + d * p;
}

// --- Input.

void QZKnob::restartDelta(const WidgetEvent& event) {
    heldDy = 0;
    resetPointerDelta(event);
}

bool QZKnob::dragBy(const WidgetEvent& event) {
    // Any movement turns a Ctrl press into an ordinary drag, so the release will not reset the
    // value.
    resetPending = false;
    heldDy += getPointerDelta(event).y;
    if (!lockPrimed && !isKnobTouchEvent(event) && mouseLock) {
        // The first movement after the lock engaged is the platform re-centring the pointer.
        lockPrimed = true;
        restartDelta(event);
        return true;
    }
    // Steps take precedence over shift: 5 steps need 4 * 24 = 96 logical pixels for the whole
    // range, whether shift is held or not.
    double travel = stepCount >= 2                           ? double(stepCount - 1) * kTravelPerStep
                    : (event.modifiers & KeyModifier::Shift) ? kTravelFine
                                                             : kTravelContinuous;
    travel = getDpiRatio().scaleDouble(travel) / std::max(speed, kMinSpeed);
    // Upward movement has a negative y and raises the value: at speed 1 and scale 1, 50 pixels up
    // add 50 / 500 = 0.1. The start is the current position, so heldDy may hold only movement not
    // yet applied.
    const double p = getNormalizedPosition() - double(heldDy) / travel;
    const bool outside = p > 1.0 || p < 0.0;
    // Compared after the Changed listeners have run. With 5 steps over 0..4 and a listener
    // rounding to whole numbers, 11 pixels give 0.46 and go back to 0, so the movement is kept; at
    // 13 pixels 0.54 becomes 1 and the count restarts.
    const double before = value;
    setValueDouble(valueFromPosition(p));
    // Movements too small to change the value (a listener may hold it on a step) add up until they do;
    // the excess beyond an end is dropped, so reversing there moves the knob at once.
    if (outside || value != before) restartDelta(event);
    return true;
}

bool QZKnob::onEvent(const WidgetEvent& event) {
    // Events aimed at other widgets are left alone.
    if (event.target != this) return false;
    const bool byPrimary = event.button == 1 || event.source == 1;
    const bool press = (event.type == EventType::MouseDown && byPrimary) ||
                       (event.type == EventType::TouchDown && isNonPrimaryTouch(event));
    if (press) {
        currentWidgetAnimationManager().abortWidgetAnimations(this);
        heldDy = 0;
        if (!resetEnabled) {
            resetPending = false;
        } else if (event.count >= 2) {
            resetPending = false;
            setValueDouble(defaultValue);
        } else {
            // Ctrl only arms the reset here; it happens on release if no movement came between. A
            // press with a count of 2 or more resets at once.
            resetPending = (event.modifiers & KeyModifier::Ctrl) != 0;
        }
        return true;
    }
    if (event.type == EventType::MouseUp) {
        if (event.button != 1 || getCapturedWidget() != this) return false;
        if (resetPending) {
            resetPending = false;
            setValueDouble(defaultValue);
        }
        return true;
    }
    // The primary touch contact arrives as mouse events; its touch twins are left alone so that a move is
    // applied once.
    const bool drag =
        (event.type == EventType::MouseMove && byPrimary && getCapturedWidget() == this) ||
        (event.type == EventType::TouchMove && isNonPrimaryTouch(event) && isPointerCapturedBy(this, event));
    if (drag) return dragBy(event);
    // Covers changes made by code or a listener as well as by the drag, and leaves the event
    // unhandled for others.
    if (event.type == EventType::Changed && getCapturedWidget() == this) updateReadout(currentReadout());
    return false;
}

void QZKnob::releaseLockIfCaptured() {
    // The capture test keeps one knob from releasing a lock that another widget holds.
    if (getCapturedWidget() == this) toolkitContext()->setMouseLock(getViewport(), false);
}

void QZKnob::onCaptureChanged(bool captured) {
    if (captured) {
        // Cleared for each capture, so dragBy discards one movement per locked drag.
        lockPrimed = false;
        heldDy = 0;
    }
    if (mouseLock) {
        ToolkitContext* toolkit = toolkitContext();
        if (!captured) {
            // The pointer reappears at the knob when the lock is released.
            const jx::RectT<int32_t> r = getRect();
            toolkit->warpPosition = convertToRoot({r.w / 2, r.h / 2});
            toolkit->warpPending = 1;
        }
        toolkit->setMouseLock(getViewport(), captured);
    }
    if (!dragTooltip) return;
    if (captured)
        openReadout();
    else
        closeReadout();
}

// --- Readout.

void QZKnob::openReadout() {
    auto* readout = new QZKnobTooltip(this);
    // Filled before it is shown, so that it appears with its text.
    updateReadout(readout);
    currentTooltipManager().showPinnedTooltip(readout, convertToRoot({0, 0}));
    updateReadout(readout); // placed again now that it has a parent
}

void QZKnob::closeReadout() {
    // The destructor can lead here too, so a missing UI context is accepted.
    if (UIContext* context = currentUIContext()) context->tooltips.closeTooltipOf(this);
}

QZKnobTooltip* QZKnob::currentReadout() const {
    UIContext* context = currentUIContext();
    TooltipWindowI* shown = context ? context->tooltips.getTooltipFor(this) : nullptr;
    // Null when there is no context, no tooltip for this knob or one of another type;
    // updateReadout accepts null, so callers need no test.
    return shown ? typedCast<QZKnobTooltip>(shown->asWidget()) : nullptr;
}

void QZKnob::updateReadout(QZKnobTooltip* tooltip) {
    if (!tooltip) return;
    tooltip->setText(readoutText());
    tooltip->updatePlacement(false);
}

// --- Size and painting.

void QZKnob::updateSizeFromStrip() {
    // paintStrip draws the image itself, so the normal background is switched off while there is
    // one.
    const BitmapFragment* image = getStateImage();
    if (image)
        flags |= WidgetFlags::NoBackground;
    else
        flags &= ~WidgetFlags::NoBackground;
    if (!image || procedural || image->width <= 0 || image->height <= 0) return;
    const KnobStripGeometry g = knobStripGeometry(image->width, image->height, stripFrames, stripColumns);
    LayoutParams lp;
    // Equal minimum, preferred and maximum pin the knob to exactly one frame: a 64 x 640 strip of
    // 10 frames makes it 64 x 64.
    lp.minWidth = lp.prefWidth = lp.maxWidth = g.frameWidth;
    lp.minHeight = lp.prefHeight = lp.maxHeight = g.frameHeight;
    setLayoutParams(lp);
}

void QZKnob::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    updateSizeFromStrip();
}

void QZKnob::onScaleFactorChanged(float oldScale) {
    QZWidget::onScaleFactorChanged(oldScale);
    updateSizeFromStrip();
}

PreferredSize QZKnob::getPreferredContentSize(uint32_t available) {
    const LayoutParams* lp = getLayoutParams();
    // Derives the size at the first measurement, if nothing has given the knob a width yet.
    if (!lp || lp->prefWidth <= 0) updateSizeFromStrip();
    return QZWidget::getPreferredContentSize(available);
}

void QZKnob::paintStrip(DrawList* list) const {
    const BitmapFragment* image = stateImage.find(*this);
    if (!image) return;
    // The cache works in two stages: the geometry is redone when the image size changes, the
    // source rect when the position may have moved. Anything that alters the position must
    // therefore set frameStale, or the old frame stays on screen.
    StripCache& c = stripCache;
    // The kept sizes are positive, so equal ones need no check.
    if (c.imageWidth != image->width || c.imageHeight != image->height) {
        if (image->width <= 0 || image->height <= 0) return;
        c = StripCache{}; // the frame is looked up again too
        c.imageWidth = image->width;
        c.imageHeight = image->height;
        c.geometry = knobStripGeometry(image->width, image->height, stripFrames, stripColumns);
    }
    if (c.frameStale) {
        c.frameStale = false;
        const KnobStripGeometry& g = c.geometry;
        const double position = getNormalizedPosition();
        // Rounds to the nearest frame, with position 1 on the last: of 11 frames, 0.96 gives 10.1
        // and so frame 10. The limits hold the index within the strip.
        const int32_t i =
            std::min(g.frames - 1, std::max(0, int32_t(std::trunc(position * (g.frames - 1) + 0.5))));
        const jx::Vec2T<int32_t> origin = g.frameOrigin(i);
        c.source = {float(origin.x), float(origin.y), float(g.frameWidth), float(g.frameHeight)};
    }
    const jx::RectT<int32_t> r = getPaddingRect();
    list->drawImageRegion(image->imageHandle(), float(r.x), float(r.y), float(r.w), float(r.h), c.source.x,
                          c.source.y, c.source.w, c.source.h, 0xffffffffu, 0);
}

void QZKnob::paintProcedural(DrawList* list, const jx::RectT<int32_t>& r) const {
    const float s = float(std::min(r.w, r.h));
    if (s <= 2.0f) return;
    const float half = s / 2.0f;
    const float rim = std::max(2.0f, 0.22f * half);
    // The rim is stroked centred on the circle, so half its width and half a pixel are taken off
    // to stay inside. A side of 40 gives rim 4.4 and radius 17.3, with the outer edge at 19.5 of
    // 20. Very small knobs would get a radius below 1 and use the full half instead.
    float radius = half - rim / 2.0f - 0.5f;
    if (radius < 1.0f) radius = half;
    const float cx = float(r.x) + float(r.w) / 2.0f;
    const float cy = float(r.y) + float(r.h) / 2.0f;
    list->beginPath();
    list->circle(cx, cy, radius);
    list->fill(palette.face, kKnobFill);
    list->beginPath();
    list->circle(cx, cy, radius);
    list->stroke(palette.rim, rim, kKnobStroke);
    // The arc is in degrees, and as y grows downwards, larger angles turn clockwise. A start of
    // 135 and a sweep of 270 put position 0.5 at 270, straight up.
    const double a = (getNormalizedPosition() * double(arcSweep) + double(arcStart)) * kKnobPi / 180.0;
    const double dx = std::cos(a), dy = std::sin(a);
    list->beginPath();
    list->moveTo(float(cx + 0.18 * radius * dx), float(cy + 0.18 * radius * dy));
    list->lineTo(float(cx + 0.86 * radius * dx), float(cy + 0.86 * radius * dy));
    list->stroke(palette.pointer, std::max(2.0f, 0.26f * radius), kKnobStroke);
}

void QZKnob::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    if (procedural)
        paintProcedural(list, getPaddingRect());
    else
        paintStrip(list);
}

// --- Resources.

void QZKnob::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        // "mouse-lock" is read after "step-count", so a node giving both ends with the lock it names.
        setStepCount(node->getValueInt("step-count", stepCount, logger));
        setMouseLock(node->getValueBool("mouse-lock", mouseLock, logger));
        setSpeed(node->getValueFloat("speed", speed, logger));
        setDragTooltip(node->getValueBool("drag-tooltip", dragTooltip, logger));
        const jx::ImmutableString side = node->getValueStringOrEmpty("tooltip-side", logger);
        for (const EnumEntry& entry : EnumTraits<TooltipSide>::table()) {
            // A name that matches no entry leaves the side as it was.
            if (side.view() == std::string_view(entry.name, entry.nameLength))
                tooltipSide = uint8_t(entry.value);
        }
        setProcedural(node->getValueBool("procedural", procedural, logger));
        if (QZNode* range = node->getNodeFollowRefs("range", logger)) {
            setRange(range->getValueDouble("min", minimum, logger),
                     range->getValueDouble("max", maximum, logger));
        }
        setStripFrames(node->getValueInt("strip-frames", stripFrames, logger));
        setStripColumns(node->getValueInt("strip-columns", stripColumns, logger));
    }
    QZWidget::onInflate(context);
}

} // namespace qz
