// The editable combo box on the headless clock: typing opens and filters the drop-down, the Changed events
// "list", "text" and "unknown" (intermediate while the drop-down is open, then one final event) compared as
// traces, limit-to-list clearing the selection, "close" putting the text of the opening back, and the arrow
// button's hit square.
#include "qz/widgets/menus/QZEditableComboBox.h"

#include "qz/widgets/tests/ControlsFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Fixture that owns one editable combo box and turns its Changed events into a trace of names.
// Steps are lambdas that run() executes later, so a test can describe typing before any of it
// happens. Call makeEditable before using the other helpers, since they go through the box it
// stores.
class EditableComboBoxTest : public ControlsFixture {
public:
    QZEditableComboBox* makeEditable(std::initializer_list<const char*> texts) {
        box = place(new QZEditableComboBox, "edit", {10, 10, 160, 22});
        panel->names.erase(box); // its events are traced with their ids below
        QZID next = 100;
        for (const char* text : texts)
            box->appendItem(next++, jx::ImmutableString(text));
        // Traced where the application sees them: what the box consumes never reaches its parent.
        panel->eventHandlers.clear();
        // Returns false for the events it logs as well as for those it skips, so tracing does not
        // claim an event.
        panel->eventHandlers.push_back({[this](QZWidget*, const WidgetEvent& event) {
                                            if (event.target != box || event.type != EventType::Changed)
                                                return false;
                                            // The plus sign marks an event still in progress, so
                                            // "text+ text" reads as one intermediate change
                                            // followed by the final one.
                                            log(idName(event.id) + (event.inProgress ? "+" : ""));
                                            return false;
                                        },
                                        this});
        return box;
    }
    // Id 0 and unexpected ids get a mark of their own, so a wrong id breaks the trace comparison
    // instead of vanishing from it.
    static std::string idName(QZID id) {
        if (id == QZEditableComboBox::kChangedFromList) return "list";
        if (id == QZEditableComboBox::kChangedFromText) return "text";
        if (id == QZEditableComboBox::kChangedUnknown) return "unknown";
        return id == 0 ? "0" : "?";
    }
    // Builds a step that sends one character event per char, which is why "ch" gives two Changed
    // events. The lambda copies the pointer and not the string, so the text must live until the
    // step has run; the literals used here do. Keep to ASCII, as each char is widened on its own.
    Step type(const char* text) {
        return [=, this] {
            for (const char* p = text; *p; ++p)
                root->invokeChar(root, int32_t(*p), 0, 0);
        };
    }
    // Sends the command straight to the box, identified by the hash of its name, so no key binding
    // is involved.
    Step closeCommand() {
        return [this] {
            WidgetEvent close(EventType::Shortcut);
            close.id = jx::hashId("close");
            dispatchEvent(box, close);
        };
    }
    std::string text() const { return std::string(box->getText().view()); }

    QZEditableComboBox* box = nullptr;
};

// Each case starts from a new box and checks the event trace, the value, the text and that the
// drop-down is closed at the end.
TEST_F(EditableComboBoxTest, ChangedEventsOfTypingPickingAndClosing) {
    struct Case {
        const char* name;
        bool limitToList;
        bool autosetText;
        bool sendEndChange;
        int32_t start;
        // A plain function pointer, so the lambdas cannot capture; they receive the fixture as an
        // argument instead.
        std::vector<Step> (*steps)(EditableComboBoxTest&);
        const char* trace;
        int64_t value;
        const char* text;
    };
    const Case cases[] = {
        {"typed text: intermediate while open, final at Enter", false, false, true, -1,
         [](EditableComboBoxTest& t) {
             return std::vector<Step>{t.type("ch"), t.press(KeyCode::Enter)};
         },
         "text+ text+ text", -1, "ch"},
        {"without end change the typed text is final at once", false, false, false, -1,
         [](EditableComboBoxTest& t) {
             return std::vector<Step>{t.type("ch"), t.press(KeyCode::Enter)};
         },
         "text text text", -1, "ch"},
        {"a highlight taken at Enter comes from the list", false, false, true, -1,
         [](EditableComboBoxTest& t) {
             // Typing "b" leaves Banana as the first match and Down highlights it. The expected
             // value 1 is its place in the whole list, not its item id, which is 101.
             return std::vector<Step>{t.type("b"), t.press(KeyCode::Down), t.press(KeyCode::Enter)};
         },
         "text+ list", 1, "Banana"},
        {"autoset text follows the highlight, then one final event", false, true, true, -1,
         [](EditableComboBoxTest& t) {
             // Same keys as the case before, but here Down already changes the text, which adds
             // the "list+" ahead of the final "list".
             return std::vector<Step>{t.type("b"), t.press(KeyCode::Down), t.press(KeyCode::Enter)};
         },
         "text+ list+ list", 1, "Banana"},
        {"limit to list: clearing the text and Enter leave no selection", true, false, true, 0,
         [](EditableComboBoxTest& t) {
             std::vector<Step> steps;
             // Five presses, one for each letter of "Apple", the row selected at the start.
             for (int i = 0; i < 5; ++i)
                 steps.push_back(t.press(KeyCode::Backspace));
             steps.push_back(t.press(KeyCode::Enter));
             return steps;
         },
         "text", -1, ""},
        {"limit to list: open and commit with nothing changed sends nothing", true, false, true, -1,
         [](EditableComboBoxTest& t) {
             // The first Enter opens the drop-down and the second commits it.
             return std::vector<Step>{t.press(KeyCode::Enter), t.press(KeyCode::Enter)};
         },
         "", -1, ""},
        {"close puts the text of the opening back", true, false, true, 0,
         [](EditableComboBoxTest& t) {
             return std::vector<Step>{t.type("x"), t.closeCommand()};
         },
         "text", 0, "Apple"},
    };
    for (const Case& c : cases) {
        resetPanel();
        makeEditable({"Apple", "Banana", "Blueberry", "Cherry"});
        box->setLimitToList(c.limitToList);
        box->setAutosetText(c.autosetText);
        box->setSendEndChange(c.sendEndChange);
        box->setSelectedIndex(c.start, true);
        // The box needs the focus before characters reach it. Clearing the trace afterwards keeps
        // events of the setup and of focusing out of the comparison.
        run({focus(box)});
        trace.clear();
        run(c.steps(*this));
        settle();
        EXPECT_EQ(take(), c.trace) << c.name;
        EXPECT_EQ(box->getValue(), c.value) << c.name;
        EXPECT_EQ(text(), c.text) << c.name;
        EXPECT_EQ(box->activeMenuWindow(), nullptr) << c.name;
    }
}

