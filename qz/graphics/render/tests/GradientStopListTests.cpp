// The gradient stop list: every operation on empty, one-, two- and nine-stop lists (the last past the
// inline room), equal positions, NaN and infinite inputs, whole colour maps against the lookup, the
// seeded cases of a Python transcription (make_gradient_stop_cases.py), and bad input in bulk.
#include "qz/graphics/render/GradientStopList.h"

#include "jx/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// Colour words hold alpha in the top byte and red in the lowest, so 0xFF0000FF is opaque red and
// 0x00FF0000 is blue with no opacity.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Each channel pair of these two adds up to an even number: 16 + 144, 200 + 32 and 100 + 200.
// Their even blend is therefore exactly 80, 116 and 150, with no half to round. Red and blue would
// give 127.5.
constexpr uint32_t kEvenA = 0xFF10C864u;
constexpr uint32_t kEvenB = 0xFF9020C8u;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The colour comes first here, while insertStop takes the position first; listOf swaps them.
struct StopInput {
    uint32_t color;
    float position;
    float midpoint;
};

// Stops go in one at a time through insertStop, so its clamping applies, and stops at equal
// positions keep the order in which they are written.
GradientStopList listOf(std::initializer_list<StopInput> stops) {
    GradientStopList list;
    for (const StopInput& s : stops)
        list.insertStop(s.position, s.color, s.midpoint);
    return list;
}

// Nine stops at i / 8: one more than the inline room.
GradientStopList nineStops() {
    // Eighths are exact in float, so tests can compare these positions with ==. The colours step
    // by 30 in the lowest byte and end at 240, so they never carry into the next channel.
    GradientStopList list;
    for (int i = 0; i < 9; ++i)
        list.insertStop(float(i) / 8.0f, 0xFF000000u | uint32_t(i * 30), 0.5f);
    return list;
}

// Besides labelling failures, this text is how the setter test compares two whole lists, covering
// colour, position and midpoint of each stop.
std::string describe(const GradientStopList& list) {
    std::ostringstream out;
    for (const GradientStop& s : list)
        out << std::hex << s.color << std::dec << "@" << s.position << "/" << s.midpoint << " ";
    return out.str();
}

bool ordered(const GradientStopList& list) {
    // The comparison is written as a negated <= so that a NaN position counts as out of order; a
    // plain > would let it through. Lists of no stops or one stop are ordered.
    for (uint32_t i = 1; i < list.size(); ++i)
        if (!(list[i - 1].position <= list[i].position)) return false;
    return true;
}

// Blends at a literal 0.5, without going through the list's own position and midpoint arithmetic,
// so it can serve as the expected value for lookups that should land half way.
uint32_t premultipliedAverage(uint32_t a, uint32_t b) {
    return jx::Color::lerpPremultiplied(jx::Color::fromWord(a), jx::Color::fromWord(b), 0.5).toWord();
}

