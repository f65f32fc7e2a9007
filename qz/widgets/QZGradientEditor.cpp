// The gradient editor's geometry, pointer and key handling and overlay, the swatch, and the strip painter
// they share.
#include "qz/widgets/QZGradientEditor.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/ColorHandle.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace gradient_editor {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kCheckerGrey = 0xFFD3D3D3u;
constexpr uint32_t kCentreLine = 0xA0FFFFFFu;
constexpr uint32_t kTick = 0xC8000000u;
constexpr uint32_t kStrokeJoinCapAA = 25;
constexpr int32_t kCheckerCell = 5;
// Limits on the number of colour bands in a strip. The upper one also sizes the sample array in
// paintGradientStrip.
constexpr int32_t kMinBands = 32;
constexpr int32_t kMaxBands = 128;
// The float lengths from here to kMarkerLine are unscaled and must be multiplied by the widget's
// ratio where used. The integer sizes after them go through DpiRatio::scale instead, except
// kMaxAtLeast, which is used as it stands.
constexpr float kStopRadius = 6.0f;
constexpr float kSelectedStopRadius = 8.0f;
constexpr float kHitMargin = 3.0f;
constexpr float kTickHalfWidthHit = 4.0f;
constexpr float kTickHalfHeightHit = 10.0f;
constexpr float kTickHalfHeight = 5.0f;
constexpr float kMarkerLine = 1.5f;
constexpr int32_t kEditorWidth = 240;
constexpr int32_t kEditorHeight = 48;
constexpr int32_t kMaxAtLeast = 10000;
constexpr int32_t kSwatchMinWidth = 60;
constexpr int32_t kSwatchWidth = 120;
constexpr int32_t kSwatchMinHeight = 14;
constexpr int32_t kSwatchHeight = 16;

// Gives the scale as a float for lengths that should keep their fraction: a ratio from 96 to 144
// is 1.5.
float ratioOf(const QZWidget* w) {
    const DpiRatio dpi = w->getDpiRatio();
    return dpi.isIdentity() ? 1.0f : float(dpi.to) / float(dpi.from);
}

// The comparisons are arranged so that a NaN fails both and comes out as 0.
float clamp01(float v) {
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

void strokeLine(DrawList* list, float x0, float y0, float x1, float y1, uint32_t color, float width) {
    list->beginPath();
    list->moveTo(x0, y0);
    list->lineTo(x1, y1);
    list->stroke(color, width, kStrokeJoinCapAA);
}

} // namespace gradient_editor

// Draws a checkerboard first so that translucent stops show it through, then covers it with
// vertical colour bands.
void paintGradientStrip(DrawList* list, const QZWidget* widget, const GradientStopList& gradient,
                        const jx::RectT<int32_t>& rect) {
    using namespace gradient_editor;
    if (!list || rect.w < 1 || rect.h < 1) return;
    list->fillCheckerboard(rect, widget->getDpiRatio().scale(kCheckerCell), kWhite, kCheckerGrey);
    // Aims at bands two pixels wide: a width of 200 gives 100 bands, while 40 is raised to 32
    // bands and 1000 is held at 128.
    const int32_t n = std::clamp(rect.w / 2, kMinBands, kMaxBands);
    uint32_t samples[kMaxBands + 1];
    // One sample more than there are bands, because samples lie on the band edges. Neighbouring
    // bands share an edge colour, so the blend has no steps.
    gradient.fillColorMap(samples, uint32_t(n + 1));
    const float band = float(rect.w) / float(n);
    // Band edges fall on fractions of a pixel, so each band is drawn one pixel wider to close the
    // seam, and the next band paints over the extra. The colour changes from left to right only.
    for (int32_t j = 0; j < n; ++j)
        list->fillRectCornerColors(float(rect.x) + float(j) * band, float(rect.y), band + 1.0f, float(rect.h),
                                   samples[j], samples[j + 1], samples[j + 1], samples[j]);
}

// ---- Editor ----

