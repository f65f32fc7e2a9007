// The colour picker's three controls (pointer mapping, Changed events, painting) and the picker that keeps
// them and its hex field in step with one HSVA colour.
#include "qz/widgets/QZColorPicker.h"

#include "jx/Hash.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace color_picker {

// Keeps one clamped HSVA colour in the picker and mirrors it in a square, two strips and a hex
// field. Such a colour travels in a ColorF with hue in r, saturation in g, value in b and opacity
// in a. A pointer event on a control becomes a fraction of its padding rectangle; the control
// stores it and sends Changed. The picker's onEvent merges that part into its own colour, pushes
// the result to the children and sends its own Changed. Losing capture during a drag sends one
// last Changed that is no longer in progress.
constexpr float kByteStep = 1.0f / 255.0f;
constexpr uint32_t kAllGravity = 15;
constexpr uint32_t kTopBottom = GravityBits::Top | GravityBits::Bottom;
constexpr uint32_t kLeftRight = GravityBits::Left | GravityBits::Right;
constexpr uint32_t kFillAA = 4;
constexpr uint32_t kStrokeJoinCapAA = 25;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kCheckerGrey = 0xFFD3D3D3u;
constexpr int32_t kCheckerCell = 4;
constexpr int32_t kSquareSide = 200;
constexpr int32_t kStripWidth = 20;
constexpr int32_t kStripHeight = 200;
constexpr int32_t kMaxAtLeast = 10000;
constexpr int32_t kColumnSpacing = 6;
constexpr uint32_t kVisible = 0;
constexpr uint32_t kGone = 2;
constexpr int32_t kCrossAvailable = 2;
constexpr int32_t kRowSpacing = 10;
// Red, yellow, green, cyan, blue, magenta and red again, packed 0xAABBGGRR.
constexpr uint32_t kHueStops[7] = {0xFF0000FFu, 0xFF00FFFFu, 0xFF00FF00u, 0xFFFFFF00u,
                                   0xFFFF0000u, 0xFFFF00FFu, 0xFF0000FFu};

bool isPointerEvent(const WidgetEvent& event, const QZWidget* self, bool acceptClick) {
    if (event.type == EventType::Click) return acceptClick;
    if (event.type == EventType::MouseDown) return true;
    // Moves count just while this widget holds the capture, so hovering over a control does not
    // change its colour.
    return event.type == EventType::MouseMove && QZWidget::getCapturedWidget() == self;
}

// With origin 10 and length 200, position 60 gives 50 / 200 = 0.25. A captured pointer can leave
// the control, and the clamp then holds the result at the nearer end.
float fraction(int32_t at, int32_t origin, int32_t length) {
    return clampUnit(float(at - origin) / float(length));
}

// The unrounded scale, for drawing: from 96 to 144 gives 1.5.
float ratioOf(const QZWidget* w) {
    const DpiRatio dpi = w->getDpiRatio();
    return dpi.isIdentity() ? 1.0f : float(dpi.to) / float(dpi.from);
}

bool paintable(const jx::RectT<int32_t>& r) {
    return r.w >= 1 && r.h >= 1;
}

// At least the given 96-DPI size, with room to grow far beyond it.
PreferredSize atLeast(PreferredSize size, const QZWidget* w, int32_t width, int32_t height) {
    const DpiRatio dpi = w->getDpiRatio();
    size.prefWidth = std::max(size.prefWidth, dpi.scale(width));
    size.prefHeight = std::max(size.prefHeight, dpi.scale(height));
    // The maximum is raised to the preferred size if that is larger, so the two never contradict
    // each other. At a scale of 1.5, a width of 200 asks for at least 300 and the maximum stays at
    // 10000 or more.
    size.maxWidth = std::max({size.maxWidth, size.prefWidth, kMaxAtLeast});
    size.maxHeight = std::max({size.maxHeight, size.prefHeight, kMaxAtLeast});
    return size;
}

// The marker line and arrowheads of a strip at `fractionDown` of its height.
void drawStripArrows(DrawList* list, const QZWidget* w, const jx::RectT<int32_t>& r, float fractionDown) {
    const float ratio = ratioOf(w);
    // Arrow size: 10 scaled pixels, or less on a narrow strip. At ratio 1 a width of 30 gives
    // min(10, 11) = 10, and a width of 10 gives min(10, 4) = 4.
    const float u = std::min(10.0f * ratio, std::trunc(0.35f * float(r.w) + ratio));
    // Rounded to a whole pixel: a strip at 0 with height 200 and a fraction of 0.25 puts the
    // marker at 50.
    const float y = std::trunc(float(r.h) * fractionDown + float(r.y) + 0.5f);
    list->drawSliderArrows(float(r.x - 1), y, u + 1.0f, u, float(r.w + 2), ratio);
}

