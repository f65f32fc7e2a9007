// The knob control: value and angle, the arcs and pointer, and the vertical drag.
#include "qz/audio/widgets/QZKnobControl.h"

#include "jx/Hash.h"
#include "qz/core/PaintProps.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Turns a vertical drag into a value between minValue and maxValue and draws it as an arc and a
// pointer over 280 degrees. A drag move ends in setValueDouble, which stores value and angle
// through setKnobValue, then repaints and dispatches Changed. Painting takes the angle from there
// and the centre and radius from onResized.
constexpr float kDegree = 3.14159265358979323846f / 180.0f;
constexpr uint32_t kControlStroke = 21, kControlFill = 4;
// Logical pixels of pointer travel for the whole range, and with ctrl held.
constexpr float kControlTravel = 500.0f, kControlTravelFine = 2000.0f;

} // namespace

void QZKnobControl::onResized(int32_t, int32_t) {
    const jx::RectT<int32_t> r = getPaddingRect();
    x = float(r.x);
    y = float(r.y);
    radius = float(std::min(r.w, r.h)) / 2.0f;
}

void QZKnobControl::setKnobValue(float v) {
    v = std::min(std::max(v, minValue), maxValue);
    // A NaN passes the max and min above unchanged, so it is caught here before it can be stored.
    if (std::isnan(v) || v == value) return;
    value = v;
    // In a range of 0..1 the value 0.25 gives -70 degrees; an empty range rests at -140 instead of
    // dividing by zero.
    angle = maxValue > minValue ? (v - minValue) / (maxValue - minValue) * 280.0f - 140.0f : -140.0f;
    if (onChange) onChange(v);
}

void QZKnobControl::setValueDouble(double x) {
    if (std::isnan(x)) return;
    // Clamped before the comparison, so a request beyond an end the knob already rests on causes
    // no repaint and no event.
    const float v = std::min(std::max(float(x), minValue), maxValue);
    if (v == value) return;
    setKnobValue(v);
    invalidatePaint();
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(this, changed);
}

bool QZKnobControl::onEvent(const WidgetEvent& event) {
    if (event.target != this) return false;
    const bool primary = event.button == 1 || event.source == 1;
    if ((event.type == EventType::MouseDown && primary) || event.type == EventType::TouchDown) {
        heldDy = 0;
        return true;
    }
    const bool drag = (event.type == EventType::MouseMove && primary && isPointerCapturedBy(this, event)) ||
                      event.type == EventType::TouchMove;
    if (!drag) return false;
    const float range = maxValue - minValue;
    if (!(range > 0.0f)) return true;
    const float travel =
        getDpiRatio().scaleFloat((event.modifiers & KeyModifier::Ctrl) ? kControlTravelFine : kControlTravel);
    heldDy += getPointerDelta(event).y;
    // Up is negative y and raises the value: at 0.5 with a travel of 500, 50 pixels up give 0.6.
    const float f = (value - minValue) / range - float(heldDy) / travel;
    const float before = value;
    setValueDouble(double(minValue + range * std::clamp(f, 0.0f, 1.0f)));
    // Movement that has changed the value must not count again in the next move. Past an end it is
    // dropped too, so turning back acts at once.
    if (f < 0.0f || f > 1.0f || value != before) {
        heldDy = 0;
        resetPointerDelta(event);
    }
    return true;
}

void QZKnobControl::refreshColors(const PaintProps& props) {
    if (!colorKey.refresh(styleKey.appliedGeneration, props)) return;
    static const uint32_t names[4] = {
        jx::hashId("--qz-knobctl-value-arc"), jx::hashId("--qz-knobctl-outer-arc"),
        jx::hashId("--qz-knobctl-inner-arc"), jx::hashId("--qz-knobctl-handle")};
    const uint32_t c = props.textColor;
    valueArc = getCSSVarColorByHash(names[0], c);
    outerArc = getCSSVarColorByHash(names[1], withAlpha(c, 0xb3));
    innerArc = getCSSVarColorByHash(names[2], withAlpha(c, 0x80));
    pointer = getCSSVarColorByHash(names[3], c);
}

void QZKnobControl::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    refreshColors(props);
    const float cx = x + radius, cy = y + radius, r = radius;
    list->save();
    list->beginPath();
    list->arc(cx, cy, r - 1.5f, -230.0f * kDegree, 50.0f * kDegree, 1);
    list->stroke(outerArc, 3.0f, kControlStroke);
    list->beginPath();
    // The pointer's angle counts from straight up, the arc's from the right, hence the 90: -140
    // becomes -230, an empty arc, and 140 becomes 50, the full one.
    list->arc(cx, cy, r - 1.5f, -230.0f * kDegree, (angle - 90.0f) * kDegree, 1);
    list->stroke(valueArc, 3.0f, kControlStroke);
    list->beginPath();
    list->circle(cx, cy, r - 4.0f);
    list->stroke(innerArc, 2.0f, kControlStroke);
    // The pointer stands straight up from the centre and turns with the angle.
    list->translate(cx, cy);
    list->rotateDegrees(angle);
    list->translate(-cx, -cy);
    list->beginPath();
    list->roundedRect(std::trunc(cx - 1.0f), std::trunc(y + 7.0f), 2.0f, 8.0f, 1.0f);
    list->fill(pointer, kControlFill);
    list->restore();
}

} // namespace qz
