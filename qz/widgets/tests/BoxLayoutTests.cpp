// The box layout's measure and pass: random layouts against an independent Python transcription of the
// layout rules, and the tables of the cases that matter (growth and shrink shares, squeeze, equal
// distributions, cross gravity, reverse order, weights, overflow modes, scrolling and bad input).
#include "BoxLayoutTestSupport.h"
#include "qz/core/tests/StyleTestSupport.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/ComputedStyle.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Writes a rectangle as "x y w h", so that one comparison covers the whole rectangle and a failed
// EXPECT_EQ prints its four numbers.
std::string describe(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
           std::to_string(r.h);
}

class BoxLayoutOracle : public BoxLayoutFixture {};

// Reads the generated table as a stream of blocks: one "layout" line, as many "child" lines as its
// count says, one "pref" line, one line with the overflow range, and one "rect" line for each
// child that is not gone. The lines carry no index, so the reads below must stay in exactly this
// order; a read too many or too few shifts the rest of the table, which the tag checks turn into a
// stop.
TEST_F(BoxLayoutOracle, RandomLayoutsMatchThePythonTranscription) {
    std::ifstream in(QZ_BOX_LAYOUT_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    std::string line;
    int layouts = 0;
    int placed = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        int axis, crossSize, crossAlign, distribution, mainAlign, dragResize, reverse, overflow, spacing;
        int x, y, w, h, pl, pt, pr, pb, parentLength, askW, askH, count;
        f >> tag >> axis >> crossSize >> crossAlign >> distribution >> mainAlign >> dragResize >> reverse >>
            overflow >> spacing >> x >> y >> w >> h >> pl >> pt >> pr >> pb >> parentLength >> askW >> askH >>
            count;
        ASSERT_TRUE(f && tag == "layout") << line;
        // The table states the parent width its results belong to. A fixture whose parent has
        // another width stops here, before anything is compared with numbers made for a different
        // parent.
        ASSERT_EQ(parentLength, parent->rect.w);
        // Copied now because line is overwritten by the child, pref and rect lines that follow.
        const std::string where = "layout " + std::to_string(layouts) + ": " + line;
        QZBoxLayout* box = makeBox(axis, {x, y, w, h});
        box->setSpacing(spacing);
        box->setPadding(pl, pt, pr, pb);
        box->setCrossAxisSize(crossSize);
        box->setCrossAxisAlign(crossAlign);
        box->setDistribution(LayoutDistribution(distribution));
        box->setMainAxisAlign(mainAlign);
        // The drag mode goes in before the children exist, since a change of mode resets the
        // weights of children already in the box.
        box->setGapDragMode(dragResize);
        box->setReverseOrder(reverse != 0);
        box->setOverflow(overflow);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            std::istringstream c(line);
            int visibility, gravity, dependency, k;
            PreferredSize s;
            double weight;
            c >> tag >> visibility >> gravity >> s.minWidth >> s.prefWidth >> s.maxWidth >> s.minHeight >>
                s.prefHeight >> s.maxHeight >> dependency >> k >> weight;
            ASSERT_TRUE(c && tag == "child") << line;
            auto* child = new SizedChild(s, dependency, k);
            child->setGravity(uint32_t(gravity));
            // With no reference child, Before puts the new child at the end of the list. List
            // order is therefore table order, which the reading of the rect lines below depends
            // on.
            box->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
            child->setVisibility(uint32_t(visibility));
            // Set after the insertion, because the box gives a new child a default weight of its
            // own (1.0 in the adaptive mode) that is not the table's.
            child->attachedValue.setDouble(weight);
        }
        PreferredSize expected;
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream p(line);
        p >> tag >> expected.minWidth >> expected.prefWidth >> expected.maxWidth >> expected.minHeight >>
            expected.prefHeight >> expected.maxHeight >> expected.dependency;
        ASSERT_TRUE(p && tag == "pref") << line;
        // The measure is checked before the pass, with the width and height the table offers
        // rather than those of the box's rectangle.
        EXPECT_EQ(box->getPreferredContentSize(packAvailable(askW, askH)), expected) << where;

        ASSERT_TRUE(std::getline(in, line));
        std::istringstream rg(line);
        int range = 0;
        rg >> tag >> range;
        relayout(box);
        EXPECT_EQ(box->getOverflowRange(), range) << where;
        int index = 0;
        // The loop's increment also runs after continue, so index counts gone children too: the
        // number in a failure message is the position in the child list, not the number of rect
        // lines read.
        for (QZWidget* child = box->firstChild(); child; child = child->nextInList(), ++index) {
            if (child->isGone()) continue;
            ASSERT_TRUE(std::getline(in, line));
            std::istringstream rr(line);
            Rect r;
            rr >> tag >> r.x >> r.y >> r.w >> r.h;
            ASSERT_TRUE(rr && tag == "rect") << line;
            EXPECT_EQ(describe(child->rect), describe(r)) << where << " child " << index;
            ++placed;
        }
        delete box;
        ++layouts;
        // EXPECT failures do not leave the loop by themselves, so this ends it after the first
        // layout that differs. The counts below may then fail too, merely because the loop ended
        // early.
        if (::testing::Test::HasFailure()) break;
    }
    // An empty or truncated table could pass the loop without one wrong comparison; the two counts
    // make that a failure.
    EXPECT_EQ(layouts, 1500);
    EXPECT_GT(placed, 20000);
}

