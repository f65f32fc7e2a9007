// qz::QZSwitch: an on/off switch made of two styled parts, a fill ("fill") and a thumb ("thumb"). A click
// flips it; the thumb can be dragged, and on release the switch takes the side the thumb was let go on.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

// The switch's draggable thumb; styled as a plain widget with the class "thumb".
// It keeps the plain widget's type records; its class tells it apart.
class QZSwitchThumb : public QZWidget {
public:
    // On release after a drag, the switch snaps to the nearer end, reporting a change of side.
    void onCaptureChanged(bool captured) override;
};

class QZSwitch : public QZWidget {
    QZOBJECT(QZSwitch, QZWidget)

public:
    using Thumb = QZSwitchThumb;

    QZSwitch();
    ~QZSwitch() override;

    bool onEvent(const WidgetEvent& event) override;
    void onCaptureChanged(bool captured) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // A change sets the active bit, animates the thumb to its end and reports Changed.
    void setValue(int64_t value) override;
    int64_t getValue() const override;
    int32_t getValueKind() const override { return 3; }
    PreferredSize getPreferredSize(uint32_t available) override;

    // Moves the thumb to the end of the value: at once, or over 0.2 s when animated (and animations run).
    void updateThumbPosition(bool animated);
    // Places thumb and fill for the current thumb position.
    void updateThumb();

    float getThumbPosition() const noexcept { return thumbPosition; }
    bool wasDragged() const noexcept { return dragged != 0; }
    QZWidget& getFill() noexcept { return fill; }
    Thumb& getThumb() noexcept { return thumb; }

private:
    friend class QZSwitchThumb;

    QZWidget fill;
    Thumb thumb;
    float thumbPosition = 0.0f; // 0 the off end, 1 the on end
    uint8_t dragged = 0;        // a press has moved the pointer
};

} // namespace qz
