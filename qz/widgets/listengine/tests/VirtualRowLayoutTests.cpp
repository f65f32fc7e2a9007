// The virtual list's layout engine: rows placed as a fully laid-out list would place them when every row
// has the same height, invariants of the band with random heights, and the edge cases of scrolling.
#include "VirtualRowTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using qz::test::VirtualRowRig;

// Rows in item order without gaps, stacked by their pitches, in the same order as the host's children.
void expectRowsConsistent(const VirtualRowRig& rig) {
    const qz::VirtualRowEngine& e = rig.engine;
    ASSERT_EQ(size_t(e.rowCount()), rig.host.container.size());
    if (e.rowCount() == 0) {
        EXPECT_EQ(e.firstRow, -1);
        EXPECT_EQ(e.lastRow, -1);
        return;
    }
    EXPECT_EQ(e.lastRow - e.firstRow + 1, e.rowCount());
    for (int32_t i = 0; i < e.rowCount(); ++i) {
        const qz::VirtualRowSlot& s = e.slot(i);
        ASSERT_EQ(s.widget, rig.host.container[size_t(i)]);
        EXPECT_EQ(s.item.row, e.firstRow + i);
        EXPECT_EQ(qz::test::VirtualRowTestSource::idOf(s.item), rig.source.idAt(e.firstRow + i));
        EXPECT_EQ(rig.host.container[size_t(i)]->y, s.y);
        if (i > 0) {
            const qz::VirtualRowSlot& prev = e.slot(i - 1);
            EXPECT_EQ(s.y, prev.y + prev.pitch) << "row " << i;
        }
    }
}

// The band [-C, H + C] is covered, no more rows exist than it can hold, and the list's ends are exact.
void expectBandInvariants(const VirtualRowRig& rig, int32_t padTop, int32_t padBottom, int32_t minPitch) {
    const qz::VirtualRowEngine& e = rig.engine;
    const int32_t n = rig.source.count();
    const int64_t C = e.getScaledCacheExtent();
    const int64_t H = e.viewportHeight();
    if (n == 0) {
        EXPECT_EQ(e.rowCount(), 0);
        return;
    }
    ASSERT_GT(e.rowCount(), 0);
    const int32_t last = e.rowCount() - 1;
    EXPECT_TRUE(e.firstRow == 0 || rig.viewportY(0) <= -C) << "band above not covered";
    EXPECT_TRUE(e.lastRow == n - 1 || rig.viewportY(last) + e.slot(last).pitch >= H + C)
        << "band below not covered";
    EXPECT_LE(e.rowCount(), (H + 2 * C) / minPitch + 2);
    const int64_t P = e.scroll.clamped();
    if (P == 0) {
        EXPECT_EQ(e.firstRow, 0);
        EXPECT_EQ(rig.viewportY(0), padTop);
    }
    if (e.scroll.maximum > 0 && P == e.scroll.maximum) {
        EXPECT_EQ(e.lastRow, n - 1);
        EXPECT_EQ(rig.viewportY(last) + e.slot(last).height, H - padBottom);
    }
}

struct UniformCase {
    const char* name;
    int32_t items, viewport, cache, padTop, padBottom, height, spacing;
};

