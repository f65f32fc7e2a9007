// qz::QZProgressSpinner: a busy indicator that turns while its value is positive (0.75 turns per second
// at speed 1, from the UI defaults).
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZProgressSpinner : public QZWidget {
    QZOBJECT(QZProgressSpinner, QZWidget)

public:
    // Spinning while the value is positive; starting repaints.
    void setValue(int64_t value) override;
    int64_t getValue() const override { return spinning; }
    int32_t getValueKind() const override { return 3; }
    // Advances the angle by the frame's time, turns the widget about its centre and asks for the next
    // frame while spinning.
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

    void setSpeed(float value) { speed = value; }
    float getSpeed() const noexcept { return speed; }

    // --- Reflection (QZProgressSpinnerProperties.cpp): "speed", stored as written.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    float getAngle() const noexcept { return angle; }

private:
    float angle = 0.0f; // radians
    float speed = 1.0f;
    uint8_t spinning = 0;
};

} // namespace qz
