// Reference table of the compressor and the measurements that read our values for it.
#include "audioplugins/valdora/reference/ReferenceBehaviour.h"

#include <algorithm>
#include <cmath>

namespace valdora::reference {

namespace reference_behaviour {

constexpr double kPi = 3.14159265358979323846;

// Takes the switch position, not the ratio itself: ratio(1.0f) selects 4:1. The other fields keep
// their defaults, so a point differs from Settings{} only in what it names.
Settings ratio(float position) {
    Settings s;
    s.ratio = position;
    return s;
}

// Makeup and filter are overwritten even when left out of the call, so values already set in `s`
// for those two fields do not survive.
Settings with(Settings s, float threshold, float makeup = 0.0f, float scFilter = 12.8f) {
    s.threshold = threshold;
    s.makeup = makeup;
    s.scFilter = scFilter;
    return s;
}

Settings attackAt(float position) {
    Settings s;
    s.attack = position;
    return s;
}

Settings releaseAt(float position) {
    Settings s;
    s.release = position;
    return s;
}

// kNone gives exact silence, not a tiny residue of the power formula. Otherwise the result is a
// peak relative to 1.0: -20 dB gives 0.1.
double amplitude(double db) {
    return db <= kNone ? 0.0 : std::pow(10.0, db / 20.0);
}

// Rounds to the nearest sample, so a product landing just under a whole number does not lose one:
// 0.15 s at 44.1 kHz is 6615 samples.
int samplesFor(double seconds, double sampleRate) {
    return static_cast<int>(std::lround(seconds * sampleRate));
}

// Length of 1 ms window i, so that windows end on whole milliseconds.
uint32_t windowLength(int i, double sampleRate) {
    // Taking the difference of two rounded end points keeps the error from adding up. At 44.1 kHz
    // a window holds 44 or 45 samples, and the first ten together hold exactly 441.
    return static_cast<uint32_t>(samplesFor((i + 1) * 0.001, sampleRate) - samplesFor(i * 0.001, sampleRate));
}

// Runs `total` samples in blocks of at most `block`.
void runFor(Rig& rig, int total, uint32_t block) {
    // `block` must be above zero and no larger than the rig's maxBlock: run() clamps its count,
    // while `total` drops by the full block. A total of zero or less processes nothing.
    while (total > 0) {
        const uint32_t n = std::min<uint32_t>(block, static_cast<uint32_t>(total));
        rig.run(n);
        total -= static_cast<int>(n);
    }
}

// The time in ms at which the needle readings (one per 1 ms window, `from` before the first) first reach
// `level` from below (rising) or above, interpolated linearly within the window that reaches it.
double crossing(const float* needle, int windows, float from, float level, bool rising) {
    for (int i = 0; i < windows; ++i) {
        const bool reached = rising ? needle[i] >= level : needle[i] <= level;
        if (!reached) continue;
        // The first window has no earlier reading in the array, so it interpolates from `from`.
        const double before = i > 0 ? needle[i - 1] : from;
        const double span = needle[i] - before;
        // With from 0, readings 2 and 6 and a rising level of 5, window 1 gives (5 - 2) / 4 = 0.75
        // and the result is 1.75 ms. A reading that did not move but meets the level counts as the
        // whole window.
        const double part = span != 0.0 ? (level - before) / span : 1.0;
        // The clamp matters when `from` is already past the level: the part would fall outside 0
        // to 1 and place the crossing outside its window.
        return i + std::clamp(part, 0.0, 1.0);
    }
    // A level never reached answers more than any real crossing can, as those end at `windows` at
    // the latest.
    return windows + 1;
}

} // namespace reference_behaviour

const std::vector<StaticPoint>& staticPoints() {
    using namespace reference_behaviour;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<StaticPoint> points = [] {
        std::vector<StaticPoint> p;
        const double inputs[6] = {-30, -20, -15, -10, -5, 0};
        // Rows are the ratio positions 0 to 2 and columns follow `inputs`; the needle values and
        // names below use the same layout and must be changed together.
        const double out[3][6] = {{-30.26, -23.57, -20.68, -17.96, -15.37, -12.88},
                                  {-30.01, -21.07, -19.43, -18.01, -16.70, -15.47},
                                  {-30.01, -20.01, -17.34, -16.82, -16.34, -15.85}};
        const double needle[3][6] = {{0.26, 3.85, 6.15, 8.62, 11.24, 13.96},
                                     {0, 1.14, 4.79, 8.68, 12.69, 16.78},
                                     {0, 0, 2.52, 7.38, 12.30, 17.20}};
        const char* names[3][6] = {
            {"2:1 in -30", "2:1 in -20", "2:1 in -15", "2:1 in -10", "2:1 in -5", "2:1 in 0"},
            {"4:1 in -30", "4:1 in -20", "4:1 in -15", "4:1 in -10", "4:1 in -5", "4:1 in 0"},
            {"10:1 in -30", "10:1 in -20", "10:1 in -15", "10:1 in -10", "10:1 in -5", "10:1 in 0"}};
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 6; ++i) {
                // The row index doubles as the ratio position, and the threshold stays at its
                // default of -20.
                p.push_back({names[r][i], ratio(static_cast<float>(r)), inputs[i], 1000.0, kNone, out[r][i],
                             needle[r][i]});
            }
        }
        const Settings four = ratio(1.0f);
        p.push_back({"threshold -40, in -10", with(four, -40.0f), -10, 1000.0, kNone, -31.13, 22.92});
        p.push_back({"threshold -30, in -10", with(four, -30.0f), -10, 1000.0, kNone, -25.43, 16.74});
        p.push_back({"threshold 0, in -10", with(four, 0.0f), -10, 1000.0, kNone, -10.01, 0.0});
        p.push_back({"threshold 0, in 0", with(four, 0.0f), 0, 1000.0, kNone, -0.96, 1.02});
        // kNone as the needle value means this point has an output reference only.
        p.push_back({"makeup 10, in -30", with(four, -20.0f, 10.0f), -30, 1000.0, kNone, -20.79, kNone});
        // The needle reference equals that of the 4:1 point at -10 dB without makeup: makeup
        // raises the output, not the gain reduction.
        p.push_back({"makeup 10, in -10", with(four, -20.0f, 10.0f), -10, 1000.0, kNone, -8.79, 8.68});
        p.push_back({"100 Hz, filter off", four, -10, 100.0, kNone, -17.99, 8.75});
        p.push_back(
            {"100 Hz, filter 500 Hz", with(four, -20.0f, 0.0f, 500.0f), -10, 100.0, kNone, -9.98, 0.0});
        // The main input is 20 dB below the key, yet the needle reference is the 8.68 of a -10 dB
        // main input, and the output lies about 8 dB under the input: the key alone sets the
        // reduction.
        p.push_back({"external key -10, in -30", four, -30, 1000.0, -10.0, -38.02, 8.68});
        return p;
    }();
    return points;
}

