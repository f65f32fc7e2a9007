// The note grid's input on the headless backend: pointer gestures (draw, erase, move, copy, resize, scale,
// marquee), snapping, keys, shortcuts, menu commands delivered as the menu window's Click, the shared
// menu list, the cursor, and bad input.
#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/widgets/QZNoteGrid.h"

#include "jx/Hash.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/menus/QZMenuWindow.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <limits>
#include <tuple>
#include <vector>

namespace qz::testing {
namespace {

using GridSpan = std::tuple<int64_t, int64_t, int>; // start, length, pitch

// These are bit flags: 0 stands for no modifier, and ctrl+shift is passed as the two joined with
// |.
constexpr uint32_t kGridCtrl = KeyModifier::Ctrl, kGridShift = KeyModifier::Shift,
                   kGridAlt = KeyModifier::Alt;

// y of the middle of a pitch's row in the fixture's view.
int32_t rowY(int pitch) {
    // Row 0 holds pitch 127, so pitch 60 is row 67: 67 × 10 = 670, less the scroll of 600, plus
    // half a row gives y 75. The numbers mirror rowHeight and scrollY from SetUp and must change
    // with them.
    return (127 - pitch) * 10 - 600 + 5;
}

// Each test fills the model, sends pointer steps through run() or single events through the send
// helpers, then compares spans(), selection() and the undo stack with literal values. At 10 ticks
// per pixel an x reads directly as a tick: x 55 is tick 550, inside the step from 500 to 600.
// Drawing is the grid's starting mode, so tests about moving, resizing or selecting turn drawMode
// off first.
class NoteGridInput : public ControlsFixture {
protected:
    // A 400 × 300 grid at one pixel per 10 ticks with a 100-tick step; rows of 10 px, pitch 60 at y 70..79.
    void SetUp() override {
        ControlsFixture::SetUp();
        grid = place(new QZNoteGrid, "grid", {0, 0, 400, 300});
        // The grid keeps a pointer to the fixture's model, so a test can assign a fresh
        // NoteGridModel to it between cases without attaching it again.
        grid->model = &model;
        grid->view.pixelsPerTick = 0.1;
        grid->view.rowHeight = 10;
        grid->view.scrollY = 600;
        grid->view.gridTicks = 100;
        grid->view.regionLength = 10000;
        grid->onNotesChanged = [this] { ++changes; };
        grid->onNotePreview = [this](int32_t p, int32_t v) { previews.emplace_back(p, v); };
        settle();
    }
    // Sorting can move the new note within the vector, so the caller gets its id and not an index
    // or a reference. No undo entry or callback results from this, which keeps the counts in the
    // tests down to what the grid itself did.
    int addGridNote(int64_t start, int64_t length, int pitch, bool selected = false) {
        Note n;
        n.start = start;
        n.length = length;
        n.pitch = static_cast<int16_t>(pitch);
        n.selected = selected ? 1 : 0;
        n.id = model.nextId++;
        model.notes.push_back(n);
        model.sortNotes();
        return n.id;
    }
    // The order is the model's own, so comparing with a literal list also checks that the notes
    // are still sorted after an edit.
    std::vector<GridSpan> spans() const {
        std::vector<GridSpan> v;
        for (const Note& n : model.notes)
            v.emplace_back(n.start, n.length, n.pitch);
        return v;
    }
    // Entry i belongs to the same note as entry i of spans(); 1 means selected.
    std::vector<int> selection() const {
        std::vector<int> v;
        for (const Note& n : model.notes)
            v.push_back(n.selected);
        return v;
    }
    Step release(int32_t x, int32_t y, uint32_t modifiers = 0) {
        // Nothing happens here yet: the step runs when run() reaches it. Coordinates and modifiers
        // are therefore captured by value, since the arguments are gone by then.
        return [=, this] { root->invokePointerUp({x, y}, 1, modifiers, false); };
    }
    // The event goes straight to the grid, so focus and key bindings play no part. The result
    // tells whether the grid handled the name.
    bool sendShortcut(const char* name) {
        WidgetEvent e(EventType::Shortcut);
        e.id = jx::hashId(name);
        return dispatchEvent(grid, e);
    }
    // With character left at 0 only the key code identifies the key, which is enough for arrows,
    // Home and End; letters and digits need the character too.
    bool sendKey(uint32_t code, uint32_t modifiers = 0, int32_t character = 0) {
        WidgetEvent e(EventType::KeyDown);
        e.specialKey = code;
        e.modifiers = modifiers;
        e.keyValues[1] = character; // key events carry the extra code first, then the character
        return dispatchEvent(grid, e);
    }
    // A menu choice as the menu window reports it: a Click from the window, bubbling to its target.
    void chooseMenuEntry(const char* id) {
        // The window is built with the grid as its target but is not opened, so any id can be
        // sent, even one that the menu does not list.
        auto* menu = new QZMenuWindow(grid, jx::hashId("midimenu"), 0);
        WidgetEvent click(EventType::Click);
        click.id = jx::hashId(id);
        dispatchEvent(menu, click);
        delete menu;
    }

