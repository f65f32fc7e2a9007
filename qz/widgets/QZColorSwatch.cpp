// The colour swatch: its colour, painting as a rectangle or a disc, and the picker popup of an editable
// swatch.
#include "qz/widgets/QZColorSwatch.h"

#include "qz/core/WidgetEvent.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/ColorPopupEvents.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZPopupWindow.h"

#include <algorithm>

namespace qz {

namespace color_swatch {

constexpr uint32_t kFillAA = 4;
constexpr uint32_t kStrokeJoinAA = 17;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kCheckerGrey = 0xFFD3D3D3u;
// Cell side before DPI scaling; both paint methods scale it when they draw.
constexpr int32_t kCheckerCell = 4;
constexpr int32_t kDefaultSide = 60;

} // namespace color_swatch

// Converts without the hue retention the picker applies, so a packed grey brings whatever hue the
// conversion gives it.
void QZColorSwatch::setColor(jx::Color value) {
    setColorHsv(jx::colorToHsv(value));
}

// Clamping comes before the comparison, so a value of 1.2 over a stored 1.0 counts as unchanged.
// It also turns NaN into 0, which would otherwise differ on every call and repaint each time.
void QZColorSwatch::setColorHsv(jx::ColorF hsva) {
    hsva = clampHsva(hsva);
    if (!hsvaDiffers(hsva, color)) return;
    color = hsva;
    invalidatePaint();
}

void QZColorSwatch::setEditable(bool on) {
    editable = on;
    if (on)
        flags |= WidgetFlags::Focusable;
    else
        flags &= ~WidgetFlags::Focusable;
}

void QZColorSwatch::setCircle(bool on) {
    if (on == circle) return;
    circle = on;
    invalidatePaint();
}

// Handles three things in order: closing an open popup, a click on the swatch itself, and a change
// coming from the picker inside the popup. A swatch that is not editable leaves all events alone.
bool QZColorSwatch::onEvent(const WidgetEvent& event) {
    if (!editable) return false;
    if (QZPopupWindow* open = popup.get()) {
        // The press or command that closes the popup is consumed here, so it does not go on to the
        // click test below and open the popup again.
        if (color_popup::isOutsidePress(open, event) || color_popup::isCloseCommand(event)) {
            QZBaseWindow::close(open);
            return true;
        }
    }
    // A click toggles: it closes an open popup and otherwise opens one that starts from the packed
    // current colour.
    if (color_popup::isClickOn(this, event)) {
        if (QZPopupWindow* open = popup.get())
            QZBaseWindow::close(open);
        else
            popup.set(openColorPickerPopup(this, getColor(), ColorPickerOptions{1, 0, 1}));
        return true;
    }
    QZColorPicker* picker = color_popup::pickerOf(event);
    if (!picker) return false;
    const bool inProgress = event.inProgress != 0;
    const jx::ColorF next = clampHsva(picker->getColorHsv());
    // A repeat is dropped only when both the colour and the progress state are the same. When a
    // drag ends on the colour already shown, inProgress goes from true to false and the final
    // Changed is still sent.
    if (inProgress == lastInProgress && !hsvaDiffers(next, color)) return true;
    lastInProgress = inProgress;
    // The picker's HSVA is taken over directly, so the hue survives a choice of black or grey.
    color = next;
    invalidatePaint();
    sendChanged(this, lastInProgress);
    return true;
}

PreferredSize QZColorSwatch::getPreferredContentSize(uint32_t available) {
    PreferredSize size = QZWidget::getPreferredContentSize(available);
    // The default square is used only when the base class asks for neither width nor height; one
    // nonzero side is enough to keep the base result. The maximum sizes are raised where needed so
    // that they do not fall below the preferred ones.
    if (size.prefWidth != 0 || size.prefHeight != 0) return size;
    const int32_t side = getDpiRatio().scale(color_swatch::kDefaultSide);
    size.prefWidth = side;
    size.prefHeight = side;
    size.maxWidth = std::max(size.maxWidth, side);
    size.maxHeight = std::max(size.maxHeight, side);
    return size;
}

void QZColorSwatch::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    QZWidget::onPaint(list, props, clip);
    jx::RectT<int32_t> r = getPaddingRect();
    if (circle) {
        // The disc uses the largest centred square: a padding box 100 wide and 60 high gives side
        // 60, moved right by 20.
        const int32_t side = std::min(r.w, r.h);
        r = {r.x + (r.w - side) / 2, r.y + (r.h - side) / 2, side, side};
    }
    if (!list || r.w <= 0 || r.h <= 0) return;
    if (circle)
        paintCircle(list, r);
    else
        paintRectangle(list, r);
}

