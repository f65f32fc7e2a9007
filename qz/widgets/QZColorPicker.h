// qz::QZColorPicker: a panel that chooses one colour with opacity from a saturation/value square, a hue
// strip, an opacity strip and an optional hexadecimal field, and the three inner controls it is made of.
// Colours are kept as HSVA (jx::ColorF fields r, g, b, a carry hue, saturation, value, alpha in 0..1), so
// hue and saturation survive black and greys; packed colours are converted on the way in and out.
#pragma once

#include "jx/Color.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZHexColorEditField.h"

namespace qz {

class PropertyList;

// 1 above 1, the value when above 0, else 0; NaN gives 0.
inline float clampUnit(float v) noexcept {
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}
// Every component through clampUnit.
inline jx::ColorF clampHsva(jx::ColorF c) noexcept {
    return {clampUnit(c.r), clampUnit(c.g), clampUnit(c.b), clampUnit(c.a)};
}
// Whether any component differs, by exact float comparison (so NaN always differs).
inline bool hsvaDiffers(const jx::ColorF& a, const jx::ColorF& b) noexcept {
    return !(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
}
// The HSVA of `packed`, repaired where the packed form cannot carry a component: a value below 1/255 keeps
// current's hue and saturation, else a saturation below 1/255 keeps current's hue.
jx::ColorF hsvaWithRetainedHue(jx::ColorF current, jx::Color packed);

// The square: saturation grows to the right, value upwards. Application thread only.
class QZColorSaturationValueSelector : public QZWidget {
    QZOBJECT(QZColorSaturationValueSelector, QZWidget)

public:
    // Stores, repaints and reports Changed (in progress while dragging) unless unchanged and not forced.
    // Components are clamped to 0..1.
    void setColor(jx::ColorF hsva, bool force);
    jx::ColorF getColor() const noexcept { return color; }
    bool isDragging() const noexcept { return dragging; }

    // Style rules see the square as a plain widget.
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onCaptureChanged(bool captured) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    jx::ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
    bool dragging = false;
};

// The vertical hue strip, hue 0 at the top and 1 at the bottom; its double value is the hue.
class QZColorHueSlider : public QZWidget {
    QZOBJECT(QZColorHueSlider, QZWidget)

public:
    // As the selector's setColor, for the hue alone.
    void setHue(float hue, bool force);
    float getHue() const noexcept { return hue; }
    bool isDragging() const noexcept { return dragging; }

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onCaptureChanged(bool captured) override;
    void setValueDouble(double value) override { setHue(float(value), false); }
    double getValueDouble() const override { return hue; }
    int32_t getValueKind() const override { return 2; }
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    float hue = 0.0f;
    bool dragging = false;
};

// The vertical opacity strip over a checkerboard, opaque at the top; its double value is the alpha.
class QZColorOpacitySlider : public QZWidget {
    QZOBJECT(QZColorOpacitySlider, QZWidget)

public:
    void setAlpha(float alpha, bool force);
    // Stores the colour the ramp shows; reports Changed only when the alpha differs.
    void setColor(jx::ColorF hsva);
    jx::ColorF getColor() const noexcept { return color; }
    bool isDragging() const noexcept { return dragging; }

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onCaptureChanged(bool captured) override;
    void setValueDouble(double value) override { setAlpha(float(value), false); }
    double getValueDouble() const override { return color.a; }
    int32_t getValueKind() const override { return 2; }
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    jx::ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
    bool dragging = false;
};

class QZColorPicker : public QZWidget {
    QZOBJECT(QZColorPicker, QZWidget)

public:
    QZColorPicker();
    ~QZColorPicker() override;

    // Nothing when `packed` is the current colour's packed form; else setColorHsv with hue retention.
    void setColor(jx::Color packed);
    jx::Color getColor() const { return jx::hsvToColor(color); }
    // Stores the colour (alpha 1 while the opacity strip is hidden), pushes it into the children and
    // reports Changed when something differed or when forced.
    void setColorHsv(jx::ColorF hsva, bool force);
    jx::ColorF getColorHsv() const noexcept { return color; }
    // Turning it off also makes the colour opaque and reports Changed.
    void setShowOpacity(bool on);
    void setShowHex(bool on);
    void setHexUppercase(bool on);
    bool getShowOpacity() const noexcept { return showOpacity; }
    bool getShowHex() const noexcept { return showHex; }
    bool getHexUppercase() const noexcept { return hexUppercase; }

    QZColorSaturationValueSelector& getSelector() noexcept { return selector; }
    QZColorHueSlider& getHueSlider() noexcept { return hueSlider; }
    QZColorOpacitySlider& getOpacitySlider() noexcept { return opacitySlider; }
    QZHexColorEditField& getHexField() noexcept { return hexField; }

    bool onEvent(const WidgetEvent& event) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onScaleFactorChanged(float oldScale) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    void syncChildren();
    void applySpacing();

    jx::ColorF color{0.0f, 0.0f, 0.0f, 1.0f};
    QZBoxLayout column{1};
    QZBoxLayout row{0};
    QZColorSaturationValueSelector selector;
    QZColorHueSlider hueSlider;
    QZColorOpacitySlider opacitySlider;
    QZHexColorEditField hexField;
    bool showOpacity = true;
    bool showHex = false;
    bool hexUppercase = true;
    bool lastInProgress = false;
};

} // namespace qz
