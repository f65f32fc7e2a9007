// Tests of the compressor processor: the component values it writes for each parameter, the bypass and
// mix paths, the key crossfade, mono input, ramps, and robustness against non-finite input.
#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/reference/ReferenceBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using valdora::CircuitState;
using valdora::ValdoraDSP;

// Checked at compile time through is_always_lock_free, so a platform where either atomic would
// need a lock fails to build instead of failing at run time.
static_assert(std::atomic<float>::is_always_lock_free, "the needle value must be a lock-free single store");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the key flag must be a lock-free single store");

// A small host: stereo (or mono) main bus, stereo sidechain, parameter values with their ramps at rest.
class DspHost {
public:
    // The buffers hold maxBlock samples and nothing checks later calls against that, so sine() and
    // process() must be given n of at most maxBlock. setSampleRate runs before any parameter is
    // set, so the defaults below reach the processor only with the first process() call.
    explicit DspHost(uint16_t inputs = 2, double rate = 44100.0, uint32_t maxBlock = 512)
        : inL(maxBlock), inR(maxBlock), outL(maxBlock), outR(maxBlock), keyL(maxBlock), keyR(maxBlock) {
        qza::ProcessSetup setup;
        setup.sampleRate = rate;
        setup.maxBlockSize = maxBlock;
        setup.mainInputChannels = inputs;
        setup.mainOutputChannels = 2;
        setup.sidechainChannels = 2;
        inputChannels = inputs;
        dsp.setSampleRate(setup);
        // Positional: entry i belongs to parameter index i, so reordering the parameter indices
        // means reordering this list and the matching one in the Run struct further down.
        const float defaults[valdora::kParamCount] = {-20.0f, 1.0f, 4.0f, 1.0f, 0.0f, 1.0f, 12.8f, 100.0f};
        for (int i = 0; i < valdora::kParamCount; ++i)
            set(i, defaults[i]);
    }

    // Puts the ramp's current value and its target both at the new value with a zero step, so the
    // parameter is already there at the first sample. A test that wants a moving parameter calls
    // this for the starting point, or relies on the default, and then overwrites target and step.
    void set(int index, float value) {
        values[index] = value;
        ramps[index] = qza::ParamRamp{value, value, 0.0f, 0};
    }

    // Fills the inputs with a sine (left and right equal unless `rightScale` differs).
    void sine(uint32_t n, double amplitude, double hz = 1000.0, float rightScale = 1.0f) {
        // t is a member and runs on from call to call, so successive blocks form one unbroken
        // sine; restarting at zero would put a phase jump at each block edge. Twin hosts stay in
        // phase as long as they ask for the same number of samples.
        for (uint32_t k = 0; k < n; ++k, ++t) {
            const float v =
                static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * t / 44100.0));
            inL[k] = v;
            inR[k] = v * rightScale;
        }
    }

    void process(uint32_t n) {
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        const float* sidechain[2] = {keyL.data(), keyR.data()};
        // values and ramps are the host's own arrays. The processor advances the ramps in place,
        // which is why tests can read ramps[i].current after a block and why a ramp goes on
        // through repeated calls.
        valdora::reference::processStereo(dsp, inputs, outputs, sidechain, n, values, ramps,
                                          keyConnected != 0);
    }

    // Reads a component word as the last processed sample left it, so a changed parameter shows
    // here only after at least one sample has been processed.
    double word(int w) const { return dsp.getCircuit()->words[w]; }

    ValdoraDSP dsp;
    std::vector<float> inL, inR, outL, outR, keyL, keyR;
    float values[valdora::kParamCount] = {};
    qza::ParamRamp ramps[valdora::kParamCount] = {};
    uint8_t keyConnected = 0;
    uint16_t inputChannels = 2;
    uint64_t t = 0;
};

