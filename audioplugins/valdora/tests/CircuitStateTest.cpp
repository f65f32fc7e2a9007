// Tests of the circuit solver: the state layout and its initial values, the step length and its
// sub-steps, failure handling, and robustness against non-finite input.
#include "audioplugins/valdora/CircuitState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using valdora::CircuitState;

std::unique_ptr<CircuitState> freshCircuit(double sampleRate = 44100.0) {
    auto c = std::make_unique<CircuitState>();
    c->init();
    c->words[CircuitState::kSampleRate] = sampleRate;
    c->words[CircuitState::kRateRatio] = sampleRate / 44100.0;
    return c;
}

// One sample of the same voltage on both channels, no key.
void step(CircuitState& c, double v, double* outL = nullptr, double* outR = nullptr) {
    const double key = 0.0;
    double l = 0.0;
    double r = 0.0;
    c.solveSample(&v, &v, &key, &l, &r, 1);
    if (outL) *outL = l;
    if (outR) *outR = r;
}

void run(CircuitState& c, int samples, double amplitude, double hz, double rate, int* t) {
    for (int n = 0; n < samples; ++n, ++*t)
        step(c, amplitude * std::sin(2.0 * std::numbers::pi * hz * *t / rate));
}

TEST(CircuitState, InitWritesDefaultsAndLeavesCountersAtZero) {
    auto c = std::make_unique<CircuitState>();
    c->init();
    struct Case {
        int word;
        double value;
    };
    const Case cases[] = {
        {CircuitState::kSampleRate, 44100.0}, {CircuitState::kRateRatio, 1.0},
        {CircuitState::kRatioA, 510000.0},    {CircuitState::kRatioB, 1800000.0},
        {CircuitState::kAttack, 27000.0},     {CircuitState::kRelease, 270000.0},
        {CircuitState::kThreshold, 49000.0},  {CircuitState::kMakeup, 0.0},
        {CircuitState::kReleaseSwitchA, 1.0}, {CircuitState::kReleaseSwitchB, 1e9},
        {CircuitState::kRatioC, 127000.0},    {CircuitState::kInternalKey, 47000.0},
        {CircuitState::kExternalKey, 1e12},   {CircuitState::kScFilterCap, 2.2e-05},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c->words[k.word], k.value) << "word " << k.word;
    EXPECT_EQ(c->counter(CircuitState::kSubstepCount), 0u);
    EXPECT_EQ(c->counter(CircuitState::kFailureCount), 0u);
    EXPECT_EQ(c->counter(CircuitState::kIterationCount), 0u);
}

TEST(CircuitState, QuiescentPointMatchesAFreshOperatingPointSolve) {
    auto committed = freshCircuit();
    auto solved = freshCircuit();
    ASSERT_TRUE(solved->settleOperatingPoint());
    for (int i = CircuitState::kVariables; i < CircuitState::kSubstepCount; ++i) {
        EXPECT_NEAR(committed->words[i], solved->words[i], 1e-9 + 1e-9 * std::fabs(solved->words[i]))
            << "word " << i;
    }
}

TEST(CircuitState, SilenceKeepsTheQuiescentPointAndGivesSilence) {
    auto c = freshCircuit();
    const CircuitState before = *c;
    double peak = 0.0;
    for (int n = 0; n < 2000; ++n) {
        double l = 0.0;
        double r = 0.0;
        step(*c, 0.0, &l, &r);
        peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
    }
    EXPECT_LT(peak, 1e-9);
    for (int i = 0; i < CircuitState::kVariableCount; ++i) {
        EXPECT_NEAR(c->variable(i), before.variable(i), 1e-9) << "variable " << i;
    }
    EXPECT_EQ(c->counter(CircuitState::kFailureCount), 0u);
    EXPECT_EQ(c->counter(CircuitState::kSubstepCount), 0u);
}

TEST(CircuitState, LoudSignalCompressesWithoutFailures) {
    auto c = freshCircuit();
    int t = 0;
    run(*c, 6615, 8.705 * 0.316, 1000.0, 44100.0, &t); // -10 dB for 0.15 s
    EXPECT_LT(c->meterNode(), -0.3);                   // several dB of gain reduction
    EXPECT_GT(c->variable(CircuitState::kControlVariable), 0.0);
    EXPECT_EQ(c->counter(CircuitState::kFailureCount), 0u);
    EXPECT_GT(c->counter(CircuitState::kIterationCount), 0u);
}

