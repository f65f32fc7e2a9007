// The step grid's record, geometry, settings and painting; its input lives in QZStepGridInput.cpp.
#include "qz/audio/widgets/QZStepGrid.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qz {

namespace {

// Turns step and row numbers into pixel edges, turns pixels back into steps and rows, and paints
// the grid from those edges. The size of the grid comes either from the fixed cell sizes or, with
// fitToSize, from the padding rectangle; stepSpace and rowSpace supply the counts it is divided
// by. Painting goes from back to front: background, row bands, lines, playhead, cells, then the
// selection box. The transposition settings live in the widget and are copied to the model
// whenever either side changes.
constexpr uint32_t kAntiAliasedFill = 4;
constexpr uint32_t kCellStroke = 21;
// Row and step loops of one paint pass stop here: a nonsensical count draws no more bands than a screen
// could show instead of stalling the frame.
constexpr int64_t kMaxPaintedLines = 1 << 14;
constexpr int32_t kMaskedRows = 64;

// (d × extent + count / 2) / count without overflow for any counts a model can hold; the integer rounding is
// what makes the columns and bands tile the grid exactly.
int64_t gridEdge(int64_t d, int64_t extent, int64_t count) {
    __extension__ typedef __int128 Wide;
    // The count must not be 0; stepSpace and rowSpace return at least 1. Three steps over 100
    // pixels give edges 0, 33, 67 and 100, so the columns are 33, 34 and 33 wide and leave no gap.
    const Wide edge = (Wide(d) * extent + count / 2) / count;
    // Clamping to half the range lets callers subtract two edges without overflowing int64_t.
    return int64_t(std::clamp<Wide>(edge, INT64_MIN / 2, INT64_MAX / 2));
}

// The index of the step or row under pixel v >= 0: v × count / extent, truncated.
int64_t gridIndex(int64_t v, int64_t count, int64_t extent) {
    __extension__ typedef __int128 Wide;
    // The extent must be positive, which stepAtX and rowAtY check first. With 3 steps over 100
    // pixels, pixel 50 gives 150 / 100, which is step 1.
    return int64_t(std::min<Wide>(Wide(v) * count / extent, INT64_MAX));
}

uint32_t stepGridChannel(uint32_t color, int shift) {
    return (color >> shift) & 0xffu;
}

bool isBlackKey(int64_t pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

} // namespace

QZStepGrid::QZStepGrid() {
    flags |= WidgetFlags::Focusable;
}

QZStepGrid::~QZStepGrid() = default;

// --- Settings.

void QZStepGrid::setModel(StepGridModel* m) {
    model = m;
    // Adopting the new model's generation keeps notifyAfterEvent from reporting a selection that
    // was there before the model was attached.
    if (model) seenSelectionGeneration = model->selectionGeneration;
    copySettingsToModel();
    invalidatePaint();
}

void QZStepGrid::copySettingsToModel() {
    // Without a model the values wait in the widget, and setModel hands them over later.
    if (!model) return;
    model->octaveWrap = octaveWrap;
    model->rowsPerOctave = rowsPerOctave;
}

void QZStepGrid::setOctaveWrap(bool wrap) {
    octaveWrap = wrap;
    copySettingsToModel();
}

void QZStepGrid::setRowsPerOctave(int32_t rows) {
    rowsPerOctave = static_cast<int16_t>(rows);
    copySettingsToModel();
}

void QZStepGrid::onInflate(InflateContext& context) {
    if (QZNode* node = context.node) {
        octaveWrap = node->getValueBool("octave-wrap", octaveWrap, context.logger);
        rowsPerOctave =
            static_cast<int16_t>(node->getValueInt("rows-per-octave", rowsPerOctave, context.logger));
        copySettingsToModel();
    }
    QZWidget::onInflate(context);
}

// --- Geometry. Steps and rows map to pixels by rounded integer division of the grid's extent, so the
// columns and bands tile it exactly; with a row mask hidden rows take no height.

bool QZStepGrid::rowShown(int64_t row) const {
    // The bound is tested first because shifting a 64-bit value by 64 or more is undefined.
    return row >= kMaskedRows || ((rowMask >> row) & 1u) != 0;
}

int64_t QZStepGrid::stepSpace() const {
    return model ? std::max<int64_t>(model->stepCount, 1) : 1;
}

QZStepGrid::RowSpace QZStepGrid::rowSpace() const {
    const int64_t rows = model ? std::max<int64_t>(model->rowCount, 1) : 1;
    if (rowMask != 0) {
        // Mask bits beyond the row count are dropped before counting. With 12 rows and mask 0b101
        // the row space holds 2 rows. If no bit is left among the existing rows, the function
        // falls through and all rows are shown unmasked.
        const uint64_t low = rows >= kMaskedRows ? rowMask : rowMask & ((uint64_t{1} << rows) - 1);
        const int64_t shown = std::popcount(low) + std::max<int64_t>(rows - kMaskedRows, 0);
        if (shown > 0) return {shown, true};
    }
    return {rows, false};
}

int64_t QZStepGrid::spaceWidth() const {
    return fitToSize ? getPaddingRect().w : stepSpace() * int64_t{cellWidth};
}

int64_t QZStepGrid::spaceHeight(const RowSpace& space) const {
    return fitToSize ? getPaddingRect().h : space.count * int64_t{rowHeight};
}

int64_t QZStepGrid::stepEdgeX(int64_t i) const {
    return gridEdge(i, spaceWidth(), stepSpace());
}

int64_t QZStepGrid::rowEdgeY(int64_t i) const {
    const RowSpace space = rowSpace();
    int64_t d = i;
    if (space.masked) {
        // Shown rows among rows 0 .. i - 1.
        const int64_t below = std::clamp<int64_t>(i, 0, kMaskedRows);
        const uint64_t low = below >= kMaskedRows ? rowMask : rowMask & ((uint64_t{1} << below) - 1);
        // The edge depends on how many shown rows lie above it. With mask 0b101, 3 rows and a
        // rowHeight of 16, the edges of rows 0 to 3 are 0, 16, 16 and 32, so hidden row 1 has no
        // height.
        d = std::popcount(low) + std::max<int64_t>(i - kMaskedRows, 0);
    }
    return gridEdge(d, spaceHeight(space), space.count);
}

int32_t QZStepGrid::stepAtX(int32_t x) const {
    const int64_t w = spaceWidth();
    if (w < 1) return 0;
    if (x < 0) return -1;
    const int64_t s = stepSpace();
    // Pixels to the right of the grid give the last step, so a caller that must tell them apart
    // also compares with gridWidth.
    return static_cast<int32_t>(std::min(s - 1, gridIndex(x, s, w)));
}

int32_t QZStepGrid::rowAtY(int32_t y) const {
    const RowSpace space = rowSpace();
    const int64_t h = spaceHeight(space);
    if (h < 1) return 0;
    if (y < 0) return -1;
    // k counts shown rows only. With mask 0b101, 3 rows and a rowHeight of 16, y = 20 gives 20 * 2
    // / 32 = 1, and the walk below passes row 0, skips row 1 and returns row 2.
    const int64_t k = std::min(space.count - 1, gridIndex(y, space.count, h));
    if (!space.masked) return static_cast<int32_t>(k);
    // The k-th shown row.
    int64_t seen = 0;
    const int64_t rows = model ? model->rowCount : 1;
    for (int64_t row = 0; row < std::min<int64_t>(rows, kMaskedRows); ++row) {
        if (!rowShown(row)) continue;
        if (seen == k) return static_cast<int32_t>(row);
        ++seen;
    }
    // By now seen is the number of shown rows below 64, and the rest of k counts on from row 64.
    // With 5 shown there, k = 7 gives row 66.
    const int64_t row = kMaskedRows + (k - seen);
    if (row < rows) return static_cast<int32_t>(row);
    return static_cast<int32_t>(rows - 1);
}

int32_t QZStepGrid::gridWidth() const {
    return model
               ? static_cast<int32_t>(std::clamp<int64_t>(stepEdgeX(model->stepCount), INT32_MIN, INT32_MAX))
               : 0;
}

int32_t QZStepGrid::gridHeight() const {
    const int64_t rows = model ? model->rowCount : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(rowEdgeY(rows), INT32_MIN, INT32_MAX));
}

