// The note grid's view mapping, its fit-to-size step and its painting, phase by phase.
#include "qz/audio/widgets/QZNoteGrid.h"

#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/analysis/NoteNames.h"
#include "qz/audio/analysis/NoteTicks.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr uint32_t kNoteGridRegionShade = 0x60909090u;
constexpr uint32_t kNoteGridCursorColor = 0xb0f0f0f0u;
constexpr uint32_t kNoteGridMarqueeFill = 0x30ffffffu;
constexpr uint32_t kNoteGridGroupStripe = 0xffdac757u;
constexpr uint32_t kNoteGridLabelFlags = TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop;
constexpr uint32_t kNoteGridScaleTintAlpha = 0x24;
constexpr uint32_t kNoteGridGhostAlpha = 0x55;
constexpr uint32_t kNoteGridSpanBarAlpha = 0x70;

// Replaces the top byte, so the alpha in an owner's colour has no effect here: 0xffd8a8b6 with
// alpha 0x24 becomes 0x24d8a8b6.
uint32_t noteGridWithAlpha(uint32_t color, uint32_t alpha) {
    return (color & 0x00ffffffu) | (alpha << 24);
}

bool noteGridIsBlackKey(int32_t pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// The velocity colour between soft and loud, per RGB byte.
uint32_t noteGridVelocityColor(uint32_t soft, uint32_t loud, uint8_t velocity) {
    // Runs from 0.35 at velocity 0 to 1.0 at 127, so even the quietest note is a third of the way
    // to the loud colour. With the default greys, velocity 100 gives t = 0.862, and 0x6e + 44 *
    // 0.862 truncates to 147 (0x93).
    const double t = double(velocity) / 127.0 * 0.65 + 0.35;
    uint32_t color = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double s = double((soft >> shift) & 0xffu), l = double((loud >> shift) & 0xffu);
        color |= (uint32_t(std::trunc(s + (l - s) * t)) & 0xffu) << shift;
    }
    return color;
}

// A floor division that is right for negative ticks as well.
int64_t noteGridFloorToMultiple(int64_t tick, int64_t step) {
    // The remainder takes the sign of tick, so a negative one is moved up by a step: tick -5 with
    // step 4 gives -1, then 3, and the result is -8. The step must be positive; callers check that
    // first.
    int64_t r = tick % step;
    if (r < 0) r += step;
    return tick - r;
}

} // namespace

void NoteGridView::resetRowMap() {
    rowCount = 128;
    for (int i = 0; i < 128; ++i) {
        // 127 - i is its own inverse, which is why both tables get the same values. An owner that
        // installs another order has to keep the two tables inverse to each other.
        rowPitch[i] = int16_t(127 - i);
        pitchRow[i] = int16_t(127 - i);
    }
}

int32_t NoteGridView::rowAtY(double y) const {
    // The negated comparison also sends a NaN position to row 0.
    if (rowHeight <= 0 || !(y + scrollY >= 0.0)) return 0;
    // The clamp keeps the result a valid index into rowPitch even when rowCount is 0 or above 128.
    const int32_t last = std::clamp(rowCount, 1, 128) - 1;
    const double row = std::trunc((y + scrollY) / double(rowHeight));
    // Compared as doubles before the cast, because a far-off y could exceed what int32_t holds.
    // With 12-pixel rows, y = 30 and scrollY = 6 give row 3.
    return row >= double(last) ? last : int32_t(row);
}

int64_t NoteGridView::snapTick(int64_t tick, bool ctrl) const {
    if (!gridSnap || ctrl || gridTicks <= 0) return tick;
    const int64_t down = noteGridFloorToMultiple(tick, gridTicks);
    const int64_t r = tick - down;
    // With a step of 8, tick 11 is 3 past the line at 8 and 5 short of the next, so it goes to 8;
    // tick 12 is halfway and goes to 16.
    return r < gridTicks - r ? down : tickAdd(down, gridTicks);
}

