// Edge cases of the virtual list's layout: empty and short lists, the cache band, reuse while scrolling,
// scroll targets, anchored edges, and lists far larger than 32-bit pixel arithmetic holds.
#include "VirtualRowTestHost.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using qz::test::VirtualRowRig;

TEST(VirtualRowEdges, EmptyAndShortLists) {
    VirtualRowRig empty(0, 300);
    EXPECT_EQ(empty.engine.rowCount(), 0);
    EXPECT_EQ(empty.engine.contentExtent, 0);
    EXPECT_EQ(empty.engine.scroll.maximum, 0);
    EXPECT_TRUE(empty.engine.atTop && empty.engine.atBottom);

    VirtualRowRig shortList(5, 300, 0, 8, 4);
    EXPECT_EQ(shortList.engine.rowCount(), 5);
    EXPECT_EQ(shortList.viewportY(0), 8);
    EXPECT_EQ(shortList.engine.scroll.maximum, 0);
    EXPECT_EQ(shortList.engine.contentExtent, 8 + 4 + 5 * 20);
}

// Cache extent 0 keeps exactly the rows that meet the viewport; 100 at scale 1 and 200 at scale 2 keep the
// rows up to that far beyond each edge.
TEST(VirtualRowEdges, CacheBandDecidesWhichRowsExist) {
    struct Case {
        int32_t cache, position, firstRow, lastRow;
    };
    const Case cases[] = {
        {0, 1000, 50, 64},   // rows 50..64 meet [0, 300)
        {0, 1010, 50, 65},   // row 50 is partly above, row 65 partly below
        {100, 1000, 45, 69}, // the band is [-100, 400)
        {200, 1000, 40, 74},
    };
    for (const Case& c : cases) {
        VirtualRowRig rig(1000, 300, c.cache);
        rig.scrollTo(c.position);
        EXPECT_EQ(rig.engine.firstRow, c.firstRow) << c.cache << " " << c.position;
        EXPECT_EQ(rig.engine.lastRow, c.lastRow) << c.cache << " " << c.position;
    }
}

// A few pixels only move the rows; a jump beyond their span rebuilds them, reusing rows of the same items.
TEST(VirtualRowEdges, ScrollingReusesRows) {
    VirtualRowRig rig(1000, 300, 50);
    rig.scrollTo(2000);
    const void* widgetOfRow110 = rig.engine.slotForRow(110)->widget;
    const int64_t acquired = rig.host.acquired;
    const int64_t measured = rig.host.measured;
    rig.scrollTo(2007);
    EXPECT_EQ(rig.host.acquired, acquired);
    EXPECT_EQ(rig.host.measured, measured) << "a scroll re-measures nothing";
    EXPECT_EQ(rig.engine.slotForRow(110)->widget, widgetOfRow110);
    EXPECT_EQ(rig.viewportY(110 - rig.engine.firstRow), 110 * 20 - 2007);

    const void* widgetOfRow113 = rig.engine.slotForRow(113)->widget;
    rig.scrollTo(2300); // less than the rows' span: they shift, and rows are added and dropped at the edges
    ASSERT_NE(rig.engine.slotForRow(113), nullptr);
    EXPECT_EQ(rig.engine.slotForRow(113)->widget, widgetOfRow113);
    const int64_t created = rig.host.created;
    rig.scrollTo(15000); // a jump: rows are recycled and taken from the pool
    EXPECT_EQ(rig.host.created, created);
    EXPECT_EQ(rig.engine.firstRow, (15000 - 50) / 20);
}

TEST(VirtualRowEdges, MaximumLaysOutBackwardFromTheLastItem) {
    VirtualRowRig rig(300, 200, 30, 6, 9);
    rig.host.heightOf = [](uint32_t id) { return 10 + int32_t(id % 17); };
    rig.engine.remeasure = 1;
    rig.engine.layoutRows();
    for (int pass = 0; pass < 3; ++pass) {
        rig.scrollTo(rig.engine.scroll.maximum);
        const int32_t last = rig.engine.rowCount() - 1;
        EXPECT_EQ(rig.engine.lastRow, 299);
        EXPECT_EQ(rig.viewportY(last) + rig.engine.slot(last).height, 200 - 9);
        EXPECT_EQ(rig.engine.scroll.position, rig.engine.scroll.maximum);
    }
    rig.scrollTo(0);
    EXPECT_EQ(rig.viewportY(0), 6);
}

