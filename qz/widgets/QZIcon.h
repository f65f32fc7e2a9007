// qz::QZIcon: an image chosen by style rules for the icon's id, which the icon carries as a CSS class.
// It is exactly its preferred size.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/widgets/QZToggleButton.h"

namespace qz {

class QZIcon : public QZWidget {
    QZOBJECT(QZIcon, QZWidget)

public:
    PreferredSize getPreferredSize(uint32_t available) override {
        return fixedToPreferred(QZWidget::getPreferredSize(available));
    }
    // Swaps the class of the old icon id for the new one (0: none).
    void setIcon(QZID icon) {
        if (icon == iconId) return;
        if (iconId != 0) removeClass(iconId);
        iconId = icon;
        if (iconId != 0) addCssClass(iconId);
    }
    QZID getIcon() const noexcept { return iconId; }

private:
    QZID iconId = 0;
};

} // namespace qz
