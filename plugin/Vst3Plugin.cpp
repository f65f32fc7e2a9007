// The VST3 plug-in object: interface dispatch, lifecycle, buses, processing, parameters and the state
// stream, each turned into calls of the plug-in core.
#include "plugin/Vst3Plugin.h"

#include "plugin/BackendUsers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qza {

namespace vst3_plugin {

constexpr size_t kMaxStateBytes = PluginCore::kMaxStateBytes;
constexpr int32 kStateChunk = 4096;
constexpr size_t kTextChars = 128; // String128, and the byte buffers texts pass through

// The transport details the processor can use.
enum ContextRequirements : uint32 {
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedTransportState = 1 << 10,
};

constexpr int16 kControllerAftertouch = 128;
constexpr int16 kControllerPitchBend = 129;

// Widens ASCII into a NUL-terminated UTF-16 field of `capacity` units.
void widen(const char* text, TChar* out, size_t capacity = kTextChars) {
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < capacity; ++i) {
        out[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
    }
    out[i] = 0;
}

// Narrows UTF-16 by keeping the low byte of each unit.
void narrow(const TChar* text, char* out, size_t capacity = kTextChars) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < capacity; ++i)
        out[i] = static_cast<char>(text[i] & 0xFF);
    out[i] = '\0';
}

// A host double as a float without overflow: out-of-range values saturate, NaN stays NaN.
float toFloat(double v) noexcept {
    if (std::isnan(v)) return static_cast<float>(v);
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

bool channelsPresent(const AudioBusBuffers& bus, uint32_t needed) noexcept {
    if (needed == 0) return true;
    if (bus.numChannels < static_cast<int32>(needed) || bus.channelBuffers32 == nullptr) return false;
    for (uint32_t c = 0; c < needed; ++c) {
        if (bus.channelBuffers32[c] == nullptr) return false;
    }
    return true;
}

SpeakerArrangement arrangementOf(uint32_t channels) noexcept {
    return channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
}

// Reads a stream that cannot tell its size: 4096 bytes at a time until a read gives nothing.
tresult readChunks(IBStream* stream, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    size_t capacity = 0;
    size = 0;
    for (;;) {
        if (size + kStateChunk > capacity) {
            const size_t grown =
                std::min(std::max(capacity * 2, size_t(65536)), kMaxStateBytes + kStateChunk);
            std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
            if (!larger) return kOutOfMemory;
            if (size > 0) std::memcpy(larger.get(), bytes.get(), size);
            bytes = std::move(larger);
            capacity = grown;
        }
        int32 got = 0;
        if (stream->read(bytes.get() + size, kStateChunk, &got) != kResultOk || got <= 0) return kResultOk;
        size += static_cast<size_t>(std::min(got, kStateChunk));
        if (size > kMaxStateBytes) return kResultFalse;
    }
}

} // namespace vst3_plugin

