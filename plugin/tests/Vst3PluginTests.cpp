// The VST3 plug-in object through its C++ interfaces, with descriptors of our own and a probe processor
// that records what the core hands it: bus layouts of other products, the MIDI pseudo-parameters, event
// and transport conversion, sidechain and extra-output mapping, lifecycle, setup and state streams.
#include "plugin/Vst3Plugin.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "qz/base/ThreadPool.h"
#include "qz/platform/HostedWindows.h"
#include "tools/testhost/ProcessThreads.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// What the probe saw of the last block.
struct ProbeLog {
    // Counts over the whole test, as blockSizes does. The fields that record a block are replaced
    // on each call, so after a block run in pieces they describe the last piece alone.
    int processCalls = 0;
    std::vector<uint32_t> blockSizes; // of every call
    std::vector<qza::MidiEvent> events;
    qza::Transport transport;
    uint8_t sidechainConnected = 0;
    // Addresses and not samples: tests compare them with the host's buffers to see what was bound.
    // They may be followed only while the Block they came from is alive.
    std::vector<const float*> sidechain;
    std::vector<float*> outputs;
    // Set by the test before processing.
    std::vector<qza::MidiEvent> emit; // events the processor sends out each block
    float tailSeconds = 0.0f;
    int32_t latency = 0;
};

// A global because a processor factory such as makeProbe takes no argument through which a log
// could be passed. The fixture sets it for the length of one test.
ProbeLog* gLog = nullptr;

// Writes 0.25 into every output channel and records the block.
class ProbeProcessor : public qza::Processor {
public:
    // The setup is kept because process needs its channel counts to know how many output pointers
    // the block holds.
    bool setSampleRate(const qza::ProcessSetup& s) override {
        setup_ = s;
        return true;
    }
    void process(qza::ProcessBlock& block) override {
        // Without a log the probe leaves the block untouched, outputs included.
        if (gLog == nullptr) return;
        ++gLog->processCalls;
        gLog->blockSizes.push_back(block.numSamples);
        // Copied, since the array belongs to the caller and the tests look at the events after
        // process has returned.
        gLog->events.assign(block.events, block.events + block.eventCount);
        gLog->transport = block.transport;
        gLog->sidechainConnected = block.sidechainConnected;
        gLog->sidechain.assign(block.sidechain, block.sidechain + block.sidechainChannels);
        // Each extra bus is stereo, so two extra buses beside a stereo main output give 2 + 2 * 2
        // = 6 channels.
        const uint32_t channels = uint32_t(setup_.mainOutputChannels) + 2u * setup_.extraOutputBuses;
        gLog->outputs.assign(block.outputs, block.outputs + channels);
        for (float* out : gLog->outputs)
            std::fill_n(out, block.numSamples, 0.25f);
        for (const qza::MidiEvent& e : gLog->emit) {
            // Events beyond the capacity are dropped, and a null list means there is nowhere to
            // send them.
            if (block.outEvents == nullptr || block.outEventCount >= block.outEventCapacity) break;
            block.outEvents[block.outEventCount++] = e;
        }
    }
    // Read from the log on every call, as the tail is, so a test can change the answer while the
    // plug-in is running.
    int32_t getLatencySamples() override { return gLog ? gLog->latency : 0; }
    float getTailSeconds() override { return gLog ? gLog->tailSeconds : 0.0f; }

private:
    qza::ProcessSetup setup_;
};

std::unique_ptr<qza::Processor> makeProbe() {
    return std::make_unique<ProbeProcessor>();
}
// A factory that fails to make a processor, for the case where initialize has to refuse.
std::unique_ptr<qza::Processor> makeNothing() {
    return nullptr;
}

// The plug-in is reference counted, so the owning pointer gives its reference back and never
// deletes the object itself.
struct Releaser {
    void operator()(qza::Vst3Plugin* p) const { p->release(); }
};
using PluginPtr = std::unique_ptr<qza::Vst3Plugin, Releaser>;

class Vst3PluginTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    // Cleared before the fixture and its log are destroyed, so the global never outlives what it
    // points to.
    void TearDown() override { gLog = nullptr; }

    // The plug-in receives the address of the fixture's descriptor, not a copy made here. Tests
    // therefore change desc before they call make, and desc has to outlive the object.
    PluginPtr make(qza::ProcessorFactory processors = makeProbe) {
        return PluginPtr(new qza::Vst3Plugin(&desc, processors));
    }

    // initialize, setup at 48 kHz and activation.
    PluginPtr started(int32 maxBlock = 64) {
        // The order is the one a VST3 host follows: initialize, then setup, then buses, then
        // activation. The checks are EXPECT because a fatal GoogleTest assertion can't be used in
        // a function that returns a value.
        PluginPtr p = make();
        EXPECT_EQ(p->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, maxBlock, 48000.0};
        EXPECT_EQ(p->setupProcessing(setup), kResultOk);
        // Input bus 1 is the sidechain; it is switched on here so that tests of the bound
        // sidechain need no further step.
        EXPECT_EQ(p->activateBus(kAudio, kInput, 1, 1), kResultOk);
        EXPECT_EQ(p->setActive(1), kResultOk);
        return p;
    }

    // A copy of the real product's descriptor, so a test can change single fields without touching
    // what other tests see.
    qza::PluginDescriptor desc = *valdora::getDescriptor();
    ProbeLog log;
};

// A stereo-in, stereo-out block with an optional sidechain.
struct Block {
    // Builds the host's side of a process call. The data member points into this object's own
    // inputs array, so a Block has to stay where it was built. Both inputs are always present;
    // tests hide the sidechain or the main input by lowering data.numInputs afterwards.
    explicit Block(int frames, int outputBuses = 1) : in(2, frames), sidechain(2, frames) {
        for (int b = 0; b < outputBuses; ++b)
            outs.push_back(std::make_unique<testhost::AudioBus>(2, frames));
        inputs[0] = in.buffers();
        inputs[1] = sidechain.buffers();
        for (auto& o : outs)
            outputs.push_back(o->buffers());
        data.numSamples = frames;
        data.numInputs = 2;
        data.numOutputs = outputBuses;
        data.inputs = inputs;
        // Taken after the last push_back, because growing the vector would move its elements and
        // leave this pointer behind.
        data.outputs = outputs.data();
    }
    testhost::AudioBus in;
    testhost::AudioBus sidechain;
    std::vector<std::unique_ptr<testhost::AudioBus>> outs;
    AudioBusBuffers inputs[2];
    std::vector<AudioBusBuffers> outputs;
    // Zeroed, so parameter changes, event lists and the process context are null unless a test
    // supplies them.
    ProcessData data{};
};

