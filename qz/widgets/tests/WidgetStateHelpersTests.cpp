// The state and CSS-class helpers every control drives its look with, and the skin expansion that grows
// a bordered widget's hit area and its transitions' reference length.
#include "qz/core/QZWidget.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleTable.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

using StateHelpers = StyledTreeFixture;

// Style keys hold classes as hashes, so the tests must build theirs with the same function to
// compare slots.
QZID classId(const char* name) {
    return jx::hashId(name);
}

// One widget goes through all cases. Its state is set by hand, the tree is settled, and whatever
// flags appear after that come from changeState.
TEST_F(StateHelpers, ChangeStateSetsAndClearsOnlyTheGivenBits) {
    struct Case {
        uint32_t before;
        uint32_t bits;
        bool on;
        uint32_t after;
        // Whether the call asks for a repaint; setting a bit that is set, or clearing one that is
        // clear, must not.
        bool repaints;
    };
    const Case cases[] = {
        {0, StateBits::Pressed, true, StateBits::Pressed, true},
        {StateBits::Pressed, StateBits::Pressed, true, StateBits::Pressed, false},
        {StateBits::Pressed | StateBits::Active, StateBits::Pressed, false, StateBits::Active, true},
        {StateBits::Active, StateBits::Pressed, false, StateBits::Active, false},
        {0, StateBits::Link | StateBits::Visited, true, StateBits::Link | StateBits::Visited, true},
        {StateBits::Link, 0x40000, true, StateBits::Link | 0x40000, true},
        // Bits above the widget state are not the caller's to change.
        {0, 0x800000, true, 0, false},
    };
    addSheet("QZWidget { color: red; }");
    QZWidget* r = makeRoot();
    QZWidget* w = addChild(r, nullptr, {0, 0, 10, 10});
    for (const Case& c : cases) {
        // Swaps the widget state bits for the case's own and sets a style mark outside the mask by
        // hand, so the check below can tell whether changeState left it alone.
        w->state = (w->state & ~StateBits::Mask) | c.before | StyleMarkBits::ClassInRules;
        // Clears the repaint request left from the case before; without it the checks for no
        // repaint would fail.
        settleTree();
        w->changeState(c.bits, c.on);
        EXPECT_EQ(w->state & StateBits::Mask, c.after)
            << std::hex << c.before << " " << c.bits << " " << c.on;
        EXPECT_TRUE(w->state & StyleMarkBits::ClassInRules) << "the style bookkeeping above stays";
        EXPECT_EQ((w->getFlags() & WidgetFlags::NeedsPaint) != 0, c.repaints)
            << std::hex << c.before << " " << c.bits;
    }
}

// The widget repaints for any changed bit, but matching its style again is needed just where a
// rule tests that bit. The padding case goes one step further and asks for layout too.
TEST_F(StateHelpers, ChangeStateRestylesOnlyForBitsTheRulesTest) {
    struct Case {
        const char* sheet;
        uint32_t bits;
        bool restyles;
        bool relayouts; // the entries of the two states differ in what moves boxes
    };
    const Case cases[] = {
        {".b:checked { color: blue; }", StateBits::Active, true, false},
        {".b:active { color: blue; }", StateBits::Pressed, true, false},
        {".b:checked { color: blue; }", StateBits::Hovered, false, false},
        {".b:hover { padding-left: 7px; }", StateBits::Hovered, true, true},
        {".b { color: blue; }", StateBits::Pressed, false, false},
    };
    for (const Case& c : cases) {
        // Replaces the rules of the case before, since rules left behind would make other bits
        // count as tested.
        replaceSheets(c.sheet);
        QZWidget* r = makeRoot();
        QZWidget* w = addChild(r, "b", {0, 0, 20, 20});
        settleTree();
        // The flags must be clean before the change, or the checks after it would prove nothing.
        ASSERT_FALSE(w->getFlags() & WidgetFlags::StyleDirty);
        ASSERT_EQ(w->getLayoutLevel(), 0);
        w->changeState(c.bits, true);
        EXPECT_TRUE(w->getFlags() & WidgetFlags::NeedsPaint) << c.sheet;
        EXPECT_EQ((w->getFlags() & WidgetFlags::StyleDirty) != 0, c.restyles) << c.sheet;
        // Level 3 is expected where the two states differ in padding; a change of colour must stay
        // below it.
        EXPECT_EQ(w->getLayoutLevel() == 3, c.relayouts) << c.sheet;
        if (c.relayouts) {
            EXPECT_EQ(w->padding[0], 7) << "the new state's padding is applied at once";
        }
    }
}

