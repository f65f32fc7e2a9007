// qz::QZHslColorWheel chooses a colour in HSL: a hue ring around a triangle whose corners are the pure
// hue, white and black. qz::QZHslColorPicker puts integer fields for RGB, HSL and CMYK and a hex field
// beside the wheel and keeps them all in step with one HSLA colour (jx::ColorF fields r, g, b, a carry
// hue, saturation, lightness and alpha in 0..1).
#pragma once

#include "jx/Color.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZHexColorEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZNumberEdit.h"

namespace qz {

// Where the wheel's parts lie in a padding rect: the ring between `inner` and `outer` around (cx, cy),
// and the triangle's corners (pure hue, white, black) at radius g, y growing downwards.
struct HslWheelGeometry {
    float cx = 0.0f, cy = 0.0f;
    float outer = 0.0f, inner = 0.0f, triangle = 0.0f;
    float hueX = 0.0f, hueY = 0.0f, whiteX = 0.0f, whiteY = 0.0f, blackX = 0.0f, blackY = 0.0f;

    static HslWheelGeometry of(const jx::RectT<int32_t>& rect, float ratio, float hue);
    // The saturation and lightness of the point's projection into the triangle (the point clamped to its
    // nearest part); a degenerate triangle gives the pure hue corner.
    jx::ColorF project(float x, float y, float hue, float alpha) const;
};

// True when the colour has no hue worth keeping: saturation or lightness below one byte step, or a
// lightness above 254/255.
bool isAchromaticHsl(const jx::ColorF& hsla);

// Application thread only.
class QZHslColorWheel : public QZWidget {
    QZOBJECT(QZHslColorWheel, QZWidget)

public:
    enum class DragMode : int32_t { None = 0, Ring = 1, Triangle = 2 };

    QZHslColorWheel();

    // Stores, repaints and reports Changed (in progress while dragging) unless all four components are
    // equal and not forced.
    void setHsla(jx::ColorF hsla, bool force);
    // setHsla (not forced) with the wheel's own hue kept for an achromatic colour.
    void setColorKeepHue(jx::ColorF hsla);
    jx::ColorF getColor() const noexcept { return color; }
    DragMode getDragMode() const noexcept { return dragMode; }
    bool isDragging() const noexcept { return dragging; }

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onCaptureChanged(bool captured) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    void drawMarker(DrawList* list, float x, float y, uint32_t markerColor) const;
    float ratio() const;

    jx::ColorF color{0.0f, 1.0f, 0.5f, 1.0f};
    DragMode dragMode = DragMode::None;
    bool dragging = false;
};

// Application thread only.
class QZHslColorPicker : public QZBoxLayout {
    QZOBJECT(QZHslColorPicker, QZBoxLayout)

public:
    // The fields in the order their rows show them.
    enum Field : uint32_t { R, G, B, H, S, L, C, M, Y, K, FieldCount };

    QZHslColorPicker();
    ~QZHslColorPicker() override;

    jx::ColorF getColor() const noexcept { return color; }
    // Copies the colour into the wheel and every field; their Changed events stop at the picker.
    void updateControls();

    QZHslColorWheel& getWheel() noexcept { return wheel; }
    QZNumberEditInt& getField(Field f) noexcept { return fields[f]; }
    QZHexColorEditField& getHexField() noexcept { return hexField; }
    QZButton& getEyedropper() noexcept { return eyedropper; }

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onScaleFactorChanged(float oldScale) override;

private:
    // The colour a field or the hex field asks for; false for another sender.
    bool colorFromSender(const QZWidget* sender, jx::ColorF& out) const;
    void applySpacing();

    static constexpr uint32_t kRows = 4;
    static constexpr uint32_t kLabels = FieldCount + 1;

    jx::ColorF color{0.0f, 1.0f, 0.5f, 1.0f};
    QZHslColorWheel wheel;
    QZBoxLayout column{1};
    QZBoxLayout rows[kRows] = {QZBoxLayout{0}, QZBoxLayout{0}, QZBoxLayout{0}, QZBoxLayout{0}};
    QZLabel labels[kLabels];
    QZNumberEditInt fields[FieldCount];
    QZHexColorEditField hexField;
    QZButton eyedropper;
};

} // namespace qz