// The marker's centre coordinate, kept 2 px inside the square.
int32_t markerCoordinate(float part, int32_t origin, int32_t length) {
    const int32_t at = int32_t(std::trunc(float(length) * part + float(origin) + 0.5f));
    // For origin 0 and length 200 the centre stays within 2 to 198: part 1 rounds to 200 and is
    // pulled back to 198, part 0 is pushed up to 2.
    const int32_t farLimit = origin + length - 2;
    if (at > farLimit) return farLimit;
    return std::max(at, origin + 2);
}

} // namespace color_picker

// Packed RGB holds no hue for greys, and neither hue nor saturation for black, so these are taken
// from the current colour when value or saturation is below one byte step. With a current hue of
// 0.6 and saturation of 0.8, packed black keeps both, and raising the value later brings the old
// colour back; a packed mid-grey keeps the hue 0.6 but takes saturation 0. Value is tested first
// because black needs both parts kept.
jx::ColorF hsvaWithRetainedHue(jx::ColorF current, jx::Color packed) {
    jx::ColorF hsva = jx::colorToHsv(packed);
    if (hsva.b < color_picker::kByteStep) {
        hsva.r = current.r;
        hsva.g = current.g;
    } else if (hsva.g < color_picker::kByteStep) {
        hsva.r = current.r;
    }
    return hsva;
}

// ---- Saturation/value square ----

QZID QZColorSaturationValueSelector::getClassID() const {
    // The square and both strips answer with the plain widget's class id and name, so whatever
    // looks them up by class sees a QZWidget.
    return jx::hashId(QZWidget::staticClassName());
}
jx::ImmutableString QZColorSaturationValueSelector::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(QZWidget::staticClassName());
}

void QZColorSaturationValueSelector::setColor(jx::ColorF hsva, bool force) {
    hsva = clampHsva(hsva);
    // Without force an equal colour stops here, which keeps a sync from the picker from repainting
    // and reporting for nothing.
    if (!force && !hsvaDiffers(hsva, color)) return;
    color = hsva;
    invalidatePaint();
    sendChanged(this, dragging);
}

bool QZColorSaturationValueSelector::onEvent(const WidgetEvent& event) {
    if (!color_picker::isPointerEvent(event, this, true)) return false;
    const bool oldDragging = dragging;
    // A press or a captured move means a drag is under way; a click ends it, so its Changed is
    // final.
    dragging = event.type != EventType::Click;
    const jx::RectT<int32_t> r = getPaddingRect();
    // Starts from the stored colour, so hue and opacity pass through untouched.
    jx::ColorF next = color;
    next.g = color_picker::fraction(event.x, r.x, r.w);
    // Window y grows downwards while value grows upwards, so the top edge is value 1 and the
    // bottom edge 0.
    next.b = 1.0f - color_picker::fraction(event.y, r.y, r.h);
    // Forced when the drag state flips: a press exactly on the current colour still reports a drag
    // starting, and the click after it still reports the end.
    setColor(next, dragging != oldDragging);
    // A click is applied but returned as not handled.
    return event.type != EventType::Click;
}

void QZColorSaturationValueSelector::onCaptureChanged(bool captured) {
    // If a click has already ended the drag, dragging is false here and no second final Changed
    // goes out.
    if (captured || !dragging) return;
    dragging = false;
    sendChanged(this, false);
}

