// The host scenarios. Expected values come from ValdoraExpected.h (the product's documented tables) or
// from the host's own arithmetic, never from the plug-in itself.
#include "tools/testhost/HostScenarios.h"

#include "plugin/vst3/Vst3Controller.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "tools/testhost/ValdoraExpected.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace testhost {

namespace {

namespace expected = testhost::valdora;

// The factory takes the class identifier as a char pointer, so the table's bytes are passed by a
// cast. The pointer refers to the table itself and needs no release.
const char* classId() {
    return reinterpret_cast<const char*>(expected::kClassId);
}

// A fixed-size text field need not end in a zero when it is full. strnlen stops at the capacity,
// so such a field is read whole and nothing behind it is touched.
std::string textField(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

// Reads up to the terminator or the capacity, whichever comes first. Each character keeps only its
// low byte, which is enough to compare with plain ASCII tables; a character above 0xFF would come
// out changed.
std::string narrow(const TChar* text, size_t capacity) {
    std::string out;
    for (size_t i = 0; i < capacity && text[i]; ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// Stops after 127 characters so that the terminator still fits the 128 of a String128. The step
// through unsigned char keeps a byte such as 0xB0 at 0x00B0; a signed char would widen it to
// 0xFFB0.
void widen(const char* text, String128 out) {
    size_t i = 0;
    for (; text[i] && i < 127; ++i)
        out[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

std::string idName(uint32_t id) {
    return "parameter id " + std::to_string(id);
}

// The pointer it answers carries the reference that queryInterface took, so the caller must
// release it. A refusal is recorded as a failed check and the pointer stays null, which callers
// test before use.
template <class T>
T* queryFrom(FUnknown* from, HostReport& report, const char* what) {
    void* obj = nullptr;
    report.equalResult(from->queryInterface(T::iid.data, &obj), kResultOk, what);
    return static_cast<T*>(obj);
}

// One plug-in instance with its component, processor and controller interfaces.
class Instance {
public:
    // Creates the object through IComponent and asks that for the other two interfaces, so a
    // complete instance holds three references to one object. The report is kept by reference and
    // must outlive the instance, because close still records a check.
    Instance(IPluginFactory* factory, HostReport& report) : report_(report) {
        void* obj = nullptr;
        report.equalResult(factory->createInstance(classId(), IComponent::iid.data, &obj), kResultOk,
                           "createInstance asking for IComponent");
        component = static_cast<IComponent*>(obj);
        // Without a component there is nothing to query. The other two pointers keep their null
        // initialisers and ok() answers false.
        if (!component) return;
        processor = queryFrom<IAudioProcessor>(component, report, "queryInterface IAudioProcessor");
        controller = queryFrom<IEditController>(component, report, "queryInterface IEditController");
    }
    // Scenarios return early in many places; the destructor makes sure that the references are
    // dropped and the final count is checked on each of those paths too.
    ~Instance() { close(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Has to be tested before any other use: the remaining methods call through the pointers
    // without looking at them.
    bool ok() const { return component && processor && controller; }

    // Releases every interface; the last release must leave no reference behind.
    void close() {
        // A null component marks an instance already closed. That makes a second call harmless,
        // and lets a scenario that released the interfaces by hand switch this cleanup off by
        // clearing the pointers.
        if (!component) return;
        if (processor) processor->release();
        if (controller) controller->release();
        // The component goes last, since its release is the one whose answer is checked. Held
        // references go 3, 2, 1, 0 only if the scenario has given back each extra reference it
        // took.
        report_.equal(component->release(), 0, "the last release leaves no reference");
        component = nullptr;
        processor = nullptr;
        controller = nullptr;
    }

    // The host context is null, so the plug-in has to start without one. Callers stop when this
    // answers false, since the calls after it need an initialised object.
    bool initialize() { return report_.equalResult(component->initialize(nullptr), kResultOk, "initialize"); }

    // initialize, the full stereo layout with sidechain, setup, sidechain on (unless a host with nothing
    // routed to it leaves it off), activation.
    bool startProcessing(double sampleRate, int32 maxBlock, bool sidechainOn = true) {
        // Initialises by itself, so a scenario may call it on a fresh object, after a terminate,
        // or on one that is already initialised. In the last case the plug-in must accept the
        // repeat and keep the state loaded before it.
        if (!initialize()) return false;
        SpeakerArrangement ins[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement outs[1] = {SpeakerArr::kStereo};
        // Order matters from here on: layout and setup are agreed while the component is inactive,
        // then the buses are switched, then it is activated, and setProcessing comes last.
        report_.equalResult(processor->setBusArrangements(ins, 2, outs, 1), kResultOk,
                            "stereo with sidechain");
        ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
        // Only a refused initialize or setup ends the sequence. The other steps are recorded and
        // the sequence goes on, so true does not mean that each of them succeeded.
        if (!report_.equalResult(processor->setupProcessing(setup), kResultOk, "setupProcessing"))
            return false;
        if (sidechainOn) {
            // Input bus 1 is the sidechain. It is an auxiliary bus that is not active by default,
            // so a host has to switch it on itself.
            report_.equalResult(component->activateBus(kAudio, kInput, 1, 1), kResultOk,
                                "activate the sidechain");
        }
        report_.equalResult(component->setActive(1), kResultOk, "setActive(true)");
        report_.equalResult(processor->setProcessing(1), kResultOk, "setProcessing(true)");
        return true;
    }

    // The result of getState goes into the report, not to the caller, who gets whatever bytes the
    // stream holds. Each call uses a new stream, so two calls can be compared byte for byte.
    std::vector<uint8_t> state() {
        MemoryStream stream;
        report_.equalResult(component->getState(&stream), kResultOk, "getState");
        return stream.bytes();
    }

    // Answers the plug-in's result without recording it, so the caller has to state which result
    // it expects.
    tresult loadState(std::vector<uint8_t> bytes) {
        MemoryStream stream(std::move(bytes));
        return component->setState(&stream);
    }

    // The normalized value of every listed parameter, in table order.
    std::vector<double> values() {
        // The order is that of kParams, and checkProcessing relies on it when it picks out Ratio
        // by its index. MIDI pseudo-parameters are not in the table and so not in the list.
        std::vector<double> out;
        for (const auto& p : expected::kParams)
            out.push_back(controller->getParamNormalized(p.id));
        return out;
    }

    // Each pointer owns one reference. Code that releases one by hand must clear the pointers
    // afterwards, as controllerReleasedLast does, or close would release it again.
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;

private:
    HostReport& report_;
};

// The buffers of one process call: stereo main input, stereo sidechain and stereo output.
class Buffers {
public:
    // The bus records are copied into the arrays that a process call points to. The copies carry
    // the pointers to the channel lists, not the samples, so filling a bus later is seen by the
    // next call.
    explicit Buffers(int frames) : in(2, frames), sidechain(2, frames), out(2, frames) {
        inputs[0] = in.buffers();
        inputs[1] = sidechain.buffers();
        outputs[0] = out.buffers();
    }

    // The record points into this object's arrays, so the object must outlive the process call. A
    // change made through data.inputs or data.outputs stays in these arrays for later calls as
    // well. The sample count is taken as given; the caller keeps it within the frames allocated.
    ProcessData data(int32 numSamples, IParameterChanges* changes = nullptr, IEventList* events = nullptr) {
        // Starting from zero leaves the fields not set below null, among them the process context
        // and the output changes and events.
        ProcessData d{};
        d.processMode = kRealtime;
        d.symbolicSampleSize = kSample32;
        d.numSamples = numSamples;
        d.numInputs = 2;
        d.numOutputs = 1;
        d.inputs = inputs;
        d.outputs = outputs;
        d.inputParameterChanges = changes;
        d.inputEvents = events;
        return d;
    }

    AudioBus in;
    AudioBus sidechain;
    AudioBus out;
    AudioBusBuffers inputs[2];
    AudioBusBuffers outputs[1];
};

// The start is the sample position in the stream, so blocks filled with advancing starts join
// without a jump in phase. At 48000 Hz a 1000 Hz sine takes 48 samples a period, so a block of 256
// ends a third of the way into its sixth period.
void fillSine(AudioBus& bus, int frames, double frequency, double amplitude, int64 start, double sampleRate) {
    const double pi = 3.14159265358979323846;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(start + i) / sampleRate;
            // The right channel runs half a radian ahead of the left, so swapped or doubled
            // channels show up in a sample-by-sample comparison.
            bus.channel(c)[i] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * t + 0.5 * c));
        }
    }
}

// The same sine on both channels, phase 0 at sample 0 of the stream.
void fillTwinSine(AudioBus& bus, int frames, double frequency, double amplitude, int64 start,
                  double sampleRate) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(start + i) / sampleRate;
        // One value is computed and stored twice, which makes the channels identical to the bit.
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * pi * frequency * t));
        bus.channel(0)[i] = v;
        bus.channel(1)[i] = v;
    }
}

// The largest magnitude over both channels of a block.
double peakOf(AudioBus& bus, int frames) {
    // A NaN sample compares false and is passed over, and a block of nothing else gives 0.
    // Scenarios that depend on valid samples therefore ask allFinite as well.
    double peak = 0.0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(static_cast<double>(bus.channel(c)[i])));
    }
    return peak;
}

// Samples that differ between two channels, -1 when they are equal.
int firstDifference(const float* a, const float* b, int frames) {
    // Answers the index of the first mismatch, so a failed check names the sample where the
    // channels part. The comparison is that of floats: +0 equals -0, and a NaN differs even from
    // itself.
    for (int i = 0; i < frames; ++i) {
        if (a[i] != b[i]) return i;
    }
    return -1;
}

// Exact comparison is right here because the values looked for, 0 and the filler 7, are exact
// floats. No frames at all counts as true.
bool allEqualTo(const float* a, int frames, float value) {
    for (int i = 0; i < frames; ++i) {
        if (a[i] != value) return false;
    }
    return true;
}

// The test for finite values comes on its own because a NaN is not greater than any limit and
// would pass the second test. A sample exactly at the limit is accepted.
bool allFinite(const float* a, int frames, float limit) {
    for (int i = 0; i < frames; ++i) {
        if (!std::isfinite(a[i]) || std::fabs(a[i]) > limit) return false;
    }
    return true;
}

// Little-endian blob writer for hand-made states.
class Blob {
public:
    // Shifts the lowest byte out first whatever the byte order of the machine: 1000, or 0x3E8, is
    // written as E8 03 00 00. Answering the blob itself lets calls be chained in the order of the
    // fields.
    Blob& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Blob& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // Copies the bit pattern and does not convert the number, so a NaN goes into the blob as it
    // is; checkState uses that for one of its odd values.
    Blob& f32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // Magic, format 1, state version 1 and the parameter pairs.
    Blob& header(const std::vector<std::pair<uint32_t, float>>& params) {
        // Four fields of 4 bytes make a 16-byte header, then each pair takes 8 bytes: three pairs
        // end at 16 + 24 = 40. The count comes from the list, so a blob that lies about it has to
        // be patched afterwards.
        u32(0x515A4153).u32(1).u32(1).u32(static_cast<uint32_t>(params.size()));
        for (const auto& [id, value] : params)
            u32(id).f32(value);
        return *this;
    }

    std::vector<uint8_t> bytes;
};

// The offset of the first pair, just past the four 4-byte header fields.
constexpr int kFirstPair = 16;

// A pair is its id and then its value, hence the last 4: the value of pair 2 lies at 16 + 16 + 4 =
// 36. A blob too short for it gives 0. The bytes are copied as they lie, so the test host has to
// run on a little-endian machine.
float plainInBlob(const std::vector<uint8_t>& blob, int pair) {
    float v = 0.0f;
    const size_t at = kFirstPair + 8 * static_cast<size_t>(pair) + 4;
    if (blob.size() >= at + 4) std::memcpy(&v, blob.data() + at, 4);
    return v;
}

