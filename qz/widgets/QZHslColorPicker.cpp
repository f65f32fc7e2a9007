// The HSL wheel's geometry, ring mesh, pointer mapping and markers, and the picker that keeps the wheel,
// its RGB, HSL, CMYK and hex fields in step with one HSLA colour.
#include "qz/widgets/QZHslColorPicker.h"

#include "jx/Hash.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/ColorHandle.h"

#include <algorithm>
#include <cmath>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace hsl_picker {

constexpr float kByteStep = 1.0f / 255.0f;
constexpr float kLightest = 254.0f / 255.0f;
constexpr float kInnerRatio = 0.78f;
constexpr float kRingMargin = 8.0f;
constexpr float kTriangleMargin = 4.0f;
// The ring spans radii 0.78 to 1 of the outer radius, so its middle is (0.78 + 1) / 2 = 0.89. The
// value does not follow kInnerRatio by itself: change both together, or the hue marker drifts off
// the middle of the ring.
constexpr float kRingMiddle = 0.5f + 0.39f;
constexpr float kThirdTurn = 2.0943952f;
constexpr float kTwoThirdsTurn = 4.1887903f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kDegenerate = 1e-6f;
constexpr uint16_t kNoTexture = 0xFFFF;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kWheelSide = 256;
constexpr int32_t kMaxAtLeast = 10000;
constexpr float kMarkerRadius = 6.0f;
constexpr float kCapturedMarkerRadius = 7.0f;
constexpr float kMarkerLine = 1.5f;
constexpr uint32_t kAllGravity = 15;
constexpr uint32_t kLeftRight = 3;
constexpr int32_t kPickerSpacing = 10;
constexpr int32_t kColumnSpacing = 6;
constexpr int32_t kRowSpacing = 6;
constexpr int32_t kCrossAvailable = 2;
constexpr double kDegreesPerTurn = 360.0;
constexpr float kInvDegrees = 0.0027777778f;
constexpr float kPercent = 0.01f;

// 96 quads around the ring, two vertices (inner, outer) at each of 97 angles.
constexpr uint32_t kRingSteps = 96;
// The last angle repeats the first one a full turn later, so the closing quad has vertices of its
// own with hue 1 and its indices need no wrap-around.
constexpr uint32_t kRingAngles = kRingSteps + 1;
constexpr uint32_t kRingVertices = 2 * kRingAngles;
constexpr uint32_t kRingIndices = 6 * kRingSteps;
// This must equal a full turn divided by kRingSteps (6.2831853 / 96). A new step count needs a new
// literal here, otherwise the ring overlaps itself or stays open.
constexpr float kRingStep = 0.06544985f;

// The parts of the ring that depend on neither size nor hue: unit directions, vertex colours and
// triangle indices. onPaint scales the directions by the two radii and passes the colours and
// indices on as they are.
struct RingTable {
    float cosines[kRingAngles];
    float sines[kRingAngles];
    uint32_t colors[kRingVertices];
    uint16_t indices[kRingIndices];

    RingTable() {
        for (uint32_t i = 0; i < kRingAngles; ++i) {
            cosines[i] = std::cos(float(i) * kRingStep);
            sines[i] = std::sin(float(i) * kRingStep);
            // Both vertices of an angle get the same colour, so the hue changes around the ring
            // and not across it.
            colors[2 * i] = colors[2 * i + 1] =
                jx::hslToColor(float(i) / float(kRingSteps), 1.0f, 0.5f, 1.0f).toWord();
        }
        for (uint32_t k = 0; k < kRingSteps; ++k) {
            // Vertex a is the inner one at angle k and a + 1 the outer one; a + 2 and a + 3 are
            // the same pair at the next angle. The two triangles share the diagonal from a + 1 to
            // a + 2: k = 0 gives 0, 2, 1 and 1, 2, 3. The last quad starts at 190 and ends at 193,
            // the last of the 194 vertices.
            const auto a = uint16_t(2 * k);
            const uint16_t quad[6] = {
                a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3)};
            std::copy(quad, quad + 6, indices + 6 * k);
        }
    }
};

