// The test host's scenarios, run natively against the core through the in-memory mock host: what a host
// learns about the parameters, value texts in both directions, a state round trip between instances, and
// generated signals processed in blocks while parameters change and events arrive.
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using coretest::HostChange;
using coretest::MockHost;

// What a host reads from the parameter list: id, title, units, step count, default normalized value.
TEST(MockHostScenario, ListsTheEightParameters) {
    MockHost host;
    ASSERT_TRUE(host.initialized);
    const qza::ParamStore& store = host.core.store();
    struct Case {
        int32_t id;
        const char* title;
        const char* units;
        uint16_t steps;
        double defaultNormalized;
    };
    const Case cases[] = {
        {0, "Threshold", "dB", 0, 0.5}, {1, "Ratio", "", 2, 0.5},    {2, "Attack", "", 5, 0.8},
        {3, "Release", "", 4, 0.25},    {4, "Makeup", "dB", 0, 0.0}, {5, "In", "", 1, 1.0},
        {7, "SC Filter", "Hz", 0, 0.0}, {8, "Mix", "%", 0, 1.0},
    };
    ASSERT_EQ(store.count(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const qza::ParamSpec& p = *store.spec(int32_t(i));
        EXPECT_EQ(p.id, c.id);
        EXPECT_STREQ(p.name, c.title);
        EXPECT_STREQ(p.units, c.units);
        EXPECT_EQ(p.stepCount, c.steps) << c.title;
        EXPECT_NEAR(store.plainToNormalized(int32_t(i), p.defaultValue), c.defaultNormalized, 1e-6)
            << c.title;
        EXPECT_EQ(p.flags & qza::kParamAutomatable, qza::kParamAutomatable) << c.title;
        EXPECT_EQ(p.flags & (qza::kParamBypass | qza::kParamHidden), 0u) << c.title;
    }
}

// A host's value-to-text and text-to-value calls: by id, through normalized values.
TEST(MockHostScenario, ConvertsValueTextsBothWays) {
    MockHost host;
    const qza::ParamStore& store = host.core.store();
    auto textOf = [&](uint32_t id, double normalized) {
        const int32_t index = store.indexOfId(id);
        char buffer[128];
        store.formatValue(index, store.normalizedToPlain(index, float(normalized)), buffer, sizeof(buffer));
        return std::string(buffer);
    };
    struct ToText {
        uint32_t id;
        double normalized;
        const char* text;
    };
    const ToText toText[] = {
        {0, 0.25, "-30.00 dB"}, {1, 0.5, "4:1"},   {1, 0.0, "2:1"},   {1, 1.0, "10:1"},    {2, 0.0, "0.1 ms"},
        {2, 1.0, "30 ms"},      {3, 1.0, "Auto"},  {3, 0.5, "0.6 s"}, {4, 0.2, "3.00 dB"}, {5, 0.2, "Off"},
        {5, 0.9, "On"},         {7, 0.5, "80 Hz"}, {7, 0.0, "Off"},   {8, 0.5, "50.00 %"},
    };
    for (const ToText& c : toText)
        EXPECT_EQ(textOf(c.id, c.normalized), c.text) << c.id << " " << c.normalized;

    struct FromText {
        uint32_t id;
        const char* text;
        bool ok;
        double normalized;
    };
    const FromText fromText[] = {
        {1, "4:1", true, 0.5}, {1, "7", true, 1.0},  {3, "auto", true, 1.0}, {0, "-30 dB", true, 0.25},
        {5, "off", true, 0.0}, {7, "80", true, 0.5}, {8, "25", true, 0.25},  {0, "loud", false, 0.0},
    };
    for (const FromText& c : fromText) {
        const int32_t index = store.indexOfId(c.id);
        float plain = 0.0f;
        ASSERT_EQ(store.parseValue(index, c.text, &plain), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(store.plainToNormalized(index, plain), c.normalized, 1e-6) << c.text;
        }
    }
}

TEST(MockHostScenario, StateRoundTripRestoresEveryValue) {
    MockHost first(qza::makePassThroughProcessor);
    ASSERT_TRUE(first.start(44100, 256));
    const std::vector<HostChange> changes = {{0, 0.1}, {1, 1.0}, {2, 0.2}, {3, 1.0},
                                             {4, 0.6}, {5, 0.0}, {7, 0.7}, {8, 0.35}};
    ASSERT_TRUE(first.processBlock(256, changes));

    std::vector<uint8_t> blob(first.core.getStateSize());
    ASSERT_EQ(first.core.getState(blob.data(), blob.size()), blob.size());

    MockHost second(qza::makePassThroughProcessor);
    ASSERT_TRUE(second.core.setState(blob.data(), blob.size()));
    for (const HostChange& c : changes) {
        const int32_t index = first.core.store().indexOfId(c.id);
        EXPECT_EQ(second.core.store().plain(index), first.core.store().plain(index)) << c.id;
        EXPECT_NEAR(second.core.store().normalized(index), first.core.store().normalized(index), 1e-6)
            << c.id;
    }
}

// A stereo sine and a key signal in blocks of changing size, with automation and note events: the default
// processor hands the audio through untouched, the processor sees each change at the block that carried
// it, and the values end where the host left them.
TEST(MockHostScenario, ProcessesGeneratedSignalsInBlocks) {
    MockHost host;
    ASSERT_TRUE(host.start(48000, 512));
    coretest::RecordingProcessor& dsp = coretest::recorder(host.core);
    coretest::Buffers& b = *host.buffers;
    const uint32_t sizes[] = {512, 64, 1, 300, 512, 17};
    uint64_t t = 0;
    for (int round = 0; round < 24; ++round) {
        const uint32_t n = sizes[round % std::size(sizes)];
        for (uint32_t s = 0; s < n; ++s, ++t) {
            b.in[0][s] = 0.5f * std::sin(0.01f * float(t));
            b.in[1][s] = 0.25f * std::cos(0.013f * float(t));
            b.key[0][s] = b.key[1][s] = 0.1f;
        }
        std::vector<HostChange> changes;
        if (round % 3 == 0) changes.push_back({8, double(round % 7) / 6.0});
        std::vector<qza::MidiEvent> notes(2);
        notes[0].kind = qza::MidiEvent::kNoteOn;
        notes[0].sampleOffset = int32_t(n - 1);
        notes[1].kind = qza::MidiEvent::kNoteOff;
        notes[1].sampleOffset = 0;
        dsp.changed.clear();

        ASSERT_TRUE(host.processBlock(n, changes, notes, round % 2 == 0)) << round;
        EXPECT_EQ(dsp.numSamples, n);
        EXPECT_EQ(dsp.sidechainConnected, round % 2 == 0 ? 1 : 0);
        ASSERT_EQ(dsp.events.size(), 2u);
        // Sorted by offset; in a one-sample block both sit at 0 and keep their order.
        EXPECT_EQ(dsp.events[0].kind, n > 1 ? qza::MidiEvent::kNoteOff : qza::MidiEvent::kNoteOn) << round;
        EXPECT_EQ(dsp.values[valdora::kMix], host.core.store().plain(valdora::kMix)) << round;
        if (round % 3 == 0) {
            EXPECT_NEAR(dsp.values[valdora::kMix], float(round % 7) / 6.0f * 100.0f, 1e-4) << round;
        }
        for (uint32_t s = 0; s < n; ++s) {
            ASSERT_EQ(b.out[0][s], b.in[0][s]) << round << " " << s;
            ASSERT_EQ(b.out[1][s], b.in[1][s]) << round << " " << s;
        }
    }
}

} // namespace
