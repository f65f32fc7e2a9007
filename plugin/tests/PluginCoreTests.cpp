// Plug-in core: initialisation limits, processing setup, the per-block path (parameters, events, MIDI learn,
// sidechain, trim, audio tap) and bad input from a host.
#include "CoreTestSupport.h"

#include "jx/Hash.h"
#include "plugin/AudioTap.h"
#include "qz/base/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using coretest::Buffers;
using coretest::HostChange;
using coretest::MockHost;
using coretest::recorder;
using coretest::RecordingProcessor;
using valdora::kIn;
using valdora::kMix;
using valdora::kRatio;
using valdora::kThreshold;

// Returns a copy so that a test can change fields without altering the descriptor the other tests
// share. The copy is shallow: params still points to the product's table until a test replaces it.
qza::PluginDescriptor valdoraCopy() {
    return *valdora::getDescriptor();
}

TEST(PluginCore, InitializesFromTheProductDescriptor) {
    // Read before the first initialize. Mounts belong to the whole process, so a test that ran
    // earlier may have mounted the files already.
    const bool nothingMounted = qz::fileSystem().getMounts().empty();
    qza::PluginCore core;
    ASSERT_TRUE(core.initialize(valdora::getDescriptor(), coretest::makeRecording));
    EXPECT_TRUE(core.isInitialized());
    EXPECT_EQ(recorder(core).attachedTo, &core);
    EXPECT_EQ(core.bypassIndex(), -1);
    ASSERT_NE(core.audioTap(), nullptr); // the product taps its output
    EXPECT_FALSE(core.prepared());
    // The setup holds a default rate before the host gives one, so a sample rate of 44100 doesn't
    // mean the core is ready; prepared() tells that.
    EXPECT_EQ(core.setup().sampleRate, 44100.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(core.getMidiLearnCC(i), -1);

    // The first instance mounts the host's files when nothing else is mounted; later ones add nothing.
    const auto mounts = qz::fileSystem().getMounts();
    if (nothingMounted) {
        ASSERT_EQ(mounts.size(), 1u);
        EXPECT_EQ(mounts[0].nameId, jx::hashId("platform"));
    }
    qza::PluginCore second;
    ASSERT_TRUE(second.initialize(valdora::getDescriptor(), coretest::makeRecording));
    // The first core is still alive here, so two instances share one mount.
    EXPECT_EQ(qz::fileSystem().getMounts().size(), mounts.size());
}

// The limits are inclusive: 8 main channels each way, 16 extra buses and 8 sidechain channels. The
// last case stays within all of them and is refused for the combination, a sidechain without a
// main input.
TEST(PluginCore, RefusesLayoutsBeyondTheLimits) {
    struct Case {
        const char* what;
        uint16_t in, out, extra, sidechain;
        bool ok;
    };
    const Case cases[] = {
        {"product", 2, 2, 0, 2, true},
        {"largest", 8, 8, 16, 8, true},
        {"instrument", 0, 2, 0, 0, true},
        {"9 inputs", 9, 2, 0, 0, false},
        {"9 outputs", 2, 9, 0, 0, false},
        {"17 extra buses", 2, 2, 17, 0, false},
        {"9 sidechain channels", 2, 2, 0, 9, false},
        {"sidechain without input", 0, 2, 0, 2, false},
    };
    for (const Case& c : cases) {
        qza::PluginDescriptor d = valdoraCopy();
        d.mainInputChannels = c.in;
        d.mainOutputChannels = c.out;
        d.extraOutputBuses = c.extra;
        d.sidechainChannels = c.sidechain;
        // A new core for each case, so an earlier success can't hide a later refusal.
        qza::PluginCore core;
        EXPECT_EQ(core.initialize(&d, coretest::makeRecording), c.ok) << c.what;
        EXPECT_EQ(core.isInitialized(), c.ok) << c.what;
    }
}

// The same core goes through all three failures and must still count as uninitialised: no state to
// size and no setup accepted.
TEST(PluginCore, RefusesMissingDescriptorOrProcessor) {
    qza::PluginCore core;
    EXPECT_FALSE(core.initialize(nullptr, coretest::makeRecording));
    EXPECT_FALSE(core.initialize(valdora::getDescriptor(), nullptr));
    EXPECT_FALSE(core.initialize(valdora::getDescriptor(), coretest::makeNothing));
    EXPECT_FALSE(core.isInitialized());
    EXPECT_EQ(core.getStateSize(), 0u);
    EXPECT_FALSE(core.setupProcessing(coretest::setupFor(*valdora::getDescriptor(), 44100, 64)));
}

// Two parameters carry the bypass flag, at index 0 and index 2, which shows that a later one
// replaces an earlier one.
TEST(PluginCore, FindsTheBypassParameter) {
    qza::ParamSpec params[3] = {};
    params[0] = {0, "A", "", 0, 1, 0, 0, qza::kParamBypass, 1, 0, nullptr, nullptr, 0};
    params[1] = {1, "B", "", 0, 1, 0, 0, 0, 0, 0, nullptr, nullptr, 0};
    params[2] = {2, "C", "", 0, 1, 0, 0, qza::kParamBypass, 1, 0, nullptr, nullptr, 0};
    qza::PluginDescriptor d = valdoraCopy();
    d.params = params;
    // The copied descriptor still has the product's count of 8; it must match the array of 3 or
    // the core would read past its end.
    d.paramCount = 3;
    qza::PluginCore core;
    ASSERT_TRUE(core.initialize(&d, coretest::makeRecording));
    EXPECT_EQ(core.bypassIndex(), 2); // the last one
}

// A ramp crosses the parameter's whole range in 20 ms, so the step is the range divided by 0.02 *
// rate. At 48000 Hz that is 960 samples: Threshold, -40 to 0, moves by 40 / 960 = 0.0417 per
// sample.
TEST(PluginCore, DerivesRampStepsFromTheSampleRate) {
    MockHost host;
    ASSERT_TRUE(host.initialized);
    ASSERT_TRUE(host.start(48000.0, 256));
    EXPECT_TRUE(host.core.prepared());
    const qza::ParamRamp* ramps = host.core.ramps();
    EXPECT_FLOAT_EQ(ramps[kThreshold].step, float(40.0 / 960.0));
    EXPECT_FLOAT_EQ(ramps[kMix].step, float(100.0 / 960.0));
    // A step of 0 marks a parameter that jumps to its new value.
    EXPECT_EQ(ramps[kIn].step, 0.0f); // not smoothed
    EXPECT_EQ(recorder(host.core).setSampleRateCalls, 1);
    EXPECT_EQ(recorder(host.core).setup.sampleRate, 48000.0);
    EXPECT_EQ(host.core.audioTap()->sampleRate(), 48000.0);

    // A second setup must work out the steps again. 20 ms at 44100 Hz are 882 samples, so
    // Threshold's step grows to about 0.0454. The pointer taken above is read again, so the ramps
    // have to stay in place.
    ASSERT_TRUE(host.core.setupProcessing(coretest::setupFor(*valdora::getDescriptor(), 44100.0, 256)));
    EXPECT_NEAR(ramps[kThreshold].step, 40.0 / 882.0, 1e-7);
}

TEST(PluginCore, RefusesUnsoundSetups) {
    MockHost host;
    const qza::PluginDescriptor& d = *valdora::getDescriptor();
    // The descriptor has 2 main outputs. A setup has to match the descriptor, so 8 is refused
    // although it is within the limit for a layout.
    qza::ProcessSetup wrongChannels = coretest::setupFor(d, 44100, 64);
    wrongChannels.mainOutputChannels = 8;
    // NaN and infinity need their own check: NaN fails any comparison, and infinity is greater
    // than 0.
    const qza::ProcessSetup cases[] = {
        coretest::setupFor(d, 0.0, 64),
        coretest::setupFor(d, -44100.0, 64),
        coretest::setupFor(d, std::numeric_limits<double>::quiet_NaN(), 64),
        coretest::setupFor(d, std::numeric_limits<double>::infinity(), 64),
        wrongChannels,
    };
    for (const qza::ProcessSetup& s : cases) {
        EXPECT_FALSE(host.core.setupProcessing(s)) << s.sampleRate;
        EXPECT_FALSE(host.core.prepared());
    }
    // The setup is checked before the processor hears of it, so a refusal leaves nothing to undo
    // there.
    EXPECT_EQ(recorder(host.core).setSampleRateCalls, 0);
}

// Without a setup there is no sample rate and no promised block size, so process returns false and
// the processor isn't called.
TEST(PluginCore, DoesNotProcessBeforeSetup) {
    MockHost host;
    Buffers b(64);
    qza::Transport t;
    EXPECT_FALSE(host.core.process(b.inPtrs, b.outPtrs, 64, t, nullptr, 0));
    EXPECT_EQ(recorder(host.core).processCalls, 0);
}

// Each test starts from a core running at 44100 Hz with blocks of up to 512 samples.
class StartedCore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.initialized);
        ASSERT_TRUE(host.start(44100.0, 512));
    }
    RecordingProcessor& dsp() { return recorder(host.core); }

    MockHost host;
};