QZGradientEditor::QZGradientEditor() {
    // Lets the editor take the focus that onPress requests, which the removal keys depend on.
    flags |= WidgetFlags::Focusable;
    gradient.insertStop(0.0f, 0xFF0000FFu, 0.5f);
    gradient.insertStop(0.5f, 0xFF00C800u, 0.5f);
    gradient.insertStop(1.0f, 0xFFFFDC00u, 0.5f);
}

QZID QZGradientEditor::getClassID() const {
    return jx::hashId(staticClassName());
}
jx::ImmutableString QZGradientEditor::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(staticClassName());
}

float QZGradientEditor::ratio() const {
    return gradient_editor::ratioOf(this);
}

int32_t QZGradientEditor::centreY() const {
    const jx::RectT<int32_t> r = getPaddingRect();
    return r.y + r.h / 2;
}

// Position 0 is the left edge and 1 the right edge. With the strip at x 10 and 200 wide, position
// 0.25 is x 60, and positionAt turns 60 back into 0.25.
int32_t QZGradientEditor::xOfPosition(float position) const {
    const jx::RectT<int32_t> r = getPaddingRect();
    return int32_t(std::round(float(r.w) * position)) + r.x;
}

float QZGradientEditor::positionAt(int32_t x) const {
    const jx::RectT<int32_t> r = getPaddingRect();
    // Avoids a division by zero in a strip without width. The clamp below holds a pointer dragged
    // past either end at that end.
    if (r.w < 1) return 0.0f;
    return gradient_editor::clamp01(float(x - r.x) / float(r.w));
}

// The midpoint is a fraction of the way from a stop to the next one and is stored in the left
// stop, so segment + 1 must be a valid index. Stops at 0.5 and 1.0 with midpoint 0.25 give
// position 0.625.
int32_t QZGradientEditor::midpointX(uint32_t segment) const {
    const GradientStop& a = gradient[segment];
    const GradientStop& b = gradient[segment + 1];
    return xOfPosition(a.position + (b.position - a.position) * a.midpoint);
}

// Picks the nearest stop whose circle contains the point, comparing squared distances to avoid
// square roots. At equal distance the lower index wins; kNone means no hit.
int32_t QZGradientEditor::stopAtPoint(int32_t x, int32_t y) const {
    using namespace gradient_editor;
    const float dy = float(y - centreY());
    const float k = ratio();
    int32_t best = kNone;
    float bestD2 = 0.0f;
    for (uint32_t i = 0; i < gradient.size(); ++i) {
        const float dx = float(x - xOfPosition(gradient[i].position));
        const float d2 = dx * dx + dy * dy;
        // The selected stop is drawn larger and is easier to hit to match: at ratio 1 its reach is
        // 11 pixels against 9 for the others.
        const float radius =
            (int32_t(i) == selected ? kSelectedStopRadius : kStopRadius) * k + kHitMargin * k;
        if (d2 > radius * radius || (best != kNone && d2 >= bestD2)) continue;
        best = int32_t(i);
        bestD2 = d2;
    }
    return best;
}

// The event carries the current inProgress flag, so callers set that flag first: true during a
// drag, false for a finished change.
void QZGradientEditor::notifyChanged() {
    invalidatePaint();
    sendChanged(this, inProgress);
}

// Stores the index as given, so code that uses the selection checks its range first. A new
// selection is reported like a change to the gradient.
void QZGradientEditor::setSelectedIndex(int32_t index) {
    if (index == selected) return;
    selected = index;
    inProgress = false;
    notifyChanged();
}

int32_t QZGradientEditor::insertStopAt(float position) {
    selected = int32_t(gradient.insertStopAt(position));
    inProgress = false;
    notifyChanged();
    return selected;
}

void QZGradientEditor::removeSelected() {
    // At least two stops must remain, and a selection outside the list removes nothing.
    if (gradient.size() <= 2 || selected < 0 || uint32_t(selected) >= gradient.size()) return;
    gradient.removeStop(selected);
    // The index stays, which selects the stop after the removed one. Removing the last of four
    // stops, index 3, moves the selection to 2.
    selected = std::min(selected, int32_t(gradient.size()) - 1);
    inProgress = false;
    notifyChanged();
}

