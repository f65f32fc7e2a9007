// The step grid's input: presses outside the grid, the paint gesture (runs, spacing, ratchets, monophonic
// runs, preview), erasing, box selection on release, moves and copy-moves, arrow nudges over hidden rows,
// the shortcuts with the clipboard between two grids, the context menu's states and commands, the cursor,
// the notifications, and bad input.
#include "qz/audio/widgets/QZStepGrid.h"

#include "jx/Hash.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/models/MenuItemSource.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

// These must equal the grid's own cell width and row height, because send() turns steps and rows
// into pixels with them.
constexpr int32_t kGridCell = 24;
constexpr int32_t kGridRow = 16;

// Hands hand-built events straight to a grid's onEvent(), so each return value says whether the
// grid itself took the event. Results are read from the model, the two change counters and the
// recorded previews.
class StepGridInput : public StyledTreeFixture {
protected:
    void SetUp() override {
        StyledTreeFixture::SetUp();
        replaceSheets(".none{}");
        makeRoot({0, 0, 1000, 800});
        grid = makeGrid(model, {0, 0, 16 * kGridCell, 12 * kGridRow});
        grid->onCellPreview = std::make_unique<std::function<void(int32_t, int32_t)>>(
            [this](int32_t row, int32_t velocity) { previews.emplace_back(row, velocity); });
        grid->onPatternChanged = std::make_unique<std::function<void()>>([this] { ++patternChanges; });
        grid->onSelectionChanged = std::make_unique<std::function<void()>>([this] { ++selectionChanges; });
        // Stands in for the open menu: menuChoice() makes it the target of its clicks, and its id
        // marks them as coming from the step menu.
        menuTarget = addChild(root.get(), nullptr, {0, 0, 1, 1});
        menuTarget->id = jx::hashId("stepmenu");
    }
    // The counts are set before setModel() so that the grid never sees a model without steps or
    // rows. The model must outlive the grid's use of it, since only its address is passed.
    QZStepGrid* makeGrid(StepGridModel& m, jx::RectT<int32_t> r) {
        auto* g = new QZStepGrid;
        root->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        g->rect = r;
        m.stepCount = 16;
        m.rowCount = 12;
        g->setModel(&m);
        return g;
    }
    // Addresses a point 5 pixels inside the cell, clear of its edges. Steps and rows outside the
    // pattern are allowed: step -1 gives x = -19, which is still left of the grid.
    bool send(uint32_t type, int32_t step, int32_t row, uint32_t modifiers = 0, int32_t button = 1,
              QZStepGrid* to = nullptr) {
        QZStepGrid* g = to ? to : grid;
        WidgetEvent e(type);
        e.target = g;
        e.x = step * kGridCell + 5;
        e.y = row * kGridRow + 5;
        e.button = button;
        e.modifiers = modifiers;
        return g->onEvent(e);
    }
    bool key(uint32_t type, uint32_t code, uint32_t modifiers = 0) {
        WidgetEvent e(type);
        e.target = grid;
        e.specialKey = code;
        e.modifiers = modifiers;
        return grid->onEvent(e);
    }
    bool shortcut(const char* name, QZStepGrid* to = nullptr) {
        QZStepGrid* g = to ? to : grid;
        WidgetEvent e(EventType::Shortcut);
        e.target = g;
        e.id = jx::hashId(name);
        return g->onEvent(e);
    }
    // The target identifies the menu and the event's id names the chosen command, the reverse of
    // shortcut(), where the target is the grid.
    bool menuChoice(const char* name) {
        WidgetEvent e(EventType::Click);
        e.target = menuTarget;
        e.id = jx::hashId(name);
        return grid->onEvent(e);
    }
    // Keeps the model's storage order, so comparisons with this list also pin the order in which
    // cells were added. Sort the result where order does not matter.
    std::vector<std::pair<int32_t, int32_t>> cellsAt(bool selectedOnly = false) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const StepCell& c : model.cells) {
            if (!selectedOnly || c.selected) out.emplace_back(c.step, c.row);
        }
        return out;
    }
    // The menu source is reached through a static call, not through a grid, so the flags read here
    // are those left by the last ContextMenu event.
    bool menuDisabled(const char* name) {
        MenuItemSource& source = QZStepGrid::gridMenu();
        const ItemIndex item = source.findChildById(jx::hashId(name));
        EXPECT_TRUE(item.isValid()) << name;
        return (source.itemFlags(item) & ItemFlags::kDisabled) != 0;
    }

    StepGridModel model;
    QZStepGrid* grid = nullptr;
    QZWidget* menuTarget = nullptr;
    std::vector<std::pair<int32_t, int32_t>> previews;
    int patternChanges = 0;
    int selectionChanges = 0;
};

