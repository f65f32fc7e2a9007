// The compressor against its reference table: every static output level and needle reading within
// kLevelTolerance at 44.1 kHz and kOtherRateLevelTolerance at the other rates, every attack and release
// time within 10 % (times interpolated within the needle's 1 ms windows).
#include "audioplugins/valdora/reference/ReferenceBehaviour.h"

#include <gtest/gtest.h>

namespace {

using namespace valdora::reference;

void expectStaticPoints(double sampleRate, double tolerance) {
    for (const StaticPoint& p : staticPoints()) {
        const StaticResult r = measure(p, sampleRate);
        if (p.outputDb > kNone) {
            EXPECT_NEAR(r.outputDb, p.outputDb, tolerance) << p.name << ": output at " << sampleRate << " Hz";
        }
        if (p.needle > kNone) {
            EXPECT_NEAR(r.needle, p.needle, tolerance) << p.name << ": needle at " << sampleRate << " Hz";
        }
    }
}

TEST(ReferenceTable, StaticLevelsAndNeedle) {
    expectStaticPoints(44100.0, kLevelTolerance);
}

// The circuit runs on the same time axis at every rate, so the static table holds there too.
TEST(ReferenceTable, StaticLevelsAtOtherRates) {
    for (double rate : {48000.0, 88200.0, 96000.0})
        expectStaticPoints(rate, kOtherRateLevelTolerance);
}

TEST(ReferenceTable, AttackAndReleaseTimes) {
    for (const TimingPoint& p : timingPoints()) {
        const TimingResult r = measure(p);
        EXPECT_EQ(timingMiss(p.firstMs, r.firstMs), 0.0)
            << p.name << (p.attack ? ": 63 % at " : ": 37 % at ") << r.firstMs << " ms";
        EXPECT_EQ(timingMiss(p.secondMs, r.secondMs), 0.0)
            << p.name << (p.attack ? ": 90 % at " : ": 10 % at ") << r.secondMs << " ms";
    }
}

// The judge of a time against its reference: a reference of n ms is a crossing within (n - 1, n] ms.
TEST(ReferenceTable, TimingMissCountsOnlyBeyondTheTolerance) {
    struct Case {
        double reference;
        double measured;
        double miss;
    };
    const Case cases[] = {
        {1.0, 0.05, 0.0},   {1.0, 1.1, 0.0},         {1.0, 1.2, 0.1},
        {11.0, 9.0, 0.0},   {11.0, 8.0, 1.0 / 11.0}, {11.0, 12.1, 0.0},
        {100.0, 89.1, 0.0}, {100.0, 80.1, 0.09},     {100.0, 120.0, 0.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(timingMiss(c.reference, c.measured), c.miss, 1e-12) << c.reference << " / " << c.measured;
}

} // namespace
