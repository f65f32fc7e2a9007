// qz::QZKnobTooltip: the readout a knob shows while it is dragged: a tooltip window with the value text,
// placed above, below or beside its knob and kept inside the window it shows in.
#pragma once

#include "qz/widgets/QZTooltip.h"

namespace qz {

// Application thread only.
class QZKnobTooltip : public QZTooltip {
    QZOBJECT(QZKnobTooltip, QZTooltip)

public:
    explicit QZKnobTooltip(QZWidget* owner);

    // The tooltip's own placement, then the place by the knob's tooltip side.
    void updatePlacement(bool animate) override;
    using QZTooltip::updatePlacement;

    // The rectangle of a readout of size (w, h) beside `anchor` (root coordinates) on `side` within a parent
    // of size (W, H) (0: unknown).
    static jx::RectT<int32_t> placeReadout(const jx::RectT<int32_t>& anchor, int32_t w, int32_t h,
                                           int32_t gap, uint8_t side, int32_t W, int32_t H);
};

} // namespace qz
