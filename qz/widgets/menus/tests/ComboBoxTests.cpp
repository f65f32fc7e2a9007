// The combo box on the headless clock: keys, the wheel and type-to-search over pickable rows, the Changed
// events of a pick (intermediate while the drop-down is open, then one final event) compared as traces,
// "close" restoring the row of the opening, and whole-text matching.
#include "qz/widgets/menus/QZComboBox.h"

#include "qz/core/QZBaseWindow.h"
#include "qz/core/UIDefaults.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One row to build: its text and its ItemFlags. The id is not given here, since makeCombo numbers
// the rows itself.
struct ComboRow {
    const char* text;
    uint32_t flags;
};

// Drives one combo box through events sent in at the root and records what it sends as a text
// trace. A test makes the combo with makeCombo, runs steps, then compares the trace and the value.
class ComboBoxTest : public ControlsFixture {
public:
    QZComboBox* makeCombo(std::initializer_list<ComboRow> rows) {
        combo = place(new QZComboBox, "combo", {10, 10, 120, 20});
        panel->names.erase(combo); // its events are traced with the value below
        // Ids start at 100 while the value is the row's index, so a trace cannot confuse the two:
        // picking row 1 gives "changed=1" and "click=101".
        QZID next = 100;
        for (const ComboRow& row : rows)
            combo->getOwnItems().appendItem(new StringItem(jx::ImmutableString(row.text), next++, row.flags));
        // Only events aimed at the combo itself are logged; those with another target are passed
        // over.
        combo->eventHandlers.push_back({[this](QZWidget* w, const WidgetEvent& event) {
                                            if (event.target != w) return false;
                                            // A trailing plus marks a change still in progress:
                                            // "changed=1+" is intermediate, "changed=1" is final.
                                            if (event.type == EventType::Changed)
                                                log("changed=" + std::to_string(combo->getValue()) +
                                                    (event.inProgress ? "+" : ""));
                                            if (event.type == EventType::Click)
                                                log("click=" + std::to_string(event.id));
                                            return false;
                                        },
                                        this});
        return combo;
    }
    // The character goes in at the root and not at the combo, so tests give the combo the focus
    // first.
    Step typeChar(char c) {
        return [=, this] { root->invokeChar(root, int32_t(c), 0, 0); };
    }
    Step wheel(float dy) {
        // The point 20,15 lies on the combo, which makeCombo places at 10,10 with a size of 120 by
        // 20. Moving that rectangle means changing this point and the ones the pointer tests use.
        return [=, this] { root->invokeWheel({20, 15}, 0.0f, dy, 0); };
    }
    // The combo of the latest makeCombo call; table-driven tests replace it for each case after
    // resetPanel.
    QZComboBox* combo = nullptr;
};

