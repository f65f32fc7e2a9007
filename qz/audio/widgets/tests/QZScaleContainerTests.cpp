// The scale container: fitting, placing by design rectangles, its edge cases, random tilings at any scale,
// the scale its subtree takes, and its resource keys.
#include "qz/audio/widgets/QZScaleContainer.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <limits>
#include <random>
#include <vector>

namespace qz::testing {
namespace {

// Counts its deletions, to show that a replaced parent-data object is released.
class ScaleProbeObject : public TypedObject {
    QZOBJECT(ScaleProbeObject, TypedObject)

public:
    explicit ScaleProbeObject(int* deleted) : deleted(deleted) {}
    ~ScaleProbeObject() override { ++*deleted; }
    // The counter belongs to the test and has to outlive this object, whose destructor writes
    // through the pointer.
    int* deleted;
};

class ScaleContainers : public ControlsFixture {
public:
    // The default size is a third of the 900 × 2136 design in both directions, so fitting that
    // design gives exactly 1/3 with no space left over.
    QZScaleContainer* container(jx::RectT<int32_t> r = {0, 0, 300, 712}) {
        return place(new QZScaleContainer, "sc", r);
    }
    // The child is inserted before it is placed, because its design rectangle is data kept for its
    // parent and is dropped when it leaves the container.
    static QZWidget* childOf(QZScaleContainer* c, const jx::RectT<double>& design) {
        auto* w = new QZWidget;
        c->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        c->placeChild(w, design);
        return w;
    }
};

// Walks one container through a chain of states, so the order of the steps matters: each check
// builds on the size, design and scale left by the ones before.
TEST_F(ScaleContainers, EdgeCases) {
    QZScaleContainer* c = container({0, 0, 100, 100});
    EXPECT_EQ(c->getScale(), 1.0);
    EXPECT_EQ(c->getDesignWidth(), 0.0);
    c->setRect({0, 0, 300, 200});
    EXPECT_EQ(c->getScale(), 1.0) << "no design size: resizing does not fit";

    c->setRect({0, 0, 300, 712});
    // Setting the design size fits at once: 300 / 900 and 712 / 2136 are both 1/3.
    c->setDesignSize(900, 2136);
    EXPECT_DOUBLE_EQ(c->getScale(), 1.0 / 3.0);
    QZWidget* whole = childOf(c, {0, 0, 900, 2136});
    EXPECT_EQ(whole->getRect(), (jx::RectT<int32_t>{0, 0, 300, 712}));
    EXPECT_EQ(whole->getScaleFactor(), float(1.0 / 3.0));

    // A resize that fits to the same scale leaves the children to their gravity: a child moved by hand stays.
    whole->setRect({5, 5, 10, 10});
    // The width alone would now allow 301 / 900 = 0.334, but the smaller ratio decides, and the
    // height still gives 1/3. The scale is unchanged and the children are not placed anew.
    c->setRect({0, 0, 301, 712});
    EXPECT_DOUBLE_EQ(c->getScale(), 1.0 / 3.0);
    EXPECT_EQ(whole->getRect(), (jx::RectT<int32_t>{5, 5, 10, 10}));

    c->setRect({0, 0, 1, 712});
    EXPECT_DOUBLE_EQ(c->getScale(), 1.0 / 3.0) << "a container 1 px wide keeps its scale";

    // A design width of zero switches fitting off, so the scale set next is not replaced by a
    // fitted one.
    c->setDesignSize(0, 2136);
    c->setScale(0.5);
    // The edges are rounded, not the width. Scaled, the child runs from 1.5 to 3.0, which rounds
    // to 2 and 3 and leaves a width of 1; rounding 1.5 as a width would give 2 and overlap a
    // neighbour starting at 3.
    QZWidget* narrow = childOf(c, {3, 0, 3, 4});
    EXPECT_EQ(narrow->getRect(), (jx::RectT<int32_t>{2, 0, 1, 2})) << "lround(1.5) = 2, lround(3.0) = 3";

    // Zero is raised to the smallest scale and not refused, unlike NaN and the infinities, which
    // leave the scale as it was.
    c->setScale(0.0);
    EXPECT_EQ(c->getScale(), QZScaleContainer::kMinScale);
    c->setScale(2.0);
    // Moved by hand away from the {6, 0, 6, 8} that scale 2 gives, so that a new placing would
    // show.
    narrow->setRect({7, 7, 7, 7});
    c->setScale(2.0);
    EXPECT_EQ(narrow->getRect(), (jx::RectT<int32_t>{7, 7, 7, 7})) << "the same scale re-places nothing";
}

TEST_F(ScaleContainers, ChildrenWithoutADesignRectTakeTheirPixelRect) {
    QZScaleContainer* c = container({0, 0, 400, 300});
    auto* loose = new QZWidget;
    c->insertChildRelative(loose, ChildRelation::Before, nullptr, 0);
    loose->setRect({10, 20, 30, 40});
    // At the first change of scale, a child without a design rectangle gets one from its pixel
    // rect at the old scale, here 1. {10, 20, 30, 40} becomes the design, and scale 2 doubles it.
    c->setScale(2.0);
    EXPECT_EQ(loose->getRect(), (jx::RectT<int32_t>{20, 40, 60, 80}));
    jx::RectT<double> design;
    ASSERT_TRUE(QZScaleContainer::getDesignRect(loose, design));
    EXPECT_EQ(design, (jx::RectT<double>{10, 20, 30, 40}));

    // Leaving the container forgets the design rectangle.
    c->removeChild(loose, 0);
    EXPECT_FALSE(QZScaleContainer::getDesignRect(loose, design));
    // Removing a child hands it back to the caller, so the test has to delete it.
    delete loose;

    // Another object in the parent-data value is released at the first placing.
    int deleted = 0;
    auto* held = new QZWidget;
    c->insertChildRelative(held, ChildRelation::Before, nullptr, 0);
    // Puts a foreign object where the container keeps its own data. Placing the child must replace
    // it and release it exactly once, without mistaking it for a design rectangle.
    held->attachedValue.setObject(new ScaleProbeObject(&deleted));
    c->placeChild(held, {1, 1, 2, 2});
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(held->getRect(), (jx::RectT<int32_t>{2, 2, 4, 4}));
    // A null child is ignored; the check is just that the call returns.
    c->placeChild(nullptr, {0, 0, 1, 1});
}

TEST_F(ScaleContainers, BadArgumentsChangeNothing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    QZScaleContainer* c = container({0, 0, 300, 712});
    c->setDesignSize(900, 2136);
    const double fitted = c->getScale();
    // Each bad value is tried as the scale and on either side of the design size, paired with a
    // valid 100. A half valid pair must change neither dimension, so a width of 100 must not slip
    // in.
    for (double bad : {std::nan(""), inf, -inf}) {
        c->setScale(bad);
        c->setDesignSize(bad, 100);
        c->setDesignSize(100, bad);
        EXPECT_EQ(c->getScale(), fitted) << bad;
        EXPECT_EQ(c->getDesignWidth(), 900.0) << bad;
        EXPECT_EQ(c->getDesignHeight(), 2136.0) << bad;
    }
}

// Cuts a design into a random grid, places the cells, scales the container and checks the pixel
// grid. Neighbours share a design edge and edges are what gets rounded, so both sides must land on
// the same pixel at any scale.
TEST_F(ScaleContainers, RandomTilingsStayGapAndOverlapFree) {
    // A fixed seed repeats the same sequence on each run, so the round number in a failure leads
    // back to its tiling.
    std::mt19937 rng(1108);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        QZScaleContainer* c = container({0, 0, 2 + int32_t(unit(rng) * 500), 2 + int32_t(unit(rng) * 500)});
        const double dw = 10 + unit(rng) * 2000, dh = 10 + unit(rng) * 2000;
        // Random cuts of the design into columns and rows.
        const auto cuts = [&](double length) {
            std::vector<double> at{0.0};
            // Gives one to six pieces. The inner cuts are drawn in any order and sorted below, so
            // that no piece gets a negative length; narrow ones may still round to zero pixels.
            const int n = 1 + int(unit(rng) * 6);
            for (int i = 1; i < n; ++i)
                at.push_back(length * unit(rng));
            at.push_back(length);
            std::sort(at.begin(), at.end());
            return at;
        };
        const std::vector<double> xs = cuts(dw), ys = cuts(dh);
        const size_t columns = xs.size() - 1, rows = ys.size() - 1;
        std::vector<QZWidget*> cells;
        // Cells are stored column by column, so column i, row j is at i * rows + j. The checks
        // below rely on this.
        for (size_t i = 0; i < columns; ++i)
            for (size_t j = 0; j < rows; ++j)
                cells.push_back(childOf(c, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}));
        // Odd rounds let the container fit the design and even rounds set a scale from 0.05 to
        // 4.05. Both come after the placing, so the cells have to be placed again from their
        // design rectangles.
        if (round % 2)
            c->setDesignSize(dw, dh);
        else
            c->setScale(0.05 + unit(rng) * 4);
        const double k = c->getScale();
        // Each column (row) of cells spans the same pixels, and neighbours abut: no gap, no overlap, the
        // whole scaled design covered.
        int32_t left = 0;
        // left carries the right edge of the previous column, so a gap or an overlap of a single
        // pixel fails at the next column. Within a column, the cells must agree exactly on x and
        // width.
        for (size_t i = 0; i < columns; ++i) {
            const jx::RectT<int32_t> first = cells[i * rows]->getRect();
            EXPECT_EQ(first.x, left) << "round " << round << " column " << i;
            EXPECT_GE(first.w, 0);
            for (size_t j = 0; j < rows; ++j) {
                const jx::RectT<int32_t> r = cells[i * rows + j]->getRect();
                ASSERT_EQ(r.x, first.x);
                ASSERT_EQ(r.w, first.w);
                ASSERT_EQ(cells[i * rows + j]->getScaleFactor(), c->getScaleFactor());
            }
            left = first.x + first.w;
        }
        // The last right edge must be the rounded width of the scaled design, so rounding errors
        // must not add up across the columns.
        EXPECT_EQ(left, int32_t(std::lround(k * dw))) << "round " << round;
        int32_t top = 0;
        for (size_t j = 0; j < rows; ++j) {
            const jx::RectT<int32_t> first = cells[j]->getRect();
            EXPECT_EQ(first.y, top) << "round " << round << " row " << j;
            EXPECT_GE(first.h, 0);
            for (size_t i = 0; i < columns; ++i) {
                const jx::RectT<int32_t> r = cells[i * rows + j]->getRect();
                ASSERT_EQ(r.y, first.y);
                ASSERT_EQ(r.h, first.h);
            }
            top = first.y + first.h;
        }
        EXPECT_EQ(top, int32_t(std::lround(k * dh))) << "round " << round;
        // Empties the panel, so 200 rounds do not pile up their containers in it.
        resetPanel();
    }
}