// Ends at the terminator or after 128 characters, the size of a VST3 string, whichever comes
// first. Each character is cut to one byte, which is enough for the ASCII names compared here.
std::string narrow(const TChar* text) {
    std::string out;
    for (size_t i = 0; i < 128 && text[i]; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

TEST_F(Vst3PluginTest, CountsOneBackendUserWhileInitialised) {
    // The count belongs to the whole process, so the test compares with the value found at its
    // start and doesn't assume zero.
    const int before = qz::platform::instanceCount();
    {
        PluginPtr p = make();
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        EXPECT_EQ(qz::platform::instanceCount(), before + 1);
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        EXPECT_EQ(qz::platform::instanceCount(), before + 1) << "a second initialize counts nothing";
        EXPECT_EQ(p->terminate(), kResultOk);
        EXPECT_EQ(qz::platform::instanceCount(), before);
        EXPECT_EQ(p->terminate(), kResultOk);
        EXPECT_EQ(qz::platform::instanceCount(), before) << "a second terminate releases nothing";
        // Initialised once more and then left so: the end of the scope releases the object without
        // a terminate, and the release has to do that work itself.
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        EXPECT_EQ(qz::platform::instanceCount(), before + 1);
    }
    EXPECT_EQ(qz::platform::instanceCount(), before) << "releasing an initialised object gives its user back";
}

TEST_F(Vst3PluginTest, TerminateLeavesAnObjectThatRunsAgain) {
    PluginPtr p = started();
    testhost::ComponentHandler handler;
    p->setComponentHandler(&handler);
    // One reference is the test's own and the second was taken by the plug-in.
    EXPECT_EQ(handler.refCount(), 2u);
    ASSERT_EQ(p->terminate(), kResultOk);
    EXPECT_EQ(p->componentHandler(), nullptr);
    EXPECT_EQ(handler.refCount(), 1u) << "terminate gives the handler's reference back";
    EXPECT_EQ(p->core(), nullptr);

    Block block(64);
    // Once terminated, the object refuses the block by its result code, and the unchanged call
    // count shows that no processor was reached.
    EXPECT_EQ(p->process(block.data), kNotInitialized);
    EXPECT_EQ(log.processCalls, 0);

    p = started();
    ASSERT_EQ(p->process(block.data), kResultOk);
    EXPECT_EQ(log.processCalls, 1);
    p->setComponentHandler(&handler);
    // No terminate this time: the reset drops the only reference to the plug-in, which has to let
    // go of the handler on its way out.
    p.reset();
    EXPECT_EQ(handler.refCount(), 1u) << "the last release gives the handler's reference back";
}

// A host closes its last project (the last instance terminates) and opens another: the worker pool's
// threads end with the last instance, and the next instance's background jobs start them again.
TEST_F(Vst3PluginTest, TheLastInstanceStopsTheWorkerPoolAndTheNextOneRestartsIt) {
    // The pool stops with the last instance only, so one left over from elsewhere would keep its
    // threads running and make every later check fail.
    ASSERT_EQ(qz::platform::instanceCount(), 0) << "another test left an instance alive";
    qz::async::ThreadPool& pool = *qz::asyncPool();
    // Taken before the test starts any workers; the comparison at the end is with this number.
    const int baseline = testhost::processThreadCount();
    ASSERT_GT(baseline, 0);
    // Repeated a hundred times so that a thread left behind in each cycle adds up and can't be
    // missed in the final count.
    for (int cycle = 0; cycle < 100; ++cycle) {
        PluginPtr p = make();
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        // The jobs hold a reference to this counter, which is why the cycle waits for all four
        // before the counter goes out of scope. The wait sleeps at least a millisecond a turn for
        // up to 5000 turns, so a stuck pool fails the test and doesn't hang it.
        std::atomic<int> ran{0};
        pool.ensureThreads(2);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(pool.enqueue([&ran] { ++ran; })) << cycle;
        for (int spin = 0; spin < 5000 && ran.load() < 4; ++spin)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(ran.load(), 4) << "jobs of cycle " << cycle;
        ASSERT_EQ(p->terminate(), kResultOk);
        // Checked at once, with no waiting, and while the object itself still exists: it is
        // terminate that must have ended the threads by the time it returns.
        ASSERT_EQ(pool.threadCount(), 0u) << cycle;
    }
    EXPECT_EQ(testhost::processThreadCount(), baseline);
}

TEST_F(Vst3PluginTest, InitializeRefusesWhatTheCoreCannotRun) {
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas of the table convert to because they capture
        // nothing.
        void (*change)(qza::PluginDescriptor&);
        qza::ProcessorFactory processors;
    };
    const Case cases[] = {
        {"nine main input channels", [](qza::PluginDescriptor& d) { d.mainInputChannels = 9; }, makeProbe},
        {"a sidechain without a main input", [](qza::PluginDescriptor& d) { d.mainInputChannels = 0; },
         makeProbe},
        {"seventeen extra buses", [](qza::PluginDescriptor& d) { d.extraOutputBuses = 17; }, makeProbe},
        {"no processor", [](qza::PluginDescriptor&) {}, makeNothing},
    };
    for (const Case& c : cases) {
        // Back to the full descriptor, so each case differs from Valdora in its own change alone.
        desc = *valdora::getDescriptor();
        c.change(desc);
        // Taken anew for each case: a refused initialize has to give back any backend user it
        // counted on the way.
        const int before = qz::platform::instanceCount();
        PluginPtr p = make(c.processors);
        EXPECT_EQ(p->initialize(nullptr), kInternalError) << c.what;
        EXPECT_EQ(qz::platform::instanceCount(), before) << c.what;
        testhost::MemoryStream stream;
        // A refusal must leave the object as if initialize had never been called, so state and
        // parameter calls answer kNotInitialized.
        EXPECT_EQ(p->getState(&stream), kNotInitialized) << c.what;
        EXPECT_EQ(p->setParamNormalized(0, 0.5), kNotInitialized) << c.what;
    }
}

// Bus counts and names of products unlike Valdora.
TEST_F(Vst3PluginTest, BusesFollowTheDescriptor) {
    struct Case {
        const char* what;
        void (*change)(qza::PluginDescriptor&);
        // The audio input count includes the sidechain: Valdora has its main input and the
        // sidechain, hence 2, and 1 once the sidechain is removed.
        int32 audioIns, audioOuts, eventIns, eventOuts;
        std::vector<std::string> outputNames;
    };
    const Case cases[] = {
        {"Valdora", [](qza::PluginDescriptor&) {}, 2, 1, 0, 0, {"Output"}},
        {"an instrument",
         [](qza::PluginDescriptor& d) {
             // The sidechain has to go together with the main input, since the core refuses one
             // without the other. The event input expected here comes from the missing main input,
             // as this case doesn't set eventInput.
             d.mainInputChannels = 0;
             d.sidechainChannels = 0;
         },
         0,
         1,
         1,
         0,
         {"Output"}},
        {"two extra outputs",
         [](qza::PluginDescriptor& d) { d.extraOutputBuses = 2; },
         2,
         3,
         0,
         0,
         {"Output", "Out 2", "Out 3"}},
        {"MIDI out and an event input",
         [](qza::PluginDescriptor& d) {
             d.midiOutput = 1;
             d.eventInput = 1;
         },
         2,
         1,
         1,
         1,
         {"Output"}},
        {"no sidechain", [](qza::PluginDescriptor& d) { d.sidechainChannels = 0; }, 1, 1, 0, 0, {"Output"}},
    };
    for (const Case& c : cases) {
        desc = *valdora::getDescriptor();
        c.change(desc);
        // The object is not initialised in this test: the bus layout has to be known from the
        // descriptor alone.
        PluginPtr p = make();
        EXPECT_EQ(p->getBusCount(kAudio, kInput), c.audioIns) << c.what;
        EXPECT_EQ(p->getBusCount(kAudio, kOutput), c.audioOuts) << c.what;
        EXPECT_EQ(p->getBusCount(kEvent, kInput), c.eventIns) << c.what;
        EXPECT_EQ(p->getBusCount(kEvent, kOutput), c.eventOuts) << c.what;
        for (int32 i = 0; i < c.audioOuts; ++i) {
            BusInfo info{};
            ASSERT_EQ(p->getBusInfo(kAudio, kOutput, i, info), kResultOk) << c.what;
            // The main output counts as number one, so the first extra bus is called "Out 2" and
            // the second "Out 3".
            EXPECT_EQ(narrow(info.name), c.outputNames[size_t(i)]) << c.what;
            EXPECT_EQ(info.busType, i == 0 ? kMain : kAux) << c.what;
            SpeakerArrangement arr = 0;
            EXPECT_EQ(p->getBusArrangement(kOutput, i, arr), kResultOk) << c.what;
            EXPECT_EQ(arr, SpeakerArr::kStereo) << c.what;
        }
        BusInfo info{};
        // An index equal to the count is the first one out of range.
        EXPECT_EQ(p->getBusInfo(kAudio, kOutput, c.audioOuts, info), kInvalidArgument) << c.what;
        if (c.eventIns > 0) {
            ASSERT_EQ(p->getBusInfo(kEvent, kInput, 0, info), kResultOk) << c.what;
            EXPECT_EQ(narrow(info.name), "Events");
            // One for each of the sixteen MIDI channels.
            EXPECT_EQ(info.channelCount, 16);
        }
        if (c.eventOuts > 0) {
            ASSERT_EQ(p->getBusInfo(kEvent, kOutput, 0, info), kResultOk) << c.what;
            EXPECT_EQ(narrow(info.name), "MIDI Out");
        }
    }
}

TEST_F(Vst3PluginTest, ArrangementsFollowTheDescriptor) {
    constexpr SpeakerArrangement mono = SpeakerArr::kMono;
    constexpr SpeakerArrangement stereo = SpeakerArr::kStereo;
    // Mono main buses and a mono sidechain, with one extra output bus, which stays stereo whatever
    // the main output is.
    desc.mainInputChannels = 1;
    desc.mainOutputChannels = 1;
    desc.sidechainChannels = 1;
    desc.extraOutputBuses = 1;
    PluginPtr p = make();
    struct Case {
        std::vector<SpeakerArrangement> ins, outs;
        tresult result;
    };
    // A host may name fewer buses than the plug-in has: one mono input and one mono output are
    // accepted although both directions have two. Naming more is refused, as with three outputs,
    // and so is a wrong width on any bus that is named.
    const Case cases[] = {
        {{mono}, {mono}, kResultOk},          {{mono, mono}, {mono, stereo}, kResultOk},
        {{stereo}, {mono}, kResultFalse},     {{mono, stereo}, {mono}, kResultFalse},
        {{mono}, {mono, mono}, kResultFalse}, {{mono}, {mono, stereo, stereo}, kResultFalse},
    };
    for (const Case& c : cases) {
        // Copies, because setBusArrangements takes pointers to non-const arrangements while the
        // table is constant.
        auto ins = c.ins;
        auto outs = c.outs;
        EXPECT_EQ(p->setBusArrangements(ins.data(), int32(ins.size()), outs.data(), int32(outs.size())),
                  c.result);
    }
    // After all the refused proposals the sidechain still reports the width from the descriptor.
    SpeakerArrangement arr = 0;
    ASSERT_EQ(p->getBusArrangement(kInput, 1, arr), kResultOk);
    EXPECT_EQ(arr, mono);
}

TEST_F(Vst3PluginTest, InstrumentsListTheMidiPseudoParameters) {
    desc.mainInputChannels = 0;
    desc.sidechainChannels = 0;
    PluginPtr p = make();
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    const int32 count = desc.paramCount;
    // The 130 are controllers 0 to 127, then aftertouch at 128 and pitch bend at 129. They follow
    // the product's own parameters, so the index of the first one equals paramCount.
    EXPECT_EQ(p->getParameterCount(), count + 130);
    struct Case {
        int32 index;
        const char* title;
        double defaultValue;
    };
    // Pitch bend rests at 0.5, the middle of the normalised range; the others rest at 0.
    const Case cases[] = {{count, "MIDI CC 0", 0.0},
                          {count + 74, "MIDI CC 74", 0.0},
                          {count + 128, "MIDI Aftertouch", 0.0},
                          {count + 129, "MIDI Pitch Bend", 0.5}};
    for (const Case& c : cases) {
        ParameterInfo info{};
        ASSERT_EQ(p->getParameterInfo(c.index, info), kResultOk) << c.title;
        // Identifiers run in step with the indices: controller 74 sits at index count + 74 and has
        // the identifier kMidiParamBase + 74.
        EXPECT_EQ(info.id, qza::kMidiParamBase + ParamID(c.index - count));
        EXPECT_EQ(narrow(info.title), c.title);
        EXPECT_EQ(narrow(info.shortTitle), c.title);
        EXPECT_EQ(narrow(info.units), "");
        EXPECT_EQ(info.defaultNormalizedValue, c.defaultValue);
        // Hidden and nothing else, so hosts aren't offered these parameters for automation.
        EXPECT_EQ(info.flags, ParameterInfo::kIsHidden);
    }
    ParameterInfo info{};
    EXPECT_EQ(p->getParameterInfo(count + 130, info), kInvalidArgument);

    void* obj = nullptr;
    ASSERT_EQ(p->queryInterface(IMidiMapping::iid.data, &obj), kResultOk);
    auto* mapping = static_cast<IMidiMapping*>(obj);
    struct MapCase {
        int32 bus;
        int16 channel;
        int16 controller;
        tresult result;
    };
    // The accepted calls are on bus 0 and channel 0, with controllers inside 0 to 129. Another bus
    // or channel, 130 and -1 each get kResultFalse.
    const MapCase maps[] = {{0, 0, 7, kResultOk},    {0, 0, 129, kResultOk},    {1, 0, 7, kResultFalse},
                            {0, 1, 7, kResultFalse}, {0, 0, 130, kResultFalse}, {0, 0, -1, kResultFalse}};
    for (const MapCase& m : maps) {
        ParamID id = 0;
        EXPECT_EQ(mapping->getMidiControllerAssignment(m.bus, m.channel, m.controller, id), m.result);
        if (m.result == kResultOk) {
            EXPECT_EQ(id, qza::kMidiParamBase + ParamID(m.controller));
        }
    }
    // A successful queryInterface adds a reference, which has to be given back here or the object
    // would outlive its owning pointer.
    mapping->release();
}

TEST_F(Vst3PluginTest, EffectsKeepThePseudoParametersToProcess) {
    PluginPtr p = make();
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    // The product's own eight parameters and no MIDI entries. An effect hides them from the host,
    // yet process still accepts their identifiers, as the test of pseudo-parameters below relies
    // on.
    EXPECT_EQ(p->getParameterCount(), 8);
    ParamID id = 0;
    EXPECT_EQ(p->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);
    // Any non-null value will do: the failed query has to overwrite it with null.
    void* obj = &id;
    EXPECT_EQ(p->queryInterface(IMidiMapping::iid.data, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3PluginTest, ReportsOnlyTheHostFacingFlags) {
    // Some bits of a parameter's flags have no counterpart in the host's interface. The first
    // entry carries three bits and reports two flags, the second carries two and reports one, the
    // third carries one and reports none.
    const qza::ParamSpec params[3] = {
        {0, "Bypass", "", 0.0f, 1.0f, 0.0f, 0, 0x1 | 0x8 | 0x4, 1, 0.0f},
        {1, "Secret", "", 0.0f, 1.0f, 0.0f, 0, 0x10 | 0x2, 3, 0.0f},
        {2, "Fixed", "", 0.0f, 1.0f, 0.0f, 0, 0x20, 0, 0.0f},
    };
    // The descriptor now points at a local array. The plug-in is declared after that array and so
    // is released before it disappears.
    desc.params = params;
    desc.paramCount = 3;
    PluginPtr p = make();
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    const int32 flags[3] = {ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, ParameterInfo::kIsHidden,
                            0};
    for (int32 i = 0; i < 3; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(p->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.flags, flags[i]) << i;
    }
}

TEST_F(Vst3PluginTest, PseudoParametersBecomeEventsAtTheirLastPoint) {
    PluginPtr p = started();
    testhost::ParamChanges changes;
    // Two points in one queue make a single event from the last point, at offset 30. Its
    // normalised 0.75 becomes a bend of 2 * 0.75 - 1 = 0.5.
    changes.add(qza::kMidiParamBase + 0x81, {{3, 0.1}, {30, 0.75}});
    changes.add(qza::kMidiParamBase + 0x80, {{-5, 0.4}});
    // The queues are added with offsets 30, -5 and 10, out of order on purpose, so the sorted
    // result can't come from the order of insertion.
    changes.add(qza::kMidiParamBase + 5, {{10, 1.5}});
    Block block(64);
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(p->process(block.data), kResultOk);
    ASSERT_EQ(log.events.size(), 3u);
    struct Expected {
        int32_t offset;
        uint8_t kind;
        uint8_t data1;
        float value;
    };
    // Sorted by offset: aftertouch (offset clamped to 0), controller 5 (value clamped), pitch bend.
    const Expected expected[] = {{0, qza::MidiEvent::kChannelAftertouch, 0, 0.4f},
                                 {10, qza::MidiEvent::kController, 5, 1.0f},
                                 {30, qza::MidiEvent::kPitchBend, 0, 0.5f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log.events[i].sampleOffset, expected[i].offset) << i;
        EXPECT_EQ(log.events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(log.events[i].data1, expected[i].data1) << i;
        EXPECT_FLOAT_EQ(log.events[i].value, expected[i].value) << i;
    }
    // The parameter keeps the normalised value the host sent, 0.75, and not the 0.5 that the event
    // carries.
    EXPECT_FLOAT_EQ(float(p->getParamNormalized(qza::kMidiParamBase + 0x81)), 0.75f);
}

TEST_F(Vst3PluginTest, TakesAtMost256EventsOfTheKindsTheCoreKnows) {
    PluginPtr p = started();
    testhost::EventList events;
    // A kind the core has no event for. It comes first, so the checks on the events after it also
    // show that it takes up no place among the 256.
    Event chord{};
    chord.type = Event::kChordEvent;
    events.events.push_back(chord);
    Event off{};
    off.type = Event::kNoteOffEvent;
    off.sampleOffset = 1;
    // Channel 3, pitch 64 and velocity 0.5. In the converted event the pitch goes to data1 and the
    // channel to data2.
    off.noteOff = NoteOffEvent{3, 64, 0.5f, -1, 0.0f};
    events.events.push_back(off);
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.sampleOffset = 2;
    pressure.polyPressure = PolyPressureEvent{4, 65, 0.3f, -1};
    events.events.push_back(pressure);
    // Ten notes share each sample offset, so the 300 notes cover offsets 3 to 32 and stay inside
    // the block of 64. Notes at the same offset have to keep the order in which they were added.
    for (int i = 0; i < 300; ++i)
        events.events.push_back(testhost::noteOnEvent(3 + i / 10, int16(i % 128), 0.9f));
    Block block(64);
    block.data.inputEvents = &events;
    ASSERT_EQ(p->process(block.data), kResultOk);
    // The note-off and the pressure event take two places, which leaves 254 for notes 0 to 253;
    // the remaining 46 are dropped.
    ASSERT_EQ(log.events.size(), 256u);
    EXPECT_EQ(log.events[0].kind, qza::MidiEvent::kNoteOff);
    EXPECT_EQ(log.events[0].data1, 64);
    EXPECT_EQ(log.events[0].data2, 3);
    EXPECT_FLOAT_EQ(log.events[0].value, 0.5f);
    EXPECT_EQ(log.events[1].kind, qza::MidiEvent::kPolyPressure);
    EXPECT_EQ(log.events[1].data1, 65);
    EXPECT_EQ(log.events[1].data2, 4);
    EXPECT_FLOAT_EQ(log.events[1].value, 0.3f);
    // The chord is dropped; the note-ons follow in order up to number 253 (pitch 253 % 128).
    EXPECT_EQ(log.events[2].data1, 0);
    EXPECT_EQ(log.events[2].sampleOffset, 3);
    EXPECT_EQ(log.events[255].kind, qza::MidiEvent::kNoteOn);
    EXPECT_EQ(log.events[255].data1, 253 % 128);
    // Integer division: 253 / 10 is 25, so the last note accepted lies at offset 28.
    EXPECT_EQ(log.events[255].sampleOffset, 3 + 253 / 10);
}

TEST_F(Vst3PluginTest, TransportComesFromTheContextsValidFields) {
    struct Case {
        uint32 state;
        double tempo, projectMusic, bar;
        int32 numerator;
        uint8_t playing, recording, cycleValid, cycleActive, barValid;
    };
    // The expected columns hold either the context's value, where the state flags mark it valid,
    // or the default: tempo 120, time signature 4/4, positions 0. In the last case the cycle is
    // marked active without being valid, and is then reported as neither.
    const Case cases[] = {
        {0, 120.0, 0.0, 0.0, 4, 0, 0, 0, 0, 0},
        {ProcessContext::kPlaying | ProcessContext::kTempoValid, 90.0, 0.0, 0.0, 4, 1, 0, 0, 0, 0},
        {ProcessContext::kRecording | ProcessContext::kProjectTimeMusicValid |
             ProcessContext::kBarPositionValid,
         120.0, 16.5, 16.0, 4, 0, 1, 0, 0, 1},
        {ProcessContext::kCycleActive | ProcessContext::kCycleValid | ProcessContext::kTimeSigValid, 120.0,
         0.0, 0.0, 7, 0, 0, 1, 1, 0},
        {ProcessContext::kCycleActive, 120.0, 0.0, 0.0, 4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Every field gets the same value, unlike its default, in all cases, and only the state
        // flags vary. A conversion that reads a field without asking for its flag gives a wrong
        // number.
        ProcessContext context{};
        context.state = c.state;
        context.tempo = 90.0;
        context.projectTimeMusic = 16.5;
        context.barPositionMusic = 16.0;
        context.cycleStartMusic = 4.0;
        context.cycleEndMusic = 8.0;
        context.timeSigNumerator = 7;
        context.timeSigDenominator = 8;
        context.projectTimeSamples = 4410;
        const qza::Transport t = qza::vst3::toTransport(&context);
        EXPECT_EQ(t.hasContext, 1);
        EXPECT_EQ(t.tempo, c.tempo) << c.state;
        EXPECT_EQ(t.projectTimeMusic, c.projectMusic) << c.state;
        EXPECT_EQ(t.barPositionMusic, c.bar) << c.state;
        EXPECT_EQ(t.timeSigNumerator, c.numerator) << c.state;
        // A numerator of 7 marks the one case with a valid time signature, so the denominator is
        // expected to be 8 there and 4 elsewhere.
        EXPECT_EQ(t.timeSigDenominator, c.numerator == 7 ? 8 : 4) << c.state;
        EXPECT_EQ(t.playing, c.playing) << c.state;
        EXPECT_EQ(t.recording, c.recording) << c.state;
        EXPECT_EQ(t.cycleValid, c.cycleValid) << c.state;
        EXPECT_EQ(t.cycleActive, c.cycleActive) << c.state;
        EXPECT_EQ(t.cycleStartMusic, c.cycleValid ? 4.0 : 0.0) << c.state;
        EXPECT_EQ(t.barPositionValid, c.barValid) << c.state;
        // The position in samples needs no flag and is taken over in every case.
        EXPECT_EQ(t.projectTimeSamples, 4410) << c.state;
    }
    // With no context at all the defaults apply, and hasContext is what tells the processor so.
    const qza::Transport none = qza::vst3::toTransport(nullptr);
    EXPECT_EQ(none.hasContext, 0);
    EXPECT_EQ(none.tempo, 120.0);
    EXPECT_EQ(none.timeSigNumerator, 4);
    EXPECT_EQ(none.timeSigDenominator, 4);

    // And the core hands the converted transport to the processor.
    PluginPtr p = started();
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    context.tempo = 133.0;
    Block block(64);
    block.data.processContext = &context;
    ASSERT_EQ(p->process(block.data), kResultOk);
    EXPECT_EQ(log.transport.tempo, 133.0);
    EXPECT_EQ(log.transport.playing, 1);
}

TEST_F(Vst3PluginTest, BindsTheSidechainOnlyWhenActiveAndComplete) {
    struct Case {
        const char* what;
        TBool active;
        int32 numInputs;
        int32 channels;
        bool connected;
    };
    const Case cases[] = {
        {"active and complete", 1, 2, 2, true},
        {"switched off", 0, 2, 2, false},
        {"not given", 1, 1, 2, false},
        {"one channel short", 1, 2, 1, false},
    };
    // One running plug-in serves all the cases, so each block must also shed the binding of the
    // block before it.
    PluginPtr p = started();
    for (const Case& c : cases) {
        ASSERT_EQ(p->activateBus(kAudio, kInput, 1, c.active), kResultOk);
        Block block(64);
        // Lowering the counts makes the bus or its second channel absent for the host call,
        // although the buffers behind them still exist.
        block.data.numInputs = c.numInputs;
        block.inputs[1].numChannels = c.channels;
        ASSERT_EQ(p->process(block.data), kResultOk) << c.what;
        EXPECT_EQ(log.sidechainConnected, c.connected ? 1 : 0) << c.what;
        // The processor gets a pointer for each sidechain channel even when nothing is connected,
        // so it can read them without a null check.
        ASSERT_EQ(log.sidechain.size(), 2u) << c.what;
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NE(log.sidechain[size_t(ch)], nullptr) << c.what << " reads silence at worst";
            // Addresses are compared: a connected sidechain is the host's own buffer, passed on
            // without a copy, and otherwise some other buffer stands in.
            EXPECT_EQ(log.sidechain[size_t(ch)] == block.sidechain.channel(ch), c.connected) << c.what;
        }
    }
}

TEST_F(Vst3PluginTest, ExtraOutputsTheHostLeftOutGoToScratch) {
    desc.extraOutputBuses = 2;
    PluginPtr p = started();
    Block block(64, 2); // the main output and the first extra bus only
    ASSERT_EQ(p->process(block.data), kResultOk);
    // Two main channels and two for each of the two extra buses, although the host supplied only
    // the first four.
    ASSERT_EQ(log.outputs.size(), 6u);
    EXPECT_EQ(log.outputs[0], block.outs[0]->channel(0));
    EXPECT_EQ(log.outputs[1], block.outs[0]->channel(1));
    EXPECT_EQ(log.outputs[2], block.outs[1]->channel(0));
    EXPECT_EQ(log.outputs[3], block.outs[1]->channel(1));
    ASSERT_NE(log.outputs[4], nullptr);
    ASSERT_NE(log.outputs[5], nullptr);
    // The two scratch channels have to differ, or a processor writing its left and right signals
    // would overwrite one with the other.
    EXPECT_NE(log.outputs[4], log.outputs[5]);
    // The last sample of the bus, to show that the whole length was written.
    EXPECT_EQ(block.outs[1]->channel(1)[63], 0.25f);
    for (const auto& bus : block.outputs)
        EXPECT_EQ(bus.silenceFlags, 0u);
}

// A block longer than promised runs in pieces of the promised size: every output bus written in full,
// each event in the piece it falls into (offsets relative to it, those beyond the block in the last),
// the processor's events back at their place in the whole block.
TEST_F(Vst3PluginTest, OversizedBlocksRunInPiecesOfThePromisedSize) {
    desc.extraOutputBuses = 1;
    desc.midiOutput = 1;
    // The setup promises 32 samples, and the block that follows has 80.
    PluginPtr p = started(32);
    Block block(80, 2);
    // A value the probe never writes, so any sample left out by one of the pieces stays visible.
    for (auto& out : block.outs)
        out->fill(9.0f);
    testhost::EventList in;
    // With pieces starting at 0, 32 and 64, offset 5 falls into the first, 40 into the second and
    // 70 into the third, as 70 - 64 = 6. Offset 200 lies beyond the block and goes to the last
    // piece as 200 - 64 = 136.
    for (int32 offset : {5, 40, 70, 200})
        in.events.push_back(testhost::noteOnEvent(offset, 60, 0.5f));
    testhost::EventList out;
    block.data.inputEvents = &in;
    block.data.outputEvents = &out;
    qza::MidiEvent emitted;
    // The probe sends this event in every piece at its local offset 3, so the host has to receive
    // it at 3, 35 and 67.
    emitted.sampleOffset = 3;
    log.emit = {emitted};
    ASSERT_EQ(p->process(block.data), kResultOk);

    EXPECT_EQ(log.blockSizes, (std::vector<uint32_t>{32, 32, 16}));
    for (auto& bus : block.outs) {
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_TRUE(
                std::all_of(bus->channel(ch), bus->channel(ch) + 80, [](float v) { return v == 0.25f; }));
        }
    }
    // The log holds the pointers of the last piece, which must have moved on by the 64 samples
    // already done.
    EXPECT_EQ(log.outputs[2], block.outs[1]->channel(0) + 64) << "the last piece of the extra bus";
    ASSERT_EQ(log.events.size(), 2u) << "the last piece";
    EXPECT_EQ(log.events[0].sampleOffset, 6);
    EXPECT_EQ(log.events[1].sampleOffset, 136);
    ASSERT_EQ(out.events.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(out.events[i].sampleOffset, int32(3 + 32 * i));
}

// Whatever a host promises, the working block (and with it every buffer made for it) stays bounded.
TEST_F(Vst3PluginTest, AnyPromisedBlockSizeIsHonouredWithABoundedWorkingBlock) {
    desc.extraOutputBuses = 1;
    PluginPtr p = make();
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    // The largest size a host can state. The setup is accepted, but the core works with no more
    // than kMaxBlockSize.
    ProcessSetup setup{kRealtime, kSample32, std::numeric_limits<int32>::max(), 48000.0};
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    EXPECT_LE(p->core()->setup().maxBlockSize, qza::PluginCore::kMaxBlockSize);
    ASSERT_EQ(p->setActive(1), kResultOk);
    // Two full working blocks and five samples more, which makes three calls. Only the main output
    // is supplied, so the extra bus needs scratch space in each piece.
    Block block(int(qza::PluginCore::kMaxBlockSize) * 2 + 5, 1);
    ASSERT_EQ(p->process(block.data), kResultOk);
    EXPECT_EQ(log.blockSizes.size(), 3u);
    // The very last sample, written by the short third piece.
    EXPECT_EQ(block.outs[0]->channel(1)[qza::PluginCore::kMaxBlockSize * 2 + 4], 0.25f);
}

TEST_F(Vst3PluginTest, ProcessBeforeSetupGivesSilence) {
    PluginPtr p = make();
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    Block block(64);
    // Pre-filled, so the zero found afterwards must have been written by process.
    block.outs[0]->fill(9.0f);
    // An initialised object without a setup accepts the call and clears the outputs, where a
    // terminated one answers kNotInitialized.
    ASSERT_EQ(p->process(block.data), kResultOk);
    EXPECT_EQ(log.processCalls, 0);
    EXPECT_EQ(block.outs[0]->channel(0)[0], 0.0f);
}

TEST_F(Vst3PluginTest, RefusedSetupsKeepThePreviousOne) {
    PluginPtr p = started(64);
    struct Case {
        const char* what;
        ProcessSetup setup;
        tresult result;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A valid request the plug-in doesn't support gives kResultFalse, and values that make no
    // sense give kInvalidArgument. The valid block sizes here are 128 and not the running 64, so a
    // setup taken over in part would show. A rate of 1e300 is finite and is still refused.
    const Case cases[] = {
        {"64-bit samples", {kRealtime, kSample64, 128, 48000.0}, kResultFalse},
        {"no block size", {kRealtime, kSample32, 0, 48000.0}, kInvalidArgument},
        {"a negative block size", {kRealtime, kSample32, -1, 48000.0}, kInvalidArgument},
        {"no sample rate", {kRealtime, kSample32, 128, 0.0}, kInvalidArgument},
        {"a NaN sample rate", {kRealtime, kSample32, 128, nan}, kInvalidArgument},
        {"an infinite sample rate",
         {kRealtime, kSample32, 128, std::numeric_limits<double>::infinity()},
         kInvalidArgument},
        {"a sample rate of 1e300 Hz", {kRealtime, kSample32, 128, 1e300}, kInvalidArgument},
    };
    for (const Case& c : cases) {
        ProcessSetup setup = c.setup;
        EXPECT_EQ(p->setupProcessing(setup), c.result) << c.what;
        EXPECT_EQ(p->core()->setup().maxBlockSize, 64u) << c.what;
        EXPECT_EQ(p->core()->setup().sampleRate, 48000.0) << c.what;
    }
}

TEST_F(Vst3PluginTest, TailAndLatencyComeFromTheProcessor) {
    PluginPtr p = started();
    struct Case {
        float tail;
        int32_t latency;
        uint32 tailSamples;
        uint32 latencySamples;
    };
    // At 48 kHz a tail of 0.5 s is 24000 samples. Negative and NaN tails count as none, and one
    // too long for 32 bits becomes the largest value. A negative latency is reported as 0.
    const Case cases[] = {{0.5f, 12, 24000, 12},
                          {0.0f, -3, 0, 0},
                          {-1.0f, 0, 0, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
                          {1e30f, 0, 0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        log.tailSeconds = c.tail;
        log.latency = c.latency;
        EXPECT_EQ(p->getTailSamples(), c.tailSamples) << c.tail;
        EXPECT_EQ(p->getLatencySamples(), c.latencySamples) << c.latency;
    }
}

TEST_F(Vst3PluginTest, ReadsAStateStreamWithOneReadWhenItCanSeek) {
    PluginPtr p = started();
    testhost::MemoryStream saved;
    ASSERT_EQ(p->getState(&saved), kResultOk);
    // A new stream over the saved bytes begins at position 0 with its count of reads at zero.
    testhost::MemoryStream seekable(saved.bytes());
    ASSERT_EQ(p->setState(&seekable), kResultOk);
    // By seeking, the plug-in can learn how much there is before it reads. A pipe gives no size,
    // so only a further, empty read reveals the end.
    EXPECT_EQ(seekable.readCalls(), 1);
    testhost::MemoryStream pipe(saved.bytes());
    pipe.seekable = false;
    ASSERT_EQ(p->setState(&pipe), kResultOk);
    EXPECT_EQ(pipe.readCalls(), 2) << "one chunk with the blob, one that finds the end";
}

// A state stream longer than any blob is refused whether or not it can seek, and reading stops soon
// after 64 MiB; the parameters stay as they were.
TEST_F(Vst3PluginTest, RefusesA70MiBStateStreamEitherWay) {
    PluginPtr p = started();
    testhost::MemoryStream before;
    ASSERT_EQ(p->getState(&before), kResultOk);
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "a pipe");
        // The shift by 20 turns MiB into bytes: 70 * 1048576.
        testhost::ZeroStream huge(70ll << 20);
        huge.seekable = seekable;
        EXPECT_EQ(p->setState(&huge), kResultFalse);
        // The limit is 64 MiB plus 4096 bytes of slack, so the refusal has to come well before the
        // end of the stream.
        EXPECT_LE(huge.bytesRead(), (64ll << 20) + 4096);
        testhost::MemoryStream after;
        ASSERT_EQ(p->getState(&after), kResultOk);
        EXPECT_EQ(after.bytes(), before.bytes());
    }
}

// Hosts keep the plug-in's chunk inside their own files: the blob is read from the stream's position,
// the stream is left just past it, and a refused blob puts the position back.
TEST_F(Vst3PluginTest, ReadsTheStateFromTheStreamsPosition) {
    PluginPtr p = started();
    // The blob is saved with this value, which is how a successful load is recognised further
    // down.
    p->setParamNormalized(8, 0.25);
    testhost::MemoryStream saved;
    ASSERT_EQ(p->getState(&saved), kResultOk);
    const std::vector<uint8_t> blob = saved.bytes();
    std::vector<uint8_t> broken = blob;
    // Damages the first byte alone; the rest of the blob and its length stay valid.
    broken[0] ^= 0xFF;
    const std::vector<uint8_t> before(37, 0xAB);
    const std::vector<uint8_t> after = {'N', 'E', 'X', 'T', 1, 2, 3, 4, 5, 6, 7, 8};
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const int64 blobSize = int64(blob.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64 position;  // where the host leaves the stream
        int32 readLimit; // bytes per read, -1 all
        int failingRead; // 0 none
        bool seekable;
        tresult result;
        int64 positionAfter;
    };
    // A stream that stands at its end has nothing left to read, and the blob is then taken from
    // its beginning. The failing pipe has already delivered the whole blob when its second read
    // fails; the state is refused all the same, and the position stays where it is because a pipe
    // can't go back.
    const Case cases[] = {
        {"a blob at an offset, data after it", join({before, blob, after}), 37, -1, 0, true, kResultOk,
         37 + blobSize},
        {"a blob followed by another chunk", join({blob, after}), 0, -1, 0, true, kResultOk, blobSize},
        {"a stream left at its end", blob, blobSize, -1, 0, true, kResultOk, blobSize},
        {"reads of 7 bytes at a time", join({before, blob, after}), 37, 7, 0, true, kResultOk, 37 + blobSize},
        {"a refused blob at an offset", join({before, broken, after}), 37, -1, 0, true, kResultFalse, 37},
        {"a failing read at an offset", join({before, blob}), 37, -1, 1, true, kResultFalse, 37},
        {"a pipe read in pieces", blob, 0, 10, 0, false, kResultOk, blobSize},
        {"a pipe whose second read fails", blob, 0, -1, 2, false, kResultFalse, blobSize},
    };
    for (const Case& c : cases) {
        // Set before each case, so 0.25 afterwards means the blob was applied and 0.75 means
        // nothing was changed.
        p->setParamNormalized(8, 0.75);
        testhost::MemoryStream stream(c.bytes);
        // Positioned while the stream can still seek; the limits and failures of the case are
        // switched on only afterwards.
        stream.seek(c.position, IBStream::kIBSeekSet, nullptr);
        stream.readLimit = c.readLimit;
        stream.failingRead = c.failingRead;
        stream.seekable = c.seekable;
        EXPECT_EQ(p->setState(&stream), c.result) << c.what;
        EXPECT_EQ(stream.position(), c.positionAfter) << c.what;
        EXPECT_NEAR(p->getParamNormalized(8), c.result == kResultOk ? 0.25 : 0.75, 1e-6) << c.what;
    }
}

// Thousands of damaged streams: every one is either loaded whole or refused without a trace.
TEST_F(Vst3PluginTest, SurvivesRandomAndTruncatedStateStreams) {
    PluginPtr p = started();
    for (uint32_t id : {0u, 1u, 7u})
        p->setParamNormalized(id, 0.9);
    testhost::MemoryStream saved;
    ASSERT_EQ(p->getState(&saved), kResultOk);
    const std::vector<uint8_t> good = saved.bytes();
    // Moves the live state away from the saved one, so a blob applied in part would leave a
    // difference.
    p->setParamNormalized(0, 0.1);

    // A fixed seed gives the same sequence on every run, so the round named in a failure can be
    // repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        testhost::MemoryStream before;
        ASSERT_EQ(p->getState(&before), kResultOk);
        std::vector<uint8_t> bytes = good;
        switch (round % 3) {
        case 0:
            // The remainder is always smaller than the full size, so the blob loses at least one
            // byte and may end up empty.
            bytes.resize(random() % good.size());
            break;
        case 1:
            // Flips exactly one bit at a random place.
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
            break;
        default:
            // Pure noise of 0 to 199 bytes.
            bytes.resize(random() % 200);
            for (auto& b : bytes)
                b = uint8_t(random());
            break;
        }
        testhost::MemoryStream stream(bytes);
        // Three kinds of damage and two kinds of stream: each pairing comes up once in every six
        // rounds.
        stream.seekable = (round % 2) == 0;
        const tresult r = p->setState(&stream);
        ASSERT_TRUE(r == kResultOk || r == kResultFalse) << round;
        testhost::MemoryStream after;
        ASSERT_EQ(p->getState(&after), kResultOk);
        // Only refused rounds are compared, since an accepted blob may change the values.
        if (r == kResultFalse) {
            ASSERT_EQ(after.bytes(), before.bytes()) << "partial apply in round " << round;
        }
    }
}

TEST_F(Vst3PluginTest, SendsTheProcessorsEventsInOffsetOrder) {
    desc.midiOutput = 1;
    PluginPtr p = started();
    qza::MidiEvent late;
    late.sampleOffset = 40;
    late.kind = qza::MidiEvent::kNoteOff;
    late.data1 = 62;
    qza::MidiEvent early;
    early.sampleOffset = 5;
    early.kind = qza::MidiEvent::kController;
    early.data1 = 74;
    early.value = 1.0f;
    // The later event is emitted first, so the order the host sees has to come from sorting.
    log.emit = {late, early};
    testhost::EventList out;
    Block block(64);
    block.data.outputEvents = &out;
    ASSERT_EQ(p->process(block.data), kResultOk);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].sampleOffset, 5);
    EXPECT_EQ(out.events[0].type, Event::kLegacyMIDICCOutEvent);
    EXPECT_EQ(out.events[0].midiCCOut.controlNumber, 74);
    // The controller's full value of 1.0 becomes 127 on the MIDI scale.
    EXPECT_EQ(out.events[0].midiCCOut.value, 127);
    EXPECT_EQ(out.events[1].sampleOffset, 40);
    EXPECT_EQ(out.events[1].type, Event::kNoteOffEvent);
    EXPECT_EQ(out.events[1].noteOff.pitch, 62);

    // A block the processor does not run sends nothing, not the last block's events again.
    block.data.numInputs = 0;
    ASSERT_EQ(p->process(block.data), kResultOk);
    EXPECT_EQ(out.events.size(), 2u);

    // Without an event output the plug-in sends nothing even when the host offers a list.
    desc.midiOutput = 0;
    PluginPtr effect = started();
    // The probe would still emit both events, so a list that stays empty shows the missing event
    // output at work.
    testhost::EventList ignored;
    Block other(64);
    other.data.outputEvents = &ignored;
    ASSERT_EQ(effect->process(other.data), kResultOk);
    EXPECT_TRUE(ignored.events.empty());
}

TEST(Vst3PluginConversion, OutputEventsBecomeHostEvents) {
    struct Case {
        uint8_t kind;
        float value;
        uint16 type;
        uint8 controller;
        int8 value1;
        int8 value2;
    };
    // Values are clamped and scaled to 0 to 127 with rounding: 0.5 gives 63.5 and so 64. A bend is
    // a 14-bit number with its low seven bits in value and its high seven in value2: the centre
    // 8192 is 64 * 128 + 0, the top 16383 is 127 * 128 + 127.
    const Case cases[] = {
        {qza::MidiEvent::kController, 0.5f, Event::kLegacyMIDICCOutEvent, 7, 64, 0},
        {qza::MidiEvent::kController, 2.0f, Event::kLegacyMIDICCOutEvent, 7, 127, 0},
        {qza::MidiEvent::kController, -1.0f, Event::kLegacyMIDICCOutEvent, 7, 0, 0},
        {qza::MidiEvent::kChannelAftertouch, 1.0f, Event::kLegacyMIDICCOutEvent, 128, 127, 0},
        {qza::MidiEvent::kPitchBend, 0.0f, Event::kLegacyMIDICCOutEvent, 129, 0, 64},
        {qza::MidiEvent::kPitchBend, 1.0f, Event::kLegacyMIDICCOutEvent, 129, 127, 127},
        {qza::MidiEvent::kPitchBend, -1.0f, Event::kLegacyMIDICCOutEvent, 129, 0, 0},
        {qza::MidiEvent::kPitchBend, 5.0f, Event::kLegacyMIDICCOutEvent, 129, 127, 127},
    };
    for (const Case& c : cases) {
        qza::MidiEvent in;
        in.kind = c.kind;
        // Serves as the controller number for controller events only. Aftertouch and pitch bend
        // must ignore it and use 128 and 129.
        in.data1 = 7;
        in.data2 = 2;
        in.value = c.value;
        in.sampleOffset = 11;
        const Event e = qza::vst3::toHostEvent(in);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.sampleOffset, 11);
        EXPECT_EQ(e.midiCCOut.controlNumber, c.controller) << int(c.kind) << " " << c.value;
        EXPECT_EQ(e.midiCCOut.channel, 2);
        EXPECT_EQ(e.midiCCOut.value, c.value1) << int(c.kind) << " " << c.value;
        EXPECT_EQ(e.midiCCOut.value2, c.value2) << int(c.kind) << " " << c.value;
    }
    qza::MidiEvent note;
    note.kind = qza::MidiEvent::kNoteOn;
    note.data1 = 60;
    note.data2 = 1;
    note.value = 0.7f;
    const Event on = qza::vst3::toHostEvent(note);
    EXPECT_EQ(on.type, Event::kNoteOnEvent);
    EXPECT_EQ(on.noteOn.pitch, 60);
    EXPECT_EQ(on.noteOn.channel, 1);
    EXPECT_FLOAT_EQ(on.noteOn.velocity, 0.7f);
    // The core's event carries no note identifier, and VST3 uses -1 for none.
    EXPECT_EQ(on.noteOn.noteId, -1);
    // The same pitch, channel and value are sent as another kind, where the value is now a
    // pressure and not a velocity.
    note.kind = qza::MidiEvent::kPolyPressure;
    const Event pressure = qza::vst3::toHostEvent(note);
    EXPECT_EQ(pressure.type, Event::kPolyPressureEvent);
    EXPECT_FLOAT_EQ(pressure.polyPressure.pressure, 0.7f);
}

// The host's UI thread writes and reads values and state while the audio thread processes; under the
// thread sanitizer this shows any value that is not shared as an atomic.
TEST_F(Vst3PluginTest, HostThreadsShareValuesWithTheAudioThread) {
    PluginPtr p = started(64);
    std::atomic<bool> stop{false};
    // The block and its parameter changes live inside the thread, so the plug-in is what the two
    // threads share while it runs. The log is written by this thread too, and the test doesn't
    // read it.
    std::thread audio([&] {
        Block block(64);
        testhost::ParamChanges changes;
        changes.add(1, {{0, 0.5}});
        changes.add(qza::kMidiParamBase + 3, {{0, 0.5}});
        block.data.inputParameterChanges = &changes;
        while (!stop.load())
            p->process(block.data);
    });
    for (int i = 0; i < 2000; ++i) {
        // Runs through the identifiers 0 to 8 with values from 0.0 to 0.9, so the parameter that
        // the audio thread sets through its changes is hit from this side as well.
        p->setParamNormalized(ParamID(i % 9), (i % 10) / 10.0);
        p->setParamNormalized(qza::kMidiParamBase + 3, 0.25);
        p->getParamNormalized(ParamID(i % 9));
        p->getParamNormalized(qza::kMidiParamBase + 3);
        // Twenty times in all, the state is saved and loaded while blocks are running. The results
        // aren't checked, as the values depend on how the threads interleave.
        if (i % 100 == 0) {
            testhost::MemoryStream stream;
            p->getState(&stream);
            testhost::MemoryStream back(stream.bytes());
            p->setState(&back);
        }
    }
    stop.store(true);
    // Joined before the first fatal assertion: an early return with the thread still joinable
    // would end the whole process.
    audio.join();
    // With a single thread left the outcome is certain again: the value in the block's changes
    // must be the one the plug-in reports.
    Block block(64);
    testhost::ParamChanges changes;
    changes.add(1, {{0, 1.0}});
    block.data.inputParameterChanges = &changes;
    ASSERT_EQ(p->process(block.data), kResultOk);
    EXPECT_DOUBLE_EQ(p->getParamNormalized(1), 1.0);
}

} // namespace