void QZColorSwatch::paintCircle(DrawList* list, const jx::RectT<int32_t>& r) {
    using namespace color_swatch;
    // The checkerboard fills a rectangle, so a rounded clip with half the side as radius cuts it
    // to the disc before the translucent colour goes over it.
    if (color.a < 1.0f) {
        const float radius = float(r.w) / 2.0f;
        list->pushRoundedClip(float(r.x), float(r.y), float(r.w), float(r.h), radius, radius, radius, radius);
        list->fillCheckerboard(r, getDpiRatio().scale(kCheckerCell), kWhite, kCheckerGrey);
        list->popRoundedClip();
    }
    list->beginPath();
    list->ellipseInRect(r);
    list->fill(jx::hsvToColor(color).toWord(), kFillAA);
    const css::ComputedStyle* style = getCurrentStyleEntry();
    if (!style) return;
    // The disc has a single outline, taken from the first border side.
    const float bw = style->borderWidth[0] * getScaleFactor();
    const uint32_t borderColor = style->borderColor[0];
    if (!(bw > 0.0f) || (borderColor >> 24) == 0) return;
    // The radius is reduced by half the border width because a stroke is centred on its path: for
    // a 60 pixel disc and a border of 2 the path has radius 29 and the stroke covers 28 to 30.
    list->beginPath();
    list->ellipse(float(r.x) + float(r.w) / 2.0f, float(r.y) + float(r.h) / 2.0f,
                  float(r.w) / 2.0f - bw / 2.0f, float(r.h) / 2.0f - bw / 2.0f);
    list->stroke(borderColor, bw, kStrokeJoinAA);
}

void QZColorSwatch::paintRectangle(DrawList* list, const jx::RectT<int32_t>& r) {
    using namespace color_swatch;
    const css::ComputedStyle* style = getCurrentStyleEntry();
    const bool clipped = style && style->hasCornerRadii();
    if (clipped) {
        // The clip follows the corners of the whole widget, in local coordinates from 0, while the
        // colour fills only the padding box. A percentage radius refers to the shorter side: 20
        // percent of 100 by 50 is 10 pixels.
        const float width = float(rect.w), height = float(rect.h);
        float radii[4];
        for (int i = 0; i < 4; ++i)
            radii[i] = style->radiusPercent[i] ? style->radius[i] * 0.01f * std::min(width, height)
                                               : style->radius[i] * getScaleFactor();
        css::fitCornerRadii(width, height, radii[0], radii[1], radii[2], radii[3]);
        list->pushRoundedClip(0.0f, 0.0f, width, height, radii[0], radii[1], radii[2], radii[3]);
    }
    const jx::Color packed = jx::hsvToColor(color);
    if (color.a < 1.0f) {
        const jx::Color opaque(packed.r, packed.g, packed.b, 255);
        list->fillCheckerboard(r, getDpiRatio().scale(kCheckerCell), kWhite, kCheckerGrey);
        // The left half shows the colour without its opacity, the right half with it over the
        // checkerboard. The right half takes the odd pixel: a width of 61 splits into 30 and 31.
        list->fillRectI({r.x, r.y, r.w / 2, r.h}, opaque.toWord());
        list->fillRectI({r.x + r.w / 2, r.y, r.w - r.w / 2, r.h}, packed.toWord());
    } else {
        list->fillRectI(r, packed.toWord());
    }
    // The pop must match the push above, or the clip would stay on for whatever is drawn next.
    if (clipped) list->popRoundedClip();
}

} // namespace qz
