// qz::QZNeedleMeter: the analogue moving-needle meter widget. It holds a NeedleGauge, steps its ballistics
// once per painted frame on the toolkit's clock and takes the gauge's colours from the style.
#pragma once

#include "qz/audio/NeedleGauge.h"
#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZNeedleMeter : public QZWidget {
    QZOBJECT(QZNeedleMeter, QZWidget)

public:
    QZNeedleMeter();

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    // The gauge's target (a value that is not finite changes nothing); the needle follows it at the next paints.
    void setValueDouble(double value) override;
    int32_t getValueKind() const override { return 2; }

    NeedleGauge gauge;

private:
    // Looks the six colours up again when the style or the inherited text colour changed.
    void updateColors(const PaintProps& props);

    int32_t colorGeneration = -1;
    uint32_t colorWords[2] = {0, 0};
    double lastPaintTime = -1.0;
};

} // namespace qz
