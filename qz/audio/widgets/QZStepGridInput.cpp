// The step grid's input: paint, erase, box-select and move gestures, keys and shortcuts, the system
// clipboard, the context menu of pattern commands, the mouse cursor and the notifications after each event.
#include "qz/audio/widgets/QZStepGrid.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

namespace qz {

namespace {

// Turns widget events into edits of the model and tells listeners afterwards. onEvent passes each
// event to handleEvent, which picks the gesture, key, shortcut or menu handler, and then
// notifyAfterEvent compares the model's change flag and selection generation with what was last
// reported. A pointer gesture starts in onPress, which sets gestureMode, goes on in onDrag and
// ends in onRelease. Painting, erasing and moving bracket their edits with beginDrag and endDrag
// on the model, while a box selection takes effect only at release.
constexpr QZID kMenuId = jx::hashId("stepmenu");
// These hashes must be made from the same strings as the ids in fillStepMenu, because openMenu
// finds rows and onMenuChoice recognises choices by them. Undo and redo have no menu row and
// arrive only as shortcuts.
constexpr QZID kUndo = jx::hashId("undo");
constexpr QZID kRedo = jx::hashId("redo");
constexpr QZID kSelectAll = jx::hashId("selectall");
constexpr QZID kCut = jx::hashId("cut");
constexpr QZID kCopy = jx::hashId("copy");
constexpr QZID kPaste = jx::hashId("paste");
constexpr QZID kDelete = jx::hashId("delete");
constexpr QZID kInvert = jx::hashId("invertsel");
constexpr QZID kDuplicate = jx::hashId("duplicate");
constexpr QZID kReverse = jx::hashId("reverse");
constexpr QZID kFlatten = jx::hashId("flatten");
constexpr QZID kShiftLeft = jx::hashId("shiftl");
constexpr QZID kShiftRight = jx::hashId("shiftr");
constexpr QZID kTransposeUp = jx::hashId("transup");
constexpr QZID kTransposeDown = jx::hashId("transdn");
constexpr QZID kClear = jx::hashId("clear");

// Modifier key codes: left and right ctrl, shift and super.
constexpr uint32_t kLeftCtrlKey = 3, kRightCtrlKey = 4, kLeftShiftKey = 5, kRightShiftKey = 6;
constexpr uint32_t kLeftSuperKey = 7, kRightSuperKey = 8;

constexpr int32_t kCursorDefault = 0;
constexpr int32_t kCursorCrosshair = 9;
constexpr int32_t kCursorCopyMove = 13;
constexpr int32_t kCursorMove = 18;

constexpr int32_t kMaxPaintRatchet = 4;

uint64_t ctrlShortcut(uint32_t key) {
    // The modifier goes in the upper 32 bits and the key code in the lower 32.
    return (uint64_t{KeyModifier::Ctrl} << 32) | key;
}
uint32_t letterKey(char upper) {
    // Only capitals fit this mapping: 'A' is 65, so its key code is 69.
    return uint32_t(upper) + 4;
}

struct StepMenuRow {
    std::string_view id;
    std::string_view text;
    uint64_t shortcut;
};

void fillStepMenu(MenuItemSource& source) {
    const StepMenuRow rows[] = {
        {"cut", "Cut", ctrlShortcut(letterKey('X'))},
        {"copy", "Copy", ctrlShortcut(letterKey('C'))},
        {"paste", "Paste", ctrlShortcut(letterKey('V'))},
        {"delete", "Delete", KeyCode::Delete},
        {"", "-", 0},
        {"selectall", "Select All", ctrlShortcut(letterKey('A'))},
        {"invertsel", "Invert Selection", 0},
        {"duplicate", "Duplicate", 0},
        {"", "-", 0},
        {"reverse", "Reverse", 0},
        {"flatten", "Flatten", 0},
        {"shiftl", "Shift Left", 0},
        {"shiftr", "Shift Right", 0},
        {"transup", "Transpose Up", 0},
        {"transdn", "Transpose Down", 0},
        {"", "-", 0},
        {"clear", "Clear Pattern", 0},
    };
    for (const StepMenuRow& row : rows) {
        if (row.id.empty()) {
            source.appendItem(new MenuItem(jx::ImmutableString::fromView(row.text), 0u));
            continue;
        }
        source.appendItem(
            new MenuItem(jx::ImmutableString::fromView(row.text), jx::hashId(row.id), row.shortcut, 0u));
    }
}

void setStepMenuDisabled(MenuItemSource& source, QZID id, bool disabled) {
    const ItemIndex item = source.findChildById(id);
    // An id that is not in the menu is ignored.
    if (item.isValid()) source.setItemFlags(item, ItemFlags::kDisabled, disabled);
}

bool anyKeyHeld(const UIContext* ui, std::initializer_list<uint32_t> keys) {
    // Without a UI context no key counts as held.
    return ui && std::any_of(keys.begin(), keys.end(), [ui](uint32_t k) { return ui->keyDown[k] != 0; });
}

} // namespace

MenuItemSource& QZStepGrid::gridMenu() {
    // All grids share this one source, so the disabled flags in it reflect the grid that opened
    // its menu last.
    static MenuItemSource source;
    static std::once_flag filled;
    std::call_once(filled, [] { fillStepMenu(source); });
    return source;
}

bool QZStepGrid::onEvent(const WidgetEvent& event) {
    if (!model) return false;
    const bool handled = handleEvent(event);
    // Notifying after the handler means one event that changes many cells through the model's flag
    // is reported once, when the edit is complete.
    notifyAfterEvent();
    return handled;
}

void QZStepGrid::notifyAfterEvent() {
    // A callback run during the handler, such as onCellPreview, may have detached the model, so it
    // is tested again here.
    if (!model) return;
    if (model->changed) {
        // Cleared before the callback, so that an edit made inside the callback raises the flag
        // again instead of being lost.
        model->changed = false;
        invalidatePaint();
        if (onPatternChanged) (*onPatternChanged)();
    }
    // onPatternChanged may call setModel, so the pointer is read afresh. The new generation is
    // stored before the callback so that a nested event does not report it twice.
    if (model && model->selectionGeneration != seenSelectionGeneration) {
        seenSelectionGeneration = model->selectionGeneration;
        invalidatePaint();
        if (onSelectionChanged) (*onSelectionChanged)();
    }
}

// Reports without looking at model->changed, so undo, redo and each accepted menu choice reach the
// listener whether or not cells differ.
void QZStepGrid::notifyPatternChanged() {
    invalidatePaint();
    if (onPatternChanged) (*onPatternChanged)();
    invalidatePaint();
}

bool QZStepGrid::handleEvent(const WidgetEvent& event) {
    switch (event.type) {
    case EventType::MouseDown:
        return onPress(event);
    case EventType::MouseMove:
        return onDrag(event);
    case EventType::MouseUp:
        return onRelease();
    case EventType::ContextMenu:
        return openMenu(event);
    case EventType::Shortcut:
        return onCommand(event.id);
    case EventType::KeyDown:
    case EventType::KeyUp:
        return onKey(event);
    case EventType::Click:
        // Only a Click carrying this menu's id is a choice from it, and event.id then names the
        // chosen row.
        if (event.getTargetID() == kMenuId) return onMenuChoice(event.id);
        return false;
    default:
        return false;
    }
}

// --- Pointer gestures.

bool QZStepGrid::onPress(const WidgetEvent& event) {
    const bool ctrl = (event.modifiers & KeyModifier::Ctrl) != 0;
    const bool shift = (event.modifiers & KeyModifier::Shift) != 0;
    // The second button counts as a press only together with Ctrl.
    if (event.target != this || !(event.button == 1 || (event.button == 2 && ctrl))) return false;
    const int32_t step = stepAtX(event.x);
    const int32_t row = rowAtY(event.y);
    // Presses outside the grid are consumed without changing the cursor row, the focus or the
    // gesture.
    if (step < 0 || step >= model->stepCount || row < 0 || row >= model->rowCount) return true;
    // The step and row lookups clamp to the last column and row; a press right of or below the grid (a
    // widget larger than its grid) is outside too.
    if (event.x >= gridWidth() || event.y >= gridHeight()) return true;
    cursorRow = row;
    if ((flags & WidgetFlags::Focusable) != 0) setFocus(this, FocusReason::Pointer, false);

    // Ctrl or Shift starts a selection even in paint mode. Ctrl is tested first, so holding both
    // toggles.
    if (ctrl || shift || !paintMode) {
        gestureMode = kBoxSelecting;
        boxStartStep = boxEndStep = step;
        boxStartRow = boxEndRow = row;
        boxMode = ctrl    ? StepGridModel::kSelectToggle
                  : shift ? StepGridModel::kSelectAdd
                          : StepGridModel::kSelectReplace;
        pressX = pointerX = event.x;
        pressY = pointerY = event.y;
        invalidatePaint();
        const int32_t index = model->findCell(step, row);
        // Outside paint mode, a plain press on a cell turns the box just set up into a move. A
        // cell that is already selected keeps the whole selection, so the drag carries all of it;
        // an unselected one is selected first.
        if (!paintMode && boxMode == StepGridModel::kSelectReplace && index >= 0) {
            if (!model->cells[size_t(index)].selected) model->selectCell(step, row, false);
            model->beginDrag();
            gestureMode = kMoving;
            moveAnchorStep = step;
            moveAnchorRow = row;
            copyDragStarted = false;
        }
        return true;
    }
    if (model->findCell(step, row) < 0) {
        model->deselectAll();
        // The drag must begin before paintTo, which starts by reverting to the state at the press.
        model->beginDrag();
        paintAnchorStep = step;
        paintRow = row;
        paintTo(step, row, false);
        if (previewOnPaint && onCellPreview) (*onCellPreview)(row, defaultVelocity);
        gestureMode = kPainting;
    } else {
        // Pressing an existing cell in paint mode makes the whole gesture an erase, so dragging on
        // removes the cells it meets and adds none.
        model->beginDrag();
        model->removeCell(step, row);
        gestureMode = kErasing;
    }
    invalidatePaint();
    return true;
}

// Redraws the paint gesture's run from the pattern as it was at the press: sideways a run on the paint
// row, below it spaced out by the rows dragged, above it with ratchets of up to 4.
void QZStepGrid::paintTo(int32_t step, int32_t pointerRow, bool keep) {
    const int32_t clamped = std::clamp(step, 0, std::max(model->stepCount - 1, 0));
    // The position is remembered so that onKey can redraw the run when Shift changes while the
    // pointer rests.
    lastPaintStep = clamped;
    lastPointerRow = pointerRow;
    const int64_t dr = int64_t{pointerRow} - paintRow;
    // From step 2 to step 9 with the pointer 3 rows below the paint row, the spacing is 3 and
    // cells land on 2, 5 and 8. With the pointer 2 rows above, the spacing is 1 and each step from
    // 2 to 9 gets a ratchet of 2.
    const int64_t spacing = dr > 0 ? dr : 1;
    const int32_t ratchet = dr < 0 ? int32_t(std::min<int64_t>(-dr, kMaxPaintRatchet)) : 1;
    // Starting again from the pattern at the press means that a run which shrinks or changes its
    // spacing leaves nothing behind.
    model->revertDrag();
    const int32_t lo = std::min(paintAnchorStep, clamped);
    const int32_t hi = std::max(paintAnchorStep, clamped);
    // Unless cells are to be kept, the whole range is cleared first, including the gaps that a
    // wide spacing leaves. A monophonic model loses whatever else is on those steps too.
    if (!keep) {
        for (int32_t s = lo; s <= hi; ++s) {
            if (model->monophonic)
                model->removeStep(s);
            else
                model->removeCell(s, paintRow);
        }
    }
    const int64_t direction = clamped >= paintAnchorStep ? spacing : -spacing;
    // Painting starts at the anchor in both directions, so a leftward run from 9 to 2 with spacing
    // 3 sets 9, 6 and 3. The 64-bit counter keeps a large spacing from overflowing.
    for (int64_t s = paintAnchorStep; s >= lo && s <= hi; s += direction) {
        model->setCell(int32_t(s), paintRow, defaultVelocity, true);
        if (ratchet > 1) model->setRatchet(int32_t(s), paintRow, ratchet);
    }
}

bool QZStepGrid::onDrag(const WidgetEvent& event) {
    if (gestureMode == kIdle) return false;
    // Clamping lets the gesture go on when the pointer leaves the grid; the -1 from the left side
    // becomes step 0.
    const int32_t step = std::clamp(stepAtX(event.x), 0, std::max(model->stepCount - 1, 0));
    const int32_t clampedRow = std::clamp(rowAtY(event.y), 0, std::max(model->rowCount - 1, 0));
    switch (gestureMode) {
    case kBoxSelecting:
        boxEndStep = step;
        boxEndRow = clampedRow;
        // The drawn box follows the pointer in pixels, limited to the grid, while the selection
        // uses the steps and rows stored above.
        pointerX = std::clamp(event.x, 0, std::max(gridWidth(), 0));
        pointerY = std::clamp(event.y, 0, std::max(gridHeight(), 0));
        break;
    case kMoving:
        // Alt may be pressed at any time during the move; the flag makes sure that the cells are
        // duplicated only once per gesture.
        if ((event.modifiers & KeyModifier::Alt) != 0 && !copyDragStarted) {
            model->duplicateDragged();
            copyDragStarted = true;
        }
        // The offsets are measured from the press, not from the previous move event. Shift holds
        // the rows still.
        model->moveDrag(step - moveAnchorStep,
                        (event.modifiers & KeyModifier::Shift) != 0 ? 0 : clampedRow - moveAnchorRow);
        break;
    case kErasing:
        if (model->findCell(step, clampedRow) < 0) return true;
        model->removeCell(step, clampedRow);
        break;
    case kPainting: {
        // This row is not clamped, so dragging beyond the grid still widens the spacing or raises
        // the ratchet. floor makes y = -1 row -1, where integer division would give 0 and lose the
        // upward drag.
        const int32_t pointerRow = int32_t(std::floor(double(event.y) / double(std::max(rowHeight, 1))));
        paintTo(step, pointerRow, (event.modifiers & KeyModifier::Shift) != 0);
        break;
    }
    default:
        break;
    }
    invalidatePaint();
    return true;
}

bool QZStepGrid::onRelease() {
    if (gestureMode == kIdle) return false;
    if (gestureMode == kBoxSelecting) {
        // The box changes the selection only now; until release it was just drawn.
        model->selectRect(boxStartStep, boxEndStep, boxStartRow, boxEndRow, boxMode);
    } else if (model->dragging) {
        model->endDrag();
    }
    copyDragStarted = false;
    gestureMode = kIdle;
    invalidatePaint();
    return true;
}

// --- Keys.

bool QZStepGrid::onKey(const WidgetEvent& event) {
    const uint32_t key = event.specialKey;
    // Shift redraws the current run at once, without waiting for the mouse: key down keeps the
    // cells in its range, key up clears them again. This is the only key whose release is handled.
    if ((key == kLeftShiftKey || key == kRightShiftKey) && gestureMode == kPainting) {
        paintTo(lastPaintStep, lastPointerRow, event.type == EventType::KeyDown);
        invalidatePaint();
        return true;
    }
    if (event.type != EventType::KeyDown) return false;
    if (key == KeyCode::Delete || key == KeyCode::Backspace) {
        model->deleteSelected();
        invalidatePaint();
        return true;
    }
    // Delete and Backspace were handled above with any modifiers, but the arrow keys work only
    // with none.
    if (event.modifiers != 0) return false;
    return nudge(key);
}

bool QZStepGrid::nudge(uint32_t key) {
    int32_t steps = 0, rows = 0;
    switch (key) {
    case KeyCode::Left:
        steps = -1;
        break;
    case KeyCode::Right:
        steps = 1;
        break;
    case KeyCode::Up:
        rows = -1;
        break;
    case KeyCode::Down:
        rows = 1;
        break;
    default:
        return false;
    }
    // With nothing selected the arrow key is left unhandled.
    if (model->selectedCount() == 0) return false;
    model->nudgeSelection(steps, rows);
    // Hidden rows are stepped over: the selection keeps moving until no selected cell sits on one.
    const bool maskShowsRows = rowSpace().masked;
    if (rows != 0 && maskShowsRows) {
        auto onHiddenRow = [this] {
            return std::any_of(model->cells.begin(), model->cells.end(), [this](const StepCell& c) {
                return c.selected && c.row < 64 && ((rowMask >> c.row) & 1u) == 0;
            });
        };
        // With mask 0b1001, moving down from row 0 lands on hidden row 1, and two more nudges
        // reach row 3. The limit of rowCount ends the loop when the selection cannot get clear of
        // hidden rows.
        for (int32_t i = 0; i < model->rowCount && onHiddenRow(); ++i)
            model->nudgeSelection(0, rows);
    }
    invalidatePaint();
    return true;
}

bool QZStepGrid::onCommand(QZID command) {
    if (command == kUndo || command == kRedo) {
        if (command == kUndo)
            model->undoEdit();
        else
            model->redoEdit();
        invalidatePaint();
        // Reported directly, since this path does not rely on the model raising its change flag.
        notifyPatternChanged();
        return true;
    }
    if (command == kSelectAll) {
        model->selectAll();
    } else if (command == kCut) {
        model->cutCells();
        // The text comes from the model's own clipboard, so the cut or copy has to run first.
        writeClipboard();
    } else if (command == kCopy) {
        model->copyCells();
        writeClipboard();
        return true;
    } else if (command == kPaste) {
        // The system clipboard is parsed into the model before pasting. The shortcut pastes at
        // step 0, row 0, whereas the menu pastes at the place where it was opened.
        readClipboard();
        model->pasteCells(0, 0);
    } else {
        return false;
    }
    invalidatePaint();
    return true;
}

// --- Clipboard.

void QZStepGrid::writeClipboard() {
    const std::string text = model->clipboardText();
    // When the model has no text to offer, the system clipboard keeps what it holds.
    if (!text.empty()) setClipboardText(jx::ImmutableString(text.data(), text.size()));
}

void QZStepGrid::readClipboard() {
    const jx::ImmutableString text = getClipboardText();
    model->parseClipboardText(text.view().data(), text.view().size());
}

// --- Context menu.

bool QZStepGrid::openMenu(const WidgetEvent& event) {
    // The choice arrives later as a separate Click, so the place is stored for a paste. Clamping
    // gives a usable cell even when the menu is opened beside the grid.
    menuStep = std::clamp(stepAtX(event.x), 0, std::max(model->stepCount - 1, 0));
    menuRow = std::clamp(rowAtY(event.y), 0, std::max(model->rowCount - 1, 0));
    // This has to come before the Paste row is set, because that row is disabled according to the
    // cells parsed here.
    readClipboard();
    MenuItemSource& source = gridMenu();
    const bool noSelection = model->selectedCount() == 0;
    // Each flag is set again at every opening, since the shared menu may still carry another
    // grid's state. These commands need a selection, while the second group needs only some cell
    // in the pattern.
    for (QZID id : {kCut, kCopy, kDelete, kDuplicate, kFlatten})
        setStepMenuDisabled(source, id, noSelection);
    setStepMenuDisabled(source, kPaste, model->clipboardCells.empty());
    for (QZID id :
         {kSelectAll, kInvert, kReverse, kShiftLeft, kShiftRight, kTransposeUp, kTransposeDown, kClear}) {
        setStepMenuDisabled(source, id, model->cells.empty());
    }
    QZMenuWindow::popupContextMenu(this, kMenuId, &source, {event.x, event.y});
    return true;
}

bool QZStepGrid::onMenuChoice(QZID command) {
    // Row 0 is at the top, so transposing up passes -1 and transposing down passes 1.
    if (command == kInvert)
        model->invertSelection();
    else if (command == kTransposeUp)
        model->transposeSelected(-1);
    else if (command == kTransposeDown)
        model->transposeSelected(1);
    else if (command == kReverse)
        model->reverseCells();
    else if (command == kClear)
        model->clearPattern();
    else if (command == kDelete)
        model->deleteSelected();
    else if (command == kShiftLeft)
        model->shiftCells(-1);
    else if (command == kShiftRight)
        model->shiftCells(1);
    else if (command == kDuplicate)
        model->duplicateSelection();
    else if (command == kSelectAll)
        model->selectAll();
    else if (command == kFlatten)
        model->flattenSelection();
    else if (command == kPaste) {
        readClipboard();
        model->pasteCells(menuStep, menuRow);
    } else if (command == kCopy) {
        model->copyCells();
        writeClipboard();
    } else if (command == kCut) {
        model->cutCells();
        writeClipboard();
    } else {
        return false;
    }
    // Every recognised command gets here, including Copy and the selection commands; an unknown
    // one has already returned false.
    notifyPatternChanged();
    return true;
}

// --- Cursor.

MouseCursor QZStepGrid::getMouseCursor() const {
    // A move in progress decides the cursor before any held key does, and the copy form appears
    // once Alt has duplicated the cells.
    if (gestureMode == kMoving) return {copyDragStarted ? kCursorCopyMove : kCursorMove, 0, 0};
    const UIContext* ui = currentUIContext();
    const bool modifierHeld = anyKeyHeld(
        ui, {kLeftCtrlKey, kRightCtrlKey, kLeftShiftKey, kRightShiftKey, kLeftSuperKey, kRightSuperKey});
    // The crosshair gives way while a modifier is held, in keeping with onPress, where Ctrl or
    // Shift selects instead of painting.
    if (gestureMode == kBoxSelecting || modifierHeld) return {kCursorDefault, 0, 0};
    return {paintMode ? kCursorCrosshair : kCursorDefault, 0, 0};
}

} // namespace qz
