// The spin box: stepping to multiples of the step (in 64 bits, saturating at the int limits), typed text
// read with saturation and clamped, limits, button layouts as a gravity table, arrow icons, and Enter
// passing the focus to the field and back.
#include "ControlsFixture.h"

#include "jx/Hash.h"
#include "qz/widgets/QZSpinBox.h"

#include <climits>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using SpinBoxes = ControlsFixture;

// Counts exact matches only, so the widget has to be placed under the name "spin", and entries of
// its parts or with a suffix after "Changed" are not counted.
int changedCount(const std::vector<std::string>& trace) {
    int n = 0;
    for (const std::string& e : trace)
        n += e == "spin:Changed";
    return n;
}

TEST_F(SpinBoxes, ButtonsStepToMultiplesOfTheStep) {
    struct Case {
        int32_t step, minimum, maximum, start;
        const char* button; // "dec" or "inc"
        bool handled;
        int32_t want;
        const char* text;
        int changed;
    };
    // From a value between multiples a button goes to the nearest multiple in its direction: 7
    // with step 5 gives 10 or 5, and -3 gives 0 or -5, so negative values round down and not
    // toward zero. Near the int limits the next multiple may not fit: from INT_MAX - 1 with step
    // 1000 it would be 2147484000, so the result stops at INT_MAX. At a limit the click is still
    // handled but reports no change; with step 0 it is not handled at all.
    const Case cases[] = {
        {1, 0, 100, 0, "dec", true, 0, "0", 0}, // already at the minimum: no event
        {1, 0, 100, 0, "inc", true, 1, "1", 1},
        {5, 0, 100, 7, "inc", true, 10, "10", 1},
        {5, 0, 100, 7, "dec", true, 5, "5", 1},
        {5, -100, 100, -3, "dec", true, -5, "-5", 1},
        {5, -100, 100, -3, "inc", true, 0, "0", 1},
        {5, -100, 100, 10, "inc", true, 15, "15", 1}, // on a multiple: a whole step
        {0, 0, 100, 7, "inc", false, 7, "7", 0},
        {0, 0, 100, 7, "dec", false, 7, "7", 0},
        {5, INT_MIN, INT_MAX, INT_MAX, "inc", true, INT_MAX, "2147483647", 0},
        {1000, INT_MIN, INT_MAX, INT_MAX - 1, "inc", true, INT_MAX, "2147483647", 1},
        {5, INT_MIN, INT_MAX, INT_MIN, "dec", true, INT_MIN, "-2147483648", 0},
        {1000, INT_MIN, INT_MAX, INT_MIN + 1, "dec", true, INT_MIN, "-2147483648", 1},
        {INT_MAX, INT_MIN, INT_MAX, -5, "dec", true, -INT_MAX, "-2147483647", 1}, // the multiple below
        {INT_MAX, INT_MIN, INT_MAX, -INT_MAX, "dec", true, INT_MIN, "-2147483648", 1},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 24});
        // Limits and step are set before the start value, so the value meets the row's own limits:
        // a start of -3 depends on the minimum of -100.
        spin->setLimits(c.minimum, c.maximum);
        spin->setStep(c.step);
        spin->setValue(c.start);
        // The setters above may report changes of their own; clearing here leaves only the click
        // to be counted.
        trace.clear();
        QZButton& button = std::string(c.button) == "dec" ? spin->getDecButton() : spin->getIncButton();
        WidgetEvent click(EventType::Click);
        // The click goes straight to the spin box, without a pointer or a layout. Its target is
        // all that tells the two buttons apart.
        click.target = &button;
        const std::string where =
            std::to_string(c.start) + " " + c.button + " step " + std::to_string(c.step);
        EXPECT_EQ(spin->onEvent(click), c.handled) << where;
        EXPECT_EQ(spin->getValue(), c.want) << where;
        EXPECT_EQ(spin->getEdit().getText().view(), c.text) << where;
        EXPECT_EQ(changedCount(trace), c.changed) << where;
    }
}