void QZColorSaturationValueSelector::onPaint(DrawList* list, const PaintProps& props,
                                             const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!list || !color_picker::paintable(r)) return;
    const uint32_t hueColor = jx::hsvToColor(color.r, 1.0f, 1.0f, 1.0f).toWord();
    const uint32_t current = jx::hsvToColor(color.r, color.g, color.b, 1.0f).toWord();
    // Two layers make the square: white at the left to the pure hue at the right, then transparent
    // at the top to black at the bottom. Corners run clockwise from the top left.
    list->fillRectCornerColorsI(r, color_picker::kWhite, hueColor, hueColor, color_picker::kWhite);
    list->fillRectCornerColorsI(r, 0, 0, color_picker::kBlack, color_picker::kBlack);

    const float x = float(color_picker::markerCoordinate(clampUnit(color.g), r.x, r.w));
    const float y = float(color_picker::markerCoordinate(1.0f - clampUnit(color.b), r.y, r.h));
    const DpiRatio dpi = getDpiRatio();
    const float radius = dpi.scaleFloat(getCapturedWidget() == this ? 10.0f : 7.5f);
    const float lw = dpi.scaleFloat(1.5f);
    list->beginPath();
    list->circle(x, y, radius);
    list->fill(current, color_picker::kFillAA);
    list->beginPath();
    // The black ring is drawn first and mostly covered by the white one. At scale 1 with radius
    // 7.5 it spans 7.125 to 9.375 and the white ring 6.75 to 8.25, so black shows from 8.25
    // outwards and the marker stands out on light and dark colours.
    list->circle(x, y, radius + lw / 2.0f);
    list->stroke(color_picker::kBlack, 1.5f * lw, color_picker::kStrokeJoinCapAA);
    list->beginPath();
    list->circle(x, y, radius);
    list->stroke(color_picker::kWhite, lw, color_picker::kStrokeJoinCapAA);
}

PreferredSize QZColorSaturationValueSelector::getPreferredContentSize(uint32_t available) {
    return color_picker::atLeast(QZWidget::getPreferredContentSize(available), this,
                                 color_picker::kSquareSide, color_picker::kSquareSide);
}

// ---- Hue strip ----

QZID QZColorHueSlider::getClassID() const {
    return jx::hashId(QZWidget::staticClassName());
}
jx::ImmutableString QZColorHueSlider::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(QZWidget::staticClassName());
}

void QZColorHueSlider::setHue(float value, bool force) {
    value = clampUnit(value);
    // Hue 0 and hue 1 are both red but compare as different, so the marker can rest at either end
    // of the strip.
    if (!force && value == hue) return;
    hue = value;
    invalidatePaint();
    sendChanged(this, dragging);
}

bool QZColorHueSlider::onEvent(const WidgetEvent& event) {
    if (!color_picker::isPointerEvent(event, this, true)) return false;
    const bool oldDragging = dragging;
    dragging = event.type != EventType::Click;
    const jx::RectT<int32_t> r = getPaddingRect();
    // Hue runs from 0 at the top to 1 at the bottom, in the order of kHueStops.
    setHue(color_picker::fraction(event.y, r.y, r.h), dragging != oldDragging);
    return event.type != EventType::Click;
}

void QZColorHueSlider::onCaptureChanged(bool captured) {
    if (captured || !dragging) return;
    dragging = false;
    sendChanged(this, false);
}

void QZColorHueSlider::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!list || !color_picker::paintable(r)) return;
    // The strip's rounded outline masks the bands; the radius is a fixed shape, not a scaled length.
    list->beginMask(0);
    list->beginPath();
    list->roundedRectI(r, 20.0f);
    list->fill(0x7F0000FFu, color_picker::kFillAA);
    list->endMask();
    // Seven stops make six bands, each starting with the colour the one above ended with, so there
    // are no seams. Halfway down, at hue 0.5, the third band ends in cyan, kHueStops[3].
    const float band = float(r.h) / 6.0f;
    for (int i = 0; i < 6; ++i)
        list->fillRectCornerColors(float(r.x), float(r.y) + float(i) * band, float(r.w), band,
                                   color_picker::kHueStops[i], color_picker::kHueStops[i],
                                   color_picker::kHueStops[i + 1], color_picker::kHueStops[i + 1]);
    // Popped before the arrows are drawn, since they start one pixel outside the strip on either
    // side and the mask would cut them.
    list->popMask();
    color_picker::drawStripArrows(list, this, r, hue);
}

PreferredSize QZColorHueSlider::getPreferredContentSize(uint32_t available) {
    return color_picker::atLeast(QZWidget::getPreferredContentSize(available), this,
                                 color_picker::kStripWidth, color_picker::kStripHeight);
}

// ---- Opacity strip ----

QZID QZColorOpacitySlider::getClassID() const {
    return jx::hashId(QZWidget::staticClassName());
}
jx::ImmutableString QZColorOpacitySlider::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(QZWidget::staticClassName());
}

void QZColorOpacitySlider::setAlpha(float alpha, bool force) {
    alpha = clampUnit(alpha);
    if (!force && alpha == color.a) return;
    color.a = alpha;
    invalidatePaint();
    sendChanged(this, dragging);
}

