// The compressor processor: parameter ramps, component mapping, the per-sample circuit solve, dry/wet
// mix and the gain-reduction meter.
#include "audioplugins/valdora/ValdoraDSP.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace valdora {

namespace valdora_dsp {

constexpr double kInputScale = 8.705;
constexpr double kOutputScale = 0.2067777139574957;
constexpr double kMeterScale = -14.58;
constexpr float kKeyFade = 0.0010416667f;                  // 1/960 of the way per sample
constexpr double kKeyConductance = 2.1276595744680852e-05; // 1 / 47 kOhm
constexpr double kOpen = 1e12;
constexpr double kTimingCap = 4.7e-07;
constexpr double kSwitchClosed = 1.0;
constexpr double kSwitchOpen = 1e9;
// The input stage's rails, in circuit volts: like the analogue input amplifiers it models, the circuit
// never sees more than this on its audio or key inputs (12 dB above full scale), however hot the host's
// samples are. Far above any programme level, low enough that a single wild sample can neither push the
// solver off its operating point nor charge the detector for longer than a release.
constexpr double kInputRail = 4.0 * kInputScale;

// The same single-precision tables the parameter formatters print.
constexpr float kAttackMs[6] = {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f};
constexpr float kReleaseSeconds[4] = {0.1f, 0.3f, 0.6f, 1.2f};

struct RatioRow {
    double a;
    double b;
    double c;
};
constexpr RatioRow kRatioRows[3] = {
    {270000.0, 3900000.0, 118000.0},
    {510000.0, 1800000.0, 162000.0},
    {1e12, 1200000.0, 173000.0},
};

constexpr float kDefaults[kParamCount] = {-20.0f, 1.0f, 4.0f, 1.0f, 0.0f, 1.0f, 12.8f, 100.0f};

// A ramped parameter over one block: the value at sample k is start + k * slope.
struct Ramp {
    float start;
    float slope;
    float at(uint32_t k) const { return start + static_cast<float>(k) * slope; }
};

float plainValue(const qza::ProcessBlock& block, uint32_t index) {
    if (!block.values || index >= block.paramCount) return kDefaults[index];
    return block.values[index];
}

// Moves the ramp by at most n steps towards its target; a ramp within reach lands exactly on it.
Ramp advanceRamp(const qza::ProcessBlock& block, uint32_t index, uint32_t n) {
    if (!block.ramps || index >= block.paramCount) return {plainValue(block, index), 0.0f};
    qza::ParamRamp& r = block.ramps[index];
    if (r.snap) {
        r.current = r.target;
        return {r.target, 0.0f};
    }
    const float delta = r.target - r.current;
    if (delta == 0.0f || n == 0) return {r.current, 0.0f};
    const float start = r.current;
    const float nf = static_cast<float>(n);
    const float reach = nf * r.step;
    if (delta > reach) {
        r.current += reach;
        return {start, reach / nf};
    }
    if (delta < -reach) {
        r.current -= reach;
        return {start, -reach / nf};
    }
    r.current = r.target;
    return {start, delta / nf};
}

int position(float value) {
    return static_cast<int>(value + 0.5f);
}

double keyResistor(double share) {
    const double g = share * kKeyConductance;
    return g > 1e-15 ? 1.0 / g : kOpen;
}

double thresholdResistor(float thresholdDb) {
    const double r = 34000.0 - (static_cast<double>(thresholdDb) + 2.9) / 0.00244;
    return std::clamp(r, 32000.0, 48500.0);
}

double scFilterCapacitor(float hz) {
    if (hz < 13.5f) return 2.2e-05;
    return 1.0 / (static_cast<double>(hz) * 62831.853071795864);
}

float sanitized(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

double railed(double volts) {
    return std::clamp(volts, -kInputRail, kInputRail);
}

} // namespace valdora_dsp

bool ValdoraDSP::setSampleRate(const qza::ProcessSetup& setup) {
    const double rate = setup.sampleRate > 0.0 ? setup.sampleRate : 48000.0;
    std::unique_ptr<CircuitState> fresh = freshCircuit(rate);
    if (!fresh) return false;
    sampleRate = rate;
    inputChannels = setup.mainInputChannels;
    outputChannels = setup.mainOutputChannels;
    circuit = std::move(fresh);
    settlePending = true;
    return true;
}

bool ValdoraDSP::prepare() {
    std::unique_ptr<CircuitState> fresh = freshCircuit(sampleRate);
    if (!fresh) return false;
    circuit = std::move(fresh);
    settlePending = true;
    return true;
}

std::unique_ptr<CircuitState> ValdoraDSP::freshCircuit(double rate) {
    // Runs inside the host's setupProcessing and setActive: a failed allocation answers null instead
    // of throwing into the host.
    std::unique_ptr<CircuitState> fresh(new (std::nothrow) CircuitState());
    if (!fresh) return nullptr;
    fresh->init();
    fresh->words[CircuitState::kSampleRate] = rate;
    fresh->words[CircuitState::kRateRatio] = rate / 44100.0;
    return fresh;
}

void ValdoraDSP::process(qza::ProcessBlock& block) {
    using namespace valdora_dsp;
    const uint32_t n = block.numSamples;
    const Ramp threshold = advanceRamp(block, kThreshold, n);
    const Ramp makeup = advanceRamp(block, kMakeup, n);
    const Ramp scFilter = advanceRamp(block, kScFilter, n);
    const Ramp mix = advanceRamp(block, kMix, n);
    const bool switchedIn = plainValue(block, kIn) >= 0.5f;

    const bool keyPresent = block.sidechainConnected && block.sidechainChannels > 0 && block.sidechain;
    const float* keyA = keyPresent ? block.sidechain[0] : nullptr;
    const float* keyB = keyPresent ? block.sidechain[block.sidechainChannels > 1 ? 1 : 0] : nullptr;

    const float* inL = nullptr;
    const float* inR = nullptr;
    if (block.inputs && inputChannels > 0) {
        inL = block.inputs[0];
        inR = inputChannels > 1 ? block.inputs[1] : block.inputs[0];
    }
    float* outL = nullptr;
    float* outR = nullptr;
    if (block.outputs && outputChannels > 0) {
        outL = block.outputs[0];
        outR = outputChannels > 1 ? block.outputs[1] : nullptr;
    }

    const int ratioPos = std::clamp(position(plainValue(block, kRatio)), 0, 2);
    const int attackPos = std::clamp(position(plainValue(block, kAttack)), 0, 5);
    const int releasePos = position(plainValue(block, kRelease));
    const bool autoRelease = releasePos >= 4;
    const RatioRow& ratio = kRatioRows[ratioPos];
    const double attackOhms = static_cast<double>(kAttackMs[attackPos]) * 0.001 / kTimingCap;
    const double releaseOhms =
        static_cast<double>(kReleaseSeconds[autoRelease ? 3 : std::clamp(releasePos, 0, 3)]) / kTimingCap;
    const float keyTarget = keyPresent ? 1.0f : 0.0f;

    double* w = circuit ? circuit->words : nullptr;
    // The words that stay for the block are written once; the ramped ones and the key crossfade's every
    // sample while they move.
    if (w) {
        w[CircuitState::kRatioA] = ratio.a;
        w[CircuitState::kRatioB] = ratio.b;
        w[CircuitState::kRatioC] = ratio.c;
        w[CircuitState::kAttack] = attackOhms;
        w[CircuitState::kRelease] = releaseOhms;
        w[CircuitState::kReleaseSwitchA] = autoRelease ? kSwitchOpen : kSwitchClosed;
        w[CircuitState::kReleaseSwitchB] = autoRelease ? kSwitchClosed : kSwitchOpen;
        w[CircuitState::kThreshold] = thresholdResistor(threshold.at(0));
        w[CircuitState::kScFilterCap] = scFilterCapacitor(scFilter.at(0));
        w[CircuitState::kMakeup] = static_cast<double>(makeup.at(0)) / 2.82;
    }
    double keyShare = -1.0; // the share the key words were last written for
    float meter = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        keyMix += (keyTarget - keyMix) * kKeyFade;
        const double share = static_cast<double>(std::clamp(keyMix, 0.0f, 1.0f));

        const float dryL = inL ? inL[k] : 0.0f;
        const float dryR = inR ? inR[k] : 0.0f;
        // Switched in, a non-finite sample counts as silence on both the wet and the dry path.
        const float left = switchedIn ? sanitized(dryL) : dryL;
        const float right = switchedIn ? sanitized(dryR) : dryR;
        double yL = 0.0;
        double yR = 0.0;
        if (w) {
            if (share != keyShare) {
                keyShare = share;
                w[CircuitState::kInternalKey] = keyResistor(1.0 - share);
                w[CircuitState::kExternalKey] = keyResistor(share);
            }
            if (k > 0) {
                if (scFilter.slope != 0.0f) w[CircuitState::kScFilterCap] = scFilterCapacitor(scFilter.at(k));
                if (threshold.slope != 0.0f) w[CircuitState::kThreshold] = thresholdResistor(threshold.at(k));
                if (makeup.slope != 0.0f) w[CircuitState::kMakeup] = static_cast<double>(makeup.at(k)) / 2.82;
            } else if (settlePending) {
                // The fresh circuit rests at the quiescent point of the default components; the block's
                // parameters move it (threshold and ratio shift the control summer), and from there the slow
                // capacitors would drift for seconds. Start at the point these words rest at instead (when
                // that solve fails, the default point stays).
                circuit->settleOperatingPoint();
                settlePending = false;
            }

            const double vL = railed(static_cast<double>(left) * kInputScale);
            const double vR = railed(static_cast<double>(right) * kInputScale);
            const double ka = keyA ? static_cast<double>(keyA[k]) : 0.0;
            const double kb = keyB ? static_cast<double>(keyB[k]) : 0.0;
            const double vKey = railed((ka + kb) * kInputScale);
            circuit->solveSample(&vL, &vR, &vKey, &yL, &yR, 1);
            meter = std::max(meter, static_cast<float>(circuit->meterNode() * kMeterScale));
        }

        float outLeft = dryL;
        float outRight = dryR;
        if (switchedIn) {
            const float m = mix.at(k) * 0.01f;
            outLeft = (static_cast<float>(kOutputScale * yL) - left) * m + left;
            outRight = (static_cast<float>(kOutputScale * yR) - right) * m + right;
        }
        if (outL) outL[k] = outLeft;
        if (outR) outR[k] = outRight;
    }
    gainReduction.store(switchedIn ? meter : 0.0f, std::memory_order_relaxed);
    keyActive.store(keyPresent ? 1 : 0, std::memory_order_relaxed);
}

} // namespace valdora
