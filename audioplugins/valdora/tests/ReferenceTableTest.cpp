// The compressor against its reference table: every static output level and needle reading within
// 0.5 dB, every attack and release time within 20 % (times are read in whole 1 ms windows).
#include "tools/circuit/ReferenceBehaviour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace valdora::reference;

constexpr double kLevelTolerance = 0.5;
constexpr double kTimeTolerance = 0.2;

TEST(ReferenceTable, StaticLevelsAndNeedle) {
    for (const StaticPoint& p : staticPoints()) {
        const StaticResult r = measure(p);
        if (p.outputDb > kNone) {
            EXPECT_NEAR(r.outputDb, p.outputDb, kLevelTolerance) << p.name << ": output";
        }
        if (p.needle > kNone) {
            EXPECT_NEAR(r.needle, p.needle, kLevelTolerance) << p.name << ": needle";
        }
    }
}

double timeTolerance(double ref) {
    return ref <= 1.0 ? 0.0 : kTimeTolerance * ref; // a reference of 1 ms means "within the first window"
}

TEST(ReferenceTable, AttackAndReleaseTimes) {
    for (const TimingPoint& p : timingPoints()) {
        const TimingResult r = measure(p);
        EXPECT_NEAR(r.firstMs, p.firstMs, timeTolerance(p.firstMs))
            << p.name << (p.attack ? ": 63 %" : ": 37 %");
        EXPECT_NEAR(r.secondMs, p.secondMs, timeTolerance(p.secondMs))
            << p.name << (p.attack ? ": 90 %" : ": 10 %");
    }
}

// The same table at 88.2 kHz: the circuit runs on the same time axis, so the static points hold there too.
TEST(ReferenceTable, StaticLevelsAtTwiceTheRate) {
    for (const StaticPoint& p : staticPoints()) {
        if (p.frequency != 1000.0 || p.keyDb > kNone) continue;
        const StaticResult r = measure(p, 88200.0);
        if (p.outputDb > kNone) {
            EXPECT_NEAR(r.outputDb, p.outputDb, 2 * kLevelTolerance) << p.name;
        }
        if (p.needle > kNone) {
            EXPECT_NEAR(r.needle, p.needle, 2 * kLevelTolerance) << p.name;
        }
    }
}

} // namespace