// Of the seven rows 0, 2, 5 and 6 can be picked. A step looks only at the neighbouring row and
// does not search past it: Down from row 0 meets the unselectable row 1 and stays at 0, although
// row 2 could be picked.
TEST_F(ComboBoxTest, KeysAndTheWheelMoveOnlyOverPickableRows) {
    struct Case {
        const char* name;
        int32_t start;
        // A plain function pointer, so the lambdas in the table capture nothing and reach the step
        // makers through the fixture passed to them.
        std::vector<Step> (*steps)(ComboBoxTest&);
        int64_t value;
    };
    const Case cases[] = {
        {"Up on row 0 keeps it", 0, [](ComboBoxTest& t) { return std::vector<Step>{t.press(KeyCode::Up)}; },
         0},
        {"Down on the last row keeps it", 6,
         [](ComboBoxTest& t) { return std::vector<Step>{t.press(KeyCode::Down)}; }, 6},
        {"Down skips nothing reachable: the next row is not selectable", 0,
         [](ComboBoxTest& t) { return std::vector<Step>{t.press(KeyCode::Down)}; }, 0},
        {"Down from a row before a pickable one", 5,
         [](ComboBoxTest& t) { return std::vector<Step>{t.press(KeyCode::Down)}; }, 6},
        {"the wheel never lands on a separator", 2,
         [](ComboBoxTest& t) { return std::vector<Step>{t.wheel(1.0f)}; }, 2},
        {"0.3 then 0.3 moves one row", 5,
         [](ComboBoxTest& t) {
             // Small deltas add up across events: 0.3 and 0.3 make 0.6, enough for one row from 5
             // to 6, whereas the next case shows that 0.3 alone is too little.
             return std::vector<Step>{t.wheel(0.3f), t.wheel(0.3f)};
         },
         6},
        {"0.3 alone moves nothing", 5, [](ComboBoxTest& t) { return std::vector<Step>{t.wheel(0.3f)}; }, 5},
    };
    for (const Case& c : cases) {
        resetPanel();
        // The accumulated delta belongs to the UI context and outlives a combo. Without this reset
        // a remainder from one case would count towards the next one's wheel.
        ui->wheelAccumulated = {};
        makeCombo({{"Apple", 0},
                   {"Off", ItemFlags::kNotSelectable},
                   {"Banana", 0},
                   {"-", ItemFlags::kSeparator},
                   {"Gone", ItemFlags::kDisabled},
                   {"Cherry", 0},
                   {"Date", 0}});
        combo->setSelectedIndex(c.start, false);
        run({focus(combo)});
        run(c.steps(*this));
        EXPECT_EQ(combo->getValue(), c.value) << c.name;
    }
    // Holds only while the lone 0.3 wheel is the last case of the table; a case added after it
    // would be the one whose remainder is read here.
    EXPECT_EQ(ui->wheelAccumulated.y, 0.3f) << "the last case left its delta for the next wheel";
}

TEST_F(ComboBoxTest, TypeToSearchByMode) {
    struct Case {
        const char* name;
        QZComboBox::SearchMode mode;
        const char* typed; // '.' waits 1.5 s
        int64_t value;
    };
    // Traced for "bl.c": b selects Banana at row 1, l extends the prefix to "bl" and selects
    // Blueberry at row 2, and after the pause c stands alone and selects cherry at row 3. Without
    // the pause the prefix would be "blc", which no row has. Lower-case b finding Banana also
    // shows that the search ignores case.
    const Case cases[] = {
        {"menu mode with the drop-down closed: nothing", QZComboBox::SearchMode::Menu, "b", 0},
        {"always: b finds Banana", QZComboBox::SearchMode::Always, "b", 1},
        {"always: bl within a second finds Blueberry", QZComboBox::SearchMode::Always, "bl", 2},
        {"always: after a pause c starts anew", QZComboBox::SearchMode::Always, "bl.c", 3},
        {"none: nothing", QZComboBox::SearchMode::None, "c", 0},
    };
    for (const Case& c : cases) {
        resetPanel();
        // The typed prefix is kept in the UI context, so letters of the previous case could
        // otherwise join this one's search.
        ui->typeAhead = {};
        makeCombo({{"apple", 0}, {"Banana", 0}, {"Blueberry", 0}, {"cherry", 0}});
        combo->setSelectedIndex(0, false);
        combo->setSearchMode(c.mode);
        run({focus(combo)});
        for (const char* p = c.typed; *p; ++p)
            run({*p == '.' ? wait(1.5) : typeChar(*p)});
        EXPECT_EQ(combo->getValue(), c.value) << c.name;
    }
}