    NoteGridModel model;
    QZNoteGrid* grid = nullptr;
    // Counts calls of onNotesChanged. One event can raise it twice, as deltime and undo do.
    int changes = 0;
    // Pitch and velocity of each onNotePreview call, in order.
    std::vector<std::pair<int32_t, int32_t>> previews;
};

TEST_F(NoteGridInput, DrawingAddsNotesThatUndoTogether) {
    addGridNote(2000, 100, 64, true);
    // The presses fall at ticks 550, 750, 950, 1150 and 1180. The last two share the cell at 1100,
    // so five positions give four notes, and the cells at 600, 800 and 1000 stay empty because the
    // path between two moves is not filled in.
    run({down(55, rowY(60)), move(75, rowY(60)), move(95, rowY(61), kGridAlt), move(115, rowY(61)),
         move(118, rowY(61)), release(118, rowY(61))});
    // Each note starts at its cell's grid line and is one step long; alt kept the pitch of the last drawn.
    EXPECT_EQ(spans(),
              (std::vector<GridSpan>{
                  {500, 100, 60}, {700, 100, 60}, {900, 100, 60}, {1100, 100, 61}, {2000, 100, 64}}));
    EXPECT_EQ(selection(), (std::vector<int>{1, 1, 1, 1, 1})) << "the earlier selection stays";
    EXPECT_EQ(previews, (std::vector<std::pair<int32_t, int32_t>>{{60, 100}})) << "only the press previews";
    EXPECT_EQ(model.undoStack.size(), 1u);
    EXPECT_GE(changes, 4);
    // One undo takes away all four drawn notes and leaves the note that was there before the
    // gesture.
    EXPECT_TRUE(sendShortcut("undo"));
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{2000, 100, 64}}));

    // With drawLockPitch the roles of alt swap.
    grid->drawLockPitch = true;
    // The plain move to row 62 keeps pitch 60, while the alt move in the same row takes 62.
    run({down(55, rowY(60)), move(75, rowY(62)), move(95, rowY(62), kGridAlt), release(95, rowY(62))});
    EXPECT_EQ(spans(),
              (std::vector<GridSpan>{{500, 100, 60}, {700, 100, 60}, {900, 100, 62}, {2000, 100, 64}}));
}

TEST_F(NoteGridInput, ErasingDragRemovesEachNoteAndUndoesAtOnce) {
    addGridNote(0, 100, 60);
    addGridNote(200, 100, 60);
    addGridNote(400, 100, 60);
    const auto before = spans();
    // A press on a note in draw mode starts erasing instead of drawing. Ticks 50, 250 and 450 each
    // lie inside one of the three notes.
    run({down(5, rowY(60)), move(25, rowY(60)), move(45, rowY(60)), release(45, rowY(60))});
    EXPECT_TRUE(model.notes.empty());
    EXPECT_EQ(model.undoStack.size(), 1u);
    model.undo();
    EXPECT_EQ(spans(), before);
}