// Built on the first paint; the language makes the first use thread-safe.
const RingTable& ringTable() {
    static const RingTable table;
    return table;
}

// A NaN fails both comparisons and comes out as 0.
float clamp01(float v) {
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

// One integer field of the picker: the index of its row in the column, its label, and its upper
// limit (the lower one is 0).
struct LabeledField {
    uint32_t row;
    const char* label;
    int32_t max;
};
// R, G, B; H, S, L; C, M, Y, K in the order of QZHslColorPicker::Field.
constexpr LabeledField kFields[] = {
    {0, "R:", 255}, {0, "G:", 255}, {0, "B:", 255}, {1, "H:", 360}, {1, "S:", 100},
    {1, "L:", 100}, {2, "C:", 100}, {2, "M:", 100}, {2, "Y:", 100}, {2, "K:", 100},
};
constexpr uint32_t kHexRow = 3;

// Rounds to the nearest whole percent, so 0.504 shows as 50 and 0.506 as 51.
int32_t roundedPercent(float v) {
    return int32_t(std::round(v * 100.0f));
}

} // namespace hsl_picker

// Near grey, black or white, the hue computed from a colour means little or nothing, so callers
// put the previous hue in its place. A saturation of 0.003 counts as achromatic, because one byte
// step is about 0.0039.
bool isAchromaticHsl(const jx::ColorF& hsla) {
    return hsla.g < hsl_picker::kByteStep || hsla.b < hsl_picker::kByteStep || hsla.b > hsl_picker::kLightest;
}

// ---- Geometry ----

HslWheelGeometry HslWheelGeometry::of(const jx::RectT<int32_t>& rect, float ratio, float hue) {
    using namespace hsl_picker;
    // For a 256 by 256 rect at the origin with ratio 1, the centre is (128, 128), the outer radius
    // 128 - 8 = 120, the inner one 93.6 and the triangle's 89.6. The clamps to 0 keep a rect
    // smaller than its margins from giving negative radii.
    HslWheelGeometry g;
    g.cx = float(rect.x) + float(rect.w) * 0.5f;
    g.cy = float(rect.y) + float(rect.h) * 0.5f;
    g.outer = std::max(float(std::min(rect.w, rect.h)) * 0.5f - kRingMargin * ratio, 0.0f);
    g.inner = kInnerRatio * g.outer;
    g.triangle = std::max(kInnerRatio * g.outer - kTriangleMargin * ratio, 0.0f);
    const float angle = kTwoPi * hue;
    // The sine is subtracted because y grows downwards, so angles run counterclockwise on screen.
    // With hue 0 in the example above, the hue corner lies to the right at (217.6, 128), white at
    // the upper left near (83.2, 50.4) and black below it near (83.2, 205.6).
    const auto corner = [&](float a, float& x, float& y) {
        x = g.cx + std::cos(a) * g.triangle;
        y = g.cy - std::sin(a) * g.triangle;
    };
    corner(angle, g.hueX, g.hueY);
    corner(angle + kThirdTurn, g.whiteX, g.whiteY);
    corner(angle + kTwoThirdsTurn, g.blackX, g.blackY);
    return g;
}

