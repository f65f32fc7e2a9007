// qz::QZDragInfoTextWidget: a ready-made drag preview, a badge with an icon and a label that shows which
// drop effect the widget under the pointer allows ("Copy", "Move", or the forbidden icon alone).
#pragma once

#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"

namespace qz {

class QZDragInfoTextWidget : public QZBoxLayout {
    QZOBJECT(QZDragInfoTextWidget, QZBoxLayout)

public:
    enum Mode : int32_t { Forbidden = 0, Copy = 1, Move = 2 };

    QZDragInfoTextWidget();
    ~QZDragInfoTextWidget() override;

    // The drag handler's "DropEffect-Copy", "DropEffect-None" and "DropEffect-Move" custom events switch
    // the mode (consumed); everything else goes to the layout.
    bool onEvent(const WidgetEvent& event) override;

    // Restyles the icon, shows or hides the label, sets the opacity and resizes to the preferred size
    // in place; nothing when the mode is unchanged.
    void setMode(int32_t value);
    int32_t getMode() const noexcept { return mode; }

    QZIcon& getIcon() noexcept { return icon; }
    QZLabel& getLabel() noexcept { return label; }

private:
    void applyLook();

    int32_t mode = Move;
    QZIcon icon;
    QZLabel label;
};

} // namespace qz