TEST(GradientStopList, ColorAtOverListSizesAndEdges) {
    struct Case {
        const char* name;
        GradientStopList list;
        float t;
        uint32_t expected;
    };
    // A lookup at a segment's midpoint must give the even blend, hence 0.25 at 0.25 and 0.75 at
    // 0.75. With a transparent end the blend is premultiplied: alpha 127.5 rounds to 0x80, and red
    // stays 255 because the transparent blue carries no weight. At a hard edge the exact position
    // belongs to the first of the equal stops; 0.5001 is only 0.0002 into the white to blue
    // segment, which still rounds to white. In the nine-stop list 0.625 is stop 5, colour 150, and
    // 0.6875 is half way from there to 180.
    const Case cases[] = {
        {"empty", {}, 0.5f, 0},
        {"one stop, before it", listOf({{kGreen, 0.5f, 0.5f}}), 0.0f, kGreen},
        {"one stop, beyond the range", listOf({{kGreen, 0.5f, 0.5f}}), 7.0f, kGreen},
        {"one stop, NaN", listOf({{kGreen, 0.5f, 0.5f}}), kNaN, kGreen},
        {"two, half way", listOf({{kRed, 0, 0.5f}, {kBlue, 1, 0.5f}}), 0.5f,
         premultipliedAverage(kRed, kBlue)},
        // Channel sums are even, so the average sits clear of a rounding half that the midpoint power's
        // seven-digit ln 0.5 could tip.
        {"two, midpoint 0.25 at 0.25", listOf({{kEvenA, 0, 0.25f}, {kEvenB, 1, 0.5f}}), 0.25f,
         premultipliedAverage(kEvenA, kEvenB)},
        {"two, midpoint 0.75 at 0.75", listOf({{kEvenA, 0, 0.75f}, {kEvenB, 1, 0.5f}}), 0.75f,
         premultipliedAverage(kEvenA, kEvenB)},
        {"two, translucent end", listOf({{kRed, 0, 0.5f}, {0x00FF0000u, 1, 0.5f}}), 0.5f, 0x800000FFu},
        {"two, NaN gives the first", listOf({{kRed, 0.2f, 0.5f}, {kBlue, 1, 0.5f}}), kNaN, kRed},
        {"two, -inf gives the first", listOf({{kRed, 0, 0.5f}, {kBlue, 1, 0.5f}}), -kInf, kRed},
        {"two, +inf gives the last", listOf({{kRed, 0, 0.5f}, {kBlue, 0.8f, 0.5f}}), kInf, kBlue},
        {"two, at the last", listOf({{kRed, 0, 0.5f}, {kBlue, 0.8f, 0.5f}}), 0.8f, kBlue},
        {"equal positions alone", listOf({{kBlack, 0.5f, 0.5f}, {kWhite, 0.5f, 0.5f}}), 0.5f, kBlack},
        {"hard edge at the edge",
         listOf({{kRed, 0, 0.5f}, {kBlack, 0.5f, 0.5f}, {kWhite, 0.5f, 0.5f}, {kBlue, 1, 0.5f}}), 0.5f,
         kBlack},
        {"hard edge just above",
         listOf({{kRed, 0, 0.5f}, {kBlack, 0.5f, 0.5f}, {kWhite, 0.5f, 0.5f}, {kBlue, 1, 0.5f}}), 0.5001f,
         kWhite},
        {"nine, on a stop", nineStops(), 0.625f, 0xFF000000u | 150u},
        {"nine, between", nineStops(), 0.6875f, premultipliedAverage(0xFF000000u | 150u, 0xFF000000u | 180u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The streamed hex value is there because gtest prints the two words in decimal, where the
        // channels can't be read.
        EXPECT_EQ(c.list.colorAt(c.t), c.expected) << std::hex << c.list.colorAt(c.t);
    }
}

// Every entry of a filled map against colorAt at the entry's position, and nothing written past the end.
void expectMapMatchesColorAt(const GradientStopList& list, uint32_t count) {
    constexpr uint32_t kGuard = 0xDEADBEEFu;
    // The extra element holds the guard. It also keeps data() pointing at real storage when count
    // is 0, a case in which the fill must write nothing at all.
    std::vector<uint32_t> map(count + 1, kGuard);
    list.fillColorMap(map.data(), count);
    EXPECT_EQ(map[count], kGuard) << "written past " << count;
    int mismatches = 0;
    // Stops after five mismatches, so that one wrong segment in a long map doesn't flood the log.
    for (uint32_t j = 0; j < count && mismatches < 5; ++j) {
        // Entries run from 0 to 1 inclusive, so the divisor is count - 1. A single entry would
        // make that 0 / 0, so it is defined to sit at position 0.
        const float t = count == 1 ? 0.0f : float(j) / float(count - 1);
        if (map[j] == list.colorAt(t)) continue;
        ++mismatches;
        ADD_FAILURE() << "entry " << j << " of " << count << " at " << t << ": " << std::hex << map[j]
                      << " against " << list.colorAt(t) << std::dec << " in " << describe(list);
    }
}

TEST(GradientStopList, FilledColorMapEqualsColorAtEntryByEntry) {
    GradientStopList hostile;
    const float wild[] = {kNaN, kInf, -kInf, 1e30f, 0.5f, 0.0f, 1.0f, 1e-40f, 0.25f, 0.75f};
    // The units digit of i picks the position and the tens digit the midpoint, so all 100 pairs
    // occur, 100 times each. This piles thousands of stops onto 0 and 1 after clamping. The colour
    // product wraps modulo 2^32, and as the multiplier is odd, no two stops get the same colour.
    for (int i = 0; i < 10000; ++i)
        hostile.insertStop(wild[i % 10], uint32_t(i) * 0x9E3779B9u, wild[(i / 10) % 10]);
    struct Case {
        const char* name;
        GradientStopList list;
    };
    // The order matters: the long-map check below picks the bent midpoints by index 7, so a case
    // added before that one shifts it. The narrow segment ends at 0.5000001f, just two float steps
    // above 0.5. The stops on entry positions meet the 256-entry map exactly: 1/3 is entry 85 of
    // 255, and 128/255 is entry 128.
    const Case cases[] = {
        {"empty", {}},
        {"one stop", listOf({{kGreen, 0.3f, 0.5f}})},
        {"two opaque", listOf({{kRed, 0, 0.5f}, {kBlue, 1, 0.5f}})},
        {"inside the ends", listOf({{kRed, 0.2f, 0.5f}, {kBlue, 0.8f, 0.5f}})},
        {"translucent", listOf({{0x40FF8000u, 0, 0.5f}, {0xC00080FFu, 1, 0.5f}})},
        {"one end transparent", listOf({{kRed, 0, 0.5f}, {0x00FF0000u, 1, 0.5f}})},
        {"both ends transparent", listOf({{0x00FF00FFu, 0, 0.5f}, {0x0000FF00u, 1, 0.5f}})},
        {"bent midpoints", listOf({{kEvenA, 0, 0.25f}, {kEvenB, 0.5f, 0.9f}, {kWhite, 1, 0.5f}})},
        {"extreme midpoints", listOf({{kRed, 0, 0.0001f}, {kGreen, 0.5f, 0.9999f}, {kBlue, 1, 0.5f}})},
        {"hard edge",
         listOf({{kRed, 0, 0.5f}, {kBlack, 0.5f, 0.5f}, {kWhite, 0.5f, 0.5f}, {kBlue, 1, 0.5f}})},
        {"equal positions alone", listOf({{kBlack, 0.5f, 0.5f}, {kWhite, 0.5f, 0.5f}})},
        {"segment narrower than blending",
         listOf({{kRed, 0, 0.5f}, {kBlack, 0.5f, 0.5f}, {kWhite, 0.5000001f, 0.5f}, {kBlue, 1, 0.5f}})},
        {"stops on entry positions", listOf({{kRed, 0, 0.5f},
                                             {kGreen, 1.0f / 3.0f, 0.5f},
                                             {kBlue, 128.0f / 255.0f, 0.3f},
                                             {kWhite, 1, 0.5f}})},
        {"all at 1", listOf({{kRed, 1, 0.5f}, {kBlue, 1, 0.5f}})},
        {"all at 0", listOf({{kRed, 0, 0.5f}, {kBlue, 0, 0.5f}})},
        {"nine", nineStops()},
        {"ten thousand hostile", hostile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0, 1 and 2 are the degenerate sizes: no entry, an entry at position 0 alone, and the two
        // ends alone.
        for (uint32_t count : {0u, 1u, 2u, 3u, 5u, 129u, 256u, 1000u})
            expectMapMatchesColorAt(c.list, count);
    }
    // Long maps, where finding a stop's first entry from its position has the most room to be off.
    expectMapMatchesColorAt(cases[7].list, 100003);
    // Entries are 1 / 100002 apart, so stop i falls at entry 12500.25 * i. Only stops 0, 4 and 8
    // hit an entry exactly, and the others lie between two entries.
    expectMapMatchesColorAt(nineStops(), 100003);
}

// Seeded random lists of two to twelve stops, any alpha, midpoint and spacing, at colour-map sizes.
TEST(GradientStopList, FilledColorMapsOfRandomListsEqualColorAt) {
    // The seed is fixed, so a failing round can be run again. The engine's output is set by the
    // C++ standard, but the distribution's is not, so another standard library may build other
    // lists.
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 400; ++round) {
        GradientStopList list;
        const int stops = 2 + int(random() % 11);
        // The list holds i sorted stops at this point, so index i - 1 is the stop with the
        // greatest position, not the one inserted last. Position and colour are drawn into locals
        // first because the evaluation order of call arguments is unspecified, and the sequence of
        // draws must not depend on it.
        for (int i = 0; i < stops; ++i) {
            // A quarter of the stops share a position with another, a quarter are fully opaque.
            const float position = random() % 4 == 0 && i > 0 ? list[uint32_t(i - 1)].position : unit(random);
            const uint32_t color = random() % 4 == 0 ? uint32_t(random()) | 0xFF000000u : uint32_t(random());
            list.insertStop(position, color, random() % 3 == 0 ? 0.5f : unit(random));
        }
        SCOPED_TRACE(round);
        // Odd rounds use 256 entries, even rounds anything from 2 to 701.
        expectMapMatchesColorAt(list, round % 2 ? 256u : 2u + uint32_t(random() % 700));
        // The helper's failures are not fatal, so the loop has to look for them itself; the trace
        // names the round.
        if (HasFailure()) break;
    }
}

TEST(GradientStopList, InsertionClampsAndGoesAfterEqualPositions) {
    struct Case {
        const char* name;
        GradientStopList list;
        float position, midpoint;
        uint32_t index;
        float storedPosition, storedMidpoint;
    };
    // The stored values show the clamping: positions to 0 to 1 and midpoints to 0.0001 to 0.9999,
    // with NaN going to the low end of either range. The index follows from the clamped position,
    // so NaN lands before a stop at 0.5. In the nine-stop list 0.3 lies between 2/8 and 3/8 and
    // gets index 3.
    const Case cases[] = {
        {"empty", {}, 0.3f, 0.5f, 0, 0.3f, 0.5f},
        {"above 1", listOf({{kRed, 0, 0.5f}}), 1.5f, 0.5f, 1, 1.0f, 0.5f},
        {"below 0", listOf({{kRed, 0.5f, 0.5f}}), -2.0f, 0.5f, 0, 0.0f, 0.5f},
        {"NaN position", listOf({{kRed, 0.5f, 0.5f}}), kNaN, 0.5f, 0, 0.0f, 0.5f},
        {"+inf", listOf({{kRed, 0.5f, 0.5f}}), kInf, 0.5f, 1, 1.0f, 0.5f},
        {"-inf", listOf({{kRed, 0.5f, 0.5f}}), -kInf, 0.5f, 0, 0.0f, 0.5f},
        {"1e30", listOf({{kRed, 0.5f, 0.5f}}), 1e30f, 0.5f, 1, 1.0f, 0.5f},
        {"after equal positions", listOf({{kRed, 0.5f, 0.5f}, {kBlue, 0.5f, 0.5f}, {kRed, 0.9f, 0.5f}}), 0.5f,
         0.5f, 2, 0.5f, 0.5f},
        {"midpoint 0", {}, 0.5f, 0.0f, 0, 0.5f, 0.0001f},
        {"midpoint 1", {}, 0.5f, 1.0f, 0, 0.5f, 0.9999f},
        {"midpoint NaN", {}, 0.5f, kNaN, 0, 0.5f, 0.0001f},
        {"midpoint +inf", {}, 0.5f, kInf, 0, 0.5f, 0.9999f},
        {"midpoint -inf", {}, 0.5f, -kInf, 0, 0.5f, 0.0001f},
        {"nine, in the middle", nineStops(), 0.3f, 0.5f, 3, 0.3f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientStopList list = c.list;
        const uint32_t before = list.size();
        EXPECT_EQ(list.insertStop(c.position, kGreen, c.midpoint), c.index);
        // Fatal, because the lines below index the list with the expected index.
        ASSERT_EQ(list.size(), before + 1);
        // Green is in none of the starting lists, so finding it at the index shows that the new
        // stop is there and not a neighbour.
        EXPECT_EQ(list[c.index].color, kGreen);
        EXPECT_EQ(list[c.index].position, c.storedPosition);
        EXPECT_EQ(list[c.index].midpoint, c.storedMidpoint);
        EXPECT_TRUE(ordered(list)) << describe(list);
    }
}

TEST(GradientStopList, InsertStopAtTakesTheShownColour) {
    struct Case {
        const char* name;
        GradientStopList list;
        float position;
        uint32_t index;
        float stored;
    };
    // NaN is stored as 0 and goes after the stop already there, hence index 1. For nine stops, 0.9
    // lies between 7/8 and 1, which gives index 8.
    const Case cases[] = {
        {"empty gives transparent", {}, 0.4f, 0, 0.4f},
        {"one stop", listOf({{kGreen, 0.2f, 0.5f}}), 0.9f, 1, 0.9f},
        {"two, a quarter", listOf({{kRed, 0, 0.3f}, {kBlue, 1, 0.5f}}), 0.25f, 1, 0.25f},
        {"NaN goes to 0 after a stop at 0", listOf({{kRed, 0, 0.5f}, {kBlue, 1, 0.5f}}), kNaN, 1, 0.0f},
        {"nine", nineStops(), 0.9f, 8, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientStopList list = c.list;
        // The colour is read before the insertion, while the list still has only its original
        // stops, and at the stored position, which is where the new stop will sit.
        const uint32_t shown = list.colorAt(c.stored);
        EXPECT_EQ(list.insertStopAt(c.position), c.index);
        EXPECT_EQ(list[c.index].color, shown);
        EXPECT_EQ(list[c.index].position, c.stored);
        // The new stop starts with an even midpoint, even when it splits a bent segment such as
        // the 0.3 one in the two-stop case.
        EXPECT_EQ(list[c.index].midpoint, 0.5f);
    }
}

TEST(GradientStopList, RemoveStopRefusesOutOfRangeIndices) {
    struct Case {
        const char* name;
        GradientStopList list;
        // Signed, so that -1 can be passed as an index that must be refused.
        int32_t index;
        uint32_t count;
        uint32_t firstColor;
    };
    const GradientStopList two = listOf({{kRed, 0, 0.5f}, {kBlue, 1, 0.5f}});
    const Case cases[] = {
        {"empty", {}, 0, 0, 0},
        {"-1", two, -1, 2, kRed},
        {"count", two, 2, 2, kRed},
        {"far", two, 1 << 30, 2, kRed},
        {"first of two", two, 0, 1, kBlue},
        {"only one", listOf({{kGreen, 0.5f, 0.5f}}), 0, 0, 0},
        {"nine, the first", nineStops(), 0, 8, 0xFF000000u | 30u},
        {"nine, count", nineStops(), 9, 9, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientStopList list = c.list;
        list.removeStop(c.index);
        EXPECT_EQ(list.size(), c.count);
        // A list emptied by the removal has no first stop to index, and its firstColor is only a
        // filler.
        if (c.count) {
            EXPECT_EQ(list[0].color, c.firstColor);
        }
    }
}

TEST(GradientStopList, ReverseMirrorsPositionsAndSegmentMidpoints) {
    struct Case {
        const char* name;
        GradientStopList list;
        std::vector<StopInput> expected;
    };
    const uint32_t a = 0xFF0000AAu, b = 0xFF00BB00u, c3 = 0xFFCC0000u;
    // A midpoint is stored on the left stop of its segment. Mirroring turns it into 1 - m and
    // moves it to the stop that is now on the left; the new last stop gets 0.5. In the two-stop
    // case the 0.2 of the first stop becomes 0.8 on the second, whose own 0.9 belonged to no
    // segment and is dropped. The differences are spelled out because the comparison is exact, and
    // 1.0f - 0.8f is not the same float as 0.2f.
    const Case cases[] = {
        {"empty", {}, {}},
        {"one stop keeps its midpoint", listOf({{a, 0.25f, 0.3f}}), {{a, 0.75f, 0.3f}}},
        {"two",
         listOf({{a, 0.1f, 0.2f}, {b, 0.7f, 0.9f}}),
         {{b, 1.0f - 0.7f, 1.0f - 0.2f}, {a, 1.0f - 0.1f, 0.5f}}},
        {"three",
         listOf({{a, 0, 0.3f}, {b, 0.4f, 0.8f}, {c3, 1, 0.5f}}),
         {{c3, 0, 1.0f - 0.8f}, {b, 1.0f - 0.4f, 1.0f - 0.3f}, {a, 1, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientStopList list = c.list;
        list.reverse();
        ASSERT_EQ(list.size(), c.expected.size());
        for (uint32_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].color, c.expected[i].color) << i;
            EXPECT_EQ(list[i].position, c.expected[i].position) << i;
            EXPECT_EQ(list[i].midpoint, c.expected[i].midpoint) << i;
        }
    }
    // Nine stops: twice mirrored is the original colours and positions; the colour map is mirrored too.
    GradientStopList list = nineStops();
    GradientStopList mirrored = list;
    mirrored.reverse();
    for (float t : {0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f})
        EXPECT_EQ(mirrored.colorAt(1.0f - t), list.colorAt(t)) << t;
    mirrored.reverse();
    // Midpoints are left out, since reversing resets the last one to 0.5 and two reversals need
    // not restore it in general. The positions come back exactly because 1 - i/8 has no rounding.
    for (uint32_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(mirrored[i].color, list[i].color);
        EXPECT_EQ(mirrored[i].position, list[i].position);
    }
}

TEST(GradientStopList, SettersAnswerWhetherTheyChangedSomething) {
    const GradientStopList three = listOf({{kRed, 0, 0.5f}, {kGreen, 0.5f, 0.5f}, {kBlue, 1, 0.5f}});
    enum class Op { Color, Midpoint, Position };
    // The value is not used for colours, and stored is not compared when changed is false; those
    // rows hold filler there.
    struct Case {
        const char* name;
        GradientStopList list;
        Op op;
        int32_t index;
        float value;
        bool changed;
        float stored;
    };
    // A moved stop is held between its neighbours rather than passing them: stop 4 of nine, sent
    // to 0.9, stops at 5/8. The outer stops are held by 0 and 1 instead. A NaN position is refused
    // here and leaves 0.5 in place, unlike insertStop, which stores 0; a NaN midpoint is clamped
    // to 0.0001 as on insertion.
    const Case cases[] = {
        {"colour", three, Op::Color, 1, 0, true, 0},
        {"colour -1", three, Op::Color, -1, 0, false, 0},
        {"colour count", three, Op::Color, 3, 0, false, 0},
        {"colour on empty", {}, Op::Color, 0, 0, false, 0},
        {"midpoint", three, Op::Midpoint, 0, 0.3f, true, 0.3f},
        {"midpoint equal", three, Op::Midpoint, 0, 0.5f, false, 0.5f},
        {"midpoint clamped low", three, Op::Midpoint, 0, -1.0f, true, 0.0001f},
        {"midpoint NaN", three, Op::Midpoint, 0, kNaN, true, 0.0001f},
        {"midpoint +inf", three, Op::Midpoint, 0, kInf, true, 0.9999f},
        {"midpoint 1e30", three, Op::Midpoint, 0, 1e30f, true, 0.9999f},
        {"midpoint count", three, Op::Midpoint, 3, 0.3f, false, 0},
        {"position beyond the right neighbour", three, Op::Position, 1, 0.9f + 0.5f, true, 1.0f},
        {"position below the left neighbour", three, Op::Position, 1, -0.2f, true, 0.0f},
        {"position inside", three, Op::Position, 1, 0.7f, true, 0.7f},
        {"position equal", three, Op::Position, 1, 0.5f, false, 0.5f},
        {"position NaN", three, Op::Position, 1, kNaN, false, 0.5f},
        {"position +inf", three, Op::Position, 1, kInf, true, 1.0f},
        {"position -inf", three, Op::Position, 1, -kInf, true, 0.0f},
        {"last position above 1", listOf({{kRed, 0, 0.5f}, {kBlue, 0.6f, 0.5f}}), Op::Position, 1, 4.0f, true,
         1.0f},
        {"first position below 0", listOf({{kRed, 0.2f, 0.5f}, {kBlue, 0.6f, 0.5f}}), Op::Position, 0, -4.0f,
         true, 0.0f},
        {"position -1", three, Op::Position, -1, 0.2f, false, 0},
        {"nine, between neighbours", nineStops(), Op::Position, 4, 0.9f, true, 0.625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientStopList list = c.list;
        const GradientStopList before = list;
        bool answer = false;
        if (c.op == Op::Color) answer = list.setStopColor(c.index, 0x12345678u);
        if (c.op == Op::Midpoint) answer = list.setStopMidpoint(c.index, c.value);
        if (c.op == Op::Position) answer = list.setStopPosition(c.index, c.value);
        EXPECT_EQ(answer, c.changed);
        // A refused or unneeded change must leave every stop as it was, so the whole list is
        // compared, not only the one at the index, which may be out of range.
        if (!c.changed) {
            EXPECT_EQ(describe(list), describe(before));
            continue;
        }
        if (c.op == Op::Color) {
            EXPECT_EQ(list[c.index].color, 0x12345678u);
        }
        if (c.op == Op::Midpoint) {
            EXPECT_EQ(list[c.index].midpoint, c.stored);
        }
        if (c.op == Op::Position) {
            EXPECT_EQ(list[c.index].position, c.stored);
        }
        EXPECT_TRUE(ordered(list)) << describe(list);
        // The same call again finds the value stored.
        if (c.op == Op::Color) {
            EXPECT_FALSE(list.setStopColor(c.index, 0x12345678u));
        }
        if (c.op == Op::Midpoint) {
            // The answer depends on the clamped value, not on the argument. A midpoint of -1 is
            // stored as 0.0001, and sending -1 again clamps to the same 0.0001, so nothing
            // changes.
            EXPECT_FALSE(list.setStopMidpoint(c.index, c.value));
        }
        if (c.op == Op::Position) {
            EXPECT_FALSE(list.setStopPosition(c.index, c.value));
        }
    }
}

TEST(GradientStopList, EightStopsStayInlineAndCopiesAreValues) {
    GradientStopList list;
    for (int i = 0; i < 8; ++i)
        list.insertStop(float(i) / 7.0f, kRed, 0.5f);
    EXPECT_TRUE(list.isInline());
    GradientStopList grown = list;
    // The ninth stop outgrows the inline room of the copy only; the list it was copied from must
    // keep its eight.
    grown.insertStop(0.5f, kGreen, 0.5f);
    EXPECT_FALSE(grown.isInline());
    EXPECT_EQ(list.size(), 8u);
    GradientStopList copy = grown;
    // Both lists are past the inline room here, so this would show up in the other one if they
    // shared storage.
    copy.setStopColor(0, kBlue);
    EXPECT_EQ(grown[0].color, kRed);
    EXPECT_EQ(copy.size(), 9u);
    // Assigns an inline list over a grown one, so the old nine stops must be replaced and not
    // merely overwritten in part.
    copy = list;
    EXPECT_EQ(copy.size(), 8u);
    EXPECT_EQ(copy[0].color, kRed);
    list.setType(GradientStopList::kRadial);
    EXPECT_EQ(GradientStopList(list).getType(), GradientStopList::kRadial);
}

// Ten thousand stops of hostile positions and midpoints, then edits and removals far out of range: every
// position and midpoint stays in its range, the order holds, and lookups answer stored colours or blends.
TEST(GradientStopList, BadInputInBulkKeepsTheListDefined) {
    const float hostile[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.5f, 0.0f, 1.0f, 1e-40f, -0.0f};
    GradientStopList list;
    // All colours are opaque, so any blend of them is too; the alpha check on the lookups below
    // rests on that.
    for (int i = 0; i < 10000; ++i)
        list.insertStop(hostile[i % 10], 0xFF000000u | uint32_t(i), hostile[(i / 10) % 10]);
    ASSERT_EQ(list.size(), 10000u);
    for (int i = 0; i < 2000; ++i) {
        // The index runs from -1 to 10001, so most edits hit a real stop and a few fall just
        // outside on either side.
        list.setStopPosition(i * 7 % 10003 - 1, hostile[i % 10]);
        list.setStopMidpoint(i * 13 % 10003 - 1, hostile[(i + 3) % 10]);
        // Never removes anything: multiples of 3 give negative indices, and the others give 10001
        // or more in a list of 10000. The count after the one insertion is therefore exactly
        // 10001.
        list.removeStop(i % 3 == 0 ? -1 - i : 10000 + i);
    }
    list.reverse();
    list.insertStopAt(kNaN);
    EXPECT_EQ(list.size(), 10001u);
    EXPECT_TRUE(ordered(list));
    for (const GradientStop& s : list) {
        EXPECT_TRUE(s.position >= 0.0f && s.position <= 1.0f) << s.position;
        EXPECT_TRUE(s.midpoint >= 0.0001f && s.midpoint <= 0.9999f) << s.midpoint;
    }
    for (float t : hostile)
        EXPECT_NE(list.colorAt(t) >> 24, 0u) << t;
    for (int i = 0; i < 10001; ++i)
        list.removeStop(0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.colorAt(0.5f), 0u);
}

// ---- The seeded cases of make_gradient_stop_cases.py ----

struct OracleReader {
    std::istringstream in;
    float real() {
        // Read as text and converted by strtod, which understands nan and inf; extracting a float
        // from the stream does not handle them portably.
        std::string text;
        in >> text;
        return float(std::strtod(text.c_str(), nullptr));
    }
    uint32_t word() {
        uint64_t v = 0;
        in >> v;
        return uint32_t(v);
    }
    int32_t integer() {
        int64_t v = 0;
        in >> v;
        return int32_t(v);
    }
    // Reads a count and then colour, position and midpoint for each stop. Reading is strictly
    // sequential, so each call must take its fields in the order of the row.
    GradientStopList inserted() {
        GradientStopList list;
        for (int32_t n = integer(); n > 0; --n) {
            const uint32_t c = word();
            const float p = real();
            list.insertStop(p, c, real());
        }
        return list;
    }
    // The stored stops, compared one by one.
    void expectStops(const GradientStopList& list, const std::string& line) {
        const int32_t n = integer();
        // A fatal failure returns from this function only, not from the test that called it; the
        // test's own HasFailure check then ends the loop.
        ASSERT_EQ(int32_t(list.size()), n) << line;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t c = word();
            const float p = real();
            // Read even for the last stop, to keep the reader in step, though it is not compared
            // there because no segment follows it.
            const float m = real();
            EXPECT_EQ(list[i].color, c) << i << ": " << line;
            EXPECT_EQ(list[i].position, p) << i << ": " << line;
            if (i + 1 < n) {
                EXPECT_EQ(list[i].midpoint, m) << i << ": " << line;
            }
        }
    }
};

TEST(GradientStopList, AgreesWithThePythonTranscription) {
    std::ifstream file(QZ_GRADIENT_STOP_CASES);
    ASSERT_TRUE(file) << "the Python cases are missing: " << QZ_GRADIENT_STOP_CASES;
    int rows = 0;
    for (std::string line; std::getline(file, line); ++rows) {
        OracleReader r{std::istringstream(line)};
        std::string kind;
        r.in >> kind;
        // Rows of every kind start with the kind and the list to build; what comes after depends
        // on the kind.
        GradientStopList list = r.inserted();
        if (kind == "color") {
            const float t = r.real();
            const uint32_t expected = r.word();
            EXPECT_EQ(list.colorAt(t), expected) << std::hex << list.colorAt(t) << std::dec << " " << line;
        } else if (kind == "insert") {
            const float p = r.real();
            const uint32_t c = r.word();
            const float m = r.real();
            // The expected index precedes the expected stops in the row, so it has to be read
            // before expectStops. The two arguments may be evaluated in either order, as they
            // touch different objects.
            EXPECT_EQ(int32_t(list.insertStop(p, c, m)), r.integer()) << line;
            r.expectStops(list, line);
        } else if (kind == "insertat") {
            const float p = r.real();
            EXPECT_EQ(int32_t(list.insertStopAt(p)), r.integer()) << line;
            r.expectStops(list, line);
        } else if (kind == "reverse") {
            list.reverse();
            r.expectStops(list, line);
        } else if (kind == "position") {
            const int32_t i = r.integer();
            const float x = r.real();
            // The setter's bool becomes 0 or 1 to match the number in the row.
            EXPECT_EQ(int32_t(list.setStopPosition(i, x)), r.integer()) << line;
            r.expectStops(list, line);
        } else {
            ADD_FAILURE() << "unknown row " << line;
        }
        if (HasFailure()) break;
    }
    // Without this count, an empty or cut-off file would pass, since the loop would just compare
    // fewer rows.
    EXPECT_EQ(rows, 5000);
}

} // namespace
} // namespace qz
