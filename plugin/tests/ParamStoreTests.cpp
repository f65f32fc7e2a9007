// Parameter store: id lookup, quantisation, curve mappings and value text, on the product's table and
// on a table that exercises the other curves.
#include "plugin/ParamStore.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using valdora::kAttack;
using valdora::kIn;
using valdora::kMakeup;
using valdora::kMix;
using valdora::kRatio;
using valdora::kRelease;
using valdora::kScFilter;
using valdora::kThreshold;

// NaN compares false with every number, so a clamp made of plain less-than and greater-than tests
// lets it through. The cases below expect it to end at the parameter's default instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so each one starts from a freshly initialised
// store and values set in one test cannot reach another.
class ValdoraStore : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test reads a store that refused
    // its table.
    void SetUp() override { ASSERT_TRUE(store.init(valdora::getDescriptor())); }

    // Formats through a buffer that is ample for the product's texts and checks on the way that
    // the returned count is the length of the text written, without the terminator.
    std::string format(int index, float plain) const {
        char buffer[128];
        const int n = store.formatValue(index, plain, buffer, sizeof(buffer));
        // This has to be EXPECT: ASSERT returns without a value and does not compile in a function
        // that returns a string.
        EXPECT_EQ(size_t(n), std::strlen(buffer));
        return buffer;
    }

    qza::ParamStore store;
};

