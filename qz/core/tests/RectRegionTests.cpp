// Rectangle regions: the merge and split rules on small cases, growth and its limit, running out of
// memory, agreement with the plainly recursive statement of the rules on random sequences, coverage
// against a numpy raster, and a rectangle over 50 000 others on a thread with a 1 MB stack.
#include "qz/core/RectRegion.h"

#include "RectRegionTestSupport.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qz {
namespace {

using Rect = RectRegion::Rect;

std::vector<Rect> rectsOf(const RectRegion& region) {
    return {region.begin(), region.end()};
}

// The key takes in all four fields, so lists holding the same rectangles compare equal however
// merging has shuffled them.
std::vector<Rect> sorted(std::vector<Rect> rects) {
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.y, a.x, a.h, a.w) < std::tie(b.y, b.x, b.h, b.w);
    });
    return rects;
}

// The rules stated the direct way, each step a call of its own: the region must give the same list, in
// the same order, without the depth.
struct RecursiveModel {
    // The order counts: append searches from the back, addUncovered from the front, and the
    // random-sequence test compares the list element by element.
    std::vector<Rect> rects;

    // True when the two touch along one complete side of both. {0, 0, 10, 10} and {10, 0, 10, 10}
    // qualify; with the second at y = 5 they still touch, but the answer is false. An empty {0,
    // 10, 10, 0} under the first qualifies too.
    static bool sharesEdge(const Rect& q, const Rect& r) {
        return (q.x == r.x && q.w == r.w && (q.y + q.h == r.y || q.y == r.y + r.h)) ||
               (q.y == r.y && q.h == r.h && (q.x + q.w == r.x || r.x + r.w == q.x));
    }
    // Merges with the first partner found from the newest entry back. The result goes through
    // append again, because the larger rectangle may line up with an entry that did not match
    // before. Each such call starts with one entry fewer, so the recursion ends. Without coalesce,
    // r just goes to the end.
    void append(const Rect& r, bool coalesce) {
        for (int i = static_cast<int>(rects.size()) - 1; coalesce && i >= 0; --i) {
            const Rect q = rects[i];
            if (!sharesEdge(q, r)) continue;
            // The last entry fills the gap, which changes the order of the list. q is a copy
            // because its slot is overwritten here.
            rects[i] = rects.back();
            rects.pop_back();
            if (!RectRegion::isEmpty(q) && !RectRegion::isEmpty(r)) {
                // With a whole side in common, the bounding box is exactly the two together: {0,
                // 0, 10, 10} and {10, 0, 10, 10} give x0 = 0 and width max(10, 20) - 0 = 20.
                const int x0 = std::min(q.x, r.x), y0 = std::min(q.y, r.y);
                append({x0, y0, std::max(q.x + q.w, r.x + r.w) - x0, std::max(q.y + q.h, r.y + r.h) - y0},
                       true);
            } else {
                // The empty one of the pair is dropped and the other searches again for a partner.
                // If both are empty, r goes on.
                append(RectRegion::isEmpty(q) ? r : q, true);
            }
            return;
        }
        rects.push_back(r);
    }
    // The bands above and below take the full width of r, the side parts only the height of the
    // intersection, so no two parts overlap. Relies on r and e overlapping, which addUncovered
    // checks before the call.
    void addOutside(const Rect& r, const Rect& e, bool coalesce) {
        const Rect i = Rect::intersect(r, e);
        if (r.y < i.y) append({r.x, r.y, r.w, i.y - r.y}, coalesce);
        if (r.x < i.x) append({r.x, i.y, i.x - r.x, i.h}, coalesce);
        if (i.x + i.w < r.x + r.w) append({i.x + i.w, i.y, r.x + r.w - i.x - i.w, i.h}, coalesce);
        if (i.y + i.h < r.y + r.h) append({r.x, i.y + i.h, r.w, r.y + r.h - i.y - i.h}, coalesce);
    }
    // The first entry that overlaps r cuts it, and each part starts over against the whole list. A
    // wholly covered r leaves no parts and changes nothing.
    void addUncovered(const Rect& r) {
        for (const Rect& q : rects) {
            if (!RectRegion::overlap(r, q)) continue;
            // The parts need a list of their own: adding them changes rects, which the loop is
            // walking, so the loop is also left for good afterwards.
            RecursiveModel parts;
            parts.addOutside(r, q, false);
            for (const Rect& p : parts.rects)
                addUncovered(p);
            return;
        }
        append(r, true);
    }
};