void QZGradientEditor::reverse() {
    gradient.reverse();
    if (!gradient.empty())
        selected = std::clamp(int32_t(gradient.size()) - 1 - selected, 0, int32_t(gradient.size()) - 1);
    inProgress = false;
    notifyChanged();
}

bool QZGradientEditor::setStopColor(int32_t index, uint32_t color) {
    // When the list refuses the change, no event is sent and the caller gets false. The midpoint
    // and position setters follow the same pattern.
    if (!gradient.setStopColor(index, color)) return false;
    inProgress = false;
    notifyChanged();
    return true;
}

bool QZGradientEditor::setStopMidpoint(int32_t index, float midpoint) {
    if (!gradient.setStopMidpoint(index, midpoint)) return false;
    inProgress = false;
    notifyChanged();
    return true;
}

bool QZGradientEditor::setStopPosition(int32_t index, float position) {
    if (!gradient.setStopPosition(index, position)) return false;
    inProgress = false;
    notifyChanged();
    return true;
}

void QZGradientEditor::setType(bool radial) {
    const uint8_t type = radial ? GradientStopList::kRadial : GradientStopList::kLinear;
    if (gradient.getType() == type) return;
    gradient.setType(type);
    inProgress = false;
    notifyChanged();
}

// Tests stops first, then midpoint ticks, then a double click on the free strip, so a stop
// covering a tick gets the press. The press is consumed in each case.
bool QZGradientEditor::onPress(const WidgetEvent& event) {
    using namespace gradient_editor;
    setFocus(this, FocusReason::Pointer, false);
    const int32_t stop = stopAtPoint(event.x, event.y);
    if (stop != kNone) {
        selected = stop;
        dragMode = DragMode::Stop;
        dragIndex = stop;
        inProgress = true;
        // Sent before any movement because the selection may have changed. It is marked as in
        // progress; onCaptureChanged sends the closing event.
        notifyChanged();
        return true;
    }
    const float k = ratio();
    const float dy = std::fabs(float(event.y - centreY()));
    for (uint32_t i = 0; i + 1 < gradient.size(); ++i) {
        // The hit area is a rectangle around the tick, larger than the drawn line: 4 pixels to
        // either side and 10 up and down at ratio 1.
        if (std::fabs(float(event.x - midpointX(i))) > kTickHalfWidthHit * k || dy > kTickHalfHeightHit * k)
            continue;
        dragMode = DragMode::Midpoint;
        dragIndex = int32_t(i);
        inProgress = true;
        // Unlike a press on a stop, this sends no event, since neither the selection nor the
        // gradient has changed yet.
        return true;
    }
    // Even click counts insert, so a fourth quick click adds another stop.
    if (event.count % 2 == 0) {
        insertStopAt(positionAt(event.x));
        return true;
    }
    dragMode = DragMode::None;
    return true;
}

bool QZGradientEditor::onDrag(const WidgetEvent& event) {
    if (dragMode == DragMode::Stop && dragIndex >= 0) {
        // Sends an event just when the list accepts the new position, but the move counts as
        // handled either way.
        if (gradient.setStopPosition(dragIndex, positionAt(event.x))) notifyChanged();
        return true;
    }
    // The index is checked again because the gradient may have lost stops since the press.
    if (dragMode != DragMode::Midpoint || dragIndex < 0 || uint32_t(dragIndex) + 1 >= gradient.size())
        return false;
    const int32_t xa = xOfPosition(gradient[dragIndex].position);
    const int32_t xb = xOfPosition(gradient[dragIndex + 1].position);
    // Measures the pointer between the two stops' pixels: stops at 50 and 150 with the pointer at
    // 75 give 0.25. Stops on the same pixel give 0.5 instead of a division by zero.
    const float midpoint = xb > xa ? float(event.x - xa) / float(xb - xa) : 0.5f;
    if (gradient.setStopMidpoint(dragIndex, midpoint)) notifyChanged();
    return true;
}

// Returns false when nothing may be removed, leaving the key to others. A selection past the end
// of the list still consumes the key but removes nothing.
bool QZGradientEditor::onRemoveKey() {
    if (gradient.size() <= 2 || selected < 0) return false;
    if (uint32_t(selected) >= gradient.size()) return true;
    removeSelected();
    return true;
}

