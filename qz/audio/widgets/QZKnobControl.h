// qz::QZKnobControl: a small rotary control drawn with arcs over 280 degrees of travel, dragged
// vertically.
#pragma once

#include "qz/audio/widgets/StyleColorKey.h"
#include "qz/core/QZWidget.h"

#include <functional>

namespace qz {

// Application thread only.
class QZKnobControl : public QZWidget {
    QZOBJECT(QZKnobControl, QZWidget)

public:
    QZKnobControl() = default;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // Clamps into the range; a change repaints and dispatches Changed. A NaN changes nothing.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return double(value); }
    int32_t getValueKind() const override { return 2; }

    // Stores a value clamped into the range with its angle and tells onChange; no event.
    void setKnobValue(float v);
    float getAngle() const { return angle; }

    std::function<void(float value)> onChange;
    float x = 0.0f, y = 0.0f, radius = 16.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;

private:
    void refreshColors(const PaintProps& props);

    float value = 0.0f;
    float angle = -140.0f;
    uint32_t valueArc = 0xff007fffu, outerArc = 0xb3808080u, innerArc = 0x80ffffffu, pointer = 0xffffffffu;
    StyleColorKey colorKey;
    // The vertical movement since the drag's reference: the core hands each move's own movement, and
    // moves too small to change the value must add up.
    int32_t heldDy = 0;
};

} // namespace qz