const std::vector<TimingPoint>& timingPoints() {
    using namespace reference_behaviour;
    // Each entry moves one control and leaves the other at its default: attack points release at
    // position 1, release points attack at position 4. The two times are for 63 % and 90 % of an
    // attack, or 37 % and 10 % of a release.
    static const std::vector<TimingPoint> points = {
        {"attack 0.1 ms", attackAt(0.0f), true, 1, 1},
        {"attack 0.3 ms", attackAt(1.0f), true, 1, 1},
        {"attack 1 ms", attackAt(2.0f), true, 1, 1},
        {"attack 3 ms", attackAt(3.0f), true, 1, 3},
        {"attack 10 ms", attackAt(4.0f), true, 4, 10},
        {"attack 30 ms", attackAt(5.0f), true, 11, 26},
        {"release 0.1 s", releaseAt(0.0f), false, 96, 218},
        {"release 0.3 s", releaseAt(1.0f), false, 252, 576},
        {"release 0.6 s", releaseAt(2.0f), false, 432, 985},
        {"release 1.2 s", releaseAt(3.0f), false, 672, 1526},
        {"release auto", releaseAt(4.0f), false, 293, 677},
    };
    return points;
}

Rig::Rig(double sampleRate_, uint32_t maxBlock)
    : inL(maxBlock), inR(maxBlock), outL(maxBlock), outR(maxBlock), keyL(maxBlock), keyR(maxBlock),
      sampleRate(sampleRate_) {
    qza::ProcessSetup setup;
    setup.sampleRate = sampleRate;
    setup.maxBlockSize = maxBlock;
    setup.mainInputChannels = 2;
    setup.mainOutputChannels = 2;
    setup.sidechainChannels = 2;
    // The processor gets the same block limit the buffers were sized with, which run() enforces by
    // clamping to the buffer length.
    dsp.setSampleRate(setup);
    apply(Settings{});
}