TEST(ValdoraDSP, ThresholdMapsToTheThresholdResistor) {
    struct Case {
        float db;
        double ohms;
    };
    // The expected values follow 34000 - (dB + 2.9) / 0.00244. At -20 dB that is 34000 + 17.1 /
    // 0.00244 = 41008.1967. At -40 dB the formula would give about 49204.9, but the word stops at
    // 48500, so this case covers the upper limit.
    const Case cases[] = {{-20.0f, 41008.1967}, {0.0f, 32811.4754}, {-40.0f, 48500.0}, {-10.0f, 36909.8361}};
    for (const Case& c : cases) {
        // A new host for each case keeps one setting from carrying over to the next. One silent
        // sample is enough, because the words are written while a block is processed.
        DspHost h;
        h.set(valdora::kThreshold, c.db);
        h.sine(1, 0.0);
        h.process(1);
        EXPECT_NEAR(h.word(CircuitState::kThreshold), c.ohms, 1e-3) << c.db << " dB";
    }
}

TEST(ValdoraDSP, SteppedParametersSelectTheirComponentRows) {
    struct Case {
        int index;
        float value;
        int word;
        double expected;
    };
    // Stepped values go to the nearest row and are held within the table: ratio 1.49 picks row 1,
    // 1.5 picks row 2, and 7 and -3 end on the last and first rows. Attack and release resistances
    // are a time divided by 4.7e-07, so 10 ms gives 0.01 / 4.7e-07, about 21277 ohms. Release
    // position 4 also swaps the two switch words: A goes from 1 to 1e9 and B from 1e9 to 1.
    const Case cases[] = {
        {valdora::kRatio, 0.0f, CircuitState::kRatioA, 270000.0},
        {valdora::kRatio, 0.0f, CircuitState::kRatioB, 3900000.0},
        {valdora::kRatio, 0.0f, CircuitState::kRatioC, 118000.0},
        {valdora::kRatio, 1.0f, CircuitState::kRatioC, 162000.0},
        {valdora::kRatio, 1.49f, CircuitState::kRatioA, 510000.0},
        {valdora::kRatio, 1.5f, CircuitState::kRatioA, 1e12},
        {valdora::kRatio, 2.0f, CircuitState::kRatioB, 1200000.0},
        {valdora::kRatio, 7.0f, CircuitState::kRatioC, 173000.0}, // clamped to the last row
        {valdora::kRatio, -3.0f, CircuitState::kRatioA, 270000.0},
        {valdora::kAttack, 0.0f, CircuitState::kAttack, static_cast<double>(0.1f) * 0.001 / 4.7e-07},
        {valdora::kAttack, 4.0f, CircuitState::kAttack, 10.0 * 0.001 / 4.7e-07},
        {valdora::kAttack, 9.0f, CircuitState::kAttack, 30.0 * 0.001 / 4.7e-07},
        {valdora::kRelease, 0.0f, CircuitState::kRelease, static_cast<double>(0.1f) / 4.7e-07},
        {valdora::kRelease, 1.0f, CircuitState::kReleaseSwitchA, 1.0},
        {valdora::kRelease, 1.0f, CircuitState::kReleaseSwitchB, 1e9},
        {valdora::kRelease, 4.0f, CircuitState::kRelease, 2553191.59},
        {valdora::kRelease, 4.0f, CircuitState::kReleaseSwitchA, 1e9},
        {valdora::kRelease, 4.0f, CircuitState::kReleaseSwitchB, 1.0},
        {valdora::kMakeup, 10.0f, CircuitState::kMakeup, 10.0 / 2.82},
        {valdora::kScFilter, 12.8f, CircuitState::kScFilterCap, 2.2e-05},
        {valdora::kScFilter, 13.49f, CircuitState::kScFilterCap, 2.2e-05},
        {valdora::kScFilter, 100.0f, CircuitState::kScFilterCap, 1.5915494309189535e-07},
        {valdora::kScFilter, 500.0f, CircuitState::kScFilterCap, 3.183098861837907e-08},
    };
    for (const Case& c : cases) {
        DspHost h;
        h.set(c.index, c.value);
        h.sine(1, 0.0);
        h.process(1);
        EXPECT_NEAR(h.word(c.word), c.expected, 1e-6 * std::fabs(c.expected) + 1e-2)
            << "parameter " << c.index << " = " << c.value << ", word " << c.word;
    }
}

