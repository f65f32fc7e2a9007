// qz::QZResizer: the resize grip in a window's bottom-right corner. Only the corner's triangle (widened
// by 3 px) reacts; listeners see the start and end of a resize as Changed events. Dragging it resizes the
// window, or asks the platform for an interactive resize when the window has a native window of its own.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZResizer : public QZWidget {
    QZOBJECT(QZResizer, QZWidget)

public:
    // The se-resize cursor in the CSS cursor keyword order.
    static constexpr int32_t kResizeCursor = 24;

    QZResizer() { flags2 &= ~WidgetFlags2::ParentBackground; }

    bool onEvent(const WidgetEvent& event) override;
    void onCaptureChanged(bool captured) override;
    MouseCursor getMouseCursor() const override { return {kResizeCursor, 0, 0}; }
    // A miss above the diagonal (x < width - y - 3), else the widget's own answer.
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

    // A change while dragging reports the new state as the in-progress flag of a Changed event.
    void setEnabled(bool on);
    bool isEnabled() const noexcept { return enabled != 0; }

private:
    uint8_t enabled = 1;
};

} // namespace qz
