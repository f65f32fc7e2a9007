// qz::QZRuler: a scale strip for plots. It shows the visible part of a value axis (pixels, seconds,
// hertz, MIDI notes or a subclass's own scale) as ticks of three sizes and, for time, labels; vertical
// drags zoom and horizontal drags pan the visible range inside the full range, reported as Changed.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/graphics/render/DrawList.h"

namespace qz {

enum class RulerType : int32_t { Pixels = 0, Time = 1, Frequency = 2, MidiNote = 3, Custom = 4 };

// The geometry of one paint's ticks: for each kind (small, medium, large) its rect (only the length and
// thickness matter; the position is the tick's) and colour.
struct RulerTicks {
    DrawList* list = nullptr;
    int32_t axis = 0;
    jx::RectT<int32_t> rects[3]{};
    uint32_t colors[3]{};
};

class QZRuler : public QZWidget {
    QZOBJECT(QZRuler, QZWidget)

public:
    QZRuler();

    // Natural units: seconds, hertz, pixels or the custom scale's; stored in ruler units.
    void setRanges(double viewStart, double viewEnd, double fullStart, double fullEnd);
    // The full pair in ruler units; with clamp the view is kept inside it. Answers the view end.
    double setFullRangeClampView(double viewStart, double viewEnd, double fullStart, double fullEnd,
                                 bool clamp);
    void setLogScale(bool on);
    void setType(RulerType t);
    void setTicksAtBottom(bool on);
    bool getTicksAtBottom() const noexcept { return ticksAtBottom != 0; }
    void setMaxZoom(double z) { maxZoom = z; }
    double getMaxZoom() const noexcept { return maxZoom; }
    RulerType getType() const noexcept { return type; }
    bool isLogScale() const noexcept { return logScale != 0; }
    void setNoPan(bool on) { noPan = on ? 1 : 0; }
    void setAxis(int32_t a) override;
    int32_t getAxis() const override { return axis; }

    double getViewStart() const noexcept { return viewStart; }
    double getViewEnd() const noexcept { return viewEnd; }
    double getFullStart() const noexcept { return fullStart; }
    double getFullEnd() const noexcept { return fullEnd; }

    // Ruler units of a natural value and back, for the current type and log setting.
    double toRulerUnits(double natural) const;
    double toNaturalUnits(double ruler) const;

    // Reads "type" (a name of RulerType's; an unknown name keeps the type) and "ticks-at-bottom".
    void onInflate(InflateContext& context) override;
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

    // dy zooms (250 k pixels per octave of the zoom range), dx pans; x is the anchor.
    void dragZoomPan(double dx, double dy, double x);
    // Zoom z (clamped to 1..maxZoom) around the anchor fraction b of the view, then a pan of c pixels.
    void applyZoomPan(double z, double b, double c);

    virtual void drawCustomTicks(RulerTicks& ticks, const jx::RectT<int32_t>& r) { (void)ticks, (void)r; }
    virtual void drawCustomLabels(DrawList* list, const jx::RectT<int32_t>& r, const PaintProps& props) {
        (void)list, (void)r, (void)props;
    }

private:
    double dpiRatio() const;
    void storeView(double start, double end);
    void drawTick(RulerTicks& ticks, const jx::RectT<int32_t>& r, int kind, double position) const;
    void paintPixelTicks(RulerTicks& ticks, const jx::RectT<int32_t>& r, bool time) const;
    void paintLogTicks(RulerTicks& ticks, const jx::RectT<int32_t>& r) const;
    void paintTimeLabels(DrawList* list, const jx::RectT<int32_t>& r, const PaintProps& props) const;

    double viewStart = 0.0;
    double viewEnd = 0.0;
    double fullStart = 0.0;
    double fullEnd = 0.0;
    double maxZoom = 1.0;
    RulerType type = RulerType::Time;
    int32_t axis = 0;
    uint8_t ticksAtBottom = 1;
    uint8_t logScale = 0;
    uint8_t noPan = 0;
};

} // namespace qz