// --- The main-axis shares.

struct ShareCase {
    const char* name;
    LayoutDistribution distribution;
    int32_t overflow;
    int32_t spacing;
    // Width of the box, which lies on the x axis; the height is 20 for each case.
    int32_t length;
    std::vector<PreferredSize> children;
    std::vector<uint32_t> gravities; // empty: 0 for every child
    std::vector<int32_t> widths;
    std::vector<int32_t> xs;
};

class BoxLayoutShares : public BoxLayoutFixture {};

// Each case is laid out once on the x axis. In the first, the preferred 100 and 50 and the gap of
// 10 leave 140 of 300 to share. The expected gains of 62 and 78 match growable rooms of about 200
// and 250, so a maximum of 10000 counts only up to about the length of the row; rooms of 9900 and
// 9950 would split the 140 into 70 and 70.
TEST_F(BoxLayoutShares, GrowShrinkSqueezeAndEqualShares) {
    // In the shrink case 130 + 80 exceeds 170 by 40; the rooms above the minimums are 30 and 10,
    // so cuts of 30 and 10 leave 100 and 70. Squeeze finds no such room and takes the excess of 60
    // from 100 and 50 in the ratio 2 : 1, leaving 60 and 30. Equal uses the larger 70 for both and
    // leaves 255 of 400 unused, while equal-available divides the whole 200 into halves whatever
    // the preferred 40 and 70.
    const ShareCase cases[] = {
        {"spare space in proportion to growable room",
         LayoutDistribution::Available,
         0,
         10,
         300,
         {{0, 100, 10000, 0, 10, 10}, {0, 50, 10000, 0, 10, 10}},
         {},
         {162, 128},
         {0, 172}},
        {"preferred never grows",
         LayoutDistribution::Preferred,
         0,
         10,
         300,
         {{0, 100, 10000, 0, 10, 10}, {0, 50, 10000, 0, 10, 10}},
         {},
         {100, 50},
         {0, 110}},
        {"gravity grows only children stretched along the axis",
         LayoutDistribution::Gravity,
         0,
         0,
         300,
         {{0, 100, 10000, 0, 10, 10}, {0, 50, 10000, 0, 10, 10}},
         {3, 1},
         {250, 50},
         {0, 250}},
        {"overflow cut by shrinkable room",
         LayoutDistribution::Preferred,
         0,
         0,
         170,
         {{100, 130, 200, 0, 10, 10}, {70, 80, 200, 0, 10, 10}},
         {},
         {100, 70},
         {0, 100}},
        {"nothing shrinkable keeps the preferred sizes",
         LayoutDistribution::Preferred,
         0,
         0,
         170,
         {{130, 130, 200, 0, 10, 10}, {80, 80, 200, 0, 10, 10}},
         {},
         {130, 80},
         {0, 130}},
        {"squeeze cuts below the minimums by their share",
         LayoutDistribution::Preferred,
         4,
         0,
         90,
         {{100, 100, 200, 0, 10, 10}, {50, 50, 200, 0, 10, 10}},
         {},
         {60, 30},
         {0, 60}},
        {"equal gives every child the largest preferred size",
         LayoutDistribution::Equal,
         0,
         5,
         400,
         {{0, 40, 10000, 0, 10, 10}, {0, 70, 10000, 0, 10, 10}},
         {},
         {70, 70},
         {0, 75}},
        {"equal-available shares the spare space equally",
         LayoutDistribution::EqualAvailable,
         0,
         0,
         200,
         {{0, 40, 10000, 0, 10, 10}, {0, 70, 10000, 0, 10, 10}},
         {},
         {100, 100},
         {0, 100}},
        {"an invisible child keeps its space",
         LayoutDistribution::Preferred,
         0,
         10,
         300,
         {{0, 30, 100, 0, 10, 10}, {0, 40, 100, 0, 10, 10}, {0, 50, 100, 0, 10, 10}},
         {},
         {30, 40, 50},
         {0, 40, 90}},
    };
    for (const ShareCase& c : cases) {
        QZBoxLayout* box = makeBox(0, {0, 0, c.length, 20});
        box->setDistribution(c.distribution);
        box->setOverflow(c.overflow);
        box->setSpacing(c.spacing);
        for (size_t i = 0; i < c.children.size(); ++i)
            add(box, c.children[i], c.gravities.empty() ? 0 : c.gravities[i]);
        // The case is picked by a word in its name, so that word must stay there for the middle
        // child to be hidden. Visibility 1 keeps both its width and its gap: the third child
        // starts at 30 + 10 + 40 + 10 = 90.
        if (std::string(c.name).find("invisible") != std::string::npos) box->getChildAt(1)->setVisibility(1);
        relayout(box);
        std::vector<int32_t> xs;
        for (QZWidget* w = box->firstChild(); w; w = w->nextInList())
            xs.push_back(w->rect.x);
        EXPECT_EQ(widths(box), c.widths) << c.name;
        EXPECT_EQ(xs, c.xs) << c.name;
        delete box;
    }
}

