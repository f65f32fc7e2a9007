// qz::QZMover: drags a widget (its target, else its own parent) while the primary button is held on it,
// keeping the grabbed point inside the moved widget's parent. Window title bars use one.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZMover : public QZWidget {
    QZOBJECT(QZMover, QZWidget)

public:
    bool onEvent(const WidgetEvent& event) override;

    void setTarget(QZWidget* widget) { target = widget; }
    QZWidget* getTarget() const noexcept { return target; }
    void setEnabled(bool on) { enabled = on ? 1 : 0; }
    bool isEnabled() const noexcept { return enabled != 0; }

private:
    QZWidget* target = nullptr; // null: the parent
    uint8_t enabled = 1;
};

} // namespace qz