// Takes a byte offset, not a field index, and gives 0 when the field would reach past the end. As
// in plainInBlob, the copy avoids reading through a misaligned pointer.
uint32_t u32InBlob(const std::vector<uint8_t>& blob, size_t at) {
    uint32_t v = 0;
    if (blob.size() >= at + 4) std::memcpy(&v, blob.data() + at, 4);
    return v;
}

// A non-default value for every parameter: normalized value set, plain value it stands for.
struct Setting {
    // The normalized value goes in through the controller; the plain one is what the saved blob
    // must then hold.
    uint32_t id;
    double normalized;
    float plain;
};

// The rows must stand in the order in which the plug-in saves its parameters, because checkState
// compares row i with pair i of the blob. Threshold shows how the columns belong together: it runs
// from -40 dB over 40 dB, so 0.25 is -40 + 10 = -30. Makeup runs to 15 dB, so 0.2 is 3.
const Setting kSettings[expected::kParamCount] = {
    {expected::kThreshold, 0.25, -30.0f}, {expected::kRatio, 1.0, 2.0f},  {expected::kAttack, 0.0, 0.0f},
    {expected::kRelease, 1.0, 4.0f},      {expected::kMakeup, 0.2, 3.0f}, {expected::kIn, 0.0, 0.0f},
    {expected::kScFilter, 1.0, 500.0f},   {expected::kMix, 0.5, 50.0f},
};

// Moves the whole table away from the defaults. A later load that misses a parameter, or a refused
// load that resets one, then leaves a visible difference.
void applySettings(Instance& plugin, HostReport& report) {
    for (const Setting& s : kSettings) {
        report.equalResult(plugin.controller->setParamNormalized(s.id, s.normalized), kResultOk,
                           "setParamNormalized " + idName(s.id));
    }
}

// Released while still initialised and active: the last release cleans up alone.
void releasedWithoutTerminate(IPluginFactory* factory, HostReport& report) {
    // Returns with the component still active and initialised on purpose. The check is the one in
    // the Instance destructor: the last release must answer 0 from that state too.
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.startProcessing(44100.0, 128)) return;
    Buffers buffers(128);
    ProcessData data = buffers.data(128);
    report.equalResult(plugin.processor->process(data), kResultOk, "process");
}

// A host that initialises on opening a project and again on showing the plug-in, and terminates as
// often, then opens the next project with the same instance.
void initializeTwiceTerminateTwice(IPluginFactory* factory, HostReport& report) {
    // Pairs two initialize calls with two terminate calls, and then takes the same object through
    // a complete processing session to show that nothing of the first round is in the way.
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;
    report.equalResult(plugin.component->initialize(nullptr), kResultOk, "a second initialize");
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate");
    report.equalResult(plugin.component->terminate(), kResultOk, "a second terminate");
    // startProcessing makes the third initialize call itself, so none is made here.
    if (!plugin.startProcessing(48000.0, 128)) return;
    Buffers buffers(128);
    ProcessData data = buffers.data(128);
    report.equalResult(plugin.processor->process(data), kResultOk, "process after initialize again");
    report.equalResult(plugin.processor->setProcessing(0), kResultOk, "setProcessing(false)");
    report.equalResult(plugin.component->setActive(0), kResultOk, "setActive(false)");
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate after initialize again");
}

// A host that keeps the controller side alive after the component side is gone: the object's last
// reference goes through the controller interface, after its own terminate.
void controllerReleasedLast(IPluginFactory* factory, HostReport& report) {
    // Component and controller are interfaces of one object, so calls through either act on the
    // same state and the same count. The scenario runs terminate through both and gives the
    // references back with the controller last.
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;
    report.equalResult(plugin.controller->initialize(nullptr), kResultOk,
                       "initialize through the controller");
    report.equalResult(plugin.controller->setParamNormalized(expected::kThreshold, 0.25), kResultOk,
                       "setParamNormalized Threshold");
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate through the component");
    // Three references are held at this point, so the answers must run 2, 1, 0 whatever interface
    // each release goes through.
    report.equal(plugin.processor->release(), 2, "the processor interface released");
    report.equal(plugin.component->release(), 1, "the component interface released before the controller");
    report.equalResult(plugin.controller->terminate(), kResultOk, "terminate through the controller");
    report.equal(plugin.controller->release(), 0, "the controller interface releases the object");
    // The references are gone, and with a null component the destructor's close does nothing.
    plugin.component = nullptr;
    plugin.processor = nullptr;
    plugin.controller = nullptr;
}

// A host that scans the class (creates it, asks for its interfaces) and drops it unused.
void neverInitialized(IPluginFactory* factory, HostReport& report) {
    // The scenario ends right here, so the destructor releases an object that never saw
    // initialize.
    Instance plugin(factory, report);
    report.check(plugin.ok(), "an instance with its three interfaces");
}

// CPU time of the calling thread: other load on a shared machine does not count in it.
double threadCpuSeconds() {
    // The clock starts at an arbitrary point, so only the difference of two readings means
    // anything, and both must be taken on the thread that does the processing. Seconds and
    // nanoseconds are joined into one number: 1 s and 500000000 ns give 1.5.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// checkLifecycle runs each row and uses its text as the scenario name in the failure lines. A new
// order of calls needs only a function and a row here.
constexpr LifecycleOrder kLifecycleOrders[] = {
    {"released without terminate", releasedWithoutTerminate},
    {"initialize twice, terminate twice, initialize again", initializeTwiceTerminateTwice},
    {"terminate, the controller released last", controllerReleasedLast},
    {"never initialised", neverInitialized},
};

} // namespace

// The span refers to a table with static lifetime, so callers may keep it.
std::span<const LifecycleOrder> hostLifecycleOrders() {
    return kLifecycleOrders;
}

// Asks for everything a host reads while scanning, including with wrong indices and null pointers,
// and compares it with the table. The factory must leave here with the count it came with, since
// the other scenarios go on using it.
void checkFactory(IPluginFactory* factory, HostReport& report) {
    report.begin("factory");
    // Everything below calls through the pointer, so a missing factory is recorded once and ends
    // the scenario.
    if (!report.check(factory != nullptr, "GetPluginFactory answers a factory")) return;

    const FUID* known[] = {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid};
    for (const FUID* iid : known) {
        void* obj = nullptr;
        report.equalResult(factory->queryInterface(iid->data, &obj), kResultOk,
                           "queryInterface of a factory id");
        report.check(obj == factory, "queryInterface answers the factory itself");
        // Gives back the reference that the successful query took; obj is known only as a void
        // pointer, so the release goes through the factory it should be equal to.
        if (obj) factory->release();
    }
    // Starts from a pointer that is not null, so the check below can tell a plug-in that stores
    // null from one that leaves the result alone.
    void* obj = &report;
    report.equalResult(factory->queryInterface(IComponent::iid.data, &obj), kNoInterface,
                       "queryInterface IComponent on the factory");
    report.check(obj == nullptr, "a refused queryInterface stores null");
    report.equalResult(factory->queryInterface(FUnknown::iid.data, nullptr), kInvalidArgument,
                       "queryInterface with a null result pointer");

    PFactoryInfo info;
    // Filled with a pattern first: a field that the plug-in does not write then holds neither zero
    // nor an expected value. In a text field 0x5A reads as "ZZZ...", which fails the comparison
    // even where the expected text is empty.
    std::memset(&info, 0x5A, sizeof(info));
    report.equalResult(factory->getFactoryInfo(&info), kResultOk, "getFactoryInfo");
    report.equalText(textField(info.vendor, sizeof(info.vendor)), expected::kVendor, "factory vendor");
    report.equalText(textField(info.url, sizeof(info.url)), "", "factory URL");
    report.equalText(textField(info.email, sizeof(info.email)), "", "factory e-mail");
    report.equal(info.flags, expected::kFactoryFlagUnicode, "factory flags");
    report.equalResult(factory->getFactoryInfo(nullptr), kInvalidArgument, "getFactoryInfo(null)");

    report.equal(factory->countClasses(), 1, "countClasses");

    PClassInfo ci;
    std::memset(&ci, 0x5A, sizeof(ci));
    report.equalResult(factory->getClassInfo(0, &ci), kResultOk, "getClassInfo(0)");
    report.check(std::memcmp(ci.cid, expected::kClassId, 16) == 0, "class identifier bytes");
    report.equal(ci.cardinality, expected::kCardinalityMany, "class cardinality");
    report.equalText(textField(ci.category, sizeof(ci.category)), expected::kCategory, "class category");
    report.equalText(textField(ci.name, sizeof(ci.name)), expected::kClassName, "class name");

    IPluginFactory2* factory2 = queryFrom<IPluginFactory2>(factory, report, "queryInterface IPluginFactory2");
    if (factory2) {
        PClassInfo2 ci2;
        std::memset(&ci2, 0x5A, sizeof(ci2));
        report.equalResult(factory2->getClassInfo2(0, &ci2), kResultOk, "getClassInfo2(0)");
        report.check(std::memcmp(ci2.cid, expected::kClassId, 16) == 0, "class identifier bytes (info 2)");
        report.equal(ci2.cardinality, expected::kCardinalityMany, "class cardinality (info 2)");
        report.equalText(textField(ci2.category, sizeof(ci2.category)), expected::kCategory,
                         "category (info 2)");
        report.equalText(textField(ci2.name, sizeof(ci2.name)), expected::kClassName, "class name (info 2)");
        report.equal(ci2.classFlags, 0, "class flags");
        report.equalText(textField(ci2.subCategories, sizeof(ci2.subCategories)), expected::kSubCategories,
                         "sub-categories");
        report.equalText(textField(ci2.vendor, sizeof(ci2.vendor)), expected::kVendor, "class vendor");
        report.equalText(textField(ci2.version, sizeof(ci2.version)), expected::kVersion, "class version");
        report.equalText(textField(ci2.sdkVersion, sizeof(ci2.sdkVersion)), expected::kSdkVersion,
                         "SDK version");
        // There is one class, so index 0 is the only valid one, 1 is the first past the end and -1
        // lies before the start.
        for (int32 index : {1, -1}) {
            report.equalResult(factory2->getClassInfo2(index, &ci2), kInvalidArgument,
                               "getClassInfo2(" + std::to_string(index) + ")");
        }
        report.equalResult(factory2->getClassInfo2(0, nullptr), kInvalidArgument, "getClassInfo2(0, null)");
        factory2->release();
    }
    for (int32 index : {1, -1, 1000}) {
        report.equalResult(factory->getClassInfo(index, &ci), kInvalidArgument,
                           "getClassInfo(" + std::to_string(index) + ")");
    }
    report.equalResult(factory->getClassInfo(0, nullptr), kInvalidArgument, "getClassInfo(0, null)");

    // The count moves by one each way, and releasing a static factory too often frees nothing.
    const uint32 up = factory->addRef();
    // Compared with the count that addRef just answered, because the number of references already
    // held on the factory is not known here.
    report.equal(factory->release(), static_cast<int64_t>(up) - 1, "release undoes addRef");
    for (int i = 0; i < 3; ++i)
        factory->release();
    report.equal(factory->countClasses(), 1, "the factory still answers after too many releases");
    // Takes back the three references given away above, so the count is again what the rest of the
    // host counts on.
    for (int i = 0; i < 3; ++i)
        factory->addRef();
}

