// qz::QZCheckBox: a labelled control whose control is a check mark; the mark's events are re-sent as the
// check box's own. qz::QZRadioButton: a check box whose mark only switches on and which unchecks the
// other members of its group.
#pragma once

#include "qz/widgets/QZLabeledControl.h"
#include "qz/widgets/QZToggleButton.h"

namespace qz {

class QZCheckBox : public QZLabeledControl {
    QZOBJECT(QZCheckBox, QZLabeledControl)

public:
    QZCheckBox();
    ~QZCheckBox() override;

    bool onEvent(const WidgetEvent& event) override;
    int32_t getValueKind() const override { return 3; }

    QZCheckmark& getCheckmark() noexcept { return checkmark; }

private:
    QZCheckmark checkmark;
    uint8_t redispatching = 0;
};

class QZRadioButton : public QZCheckBox {
    QZOBJECT(QZRadioButton, QZCheckBox)

public:
    QZRadioButton() { getCheckmark().setClickOnOnly(true); }
};

} // namespace qz