// Twice the sample rate runs twice the samples for the same time: the release of the control voltage
// after a burst must follow the same curve in time.
TEST(CircuitState, RateRatioScalesTheStep) {
    double meter[2];
    const double rates[2] = {44100.0, 88200.0};
    for (int i = 0; i < 2; ++i) {
        auto c = freshCircuit(rates[i]);
        int t = 0;
        run(*c, static_cast<int>(0.05 * rates[i]), 8.705 * 0.316, 1000.0, rates[i], &t);
        run(*c, static_cast<int>(0.1 * rates[i]), 0.0, 1000.0, rates[i], &t);
        meter[i] = c->meterNode();
    }
    ASSERT_LT(meter[0], -0.05);
    EXPECT_NEAR(meter[1], meter[0], 0.03 * std::fabs(meter[0]));
}

TEST(CircuitState, NonFiniteInputCountsAsSilence) {
    auto clean = freshCircuit();
    auto dirty = freshCircuit();
    int t = 0;
    run(*clean, 300, 2.0, 1000.0, 44100.0, &t);
    t = 0;
    run(*dirty, 300, 2.0, 1000.0, 44100.0, &t);
    const double bad[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
    for (double b : bad) {
        const double zero = 0.0;
        double l1, r1, l2, r2;
        clean->solveSample(&zero, &zero, &zero, &l1, &r1, 1);
        dirty->solveSample(&b, &b, &b, &l2, &r2, 1);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
    }
    EXPECT_EQ(std::memcmp(clean->words, dirty->words, sizeof(clean->words)), 0);
}

// A sample no attempt can solve (here: a component word that poisons every equation) must leave the
// circuit exactly as before the sample, count one failure, stay cheap, and not disturb what follows.
TEST(CircuitState, FailedSampleRestoresStateAndCountsOnce) {
    auto c = freshCircuit();
    int t = 0;
    run(*c, 500, 8.705 * 0.316, 1000.0, 44100.0, &t);
    CircuitState before = *c;
    const uint64_t iterationsBefore = c->counter(CircuitState::kIterationCount);

    const double attack = c->words[CircuitState::kAttack];
    c->words[CircuitState::kAttack] = std::numeric_limits<double>::quiet_NaN();
    double l = 1.0;
    double r = 1.0;
    step(*c, 1.0, &l, &r);
    c->words[CircuitState::kAttack] = attack;

    EXPECT_EQ(c->counter(CircuitState::kFailureCount), 1u);
    EXPECT_EQ(c->counter(CircuitState::kSubstepCount), 0u);
    EXPECT_EQ(std::memcmp(&c->words[CircuitState::kVariables], &before.words[CircuitState::kVariables],
                          sizeof(double) * (CircuitState::kSubstepCount - CircuitState::kVariables)),
              0);
    EXPECT_TRUE(std::isfinite(l));
    EXPECT_TRUE(std::isfinite(r));
    // Bounded cost: a non-finite solve gives up at once instead of iterating 5 x 31 sub-steps x 100 times.
    EXPECT_LE(c->counter(CircuitState::kIterationCount) - iterationsBefore, 31u);

    // The following samples continue as if the failed one had not happened.
    before.words[CircuitState::kFailureCount] = c->words[CircuitState::kFailureCount];
    before.words[CircuitState::kIterationCount] = c->words[CircuitState::kIterationCount];
    for (int n = 0; n < 200; ++n, ++t) {
        const double v = 8.705 * 0.316 * std::sin(2.0 * std::numbers::pi * 1000.0 * t / 44100.0);
        double l1, r1, l2, r2;
        step(before, v, &l1, &r1);
        step(*c, v, &l2, &r2);
        ASSERT_EQ(l1, l2) << "sample " << n;
    }
    EXPECT_EQ(c->counter(CircuitState::kFailureCount), 1u);
}

// An absurd input lets the solve take an update before it meets a non-finite value, so the variables have
// moved when every attempt has failed: they, the histories and the rest of the state must come back
// exactly as the sample found them, in both builds, and the next samples go on as if it had not happened.
TEST(CircuitState, SampleFailingAfterAnUpdateRestoresItsStartingState) {
    const double inputs[] = {1e8, 1e30, 1e300};
    std::vector<valdora::SolverIsa> builds = {valdora::SolverIsa::Baseline};
    if (CircuitState::bestSolverIsa() == valdora::SolverIsa::Avx2) builds.push_back(valdora::SolverIsa::Avx2);
    for (valdora::SolverIsa build : builds) {
        for (double input : inputs) {
            auto c = freshCircuit();
            ASSERT_TRUE(c->useSolverIsa(build));
            int t = 0;
            run(*c, 300, 3.0, 1000.0, 44100.0, &t);
            CircuitState before = *c;
            step(*c, input);
            const auto label = ::testing::Message() << "build " << int(build) << ", input " << input;
            EXPECT_EQ(c->counter(CircuitState::kFailureCount),
                      before.counter(CircuitState::kFailureCount) + 1)
                << label;
            EXPECT_GT(c->counter(CircuitState::kIterationCount),
                      before.counter(CircuitState::kIterationCount))
                << label << ": the solve failed before it moved the variables";
            EXPECT_EQ(std::memcmp(&c->words[CircuitState::kVariables],
                                  &before.words[CircuitState::kVariables],
                                  sizeof(double) * (CircuitState::kSubstepCount - CircuitState::kVariables)),
                      0)
                << label;
            before.words[CircuitState::kFailureCount] = c->words[CircuitState::kFailureCount];
            before.words[CircuitState::kIterationCount] = c->words[CircuitState::kIterationCount];
            for (int n = 0; n < 50; ++n, ++t) {
                const double v = 3.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t / 44100.0);
                double expected = 0.0;
                double actual = 0.0;
                step(before, v, &expected);
                step(*c, v, &actual);
                ASSERT_EQ(actual, expected) << label << ", sample " << n << " after";
            }
        }
    }
}