// Solves q = wWhite * e1 + wBlack * e2 by dot products, with q, e1 and e2 measured from the hue
// corner; the hue weight is what remains to 1. Negative weights, which mean a point outside,
// become 0, and the rest is rescaled to sum to 1.
jx::ColorF HslWheelGeometry::project(float x, float y, float hue, float alpha) const {
    using namespace hsl_picker;
    const float e1x = whiteX - hueX, e1y = whiteY - hueY;
    const float e2x = blackX - hueX, e2y = blackY - hueY;
    const float qx = x - hueX, qy = y - hueY;
    const float d11 = e1x * e1x + e1y * e1y;
    const float d22 = e2x * e2x + e2y * e2y;
    const float d12 = e1x * e2x + e1y * e2y;
    const float den = d22 * d11 - d12 * d12;
    float wHue = 1.0f, wWhite = 0.0f, wBlack = 0.0f;
    // When the triangle has shrunk to a point the determinant is about 0; skipping the division
    // keeps the starting weights, which stand for the pure hue corner.
    if (std::fabs(den) > kDegenerate) {
        const float q1 = qx * e1x + qy * e1y;
        const float q2 = qx * e2x + qy * e2y;
        wWhite = (q1 * d22 - q2 * d12) / den;
        wBlack = (q2 * d11 - q1 * d12) / den;
        wHue = clamp01(1.0f - wWhite - wBlack);
    }
    const float cWhite = clamp01(wWhite);
    const float cBlack = clamp01(wBlack);
    const float sum = wHue + cWhite + cBlack;
    float nHue = wHue, nWhite = cWhite;
    if (sum > kDegenerate) {
        nHue = wHue / sum;
        nWhite = cWhite / sum;
    }
    // Saturation is the hue corner's weight, and lightness adds half of it to the white weight.
    // The centre, with weights of one third each, gives saturation 1/3 and lightness 1/6 + 1/3 =
    // 0.5. onPaint inverts this to place the marker, so the two formulas must change together.
    return {hue, clamp01(nHue), nHue * 0.5f + nWhite, alpha};
}

// ---- Wheel ----

QZHslColorWheel::QZHslColorWheel() {
    flags |= WidgetFlags::Focusable;
}

QZID QZHslColorWheel::getClassID() const {
    return jx::hashId(staticClassName());
}
jx::ImmutableString QZHslColorWheel::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(staticClassName());
}

float QZHslColorWheel::ratio() const {
    const DpiRatio dpi = getDpiRatio();
    return dpi.isIdentity() ? 1.0f : float(dpi.to) / float(dpi.from);
}

// The colour is stored before Changed goes out, so a handler that calls getColor sees the new
// value. The equality test also ends the round trip through the picker, which writes the wheel's
// own colour back. onEvent uses force when a drag starts or ends without a colour change.
void QZHslColorWheel::setHsla(jx::ColorF hsla, bool force) {
    if (!force && hsla == color) return;
    color = hsla;
    invalidatePaint();
    sendChanged(this, dragging);
}

// Without this, a grey set from outside would move the ring marker and the triangle to whatever
// hue came with it.
void QZHslColorWheel::setColorKeepHue(jx::ColorF hsla) {
    if (isAchromaticHsl(hsla)) hsla.r = color.r;
    setHsla(hsla, false);
}

// Handles press, drag and click by mapping the pointer through the same geometry that onPaint
// draws. Moves count only while the wheel has the capture. An empty padding rect is refused before
// any geometry is computed.
bool QZHslColorWheel::onEvent(const WidgetEvent& event) {
    using namespace hsl_picker;
    const bool pointer = event.type == EventType::Click || event.type == EventType::MouseDown ||
                         (event.type == EventType::MouseMove && getCapturedWidget() == this);
    const jx::RectT<int32_t> rect = getPaddingRect();
    if (!pointer || rect.w == 0 || rect.h == 0) return false;
    const HslWheelGeometry g = HslWheelGeometry::of(rect, ratio(), color.r);
    const float x = float(event.x), y = float(event.y);
    if (event.type == EventType::MouseDown) {
        setFocus(this, FocusReason::Pointer, false);
        const float d = std::hypot(x - g.cx, y - g.cy);
        // The press decides which part the drag controls, and later moves keep to it even when the
        // pointer leaves that part. A press outside the outer radius also counts as the triangle,
        // where project clamps it.
        dragMode = g.inner <= d && d <= g.outer ? DragMode::Ring : DragMode::Triangle;
    }
    const bool oldDragging = dragging;
    dragging = event.type != EventType::Click;
    jx::ColorF next = color;
    if (dragMode == DragMode::Ring) {
        // atan2 gives -0.5 to 0.5 turns, and the negative half is shifted up by one. A pointer
        // straight below the centre gives -0.25 and so hue 0.75. Saturation, lightness and alpha
        // stay as they were.
        next.r = std::atan2(g.cy - y, x - g.cx) * kInvTwoPi;
        if (next.r < 0.0f) next.r += 1.0f;
    } else {
        next = g.project(x, y, color.r, color.a);
    }
    // Forcing on a change of the dragging flag makes listeners hear the start and the end of a
    // drag even if the colour stayed the same, as when the press lands exactly on the current
    // colour.
    setHsla(next, dragging != oldDragging);
    return event.type != EventType::Click;
}

