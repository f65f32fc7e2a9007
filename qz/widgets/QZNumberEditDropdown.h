// qz::QZNumberEditDropdown: a floating-point number field, always editable, with a caret-down button at its
// end that opens a qz::QZSliderPopup, a popup holding one slider over the field's drag range. While the
// popup is open the field and the slider follow each other.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/QZSlider.h"

namespace qz {

// Application thread only.
class QZSliderPopup : public QZPopupWindow {
    QZOBJECT(QZSliderPopup, QZPopupWindow)

public:
    explicit QZSliderPopup(QZWidget* target);
    ~QZSliderPopup() override;

    // Styled as a popup window.
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    // The axis of the layout and of the slider.
    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return layout.getAxis(); }
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;

    QZSlider& getSlider() noexcept { return slider; }
    QZBoxLayout& getLayout() noexcept { return layout; }

private:
    QZBoxLayout layout{0};
    QZSlider slider;
};

class QZNumberEditDropdown : public QZNumberEditFloat {
    QZOBJECT(QZNumberEditDropdown, QZNumberEditFloat)

public:
    QZNumberEditDropdown();
    ~QZNumberEditDropdown() override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onInflate(InflateContext& context) override;
    void setAxis(int32_t value) override { axis = value; }
    int32_t getAxis() const override { return axis; }
    // The number field's commit; then an open popup closes unless the focus is in the field or the popup.
    void commitText(bool reformatOnError) override;

    // Opens the popup, or answers the open one.
    QZSliderPopup* openPopup();
    // The open popup, else null.
    QZSliderPopup* getOpenPopup() const;
    QZButton& getButton() noexcept { return button; }

private:
    void closePopup();

    QZButton button;
    QZIcon icon;
    WidgetSafePtrT<QZWidget> popup;
    int32_t axis = 0;
};

} // namespace qz
