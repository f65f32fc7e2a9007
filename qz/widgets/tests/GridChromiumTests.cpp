// The grid against headless Chromium: every random grid of the committed table laid out again, every child
// within half a pixel of where Chromium put it.
#include "qz/widgets/QZGrid.h"
#include "qz/widgets/tests/BoxLayoutTestSupport.h"
#include "qz/widgets/tests/ChromiumGridTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qz {
namespace {

using testing::ChromiumGridCase;
using testing::ChromiumGridChild;
using testing::SizedChild;

// Rebuilds the table's grids one at a time under a single large parent, lays each out and compares
// the children's integer rects with the recorded ones. Children of all cases lie in one flat
// array, from which a case takes a slice by first index and count. The same slice is walked twice,
// once to create the children and once to check them, so child order must match table order.
class GridChromiumTest : public testing::ToolkitFixture {};

TEST_F(GridChromiumTest, PlacesEveryChildWhereChromiumDoes) {
    QZWidget parent;
    parent.rect = {0, 0, 2000, 2000};
    int32_t compared = 0;
    for (const ChromiumGridCase& c : testing::kChromiumGrids) {
        auto* grid = new QZGrid;
        parent.insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
        grid->setRect({0, 0, c.width, c.height});
        EXPECT_TRUE(grid->setTemplateColumns(c.columns)) << c.columns;
        EXPECT_TRUE(grid->setTemplateRows(c.rows)) << c.rows;
        grid->setColumnGap(c.columnGap);
        grid->setRowGap(c.rowGap);
        // The table's numbers are cast unchanged, so renumbering an enumerator would silently
        // alter the meaning of the cases.
        grid->setAutoFlow(GridAutoFlow(c.autoFlow));
        grid->setJustifyItems(GridAlignItems(c.justifyItems));
        grid->setAlignItems(GridAlignItems(c.alignItems));
        grid->setJustifyContent(GridAlignContent(c.justifyContent));
        grid->setAlignContent(GridAlignContent(c.alignContent));
        const std::span<const ChromiumGridChild> children(testing::kChromiumGridChildren + c.firstChild,
                                                          size_t(c.childCount));
        for (const ChromiumGridChild& t : children) {
            // A child of fixed size: its minimum, preferred and maximum sizes are equal.
            auto* child = new SizedChild({t.width, t.width, t.width, t.height, t.height, t.height, 0});
            // With no reference sibling the child goes to the end of the list, which the check's
            // walk from the first child relies on.
            grid->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
            QZGrid::setColumnStart(child, t.columnStart);
            QZGrid::setColumnEnd(child, t.columnEnd);
            QZGrid::setRowStart(child, t.rowStart);
            QZGrid::setRowEnd(child, t.rowEnd);
            QZGrid::setJustifySelf(child, GridAlignSelf(t.justifySelf));
            QZGrid::setAlignSelf(child, GridAlignSelf(t.alignSelf));
        }
        // Runs after all children and their placement are set, so the rects read below are final.
        grid->layoutNow();
        const QZWidget* child = grid->firstChild();
        for (const ChromiumGridChild& t : children) {
            const jx::RectT<int32_t> r = child->rect;
            // The limit is inclusive: for 33.5 both 33 and 34 pass, for 33.3 only 33 does.
            const bool matches = std::abs(r.x - t.x) <= 0.5 && std::abs(r.y - t.y) <= 0.5 &&
                                 std::abs(r.w - t.w) <= 0.5 && std::abs(r.h - t.h) <= 0.5;
            // The loop variables are references into the arrays, so subtracting the start yields
            // the index to report.
            EXPECT_TRUE(matches) << "grid " << &c - testing::kChromiumGrids << " (" << c.columns << " / "
                                 << c.rows << "), child " << &t - children.data() << ": " << r.x << "," << r.y
                                 << " " << r.w << "x" << r.h << ", Chromium " << t.x << "," << t.y << " "
                                 << t.w << "x" << t.h;
            ++compared;
            child = child->nextInList();
        }
        // Deleted only after the walk, since child points into this grid's list.
        delete grid;
    }
    // An empty or truncated table would otherwise pass without comparing anything.
    EXPECT_GT(compared, 1000);
}

} // namespace
} // namespace qz
