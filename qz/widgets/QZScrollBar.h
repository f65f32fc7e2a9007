// qz::QZScrollBar: a position within a range shown and edited with a page-sized thumb. It pages (with
// repeat) or jumps on presses of its track, follows thumb drags and the wheel, animates track clicks, and
// reports each change with a Changed event whose in-progress flag is set while a thumb drag goes on.
#pragma once

#include "qz/core/MessageHandler.h"
#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"

namespace qz {

// The scroll bar's thumb: pressed while it holds the pointer; its release ends a drag of the bar.
class QZScrollBarThumb : public QZWidget {
    QZOBJECT(QZScrollBarThumb, QZWidget)

public:
    void onCaptureChanged(bool captured) override;
};

// The thumb's place for the current limits and track.
struct ScrollThumbGeometry {
    double scale = 0.0; // track pixels per unit of value
    jx::RectT<int32_t> rect{};
    int32_t trackLength = 0;
    int32_t thumbLength = 0;
};

class QZScrollBar : public QZWidget, public MessageHandler {
    QZOBJECT(QZScrollBar, QZWidget)

public:
    using Thumb = QZScrollBarThumb;

    // Option bits.
    static constexpr uint8_t kTrackClickModeMask = 0x03;
    static constexpr uint8_t kWheel = 0x04;
    static constexpr uint8_t kHideFullThumb = 0x08;
    static constexpr uint8_t kAnimate = 0x10;
    static constexpr uint8_t kDragging = 0x20;
    static constexpr uint8_t kTrackRepeat = 0x40;
    static constexpr uint8_t kAnimating = 0x80;

    QZScrollBar();
    ~QZScrollBar() override;

    bool onEvent(const WidgetEvent& event) override;
    void onCaptureChanged(bool captured) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void setValue(int64_t value) override;
    void setValueDouble(double value) override;
    // The value rounded half away from zero.
    int64_t getValue() const override;
    double getValueDouble() const override { return value; }
    int32_t getValueKind() const override { return 2; }
    void onMessageReceived(Message& message) override;

    // 0 the x axis, 1 the y axis; the bar and its thumb carry "axis-x" or "axis-y".
    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return axis; }

    // The maximum becomes at least the minimum and the page at least 0; the value is clamped into the new
    // range (reporting a move). Non-finite arguments are refused.
    void setLimits(double minimum, double maximum, double page);
    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    double getPage() const noexcept { return page; }
    // Clamps the value into the range; a change re-places the thumb and reports Changed with `dragging`
    // as its in-progress flag. A NaN is refused.
    void setValueInternal(double v, bool dragging);
    // As setValueInternal, over the scroll animation when animations run and the bar animates.
    void animateToValue(double v, bool dragging);

    ScrollThumbGeometry computeThumb();
    void updateThumb();

    void setTrackClickMode(ScrollbarTrackClickMode mode);
    ScrollbarTrackClickMode getTrackClickMode() const noexcept {
        return ScrollbarTrackClickMode(options & kTrackClickModeMask);
    }
    void setOption(uint8_t bit, bool on);
    bool hasOption(uint8_t bit) const noexcept { return (options & bit) != 0; }
    Thumb& getThumb() noexcept { return thumb; }

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

private:
    friend class QZScrollBarThumb;
    double clampToRange(double v) const;

    Thumb thumb;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double page = 1.0;
    int32_t axis = 0;
    uint8_t options = 0;
};

} // namespace qz
