// qz::QZColorSwatch: one colour shown as a rectangle (the opaque and the translucent colour side by side
// when it has opacity) or as a disc. An editable swatch opens a colour picker in a popup on a click and
// takes every colour chosen there.
#pragma once

#include "jx/Color.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZPopupWindow.h"

namespace qz {

class PropertyList;

// Application thread only.
class QZColorSwatch : public QZWidget {
    QZOBJECT(QZColorSwatch, QZWidget)

public:
    // The colour as HSVA; repaints when it changes. Neither reports Changed.
    void setColor(jx::Color value);
    void setColorHsv(jx::ColorF hsva);
    jx::Color getColor() const { return jx::hsvToColor(color); }
    jx::ColorF getColorHsv() const noexcept { return color; }
    // Also makes the swatch focusable, or not.
    void setEditable(bool on);
    bool isEditable() const noexcept { return editable; }
    void setCircle(bool on);
    bool isCircle() const noexcept { return circle; }
    // The open picker popup, or null.
    QZPopupWindow* getPopup() const { return popup.get(); }

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    void paintCircle(DrawList* list, const jx::RectT<int32_t>& r);
    void paintRectangle(DrawList* list, const jx::RectT<int32_t>& r);

    jx::ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
    WidgetSafePtrT<QZPopupWindow> popup;
    bool circle = false;
    bool editable = false;
    bool lastInProgress = false;
};

} // namespace qz
