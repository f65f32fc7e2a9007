// qz::QZMenuBar: a row of menu buttons. The left and right keys move the focus between its buttons (round
// the ends unless arrow keys move the focus anyway), Alt gives the focus up; the open menus switch
// between the buttons themselves (qz::QZMenuWindow).
#pragma once

#include "qz/widgets/QZBoxLayout.h"

namespace qz {

// Application thread only.
class QZMenuBar : public QZBoxLayout {
    QZOBJECT(QZMenuBar, QZBoxLayout)

public:
    QZMenuBar();

    bool onEvent(const WidgetEvent& event) override;
    // A node without a "gravity" keeps the bar's gravity.
    void onInflate(InflateContext& context) override;

private:
    // The bar's first menu button from `start` on in the direction; null when none.
    QZWidget* findButtonFrom(QZWidget* start, bool forward) const;
};

} // namespace qz