// Each case opens the drop-down with Enter, moves the highlight from row 0 to row 1 with Down and
// chooses with a second Enter. The two settings decide which of these last two keys sends a
// Changed event and whether it is final.
TEST_F(ComboBoxTest, PicksInTheDropDownSendIntermediateThenFinalChangedEvents) {
    struct Case {
        const char* name;
        bool sendEndChange;
        bool autosetValue;
        const char* trace;
    };
    // In the first case Down yields "changed=1+" and Enter the rest. In the second Down already
    // sends the final "changed=1", so Enter adds only the click. In the third Down sends nothing
    // and Enter yields both entries.
    const Case cases[] = {
        {"autoset with end change: one intermediate, then the final event and the Click", true, true,
         "changed=1+ changed=1 click=101"},
        {"without end change the move is final and the choice repeats nothing", false, true,
         "changed=1 click=101"},
        {"without autoset the value moves at the choice only", true, false, "changed=1 click=101"},
    };
    for (const Case& c : cases) {
        resetPanel();
        makeCombo({{"Apple", 0}, {"Banana", 0}, {"Cherry", 0}});
        combo->setSelectedIndex(0, false);
        combo->setSendEndChange(c.sendEndChange);
        combo->setAutosetValue(c.autosetValue);
        run({focus(combo), press(KeyCode::Enter)});
        settle();
        ASSERT_NE(combo->activeMenuWindow(), nullptr) << c.name;
        // Drops whatever focusing and opening logged, so that the trace holds only the move and
        // the choice.
        trace.clear();
        run({press(KeyCode::Down), key(KeyCode::Enter, true)});
        settle();
        EXPECT_EQ(take(), c.trace) << c.name;
        EXPECT_EQ(combo->activeMenuWindow(), nullptr) << c.name;
        EXPECT_EQ(combo->getValue(), 1) << c.name;
        EXPECT_EQ(std::string(combo->getText().view()), "Banana") << c.name;
    }
}

TEST_F(ComboBoxTest, CloseRestoresTheRowOfTheOpening) {
    makeCombo({{"Apple", 0}, {"Banana", 0}, {"Cherry", 0}});
    combo->setSelectedIndex(0, false);
    run({focus(combo), press(KeyCode::Enter)});
    settle();
    run({press(KeyCode::Down), press(KeyCode::Down)});
    // With the default settings the highlight carries the value along, 0 to 1 to 2, so there is a
    // moved value for "close" to undo.
    EXPECT_EQ(combo->getValue(), 2);
    trace.clear();
    // The command is sent straight to the combo as a Shortcut event, recognised by its hashed id
    // and not by a key.
    WidgetEvent close(EventType::Shortcut);
    close.id = jx::hashId("close");
    dispatchEvent(combo, close);
    settle();
    EXPECT_EQ(combo->activeMenuWindow(), nullptr);
    EXPECT_EQ(combo->getValue(), 0);
    // Going back from row 2 to row 0 is told once, as a final change, without passing through row
    // 1.
    EXPECT_EQ(take(), "changed=0");
}

TEST_F(ComboBoxTest, ADropDownClosingByItselfSendsTheFinalChangedEvent) {
    struct Case {
        const char* name;
        bool sendEndChange;
        const char* trace;
    };
    // The highlight moved the value while open; the drop-down then closes without a choice.
    const Case cases[] = {
        {"with end change: the intermediate event, then the final one", true, "changed=1+ changed=1"},
        {"without end change: the move was final already", false, "changed=1"},
    };
    for (const Case& c : cases) {
        resetPanel();
        makeCombo({{"Apple", 0}, {"Banana", 0}, {"Cherry", 0}});
        combo->setSelectedIndex(0, false);
        combo->setSendEndChange(c.sendEndChange);
        run({focus(combo), press(KeyCode::Enter)});
        settle();
        ASSERT_NE(combo->activeMenuWindow(), nullptr) << c.name;
        trace.clear();
        run({press(KeyCode::Down)});
        // Closes the window directly, with neither a choice nor the "close" command. The value
        // therefore stays at row 1 instead of returning to row 0, and no click enters the trace.
        QZBaseWindow::close(combo->activeMenuWindow());
        settle();
        EXPECT_EQ(combo->activeMenuWindow(), nullptr) << c.name;
        EXPECT_EQ(take(), c.trace) << c.name;
        EXPECT_EQ(combo->getValue(), 1) << c.name;
    }
}

