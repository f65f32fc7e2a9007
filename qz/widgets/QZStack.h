// qz::QZStack: children stacked on top of each other, each filling the padding rect.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZStack : public QZWidget {
    QZOBJECT(QZStack, QZWidget)

public:
    QZStack() { setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom); }

    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    // The children's constraints; without children 50 × 50 at 96 DPI.
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    void placeChildren();
    uint8_t layoutPending = 0;
};

} // namespace qz