float QZStepGrid::dpiScale() const {
    const DpiRatio ratio = getDpiRatio();
    return ratio.isIdentity() ? 1.0f : float(ratio.to) / float(ratio.from);
}

float QZStepGrid::scaled(float v) const {
    // Zero and values at or below kUnsetSize pass through unscaled, so they mean the same at each
    // dpi.
    if (v <= float(kUnsetSize) || v == 0.0f) return v;
    return v * dpiScale();
}

PreferredSize QZStepGrid::getPreferredContentSize(uint32_t) {
    const int32_t w = std::max(gridWidth(), 1);
    const int32_t h = std::max(gridHeight(), 1);
    return {w, w, w, h, h, h, 0};
}

void QZStepGrid::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    const jx::RectT<int32_t> r = getPaddingRect();
    if (fitToSize && model && model->stepCount >= 1 && model->rowCount >= 1 && r.w >= 1 && r.h >= 1) {
        // The cell sizes follow the fitted extent, rounded down: 100 pixels over 3 steps store 33.
        // Edges still come from the full extent while fitting, but onDrag reads rowHeight to find
        // the pointer row.
        cellWidth = std::max(1, r.w / model->stepCount);
        rowHeight = static_cast<int32_t>(std::max<int64_t>(1, r.h / rowSpace().count));
    }
    invalidatePaint();
}

