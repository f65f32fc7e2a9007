// qz::QZHorizontalPlaybackMeter and qz::QZVerticalPlaybackMeter: level meters for a playback signal fed
// in dB through setValueDouble: background, gradient bar, held-peak and maximum markers, clip lamp.
#pragma once

#include "qz/audio/widgets/PlaybackMeter.h"
#include "qz/audio/widgets/StyleColorKey.h"
#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZHorizontalPlaybackMeter : public QZWidget {
    QZOBJECT(QZHorizontalPlaybackMeter, QZWidget)

public:
    QZHorizontalPlaybackMeter();

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // The last level given, NaN included; a NaN changes nothing drawn.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return double(meter.value); }
    int32_t getValueKind() const override { return 2; }

    PlaybackMeter meter;

private:
    StyleColorKey colorKey;
};

class QZVerticalPlaybackMeter : public QZWidget {
    QZOBJECT(QZVerticalPlaybackMeter, QZWidget)

public:
    QZVerticalPlaybackMeter();

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // A NaN changes nothing.
    void setValueDouble(double x) override;
    double getValueDouble() const override { return double(meter.value); }
    int32_t getValueKind() const override { return 2; }

    PlaybackMeter meter;
    int32_t clipHeight = 4;

private:
    StyleColorKey colorKey;
};

} // namespace qz
