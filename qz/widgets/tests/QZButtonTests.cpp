// Buttons, check boxes and radio buttons under scripted input on the headless backend's clock.
#include "ControlsFixture.h"

#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"

#include <functional>

namespace qz::testing {
namespace {

// Supplies the widget builders and extra steps that the tests below combine into scripts. A
// builder acts at once, while the script function runs, so the widgets exist before the first
// step. A step does nothing until the runner reaches it, so it has to read widget state inside its
// lambda; a value read outside would be the one from before the input. Steps and widget events
// append to one shared trace in the order they happen, and the tables compare that text.
class Buttons : public ControlsFixture {
public:
    QZButton* button(const char* n, jx::RectT<int32_t> r, uint16_t flags = 0, QZID group = 0,
                     QZWidget* parent = nullptr) {
        auto* b = place(new QZButton, n, r, parent);
        b->groupId = group;
        // The loop ends when the top bit is shifted out: 0x8000 shifted left is 0x10000 as an int,
        // and the conversion back to uint16_t leaves 0.
        for (uint16_t bit = 1; bit; bit = uint16_t(bit << 1))
            if ((flags & bit) && bit != QZButton::kToggleMode) b->setButtonFlag(bit, true);
        // Toggle mode goes through its own setter because switching modes also clears the state
        // bit that held the old mode's value. It comes last, once the other flags are in place.
        if (flags & QZButton::kToggleMode) b->setToggleMode(true);
        return b;
    }
    // Works for check boxes and radio buttons alike, since both offer a group id, a text and a
    // check mark. The mark comes first in the row and the label follows it.
    template <typename T>
    T* box(const char* n, jx::RectT<int32_t> r, QZID group = 0, QZWidget* parent = nullptr) {
        auto* c = place(new T, n, r, parent);
        c->groupId = group;
        c->setText(jx::ImmutableString("label text"));
        // A mark of 16 by 16 leaves the rest of a 200-px row to the label, so a press at x = 150
        // lands on the text and not on the mark.
        LayoutParams lp;
        lp.prefWidth = lp.prefHeight = 16;
        c->getCheckmark().setLayoutParams(lp);
        // The mark and the label need their rects before a script presses at a position inside
        // them.
        c->layoutNow();
        return c;
    }
    // Inserting before a null sibling appends the widget. The root is given no name for the trace.
    // Scripts put it at 0, 0, so the rects of its direct children can be read as the panel
    // coordinates that the clicks use.
    QZWidget* groupRoot(jx::RectT<int32_t> r) {
        auto* w = new QZWidget;
        panel->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect(r);
        w->setIsGroupRoot(true);
        return w;
    }
    // The lambda copies the pointers and not what they point to, so the widget and the text of n
    // must outlive the script. The state is sampled when the step runs, which lets one script look
    // both before and after a release.
    Step pressedLook(QZWidget* w, const char* n) {
        return [=, this] {
            trace.push_back(std::string(n) + ((w->state & StateBits::Pressed) ? ":pressed" : ":-"));
        };
    }
    // Asks for the capture holder at the moment the step runs and writes its name, or none when no
    // widget holds the capture.
    Step captured() {
        return [=, this] {
            QZWidget* c = QZWidget::getCapturedWidget();
            trace.push_back("captured=" + (c ? panel->names[c] : std::string("none")));
        };
    }
};

TEST_F(Buttons, ScriptedInput) {
    // As constants these can be used in the lambdas below without a capture; the lambdas get the
    // fixture as a parameter instead.
    constexpr uint16_t toggle = QZButton::kToggleMode, onDown = QZButton::kToggleOnDown;
    // A case is run in two stages: script builds the widgets and returns the steps, then the
    // runner plays the steps. The expected text is the resulting trace, with its entries separated
    // by spaces.
    struct Case {
        const char* name;
        std::function<std::vector<Step>(Buttons&)> script;
        const char* expected;
    };
    const Case cases[] = {
        {"a plain button's click travels up; it keeps no value",
         [](Buttons& f) {
             QZButton* b = f.button("b", {10, 10, 60, 20});
             return std::vector<Step>{f.click(20, 15), f.value(b)};
         },
         "b:Click b=0"},
        {"toggle mode: two clicks give on, then off",
         [](Buttons& f) {
             // In toggle mode a click is reported as Changed and not as Click, so an unexpected
             // Click would also fail the case.
             QZButton* b = f.button("b", {10, 10, 60, 20}, toggle);
             return std::vector<Step>{f.click(20, 15), f.value(b), f.click(20, 15), f.value(b)};
         },
         "b:Changed b=1 b:Changed b=0"},
        {"click-on-only stays on",
         [](Buttons& f) {
             // The second click finds the button on and must leave no entry at all: one Changed
             // for two clicks.
             QZButton* b = f.button("b", {10, 10, 60, 20}, toggle | QZButton::kClickOnOnly);
             return std::vector<Step>{f.click(20, 15), f.click(20, 15), f.value(b)};
         },
         "b:Changed b=1"},
        {"three grouped buttons under a group root act as radios",
         [](Buttons& f) {
             QZWidget* g = f.groupRoot({0, 0, 300, 100});
             QZButton* a = f.button("a", {10, 10, 30, 20}, toggle, 5, g);
             QZButton* b = f.button("b", {40, 10, 30, 20}, toggle, 5, g);
             QZButton* c = f.button("c", {70, 10, 30, 20}, toggle, 5, g);
             // The click at x = 50 hits b, which spans 40 to 70, and the one at 20 hits a. The
             // newly chosen button reports before the one it switches off, hence a:Changed
             // b:Changed. The third click hits a again and adds nothing, since a member of the
             // group cannot be clicked off.
             return std::vector<Step>{f.click(50, 15), f.click(20, 15), f.click(20, 15),
                                      f.value(a),      f.value(b),      f.value(c)};
         },
         "b:Changed a:Changed b:Changed a=1 b=0 c=0"},
        {"a lone grouped button toggles off",
         [](Buttons& f) {
             QZWidget* g = f.groupRoot({0, 0, 300, 100});
             // No flags are passed here: the group id alone is enough to make the button toggle.
             // With no second member to take over, the next click may switch it off.
             QZButton* a = f.button("a", {10, 10, 30, 20}, 0, 9, g);
             return std::vector<Step>{f.click(20, 15), f.value(a), f.click(20, 15), f.value(a)};
         },
         "a:Changed a=1 a:Changed a=0"},
        {"a group slide moves the capture; with toggle-on-down only the last stays on",
         [](Buttons& f) {
             QZWidget* g = f.groupRoot({0, 0, 300, 100});
             QZButton* a = f.button("a", {10, 10, 30, 20}, toggle | onDown, 5, g);
             QZButton* b = f.button("b", {40, 10, 30, 20}, toggle | onDown, 5, g);
             QZButton* c = f.button("c", {70, 10, 30, 20}, toggle | onDown, 5, g);
             // Toggle-on-down reports a:Changed at the press, before any release. Each move onto a
             // neighbour gives that one the capture, switches it on and then switches the previous
             // one off. The release over c adds a plain Click, because the value had already
             // changed on the way there.
             return std::vector<Step>{f.down(20, 15), f.captured(), f.move(50, 15), f.captured(),
                                      f.move(80, 15), f.captured(), f.up(80, 15),   f.value(a),
                                      f.value(b),     f.value(c)};
         },
         "a:Changed captured=a b:Changed a:Changed captured=b c:Changed b:Changed captured=c c:Click a=0 b=0 "
         "c=1"},
        {"auto-repeat clicks at 0.5, 0.6 and 0.7 s, none off the button or after release",
         [](Buttons& f) {
             f.button("b", {10, 10, 60, 20}, QZButton::kAutoRepeat);
             // The press comes at 1.0 s on the clock, and the delays count from it. After 0.49 s
             // there is nothing, as the first bar shows; 0.01 s more gives the first repeat, and
             // 0.1 s each the next two. The pointer then leaves, and 0.1 s passes in silence up to
             // the second bar. Back on the button, one more repeat follows. Repeats appear as
             // Click+, the release as a plain Click, and the last 0.6 s must stay empty.
             return std::vector<Step>{f.wait(1.0),  f.down(20, 15), f.wait(0.49),   f.note("|"),
                                      f.wait(0.01), f.wait(0.1),    f.wait(0.1),    f.move(200, 90),
                                      f.wait(0.1),  f.note("|"),    f.move(20, 15), f.wait(0.1),
                                      f.up(20, 15), f.wait(0.5),    f.wait(0.1)};
         },
         "| b:Click+ b:Click+ b:Click+ | b:Click+ b:Click"},
        {"a check box's text click gives one Changed, targeted at the check box",
         [](Buttons& f) {
             QZCheckBox* c = f.box<QZCheckBox>("cb", {10, 10, 200, 20});
             // The press lands on the label and is passed on to the mark, yet the trace must show
             // one entry per click under the name of the whole control.
             return std::vector<Step>{f.click(150, 15), f.value(c), f.click(150, 15), f.value(c)};
         },
         "cb:Changed cb=1 cb:Changed cb=0"},
        {"pressing the label shows the mark pressed until the release",
         [](Buttons& f) {
             QZCheckBox* c = f.box<QZCheckBox>("cb", {10, 10, 200, 20});
             QZWidget* mark = &c->getCheckmark();
             // The look is sampled once while the button is held and once after the release. The
             // Changed falls between the two samples because the value changes on release.
             return std::vector<Step>{f.down(150, 15), f.pressedLook(mark, "mark"), f.up(150, 15),
                                      f.pressedLook(mark, "mark")};
         },
         "mark:pressed cb:Changed mark:-"},
        {"radio buttons anywhere below one group root are exclusive",
         [](Buttons& f) {
             QZWidget* g = f.groupRoot({0, 0, 300, 200});
             auto* inner = new QZWidget;
             g->insertChildRelative(inner, ChildRelation::Before, nullptr, 0);
             // The inner widget starts at y = 100, so r2 at 10 inside it covers 110 to 130 in the
             // panel and is hit by the clicks at y = 115.
             inner->setRect({0, 100, 300, 100});
             QZRadioButton* r1 = f.box<QZRadioButton>("r1", {10, 10, 200, 20}, 3, g);
             QZRadioButton* r2 = f.box<QZRadioButton>("r2", {10, 10, 200, 20}, 3, inner);
             // Unlike the grouped buttons above, the radio that loses its value reports first: the
             // second click gives r1:Changed r2:Changed. The third click hits the chosen radio
             // again and adds nothing.
             return std::vector<Step>{f.click(150, 15), f.click(150, 115), f.click(150, 115), f.value(r1),
                                      f.value(r2)};
         },
         "r1:Changed r1:Changed r2:Changed r1=0 r2=1"},
        {"radio buttons without a group id are exclusive among the group root's children",
         [](Buttons& f) {
             QZWidget* g = f.groupRoot({0, 0, 300, 200});
             // Group id 0 means no id, so here the shared parent makes the group.
             QZRadioButton* r1 = f.box<QZRadioButton>("r1", {10, 10, 200, 20}, 0, g);
             QZRadioButton* r2 = f.box<QZRadioButton>("r2", {10, 40, 200, 20}, 0, g);
             return std::vector<Step>{f.click(150, 15), f.click(150, 45), f.value(r1), f.value(r2)};
         },
         "r1:Changed r1:Changed r2:Changed r1=0 r2=1"},
        {"plain check boxes sharing a group id are not exclusive",
         [](Buttons& f) {
             QZWidget* g = f.groupRoot({0, 0, 300, 200});
             QZCheckBox* c1 = f.box<QZCheckBox>("c1", {10, 10, 200, 20}, 3, g);
             QZCheckBox* c2 = f.box<QZCheckBox>("c2", {10, 40, 200, 20}, 3, g);
             // The same layout and id as for radios, but the second click leaves c1 alone: one
             // entry per click, and both values end at 1.
             return std::vector<Step>{f.click(150, 15), f.click(150, 45), f.value(c1), f.value(c2)};
         },
         "c1:Changed c2:Changed c1=1 c2=1"},
        {"space and enter toggle a focused check mark",
         [](Buttons& f) {
             QZCheckBox* c = f.box<QZCheckBox>("cb", {10, 10, 200, 20});
             // The focus goes to the mark, not to the row around it, and the change is still
             // reported by the check box.
             return std::vector<Step>{f.focus(&c->getCheckmark()), f.press(KeyCode::Space), f.value(c),
                                      f.press(KeyCode::Enter), f.value(c)};
         },
         "cb:Changed cb=1 cb:Changed cb=0"},
    };
    // A failing case does not stop the ones after it. The panel must be emptied each time, since
    // the cases place their widgets at the same coordinates and a leftover would take the next
    // script's clicks.
    for (const Case& c : cases) {
        EXPECT_EQ(runScript(c.script(*this)), c.expected) << c.name;
        resetPanel();
    }
}

// Follows the label through its states on one button, so the order of the steps matters: each
// check builds on the text, flags and children left by the one before. Visibility 0 is shown and 2
// is gone.
TEST_F(Buttons, LabelVisibilityAndToggleText) {
    QZButton* b = button("b", {10, 10, 100, 20}, QZButton::kToggleMode);
    auto* icon = new QZWidget;
    b->addChildRelative(icon, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(icon->getParent(), &b->getLayout()) << "children land in the inner layout";
    EXPECT_EQ(b->getLabel().getVisibility(), 2u) << "an empty label beside an icon is gone";
    b->setText(jx::ImmutableString("off\non"));
    EXPECT_EQ(b->getLabel().getVisibility(), 0u);
    b->getLabel().ensureFont();
    // With toggle text on, a text with a line break holds the wording for the on state after the
    // break. Value 1 shows just that part, while value 0 shows the text unsplit.
    b->setToggleText(true);
    EXPECT_EQ(b->getLabel().getLabelText().displayedText(), "off\non");
    b->setValue(1);
    EXPECT_EQ(b->getLabel().getLabelText().displayedText(), "on");
    b->setValue(0);
    EXPECT_EQ(b->getLabel().getLabelText().displayedText(), "off\non");
    // The icon is still there, so emptying the text hides the label again.
    b->setText(jx::ImmutableString());
    EXPECT_EQ(b->getLabel().getVisibility(), 2u);
    b->setButtonFlag(QZButton::kKeepLabel, true);
    b->updateLabelVisibility();
    EXPECT_EQ(b->getLabel().getVisibility(), 0u) << "a kept label stays";
    delete icon;
    b->setButtonFlag(QZButton::kKeepLabel, false);
    EXPECT_EQ(b->getLabel().getVisibility(), 0u) << "alone, the label shows again";
}

// The same value call ends in different state bits: Pressed for a plain button, Active in toggle
// mode. The test sets a value in the first mode, switches and sets it again, to show that nothing
// is carried over.
TEST_F(Buttons, PlainValueIsThePressedBitAndModeSwitchClearsIt) {
    QZButton* b = button("b", {10, 10, 100, 20});
    b->setValue(1);
    EXPECT_TRUE(b->state & StateBits::Pressed);
    EXPECT_EQ(b->getValue(), 1);
    EXPECT_EQ(take(), "") << "a plain button reports no Changed";
    b->setToggleMode(true);
    EXPECT_FALSE(b->state & StateBits::Pressed) << "the old mode's bit goes";
    EXPECT_EQ(b->getValue(), 0);
    b->setValue(1);
    EXPECT_TRUE(b->state & StateBits::Active);
    // The trace was empty before the switch, so a single entry here also shows that setToggleMode
    // reported no change of its own.
    EXPECT_EQ(take(), "b:Changed");
    const PreferredSize first = b->getPreferredContentSize(packAvailable(10, 10));
    const PreferredSize second = b->getPreferredContentSize(packAvailable(500, 500));
    EXPECT_EQ(first, second) << "the offered size does not matter";
}

// Where the inner layouts put a control's parts: one after the other along the axis, never on top of each
// other, in the order the layout is told.
TEST_F(Buttons, InnerLayoutsLineThePartsUp) {
    struct Case {
        const char* name;
        std::function<QZWidget*(Buttons&)> make; // returns the control; axis and order applied by the case
        int32_t axis;
        bool reverse;
        bool labelFirst; // along the axis
    };
    // A height of 40 leaves room for the label below the 16-px mark in the case on the y axis.
    const auto checkBox = [](Buttons& f) -> QZWidget* { return f.box<QZCheckBox>("cb", {10, 10, 200, 40}); };
    const auto iconButton = [](Buttons& f) -> QZWidget* {
        QZButton* b = f.button("b", {10, 10, 200, 60});
        b->setText(jx::ImmutableString("text"));
        auto* icon = new QZWidget;
        LayoutParams lp;
        // The extent checks at the end need parts larger than zero, so the plain widget is given a
        // preferred size.
        lp.prefWidth = lp.prefHeight = 16;
        icon->setLayoutParams(lp);
        b->addChildRelative(icon, ChildRelation::Before, nullptr, 0);
        return b;
    };
    const Case cases[] = {
        {"a check box: the mark, then the label", checkBox, 0, false, false},
        {"a check box in reverse order: the label, then the mark", checkBox, 0, true, true},
        {"a check box on the y axis: the mark above the label", checkBox, 1, false, false},
        {"a button: the label, then an added icon", iconButton, 0, false, true},
        {"a button on the y axis: the label above the icon", iconButton, 1, false, true},
    };
    for (const Case& c : cases) {
        QZWidget* control = c.make(*this);
        // The axis is set on the control, while the order is set on the inner layout itself. Both
        // come before layoutNow, which gives the parts their final rects.
        control->setAxis(c.axis);
        EXPECT_EQ(control->getAxis(), c.axis) << c.name;
        auto* layout = static_cast<QZBoxLayout*>(control->getContentRoot(nullptr));
        layout->setReverseOrder(c.reverse);
        control->layoutNow();
        EXPECT_EQ(layout->getAxis(), c.axis) << c.name << ": the axis is the inner layout's";
        EXPECT_EQ(layout->rect, control->getPaddingRect()) << c.name;
        // Exactly two children are required, because the part that is not the label is found below
        // by elimination.
        ASSERT_EQ(layout->getChildCount(), 2) << c.name;
        QZWidget* label = typedCast<QZButton>(control)
                              ? static_cast<QZWidget*>(&typedCast<QZButton>(control)->getLabel())
                              : &typedCast<QZLabeledControl>(control)->getLabel();
        QZWidget* other = layout->firstChild() == label ? layout->lastChild() : layout->firstChild();
        if (auto* row = typedCast<QZLabeledControl>(control)) {
            EXPECT_EQ(row->getControl(), other) << c.name;
            EXPECT_FALSE(layout->getFlags2() & WidgetFlags2::PressStartsSelection)
                << c.name << ": a press on the row goes to its control, never into a text selection";
        }
        // The expected order comes from the table and not from the child list, so the rects are
        // what is tested.
        const QZWidget* first = c.labelFirst ? label : other;
        const QZWidget* second = c.labelFirst ? other : label;
        const bool y = c.axis == 1;
        const int32_t firstEnd = y ? first->rect.y + first->rect.h : first->rect.x + first->rect.w;
        const int32_t secondStart = y ? second->rect.y : second->rect.x;
        // A part of zero extent could pass the overlap check without being laid out properly, so
        // both extents are checked first.
        EXPECT_GT(y ? first->rect.h : first->rect.w, 0) << c.name;
        EXPECT_GT(y ? second->rect.h : second->rect.w, 0) << c.name;
        EXPECT_LE(firstEnd, secondStart) << c.name << ": the parts follow each other without overlapping";
        resetPanel();
    }
}

// Without a control there is nothing to hold a value: setValue(1) is dropped and getValue stays 0.
TEST_F(Buttons, LabeledControlWithoutControl) {
    auto* row = place(new QZLabeledControl, "row", {10, 10, 200, 20});
    EXPECT_EQ(row->getControl(), nullptr);
    row->setValue(1);
    EXPECT_EQ(row->getValue(), 0);
    run({click(100, 15)});
    EXPECT_EQ(take(), "row:Click") << "nothing forwarded: the click is the row's own";
    auto* nested = new QZLabeledControl;
    row->insertChildRelative(nested, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(row->getControl(), nullptr) << "a labelled control is never the control";
}

} // namespace
} // namespace qz::testing