// The gone child sits between two counted ones and adds neither its size nor a second gap: minimum
// 40 + 30 + 10 = 80, preferred 50 + 40 + 10 = 100, maximum 60 + 50 + 10 = 120. Across the axis the
// largest child counts, which gives a minimum of 5 and a preferred 12; the maximum reported is
// that same 12, not the children's 20 or 30.
TEST_F(BoxLayoutShares, SqueezeReportsNoMinimumAndAGoneChildTakesNothing) {
    QZBoxLayout* box = makeBox(0, {0, 0, 300, 20});
    box->setSpacing(10);
    add(box, {40, 50, 60, 5, 10, 20});
    SizedChild* gone = add(box, {40, 50, 60, 5, 10, 20});
    add(box, {30, 40, 50, 5, 12, 30});
    gone->setVisibility(2);
    const PreferredSize plain =
        box->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    EXPECT_EQ(plain, (PreferredSize{80, 100, 120, 5, 12, 12, 0}));
    // Squeeze may cut children below their minimums, so a box in that mode reports a minimum of 0
    // along its axis in place of the 80 above.
    box->setOverflow(BoxOverflow::Squeeze);
    EXPECT_EQ(box->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).minWidth, 0);
    // With these two switches the box reports 10000 in place of the maximums of 120 and 12
    // measured above.
    box->setIgnoreMaxMain(true);
    box->setIgnoreMaxCross(true);
    const PreferredSize ignoring =
        box->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    EXPECT_EQ(ignoring.maxWidth, 10000);
    EXPECT_EQ(ignoring.maxHeight, 10000);
    relayout(box);
    // getChildAt counts the gone child, so index 2 is the third one added. It starts at 50 + 10,
    // after the first child and a single gap.
    EXPECT_EQ(box->getChildAt(2)->rect.x, 60);
}

TEST_F(BoxLayoutShares, NoChildrenOrOnlyGoneChildrenMeasureNothing) {
    // Round 0 has no child, round 1 a gone child under Gravity, round 2 a gone child under Equal,
    // which has to find a largest size among none. The spacing of 7 matters: counting gaps as
    // children minus one without a check for zero would measure -7.
    for (int gone = 0; gone < 3; ++gone) {
        QZBoxLayout* box = makeBox(1, {0, 0, 100, 100});
        box->setSpacing(7);
        box->setDistribution(gone == 2 ? LayoutDistribution::Equal : LayoutDistribution::Gravity);
        if (gone) add(box, {10, 20, 30, 10, 20, 30})->setVisibility(2);
        EXPECT_EQ(box->getPreferredContentSize(packAvailable(300, 300)),
                  (PreferredSize{0, 0, 0, 0, 0, 0, 0}));
        relayout(box);
        EXPECT_EQ(box->getOverflowRange(), 0);
        delete box;
    }
}

// --- Across the axis, order and weights.

struct CrossCase {
    const char* name;
    // 0 sizes the child by its gravity, 1 gives it the preferred size, 2 the available size held
    // to its maximum.
    int32_t crossSize;
    // 0 centres the child, 1 puts it at the start, 2 at the end, 3 follows its gravity.
    int32_t crossAlign;
    uint32_t gravity;
    Rect expected;
};

// The child prefers a height of 30 and allows 10 to 80 in a box 100 high. At its preferred height
// it ends at 100 - 30 = 70 or is centred at 35. Stretched by both gravity bits it stops at the
// maximum of 80, and the 20 left over are split around it, so y is 10. The width stays at the
// preferred 50 because no case asks for growth along x.
TEST_F(BoxLayoutShares, CrossAxisSizeAndAlignment) {
    const CrossCase cases[] = {
        {"gravity align, bottom only: at the end", 1, 3, GravityBits::Bottom, {0, 70, 50, 30}},
        {"gravity align, top only: at the start", 1, 3, GravityBits::Top, {0, 0, 50, 30}},
        {"gravity align, both: centred", 1, 3, GravityBits::Top | GravityBits::Bottom, {0, 35, 50, 30}},
        {"gravity size, both: stretched up to the maximum",
         0,
         3,
         GravityBits::Top | GravityBits::Bottom,
         {0, 10, 50, 80}},
        {"available size: the maximum", 2, 1, 0, {0, 0, 50, 80}},
        {"center", 1, 0, 0, {0, 35, 50, 30}},
        {"end", 1, 2, 0, {0, 70, 50, 30}},
    };
    for (const CrossCase& c : cases) {
        QZBoxLayout* box = makeBox(0, {0, 0, 200, 100});
        box->setCrossAxisSize(c.crossSize);
        box->setCrossAxisAlign(c.crossAlign);
        add(box, {0, 50, 100, 10, 30, 80}, c.gravity);
        relayout(box);
        EXPECT_EQ(describe(box->firstChild()->rect), describe(c.expected)) << c.name;
        delete box;
    }
}