void Rig::apply(const Settings& s) {
    // The order here is the parameter index order the processor reads, so it must follow any
    // reordering of the parameters.
    const float v[kParamCount] = {s.threshold, s.ratio, s.attack,   s.release,
                                  s.makeup,    s.in,    s.scFilter, s.mix};
    for (int i = 0; i < kParamCount; ++i) {
        values[i] = v[i];
        // Current and target are equal and the step is zero, so a setting applies at once instead
        // of gliding in.
        ramps[i] = qza::ParamRamp{v[i], v[i], 0.0f, 0};
    }
}

void Rig::setTarget(uint32_t index, float value, float step) {
    values[index] = value;
    ramps[index].target = value;
    ramps[index].step = step;
    // A zero step could never reach the target, so the value jumps. With any other step the ramp
    // continues from where it stands.
    if (step == 0.0f) ramps[index].current = value;
}

void Rig::setMain(double levelDb, double frequency) {
    mainAmp = reference_behaviour::amplitude(levelDb);
    mainFreq = frequency;
}

// Level and connection are separate: a connected key may be silent, which the static measurement
// uses to select it before any key signal arrives.
void Rig::setKey(double levelDb, double frequency, bool connected) {
    keyAmp = reference_behaviour::amplitude(levelDb);
    keyFreq = frequency;
    keyConnected = connected;
}

void processStereo(ValdoraDSP& dsp, const float* const inputs[2], float* const outputs[2],
                   const float* const key[2], uint32_t n, const float* values, qza::ParamRamp* ramps,
                   bool keyConnected) {
    qza::ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numSamples = n;
    block.values = values;
    block.ramps = ramps;
    block.paramCount = kParamCount;
    block.sidechain = key;
    block.sidechainChannels = 2;
    // The key buffers are handed over in either case; only this flag tells the processor whether
    // they count.
    block.sidechainConnected = keyConnected ? 1 : 0;
    dsp.process(block);
}

float Rig::run(uint32_t n, double* peak) {
    using reference_behaviour::kPi;
    n = std::min<uint32_t>(n, static_cast<uint32_t>(inL.size()));
    for (uint32_t k = 0; k < n; ++k) {
        // Time comes from the running sample count, not from a phase kept per block, so splitting
        // a signal into different block sizes yields the same sine.
        const double t = static_cast<double>(time + k) / sampleRate;
        const float main = static_cast<float>(mainAmp * std::sin(2.0 * kPi * mainFreq * t));
        const float key = static_cast<float>(keyAmp * std::sin(2.0 * kPi * keyFreq * t));
        inL[k] = main;
        inR[k] = main;
        keyL[k] = key;
        keyR[k] = key;
    }
    time += n;
    const float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    const float* sidechain[2] = {keyL.data(), keyR.data()};
    processStereo(dsp, inputs, outputs, sidechain, n, values, ramps, keyConnected);
    // Covers this call's samples only and overwrites *peak; a caller wanting a longer span has to
    // combine the values itself.
    if (peak) {
        double p = 0.0;
        for (uint32_t k = 0; k < n; ++k)
            p = std::max({p, std::fabs(double(outL[k])), std::fabs(double(outR[k]))});
        *peak = p;
    }
    return dsp.gainReduction.load(std::memory_order_relaxed);
}

