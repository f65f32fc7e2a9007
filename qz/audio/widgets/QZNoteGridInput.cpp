// The note grid's input: pointer gestures with hit tests and snapping, keys and shortcuts, the shared
// context menu and its commands, the mouse cursor, and the owner's notifications.
#include "qz/audio/widgets/QZNoteGrid.h"

#include "jx/Hash.h"
#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/analysis/NoteTicks.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <cmath>

namespace qz {

namespace {

constexpr int32_t kNoteGridCursorDefault = 0;
constexpr int32_t kNoteGridCursorCrosshair = 9;
constexpr int32_t kNoteGridCursorCopy = 13;
constexpr int32_t kNoteGridCursorMove = 18;
constexpr int32_t kNoteGridCursorResizeHorizontal = 27;

// Root flags of an item source that is still loading or has lazily-made children: the list is not empty.
constexpr uint32_t kNoteGridRootLoadingFlags = 0x100u | 0x800u;

// Given to the popup in showContextMenu() and compared in onEvent(), so that only clicks from this
// menu reach runMenuCommand().
constexpr QZID kNoteGridMenuId = jx::hashId("midimenu");

// One menu line. The id is hashed when the menu is filled, and runMenuCommand() switches on hashes
// of the same strings, so an id must be changed in both places.
struct NoteGridMenuEntry {
    const char* id; // null for a separator
    const char* text;
};

constexpr NoteGridMenuEntry kNoteGridMenuEntries[] = {
    {"cut", "Cut"},
    {"copy", "Copy"},
    {"paste", "Paste"},
    {"delete", "Delete"},
    {nullptr, "-"},
    {"deactivate", "Deactivate Note(s)"},
    {"group", "Group Notes (Play One)"},
    {"ungroup", "Ungroup Notes"},
    {"split", "Split Note(s)"},
    {"chop", "Chop Note(s) on Grid"},
    {"join", "Join Notes"},
    {"dupslot", "Duplicate to Next Slot"},
    {"quantize", "Quantize"},
    {"reverse", "Reverse"},
    {"legato", "Legato"},
    {"arpup", "Arpeggiate Up"},
    {"arpdown", "Arpeggiate Down"},
    {"glide", "Glide (Portamento)"},
    {"strumup", "Strum Up"},
    {"strumdn", "Strum Down"},
    {nullptr, "-"},
    {"instime", "Insert Time"},
    {"deltime", "Delete Time"},
    {"duptime", "Duplicate Time"},
    {nullptr, "-"},
    {"rndvel", "Randomize Velocities"},
    {"humanize", "Humanize Timing"},
    {nullptr, "-"},
    {"selectall", "Select All"},
    {"invertsel", "Invert Selection"},
    {"selpitch", "Select Same Pitch"},
    {"selmuted", "Select Muted Notes"},
};

// Filled by the first grid that opens its menu: whether "dupslot" is in it is that grid's decision.
void noteGridFillMenu(MenuItemSource& source, bool withDuplicateToNextSlot) {
    for (const NoteGridMenuEntry& e : kNoteGridMenuEntries) {
        // Separators have to be handled first: building a string_view from their null id below
        // would be undefined.
        if (!e.id) {
            source.appendItem(new MenuItem(jx::ImmutableString(e.text), ItemFlags::kSeparator));
            continue;
        }
        if (!withDuplicateToNextSlot && std::string_view(e.id) == "dupslot") continue;
        source.appendItem(new MenuItem(jx::ImmutableString(e.text), jx::hashId(e.id), 0u));
    }
}

// The character a key event stands for: the one the key types on the current layout (key events carry the
// extra code first, then that character), else the toolkit key code's.
int32_t noteGridKeyCharacter(const WidgetEvent& event) {
    if (event.keyValues[1] != 0) return event.keyValues[1];
    const uint32_t code = event.specialKey;
    // Both ranges are mapped by their offset from the first code, so LetterA + 4 gives 'E'.
    if (code >= KeyCode::Digit0 && code < KeyCode::Digit0 + 10) return '0' + int32_t(code - KeyCode::Digit0);
    if (code >= KeyCode::LetterA && code < KeyCode::LetterA + 26)
        return 'A' + int32_t(code - KeyCode::LetterA);
    // 0 matches none of the shortcuts, so handleKeyDown() reports the key as not handled.
    return 0;
}

bool noteGridIsLetter(int32_t character, char upper) {
    // The layout may deliver either case, depending on Shift and Caps Lock. The argument must be a
    // capital letter: 'E' - 'A' + 'a' is 'e'.
    return character == upper || character == upper - 'A' + 'a';
}

} // namespace

MenuItemSource& QZNoteGrid::contextMenuSource() {
    // Never destroyed: a menu may still point at it while the process shuts down.
    static MenuItemSource* source = new MenuItemSource;
    return *source;
}

int64_t QZNoteGrid::tickAtEvent(int32_t x) const {
    // A pointer left of the song start counts as tick 0, so gestures neither start nor end at a
    // negative tick.
    return std::max<int64_t>(0, view.tickAtX(double(x)));
}

void QZNoteGrid::notifyChanged() {
    invalidatePaint();
    // The callback comes last because it may destroy the grid; no member is touched after it here.
    if (onNotesChanged) onNotesChanged();
}

void QZNoteGrid::beginPendingGesture() {
    // A press on a note or handle only marks the gesture as pending. The first move opens it in
    // the model, so a plain click that selects a note opens no gesture at all.
    if (!gesturePending) return;
    model->beginGesture();
    gesturePending = false;
}

bool QZNoteGrid::onEvent(const WidgetEvent& event) {
    if (!model) return false;
    // Handlers call out to the owner, which may delete this widget; the pointer lets the code
    // after the switch find out before it touches a member.
    WidgetSafePtrT<QZNoteGrid> alive(this);
    bool handled = false;
    switch (event.type) {
    case EventType::Click:
        handled = event.target && event.getTargetID() == kNoteGridMenuId && runMenuCommand(event);
        break;
    case EventType::MouseDown:
        handled = onMouseDown(event);
        break;
    case EventType::MouseUp:
        handled = onMouseUp(event);
        break;
    case EventType::MouseMove:
        handled = onMouseMove(event);
        break;
    case EventType::KeyDown:
    case EventType::Shortcut:
        handled = handleKey(event);
        break;
    case EventType::ContextMenu:
        handled = showContextMenu(event);
        break;
    default:
        break;
    }
    // The owner hears of an event's changes once, at its end; a callback may have detached the model.
    if (alive && model && model->modified) {
        // Cleared before the callback, so that a change the owner makes to the model from inside
        // it is not wiped out afterwards.
        model->modified = false;
        notifyChanged();
    }
    return handled;
}

bool QZNoteGrid::onMouseDown(const WidgetEvent& event) {
    if (event.target != this || event.button != 1) return false;
    const bool ctrl = event.modifiers & KeyModifier::Ctrl, shift = event.modifiers & KeyModifier::Shift;
    // Clears what an earlier gesture may have left, so that Alt can duplicate again in this one.
    duplicated = false;
    gesturePending = false;
    const int32_t pitch = pitchAtY(event.y);
    const int64_t tick = tickAtEvent(event.x);
    dragStartPitch = dragPitch = pitch;
    // Kept unsnapped: the moves snap this tick and the current one with the Ctrl state of the
    // moment, so Ctrl can be pressed or released in mid-drag.
    dragStartTick = dragTick = tick;
    cursorTick = view.pressSnap(tick, ctrl);
    auto preview = [this](int32_t p, int32_t v) {
        if (previewNotes && onNotePreview) onNotePreview(p, v);
    };

    // Handles are tested before notes because their strip lies over the top of the rows, where a
    // note may be under the pointer too.
    const int32_t handle = hitSelectionHandle(event.x, event.y);
    if (handle >= 0) {
        int64_t first = 0, last = 0;
        model->selectionBounds(first, last);
        gesturePending = true;
        // The anchor is the end that stays put, the edge the one being dragged: the right handle
        // (1) anchors at the first tick, the left one at the last.
        scaleAnchor = handle == 1 ? first : last;
        scaleEdge = handle == 1 ? last : first;
        dragMode = NoteGridDragMode::Scale;
        invalidatePaint();
        return true;
    }
    const int idx = model->noteAt(pitch, tick);
    if (drawMode) {
        // Unlike a press on a note in select mode, this press edits at once, so the gesture opens
        // here. It stays open while the drag draws or erases more notes, until onMouseUp() ends
        // it.
        model->beginGesture();
        if (idx < 0) {
            model->addNote(pitch, view.pressSnap(tick, ctrl), view.gridTicks, 100, true);
            // Remembered for a drag with locked pitch, which keeps adding notes in this row.
            drawPitch = pitch;
            dragMode = NoteGridDragMode::Draw;
            preview(pitch, 100);
        } else {
            model->deleteNote(model->notes[idx].id);
            dragMode = NoteGridDragMode::Erase;
        }
    } else if (event.count == 2) {
        if (idx < 0) {
            model->addNote(pitch, view.pressSnap(tick, ctrl), view.gridTicks, 100, true);
            preview(pitch, 100);
        } else {
            model->deleteNote(model->notes[idx].id);
        }
        // A double click is complete in itself: with no drag mode set, the following moves and the
        // release do nothing.
        dragMode = NoteGridDragMode::None;
    } else if (idx < 0) {
        // Shift keeps the present selection for the marquee to add to. Without a drag, this
        // clearing is all the press does to the selection.
        if (!shift) model->clearSelection();
        dragMode = NoteGridDragMode::Marquee;
    } else {
        const Note& n = model->notes[idx];
        // The grab zone at each end is a sixth of a grid step, plus one tick so that it never
        // shrinks to nothing: a step of 24 gives 5. getMouseCursor() uses the same formula.
        const int zone = model->edgeZone(idx, tick, view.gridTicks / 6 + 1);
        // Copied out now because n refers into model->notes, and the values are needed after the
        // model has been changed.
        const int32_t id = n.id, notePitch = n.pitch, velocity = n.velocity;
        // A plain press on a note that is already selected leaves the selection alone, so that
        // several notes can be dragged together.
        if (!n.selected)
            model->selectNote(id, shift);
        else if (shift)
            model->deselectNote(id);
        gesturePending = true;
        dragMode = zone < 0    ? NoteGridDragMode::ResizeLeft
                   : zone == 0 ? NoteGridDragMode::Move
                               : NoteGridDragMode::ResizeRight;
        preview(notePitch, velocity);
    }
    invalidatePaint();
    return true;
}

bool QZNoteGrid::onMouseMove(const WidgetEvent& event) {
    // Stored even when no drag is running, since getMouseCursor() hit-tests this position.
    hoverX = event.x;
    hoverY = event.y;
    if (dragMode == NoteGridDragMode::None) return false;
    const bool ctrl = event.modifiers & KeyModifier::Ctrl, alt = event.modifiers & KeyModifier::Alt;
    const int32_t pitch = view.rowPitch[view.rowAtY(event.y)];
    const int64_t tick = tickAtEvent(event.x);
    dragPitch = pitch;
    dragTick = tick;
    switch (dragMode) {
    case NoteGridDragMode::Move:
        beginPendingGesture();
        // The flag limits this to one copy per gesture, however many moves arrive with Alt held.
        // It follows beginPendingGesture() so that the copy is part of the open gesture.
        if (alt && !duplicated) {
            model->duplicateInGesture();
            duplicated = true;
        }
        // The offset is always the total since the press, not since the last move. Both ends are
        // snapped, so it is a whole number of steps: with a step of 8, from 11 (snapped to 8) to
        // 21 (snapped to 24) is 16.
        model->dragMove(pitch - dragStartPitch,
                        tickSub(view.snapTick(tick, ctrl), view.snapTick(dragStartTick, ctrl)));
        break;
    case NoteGridDragMode::ResizeLeft:
        beginPendingGesture();
        // Start minus current, the reverse of the right edge below, so that in both cases a
        // positive amount means the pointer moved outwards and the note grows.
        model->dragResize(tickSub(view.snapTick(dragStartTick, ctrl), view.snapTick(tick, ctrl)), true);
        break;
    case NoteGridDragMode::ResizeRight:
        beginPendingGesture();
        model->dragResize(tickSub(view.snapTick(tick, ctrl), view.snapTick(dragStartTick, ctrl)), false);
        break;
    case NoteGridDragMode::Draw: {
        // Alt inverts drawLockPitch: the note follows the pointer's row when both are off or both
        // are on, and stays in the row drawn last otherwise.
        const int32_t p = alt == drawLockPitch ? pitch : drawPitch;
        const int64_t t = view.pressSnap(tick, ctrl);
        // Many moves fall within one cell; the test keeps them from stacking notes on the one
        // already there.
        if (model->noteAt(p, t) < 0) {
            model->addNote(p, t, view.gridTicks, 100, true);
            drawPitch = p;
        }
        break;
    }
    case NoteGridDragMode::Erase: {
        const int idx = model->noteAt(pitch, tick);
        if (idx >= 0) model->deleteNote(model->notes[idx].id);
        break;
    }
    case NoteGridDragMode::Scale: {
        beginPendingGesture();
        const int64_t t = view.snapTick(tick, ctrl);
        const int64_t d = tickSub(scaleEdge, scaleAnchor);
        // The factor is the new span over the old one. With anchor 100 and edge 200, a pointer at
        // 250 gives 1.5; for the left handle, anchor 200, edge 100 and pointer 50 give -150 /
        // -100, again 1.5. An empty span must not divide.
        if (d != 0) model->dragScale(scaleAnchor, double(tickSub(t, scaleAnchor)) / double(d));
        break;
    }
    default:
        break; // the marquee is painted from the drag fields
    }
    invalidatePaint();
    return true;
}

bool QZNoteGrid::onMouseUp(const WidgetEvent& event) {
    if (dragMode == NoteGridDragMode::None) return false;
    // A marquee that never left its starting tick and pitch selects nothing. The corners are
    // passed as dragged, not sorted.
    if (dragMode == NoteGridDragMode::Marquee && (dragTick != dragStartTick || dragPitch != dragStartPitch))
        model->selectRect(dragStartPitch, dragPitch, dragStartTick, dragTick,
                          event.modifiers & KeyModifier::Shift);
    // A press that was never followed by a move has opened no gesture, so there may be none to
    // end.
    if (model->gestureActive) model->endGesture();
    gesturePending = false;
    dragMode = NoteGridDragMode::None;
    invalidatePaint();
    return true;
}

bool QZNoteGrid::handleKey(const WidgetEvent& event) {
    if (event.type == EventType::KeyDown) return handleKeyDown(event);
    switch (event.id) {
    case jx::hashId("undo"):
        model->undo();
        // Undo and redo tell the owner right here, whether or not the model marks itself modified;
        // the commands below leave that to the end of onEvent().
        notifyChanged();
        return true;
    case jx::hashId("redo"):
        model->redo();
        notifyChanged();
        return true;
    case jx::hashId("copy"):
        model->copySelection();
        // Copying alters nothing on screen, so it returns without a repaint.
        return true;
    case jx::hashId("cut"):
        model->cutSelection();
        break;
    case jx::hashId("paste"):
        // Pastes where the last press or cursor key left the edit cursor.
        model->paste(cursorTick);
        break;
    case jx::hashId("selectall"):
        model->selectAll();
        break;
    default:
        return false;
    }
    invalidatePaint();
    return true;
}

bool QZNoteGrid::handleKeyDown(const WidgetEvent& event) {
    const bool ctrl = event.modifiers & KeyModifier::Ctrl, shift = event.modifiers & KeyModifier::Shift;
    const int64_t grid = view.gridTicks;
    // Ctrl makes nudging finer, a quarter of a step. Resizing and cursor movement use the whole
    // step regardless.
    const int64_t step = ctrl ? grid / 4 : grid;
    const bool anySelected = model->selectedCount() > 0;
    switch (event.specialKey) {
    case KeyCode::Escape:
        model->clearSelection();
        break;
    case KeyCode::Backspace:
    case KeyCode::Delete:
        model->deleteSelected();
        break;
    case KeyCode::Up:
        model->transposeSelected(shift ? 12 : 1);
        break;
    case KeyCode::Down:
        model->transposeSelected(shift ? -12 : -1);
        break;
    case KeyCode::Left:
        // Shift resizes, otherwise a selection is nudged, and only without one does the key move
        // the edit cursor. The cursor stops at 0: with a step of 8 it goes from 20 to 12, and from
        // 5 to 0.
        if (shift)
            model->resizeSelected(-grid, false);
        else if (anySelected)
            model->nudgeSelected(-step);
        else
            cursorTick = cursorTick > grid ? cursorTick - grid : 0;
        break;
    case KeyCode::Right:
        if (shift)
            model->resizeSelected(grid, false);
        else if (anySelected)
            model->nudgeSelected(step);
        else
            cursorTick = tickAdd(cursorTick, grid);
        break;
    case KeyCode::Home:
        cursorTick = 0;
        break;
    case KeyCode::End:
        cursorTick = view.regionLength;
        break;
    default: {
        // Letters and digits go by the typed character rather than the key's position, so
        // shortcuts follow the keyboard layout.
        const int32_t c = noteGridKeyCharacter(event);
        if (c == '0') {
            model->toggleMuteSelected();
        } else if (ctrl && noteGridIsLetter(c, 'A')) {
            model->selectAll();
            if (shift) model->invertSelection();
        } else if (ctrl && noteGridIsLetter(c, 'E')) {
            // One shortcut, two cuts: selected notes are chopped on the grid, and with nothing
            // selected the split is made at the edit cursor.
            if (anySelected)
                model->chop(grid);
            else
                model->splitAt(cursorTick);
        } else if (ctrl && noteGridIsLetter(c, 'J')) {
            model->joinSelected();
        } else if (ctrl && noteGridIsLetter(c, 'U')) {
            model->quantize(grid, 1.0f);
        } else {
            // Unused keys are reported as not handled, without a repaint.
            return false;
        }
    }
    }
    invalidatePaint();
    return true;
}

bool QZNoteGrid::showContextMenu(const WidgetEvent& event) {
    MenuItemSource& source = contextMenuSource();
    const ItemIndex root = source.rootIndex();
    // The source is shared, so only the first grid to get here fills it; a second fill would list
    // every command twice.
    if (!source.hasChildren(root) && !(source.itemFlags(root) & kNoteGridRootLoadingFlags))
        noteGridFillMenu(source, bool(onDuplicateToNextSlot));
    QZMenuWindow::popupContextMenu(this, kNoteGridMenuId, &source, {event.x, event.y});
    return true;
}

// Inserts, deletes or duplicates exactly the span the selected notes cover, from the earliest start.
void QZNoteGrid::runTimeCommand(uint32_t id) {
    int64_t first = 0, last = 0;
    // The span must be non-empty, so the length passed on is positive: notes covering 8 to 24 give
    // start 8 and length 16.
    if (model->selectedCount() == 0 || !model->selectionBounds(first, last) || first >= last) return;
    if (id == jx::hashId("instime"))
        model->insertTime(first, last - first);
    else if (id == jx::hashId("deltime"))
        model->deleteTime(first, last - first);
    else
        model->duplicateTime(first, last - first);
    notifyChanged();
}

bool QZNoteGrid::runMenuCommand(const WidgetEvent& event) {
    const int64_t grid = view.gridTicks;
    // Returning true marks the click as handled. Commands that edit rely on the check at the end
    // of onEvent() to inform the owner.
    switch (event.id) {
    case jx::hashId("cut"):
        model->cutSelection();
        break;
    case jx::hashId("copy"):
        model->copySelection();
        break;
    case jx::hashId("paste"):
        model->paste(cursorTick);
        break;
    case jx::hashId("delete"):
        model->deleteSelected();
        break;
    case jx::hashId("deactivate"):
        model->toggleMuteSelected();
        break;
    case jx::hashId("group"):
        model->groupSelected();
        break;
    case jx::hashId("ungroup"):
        model->ungroupSelected();
        break;
    case jx::hashId("split"):
        model->splitAt(cursorTick);
        break;
    case jx::hashId("chop"):
        model->chop(grid);
        break;
    case jx::hashId("join"):
        model->joinSelected();
        break;
    case jx::hashId("dupslot"):
        // Tested again because the menu is shared: the entry may be there on account of another
        // grid's callback while this grid has none.
        if (onDuplicateToNextSlot) onDuplicateToNextSlot();
        break;
    case jx::hashId("quantize"):
        model->quantize(grid, 1.0f);
        break;
    case jx::hashId("reverse"):
        model->reverseSelected();
        break;
    case jx::hashId("legato"):
        model->legato(view.regionLength);
        break;
    case jx::hashId("arpup"):
        model->arpeggiate(grid, false);
        break;
    case jx::hashId("arpdown"):
        model->arpeggiate(grid, true);
        break;
    case jx::hashId("glide"):
        model->glide(grid);
        break;
    case jx::hashId("strumup"):
        // The added tick keeps the spacing above zero on a very fine grid: a step of 24 gives 4, a
        // step of 4 gives 1.
        model->strum(grid / 8 + 1, false);
        break;
    case jx::hashId("strumdn"):
        model->strum(grid / 8 + 1, true);
        break;
    case jx::hashId("instime"):
    case jx::hashId("deltime"):
    case jx::hashId("duptime"):
        runTimeCommand(event.id);
        break;
    case jx::hashId("rndvel"):
        // The seed advances with each use, here and in "humanize", so repeating a command passes a
        // new seed instead of the same one.
        model->randomizeVelocities(20, commandSeed++);
        break;
    case jx::hashId("humanize"):
        model->humanize(grid / 4, commandSeed++);
        break;
    case jx::hashId("selectall"):
        model->selectAll();
        break;
    case jx::hashId("invertsel"):
        model->invertSelection();
        break;
    case jx::hashId("selpitch"):
        model->selectSamePitch();
        break;
    case jx::hashId("selmuted"):
        model->selectMuted();
        break;
    default:
        return false;
    }
    invalidatePaint();
    return true;
}

int32_t QZNoteGrid::hitSelectionHandle(int32_t x, int32_t y) const {
    int64_t first = 0, last = 0;
    // y must lie within the strip at the top, both ends included. The empty-selection test comes
    // before the bounds are asked for.
    if (!model || model->selectedCount() == 0 || y < 0 || y > handleStripHeight() ||
        !model->selectionBounds(first, last) || first >= last)
        return -1;
    const int64_t tol = getDpiRatio().scale(5);
    auto near = [&](int64_t tick) {
        // Compared in whole pixels, as the pointer position is; the 64-bit tick helpers also cope
        // with edges scrolled far off screen.
        const int64_t edge = ticksFromDouble(std::trunc(view.xOfTick(tick)));
        const int64_t d = tickSub(int64_t(x), edge);
        return d >= -tol && d <= tol;
    };
    // The right handle wins when a short span puts both within reach: with edges at 200 and 206
    // and a tolerance of 5, x = 203 gives 1.
    if (near(last)) return 1;
    return near(first) ? 0 : -1;
}

MouseCursor QZNoteGrid::getMouseCursor() const {
    // A running drag fixes the cursor whatever lies under the pointer; only the marquee and the
    // idle state go on to the hover tests.
    switch (dragMode) {
    case NoteGridDragMode::Move:
        return {duplicated ? kNoteGridCursorCopy : kNoteGridCursorMove, 0};
    case NoteGridDragMode::ResizeLeft:
    case NoteGridDragMode::ResizeRight:
    case NoteGridDragMode::Scale:
        return {kNoteGridCursorResizeHorizontal, 0};
    case NoteGridDragMode::Draw:
    case NoteGridDragMode::Erase:
        return {kNoteGridCursorCrosshair, 0};
    default:
        break;
    }
    if (drawMode) return {kNoteGridCursorCrosshair, 0};
    if (!model) return {kNoteGridCursorDefault, 0};
    if (hitSelectionHandle(hoverX, hoverY) >= 0) return {kNoteGridCursorResizeHorizontal, 0};
    // Repeats the order and edge zone of onMouseDown(), so that the resize cursor appears just
    // where a press would start a resize.
    const int idx = model->noteAt(pitchAtY(hoverY), tickAtEvent(hoverX));
    if (idx >= 0 && model->edgeZone(idx, tickAtEvent(hoverX), view.gridTicks / 6 + 1) != 0)
        return {kNoteGridCursorResizeHorizontal, 0};
    return {kNoteGridCursorDefault, 0};
}

} // namespace qz