// The children take 30 and 50 with a gap of 10. In normal order the second starts at 30 + 10 = 40;
// reversed, the last child comes first and the first one starts at 50 + 10 = 60. The list itself
// keeps its order, so firstChild and lastChild name the same widgets throughout.
TEST_F(BoxLayoutShares, ReverseOrderAxisYAndMainAlignment) {
    QZBoxLayout* box = makeBox(1, {0, 0, 40, 200});
    box->setSpacing(10);
    add(box, {0, 10, 100, 0, 30, 100});
    add(box, {0, 10, 100, 0, 50, 100});
    relayout(box);
    EXPECT_EQ(box->firstChild()->rect.y, 0);
    EXPECT_EQ(box->lastChild()->rect.y, 40);
    box->setReverseOrder(true);
    relayout(box);
    EXPECT_EQ(box->lastChild()->rect.y, 0);
    EXPECT_EQ(box->firstChild()->rect.y, 60);
    // The box also records its arrangement in the layout mode bits of the widget flags: 4 for this
    // reversed column, and 2 after the switch to the x axis below. The setters keep the bits
    // current, so no layout pass is needed before reading them.
    EXPECT_EQ((box->getFlags2() & WidgetFlags2::LayoutModeMask) >> WidgetFlags2::LayoutModeShift, 4u);
    // The content is 30 + 10 + 50 = 90 long and leaves 110 of 200. Alignment 3 puts that space
    // ahead of the content, and alignment 1 puts half of it there, 55.
    box->setMainAxisAlign(3);
    relayout(box);
    EXPECT_EQ(box->lastChild()->rect.y, 110);
    box->setMainAxisAlign(1);
    relayout(box);
    EXPECT_EQ(box->lastChild()->rect.y, 55);
    box->setAxis(0);
    EXPECT_EQ((box->getFlags2() & WidgetFlags2::LayoutModeMask) >> WidgetFlags2::LayoutModeShift, 2u);
    // Changing the axis swaps the style class: "axis-x" must be present and "axis-y" gone, or
    // rules for both axes would match the box. Both slots are searched because the test does not
    // fix the order of the classes.
    EXPECT_TRUE(box->styleKey.classes[0] == jx::hashId("axis-x") ||
                box->styleKey.classes[1] == jx::hashId("axis-x"));
    EXPECT_TRUE(box->styleKey.classes[0] != jx::hashId("axis-y") &&
                box->styleKey.classes[1] != jx::hashId("axis-y"));
}

TEST_F(BoxLayoutShares, StyleTextAlignSetsTheMainAxisAlignment) {
    // The computed style's alignment byte: 5 left, 6 center, 7 right; other values leave the setting.
    struct Case {
        uint8_t textAlign;
        // The alignment set by hand before the style arrives; it differs from the result in the
        // cases that expect a change.
        int32_t before;
        bool changed;
        int32_t after;
        int32_t firstX; // a 30-pixel child in a 100-pixel row
    };
    // Left, centre and right become the alignments 0, 1 and 3, which put the child at 0, (100 -
    // 30) / 2 = 35 and 100 - 30 = 70. The fourth case maps to the alignment already set and so
    // reports no change.
    const Case cases[] = {
        {5, 3, true, 0, 0},   {6, 0, true, 1, 35},  {7, 0, true, 3, 70},
        {6, 1, false, 1, 35}, {0, 3, false, 3, 70}, {3, 1, false, 1, 35},
    };
    for (const Case& c : cases) {
        QZBoxLayout* box = makeBox(0, {0, 0, 100, 20});
        add(box, {0, 30, 30, 0, 10, 10});
        box->setMainAxisAlign(c.before);
        // This pass clears the Dirty bit, so that the bit read after takeStyleSettings can only
        // come from that call.
        relayout(box);
        css::ComputedStyle style{};
        style.textAlign = c.textAlign;
        EXPECT_EQ(box->takeStyleSettings(&style), c.changed) << int(c.textAlign) << " from " << c.before;
        EXPECT_EQ(box->getMainAxisAlign(), c.after) << int(c.textAlign) << " from " << c.before;
        EXPECT_EQ((box->settings & BoxSettings::Dirty) != 0, c.changed) << int(c.textAlign);
        relayout(box);
        EXPECT_EQ(box->firstChild()->rect.x, c.firstX) << int(c.textAlign) << " from " << c.before;
        delete box;
    }
    // A null style counts as no change.
    EXPECT_FALSE(makeBox(0, {0, 0, 100, 20})->takeStyleSettings(nullptr));
}