StaticResult measure(const StaticPoint& point, double sampleRate) {
    using namespace reference_behaviour;
    // A fresh rig per point keeps one measurement's circuit state out of the next.
    Rig rig(sampleRate);
    rig.apply(point.settings);
    const bool external = point.keyDb > kNone;
    if (external) {
        // Fully select the external key (the crossfade survives the rebuild of the circuit).
        rig.setKey(kNone, 1000.0, true);
        // One second with a silent key and a silent main input lets the crossfade finish; the key
        // gets its level only after prepare().
        runFor(rig, samplesFor(1.0, sampleRate), 1024);
        rig.prepare();
        rig.setKey(point.keyDb, point.frequency, true);
    }
    rig.setMain(point.inputDb, point.frequency);
    const int total = samplesFor(0.15, sampleRate);
    // At 44.1 kHz this is 441 of 6615 samples. It must fit one block, since the peak is read from
    // a single run(), and 10 ms still spans a full period of the 100 Hz points.
    const int last = samplesFor(0.01, sampleRate);
    runFor(rig, total - last, 64);
    double peak = 0.0;
    const float needle = rig.run(static_cast<uint32_t>(last), &peak);
    // Silence answers kNone, as the logarithm of zero is not finite.
    return {peak > 0.0 ? 20.0 * std::log10(peak) : kNone, needle};
}

double timingMiss(double referenceMs, double measuredMs) {
    // For a 10 ms reference the accepted range is 0.9 x 9 = 8.1 to 1.1 x 10 = 11 ms; a measured 12
    // ms misses by 1 ms and answers 0.1. The reference must not be zero.
    const double low = (1.0 - kTimingTolerance) * (referenceMs - 1.0);
    const double high = (1.0 + kTimingTolerance) * referenceMs;
    const double miss = std::max(low - measuredMs, measuredMs - high);
    return miss > 0.0 ? miss / referenceMs : 0.0;
}

TimingResult measure(const TimingPoint& point, double sampleRate) {
    using namespace reference_behaviour;
    Rig rig(sampleRate);
    rig.apply(point.settings);
    if (point.attack) {
        rig.setMain(-60.0, 1000.0);
        // Settles for 150 ms less one window; that last window is run separately to give the
        // reading just before the step.
        runFor(rig, samplesFor(0.15, sampleRate) - static_cast<int>(windowLength(0, sampleRate)), 64);
        const float before = rig.run(windowLength(0, sampleRate));
        // Only the level changes, not the frequency, so the sine keeps its phase across the step.
        rig.setMain(-10.0, 1000.0);
        constexpr int kWindows = 400;
        float needle[kWindows];
        for (int i = 0; i < kWindows; ++i)
            needle[i] = rig.run(windowLength(i, sampleRate));
        // The reading after 400 ms stands for the settled value, so a slower attack would need
        // more windows. Levels are fractions of it: a final 8.68 gives 5.47 and 7.81.
        const float final = needle[kWindows - 1];
        return {crossing(needle, kWindows, before, 0.63f * final, true),
                crossing(needle, kWindows, before, 0.9f * final, true)};
    }
    rig.setMain(-10.0, 1000.0);
    runFor(rig, samplesFor(0.15, sampleRate) - static_cast<int>(windowLength(0, sampleRate)), 64);
    const float start = rig.run(windowLength(0, sampleRate));
    rig.setMain(-60.0, 1000.0);
    // An upper bound of 4 s, well past the longest reference of 1526 ms; a release that has not
    // finished by then answers 4001.
    constexpr int kWindows = 4000;
    std::vector<float> needle(kWindows);
    int windows = 0;
    while (windows < kWindows) {
        needle[windows] = rig.run(windowLength(windows, sampleRate));
        // Stops once the lower level is reached. The increment counts the window just stored, so
        // crossing() still sees the reading that ended the loop.
        if (needle[windows++] <= 0.10f * start) break;
    }
    return {crossing(needle.data(), windows, start, 0.37f * start, false),
            crossing(needle.data(), windows, start, 0.10f * start, false)};
}

} // namespace valdora::reference