// The list is cut to 256 first and sorted afterwards. Event 256 has offset 256 * 37 % 50 = 22 and
// is dropped, although kept events have later offsets.
TEST_F(StartedCore, KeepsTheFirst256EventsSortedStably) {
    std::vector<qza::MidiEvent> events(300);
    for (uint32_t i = 0; i < 300; ++i) {
        events[i].kind = qza::MidiEvent::kNoteOn;
        // The offsets repeat after 50 events, so events 0, 50 and 100 all fall on sample 0 and
        // their order shows whether the sort is stable.
        events[i].sampleOffset = int32_t((i * 37) % 50);
        events[i].value = float(i); // identifies the event
    }
    // Offsets are compared as unsigned numbers, which turns -1 into 4294967295. Event 3 is among
    // the first 256, so it is kept and ends up at the back.
    events[3].sampleOffset = -1; // a broken offset sorts last
    ASSERT_TRUE(host.processBlock(64, {}, events));

    std::vector<qza::MidiEvent> expected(events.begin(), events.begin() + 256);
    std::stable_sort(expected.begin(), expected.end(), [](const qza::MidiEvent& a, const qza::MidiEvent& b) {
        return uint32_t(a.sampleOffset) < uint32_t(b.sampleOffset);
    });
    ASSERT_EQ(dsp().events.size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(dsp().events[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(dsp().events.back().value, 3.0f);
}

TEST_F(StartedCore, LearnedControllerSetsItsParameterInTheSameBlock) {
    // The mapping is set before the block. The core applies controllers before it calls the
    // processor, so the processor sees Mix at 25 in the block that carried the event.
    host.core.setMidiLearnCC(kMix, 5);
    qza::MidiEvent cc;
    cc.kind = qza::MidiEvent::kController;
    cc.data1 = 5;
    cc.value = 0.25f;
    // A controller nobody learned must not change Mix. Its value of 1 comes after the 0.25, so a
    // wrong match would leave Mix at 100.
    qza::MidiEvent unmapped = cc;
    unmapped.data1 = 6;
    unmapped.value = 1.0f;
    ASSERT_TRUE(host.processBlock(32, {}, {cc, unmapped}));
    EXPECT_FLOAT_EQ(host.core.store().normalized(kMix), 0.25f);
    EXPECT_FLOAT_EQ(host.core.store().plain(kMix), 25.0f);
    EXPECT_FLOAT_EQ(dsp().values[kMix], 25.0f);
    EXPECT_EQ(dsp().events.size(), 2u); // controllers stay visible to the processor

    cc.value = 3.0f; // clamped to 1
    ASSERT_TRUE(host.processBlock(32, {}, {cc}));
    EXPECT_FLOAT_EQ(host.core.store().plain(kMix), 100.0f);
}

// The map is one to one in both directions. Giving a controller to a second parameter takes it
// from the first, and giving a parameter a new controller frees the old one.
TEST_F(StartedCore, MidiLearnKeepsOneControllerPerParameterAndOneParameterPerController) {
    qza::PluginCore& core = host.core;
    core.setMidiLearnCC(kThreshold, 5);
    core.setMidiLearnCC(kRatio, 5); // steals controller 5
    EXPECT_EQ(core.getMidiLearnCC(kThreshold), -1);
    EXPECT_EQ(core.getMidiLearnCC(kRatio), 5);
    core.setMidiLearnCC(kRatio, 6); // moves: controller 5 is free again
    core.setMidiLearnCC(kThreshold, 5);
    EXPECT_EQ(core.getMidiLearnCC(kThreshold), 5);
    EXPECT_EQ(core.getMidiLearnCC(kRatio), 6);
    core.setMidiLearnCC(kRatio, 128); // outside 0..127 clears
    EXPECT_EQ(core.getMidiLearnCC(kRatio), -1);
    // Indexes outside 0..7 are ignored when set and answer -1 when read.
    core.setMidiLearnCC(-1, 7);
    core.setMidiLearnCC(8, 7);
    EXPECT_EQ(core.getMidiLearnCC(-1), -1);
    EXPECT_EQ(core.getMidiLearnCC(8), -1);

    // Controller 6 no longer drives Ratio.
    qza::MidiEvent cc;
    cc.kind = qza::MidiEvent::kController;
    cc.data1 = 6;
    cc.value = 0.0f;
    // If controller 6 still drove Ratio, its value of 0 would have moved it; Ratio keeps its
    // default of 1.
    ASSERT_TRUE(host.processBlock(16, {}, {cc}));
    EXPECT_EQ(core.store().plain(kRatio), 1.0f);
}

TEST_F(StartedCore, AppliesChangedParametersOncePerBlockAlongTheirRamps) {
    // Starting has already given the processor the current values, so a first block without
    // changes reports none.
    ASSERT_TRUE(host.processBlock(64));
    EXPECT_TRUE(dsp().changed.empty());

    // Host values are normalized: 0.75 on a range of -40 to 0 is -10. In goes to 0.
    ASSERT_TRUE(host.processBlock(64, {{0, 0.75}, {5, 0.0}}));
    EXPECT_EQ(dsp().changed, (std::vector<uint32_t>{kThreshold, kIn}));
    EXPECT_EQ(dsp().values[kThreshold], -10.0f);
    // Threshold is smoothed: its ramp starts where it was; In jumps.
    EXPECT_EQ(dsp().ramps[kThreshold].target, -10.0f);
    EXPECT_EQ(dsp().ramps[kThreshold].current, -20.0f);
    // In has no smoothing, so its ramp already stands at the new value when the processor sees it.
    EXPECT_EQ(dsp().ramps[kIn].current, 0.0f);

    // The recorder adds to this list from block to block, so it is cleared to see the next block
    // alone. Sending the same value again is no change.
    dsp().changed.clear();
    ASSERT_TRUE(host.processBlock(64, {{0, 0.75}})); // the same value again
    EXPECT_TRUE(dsp().changed.empty());
}

TEST_F(StartedCore, ResetJumpsEveryRampToTheCurrentValues) {
    // Going from -20 to 0 takes 441 samples at this rate, so the ramp can't be finished after a
    // block of 64.
    ASSERT_TRUE(host.processBlock(64, {{0, 1.0}}));
    host.core.reset();
    // One call came from the start, the second from reset.
    EXPECT_EQ(dsp().prepareCalls, 2);
    EXPECT_EQ(host.core.ramps()[kThreshold].current, 0.0f);
    EXPECT_EQ(host.core.ramps()[kThreshold].target, 0.0f);
}

// A smoothed change normally reaches the processor with current still at the old value, here -20.
// After the snap in the first block, the second block's change shows current already at -40.
TEST_F(StartedCore, SnapMakesTheNextChangeJump) {
    dsp().snapParam = kThreshold;
    ASSERT_TRUE(host.processBlock(64));
    ASSERT_TRUE(host.processBlock(64, {{0, 0.0}}));
    EXPECT_EQ(dsp().ramps[kThreshold].current, -40.0f);
}

TEST_F(StartedCore, PassesTheTransport) {
    qza::Transport t;
    t.tempo = 97.5;
    t.playing = 1;
    t.timeSigNumerator = 7;
    t.projectTimeSamples = 123456;
    // Calls the core directly because the test needs its own transport; processBlock is called
    // without one elsewhere.
    ASSERT_TRUE(host.core.process(host.buffers->inPtrs, host.buffers->outPtrs, 8, t, nullptr, 0));
    EXPECT_EQ(dsp().transport.tempo, 97.5);
    EXPECT_EQ(dsp().transport.playing, 1);
    EXPECT_EQ(dsp().transport.timeSigNumerator, 7);
    EXPECT_EQ(dsp().transport.projectTimeSamples, 123456);
}

// The processor gets two valid sidechain channels in all cases. A channel the host leaves out or
// passes as null is replaced by silence, and connected is 1 as soon as one host channel is there.
TEST_F(StartedCore, ReadsSilenceFromAnUnboundSidechain) {
    struct Case {
        const char* what;
        bool bind;
        uint32_t hostChannels;
        bool nullFirst;
        uint8_t connected;
        bool firstIsHost;
        bool secondIsHost;
    };
    const Case cases[] = {
        {"not bound", false, 0, false, 0, false, false},
        {"both channels", true, 2, false, 1, true, true},
        {"one channel", true, 1, false, 1, true, false},
        {"null first channel", true, 2, true, 1, false, true},
        {"no channels", true, 0, false, 0, false, false},
    };
    Buffers& b = *host.buffers;
    // Both key channels hold values other than zero, so host data can't pass for the silent
    // replacement.
    std::fill(b.key[0].begin(), b.key[0].end(), 0.5f);
    std::fill(b.key[1].begin(), b.key[1].end(), 0.25f);
    for (const Case& c : cases) {
        const float* keys[2] = {c.nullFirst ? nullptr : b.keyPtrs[0], b.keyPtrs[1]};
        // Binding comes before process, which is where the bound channels reach the processor.
        if (c.bind) host.core.bindSidechain(keys, c.hostChannels);
        qza::Transport t;
        ASSERT_TRUE(host.core.process(b.inPtrs, b.outPtrs, 64, t, nullptr, 0)) << c.what;
        EXPECT_EQ(dsp().sidechainConnected, c.connected) << c.what;
        ASSERT_EQ(dsp().sidechain.size(), 2u);
        // Pointers are compared, not samples: the processor must get the host's own buffer, not a
        // copy.
        EXPECT_EQ(dsp().sidechain[0] == b.keyPtrs[0], c.firstIsHost) << c.what;
        EXPECT_EQ(dsp().sidechain[1] == b.keyPtrs[1], c.secondIsHost) << c.what;
        for (const float* channel : dsp().sidechain) {
            ASSERT_NE(channel, nullptr) << c.what;
            if (channel != b.keyPtrs[0] && channel != b.keyPtrs[1]) {
                // Reads 512 samples although the block has 64: the silent buffer has to cover the
                // longest block agreed at setup.
                for (int s = 0; s < 512; ++s)
                    ASSERT_EQ(channel[s], 0.0f) << c.what; // the whole promised block is silent
            }
        }
    }
}

// State blob with a given trim: header, the eight defaults, L = 0, trim.
std::vector<uint8_t> blobWithTrim(qza::PluginCore& core, float trimDb) {
    std::vector<uint8_t> blob(core.getStateSize());
    core.getState(blob.data(), blob.size());
    uint32_t bits;
    std::memcpy(&bits, &trimDb, 4);
    // Header, eight pairs and the length field: 16 + 64 + 4 = 84. This holds while the processor
    // has no bytes of its own, as those would come before the trim.
    const size_t at = 16 + 8 * 8 + 4;
    for (int i = 0; i < 4; ++i)
        blob[at + i] = uint8_t(bits >> (8 * i));
    return blob;
}

TEST_F(StartedCore, ScalesTheOutputByTheTrim) {
    // The blob is taken from the core itself, so apart from the trim the load changes nothing.
    const std::vector<uint8_t> blob = blobWithTrim(host.core, -6.0f);
    ASSERT_TRUE(host.core.setState(blob.data(), blob.size()));
    EXPECT_EQ(host.core.outputTrimDb(), -6.0f);
    Buffers& b = *host.buffers;
    for (uint32_t s = 0; s < 128; ++s) {
        b.in[0][s] = std::sin(0.05f * float(s));
        b.in[1][s] = 0.5f;
    }
    ASSERT_TRUE(host.processBlock(128));
    // The trim is in dB of amplitude: -6 / 20 = -0.3, and 10 to the -0.3 is about 0.501. The
    // constant 0.5 on the right channel comes out near 0.251.
    const float gain = float(std::pow(10.0, -0.3));
    for (uint32_t s = 0; s < 128; ++s) {
        EXPECT_FLOAT_EQ(b.out[0][s], b.in[0][s] * gain) << s;
        EXPECT_FLOAT_EQ(b.out[1][s], 0.5f * gain) << s;
    }
}

// Whatever trim a state carries, finite samples leave finite: the largest ones saturate at the float
// range; NaN and infinity pass as they came.
TEST_F(StartedCore, KeepsTrimmedOutputFinite) {
    // 1000 dB is cut to 24 on loading, so the gain expected below is 10 to the 1.2, about 15.85.
    const std::vector<uint8_t> blob = blobWithTrim(host.core, 1000.0f);
    ASSERT_TRUE(host.core.setState(blob.data(), blob.size()));
    Buffers& b = *host.buffers;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With that gain 1e30 still fits a float, while -FLT_MAX overflows and has to end at -FLT_MAX
    // instead of minus infinity.
    const float in[] = {1.0f, -1.0f, 1e30f, -FLT_MAX, 1e-30f, 0.0f, inf, -inf, nan};
    const size_t n = std::size(in);
    for (size_t s = 0; s < n; ++s)
        b.in[0][s] = b.in[1][s] = in[s];
    ASSERT_TRUE(host.processBlock(uint32_t(n)));
    const float gain = float(std::pow(10.0, 0.05 * 24.0));
    for (size_t s = 0; s < n; ++s) {
        const float out = b.out[0][s];
        // NaN has its own branch because it doesn't compare equal to itself, so the equality check
        // below would fail on it.
        if (std::isnan(in[s])) {
            EXPECT_TRUE(std::isnan(out)) << s;
        } else if (std::isinf(in[s])) {
            EXPECT_EQ(out, in[s]) << s;
        } else {
            ASSERT_TRUE(std::isfinite(out)) << s;
            EXPECT_FLOAT_EQ(out, std::clamp(in[s] * gain, -FLT_MAX, FLT_MAX)) << s;
        }
    }
}

// Writing depends on the reader count. The position stays at 0 without a reader, moves by one
// block of 256 with one, and stops there once the reader is gone.
TEST_F(StartedCore, FeedsTheAudioTapOnlyWhileSomeoneReads) {
    qz::AudioTap& tap = *host.core.audioTap();
    Buffers& b = *host.buffers;
    for (uint32_t s = 0; s < 256; ++s) {
        b.in[0][s] = float(s);
        // The right channel is the left one negated, so swapped channels would show.
        b.in[1][s] = -float(s);
    }
    ASSERT_TRUE(host.processBlock(256));
    EXPECT_EQ(tap.writePosition(), 0u);

    tap.addReader();
    ASSERT_TRUE(host.processBlock(256));
    EXPECT_EQ(tap.writePosition(), 256u);
    std::vector<float> left(256), right(256);
    tap.read(0, left.data(), 0, 256);
    tap.read(1, right.data(), 0, 256);
    // The output after processing.
    EXPECT_EQ(left, std::vector<float>(b.out[0].begin(), b.out[0].begin() + 256));
    EXPECT_EQ(right, std::vector<float>(b.out[1].begin(), b.out[1].begin() + 256));
    // Each addReader needs its removeReader; while the count is above zero the tap goes on being
    // filled.
    tap.removeReader();
    ASSERT_TRUE(host.processBlock(256));
    EXPECT_EQ(tap.writePosition(), 256u);
}

// A descriptor may tap the main input instead of the output: the tap then holds what came in, before the
// processor changed it.
TEST(PluginCoreTap, TapsTheSourceItsDescriptorNames) {
    // Halves its input, so that input and output differ.
    class Halving : public qza::Processor {
    public:
        bool setSampleRate(const qza::ProcessSetup&) override { return true; }
        // Input and output must differ, or the two tap sources would give the same samples.
        void process(qza::ProcessBlock& block) override {
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t s = 0; s < block.numSamples; ++s)
                    block.outputs[c][s] = block.inputs[c][s] * 0.5f;
        }
    };
    struct Case {
        uint8_t tapSource;
        float expectedScale;
    };
    // For the sample with input 10 the output tap holds 5 and the input tap holds 10.
    const Case cases[] = {{qza::kTapOutput, 0.5f}, {qza::kTapMainInput, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tapSource));
        qza::PluginDescriptor d = *valdora::getDescriptor();
        d.tapSource = c.tapSource;
        // The host is built with the changed descriptor because the core takes its tap source from
        // there; d is declared first and outlives it.
        MockHost host([] { return std::unique_ptr<qza::Processor>(new Halving); }, &d);
        ASSERT_TRUE(host.initialized);
        ASSERT_TRUE(host.start(44100.0, 512));
        for (uint32_t s = 0; s < 64; ++s) {
            host.buffers->in[0][s] = float(s + 1);
            host.buffers->in[1][s] = -float(s + 1);
        }
        qz::AudioTap& tap = *host.core.audioTap();
        // The reader has to be registered before the block, as a tap without readers isn't
        // written.
        tap.addReader();
        ASSERT_TRUE(host.processBlock(64));
        std::vector<float> left(64), right(64);
        tap.read(0, left.data(), 0, 64);
        tap.read(1, right.data(), 0, 64);
        for (uint32_t s = 0; s < 64; ++s) {
            EXPECT_EQ(left[s], float(s + 1) * c.expectedScale) << s;
            EXPECT_EQ(right[s], -float(s + 1) * c.expectedScale) << s;
        }
        tap.removeReader();
    }
}

// Hosts send blocks of 0 samples to deliver parameter changes. The change reaches the store and
// the processor, but process isn't called and the core returns false.
TEST_F(StartedCore, TakesValuesButSkipsTheProcessorForAnEmptyBlock) {
    ASSERT_FALSE(host.processBlock(0, {{0, 1.0}}));
    EXPECT_EQ(dsp().processCalls, 0);
    EXPECT_EQ(dsp().changed, std::vector<uint32_t>{kThreshold});
    EXPECT_EQ(host.core.store().plain(kThreshold), 0.0f);
}

// One sample more than the 512 agreed at setup. The processor isn't called, since its buffers may
// be sized for 512, and the host gets silence instead of whatever was in its output.
TEST_F(StartedCore, SilencesABlockLongerThanPromised) {
    Buffers big(1024);
    std::fill(big.out[0].begin(), big.out[0].end(), 1.0f);
    std::fill(big.out[1].begin(), big.out[1].end(), 1.0f);
    qza::Transport t;
    EXPECT_FALSE(host.core.process(big.inPtrs, big.outPtrs, 513, t, nullptr, 0));
    EXPECT_EQ(dsp().processCalls, 0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_TRUE(
            std::all_of(big.out[c].begin(), big.out[c].begin() + 513, [](float v) { return v == 0.0f; }));
        // Silence ends with the block: sample 513 lies behind its 513 samples and keeps its 1.
        EXPECT_EQ(big.out[c][513], 1.0f);
    }
}

// With one bus list missing the core can't process, and it leaves the output it was given as it
// was instead of silencing it.
TEST_F(StartedCore, LeavesBlocksWithMissingBusesUntouched) {
    Buffers& b = *host.buffers;
    std::fill(b.out[0].begin(), b.out[0].end(), 1.0f);
    qza::Transport t;
    EXPECT_FALSE(host.core.process(nullptr, b.outPtrs, 64, t, nullptr, 0));
    EXPECT_FALSE(host.core.process(b.inPtrs, nullptr, 64, t, nullptr, 0));
    EXPECT_EQ(dsp().processCalls, 0);
    EXPECT_EQ(b.out[0][0], 1.0f);
    // A null event list with a count is an empty list.
    EXPECT_TRUE(host.core.process(b.inPtrs, b.outPtrs, 64, t, nullptr, 12));
    // The count of 12 must not be trusted when the list is null.
    EXPECT_TRUE(dsp().events.empty());
}

TEST(PluginCore, SortsTheProcessorsOutputEvents) {
    qza::PluginDescriptor d = valdoraCopy();
    d.midiOutput = 1;
    MockHost host(coretest::makeRecording, &d);
    ASSERT_TRUE(host.start(44100, 64));
    RecordingProcessor& dsp = recorder(host.core);
    // Offsets 30, 10, 20, 10 get the values 0, 1, 2, 3. Sorted they read 1, 3, 2, 0: the two
    // events at 10 keep the order in which they were sent.
    for (int32_t offset : {30, 10, 20, 10}) {
        qza::MidiEvent e;
        e.sampleOffset = offset;
        // The list's size before the push numbers the events in the order they are sent.
        e.value = float(dsp.emit.size());
        dsp.emit.push_back(e);
    }
    ASSERT_TRUE(host.processBlock(64));
    ASSERT_EQ(host.core.outEventCount(), 4u);
    const float order[] = {1, 3, 2, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(host.core.outEvents()[i].value, order[i]);

    // Without an event output the processor gets no list.
    MockHost plain;
    ASSERT_TRUE(plain.start(44100, 64));
    // The same events are offered again, so the count of 0 comes from the descriptor and not from
    // an idle processor.
    recorder(plain.core).emit = dsp.emit;
    ASSERT_TRUE(plain.processBlock(64));
    EXPECT_EQ(plain.core.outEventCount(), 0u);
}

TEST(PluginCore, CanBeInitialisedAgainAfterDestroy) {
    MockHost host;
    ASSERT_TRUE(host.start(44100, 64));
    host.core.setMidiLearnCC(kMix, 3);
    // Destroying must also drop the preparation and the learned controllers, not just the
    // processor. The checks below look at both.
    host.core.destroy();
    EXPECT_FALSE(host.core.isInitialized());
    EXPECT_FALSE(host.core.prepared());
    EXPECT_FALSE(host.processBlock(64));
    EXPECT_EQ(host.core.getMidiLearnCC(kMix), -1);
    // A call between destroy and initialize must do no harm; the block processed after the new
    // start shows that the core still works.
    host.core.bindSidechain(host.buffers->keyPtrs, 2);

    ASSERT_TRUE(host.core.initialize(valdora::getDescriptor(), coretest::makeRecording));
    // The earlier setup went with destroy, so the new instance has to be started again before it
    // can process.
    ASSERT_TRUE(host.start(44100, 64));
    EXPECT_TRUE(host.processBlock(64));
    // The count is 1 because initialize made a new processor with its own counters.
    EXPECT_EQ(recorder(host.core).processCalls, 1);
    EXPECT_EQ(host.core.getMidiLearnCC(kMix), -1);
}

// The audio thread processes while the host's UI thread automates, saves and loads state and learns
// controllers, and a visualizer reads the tap. Shared values are atomics, so the thread sanitizer
// build sees no race here; every build checks that the values stay sound.
TEST(PluginCore, HostThreadsAndTheAudioThreadShareValues) {
    MockHost host(qza::makePassThroughProcessor);
    ASSERT_TRUE(host.start(48000, 128));
    qza::PluginCore& core = host.core;
    // Without a registered reader the tap would not be written, and the visualizer thread would
    // have nothing to race with.
    core.audioTap()->addReader();
    std::vector<uint8_t> blob(core.getStateSize());
    ASSERT_EQ(core.getState(blob.data(), blob.size()), blob.size());

    std::atomic<bool> stop{false};
    std::thread ui([&] {
        // 200 bytes are enough for the largest state here: 96 plus eight learn entries of 8 bytes
        // is 160.
        std::vector<uint8_t> saved(200);
        for (uint32_t i = 0; !stop.load(); ++i) {
            core.store().setNormalized(int32_t(i % 8), float(i % 11) / 10.0f);
            // i % 130 also gives 128 and 129, which clear a mapping, so the audio thread meets
            // entries that come and go.
            core.setMidiLearnCC(int32_t(i % 8), int32_t(i % 130));
            // Loading and saving take turns, 8 steps apart, between the single changes.
            if (i % 16 == 0) core.setState(blob.data(), blob.size());
            if (i % 16 == 8) core.getState(saved.data(), saved.size());
        }
    });
    std::thread visualizer([&] {
        std::vector<float> out(128);
        while (!stop.load()) {
            const uint64_t w = core.audioTap()->writePosition();
            // Reads the last 128 samples. The check keeps the unsigned subtraction from wrapping
            // while fewer have been written.
            core.audioTap()->read(int32_t(w & 1), out.data(), w > 128 ? w - 128 : 0, 128);
        }
    });
    qza::MidiEvent cc;
    cc.kind = qza::MidiEvent::kController;
    for (uint32_t block = 0; block < 3000; ++block) {
        // Runs through all 128 controllers, so it hits whichever ones the other thread has learned
        // at that moment.
        cc.data1 = uint8_t(block % 128);
        cc.value = float(block % 3) / 2.0f;
        ASSERT_TRUE(host.processBlock(128, {}, {cc}, block % 2 == 0));
    }
    // Both threads use the core, so they are stopped and joined before the reader is removed and
    // before the host goes out of scope.
    stop.store(true);
    ui.join();
    visualizer.join();
    core.audioTap()->removeReader();
    // The final values depend on how the threads interleaved, so the test asks just that each is
    // one the store could have produced.
    for (int i = 0; i < 8; ++i) {
        const float v = core.store().plain(i);
        EXPECT_EQ(core.store().clampAndQuantize(i, v), v) << i;
    }
}

} // namespace