// Under Available the only child fills the row, so its width tells whether a pass has run since
// the resize. Without the setting it stays at 100 and Dirty remains set until layoutNow; with
// LayoutWhenResized it is 160 as soon as setRect returns, and the later layoutNow leaves it there.
TEST_F(BoxLayoutShares, AResizeLaysOutAtOnceOnlyWhenAskedTo) {
    for (bool atOnce : {false, true}) {
        QZBoxLayout* box = makeBox(0, {0, 0, 100, 20});
        box->setDistribution(LayoutDistribution::Available);
        SizedChild* child = add(box, {0, 10, 1000, 0, 10, 10});
        relayout(box);
        ASSERT_EQ(child->rect.w, 100);
        if (atOnce) box->settings |= BoxSettings::LayoutWhenResized;
        box->setRect({0, 0, 160, 20});
        EXPECT_EQ(child->rect.w, atOnce ? 160 : 100) << atOnce;
        EXPECT_EQ((box->settings & BoxSettings::Dirty) != 0, !atOnce) << "a resize leaves a pass due";
        box->layoutNow();
        EXPECT_EQ(child->rect.w, 160) << atOnce;
        delete box;
    }
}

class BoxLayoutStyled : public StyledTreeFixture {};

// An explicit spacing wins over the style, and the style's gap wins over the default of 5. A box
// on the x axis reads column-gap and one on the y axis row-gap, so a sheet that sets only the
// other gap gives the default. A gap of 0 is a set value and must not be taken for a missing one.
TEST_F(BoxLayoutStyled, SpacingIsExplicitOrTheAxisGapOfTheStyleOrTheDefault) {
    struct Case {
        const char* sheet;
        int32_t axis;
        int32_t explicitSpacing; // kUnsetSize: none
        int32_t spacing;
    };
    const Case cases[] = {
        {".q{column-gap:7px;row-gap:3px}", 0, kUnsetSize, 7},
        {".q{column-gap:7px;row-gap:3px}", 1, kUnsetSize, 3},
        {".q{row-gap:3px}", 0, kUnsetSize, 5}, // the default spacing
        {".q{column-gap:7px}", 1, kUnsetSize, 5},
        {".q{gap:0}", 0, kUnsetSize, 0},
        {".q{gap:7px}", 0, 2, 2},
    };
    for (const Case& c : cases) {
        replaceSheets(c.sheet);
        makeRoot({0, 0, 400, 400});
        auto* box = new QZBoxLayout(c.axis);
        box->setCssClass(jx::ImmutableString("q"));
        root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setRect({0, 0, 100, 100});
        box->setSpacing(c.explicitSpacing);
        for (int i = 0; i < 2; ++i)
            box->insertChildRelative(new SizedChild({0, 10, 10, 0, 10, 10}), ChildRelation::Before, nullptr,
                                     0);
        // The gap comes from the computed style, so the sheet has to be resolved before getSpacing
        // can see it.
        restyle();
        EXPECT_EQ(box->getSpacing(), c.spacing) << c.sheet << " axis " << c.axis;
        // Marks the box so that layoutNow has a pass to run. The first child is 10 long, so the
        // second starts at 10 plus the spacing: 17 for a gap of 7.
        box->invalidate(3, false);
        box->layoutNow();
        const QZWidget* second = box->lastChild();
        EXPECT_EQ(c.axis == 0 ? second->rect.x : second->rect.y, 10 + c.spacing)
            << c.sheet << " axis " << c.axis;
    }
}

struct WeightCase {
    const char* name;
    // Drag mode: 1 is adaptive, where the weight multiplies the preferred size; 2 is fixed, where
    // the weight is the size in pixels and 0 means none is set.
    int32_t mode;
    double weight;
    PreferredSize sizes;
    int32_t width;
};

