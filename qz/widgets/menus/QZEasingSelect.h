// qz::QZEasingSelect: picks one of the easing curves with two drop-down lists side by side, the curve family
// and, for the families that have them, the form (in, out, in-out, out-in). Its value is the easing.
#pragma once

#include "jx/Easing.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/menus/QZComboBox.h"

namespace qz {

class QZEasingSelect : public QZBoxLayout {
    QZOBJECT(QZEasingSelect, QZBoxLayout)

public:
    QZEasingSelect();
    ~QZEasingSelect() override;

    // Selects an easing of 1..43 (the default easing 0 cannot be selected) and reports Changed; a value out
    // of range or equal to the current one is ignored and answers easing - 1. Otherwise answers what the
    // Changed dispatch answers.
    int32_t setEasing(jx::Easing easing);
    jx::Easing getEasing() const noexcept { return easing; }
    // Clamped to 0..43, then setEasing.
    void setValue(int64_t value) override;
    int64_t getValue() const override { return int64_t(uint32_t(easing)); }
    int32_t getValueKind() const override { return 4; }
    void setTextAlign(int32_t align) override;
    int32_t getTextAlign() const override { return form.getTextAlign(); }
    bool onEvent(const WidgetEvent& event) override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    QZComboBox& getFamilyBox() noexcept { return family; }
    QZComboBox& getFormBox() noexcept { return form; }

private:
    QZComboBox family;
    QZComboBox form;
    jx::Easing easing = jx::Easing::Default;
    int32_t rememberedForm = 1; // Ease Out
    bool selecting = false;     // the boxes' own Changed events while the select sets them
};

} // namespace qz
