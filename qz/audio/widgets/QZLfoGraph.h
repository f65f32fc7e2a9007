// qz::QZLfoGraph: shows and edits one cycle of an LFO shape, a sorted list of up to 64 breakpoints joined by
// curved segments, drawn repeated over a number of cycles. Editing adds, removes, drags and group-moves
// points, bends segments, rubber-band selects and paints steps or ramps per grid cell; a context menu offers
// the owner's presets, a toggle and per-point entries. The shape and its operations are plain functions.
#pragma once

#include "jx/Function.h"
#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"
#include "qz/models/MenuItemSource.h"

#include <cstdint>

namespace qz {

struct LfoPoint {
    float x = 0.0f;     // phase 0..1
    float y = 0.0f;     // level 0..1
    float curve = 0.0f; // −1..1, bends the segment that starts here
    int8_t xModSource = -1;
    int8_t yModSource = -1;
    float xModDepth = 0.0f;
    float yModDepth = 0.0f;
};

// Points stay sorted by x.
struct LfoShape {
    static constexpr int32_t kMaxPoints = 64;
    LfoPoint points[kMaxPoints];
    int32_t count = 0;
    int32_t markedPoint = -1;
    bool hasModulation = false; // some point has a modulation source ≥ 0
};

// t bent by a segment curvature: t^(2^(−2c)), t itself for |c| < 1e-4.
float lfoCurveShape(float t, float c);
// The level at phase x (0 without points; the end levels outside the points).
float evaluate(const LfoShape& shape, float x);
// Inserts (x, y) clamped to 0..1 before the first point not left of it; −1 when full.
int32_t insertPoint(LfoShape& shape, float x, float y);
void removePoint(LfoShape& shape, int32_t index);
void setPoint(LfoShape& shape, int32_t index, float x, float y);
// The first and last point at x within 1e-4; −1 none.
int32_t firstPointAt(const LfoShape& shape, float x);
int32_t lastPointAt(const LfoShape& shape, float x);
// The segment i with x_i ≤ x < x_(i+1), else the last segment; −1 with fewer than two points.
int32_t segmentAt(const LfoShape& shape, float x);
// round(n·v)/n clamped to 0..1; v itself for n ≤ 0.
float snapToGrid(float v, int32_t n);
// Cosine weight of point b for a soft move of point a: 1 at a, 0 at a phase distance of 1.
float falloffWeight(const LfoShape& shape, int32_t a, int32_t b);
// Moves levels by dy weighted around the anchor, dy first reduced to keep every level in 0..1; answers it.
float moveWithFalloff(LfoShape& shape, int32_t anchor, float dy);
// Moves the levels of the points flagged in `selected` (one byte per index) by dy, reduced to stay in 0..1.
void moveSelected(LfoShape& shape, const uint8_t* selected, float dy);
// One edge of a painted grid cell at phase x with level y (see the step painting of the graph).
void setStepEdge(LfoShape& shape, float x, float y, bool isStart, bool sameCell);

// Application thread only.
class QZLfoGraph : public QZWidget {
    QZOBJECT(QZLfoGraph, QZWidget)

public:
    static constexpr int32_t kSampleCount = 256;
    static constexpr int32_t kMaxPointEntries = 16;
    static constexpr QZID kPointEntryId = 0x6c700000;

    QZLfoGraph();

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

    // The shape shown: the own one while editable, else the source (may be null).
    const LfoShape* shownShape() const { return editable ? &shape : sourceShape; }
    jx::RectT<int32_t> innerRect() const;
    void regenerateSamples();
    int32_t nearestPoint(float x, float y) const;
    int32_t nearestPointByX(float x) const;
    static QZID shapeItemId(int32_t i);
    void openContextMenu(const WidgetEvent& event);

    const LfoShape* sourceShape = nullptr; // not owned
    LfoShape shape;
    uint32_t curveColor = 0xffc8c8c8;
    uint32_t gridColor = 0xff504040;
    uint32_t pointColor = 0xffffffff;
    uint32_t playheadColor = 0xffffffff;
    float lineWidth = 1.6f;
    jx::Function<void(const LfoShape*)> onShapeChanged;
    int32_t cycles = 2;
    int32_t direction = 0; // 0 forward, 1 reversed, 2 mirrored
    int32_t gridX = 8;
    int32_t gridY = 4;
    bool samplesValid = false;
    bool editable = false;
    int32_t stepMode = 0; // 0 points, 1 flat steps, 2 rising ramps, 3 falling ramps
    int32_t lastStepCell = -1;
    int32_t dragPoint = -1;
    int32_t curveSegment = -1;
    float curveDragStartCurve = 0.0f;
    float curveDragStartY = 0.0f;
    float dragStartLevel = 0.0f;
    float playPhase = -1.0f; // in cycles; negative hides it
    float samples[kSampleCount] = {};
    uint8_t selected[256] = {};
    int32_t selectedCount = 0;
    bool selecting = false;
    int32_t falloffAnchor = -1;
    jx::Vec2T<int32_t> bandStart{0, 0};
    jx::Vec2T<int32_t> bandEnd{0, 0};
    const char* const* shapeNames = nullptr; // not owned
    int32_t shapeNameCount = 0;
    jx::Function<int32_t()> currentShape;
    jx::Function<void(int32_t)> onShapeChosen;
    jx::ImmutableString menuToggleText;
    jx::Function<bool()> menuToggleState;
    jx::Function<void()> onMenuToggle;
    jx::Function<int32_t(int32_t point, jx::ImmutableString* entries, int32_t max)> pointMenuEntries;
    jx::Function<void(int32_t point, int32_t entry)> onPointMenu;
    int32_t pointMenuCount = 0;
    int32_t menuPoint = -1;
    MenuItemSource menuSource;

private:
    float scaled(float v) const;
    jx::Vec2T<float> pointOnScreen(const LfoPoint& p) const;
    void clearSelection();
    void shapeEdited();
    bool handleMenuClick(const WidgetEvent& event);
    bool paintStep(float x, float y);
    bool pressInPointMode(const WidgetEvent& event, float x, float y);
    bool dragPointTo(float x, float y, uint32_t modifiers);
    bool bendTo(float y, uint32_t modifiers);
    void updateBand(int32_t x, int32_t y);
    void paintGrid(DrawList& list, const jx::RectT<int32_t>& r) const;
    void paintOverlays(DrawList& list, const jx::RectT<int32_t>& r, const LfoShape& s) const;
};

} // namespace qz