// Asks the factory for the class through each kind of interface, then with identifiers that are
// wrong or null. It looks at the object stored as well as at the result: a refused call has to
// leave null, because a host may look only at the pointer.
void checkInstanceCreation(IPluginFactory* factory, HostReport& report) {
    report.begin("createInstance");
    struct Case {
        const char* what;
        const FUID* iid;
        tresult result;
    };
    const Case cases[] = {
        {"IComponent", &IComponent::iid, kResultOk},
        {"IAudioProcessor", &IAudioProcessor::iid, kResultOk},
        {"IEditController", &IEditController::iid, kResultOk},
        {"IProcessContextRequirements", &IProcessContextRequirements::iid, kResultOk},
        {"FUnknown", &FUnknown::iid, kResultOk},
        {"IMidiMapping (only for instruments)", &IMidiMapping::iid, kNoInterface},
        {"IPlugView", &IPlugView::iid, kNoInterface},
        {"IPluginFactory", &IPluginFactory::iid, kNoInterface},
    };
    for (const Case& c : cases) {
        // Not null on entry, so that the null expected after a refusal must have been written by
        // the factory.
        void* obj = &report;
        report.equalResult(factory->createInstance(classId(), c.iid->data, &obj), c.result, c.what);
        if (c.result != kResultOk) {
            report.check(obj == nullptr, std::string("null object for ") + c.what);
            continue;
        }
        if (!report.check(obj != nullptr, std::string("object for ") + c.what)) continue;
        // Interfaces derive from FUnknown, so the object can be released without a cast to its own
        // type. The answer 0 shows that creation left exactly one reference, and the release ends
        // the object before the next row.
        report.equal(static_cast<FUnknown*>(obj)->release(), 0, std::string("one reference to ") + c.what);
    }

    // A class identifier that differs in any byte is not ours.
    for (int i = 0; i < 16; ++i) {
        uint8_t wrong[16];
        std::memcpy(wrong, expected::kClassId, 16);
        // Flips the lowest bit of a single byte per round. Sixteen rounds cover the whole
        // identifier, so a comparison that skips a byte or stops early accepts one of these and
        // fails.
        wrong[i] ^= 0x01;
        void* obj = &report;
        const tresult r =
            factory->createInstance(reinterpret_cast<const char*>(wrong), IComponent::iid.data, &obj);
        report.equalResult(r, kNoInterface, "class identifier differing in byte " + std::to_string(i));
        report.check(obj == nullptr, "null object for a foreign class " + std::to_string(i));
    }

    void* obj = &report;
    report.equalResult(factory->createInstance(nullptr, IComponent::iid.data, &obj), kInvalidArgument,
                       "createInstance with a null class identifier");
    report.check(obj == nullptr, "null object for a null class identifier");
    report.equalResult(factory->createInstance(classId(), IComponent::iid.data, nullptr), kInvalidArgument,
                       "createInstance with a null result pointer");
    obj = &report;
    // A null interface identifier counts as an interface the object lacks, unlike the null class
    // identifier and null result pointer above, which are invalid arguments.
    report.equalResult(factory->createInstance(classId(), nullptr, &obj), kNoInterface,
                       "createInstance with a null interface identifier");
    report.check(obj == nullptr, "null object for a null interface identifier");
}

// Two instances are used in turn: one for what the interfaces answer and how they share a count,
// one for what the object does before, between and after initialize and terminate. The call orders
// of kLifecycleOrders follow, each with an instance of its own.
void checkLifecycle(IPluginFactory* factory, HostReport& report) {
    report.begin("interfaces");
    {
        // The block ends this instance before the next scenario begins, so its final release is
        // still recorded under "interfaces".
        Instance plugin(factory, report);
        if (!plugin.ok()) return;
        // Asked through the controller, each of these must lead back to the component pointer. A
        // host may compare FUnknown pointers to decide whether two interfaces belong to one
        // object, so the answer must not depend on the interface asked.
        for (const FUID* iid : {&FUnknown::iid, &IPluginBase::iid, &IComponent::iid}) {
            void* obj = nullptr;
            report.equalResult(plugin.controller->queryInterface(iid->data, &obj), kResultOk,
                               "queryInterface of a component id");
            report.check(obj == plugin.component, "the component interface answers FUnknown and IPluginBase");
            if (obj) plugin.component->release();
        }
        auto* requirements =
            queryFrom<IProcessContextRequirements>(plugin.processor, report, "IProcessContextRequirements");
        if (requirements) {
            report.equal(requirements->getProcessContextRequirements(), expected::kProcessContextRequirements,
                         "process context requirements");
            requirements->release();
        }
        for (const FUID* iid : {&IMidiMapping::iid, &IPlugView::iid, &IBStream::iid}) {
            void* obj = &report;
            report.equalResult(plugin.component->queryInterface(iid->data, &obj), kNoInterface,
                               "queryInterface of an interface the object lacks");
            report.check(obj == nullptr, "a refused queryInterface stores null");
        }
        report.equalResult(plugin.component->queryInterface(IComponent::iid.data, nullptr), kInvalidArgument,
                           "queryInterface with a null result pointer");
        report.check(plugin.controller->createView("editor") == nullptr, "createView before initialize");
        // One shared count for all interfaces: three references are held now.
        report.equal(plugin.processor->addRef(), 4, "addRef through another interface counts for the object");
        // Drops the reference that the line above added, through a different interface. Back at
        // three, the instance can close with a count of 0.
        report.equal(plugin.controller->release(), 3, "release through another interface");
    }

    report.begin("lifecycle");
    {
        Instance plugin(factory, report);
        if (!plugin.ok()) return;
        // Outside initialize/terminate the object answers, but changes nothing.
        MemoryStream stream;
        report.equalResult(plugin.component->getState(&stream), kNotInitialized,
                           "getState before initialize");
        report.equalResult(plugin.component->setActive(1), kNotInitialized, "setActive before initialize");
        ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
        report.equalResult(plugin.processor->setupProcessing(setup), kNotInitialized,
                           "setupProcessing before initialize");
        // Terminating an object that was not initialised is accepted and must leave it fit for the
        // initialize that follows.
        report.equalResult(plugin.component->terminate(), kResultOk, "terminate before initialize");

        report.check(plugin.initialize(), "first initialize");
        // Three initialize calls are made in all, through two interfaces, and only two terminate
        // calls follow. The object must count as ended after those, so initialisations are not
        // counted against each other.
        report.equalResult(plugin.component->initialize(nullptr), kResultOk, "a second initialize");
        report.equalResult(plugin.controller->initialize(nullptr), kResultOk,
                           "initialize through the controller");
        report.equalResult(plugin.controller->setParamNormalized(expected::kThreshold, 0.1), kResultOk,
                           "setParamNormalized Threshold");
        report.equalResult(plugin.component->terminate(), kResultOk, "terminate");
        report.equalResult(plugin.component->terminate(), kResultOk, "a second terminate");
        report.equalResult(plugin.controller->setParamNormalized(expected::kThreshold, 0.3), kNotInitialized,
                           "setParamNormalized after terminate");
        // A tolerance of 0 asks for exactly 0: neither the 0.1 set before terminate nor the
        // refused 0.3 may show.
        report.equalWithin(plugin.controller->getParamNormalized(expected::kThreshold), 0.0, 0.0,
                           "getParamNormalized after terminate");
        report.equalResult(plugin.component->getState(&stream), kNotInitialized, "getState after terminate");
        report.equalResult(plugin.component->setState(&stream), kNotInitialized, "setState after terminate");
        Buffers buffers(64);
        ProcessData data = buffers.data(64);
        report.equalResult(plugin.processor->process(data), kNotInitialized, "process after terminate");

        // Initialised again, the object starts from its defaults.
        if (!plugin.initialize()) return;
        // The Threshold was 0.1 before terminate, so reading 0.5 shows that the new session took
        // nothing over.
        report.equalWithin(plugin.controller->getParamNormalized(expected::kThreshold), 0.5, 1e-6,
                           "Threshold back at its default after initialize again");
        // Compares the whole blob, which also covers what has no parameter of its own, such as the
        // trim and the MIDI-learn table.
        report.check(plugin.state() ==
                         std::vector<uint8_t>(expected::kDefaultState,
                                              expected::kDefaultState + expected::kDefaultStateSize),
                     "the default state after initialize again");
        report.equalResult(plugin.controller->terminate(), kResultOk, "terminate through the controller");
    }
    for (const LifecycleOrder& order : hostLifecycleOrders()) {
        // Set for each order, so that a failure line names the sequence of calls and not just the
        // lifecycle in general.
        report.begin(order.name);
        order.run(factory, report);
    }
}