TEST(ValdoraDSP, SwitchedOutPassesTheInputBitForBit) {
    DspHost h;
    h.set(valdora::kIn, 0.0f);
    h.sine(256, 0.9);
    h.inL[10] = std::numeric_limits<float>::quiet_NaN(); // bypass is bypass, even for NaN
    h.inR[20] = 1e-40f;                                  // and denormals
    h.process(256);
    // Compared as bytes, since a NaN never equals itself under == and the comparison must also
    // notice a denormal flushed to zero.
    EXPECT_EQ(std::memcmp(h.outL.data(), h.inL.data(), 256 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(h.outR.data(), h.inR.data(), 256 * sizeof(float)), 0);
    EXPECT_EQ(h.dsp.gainReduction.load(), 0.0f);
}

// The compressor is in circuit from an In value of 0.5 up; below it the signal passes untouched.
TEST(ValdoraDSP, InSwitchesAtOneHalf) {
    struct Case {
        float in;
        bool inCircuit;
    };
    const Case cases[] = {{0.49f, false}, {0.5f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        DspHost h;
        h.set(valdora::kIn, c.in);
        h.sine(256, 0.9);
        h.process(256);
        // One block is enough to tell the two paths apart: in circuit, the 0.9 sine must come out
        // changed in at least one bit and the needle value must leave zero, while switched out it
        // stays at zero.
        const bool passed = std::memcmp(h.outL.data(), h.inL.data(), 256 * sizeof(float)) == 0;
        EXPECT_EQ(passed, !c.inCircuit);
        EXPECT_EQ(h.dsp.gainReduction.load() > 0.0f, c.inCircuit);
    }
}

TEST(ValdoraDSP, ZeroMixGivesTheDrySignal) {
    DspHost h;
    h.set(valdora::kMix, 0.0f);
    for (int block = 0; block < 20; ++block) {
        h.sine(256, 0.5);
        h.process(256);
        // The match can be exact because a mix share of zero turns dry + (wet - dry) * m into dry
        // itself, whatever the finite wet value is.
        ASSERT_EQ(std::memcmp(h.outL.data(), h.inL.data(), 256 * sizeof(float)), 0) << "block " << block;
        ASSERT_EQ(std::memcmp(h.outR.data(), h.inR.data(), 256 * sizeof(float)), 0) << "block " << block;
    }
    EXPECT_GT(h.dsp.gainReduction.load(), 1.0f); // the circuit still compresses; only the mix is dry
}

TEST(ValdoraDSP, MonoInputFeedsBothChannels) {
    DspHost mono(1);
    DspHost stereo(2);
    for (int block = 0; block < 10; ++block) {
        mono.sine(256, 0.4);
        stereo.sine(256, 0.4);
        mono.process(256);
        stereo.process(256);
        ASSERT_EQ(std::memcmp(mono.outL.data(), mono.outR.data(), 256 * sizeof(float)), 0);
        ASSERT_EQ(std::memcmp(mono.outL.data(), stereo.outL.data(), 256 * sizeof(float)), 0);
    }
}

TEST(ValdoraDSP, KeyCrossfadeFollows960SampleTimeConstant) {
    DspHost h;
    h.keyConnected = 1;
    h.sine(480, 0.0);
    h.process(480);
    // Two blocks of 480 make 960 samples, one full time constant, so the mix should stand near
    // 0.632. The crossfade moves per sample; a step taken per block would miss this value.
    h.process(480);
    // 1 - (1 - 1/960)^960 = 1 - 1/e to within single-precision rounding.
    EXPECT_NEAR(h.dsp.getKeyMix(), 1.0 - std::exp(-1.0), 2e-3);
    // The flag follows the connection and not the crossfade: it reads 1 here with the mix only 63
    // % across, and 0 further down while 37 % of the key is still mixed in.
    EXPECT_EQ(h.dsp.keyActive.load(), 1);
    // Another 9600 samples are ten more time constants, which leaves about e^-11, or 0.00002, of
    // the programme's share. That is why the mix can be asked to exceed 0.999 and the external
    // resistor to lie within 50 ohms of 47000.
    for (int i = 0; i < 20; ++i)
        h.process(480);
    EXPECT_GT(h.dsp.getKeyMix(), 0.999f);
    EXPECT_GT(h.word(CircuitState::kInternalKey), 1e8); // the programme's key resistors open
    EXPECT_NEAR(h.word(CircuitState::kExternalKey), 47000.0, 50.0);

    h.keyConnected = 0;
    h.process(480);
    h.process(480);
    EXPECT_NEAR(h.dsp.getKeyMix(), std::exp(-1.0), 2e-3);
    EXPECT_EQ(h.dsp.keyActive.load(), 0);
}

// A one-channel key counts its channel twice, exactly as a two-channel key with equal channels; a loud
// key over a quiet programme compresses it.
TEST(ValdoraDSP, OneChannelKeyCountsAsBothKeyChannels) {
    DspHost mono;
    DspHost stereo;
    const auto run = [](DspHost& h, uint16_t keyChannels) {
        for (uint32_t k = 0; k < 480; ++k, ++h.t) {
            const double t = double(h.t) / 44100.0;
            h.inL[k] = h.inR[k] = static_cast<float>(0.05 * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
            h.keyL[k] = h.keyR[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 200.0 * t));
        }
        const float* inputs[2] = {h.inL.data(), h.inR.data()};
        float* outputs[2] = {h.outL.data(), h.outR.data()};
        // The second pointer is null in the one-channel case, so the processor has to go by the
        // channel count and reuse the first channel. The block is built by hand because
        // DspHost::process offers no way to pass a key channel count.
        const float* key[2] = {h.keyL.data(), keyChannels > 1 ? h.keyR.data() : nullptr};
        qza::ProcessBlock block;
        block.inputs = inputs;
        block.outputs = outputs;
        block.numSamples = 480;
        block.values = h.values;
        block.ramps = h.ramps;
        block.paramCount = valdora::kParamCount;
        block.sidechain = key;
        block.sidechainChannels = keyChannels;
        block.sidechainConnected = 1;
        h.dsp.process(block);
    };
    // 40 blocks of 480 samples are 20 time constants of the key crossfade, so by the end the
    // detector hears practically nothing but the key. The key is ten times, or 20 dB, larger than
    // the programme, and the gain reduction checked below comes from it.
    for (int i = 0; i < 40; ++i) {
        run(mono, 1);
        run(stereo, 2);
        ASSERT_EQ(std::memcmp(mono.outL.data(), stereo.outL.data(), 480 * sizeof(float)), 0) << "block " << i;
    }
    EXPECT_EQ(mono.dsp.keyActive.load(), 1);
    EXPECT_GT(mono.dsp.gainReduction.load(), 3.0f);
}

TEST(ValdoraDSP, KeyResistorsAtRest) {
    DspHost h;
    h.sine(1, 0.0);
    h.process(1);
    EXPECT_NEAR(h.word(CircuitState::kInternalKey), 47000.0, 1e-6);
    // Exact, unlike the internal resistor: with no key the word holds the same fixed open value of
    // 1e12 that a newly initialised circuit has.
    EXPECT_EQ(h.word(CircuitState::kExternalKey), 1e12);
}

TEST(ValdoraDSP, KeyCrossfadeSurvivesPrepare) {
    DspHost h;
    h.keyConnected = 1;
    h.sine(480, 0.0);
    // After 480 samples the mix is about 1 - e^-0.5 = 0.39, deliberately mid-way, so that a
    // prepare() which reset it to 0 or jumped it to 1 would be noticed.
    h.process(480);
    const float before = h.dsp.getKeyMix();
    h.dsp.prepare();
    EXPECT_EQ(h.dsp.getKeyMix(), before);
}

// A ramp moves by at most `step` per sample and lands exactly on its target in the block where it is
// within reach; the threshold word follows the ramp sample by sample.
TEST(ValdoraDSP, RampsAdvanceByStepAndLandOnTarget) {
    DspHost h;
    // 40 / 882 is about 0.0454 dB per sample, so the 20 dB to the target take 441 samples. The
    // first block covers 2.90 dB and ends short of the target; the ramp lands in the seventh
    // block, and the remaining blocks show that it stays there.
    const float step = 40.0f / 882.0f;
    h.ramps[valdora::kThreshold].target = 0.0f;
    h.ramps[valdora::kThreshold].step = step;
    h.sine(64, 0.0);
    h.process(64);
    const float reach = 64.0f * step;
    EXPECT_FLOAT_EQ(h.ramps[valdora::kThreshold].current, -20.0f + reach);
    // The ramp's current value after a block is the one the next block starts with, while the word
    // still holds that of the last sample, one step earlier. Here that is -20 + 63 * 0.04535 =
    // -17.143 dB, or about 39837 ohms.
    const float last = -20.0f + 63.0f * (reach / 64.0f);
    EXPECT_NEAR(h.word(CircuitState::kThreshold), 34000.0 - (static_cast<double>(last) + 2.9) / 0.00244,
                1e-6);
    for (int i = 0; i < 10; ++i)
        h.process(64);
    EXPECT_EQ(h.ramps[valdora::kThreshold].current, 0.0f);
}

// Makeup and SC Filter follow their ramps sample by sample too: after a block the word holds the value
// of its last sample, s + (n - 1) d.
TEST(ValdoraDSP, MakeupAndFilterWordsFollowTheirRampsWithinTheBlock) {
    struct Case {
        const char* name;
        int param;
        float from, to, step;
        int word;
        double (*expected)(float);
    };
    // Both targets lie further away than 64 samples can reach (400 steps for makeup, 300 for the
    // filter), so the word is read in mid-ramp. The last makeup value is 63 * 0.05 = 3.15 dB,
    // giving 1.117; the last filter value is 163 Hz, giving about 9.76e-08. The lambdas capture
    // nothing, as they must to convert to plain function pointers.
    const Case cases[] = {
        {"makeup", valdora::kMakeup, 0.0f, 20.0f, 0.05f, CircuitState::kMakeup,
         [](float db) { return double(db) / 2.82; }},
        {"sidechain filter", valdora::kScFilter, 100.0f, 400.0f, 1.0f, CircuitState::kScFilterCap,
         [](float hz) { return 1.0 / (double(hz) * 62831.853071795864); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DspHost h;
        h.set(c.param, c.from);
        h.ramps[c.param].target = c.to;
        h.ramps[c.param].step = c.step;
        h.sine(64, 0.0);
        h.process(64);
        const float last = c.from + 63.0f * (64.0f * c.step / 64.0f);
        // The tolerance is purely relative because the filter word is of the order of 1e-07, where
        // a fixed margin suited to makeup would accept anything.
        EXPECT_NEAR(h.word(c.word), c.expected(last), std::fabs(c.expected(last)) * 1e-6);
    }
}

// A moving Mix crossfades every sample at its own ramp value: the output lies between the dry input and
// the output of the same circuit at 100 %.
TEST(ValdoraDSP, MixFollowsItsRampWithinTheBlock) {
    DspHost ramped;
    // Runs the same input at the default 100 % mix. Mix acts after the circuit, so this twin's
    // output is also the wet signal inside the ramped host, which cannot be read there directly.
    DspHost wet;
    ramped.set(valdora::kMix, 0.0f);
    ramped.ramps[valdora::kMix].target = 100.0f;
    ramped.ramps[valdora::kMix].step = 100.0f / 256.0f;
    ramped.sine(256, 0.5);
    wet.sine(256, 0.5);
    ramped.process(256);
    wet.process(256);
    for (uint32_t k = 0; k < 256; ++k) {
        // Sample k uses k steps of 100 / 256 %: sample 0 is fully dry, sample 128 is half and
        // half, and sample 255 is at 99.6 %. The target itself is first used by the following
        // block.
        const float m = (float(k) * (100.0f / 256.0f)) * 0.01f;
        const float dry = ramped.inL[k];
        EXPECT_NEAR(ramped.outL[k], dry + (wet.outL[k] - dry) * m, 1e-5f) << "sample " << k;
    }
}

TEST(ValdoraDSP, SnappedRampJumps) {
    DspHost h;
    h.ramps[valdora::kMix].target = 50.0f;
    // At this step 16 samples would move the mix by only 0.016, so reaching 50 exactly shows that
    // snap overrides the step.
    h.ramps[valdora::kMix].step = 0.001f;
    h.ramps[valdora::kMix].snap = 1;
    h.sine(16, 0.0);
    h.process(16);
    EXPECT_EQ(h.ramps[valdora::kMix].current, 50.0f);
}

// Non-finite input samples count as silence: the output is exactly that of the same block with zeros in
// their place, finite everywhere, and the blocks after it are unaffected.
TEST(ValdoraDSP, NonFiniteInputDoesNotPoisonTheCircuit) {
    DspHost dirty;
    DspHost clean;
    const float bad[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::signaling_NaN()};
    for (int block = 0; block < 8; ++block) {
        dirty.sine(256, 0.5);
        clean.sine(256, 0.5);
        if (block == 3) {
            // The right channel is one entry ahead of the left, so the two carry different kinds
            // of bad value at the same sample, and each kind appears ten times per channel. sine()
            // has already advanced both hosts equally, so the blocks that follow stay comparable
            // bit for bit.
            for (int k = 100; k < 140; ++k) {
                dirty.inL[k] = bad[k % 4];
                dirty.inR[k] = bad[(k + 1) % 4];
                clean.inL[k] = 0.0f;
                clean.inR[k] = 0.0f;
            }
        }
        dirty.process(256);
        clean.process(256);
        for (int k = 0; k < 256; ++k) {
            ASSERT_TRUE(std::isfinite(dirty.outL[k]) && std::isfinite(dirty.outR[k])) << block << ":" << k;
        }
        ASSERT_EQ(std::memcmp(dirty.outL.data(), clean.outL.data(), 256 * sizeof(float)), 0)
            << "block " << block;
        ASSERT_EQ(std::memcmp(dirty.outR.data(), clean.outR.data(), 256 * sizeof(float)), 0)
            << "block " << block;
    }
    // A bad sample is replaced and then solved like any other, so it must not show up as a failed
    // one.
    EXPECT_EQ(dirty.dsp.getCircuit()->counter(CircuitState::kFailureCount), 0u);
    EXPECT_TRUE(std::isfinite(dirty.dsp.gainReduction.load()));
}

// Wild samples a host may send (a bad plug-in before this one, a broken file): the circuit sees its
// inputs only up to the input stage's rails, so after any finite disturbance the output is back at the
// clean programme's level within the release time (0.3 s), stays finite meanwhile, and the solver works
// no harder than on the clean programme. Each run is compared with an undisturbed twin.
TEST(ValdoraDSP, HotInputRecoversWithinTheRelease) {
    constexpr double kRate = 48000.0;
    constexpr uint32_t kBlock = 256;
    constexpr int kTotal = int(kRate * 1.2);
    // Sample 12333 is offset 45 of the block starting at 12288, so the disturbance begins inside a
    // block with the programme already running. The 64-sample bursts stay within that block; the
    // 256-sample one runs into the next.
    constexpr int kAt = 12333;
    enum Where { kLeft, kBoth, kKey };
    struct Case {
        const char* what;
        Where where;
        float value;
        int length; // samples, alternating in sign after the first
    };
    const Case cases[] = {
        {"one left sample of -3.1623e7", kLeft, -3.1623e7f, 1},
        {"one key sample of -1e6", kKey, -1e6f, 1},
        {"one sample of 1e5", kBoth, 1e5f, 1},
        {"a burst of 1e6", kBoth, 1e6f, 64},
        {"a burst of 1e9", kBoth, 1e9f, 64},
        {"a block of +-1e12", kBoth, 1e12f, int(kBlock)},
    };
    struct Run {
        explicit Run(bool keyed) : keyed(keyed) {
            qza::ProcessSetup setup;
            setup.sampleRate = kRate;
            setup.maxBlockSize = kBlock;
            setup.mainInputChannels = 2;
            setup.mainOutputChannels = 2;
            setup.sidechainChannels = 2;
            dsp.setSampleRate(setup);
            // values has its initialiser in the class, so it is filled before this constructor
            // body runs and the ramps can be taken from it.
            for (int i = 0; i < valdora::kParamCount; ++i)
                ramps[i] = {values[i], values[i], 0.0f, 0};
        }
        void process(const float* l, const float* r, const float* key, float* outL, float* outR) {
            const float* inputs[2] = {l, r};
            float* outputs[2] = {outL, outR};
            const float* sidechain[2] = {key, key};
            valdora::reference::processStereo(dsp, inputs, outputs, sidechain, kBlock, values, ramps, keyed);
        }
        uint64_t iterations() const { return dsp.getCircuit()->counter(CircuitState::kIterationCount); }
        ValdoraDSP dsp;
        float values[valdora::kParamCount] = {-20.0f, 1.0f, 4.0f, 1.0f, 0.0f, 1.0f, 12.8f, 100.0f};
        qza::ParamRamp ramps[valdora::kParamCount];
        bool keyed;
    };
    const double amplitude = std::pow(10.0, -10.0 / 20.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both runs are keyed in the key case, so the disturbed samples are the only difference
        // between the twins.
        Run clean(c.where == kKey);
        Run hot(c.where == kKey);
        std::vector<float> l(kBlock), r(kBlock), key(kBlock), hl(kBlock), hr(kBlock), hkey(kBlock);
        std::vector<float> cleanOut(kBlock), cleanRight(kBlock), hotOut(kBlock), hotRight(kBlock);
        const int settled = kAt + int(0.3 * kRate);
        double worstDb = 0.0;
        double largest = 0.0;
        uint64_t cleanWork = 0;
        uint64_t hotWork = 0;
        for (int start = 0; start < kTotal; start += int(kBlock)) {
            for (uint32_t k = 0; k < kBlock; ++k) {
                const int n = start + int(k);
                l[k] = r[k] = key[k] =
                    float(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate));
                hl[k] = hr[k] = hkey[k] = l[k];
                // Outside the disturbance the hot inputs keep the clean samples copied just above;
                // inside it only the chosen channels are overwritten, and the sign flips with
                // every sample.
                if (n < kAt || n >= kAt + c.length) continue;
                const float v = (n - kAt) % 2 == 0 ? c.value : -c.value;
                if (c.where == kKey) hkey[k] = v;
                if (c.where != kKey) hl[k] = v;
                if (c.where == kBoth) hr[k] = v;
            }
            const uint64_t cleanBefore = clean.iterations();
            const uint64_t hotBefore = hot.iterations();
            clean.process(l.data(), r.data(), key.data(), cleanOut.data(), cleanRight.data());
            hot.process(hl.data(), hr.data(), hkey.data(), hotOut.data(), hotRight.data());
            // Work is counted from the block that contains the disturbance, and over the same
            // blocks for both twins. Counting the identical lead-in as well would dilute the ratio
            // checked at the end.
            if (start + int(kBlock) > kAt) {
                cleanWork += clean.iterations() - cleanBefore;
                hotWork += hot.iterations() - hotBefore;
            }
            double cleanPeak = 0.0;
            double hotPeak = 0.0;
            for (uint32_t k = 0; k < kBlock; ++k) {
                ASSERT_TRUE(std::isfinite(hotOut[k]) && std::isfinite(hotRight[k])) << start + int(k);
                largest = std::max({largest, double(std::fabs(hotOut[k])), double(std::fabs(hotRight[k]))});
                cleanPeak = std::max(cleanPeak, double(std::fabs(cleanOut[k])));
                hotPeak = std::max(hotPeak, double(std::fabs(hotOut[k])));
            }
            // Only blocks lying wholly after the release time are compared; the first starts at
            // 26880. A block holds more than five periods of the 1 kHz sine at 48 samples each, so
            // its peak is a steady measure of level.
            if (start >= settled)
                worstDb = std::max(worstDb, std::fabs(20.0 * std::log10(hotPeak / cleanPeak)));
        }
        EXPECT_LT(worstDb, 0.5) << "level difference after the release time, dB";
        EXPECT_LT(largest, 4.0) << "largest output sample";
        EXPECT_LE(hotWork, 2 * cleanWork) << "Newton updates from the disturbance on";
    }
}

TEST(ValdoraDSP, CompressesLoudSignalAndReportsGainReduction) {
    DspHost h;
    float last = 0.0f;
    for (int block = 0; block < 30; ++block) {
        h.sine(256, std::pow(10.0, -10.0 / 20.0));
        h.process(256);
        last = h.dsp.gainReduction.load();
    }
    // The reported value is positive for reduction, in dB. The output check below is independent
    // of it: a -10 dB sine must come out under -14 dB, so at least 4 dB must really have been
    // taken off.
    EXPECT_GT(last, 5.0f);
    EXPECT_LT(last, 12.0f);
    double peak = 0.0;
    for (int k = 0; k < 256; ++k)
        peak = std::fmax(peak, std::fabs(h.outL[k]));
    EXPECT_LT(20.0 * std::log10(peak), -14.0);
}

TEST(ValdoraDSP, SetSampleRateRebuildsTheCircuit) {
    DspHost h(2, 96000.0);
    EXPECT_EQ(h.dsp.getSampleRate(), 96000.0);
    EXPECT_EQ(h.word(CircuitState::kRateRatio), 96000.0 / 44100.0);
    // A rate of zero is replaced by 48000 instead of being refused, and the circuit's own rate
    // word must follow. Otherwise the processor and the circuit would run on different time axes.
    qza::ProcessSetup bad;
    bad.sampleRate = 0.0;
    bad.mainInputChannels = 2;
    bad.mainOutputChannels = 2;
    h.dsp.setSampleRate(bad);
    EXPECT_EQ(h.dsp.getSampleRate(), 48000.0);
    EXPECT_EQ(h.word(CircuitState::kSampleRate), 48000.0);
}

// A fresh circuit fed silence rests where its parameters put it from the first sample on, after
// setSampleRate and after prepare: nothing drifts for the slow capacitors to follow, and no Newton update
// runs.
TEST(ValdoraDSP, FreshCircuitRestsAtItsParametersOperatingPoint) {
    struct Case {
        float threshold;
        float ratio;
        float release;
        bool prepareAgain;
    };
    const Case cases[] = {{-20.0f, 1.0f, 1.0f, false}, {-40.0f, 2.0f, 4.0f, false}, {0.0f, 0.0f, 0.0f, true}};
    for (const Case& c : cases) {
        DspHost h;
        h.set(valdora::kThreshold, c.threshold);
        h.set(valdora::kRatio, c.ratio);
        h.set(valdora::kRelease, c.release);
        if (c.prepareAgain) {
            // Charges the capacitors with a loud block first, so that prepare() has a state to
            // discard. If it kept that state, the silence below would show the capacitors drifting
            // back to rest.
            h.sine(512, 0.5);
            h.process(512);
            ASSERT_TRUE(h.dsp.prepare());
        }
        h.sine(512, 0.0);
        h.process(1);
        // A copy, not a pointer, so that it keeps the state after the first sample while the
        // circuit runs on through 172 blocks, about two seconds of silence.
        const CircuitState first = *h.dsp.getCircuit();
        for (int b = 0; b < 2 * 44100 / 512; ++b)
            h.process(512);
        const CircuitState* now = h.dsp.getCircuit();
        for (int i = 0; i < CircuitState::kVariableCount; ++i) {
            EXPECT_NEAR(now->variable(i), first.variable(i), 1e-9)
                << "variable " << i << ", threshold " << c.threshold << ", ratio " << c.ratio;
        }
        EXPECT_EQ(now->counter(CircuitState::kIterationCount), first.counter(CircuitState::kIterationCount));
    }
}

TEST(ValdoraDSP, MissingPointersReadAsSilenceAndAreNotWritten) {
    DspHost h;
    const float* inputs[2] = {nullptr, nullptr};
    float out[8];
    // 7 is a value the processor would not produce from silence, so reading 0 afterwards shows
    // that the samples were written and not merely left alone.
    for (float& v : out)
        v = 7.0f;
    float* outputs[2] = {out, nullptr};
    // Built by hand to hand over null channel pointers; the sidechain fields keep their defaults,
    // which must read as no key connected.
    qza::ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numSamples = 8;
    block.values = h.values;
    block.ramps = h.ramps;
    block.paramCount = valdora::kParamCount;
    h.dsp.process(block);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(h.dsp.keyActive.load(), 0);
}

} // namespace
