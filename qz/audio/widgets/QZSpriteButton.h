// qz::QZSpriteButton: a push or toggle button drawn from a two-frame image strip (off on top, on below)
// that the style sheet supplies as the widget's state image.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZSpriteButton : public QZWidget {
    QZOBJECT(QZSpriteButton, QZWidget)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    QZSpriteButton();

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onScaleFactorChanged(float oldScale) override;
    // On when v is not 0; a change repaints and dispatches Changed.
    void setValue(int64_t v) override;
    int64_t getValue() const override { return on ? 1 : 0; }
    int32_t getValueKind() const override { return 4; }

    void setToggle(bool t) noexcept { toggle = t; }
    bool isToggle() const noexcept { return toggle; }
    bool isOn() const noexcept { return on; }

private:
    void updateSizeFromImage();

    bool on = false;
    // Each press flips `on`; otherwise it lasts while pressed.
    bool toggle = false;
    bool sendingClick = false;
};

} // namespace qz