// Checks the bus list from three sides: counts, descriptions and the arrangements a host may
// propose. The instance stays inactive throughout, which is when a host agrees on a layout.
void checkBuses(IPluginFactory* factory, HostReport& report) {
    report.begin("buses");
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;
    IComponent* c = plugin.component;
    IAudioProcessor* p = plugin.processor;

    struct CountCase {
        MediaType type;
        BusDirection dir;
        int32 count;
    };
    // The last two rows use a media type and a direction that do not exist. Both must give a count
    // of 0, as the event buses do, since a count has no way to report an error.
    const CountCase counts[] = {{kAudio, kInput, 2},  {kAudio, kOutput, 1}, {kEvent, kInput, 0},
                                {kEvent, kOutput, 0}, {7, kInput, 0},       {kAudio, 5, 0}};
    for (const CountCase& k : counts) {
        report.equal(c->getBusCount(k.type, k.dir), k.count,
                     "getBusCount(" + std::to_string(k.type) + ", " + std::to_string(k.dir) + ")");
    }

    struct InfoCase {
        BusDirection dir;
        int32 index;
        int32 channels;
        const char* name;
        BusType type;
        uint32 flags;
    };
    const InfoCase infos[] = {{kInput, 0, 2, "Input", kMain, BusInfo::kDefaultActive},
                              {kInput, 1, 2, "Sidechain", kAux, 0},
                              {kOutput, 0, 2, "Output", kMain, BusInfo::kDefaultActive}};
    for (const InfoCase& k : infos) {
        BusInfo info;
        // The pattern makes a field that the plug-in leaves unwritten differ from what is
        // expected; the sidechain's flags are 0, which a cleared record would match by itself.
        std::memset(&info, 0x5A, sizeof(info));
        const std::string what = std::string("bus ") + k.name;
        report.equalResult(c->getBusInfo(kAudio, k.dir, k.index, info), kResultOk, "getBusInfo " + what);
        report.equal(info.mediaType, kAudio, what + " media type");
        report.equal(info.direction, k.dir, what + " direction");
        report.equal(info.channelCount, k.channels, what + " channels");
        report.equalText(narrow(info.name, 128), k.name, what + " name");
        report.equal(info.busType, k.type, what + " type");
        report.equal(info.flags, k.flags, what + " flags");
    }
    struct MissingBus {
        MediaType type;
        BusDirection dir;
        int32 index;
    };
    // Holds the first index past each end, a negative index, the event type that has no buses, and
    // an unknown direction. getBusInfo and activateBus must agree on which buses are missing, so
    // both are asked about each row.
    const MissingBus missing[] = {{kAudio, kInput, 2}, {kAudio, kInput, -1}, {kAudio, kOutput, 1},
                                  {kEvent, kInput, 0}, {kEvent, kOutput, 0}, {kAudio, 3, 0}};
    for (const MissingBus& m : missing) {
        BusInfo info{};
        const std::string what = "bus (" + std::to_string(m.type) + ", " + std::to_string(m.dir) + ", " +
                                 std::to_string(m.index) + ")";
        report.equalResult(c->getBusInfo(m.type, m.dir, m.index, info), kInvalidArgument,
                           "getBusInfo " + what);
        report.equalResult(c->activateBus(m.type, m.dir, m.index, 1), kInvalidArgument,
                           "activateBus " + what);
    }
    report.equalResult(c->activateBus(kAudio, kInput, 1, 1), kResultOk, "activateBus sidechain on");
    report.equalResult(c->activateBus(kAudio, kInput, 1, 0), kResultOk, "activateBus sidechain off");
    report.equalResult(c->activateBus(kAudio, kOutput, 0, 1), kResultOk, "activateBus main output");

    RoutingInfo in{}, out{};
    report.equalResult(c->getRoutingInfo(in, out), kNotImplemented, "getRoutingInfo");
    TUID controllerId{};
    // The controller is an interface of the component object itself, so there is no separate
    // controller class to name, and the answer is kResultFalse with no identifier expected.
    report.equalResult(c->getControllerClassId(controllerId), kResultFalse, "getControllerClassId");
    report.equalResult(c->setIoMode(0), kResultOk, "setIoMode");

    constexpr SpeakerArrangement mono = SpeakerArr::kMono;
    constexpr SpeakerArrangement stereo = SpeakerArr::kStereo;
    constexpr SpeakerArrangement surround = 0x3F; // 5.1
    struct ArrangementCase {
        const char* what;
        std::vector<SpeakerArrangement> ins;
        std::vector<SpeakerArrangement> outs;
        tresult result;
    };
    // Two layouts are accepted: one stereo input or two, and in both cases a single stereo output.
    // Each other row departs from those in one respect, such as one mono bus or one bus too many,
    // so a failure points at the rule concerned.
    const ArrangementCase arrangements[] = {
        {"stereo in, stereo out", {stereo}, {stereo}, kResultOk},
        {"stereo in with stereo sidechain", {stereo, stereo}, {stereo}, kResultOk},
        {"mono main input", {mono}, {stereo}, kResultFalse},
        {"mono main output", {stereo}, {mono}, kResultFalse},
        {"mono sidechain", {stereo, mono}, {stereo}, kResultFalse},
        {"5.1 main input", {surround}, {stereo}, kResultFalse},
        {"no input", {}, {stereo}, kResultFalse},
        {"no output", {stereo}, {}, kResultFalse},
        {"three inputs", {stereo, stereo, stereo}, {stereo}, kResultFalse},
        {"two outputs", {stereo}, {stereo, stereo}, kResultFalse},
    };
    for (const ArrangementCase& k : arrangements) {
        // The call takes pointers to lists it could write to, while the table is constant, so it
        // gets copies.
        std::vector<SpeakerArrangement> ins = k.ins;
        std::vector<SpeakerArrangement> outs = k.outs;
        // An empty list goes in as a null pointer with a count of 0. That is a layout without
        // buses and is answered with kResultFalse; a null list with a count above 0 is an invalid
        // argument, as the calls after the loop check.
        report.equalResult(
            p->setBusArrangements(ins.empty() ? nullptr : ins.data(), static_cast<int32>(ins.size()),
                                  outs.empty() ? nullptr : outs.data(), static_cast<int32>(outs.size())),
            k.result, std::string("setBusArrangements ") + k.what);
    }
    SpeakerArrangement one[1] = {stereo};
    report.equalResult(p->setBusArrangements(nullptr, 1, one, 1), kInvalidArgument,
                       "setBusArrangements with a null input list");
    report.equalResult(p->setBusArrangements(one, 1, nullptr, 1), kInvalidArgument,
                       "setBusArrangements with a null output list");
    // The lists are valid here and only the count is not, so the call is refused as a layout and
    // not as an argument.
    report.equalResult(p->setBusArrangements(one, -1, one, 1), kResultFalse,
                       "setBusArrangements with a negative count");

    struct GetCase {
        BusDirection dir;
        int32 index;
        tresult result;
        SpeakerArrangement arrangement;
    };
    // Asked after the refused proposals above, so the rows that expect stereo also show that a
    // refusal leaves the arrangement alone.
    const GetCase gets[] = {{kInput, 0, kResultOk, stereo},   {kInput, 1, kResultOk, stereo},
                            {kOutput, 0, kResultOk, stereo},  {kOutput, 1, kInvalidArgument, 0},
                            {kInput, 2, kInvalidArgument, 0}, {kInput, -1, kInvalidArgument, 0},
                            {4, 0, kInvalidArgument, 0}};
    for (const GetCase& g : gets) {
        // A value that matches no expected arrangement, so a successful call that stores nothing
        // is noticed.
        SpeakerArrangement arr = 0xDEAD;
        const std::string what =
            "getBusArrangement(" + std::to_string(g.dir) + ", " + std::to_string(g.index) + ")";
        report.equalResult(p->getBusArrangement(g.dir, g.index, arr), g.result, what);
        if (g.result == kResultOk)
            report.equal(static_cast<int64_t>(arr), static_cast<int64_t>(g.arrangement), what);
    }

    report.equalResult(p->canProcessSampleSize(kSample32), kResultOk, "32-bit samples");
    report.equalResult(p->canProcessSampleSize(kSample64), kResultFalse, "64-bit samples");
    report.equal(p->getLatencySamples(), 0, "latency");
    report.equal(p->getTailSamples(), 0, "tail");
}

// Goes through the controller in the order a host uses it: the parameter list, texts both ways,
// conversions, setting values, views and finally the component handler. The steps share one
// instance, so values set in one part are still there in the next.
void checkParameters(IPluginFactory* factory, HostReport& report) {
    report.begin("parameters");
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;
    IEditController* e = plugin.controller;

    report.equal(e->getParameterCount(), expected::kParamCount, "getParameterCount");
    for (int i = 0; i < expected::kParamCount; ++i) {
        const expected::Param& p = expected::kParams[i];
        ParameterInfo info;
        std::memset(&info, 0x5A, sizeof(info));
        const std::string what = std::string("parameter ") + p.title;
        // After a refused call the record holds only the filler, and comparing its fields would
        // add a row of failures with the same cause.
        if (!report.equalResult(e->getParameterInfo(i, info), kResultOk, "getParameterInfo " + what))
            continue;
        report.equal(info.id, p.id, what + " id");
        report.equalText(narrow(info.title, 128), p.title, what + " title");
        report.equalText(narrow(info.shortTitle, 128), p.title, what + " short title");
        report.equalText(narrow(info.units, 128), p.units, what + " units");
        report.equal(info.stepCount, p.stepCount, what + " step count");
        report.equalWithin(info.defaultNormalizedValue, p.defaultNormalized, 1e-6, what + " default");
        report.equal(info.unitId, 0, what + " unit");
        report.equal(info.flags, expected::kParamFlags, what + " flags");
        report.equalWithin(e->getParamNormalized(p.id), p.defaultNormalized, 1e-6, what + " current value");
    }
    // kParamCount itself is the first index past the end. The MIDI pseudo-parameters used further
    // down can be set and read but are not listed, so their number does not extend this range.
    for (int32 index : {expected::kParamCount, -1, 130}) {
        ParameterInfo info{};
        report.equalResult(e->getParameterInfo(index, info), kInvalidArgument,
                           "getParameterInfo(" + std::to_string(index) + ")");
    }

    for (const expected::ValueText& v : expected::kValueTexts) {
        String128 text{};
        const std::string what = idName(v.id) + " at " + std::to_string(v.normalized);
        if (!report.equalResult(e->getParamStringByValue(v.id, v.normalized, text), kResultOk,
                                "getParamStringByValue " + what)) {
            continue;
        }
        report.equalText(narrow(text, 128), v.text, "text of " + what);
    }
    for (const expected::TextValue& t : expected::kTextValues) {
        String128 text{};
        widen(t.text, text);
        // Normalized values lie between 0 and 1, so -1 still standing after a successful call
        // means that nothing was stored.
        ParamValue value = -1.0;
        const std::string what = idName(t.id) + " from \"" + t.text + "\"";
        const tresult r = e->getParamValueByString(t.id, text, value);
        report.equalResult(r, t.parses ? kResultOk : kResultFalse, "getParamValueByString " + what);
        // The number is compared only when the text should parse and did. For a text that should
        // not, the result alone is checked.
        if (t.parses && r == kResultOk) report.equalWithin(value, t.normalized, 1e-5, "value of " + what);
    }
    String128 text{};
    ParamValue value = 0.0;
    widen("4:1", text);
    report.equalResult(e->getParamStringByValue(expected::kUnusedId, 0.5, text), kInvalidArgument,
                       "getParamStringByValue of an unknown id");
    report.equalResult(e->getParamValueByString(expected::kUnusedId, text, value), kInvalidArgument,
                       "getParamValueByString of an unknown id");
    report.equalResult(e->getParamValueByString(expected::kRatio, nullptr, value), kInvalidArgument,
                       "getParamValueByString with null text");
    report.equalResult(e->getParamStringByValue(expected::kRatio, 0.5, nullptr), kInvalidArgument,
                       "getParamStringByValue with a null buffer");

    // The tolerance is in plain units such as dB, and so wider than the 1e-5 used for the way
    // back, where the whole range is only 1 wide.
    for (const expected::Conversion& c : expected::kToPlain) {
        report.equalWithin(e->normalizedParamToPlain(c.id, c.from), c.to, 1e-3,
                           "normalizedParamToPlain " + idName(c.id) + " " + std::to_string(c.from));
    }
    for (const expected::Conversion& c : expected::kToNormalized) {
        report.equalWithin(e->plainParamToNormalized(c.id, c.from), c.to, 1e-5,
                           "plainParamToNormalized " + idName(c.id) + " " + std::to_string(c.from));
    }

    // The host's value is stored as the plain value it stands for, stepped and clamped.
    struct SetCase {
        uint32_t id;
        double value;
        tresult result;
        double readBack;
    };
    // Ratio has three positions, 0 to 2, so 0.6 stands for 1.2, is stepped to 1 and reads back as
    // 0.5. Threshold at 1.5 and Makeup at -0.5 are held at the ends of their ranges. Offset 0x81
    // is the last MIDI pseudo-parameter and 0x82 the first id past them.
    const SetCase sets[] = {
        {expected::kRatio, 0.6, kResultOk, 0.5},
        {expected::kAttack, 0.99, kResultOk, 1.0},
        {expected::kThreshold, 1.5, kResultOk, 1.0},
        {expected::kMakeup, -0.5, kResultOk, 0.0},
        {expected::kIn, 0.3, kResultOk, 0.0},
        {expected::kMix, 0.25, kResultOk, 0.25},
        {expected::kMidiParamBase + 0x81, 0.25, kResultOk, 0.25},
        {expected::kMidiParamBase + 7, 0.75, kResultOk, 0.75},
        {expected::kUnusedId, 0.5, kInvalidArgument, 0.0},
        {expected::kMidiParamBase + 0x82, 0.5, kInvalidArgument, 0.0},
    };
    for (const SetCase& s : sets) {
        const std::string what = idName(s.id) + " to " + std::to_string(s.value);
        report.equalResult(e->setParamNormalized(s.id, s.value), s.result, "setParamNormalized " + what);
        // Read back for refused ids as well; an unknown id gives 0 and not the value just offered.
        report.equalWithin(e->getParamNormalized(s.id), s.readBack, 1e-6, "value after setting " + what);
    }
    // A snapshot of the listed values after all the settings above. It serves twice: for the
    // refused NaN here and for setComponentState below.
    const std::vector<double> before = plugin.values();
    report.equalResult(e->setParamNormalized(expected::kMix, std::numeric_limits<double>::quiet_NaN()),
                       kInvalidArgument, "setParamNormalized with NaN");
    // Exact comparison, since nothing may have been written at all.
    report.check(plugin.values() == before, "a refused value changes nothing");

    // The editor view, by its exact name only; each call makes a view of its own.
    IPlugView* view = e->createView("editor");
    // The second view is made while the first is alive. Had the first been released before, the
    // new one could get the same address and the comparison of the pointers would mean nothing.
    IPlugView* second = e->createView("editor");
    if (report.check(view != nullptr && second != nullptr, "createView(\"editor\") gives a view")) {
        report.check(view != second, "each createView(\"editor\") gives a new view");
        // The caller owns the one reference of a new view, so the first release must be the last.
        report.equal(view->release(), 0, "the view's last release");
        report.equal(second->release(), 0, "the second view's last release");
    }
    // Names that differ only in case or by a trailing space are refused, so the comparison is of
    // the whole name.
    report.check(e->createView("Editor") == nullptr, "createView(\"Editor\")");
    report.check(e->createView("editor ") == nullptr, "createView(\"editor \")");
    report.check(e->createView(nullptr) == nullptr, "createView(null)");

    // Eight bytes are less than a state header, so reading them as a state could not succeed. The
    // call must answer kResultOk all the same: component and controller are one object and have
    // nothing to pass on.
    MemoryStream stream(std::vector<uint8_t>(8, 0xEE));
    report.equalResult(e->setComponentState(&stream), kResultOk, "setComponentState ignores the stream");
    report.check(plugin.values() == before, "setComponentState changes nothing");

    // The plug-in holds one reference to the host's handler while it keeps it.
    ComponentHandler handler;
    // Both handlers are declared after the plug-in and so destroyed before it. The plug-in must
    // have let go of them by then, which the terminate call below sees to.
    ComponentHandler other;
    report.equalResult(e->setComponentHandler(&handler), kResultOk, "setComponentHandler");
    // The host's own reference is one and the plug-in's the second; the counts below follow from
    // that.
    report.equal(handler.refCount(), 2, "the component handler is referenced");
    report.equalResult(e->setComponentHandler(&handler), kResultOk, "setComponentHandler again");
    report.equal(handler.refCount(), 2, "setting the same handler again takes no second reference");
    report.equalResult(e->setComponentHandler(&other), kResultOk, "setComponentHandler of another");
    report.equal(handler.refCount(), 1, "the replaced handler is released");
    report.equal(other.refCount(), 2, "the new handler is referenced");
    report.equalResult(e->setComponentHandler(nullptr), kResultOk, "setComponentHandler(null)");
    report.equal(other.refCount(), 1, "setComponentHandler(null) releases the handler");
    // Set once more so that terminate has a reference to give back: the count goes from 2 to 1.
    report.equalResult(e->setComponentHandler(&handler), kResultOk, "setComponentHandler before terminate");
    report.equalResult(e->terminate(), kResultOk, "terminate holding a handler");
    report.equal(handler.refCount(), 1, "terminate releases the handler");
    report.equalResult(e->initialize(nullptr), kResultOk, "initialize after terminate");
}

