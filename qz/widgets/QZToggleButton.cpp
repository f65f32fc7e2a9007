// The bare two-state widget and the check mark.
#include "qz/widgets/QZToggleButton.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/UncheckGroupSiblings.h"

namespace qz {

// A click becomes a new value in onEvent, and setValue stores it in the Active state bit, reports
// it and then clears the group's other members.
QZToggleButton::QZToggleButton() {
    flags |= WidgetFlags::Focusable | WidgetFlags::KeyClick;
}

bool QZToggleButton::onEvent(const WidgetEvent& event) {
    if (event.target != this || event.type != EventType::Click) return false;
    const bool checked = getValue() != 0;
    // The click is consumed, so a group cannot lose its checked member by clicking it.
    if (groupId != 0 && checked) return true;
    setValue(!checked || clickOnOnly ? 1 : 0);
    return true;
}

void QZToggleButton::setValue(int64_t value) {
    const bool on = value != 0;
    // Ends click-on-only clicks on a checked button without an event.
    if (on == (getValue() != 0)) return;
    changeState(StateBits::Active, on);
    invalidatePaint();
    // After a false result this widget is not touched again.
    if (!sendChanged(this, false)) return;
    if (on && groupId != 0) uncheckGroupSiblings(this);
}

int64_t QZToggleButton::getValue() const {
    return (state & StateBits::Active) ? 1 : 0;
}

PreferredSize QZToggleButton::getPreferredSize(uint32_t available) {
    return fixedToPreferred(QZWidget::getPreferredSize(available));
}

} // namespace qz