int64_t NoteGridView::pressSnap(int64_t tick, bool ctrl) const {
    // Ctrl inverts the setting here, so it also turns snapping on when gridSnap is off, whereas in
    // snapTick it can only turn it off.
    if (ctrl == gridSnap || gridTicks <= 0) return tick;
    return noteGridFloorToMultiple(tick, gridTicks);
}

int64_t NoteGridView::tickAtX(double x) const {
    if (!(pixelsPerTick > 0.0)) return 0;
    // The inverse of xOfTick: at 0.5 pixels per tick with scrollX = 10, x = 20 is tick 60.
    return ticksFromDouble(std::trunc((x + scrollX) / pixelsPerTick));
}

double NoteGridView::yOfPitch(int32_t pitch) const {
    // The range test has to come before the table lookup, since pitches arrive here unchecked from
    // notes and ghost layers.
    const bool hasRow = pitch >= 0 && pitch <= 127 && pitchRow[pitch] >= 0;
    return (hasRow ? double(pitchRow[pitch]) * double(rowHeight) : -double(rowHeight)) - scrollY;
}

QZNoteGrid::QZNoteGrid() {
    // The tables start zero-filled, which would show pitch 0 in every row until an owner installed
    // a map.
    view.resetRowMap();
    flags |= WidgetFlags::Focusable;
}

QZNoteGrid::~QZNoteGrid() = default;

int32_t QZNoteGrid::pitchAtY(double y) const {
    if (view.rowHeight <= 0) return view.rowPitch[0];
    return view.rowPitch[view.rowAtY(y)];
}

void QZNoteGrid::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    const jx::RectT<int32_t> r = getPaddingRect();
    // With fitTicks at 0 the owner's own zoom and scroll survive a resize.
    if (fitTicks <= 0 || r.w <= 0 || r.h <= 0) return;
    view.pixelsPerTick = double(r.w) / double(fitTicks);
    view.rowHeight = std::max(1, r.h / std::max(1, fitRows)); // a zero row count must not divide
    view.scrollX = 0.0;
    // Needs the new rowHeight. Adding scrollY back cancels the one yOfPitch subtracts, leaving the
    // unscrolled position. At 24 rows in 288 pixels a row is 12 high, pitch 60 sits in row 67 at
    // 804, and scrollY becomes 804 - 144 = 660.
    view.scrollY = std::max(0.0, view.yOfPitch(60) + view.scrollY - double(r.h) * 0.5);
    invalidatePaint();
}

void QZNoteGrid::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = getPaddingRect();
    if (r.w <= 0 || r.h <= 0 || !model) return;
    const double w = r.w, h = r.h;
    list->save();
    list->intersectClipI({0, 0, r.w, r.h});
    // The phases run from back to front, each one drawing over those before it. They cull only
    // roughly, so the clip set above is what trims rows, notes and spans at the edges.
    paintRows(*list, w, h);
    paintGridLines(*list, w, h);
    paintRegionShade(*list, w, h);
    paintGhosts(*list, w);
    paintNotes(*list, w);
    paintSelectionSpan(*list, w);
    paintCursorAndPlayhead(*list, w, h);
    paintMarquee(*list);
    list->restore();
}

void QZNoteGrid::paintRows(DrawList& list, double w, double h) const {
    const int32_t first = view.rowAtY(0.0), last = view.rowAtY(h);
    // rowAtY returns at least 0 even for an empty map, so this separate limit is what stops the
    // loop from painting a row when rowCount is 0.
    const int32_t rows = std::clamp(view.rowCount, 0, 128);
    const float rowH = float(view.rowHeight);
    for (int32_t row = first; row <= last && row < rows; ++row) {
        const int32_t p = view.rowPitch[row];
        const float y = float(view.yOfPitch(p));
        // The second modulo keeps the pitch class in 0..11 if an owner's map holds a negative
        // pitch; a negative shift count below would be undefined.
        const int32_t c = ((p % 12) + 12) % 12;
        list.fillRect(0.0f, y, float(w), rowH, noteGridIsBlackKey(c) ? blackRowColor : whiteRowColor);
        // The tint is one pixel shorter than the row, so the base colour shows through as a thin
        // line between tinted rows.
        if (scaleMask != 0 && (scaleMask >> c & 1u))
            list.fillRect(0.0f, y, float(w), rowH - 1.0f,
                          noteGridWithAlpha(scaleRowColor, kNoteGridScaleTintAlpha));
        if (p % 12 == 0) list.fillRect(0.0f, y, float(w), 1.0f, barLineColor);
    }
}