// Three instances share the work: the first makes a blob, the second restores it and also reads it
// from inside a larger file, the third loads hand-made blobs with odd, extra or absent fields. The
// third is then started to show that what was loaded takes effect in the audio.
void checkState(IPluginFactory* factory, HostReport& report) {
    report.begin("state");
    const std::vector<uint8_t> defaults(expected::kDefaultState,
                                        expected::kDefaultState + expected::kDefaultStateSize);
    Instance a(factory, report);
    if (!a.ok() || !a.initialize()) return;
    report.check(a.state() == defaults, "the default state blob byte for byte");
    {
        MemoryStream stream;
        report.equalResult(a.controller->getState(&stream), kResultOk, "the controller's getState");
        report.check(stream.bytes() == defaults, "the controller's state is the same blob");
    }

    applySettings(a, report);
    const std::vector<uint8_t> saved = a.state();
    // A changed state is as long as the default one: every parameter is written, changed or not,
    // as a fixed 8-byte pair.
    report.equal(static_cast<int64_t>(saved.size()), expected::kDefaultStateSize, "size of a changed state");
    for (int i = 0; i < expected::kParamCount; ++i) {
        // The ids must stand in the order of kSettings, 8 bytes apart from offset 16.
        report.equal(u32InBlob(saved, kFirstPair + 8 * static_cast<size_t>(i)), kSettings[i].id,
                     "saved id " + std::to_string(i));
        report.equalWithin(plainInBlob(saved, i), kSettings[i].plain, 1e-4,
                           "saved plain value of " + idName(kSettings[i].id));
    }

    // A second instance restores every value from the blob.
    Instance b(factory, report);
    if (!b.ok() || !b.initialize()) return;
    report.equalResult(b.loadState(saved), kResultOk, "setState of a saved blob");
    for (const Setting& s : kSettings) {
        // Compared with the first instance and not with the table, so what counts is that a
        // restored plug-in answers as the saved one does.
        report.equalWithin(b.controller->getParamNormalized(s.id), a.controller->getParamNormalized(s.id),
                           1e-6, "restored " + idName(s.id));
    }
    report.check(b.state() == saved, "a restored state saves the same bytes");
    {
        // A project file holds the plug-in's chunk between the host's own data.
        const std::vector<uint8_t> head(100, 0xAB);
        // Data of the host behind the chunk. It must not be taken as part of the state, and the
        // stream must not end up inside it.
        const std::vector<uint8_t> next = {'N', 'E', 'X', 'T', 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<uint8_t> project = head;
        project.insert(project.end(), defaults.begin(), defaults.end());
        project.insert(project.end(), next.begin(), next.end());
        MemoryStream file(project);
        // The read position, 100 bytes in, is where the chunk starts. A plug-in that goes back to
        // the start of the stream would find the filler and refuse it.
        file.seek(static_cast<int64>(head.size()), IBStream::kIBSeekSet, nullptr);
        report.equalResult(b.component->setState(&file), kResultOk,
                           "setState of a chunk inside a larger file");
        report.check(b.state() == defaults, "the chunk inside a larger file loads");
        // A host reads its own data from here next, so anything read beyond the chunk has to be
        // given back by a seek.
        report.equal(file.position(), static_cast<int64_t>(head.size() + defaults.size()),
                     "the stream is left just past the chunk");
        std::vector<uint8_t> broken = project;
        // Spoils the first byte of the chunk, which belongs to the magic, and leaves the bytes
        // around the chunk as they were.
        broken[head.size()] ^= 0xFF;
        MemoryStream damaged(broken);
        damaged.seek(static_cast<int64>(head.size()), IBStream::kIBSeekSet, nullptr);
        report.equalResult(b.component->setState(&damaged), kResultFalse,
                           "setState of a damaged chunk inside a larger file");
        report.equal(damaged.position(), static_cast<int64_t>(head.size()),
                     "a refused chunk leaves the stream where it was");
        // Moves the instance away from the defaults again. Otherwise the next load, which is of
        // the defaults, would pass without doing anything.
        report.equalResult(b.loadState(saved), kResultOk, "setState of the saved blob again");
    }
    {
        MemoryStream stream(defaults);
        report.equalResult(b.controller->setState(&stream), kResultOk, "the controller's setState");
        report.check(b.state() == defaults, "the controller's setState loads the same way");
    }

    // Values out of range are clamped and stepped; unknown ids are skipped; missing ids keep their value.
    Instance c(factory, report);
    if (!c.ok() || !c.initialize()) return;
    // Mix is not in the blob below, so this value has to survive the load.
    c.controller->setParamNormalized(expected::kMix, 0.5);
    Blob odd;
    // Ratio at 3.6 lies above its top position 2 and loads as 1.0, Attack at 7 is held at its
    // upper end, and the NaN leaves Threshold at the 0.5 it had. Makeup is in range and loads as
    // 2.5 / 15, although three unusable pairs stand before it.
    odd.header({{expected::kRatio, 3.6f},
                {expected::kAttack, 7.0f},
                {expected::kThreshold, std::numeric_limits<float>::quiet_NaN()},
                {expected::kUnusedId, 1.0f},
                {99, 5.0f},
                {expected::kMakeup, 2.5f}});
    // The fields after the pairs are the length of the processor state, the trim in dB, the number
    // of MIDI-learn entries and the carried value. Here they are neutral, so only the pairs can
    // change anything.
    odd.u32(0).f32(0.0f).u32(0).i32(-1);
    report.equalResult(c.loadState(odd.bytes), kResultOk, "setState with odd values");
    struct Loaded {
        uint32_t id;
        double normalized;
    };
    const Loaded loaded[] = {{expected::kRatio, 1.0},     {expected::kAttack, 1.0},
                             {expected::kThreshold, 0.5}, {expected::kMakeup, 2.5 / 15},
                             {expected::kMix, 0.5},       {expected::kRelease, 0.25}};
    for (const Loaded& l : loaded) {
        report.equalWithin(c.controller->getParamNormalized(l.id), l.normalized, 1e-6,
                           "loaded " + idName(l.id));
    }

    // The fields after the processor state are optional: the trim and MIDI learn stay, the carried value
    // becomes -1.
    Blob full;
    full.header({{expected::kMix, 40.0f}});
    // An empty processor state, a trim of -6 dB, one MIDI-learn entry joining Mix to controller 5,
    // and the carried value 1234. The entry is two 4-byte fields, which is where the 8 extra bytes
    // checked below come from.
    full.u32(0).f32(-6.0f).u32(1).u32(expected::kMix).i32(5).i32(1234);
    report.equalResult(c.loadState(full.bytes), kResultOk,
                       "setState with trim, MIDI learn and carried value");
    std::vector<uint8_t> withLearn = c.state();
    report.equal(static_cast<int64_t>(withLearn.size()), expected::kDefaultStateSize + 8,
                 "a MIDI-learn entry adds 8 bytes");
    // The offset just past the pairs: with eight of them, 16 + 64 = 80. From there the processor
    // state's length is at 0, the trim at 4, the entry count at 8, the one entry at 12 and 16, and
    // the carried value at 20.
    const size_t tail = kFirstPair + 8 * expected::kParamCount;
    {
        float trim = 0.0f;
        // When the blob is too short the trim stays 0, and the check below records the mismatch.
        if (withLearn.size() >= tail + 8) std::memcpy(&trim, withLearn.data() + tail + 4, 4);
        report.equalWithin(trim, -6.0, 1e-6, "saved trim");
        report.equal(u32InBlob(withLearn, tail + 8), 1, "saved MIDI-learn count");
        report.equal(u32InBlob(withLearn, tail + 12), expected::kMix, "saved MIDI-learn id");
        report.equal(u32InBlob(withLearn, tail + 16), 5, "saved MIDI-learn controller");
        report.equal(static_cast<int32_t>(u32InBlob(withLearn, tail + 20)), 1234, "saved carried value");
    }
    Blob cut;
    cut.header({{expected::kMix, 60.0f}});
    // Ends after the length of the processor state, so trim, MIDI learn and carried value are all
    // absent.
    cut.u32(0);
    report.equalResult(c.loadState(cut.bytes), kResultOk,
                       "setState of a blob ending after the processor state");
    std::vector<uint8_t> afterCut = c.state();
    {
        float trim = 0.0f;
        if (afterCut.size() >= tail + 8) std::memcpy(&trim, afterCut.data() + tail + 4, 4);
        report.equalWithin(trim, -6.0, 1e-6, "the trim stays when the blob ends early");
        report.equal(u32InBlob(afterCut, tail + 8), 1, "MIDI learn stays when the blob ends early");
        // Still at offset 20, because the one learned entry is kept and is saved in front of it.
        // The carried value belongs to a single load and is not kept as the trim is.
        report.equal(static_cast<int32_t>(u32InBlob(afterCut, tail + 20)), -1,
                     "the carried value becomes -1");
        report.equalWithin(c.controller->getParamNormalized(expected::kMix), 0.6, 1e-6,
                           "Mix from the short blob");
    }

    // A learned controller moves its parameter: controller 5 arrives as a MIDI pseudo-parameter.
    if (!c.startProcessing(44100.0, 64)) return;
    Buffers buffers(64);
    ParamChanges changes;
    // One point at sample 10 for the pseudo-parameter of controller 5. The blob joined that
    // controller to Mix, so this one change must show in both parameters.
    changes.add(expected::kMidiParamBase + 5, {{10, 0.25}});
    ProcessData data = buffers.data(64, &changes);
    report.equalResult(c.processor->process(data), kResultOk, "process with a learned controller");
    report.equalWithin(c.controller->getParamNormalized(expected::kMix), 0.25, 1e-6,
                       "Mix follows controller 5");
    report.equalWithin(c.controller->getParamNormalized(expected::kMidiParamBase + 5), 0.25, 1e-6,
                       "the pseudo-parameter keeps its value");

    // A trim of 1000 dB in a state is held to +24 dB: a full-scale programme stays finite.
    Blob loud;
    // In is off, so the compressor does not shape the level and the output shows the trim alone.
    loud.header({{expected::kIn, 0.0f}});
    // A gain of 1000 dB would be a factor of 1e50, more than a float can hold. Held to +24 dB it
    // is about 15.8.
    loud.u32(0).f32(1000.0f).u32(0).i32(-1);
    report.equalResult(c.loadState(loud.bytes), kResultOk, "setState with a trim of 1000 dB");
    bool finite = true;
    double peak = 0.0;
    // One block of 64 samples covers less than one and a half periods of the sine. Over four
    // joined blocks, nearly six periods, the highest sample comes close to the true crest.
    for (int n = 0; n < 4; ++n) {
        fillSine(buffers.in, 64, 1000.0, 1.0, 64 * n, 44100.0);
        ProcessData block = buffers.data(64);
        report.equalResult(c.processor->process(block), kResultOk, "process with a 1000 dB trim");
        for (int ch = 0; ch < 2; ++ch)
            finite = finite && allFinite(buffers.out.channel(ch), 64, std::numeric_limits<float>::max());
        peak = std::max(peak, peakOf(buffers.out, 64));
    }
    report.check(finite, "output with a 1000 dB trim is finite");
    // The lower bound of 1e-30 keeps the logarithm finite for silence, so a silent output is
    // reported as a number far from 24.
    report.equalWithin(20.0 * std::log10(std::max(peak, 1e-30)), 24.0, 0.5,
                       "a full-scale sine leaves at +24 dB when switched out");
}

// A refused state must change nothing, so the snapshot taken first is compared again after each
// attempt. One instance goes through them all, which also shows that a refusal does not spoil the
// next call.
void checkBadState(IPluginFactory* factory, HostReport& report) {
    report.begin("bad state");
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;
    // With both the defaults and the values in the other blob different from these, a reset shows
    // as clearly as a partly applied load.
    applySettings(plugin, report);
    const std::vector<uint8_t> current = plugin.state();

    // A valid blob with other values: applying any part of it would show.
    Blob other;
    other.header({{expected::kThreshold, -10.0f}, {expected::kRatio, 0.0f}, {expected::kMix, 90.0f}});
    other.u32(0).f32(0.0f).u32(0).i32(-1);

    // Overwrites bytes in a copy of the valid blob, so each case departs from a loadable state in
    // one place only. The patch must lie inside the blob, which is 16 + 24 + 16 = 56 bytes long.
    auto withBytes = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> b = other.bytes;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The size may not exceed that of the blob.
    auto truncated = [&](size_t size) {
        return std::vector<uint8_t>(other.bytes.begin(), other.bytes.begin() + size);
    };

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64 endsAfter;
        tresult result;
    };
    // Nine pairs would take 72 bytes where 40 follow the header. The patch at 16 + 24 hits the
    // processor state's length and makes it 1000, with 12 bytes left behind it. In the last case
    // the blob is whole, but the stream stops giving bytes after 30, in the middle of the pairs.
    const Case cases[] = {
        {"an empty stream", {}, -1, kResultFalse},
        {"a 15-byte blob", truncated(15), -1, kResultFalse},
        {"the magic in the other byte order", withBytes(0, {0x51, 0x5A, 0x41, 0x53}), -1, kResultFalse},
        {"format version 2", withBytes(4, {2}), -1, kResultFalse},
        {"more pairs than bytes", withBytes(12, {9}), -1, kResultFalse},
        {"a processor state longer than the blob", withBytes(16 + 24, {0xE8, 0x03}), -1, kResultFalse},
        {"a blob cut inside the pairs", truncated(30), -1, kResultFalse},
        {"a stream that ends early", other.bytes, 30, kResultFalse},
    };
    for (const Case& k : cases) {
        MemoryStream stream(k.bytes);
        // -1 sets no early end.
        stream.endsAfter = k.endsAfter;
        report.equalResult(plugin.component->setState(&stream), k.result,
                           std::string("setState of ") + k.what);
        report.check(plugin.state() == current, std::string("nothing applied from ") + k.what);
    }
    report.equalResult(plugin.component->setState(nullptr), kInvalidArgument, "setState(null)");
    report.equalResult(plugin.component->getState(nullptr), kInvalidArgument, "getState(null)");
    {
        // More than the plug-in is expected to accept, so it has to stop by itself and not wait
        // for the end of the stream.
        ZeroStream huge(70ll << 20);
        report.equalResult(plugin.component->setState(&huge), kResultFalse, "setState of a 70 MiB stream");
        // The 4096 bytes on top leave room for one more read that finds out that the stream goes
        // on.
        report.check(huge.bytesRead() <= (64ll << 20) + 4096, "reading stops at 64 MiB");
        report.check(plugin.state() == current, "nothing applied from a 70 MiB stream");
    }
    {
        MemoryStream failing;
        failing.failWrites = true;
        report.equalResult(plugin.component->getState(&failing), kResultFalse,
                           "getState into a failing stream");
        MemoryStream shortWrites;
        // Less than the 16-byte header, so the saved blob cannot be complete, and the plug-in must
        // not report success for it.
        shortWrites.writeLimit = 10;
        report.equalResult(plugin.component->getState(&shortWrites), kResultFalse,
                           "getState into a stream that takes 10 bytes");
    }
    {
        // A stream that cannot seek is read in chunks, and its blob applies.
        MemoryStream pipe(other.bytes);
        // The blob is the one the refused cases were made from. That it loads here shows that
        // those were refused for their patches and not for something they have in common.
        pipe.seekable = false;
        report.equalResult(plugin.component->setState(&pipe), kResultOk,
                           "setState of a stream that cannot seek");
        // 90 % is 0.9. Below, -10 dB lies 30 dB above the bottom of a 40 dB range, which is 0.75.
        report.equalWithin(plugin.controller->getParamNormalized(expected::kMix), 0.9, 1e-6,
                           "Mix from the pipe");
        report.equalWithin(plugin.controller->getParamNormalized(expected::kThreshold), 0.75, 1e-6,
                           "Threshold from the pipe");
    }
}