// --- Painting.

void QZStepGrid::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = getPaddingRect();
    if (!model || r.w <= 0 || r.h <= 0) return;
    list->save();
    list->intersectClip(0.0f, 0.0f, float(r.w), float(r.h));
    list->fillRect(0.0f, 0.0f, float(r.w), float(r.h), backgroundColor);
    paintRows(list, r.w, r.h);
    paintLines(list, r.w, r.h);
    // Drawn after the bands and lines but before the cells, so the cells stay on top of the
    // playhead.
    const int32_t p = playheadStep;
    if (p >= 0 && p < model->stepCount) {
        list->fillRect(float(stepEdgeX(p)), 0.0f, float(stepEdgeX(p + 1) - stepEdgeX(p)),
                       float(rowEdgeY(model->rowCount)), playheadColor);
    }
    if (drawCells) {
        for (const StepCell& cell : model->cells) {
            // Cells outside the current counts are skipped, not removed.
            if (cell.row >= 0 && cell.row < model->rowCount && cell.step >= 0 &&
                cell.step < model->stepCount) {
                paintCell(list, cell);
            }
        }
    }
    if (drawSelectionRect && gestureMode == kBoxSelecting) paintBox(list);
    list->restore();
}

void QZStepGrid::paintRows(DrawList* list, int32_t w, int32_t h) const {
    const int64_t rows = std::min<int64_t>(model->rowCount, kMaxPaintedLines);
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t top = rowEdgeY(i);
        // Edges never decrease with the row index, so no later row can reach into the widget.
        if (top >= h) break;
        uint32_t color = (i & 1) == 0 ? rowColor : altRowColor;
        // The cursor row colour takes precedence over both colouring schemes.
        if (highlightCursorRow && i == cursorRow) {
            color = cursorRowColor;
        } else if (rowColoring == 1) {
            // Rows run downwards from the highest note, so the bottom row is baseNote. With 24
            // rows and baseNote 0, row 23 gives 0 and row 22 gives 1, a black key. The second
            // modulo brings negative values into 0 to 11.
            const int64_t pitch = ((int64_t{model->rowCount} + baseNote - i - 1) % 12 + 12) % 12;
            color = isBlackKey(pitch) ? altRowColor : rowColor;
        }
        list->fillRect(0.0f, float(top), float(w), float(rowEdgeY(i + 1) - top), color);
    }
}

void QZStepGrid::paintLines(DrawList* list, int32_t w, int32_t h) const {
    const float s = dpiScale();
    const float bottom = float(rowEdgeY(model->rowCount));
    const int64_t steps = std::min<int64_t>(model->stepCount, kMaxPaintedLines);
    for (int64_t i = 0; i <= steps; ++i) {
        if ((i == 0 || i == model->stepCount) && !drawOuterLines) continue;
        const int64_t x = stepEdgeX(i);
        if (x >= w + s) break;
        const uint32_t color = i % 16 == 0 ? barLineColor : i % 4 == 0 ? beatLineColor : gridLineColor;
        list->fillRect(float(x), 0.0f, s, bottom, color);
    }
    const float right = float(stepEdgeX(model->stepCount));
    const int64_t rows = std::min<int64_t>(model->rowCount, kMaxPaintedLines);
    for (int64_t i = 0; i <= rows; ++i) {
        const int64_t y = rowEdgeY(i);
        if (y >= h + s) break;
        list->fillRect(0.0f, float(y), right, s, gridLineColor);
    }
}