void QZColorOpacitySlider::setColor(jx::ColorF hsva) {
    hsva = clampHsva(hsva);
    if (!hsvaDiffers(hsva, color)) return;
    const bool alphaChanged = hsva.a != color.a;
    color = hsva;
    invalidatePaint();
    // A new hue, saturation or value just repaints the ramp; Changed is kept for opacity, the one
    // part this strip lets the user pick.
    if (alphaChanged) sendChanged(this, dragging);
}

bool QZColorOpacitySlider::onEvent(const WidgetEvent& event) {
    // Clicks are refused here, so once a press has started a drag, it ends with the loss of
    // capture.
    if (!color_picker::isPointerEvent(event, this, false)) return false;
    const bool oldDragging = dragging;
    dragging = true;
    const jx::RectT<int32_t> r = getPaddingRect();
    // The top of the strip is fully opaque and the bottom fully transparent.
    setAlpha(1.0f - color_picker::fraction(event.y, r.y, r.h), dragging != oldDragging);
    return true;
}

void QZColorOpacitySlider::onCaptureChanged(bool captured) {
    if (captured || !dragging) return;
    dragging = false;
    sendChanged(this, false);
}

void QZColorOpacitySlider::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!list || !color_picker::paintable(r)) return;
    const jx::Color opaque = jx::hsvToColor(color.r, color.g, color.b, 1.0f);
    // Same red, green and blue with zero alpha, so the ramp fades out without drifting towards
    // black over the checkerboard.
    const jx::Color clear(opaque.r, opaque.g, opaque.b, 0);
    list->fillCheckerboard(r, getDpiRatio().scale(color_picker::kCheckerCell), color_picker::kWhite,
                           color_picker::kCheckerGrey);
    const uint32_t ramp = list->linearGradient(float(r.x), float(r.y), float(r.x + r.w), float(r.y + r.h),
                                               opaque.toWord(), clear.toWord());
    list->beginPath();
    list->rectI(r);
    list->fillPaint(ramp, color_picker::kFillAA);
    color_picker::drawStripArrows(list, this, r, 1.0f - color.a);
}

PreferredSize QZColorOpacitySlider::getPreferredContentSize(uint32_t available) {
    return color_picker::atLeast(QZWidget::getPreferredContentSize(available), this,
                                 color_picker::kStripWidth, color_picker::kStripHeight);
}

// ---- Picker ----

QZColorPicker::QZColorPicker() {
    insertChildRelative(&column, ChildRelation::Before, nullptr, 0);
    column.setGravity(color_picker::kAllGravity);
    // The picker places the column by hand to fill its padding rectangle; onPaddingRectChanged
    // repeats this when the rectangle changes.
    column.setOuterRect(getPaddingRect());
    for (QZBoxLayout* box : {&column, &row}) {
        box->setDistribution(LayoutDistribution::Gravity);
        box->setCrossAxisSize(color_picker::kCrossAvailable);
    }
    column.insertChildRelative(&row, ChildRelation::Before, nullptr, 0);
    row.setGravity(color_picker::kAllGravity);
    row.insertChildRelative(&selector, ChildRelation::Before, nullptr, 0);
    row.insertChildRelative(&hueSlider, ChildRelation::Before, nullptr, 0);
    row.insertChildRelative(&opacitySlider, ChildRelation::Before, nullptr, 0);
    selector.setGravity(color_picker::kAllGravity);
    hueSlider.setGravity(color_picker::kTopBottom);
    opacitySlider.setGravity(color_picker::kTopBottom);
    column.insertChildRelative(&hexField, ChildRelation::Before, nullptr, 0);
    hexField.setGravity(color_picker::kLeftRight);
    // The field is always in the column and starts hidden; setShowHex shows it.
    hexField.setVisibility(color_picker::kGone);
    applySpacing();
    InflatingFlagScope quiet(this);
    // Gives the controls the picker's starting colour, so they agree before the first event.
    syncChildren();
}

// The children are members, so they are unlinked from the innermost level outwards before their
// destructors run. The parent checks skip a child that is no longer where the constructor put it.
QZColorPicker::~QZColorPicker() {
    for (QZWidget* w : {static_cast<QZWidget*>(&selector), static_cast<QZWidget*>(&hueSlider),
                        static_cast<QZWidget*>(&opacitySlider)})
        if (w->getParent() == &row) row.removeChild(w, 0);
    if (row.getParent() == &column) column.removeChild(&row, 0);
    if (hexField.getParent() == &column) column.removeChild(&hexField, 0);
    if (column.getParent() == this) removeChild(&column, 0);
}