// Ends a drag that lost the capture before a Click arrived, so that listeners still get a final
// Changed. After a Click dragging is already false, and nothing is sent a second time.
void QZHslColorWheel::onCaptureChanged(bool captured) {
    if (captured || !dragging) return;
    dragging = false;
    dragMode = DragMode::None;
    sendChanged(this, false);
}

void QZHslColorWheel::drawMarker(DrawList* list, float x, float y, uint32_t markerColor) const {
    using namespace hsl_picker;
    const float k = ratio();
    const float r = (getCapturedWidget() == this ? kCapturedMarkerRadius : kMarkerRadius) * k;
    drawColorHandle(list, x, y, r, kMarkerLine * k, markerColor);
}

void QZHslColorWheel::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    using namespace hsl_picker;
    QZWidget::onPaint(list, props, clip);
    const jx::RectT<int32_t> rect = getPaddingRect();
    if (!list || rect.w < 1 || rect.h < 1) return;
    const HslWheelGeometry g = HslWheelGeometry::of(rect, ratio(), color.r);
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(g.outer > 0.0f)) return;

    const RingTable& table = ringTable();
    // Four floats per angle, inner x and y, then outer x and y. This is the vertex order the
    // table's colours and indices assume.
    float ring[2 * kRingVertices];
    for (uint32_t i = 0; i < kRingAngles; ++i) {
        ring[4 * i] = g.cx + table.cosines[i] * g.inner;
        ring[4 * i + 1] = g.cy - table.sines[i] * g.inner;
        ring[4 * i + 2] = g.cx + table.cosines[i] * g.outer;
        ring[4 * i + 3] = g.cy - table.sines[i] * g.outer;
    }
    list->drawMesh(ring, nullptr, kRingVertices, table.colors, kRingVertices, table.indices, kRingIndices,
                   kNoTexture);

    const uint32_t pure = jx::hslToColor(color.r, 1.0f, 0.5f, 1.0f).toWord();
    const float corners[6] = {g.hueX, g.hueY, g.whiteX, g.whiteY, g.blackX, g.blackY};
    const uint32_t cornerColors[3] = {pure, kWhite, kBlack};
    const uint16_t triangle[3] = {0, 1, 2};
    list->drawMesh(corners, nullptr, 3, cornerColors, 3, triangle, 3, kNoTexture);

    const float angle = kTwoPi * color.r;
    const float middle = kRingMiddle * g.outer;
    drawMarker(list, g.cx + std::cos(angle) * middle, g.cy - std::sin(angle) * middle, pure);

    // The inverse of HslWheelGeometry::project: the saturation is the hue corner's weight, white
    // gets the lightness less half the saturation, and black the remainder. Saturation 1/3 with
    // lightness 0.5 gives one third each, which is the triangle's centre.
    const float s = color.g, l = color.b;
    const float wWhite = std::max(l - s / 2.0f, 0.0f);
    const float wBlack = std::max(1.0f - s - (l - s / 2.0f), 0.0f);
    drawMarker(list, s * g.hueX + wWhite * g.whiteX + wBlack * g.blackX,
               s * g.hueY + wWhite * g.whiteY + wBlack * g.blackY, jx::hslToColor(color).toWord());
}