bool QZGradientEditor::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::MouseDown) return onPress(event);
    // Moves without the capture are mere hovering and must not drag. If onDrag declines, the event
    // goes on to the remaining tests.
    if (event.type == EventType::MouseMove && getCapturedWidget() == this && onDrag(event)) return true;
    if (event.type == EventType::KeyDown &&
        (event.specialKey == KeyCode::Delete || event.specialKey == KeyCode::Backspace))
        return onRemoveKey();
    return false;
}

// Losing the capture ends a drag, so listeners get one last event with the flag false. The
// inProgress test prevents a second event after presses that started no drag.
void QZGradientEditor::onCaptureChanged(bool captured) {
    if (captured || !inProgress) return;
    inProgress = false;
    dragMode = DragMode::None;
    sendChanged(this, false);
}

// Paints from back to front: strip, centre line, ticks, then handles. Handles lie over ticks,
// which matches the order in which onPress tests them.
void QZGradientEditor::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    using namespace gradient_editor;
    QZWidget::onPaint(list, props, clip);
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!list || r.w < 1 || r.h < 1) return;
    paintGradientStrip(list, this, gradient, r);
    const float k = ratio();
    const float cy = float(centreY());
    strokeLine(list, float(r.x), cy, float(r.x + r.w), cy, kCentreLine, k);
    // Written as i + 1 < size because size - 1 would wrap round on an empty unsigned count.
    for (uint32_t i = 0; i + 1 < gradient.size(); ++i) {
        const float x = float(midpointX(i));
        strokeLine(list, x, cy - kTickHalfHeight * k, x, cy + kTickHalfHeight * k, kTick, kMarkerLine * k);
    }
    for (uint32_t i = 0; i < gradient.size(); ++i) {
        const float radius = (int32_t(i) == selected ? kSelectedStopRadius : kStopRadius) * k;
        drawColorHandle(list, float(xOfPosition(gradient[i].position)), cy, radius, kMarkerLine * k,
                        gradient[i].color);
    }
}

// Raises the base's sizes where they are smaller, so a larger base preference survives. At a ratio
// of 1.5 the preferred width is at least 360. The large maximum lets a parent stretch the editor.
PreferredSize QZGradientEditor::getPreferredContentSize(uint32_t available) {
    using namespace gradient_editor;
    PreferredSize size = QZWidget::getPreferredContentSize(available);
    const DpiRatio dpi = getDpiRatio();
    size.prefWidth = std::max(size.prefWidth, dpi.scale(kEditorWidth));
    size.prefHeight = std::max(size.prefHeight, dpi.scale(kEditorHeight));
    size.maxWidth = std::max(size.maxWidth, kMaxAtLeast);
    size.maxHeight = std::max(size.maxHeight, kMaxAtLeast);
    return size;
}

// ---- Swatch ----

QZID QZGradientSwatch::getClassID() const {
    return jx::hashId(staticClassName());
}
jx::ImmutableString QZGradientSwatch::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(staticClassName());
}

// Repaints without sending a changed event, so an owner can mirror an editor's gradient here
// without starting a round of notifications.
void QZGradientSwatch::setGradient(const GradientStopList& value) {
    gradient = value;
    invalidatePaint();
}

void QZGradientSwatch::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    // A null list or an empty rectangle needs no test here, because paintGradientStrip returns on
    // both.
    paintGradientStrip(list, this, gradient, getPaddingRect());
}

// Replaces the base's minimum and preferred sizes, where the editor only raises them, and leaves
// the base's maximums untouched. At a ratio of 1.5 the width is 90 at least and 180 by preference.
PreferredSize QZGradientSwatch::getPreferredContentSize(uint32_t available) {
    using namespace gradient_editor;
    PreferredSize size = QZWidget::getPreferredContentSize(available);
    const DpiRatio dpi = getDpiRatio();
    size.minWidth = dpi.scale(kSwatchMinWidth);
    size.prefWidth = dpi.scale(kSwatchWidth);
    size.minHeight = dpi.scale(kSwatchMinHeight);
    size.prefHeight = dpi.scale(kSwatchHeight);
    return size;
}

} // namespace qz
