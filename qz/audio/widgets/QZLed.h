// qz::QZLed: an indicator lamp whose brightness follows a value from 0 to 1. Drawn from a three-frame
// strip (off, on, glow) when the style supplies one, otherwise painted as a disc with a rim and a glow.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZLed : public QZWidget {
    QZOBJECT(QZLed, QZWidget)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    QZLed();

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onScaleFactorChanged(float oldScale) override;
    // Pointer input passes through the lamp.
    int32_t hitTest(jx::Vec2T<int32_t>, bool) override { return HitCode::Miss; }
    // Clamped to 0..1; a NaN changes nothing. A change repaints and dispatches Changed.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return value; }
    int32_t getValueKind() const override { return 2; }

    void setLitThreshold(float t);
    void setGlowGain(float g);
    float getLitThreshold() const noexcept { return litThreshold; }
    float getGlowGain() const noexcept { return glowGain; }

    // 0xAABBGGRR colours of the procedural drawing.
    uint32_t offColor = 0xff2a2422;
    uint32_t onColor = 0xff30a0ff;
    uint32_t rimColor = 0xff141110;

private:
    void updateSizeFromImage();
    void paintProcedural(DrawList* list, const jx::RectT<int32_t>& r) const;

    double value = 0.0;
    // The strip shows its on frame from this value on; the procedural lamp fades and ignores it.
    float litThreshold = 0.5f;
    float glowGain = 1.0f;
};

} // namespace qz
