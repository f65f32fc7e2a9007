// valdora::CircuitState: the nodal model of the compressor circuit as 117 double words, and the
// per-sample solver that advances it (damped Newton with trapezoidal capacitors, retried with sub-steps).
// The equations themselves are generated from tools/circuit/valdora_circuit.net.
#pragma once

#include <cstdint>
#include <cstring>

namespace valdora {

// The instruction sets the solver is built for: the x86-64 baseline, and AVX2 with fused multiply-add,
// whose roundings differ from the baseline's in the last places only.
enum class SolverIsa : uint8_t { Baseline, Avx2 };

struct CircuitState {
    // Word indices.
    static constexpr int kSampleRate = 0;
    static constexpr int kRateRatio = 1; // sample rate / 44100
    static constexpr int kRatioA = 2;    // ohms; the component words 2-13 are written by the DSP
    static constexpr int kRatioB = 3;
    static constexpr int kAttack = 4;
    static constexpr int kRelease = 5;
    static constexpr int kThreshold = 6;
    static constexpr int kMakeup = 7; // control volts
    static constexpr int kReleaseSwitchA = 8;
    static constexpr int kReleaseSwitchB = 9;
    static constexpr int kRatioC = 10;
    static constexpr int kInternalKey = 11;
    static constexpr int kExternalKey = 12;
    static constexpr int kScFilterCap = 13; // farads
    static constexpr int kVariables = 14;   // 64 unknowns, kept as the next solve's starting point
    static constexpr int kHistory = 78;     // 36 trapezoidal histories
    static constexpr int kOutputHistory = 106;
    static constexpr int kSubstepCount = 114;   // samples that converged only after sub-stepping
    static constexpr int kFailureCount = 115;   // samples that failed at 16 sub-steps
    static constexpr int kIterationCount = 116; // Newton updates applied
    static constexpr int kWordCount = 117;

    static constexpr int kVariableCount = 64;
    static constexpr int kHistoryCount = 36;
    static constexpr int kControlVariable = 1;  // audio gain cells' control voltage
    static constexpr int kDetectorVariable = 3; // detector gain cell's control voltage
    static constexpr int kMeterVariable = 20;   // gain-control node; -14.58 times it is dB of reduction

    // Zero-filled by value-initialisation; the counters are 64-bit integers stored in their words.
    double words[kWordCount] = {};

