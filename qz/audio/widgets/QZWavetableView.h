// qz::QZWavetableView: the sound source of a sampler or wavetable synthesizer, shown as a key-zone map, a
// sample view (min/max columns of the owner's buffer with a zoomable view, markers, selection, slices, level
// and play position) or a wavetable (the current frame flat, or a stack of frames in perspective). Drags zoom
// and pan, move markers, slices and the level; with a drawing callback the pointer draws column values.
#pragma once

#include "jx/Function.h"
#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qz {

// Reduces frames of data[0 .. count) to n columns of min and max for the view viewStart..viewEnd (fractions
// of count): span = max(trunc(view · count), n) frames from trunc(viewStart · count), column i covering
// [first + span·i/n, first + span·(i+1)/n) limited to the buffer and at least one frame. Bounds are 64-bit,
// so buffers of any length stay inside. Nothing for count < 1 or n < 1.
void reduceSampleColumns(const float* data, int64_t count, float viewStart, float viewEnd, int32_t n,
                         float* mins, float* maxs);

// Application thread only.
class QZWavetableView : public QZWidget {
    QZOBJECT(QZWavetableView, QZWidget)

public:
    static constexpr int32_t kMaxColumns = 600;
    static constexpr int32_t kMaxZones = 32;
    static constexpr int32_t kFramePoints = 128;
    static constexpr int32_t kBackgroundFrames = 28;
    static constexpr int32_t kMaxFrames = 64;

    QZWavetableView();

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

    jx::RectT<int32_t> innerRect() const;
    // Sets the view with its limits: at least 0.002 wide, inside 0..1.
    void setView(float a, float b);
    int32_t hitSlice(float x) const;
    int32_t hitMarker(float x, float y) const;
    void drawFrame(DrawList& list, const float* frame, float depth, uint32_t color, float width) const;
    // The screen x of a sample fraction in the current view.
    float fractionX(const jx::RectT<int32_t>& r, float s) const;

    jx::Function<void(int32_t slice, float position)> onSliceMoved;
    jx::Function<void(float position)> onSliceAdd;
    jx::Function<void(int32_t slice)> onSliceRemove;
    int32_t dragSlice = -1;
    const int32_t* slicePositions = nullptr; // not owned; frames
    int32_t sliceCount = 0;
    int32_t sliceLength = 0;
    float level = -1.0f; // negative hides the level line
    bool levelDragging = false;
    jx::Function<void(float level)> onLevelChanged;
    jx::Function<void(bool begin)> onLevelGesture;
    jx::Function<void(QZWavetableView*)> onContextMenu;
    jx::Function<void(int32_t marker, float position)> onMarkerChanged;
    jx::Function<float(int32_t marker, float position)> markerFilter;
    jx::Function<void(int32_t marker, bool begin)> onMarkerGesture;
    float viewStart = 0.0f;
    float viewEnd = 1.0f;
    bool zoomLocked = false;
    bool markersLocked = false;
    bool zoomDragging = false;
    jx::Vec2T<int32_t> zoomDragStart{0, 0};
    jx::RangeT<float> zoomStartView{0.0f, 1.0f};
    float zoomAnchor = 0.0f;
    const float* sampleData = nullptr; // not owned
    int32_t sampleCount = 0;
    bool sampleMode = false;
    float startMarker = 0.0f;
    float endMarker = 1.0f;
    float selectionStart = 0.0f;
    float selectionEnd = 0.0f;
    float selectionFade = 0.0f;
    float playPosition = -1.0f;
    int32_t voiceCount = 1;
    float voiceSpread = 0.0f;
    int32_t dragMarker = -1;
    float columnMin[kMaxColumns] = {};
    float columnMax[kMaxColumns] = {};
    struct ColumnKey {
        const float* data = nullptr;
        int32_t count = 0;
        int32_t columns = 0;
        float viewStart = -1.0f;
        float viewEnd = -1.0f;
    } columnKey;
    bool zoneMode = false;
    int32_t zoneCount = 0;
    int32_t zoneLow[kMaxZones] = {};
    int32_t zoneHigh[kMaxZones] = {};
    int32_t currentKey = -1;
    uint32_t dimColor = 0xff666666;
    uint32_t accentColor = 0xffc0c0c0;
    uint32_t lineColor = 0xffffffff;
    uint32_t areaColor = 0xffffffff;
    uint32_t playColor = 0xffffffff;
    uint32_t voiceColor = 0xff888888;
    uint32_t selectionColor = 0xffffb070;
    uint32_t markColor = 0xff40d0ff;
    float lineWidth = 1.4f;
    bool perspective = false;
    int32_t drawColumns = 16;
    bool drawing = false;
    jx::Function<void(int32_t column, float value)> onDrawValue;
    jx::Function<void(bool begin)> onDrawGesture;
    float currentDepth = -1.0f;
    bool wavetableMode = false;
    float peak = 1.0f;
    int32_t frameCount = 0;
    float backgroundFrames[kBackgroundFrames][kFramePoints] = {};
    float frames[kMaxFrames][kFramePoints] = {};
    float currentFrame[kFramePoints] = {};

private:
    float scaled(float v) const;
    float baseWidth() const;
    float fractionAt(const jx::RectT<int32_t>& r, float x) const;
    void paintZones(DrawList& list, const jx::RectT<int32_t>& r) const;
    void paintSample(DrawList& list, const jx::RectT<int32_t>& r);
    void paintSampleOverlay(DrawList& list, const jx::RectT<int32_t>& r) const;
    void paintWavetable(DrawList& list, const jx::RectT<int32_t>& r) const;
    bool onSampleEvent(const WidgetEvent& event);
    bool onSamplePress(const WidgetEvent& event, float x, float y);
    bool onSampleMove(float x, float y);
    bool onDrawEvent(const WidgetEvent& event);
};

} // namespace qz
