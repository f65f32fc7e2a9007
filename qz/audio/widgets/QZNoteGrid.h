// qz::QZNoteGrid: the piano-roll editor. Pitch rows run from high (top) to low, time runs to the right;
// it paints rows, a bar/beat/step grid, ghost notes, the notes of an owner-held NoteGridModel, the
// selection span, the edit cursor and a playhead, and edits the model with the pointer, keys, shortcuts
// and its context menu. Configured by its owner through public fields; it has no properties.
#pragma once

#include "jx/Function.h"
#include "qz/core/QZWidget.h"

#include <cstdint>
#include <vector>

namespace qz {

class MenuItemSource;
class NoteGridModel;

// Values of QZNoteGrid::dragMode.
namespace NoteGridDragMode {
inline constexpr int32_t None = 0;
inline constexpr int32_t Move = 1;
inline constexpr int32_t ResizeLeft = 2;
inline constexpr int32_t ResizeRight = 3;
inline constexpr int32_t Marquee = 4;
inline constexpr int32_t Draw = 5;
inline constexpr int32_t Erase = 6;
inline constexpr int32_t Scale = 7;
} // namespace NoteGridDragMode

// Scroll, zoom, grid and the row map of a note grid. Every pitch/row mapping goes through rowPitch and
// pitchRow, so an owner may install fewer rows or another order.
struct NoteGridView {
    double pixelsPerTick = 0.0; // nothing is placed until the owner or the fit step sets it
    int32_t rowHeight = 12;
    double scrollX = 0.0;
    double scrollY = 0.0;
    int64_t regionLength = 0xc0000000LL;
    int64_t gridTicks = 0xc000000LL; // the snapping and editing step
    int64_t barTicks = 0xc0000000LL;
    int64_t beatTicks = 0x30000000LL;
    bool gridSnap = true;
    int32_t rowCount = 128;
    int16_t rowPitch[128] = {}; // the pitch shown in each row
    int16_t pitchRow[128] = {}; // the row of each pitch; negative: the pitch has no row

    // 128 rows, row 0 at the top showing pitch 127.
    void resetRowMap();
    // Row under y (scroll applied), clamped to the rows; 0 without a row height.
    int32_t rowAtY(double y) const;
    // Rounds to the nearest grid line (halfway to the later one) while snapping is on and ctrl is not held.
    int64_t snapTick(int64_t tick, bool ctrl) const;
    // Rounds down to the grid when ctrl differs from gridSnap: the rule of presses.
    int64_t pressSnap(int64_t tick, bool ctrl) const;
    double xOfTick(int64_t tick) const { return double(tick) * pixelsPerTick - scrollX; }
    // The tick at x, 0 without a positive scale; not raised to 0.
    int64_t tickAtX(double x) const;
    // The y of a pitch's row; a pitch without a row lies one row above the top.
    double yOfPitch(int32_t pitch) const;
};

struct GhostNote {
    int64_t start = 0;
    int64_t length = 0;
    int16_t pitch = 0;
};

// Notes from another source, drawn translucent under the edited ones; only the colour's RGB is used.
struct GhostNoteLayer {
    uint32_t color = 0xffffffff;
    std::vector<GhostNote> notes;
};

// Application thread only.
class QZNoteGrid : public QZWidget {
    QZOBJECT(QZNoteGrid, QZWidget)

public:
    QZNoteGrid();
    ~QZNoteGrid() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    // Fits fitTicks into the width and fitRows into the height, centring middle C, when fitTicks > 0.
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    MouseCursor getMouseCursor() const override;

    int32_t pitchAtY(double y) const;
    // 1 on the right handle of the selection span bar, 0 on the left one, -1 elsewhere.
    int32_t hitSelectionHandle(int32_t x, int32_t y) const;
    int32_t handleStripHeight() const { return getDpiRatio().scale(7); }
    // The context menu's item list, one for every note grid; filled when a grid first opens its menu.
    static MenuItemSource& contextMenuSource();

    // Called synchronously inside the grid's events; each is optional.
    jx::Function<void(int32_t pitch, int32_t velocity)> onNotePreview;
    jx::Function<void()> onNotesChanged;
    jx::Function<void()> onDuplicateToNextSlot;

    // 0xAABBGGRR colours.
    uint32_t whiteRowColor = 0xffadadad;
    uint32_t blackRowColor = 0xffa2a2a2;
    uint32_t scaleRowColor = 0xffd8a8b6;
    uint32_t gridLineColor = 0xffb6b6b6;
    uint32_t beatLineColor = 0xff8e8e8e;
    uint32_t barLineColor = 0xff6e6e6e;
    uint32_t noteColorLoud = 0xff9a9a9a;
    uint32_t noteColorSoft = 0xff6e6e6e;
    uint32_t selectionColor = 0xffffffff;
    uint32_t mutedNoteColor = 0xff8c8c8c;
    uint32_t labelColor = 0xff282828;
    uint32_t playheadColor = 0xff4040e0;

    NoteGridModel* model = nullptr; // not owned; while null the grid paints nothing and handles no event
    NoteGridView view;
    uint16_t scaleMask = 0; // bit n tints the rows of pitch class n
    std::vector<GhostNoteLayer> ghostLayers;
    int64_t regionStart = 0;
    int64_t cursorTick = 0;    // paste and split position
    int64_t playheadTick = -1; // negative: hidden
    bool drawMode = true;      // a press draws on an empty cell and erases a pressed note
    bool drawLockPitch = false;
    bool previewNotes = true;
    int64_t fitTicks = 0;
    int32_t fitRows = 24;

    // Gesture state.
    int32_t dragMode = NoteGridDragMode::None;
    int32_t dragStartPitch = 0;
    int64_t dragStartTick = 0;
    int32_t dragPitch = 0;
    int64_t dragTick = 0;
    int32_t drawPitch = -1;
    int32_t hoverX = 0;
    int32_t hoverY = 0;
    bool duplicated = false;
    bool gesturePending = false;
    uint32_t commandSeed = 1;
    int64_t scaleAnchor = 0;
    int64_t scaleEdge = 0;

    // Input (QZNoteGridInput.cpp).
    bool onMouseDown(const WidgetEvent& event);
    bool onMouseMove(const WidgetEvent& event);
    bool onMouseUp(const WidgetEvent& event);
    bool handleKey(const WidgetEvent& event);
    bool showContextMenu(const WidgetEvent& event);
    bool runMenuCommand(const WidgetEvent& event);
    void beginPendingGesture();
    void notifyChanged();

private:
    // Paint phases (QZNoteGrid.cpp).
    void paintRows(DrawList& list, double w, double h) const;
    void paintGridLines(DrawList& list, double w, double h) const;
    void paintRegionShade(DrawList& list, double w, double h) const;
    void paintGhosts(DrawList& list, double w) const;
    void paintNotes(DrawList& list, double w) const;
    void paintSelectionSpan(DrawList& list, double w) const;
    void paintCursorAndPlayhead(DrawList& list, double w, double h) const;
    void paintMarquee(DrawList& list) const;
    bool handleKeyDown(const WidgetEvent& event);
    void runTimeCommand(uint32_t id);
    int64_t tickAtEvent(int32_t x) const;
};

} // namespace qz