    // Derived from words 1-13 and the sub-step count only, so it can be reused from sample to sample
    // while they stay the same (almost always): the equations' coefficients and the factors of their
    // linear part, split into the upstream block (inputs, key path) and the loop block the devices'
    // currents reach, whose factors depend on fewer words (the ratio, attack, release and threshold
    // ones) and so stay while the key filter moves. From the loop factors come
    // the response of every unknown to each device's current and the devices' coupling, which reduce
    // each Newton update to a system of the seven devices. Also the nonlinear values (diode
    // exponentials and junction capacitances, gain-cell gains) at the point the last solve ended on,
    // which is where the next one starts. Never part of the model's state.
    static constexpr int kCoefficientDoubles =
        56; // room for the fit builds, whose tuned values are coefficients too
    static constexpr int kUpstreamDoubles = 80;
    static constexpr int kLoopDoubles = 176;  // room for the fit builds too
    static constexpr int kWholeDoubles = 304; // room for the fit builds too
    static constexpr int kDeviceCount = 7;    // the detector gain cell and the six diodes
    static constexpr int kNonlinearValues = 25;
    struct SolverCache {
        // Words 1-6 and 8-13, then the sub-step count; 0 sub-steps marks it empty. The makeup word is left
        // out: the linear output stage reads it, through the makeup gain, and no coefficient does. The
        // last entry is unused: it keeps the arrays below on 16-byte boundaries for the solver's loads.
        double key[14] = {};
        double coefficients[kCoefficientDoubles] = {};
        double upstream[kUpstreamDoubles] = {};
        double loopKey[14] = {}; // the rate ratio, the loop block's words, the sub-step count
        double loop[kLoopDoubles] = {};
        // Each unknown per ampere of each device, on the entries the solver reads (the others stay 0).
        double response[kDeviceCount][kVariableCount] = {};
        double coupling[kDeviceCount][kDeviceCount] = {}; // each device's control per ampere of each
        double output[7] = {};                            // the output stage's factors for the step
        uint64_t factorVersion = 0;                       // counts the changes of the factors above
        // The last x that satisfied the linear part exactly, on the unknowns the input rows read, with its
        // right-hand side on those rows, when `balanced`.
        double balancedAt[kVariableCount] = {};
        double balancedRhs[kVariableCount] = {};
        bool balanced = false;
        // The whole Jacobian's factors, for the coefficients of `wholeVersion` (0: none), and whether the
        // last solve needed no update.
        double whole[kWholeDoubles] = {};
        uint64_t wholeVersion = 0;
        bool resting = false;
        double makeupWord = 0.0; // word 7 and the makeup gain cell's gain for it
        double makeupGain = 1.0;
        double nonlinear[kNonlinearValues] = {};
        double nonlinearAt[kDeviceCount] = {}; // the devices' controls `nonlinear` belongs to, when valid
        bool nonlinearValid = false;
        int failedRun = 0; // samples in a row that no attempt could solve
        // The last samples solved at the first attempt without a Newton update, each as the words it
        // started from (1-113), its inputs, the words it ended on (14-113) and its outputs. The solve is a
        // pure function of these, so a sample that starts from the same words with the same inputs ends
        // the same way: at rest the state repeats every sample or every other sample (a trapezoidal
        // history alternates about its capacitor's voltage), and replaying costs a comparison.
        struct Repeat {
            double start[kSubstepCount - kRateRatio] = {};
            double in[3] = {};
            double end[kSubstepCount - kVariables] = {};
            double out[2] = {};
            bool valid = false;
        };
        static constexpr int kRepeats = 2;
        Repeat repeats[kRepeats];
        int nextRepeat = 0;
    } cache;

    // A sample that no attempt solves leaves the circuit as it was before it. When this many in a row
    // fail, that state is one the solver cannot leave, and the circuit goes back to its quiescent point.
    static constexpr int kFailuresBeforeRest = 4;

    // Component defaults, the quiescent operating point and its histories; counters stay as they are.
    void init();
    // Variables and histories back to the quiescent operating point (inputs at 0), as after init; the
    // component words and counters stay.
    void restAtQuiescentPoint();

    // Runs `count` samples: inputs are voltages (left, right, key), outputs the two output voltages.
    // Non-finite inputs count as 0. The DSP passes one sample at a time.
    void solveSample(const double* left, const double* right, const double* key, double* outLeft,
                     double* outRight, int count);

    double variable(int i) const { return words[kVariables + i]; }
    double meterNode() const { return words[kVariables + kMeterVariable]; }
    uint64_t counter(int word) const {
        uint64_t v;
        std::memcpy(&v, &words[word], sizeof(v));
        return v;
    }

    // The operating point with all inputs at 0 for the current component words, found by Newton's
    // method with the capacitors open; writes variables and histories. False when it does not converge.
    bool settleOperatingPoint();

    // The instruction set solveSample runs on: the best one this processor has, unless chosen. Choosing one
    // the processor or this build lacks answers false and changes nothing.
    SolverIsa solverIsa() const { return isa; }
    bool useSolverIsa(SolverIsa wanted);
    static SolverIsa bestSolverIsa();

private:
    // Inline: the solver adds to a counter every sample.
    void addToCounter(int word, uint64_t n) {
        const uint64_t v = counter(word) + n;
        std::memcpy(&words[word], &v, sizeof(v));
    }
    template <SolverIsa>
    void solveWith(const double* left, const double* right, const double* key, double* outLeft,
                   double* outRight, int count);

    SolverIsa isa = bestSolverIsa();
};

// One per build of the solver.
template <>
void CircuitState::solveWith<SolverIsa::Baseline>(const double* left, const double* right, const double* key,
                                                  double* outLeft, double* outRight, int count);
template <>
void CircuitState::solveWith<SolverIsa::Avx2>(const double* left, const double* right, const double* key,
                                              double* outLeft, double* outRight, int count);

} // namespace valdora
