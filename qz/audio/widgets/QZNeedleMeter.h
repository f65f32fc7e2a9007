// qz::QZNeedleMeter: the analogue moving-needle meter widget. It holds a NeedleGauge, steps its ballistics
// once per painted frame on the toolkit's clock while the needle moves and takes the gauge's colours from
// the style.
#pragma once

#include "qz/audio/widgets/NeedleGauge.h"
#include "qz/audio/widgets/StyleColorKey.h"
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
    // The gauge's target (a value that is not finite changes nothing); the needle follows it at the next
    // paints, a needle at rest starting from the moment of the call.
    void setValueDouble(double value) override;
    int32_t getValueKind() const override { return 2; }

    NeedleGauge gauge;

private:
    // Looks the six colours up again when the style or the inherited text colour changed.
    void updateColors(const PaintProps& props);

    StyleColorKey colorKey;
    double lastPaintTime = -1.0;
};

} // namespace qz