TEST(VirtualRowEdges, ScrollTargets) {
    VirtualRowRig rig(1000, 300, 0, 5, 0);
    rig.scrollTo(4000);
    const qz::ItemIndex above = rig.source.child(10, rig.source.rootIndex());
    EXPECT_EQ(rig.engine.computeScrollTarget(above, 7, 0), 5 - 7 + 10 * 20);
    const qz::ItemIndex below = rig.source.child(900, rig.source.rootIndex());
    EXPECT_EQ(rig.engine.computeScrollTarget(below, 0, 3), 5 - (300 - 3) + 901 * 20);
    // Margins whose sum reaches the viewport are scaled down first.
    const qz::ItemIndex inside = rig.source.child(rig.engine.firstRow + 2, rig.source.rootIndex());
    const int64_t r = rig.viewportY(2);
    EXPECT_EQ(rig.engine.computeScrollTarget(inside, 400, 200), 4000 + r - 400 * 299 / 600);
    EXPECT_EQ(rig.engine.computeScrollTarget({}, 0, 0), 4000);
}

// Layout from bottom at the bottom: rows that grow push the rows above them up, the last row keeps its
// bottom edge. Stick to bottom: a taller viewport keeps the last row at the bottom.
TEST(VirtualRowEdges, BottomEdgeStaysWhenRowsGrowOrTheViewGrows) {
    {
        VirtualRowRig rig(100, 300);
        rig.engine.layoutFromBottom = 1;
        rig.scrollTo(rig.engine.scroll.maximum);
        rig.host.heightOf = [](uint32_t) { return 26; };
        rig.engine.remeasure = 1;
        rig.engine.layoutRows();
        const int32_t last = rig.engine.rowCount() - 1;
        EXPECT_EQ(rig.engine.lastRow, 99);
        EXPECT_EQ(rig.viewportY(last) + rig.engine.slot(last).height, 300);
    }
    {
        VirtualRowRig rig(100, 300);
        rig.engine.stickToBottom = 1;
        rig.scrollTo(rig.engine.scroll.maximum);
        rig.engine.setGeometry(420, 0, 0, 0);
        rig.engine.remeasure = 1;
        rig.engine.layoutRows();
        const int32_t last = rig.engine.rowCount() - 1;
        EXPECT_EQ(rig.engine.lastRow, 99);
        EXPECT_EQ(rig.viewportY(last) + rig.engine.slot(last).height, 420);
    }
}

// A cache extent of 2^31 - 1 is cut to the engine's limit; the row count stays bounded.
TEST(VirtualRowEdges, HugeCacheExtentIsLimited) {
    VirtualRowRig rig(100000, 300, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(rig.engine.getScaledCacheExtent(), qz::VirtualRowEngine::kMaxScaledCacheExtent);
    rig.scrollTo(1000000);
    EXPECT_LE(rig.engine.rowCount(), (300 + 2 * qz::VirtualRowEngine::kMaxScaledCacheExtent) / 20 + 2);
}

// 10^9 items: the extent passes 2^31, jumps to the middle and the end place rows at the estimated position,
// and no more rows exist than the band holds.
TEST(VirtualRowEdges, BillionItemsWithoutPerItemWork) {
    VirtualRowRig rig(0, 400, 100);
    rig.source.virtualCount = 1000000000;
    rig.engine.remeasure = 1;
    rig.engine.layoutRows();
    EXPECT_EQ(rig.engine.contentExtent, int64_t(1000000000) * 20);
    const int64_t maximum = rig.engine.scroll.maximum;
    EXPECT_GT(maximum, int64_t(std::numeric_limits<int32_t>::max()));
    rig.scrollTo(maximum / 2);
    EXPECT_EQ(rig.engine.firstRow, (maximum / 2 - 100) / 20);
    EXPECT_LE(rig.engine.rowCount(), (400 + 200) / 20 + 2);
    rig.scrollTo(maximum);
    EXPECT_EQ(rig.engine.lastRow, 1000000000 - 1);
    const int32_t last = rig.engine.rowCount() - 1;
    EXPECT_EQ(rig.viewportY(last) + rig.engine.slot(last).height, 400);
    EXPECT_LT(rig.host.created, 200);
}

} // namespace
