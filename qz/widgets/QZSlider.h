// qz::QZSlider: a double value between a minimum and a maximum edited with a thumb on a track, with a
// range fill from the track's start to the thumb. A power bends the value curve (separately on both sides
// of zero for ranges that straddle it). Thumb drags (20 times finer with Ctrl), presses anywhere on the
// track, the wheel and, after Enter, the arrow keys change it.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZSliderThumb : public QZWidget {
    QZOBJECT(QZSliderThumb, QZWidget)

public:
    // Pressed while it holds the pointer; its release ends a drag of the slider (and the pointer lock).
    void onCaptureChanged(bool captured) override;
};

class QZSliderRange : public QZWidget {
    QZOBJECT(QZSliderRange, QZWidget)
};

class QZSlider : public QZWidget {
    QZOBJECT(QZSlider, QZWidget)

public:
    using Thumb = QZSliderThumb;
    using Range = QZSliderRange;

    // Option bits.
    static constexpr uint8_t kDragDirect = 0x01;
    static constexpr uint8_t kWheel = 0x02;
    static constexpr uint8_t kMouseLock = 0x04;
    static constexpr uint8_t kDragging = 0x08;

    QZSlider();
    ~QZSlider() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onMoved(int32_t oldX, int32_t oldY) override;
    void setValue(int64_t value) override;
    void setValueDouble(double value) override;
    // The value truncated toward zero.
    int64_t getValue() const override;
    double getValueDouble() const override { return value; }
    int32_t getValueKind() const override { return 2; }

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return axis; }
    // minimum = the smaller of a and b, maximum = b; the value is clamped into it (reporting a move).
    // Non-finite ends are refused.
    void setRange(double a, double b);
    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    // Only finite powers above 0 are taken; the value stays.
    void setPower(double power);
    double getPower() const noexcept { return power; }
    void setMouseLock(bool on);
    void setOption(uint8_t bit, bool on) { options = on ? (options | bit) : (options & ~bit); }
    bool hasOption(uint8_t bit) const noexcept { return (options & bit) != 0; }

    // The value curve.
    double zeroFraction() const;
    double valueToFraction() const;
    double fractionToValue(double fraction) const;
    // Clamps into the range; a change re-places thumb and range and reports Changed (in progress while
    // `dragging`). A NaN is refused.
    void setValueInternal(double v, bool dragging);
    // Moves the fraction by the larger of the two deltas (1 % per unit); answers whether the value changed.
    bool applyWheel(float dx, float dy);
    void updateThumbAndRange();
    bool isThumbDragged() const;

    Thumb& getThumb() noexcept { return thumb; }
    Range& getRange() noexcept { return range; }

private:
    friend class QZSliderThumb;
    double clampToRange(double v) const;
    // The track length the thumb travels: padding-rect length less the thumb's.
    int32_t travelLength();
    jx::Vec2T<int32_t> thumbPreferredSize();

    Range range;
    Thumb thumb;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
    double power = 1.0;
    double dragSpeeds[2] = {1.0, 0.05}; // normal, with Ctrl held
    int32_t axis = 0;
    uint8_t options = 0;
};

} // namespace qz
