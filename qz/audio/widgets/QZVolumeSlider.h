// qz::QZVolumeSlider: a vertical fader over -60..+12 dB whose lower half of travel covers -60..-12 dB
// and upper half -12..+12 dB, with a decibel scale beside the track; the user drags its handle.
#pragma once

#include "qz/audio/widgets/StyleColorKey.h"
#include "qz/core/QZWidget.h"

#include <functional>

namespace qz {

class Font;

// Application thread only. The value is offered through onChange, not through setValueDouble.
class QZVolumeSlider : public QZWidget {
    QZOBJECT(QZVolumeSlider, QZWidget)

public:
    QZVolumeSlider() = default;
    ~QZVolumeSlider() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    int32_t getValueKind() const override { return 2; }
    PreferredSize getPreferredSize(uint32_t available) override;

    // The handle's place along the travel, 0 at the bottom and 1 at the top, and back.
    static float positionFromDb(float db);
    static float dbFromPosition(float position);

    // The scale's label of a tick: "-∞" at -60 dB, else the whole number; answers the text's length.
    static int32_t formatLabel(int32_t db, char (&out)[16]);

    // The handle in widget coordinates.
    jx::RectT<int32_t> handleRect() const;

    std::function<void(float db)> onChange;
    float labelFontSize = 12.0f;
    float valueDb = 0.0f;

private:
    float scaled(float length) const { return getDpiRatio().scaleFloat(length); }
    float travel() const;
    void refreshColors(const PaintProps& props);

    Font* font = nullptr; // one use held, taken at the first paint
    bool fontTaken = false;
    bool dragging = false;
    float grabOffset = 0.0f;
    uint32_t trackColor = 0, majorColor = 0, minorColor = 0, labelColor = 0, handleColor = 0;
    uint32_t shadowColor = 0x33000000u, overlayColor = 0x1affffffu, borderColor = 0xb3000000u,
             lineColor = 0xff000000u;
    StyleColorKey colorKey;
};

} // namespace qz
