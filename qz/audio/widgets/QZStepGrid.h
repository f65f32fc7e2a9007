// qz::QZStepGrid: the step-sequencer grid. Draws a StepGridModel as step columns by pitch rows, with banded
// or piano-coloured rows, beat and bar lines, a playhead and velocity-shaded cells, and edits it with the
// mouse, keys, shortcuts, the system clipboard and a context menu of pattern commands.
#pragma once

#include "qz/audio/analysis/StepGridModel.h"
#include "qz/core/QZWidget.h"

#include <functional>
#include <memory>

namespace qz {

class MenuItemSource;

// Application thread only. The grid never owns its model; without one it paints nothing and handles no
// event.
class QZStepGrid : public QZWidget {
    QZOBJECT(QZStepGrid, QZWidget)

public:
    enum GestureMode : int32_t { kIdle = 0, kPainting = 1, kErasing = 2, kBoxSelecting = 3, kMoving = 4 };

    // The base class's entries, then "octave-wrap" and "rows-per-octave".
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    QZStepGrid();
    ~QZStepGrid() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onInflate(InflateContext& context) override;
    MouseCursor getMouseCursor() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

    // Attaches the model (null detaches) and hands it the grid's transposition settings.
    void setModel(StepGridModel* m);
    StepGridModel* getModel() const noexcept { return model; }
    void setOctaveWrap(bool wrap);
    bool getOctaveWrap() const noexcept { return octaveWrap; }
    void setRowsPerOctave(int32_t rows);
    int32_t getRowsPerOctave() const noexcept { return rowsPerOctave; }

    // Geometry from the local origin; see the source for the rules.
    int64_t stepEdgeX(int64_t i) const;
    int64_t rowEdgeY(int64_t i) const;
    int32_t stepAtX(int32_t x) const; // -1 left of the grid
    int32_t rowAtY(int32_t y) const;  // -1 above the grid
    int32_t gridWidth() const;
    int32_t gridHeight() const;

    // The shared menu of pattern commands, built once.
    static MenuItemSource& gridMenu();

    std::unique_ptr<std::function<void(int32_t row, int32_t velocity)>> onCellPreview;
    std::unique_ptr<std::function<void()>> onPatternChanged;
    std::unique_ptr<std::function<void()>> onSelectionChanged;

    // Appearance, 0xAABBGGRR colours; lengths marked scaled are at 96 dpi.
    uint32_t backgroundColor = 0xff333333;
    uint32_t rowColor = 0xff3d3d3d;
    uint32_t altRowColor = 0xff373737;
    uint32_t cursorRowColor = 0xff404646;
    uint32_t gridLineColor = 0xff2b2b2b;
    uint32_t beatLineColor = 0xff555555;
    uint32_t barLineColor = 0xff777777;
    bool drawOuterLines = true;
    uint32_t cellColor = 0xffb4b4b4;
    uint32_t cellLowColor = 0xff5e5e5e;
    uint32_t selectionOutlineColor = 0xfff0c84a;
    uint32_t cellBorderColor = 0x00000000; // no border while transparent
    float cellBorderWidth = 1.0f;          // scaled
    uint32_t ratchetLineColor = 0xff222222;
    uint32_t playheadColor = 0x1cffffff;
    uint32_t selectionRectColor = 0x28f2f2f2;
    float cellCornerRadius = 1.0f;      // scaled
    int32_t roundCells = 0;             // 1 draws cells as circles
    float selectionOutlineWidth = 1.5f; // scaled, at least 1
    bool selectionOutlineOutside = true;
    float cellHeight = 0.0f; // scaled; 0 fills the row
    bool highlightCursorRow = true;
    int32_t rowColoring = 0; // 0 alternating bands, 1 piano keys
    int32_t baseNote = 0;    // the note of the bottom row for piano colouring
    uint64_t rowMask = 0;    // non-zero: only rows whose bit is set are shown (rows from 64 always)

    int32_t cellWidth = 24;
    int32_t rowHeight = 16;
    int32_t cursorRow = 0;
    int32_t playheadStep = -1;
    int32_t defaultVelocity = 127;
    bool paintMode = true; // a plain press paints or erases; otherwise it selects or moves
    bool previewOnPaint = true;
    bool fitToSize = false;
    bool drawCells = true;
    bool drawSelectionRect = true;

    // Gesture state.
    int32_t gestureMode = kIdle;
    int32_t seenSelectionGeneration = 0;
    int32_t paintAnchorStep = 0;
    int32_t paintRow = 0;
    int32_t lastPaintStep = 0;
    int32_t lastPointerRow = 0;
    int32_t boxStartStep = 0;
    int32_t boxStartRow = 0;
    int32_t boxEndStep = 0;
    int32_t boxEndRow = 0;
    int32_t boxMode = 0;
    int32_t pressX = 0;
    int32_t pressY = 0;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    int32_t moveAnchorStep = 0;
    int32_t moveAnchorRow = 0;
    bool copyDragStarted = false;
    int32_t menuStep = 0;
    int32_t menuRow = 0;

private:
    struct RowSpace {
        int64_t count; // rows in the row space
        bool masked;   // hidden rows have zero height
    };
    RowSpace rowSpace() const;
    int64_t stepSpace() const;
    int64_t spaceWidth() const;
    int64_t spaceHeight(const RowSpace& space) const;
    bool rowShown(int64_t row) const;
    float dpiScale() const;
    float scaled(float v) const;
    void copySettingsToModel();

    void paintRows(DrawList* list, int32_t w, int32_t h) const;
    void paintLines(DrawList* list, int32_t w, int32_t h) const;
    void paintCell(DrawList* list, const StepCell& cell) const;
    void paintBox(DrawList* list) const;

    bool handleEvent(const WidgetEvent& event);
    bool onPress(const WidgetEvent& event);
    bool onDrag(const WidgetEvent& event);
    bool onRelease();
    bool onKey(const WidgetEvent& event);
    bool onCommand(QZID command);
    bool onMenuChoice(QZID command);
    bool openMenu(const WidgetEvent& event);
    void paintTo(int32_t step, int32_t pointerRow, bool keep);
    bool nudge(uint32_t key);
    void writeClipboard();
    void readClipboard();
    void notifyPatternChanged();
    void notifyAfterEvent();

    StepGridModel* model = nullptr;
    int16_t rowsPerOctave = 0;
    bool octaveWrap = false;
};

} // namespace qz
