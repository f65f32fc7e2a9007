// qz::QZColorButton: a push button whose face is a colour swatch; a click opens (or closes) a colour picker
// in a popup, and the button takes every colour chosen there. qz::openColorPickerPopup builds that popup
// for the button and the editable swatch alike.
#pragma once

#include "jx/Color.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZColorSwatch.h"
#include "qz/widgets/QZPopupWindow.h"

#include <cstdint>

namespace qz {

// How the popup's picker starts.
struct ColorPickerOptions {
    uint8_t showOpacity = 1;
    uint8_t showHex = 0;
    uint8_t hexUppercase = 1;
};

// Shows a new picker (widget id "color_picker") at `packed` in a popup below the anchor, at least as wide
// as it; events from the picker reach the anchor's onEvent. Null for a null anchor.
QZPopupWindow* openColorPickerPopup(QZWidget* anchor, jx::Color packed, ColorPickerOptions options);

// Application thread only.
class QZColorButton : public QZButton {
    QZOBJECT(QZColorButton, QZButton)

public:
    QZColorButton();
    ~QZColorButton() override;

    // Converted without hue retention, then setColorHsv.
    void setColor(jx::Color value);
    // Stores and repaints, then reports Changed; nothing when all four components are unchanged.
    void setColorHsv(jx::ColorF hsva);
    jx::Color getColor() const { return swatch.getColor(); }
    jx::ColorF getColorHsv() const noexcept { return swatch.getColorHsv(); }
    // A picker's colour through the packed form; reports Changed unless equal before that and not forced,
    // so a change below 8-bit precision still reports one.
    void takePickerColor(jx::ColorF hsva, bool force);
    // Read when the next popup opens.
    void setShowOpacity(bool on) { options.showOpacity = on; }
    void setShowHex(bool on) { options.showHex = on; }
    void setHexUppercase(bool on) { options.hexUppercase = on; }
    bool getShowOpacity() const noexcept { return options.showOpacity != 0; }
    bool getShowHex() const noexcept { return options.showHex != 0; }
    bool getHexUppercase() const noexcept { return options.hexUppercase != 0; }
    QZPopupWindow* getPopup() const { return popup.get(); }
    QZColorSwatch& getSwatch() noexcept { return swatch; }

    bool onEvent(const WidgetEvent& event) override;
    int32_t getValueKind() const override { return 0; }
    PreferredSize getPreferredContentSize(uint32_t available) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    QZColorSwatch swatch;
    WidgetSafePtrT<QZPopupWindow> popup;
    ColorPickerOptions options;
    bool lastInProgress = false;
};

} // namespace qz