// The cases share one combo and run in order, so each starts from the value the one before it
// left. "banana" gives -1 although row 1 differs only in case and row 2 begins with it, and "Ban"
// gives -1 as a mere prefix.
TEST_F(ComboBoxTest, TextsMatchWholeAndByteForByte) {
    makeCombo({{"Apple", 0}, {"Banana", 0}, {"banana split", 0}});
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {{"Banana", 1}, {"banana", -1}, {"Ban", -1}, {"banana split", 2}, {"", 2}};
    combo->setSetValueFromText(true);
    for (const Case& c : cases) {
        combo->setText(jx::ImmutableString(c.text));
        EXPECT_EQ(combo->getValue(), c.value) << c.text;
    }
    // The return value tells whether a row matched; this lookup is as strict about case as
    // setText.
    EXPECT_FALSE(combo->selectByText(jx::ImmutableString("APPLE")));
    EXPECT_TRUE(combo->selectByText(jx::ImmutableString("Apple")));
}

TEST_F(ComboBoxTest, APressOpensTheDropDownThatStaysOpenAfterTheRelease) {
    makeCombo({{"Apple", 0}, {"Banana", 0}, {"Cherry", 0}});
    combo->setSelectedIndex(2, false);
    // Only the press is sent, which shows that opening does not wait for the release.
    run({wait(2.0), down(20, 15)});
    ASSERT_NE(combo->activeMenuWindow(), nullptr) << "the press opens it";
    run({up(20, 15)});
    settle();
    ASSERT_NE(combo->activeMenuWindow(), nullptr);
    EXPECT_EQ(combo->activeMenuWindow()->getValue(), 2) << "the selected row is highlighted";
    // This click lands on the combo and not on a row, so it closes the drop-down and leaves the
    // value at 2.
    run({click(20, 15)});
    settle();
    EXPECT_EQ(combo->activeMenuWindow(), nullptr) << "a second press closes it";
    EXPECT_EQ(combo->getValue(), 2);
}

TEST_F(ComboBoxTest, AClickOnADropDownRowPicksItAndCloses) {
    struct Case {
        const char* name;
        int32_t row;
        int64_t value;
        const char* trace;
    };
    // The value moves only with the choice itself, after the drop-down closed: one final Changed, then the
    // Click with the item's id.
    const Case cases[] = {
        {"a row below the selected one", 2, 2, "changed=2 click=102"},
        {"the first row", 0, 0, "changed=0 click=100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPanel();
        makeCombo({{"Apple", 0}, {"Banana", 0}, {"Cherry", 0}});
        // Starting on row 1 makes both cases a real change, one downwards to 2 and one upwards to
        // 0.
        combo->setSelectedIndex(1, false);
        run({wait(2.0), down(20, 15), up(20, 15)});
        settle();
        QZMenuWindow* dropDown = combo->activeMenuWindow();
        ASSERT_NE(dropDown, nullptr);
        // Rows are looked up only once the drop-down has settled; the null check and the height
        // check below make sure there is a laid-out row whose middle can be clicked.
        QZVirtualListRow* row = dropDown->getList().getContainer().rowAt(c.row);
        ASSERT_NE(row, nullptr);
        const jx::RectT<int32_t> r = row->getRootRect();
        ASSERT_GT(r.h, 0);
        trace.clear();
        // The pointer moves onto the row before clicking. The trace has no entry with a plus, so
        // hovering highlights the row without moving the value, unlike the Down key.
        run({move(r.x + r.w / 2, r.y + r.h / 2), click(r.x + r.w / 2, r.y + r.h / 2)});
        settle();
        EXPECT_EQ(combo->activeMenuWindow(), nullptr) << "the choice closes the drop-down";
        EXPECT_EQ(combo->getValue(), c.value);
        EXPECT_EQ(take(), c.trace);
    }
}

} // namespace
} // namespace qz::testing