void QZNoteGrid::paintGridLines(DrawList& list, double w, double h) const {
    const int64_t step = view.gridTicks;
    // Bar and beat lengths are divisors below and must not be zero. Lines less than a pixel apart
    // are left out altogether, which also bounds the number of loop passes by the width.
    if (step <= 0 || view.beatTicks <= 0 || view.barTicks <= 0 || !(view.pixelsPerTick * double(step) >= 1.0))
        return;
    for (int64_t t = noteGridFloorToMultiple(view.tickAtX(0.0), step);; t += step) {
        const double x = view.xOfTick(t);
        if (!(x <= w)) break;
        if (x >= 0.0) {
            // Bars are tested first because a bar line normally falls on a beat as well. With the
            // default lengths every 4th line is a beat and every 16th a bar.
            const uint32_t color = t % view.barTicks == 0    ? barLineColor
                                   : t % view.beatTicks == 0 ? beatLineColor
                                                             : gridLineColor;
            list.fillRect(float(x), 0.0f, 1.0f, float(h), color);
        }
        // Leaves before t += step could overflow.
        if (t > INT64_MAX - step) break;
    }
}

void QZNoteGrid::paintRegionShade(DrawList& list, double w, double h) const {
    const double x0 = view.xOfTick(regionStart);
    // Everything outside the region is shaded; min and max keep each rectangle inside the view
    // when the region begins or ends off screen.
    if (x0 > 0.0) list.fillRect(0.0f, 0.0f, float(std::min(w, x0)), float(h), kNoteGridRegionShade);
    const double x1 = view.xOfTick(tickAdd(regionStart, view.regionLength));
    if (x1 < w) {
        const double from = std::max(0.0, x1);
        list.fillRect(float(from), 0.0f, float(w - from), float(h), kNoteGridRegionShade);
    }
}

void QZNoteGrid::paintGhosts(DrawList& list, double w) const {
    const float rowH = float(view.rowHeight) - 1.0f;
    for (const GhostNoteLayer& layer : ghostLayers) {
        const uint32_t color = noteGridWithAlpha(layer.color, kNoteGridGhostAlpha);
        for (const GhostNote& g : layer.notes) {
            const double x = view.xOfTick(g.start), nw = double(g.length) * view.pixelsPerTick;
            // Culling uses the true width, while drawing widens the note to at least 2 pixels so
            // that very short notes stay visible when zoomed out.
            if (x + nw < 0.0 || x > w) continue;
            list.fillRect(float(x), float(view.yOfPitch(g.pitch)), float(std::max(2.0, nw)), rowH, color);
        }
    }
}

