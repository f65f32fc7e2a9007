// qz::QZBackdrop: a full-area dimmer over its parent that fades in when shown and out (then deletes
// itself) when hidden.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZBackdrop : public QZWidget {
    QZOBJECT(QZBackdrop, QZWidget)

public:
    QZBackdrop() {
        setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    }

    // Covers the whole parent.
    void onAddedToParent(uint32_t info) override;
    // Fades in over 0.2 s.
    bool animateShow() override;
    // Fades out over 0.2 s and deletes itself.
    bool animateHide() override;
};

} // namespace qz