TEST_F(NoteGridInput, CtrlTurnsSnappingBothWays) {
    struct Case {
        bool gridSnap;
        uint32_t modifiers;
        int64_t cursor, movedStart;
    };
    const Case cases[] = {
        {true, 0, 500, 700},          // press rounds down; the drag rounds 550 → 600 and 780 → 800
        {true, kGridCtrl, 550, 730},  // ctrl: the exact tick, the exact delta
        {false, 0, 550, 730},         // snapping off: exact
        {false, kGridCtrl, 500, 730}, // ctrl with snapping off snaps the press only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gridSnap << " " << c.modifiers);
        model = NoteGridModel{};
        addGridNote(500, 100, 60, true);
        // Without this the press at tick 550 would hit the note in draw mode and erase it instead
        // of starting a move.
        grid->drawMode = false;
        grid->view.gridSnap = c.gridSnap;
        run({down(55, rowY(60), c.modifiers), move(78, rowY(60), c.modifiers), release(78, rowY(60))});
        EXPECT_EQ(grid->cursorTick, c.cursor);
        EXPECT_EQ(spans(), (std::vector<GridSpan>{{c.movedStart, 100, 60}}));
        // The cases press at the same point, so the backend clock is moved on to keep them apart
        // in time.
        backend.now += 2.0;
    }
}

TEST_F(NoteGridInput, MovingBackRestoresAndAltCopiesOnce) {
    grid->drawMode = false;
    addGridNote(500, 100, 60, true);
    addGridNote(2000, 100, 50);
    const auto before = spans();
    // The middle step moves the note by 300 ticks and two rows, and the last returns to the press
    // point. Getting the original back exactly shows that each step counts from the gesture's
    // start. The unselected note at 2000 takes no part.
    run({down(55, rowY(60)), move(85, rowY(62)), move(55, rowY(60))});
    EXPECT_EQ(spans(), before);
    EXPECT_EQ(grid->getMouseCursor().kind, 18);
    run({release(55, rowY(60))});

    backend.now += 2.0;
    // Alt is absent at the press and only held during the moves, yet the copy is made. The total
    // is round(1250) − round(550) = 1300 − 600 = 700, so the copy lands at 1200, and three alt
    // moves still leave just one copy.
    run({down(55, rowY(60)), move(85, rowY(60), kGridAlt), move(105, rowY(60), kGridAlt),
         move(125, rowY(60), kGridAlt)});
    EXPECT_EQ(grid->getMouseCursor().kind, 13);
    EXPECT_TRUE(grid->duplicated);
    run({release(125, rowY(60))});
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{500, 100, 60}, {1200, 100, 60}, {2000, 100, 50}}));
    EXPECT_EQ(selection(), (std::vector<int>{0, 1, 0})) << "the copy moves selected; the source stays";
    // The first gesture counts here although it ended where it began: having moved in between was
    // enough for an entry.
    EXPECT_EQ(model.undoStack.size(), 2u) << "one entry per gesture";
    backend.now += 2.0;
    run({down(125, rowY(60)), release(125, rowY(60))});
    EXPECT_EQ(model.undoStack.size(), 2u) << "a press without a move leaves no entry";
}

TEST_F(NoteGridInput, ResizingEdges) {
    grid->drawMode = false;
    addGridNote(500, 300, 60, true);
    // The note covers x 50 to 80, so x 51 is one pixel inside its left edge. The drag rounds 510
    // to 500 and 610 to 600, moving the start by 100 while the end stays at 800.
    run({down(51, rowY(60)), move(61, rowY(60))});
    EXPECT_EQ(grid->dragMode, NoteGridDragMode::ResizeLeft);
    EXPECT_EQ(grid->getMouseCursor().kind, 27);
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{600, 200, 60}}));
    // The drag now rounds to 1000 and passes the old end at 800. The start follows the pointer all
    // the same, and the length stops at 1.
    run({move(95, rowY(60)), release(95, rowY(60))});
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{1000, 1, 60}})) << "never below one tick";

    model = NoteGridModel{};
    addGridNote(500, 300, 60, true);
    backend.now += 2.0;
    // On the right edge 790 rounds to 800 and 990 to 1000, so the length grows by 200 and the
    // start stays.
    run({down(79, rowY(60)), move(99, rowY(60)), release(99, rowY(60))});
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{500, 500, 60}}));
}