// A state the solver cannot leave (here variables and histories wrecked from outside) fails every
// sample; after a short run of failures the circuit starts again from rest and from then on runs exactly
// as a fresh one.
TEST(CircuitState, ARunOfFailedSamplesStartsAgainFromRest) {
    auto c = freshCircuit();
    for (int w = CircuitState::kVariables; w < CircuitState::kSubstepCount; ++w)
        c->words[w] = 1000.0 * double(w % 3 - 1);
    for (int n = 0; n < 3 * CircuitState::kFailuresBeforeRest; ++n)
        step(*c, 0.0);
    EXPECT_EQ(c->counter(CircuitState::kFailureCount), uint64_t(CircuitState::kFailuresBeforeRest));
    EXPECT_EQ(std::memcmp(&c->words[CircuitState::kVariables],
                          &freshCircuit()->words[CircuitState::kVariables],
                          sizeof(double) * (CircuitState::kSubstepCount - CircuitState::kVariables)),
              0)
        << "at rest again";

    auto fresh = freshCircuit();
    for (int n = 0; n < 2000; ++n) {
        const double v = 8.705 * 0.316 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 44100.0);
        double l1, r1, l2, r2;
        step(*fresh, v, &l1, &r1);
        step(*c, v, &l2, &r2);
        ASSERT_EQ(l1, l2) << "sample " << n;
    }
    EXPECT_EQ(c->counter(CircuitState::kFailureCount), uint64_t(CircuitState::kFailuresBeforeRest));
}

