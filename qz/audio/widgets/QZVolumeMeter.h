// qz::QZVolumeMeter: a level bar fed in dB, with a clip box at its top and a decibel scale beside it.
#pragma once

#include "qz/audio/widgets/StyleColorKey.h"
#include "qz/core/QZWidget.h"

namespace qz {

class Font;

// Application thread only.
class QZVolumeMeter : public QZWidget {
    QZOBJECT(QZVolumeMeter, QZWidget)

public:
    QZVolumeMeter();
    ~QZVolumeMeter() override;

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // Clamps to minDb .. maxDb + 10 and repaints; a NaN changes nothing.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return double(value); }
    int32_t getValueKind() const override { return 2; }

    // The bar rectangle: the padding rectangle.
    float x = 0.0f, y = 0.0f, w = 6.0f, h = 148.0f;
    float value = -60.0f;
    float minDb = -60.0f;
    float maxDb = 0.0f;
    bool showScale = true;

private:
    void refresh(const PaintProps& props);
    void paintScale(DrawList* list, float length, float thickness) const;

    Font* font = nullptr; // one use held, refreshed at every paint
    uint32_t background = 0xff4d4d4du, overload = 0xff666666u, overloadClip = 0xffff1c1cu;
    uint32_t gradStart = 0xff26e386u, gradMid = 0xffcbed41u, gradEnd = 0xfffc8226u;
    uint32_t majorColor = 0x80ffffffu, minorColor = 0x4dffffffu, labelColor = 0xccffffffu;
    StyleColorKey colorKey;
};

} // namespace qz
