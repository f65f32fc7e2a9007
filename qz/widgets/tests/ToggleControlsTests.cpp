// Toggle buttons, check marks and switches under scripted input on the headless backend's clock.
#include "ControlsFixture.h"

#include "qz/core/AnimationManager.h"
#include "qz/widgets/QZSwitch.h"
#include "qz/widgets/QZToggleButton.h"

namespace qz::testing {
namespace {

// The helpers are public because the case lambdas call them through a ToggleControls reference,
// which protected access would not allow from a test class derived from this one.
class ToggleControls : public ControlsFixture {
public:
    // A group of 0 means no group. The rectangle is in panel coordinates, the same ones the
    // scripted clicks use.
    QZToggleButton* toggle(const char* n, jx::RectT<int32_t> r, QZID group = 0, bool clickOnOnly = false) {
        auto* t = place(new QZToggleButton, n, r);
        t->groupId = group;
        t->setClickOnOnly(clickOnOnly);
        return t;
    }
    QZSwitch* makeSwitch() {
        auto* s = new QZSwitch;
        LayoutParams lp;
        // Equal minimum, preferred and maximum sizes fix the thumb at 20 x 20, so in a 60 px
        // switch its x runs from 0 to 40.
        lp.prefWidth = lp.minWidth = lp.maxWidth = 20;
        lp.prefHeight = lp.minHeight = lp.maxHeight = 20;
        s->getThumb().setLayoutParams(lp);
        place(s, "sw", {100, 100, 60, 20});
        name(&s->getThumb(), "thumb");
        return s;
    }
    // The position is read when the step runs, not when the script is put together, so the same
    // call can appear several times in a script and record different moments.
    Step thumbAt(QZSwitch* s) {
        return [=, this] { trace.push_back("x=" + std::to_string(s->getThumb().getRect().x)); };
    }
};

// Each case builds its widgets and returns its steps, then runScript plays them and joins events
// and readings into one string. The order of entries in the expected string is therefore part of
// the check.
TEST_F(ToggleControls, ScriptedToggleTraces) {
    struct Case {
        const char* name;
        // A function and not a ready list, since the widgets must be created in the panel of the
        // running case, after the one before it was cleared.
        std::function<std::vector<Step>(ToggleControls&)> script;
        const char* expected;
    };
    const Case cases[] = {
        {"two clicks switch on, then off",
         [](ToggleControls& f) {
             QZToggleButton* t = f.toggle("t", {10, 10, 20, 20});
             return std::vector<Step>{f.click(15, 15), f.value(t), f.click(15, 15), f.value(t)};
         },
         "t:Changed t=1 t:Changed t=0"},
        {"click-on-only stays on",
         [](ToggleControls& f) {
             // The second click adds nothing to the trace, neither a change nor an event.
             QZToggleButton* t = f.toggle("t", {10, 10, 20, 20}, 0, true);
             return std::vector<Step>{f.click(15, 15), f.click(15, 15), f.value(t)};
         },
         "t:Changed t=1"},
        {"a checked member of a group consumes the click without change",
         [](ToggleControls& f) {
             // Without click-on-only the group alone already keeps a checked button from being
             // switched off by a click.
             QZToggleButton* t = f.toggle("t", {10, 10, 20, 20}, 7);
             return std::vector<Step>{f.click(15, 15), f.click(15, 15), f.value(t)};
         },
         "t:Changed t=1"},
        {"click-on-only members of a group switch each other off",
         [](ToggleControls& f) {
             // The flag makes the panel the root within which members of a group find each other.
             f.panel->changeFlags(WidgetFlags::IsGroupRoot, 0);
             QZToggleButton* a = f.toggle("a", {10, 10, 20, 20}, 7, true);
             QZToggleButton* b = f.toggle("b", {40, 10, 20, 20}, 7, true);
             // Shares the group id but not click-on-only, so it stays on when a and b are clicked.
             // In the trace b reports its change before a is switched off and reports its own.
             QZToggleButton* plain = f.toggle("plain", {70, 10, 20, 20}, 7);
             return std::vector<Step>{f.click(75, 15), f.click(15, 15), f.click(45, 15),
                                      f.value(a),      f.value(b),      f.value(plain)};
         },
         "plain:Changed a:Changed b:Changed a:Changed a=0 b=1 plain=1"},
        {"toggle buttons without a group id leave each other alone",
         [](ToggleControls& f) {
             f.panel->changeFlags(WidgetFlags::IsGroupRoot, 0);
             QZToggleButton* a = f.toggle("a", {10, 10, 20, 20}, 0, true);
             QZToggleButton* b = f.toggle("b", {40, 10, 20, 20}, 0, true);
             QZToggleButton* c = f.toggle("c", {70, 10, 20, 20}, 0, true);
             // The middle step sets the value from code, which sends the same event as a click and
             // likewise leaves the other buttons on.
             return std::vector<Step>{f.click(15, 15), [c] { c->setValue(1); },
                                      f.click(45, 15), f.value(a),
                                      f.value(b),      f.value(c)};
         },
         "a:Changed c:Changed b:Changed a=1 b=1 c=1"},
        {"space and enter toggle the focused toggle button",
         [](ToggleControls& f) {
             QZToggleButton* t = f.toggle("t", {10, 10, 20, 20});
             return std::vector<Step>{f.focus(t), f.press(KeyCode::Space), f.value(t),
                                      f.press(KeyCode::Enter), f.value(t)};
         },
         "t:Changed t=1 t:Changed t=0"},
        // Switch: 60 px wide, 20-px thumb: 40 px of travel.
        {"a click flips the switch with a 0.2 s thumb animation",
         [](ToggleControls& f) {
             // The wait of 0 gives the animation its first update, from which its time counts.
             // After 0.1 of 0.2 s the thumb is at 35, or 0.875 of 40, as a cubic ease-out gives at
             // half time; another 0.11 s takes it past the end.
             QZSwitch* s = f.makeSwitch();
             return std::vector<Step>{f.thumbAt(s),      f.click(140, 110), f.value(s),   f.wait(0.0),
                                      f.wait(0.1),       f.thumbAt(s),      f.wait(0.11), f.thumbAt(s),
                                      f.click(140, 110), f.value(s),        f.wait(0.0),  f.wait(0.25),
                                      f.thumbAt(s)};
         },
         "x=0 sw:Changed sw=1 x=35 x=40 sw:Changed sw=0 x=0"},
        {"dragging past the middle flips once; the release click does nothing",
         [](ToggleControls& f) {
             // The press at 110 lands on the thumb, which covers 100 to 120. Moving to 140 shifts
             // it by 30, past the middle of the travel at 20, so the release switches on and the
             // thumb glides the last 10 px.
             QZSwitch* s = f.makeSwitch();
             return std::vector<Step>{f.down(110, 110), f.move(125, 110), f.move(140, 110),
                                      f.thumbAt(s),     f.up(140, 110),   f.value(s),
                                      f.wait(0.0),      f.wait(0.3),      f.thumbAt(s)};
         },
         "x=30 sw:Changed sw=1 x=40"},
        {"a short drag springs back without an event",
         [](ToggleControls& f) {
             // A drag of 15 px stays short of the middle at 20, so the value is kept and the thumb
             // returns to 0. The release must not count as a click either, or the switch would
             // flip.
             QZSwitch* s = f.makeSwitch();
             return std::vector<Step>{f.down(110, 110), f.move(125, 110), f.thumbAt(s), f.up(125, 110),
                                      f.value(s),       f.wait(0.0),      f.wait(0.3),  f.thumbAt(s)};
         },
         "x=15 sw=0 x=0"},
        {"space and enter flip a focused switch",
         [](ToggleControls& f) {
             QZSwitch* s = f.makeSwitch();
             return std::vector<Step>{f.focus(s), f.press(KeyCode::Space), f.value(s),
                                      f.press(KeyCode::Enter), f.value(s)};
         },
         "sw:Changed sw=1 sw:Changed sw=0"},
    };
    for (const Case& c : cases) {
        // The script function runs first and creates the widgets; its steps are played afterwards.
        // The case name is printed on failure because all cases share this line.
        EXPECT_EQ(runScript(c.script(*this)), c.expected) << c.name;
        resetPanel();
    }
}

TEST_F(ToggleControls, SwitchJumpsWhileAnimationsAreSuspendedAndOnResize) {
    QZSwitch* s = makeSwitch();
    {
        AnimationSuspendScope suspended(true);
        s->setValue(1);
    }
    EXPECT_EQ(s->getThumb().getRect().x, 40);
    // Outside the suspension scope this starts an animation, so the resize on the next line finds
    // the thumb still on its way from 40.
    s->setValue(0);
    s->setRect({100, 100, 80, 20});
    EXPECT_EQ(s->getThumb().getRect().x, 0) << "a resize snaps the thumb to its end";
    // With the thumb at 0 and 20 px wide its centre is at 0 + 20 / 2 = 10.
    EXPECT_EQ(s->getFill().getRect().w, 10) << "the fill reaches the thumb's centre";
}

// A toggle button must take its padding box and no more, whatever rect it was placed with.
TEST_F(ToggleControls, ToggleButtonsAreExactlyTheirPreferredSize) {
    auto* t = place(new QZToggleButton, "t", {0, 0, 10, 10});
    // The sides add up to 3 + 5 = 8 across and 2 + 4 = 6 down, so a mixed-up pair would show in
    // the sizes.
    t->setPadding(3, 2, 5, 4);
    // The qualified name calls the base version and skips the override, which gives the sizes a
    // plain widget would report with the same padding.
    const PreferredSize base =
        t->QZWidget::getPreferredSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    ASSERT_EQ(base.prefWidth, 8);
    ASSERT_EQ(base.prefHeight, 6);
    ASSERT_GT(base.maxWidth, 8) << "a plain widget may grow";
    const PreferredSize s = t->getPreferredSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // The base maximum was above 8, so equal minimum and maximum here come from the button's
    // override.
    EXPECT_EQ(s.minWidth, 8);
    EXPECT_EQ(s.maxWidth, 8);
    EXPECT_EQ(s.minHeight, 6);
    EXPECT_EQ(s.maxHeight, 6);
    EXPECT_EQ(t->getValueKind(), 3);
    EXPECT_TRUE(t->getFlags() & WidgetFlags::Focusable);
}

} // namespace
} // namespace qz::testing
