// The box layout's passes while a layout animation exists: the target passes over the item table against
// the plain pass, and the animated measure, where an animating child counts by its visibility factor.
#include "qz/core/WidgetAnimationLayout.h"
#include "qz/widgets/QZBoxLayout.h"

#include "qz/core/AnimationManager.h"

#include "qz/core/tests/ToolkitFixture.h"

#include <cmath>
#include <vector>

namespace qz::testing {
namespace {

// A leaf with settable main and cross sizes (main along x).
class AnimatedPassLeaf : public QZWidget {
public:
    AnimatedPassLeaf(int32_t minW, int32_t prefW, int32_t maxW, int32_t prefH)
        : sizes{minW, prefW, maxW, 0, prefH, prefH, 0} {}
    // The offered room is ignored, so every measure depends only on the numbers given to the leaf.
    PreferredSize getPreferredSize(uint32_t) override { return sizes; }
    PreferredSize sizes;
};

class BoxLayoutAnimatedPassTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        mainRoot()->rect = {0, 0, 1000, 200};
        box = new QZBoxLayout(0);
        mainRoot()->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setGravity(GravityBits::Default);
        box->setRect({0, 0, 301, 40});
        box->setSpacing(6);
        // Each row is the minimum, preferred and maximum width and the preferred height. With
        // three gaps of 6 the preferred widths take 50 + 80 + 40 + 120 + 18 = 308, slightly more
        // than the 301 of the box.
        const int32_t sizes[][4] = {{10, 50, 400, 12}, {0, 80, 90, 30}, {30, 40, 1000, 20}, {5, 120, 130, 8}};
        for (const auto& s : sizes) {
            auto* leaf = new AnimatedPassLeaf(s[0], s[1], s[2], s[3]);
            leaf->setGravity(GravityBits::Left | GravityBits::Right);
            box->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
            leaves.push_back(leaf);
        }
        backend.now = 1.0;
        toolkit->frameTick();
    }
    void frame(double dt) {
        // The clock moves before the tick, so the frame already sees the passed time.
        backend.now += dt;
        toolkit->frameTick();
    }
    QZBoxLayout* box = nullptr;
    std::vector<AnimatedPassLeaf*> leaves;
};

// One setup of the box for both passes. A gapDrag of 1 uses the relative weights of the test and 2
// the fixed ones, while 0 sets no weights.
struct TargetPassCase {
    const char* name;
    LayoutDistribution distribution;
    int32_t gapDrag;
    int32_t crossSize;
    int32_t width;
    bool reverse;
    int goneChild; // -1 none
};

// The pass over the item table gives each item the main and cross size the plain pass gives its child,
// whatever the distribution, the weights, the room and the layout order.
TEST_F(BoxLayoutAnimatedPassTest, TargetPassesMatchThePlainPass) {
    // With all four leaves shown the preferred total is 308, so a width of 600 leaves 292 to share
    // out and 200 is 108 short. The gone child differs between rows, so the skipped item is not
    // always at the same place.
    const TargetPassCase cases[] = {
        {"preferred", LayoutDistribution::Preferred, 0, 0, 400, false, -1},
        {"available, spare room", LayoutDistribution::Available, 0, 2, 600, false, -1},
        {"available, overflow shrinks", LayoutDistribution::Available, 0, 1, 200, false, -1},
        {"gravity", LayoutDistribution::Gravity, 0, 0, 500, false, 2},
        {"equal", LayoutDistribution::Equal, 0, 2, 301, false, -1},
        {"equal-available", LayoutDistribution::EqualAvailable, 0, 0, 700, false, 0},
        {"adaptive weights", LayoutDistribution::Available, 1, 0, 555, false, -1},
        {"fixed weights", LayoutDistribution::Available, 2, 0, 555, false, 3},
        {"reverse order", LayoutDistribution::Available, 0, 0, 401, true, -1},
    };
    const double weights[] = {1.5, 0.5, 1.0, 2.0};
    const double fixed[] = {70.0, 0.0, 33.0, 0.0};
    for (const TargetPassCase& c : cases) {
        // The animation of the previous row must end first, because the plain pass below is the
        // reference and has to run without one.
        box->endLayoutAnimation();
        box->setGapDragMode(c.gapDrag);
        box->setDistribution(c.distribution);
        box->setCrossAxisSize(c.crossSize);
        box->setReverseOrder(c.reverse);
        box->setRect({0, 0, c.width, 40});
        for (size_t i = 0; i < leaves.size(); ++i) {
            // Visibility 2 takes the child out of the layout and 0 shows it. It is set on every
            // leaf, which also brings back the gone child of the row before.
            leaves[i]->setVisibility(int(i) == c.goneChild ? 2 : 0);
            if (c.gapDrag != 0) box->setChildWeight(leaves[i], c.gapDrag == 1 ? weights[i] : fixed[i]);
        }
        box->layoutNow();
        // The parameters are taken once and used for both passes, so a difference in the results
        // can only come from the passes themselves.
        const BoxLayoutParams params = box->getLayoutParams();
        BoxLayoutMeasure plain;
        box->measureChildren(params, plain);
        const int64_t plainExtent = box->layoutChildren({0, 0, params.available, 40}, params, plain);

        box->startLayoutAnimation();
        ASSERT_NE(box->anim, nullptr) << c.name;
        BoxLayoutMeasure m;
        box->measureItems(params, m);
        EXPECT_EQ(m.prefSum, plain.prefSum) << c.name;
        std::vector<LayoutItemTarget> targets;
        box->measureItems(params, m);
        const int64_t extent = box->layoutItems(params, m, targets);
        if (!c.reverse) {
            EXPECT_EQ(extent, plainExtent) << c.name;
        }
        ASSERT_EQ(targets.size(), leaves.size()) << c.name;
        for (size_t i = 0; i < leaves.size(); ++i) {
            // The targets are in the order of the item table, which need not be the order of the
            // children, so each leaf's slot is looked up.
            const int32_t index = box->anim->getItemIndex(leaves[i]);
            ASSERT_GE(index, 0) << c.name;
            const LayoutItemTarget& t = targets[size_t(index)];
            if (int(i) == c.goneChild) {
                // The gone child keeps its slot in the table, which is why the number of targets
                // equals the number of leaves even here. Its main size of -1 marks it as not laid
                // out.
                EXPECT_EQ(t.main, -1) << c.name << ": a gone widget's item is skipped";
                continue;
            }
            if (c.reverse && c.distribution == LayoutDistribution::Available) {
                // Table order runs against the layout order, so only the sum of the shares agrees.
                EXPECT_NEAR(t.main, leaves[i]->rect.w, 1) << c.name << " child " << i;
            } else {
                EXPECT_EQ(t.main, leaves[i]->rect.w) << c.name << " child " << i;
            }
            EXPECT_EQ(t.cross, leaves[i]->rect.h) << c.name << " child " << i;
        }
    }
}