// "b" keeps two of the four rows; "lu" continues the same text to "blu", which leaves Blueberry
// alone. The menu window is asked for again after each change rather than kept in a pointer.
TEST_F(EditableComboBoxTest, TypingFiltersTheDropDown) {
    makeEditable({"Apple", "Banana", "Blueberry", "Cherry"});
    run({focus(box), type("b")});
    settle();
    ASSERT_NE(box->activeMenuWindow(), nullptr);
    EXPECT_EQ(box->activeMenuWindow()->rowCount(), 2) << "Banana and Blueberry hold a b";
    run({type("lu")});
    settle();
    ASSERT_NE(box->activeMenuWindow(), nullptr);
    EXPECT_EQ(box->activeMenuWindow()->rowCount(), 1);
    EXPECT_EQ(box->shownItemCount(), 1);
}

// The box never gets the focus here, so the text comes from code and not from typing. The second
// check relies on take() having emptied the trace.
TEST_F(EditableComboBoxTest, TextSetWhileUnfocusedIsUnknown) {
    makeEditable({"Apple", "Banana"});
    trace.clear();
    box->setText(jx::ImmutableString("Pear"));
    EXPECT_EQ(take(), "unknown");
    box->setLimitToList(true);
    box->setText(jx::ImmutableString("Plum"));
    EXPECT_EQ(take(), "") << "with limit to list only typed or picked text is reported";
    EXPECT_EQ(text(), "Plum");
}

TEST_F(EditableComboBoxTest, SelectingARowSetsTheTextWithTheCaretAtTheEnd) {
    makeEditable({"Apple", "Banana"});
    trace.clear();
    box->setValue(1);
    EXPECT_EQ(text(), "Banana");
    // Offset 6 is the length of "Banana", the position behind its last letter.
    EXPECT_EQ(box->getEngine().getCaretOffset(), 6);
    // Row 7 does not exist in a list of two, so the value falls back to -1 and the text is
    // emptied. This call still sends its event, hence two zeros in the trace.
    box->setValue(7);
    EXPECT_EQ(box->getValue(), -1);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(take(), "0 0");
}

TEST_F(EditableComboBoxTest, ArrowButtonIsHitOverASquareAtTheRightEnd) {
    makeEditable({"Apple"});
    settle();
    QZEditableComboBoxButton& button = box->getButton();
    jx::Vec2T<int32_t> origin{0, 0}; // the button's position in the combo box
    // Each rect is relative to its parent, so adding them up from the button to the box gives the
    // button's origin in box coordinates.
    for (const QZWidget* w = &button; w != box; w = w->getParent()) {
        origin.x += w->getRect().x;
        origin.y += w->getRect().y;
    }
    // The square's side is the box height, or the button's width if that is larger. With a side of
    // 22 in the 160 wide box, x from 138 to 159 hits and 137 misses; y hits from 0 to 21.
    const int32_t side = std::max(box->getRect().h, button.getRect().w);
    struct Case {
        int32_t x, y; // in the combo box
        bool hit;
    };
    const Case cases[] = {
        {159, 0, true},   {160 - side, 21, true}, {159 - side, 10, false},
        {160, 10, false}, {150, 22, false},       {150, -1, false},
    };
    for (const Case& c : cases) {
        const int32_t code = button.hitTest({c.x - origin.x, c.y - origin.y}, false);
        EXPECT_EQ(code != HitCode::Miss, c.hit) << c.x << "," << c.y;
    }
    // The point tested next lies inside the square, so the miss can come only from the disabled
    // state.
    button.changeState(StateBits::Disabled, true);
    EXPECT_EQ(button.hitTest({159 - origin.x, 5 - origin.y}, false), HitCode::Miss) << "disabled";
}

} // namespace
} // namespace qz::testing