using Cells = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(StepGridInput, PressesBeyondTheGridChangeNothing) {
    struct Case {
        int32_t step, row;
    };
    // Step 16 gives x = 389, just past the 384 pixels of 16 steps. The press is still reported as
    // handled, yet no gesture starts.
    for (const Case c : {Case{16, 0}, Case{0, 12}, Case{-1, 0}, Case{0, -1}}) {
        EXPECT_TRUE(send(EventType::MouseDown, c.step, c.row)) << c.step << "," << c.row;
        EXPECT_EQ(grid->gestureMode, QZStepGrid::kIdle);
    }
    EXPECT_TRUE(model.cells.empty());
    EXPECT_TRUE(model.undoStack.empty());
    EXPECT_FALSE(send(EventType::MouseDown, 1, 1, 0, 3)); // right button
    // With no gesture running, moves and releases are declined.
    EXPECT_FALSE(send(EventType::MouseMove, 1, 1));
    EXPECT_FALSE(send(EventType::MouseUp, 1, 1));
}

TEST_F(StepGridInput, PaintRunsAndBackToOneCell) {
    // Selected beforehand to show that starting a paint gesture drops the old selection: the next
    // check finds the new cell alone.
    model.setCell(9, 9, 50, true);
    EXPECT_TRUE(send(EventType::MouseDown, 2, 4));
    EXPECT_EQ(cellsAt(true), (Cells{{2, 4}}));
    EXPECT_EQ(previews, (std::vector<std::pair<int32_t, int32_t>>{{4, 127}}));
    EXPECT_EQ(grid->cursorRow, 4);
    send(EventType::MouseMove, 6, 4);
    EXPECT_EQ(cellsAt(true), (Cells{{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}));
    // The run is worked out anew from the pressed cell on each move, so going back to step 2 takes
    // away the cells at 3 to 6 that the previous move had painted.
    send(EventType::MouseMove, 2, 4);
    EXPECT_EQ(cellsAt(true), (Cells{{2, 4}}));
    send(EventType::MouseMove, 0, 4);
    send(EventType::MouseUp, 0, 4);
    // The order shows the run being added from the pressed cell towards the pointer: 2, 1, 0.
    EXPECT_EQ(cellsAt(), (Cells{{9, 9}, {2, 4}, {1, 4}, {0, 4}}));
    for (const StepCell& c : model.cells) {
        if (c.step != 9) {
            EXPECT_EQ(c.velocity, 127);
        }
    }
    EXPECT_FALSE(model.dragging);
    model.undoEdit();
    EXPECT_EQ(cellsAt(), (Cells{{9, 9}})); // the whole gesture is one undo step
}

TEST_F(StepGridInput, PaintSpacingAndRatchetsByRows) {
    struct Case {
        int32_t pointerRow;
        Cells cells;
        int ratchet;
    };
    // The pressed row is 4. Going down, the distance is the spacing: row 7 is 3 below, so steps 1,
    // 4 and 7 are painted. Going up, the distance is the ratchet, held to at most 4: row -2 is 6
    // above and gives 4.
    const Case cases[] = {
        {6, {{1, 4}, {3, 4}, {5, 4}, {7, 4}}, 1}, // 2 below: every second step
        {7, {{1, 4}, {4, 4}, {7, 4}}, 1},
        {3, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}, 1}, // one above still gives 1
        {1, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}, 3},
        {-2, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}, 4},
    };
    for (const Case& c : cases) {
        // The grid keeps pointing at this same object, so it can be refilled in place, but the
        // assignment also resets the counts, which must be set again.
        model = StepGridModel{};
        model.stepCount = 16;
        model.rowCount = 12;
        send(EventType::MouseDown, 1, 4);
        WidgetEvent move(EventType::MouseMove);
        move.target = grid;
        move.x = 7 * kGridCell + 5;
        move.y = c.pointerRow * kGridRow + 5;
        grid->onEvent(move);
        EXPECT_EQ(cellsAt(), c.cells) << c.pointerRow;
        for (const StepCell& cell : model.cells)
            EXPECT_EQ(cell.ratchet, c.ratchet) << c.pointerRow;
        // Ends the gesture before the next pass replaces the model under it.
        send(EventType::MouseUp, 7, 4);
    }
}