// The solver keeps what it computed at the point a solve ended on, for the next solve starting there.
// A circuit that carries it must compute exactly what one without it computes, also after its variables
// were changed from outside between samples.
TEST(CircuitState, CarriedSolverValuesNeverChangeTheResult) {
    struct Perturbation {
        int variable;
        double delta;
    };
    // None; the detector's control voltage; a diode voltage; the timing capacitor.
    const Perturbation perturbations[] = {
        {0, 0.0}, {CircuitState::kDetectorVariable, 0.01}, {60, -0.05}, {14, 0.05}};
    for (const Perturbation& p : perturbations) {
        auto carried = freshCircuit();
        int t = 0;
        run(*carried, 300, 3.0, 1000.0, 44100.0, &t);
        auto cold = std::make_unique<CircuitState>(*carried);
        cold->cache = CircuitState::SolverCache{};
        for (CircuitState* c : {carried.get(), cold.get()})
            c->words[CircuitState::kVariables + p.variable] += p.delta;
        for (int n = 0; n < 200; ++n, ++t) {
            const double v = 3.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t / 44100.0);
            double carriedL = 0.0;
            double coldL = 0.0;
            step(*carried, v, &carriedL);
            step(*cold, v, &coldL);
            ASSERT_EQ(carriedL, coldL) << "variable " << p.variable << ", sample " << n;
        }
        EXPECT_EQ(std::memcmp(carried->words, cold->words, sizeof(carried->words)), 0)
            << "variable " << p.variable;
    }
}

// At rest the state repeats and the solver replays remembered samples instead of solving them again.
// Programmes that come to rest (silence from the quiescent point, silence and a held level after a
// loud sine) must give, sample for sample, the outputs, words and counters of a circuit that forgets
// everything it carries before every sample.
TEST(CircuitState, ReplayedSamplesEqualSolvedOnes) {
    struct Programme {
        const char* name;
        double sineAmplitude; // 1 kHz for the first 300 samples
        double heldLevel;     // for the 1500 samples after
    };
    const Programme programmes[] = {{"silence from rest", 0.0, 0.0},
                                    {"silence after a sine", 3.0, 0.0},
                                    {"level after a sine", 3.0, 0.5}};
    for (const Programme& p : programmes) {
        auto carried = freshCircuit();
        auto cold = freshCircuit();
        for (int n = 0; n < 1800; ++n) {
            const double v = n < 300
                                 ? p.sineAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 44100.0)
                                 : p.heldLevel;
            cold->cache = CircuitState::SolverCache{};
            double carriedL = 0.0;
            double coldL = 0.0;
            step(*carried, v, &carriedL);
            step(*cold, v, &coldL);
            ASSERT_EQ(carriedL, coldL) << p.name << ", sample " << n;
        }
        EXPECT_EQ(std::memcmp(carried->words, cold->words, sizeof(carried->words)), 0) << p.name;
    }
}

// A sample that converges only at the second attempt counts once in word 114 and is solved as two
// steps of half the length with its input held. Very long steps (44.1 Hz, rate ratio 0.001) with the
// fastest attack make one-step solves fail now and then.
TEST(CircuitState, SampleSolvedAtTheSecondAttemptRunsTwoHalfSteps) {
    auto c = freshCircuit(44.1);
    c->words[CircuitState::kAttack] = 212.77;
    for (int n = 0; n < 400; ++n) {
        const CircuitState before = *c;
        const double v = 2.0 * std::sin(2.0 * std::numbers::pi * 10.0 * n / 44.1 + 0.3);
        double l = 0.0;
        step(*c, v, &l);
        if (c->counter(CircuitState::kSubstepCount) == before.counter(CircuitState::kSubstepCount)) continue;
        EXPECT_EQ(c->counter(CircuitState::kSubstepCount), before.counter(CircuitState::kSubstepCount) + 1);
        EXPECT_EQ(c->counter(CircuitState::kFailureCount), before.counter(CircuitState::kFailureCount));

        CircuitState halves = before;
        halves.words[CircuitState::kSampleRate] *= 2.0;
        halves.words[CircuitState::kRateRatio] *= 2.0;
        double halvesL = 0.0;
        step(halves, v);
        step(halves, v, &halvesL);
        ASSERT_EQ(halves.counter(CircuitState::kSubstepCount), before.counter(CircuitState::kSubstepCount));
        EXPECT_NEAR(l, halvesL, 1e-6 + 1e-4 * std::fabs(halvesL));
        for (int i = 0; i < CircuitState::kVariableCount; ++i) {
            EXPECT_NEAR(c->variable(i), halves.variable(i), 1e-6 + 1e-4 * std::fabs(halves.variable(i)))
                << "variable " << i;
        }
        return;
    }
    FAIL() << "no sample needed sub-steps";
}