namespace vst3 {

bool toMidiEvent(const Event& in, MidiEvent& out) noexcept {
    out = MidiEvent{};
    out.sampleOffset = std::max(in.sampleOffset, 0);
    switch (in.type) {
    case Event::kNoteOnEvent:
        out.kind = MidiEvent::kNoteOn;
        out.data1 = static_cast<uint8_t>(in.noteOn.pitch);
        out.data2 = static_cast<uint8_t>(in.noteOn.channel);
        out.value = in.noteOn.velocity;
        return true;
    case Event::kNoteOffEvent:
        out.kind = MidiEvent::kNoteOff;
        out.data1 = static_cast<uint8_t>(in.noteOff.pitch);
        out.data2 = static_cast<uint8_t>(in.noteOff.channel);
        out.value = in.noteOff.velocity;
        return true;
    case Event::kPolyPressureEvent:
        out.kind = MidiEvent::kPolyPressure;
        out.data1 = static_cast<uint8_t>(in.polyPressure.pitch);
        out.data2 = static_cast<uint8_t>(in.polyPressure.channel);
        out.value = in.polyPressure.pressure;
        return true;
    default:
        return false;
    }
}

MidiEvent pseudoParamEvent(uint32_t index, int32_t sampleOffset, float value) noexcept {
    MidiEvent e;
    e.sampleOffset = std::max(sampleOffset, 0);
    e.data2 = 0;
    if (index == uint32_t(vst3_plugin::kControllerPitchBend)) {
        e.kind = MidiEvent::kPitchBend;
        e.value = 2.0f * value - 1.0f;
    } else if (index == uint32_t(vst3_plugin::kControllerAftertouch)) {
        e.kind = MidiEvent::kChannelAftertouch;
        e.value = value;
    } else {
        e.kind = MidiEvent::kController;
        e.data1 = static_cast<uint8_t>(index);
        e.value = value;
    }
    return e;
}

Event toHostEvent(const MidiEvent& in) noexcept {
    Event e{};
    e.sampleOffset = in.sampleOffset;
    const auto channel = static_cast<int16>(in.data2);
    const auto pitch = static_cast<int16>(in.data1);
    switch (in.kind) {
    case MidiEvent::kNoteOn:
        e.type = Event::kNoteOnEvent;
        e.noteOn = NoteOnEvent{channel, pitch, 0.0f, in.value, 0, -1};
        return e;
    case MidiEvent::kNoteOff:
        e.type = Event::kNoteOffEvent;
        e.noteOff = NoteOffEvent{channel, pitch, in.value, -1, 0.0f};
        return e;
    case MidiEvent::kPolyPressure:
        e.type = Event::kPolyPressureEvent;
        e.polyPressure = PolyPressureEvent{channel, pitch, in.value, -1};
        return e;
    default:
        break;
    }
    e.type = Event::kLegacyMIDICCOutEvent;
    e.midiCCOut.channel = static_cast<int8>(in.data2);
    if (in.kind == MidiEvent::kController || in.kind == MidiEvent::kChannelAftertouch) {
        e.midiCCOut.controlNumber =
            in.kind == MidiEvent::kController ? in.data1 : uint8(vst3_plugin::kControllerAftertouch);
        const double v = std::trunc(127.0 * double(in.value) + 0.5);
        e.midiCCOut.value = static_cast<int8>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 127.0));
        return e;
    }
    e.midiCCOut.controlNumber = uint8(vst3_plugin::kControllerPitchBend);
    const double bend = std::trunc((0.5 * double(in.value) + 0.5) * 16383.0 + 0.5);
    const int32 v14 = static_cast<int32>(std::clamp(std::isnan(bend) ? 8192.0 : bend, 0.0, 16383.0));
    e.midiCCOut.value = static_cast<int8>(v14 & 0x7F);
    e.midiCCOut.value2 = static_cast<int8>(v14 >> 7);
    return e;
}

Transport toTransport(const ProcessContext* context) noexcept {
    Transport t;
    if (context == nullptr) return t;
    const uint32 state = context->state;
    t.hasContext = 1;
    t.playing = (state & ProcessContext::kPlaying) != 0;
    t.recording = (state & ProcessContext::kRecording) != 0;
    t.projectTimeSamples = context->projectTimeSamples;
    t.projectTimeSamplesValid = 1;
    if (state & ProcessContext::kTempoValid) t.tempo = context->tempo;
    if (state & ProcessContext::kProjectTimeMusicValid) t.projectTimeMusic = context->projectTimeMusic;
    if (state & ProcessContext::kBarPositionValid) {
        t.barPositionMusic = context->barPositionMusic;
        t.barPositionValid = 1;
    }
    if (state & ProcessContext::kCycleValid) {
        t.cycleStartMusic = context->cycleStartMusic;
        t.cycleEndMusic = context->cycleEndMusic;
        t.cycleValid = 1;
        t.cycleActive = (state & ProcessContext::kCycleActive) != 0;
    }
    if (state & ProcessContext::kTimeSigValid) {
        t.timeSigNumerator = context->timeSigNumerator;
        t.timeSigDenominator = context->timeSigDenominator;
    }
    return t;
}

} // namespace vst3

Vst3Plugin::Vst3Plugin(const PluginDescriptor* descriptor, ProcessorFactory processors)
    : descriptor_(descriptor), processorFactory_(processors) {
    for (auto& v : midiParamValues_)
        v.store(0.0f, std::memory_order_relaxed);
}

Vst3Plugin::~Vst3Plugin() {
    if (isInitialized()) qz::releaseBackend();
}

