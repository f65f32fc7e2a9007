// qz::QZEnvGraph: an editor for an attack-hold-decay-sustain-release envelope with curved stages. Nodes and
// the start point are dragged to change times and levels, a handle on each curved stage bends it, the time
// axis zooms, and the grid counts milliseconds or beats. The owner sets the fields and hears edits through
// its callbacks. The pure curve and path helpers are declared here too.
#pragma once

#include "jx/Function.h"
#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"
#include "qz/models/MenuItemSource.h"

#include <cstdint>

namespace qz {

class DrawList;

// Attack, hold, decay and release in ms, the sustain level 0..1 and the three stage curvatures −1..1.
struct EnvelopeShape {
    float attackMs = 5.0f;
    float holdMs = 0.0f;
    float decayMs = 200.0f;
    float sustainLevel = 0.8f;
    float releaseMs = 40.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
};

// A play position: stage 0 attack, 1 decay, 2 sustain, 3 or more release; position 0..1 along it.
struct EnvelopeMarker {
    int32_t stage = 0;
    float position = 0.0f;
    float level = 0.0f;
};

// p0 start, p1 attack peak, p2 end of hold, p3 sustain, p4 = p3, p5 end of release; scale in pixels per ms.
struct EnvelopePoints {
    jx::Vec2T<float> p[6];
    float scale = 0.0f;
};

// The stage's rise from 0 to 1 over t in 0..1 for exponent c (a straight line for |c| < 1e-4).
float curveShape(float t, float c);
// The exponent of a stored curvature −1..1; 0 gives a nearly straight stage (about 0.097).
float curveExponent(float curvature);
// 18 line segments from (x0, y0) to (x1, y1) bent by the exponent, added to the current path.
void addCurveSegment(DrawList& list, float x0, float y0, float x1, float y1, float exponent);
// The whole envelope from p0 to p5 added to the current path (starting it with a move to p0).
void addEnvelopePath(DrawList& list, const EnvelopePoints& points, float attackExponent, float decayExponent,
                     float releaseExponent);

// Application thread only.
class QZEnvGraph : public QZWidget {
    QZOBJECT(QZEnvGraph, QZWidget)

public:
    // Indices of onParamChanged and onParamGesture.
    enum Param : int32_t { Attack = 0, Decay = 1, Sustain = 2, Release = 3, StartLevel = 4, EndLevel = 5 };
    static constexpr int32_t kMaxGhosts = 3;
    static constexpr int32_t kMaxMarkers = 16;

    QZEnvGraph();

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

    jx::RectT<int32_t> graphRect() const;
    jx::RectT<int32_t> lockButtonRect() const;
    jx::RectT<int32_t> zoomStripRect() const;
    // Pixels per ms of the graph rect for the widget's times, zoom and lock.
    float mainScale(const jx::RectT<int32_t>& g) const;
    EnvelopePoints computePoints(const jx::RectT<int32_t>& g, float attack, float hold, float decay,
                                 float sustain, float release, float pixelsPerMs) const;
    // The widget's own points on its graph rect.
    EnvelopePoints mainPoints() const;
    // 0 attack node, 1 decay/sustain node, 2 release/end node, 3 start point; −1 none.
    int32_t hitTestNode(float x, float y) const;
    // 0 attack, 1 decay, 2 release; −1 none.
    int32_t hitTestCurveHandle(float x, float y) const;
    void notifyNodeGesture(int32_t node, bool begin);
    void openContextMenu(const WidgetEvent& event);
    // The grid step in ms for a visible span: beats of the tempo, or 1-2-5 steps of milliseconds.
    static double timeGridStep(double spanMs, bool beats, float bpm);

    // 0xAABBGGRR colours.
    uint32_t curveColor = 0xffc8c8c8;
    uint32_t fillColor = 0x22c8c8c8;
    uint32_t handleColor = 0xffffffff;
    uint32_t gridColor = 0xff504040;
    uint32_t ghostColor = 0x55888080;
    uint32_t markerColor = 0xffffffff;
    uint32_t textColor = 0xff988888;
    float lineWidth = 1.8f;
    jx::RangeT<float> attackRange{0.1f, 5000.0f};
    jx::RangeT<float> decayRange{1.0f, 10000.0f};
    jx::RangeT<float> releaseRange{1.0f, 10000.0f};
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    float startLevel = 0.0f;
    float endLevel = 0.0f;
    jx::Function<void(int32_t index, float value)> onParamChanged;
    jx::Function<void(int32_t index, bool begin)> onParamGesture;
    jx::Function<void(int32_t index, float value)> onCurveChanged;
    jx::Function<void(int32_t index, bool begin)> onCurveGesture;
    EnvelopeShape ghosts[kMaxGhosts];
    int32_t ghostCount = 0;
    EnvelopeMarker markers[kMaxMarkers];
    int32_t markerCount = 0;
    float attackMs = 5.0f;
    float holdMs = 0.0f; // shown, never dragged
    float decayMs = 200.0f;
    float sustainLevel = 0.8f;
    float releaseMs = 40.0f;
    int32_t dragNode = -1;
    int32_t dragCurve = -1;
    float dragStartY = 0.0f;
    float dragStartCurve = 0.0f;
    bool fitToWidth = true; // the lock: the whole envelope fits the width
    float zoom = 1.0f;      // 1..200 while the lock is open
    bool zoomDragging = false;
    float zoomDragStartY = 0.0f;
    float zoomDragStartZoom = 1.0f;
    bool tempoGrid = false;
    float tempoBpm = 120.0f;
    jx::ImmutableString menuToggleText; // the optional second menu item; read when the menu is first built
    jx::Function<bool()> menuToggleState;
    jx::Function<void()> onMenuToggle;
    MenuItemSource menuSource;

private:
    float scaled(float v) const;
    float strokeWidth(float width) const;
    float& curveOf(int32_t index);
    void paintGrid(DrawList& list, const jx::RectT<int32_t>& g, float k) const;
    void paintEnvelope(DrawList& list, const jx::RectT<int32_t>& g, const EnvelopePoints& pts) const;
    void paintMarkers(DrawList& list, const jx::RectT<int32_t>& g, const EnvelopePoints& pts) const;
    void paintLock(DrawList& list) const;
    void paintZoomChevrons(DrawList& list) const;
    bool onPress(float x, float y);
    bool onDragMove(float x, float y);
    bool onRelease();
};

} // namespace qz
