/*
 * Lays out flex boxes holding children of known sizes and compares the resulting rects, preferred
 * sizes and per-child settings with worked-out values. The builder turns a box description and a
 * list of child descriptions into live widgets, applies the flex settings and runs one layout, so
 * a test gets a finished box and can read its rects in child order. A table covers single rules of
 * growing, shrinking, wrapping and aligning. Random boxes then check limits that must hold for
 * whatever sizes are drawn.
 */
#include "qz/widgets/QZFlexBox.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qz {
namespace {

using testing::SizedChild;
using Rect = jx::RectT<int32_t>;

// A sized child with equal skin margins on every side.
class SkinnedChild : public SizedChild {
public:
    SkinnedChild(PreferredSize sizes, int16_t margin) : SizedChild(sizes), margin(margin) {}
    // The margins lie outside the child's rect. With a margin of 4 and a basis of 50 the rect is
    // 4, 4, 50, 20, and the next child starts at 4 + 50 + 4 = 58.
    SkinMargins getSkinMargins() const override { return {margin, margin, margin, margin}; }
    int16_t margin;
};

// The tables name just the fields that differ from these defaults. Designated initializers must
// follow the declaration order, so moving a field breaks the rows that name it together with
// another.
struct ChildSpec {
    int32_t prefW = 100, prefH = 20;
    float grow = 0.0f;
    float shrink = 1.0f;
    // -1 stands for auto: the item then starts from its preferred size.
    int32_t basis = -1;
    // Far wider than the boxes built here, so by default the maximum limits nothing. The random
    // test relies on 10000 meaning unbounded.
    int32_t maxW = 10000;
    int32_t order = 0;
    FlexAlignSelf alignSelf = FlexAlignSelf::Auto;
    int16_t skin = 0;
    int32_t minW = 0;
};

struct BoxSpec {
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::Nowrap;
    // With Start the children keep their preferred height of 20 in a box of 100, which leaves the
    // vertical numbers easy to read.
    FlexAlignItems alignItems = FlexAlignItems::Start;
    int32_t w = 500, h = 100;
};

class FlexBoxTest : public testing::BoxLayoutFixture {
protected:
    QZFlexBox* build(const BoxSpec& spec, const std::vector<ChildSpec>& children) {
        auto* box = new QZFlexBox;
        parent->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setRect({0, 0, spec.w, spec.h});
        box->setDirection(spec.direction);
        box->setWrap(spec.wrap);
        box->setAlignItems(spec.alignItems);
        for (const ChildSpec& c : children) {
            // The order is minimum, preferred and maximum width, then the same three for the
            // height.
            const PreferredSize sizes{c.minW, c.prefW, c.maxW, 0, c.prefH, 10000, 0};
            QZWidget* child = c.skin ? new SkinnedChild(sizes, c.skin) : new SizedChild(sizes);
            box->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
            // The settings live in the child's attached value, which the box clears when the child
            // is removed, so they are set once the child is inside.
            QZFlexBox::setFlexGrow(child, c.grow);
            QZFlexBox::setFlexShrink(child, c.shrink);
            QZFlexBox::setFlexBasis(child, c.basis);
            QZFlexBox::setOrder(child, c.order);
            QZFlexBox::setAlignSelf(child, c.alignSelf);
        }
        box->layoutNow();
        return box;
    }
    // Follows the child list and not the visual order: with order -1 the last child sits at x = 0
    // but still comes last here.
    static std::vector<Rect> rects(const QZWidget* box) {
        std::vector<Rect> out;
        for (QZWidget* c = box->firstChild(); c; c = c->nextInList())
            out.push_back(c->rect);
        return out;
    }
};

struct LayoutCase {
    const char* what;
    BoxSpec box;
    std::vector<ChildSpec> children;
    std::vector<Rect> rects; // in child order
};

// In the wrapping row three lines of 20 leave 140 of the 200 px, which are dealt out as 47, 47 and
// 46, so the lines start at 0, 67 and 134. The item of 150 is alone on its line and shrinks to
// 100. In the column 80 px are free and split 1 to 3, giving 10 + 20 and 10 + 60.
TEST_F(FlexBoxTest, LaysOutTheTableOfBoxes) {
    // Growing: three items of 100 in 500 leave 200, split 50, 50, 100. With a maximum of 120 the
    // third takes 20, and the other two share the remaining 180. Shrinking: 300 in 240 lacks 60,
    // taken 2 to 1 from bases of 200 and 100, which gives 160 and 80.
    const LayoutCase cases[] = {
        {"grow 1, 1, 2 share 200",
         {},
         {{.grow = 1}, {.grow = 1}, {.grow = 2}},
         {{0, 0, 150, 20}, {150, 0, 150, 20}, {300, 0, 200, 20}}},
        {"a maximum freezes the third",
         {},
         {{.grow = 1}, {.grow = 1}, {.grow = 2, .maxW = 120}},
         {{0, 0, 190, 20}, {190, 0, 190, 20}, {380, 0, 120, 20}}},
        {"leftovers to the last grower",
         {.w = 100},
         {{.prefW = 0, .grow = 1}, {.prefW = 0, .grow = 1}, {.prefW = 0, .grow = 1}},
         {{0, 0, 33, 20}, {33, 0, 33, 20}, {66, 0, 34, 20}}},
        {"shrinking weighs by base",
         {.w = 240},
         {{.prefW = 200}, {.prefW = 100}},
         {{0, 0, 160, 20}, {160, 0, 80, 20}}},
        {"a basis counts the skin margins in the pass",
         {},
         {{.basis = 50, .skin = 4}, {}},
         {{4, 4, 50, 20}, {58, 0, 100, 20}}},
        {"an overlong item takes a line of its own; the lines stretch by 47, 47 and 46",
         {.wrap = FlexWrap::Wrap, .w = 100, .h = 200},
         {{.prefW = 30}, {.prefW = 150}, {.prefW = 30}},
         {{0, 0, 30, 20}, {0, 67, 100, 20}, {0, 134, 30, 20}}},
        {"order -1 comes first",
         {},
         {{.prefW = 10}, {.prefW = 20}, {.prefW = 30, .order = -1}},
         {{30, 0, 10, 20}, {40, 0, 20, 20}, {0, 0, 30, 20}}},
        {"align-self stretch in a centred box",
         {.alignItems = FlexAlignItems::Center},
         {{.prefW = 10}, {.prefW = 10, .alignSelf = FlexAlignSelf::Stretch}},
         {{0, 40, 10, 20}, {10, 0, 10, 100}}},
        {"row-reverse starts at the right edge",
         {.direction = FlexDirection::RowReverse},
         {{.prefW = 10}, {.prefW = 20}},
         {{490, 0, 10, 20}, {470, 0, 20, 20}}},
        {"columns share the height",
         {.direction = FlexDirection::Column, .w = 50, .h = 100},
         {{.prefH = 10, .grow = 1}, {.prefH = 10, .grow = 3}},
         {{0, 0, 100, 30}, {0, 30, 100, 70}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        QZFlexBox* box = build(c.box, c.children);
        EXPECT_EQ(rects(box), c.rects);
        delete box;
    }
}

TEST_F(FlexBoxTest, ThePreferredSizeIgnoresSkinAndOrder) {
    QZFlexBox* box =
        build({}, {{.prefW = 30, .order = 1}, {.basis = 50, .skin = 4}, {.prefW = 20, .minW = 5}});
    // Unrestricted space puts the items on one line, so the widths add up: 30 + 50 + 20 = 100.
    const PreferredSize p = box->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // The skinned child's constraints are its outer sizes (8 more), its basis is not.
    EXPECT_EQ(p.prefWidth, 100) << "the basis without the skin margins";
    // The minimums add up with the skin: 0 + 8 + 5.
    EXPECT_EQ(p.minWidth, 13);
    EXPECT_EQ(p.maxWidth, kUnboundedSize);
    // The tallest item sets the height: 20 plus 4 above and below.
    EXPECT_EQ(p.prefHeight, 28);
    box->setWrap(FlexWrap::Wrap);
    // In 85 px the items of 30 and 50 fit together and the third starts a new line.
    const PreferredSize wrapped = box->getPreferredContentSize(packAvailable(85, kUnrestrictedSize));
    EXPECT_EQ(wrapped.minWidth, 8) << "wrapping needs only the largest minimum";
    EXPECT_EQ(wrapped.prefHeight, 48) << "lines of 28 and 20 in 85 pixels";
    EXPECT_EQ(wrapped.dependency & 2u, 2u) << "the height depends on the width";
}

TEST_F(FlexBoxTest, ChildWordsClampAndKeepTheirNeighbours) {
    QZFlexBox* box = build({}, {{}});
    QZWidget* child = box->firstChild();
    EXPECT_EQ(QZFlexBox::getFlexShrink(child), 1.0f);
    // Cut to 16 bits, 65535 would read as -1, the value for auto, so the setter has to clamp.
    QZFlexBox::setFlexBasis(child, 65535);
    EXPECT_EQ(QZFlexBox::getFlexBasis(child), 32767) << "no basis wraps into auto";
    QZFlexBox::setFlexBasis(child, -40000);
    EXPECT_EQ(QZFlexBox::getFlexBasis(child), -1);
    QZFlexBox::setAlignSelf(child, FlexAlignSelf::End);
    // The alignment was set just before, and the oversized order must not spill into it.
    QZFlexBox::setOrder(child, 5000);
    EXPECT_EQ(QZFlexBox::getOrder(child), 2047);
    EXPECT_EQ(QZFlexBox::getAlignSelf(child), FlexAlignSelf::End);
    QZFlexBox::setFlexGrow(child, 1000.0f);
    // The largest storable factor is a binary fraction that a float holds exactly, so comparing
    // for equality is sound.
    EXPECT_EQ(QZFlexBox::getFlexGrow(child), 255.98828125f);
    child->attachedValue.setDouble(2.0);
    EXPECT_EQ(QZFlexBox::getChildWord(child), kDefaultFlexWord) << "another type reads as the defaults";
    // The removed child no longer belongs to the box, so the test deletes it itself.
    box->removeChild(child, 0);
    EXPECT_TRUE(child->attachedValue.isNull());
    delete child;
}

TEST_F(FlexBoxTest, RandomBoxesKeepItemsWithinTheirLimits) {
    // A fixed seed gives the same boxes on each run. An extra draw anywhere in the loop changes
    // the boxes that follow.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int32_t count = 1 + int32_t(rng() % 24);
        std::vector<ChildSpec> children;
        bool unboundedGrowers = true;
        for (int32_t i = 0; i < count; ++i) {
            ChildSpec c;
            c.prefW = int32_t(rng() % 120);
            c.minW = int32_t(rng() % 3 == 0 ? rng() % 60 : 0);
            // The maximum is built on top of the minimum, so the two never contradict each other.
            c.maxW = rng() % 3 == 0 ? c.minW + int32_t(rng() % 150) : 10000;
            c.grow = float(rng() % 4);
            c.shrink = float(rng() % 3);
            // A grower with a maximum may freeze and leave space unfilled, so such a round skips
            // the fill check below.
            if (c.grow > 0 && c.maxW < 10000) unboundedGrowers = false;
            children.push_back(c);
        }
        const BoxSpec spec{.wrap = FlexWrap(rng() % 3), .w = int32_t(rng() % 1200)};
        QZFlexBox* box = build(spec, children);
        int64_t used = 0;
        bool grows = false;
        int32_t i = 0;
        for (QZWidget* c = box->firstChild(); c; c = c->nextInList(), ++i) {
            EXPECT_GE(c->rect.w, children[size_t(i)].minW);
            EXPECT_LE(c->rect.w, std::max(children[size_t(i)].minW, children[size_t(i)].maxW));
            used += c->rect.w;
            grows |= children[size_t(i)].grow > 0;
        }
        // On a single line with an unbounded grower the widths must reach the box's width. They
        // may exceed it, because minimums hold even in a box of width 0.
        if (spec.wrap == FlexWrap::Nowrap && grows && unboundedGrowers && used < spec.w)
            ADD_FAILURE() << "the growers leave space";
        delete box;
    }
}

} // namespace
} // namespace qz