TEST_F(BoxLayoutAnimatedPassTest, WithoutAnAnimationTheTargetPassesDoNothing) {
    const BoxLayoutParams params = box->getLayoutParams();
    BoxLayoutMeasure m;
    // The preset value gives the measure some leftover content. The count must still come out as
    // 0, and layoutItems() reports no extent even though the list already has three slots.
    m.prefSum = 77;
    box->measureItems(params, m);
    EXPECT_EQ(m.count, 0);
    std::vector<LayoutItemTarget> targets(3);
    EXPECT_EQ(box->layoutItems(params, m, targets), 0);
}

// With an animation whose items all rest, the animated measure is the plain one.
TEST_F(BoxLayoutAnimatedPassTest, RestingItemsMeasureAsThePlainMeasure) {
    for (LayoutDistribution d :
         {LayoutDistribution::Preferred, LayoutDistribution::Available, LayoutDistribution::Gravity,
          LayoutDistribution::Equal, LayoutDistribution::EqualAvailable}) {
        box->endLayoutAnimation();
        box->setDistribution(d);
        const BoxLayoutParams params = box->getLayoutParams();
        BoxLayoutMeasure plain;
        box->measureChildren(params, plain);
        box->startLayoutAnimation();
        BoxLayoutMeasure m;
        // No child was shown or hidden and no frame has run since the start, so every item counts
        // whole and each field must match exactly.
        box->measureAnimated(params, m);
        const int mode = int(d);
        EXPECT_EQ(m.minSum, plain.minSum) << mode;
        EXPECT_EQ(m.prefSum, plain.prefSum) << mode;
        EXPECT_EQ(m.maxSum, plain.maxSum) << mode;
        EXPECT_EQ(m.crossMin, plain.crossMin) << mode;
        EXPECT_EQ(m.crossPref, plain.crossPref) << mode;
        EXPECT_EQ(m.crossExtent, plain.crossExtent) << mode;
        EXPECT_EQ(m.growable, plain.growable) << mode;
        EXPECT_EQ(m.shrinkable, plain.shrinkable) << mode;
        EXPECT_EQ(m.contentExtent, plain.contentExtent) << mode;
        EXPECT_EQ(m.count, plain.count) << mode;
    }
}

double animatedPassRound(double v) {
    // Rounding comes before the cast to int64_t, which alone would cut off the fraction and turn
    // 264.6 into 264 instead of 265.
    return std::round(v);
}