// Works on one running stream: exact bypass, automation and events, exact dry signal, heavy
// compression and an empty block. The position moves on with each filled block, so the programme
// has no jumps, and each part starts from the settings the one before it left.
void checkProcessing(IPluginFactory* factory, HostReport& report) {
    report.begin("processing");
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;
    ProcessSetup setup64{kRealtime, kSample64, block, rate};
    report.equalResult(plugin.processor->setupProcessing(setup64), kResultFalse,
                       "setupProcessing for 64-bit");
    // startProcessing begins with an initialize of its own, so the session used for the refused
    // setup is ended first.
    plugin.component->terminate();
    if (!plugin.startProcessing(rate, block)) return;

    // Switched out, the compressor passes the programme through sample for sample.
    Buffers buffers(block);
    int64 position = 0;
    for (int n = 0; n < 4; ++n) {
        fillSine(buffers.in, block, 440.0, 0.5, position, rate);
        fillSine(buffers.sidechain, block, 60.0, 0.9, position, rate);
        // Filled with 7, which the input never reaches, so a sample that the plug-in does not
        // write counts as a difference.
        buffers.out.fill(7.0f);
        ParamChanges changes;
        // Switched off by a point at sample 0 of the first block, and that block is compared too,
        // so the bypass must be exact from its first sample.
        if (n == 0) changes.add(expected::kIn, {{0, 0.0}});
        ProcessData data = buffers.data(block, &changes);
        // One bit for each of the two channels: the host claims that both are silent. The plug-in
        // writes audio and so has to clear them, otherwise a host could skip the block.
        data.outputs[0].silenceFlags = 3;
        report.equalResult(plugin.processor->process(data), kResultOk, "process switched out");
        for (int ch = 0; ch < 2; ++ch) {
            report.equal(firstDifference(buffers.out.channel(ch), buffers.in.channel(ch), block), -1,
                         "switched out: first output sample that differs from the input, channel " +
                             std::to_string(ch) + ", block " + std::to_string(n));
        }
        report.equal(static_cast<int64_t>(data.outputs[0].silenceFlags), 0, "silence flags cleared");
        position += block;
    }
    report.equalWithin(plugin.controller->getParamNormalized(expected::kIn), 0.0, 0.0,
                       "In switched out by automation");

    // Only the last point of a queue counts, and it is stepped like any other value.
    {
        ParamChanges changes;
        // The points 0.0, 1.0 and 0.6 must end at the last one, stepped to the middle position
        // 0.5. The first two would give 0 or 1, so the result tells which point was used.
        changes.add(expected::kRatio, {{0, 0.0}, {100, 1.0}, {200, 0.6}});
        changes.add(expected::kUnusedId, {{0, 1.0}});
        changes.add(99, {{0, 1.0}});
        changes.add(expected::kMidiParamBase + 0x81, {{5, 0.75}});
        // The queue has a point for Threshold but cannot be read, so the Threshold must keep its
        // value.
        changes.add(expected::kThreshold, {{0, 0.9}}).unreadable = true;
        changes.countsMissingQueue = true;
        EventList events;
        // The offsets wrap at the block length: event 36 lies at 252 and event 37 at 3, so the
        // list is not in order of time either. A compressor has no use for notes and must simply
        // get through them.
        for (int i = 0; i < 300; ++i)
            events.events.push_back(noteOnEvent((i * 7) % block, 60, 0.8f));
        Event bogus{};
        bogus.type = Event::kChordEvent;
        events.events.push_back(bogus);
        ProcessContext context{};
        // The flags tell which of the fields below are valid, so they have to go with the values.
        context.state =
            ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        context.tempo = 96.0;
        context.timeSigNumerator = 7;
        context.timeSigDenominator = 8;
        context.sampleRate = rate;
        fillSine(buffers.in, block, 440.0, 0.5, position, rate);
        std::vector<double> before = plugin.values();
        ProcessData data = buffers.data(block, &changes, &events);
        data.processContext = &context;
        report.equalResult(plugin.processor->process(data), kResultOk, "process with changes and 301 events");
        position += block;
        report.equalWithin(plugin.controller->getParamNormalized(expected::kRatio), 0.5, 1e-6,
                           "Ratio from the last point, stepped");
        report.equalWithin(plugin.controller->getParamNormalized(expected::kMidiParamBase + 0x81), 0.75, 1e-6,
                           "pitch-bend pseudo-parameter");
        std::vector<double> after = plugin.values();
        // Index 1 is Ratio in the order of values(). Taking over its new value leaves the other
        // parameters to be compared exactly.
        before[1] = after[1]; // Ratio changed on purpose
        report.check(before == after, "unknown ids and an unreadable queue change nothing else");
    }

    // Mix 0 % gives the dry signal exactly; set while inactive so no ramp is in progress.
    report.equalResult(plugin.component->setActive(0), kResultOk, "setActive(false)");
    report.equalResult(plugin.controller->setParamNormalized(expected::kIn, 1.0), kResultOk, "In on");
    report.equalResult(plugin.controller->setParamNormalized(expected::kMix, 0.0), kResultOk, "Mix 0 %");
    report.equalResult(plugin.component->setActive(1), kResultOk, "setActive(true)");
    // Exact equality rules out a blend that merely comes close: at 0 % the output has to be the
    // input sample itself.
    for (int n = 0; n < 3; ++n) {
        fillSine(buffers.in, block, 1000.0, 0.9, position, rate);
        buffers.out.fill(7.0f);
        ProcessData data = buffers.data(block);
        report.equalResult(plugin.processor->process(data), kResultOk, "process at Mix 0 %");
        for (int ch = 0; ch < 2; ++ch) {
            report.equal(firstDifference(buffers.out.channel(ch), buffers.in.channel(ch), block), -1,
                         "Mix 0 %: first output sample that differs from the input, channel " +
                             std::to_string(ch));
        }
        position += block;
    }

    // Compressing a loud programme at full mix: every sample finite and within reason.
    report.equalResult(plugin.controller->setParamNormalized(expected::kMix, 1.0), kResultOk, "Mix 100 %");
    // 0.0 is the bottom of the range, so a full-scale programme lies 40 dB above the threshold.
    report.equalResult(plugin.controller->setParamNormalized(expected::kThreshold, 0.0), kResultOk,
                       "Threshold -40 dB");
    bool finite = true;
    for (int n = 0; n < 20; ++n) {
        fillSine(buffers.in, block, 100.0, 1.0, position, rate);
        fillSine(buffers.sidechain, block, 50.0, 1.0, position, rate);
        ProcessData data = buffers.data(block);
        report.equalResult(plugin.processor->process(data), kResultOk, "process compressing");
        // 8 is about 18 dB above full scale: wide enough for makeup and overshoot, and narrow
        // enough to catch a gain that runs away.
        for (int ch = 0; ch < 2; ++ch)
            finite = finite && allFinite(buffers.out.channel(ch), block, 8.0f);
        position += block;
    }
    report.check(finite, "compressed output is finite and bounded");

    // A block of no samples still takes its parameter changes.
    {
        ParamChanges changes;
        changes.add(expected::kMakeup, {{0, 0.4}});
        buffers.out.fill(7.0f);
        // The buffers are real and only the count is 0, so anything written would show in the
        // filler.
        ProcessData data = buffers.data(0, &changes);
        report.equalResult(plugin.processor->process(data), kResultOk, "process of 0 samples");
        report.equalWithin(plugin.controller->getParamNormalized(expected::kMakeup), 0.4, 1e-6,
                           "a change in a block of 0 samples applies");
        report.check(allEqualTo(buffers.out.channel(0), block, 7.0f), "a block of 0 samples writes nothing");
    }

    // The reverse of the start: processing stops, then the component is made inactive, then the
    // session ends.
    report.equalResult(plugin.processor->setProcessing(0), kResultOk, "setProcessing(false)");
    report.equalResult(plugin.component->setActive(0), kResultOk, "setActive(false)");
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate after processing");
}