PreferredSize QZHslColorWheel::getPreferredContentSize(uint32_t available) {
    using namespace hsl_picker;
    PreferredSize size = QZWidget::getPreferredContentSize(available);
    const DpiRatio dpi = getDpiRatio();
    size.prefWidth = std::max(size.prefWidth, dpi.scale(kWheelSide));
    size.prefHeight = std::max(size.prefHeight, dpi.scale(kWheelSide));
    // The raised maximum lets a layout stretch the wheel well past its preferred side; the minimum
    // stays as the base class gives it.
    size.maxWidth = std::max(size.maxWidth, kMaxAtLeast);
    size.maxHeight = std::max(size.maxHeight, kMaxAtLeast);
    return size;
}

// ---- Picker ----

QZHslColorPicker::QZHslColorPicker() : QZBoxLayout(0) {
    using namespace hsl_picker;
    setGravity(kAllGravity);
    insertChildRelative(&wheel, ChildRelation::Before, nullptr, 0);
    wheel.setGravity(kAllGravity);
    insertChildRelative(&column, ChildRelation::Before, nullptr, 0);
    column.setGravity(kAllGravity);
    column.setDistribution(LayoutDistribution::Preferred);
    column.setCrossAxisSize(kCrossAvailable);
    for (QZBoxLayout& row : rows)
        column.insertChildRelative(&row, ChildRelation::Before, nullptr, 0);
    for (uint32_t f = 0; f < FieldCount; ++f) {
        QZBoxLayout& row = rows[kFields[f].row];
        labels[f].setText(jx::ImmutableString::fromLiteral(kFields[f].label));
        row.insertChildRelative(&labels[f], ChildRelation::Before, nullptr, 0);
        row.insertChildRelative(&fields[f], ChildRelation::Before, nullptr, 0);
        fields[f].setClampMin(0);
        fields[f].setClampMax(kFields[f].max);
        fields[f].setDigits(0);
        fields[f].setGravity(kLeftRight);
    }
    QZBoxLayout& hexRow = rows[kHexRow];
    labels[FieldCount].setText(jx::ImmutableString::fromLiteral("#:"));
    hexRow.insertChildRelative(&labels[FieldCount], ChildRelation::Before, nullptr, 0);
    hexRow.insertChildRelative(&hexField, ChildRelation::Before, nullptr, 0);
    hexField.setShowAlpha(false);
    hexField.setGravity(kLeftRight);
    // No screen sampling exists yet: the button is shown but never enabled.
    eyedropper.setText(jx::ImmutableString::fromLiteral("Eyedropper"));
    eyedropper.changeState(StateBits::Disabled, true);
    hexRow.insertChildRelative(&eyedropper, ChildRelation::Before, nullptr, 0);
    applySpacing();
    updateControls();
}

QZHslColorPicker::~QZHslColorPicker() {
    // The embedded parts leave the tree, leaves first, before their storage goes.
    const auto detach = [](QZWidget& w) {
        // A part that was already taken out has no parent and is skipped.
        if (QZWidget* parent = w.getParent()) parent->removeChild(&w, 0);
    };
    detach(eyedropper);
    detach(hexField);
    for (QZNumberEditInt& f : fields)
        detach(f);
    for (QZLabel& label : labels)
        detach(label);
    for (QZBoxLayout& row : rows)
        detach(row);
    detach(column);
    detach(wheel);
}

QZID QZHslColorPicker::getClassID() const {
    return jx::hashId(staticClassName());
}
jx::ImmutableString QZHslColorPicker::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(staticClassName());
}

// Spacings are scaled from the base constants each time, not from their current values, so
// repeated scale changes do not pile up rounding errors.
void QZHslColorPicker::applySpacing() {
    using namespace hsl_picker;
    const DpiRatio dpi = getDpiRatio();
    setSpacing(dpi.scale(kPickerSpacing));
    column.setSpacing(dpi.scale(kColumnSpacing));
    for (QZBoxLayout& row : rows)
        row.setSpacing(dpi.scale(kRowSpacing));
}

void QZHslColorPicker::onScaleFactorChanged(float oldScale) {
    QZBoxLayout::onScaleFactorChanged(oldScale);
    applySpacing();
}

