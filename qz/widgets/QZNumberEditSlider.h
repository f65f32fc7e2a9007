// qz::QZNumberEditSlider: a slider and a floating-point number field that show one value. The field sits
// before or after the slider in a box layout, or lies over it ("overlay") and becomes a text field only
// on Ctrl+press. Either side updates the other; the widget re-announces each change as its own.
#pragma once

#include "qz/core/WidgetListener.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZSlider.h"

#include <optional>

namespace qz {

// Application thread only.
class QZNumberEditSlider : public QZWidget, public WidgetListener {
    QZOBJECT(QZNumberEditSlider, QZWidget)

public:
    // "before" 0, "after" 1, "overlay" 2.
    using EditPlacement = NumberEditPlacement;

    QZNumberEditSlider();
    ~QZNumberEditSlider() override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    bool onEvent(const WidgetEvent& event) override;
    void onInflate(InflateContext& context) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return layout.getAxis(); }
    void setValue(int64_t value) override { editfield.setValue(value); }
    int64_t getValue() const override { return editfield.getValue(); }
    void setValueDouble(double value) override { editfield.setValueDouble(value); }
    double getValueDouble() const override { return editfield.getValueDouble(); }
    void setText(const jx::ImmutableString& text) override { editfield.setText(text); }
    jx::ImmutableString getText() const override { return editfield.getText(); }
    int32_t getValueKind() const override { return 2; }
    void setTextAlign(int32_t align) override { editfield.setTextAlign(align); }
    int32_t getTextAlign() const override { return editfield.getTextAlign(); }

    // ---- WidgetListener (the edit) ----
    using QZWidget::onFocusChanged;
    void onFocusChanged(QZWidget* widget, bool focused, int32_t reason) override;
    bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event) override;

    void setEditPlacement(EditPlacement placement);
    EditPlacement getEditPlacement() const noexcept { return editPlacement; }
    // The edit's clamp; the slider then spans the edit's effective drag range. Changed when the value moved.
    void setClamp(const NumberEditClampT<double>& clamp);
    NumberEditClampT<double> getClamp() const { return editfield.getClamp(); }
    // The edit's drag range, which the slider spans; the value stays and nothing is announced.
    void setSliderRange(std::optional<jx::RangeD> range);
    std::optional<jx::RangeD> getSliderRange() const { return editfield.getDragRange(); }
    // The slider's power (the edit keeps its own).
    void setPower(double power) { slider.setPower(power); }
    double getPower() const { return slider.getPower(); }
    void setDigits(int32_t digits) { editfield.setDigits(digits); }
    int32_t getDigits() const { return editfield.getDigits(); }
    void setEmptyValue(std::optional<double> v) { editfield.setEmptyValue(v); }
    std::optional<double> getEmptyValue() const { return editfield.getEmptyValue(); }
    void setFormatString(const jx::ImmutableString& f) { editfield.setFormatString(f); }
    const jx::ImmutableString& getFormatString() const { return editfield.getFormatString(); }
    void setPlaceholder(const jx::ImmutableString& text) { editfield.setPlaceholder(text); }
    jx::ImmutableString getPlaceholder() const { return editfield.getPlaceholder(); }
    void setFocusSelectAll(bool on) { editfield.setFocusSelectAll(on); }
    bool getFocusSelectAll() const { return editfield.getFocusSelectAll(); }
    void setWheel(bool on) noexcept { wheel = on; }
    bool getWheel() const noexcept { return wheel; }

    QZBoxLayout& getLayout() noexcept { return layout; }
    QZSlider& getSlider() noexcept { return slider; }
    QZNumberEditFloat& getEdit() noexcept { return editfield; }

private:
    // Consumes Ctrl+press, Enter and "close" in the overlay placement.
    bool handleOverlay(const WidgetEvent& event);
    void setEditInteractive(bool on);
    // The inflate targets of the property list.
    QZBoxLayout* layoutTarget() { return &layout; }
    QZSlider* sliderTarget() { return &slider; }
    QZNumberEditFloat* editTarget() { return &editfield; }
    void detachParts();

    QZBoxLayout layout{0};
    QZSlider slider;
    QZNumberEditFloat editfield;
    EditPlacement editPlacement = EditPlacement::After;
    bool syncing = false;
    bool wheel = true;

    // Shows the overlay a press on the slider or its thumb before they take it (Ctrl+press would be their
    // fine drag). A listener joins one widget's list, hence one for each.
    class PressListener : public WidgetListener {
    public:
        explicit PressListener(QZNumberEditSlider& owner) : owner(owner) {}
        bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event) override;

    private:
        QZNumberEditSlider& owner;
    };
    PressListener sliderPress{*this};
    PressListener thumbPress{*this};
};

} // namespace qz
