// qz::QZToggleButton: a bare two-state widget whose checked state is its active state bit, and
// qz::QZCheckmark, the toggle button that is the box of a check box. Both are exactly their preferred size.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZToggleButton : public QZWidget {
    QZOBJECT(QZToggleButton, QZWidget)

public:
    // Focusable; Enter and Space click it.
    QZToggleButton();

    // A click toggles it; a checked member of a group stays checked; with click-on-only a click only
    // switches it on.
    bool onEvent(const WidgetEvent& event) override;
    // A change sets the active bit, repaints, reports Changed and, when switched on in a group, switches
    // the group's other members off.
    void setValue(int64_t value) override;
    int64_t getValue() const override;
    int32_t getValueKind() const override { return 3; }
    // The widget's preferred size as its minimum and maximum too.
    PreferredSize getPreferredSize(uint32_t available) override;

    void setClickOnOnly(bool on) { clickOnOnly = on ? 1 : 0; }
    bool getClickOnOnly() const noexcept { return clickOnOnly != 0; }

    // The list of check marks; a plain toggle button answers the widget's list
    // (QZToggleButtonProperties.cpp).
    static PropertyList& getClassProperties();

private:
    uint8_t clickOnOnly = 0;
};

class QZCheckmark : public QZToggleButton {
    QZOBJECT(QZCheckmark, QZToggleButton)

public:
    PropertyList* getProperties() const override { return &QZToggleButton::getClassProperties(); }
    void onInflate(InflateContext& context) override;
};

// Fixes a widget's size constraints to their preferred size.
inline PreferredSize fixedToPreferred(PreferredSize size) noexcept {
    size.minWidth = size.maxWidth = size.prefWidth;
    size.minHeight = size.maxHeight = size.prefHeight;
    return size;
}

} // namespace qz
