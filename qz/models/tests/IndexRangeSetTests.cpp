// Range sets: normalisation (sorting, dropping negative ranges, merging touching ones) for short sets and
// for long ones that take the merge or the radix sort, the {at, count} sums and the containment queries.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qz::testing {
namespace {

IndexRangeSet unsortedSet(std::initializer_list<IndexRange> pairs) {
    IndexRangeSet set;
    for (const IndexRange& pair : pairs)
        set.addRange(pair.first, pair.second);
    return set;
}

TEST(IndexRangeSetNormalize, SortsDropsAndMerges) {
    struct Case {
        IndexRangeSet in;
        std::string out;
    };
    const Case cases[] = {
        {unsortedSet({{5, 6}, {1, 2}, {3, 4}, {-1, 0}}), "[1:6]"},
        {unsortedSet({{5, 6}, {1, 2}, {3, 3}}), "[1:3,5:6]"},
        {unsortedSet({{1, 4}, {2, 3}}), "[1:4]"},
        {unsortedSet({{1, 3}, {4, 5}}), "[1:5]"},
        {unsortedSet({{7, 7}, {7, 7}, {0, 0}}), "[0:0,7:7]"},
        {unsortedSet({{-3, 9}}), "[]"},
        {unsortedSet({}), "[]"},
    };
    for (const Case& c : cases) {
        IndexRangeSet set = c.in;
        set.normalize();
        EXPECT_EQ(describeRanges(set), c.out);
        EXPECT_EQ(set.unsorted, 0);
    }
    // A set not marked unsorted is left alone.
    IndexRangeSet marked{{5, 6}, {1, 2}};
    marked.normalize();
    EXPECT_EQ(describeRanges(marked), "[5:6,1:2]");
}

// The one-pass merge over a plain sort, written out with std::sort.
std::vector<IndexRange> referenceNormalize(std::vector<IndexRange> ranges) {
    std::stable_sort(ranges.begin(), ranges.end());
    std::vector<IndexRange> out;
    for (const IndexRange& r : ranges) {
        if (r.first < 0) continue;
        if (!out.empty() && int64_t(r.first) <= int64_t(out.back().second) + 1) {
            out.back().second = std::max(out.back().second, r.second);
            continue;
        }
        out.push_back(r);
    }
    return out;
}

TEST(IndexRangeSetNormalize, LongSetsMatchASortAndMerge) {
    std::mt19937 random(62);
    // Past 32 ranges the merge sort runs, from 256 the radix sort: one, two or three passes as the firsts
    // spread, runs of equal firsts (longer than 32 too) ordered by last, crossed and negative ranges, and
    // nearly sorted sets, which go back to the merge sort.
    struct Case {
        int32_t count;
        int64_t lowFirst, highFirst; // 0, 0: -5 .. count * 3
        int32_t lowLength, highLength;
        int32_t swaps; // -1: random order; else the pairs are added in order but for this many swaps
    };
    const Case cases[] = {
        {31, 0, 0, 0, 3, -1},          {33, 0, 0, 0, 3, -1},
        {200, 0, 0, 0, 3, -1},         {255, 0, 0, 0, 3, -1},
        {256, 0, 0, 0, 3, -1},         {1024, 0, 0, 0, 3, -1},
        {1030, 0, 0, 0, 3, -1},        {5000, 0, 0, 0, 3, -1},
        {10000, 0, 100000, 0, 2, -1},  {3000, 7, 7, -2, 2, -1},
        {3000, -3, 12, -4, 6, -1},     {3000, INT32_MIN, INT32_MAX, -9, 9, -1},
        {4000, 0, 1 << 22, 0, 40, -1}, {600, 1000, 1000 + 2047, -1, 1, -1},
        {3000, 0, 0, 0, 3, 0},         {3000, 0, 0, 0, 3, 20},
        {3000, 0, 0, 0, 3, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " from " << c.lowFirst << " to " << c.highFirst);
        const bool defaultSpread = c.lowFirst == 0 && c.highFirst == 0;
        std::uniform_int_distribution<int64_t> start(defaultSpread ? -5 : c.lowFirst,
                                                     defaultSpread ? c.count * 3 : c.highFirst);
        std::uniform_int_distribution<int32_t> length(c.lowLength, c.highLength);
        std::vector<IndexRange> plain;
        for (int32_t i = 0; i < c.count; ++i) {
            const int32_t first = int32_t(start(random));
            const int64_t last = std::clamp<int64_t>(int64_t(first) + length(random), INT32_MIN, INT32_MAX);
            plain.push_back({first, int32_t(last)});
        }
        if (c.swaps >= 0) {
            std::sort(plain.begin(), plain.end());
            std::uniform_int_distribution<int32_t> at(0, c.count - 1);
            for (int32_t i = 0; i < c.swaps; ++i)
                std::swap(plain[size_t(at(random))], plain[size_t(at(random))]);
        }
        IndexRangeSet set;
        for (const IndexRange& pair : plain)
            set.addRange(pair.first, pair.second);
        set.normalize();
        const std::vector<IndexRange> expected = referenceNormalize(plain);
        EXPECT_EQ(std::vector<IndexRange>(set.begin(), set.end()), expected);
    }
}

TEST(IndexRangeSetQueries, SumsAndContainment) {
    const IndexRangeSet inserted{{2, 3}, {4, 1}, {9, 2}};
    struct SumCase {
        int32_t row, sum;
    };
    for (const SumCase& c : {SumCase{4, 4}, {1, 0}, {2, 3}, {8, 4}, {9, 6}, {100, 6}})
        EXPECT_EQ(inserted.countInsertedUpTo(c.row), c.sum) << c.row;
    EXPECT_EQ(inserted.totalCount(), 6);

    const IndexRangeSet removed{{1, 2}, {5, 7}};
    EXPECT_EQ(removed.rowCount(), 5);
    struct ContainsCase {
        int32_t row;
        bool in;
    };
    for (const ContainsCase& c :
         {ContainsCase{0, false}, {1, true}, {2, true}, {3, false}, {7, true}, {8, false}, {-1, false}})
        EXPECT_EQ(removed.contains(c.row), c.in) << c.row;

    StringItemSource source;
    const ItemIndex a = source.appendItem(new StringItem("a"), true);
    const ItemIndex b = source.appendItem(new StringItem("b"), true);
    const ItemIndex b0 = source.appendChild(b, new StringItem("b0"), true);
    const ItemIndex b00 = source.appendChild(b0, new StringItem("b00"), true);
    const IndexRangeSet second{{1, 1}};
    EXPECT_TRUE(second.containsItemOrAncestor(source.rootIndex(), b00));
    EXPECT_TRUE(second.containsItemOrAncestor(source.rootIndex(), b));
    EXPECT_FALSE(second.containsItemOrAncestor(source.rootIndex(), a));
    EXPECT_FALSE(second.containsItemOrAncestor(a, b00));
    EXPECT_TRUE(second.containsItemOrAncestor(source.rootIndex(), source.rootIndex(), 1));
    EXPECT_TRUE(second.containsItemOrAncestor(source.rootIndex(), b0, 0));
    EXPECT_FALSE(second.containsItemOrAncestor(source.rootIndex(), source.rootIndex(), 0));
}

} // namespace
} // namespace qz::testing
