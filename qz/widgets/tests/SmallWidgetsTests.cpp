// The small widgets (link button, mover, resizer, spinner, separator, stack, backdrop, icon) and the type
// records of every basic control: class chains, class ids and the element names style rules match.
#include "ControlsFixture.h"

#include "qz/core/RenderTransform.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/QZBackdrop.h"
#include "qz/widgets/QZBox.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZDragInfoTextWidget.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZLinkButton.h"
#include "qz/widgets/QZMover.h"
#include "qz/widgets/QZProgressSpinner.h"
#include "qz/widgets/QZResizer.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZSlider.h"
#include "qz/widgets/QZStack.h"
#include "qz/widgets/QZSwitch.h"
#include "qz/widgets/QZToggleButton.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace qz::testing {
namespace {

// FNV-1a, 32 bits, written out here as the reference the class ids are checked against.
uint32_t fnv1a(std::string_view text) {
    // The starting value is also the hash of an empty text, since the loop then never runs.
    uint32_t h = 2166136261u;
    for (char c : text) {
        // The cast stops a char of 0x80 or more from being sign-extended where char is signed,
        // which would flip the upper 24 bits too. The XOR comes before the multiplication; the
        // other order gives a different hash.
        h ^= uint8_t(c);
        // Unsigned overflow wraps modulo 2^32, which the hash relies on.
        h *= 16777619u;
    }
    return h;
}

using SmallWidgets = ControlsFixture;

// Each case builds its widgets when its script function is called and returns steps that run
// later. The steps write words into a trace, and runScript's result is compared with the expected
// line.
TEST_F(SmallWidgets, ScriptedInput) {
    struct Case {
        const char* name;
        std::function<std::vector<Step>(SmallWidgets&)> script;
        const char* expected;
    };
    const Case cases[] = {
        {"a clicked link is visited and still clicks",
         [](SmallWidgets& f) {
             auto* link = f.place(new QZLinkButton, "link", {10, 10, 80, 20});
             // The state is read when the step runs, so this logs the link before the click and
             // the last step logs it afterwards.
             return std::vector<Step>{[&f, link] { f.log(link->state & StateBits::Link ? ":link" : "-"); },
                                      f.click(20, 15),
                                      [&f, link] {
                                          // The click swaps the two bits: Visited is set and Link
                                          // is cleared, hence ":visited -". The click itself is
                                          // still reported between the two readings.
                                          f.log(link->state & StateBits::Visited ? ":visited" : "-");
                                          f.log(link->state & StateBits::Link ? ":link" : "-");
                                      }};
         },
         ":link link:Click :visited -"},
        {"the mover drags its parent and keeps the grip inside the parent's parent",
         [](SmallWidgets& f) {
             auto* window = new QZWidget;
             f.panel->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
             window->setRect({100, 100, 120, 80});
             // The mover covers the top 20 px of the window, so a press at (110, 105) lands on it,
             // 10 px right of and 5 px below the window's corner.
             auto* mover = f.place(new QZMover, "mover", {0, 0, 120, 20}, window);
             (void)mover;
             auto at = [&f, window] {
                 f.log(std::to_string(window->getRect().x) + "," + std::to_string(window->getRect().y));
             };
             // The grabbed point stays under the pointer: 140-10 and 125-5 give 130,120. At (900,
             // 900) the pointer counts as (400, 300), which gives 390,295, and at (-50, -50) as
             // (0, 0), which gives -10,-5. The grabbed point is what is confined, so the window
             // itself may hang over the edge.
             return std::vector<Step>{
                 f.down(110, 105), f.move(140, 125), at, f.move(900, 900), at, f.move(-50, -50), at,
                 f.up(-50, -50)};
         },
         "130,120 390,295 -10,-5"},
        {"a disabled mover does not move",
         [](SmallWidgets& f) {
             auto* window = new QZWidget;
             f.panel->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
             window->setRect({100, 100, 120, 80});
             auto* mover = f.place(new QZMover, "mover", {0, 0, 120, 20}, window);
             // The drag below repeats the start of the previous case, so the disabled state is
             // what keeps the window at 100,100.
             mover->setEnabled(false);
             auto at = [&f, window] {
                 f.log(std::to_string(window->getRect().x) + "," + std::to_string(window->getRect().y));
             };
             return std::vector<Step>{f.down(110, 105), f.move(140, 125), at, f.up(140, 125)};
         },
         "100,100"},
        {"a resize grip reports the start and end of its drag",
         [](SmallWidgets& f) {
             f.place(new QZResizer, "grip", {200, 200, 20, 20});
             // The first press is at (18, 18) inside the grip, in its reacting corner, and the
             // release reports the click before the end of the drag. The second press is at (1,
             // 1), outside that corner, so nothing may follow the bar.
             return std::vector<Step>{f.down(218, 218), f.up(218, 218), f.note("|"), f.down(201, 201),
                                      f.up(201, 201)};
         },
         "grip:Changed+ grip:Click grip:Changed |"},
    };
    for (const Case& c : cases) {
        // The steps hold raw pointers to widgets in the panel, so they have to finish before
        // resetPanel prepares for the next case.
        EXPECT_EQ(runScript(c.script(*this)), c.expected) << c.name;
        resetPanel();
    }
}

// The hit area is a triangle at the bottom right, not the whole rectangle. For this 20 x 20 grip
// the points agree with x + y >= 17.
TEST_F(SmallWidgets, ResizerReactsOnlyInItsCorner) {
    auto* grip = place(new QZResizer, "grip", {0, 0, 20, 20});
    struct Case {
        jx::Vec2T<int32_t> p;
        int32_t code;
    };
    // The pairs sit on both sides of the slanted edge: (10, 6) and (2, 14) add up to 16 and miss,
    // (10, 7) and (2, 15) add up to 17 and hit.
    const Case cases[] = {{{0, 0}, HitCode::Miss},
                          {{10, 6}, HitCode::Miss},
                          {{10, 7}, HitCode::WidgetAndChildren},
                          {{19, 19}, HitCode::WidgetAndChildren},
                          {{2, 15}, HitCode::WidgetAndChildren},
                          {{2, 14}, HitCode::Miss}};
    for (const Case& c : cases)
        EXPECT_EQ(grip->hitTest(c.p, false), c.code) << c.p.x << "," << c.p.y;
    EXPECT_EQ(grip->getMouseCursor().kind, 24);
}

// The angle advances inside onPaint by the frame time, so calling onPaint directly stands for
// frames passing, with no real clock involved.
TEST_F(SmallWidgets, SpinnerTurnsWithTheFrameTime) {
    auto* spinner = place(new QZProgressSpinner, "spin", {0, 0, 20, 20});
    spinner->setSpeed(2.0f);
    // A fixed frame time makes 30 paints exactly half a second of animation.
    ui->frameDelta = 1.0 / 60.0;
    DrawList* none = nullptr;
    // With no value set the spinner is idle, and a paint must leave the angle alone even though
    // the frame time is not zero.
    spinner->onPaint(none, {}, {});
    EXPECT_EQ(spinner->getAngle(), 0.0f) << "not spinning yet";
    spinner->setValue(1);
    for (int i = 0; i < 30; ++i)
        spinner->onPaint(none, {}, {});
    // Half a second at 0.75 turns per second and speed 2: three quarters of a turn.
    EXPECT_NEAR(spinner->getAngle(), 1.5 * std::numbers::pi, 1e-4);
    // Another three quarters of a turn brings the sum to 3 pi, which is kept within one turn as
    // pi.
    for (int i = 0; i < 30; ++i)
        spinner->onPaint(none, {}, {});
    EXPECT_NEAR(spinner->getAngle(), std::numbers::pi, 1e-4) << "wrapped past a whole turn";
    ASSERT_NE(spinner->getRenderTransform(), nullptr);
    // The render transform holds degrees while getAngle gives radians, so pi shows up here as 180.
    EXPECT_NEAR(spinner->getRenderTransform()->rotation, 180.0f, 1e-2);
    // Value 0 stops the turning without resetting the angle; the next paint must neither advance
    // it nor return it to zero.
    spinner->setValue(0);
    spinner->onPaint(none, {}, {});
    EXPECT_NEAR(spinner->getAngle(), std::numbers::pi, 1e-4) << "stopped where it was";
}

TEST_F(SmallWidgets, SeparatorStackBackdropIcon) {
    auto* separator = place(new QZSeparator, "sep", {0, 0, 10, 1});
    // The separator carries its axis as a style class, "x" or "y", so that rules can match it. The
    // class has to agree with the axis in force, not with the one last passed to setAxis.
    EXPECT_TRUE(separator->styleKey.hasClass(jx::hashId("x")));
    EXPECT_EQ(separator->getAxis(), 0) << "follows the panel, which answers x";
    separator->setAxis(1);
    EXPECT_TRUE(separator->styleKey.hasClass(jx::hashId("x"))) << "the parent's axis still rules";
    // Once it stops following the parent, the axis stored by the earlier setAxis(1) takes effect.
    separator->setFollowParentAxis(false);
    EXPECT_EQ(separator->getAxis(), 1);
    // The separator already answers 1 here. The class checks come after this repeated call, so
    // they do not show whether setFollowParentAxis alone updates the classes.
    separator->setAxis(1);
    EXPECT_TRUE(separator->styleKey.hasClass(jx::hashId("y")));
    EXPECT_FALSE(separator->styleKey.hasClass(jx::hashId("x")));
    EXPECT_TRUE(separator->getFlags() & WidgetFlags::IgnoreInput);

    // Following a column box: the separator lies across it, and takes the box's axis when inserted.
    auto* column = place(new QZBoxLayout(1), "column", {0, 20, 10, 40});
    auto* across = place(new QZSeparator, "across", {0, 0, 10, 1}, column);
    EXPECT_EQ(across->getAxis(), 1);
    EXPECT_TRUE(across->styleKey.hasClass(jx::hashId("y")));
    EXPECT_FALSE(across->styleKey.hasClass(jx::hashId("x")));
    // The separator is not told about this change, yet its next getAxis must answer 0. Its style
    // classes are not checked again here.
    column->setAxis(0);
    EXPECT_EQ(across->getAxis(), 0) << "the axis is asked of the parent on every use";

    auto* stack = place(new QZStack, "stack", {0, 0, 10, 10});
    struct SizeCase {
        float scale;
        int32_t size;
    };
    // An empty stack asks for a 50 px square at scale 1, and the size grows with the scale: 50 *
    // 1.5 = 75.
    for (const SizeCase c : {SizeCase{1.0f, 50}, SizeCase{1.5f, 75}}) {
        stack->scale = c.scale;
        const PreferredSize s = stack->getPreferredContentSize(0);
        EXPECT_EQ(s.prefWidth, c.size);
        EXPECT_EQ(s.prefHeight, c.size);
    }
    // Back to scale 1, so that the padding below counts in plain pixels.
    stack->scale = 1.0f;
    auto* a = new QZWidget;
    auto* b = new QZWidget;
    stack->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
    stack->insertChildRelative(b, ChildRelation::Before, nullptr, 0);
    // The order is left, top, right, bottom. In the 100 x 60 stack that leaves 100-2-4 = 94 by
    // 60-3-5 = 52 at (2, 3).
    stack->setPadding(2, 3, 4, 5);
    stack->setRect({0, 0, 100, 60});
    root->layoutNow();
    // Both children get the same full content rectangle, one over the other; the stack does not
    // divide the space.
    for (QZWidget* child : {a, b})
        EXPECT_EQ(child->getRect(), (jx::RectT<int32_t>{2, 3, 94, 52}));

    auto* cover = new QZWidget;
    panel->insertChildRelative(cover, ChildRelation::Before, nullptr, 0);
    cover->setRect({10, 10, 300, 200});
    auto* backdrop = new QZBackdrop;
    cover->insertChildRelative(backdrop, ChildRelation::Before, nullptr, 0);
    // No setRect was called on the backdrop: insertion alone makes it cover its parent, in the
    // parent's own coordinates, hence the origin 0,0 although the cover sits at 10,10.
    EXPECT_EQ(backdrop->getRect(), (jx::RectT<int32_t>{0, 0, 300, 200}));
    // The watching pointer turns false when the widget is deleted, so it has to be made before die
    // is called.
    WidgetSafePtrT<QZWidget> alive(backdrop);
    // Taken after the insertion, so the count already includes the fade-in. An equal count after
    // die means that one animation replaced the other instead of running beside it.
    const int32_t before = ui->animations.runningCount();
    EXPECT_GE(before, 1) << "inserted: fading in";
    QZWidget::die(backdrop);
    ASSERT_TRUE(alive) << "the fade-out takes the deletion over";
    EXPECT_TRUE(backdrop->isDying());
    EXPECT_EQ(ui->animations.runningCount(), before) << "the fade-in gave way to the fade-out";

    auto* icon = place(new QZIcon, "icon", {0, 0, 16, 16});
    icon->setIcon(jx::hashId("save"));
    // Setting a second icon must take the first one's style class away, or rules for both icons
    // would match.
    icon->setIcon(jx::hashId("open"));
    EXPECT_FALSE(icon->styleKey.hasClass(jx::hashId("save")));
    EXPECT_TRUE(icon->styleKey.hasClass(jx::hashId("open")));
    // Left and right padding add up to 16, the value that both the minimum and the maximum width
    // must have, so the width is fixed.
    icon->setPadding(8, 8, 8, 8);
    const PreferredSize s = icon->getPreferredSize(0);
    EXPECT_EQ(s.minWidth, 16);
    EXPECT_EQ(s.maxWidth, 16);
}

// The backdrop's fades follow SmoothStep over 0.2 s of frame time; the fade-out ends in the deletion.
TEST_F(SmallWidgets, BackdropFadesOnTheFrameClock) {
    // Expected opacity t seconds after the start: it rises from 0.001 to 1 and stays there after
    // 0.2 s. Halfway, at 0.1 s, the eased factor is 0.25 * 2 = 0.5 and the opacity 0.5005.
    auto smoothStep = [](double t) {
        t = std::clamp(t / 0.2, 0.0, 1.0);
        return 0.001 + (1.0 - 0.001) * t * t * (3.0 - 2.0 * t);
    };
    // The frame clock moves only on frameTick, so it is brought to a known time before the
    // backdrop is inserted and its fade begins.
    backend.now = 10.0;
    toolkit->frameTick();
    auto* backdrop = new QZBackdrop;
    panel->insertChildRelative(backdrop, ChildRelation::Before, nullptr, 0);
    const double start = ui->now;
    ASSERT_GT(start, 0.0) << "the frame clock runs from the backend's time";
    // The last time lies past the 0.2 s of the fade and checks that the opacity stays at its end
    // value. The expectation uses ui->now, the clock the fade itself follows.
    for (const double at : {0.05, 0.1, 0.15, 0.25}) {
        backend.now = 10.0 + at;
        toolkit->frameTick();
        EXPECT_NEAR(backdrop->opacity, smoothStep(ui->now - start), 1e-3) << "fading in, " << at << " s";
    }
    EXPECT_FLOAT_EQ(backdrop->opacity, 1.0f);

    WidgetSafePtrT<QZWidget> alive(backdrop);
    QZWidget::die(backdrop);
    // Calling die does not move the frame clock, so this is the moment the fade-out starts, at
    // full opacity.
    const double hideStart = ui->now;
    for (const double at : {0.05, 0.1, 0.15}) {
        backend.now = 10.25 + at;
        toolkit->frameTick();
        // This has to be fatal, because the next line reads through the raw pointer, which dangles
        // once the widget is gone.
        ASSERT_TRUE(alive) << at;
        // The fade-in curve mirrored: 1.001 - 0.001 = 1 at the start and 1.001 - 1 = 0.001 at the
        // end.
        EXPECT_NEAR(backdrop->opacity, 1.001 - smoothStep(ui->now - hideStart), 1e-3)
            << "fading out, " << at << " s";
    }
    // The loop starts 0.15 s into the fade-out and ends as soon as the widget is gone. The limit
    // of four ticks turns a missing deletion into a failed check instead of an endless loop.
    for (int i = 0; i < 4 && alive; ++i) {
        backend.now += 0.05;
        toolkit->frameTick();
    }
    EXPECT_FALSE(alive) << "deleted when the fade-out ends";
    EXPECT_LE(ui->now - hideStart, 0.3);
}

using TypeRecords = StyledTreeFixture;

// Each control is checked twice: first its type record alone, then in a styled tree, where a rule
// written with its class name has to reach it.
TEST_F(TypeRecords, ChainsClassIdsAndElementNames) {
    struct Case {
        std::function<QZWidget*()> make;
        const char* chain; // from TypedObject down
    };
    // A class without a type record of its own reports its base's. QZSwitchThumb ends at QZWidget,
    // so the name, the id and the style rule used for it below are those of QZWidget.
    const Case cases[] = {
        {[] { return new QZButton; }, "TypedObject QZWidget QZButton"},
        {[] { return new QZLinkButton; }, "TypedObject QZWidget QZButton QZLinkButton"},
        {[] { return new QZLabel; }, "TypedObject QZWidget QZLabel"},
        {[] { return new QZLabeledControl; }, "TypedObject QZWidget QZLabeledControl"},
        {[] { return new QZCheckBox; }, "TypedObject QZWidget QZLabeledControl QZCheckBox"},
        {[] { return new QZRadioButton; }, "TypedObject QZWidget QZLabeledControl QZCheckBox QZRadioButton"},
        {[] { return new QZToggleButton; }, "TypedObject QZWidget QZToggleButton"},
        {[] { return new QZCheckmark; }, "TypedObject QZWidget QZToggleButton QZCheckmark"},
        {[] { return new QZScrollBar; }, "TypedObject QZWidget QZScrollBar"},
        {[] { return new QZScrollBarThumb; }, "TypedObject QZWidget QZScrollBarThumb"},
        {[] { return new QZSlider; }, "TypedObject QZWidget QZSlider"},
        {[] { return new QZSliderThumb; }, "TypedObject QZWidget QZSliderThumb"},
        {[] { return new QZSliderRange; }, "TypedObject QZWidget QZSliderRange"},
        {[] { return new QZSwitch; }, "TypedObject QZWidget QZSwitch"},
        {[] { return new QZSwitchThumb; }, "TypedObject QZWidget"},
        {[] { return new QZMover; }, "TypedObject QZWidget QZMover"},
        {[] { return new QZResizer; }, "TypedObject QZWidget QZResizer"},
        {[] { return new QZProgressSpinner; }, "TypedObject QZWidget QZProgressSpinner"},
        {[] { return new QZSeparator; }, "TypedObject QZWidget QZSeparator"},
        {[] { return new QZStack; }, "TypedObject QZWidget QZStack"},
        {[] { return new QZBackdrop; }, "TypedObject QZWidget QZBackdrop"},
        {[] { return new QZBox; }, "TypedObject QZWidget QZBox"},
        {[] { return new QZIcon; }, "TypedObject QZWidget QZIcon"},
        {[] { return new QZDragInfoTextWidget; },
         "TypedObject QZWidget QZWidgetArrayBased QZBoxLayout QZDragInfoTextWidget"},
    };
    QZWidget* r = makeRoot({0, 0, 400, 400});
    for (const Case& c : cases) {
        QZWidget* w = c.make();
        // The array must hold the whole chain; the longest one here has five names.
        const char* names[16] = {};
        const char* own = w->getClassNameChain(names);
        std::string chain;
        // The depth is the index of the last name, not the number of names, so the loop includes
        // it: QZButton has depth 2 and three names.
        for (int i = 0; i <= w->getTypeDepth(); ++i)
            chain += (i ? " " : "") + std::string(names[i]);
        EXPECT_EQ(chain, c.chain);
        const std::string name = own;
        EXPECT_EQ(w->getClassNameString().view(), name);
        // The id is the hash of the class's own name, not of the whole chain.
        EXPECT_EQ(w->getClassID(), fnv1a(name)) << name;
        // The class name is the element name rules match.
        replaceSheets(name + " { color: #0a0b0c; }");
        // The new sheet goes in first, then a fresh root, then the widget, so that the widget is
        // styled under this case's rule alone.
        r = makeRoot({0, 0, 400, 400});
        r->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({0, 0, 100, 30});
        settleTree();
        const css::ComputedStyle* entry = w->getCurrentStyleEntry();
        EXPECT_NE(entry, nullptr) << name;
        // The rule is the only source of colour in the sheet, so any non-zero value shows that it
        // matched; the exact colour is not compared.
        EXPECT_NE(w->getInheritedColor('L'), 0u) << name << " matched by its element name";
    }
}

} // namespace
} // namespace qz::testing
