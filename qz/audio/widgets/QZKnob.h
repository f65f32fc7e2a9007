// qz::QZKnob: the rotary control. One double value inside a range, turned by dragging the pointer
// vertically; painted as one frame of a sprite strip (the widget's CSS state image) or procedurally as a
// disc with a pointer. While dragged it can lock the pointer and show a readout of the value.
#pragma once

#include "qz/audio/widgets/StateImageCache.h"
#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>

namespace qz {

class QZKnobTooltip;

// The colours of the procedural look (0xAABBGGRR), in this order; 24 bytes.
struct KnobPalette {
    uint32_t face = 0xffcccccc;
    uint32_t rim = 0xff222222;
    uint32_t pointer = 0xff2a2a2a;
    uint32_t extra[2] = {0xff3a3a3a, 0xffd0d0d0}; // kept with the palette, not drawn by the knob itself
    float widthRatio = 0.16f;
};
static_assert(sizeof(KnobPalette) == 24);

// Writes a NUL-terminated text for `value` into `out` (`size` bytes).
using KnobValueTextFn = void (*)(void* user, double value, char* out, int32_t size);

// Where the sprite strip's frames lie: frames down a column, then the next column.
struct KnobStripGeometry {
    int32_t frameWidth = 1;
    int32_t frameHeight = 1;
    int32_t frames = 1;
    int32_t rows = 1;
    // The source origin of frame i.
    jx::Vec2T<int32_t> frameOrigin(int32_t i) const {
        return {frameWidth * (i / rows), frameHeight * (i % rows)};
    }
};
KnobStripGeometry knobStripGeometry(int32_t imageWidth, int32_t imageHeight, int32_t stripFrames,
                                    int32_t stripColumns);

// Application thread only.
class QZKnob : public QZWidget {
    QZOBJECT(QZKnob, QZWidget)

public:
    // The base class's entries, then the class's own.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    enum Curve : int32_t { Linear = 0, Square = 1, SquareRoot = 2, Logarithmic = 3 };

    QZKnob();
    ~QZKnob() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onScaleFactorChanged(float oldScale) override;
    void onCaptureChanged(bool captured) override;
    void onInflate(InflateContext& context) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    // The plain box inside the padding, final so that the strip's paint reads it without a call: that
    // call weighed as much as a third of the image draw.
    jx::RectT<int32_t> getPaddingRect() const final {
        return {padding[0], padding[1], rect.w - padding[0] - padding[2], rect.h - padding[1] - padding[3]};
    }

    // Clamps into the range (±inf go to the ends; NaN changes nothing); a change repaints and dispatches
    // Changed to the knob itself.
    void setValueDouble(double v) override;
    double getValueDouble() const override { return value; }
    int32_t getValueKind() const override { return 2; }
    // The readout text when no value-text callback is set: the value with "%.3f".
    virtual jx::ImmutableString formatValueText() const;

    // Swaps reversed ends and re-clamps the value; a non-finite end changes nothing.
    void setRange(double a, double b);
    jx::RangeD getRange() const noexcept { return {minimum, maximum}; }
    void setCurve(int32_t c);
    int32_t getCurve() const noexcept { return curve; }
    // At least 1e-4; a non-finite speed changes nothing.
    void setSpeed(float s);
    float getSpeed() const noexcept { return speed; }
    // Below 2 means continuous (0). A stepped knob does not lock the pointer.
    void setStepCount(int32_t n);
    int32_t getStepCount() const noexcept { return stepCount; }
    void setMouseLock(bool on);
    bool getMouseLock() const noexcept { return mouseLock; }
    void setDragTooltip(bool on);
    bool getDragTooltip() const noexcept { return dragTooltip; }
    // 0 auto, 1 above, 2 below; 3 and 4 put the readout left and right of the knob.
    void setTooltipSide(uint8_t side) noexcept { tooltipSide = side; }
    uint8_t getTooltipSide() const noexcept { return tooltipSide; }
    void setStripFrames(int32_t frames);
    void setStripColumns(int32_t columns);
    int32_t getStripFrames() const noexcept { return stripFrames; }
    int32_t getStripColumns() const noexcept { return stripColumns; }
    void setProcedural(bool on);
    bool isProcedural() const noexcept { return procedural; }
    void setPalette(const KnobPalette& p);
    const KnobPalette& getPalette() const noexcept { return palette; }
    // Degrees; a non-finite angle changes nothing.
    void setArc(float start, float sweep);
    float getArcStart() const noexcept { return arcStart; }
    float getArcSweep() const noexcept { return arcSweep; }
    // A null function returns the readout to formatValueText.
    void setValueTextCallback(KnobValueTextFn fn, void* user) noexcept {
        valueTextFn = fn;
        valueTextUser = user;
    }

    // The value's place along the travel (0..1) through the curve, and its inverse (not clamped).
    double getNormalizedPosition() const;
    double valueFromPosition(double p) const;

    // The one-frame layout size and the no-background flag, from the state image.
    void updateSizeFromStrip();
    // Fills the readout with the value text and places it; nothing for null.
    void updateReadout(QZKnobTooltip* tooltip);
    // The text the readout shows now.
    jx::ImmutableString readoutText() const;
    // The readout shown for this knob, or null.
    QZKnobTooltip* currentReadout() const;

    // Set by the parameter binder when it binds the knob; nothing else writes them.
    double defaultValue = 0.0;
    bool resetEnabled = false;

private:
    void paintProcedural(DrawList* list, const jx::RectT<int32_t>& r) const;
    void paintStrip(DrawList* list) const;
    void releaseLockIfCaptured();
    void closeReadout();
    void openReadout();
    bool dragBy(const WidgetEvent& event);
    void restartDelta(const WidgetEvent& event);

    double minimum = 0.0;
    double maximum = 1.0;
    double value = 0.0;
    int32_t curve = Linear;
    float speed = 1.0f;
    int32_t stepCount = 0;
    bool resetPending = false;
    bool lockPrimed = false;
    bool mouseLock = true;
    bool dragTooltip = true;
    uint8_t tooltipSide = uint8_t(TooltipSide::Auto);
    uint16_t stripFrames = 0;
    uint16_t stripColumns = 1;
    bool procedural = false;
    KnobPalette palette;
    float arcStart = 130.0f;
    float arcSweep = 280.0f;
    KnobValueTextFn valueTextFn = nullptr;
    void* valueTextUser = nullptr;
    // The strip's geometry and the frame shown, kept between paints: the divisions they take cost more
    // than the image draw itself.
    // The strip setters start it afresh.
    struct StripCache {
        int32_t imageWidth = -1, imageHeight = -1;
        KnobStripGeometry geometry;
        // Set when value, range or curve moved, so the frame is looked up again.
        bool frameStale = true;
        jx::RectT<float> source{}; // the frame in the strip
    };
    mutable StripCache stripCache;
    mutable StateImageCache stateImage;
    // The vertical pointer movement since the drag's reference point: the core hands each move's own
    // movement, and small moves that do not change the value must add up.
    int32_t heldDy = 0;
};

} // namespace qz