// The child prefers 80 and allows 50 to 200. An adaptive weight of 2 gives 160, 4 gives 320 and is
// held at 200, and 0.1 gives 8 and is raised to 50. Weights that are not finite fall back to the
// neutral value of their mode, 0 or 1, and a huge one is held before the child's own limits apply.
TEST_F(BoxLayoutShares, WeightsAndTheirBadValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WeightCase cases[] = {
        {"fixed 120 within the limits", 2, 120.0, {50, 80, 200, 0, 10, 10}, 120},
        {"fixed 0 leaves the sizes", 2, 0.0, {50, 80, 200, 0, 10, 10}, 80},
        {"fixed below the minimum", 2, 20.0, {50, 80, 200, 0, 10, 10}, 50},
        {"fixed above the maximum", 2, 500.0, {50, 80, 200, 0, 10, 10}, 200},
        {"fixed NaN acts as 0", 2, nan, {50, 80, 200, 0, 10, 10}, 80},
        {"fixed infinity acts as 0", 2, inf, {50, 80, 200, 0, 10, 10}, 80},
        {"fixed 1e300 is held at 30000, the maximum wins", 2, 1e300, {50, 80, 200, 0, 10, 10}, 200},
        {"adaptive doubles the preferred size", 1, 2.0, {50, 80, 200, 0, 10, 10}, 160},
        {"adaptive held by the maximum", 1, 4.0, {50, 80, 200, 0, 10, 10}, 200},
        {"adaptive held by the minimum", 1, 0.1, {50, 80, 200, 0, 10, 10}, 50},
        {"adaptive NaN acts as 1", 1, nan, {50, 80, 200, 0, 10, 10}, 80},
        {"adaptive -infinity acts as 1", 1, -inf, {50, 80, 200, 0, 10, 10}, 80},
        {"adaptive 1e300 is held at 30000, then the maximum", 1, 1e300, {50, 80, 200, 0, 10, 10}, 200},
    };
    for (const WeightCase& c : cases) {
        QZBoxLayout* box = makeBox(0, {0, 0, 1000, 20});
        // Preferred hands out no spare space, so in a row of 1000 the child's width is exactly its
        // weighted preferred size.
        box->setDistribution(LayoutDistribution::Preferred);
        box->setGapDragMode(c.mode);
        SizedChild* child = add(box, c.sizes);
        child->attachedValue.setDouble(c.weight);
        relayout(box);
        EXPECT_EQ(child->rect.w, c.width) << c.name;
        // NaN does not equal itself and needs isnan. The pass must work on a corrected copy: the
        // stored weight stays as it was given, even when it is unusable.
        EXPECT_TRUE(std::isnan(c.weight) ? std::isnan(child->attachedValue.getDouble())
                                         : child->attachedValue.getDouble() == c.weight)
            << c.name << ": the stored weight stays";
        delete box;
    }
}

// No weight is set here: in mode 1 the children keep the default of 1, which must change nothing
// against mode 0. The preferred sizes and gaps take 131 of 333, and the 202 left do not divide
// evenly among the children, so a difference in rounding between the two paths would show as well.
TEST_F(BoxLayoutShares, AdaptiveWeightsOfOneLayOutAsWithoutDragResize) {
    for (LayoutDistribution d : {LayoutDistribution::Available, LayoutDistribution::Gravity,
                                 LayoutDistribution::Preferred, LayoutDistribution::EqualAvailable}) {
        std::vector<Rect> seen[2];
        for (int mode : {0, 1}) {
            QZBoxLayout* box = makeBox(0, {0, 0, 333, 40});
            box->setSpacing(3);
            box->setDistribution(d);
            box->setGapDragMode(mode);
            add(box, {10, 40, 300, 0, 10, 40}, 3);
            add(box, {0, 25, 70, 0, 10, 40}, 1);
            add(box, {5, 60, 10000, 0, 10, 40}, 3);
            relayout(box);
            seen[mode] = rects(box);
            delete box;
        }
        ASSERT_EQ(seen[0].size(), seen[1].size());
        for (size_t i = 0; i < seen[0].size(); ++i)
            EXPECT_EQ(describe(seen[0][i]), describe(seen[1][i])) << int(d) << " child " << i;
    }
}

// Fifty maximums of the largest int32 cannot be added in 32 bits, while the minimums add up to
// 1,500,000 and must come out exactly. The weights alternate between the two signs of 1e300, so
// both ends of the weight's range are reached, and no child may end up with a negative width.
TEST_F(BoxLayoutShares, ExtremeChildrenAndSizesLeaveNoUndefinedArithmetic) {
    QZBoxLayout* box = makeBox(0, {0, 0, 500, 30});
    box->setDistribution(LayoutDistribution::Available);
    box->setGapDragMode(1);
    for (int i = 0; i < 50; ++i) {
        SizedChild* c = add(box, {30000, 30000, std::numeric_limits<int32_t>::max(), 0, 30000, 30000}, 3);
        c->attachedValue.setDouble(i % 2 ? 1e300 : -1e300);
    }
    relayout(box);
    const PreferredSize p = box->getPreferredContentSize(packAvailable(500, 30));
    EXPECT_EQ(p.minWidth, 50 * 30000);
    EXPECT_EQ(p.maxWidth, std::numeric_limits<int32_t>::max()) << "saturated, not wrapped";
    EXPECT_GT(box->getOverflowRange(), 0);
    for (QZWidget* c = box->firstChild(); c; c = c->nextInList())
        EXPECT_GE(c->rect.w, 0);
}

// --- Overflow modes and scrolling.

class BoxLayoutScrolling : public BoxLayoutFixture {
protected:
    // Builds a row 300 wide with one child whose minimum, preferred and maximum widths are equal,
    // so that only the overflow mode decides what happens to the excess. A content of 500 gives a
    // range of 200.
    QZBoxLayout* scrolled(int32_t mode, int32_t content) {
        QZBoxLayout* box = makeBox(0, {0, 0, 300, 20});
        box->setOverflow(mode);
        box->setDistribution(LayoutDistribution::Preferred);
        content_ = add(box, {content, content, content, 0, 10, 10});
        relayout(box);
        return box;
    }
    // Changes the child's sizes in place and invalidates it, so the next pass measures it again
    // instead of using what it knew before; the box keeps its scroll offset for that pass to
    // adjust.
    void setContent(QZBoxLayout* box, int32_t content) {
        content_->sizes = {content, content, content, 0, 10, 10};
        content_->invalidate(3, false);
        relayout(box);
    }
    // Child of the box built last by scrolled; it belongs to that box and must not be used once
    // the box is deleted.
    SizedChild* content_ = nullptr;
};

