// qz::QZGradientEditor edits a qz::GradientStopList with the pointer: stops are circles on the strip's
// centre line, each segment has a tick at its midpoint; a press selects and drags a stop, a press on a
// tick drags a midpoint, a double click adds a stop and Delete or Backspace removes the selected one.
// qz::QZGradientSwatch paints a gradient strip without markers. paintGradientStrip is the strip both draw.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/graphics/render/GradientStopList.h"

namespace qz {

class DrawList;

// The checkerboard under the gradient, sampled 32 … 128 times across the rect and filled as bands of
// corner colours overlapping by a pixel against seams. Nothing for a rect under 1 px.
void paintGradientStrip(DrawList* list, const QZWidget* widget, const GradientStopList& gradient,
                        const jx::RectT<int32_t>& rect);

// Application thread only. Every change is reported as a Changed event whose in-progress byte is set
// while a drag goes on; the drag's end sends one with it clear.
class QZGradientEditor : public QZWidget {
    QZOBJECT(QZGradientEditor, QZWidget)

public:
    static constexpr int32_t kNone = -1;
    enum class DragMode : int32_t { None = 0, Stop = 1, Midpoint = 2 };

    // Red at 0, green at 0.5 and a sky blue at 1, the first selected.
    QZGradientEditor();

    const GradientStopList& getGradient() const noexcept { return gradient; }
    // 0 … count - 1 through the editor's own operations.
    int32_t getSelectedIndex() const noexcept { return selected; }
    DragMode getDragMode() const noexcept { return dragMode; }
    bool isInProgress() const noexcept { return inProgress; }

    // Selects a stop and reports; a value outside 0 … count - 1 leaves no stop selected.
    void setSelectedIndex(int32_t index);
    // Inserts a stop with the shown colour, selects it and reports; answers its index.
    int32_t insertStopAt(float position);
    // Removes the selected stop while more than 2 remain; the selection moves to the new last stop when
    // the last one went.
    void removeSelected();
    // Mirrors the gradient; the selected stop stays selected.
    void reverse();
    // The list's setters; a change is reported, the answer is the list's.
    bool setStopColor(int32_t index, uint32_t color);
    bool setStopMidpoint(int32_t index, float midpoint);
    bool setStopPosition(int32_t index, float position);
    void setType(bool radial);

    // The x of a position in the padding rect, rounded; the position of an x, 0 … 1 (0 under 1 px wide).
    int32_t xOfPosition(float position) const;
    float positionAt(int32_t x) const;
    // The nearest stop within its circle and a margin, the earlier on a tie; kNone for none.
    int32_t stopAtPoint(int32_t x, int32_t y) const;

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onCaptureChanged(bool captured) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    void notifyChanged();
    bool onPress(const WidgetEvent& event);
    bool onDrag(const WidgetEvent& event);
    bool onRemoveKey();
    int32_t centreY() const;
    int32_t midpointX(uint32_t segment) const;
    float ratio() const;

    GradientStopList gradient;
    int32_t selected = 0;
    DragMode dragMode = DragMode::None;
    int32_t dragIndex = kNone;
    bool inProgress = false;
};

// Application thread only. Empty until setGradient: then its checkerboard shows under transparent bands.
class QZGradientSwatch : public QZWidget {
    QZOBJECT(QZGradientSwatch, QZWidget)

public:
    // Copies the gradient and repaints.
    void setGradient(const GradientStopList& value);
    const GradientStopList& getGradient() const noexcept { return gradient; }

    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    GradientStopList gradient;
};

} // namespace qz