void QZNoteGrid::paintNotes(DrawList& list, double w) const {
    const DpiRatio dpi = getDpiRatio();
    const int32_t rowH = view.rowHeight;
    // Labels need a row tall enough for the text, so the font is fetched only in that case; the
    // release after the loop pairs with this fetch.
    const bool labels = rowH >= dpi.scale(11);
    const double labelWidth = dpi.scale(22);
    TextDrawParams text;
    Font* font = nullptr;
    if (labels) {
        font = toolkitContext()->fonts.getFont(resolvedFont,
                                               FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
        text.init(font, labelColor, kNoteGridLabelFlags);
    }
    NoteName name;
    for (const Note& n : model->notes) {
        const double x = view.xOfTick(n.start), nw = double(n.length) * view.pixelsPerTick;
        if (x + nw < 0.0 || x > w) continue;
        const float y = float(view.yOfPitch(n.pitch)), fx = float(x), fw = float(std::max(2.0, nw));
        const float fh = float(rowH) - 1.0f;
        list.fillRect(fx, y, fw, fh,
                      n.muted() ? mutedNoteColor
                                : noteGridVelocityColor(noteColorSoft, noteColorLoud, n.velocity));
        if (n.selected)
            list.strokeRect(fx, y, fw, fh, selectionColor, 2.0f);
        else
            list.strokeRect(fx, y, fw, fh, noteColorSoft, 1.0f);
        if (n.percent < 100 && rowH >= 8) list.fillRect(fx + 1.0f, y + 1.0f, 4.0f, 4.0f, labelColor);
        if (n.group > 0) list.fillRect(fx, y, 2.0f, fh, kNoteGridGroupStripe);
        if (!labels || !font || nw < labelWidth) continue;
        // Each label gets its own clip so that a long name cannot run into the next note; without
        // the restore the clips would pile up from note to note. The width is capped because a
        // long note at high zoom can exceed the range of int.
        list.save();
        list.intersectClipI(
            {int(ticksFromDouble(std::trunc(x))), int(std::trunc(y)), int(std::min(nw, 2147483647.0)), rowH});
        formatNoteName(n.pitch, name);
        drawText(list, text, fx + 3.0f, y + 1.0f, name.view());
        list.restore();
    }
    if (font)
        GlyphRunSource::release(font); // the registry's answer is counted; the text record holds its own
}

void QZNoteGrid::paintSelectionSpan(DrawList& list, double w) const {
    int64_t first = 0, last = 0;
    if (model->selectedCount() == 0 || !model->selectionBounds(first, last) || first >= last) return;
    const double x0 = view.xOfTick(first), x1 = view.xOfTick(last);
    // The same scaled 7 as handleStripHeight(), so the handles are drawn exactly as tall as the
    // strip hitSelectionHandle() accepts. Change both together.
    const float hh = float(getDpiRatio().scale(7));
    if (x1 < 0.0 || x0 > w) return;
    list.fillRect(float(x0), 0.0f, float(x1 - x0), 2.0f,
                  noteGridWithAlpha(selectionColor, kNoteGridSpanBarAlpha));
    list.fillRect(float(x0), 0.0f, 3.0f, hh, selectionColor);
    list.fillRect(float(x1 - 3.0), 0.0f, 3.0f, hh, selectionColor);
}

void QZNoteGrid::paintCursorAndPlayhead(DrawList& list, double w, double h) const {
    const double cursor = view.xOfTick(cursorTick);
    if (cursor >= 0.0 && cursor <= w)
        list.fillRect(float(cursor), 0.0f, 1.0f, float(h), kNoteGridCursorColor);
    if (playheadTick < 0 || view.regionLength <= 0) return;
    // The modulo lets the owner pass a tick that keeps counting: with a region of 16, tick 37 is
    // drawn at 5. The check above keeps the divisor positive.
    const double x = view.xOfTick(playheadTick % view.regionLength);
    if (x >= 0.0 && x <= w) list.fillRect(float(x), 0.0f, 1.5f, float(h), playheadColor);
}

void QZNoteGrid::paintMarquee(DrawList& list) const {
    if (dragMode != NoteGridDragMode::Marquee) return;
    // The drag can run in any direction, so the corners are sorted first. Higher pitches lie
    // further up in the default row order, hence the larger pitch gives the top, and the added row
    // height takes in the whole lowest row.
    const float x0 = float(view.xOfTick(std::min(dragStartTick, dragTick)));
    const float x1 = float(view.xOfTick(std::max(dragStartTick, dragTick)));
    const float top = float(view.yOfPitch(std::max(dragStartPitch, dragPitch)));
    const float bottom = float(view.yOfPitch(std::min(dragStartPitch, dragPitch)) + view.rowHeight);
    list.fillRect(x0, top, x1 - x0, bottom - top, kNoteGridMarqueeFill);
    list.strokeRect(x0, top, x1 - x0, bottom - top, selectionColor, 1.0f);
}

} // namespace qz