// The change happens on a, but the rule colours the widget after it, so the repaint request must
// show up on b.
TEST_F(StateHelpers, ChangeStateRepaintsSiblingsWhoseRulesWatchIt) {
    replaceSheets(".a:checked + .b { color: blue; }");
    QZWidget* r = makeRoot();
    QZWidget* a = addChild(r, "a", {0, 0, 20, 20});
    QZWidget* b = addChild(r, "b", {20, 0, 20, 20});
    settleTree();
    a->changeState(StateBits::Active, true);
    EXPECT_TRUE(b->getFlags() & WidgetFlags::NeedsPaint);
    // Settling takes b's repaint request away, so the next check sees what hovering alone does.
    settleTree();
    a->changeState(StateBits::Hovered, true);
    EXPECT_FALSE(b->getFlags() & WidgetFlags::NeedsPaint) << "hovering is not watched by the sibling rule";
}

// Classes added by code fill the slots from 0 without gaps. Removing b from a, b, c moves c into
// slot 1 and zeroes slot 2; removing a class that isn't there changes nothing and causes no
// restyle.
TEST_F(StateHelpers, RemoveClassMovesTheLaterClassesDown) {
    struct Case {
        const char* added[3];
        const char* removed;
        const char* left[3];
        bool restyles;
    };
    const Case cases[] = {
        {{"axis-x", "focus", nullptr}, "axis-x", {"focus", nullptr, nullptr}, true},
        {{"a", "b", "c"}, "b", {"a", "c", nullptr}, true},
        {{"a", "b", "c"}, "c", {"a", "b", nullptr}, true},
        {{"a", "b", nullptr}, "z", {"a", "b", nullptr}, false},
        // A class of the css-class text stays (only code-added classes are removed), but the widget restyles.
        {{"a", nullptr, nullptr}, "text", {"a", nullptr, nullptr}, true},
    };
    addSheet(".a { color: red; }");
    QZWidget* r = makeRoot();
    for (const Case& c : cases) {
        QZWidget* w = addChild(r, "text", {0, 0, 10, 10});
        // Null entries pad the shorter lists and are skipped, so the slots they stand for stay 0.
        for (const char* name : c.added)
            if (name) w->addCssClass(classId(name));
        settleTree();
        w->removeClass(classId(c.removed));
        // A null in the expected list stands for an empty slot, which holds 0.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w->styleKey.classes[i], c.left[i] ? classId(c.left[i]) : 0u)
                << c.removed << " slot " << i;
        EXPECT_EQ(w->styleKey.classes[3], 0u);
        // The class given as text has a slot of its own behind those for added classes, so moving
        // the others down must not touch it.
        EXPECT_EQ(w->styleKey.classes[4], classId("text"));
        EXPECT_EQ((w->getFlags() & WidgetFlags::StyleDirty) != 0, c.restyles) << c.removed;
        // Each case gets a new widget, so no class is carried over into the next one.
        delete w;
    }
}

// Goes by the resulting colour and not by flags. The class rule outranks the type rule, so the
// widget is blue with the class and red without it.
TEST_F(StateHelpers, RemovingAClassChangesTheMatchedStyle) {
    addSheet("QZWidget { color: #ff0000; } .axis-x { color: #0000ff; }");
    QZWidget* r = makeRoot();
    QZWidget* w = addChild(r, nullptr, {0, 0, 10, 10});
    w->addCssClass(classId("axis-x"));
    settleTree();
    // Remembers the colour as the widget reports it, so the comparisons don't depend on how
    // colours are packed.
    const uint32_t blue = w->getInheritedColor('L');
    w->removeClass(classId("axis-x"));
    settleTree();
    EXPECT_NE(w->getInheritedColor('L'), blue);
    w->addCssClass(classId("axis-x"));
    settleTree();
    EXPECT_EQ(w->getInheritedColor('L'), blue);
}

