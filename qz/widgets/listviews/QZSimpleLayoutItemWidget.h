// qz::QZSimpleLayoutItemWidget: the default row widget of items with an icon or a sub-menu: a horizontal
// box of the item icon, the text and the sub-menu arrow, of which only the needed ones are children.
#pragma once

#include "qz/widgets/QZBoxLayout.h"

namespace qz {

class QZIcon;
class QZLabel;

// Application thread only.
class QZSimpleLayoutItemWidget : public QZBoxLayout {
    QZOBJECT(QZSimpleLayoutItemWidget, QZBoxLayout)

public:
    QZSimpleLayoutItemWidget();
    // Deletes the icon and arrow that are not children at the time (children go with the box).
    ~QZSimpleLayoutItemWidget() override;

    // Shows the icon first when it is not 0, the text, and the arrow last when `submenuArrow` is set.
    void update(QZID icon, const jx::ImmutableString& text, bool submenuArrow);

    QZIcon* getIcon() const noexcept { return icon; }
    QZLabel* getLabel() const noexcept { return label; }
    QZIcon* getArrow() const noexcept { return arrow; }

private:
    QZLabel* label;
    QZIcon* icon;
    QZIcon* arrow;
};

} // namespace qz