// A child shown from nothing counts by its visibility factor v: in the sums (other distributions) or in
// the count and the largest sizes (equal distributions); its cross size blends toward the steady one.
TEST_F(BoxLayoutAnimatedPassTest, AnAppearingChildCountsByItsFactor) {
    // The steady children: leaves 0, 2 and 3; leaf 1 (min 0, pref 80, max 90, cross 30) appears.
    const double sp = 6.0;
    for (LayoutDistribution d : {LayoutDistribution::Preferred, LayoutDistribution::Equal}) {
        box->endLayoutAnimation();
        box->setDistribution(d);
        // The leaf goes back to gone in each round and is laid out that way, so the animation
        // starts from nothing. Otherwise the second round would find it already shown.
        leaves[1]->setVisibility(2);
        box->layoutNow();
        box->showChildAnimated(leaves[1], false, jx::Easing::Linear, 0.4);
        frame(0.02);
        frame(0.1);
        // Starts as true so that the check for false proves the call wrote it.
        bool hiding = true;
        double v = 0.0;
        ASSERT_TRUE(box->getChildAnimationProgress(leaves[1], &hiding, &v));
        EXPECT_FALSE(hiding);
        // The factor is read from the box and only has to lie clearly between the ends, since near
        // 0 or 1 the formulas below could not be told from a plain layout with three or four
        // children.
        ASSERT_GT(v, 0.05);
        ASSERT_LT(v, 0.95);
        const BoxLayoutParams params = box->getLayoutParams();
        BoxLayoutMeasure m;
        box->measureAnimated(params, m);
        EXPECT_EQ(m.count, 4);
        if (d == LayoutDistribution::Preferred) {
            // Each child brings its size plus one gap, and the surplus gap is taken off at the
            // end: 56 + 46 + 126 + 86v - 6. At v = 0.5 that is 265, between 222 for the three
            // steady leaves and 308 for all four.
            EXPECT_EQ(m.prefSum,
                      int64_t(animatedPassRound((50 + sp) + (40 + sp) + (120 + sp) + (80 + sp) * v - sp)));
            EXPECT_EQ(m.minSum,
                      int64_t(animatedPassRound((10 + sp) + (30 + sp) + (5 + sp) + (0 + sp) * v - sp)));
            EXPECT_EQ(m.maxSum,
                      int64_t(animatedPassRound((400 + sp) + (1000 + sp) + (130 + sp) + (90 + sp) * v - sp)));
            // The tallest steady leaf has 20 and the new one 30, so halfway the cross size is 25.
            EXPECT_EQ(m.crossPref, int64_t(animatedPassRound(20 + (30 - 20) * v)));
        } else {
            // Equal layouts multiply the largest size by the count, so the factor goes into the
            // count: at v = 0.5 the preferred sum is 126 * 3.5 - 6 = 435.
            const double n = 3.0 + v;
            EXPECT_EQ(m.prefSum, int64_t(animatedPassRound((120 + sp) * n - sp)))
                << "80 stays below the largest 120";
            EXPECT_EQ(m.maxSum, int64_t(animatedPassRound((1000 + sp) * n - sp)));
            EXPECT_EQ(m.crossPref, 30) << "an equal layout takes an animating child's cross size whole";
        }
        // The preferred size answers the animated measure.
        const PreferredSize p = box->getPreferredSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        // The box lies along x, so the main sum answers as the width and the cross size as the
        // height.
        EXPECT_EQ(p.prefWidth, m.prefSum);
        EXPECT_EQ(p.prefHeight, m.crossPref);
    }
}

// In an equal layout a wider appearing child pulls the common size up by its factor.
TEST_F(BoxLayoutAnimatedPassTest, AnAppearingWideChildRaisesTheEqualSizeByItsFactor) {
    box->setDistribution(LayoutDistribution::Equal);
    auto* wide = new AnimatedPassLeaf(0, 220, 300, 10);
    // The child is gone before it is inserted and the box is laid out once without it, so the
    // other four are at rest when it starts to appear.
    wide->setVisibility(2);
    box->insertChildRelative(wide, ChildRelation::Before, nullptr, 0);
    box->layoutNow();
    box->showChildAnimated(wide, false, jx::Easing::Linear, 0.4);
    frame(0.02);
    frame(0.15);
    bool hiding = false;
    double v = 0.0;
    ASSERT_TRUE(box->getChildAnimationProgress(wide, &hiding, &v));
    ASSERT_GT(v, 0.05);
    ASSERT_LT(v, 0.95);
    BoxLayoutMeasure m;
    box->measureAnimated(box->getLayoutParams(), m);
    // The factor acts twice, on the largest size and on the count. At v = 0.5 the largest is 170
    // and the sum (170 + 6) * 4.5 - 6 = 786, between 498 without the child and 1124 with all of
    // it.
    const double largest = 120.0 + (220.0 - 120.0) * v;
    EXPECT_EQ(m.prefSum, int64_t(std::round((largest + 6.0) * (4.0 + v) - 6.0)));
    EXPECT_EQ(m.largestPref, int64_t(std::round(largest)));
}

} // namespace
} // namespace qz::testing