// The solver's builds differ in rounding only: from the same state, the AVX2 build must follow the
// baseline's outputs and controls over programmes that rest, compress and jump, and with a threshold that
// moves every sample, so that the devices' responses are made again each time, with about as many Newton
// updates and no sub-steps or failures the other has not.
TEST(CircuitState, SolverBuildsAgreeWithinRounding) {
    if (CircuitState::bestSolverIsa() != valdora::SolverIsa::Avx2)
        GTEST_SKIP() << "no AVX2 with fused multiply-add";
    constexpr double kDefaultThreshold = 49000.0; // ohms
    struct Programme {
        const char* name;
        double amplitude;   // of a 1 kHz sine
        double stepTo;      // the amplitude after the first half
        double thresholdTo; // ohms the threshold word reaches at the end, moving in equal steps
    };
    const Programme programmes[] = {{"silence", 0.0, 0.0, kDefaultThreshold},
                                    {"steady compression", 3.0, 3.0, kDefaultThreshold},
                                    {"level steps", 0.03, 6.0, kDefaultThreshold},
                                    {"hot input", 30.0, 0.1, kDefaultThreshold},
                                    {"moving threshold", 3.0, 3.0, 33000.0}};
    constexpr int kSamples = 3000;
    for (const Programme& p : programmes) {
        auto baseline = freshCircuit(48000.0);
        auto wide = freshCircuit(48000.0);
        ASSERT_TRUE(baseline->useSolverIsa(valdora::SolverIsa::Baseline));
        ASSERT_TRUE(wide->useSolverIsa(valdora::SolverIsa::Avx2));
        ASSERT_EQ(baseline->words[CircuitState::kThreshold], kDefaultThreshold);
        double worst = 0.0;
        for (int n = 0; n < kSamples; ++n) {
            const double threshold = kDefaultThreshold + (p.thresholdTo - kDefaultThreshold) * n / kSamples;
            baseline->words[CircuitState::kThreshold] = threshold;
            wide->words[CircuitState::kThreshold] = threshold;
            const double a = n < kSamples / 2 ? p.amplitude : p.stepTo;
            const double v = a * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 48000.0);
            double baselineL = 0.0;
            double wideL = 0.0;
            step(*baseline, v, &baselineL);
            step(*wide, v, &wideL);
            worst = std::fmax(worst, std::fabs(baselineL - wideL));
            ASSERT_NEAR(wide->variable(CircuitState::kControlVariable),
                        baseline->variable(CircuitState::kControlVariable), 1e-7)
                << p.name << ", sample " << n;
        }
        EXPECT_LT(worst, 1e-7) << p.name;
        // Every unknown, not only those the outputs and the histories read: the next solve's residual starts
        // from all of them.
        for (int i = 0; i < CircuitState::kVariableCount; ++i)
            EXPECT_NEAR(wide->variable(i), baseline->variable(i),
                        1e-7 + 1e-6 * std::fabs(baseline->variable(i)))
                << p.name << ", variable " << i;
        for (int word : {CircuitState::kSubstepCount, CircuitState::kFailureCount})
            EXPECT_EQ(wide->counter(word), baseline->counter(word)) << p.name << ", word " << word;
        const double updates = static_cast<double>(baseline->counter(CircuitState::kIterationCount));
        EXPECT_NEAR(static_cast<double>(wide->counter(CircuitState::kIterationCount)), updates,
                    0.01 * updates + 2.0)
            << p.name;
    }
}

// Only a build the processor runs can be chosen.
TEST(CircuitState, SolverIsaChoiceFollowsTheProcessor) {
    CircuitState c;
    EXPECT_EQ(c.solverIsa(), CircuitState::bestSolverIsa());
    EXPECT_TRUE(c.useSolverIsa(valdora::SolverIsa::Baseline));
    EXPECT_EQ(c.solverIsa(), valdora::SolverIsa::Baseline);
    const bool wideRuns = CircuitState::bestSolverIsa() == valdora::SolverIsa::Avx2;
    EXPECT_EQ(c.useSolverIsa(valdora::SolverIsa::Avx2), wideRuns);
    EXPECT_EQ(c.solverIsa(), wideRuns ? valdora::SolverIsa::Avx2 : valdora::SolverIsa::Baseline);
}

} // namespace