TEST_F(StepGridInput, ShiftKeepsTheCellsBetweenTheRun) {
    // This cell lies on a step that the run below skips. It has to come back later, so the gesture
    // must remember the row as it was before painting.
    model.setCell(2, 4, 90, false);
    send(EventType::MouseDown, 1, 4);
    WidgetEvent move(EventType::MouseMove);
    move.target = grid;
    move.x = 5 * kGridCell + 5;
    move.y = 6 * kGridRow + 5;
    grid->onEvent(move);
    // The pointer is two rows below the press, so the run uses steps 1, 3 and 5, and the older
    // cell at step 2 is cleared although no new cell lands there.
    EXPECT_EQ(cellsAt(), (Cells{{1, 4}, {3, 4}, {5, 4}}));
    // A key event alone, without a pointer move, repaints the run: the older cell returns to its
    // first place in the list. Key-up takes it away again.
    EXPECT_TRUE(key(EventType::KeyDown, 5));
    EXPECT_EQ(cellsAt(), (Cells{{2, 4}, {1, 4}, {3, 4}, {5, 4}}));
    EXPECT_TRUE(key(EventType::KeyUp, 6));
    EXPECT_EQ(cellsAt(), (Cells{{1, 4}, {3, 4}, {5, 4}}));
    send(EventType::MouseUp, 5, 4);
    // Once the gesture has ended, the same key is no longer handled.
    EXPECT_FALSE(key(EventType::KeyUp, 5));
}

