// The compressor's reference behaviour: the table of static levels, needle readings and attack/release
// times that the circuit model is fitted to, and the measurements that drive a ValdoraDSP the way a
// host does to read our values for each point. Shared by valdora_measure, the fit and the tests.
#pragma once

#include "audioplugins/valdora/ValdoraDSP.h"

#include <cstdint>
#include <vector>

namespace valdora::reference {

// Plain parameter values, by meaning.
struct Settings {
    float threshold = -20.0f;
    float ratio = 1.0f;   // position: 2:1, 4:1, 10:1
    float attack = 4.0f;  // position: 0.1, 0.3, 1, 3, 10, 30 ms
    float release = 1.0f; // position: 0.1, 0.3, 0.6, 1.2 s, 4 automatic
    float makeup = 0.0f;
    float in = 1.0f;
    float scFilter = 12.8f;
    float mix = 100.0f;
};

constexpr double kNone = -1000.0; // "not given" for a reference value or "no external key"

// A steady sine on both channels for 0.15 s; the output's peak and the needle over the last 10 ms.
struct StaticPoint {
    const char* name;
    Settings settings;
    double inputDb; // peak, dB relative to full scale 1.0
    double frequency;
    double keyDb; // the same sine on both sidechain channels with the external key fully selected
    double outputDb;
    double needle;
};

// A step of a 1 kHz sine between -60 and -10 dB; the reference times count whole 1 ms windows of the
// needle (a time of n ms: reached within window n).
struct TimingPoint {
    const char* name;
    Settings settings;
    bool attack; // -60 -> -10: times to 63 % and 90 %; else -10 -> -60: times to 37 % and 10 %
    double firstMs;
    double secondMs;
};

const std::vector<StaticPoint>& staticPoints();
const std::vector<TimingPoint>& timingPoints();

struct StaticResult {
    double outputDb;
    double needle;
};
struct TimingResult {
    double firstMs;
    double secondMs;
};

StaticResult measure(const StaticPoint& point, double sampleRate = 44100.0);
// Times in ms, interpolated within the 1 ms needle window that reaches the level, so that they move
// smoothly with the circuit.
TimingResult measure(const TimingPoint& point, double sampleRate = 44100.0);

// How far the compressor may depart from the reference: static levels in dB at the reference's 44.1 kHz
// and at the other sample rates, times as a fraction.
constexpr double kLevelTolerance = 0.25;
constexpr double kOtherRateLevelTolerance = 0.5;
constexpr double kTimingTolerance = 0.10;

// How far an interpolated time lies outside the tolerance around a reference time, as a fraction of the
// reference (0 inside). A reference of n ms stands for a crossing within window n, that is in
// (n - 1, n] ms, so the time passes within kTimingTolerance of that interval.
double timingMiss(double referenceMs, double measuredMs);

// A host stand-in around one ValdoraDSP: stereo main bus, stereo sidechain, parameter values with their
// ramps at rest. Buffers are sized once; run() allocates nothing.
// Runs n samples of a stereo main input and a stereo key through the processor, handed over the way the
// plug-in core hands over a block (values and ramps by parameter index).
void processStereo(ValdoraDSP& dsp, const float* const inputs[2], float* const outputs[2],
                   const float* const key[2], uint32_t n, const float* values, qza::ParamRamp* ramps,
                   bool keyConnected);

class Rig {
public:
    explicit Rig(double sampleRate = 44100.0, uint32_t maxBlock = 4096);

    void apply(const Settings& settings);
    // Parameter change the way the core hands it over: new target, the ramp moves at `step` per sample.
    void setTarget(uint32_t index, float value, float step);
    void prepare() { dsp.prepare(); }

    // Sine source: peak level in dB (kNone for silence), frequency; the phase runs on across calls.
    void setMain(double levelDb, double frequency);
    void setKey(double levelDb, double frequency, bool connected);

    // Processes n samples (at most maxBlock); answers the block's gain reduction. The output's peak
    // over both channels goes to *peak when given.
    float run(uint32_t n, double* peak = nullptr);

    ValdoraDSP dsp;
    std::vector<float> inL, inR, outL, outR, keyL, keyR;
    float values[kParamCount] = {};
    qza::ParamRamp ramps[kParamCount] = {};

private:
    double sampleRate;
    double mainAmp = 0.0, mainFreq = 1000.0, keyAmp = 0.0, keyFreq = 1000.0;
    bool keyConnected = false;
    uint64_t time = 0;
};

} // namespace valdora::reference