// Measures the output level for a steady sine at a ratio of 4:1 and compares it with the table.
// The settings come from a state and the ratio again as automation, so the plain and the
// normalized form of one value have to agree.
void checkCompressionLevel(IPluginFactory* factory, HostReport& report) {
    report.begin("compression level");
    constexpr double rate = 44100.0;
    // 0.15 s in blocks of 10 ms: the last block is the measuring window.
    constexpr int block = 441;
    constexpr int blocks = 15;
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.initialize()) return;

    // Every parameter away from its default first, so that a state load that misses one shows.
    applySettings(plugin, report);
    Blob defaults;
    std::vector<std::pair<uint32_t, float>> pairs;
    // Each parameter gets its plain default, except Ratio, whose blob value is the position on its
    // switch.
    for (const auto& p : expected::kParams)
        pairs.emplace_back(p.id, p.id == expected::kRatio ? expected::kRatio4To1Position : p.defaultPlain);
    defaults.header(pairs);
    defaults.u32(0).f32(0.0f).u32(0).i32(-1);
    report.equalResult(plugin.loadState(defaults.bytes), kResultOk, "setState of the defaults at 4:1");

    // Nothing is routed to the sidechain: the detector listens to the programme.
    if (!plugin.startProcessing(rate, block, false)) return;

    // Turns dB into a linear peak: -20 dB would be 0.1.
    const double amplitude = std::pow(10.0, expected::kCompressionInputDb / 20.0);
    Buffers buffers(block);
    buffers.sidechain.fill(0.0f);
    int64 position = 0;
    double peak = 0.0;
    for (int n = 0; n < blocks; ++n) {
        fillTwinSine(buffers.in, block, expected::kCompressionFrequency, amplitude, position, rate);
        buffers.out.fill(7.0f);
        // The host repeats the ratio as automation at the first block, as a normalized value.
        ParamChanges changes;
        // Uses the normalized form, where the state above used the position. If the two did not
        // stand for the same ratio, the check after the loop would find another value.
        if (n == 0) changes.add(expected::kRatio, {{0, expected::kRatio4To1Normalized}});
        ProcessData data = buffers.data(block, &changes);
        // Hands over the main input only; the sidechain record stays in the array but is not
        // counted.
        data.numInputs = 1;
        if (!report.equalResult(plugin.processor->process(data), kResultOk,
                                "process block " + std::to_string(n))) {
            // A level measured over a stream with a missing block would mean nothing.
            return;
        }
        position += block;
        // Only the last block is measured, by when 140 ms have passed for the gain to settle.
        if (n == blocks - 1) peak = peakOf(buffers.out, block);
    }
    // Read while still active, so it also shows that neither startProcessing nor the processing
    // has moved a parameter away from the loaded state.
    for (const auto& p : expected::kParams) {
        const double wanted = p.id == expected::kRatio ? expected::kRatio4To1Normalized : p.defaultNormalized;
        report.equalWithin(plugin.controller->getParamNormalized(p.id), wanted, 1e-6,
                           idName(p.id) + " as loaded while compressing");
    }
    // Silence has no level in dB; -1000 stands in for it, so the failure line shows a plain
    // number.
    const double outputDb = peak > 0.0 ? 20.0 * std::log10(peak) : -1000.0;
    report.equalWithin(outputDb, expected::kCompressionOutputDb, expected::kCompressionToleranceDb,
                       "output peak level over the last 10 ms (dB)");

    report.equalResult(plugin.component->setActive(0), kResultOk, "setActive(false)");
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate after compressing");
}

// Calls process with records that a careless host might send, all on one active instance. Each
// call must answer as the table says, and the instance has to stay usable for the next one.
void checkBadProcessing(IPluginFactory* factory, HostReport& report) {
    report.begin("bad process calls");
    constexpr int block = 128;
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.startProcessing(44100.0, block)) return;

    // Blocks the plug-in cannot process leave no stale audio in the outputs the host gave; outputs it did
    // not give stay as they were.
    struct Case {
        const char* what;
        // Changes one thing in an otherwise valid call, either in the record or in the buffers
        // behind it. The lambdas capture nothing and so convert to a plain function pointer.
        void (*spoil)(ProcessData&, Buffers&);
        tresult result;
        float left; // what each output channel holds afterwards (7 is what the host put there)
        float right;
    };
    // When the input cannot be used, the given outputs are cleared to 0. An output channel that is
    // absent or not counted keeps the 7, as in the mono output row, where the left is cleared and
    // the right left alone. A record refused with kInvalidArgument leaves both as they were.
    const Case cases[] = {
        {"no buses at all", [](ProcessData& d, Buffers&) { d.numInputs = 0, d.numOutputs = 0; }, kResultOk, 7,
         7},
        {"no input bus", [](ProcessData& d, Buffers&) { d.numInputs = 0; }, kResultOk, 0, 0},
        {"no output bus", [](ProcessData& d, Buffers&) { d.numOutputs = 0; }, kResultOk, 7, 7},
        {"a null input list", [](ProcessData& d, Buffers&) { d.inputs = nullptr; }, kResultOk, 0, 0},
        {"a null output list", [](ProcessData& d, Buffers&) { d.outputs = nullptr; }, kResultOk, 7, 7},
        {"a mono main input", [](ProcessData& d, Buffers&) { d.inputs[0].numChannels = 1; }, kResultOk, 0, 0},
        {"a mono main output", [](ProcessData& d, Buffers&) { d.outputs[0].numChannels = 1; }, kResultOk, 0,
         7},
        {"a zero-channel output", [](ProcessData& d, Buffers&) { d.outputs[0].numChannels = 0; }, kResultOk,
         7, 7},
        {"null input channels", [](ProcessData& d, Buffers&) { d.inputs[0].channelBuffers32 = nullptr; },
         kResultOk, 0, 0},
        {"a null input channel",
         [](ProcessData&, Buffers& b) { b.in.buffers().channelBuffers32[1] = nullptr; }, kResultOk, 0, 0},
        {"a null output channel",
         [](ProcessData&, Buffers& b) { b.out.buffers().channelBuffers32[1] = nullptr; }, kResultOk, 0, 7},
        {"a negative sample count", [](ProcessData& d, Buffers&) { d.numSamples = -5; }, kInvalidArgument, 7,
         7},
        {"64-bit samples", [](ProcessData& d, Buffers&) { d.symbolicSampleSize = kSample64; },
         kInvalidArgument, 7, 7},
    };
    for (const Case& k : cases) {
        // New buffers for each row, because the record points into them and a change to it would
        // otherwise carry over.
        Buffers buffers(block);
        fillSine(buffers.in, block, 440.0, 0.5, 0, 44100.0);
        buffers.out.fill(7.0f);
        // Taken before the call is spoiled: one case sets this channel's entry in the list to
        // null, and the samples have to be looked at afterwards all the same.
        float* right = buffers.out.channel(1);
        ProcessData data = buffers.data(block);
        k.spoil(data, buffers);
        report.equalResult(plugin.processor->process(data), k.result, std::string("process with ") + k.what);
        report.check(allEqualTo(buffers.out.channel(0), block, k.left),
                     std::string("left output afterwards with ") + k.what);
        report.check(allEqualTo(right, block, k.right),
                     std::string("right output afterwards with ") + k.what);
    }

    // A sidechain that is short of channels, switched off, or missing: the main path still runs.
    struct SidechainCase {
        const char* what;
        int32 numInputs;
        int32 sidechainChannels;
        TBool active;
    };
    const SidechainCase sidechains[] = {{"a one-channel sidechain", 2, 1, 1},
                                        {"a switched-off sidechain", 2, 2, 0},
                                        {"no sidechain bus", 1, 2, 1}};
    for (const SidechainCase& s : sidechains) {
        // Switches the bus while the component stays active, so the plug-in has to cope with the
        // change between two blocks.
        plugin.component->activateBus(kAudio, kInput, 1, s.active);
        Buffers buffers(block);
        fillSine(buffers.in, block, 440.0, 0.5, 0, 44100.0);
        fillSine(buffers.sidechain, block, 80.0, 0.5, 0, 44100.0);
        // The filler is NaN here, so a sample left unwritten fails the test for finite output
        // without a comparison of its own.
        buffers.out.fill(std::numeric_limits<float>::quiet_NaN());
        ProcessData data = buffers.data(block);
        data.numInputs = s.numInputs;
        // In the last row this describes a bus that numInputs does not count, so it must not be
        // used.
        data.inputs[1].numChannels = s.sidechainChannels;
        report.equalResult(plugin.processor->process(data), kResultOk, std::string("process with ") + s.what);
        for (int ch = 0; ch < 2; ++ch) {
            report.check(allFinite(buffers.out.channel(ch), block, 8.0f),
                         std::string("output written with ") + s.what + ", channel " + std::to_string(ch));
        }
    }
    // All zero, which in VST3 means realtime, 32-bit samples, no samples and no buses. That is an
    // empty block and not an error, so it must succeed.
    ProcessData empty{};
    report.equalResult(plugin.processor->process(empty), kResultOk, "process of an empty record");
}

