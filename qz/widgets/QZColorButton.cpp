// The colour button: its colour held by the face swatch, the picker popup it opens and closes, and the
// popup routine the editable swatch shares.
#include "qz/widgets/QZColorButton.h"

#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/ColorPopupEvents.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZPopupWindow.h"

#include <algorithm>

namespace qz {

namespace color_button {

// Keeps the button's colour in its swatch and nowhere else, and runs the picker popup around it. A
// click opens the popup; the picker's Changed events come back to onEvent, which hands the colour
// to takePickerColor, and that writes the swatch and sends the button's own Changed. While a popup
// is open, outside presses and close commands are looked at before clicks. Closing never resets
// the popup pointer, so the code relies on it giving null once the window is gone.
constexpr uint32_t kAllGravity = 15;
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kPreferredWidth = 40;
constexpr int32_t kPreferredHeight = 20;
constexpr int32_t kMaximum = 10000;
constexpr int32_t kPopupGap = 2;
constexpr int32_t kBelowAnchor = 3;

} // namespace color_button

QZPopupWindow* openColorPickerPopup(QZWidget* anchor, jx::Color packed, ColorPickerOptions options) {
    if (!anchor) return nullptr;
    auto* popup = new QZPopupWindow(anchor, 0);
    auto* picker = new QZColorPicker;
    picker->setId(color_popup::kPickerId);
    picker->setShowOpacity(options.showOpacity != 0);
    picker->setShowHex(options.showHex != 0);
    picker->setHexUppercase(options.hexUppercase != 0);
    // A new picker already has a colour of its own. Black or grey carries no hue, so the picker's
    // hue is kept for those. The false means no forced Changed.
    if (packed != picker->getColor())
        picker->setColorHsv(hsvaWithRetainedHue(picker->getColorHsv(), packed), false);
    picker->setGravity(color_button::kAllGravity);
    picker->addCssClass(jx::hashId("category-toolbar"));
    popup->addChildRelative(picker, ChildRelation::Before, nullptr, 0);

    PopupShowRequest request;
    const int16_t gap = int16_t(anchor->getDpiRatio().scale(color_button::kPopupGap));
    request.insets[1] = gap;
    request.insets[3] = gap;
    request.side = color_button::kBelowAnchor;
    request.matchWidth = 1;
    request.maxWidth = -1;
    popup->show(request);
    return popup;
}

QZColorButton::QZColorButton() {
    addCssClass(jx::hashId("flat"));
    setTextAlign(color_button::kAlignLeft);
    swatch.setGravity(color_button::kAllGravity);
    swatch.addCssClass(jx::hashId("border"));
    addChildRelative(&swatch, ChildRelation::Before, nullptr, 0);
}

QZColorButton::~QZColorButton() {
    // The swatch is a member, so it has to leave its parent before its own destructor runs.
    if (QZWidget* holder = swatch.getParent()) holder->removeChild(&swatch, 0);
}

void QZColorButton::setColor(jx::Color value) {
    setColorHsv(jx::colorToHsv(value));
}

void QZColorButton::setColorHsv(jx::ColorF hsva) {
    hsva = clampHsva(hsva);
    // Compared after clamping, so an out-of-range value that clamps to the stored colour counts as
    // unchanged.
    if (!hsvaDiffers(hsva, swatch.getColorHsv())) return;
    {
        // The scope covers just the swatch update and ends before sendChanged, so the button's own
        // report goes out without the flag.
        InflatingFlagScope quiet(this);
        swatch.setColorHsv(hsva);
        swatch.invalidatePaint();
    }
    sendChanged(this, false);
}

void QZColorButton::takePickerColor(jx::ColorF hsva, bool force) {
    hsva = clampHsva(hsva);
    if (!force && !hsvaDiffers(hsva, swatch.getColorHsv())) return;
    {
        InflatingFlagScope quiet(this);
        swatch.setColorHsv(jx::colorToHsv(jx::hsvToColor(hsva)));
    }
    sendChanged(this, lastInProgress);
}

bool QZColorButton::onEvent(const WidgetEvent& event) {
    if (QZPopupWindow* open = popup.get()) {
        if (color_popup::isOutsidePress(open, event)) {
            QZBaseWindow::close(open);
            // The release of this press must not click the button into opening a new popup.
            setPointerDragged(true);
            return true;
        }
        if (color_popup::isCloseCommand(event)) {
            QZBaseWindow::close(open);
            return true;
        }
    }
    if (color_popup::isClickOn(this, event)) {
        if (QZPopupWindow* open = popup.get())
            QZBaseWindow::close(open);
        else
            popup.set(openColorPickerPopup(this, getColor(), options));
        return true;
    }
    if (event.type == EventType::Changed && event.getTargetID() == color_popup::kPickerId) {
        QZColorPicker* picker = color_popup::pickerOf(event);
        if (!picker) return false;
        const bool inProgress = event.inProgress != 0;
        // A drag that ends where it last moved brings the same colour with inProgress going from
        // true to false. Forcing on that flip still gives listeners a final Changed.
        const bool force = inProgress != lastInProgress;
        // Stored before the call below, because takePickerColor sends this value along with its
        // Changed.
        lastInProgress = inProgress;
        takePickerColor(picker->getColorHsv(), force);
        return true;
    }
    return QZButton::onEvent(event);
}

PreferredSize QZColorButton::getPreferredContentSize(uint32_t) {
    const DpiRatio dpi = getDpiRatio();
    PreferredSize size;
    size.prefWidth = dpi.scale(color_button::kPreferredWidth);
    size.prefHeight = dpi.scale(color_button::kPreferredHeight);
    // The maximum is left unscaled; it just leaves room to grow past the 40 by 20 preferred size.
    size.maxWidth = color_button::kMaximum;
    size.maxHeight = color_button::kMaximum;
    return size;
}

} // namespace qz