TEST_F(NoteGridInput, TheRightHandleScalesTheSelection) {
    grid->drawMode = false;
    addGridNote(1000, 100, 60, true);
    addGridNote(1200, 200, 62, true);
    // The selection spans ticks 1000 to 1400, which puts handle 0 at x 100 and handle 1 at x 140.
    // A point between them or lower than the handles gives -1.
    EXPECT_EQ(grid->hitSelectionHandle(140, 3), 1);
    EXPECT_EQ(grid->hitSelectionHandle(100, 3), 0);
    EXPECT_EQ(grid->hitSelectionHandle(120, 3), -1);
    EXPECT_EQ(grid->hitSelectionHandle(140, 8), -1);
    // The span grows from 40 to 80 pixels, a factor of 2 about the left end: the second start goes
    // from 1000 + 200 to 1000 + 400, and both lengths double.
    run({down(140, 3), move(180, 3)});
    EXPECT_EQ(grid->dragMode, NoteGridDragMode::Scale);
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{1000, 200, 60}, {1400, 400, 62}}));
    // Scaling starts from the notes as they were at the press, not from the doubled ones: 100 ×
    // 0.01 = 1 and 200 × 0.01 = 2. Working from the doubled lengths would give 2 and 4.
    run({move(100, 3)}); // factor 0 acts as 0.01
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{1000, 1, 60}, {1002, 2, 62}}));
    run({release(100, 3)});
    EXPECT_EQ(model.undoStack.size(), 1u);
}

TEST_F(NoteGridInput, MarqueeSelects) {
    struct Case {
        const char* name;
        uint32_t modifiers;
        int32_t toX, toY;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"without shift the old selection goes", 0, 25, rowY(62), {0, 1, 0}},
        {"with shift it is added to", kGridShift, 25, rowY(62), {1, 1, 0}},
        {"a click in empty space only clears", 0, 100, rowY(60), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = NoteGridModel{};
        grid->drawMode = false;
        addGridNote(0, 100, 60, true);
        addGridNote(300, 100, 62);
        addGridNote(600, 100, 64);
        backend.now += 2.0;
        // In the first two cases the rectangle spans ticks 250 to 1000 and pitches 60 to 62. It
        // takes in the note at 300, misses the one at 0 by time and the one at 600 by pitch.
        run({down(100, rowY(60), c.modifiers), move(c.toX, c.toY, c.modifiers),
             release(c.toX, c.toY, c.modifiers)});
        EXPECT_EQ(selection(), c.want);
        // A change of selection alone leaves nothing to undo.
        EXPECT_TRUE(model.undoStack.empty());
    }
}