// With one height for every row the average is exact: each row sits where a list that lays out all of its
// rows puts it (pt + i * pitch - position), and the scroll range is that list's.
TEST(VirtualRowLayout, UniformRowsMatchAFullLayout) {
    const UniformCase cases[] = {
        {"plain", 500, 300, 0, 0, 0, 20, 0},
        {"cache 100 at scale 1", 500, 300, 100, 0, 0, 20, 0},
        {"cache 100 at scale 2", 500, 600, 200, 0, 0, 40, 0},
        {"paddings and spacing", 700, 250, 50, 7, 13, 17, 3},
        {"scale 2 paddings", 700, 500, 100, 14, 26, 34, 6},
        {"tall rows", 60, 100, 30, 5, 5, 130, 2},
        {"negative spacing", 300, 200, 0, 0, 0, 20, -4},
    };
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRowRig rig(c.items, c.viewport, c.cache, c.padTop, c.padBottom, c.spacing);
        rig.host.heightOf = [&](uint32_t) { return c.height; };
        rig.engine.remeasure = 1;
        rig.engine.layoutRows();
        const int64_t pitch = c.height + c.spacing;
        const int64_t extent = int64_t(c.padTop) + c.padBottom + int64_t(c.items) * pitch - c.spacing;
        const int64_t maximum = std::max<int64_t>(extent - c.viewport, 0);
        std::mt19937 rng(1234);
        for (int step = 0; step < 300; ++step) {
            int64_t target;
            switch (rng() % 4) {
            case 0:
                target = rig.engine.scroll.position + int64_t(rng() % 41) - 20;
                break; // a few pixels
            case 1:
                target = int64_t(rng() % uint32_t(maximum + 1));
                break; // a jump
            case 2:
                target = (rng() & 1) ? 0 : maximum;
                break; // the ends
            default:
                target = rig.engine.scroll.position + int64_t(rng() % 2001) - 1000;
                break;
            }
            rig.scrollTo(std::clamp<int64_t>(target, 0, maximum));
            ASSERT_EQ(rig.engine.scroll.maximum, maximum) << "step " << step;
            ASSERT_EQ(rig.engine.contentExtent, extent);
            const int64_t P = rig.engine.scroll.clamped();
            for (int32_t i = 0; i < rig.engine.rowCount(); ++i)
                ASSERT_EQ(rig.viewportY(i), c.padTop + (rig.engine.firstRow + i) * pitch - P)
                    << "step " << step << " row " << rig.engine.firstRow + i;
            expectRowsConsistent(rig);
            expectBandInvariants(rig, c.padTop, c.padBottom, int32_t(std::max<int64_t>(pitch, 1)));
        }
    }
}

// Random heights: after every scroll step the rows are contiguous, the band is covered, the row count is
// bounded by the band, the first item sits at pt at position 0 and the last item ends at H - pb at the
// maximum.
TEST(VirtualRowLayout, RandomHeightsKeepTheBandInvariants) {
    struct Case {
        uint32_t seed;
        int32_t items, viewport, cache, padTop, padBottom, spacing, minHeight, maxHeight;
    };
    const Case cases[] = {
        {1, 1000, 300, 0, 0, 0, 0, 10, 60}, {2, 1000, 300, 100, 4, 9, 2, 8, 80},
        {3, 50, 400, 60, 10, 10, 1, 5, 40}, {4, 20000, 700, 200, 0, 30, 0, 16, 24},
        {5, 3, 300, 0, 5, 5, 0, 10, 20},    {6, 400, 120, 500, 0, 0, 4, 30, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        std::vector<int32_t> heights(size_t(c.items) + 1);
        for (int32_t& h : heights)
            h = c.minHeight + int32_t(rng() % uint32_t(c.maxHeight - c.minHeight + 1));
        VirtualRowRig rig(0, c.viewport, c.cache, c.padTop, c.padBottom, c.spacing);
        rig.host.heightOf = [&](uint32_t id) { return heights[id]; };
        for (int32_t i = 0; i < c.items; ++i)
            rig.source.ids.push_back(uint32_t(i) + 1);
        rig.engine.remeasure = 1;
        rig.engine.layoutRows();
        for (int step = 0; step < 400; ++step) {
            const int64_t maximum = rig.engine.scroll.maximum;
            int64_t target;
            switch (rng() % 5) {
            case 0:
                target = rig.engine.scroll.position + int64_t(rng() % 61) - 30;
                break;
            case 1:
                target = maximum ? int64_t(rng() % uint64_t(maximum + 1)) : 0;
                break;
            case 2:
                target = 0;
                break;
            case 3:
                target = maximum;
                break;
            default:
                target = rig.engine.scroll.position + int64_t(rng() % 3001) - 1500;
                break;
            }
            rig.scrollTo(std::clamp<int64_t>(target, 0, std::max<int64_t>(maximum, 0)));
            // A second pass at the same position settles the estimate; the rows must not move.
            if (rig.engine.scroll.clamped() == 0 || rig.engine.scroll.clamped() == rig.engine.scroll.maximum)
                rig.scrollTo(rig.engine.scroll.clamped());
            expectRowsConsistent(rig);
            expectBandInvariants(rig, c.padTop, c.padBottom, c.minHeight + c.spacing);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
    }
}

} // namespace