struct OverflowCase {
    const char* name;
    int32_t mode;
    // Offset set while the content is 500 long, before it changes to contentAfter.
    int32_t offsetBefore;
    int32_t contentAfter;
    int32_t range;
    int32_t offset;
    int32_t childOffset;
    ScrollInfo info;
};

// Scroll keeps its offset up to the new range: 350 - 300 = 50 cuts 150 to 50. Scroll-end keeps the
// distance to the end: offset 0 of 200 is 200 away, so a range of 300 gives 100. Both clip modes
// still report the overflow of 300, but their scroll limits coincide, at 0 for clip and at 300 for
// clip-end, which leaves nothing to scroll.
TEST_F(BoxLayoutScrolling, EachModeKeepsItsOffsetThroughARelayout) {
    const OverflowCase cases[] = {
        {"scroll keeps the offset", 0, 150, 500, 200, 150, -150, {0, 200, 150}},
        {"scroll clamps to a shrunken range", 0, 150, 350, 50, 50, -50, {0, 50, 50}},
        {"scroll-end stays at the end", 1, 200, 600, 300, 300, -300, {0, 300, 300}},
        {"scroll-end keeps the distance to the end", 1, 0, 600, 300, 100, -100, {0, 300, 100}},
        {"clip shows the start", 2, 0, 600, 300, 0, 0, {0, 0, 0}},
        {"clip-end shows the end", 3, 0, 600, 300, 300, -300, {300, 300, 300}},
        {"squeeze cuts the content to fit", 4, 0, 600, 0, 0, 0, {0, 0, 0}},
    };
    for (const OverflowCase& c : cases) {
        QZBoxLayout* box = scrolled(c.mode, 500);
        box->setScrollOffset(c.offsetBefore, true);
        setContent(box, c.contentAfter);
        EXPECT_EQ(box->getOverflowRange(), c.range) << c.name;
        EXPECT_EQ(box->getScrollOffset(), c.offset) << c.name;
        EXPECT_EQ(box->getChildOffset().x, c.childOffset) << c.name;
        const ScrollInfo info = box->getScrollInfo();
        // The y values must be 0, since a box on the x axis scrolls only along x.
        EXPECT_EQ((std::vector<int64_t>{info.minX, info.maxX, info.x, info.minY, info.maxY, info.y}),
                  (std::vector<int64_t>{c.info.minX, c.info.maxX, c.info.x, 0, 0, 0}))
            << c.name;
        delete box;
    }
}

// Records the scroll notifications a layout sends.
class NotifyingBox : public QZBoxLayout {
public:
    // Uses the y axis, so offsets arrive in the y parts of the position and the change.
    NotifyingBox() : QZBoxLayout(1) {}
    void onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) override {
        seen.push_back({position.x, position.y, change.x, change.y});
    }
    std::vector<std::vector<int64_t>> seen;
};

// The last argument of the setters asks for clamping to the range, here 400 - 100 = 300. Without
// it a position may leave the range but is still held to what an int32 can store, since 2^40 would
// otherwise wrap.
TEST_F(BoxLayoutScrolling, OffsetsAreClampedSaturatedAndAnnounced) {
    auto* box = new NotifyingBox;
    parent->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    box->setRect({0, 0, 20, 100});
    box->setSpacing(0);
    add(box, {0, 0, 0, 400, 400, 400});
    relayout(box);
    ASSERT_EQ(box->getOverflowRange(), 300);
    box->setScrollPosition(0, int64_t(1) << 40, true);
    EXPECT_EQ(box->getScrollOffset(), 300);
    box->setScrollPosition(0, int64_t(1) << 40, false);
    EXPECT_EQ(box->getScrollOffset(), std::numeric_limits<int32_t>::max()) << "saturated, not wrapped";
    box->setScrollPosition(0, -(int64_t(1) << 40), false);
    EXPECT_EQ(box->getScrollOffset(), std::numeric_limits<int32_t>::min());
    // The child offset is the negated scroll offset. The negation of the smallest int32 does not
    // fit, so it is held at the largest.
    EXPECT_EQ(box->getChildOffset().y, std::numeric_limits<int32_t>::max());
    box->setScrollOffset(20, true);
    // Repeats the same offset and must not be announced: of the five calls only four appear in
    // seen. The last change is 20 - (-2147483648) = 2147483668, which is why changes are carried
    // as int64.
    box->setScrollOffset(20, true);
    ASSERT_EQ(box->seen.size(), 4u);
    EXPECT_EQ(box->seen[0], (std::vector<int64_t>{0, 300, 0, 300}));
    EXPECT_EQ(box->seen[3],
              (std::vector<int64_t>{0, 20, 0, 20 - int64_t(std::numeric_limits<int32_t>::min())}));
    delete box;
}