TEST_F(NoteGridInput, MenuCommandsAndTheirArguments) {
    addGridNote(100, 100, 60, true);
    addGridNote(200, 100, 62, true);
    addGridNote(500, 100, 64);
    model.lengthTicks = 1000;
    changes = 0;
    // The selected notes span 100 to 300. Those 200 ticks are cut out with their notes, so the
    // later note moves from 500 to 300 and the length drops from 1000 to 800.
    chooseMenuEntry("deltime");
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{300, 100, 64}}));
    EXPECT_EQ(model.lengthTicks, 800);
    EXPECT_EQ(changes, 2) << "the time commands notify at once and again at the event's end";

    struct Case {
        const char* id;
        std::vector<GridSpan> want;
    };
    // No note is selected in these cases, and the commands then act on all of them. Chop splits
    // 150 ticks at the 100-tick step into 100 and 50; legato finds no later start and reaches to
    // the region's end at 10000.
    const Case cases[] = {
        {"arpup", {{0, 100, 60}, {100, 100, 62}, {200, 100, 64}}},
        {"strumdn", {{0, 50, 64}, {13, 50, 62}, {26, 50, 60}}}, // step 100 / 8 + 1
        {"chop", {{0, 100, 60}, {0, 100, 62}, {0, 100, 64}, {100, 50, 60}, {100, 50, 62}, {100, 50, 64}}},
        {"legato", {{0, 10000, 60}, {0, 10000, 62}, {0, 10000, 64}}},
        {"unknown", {{0, 150, 60}, {0, 150, 62}, {0, 150, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        model = NoteGridModel{};
        for (int p : {60, 62, 64})
            addGridNote(0, c.id == std::string("strumdn") ? 50 : 150, p);
        chooseMenuEntry(c.id);
        EXPECT_EQ(spans(), c.want);
    }

    int slots = 0;
    grid->onDuplicateToNextSlot = [&] { ++slots; };
    chooseMenuEntry("dupslot");
    EXPECT_EQ(slots, 1);
    const uint32_t seed = grid->commandSeed;
    chooseMenuEntry("rndvel");
    chooseMenuEntry("humanize");
    // Each random command moves the seed on by one, so repeating a command does not reuse the same
    // seed.
    EXPECT_EQ(grid->commandSeed, seed + 2);
}

TEST_F(NoteGridInput, KeysAndShortcuts) {
    const int a = addGridNote(500, 100, 60, true);
    addGridNote(1000, 100, 126);
    struct Case {
        const char* name;
        uint32_t code, modifiers;
        std::vector<GridSpan> want;
    };
    // The cases build on each other: every row starts from the notes the previous one left, so
    // their order matters. Only the first note is selected, and the one at 1000 must not change.
    const Case cases[] = {
        {"up", KeyCode::Up, 0, {{500, 100, 61}, {1000, 100, 126}}},
        {"shift+up", KeyCode::Up, kGridShift, {{500, 100, 73}, {1000, 100, 126}}},
        {"right nudges a step", KeyCode::Right, 0, {{600, 100, 73}, {1000, 100, 126}}},
        {"ctrl+left nudges a quarter", KeyCode::Left, kGridCtrl, {{575, 100, 73}, {1000, 100, 126}}},
        {"shift+right lengthens", KeyCode::Right, kGridShift, {{575, 200, 73}, {1000, 100, 126}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sendKey(c.code, c.modifiers));
        EXPECT_EQ(spans(), c.want);
    }
    // Up to the top and no further, for every selected note.
    model.selectAll();
    // Five octaves take pitch 73 past 127. Each note stops at the limit by itself, so the interval
    // between the two is lost and both end at 127.
    for (int i = 0; i < 5; ++i)
        sendKey(KeyCode::Up, kGridShift);
    EXPECT_EQ(std::get<2>(spans()[0]), 127);
    EXPECT_EQ(std::get<2>(spans()[1]), 127);
    model.selectNote(a, false);
    for (int i = 0; i < 12; ++i)
        sendKey(KeyCode::Down, kGridShift);
    EXPECT_EQ(std::get<2>(spans()[0]), 0);
    model.clearSelection();
    const auto depth = model.undoStack.size();
    // The key still counts as handled, although it changes nothing and adds no undo entry.
    EXPECT_TRUE(sendKey(KeyCode::Up));
    EXPECT_EQ(model.undoStack.size(), depth) << "nothing selected: nothing moves";

    // The cursor keys move the edit cursor while nothing is selected.
    grid->cursorTick = 150;
    // The cursor moves by a whole step from where it is, 150 to 50, without snapping to a grid
    // line. The second press would reach -50 and is held at 0.
    sendKey(KeyCode::Left);
    EXPECT_EQ(grid->cursorTick, 50);
    sendKey(KeyCode::Left);
    EXPECT_EQ(grid->cursorTick, 0);
    sendKey(KeyCode::End);
    EXPECT_EQ(grid->cursorTick, 10000);
    sendKey(KeyCode::Home);
    EXPECT_EQ(grid->cursorTick, 0);

    // Characters: ctrl+A selects all, ctrl+shift+A inverts that; "0" mutes; others are not handled.
    EXPECT_TRUE(sendKey(KeyCode::LetterA, kGridCtrl, 'A'));
    EXPECT_EQ(model.selectedCount(), 2);
    // The letter's case does not matter: 'A' and 'a' both work, and shift is read from the
    // modifiers.
    EXPECT_TRUE(sendKey(KeyCode::LetterA, kGridCtrl | kGridShift, 'a'));
    EXPECT_EQ(model.selectedCount(), 0);
    model.selectAll();
    EXPECT_TRUE(sendKey(KeyCode::Digit0, 0, '0'));
    EXPECT_TRUE(model.notes[0].muted());
    EXPECT_FALSE(sendKey(KeyCode::LetterA, 0, 'A'));
    EXPECT_FALSE(sendKey(KeyCode::F1));

    // Shortcuts: copy, paste at the cursor, undo and redo notifying at once.
    grid->cursorTick = 5000;
    EXPECT_TRUE(sendShortcut("copy"));
    EXPECT_TRUE(sendShortcut("paste"));
    EXPECT_EQ(model.notes.size(), 4u);
    changes = 0;
    EXPECT_TRUE(sendShortcut("undo"));
    EXPECT_EQ(model.notes.size(), 2u);
    // Undo notifies once by itself and once more at the event's end.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(sendShortcut("redo"));
    EXPECT_EQ(model.notes.size(), 4u);
    EXPECT_FALSE(sendShortcut("find"));
}

// A real key reaches the grid through the toolkit's key entry with its extra code, the character it types
// on the current layout and its physical key: the character decides, not the key code (on a French layout
// the key coded Q types "a", and the 0 key types "à" unless shifted).
TEST_F(NoteGridInput, AKeysCharacterDecidesOverItsCode) {
    struct Case {
        const char* name;
        uint32_t code, modifiers;
        int32_t character;
        bool firstSelected;
        int selectedAfter;
        bool firstMutedAfter;
    };
    // Q is reached by its distance from A, which relies on letter codes being consecutive.
    const uint32_t q = KeyCode::LetterA + ('q' - 'a'), a = KeyCode::LetterA;
    const Case cases[] = {
        {"ctrl and the key typing a selects all", q, kGridCtrl, 'a', false, 2, false},
        {"ctrl and the A key typing q selects nothing", a, kGridCtrl, 'q', false, 0, false},
        {"the 0 key typing a grave a mutes nothing", KeyCode::Digit0, 0, 0xE0, true, 1, false},
        {"shift and the 0 key typing 0 mutes", KeyCode::Digit0, kGridShift, '0', true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.notes.clear();
        addGridNote(500, 100, 60, c.firstSelected);
        addGridNote(1000, 100, 62);
        // These keys enter at the root and go to the focused widget, unlike those of sendKey, so
        // the grid needs the focus first.
        QZWidget::setFocus(grid, FocusReason::Programmatic, false);
        const int32_t code = int32_t(c.code);
        root->invokeKey(root, code, 0, c.modifiers, true, 0, c.character, code);
        root->invokeKey(root, code, 0, c.modifiers, false, 0, c.character, code);
        EXPECT_EQ(model.selectedCount(), c.selectedAfter);
        EXPECT_EQ(model.notes[0].muted(), c.firstMutedAfter);
    }
}

TEST_F(NoteGridInput, UndoShortcutDuringADragWaits) {
    grid->drawMode = false;
    addGridNote(500, 100, 60, true);
    const auto before = spans();
    run({down(55, rowY(60)), move(85, rowY(60))});
    const auto dragged = spans();
    // The shortcut is dropped during the drag, not kept for later: the release below still leaves
    // the note at 900, and it takes a second undo to bring it back.
    sendShortcut("undo");
    EXPECT_EQ(spans(), dragged);
    run({move(95, rowY(60)), release(95, rowY(60))});
    EXPECT_EQ(spans(), (std::vector<GridSpan>{{900, 100, 60}}));
    sendShortcut("undo");
    EXPECT_EQ(spans(), before);
}

TEST_F(NoteGridInput, OneMenuListForEveryGridDecidedByTheFirst) {
    // The first grid to open its menu has no slot callback, so the entry is missing for every grid.
    auto* second = place(new QZNoteGrid, "second", {0, 0, 100, 100});
    NoteGridModel other;
    second->model = &other;
    second->onDuplicateToNextSlot = [] {};
    // Both grids open the menu, the one without the callback first. The second has the callback,
    // and the shared list must still lack dupslot afterwards.
    for (QZNoteGrid* g : {grid, second}) {
        WidgetEvent menu(EventType::ContextMenu);
        menu.x = 20;
        menu.y = 20;
        EXPECT_TRUE(dispatchEvent(g, menu));
    }
    MenuItemSource& source = QZNoteGrid::contextMenuSource();
    EXPECT_EQ(source.childCount(source.rootIndex()), 31);
    EXPECT_FALSE(source.findChildById(jx::hashId("dupslot")).isValid());
    EXPECT_TRUE(source.findChildById(jx::hashId("selmuted")).isValid());
    EXPECT_TRUE(source.findChildById(jx::hashId("cut")).isValid());
    settle();
}

TEST_F(NoteGridInput, BadInputIsRefusedOrHarmless) {
    grid->model = nullptr;
    for (uint32_t type : {EventType::Click, EventType::MouseDown, EventType::MouseMove, EventType::MouseUp,
                          EventType::KeyDown, EventType::Shortcut, EventType::ContextMenu}) {
        WidgetEvent e(type);
        // onEvent is called directly, past the dispatcher, so the test fills in the target itself.
        e.target = grid;
        e.button = 1;
        EXPECT_FALSE(grid->onEvent(e)) << type;
    }
    EXPECT_EQ(grid->getMouseCursor().kind, 9);

    grid->model = &model;
    // Start plus length comes to one less than the largest int64_t, so the note's end still fits
    // but adding even a few ticks to it would overflow.
    addGridNote(std::numeric_limits<int64_t>::max() / 2, std::numeric_limits<int64_t>::max() / 2, 60, true);
    for (double scale : {0.0, -1.0, 1e300}) {
        SCOPED_TRACE(scale);
        grid->view.pixelsPerTick = scale;
        // For the scale 1e300 this product exceeds the range of a double and becomes infinity, so
        // the grid also meets a scroll position that is not finite.
        grid->view.scrollX = scale * 1e10;
        // One step of 100 ticks to the right from here would pass the int64_t limit.
        grid->cursorTick = std::numeric_limits<int64_t>::max() - 5;
        run({down(390, 290), move(0, 0), move(399, 5, kGridAlt), release(399, 5)});
        // Flipping the mode between the two drags runs each scale once in draw mode and once in
        // edit mode, whichever came first.
        grid->drawMode = !grid->drawMode;
        run({down(390, 5), move(10, 290), release(10, 290)});
        sendKey(KeyCode::Right);
        sendKey(KeyCode::Right, kGridShift);
        sendShortcut("paste");
        chooseMenuEntry("humanize");
        chooseMenuEntry("duptime");
        chooseMenuEntry("chop");
        DrawList list;
        // Painting directly into a local list makes the drawing code work with the same extreme
        // view and notes.
        grid->onPaint(&list, {}, {0, 0, 400, 300});
    }
    // Paste, duptime and chop can each add notes on every pass, and the total must stay within the
    // model's limit.
    EXPECT_LE(model.notes.size(), static_cast<size_t>(NoteGridModel::kNoteLimit));
}

} // namespace
} // namespace qz::testing
