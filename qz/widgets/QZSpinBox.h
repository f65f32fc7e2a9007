// qz::QZSpinBox: an integer between two limits, edited in a centred number field flanked, preceded or
// followed by a decrement ("dec") and an increment ("inc") button that repeat while held. Arrow keys
// step it and typing a number sets it; the keyboard focus rests on the spin box and passes to the
// field only when it is clicked or after Enter.
#pragma once

#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZIcon.h"

namespace qz {

class QZSpinBoxEdit : public QZEditField {
    QZOBJECT(QZSpinBoxEdit, QZEditField)

public:
    // A primary press while captured makes the field focusable and focuses it.
    bool onEvent(const WidgetEvent& event) override;
    // Losing the focus (other than for reason 1) makes it unfocusable again.
    void onFocusChanged(bool focused, int32_t reason) override;
};

class QZSpinBox : public QZWidget {
    QZOBJECT(QZSpinBox, QZWidget)

public:
    using QZEdit = QZSpinBoxEdit;
    using ButtonLayout = SpinButtonLayout;

    QZSpinBox();
    ~QZSpinBox() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return layout.getAxis(); }
    // Clamped into the limits; the field shows the new value.
    void setValue(int64_t v) override;
    int64_t getValue() const override { return value; }
    int32_t getValueKind() const override { return 4; }

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    void setTextAlign(int32_t align) override { edit.setTextAlign(align); }
    int32_t getTextAlign() const override { return edit.getTextAlign(); }

    // minimum = the smaller of a and b, maximum = b; the value is clamped into them.
    void setLimits(int32_t a, int32_t b);
    int32_t getMinimum() const noexcept { return minimum; }
    int32_t getMaximum() const noexcept { return maximum; }
    void setStep(int32_t s) { step = s; }
    int32_t getStep() const noexcept { return step; }
    void setButtonLayout(ButtonLayout l);
    ButtonLayout getButtonLayout() const noexcept { return buttonLayout; }
    void setRotateArrows(bool on);
    bool getRotateArrows() const noexcept { return rotateArrows; }
    // To the previous (next) multiple of the step; false with step 0.
    bool stepDown();
    bool stepUp();
    // Clamps v into the limits; a change is stored, shown in the field when updateText, and reported.
    void changeValue(int64_t v, bool updateText);
    // A decimal integer as typed: leading white space, a sign, digits up to the first other character;
    // no digits gives 0 and too many saturate.
    static int64_t parseTyped(std::string_view text);

    QZBoxLayout& getLayout() noexcept { return layout; }
    QZButton& getDecButton() noexcept { return dec; }
    QZButton& getIncButton() noexcept { return inc; }
    QZIcon& getDecIcon() noexcept { return decIcon; }
    QZIcon& getIncIcon() noexcept { return incIcon; }
    QZEdit& getEdit() noexcept { return edit; }

private:
    void updateArrowIcons();
    void arrangeChildren();
    bool onKeyDown(const WidgetEvent& event);

    QZBoxLayout layout;
    QZButton dec;
    QZButton inc;
    QZIcon decIcon;
    QZIcon incIcon;
    QZEdit edit;
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t value = 0;
    int32_t step = 1;
    ButtonLayout buttonLayout = ButtonLayout::Both;
    bool rotateArrows = false;
};

} // namespace qz