// --- FUnknown ---

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (FUnknown::iid.equals(iid) || IPluginBase::iid.equals(iid) || IComponent::iid.equals(iid)) {
        found = static_cast<IComponent*>(this);
    } else if (IAudioProcessor::iid.equals(iid)) {
        found = static_cast<IAudioProcessor*>(this);
    } else if (IProcessContextRequirements::iid.equals(iid)) {
        found = static_cast<IProcessContextRequirements*>(this);
    } else if (IEditController::iid.equals(iid)) {
        found = static_cast<IEditController*>(this);
    } else if (IMidiMapping::iid.equals(iid) && listsMidiParams()) {
        found = static_cast<IMidiMapping*>(this);
    }
    *obj = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3Plugin::addRef() {
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API Vst3Plugin::release() {
    const uint32 count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

// --- IPluginBase ---

tresult PLUGIN_API Vst3Plugin::initialize(FUnknown*) {
    if (isInitialized()) return kResultOk;
    if (!core_.initialize(descriptor_, processorFactory_)) return kInternalError;
    for (auto& v : midiParamValues_)
        v.store(0.0f, std::memory_order_relaxed);
    sidechainActive_.store(0, std::memory_order_relaxed);
    qz::retainBackend();
    initialized_.store(true, std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::terminate() {
    if (isInitialized()) {
        // The core is emptied, not destroyed: the object stays whole for a later initialize or release.
        initialized_.store(false, std::memory_order_relaxed);
        core_.destroy();
        auxScratch_.reset();
        qz::releaseBackend();
    }
    componentHandler_ = nullptr;
    return kResultOk;
}

// --- IComponent ---

tresult PLUGIN_API Vst3Plugin::getControllerClassId(TUID) {
    return kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::setIoMode(IoMode) {
    return kResultOk;
}

int32 PLUGIN_API Vst3Plugin::getBusCount(MediaType type, BusDirection dir) {
    const PluginDescriptor& d = *descriptor_;
    if (type == kAudio && dir == kInput) {
        if (d.mainInputChannels == 0) return 0;
        return d.sidechainChannels > 0 ? 2 : 1;
    }
    if (type == kAudio && dir == kOutput) return d.mainOutputChannels == 0 ? 0 : 1 + d.extraOutputBuses;
    if (type == kEvent && dir == kInput) return hasEventInput() ? 1 : 0;
    if (type == kEvent && dir == kOutput) return d.midiOutput ? 1 : 0;
    return 0;
}

bool Vst3Plugin::describeBus(MediaType type, BusDirection dir, int32 index, BusInfo& bus) const {
    const PluginDescriptor& d = *descriptor_;
    const char* name = nullptr;
    char numbered[32];
    bus = BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    if (type == kAudio && dir == kInput && index == 0 && d.mainInputChannels > 0) {
        bus.channelCount = d.mainInputChannels;
        name = "Input";
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
    } else if (type == kAudio && dir == kInput && index == 1 && d.sidechainChannels > 0 &&
               d.mainInputChannels > 0) {
        bus.channelCount = d.sidechainChannels;
        name = "Sidechain";
        bus.busType = kAux;
    } else if (type == kAudio && dir == kOutput && index == 0 && d.mainOutputChannels > 0) {
        bus.channelCount = d.mainOutputChannels;
        name = "Output";
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
    } else if (type == kAudio && dir == kOutput && index >= 1 && index <= d.extraOutputBuses &&
               d.mainOutputChannels > 0) {
        bus.channelCount = 2;
        std::snprintf(numbered, sizeof(numbered), "Out %d", static_cast<int>(index) + 1);
        name = numbered;
        bus.busType = kAux;
    } else if (type == kEvent && dir == kInput && index == 0 && hasEventInput()) {
        bus.channelCount = 16;
        name = "Events";
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
    } else if (type == kEvent && dir == kOutput && index == 0 && d.midiOutput) {
        bus.channelCount = 16;
        name = "MIDI Out";
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
    } else {
        return false;
    }
    vst3_plugin::widen(name, bus.name);
    return true;
}

tresult PLUGIN_API Vst3Plugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    BusInfo info;
    if (!describeBus(type, dir, index, info)) return kInvalidArgument;
    bus = info;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API Vst3Plugin::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusInfo info;
    if (!describeBus(type, dir, index, info)) return kInvalidArgument;
    if (type == kAudio && dir == kInput && index == 1)
        sidechainActive_.store(state != 0, std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setActive(TBool state) {
    if (!isInitialized()) return kNotInitialized;
    if (state) core_.reset();
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setState(IBStream* stream) {
    if (stream == nullptr) return kInvalidArgument;
    if (!isInitialized()) return kNotInitialized;

    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int64 end = 0;
    if (stream->seek(0, IBStream::kIBSeekEnd, &end) == kResultOk && end > 0 &&
        end <= static_cast<int64>(vst3_plugin::kMaxStateBytes) &&
        stream->seek(0, IBStream::kIBSeekSet, nullptr) == kResultOk) {
        size = static_cast<size_t>(end);
        bytes.reset(new (std::nothrow) uint8_t[size]);
        if (!bytes) return kOutOfMemory;
        int32 got = 0;
        // A stream that delivers fewer bytes than it reported has ended early.
        if (stream->read(bytes.get(), static_cast<int32>(size), &got) != kResultOk ||
            got != static_cast<int32>(size)) {
            return kResultFalse;
        }
    } else {
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        const tresult result = vst3_plugin::readChunks(stream, bytes, size);
        if (result != kResultOk) return result;
    }
    if (size == 0) return kResultFalse;
    return core_.setState(bytes.get(), size) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getState(IBStream* stream) {
    if (stream == nullptr) return kInvalidArgument;
    if (!isInitialized()) return kNotInitialized;
    const size_t size = core_.getStateSize();
    if (size == 0 || size > vst3_plugin::kMaxStateBytes) return kResultFalse;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return kOutOfMemory;
    const size_t written = core_.getState(bytes.get(), size);
    if (written == 0) return kResultFalse;
    int32 stored = 0;
    const tresult result = stream->write(bytes.get(), static_cast<int32>(written), &stored);
    if (result != kResultOk) return result;
    return stored == static_cast<int32>(written) ? kResultOk : kResultFalse;
}

// --- IAudioProcessor ---

tresult PLUGIN_API Vst3Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) {
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return kInvalidArgument;
    const PluginDescriptor& d = *descriptor_;
    const int32 minIns = d.mainInputChannels > 0 ? 1 : 0;
    const int32 maxIns = d.sidechainChannels > 0 ? 2 : minIns;
    const int32 minOuts = d.mainOutputChannels > 0 ? 1 : 0;
    const int32 maxOuts = 1 + d.extraOutputBuses;
    if (numIns < minIns || numIns > maxIns || numOuts < minOuts || numOuts > maxOuts) return kResultFalse;
    if (numIns > 0 && inputs[0] != vst3_plugin::arrangementOf(d.mainInputChannels)) return kResultFalse;
    if (numIns > 1 && inputs[1] != vst3_plugin::arrangementOf(d.sidechainChannels)) return kResultFalse;
    if (numOuts > 0 && outputs[0] != vst3_plugin::arrangementOf(d.mainOutputChannels)) return kResultFalse;
    for (int32 i = 1; i < numOuts; ++i) {
        if (outputs[i] != SpeakerArr::kStereo) return kResultFalse;
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    const PluginDescriptor& d = *descriptor_;
    if (dir == kInput && index == 0 && d.mainInputChannels > 0) {
        arr = vst3_plugin::arrangementOf(d.mainInputChannels);
        return kResultOk;
    }
    if (dir == kInput && index == 1 && d.sidechainChannels > 0 && d.mainInputChannels > 0) {
        arr = vst3_plugin::arrangementOf(d.sidechainChannels);
        return kResultOk;
    }
    if (dir == kOutput && index == 0 && d.mainOutputChannels > 0) {
        arr = vst3_plugin::arrangementOf(d.mainOutputChannels);
        return kResultOk;
    }
    if (dir == kOutput && index >= 1 && index <= d.extraOutputBuses && d.mainOutputChannels > 0) {
        arr = SpeakerArr::kStereo;
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API Vst3Plugin::getLatencySamples() {
    if (!isInitialized()) return 0;
    return static_cast<uint32>(std::max(core_.processor()->getLatencySamples(), 0));
}

tresult PLUGIN_API Vst3Plugin::setupProcessing(Vst::ProcessSetup& setup) {
    if (!isInitialized()) return kNotInitialized;
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate)) {
        return kInvalidArgument;
    }
    const PluginDescriptor& d = *descriptor_;
    const auto maxBlock = static_cast<uint32_t>(setup.maxSamplesPerBlock);
    std::unique_ptr<float[]> scratch;
    if (d.extraOutputBuses > 0) {
        scratch.reset(new (std::nothrow) float[2 * size_t(maxBlock)]);
        if (!scratch) return kOutOfMemory;
        std::fill_n(scratch.get(), 2 * size_t(maxBlock), 0.0f);
    }
    const qza::ProcessSetup coreSetup{setup.sampleRate,     maxBlock,           d.mainInputChannels,
                                      d.mainOutputChannels, d.extraOutputBuses, d.sidechainChannels};
    // The rate and layout were checked above, so the core can only fail to allocate.
    if (!core_.setupProcessing(coreSetup)) return kOutOfMemory;
    auxScratch_ = std::move(scratch);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setProcessing(TBool) {
    return kResultOk;
}

void Vst3Plugin::takeParameterChanges(IParameterChanges* changes) noexcept {
    if (changes == nullptr) return;
    ParamStore& store = core_.store();
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        // Automation applies once per block: only the last point counts.
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
        const ParamID id = queue->getParameterId();
        if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount) {
            const uint32_t k = id - kMidiParamBase;
            const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
            midiParamValues_[k].store(v, std::memory_order_relaxed);
            if (eventCount_ < PluginCore::kMaxEvents)
                events_[eventCount_++] = vst3::pseudoParamEvent(k, offset, v);
            continue;
        }
        const int32 index = store.indexOfId(id);
        if (index >= 0) store.setNormalized(index, static_cast<float>(std::clamp(value, 0.0, 1.0)));
    }
}

void Vst3Plugin::takeEvents(IEventList* events) noexcept {
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count && eventCount_ < PluginCore::kMaxEvents; ++i) {
        Event e{};
        if (events->getEvent(i, e) != kResultOk) continue;
        MidiEvent m;
        if (vst3::toMidiEvent(e, m)) events_[eventCount_++] = m;
    }
}

void Vst3Plugin::silenceOutputs(const ProcessData& data) const noexcept {
    if (data.outputs == nullptr) return;
    const auto frames = static_cast<size_t>(data.numSamples);
    for (int32 b = 0; b < data.numOutputs; ++b) {
        const AudioBusBuffers& bus = data.outputs[b];
        if (bus.channelBuffers32 == nullptr) continue;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            if (bus.channelBuffers32[c] != nullptr) std::fill_n(bus.channelBuffers32[c], frames, 0.0f);
        }
    }
}

float* const* Vst3Plugin::mapOutputs(const ProcessData& data) noexcept {
    const PluginDescriptor& d = *descriptor_;
    uint32_t n = 0;
    for (uint32_t c = 0; c < d.mainOutputChannels; ++c)
        outputChannels_[n++] = data.outputs[0].channelBuffers32[c];
    const size_t frames = core_.setup().maxBlockSize;
    for (uint32_t k = 1; k <= d.extraOutputBuses; ++k) {
        const bool given =
            static_cast<int32>(k) < data.numOutputs && vst3_plugin::channelsPresent(data.outputs[k], 2);
        outputChannels_[n++] = given ? data.outputs[k].channelBuffers32[0] : auxScratch_.get();
        outputChannels_[n++] = given ? data.outputs[k].channelBuffers32[1] : auxScratch_.get() + frames;
    }
    return outputChannels_;
}

void Vst3Plugin::bindSidechain(const ProcessData& data) noexcept {
    const uint16_t wanted = descriptor_->sidechainChannels;
    if (wanted == 0) return;
    const bool given = sidechainActive_.load(std::memory_order_relaxed) != 0 && data.numInputs > 1 &&
                       data.inputs[1].numChannels >= wanted && data.inputs[1].channelBuffers32 != nullptr;
    if (!given) {
        core_.bindSidechain(nullptr, 0);
        return;
    }
    core_.bindSidechain(data.inputs[1].channelBuffers32, static_cast<uint32_t>(data.inputs[1].numChannels));
}

void Vst3Plugin::sendOutputEvents(IEventList* out) noexcept {
    const MidiEvent* events = core_.outEvents();
    const uint32_t count = core_.outEventCount();
    for (uint32_t i = 0; i < count; ++i) {
        Event e = vst3::toHostEvent(events[i]);
        out->addEvent(e);
    }
}

tresult PLUGIN_API Vst3Plugin::process(ProcessData& data) {
    if (!isInitialized()) return kNotInitialized;
    if (data.symbolicSampleSize != kSample32 || data.numSamples < 0) return kInvalidArgument;

    eventCount_ = 0;
    takeParameterChanges(data.inputParameterChanges);
    takeEvents(data.inputEvents);
    if (data.numSamples == 0) return kResultOk;

    const auto frames = static_cast<uint32_t>(data.numSamples);
    if (frames > core_.setup().maxBlockSize) {
        // Nothing beyond the promised block size was prepared: answer with silence.
        silenceOutputs(data);
        return kResultOk;
    }

    // A block whose main buses are missing or short is left alone.
    const PluginDescriptor& d = *descriptor_;
    const float* const* inputs = nullptr;
    if (d.mainInputChannels > 0) {
        if (data.numInputs < 1 || data.inputs == nullptr ||
            !vst3_plugin::channelsPresent(data.inputs[0], d.mainInputChannels)) {
            return kResultOk;
        }
        inputs = data.inputs[0].channelBuffers32;
    }
    float* const* outputs = nullptr;
    if (d.mainOutputChannels > 0) {
        if (data.numOutputs < 1 || data.outputs == nullptr ||
            !vst3_plugin::channelsPresent(data.outputs[0], d.mainOutputChannels)) {
            return kResultOk;
        }
        outputs = d.extraOutputBuses > 0 ? mapOutputs(data) : data.outputs[0].channelBuffers32;
    }

    const Transport transport = vst3::toTransport(data.processContext);
    bindSidechain(data);
    const bool ran = core_.process(inputs, outputs, frames, transport, events_, eventCount_);
    if (ran && data.outputEvents != nullptr && d.midiOutput) sendOutputEvents(data.outputEvents);

    if (data.outputs != nullptr) {
        for (int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = 0;
    }
    return kResultOk;
}

uint32 PLUGIN_API Vst3Plugin::getTailSamples() {
    if (!isInitialized()) return 0;
    const double tail = double(core_.processor()->getTailSeconds()) * core_.setup().sampleRate;
    if (!(tail > 0.0)) return 0;
    return tail >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32>(tail);
}

// --- IProcessContextRequirements ---

uint32 PLUGIN_API Vst3Plugin::getProcessContextRequirements() {
    using namespace vst3_plugin;
    return kNeedProjectTimeMusic | kNeedBarPositionMusic | kNeedCycleMusic | kNeedTempo | kNeedTimeSignature |
           kNeedTransportState;
}

// --- IEditController ---

tresult PLUGIN_API Vst3Plugin::setComponentState(IBStream*) {
    return kResultOk;
}

int32 PLUGIN_API Vst3Plugin::getParameterCount() {
    return descriptor_->paramCount + (listsMidiParams() ? int32(kMidiParamCount) : 0);
}

int32_t Vst3Plugin::indexOfId(ParamID id) const noexcept {
    return core_.store().indexOfId(id);
}

tresult PLUGIN_API Vst3Plugin::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (!isInitialized()) return kNotInitialized;
    const int32 count = descriptor_->paramCount;
    ParameterInfo out{};
    if (paramIndex >= 0 && paramIndex < count) {
        const ParamSpec& p = descriptor_->params[paramIndex];
        out.id = static_cast<ParamID>(p.id);
        vst3_plugin::widen(p.name, out.title);
        vst3_plugin::widen(p.name, out.shortTitle);
        vst3_plugin::widen(p.units, out.units);
        out.stepCount = p.stepCount;
        out.defaultNormalizedValue = core_.store().plainToNormalized(paramIndex, p.defaultValue);
        if (p.flags & kParamAutomatable) out.flags |= ParameterInfo::kCanAutomate;
        if (p.flags & kParamBypass) out.flags |= ParameterInfo::kIsBypass;
        if (p.flags & kParamHidden) out.flags |= ParameterInfo::kIsHidden;
        info = out;
        return kResultOk;
    }
    if (!listsMidiParams() || paramIndex < count || paramIndex >= count + int32(kMidiParamCount)) {
        return kInvalidArgument;
    }
    const int32 k = paramIndex - count;
    char name[32];
    if (k == vst3_plugin::kControllerPitchBend) {
        std::snprintf(name, sizeof(name), "MIDI Pitch Bend");
    } else if (k == vst3_plugin::kControllerAftertouch) {
        std::snprintf(name, sizeof(name), "MIDI Aftertouch");
    } else {
        std::snprintf(name, sizeof(name), "MIDI CC %d", static_cast<int>(k));
    }
    out.id = kMidiParamBase + static_cast<ParamID>(k);
    vst3_plugin::widen(name, out.title);
    vst3_plugin::widen(name, out.shortTitle);
    out.defaultNormalizedValue = k == vst3_plugin::kControllerPitchBend ? 0.5 : 0.0;
    out.flags = ParameterInfo::kIsHidden;
    info = out;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) {
    if (string == nullptr) return kInvalidArgument;
    if (!isInitialized()) return kNotInitialized;
    const int32_t index = indexOfId(id);
    if (index < 0) return kInvalidArgument;
    const ParamStore& store = core_.store();
    const float plain = store.normalizedToPlain(index, vst3_plugin::toFloat(valueNormalized));
    char text[vst3_plugin::kTextChars] = {};
    store.formatValue(index, plain, text, sizeof(text));
    vst3_plugin::widen(text, string);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (string == nullptr) return kInvalidArgument;
    if (!isInitialized()) return kNotInitialized;
    const int32_t index = indexOfId(id);
    if (index < 0) return kInvalidArgument;
    char text[vst3_plugin::kTextChars];
    vst3_plugin::narrow(string, text);
    float plain = 0.0f;
    const ParamStore& store = core_.store();
    if (!store.parseValue(index, text, &plain)) return kResultFalse;
    valueNormalized = store.plainToNormalized(index, plain);
    return kResultOk;
}

ParamValue PLUGIN_API Vst3Plugin::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    if (!isInitialized()) return 0.0;
    const int32_t index = indexOfId(id);
    if (index < 0) return 0.0;
    return core_.store().normalizedToPlain(index, vst3_plugin::toFloat(valueNormalized));
}

ParamValue PLUGIN_API Vst3Plugin::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (!isInitialized()) return 0.0;
    const int32_t index = indexOfId(id);
    if (index < 0) return 0.0;
    return core_.store().plainToNormalized(index, vst3_plugin::toFloat(plainValue));
}

ParamValue PLUGIN_API Vst3Plugin::getParamNormalized(ParamID id) {
    if (!isInitialized()) return 0.0;
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount) {
        return midiParamValues_[id - kMidiParamBase].load(std::memory_order_relaxed);
    }
    const int32_t index = indexOfId(id);
    if (index < 0) return 0.0;
    const ParamStore& store = core_.store();
    return store.plainToNormalized(index, store.plain(index));
}

tresult PLUGIN_API Vst3Plugin::setParamNormalized(ParamID id, ParamValue value) {
    if (!isInitialized()) return kNotInitialized;
    if (!std::isfinite(value)) return kInvalidArgument;
    const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount) {
        midiParamValues_[id - kMidiParamBase].store(v, std::memory_order_relaxed);
        return kResultOk;
    }
    const int32_t index = indexOfId(id);
    if (index < 0) return kInvalidArgument;
    core_.store().setNormalized(index, v);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setComponentHandler(IComponentHandler* handler) {
    componentHandler_ = handler;
    return kResultOk;
}

IPlugView* PLUGIN_API Vst3Plugin::createView(FIDString) {
    return nullptr;
}

// --- IMidiMapping ---

tresult PLUGIN_API Vst3Plugin::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) {
    if (descriptor_->mainInputChannels != 0 || busIndex != 0 || channel != 0) return kResultFalse;
    if (midiControllerNumber < 0 || midiControllerNumber >= static_cast<CtrlNumber>(kMidiParamCount)) {
        return kResultFalse;
    }
    id = kMidiParamBase + static_cast<ParamID>(midiControllerNumber);
    return kResultOk;
}

} // namespace qza