TEST_F(ScaleContainers, SubtreeTakesTheScale) {
    QZScaleContainer* c = container({0, 0, 300, 712});
    auto* child = new QZWidget;
    auto* grandchild = new QZWidget;
    // The grandchild is attached while its parent is still outside the container, so the later
    // insertion has to pass the scale down the whole branch and not just to the inserted child.
    child->insertChildRelative(grandchild, ChildRelation::Before, nullptr, 0);
    c->setScale(0.5);
    c->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(child->getScaleFactor(), 0.5f) << "an inserted child takes the scale at once";
    EXPECT_EQ(grandchild->getScaleFactor(), 0.5f);
    c->setScale(1.5);
    EXPECT_EQ(grandchild->getScaleFactor(), 1.5f);
    // A DPI change stores the factor in the container; the children keep the container's scale.
    c->setScaleFactor(2.0f, false);
    // The container has two factors: the scale field stores what the DPI change passed in, and
    // getScaleFactor returns the container's own scale, which is what its children see.
    EXPECT_EQ(c->scale, 2.0f);
    EXPECT_EQ(c->getScaleFactor(), 1.5f);
    EXPECT_EQ(child->getScaleFactor(), 1.5f);
}

// Design size and scale are read from a resource node. A container of 1 × 1 is too small to fit,
// so the scale given in the resource holds until a resize makes fitting possible.
TEST_F(ScaleContainers, ResourceKeys) {
    QZNode node;
    ASSERT_TRUE(node.readData("design-width 900\ndesign-height 2136\nscale 2\n"));
    QZScaleContainer* c = place(new QZScaleContainer, "sc", {0, 0, 1, 1});
    InflateContext context;
    // The context just points to the node, so the node has to stay alive while the widget is
    // inflated.
    context.node = &node;
    c->onInflate(context);
    EXPECT_EQ(c->getScale(), 2.0) << "too small to fit: the explicit scale stands";
    EXPECT_EQ(c->getDesignWidth(), 900.0);
    // The width gives 450 / 900 = 0.5 and the height 2000 / 2136 = 0.94. The smaller one wins and
    // replaces the explicit 2.
    c->setRect({0, 0, 450, 2000});
    EXPECT_DOUBLE_EQ(c->getScale(), 0.5) << "the first resize fits";
}

} // namespace
} // namespace qz::testing
