// qz::QZMeterScale: the decibel labels (−60 … 0) beside a level meter, drawn by a MeterScale with the
// colours "--qz-meter-scale-tick" and "--qz-meter-scale-text" of the style.
#pragma once

#include "qz/audio/widgets/MeterScale.h"
#include "qz/audio/widgets/StyleColorKey.h"
#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZMeterScale : public QZWidget {
    QZOBJECT(QZMeterScale, QZWidget)

public:
    QZMeterScale();

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    // Only the scale's bounds follow; a width change recomputes the insets. The strip has no children to
    // place.
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t getValueKind() const override { return 2; }

    MeterScale scale;

private:
    StyleColorKey colorKey;
};

} // namespace qz