// A host may send more samples than it promised. The plug-in has to process them as if they had
// come in allowed blocks, so two instances get the same signal cut differently and are compared
// sample by sample. A third tries an extreme promise.
void checkLongBlocks(IPluginFactory* factory, HostReport& report) {
    report.begin("long blocks");
    constexpr double rate = 48000.0;
    constexpr int promised = 512;
    constexpr int pieces = 16;
    constexpr int frames = promised * pieces;
    // One instance gets 8192 samples at once after promising 512, another the same signal in blocks of
    // 512: the outputs must agree to the bit, ramps and all.
    Instance whole(factory, report);
    Instance blocks(factory, report);
    if (!whole.ok() || !blocks.ok() || !whole.startProcessing(rate, promised) ||
        !blocks.startProcessing(rate, promised)) {
        return;
    }
    Buffers big(frames);
    // An amplitude of 0.3162 is about -10 dB, well above the lowered threshold, so the compressor
    // works throughout.
    fillTwinSine(big.in, frames, 1000.0, 0.3162, 0, rate);
    fillSine(big.sidechain, frames, 70.0, 0.5, 0, rate);
    big.out.fill(7.0f);
    // Changes to Threshold and Makeup at the first sample start ramps, and these have to run alike
    // whether or not a block ends in the middle of them.
    ParamChanges wholeChanges;
    wholeChanges.add(expected::kThreshold, {{0, 0.1}});
    wholeChanges.add(expected::kMakeup, {{0, 0.6}});
    ProcessData data = big.data(frames, &wholeChanges);
    report.equalResult(whole.processor->process(data), kResultOk,
                       "process of 8192 samples after promising 512");

    Buffers small(promised);
    bool same = true;
    for (int n = 0; n < pieces; ++n) {
        for (int c = 0; c < 2; ++c) {
            // Piece n starts n * 512 samples into the long buffer, so the small blocks together
            // are the same signal.
            std::copy_n(big.in.channel(c) + n * promised, promised, small.in.channel(c));
            std::copy_n(big.sidechain.channel(c) + n * promised, promised, small.sidechain.channel(c));
        }
        ParamChanges changes;
        // Only the first piece carries the changes, to match the single set at the start of the
        // long block.
        if (n == 0) {
            changes.add(expected::kThreshold, {{0, 0.1}});
            changes.add(expected::kMakeup, {{0, 0.6}});
        }
        ProcessData piece = small.data(promised, &changes);
        report.equalResult(blocks.processor->process(piece), kResultOk, "process of 512 samples");
        for (int c = 0; c < 2; ++c) {
            // Any difference, even in the last bit, is kept in the flag until the end, so one
            // check stands for all 16 pieces.
            same = same &&
                   firstDifference(small.out.channel(c), big.out.channel(c) + n * promised, promised) < 0;
        }
    }
    report.check(same, "8192 samples at once give the same output as 16 blocks of 512");
    // Two silent outputs would agree as well, so the long one must also hold audio.
    report.check(peakOf(big.out, frames) > 0.01 && allFinite(big.out.channel(0), frames, 8.0f),
                 "the long block is compressed audio, not silence");

    // A host that promises the largest block there is: accepted, and blocks still run.
    Instance greedy(factory, report);
    // A buffer of that many floats would take about 8 GiB a channel, and adding to the number
    // overflows 32 bits. The promise must be accepted without either getting in the way.
    if (!greedy.ok() || !greedy.startProcessing(rate, std::numeric_limits<int32>::max())) return;
    Buffers some(1024);
    fillTwinSine(some.in, 1024, 1000.0, 0.3162, 0, rate);
    some.out.fill(7.0f);
    ProcessData d = some.data(1024);
    report.equalResult(greedy.processor->process(d), kResultOk, "process after promising 2^31 - 1 samples");
    report.check(allFinite(some.out.channel(0), 1024, 8.0f) && peakOf(some.out, 1024) > 0.01,
                 "a block after promising 2^31 - 1 samples is processed");
}

// Runs two instances side by side on the same sine, one of which also gets extreme samples.
// Comparing them with each other, and not with a fixed level, leaves only the after-effect of
// those samples to be measured.
void checkHotInput(IPluginFactory* factory, HostReport& report) {
    report.begin("hot input");
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int spikeAt = 12333;
    constexpr int total = 48000; // one second
    const double amplitude = std::pow(10.0, -10.0 / 20.0);
    // A -10 dB sine on both channels, once clean and once with one sample of -3.1623e7 on the left and,
    // later, a block of +-1e12: the output stays finite and is back at the clean level within the
    // release time (0.3 s).
    Instance clean(factory, report);
    Instance hot(factory, report);
    // Without a sidechain both detectors follow the programme, so the extreme samples reach the
    // detector as well as the audio path.
    if (!clean.ok() || !hot.ok() || !clean.startProcessing(rate, block, false) ||
        !hot.startProcessing(rate, block, false)) {
        return;
    }
    // The argument is the start of the huge block; -1 matches no block and leaves it out. Both
    // runs use the same two instances, so the second one starts from whatever the first left
    // behind.
    auto run = [&](int hugeBlockAt) {
        Buffers a(block);
        Buffers b(block);
        a.sidechain.fill(0.0f);
        b.sidechain.fill(0.0f);
        bool finite = true;
        double worstDb = 0.0;
        // Levels are compared from 0.3 s after the later disturbance: 12333 + 14400 = 26733, so
        // the first block compared starts at 26880. In the second run the huge block starts at
        // 10240, ahead of the spike, and the same limit applies.
        const int settledFrom = std::max(spikeAt, hugeBlockAt) + static_cast<int>(0.3 * rate);
        for (int start = 0; start < total; start += block) {
            fillTwinSine(a.in, block, 1000.0, amplitude, start, rate);
            fillTwinSine(b.in, block, 1000.0, amplitude, start, rate);
            // The spike falls into the block that starts at 12288, at index 45, and on the left
            // channel only.
            if (spikeAt >= start && spikeAt < start + block) b.in.channel(0)[spikeAt - start] = -3.1623e7f;
            // Compared for equality, so the start given must be a multiple of the block length, as
            // 40 * 256 is.
            if (start == hugeBlockAt) {
                for (int i = 0; i < block; ++i)
                    b.in.channel(0)[i] = b.in.channel(1)[i] = i % 2 ? 1e12f : -1e12f;
            }
            ProcessData da = a.data(block);
            ProcessData db = b.data(block);
            da.numInputs = db.numInputs = 1;
            clean.processor->process(da);
            hot.processor->process(db);
            // Checked in every block, those with the extreme samples included. The limit of 1000
            // lies far below them, so they may not simply be passed through.
            for (int c = 0; c < 2; ++c)
                finite = finite && allFinite(b.out.channel(c), block, 1e3f);
            if (start >= settledFrom) {
                // The bounds of 1e-30 keep the division and the logarithm defined when an output
                // is silent. A signal that never comes back then gives a deviation of hundreds of
                // dB and fails.
                const double ratio = peakOf(b.out, block) / std::max(peakOf(a.out, block), 1e-30);
                // The absolute value counts too loud and too quiet alike, and the largest
                // deviation of all settled blocks is kept.
                worstDb = std::max(worstDb, std::fabs(20.0 * std::log10(std::max(ratio, 1e-30))));
            }
        }
        return std::make_pair(finite, worstDb);
    };
    const auto [spikeFinite, spikeDb] = run(-1);
    report.check(spikeFinite, "the output after a sample of -3.1623e7 is finite and bounded");
    report.equalWithin(spikeDb, 0.0, 0.5, "level against the clean signal 0.3 s after the spike (dB)");
    const auto [hugeFinite, hugeDb] = run(block * 40);
    report.check(hugeFinite, "the output around a block of +-1e12 is finite and bounded");
    report.equalWithin(hugeDb, 0.0, 0.5, "level against the clean signal 0.3 s after a block of +-1e12 (dB)");
}

// Times process on a settled stream and answers the cost per sample as wall time and as processor
// time of this thread. If the instance cannot be started or a block fails, the record comes back
// as it was constructed, so a caller can tell by the report that there is nothing to read.
SteadyCost measureSteadyCost(IPluginFactory* factory, HostReport& report) {
    report.begin("steady cost");
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // Three blocks hold sixteen periods of the 1 kHz sine exactly: the input repeats after them, so the
    // timed loop only points the bus at the next of three prepared blocks.
    constexpr int cycleBlocks = 3;
    // 40 blocks, about 0.2 s, let the gain settle before the clock starts.
    constexpr int warmupBlocks = 40;
    // The division drops the half block: 187 blocks, or 47872 samples, just under a second of
    // audio a round.
    constexpr int blocksPerRound = static_cast<int>(rate) / block;
    // An odd number, so the median is the time of a real round.
    constexpr int rounds = 15;
    SteadyCost cost;
    Instance plugin(factory, report);
    if (!plugin.ok() || !plugin.startProcessing(rate, block, false)) return cost;

    AudioBus signal(2, block * cycleBlocks);
    // The loop is only seamless for a frequency with whole periods in 768 samples; at 48 samples a
    // period these are 16.
    fillTwinSine(signal, block * cycleBlocks, expected::kCompressionFrequency,
                 std::pow(10.0, expected::kCompressionInputDb / 20.0), 0, rate);
    Buffers buffers(block);
    int64 blockIndex = 0;
    // Processes the next block of the stream; answers the process call's result.
    auto processNextBlock = [&]() {
        // The offset runs 0, 256, 512 and back to 0, while the index itself keeps counting across
        // warm-up and rounds.
        const int at = static_cast<int>(blockIndex++ % cycleBlocks) * block;
        // The list lives only as long as this call. That is enough, because process runs inside it
        // and the next call sets a new list before the bus is used again.
        float* channels[2] = {signal.channel(0) + at, signal.channel(1) + at};
        ProcessData data = buffers.data(block);
        data.numInputs = 1;
        // The record made above points to this array, so the change still reaches the process
        // call.
        buffers.inputs[0].channelBuffers32 = channels;
        return plugin.processor->process(data);
    };
    // Remembers a failure and reports it after the loop. Recording a check for every block would
    // put the report's own work into the measured time.
    tresult failed = kResultOk;
    for (int n = 0; n < warmupBlocks; ++n) {
        const tresult result = processNextBlock();
        if (result != kResultOk) failed = result;
    }
    if (!report.equalResult(failed, kResultOk, "process the warm-up blocks")) return cost;

    std::vector<double> nsPerSample;
    // Taken around all rounds together, while the wall time is taken for each one. A large gap
    // between the two shows that the thread was waiting or displaced.
    const double cpuStart = threadCpuSeconds();
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < blocksPerRound; ++n) {
            const tresult result = processNextBlock();
            if (result != kResultOk) failed = result;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Per sample frame, not per channel: a round of 1 ms over 47872 samples is about 21 ns.
        nsPerSample.push_back(1e9 * took.count() / (blocksPerRound * block));
    }
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    if (!report.equalResult(failed, kResultOk, "process the timed blocks")) return cost;
    std::sort(nsPerSample.begin(), nsPerSample.end());
    // With 15 sorted times this is index 7, which a few disturbed rounds hardly move.
    cost.medianNs = nsPerSample[nsPerSample.size() / 2];
    cost.fastestNs = nsPerSample.front();
    // The same unit as the two above, over all rounds: 15 * 187 * 256 samples.
    cost.threadCpuNs = 1e9 * cpuSeconds / (rounds * blocksPerRound * block);
    cost.rounds = rounds;
    report.equalResult(plugin.component->setActive(0), kResultOk, "setActive(false)");
    report.equalResult(plugin.component->terminate(), kResultOk, "terminate after measuring");
    return cost;
}

// Each scenario makes its own instances and names itself in the report, so a failure in one does
// not keep the next from running. The timing in measureSteadyCost is not among them, since it
// answers numbers and not only checks.
void runAllScenarios(IPluginFactory* factory, HostReport& report) {
    checkFactory(factory, report);
    // checkFactory has already recorded the missing factory, and every scenario below calls
    // through the pointer.
    if (!factory) return;
    checkInstanceCreation(factory, report);
    checkLifecycle(factory, report);
    checkBuses(factory, report);
    checkParameters(factory, report);
    checkState(factory, report);
    checkBadState(factory, report);
    checkProcessing(factory, report);
    checkCompressionLevel(factory, report);
    checkBadProcessing(factory, report);
    checkLongBlocks(factory, report);
    checkHotInput(factory, report);
}

} // namespace testhost
