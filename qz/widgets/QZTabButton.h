// qz::QZTabButton, the button of one page of a tab container, and qz::QZTabButtonLayout, the strip that
// holds the tab buttons: how tabs measure against the container's tab widths, animate in and out, and
// where the strip marks the drop position of a dragged tab.
#pragma once

#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"

namespace qz {

class QZTabContainer;

// Application thread only.
class QZTabButton : public QZButton {
    QZOBJECT(QZTabButton, QZButton)

public:
    // The container sees the tab's events (and those of its close button) first.
    bool onEvent(const WidgetEvent& event) override;
    // Inside a strip: shown and hidden with the strip's layout animation.
    bool animateShow() override;
    bool animateHide() override;
    // Never below the label up to the container's maximum tab width; in shrink mode at least its minimum.
    PreferredSize getPreferredSize(uint32_t available) override;
};

class QZTabButtonLayout : public QZBoxLayout {
    QZOBJECT(QZTabButtonLayout, QZBoxLayout)

public:
    QZTabButtonLayout() : QZBoxLayout(0) {}

    // The container that owns the strip (its parent's parent), or null.
    QZTabContainer* getContainer() const;
    // The box layout's painting, then the drop marker of a lifted tab.
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    // Stored and handed to every live tab.
    void setTextAlign(int32_t align) override;
    int32_t getTextAlign() const override { return textAlign; }
    // The box layout's answer with the minimum and preferred along the axis limited to 1: the strip takes
    // what it is given and overflows.
    PreferredSize getPreferredContentSize(uint32_t available) override;

    int32_t getTextDirection() const noexcept { return textDirection; }
    void storeTextDirection(int32_t direction) { textDirection = direction; }
    // The marker before the tab at `position` (past the last: after it), in strip content coordinates;
    // empty when there is none. Thickness and offset follow the strip's DPI.
    jx::RectT<int32_t> getDropMarker(int32_t position) const;

private:
    int32_t textAlign = 0;
    int32_t textDirection = 0;
};

} // namespace qz