void QZColorPicker::applySpacing() {
    const DpiRatio dpi = getDpiRatio();
    // Spacings are stored already scaled, so they have to be set again after each scale change.
    column.setSpacing(dpi.scale(color_picker::kColumnSpacing));
    row.setSpacing(dpi.scale(color_picker::kRowSpacing));
}

void QZColorPicker::onPaddingRectChanged(const jx::RectT<int32_t>&) {
    column.setOuterRect(getPaddingRect());
}

void QZColorPicker::onScaleFactorChanged(float oldScale) {
    QZWidget::onScaleFactorChanged(oldScale);
    applySpacing();
}

void QZColorPicker::setColor(jx::Color packed) {
    // Compared in packed form: a colour the current one already rounds to is ignored, and the
    // finer HSVA value is not replaced by its 8-bit rounding.
    if (packed == jx::hsvToColor(color)) return;
    setColorHsv(hsvaWithRetainedHue(color, packed), false);
}

void QZColorPicker::setColorHsv(jx::ColorF hsva, bool force) {
    hsva = clampHsva(hsva);
    // With opacity hidden, a colour from whatever source becomes opaque before the comparison: an
    // alpha of 0.4 is stored as 1.
    if (!showOpacity) hsva.a = 1.0f;
    const bool changed = force || hsvaDiffers(hsva, color);
    color = hsva;
    // Runs even when nothing changed, which sets back a child holding a value the picker did not
    // accept, and comes before the report so that listeners find the children in step.
    syncChildren();
    if (changed) sendChanged(this, lastInProgress);
}

void QZColorPicker::syncChildren() {
    // The setters below can send Changed themselves; the scope is held across them so that a sync
    // is not taken for a new choice.
    InflatingFlagScope quiet(this);
    selector.setColor(color, false);
    hueSlider.setHue(color.r, false);
    opacitySlider.setColor(color);
    // Skipped while the field is hidden; setShowHex fills it in when it appears.
    if (showHex) hexField.setColor(jx::hsvToColor(color));
}

void QZColorPicker::setShowOpacity(bool on) {
    if (on == showOpacity) return;
    showOpacity = on;
    opacitySlider.setVisibility(on ? color_picker::kVisible : color_picker::kGone);
    if (showHex) hexField.setShowAlpha(on);
    // Showing the strip changes no colour. Hiding it sets the opacity to 1, with a forced Changed
    // even if the colour was opaque already.
    if (on) return;
    jx::ColorF opaque = color;
    opaque.a = 1.0f;
    setColorHsv(opaque, true);
}

void QZColorPicker::setShowHex(bool on) {
    if (on == showHex) return;
    showHex = on;
    hexField.setVisibility(on ? color_picker::kVisible : color_picker::kGone);
    if (!on) return;
    // Catches up on the opacity switch and the colour, which are not passed on while the field is
    // hidden.
    hexField.setShowAlpha(showOpacity);
    hexField.setUppercase(hexUppercase);
    hexField.setColor(jx::hsvToColor(color));
}

void QZColorPicker::setHexUppercase(bool on) {
    if (on == hexUppercase) return;
    hexUppercase = on;
    hexField.setUppercase(on);
}

bool QZColorPicker::onEvent(const WidgetEvent& event) {
    if (event.type != EventType::Changed) return false;
    jx::ColorF next = color;
    if (event.target == &selector) {
        const jx::ColorF s = selector.getColor();
        // Hue stays the picker's own; the square supplies the rest from its copy, whose opacity
        // the last sync set.
        next = {color.r, s.g, s.b, s.a};
    } else if (event.target == &hueSlider) {
        next.r = hueSlider.getHue();
    } else if (event.target == &opacitySlider) {
        next.a = opacitySlider.getColor().a;
    } else if (event.target == &hexField) {
        // Typing a black or grey keeps the hue, so the strip's marker does not jump.
        next = hsvaWithRetainedHue(color, hexField.getColor());
    } else {
        return false;
    }
    const bool inProgress = event.inProgress != 0;
    // The start or end of a drag is reported even if the colour stayed the same.
    const bool force = inProgress != lastInProgress;
    // Stored before setColorHsv, which sends it as the in-progress state of the picker's Changed.
    lastInProgress = inProgress;
    setColorHsv(next, force);
    return true;
}

} // namespace qz