// Pushes the picker's colour outwards and never reads it back. The scope must be in place before
// the first setter: if the resulting Changed events were handled, the rounded field values would
// overwrite the exact colour. A hue of 0.5014 shows as 181, which reads back as about 0.5028.
void QZHslColorPicker::updateControls() {
    using namespace hsl_picker;
    InflatingFlagScope quiet(this);
    // The RGB, CMYK and hex values come from this 8-bit colour, while H, S and L are taken from
    // the exact one and do not pick up its rounding.
    const jx::Color rgb = jx::hslToColor(color);
    wheel.setColorKeepHue(color);
    const jx::ColorCMYK cmyk = jx::colorToCmyk(rgb);
    // The entries must follow the order of Field, since the loop below uses one index for both.
    const int32_t values[FieldCount] = {
        rgb.r,
        rgb.g,
        rgb.b,
        int32_t(std::round(color.r * float(kDegreesPerTurn))),
        roundedPercent(color.g),
        roundedPercent(color.b),
        roundedPercent(cmyk.c),
        roundedPercent(cmyk.m),
        roundedPercent(cmyk.y),
        roundedPercent(cmyk.k),
    };
    for (uint32_t f = 0; f < FieldCount; ++f)
        fields[f].setNumberValue(values[f], false, false);
    hexField.setColor(rgb);
}

// Reads the sender's whole group, because one edited number makes a colour only together with its
// neighbours. Fields outside the group are ignored; they are rewritten by updateControls
// afterwards.
bool QZHslColorPicker::colorFromSender(const QZWidget* sender, jx::ColorF& out) const {
    using namespace hsl_picker;
    const auto value = [this](Field f) { return fields[f].getNumber(); };
    jx::Color packed;
    if (sender == &fields[R] || sender == &fields[G] || sender == &fields[B]) {
        // The narrowing casts lose nothing, because these three fields are clamped to 0 to 255.
        packed = jx::Color(uint8_t(value(R)), uint8_t(value(G)), uint8_t(value(B)), 255);
    } else if (sender == &fields[H] || sender == &fields[S] || sender == &fields[L]) {
        // H, S and L skip the 8-bit colour below, so 180, 100, 50 becomes 0.5, 1, 0.5 directly. A
        // hue typed while the saturation is 0 therefore stays in the picker's colour and takes
        // effect once the saturation is raised.
        out = {float(value(H)) * kInvDegrees, float(value(S)) * kPercent, float(value(L)) * kPercent, 1.0f};
        return true;
    } else if (sender == &fields[C] || sender == &fields[M] || sender == &fields[Y] || sender == &fields[K]) {
        packed = jx::cmykToColor({float(value(C)) * kPercent, float(value(M)) * kPercent,
                                  float(value(Y)) * kPercent, float(value(K)) * kPercent, 1.0f});
    } else if (sender == &hexField) {
        packed = hexField.getColor();
    } else {
        return false;
    }
    out = jx::colorToHsl(packed);
    // Equal R, G and B carry no hue, so the picker's current one is kept; otherwise passing
    // through grey would reset the H field.
    if (isAchromaticHsl(out)) out.r = color.r;
    return true;
}

// Each accepted change takes the same path: store the colour, bring the controls into step, then
// send the picker's own Changed, so a listener finds the controls already agreeing.
bool QZHslColorPicker::onEvent(const WidgetEvent& event) {
    if (event.type != EventType::Changed) return QZBoxLayout::onEvent(event);
    if (event.target == &wheel) {
        color = wheel.getColor();
        updateControls();
        // Passes on the wheel's drag state, so listeners can tell a running drag from its end.
        // Edits in the fields are reported as finished at once.
        sendChanged(this, event.inProgress != 0);
        return true;
    }
    jx::ColorF next;
    if (!colorFromSender(event.target, next)) return QZBoxLayout::onEvent(event);
    color = next;
    updateControls();
    sendChanged(this, false);
    return true;
}

} // namespace qz