// Ids and indices agree up to 5. Id 6 is not in the table, so ids 7 and 8 sit at indices 6 and 7,
// and code that uses an id as an index goes wrong from there on.
TEST_F(ValdoraStore, FindsIndicesByIdAcrossTheGap) {
    struct Case {
        uint32_t id;
        int32_t index;
    };
    // The last id has the bit pattern of a signed -1. It must come back as not found, like 6 and
    // 9.
    const Case cases[] = {{0, 0}, {1, 1}, {5, 5}, {6, -1}, {7, 6}, {8, 7}, {9, -1}, {0xFFFFFFFFu, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(store.indexOfId(c.id), c.index) << c.id;
}

TEST_F(ValdoraStore, StartsAtTheDefaults) {
    // Listed in index order. For stepped parameters the plain value is a step number, not a
    // quantity: attack 4 is the fifth of six positions, which gives the normalized 4/5 = 0.8
    // below.
    const float defaults[] = {-20.0f, 1.0f, 4.0f, 1.0f, 0.0f, 1.0f, 12.8f, 100.0f};
    const float normalized[] = {0.5f, 0.5f, 0.8f, 0.25f, 0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_EQ(store.count(), 8u);
    for (int i = 0; i < 8; ++i) {
        // Plain defaults must match exactly, while normalized ones come out of a calculation and
        // get a small tolerance.
        EXPECT_EQ(store.plain(i), defaults[i]) << i;
        EXPECT_NEAR(store.normalized(i), normalized[i], 1e-6) << i;
    }
}

TEST_F(ValdoraStore, ClampsAndQuantizes) {
    struct Case {
        int index;
        float in;
        float out;
    };
    // Stepped values round to the nearest step with halves going up, so 2.5 gives 3 and 2.49 gives
    // 2. Values outside the range stop at its ends: ratio 3.6 becomes 2, and 5 Hz becomes the 12.8
    // Hz minimum. Threshold -12.3 has no steps and passes unchanged.
    const Case cases[] = {
        {kAttack, 2.5f, 3.0f},        {kAttack, -0.5f, 0.0f},     {kAttack, 2.49f, 2.0f},
        {kAttack, 9.0f, 5.0f},        {kRatio, 3.6f, 2.0f},       {kThreshold, -50.0f, -40.0f},
        {kThreshold, -12.3f, -12.3f}, {kThreshold, kNaN, -20.0f}, {kMix, 1e30f, 100.0f},
        {kScFilter, 5.0f, 12.8f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.clampAndQuantize(c.index, c.in), c.out) << c.index << " " << c.in;
}

// A parameter with k steps has k + 1 positions, and each gets an equal share of the normalized
// range. The result is the whole part of n * (k + 1), limited to k.
TEST_F(ValdoraStore, MapsNormalizedToPlainInEqualBands) {
    struct Case {
        int index;
        float n;
        float plain;
    };
    // Ratio has three positions: 0.3333 * 3 = 0.9999 gives 0, 0.3334 * 3 = 1.0002 gives 1, and 1.0
    // * 3 = 3 is limited to 2. Attack has six: 0.8 * 6 = 4.8 gives 4. Inputs outside 0 to 1 end at
    // the first or last position.
    const Case cases[] = {
        {kRatio, 0.0f, 0.0f},    {kRatio, 0.3333f, 0.0f},  {kRatio, 0.3334f, 1.0f},
        {kRatio, 0.6667f, 2.0f}, {kRatio, 1.0f, 2.0f},     {kRatio, 1.7f, 2.0f},
        {kRatio, -3.0f, 0.0f},   {kAttack, 0.8f, 4.0f},    {kRelease, 0.25f, 1.0f},
        {kIn, 0.49f, 0.0f},      {kIn, 0.5f, 1.0f},        {kThreshold, 0.5f, -20.0f},
        {kMix, 1.0f, 100.0f},    {kScFilter, 0.0f, 12.8f}, {kScFilter, 1.0f, 500.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(store.normalizedToPlain(c.index, c.n), c.plain) << c.index << " " << c.n;
}

// The opposite direction places step i at i/k, not at the middle of its band. Ratio 1 gives 1/2
// and release 1 gives 1/4, and both positions fall inside the band that maps back to the same
// step.
TEST_F(ValdoraStore, MapsPlainToNormalized) {
    struct Case {
        int index;
        float plain;
        double n;
    };
    // SC Filter at 5 Hz is limited to 12.8 Hz before the logarithm is taken, so it gives 0 and not
    // a negative position.
    const Case cases[] = {
        {kThreshold, -20.0f, 0.5},
        {kRatio, 1.0f, 0.5},
        {kAttack, 4.0f, 0.8},
        {kRelease, 1.0f, 0.25},
        {kIn, 1.0f, 1.0},
        {kMix, 100.0f, 1.0},
        {kScFilter, 5.0f, 0.0},
        {kScFilter, 500.0f, 1.0},
        {kScFilter, 80.0f, std::log(80.0 / 12.8) / std::log(500.0 / 12.8)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(store.plainToNormalized(c.index, c.plain), c.n, 1e-6) << c.index << " " << c.plain;
}

TEST_F(ValdoraStore, SidechainFilterRoundTripsThroughItsLogCurve) {
    for (float hz : {12.8f, 20.0f, 80.0f, 250.0f, 499.0f}) {
        const float n = store.plainToNormalized(kScFilter, hz);
        // The tolerance grows with the frequency, because a small error in the normalized value
        // becomes a proportional error in hertz on a log curve. At 20 Hz it is 0.0002 Hz, at 499
        // Hz about 0.005 Hz.
        EXPECT_NEAR(store.normalizedToPlain(kScFilter, n), hz, hz * 1e-5) << hz;
    }
    // 80 Hz sits near the middle of the knob.
    EXPECT_NEAR(store.plainToNormalized(kScFilter, 80.0f), 0.5, 0.01);
}

TEST_F(ValdoraStore, FormatsValues) {
    struct Case {
        int index;
        float plain;
        const char* text;
    };
    // Stepped parameters print the label of the step, so ratio 1 reads "4:1" and attack 0 reads
    // "0.1 ms". The toggle switches its word at 0.5. SC Filter reads "Off" at its minimum and
    // whole hertz at 100.
    const Case cases[] = {
        {kIn, 0.5f, "On"},
        {kIn, 0.49f, "Off"},
        {kThreshold, -20.0f, "-20.00 dB"},
        {kMakeup, 3.0f, "3.00 dB"},
        {kMix, 50.0f, "50.00 %"},
        {kRatio, 1.0f, "4:1"},
        {kAttack, 0.0f, "0.1 ms"},
        {kRelease, 4.0f, "Auto"},
        {kScFilter, 12.8f, "Off"},
        {kScFilter, 100.0f, "100 Hz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.index, c.plain), c.text) << c.index;
}

TEST_F(ValdoraStore, ParsesValueTexts) {
    struct Case {
        int index;
        const char* text;
        bool ok;
        float plain;
    };
    // Labels and toggle words match in either case. Numbers may have leading spaces and a unit
    // behind them, but text without a number fails. Values too large for a float stop at the
    // range's end: 1e999 gives threshold's maximum of 0, and -1e999 gives mix's minimum of 0.
    // "nan" parses and gives the default, 100 for mix.
    const Case cases[] = {
        {kRelease, "auto", true, 4.0f},
        {kRelease, "0.6 s", true, 2.0f},
        {kRelease, "AUTO", true, 4.0f},
        {kRatio, "4:1", true, 1.0f},
        {kRatio, "10:1", true, 2.0f},
        {kRatio, "7", true, 2.0f},
        {kAttack, "30 ms", true, 5.0f},
        {kIn, "TRUE", true, 1.0f},
        {kIn, "off", true, 0.0f},
        {kIn, "On", true, 1.0f},
        {kThreshold, "-12.5 dB", true, -12.5f},
        {kThreshold, "  -3", true, -3.0f},
        {kThreshold, "dB", false, 0.0f},
        {kThreshold, "", false, 0.0f},
        {kThreshold, "1e999", true, 0.0f},
        {kMix, "-1e999", true, 0.0f},
        {kMix, "nan", true, 100.0f},
        {kScFilter, "Off", false, 0.0f}, // not stepped: only numbers parse
    };
    for (const Case& c : cases) {
        // The start value equals none of the expected results, so a parse that reports success
        // without writing its output fails the comparison below.
        float out = -999.0f;
        EXPECT_EQ(store.parseValue(c.index, c.text, &out), c.ok) << c.index << " '" << c.text << "'";
        if (c.ok) {
            EXPECT_FLOAT_EQ(out, c.plain) << c.index << " '" << c.text << "'";
        }
    }
}

// Hosts may hand a displayed text back as input, so formatting and parsing have to agree. A label
// that the parser does not know shows up here.
TEST_F(ValdoraStore, EveryFormattedTextParsesBackToItsValue) {
    for (int i = 0; i < 8; ++i) {
        const qza::ParamSpec& p = *store.spec(i);
        // A stepped parameter is visited at every position, k = 0 to stepCount. A continuous one
        // is sampled at eleven evenly spaced points.
        const uint32_t positions = p.stepCount > 0 ? p.stepCount : 10;
        for (uint32_t k = 0; k <= positions; ++k) {
            // k / stepCount always lands in band k. For attack with k = 4, 4/5 * 6 = 4.8 selects
            // step 4, so no step is skipped or visited twice.
            const float plain = store.normalizedToPlain(i, float(k) / positions);
            // The "Off" of SC Filter is the one text left out, since that parameter parses numbers
            // only.
            if (format(i, plain) == "Off" && i == kScFilter) continue;
            float back = 0.0f;
            ASSERT_TRUE(store.parseValue(i, format(i, plain).c_str(), &back)) << p.name << " " << plain;
            // Texts print two decimals at most; SC Filter prints whole hertz.
            const float tolerance = i == kScFilter ? 0.75f : 0.006f;
            EXPECT_NEAR(back, plain, tolerance) << p.name << " " << format(i, plain);
        }
    }
}

// The two setters differ. setNormalized keeps the given position and derives the plain value from
// it, while setPlain quantises first and derives the position from the result.
TEST_F(ValdoraStore, SettersKeepPlainAndNormalizedTogether) {
    // 0.9 * 3 = 2.7 selects step 2, whose own position is 1.0. Storing 1.0 in place of 0.9 would
    // hand the host a value it did not send.
    ASSERT_TRUE(store.setNormalized(kRatio, 0.9f));
    EXPECT_EQ(store.plain(kRatio), 2.0f);
    EXPECT_EQ(store.normalized(kRatio), 0.9f); // what the host sent, not the band's position

    // 2.4 rounds to step 2, and the position follows from the rounded value: 2/5 = 0.4, not 2.4/5
    // = 0.48.
    ASSERT_TRUE(store.setPlain(kAttack, 2.4f));
    EXPECT_EQ(store.plain(kAttack), 2.0f);
    EXPECT_FLOAT_EQ(store.normalized(kAttack), 0.4f);

    // A NaN from a host falls back to the default on both sides.
    ASSERT_TRUE(store.setNormalized(kThreshold, kNaN));
    EXPECT_EQ(store.plain(kThreshold), -20.0f);
    EXPECT_FLOAT_EQ(store.normalized(kThreshold), 0.5f);
}

// Both outputs are filled beforehand and compared after the calls, which shows that a refused call
// leaves the caller's memory alone.
TEST_F(ValdoraStore, RefusesIndicesOutOfRange) {
    char buffer[16] = "untouched";
    float out = 7.0f;
    // -1 is what indexOfId returns for an unknown id, so a failed lookup may be passed on without
    // a check. 8 is the parameter count and so the first index past the end.
    for (int index : {-1, 8, 1000}) {
        EXPECT_EQ(store.spec(index), nullptr);
        EXPECT_FALSE(store.setPlain(index, 1.0f));
        EXPECT_FALSE(store.setNormalized(index, 1.0f));
        EXPECT_EQ(store.plain(index), 0.0f);
        EXPECT_EQ(store.normalizedToPlain(index, 0.5f), 0.0f);
        EXPECT_EQ(store.formatValue(index, 1.0f, buffer, sizeof(buffer)), 0);
        EXPECT_FALSE(store.parseValue(index, "1", &out));
    }
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(out, 7.0f);
    // With a valid index, a null text, a null output or a buffer without room is refused as well,
    // before anything is written.
    EXPECT_FALSE(store.parseValue(kThreshold, nullptr, &out));
    EXPECT_FALSE(store.parseValue(kThreshold, "1", nullptr));
    EXPECT_EQ(store.formatValue(kThreshold, 1.0f, nullptr, 16), 0);
    EXPECT_EQ(store.formatValue(kThreshold, 1.0f, buffer, 0), 0);
}

// The full text is "-20.00 dB". Five bytes hold four characters and the terminator, and the return
// value is the four written, where snprintf would return the nine it needed.
TEST_F(ValdoraStore, TruncatesTextToTheBuffer) {
    char buffer[5];
    const int n = store.formatValue(kThreshold, -20.0f, buffer, sizeof(buffer));
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buffer, "-20.");
}

// A table with the curves the product does not use.
int formatTwice(float v, char* buffer, size_t size) {
    // Doubling the value and adding a letter gives a text the built-in formatter does not produce,
    // so a test can tell that this callback ran.
    return std::snprintf(buffer, size, "x%g", double(v * 2));
}
// Ignores the text, so even input without a number succeeds. The 7 lies inside the range of the
// record that uses it and is not changed by a clamp.
bool parseAlwaysSeven(const char*, float* out) {
    *out = 7.0f;
    return true;
}

// The tests address these records by position, so new ones belong at the end. The columns to read
// are id, name, unit, minimum, maximum, default, curve, flags and step count, and at the end the
// format and parse callbacks and the exponent of the power curve.
const qza::ParamSpec kCurveParams[] = {
    {10, "Root", "", 0.0f, 4.0f, 1.0f, qza::kCurveSquareRoot, 0x1, 0, 0.0f, nullptr, nullptr, 0.0f},
    {11, "Square", "", 0.0f, 4.0f, 1.0f, qza::kCurveSquare, 0x1, 0, 0.0f, nullptr, nullptr, 0.0f},
    {12, "Cube", "", 0.0f, 8.0f, 1.0f, qza::kCurvePower, 0x1, 0, 0.0f, nullptr, nullptr, 3.0f},
    {13, "PowerNoExp", "", 0.0f, 8.0f, 1.0f, qza::kCurvePower, 0x1, 0, 0.0f, nullptr, nullptr, -2.0f},
    {14, "Split", "", 0.25f, 3.0f, 1.0f, qza::kCurveSplitLog, 0x1, 0, 0.0f, nullptr, nullptr, 0.0f},
    {15, "LogBad", "", -1.0f, 1.0f, 0.0f, qza::kCurveLog, 0x1, 0, 0.0f, nullptr, nullptr, 0.0f},
    {16, "Flat", "", 2.0f, 2.0f, 2.0f, qza::kCurveLinear, 0x1, 0, 0.0f, nullptr, nullptr, 0.0f},
    {17, "Custom", "", 0.0f, 10.0f, 0.0f, qza::kCurveLinear, 0x1, 0, 0.0f, formatTwice, parseAlwaysSeven,
     0.0f},
    {3, "OneStep", "", 0.0f, 1.0f, 0.0f, qza::kCurveLinear, 0x3, 1, 0.0f, nullptr, nullptr, 0.0f},
};

// The descriptor only points at the table. The table has static storage, so returning the
// descriptor by value leaves that pointer valid.
qza::PluginDescriptor curveDescriptor() {
    qza::PluginDescriptor d;
    d.paramCount = uint16_t(std::size(kCurveParams));
    d.params = kCurveParams;
    return d;
}

TEST(ParamStore, MapsEveryCurveBothWays) {
    static const qza::PluginDescriptor d = curveDescriptor();
    qza::ParamStore store;
    ASSERT_TRUE(store.init(&d));
    struct Case {
        int index;
        float plain;
        double n;
    };
    // The split curve counts log2 units below 1 and linear units above it. With the range 0.25 to
    // 3 that is 2 + 2 = 4 units: plain 0.5 lies 1 unit from the start and gives 0.25, plain 2 lies
    // 3 units from it and gives 0.75.
    const Case cases[] = {
        {0, 1.0f, 0.5},                // sqrt(1/4)
        {1, 1.0f, 1.0 / 16.0},         // (1/4)^2
        {2, 1.0f, 0.5},                // (1/8)^(1/3)
        {3, 2.0f, 0.25},               // exponent <= 0 counts as 1
        {4, 0.5f, (-1.0 + 2.0) / 4.0}, // log2 part below 1
        {4, 2.0f, 3.0 / 4.0},          // linear part above 1
        {5, 0.0f, 0.5},                // log curve without a positive range is linear
        {6, 2.0f, 0.0},                // no range
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(store.plainToNormalized(c.index, c.plain), c.n, 1e-6) << c.index;
        // The record without a range is checked in one direction only: its plain value must give 0
        // and not the result of a division by zero.
        if (c.index == 6) continue;
        EXPECT_NEAR(store.normalizedToPlain(c.index, float(c.n)), c.plain, 1e-5) << c.index;
    }
    // Id 3 stands behind ids 10 to 17, so a lookup that expects ascending ids would miss it.
    EXPECT_EQ(store.indexOfId(3), 8);
    EXPECT_EQ(store.indexOfId(17), 7);
}

// One parameter of a given curve, range and step count, in a store of its own.
struct OneParam {
    // The minimum also serves as the default. The flags are 0x3 with steps and 0x1 without, as in
    // the table above.
    OneParam(uint8_t curve, float min, float max, uint16_t steps) {
        spec = {20,    "P",  "",      min,     max, min, curve, uint16_t(steps > 0 ? 0x3 : 0x1),
                steps, 0.0f, nullptr, nullptr, 0.0f};
        // The descriptor points at this object's own spec. A copied OneParam would still point
        // into the original, so use it where it was built.
        descriptor.paramCount = 1;
        descriptor.params = &spec;
        initialized = store.init(&descriptor);
    }
    qza::ParamSpec spec;
    qza::PluginDescriptor descriptor;
    qza::ParamStore store;
    // A constructor cannot use ASSERT, so it records the result of init and each test asserts it
    // before using the store.
    bool initialized = false;
};

// The split log-linear curve over random ranges 0 < min < 1 < max: a sweep of the normalized range
// never goes back, it meets 1 at the split without a jump, and plain values come back from a round trip.
TEST(ParamStore, SplitLogCurveIsMonotonicAndRoundTripsForAnyRange) {
    // The fixed seed repeats the same ranges on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> lowRange(0.01f, 0.99f);
    std::uniform_real_distribution<float> highRange(1.01f, 100.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 300; ++round) {
        // The first two rounds use minima whose logarithms are whole numbers, -1 and -3, together
        // with a maximum of 3. The other rounds draw from ranges that keep the split at 1 strictly
        // inside.
        const float min = round == 0 ? 0.5f : (round == 1 ? 0.125f : lowRange(random));
        const float max = round < 2 ? 3.0f : highRange(random);
        OneParam one(qza::kCurveSplitLog, min, max, 0);
        ASSERT_TRUE(one.initialized);
        const qza::ParamStore& store = one.store;
        SCOPED_TRACE(testing::Message() << "min " << min << ", max " << max);

        float previous = store.normalizedToPlain(0, 0.0f);
        EXPECT_FLOAT_EQ(previous, min);
        float largestStep = 0.0f;
        for (int i = 1; i <= 2000; ++i) {
            const float plain = store.normalizedToPlain(0, float(i) / 2000.0f);
            // Equal neighbours are allowed, since rounding to float can give two close positions
            // the same plain value.
            ASSERT_GE(plain, previous) << "at normalized " << float(i) / 2000.0f;
            largestStep = std::max(largestStep, plain - previous);
            previous = plain;
        }
        EXPECT_FLOAT_EQ(previous, max);
        // No jump anywhere: a step of the sweep moves at most by what the linear part moves.
        EXPECT_LE(largestStep, 1.01f * (max - 1.0f - std::log2(min)) / 2000.0f);

        for (int i = 0; i < 50; ++i) {
            const float plain = min + (max - min) * unit(random);
            const float back = store.normalizedToPlain(0, store.plainToNormalized(0, plain));
            // The tolerance is absolute below 1 and relative above it, in line with the precision
            // of a float.
            ASSERT_NEAR(back, plain, 1e-4f * std::max(1.0f, plain)) << plain;
        }
        // The split sits where the log units end. For 0.125 to 3 that is 3 / (2 + 3) = 0.6.
        EXPECT_NEAR(store.plainToNormalized(0, 1.0f), -std::log2(min) / (max - 1.0f - std::log2(min)), 1e-6);
    }
}

// Stepped shaped curves take their steps where the host puts them, at equal normalized distances: step
// i is at normalized i/k, the band around it maps to it, and a plain value snaps to the nearest step.
TEST(ParamStore, SteppedShapedCurvesQuantiseInNormalizedUnits) {
    struct Case {
        uint8_t curve;
        float min;
        float max;
        uint16_t steps;
    };
    // The log range splits into factors of ten: 20, 200, 2000 and 20000. The split range has 3 + 7
    // = 10 units, so its four steps are 2.5 units apart, at about 0.125, 0.707, 3, 5.5 and 8.
    const Case cases[] = {{qza::kCurveLog, 20.0f, 20000.0f, 3}, {qza::kCurveSplitLog, 0.125f, 8.0f, 4}};
    for (const Case& c : cases) {
        OneParam one(c.curve, c.min, c.max, c.steps);
        ASSERT_TRUE(one.initialized);
        const qza::ParamStore& store = one.store;
        // Lies below both minima, so the first step also passes the check for rising values.
        float previous = -1.0f;
        for (int i = 0; i <= c.steps; ++i) {
            const float at = float(i) / c.steps;
            const float plain = store.normalizedToPlain(0, at);
            EXPECT_GT(plain, previous) << int(c.curve) << " step " << i;
            previous = plain;
            EXPECT_NEAR(store.plainToNormalized(0, plain), at, 1e-5) << int(c.curve) << " step " << i;
            // A value that is already on a step must come back bit for bit, or repeated quantising
            // would drift.
            EXPECT_EQ(store.clampAndQuantize(0, plain), plain) << int(c.curve) << " step " << i;
            // The band of step i is [i / (k + 1), (i + 1) / (k + 1)).
            const float bandMiddle = (float(i) + 0.5f) / float(c.steps + 1);
            // With three steps, step 1 is placed at 1/3 while the middle of its band is 1.5/4 =
            // 0.375. Both must give the identical plain value.
            EXPECT_EQ(store.normalizedToPlain(0, bandMiddle), plain) << int(c.curve) << " step " << i;
        }
        // A plain value between two steps snaps to the one nearer in normalized units.
        const float first = store.normalizedToPlain(0, 0.0f);
        const float second = store.normalizedToPlain(0, 1.0f / c.steps);
        // On the log curve this is 20 + 18 = 38 Hz, about 0.28 of a step above 20 Hz, so it goes
        // down. The halfway point is near 63 Hz, not at 110 Hz.
        EXPECT_EQ(store.clampAndQuantize(0, first + 0.1f * (second - first)), first) << int(c.curve);
        EXPECT_EQ(store.clampAndQuantize(0, second - 0.01f * (second - first)), second) << int(c.curve);
    }
}

TEST(ParamStore, PrefersTheRecordsOwnCallbacksAndToggleWords) {
    static const qza::PluginDescriptor d = curveDescriptor();
    qza::ParamStore store;
    ASSERT_TRUE(store.init(&d));
    char buffer[32];
    store.formatValue(7, 2.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "x4");
    float out = 0.0f;
    // The text holds neither a number nor a toggle word, so success can only come from the
    // record's own parser.
    ASSERT_TRUE(store.parseValue(7, "whatever", &out));
    EXPECT_EQ(out, 7.0f);
    // A stepped parameter with one step is a toggle.
    store.formatValue(8, 1.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "On");
    ASSERT_TRUE(store.parseValue(8, "False", &out));
    EXPECT_EQ(out, 0.0f);
}

TEST(ParamStore, RefusesABrokenDescriptor) {
    qza::ParamStore store;
    EXPECT_FALSE(store.init(nullptr));
    qza::PluginDescriptor d;
    // A count without a table must be refused, since a lookup would otherwise read through a null
    // pointer.
    d.paramCount = 3; // but no table
    EXPECT_FALSE(store.init(&d));
    EXPECT_EQ(store.count(), 0u);
    EXPECT_EQ(store.indexOfId(0), -1);
    qza::PluginDescriptor empty;
    // A descriptor left at its defaults is accepted, and the store that refused two descriptors
    // before can still be initialised. An empty table finds no id.
    ASSERT_TRUE(store.init(&empty));
    EXPECT_EQ(store.indexOfId(0), -1);
}

} // namespace