TEST_F(SpinBoxes, TypedTextIsReadWithSaturationThenClamped) {
    struct Case {
        const char* typed;
        int32_t minimum, maximum;
        int32_t want;
    };
    // Leading spaces and a sign are accepted and reading stops at the first other character, so "
    // -7x3" is -7. Text without digits counts as 0, and clamping comes last: an empty field with
    // limits 5..10 gives 5. Numbers too long for an int stop at its limits first, so twenty nines
    // become INT_MAX and then 100 under a maximum of 100.
    const Case cases[] = {
        {"250", 0, 100, 100},
        {"abc", -10, 10, 0},
        {"", 5, 10, 5}, // no digits is 0, then clamped
        {"  -7x3", -10, 10, -7},
        {"+8", -10, 10, 8},
        {"99999999999999999999", 0, 100, 100},
        {"99999999999999999999", INT_MIN, INT_MAX, INT_MAX},
        {"-99999999999999999999", INT_MIN, INT_MAX, INT_MIN},
        {"4294967296", INT_MIN, INT_MAX, INT_MAX}, // 2^32 does not wrap to 0
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 24});
        spin->setLimits(c.minimum, c.maximum);
        spin->getEdit().setTextWithCaret(jx::ImmutableString(c.typed), true);
        EXPECT_EQ(spin->getValue(), c.want) << c.typed;
        // The value and the text may differ while the user types: "250" stays in the field
        // although the value is 100. Rewriting it here would disturb an entry that is not
        // finished.
        EXPECT_EQ(spin->getEdit().getText().view(), c.typed) << "the typed text stays";
    }
}

TEST_F(SpinBoxes, LimitsTakeTheSmallerAsMinimum) {
    auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 24});
    spin->setValue(70);
    trace.clear();
    // Limits in the wrong order collapse to the second one, so 50, 10 becomes 10..10. The value 70
    // is pulled in with it, and unlike typing this rewrites the field, with a single event.
    spin->setLimits(50, 10);
    EXPECT_EQ(spin->getMinimum(), 10);
    EXPECT_EQ(spin->getMaximum(), 10);
    EXPECT_EQ(spin->getValue(), 10);
    EXPECT_EQ(spin->getEdit().getText().view(), "10");
    EXPECT_EQ(changedCount(trace), 1);
}

TEST_F(SpinBoxes, ButtonLayoutsOrderAndPlaceTheParts) {
    struct Case {
        int32_t axis;
        QZSpinBox::ButtonLayout layout;
        std::vector<const char*> order; // "edit", "dec", "inc"
        uint32_t firstGravity, secondGravity;
    };
    using L = QZSpinBox::ButtonLayout;
    // Horizontally dec comes before inc; vertically inc comes first, so that it lies above dec.
    // Before and After give both buttons the same gravity, while Both combines the first button's
    // value from Before with the second one's from After: 13 and 14, or 7 and 11.
    const Case cases[] = {
        {0, L::Before, {"dec", "inc", "edit"}, 13, 13}, {0, L::Both, {"dec", "edit", "inc"}, 13, 14},
        {0, L::After, {"edit", "dec", "inc"}, 14, 14},  {0, L::Gone, {"edit"}, 0, 0},
        {1, L::Before, {"inc", "dec", "edit"}, 7, 7},   {1, L::Both, {"inc", "edit", "dec"}, 7, 11},
        {1, L::After, {"edit", "inc", "dec"}, 11, 11},  {1, L::Gone, {"edit"}, 0, 0},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 60});
        spin->setAxis(c.axis);
        spin->setButtonLayout(c.layout);
        std::vector<const char*> order;
        // Reads the order from the layout's child list. Whatever is neither the field nor the dec
        // button is noted as "inc", so an extra child would show up as a wrong order.
        for (QZWidget* w = spin->getLayout().firstChild(); w; w = w->nextInList())
            order.push_back(w == &spin->getEdit() ? "edit" : w == &spin->getDecButton() ? "dec" : "inc");
        const std::string where =
            "axis " + std::to_string(c.axis) + " layout " + std::to_string(int(c.layout));
        // Both lists are turned into strings because comparing const char* elements would compare
        // addresses instead of text.
        EXPECT_EQ(std::vector<std::string>(order.begin(), order.end()),
                  std::vector<std::string>(c.order.begin(), c.order.end()))
            << where;
        EXPECT_EQ(spin->getEdit().getGravity(), 15u) << where;
        // With Gone the buttons are not in the layout, so the zeros in those rows are not compared
        // with anything.
        if (c.layout == L::Gone) continue;
        // The first button is the one that comes first in the list, which depends on the axis; the
        // gravity columns follow the same order.
        QZButton& first = c.axis == 0 ? spin->getDecButton() : spin->getIncButton();
        QZButton& second = c.axis == 0 ? spin->getIncButton() : spin->getDecButton();
        EXPECT_EQ(first.getGravity(), c.firstGravity) << where;
        EXPECT_EQ(second.getGravity(), c.secondGravity) << where;
    }
}