TEST_F(StepGridInput, MonophonicRunsReplaceWholeSteps) {
    model.monophonic = true;
    model.setCell(2, 8, 60, false);
    model.setCell(3, 0, 60, false);
    model.setCell(6, 1, 60, false);
    send(EventType::MouseDown, 1, 4);
    send(EventType::MouseMove, 4, 4);
    send(EventType::MouseUp, 4, 4);
    // The run covers steps 1 to 4, so the cells at steps 2 and 3 go although they sit in rows 8
    // and 0. Step 6 is outside the run and keeps its cell.
    EXPECT_EQ(cellsAt(), (Cells{{6, 1}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(StepGridInput, EraseDragsRemoveWhatThePointerPasses) {
    for (int32_t s = 0; s < 6; ++s)
        model.setCell(s, 3, 100, false);
    model.setCell(2, 5, 100, false);
    const size_t undoDepth = model.undoStack.size();
    // In paint mode a press on an existing cell erases it and starts an erase drag instead of a
    // paint run.
    send(EventType::MouseDown, 0, 3);
    EXPECT_EQ(grid->gestureMode, QZStepGrid::kErasing);
    send(EventType::MouseMove, 1, 3);
    // The pointer jumps from step 1 to step 3. Erasing takes the cell under each event and does
    // not fill the gap, so (2, 3) survives. Rows are free, which lets the next move remove (2, 5).
    send(EventType::MouseMove, 3, 3);
    send(EventType::MouseMove, 2, 5);
    send(EventType::MouseUp, 2, 5);
    EXPECT_EQ(cellsAt(), (Cells{{2, 3}, {4, 3}, {5, 3}}));
    // Four cells were erased in one gesture, which adds a single undo entry.
    EXPECT_EQ(model.undoStack.size(), undoDepth + 1);
}

TEST_F(StepGridInput, BoxesApplyOnRelease) {
    model.setCell(1, 1, 100, true);
    model.setCell(2, 2, 100, false);
    model.setCell(5, 5, 100, false);
    struct Case {
        uint32_t modifiers;
        std::vector<bool> selected;
    };
    // The cases build on each other. The box covers the first two cells: Shift adds them, Ctrl
    // flips both off, and a second Ctrl box flips both on again. The cell at (5, 5) stays out of
    // reach.
    const Case cases[] = {
        {KeyModifier::Shift, {true, true, false}},
        {KeyModifier::Ctrl, {false, false, false}},
        {KeyModifier::Ctrl, {true, true, false}},
    };
    for (const Case& c : cases) {
        send(EventType::MouseDown, 1, 1, c.modifiers);
        EXPECT_EQ(grid->gestureMode, QZStepGrid::kBoxSelecting);
        send(EventType::MouseMove, 3, 3, c.modifiers);
        EXPECT_EQ(grid->getMouseCursor().kind, 0);
        const std::vector<bool> before{model.cells[0].selected, model.cells[1].selected,
                                       model.cells[2].selected};
        // Each case ends in a different selection from the one it started with, so this proves
        // that dragging alone has not applied the box yet.
        EXPECT_NE(before, c.selected);
        send(EventType::MouseUp, 3, 3, c.modifiers);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(model.cells[i].selected, c.selected[i]) << c.modifiers << " " << i;
    }
    // Without paint mode a plain press on an empty position replaces the selection.
    grid->paintMode = false;
    send(EventType::MouseDown, 4, 4);
    send(EventType::MouseMove, 6, 6);
    send(EventType::MouseUp, 6, 6);
    EXPECT_EQ(cellsAt(true), (Cells{{5, 5}}));
}

TEST_F(StepGridInput, MovesCopyMovesAndShiftKeepsRows) {
    grid->paintMode = false;
    model.setCell(1, 1, 100, false);
    model.setCell(2, 2, 100, true);
    // The pressed cell was not selected, so the press selects it and drops the selection of (2,
    // 2). Otherwise both cells would move.
    send(EventType::MouseDown, 1, 1);
    EXPECT_EQ(grid->gestureMode, QZStepGrid::kMoving);
    EXPECT_EQ(grid->getMouseCursor().kind, 18);
    EXPECT_EQ(cellsAt(true), (Cells{{1, 1}}));
    send(EventType::MouseMove, 4, 3);
    send(EventType::MouseUp, 4, 3);
    // The offset is pointer minus press: (4, 3) - (1, 1) moves the cell by 3 steps and 2 rows. It
    // keeps its place in the list.
    EXPECT_EQ(cellsAt(), (Cells{{4, 3}, {2, 2}}));

    send(EventType::MouseDown, 4, 3);
    send(EventType::MouseMove, 6, 7, KeyModifier::Alt);
    EXPECT_EQ(grid->getMouseCursor().kind, 13);
    // Positions are computed from the start of the drag, so the copy shown at (6, 7) is replaced,
    // not added to. Shift cancels the row offset of 5 and the copy lands at (7, 3).
    send(EventType::MouseMove, 7, 8, KeyModifier::Alt | KeyModifier::Shift);
    // The release carries no modifiers, yet the result is still a copy kept in its row: the last
    // move decides.
    send(EventType::MouseUp, 7, 8);
    EXPECT_EQ(cellsAt(), (Cells{{4, 3}, {2, 2}, {7, 3}}));
    EXPECT_EQ(cellsAt(true), (Cells{{7, 3}}));
    EXPECT_EQ(grid->getMouseCursor().kind, 0);
    grid->paintMode = true;
    EXPECT_EQ(grid->getMouseCursor().kind, 9);
}

TEST_F(StepGridInput, ArrowNudges) {
    model.setCell(0, 0, 100, true);
    struct Case {
        uint32_t code, modifiers;
        bool handled;
        std::pair<int32_t, int32_t> at;
    };
    // The same cell travels through the cases in order. Nudges wrap at both ends, so Left from
    // step 0 gives 15 and Down from row 11 gives 0. Shift with Down and Ctrl with Right are
    // declined and leave the cell where it was.
    const Case cases[] = {
        {KeyCode::Left, 0, true, {15, 0}},
        {KeyCode::Up, 0, true, {15, 11}},
        {KeyCode::Right, 0, true, {0, 11}},
        {KeyCode::Down, 0, true, {0, 0}},
        {KeyCode::Down, KeyModifier::Shift, false, {0, 0}},
        {KeyCode::Right, KeyModifier::Ctrl, false, {0, 0}},
        {KeyCode::Home, 0, false, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key(EventType::KeyDown, c.code, c.modifiers), c.handled) << c.code;
        EXPECT_EQ(cellsAt(), (Cells{c.at})) << c.code;
    }
    // Hidden rows are skipped, each step its own undo entry.
    grid->rowMask = 0b1111'1111'1001;
    const size_t depth = model.undoStack.size();
    key(EventType::KeyDown, KeyCode::Down);
    EXPECT_EQ(cellsAt(), (Cells{{0, 3}}));
    EXPECT_EQ(model.undoStack.size(), depth + 3);
    model.deselectAll();
    // With nothing selected the key is declined, which leaves it free for other uses.
    EXPECT_FALSE(key(EventType::KeyDown, KeyCode::Down));
}

TEST_F(StepGridInput, ShortcutsAndTheClipboardBetweenTwoGrids) {
    StepGridModel otherModel;
    QZStepGrid* other = makeGrid(otherModel, {0, 300, 384, 192});
    model.setCell(4, 2, 90, true);
    model.setCell(6, 3, 80, true);
    model.setCell(9, 9, 70, false);
    EXPECT_TRUE(shortcut("copy"));
    // Cells are written relative to the smallest copied step and row, here 4 and 2, so (4, 2)
    // becomes 0 0 and (6, 3) becomes 2 1.
    EXPECT_EQ(getClipboardText().view(), "QZSTEPCELLS 1 2 4 2 0 0 90 0 1 0 2 1 80 0 1 0");
    // The shortcut has no pointer position, so the paste puts the block's corner at (0, 0) of the
    // other grid, not back at (4, 2).
    EXPECT_TRUE(shortcut("paste", other));
    EXPECT_EQ(otherModel.cells.size(), 2u);
    EXPECT_EQ(otherModel.findCell(0, 0), 0);
    EXPECT_EQ(otherModel.findCell(2, 1), 1);

    EXPECT_TRUE(shortcut("cut"));
    EXPECT_EQ(cellsAt(), (Cells{{9, 9}}));
    // A cut of two cells is one undo step: undo brings both back and redo removes both.
    EXPECT_TRUE(shortcut("undo"));
    EXPECT_EQ(model.cells.size(), 3u);
    EXPECT_TRUE(shortcut("redo"));
    EXPECT_EQ(model.cells.size(), 1u);
    EXPECT_TRUE(shortcut("selectall"));
    EXPECT_EQ(model.selectedCount(), 1);
    EXPECT_TRUE(key(EventType::KeyDown, KeyCode::Backspace));
    EXPECT_TRUE(model.cells.empty());
    EXPECT_FALSE(shortcut("zoom"));

    // Other text on the clipboard leaves the internal clipboard: paste inserts the last copy.
    setClipboardText(jx::ImmutableString("QZSTEPCELLS 1 1 0 0 0 0 0 0 1 0"));
    EXPECT_TRUE(shortcut("paste"));
    EXPECT_EQ(cellsAt(), (Cells{{0, 0}, {2, 1}}));
}

TEST_F(StepGridInput, MenuStatesFollowThePattern) {
    // Text that is no pattern must not enable "paste" in the first check.
    setClipboardText(jx::ImmutableString("garbage"));
    struct Case {
        const char* setup;
        std::vector<const char*> enabled;
    };
    auto open = [&] {
        WidgetEvent e(EventType::ContextMenu);
        e.target = grid;
        e.x = 3 * kGridCell + 2;
        e.y = 7 * kGridRow + 2;
        EXPECT_TRUE(grid->onEvent(e));
    };
    const char* const all[] = {"cut",       "copy",      "paste",   "delete",  "selectall",
                               "invertsel", "duplicate", "reverse", "flatten", "shiftl",
                               "shiftr",    "transup",   "transdn", "clear"};
    // Checks the whole menu, so an item missing from the list must be disabled.
    const auto check = [&](std::vector<std::string> enabled) {
        for (const char* id : all) {
            const bool on = std::find(enabled.begin(), enabled.end(), id) != enabled.end();
            EXPECT_EQ(menuDisabled(id), !on) << id;
        }
    };
    open();
    // An empty pattern disables even "selectall" and "clear".
    check({});
    EXPECT_EQ(grid->menuStep, 3);
    EXPECT_EQ(grid->menuRow, 7);
    model.setCell(1, 1, 100, false);
    model.copyCells();
    open();
    // With cells but no selection, the commands that can work on the whole pattern are on, while
    // cut, copy, delete, duplicate and flatten wait for a selection.
    check({"paste", "selectall", "invertsel", "reverse", "shiftl", "shiftr", "transup", "transdn", "clear"});
    model.selectAll();
    open();
    check({"cut", "copy", "paste", "delete", "selectall", "invertsel", "duplicate", "reverse", "flatten",
           "shiftl", "shiftr", "transup", "transdn", "clear"});
}

TEST_F(StepGridInput, MenuCommandsNotifyTwiceAndPasteAtTheMenuPosition) {
    model.setCell(1, 1, 100, true);
    model.setCell(2, 4, 100, true);
    model.copyCells();
    // Clears the flag raised by the setup edits, so that the counts below belong to the commands
    // alone.
    model.changed = false;
    WidgetEvent e(EventType::ContextMenu);
    e.target = grid;
    e.x = 10 * kGridCell + 1;
    e.y = 6 * kGridRow + 1;
    grid->onEvent(e);
    patternChanges = 0;
    EXPECT_TRUE(menuChoice("paste"));
    // The copied corner is (1, 1) and the second cell lies 1 step and 3 rows from it. Placed at
    // the menu position (10, 6), that gives (10, 6) and (11, 9).
    EXPECT_EQ(cellsAt(true), (Cells{{10, 6}, {11, 9}}));
    EXPECT_EQ(patternChanges, 2);

    struct Case {
        const char* id;
        Cells selected;
        int notifications; // the direct call, and the one after the event when the pattern changed
    };
    // Each command starts from the previous result. Reverse mirrors within 16 steps, 15 - 10 = 5
    // and 15 - 11 = 4, and moves the selected cells only. Duplicate puts the copies one block
    // width of 2 further on and selects them. Inverting the selection leaves the pattern alone,
    // hence a single notification.
    const Case cases[] = {
        {"shiftr", {{11, 6}, {12, 9}}, 2},
        {"shiftl", {{10, 6}, {11, 9}}, 2},
        {"transup", {{10, 5}, {11, 8}}, 2},
        {"transdn", {{10, 6}, {11, 9}}, 2},
        {"flatten", {{10, 6}, {11, 6}}, 2},
        {"reverse", {{5, 6}, {4, 6}}, 2},
        {"duplicate", {{6, 6}, {7, 6}}, 2},
        {"invertsel", {{1, 1}, {2, 4}, {4, 6}, {5, 6}}, 1},
        {"delete", {}, 2},
    };
    for (const Case& c : cases) {
        patternChanges = 0;
        EXPECT_TRUE(menuChoice(c.id)) << c.id;
        std::vector<std::pair<int32_t, int32_t>> got = cellsAt(true);
        // Commands may reorder the stored cells; only the positions matter here.
        std::sort(got.begin(), got.end());
        Cells want = c.selected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.id;
        EXPECT_EQ(patternChanges, c.notifications) << c.id;
    }
    EXPECT_FALSE(menuChoice("zoom"));
    // The cells at (6, 6) and (7, 6) were unselected when "delete" ran, so "clear" still has work
    // to do.
    EXPECT_TRUE(menuChoice("clear"));
    EXPECT_TRUE(model.cells.empty());
}

TEST_F(StepGridInput, SelectionChangesNotifyOnce) {
    model.setCell(1, 1, 100, false);
    // Without this the setup edit would still count as a change and upset the pattern counter.
    model.changed = false;
    selectionChanges = patternChanges = 0;
    EXPECT_TRUE(shortcut("selectall"));
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(patternChanges, 0);
    EXPECT_FALSE(key(EventType::KeyDown, KeyCode::Home)); // declined events notify too, with nothing new
    EXPECT_EQ(selectionChanges, 1);
}

TEST_F(StepGridInput, BadInputEndsQuietly) {
    // The count does not fit in 32 bits. The paste is reported as handled but adds nothing.
    setClipboardText(jx::ImmutableString("QZSTEPCELLS 1 99999999999"));
    EXPECT_TRUE(shortcut("paste"));
    EXPECT_TRUE(model.cells.empty());

    model.rowCount = 1 << 30;
    send(EventType::MouseDown, 2, 200);
    send(EventType::MouseMove, 5, 900);
    send(EventType::MouseUp, 5, 900);
    EXPECT_EQ(model.cells.size(), 0u); // row 200 is beyond the 128 a pattern holds
    send(EventType::MouseDown, 2, 100);
    send(EventType::MouseUp, 2, 100);
    EXPECT_EQ(cellsAt(), (Cells{{2, 100}}));
    model.selectAll();
    key(EventType::KeyDown, KeyCode::Down);
    EXPECT_EQ(cellsAt(), (Cells{{2, 101}}));

    // Wrapping a step modulo zero would be undefined, so the commands below must finish without
    // doing it. They still count as handled, unlike the calls without a model that follow.
    model.stepCount = 0;
    EXPECT_TRUE(send(EventType::MouseDown, 0, 0));
    EXPECT_EQ(grid->gestureMode, QZStepGrid::kIdle);
    EXPECT_TRUE(shortcut("paste"));
    EXPECT_TRUE(menuChoice("shiftr"));

    grid->setModel(nullptr);
    EXPECT_FALSE(send(EventType::MouseDown, 1, 1));
    EXPECT_FALSE(shortcut("paste"));
    EXPECT_EQ(grid->getPreferredContentSize(0).prefWidth, 1);
}

} // namespace
} // namespace qz::testing