void QZStepGrid::paintCell(DrawList* list, const StepCell& cell) const {
    const float s = dpiScale();
    // The masked flag value is added as a number, so it is also how many extra steps the cell
    // covers.
    const int64_t span = 1 + (cell.flags & StepCell::kWide);
    // The left inset clears the grid line, which is one s wide, and leaves a gap of the same
    // width.
    float x = float(stepEdgeX(cell.step)) + 2.0f * s;
    const float right = float(stepEdgeX(cell.step + span)) - s;
    float width = std::max(right - x, 0.0f);
    const float rowTop = float(rowEdgeY(cell.row));
    const float band = float(rowEdgeY(cell.row + 1)) - rowTop + s;
    const float fixed = scaled(cellHeight);
    // A fixed height applies only when it is above 1 pixel and smaller than the band; otherwise
    // the cell fills the band. The line below centres it.
    float height = fixed > 1.0f && fixed < band ? fixed : band;
    float y = rowTop + (band - height) / 2.0f;
    float r = scaled(cellCornerRadius);
    if (roundCells == 1) {
        // The circle takes the smaller of the width and the height less a margin. At scale 1 with
        // 24 by 16 cells and no fixed height, width is 21 and height 17, so the side is 15 and the
        // radius 7.5.
        const float c = height - 2.0f * s > 1.0f ? height - 2.0f * s : height;
        const float side = std::min(width, c);
        x += (width - side) / 2.0f;
        y += (height - side) / 2.0f;
        width = height = side;
        r = side / 2.0f;
    }

    const float bw = stepGridChannel(cellBorderColor, 24) != 0 ? scaled(cellBorderWidth) : 0.0f;
    // Velocity 0 still gives 0.3, so the quietest cell is already part of the way from
    // cellLowColor to cellColor. With channels 94 and 180 it comes out as 119. Alpha is forced
    // opaque whatever the two colours hold.
    const double t = double(cell.velocity) / 127.0 * 0.7 + 0.3;
    uint32_t fill = 0xff000000u;
    for (int shift : {0, 8, 16}) {
        const double low = stepGridChannel(cellLowColor, shift);
        const double high = stepGridChannel(cellColor, shift);
        fill |= uint32_t(int32_t(low + (high - low) * t) & 0xff) << shift;
    }
    list->beginPath();
    list->roundedRect(x + bw, y + bw, width - 2.0f * bw, height - 2.0f * bw, r > bw ? r - bw : 0.0f);
    list->fill(fill, kAntiAliasedFill);

    // A ratchet of 3 draws two dividers, at one and two thirds of the inner width; 1 draws none.
    for (int32_t k = 1; k < cell.ratchet; ++k) {
        list->fillRect(x + bw + float(k) * (width - 2.0f * bw) / float(cell.ratchet), y + bw, s,
                       height - 2.0f * bw, ratchetLineColor);
    }
    if (bw > 0.0f) {
        list->beginPath();
        // Insetting by half the border width centres the stroke in the ring that the fill left
        // free.
        list->roundedRect(x + bw / 2.0f, y + bw / 2.0f, width - bw, height - bw,
                          std::max(r - bw / 2.0f, 0.0f));
        list->stroke(cellBorderColor, bw, kCellStroke);
    }
    if (cell.selected) {
        const float ow = std::max(1.0f, scaled(selectionOutlineWidth));
        // The path moves out or in by half the stroke, so one edge of the outline lies on the
        // cell's edge. A width of 1.5 outside gives an offset of 0.75.
        const float o = selectionOutlineOutside ? ow / 2.0f : -ow / 2.0f;
        list->beginPath();
        list->roundedRect(x - o, y - o, width + 2.0f * o, height + 2.0f * o, std::max(r + o, 0.0f));
        list->stroke(selectionOutlineColor, ow, kCellStroke);
    }
}

void QZStepGrid::paintBox(DrawList* list) const {
    const float s = dpiScale();
    const float x0 = float(std::min(pressX, pointerX)), x1 = float(std::max(pressX, pointerX));
    const float y0 = float(std::min(pressY, pointerY)), y1 = float(std::max(pressY, pointerY));
    list->fillRect(x0, y0, x1 - x0, y1 - y0, selectionRectColor);
    // The outline is inset by half its width to stay within the filled box, and its alpha is
    // forced opaque.
    list->strokeRect(x0 + s / 2.0f, y0 + s / 2.0f, x1 - x0 - s, y1 - y0 - s, selectionRectColor | 0xff000000u,
                     s);
}

} // namespace qz