// The rule names the class on an ancestor, so removing it affects the part inside and the mark for
// restyling children must be set on the widget that lost the class.
TEST_F(StateHelpers, RemoveClassRestylesChildrenWhenDescendantRulesUseIt) {
    addSheet(".axis-x .part { color: blue; }");
    QZWidget* r = makeRoot();
    QZWidget* w = addChild(r, nullptr, {0, 0, 10, 10});
    addChild(w, "part", {0, 0, 5, 5});
    w->addCssClass(classId("axis-x"));
    settleTree();
    w->removeClass(classId("axis-x"));
    EXPECT_TRUE(w->getFlags() & WidgetFlags::RestyleChildren);
}

TEST_F(StateHelpers, RemoveClassRestylesTheSiblingsItsSiblingRulesReach) {
    addSheet("QZWidget { color: #ff0000; } .axis-x + .part { color: #0000ff; }");
    QZWidget* r = makeRoot();
    QZWidget* w = addChild(r, nullptr, {0, 0, 10, 10});
    // Added directly after w, as the + in the rule matches the immediately following sibling.
    QZWidget* next = addChild(r, "part", {0, 10, 10, 10});
    w->addCssClass(classId("axis-x"));
    settleTree();
    const uint32_t blue = next->getInheritedColor('L');
    w->removeClass(classId("axis-x"));
    // Checked before the tree is settled: the removal itself has to mark the sibling, otherwise
    // settling would have no reason to match it again.
    EXPECT_TRUE(next->getFlags() & WidgetFlags::StyleDirty);
    settleTree();
    EXPECT_NE(next->getInheritedColor('L'), blue);
}

// A 2-px border at scale 1.5 reaches 3 px beyond each edge of the widget.
TEST_F(StateHelpers, SkinExpandGrowsHitAreaAndTransitionLength) {
    addSheet(".framed { border: 2px solid black; } .plain { color: red; }");
    QZWidget* r = makeRoot();
    QZWidget* framed = addChild(r, "framed", {10, 10, 40, 20});
    QZWidget* plain = addChild(r, "plain", {60, 10, 40, 20});
    // Set on the root, and the expected values of both children count on it: the 2 px border
    // becomes 2 * 1.5 = 3.
    r->setScaleFactor(1.5f, true);
    settleTree();

    // The margins are in scaled pixels, the same unit as the widget's rect and the hit points
    // below.
    const SkinMargins e = framed->getSkinExpand();
    EXPECT_EQ(e.left, 3);
    EXPECT_EQ(e.top, 3);
    EXPECT_EQ(e.right, 3);
    EXPECT_EQ(e.bottom, 3);
    EXPECT_TRUE(plain->getSkinExpand().isZero());

    struct Case {
        QZWidget* widget;
        // Relative to the widget's own top left corner, so points inside the left or top border
        // are negative.
        jx::Vec2T<int32_t> point;
        int32_t code;
    };
    // The framed widget is 40 x 20, so with 3 px around it x runs from -3 to 42 and y from -3 to
    // 22; 43 and 23 are the first misses. The plain one ends at its rect, 0 to 39 and 0 to 19.
    const Case cases[] = {
        {framed, {-3, -3}, HitCode::WidgetAndChildren},
        {framed, {-4, 0}, HitCode::Miss},
        {framed, {42, 22}, HitCode::WidgetAndChildren},
        {framed, {43, 0}, HitCode::Miss},
        {framed, {0, 23}, HitCode::Miss},
        {plain, {-1, 0}, HitCode::Miss},
        {plain, {39, 19}, HitCode::WidgetAndChildren},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.widget->hitTest(c.point, false), c.code) << c.point.x << "," << c.point.y;

    // The function takes the style entry by reference, so a null must stop the test here.
    const css::ComputedStyle* entry = framed->getCurrentStyleEntry();
    ASSERT_NE(entry, nullptr);
    // A corner radius refers to the smaller side of the box, borders included, in unscaled pixels.
    EXPECT_FLOAT_EQ(css::transitionReferenceLength(framed, 0, css::PropBorderTopLeftRadius, *entry),
                    26.0f / 1.5f);
    // Has no border, so the smaller side stays 20 and gives 20 / 1.5, about 13.3, against 26 /
    // 1.5, about 17.3, above. The framed widget's entry is passed here as well, which shows that
    // the border counted is the widget's own.
    EXPECT_FLOAT_EQ(css::transitionReferenceLength(plain, 0, css::PropBorderTopLeftRadius, *entry),
                    20.0f / 1.5f);
}

} // namespace
} // namespace qz::testing