struct WheelCase {
    const char* name;
    int32_t offset;
    float dx, dy;
    // Goes into extra[0]: 0 takes the deltas as they are, 2 exchanges x and y, and 1 is refused.
    int32_t mode;
    bool taken;
};

// The content of 500 in 300 gives offsets from 0 to 200, and a positive delta moves toward 200. An
// event that cannot move the box must return false, so that the wheel stays available to others.
TEST_F(BoxLayoutScrolling, WheelIsTakenOnlyWithRoomTowardItsDelta) {
    const WheelCase cases[] = {
        {"at the end, toward the end", 200, 0.5f, 0.0f, 0, false},
        {"at the end, toward the start", 200, -0.5f, 0.0f, 0, true},
        {"at the start, toward the start", 0, -0.5f, 0.0f, 0, false},
        {"in the middle", 100, 0.5f, 0.0f, 0, true},
        {"the other axis only", 100, 0.0f, 0.5f, 0, false},
        {"exchanged axes", 100, 0.0f, 0.5f, 2, true},
        {"an unknown mode", 100, 0.5f, 0.0f, 1, false},
    };
    for (const WheelCase& c : cases) {
        QZBoxLayout* box = scrolled(0, 500);
        box->setScrollOffset(c.offset, true);
        WidgetEvent wheel(EventType::Wheel);
        wheel.target = box;
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        wheel.extra[0] = c.mode;
        EXPECT_EQ(box->onEvent(wheel), c.taken) << c.name;
        delete box;
    }
}

TEST_F(BoxLayoutScrolling, AWheelScrollEndsInTheOffset) {
    QZBoxLayout* box = scrolled(0, 500);
    // The wheel event is sent while the animation manager is suspended, and the offset is read
    // only after it resumes. The exact distance is left open: it must move, but not past the range
    // of 200.
    currentAnimationManager().suspend();
    WidgetEvent wheel(EventType::Wheel);
    wheel.target = box;
    wheel.deltaX = 0.1f;
    EXPECT_TRUE(box->onEvent(wheel));
    currentAnimationManager().resume();
    EXPECT_GT(box->getScrollOffset(), 0);
    EXPECT_LE(box->getScrollOffset(), 200);
    delete box;
}

// --- Settings.

TEST_F(BoxLayoutShares, SettersCompareAndInvalidate) {
    QZBoxLayout* box = makeBox(0, {0, 0, 100, 20});
    // Clears the Dirty bit left by the setup, so the checks below see only what the setters do.
    box->layoutNow();
    EXPECT_EQ(box->getExplicitSpacing(), 0);
    // kUnsetSize removes the explicit spacing, while 0, which makeBox leaves behind, is a real
    // value. getSpacing resolves the unset value to the default; getExplicitSpacing returns what
    // was set.
    box->setSpacing(kUnsetSize);
    EXPECT_EQ(box->getExplicitSpacing(), kUnsetSize);
    EXPECT_EQ(box->getSpacing(), 5) << "the default spacing";
    box->setSpacing(12);
    EXPECT_EQ(box->getSpacing(), 12);
    box->layoutNow();
    EXPECT_EQ(box->settings & BoxSettings::Dirty, 0u);
    // Gravity is what the box already has, so the setter must return without asking for a pass;
    // Equal differs and sets Dirty.
    box->setDistribution(LayoutDistribution::Gravity);
    EXPECT_EQ(box->settings & BoxSettings::Dirty, 0u) << "unchanged";
    box->setDistribution(LayoutDistribution::Equal);
    EXPECT_NE(box->settings & BoxSettings::Dirty, 0u);
    box->setGapDragMode(1);
    EXPECT_TRUE(box->styleKey.classes[1] == jx::hashId("gap-drag") ||
                box->styleKey.classes[2] == jx::hashId("gap-drag"));
    SizedChild* child = add(box, {0, 10, 10, 0, 10, 10});
    EXPECT_EQ(child->attachedValue.getDouble(), 1.0) << "a new child gets the adaptive default";
    box->setChildWeight(child, 2.5);
    EXPECT_EQ(box->getChildWeight(child), 2.5);
    // Weights of one mode mean nothing in the other, 2.5 being a factor here but 2.5 pixels there,
    // so a change of mode replaces the stored value with the new default.
    box->setGapDragMode(2);
    EXPECT_EQ(child->attachedValue.getDouble(), 0.0) << "a mode change resets the weights";
    box->setGapDragMode(0);
    EXPECT_EQ(box->getChildWeight(child), 0.0);
    for (QZID held : box->styleKey.classes)
        EXPECT_NE(held, jx::hashId("gap-drag"));
    // The box answers for its own children only; the plain parent does not manage the layout of
    // the box.
    EXPECT_TRUE(box->managesChildLayout(child));
    EXPECT_FALSE(parent->managesChildLayout(box));
}

} // namespace
} // namespace qz::testing