TEST_F(SpinBoxes, ArrowIconsFollowAxisAndRotation) {
    struct Case {
        int32_t axis;
        bool rotate;
        const char* dec;
        const char* inc;
    };
    // Rotation gives each axis the arrow pair of the other one, so a rotated horizontal box shows
    // down and up.
    const Case cases[] = {
        {0, false, "arrow-left", "arrow-right"},
        {1, false, "arrow-down", "arrow-up"},
        {1, true, "arrow-left", "arrow-right"},
        {0, true, "arrow-down", "arrow-up"},
    };
    auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 60});
    for (const Case& c : cases) {
        spin->setAxis(c.axis);
        spin->setRotateArrows(c.rotate);
        // The same spin box goes through all rows, so all four classes are tested on both icons: a
        // class left over from the row before would fail just as a missing one would.
        for (const char* name : {"arrow-left", "arrow-right", "arrow-up", "arrow-down"}) {
            EXPECT_EQ(spin->getDecIcon().styleKey.hasClass(jx::hashId(name)), std::string(name) == c.dec)
                << name << " axis " << c.axis << " rotate " << c.rotate;
            EXPECT_EQ(spin->getIncIcon().styleKey.hasClass(jx::hashId(name)), std::string(name) == c.inc)
                << name << " axis " << c.axis << " rotate " << c.rotate;
        }
    }
}

TEST_F(SpinBoxes, ArrowKeysStepAlongTheAxisEvenWithoutButtons) {
    struct Case {
        int32_t axis;
        uint32_t key;
        int32_t want;
    };
    // Starting from 10, a key along the axis steps by one and a key across it leaves 10 unchanged.
    // The plain codes 106 and 104 step as well, up on the horizontal box and down on the vertical
    // one.
    const Case cases[] = {
        {0, KeyCode::Right, 11}, {0, KeyCode::Left, 9}, {0, KeyCode::Up, 10},    {0, 106, 11},
        {1, KeyCode::Up, 11},    {1, KeyCode::Down, 9}, {1, KeyCode::Right, 10}, {1, 104, 9},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 60});
        // Taking the buttons out of the layout shows that the keys do not depend on them.
        spin->setButtonLayout(QZSpinBox::ButtonLayout::Gone);
        spin->setAxis(c.axis);
        spin->setValue(10);
        WidgetEvent key(EventType::KeyDown);
        key.target = spin;
        key.specialKey = c.key;
        spin->onEvent(key);
        EXPECT_EQ(spin->getValue(), c.want) << "axis " << c.axis << " key " << c.key;
    }
}

TEST_F(SpinBoxes, EnterMovesTheFocusIntoTheFieldAndBack) {
    auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 24});
    EXPECT_TRUE(spin->getFlags() & WidgetFlags::Focusable);
    // The field starts out unfocusable, so the spin box is the part that takes the focus until
    // Enter or a click opens the field.
    EXPECT_FALSE(spin->getEdit().getFlags() & WidgetFlags::Focusable);
    EXPECT_FALSE(spin->getDecButton().getFlags() & WidgetFlags::Focusable);
    QZWidget::setShowFocus(false);
    QZWidget::setFocus(spin, FocusReason::None, false);
    WidgetEvent enter(EventType::KeyDown);
    enter.target = spin;
    enter.specialKey = KeyCode::Enter;
    EXPECT_TRUE(spin->onEvent(enter));
    EXPECT_EQ(QZWidget::getFocusedWidget(), &spin->getEdit());
    // The event is sent to the spin box again with the same target, although the focus is now in
    // the field. What Enter does depends on where the focus is, so this one brings it back and the
    // field becomes unfocusable again.
    EXPECT_TRUE(spin->onEvent(enter));
    EXPECT_EQ(QZWidget::getFocusedWidget(), spin);
    EXPECT_FALSE(spin->getEdit().getFlags() & WidgetFlags::Focusable);
}

TEST_F(SpinBoxes, ClickedFieldTakesTheFocusUntilItLosesIt) {
    auto* spin = place(new QZSpinBox, "spin", {10, 10, 120, 24});
    // The field needs its final rectangle before it can be clicked; the width check below stops
    // the test if layout gave it no room, as the press would then miss it.
    settle();
    const jx::RectT<int32_t> field = spin->getEdit().getPaddingRectInRoot();
    ASSERT_GT(field.w, 0);
    run({down(field.x + field.w / 2, field.y + field.h / 2),
         up(field.x + field.w / 2, field.y + field.h / 2)});
    EXPECT_EQ(QZWidget::getFocusedWidget(), &spin->getEdit());
    EXPECT_TRUE(spin->getEdit().getFlags() & WidgetFlags::Focusable);
    // Moving the focus away in code, with no Enter involved, must also clear the field's Focusable
    // flag, so the reset hangs on losing the focus and not on the key.
    QZWidget::setFocus(spin, FocusReason::None, false);
    EXPECT_FALSE(spin->getEdit().getFlags() & WidgetFlags::Focusable);
}

} // namespace
} // namespace qz::testing