TEST(RectRegion, SmallCasesMergeAndSplit) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> expected; // in any order
    };
    // Traced for the cover around {4, 4, 2, 2}: the left part {0, 4, 4, 2} joins the square to {0,
    // 4, 6, 2}, and the right part makes that {0, 4, 10, 2}. It now has the width of the band
    // above and becomes {0, 0, 10, 6}; the band below completes the square.
    const Case cases[] = {
        {"the same rectangle twice", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"squares side by side", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        {"squares one above the other", {{5, 0, 10, 4}, {5, 4, 10, 6}}, {{5, 0, 10, 10}}},
        {"corner contact only", {{0, 0, 10, 10}, {10, 10, 10, 10}}, {{0, 0, 10, 10}, {10, 10, 10, 10}}},
        {"edge shared in part only", {{0, 0, 10, 10}, {10, 5, 10, 10}}, {{0, 0, 10, 10}, {10, 5, 10, 10}}},
        // The four pieces around the old square line up with it and with each other: all merge.
        {"a cover around an existing square", {{4, 4, 2, 2}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        // The old rectangle pokes out on the right: the left piece merges with it, the bands stay.
        {"pieces merge with neighbours again",
         {{8, 4, 4, 2}, {0, 0, 10, 10}},
         {{0, 0, 10, 4}, {0, 4, 12, 2}, {0, 6, 10, 4}}},
        {"a cover that spans the old one's width", {{0, 4, 10, 2}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"nested inside an existing one", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
        {"overlap on the right", {{0, 0, 10, 10}, {5, 0, 10, 10}}, {{0, 0, 15, 10}}},
        {"overlap at a corner",
         {{0, 0, 10, 10}, {5, 5, 10, 10}},
         {{0, 0, 10, 10}, {10, 5, 5, 5}, {5, 10, 10, 5}}},
        {"an empty rectangle beside an edge neighbour is dropped",
         {{0, 0, 10, 10}, {0, 10, 10, 0}},
         {{0, 0, 10, 10}}},
        {"an empty rectangle with no neighbour is kept",
         {{0, 0, 10, 10}, {30, 30, 0, 5}},
         {{0, 0, 10, 10}, {30, 30, 0, 5}}},
        {"an empty rectangle inside a full one is kept",
         {{0, 0, 10, 10}, {2, 2, -3, 4}},
         {{0, 0, 10, 10}, {2, 2, -3, 4}}},
        {"an empty neighbour found first is dropped", {{0, 10, 10, 0}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        RectRegion region;
        for (const Rect& r : c.added)
            ASSERT_TRUE(region.addUncovered(r)) << c.name;
        EXPECT_EQ(sorted(rectsOf(region)), sorted(c.expected)) << c.name;
    }
}

TEST(RectRegion, AddOutsideAppendsTheFourPartsOrAllOfAMissedRectangle) {
    struct Case {
        const char* name;
        Rect r, exclude;
        std::vector<Rect> expected; // in order
    };
    // In the second case the intersection is {0, 0, 5, 10}, so nothing remains above, below or to
    // the left. An exclude with no area in common leaves r whole.
    const Case cases[] = {
        {"hole in the middle",
         {0, 0, 10, 10},
         {3, 4, 2, 2},
         {{0, 0, 10, 4}, {0, 4, 3, 2}, {5, 4, 5, 2}, {0, 6, 10, 4}}},
        {"exclude covers the left half", {0, 0, 10, 10}, {-5, -5, 10, 20}, {{5, 0, 5, 10}}},
        {"exclude covers everything", {0, 0, 10, 10}, {0, 0, 10, 10}, {}},
        {"exclude misses", {0, 0, 10, 10}, {20, 0, 5, 5}, {{0, 0, 10, 10}}},
        {"exclude only touches", {0, 0, 10, 10}, {10, 0, 5, 5}, {{0, 0, 10, 10}}},
        {"empty exclude", {0, 0, 10, 10}, {2, 2, 0, 5}, {{0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        RectRegion region;
        ASSERT_TRUE(region.addOutside(c.r, c.exclude, false)) << c.name;
        EXPECT_EQ(rectsOf(region), c.expected) << c.name;
    }
    // With coalescing, the parts around a hole that the list already fills merge with it and each other.
    RectRegion merged;
    // This entry is also the exclude below. Of the parts, {3, 4, 7, 2} joins it to {0, 4, 10, 2},
    // which then takes in the band above, and the band below follows.
    ASSERT_TRUE(merged.append({0, 4, 3, 2}, false));
    ASSERT_TRUE(merged.addOutside({0, 0, 10, 10}, {0, 4, 3, 2}, true));
    EXPECT_EQ(rectsOf(merged), (std::vector<Rect>{{0, 0, 10, 10}}));
}

TEST(RectRegion, GrowthDoublesFromFourAndRefusesPastThirtyTwoBits) {
    struct Case {
        int32_t from;
        int32_t to;
    };
    // INT32_MAX / 2 is 1073741823, the largest value whose double, 2147483646, still fits. From
    // one more on, the answer is 0: no growth possible.
    const Case cases[] = {{0, 4},
                          {1, 4},
                          {2, 4},
                          {3, 6},
                          {4, 8},
                          {1000, 2000},
                          {1 << 29, 1 << 30},
                          {(INT32_MAX / 2), INT32_MAX - 1},
                          {(INT32_MAX / 2) + 1, 0},
                          {1 << 30, 0},
                          {INT32_MAX, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RectRegion::grownCapacity(c.from), c.to) << c.from;

    RectRegion region;
    std::vector<int32_t> capacities;
    // Appended without merging, so the count rises by one each time and growth shows at the 5th,
    // 9th and 17th rectangle.
    for (int32_t i = 0; i < 17; ++i) {
        ASSERT_TRUE(region.append({i * 20, 0, 10, 10}, false));
        capacities.push_back(region.capacity());
    }
    const std::vector<int32_t> expected = {4, 4, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    EXPECT_EQ(capacities, expected);
    region.clear();
    EXPECT_EQ(region.count(), 0);
    EXPECT_EQ(region.capacity(), 0);
    EXPECT_EQ(region.begin(), nullptr);
}

// How many rectangles of the list cover the pixel.
int coverCount(const std::vector<Rect>& rects, int32_t x, int32_t y) {
    int n = 0;
    for (const Rect& r : rects)
        n += (!RectRegion::isEmpty(r) && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) ? 1 : 0;
    return n;
}

TEST(RectRegion, RunningOutOfMemoryAnswersFalseAndKeepsTheListSound) {
    // Four entries fill the first capacity of 4, so the band above the squares, a fifth entry,
    // cannot be stored without growing. The cover reaches one pixel past the squares on all sides.
    const std::vector<Rect> squares = {{0, 0, 2, 2}, {4, 0, 2, 2}, {8, 0, 2, 2}, {12, 0, 2, 2}};
    const Rect cover{-1, -1, 16, 4};
    int failedRuns = 0;
    for (int64_t successes = 0; successes < 16; ++successes) {
        RectRegion region;
        for (const Rect& r : squares)
            ASSERT_TRUE(region.append(r, false));
        bool added = false;
        bool failed = false;
        {
            // Only addUncovered runs under the failure; the squares are stored before it and the
            // copies for checking are made after it. failed is read here because the object ends
            // with the block.
            test::ScopedAllocationFailure failure(successes, test::ScopedAllocationFailure::Then::FailAll,
                                                  test::AllocationForms::NothrowOnly);
            added = region.addUncovered(cover);
            failed = failure.failed();
        }
        EXPECT_EQ(added, !failed) << successes;
        // Whatever is there covers each pixel of the squares once, and no pixel twice.
        const std::vector<Rect> now = rectsOf(region);
        for (int32_t y = -1; y < 3; ++y) {
            for (int32_t x = -1; x < 15; ++x) {
                // x >= 0 is needed beside the remainder: -1 % 4 is -1 in C++ and would pass as
                // below 2.
                const bool inSquare = y >= 0 && y < 2 && x >= 0 && (x % 4) < 2;
                const int n = coverCount(now, x, y);
                // Outside the squares 0 and 1 both pass, since the cover may be partly in; a count
                // of 2 is compared with 1 and fails.
                EXPECT_EQ(n, inSquare ? 1 : std::min(n, 1)) << successes << " at " << x << "," << y;
            }
        }
        if (!failed) break;
        ++failedRuns;
        // Memory back: the cover completes and covers every pixel once.
        ASSERT_TRUE(region.addUncovered(cover));
        const std::vector<Rect> done = rectsOf(region);
        for (int32_t y = -1; y < 3; ++y)
            for (int32_t x = -1; x < 15; ++x)
                EXPECT_EQ(coverCount(done, x, y), 1) << successes << " at " << x << "," << y;
    }
    EXPECT_GE(failedRuns, 1);
}

TEST(RectRegion, SameListAsTheRecursiveRulesOnRandomSequences) {
    std::mt19937 rng(20261214);
    for (int sequence = 0; sequence < 400; ++sequence) {
        RectRegion region;
        RecursiveModel model;
        std::vector<Rect> added;
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            const Rect r = randomRect(rng, 48, 16, added);
            added.push_back(r);
            ASSERT_TRUE(region.addUncovered(r));
            model.addUncovered(r);
            // Checked after each step, so a difference stops the test at the step that first shows
            // it.
            ASSERT_EQ(rectsOf(region), model.rects) << "sequence " << sequence << " step " << i;
        }
    }
}

TEST(RectRegion, CoverageMatchesTheNumpyRaster) {
    std::ifstream file(QZ_REGION_RASTER_CASES);
    ASSERT_TRUE(file) << "missing " << QZ_REGION_RASTER_CASES;
    constexpr int32_t kOrigin = -4;
    constexpr int32_t kSize = 40;
    int cases = 0;
    std::string line;
    // Lives outside the loop: a case line fills it and the raster line after it checks it.
    RectRegion region;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "case") {
            int count = 0;
            in >> count;
            region.clear();
            for (int i = 0; i < count; ++i) {
                Rect r;
                in >> r.x >> r.y >> r.w >> r.h;
                ASSERT_TRUE(region.addUncovered(r));
            }
            continue;
        }
        ASSERT_EQ(kind, "raster");
        std::string rows;
        in >> rows;
        // Counts instead of marks, so a pixel under two rectangles shows as 2.
        std::vector<int> covered(kSize * kSize, 0);
        for (const Rect& r : region) {
            if (RectRegion::isEmpty(r)) continue;
            // Has to hold before the loops below, which would otherwise write outside covered.
            ASSERT_TRUE(r.x >= kOrigin && r.y >= kOrigin && r.x + r.w <= kOrigin + kSize &&
                        r.y + r.h <= kOrigin + kSize);
            for (int32_t y = r.y; y < r.y + r.h; ++y)
                for (int32_t x = r.x; x < r.x + r.w; ++x)
                    ++covered[(y - kOrigin) * kSize + (x - kOrigin)];
        }
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                // One character separates the rows in the text, hence the stride of 41: x = 2, y =
                // 1 is found at index 43.
                const int expected = rows[static_cast<size_t>(y * (kSize + 1) + x)] - '0';
                ASSERT_EQ(covered[y * kSize + x], expected)
                    << "case " << cases << " pixel " << x + kOrigin << "," << y + kOrigin;
            }
        }
        ++cases;
    }
    EXPECT_EQ(cases, 300);
}

// A cover one row taller than 50 000 stacked rows: it is cut once per row, and its last row then merges
// with all of them, each merge finding the next.
struct DeepCover {
    static constexpr int32_t kRows = 50000;
    bool added = false;
    std::vector<Rect> result;

    void run() {
        RectRegion region;
        // Stored without merging; otherwise the rows would join into one rectangle as they arrive.
        for (int32_t y = 0; y < kRows; ++y) {
            if (!region.append({3, y, 40, 1}, false)) return;
        }
        // Row 0 cuts the cover to {3, 1, 40, 50000}, row 1 to {3, 2, 40, 49999}, and so on down to
        // {3, 50000, 40, 1}. That joins row 49999 to {3, 49999, 40, 2}, then row 49998, up to the
        // top.
        added = region.addUncovered({3, 0, 40, kRows + 1});
        result = rectsOf(region);
    }
};

TEST(RectRegion, ACoverOverFiftyThousandRowsFitsAOneMegabyteStack) {
    DeepCover cover;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // Must be set before the thread is created. 1 << 20 is 1048576 bytes, about 21 for each of the
    // 50 000 rows, so one nested call per row could not fit.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1 << 20), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        static_cast<DeepCover*>(argument)->run();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &cover), 0);
    // The thread writes into cover, a local of this function, so its results can be read only
    // after the join.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(cover.added);
    EXPECT_EQ(cover.result, (std::vector<Rect>{{3, 0, 40, DeepCover::kRows + 1}}));
}

} // namespace
} // namespace qz
