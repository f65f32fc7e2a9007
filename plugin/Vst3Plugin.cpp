// The VST3 plug-in object: interface dispatch, lifecycle, buses, processing, parameters and the state
// stream, each turned into calls of the plug-in core.
#include "plugin/Vst3Plugin.h"

#include "plugin/Vst3ViewBase.h"

#include "qz/platform/HostedWindows.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace qza {

namespace vst3_plugin {

// Both directions of the state stream keep to this limit: setState reads no more than this from a
// seekable stream, readChunks gives up past it, and getState refuses to write a larger blob.
constexpr size_t kMaxStateBytes = PluginCore::kMaxStateBytes;
constexpr Steinberg::int32 kStateChunk = 4096;
constexpr size_t kTextChars = 128; // String128, and the byte buffers texts pass through

// The transport details the processor can use.
enum ContextRequirements : Steinberg::uint32 {
    // The bit positions are fixed by the VST3 interface, because the host tests them in the mask
    // from getProcessContextRequirements. Together the six flags give 0x4DC.
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedTransportState = 1 << 10,
};

// MIDI controllers occupy 0 to 127, and VST3 numbers channel aftertouch and pitch bend right after
// them. The same numbers serve as offsets from kMidiParamBase and as indices into
// midiParamValues_.
constexpr Steinberg::int16 kControllerAftertouch = 128;
constexpr Steinberg::int16 kControllerPitchBend = 129;

// Widens ASCII into a NUL-terminated UTF-16 field of `capacity` units.
void widen(const char* text, Steinberg::TChar* out, size_t capacity = kTextChars) {
    // A null text gives an empty string. One unit is kept back for the terminator, so `capacity`
    // must be at least 1: with capacity 4, "Input" becomes "Inp" plus NUL.
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < capacity; ++i) {
        // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        out[i] = static_cast<Steinberg::TChar>(static_cast<unsigned char>(text[i]));
    }
    out[i] = 0;
}

// Narrows UTF-16 by keeping the low byte of each unit.
void narrow(const Steinberg::TChar* text, char* out, size_t capacity = kTextChars) {
    // Unlike widen, this dereferences `text` at once, so the caller must rule out null first. Unit
    // 0x0141 comes out as byte 0x41, and text beyond capacity - 1 units is cut off.
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < capacity; ++i)
        out[i] = static_cast<char>(text[i] & 0xFF);
    out[i] = '\0';
}

// A host double as a float without overflow: out-of-range values saturate, NaN stays NaN.
float toFloat(double v) noexcept {
    // NaN leaves before the clamp, which needs values that can be ordered.
    if (std::isnan(v)) return static_cast<float>(v);
    // Converting a double outside the float range is undefined behaviour in C++, so the clamp has
    // to come before the cast: 1e300 becomes FLT_MAX.
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Tells whether the first `needed` channels of a bus can be dereferenced. A bus may carry more
// than that: 6 channels pass when 2 are needed, and the rest are not looked at.
bool channelsPresent(const Steinberg::Vst::AudioBusBuffers& bus, uint32_t needed) noexcept {
    if (needed == 0) return true;
    // The comparison is signed, so a negative channel count from the host counts as too few
    // instead of turning into a huge unsigned number.
    if (bus.numChannels < static_cast<Steinberg::int32>(needed) || bus.channelBuffers32 == nullptr)
        return false;
    for (uint32_t c = 0; c < needed; ++c) {
        if (bus.channelBuffers32[c] == nullptr) return false;
    }
    return true;
}

// The layouts here are mono or stereo, so every count other than 1 maps to stereo, zero included.
// A caller must check that the bus exists before it asks.
Steinberg::Vst::SpeakerArrangement arrangementOf(uint32_t channels) noexcept {
    return channels == 1 ? Steinberg::Vst::SpeakerArr::kMono : Steinberg::Vst::SpeakerArr::kStereo;
}

// Reads until `size` bytes arrived or the stream reports its end (a read that gives nothing); a stream
// may deliver less than asked per call. False when a read fails.
bool readFully(Steinberg::IBStream* stream, uint8_t* into, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        // The stream interface counts in int32. Asking for at most 0x40000000 bytes (1 GiB) per
        // call keeps the cast positive however large `size` is.
        const auto want = static_cast<Steinberg::int32>(std::min<size_t>(size - got, 0x40000000));
        Steinberg::int32 n = 0;
        if (stream->read(into + got, want, &n) != Steinberg::kResultOk) return false;
        // An early end still returns true, with `got` below `size`. The caller has to compare the
        // two, as setState does.
        if (n <= 0) return true;
        // A stream that claims more bytes than were asked for is counted only up to `want`, so
        // `got` cannot pass `size` and the next write position stays inside the buffer.
        got += static_cast<size_t>(std::min(n, want));
    }
    return true;
}

// Reads a stream that cannot tell its size: 4096 bytes at a time until the stream reports its end. A
// failed read is an error, never the end of the data.
Steinberg::tresult readChunks(Steinberg::IBStream* stream, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    size_t capacity = 0;
    size = 0;
    for (;;) {
        // Each pass needs room for a full 4096-byte chunk before it reads. The first pass
        // allocates; at 65536 bytes read, 65536 + 4096 exceeds a 65536-byte buffer and it grows
        // again.
        if (size + kStateChunk > capacity) {
            // Capacity starts at 65536 and doubles, limited to the largest blob plus one chunk.
            // That limit is enough: the size check at the end of each pass means a new pass starts
            // with at most kMaxStateBytes, leaving a whole chunk free.
            const size_t grown =
                std::min(std::max(capacity * 2, size_t(65536)), kMaxStateBytes + kStateChunk);
            std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
            if (!larger) return Steinberg::kOutOfMemory;
            // The bytes read so far must be copied before the move below frees the old buffer. On
            // the first pass there is no old buffer, hence the size test.
            if (size > 0) std::memcpy(larger.get(), bytes.get(), size);
            bytes = std::move(larger);
            capacity = grown;
        }
        Steinberg::int32 got = 0;
        if (stream->read(bytes.get() + size, kStateChunk, &got) != Steinberg::kResultOk)
            return Steinberg::kResultFalse;
        if (got <= 0) return Steinberg::kResultOk;
        size += static_cast<size_t>(std::min(got, kStateChunk));
        // The spare chunk lets the read run just past the limit, so an oversized stream is noticed
        // and refused instead of being cut to a blob that looks complete.
        if (size > kMaxStateBytes) return Steinberg::kResultFalse;
    }
}

} // namespace vst3_plugin

namespace vst3 {

// Translates one host event into the core's form and returns false for kinds the core has no use
// for. `out` is reset in either case, so a false return leaves no stale data in it.
bool toMidiEvent(const Steinberg::Vst::Event& in, MidiEvent& out) noexcept {
    out = MidiEvent{};
    // Offsets before the block move to its first sample. eventsOfChunk later casts the offset to
    // unsigned, where a negative one would turn into a position far beyond the block.
    out.sampleOffset = std::max(in.sampleOffset, 0);
    switch (in.type) {
    case Steinberg::Vst::Event::kNoteOnEvent:
        out.kind = MidiEvent::kNoteOn;
        out.data1 = static_cast<uint8_t>(in.noteOn.pitch);
        // Throughout this conversion data1 carries the pitch and data2 the channel; toHostEvent
        // reads them back the same way.
        out.data2 = static_cast<uint8_t>(in.noteOn.channel);
        out.value = in.noteOn.velocity;
        return true;
    case Steinberg::Vst::Event::kNoteOffEvent:
        out.kind = MidiEvent::kNoteOff;
        out.data1 = static_cast<uint8_t>(in.noteOff.pitch);
        out.data2 = static_cast<uint8_t>(in.noteOff.channel);
        out.value = in.noteOff.velocity;
        return true;
    case Steinberg::Vst::Event::kPolyPressureEvent:
        out.kind = MidiEvent::kPolyPressure;
        out.data1 = static_cast<uint8_t>(in.polyPressure.pitch);
        out.data2 = static_cast<uint8_t>(in.polyPressure.channel);
        out.value = in.polyPressure.pressure;
        return true;
    default:
        return false;
    }
}

// Turns a value of one of the MIDI parameters into the MIDI event it stands for. `index` is the
// offset from kMidiParamBase: 0 to 127 a controller, 128 aftertouch, 129 pitch bend.
MidiEvent pseudoParamEvent(uint32_t index, int32_t sampleOffset, float value) noexcept {
    MidiEvent e;
    e.sampleOffset = std::max(sampleOffset, 0);
    // The channel is fixed at 0, which matches getMidiControllerAssignment: it hands out
    // parameters for channel 0 only.
    e.data2 = 0;
    if (index == uint32_t(vst3_plugin::kControllerPitchBend)) {
        e.kind = MidiEvent::kPitchBend;
        // Normalized 0..1 becomes a bend of -1..1 with the wheel at rest at 0: 0.5 gives 0, and
        // 0.75 gives 0.5.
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

// The reverse of toMidiEvent for events the core emits. Notes and poly pressure have VST3 events
// of their own; the other kinds travel as legacy MIDI controller events.
Steinberg::Vst::Event toHostEvent(const MidiEvent& in) noexcept {
    // Value-initialization zeroes the fields not set below, such as value2, which a plain
    // controller leaves unused.
    Steinberg::Vst::Event e{};
    e.sampleOffset = in.sampleOffset;
    const auto channel = static_cast<Steinberg::int16>(in.data2);
    const auto pitch = static_cast<Steinberg::int16>(in.data1);
    switch (in.kind) {
    case MidiEvent::kNoteOn:
        e.type = Steinberg::Vst::Event::kNoteOnEvent;
        // The fields are channel, pitch, tuning, velocity, length and note id. A note id of -1
        // tells the host that the note carries none.
        e.noteOn = Steinberg::Vst::NoteOnEvent{channel, pitch, 0.0f, in.value, 0, -1};
        return e;
    case MidiEvent::kNoteOff:
        e.type = Steinberg::Vst::Event::kNoteOffEvent;
        // The order differs from note-on: velocity comes third, then the note id, and tuning is
        // last.
        e.noteOff = Steinberg::Vst::NoteOffEvent{channel, pitch, in.value, -1, 0.0f};
        return e;
    case MidiEvent::kPolyPressure:
        e.type = Steinberg::Vst::Event::kPolyPressureEvent;
        e.polyPressure = Steinberg::Vst::PolyPressureEvent{channel, pitch, in.value, -1};
        return e;
    default:
        break;
    }
    e.type = Steinberg::Vst::Event::kLegacyMIDICCOutEvent;
    e.midiCCOut.channel = static_cast<Steinberg::int8>(in.data2);
    if (in.kind == MidiEvent::kController || in.kind == MidiEvent::kChannelAftertouch) {
        e.midiCCOut.controlNumber = in.kind == MidiEvent::kController
                                        ? in.data1
                                        : Steinberg::uint8(vst3_plugin::kControllerAftertouch);
        // Adding 0.5 before truncating rounds to the nearest of 128 steps: 0.5 gives 63.5 + 0.5 =
        // 64, and 1.0 gives 127.
        const double v = std::trunc(127.0 * double(in.value) + 0.5);
        // NaN is replaced by 0 and the rest clamped before the cast, because converting NaN or an
        // out-of-range double to an integer is undefined.
        e.midiCCOut.value = static_cast<Steinberg::int8>(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 127.0));
        return e;
    }
    // Whatever kind has not returned by now is sent as pitch bend.
    e.midiCCOut.controlNumber = Steinberg::uint8(vst3_plugin::kControllerPitchBend);
    // Maps -1..1 to the 14-bit range 0..16383. At rest, 0.5 * 16383 + 0.5 = 8192, which is the
    // MIDI centre; -1 gives 0 and 1 gives 16383.
    const double bend = std::trunc((0.5 * double(in.value) + 0.5) * 16383.0 + 0.5);
    // NaN falls back to the centre, 8192, so a bad value leaves the pitch unbent rather than
    // pulled to one end.
    const Steinberg::int32 v14 =
        static_cast<Steinberg::int32>(std::clamp(std::isnan(bend) ? 8192.0 : bend, 0.0, 16383.0));
    // The low 7 bits go first and the high 7 bits second, as in a MIDI pitch bend message: 8192
    // splits into 0 and 64, 16383 into 127 and 127.
    e.midiCCOut.value = static_cast<Steinberg::int8>(v14 & 0x7F);
    e.midiCCOut.value2 = static_cast<Steinberg::int8>(v14 >> 7);
    return e;
}

// Copies the host's transport into the core's form. A field whose valid bit is clear keeps the
// default of a fresh Transport, so the host's unset value does not get through.
Transport toTransport(const Steinberg::Vst::ProcessContext* context) noexcept {
    Transport t;
    // A host may pass no context at all; hasContext is then left at its default.
    if (context == nullptr) return t;
    const Steinberg::uint32 state = context->state;
    t.hasContext = 1;
    t.playing = (state & Steinberg::Vst::ProcessContext::kPlaying) != 0;
    t.recording = (state & Steinberg::Vst::ProcessContext::kRecording) != 0;
    t.projectTimeSamples = context->projectTimeSamples;
    // The sample position has no valid bit in VST3, so it counts as valid whenever a context is
    // given.
    t.projectTimeSamplesValid = 1;
    if (state & Steinberg::Vst::ProcessContext::kTempoValid) t.tempo = context->tempo;
    if (state & Steinberg::Vst::ProcessContext::kProjectTimeMusicValid)
        t.projectTimeMusic = context->projectTimeMusic;
    if (state & Steinberg::Vst::ProcessContext::kBarPositionValid) {
        t.barPositionMusic = context->barPositionMusic;
        t.barPositionValid = 1;
    }
    if (state & Steinberg::Vst::ProcessContext::kCycleValid) {
        t.cycleStartMusic = context->cycleStartMusic;
        t.cycleEndMusic = context->cycleEndMusic;
        t.cycleValid = 1;
        // The active flag is taken only together with a valid cycle range, so an active loop comes
        // with its start and end.
        t.cycleActive = (state & Steinberg::Vst::ProcessContext::kCycleActive) != 0;
    }
    if (state & Steinberg::Vst::ProcessContext::kTimeSigValid) {
        t.timeSigNumerator = context->timeSigNumerator;
        t.timeSigDenominator = context->timeSigDenominator;
    }
    return t;
}

} // namespace vst3

Vst3Plugin::Vst3Plugin(const PluginDescriptor* descriptor, ProcessorFactory processors)
    : descriptor_(descriptor), processorFactory_(processors) {
    // No other thread can see the object yet, so relaxed stores are enough.
    for (auto& v : midiParamValues_)
        v.store(0.0f, std::memory_order_relaxed);
}

// A host may drop its last reference without calling terminate. The flag shows whether that
// happened, so the instance counted by initialize is removed exactly once.
Vst3Plugin::~Vst3Plugin() {
    releaseComponentHandler();
    if (isInitialized()) qz::platform::removeInstance();
}

// --- FUnknown ---

Steinberg::tresult PLUGIN_API Vst3Plugin::queryInterface(const Steinberg::TUID iid, void** obj) {
    // Finds the requested interface and returns it with one reference added, which the caller must
    // release. On failure *obj is set to null.
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    void* found = nullptr;
    if (Steinberg::FUnknown::iid.equals(iid) || Steinberg::IPluginBase::iid.equals(iid) ||
        Steinberg::Vst::IComponent::iid.equals(iid)) {
        // The object inherits FUnknown and IPluginBase along several paths, so the cast must name
        // one. Going through IComponent each time also gives the single FUnknown address by which
        // COM-style identity is compared.
        found = static_cast<Steinberg::Vst::IComponent*>(this);
    } else if (Steinberg::Vst::IAudioProcessor::iid.equals(iid)) {
        found = static_cast<Steinberg::Vst::IAudioProcessor*>(this);
    } else if (Steinberg::Vst::IProcessContextRequirements::iid.equals(iid)) {
        found = static_cast<Steinberg::Vst::IProcessContextRequirements*>(this);
    } else if (Steinberg::Vst::IEditController::iid.equals(iid)) {
        // The same object serves as processor and edit controller, so both sides work on one
        // parameter store and no messages pass between them.
        found = static_cast<Steinberg::Vst::IEditController*>(this);
    } else if (Steinberg::Vst::IMidiMapping::iid.equals(iid) && listsMidiParams()) {
        found = static_cast<Steinberg::Vst::IMidiMapping*>(this);
    }
    *obj = found;
    if (found == nullptr) return Steinberg::kNoInterface;
    addRef();
    return Steinberg::kResultOk;
}

Steinberg::uint32 PLUGIN_API Vst3Plugin::addRef() {
    // Taking a further reference needs no ordering with other memory, so relaxed is enough. The
    // fetch returns the old count, hence the + 1.
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

Steinberg::uint32 PLUGIN_API Vst3Plugin::release() {
    // The release half publishes this thread's writes and the acquire half lets the last holder
    // see everyone's before it deletes. The count is kept in a local because members are gone
    // after the delete.
    const Steinberg::uint32 count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

// --- IPluginBase ---

Steinberg::tresult PLUGIN_API Vst3Plugin::initialize(Steinberg::FUnknown*) {
    // A repeated call succeeds without doing anything, so the instance count goes up once per
    // initialized period, matching the single removal in terminate or the destructor.
    if (isInitialized()) return Steinberg::kResultOk;
    if (!core_.initialize(descriptor_, processorFactory_)) return Steinberg::kInternalError;
    for (auto& v : midiParamValues_)
        v.store(0.0f, std::memory_order_relaxed);
    sidechainActive_.store(0, std::memory_order_relaxed);
    qz::platform::addInstance();
    // The flag is set last, after the core is ready. The methods that use the core test it first,
    // so a failed core initialization leaves them refusing calls.
    initialized_.store(true, std::memory_order_relaxed);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::terminate() {
    if (isInitialized()) {
        // The core is emptied, not destroyed: the object stays whole for a later initialize or release.
        initialized_.store(false, std::memory_order_relaxed);
        // The flag is already down here, so a call that arrives later returns before it touches
        // the emptied core.
        core_.destroy();
        auxScratch_.reset();
        qz::platform::removeInstance();
    }
    // Done even if initialize never succeeded, because setComponentHandler accepts a handler in
    // any state.
    releaseComponentHandler();
    return Steinberg::kResultOk;
}

// --- IComponent ---

Steinberg::tresult PLUGIN_API Vst3Plugin::getControllerClassId(Steinberg::TUID) {
    // There is no separate controller class to name; the host gets the controller by asking this
    // object for IEditController.
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::setIoMode(Steinberg::Vst::IoMode) {
    return Steinberg::kResultOk;
}

// The count must agree with describeBus, which describes the buses by index. A sidechain exists
// only beside a main input, and with no main output there are no audio outputs. A main output with
// 3 extra buses gives 4.
Steinberg::int32 PLUGIN_API Vst3Plugin::getBusCount(Steinberg::Vst::MediaType type,
                                                    Steinberg::Vst::BusDirection dir) {
    const PluginDescriptor& d = *descriptor_;
    if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kInput) {
        if (d.mainInputChannels == 0) return 0;
        return d.sidechainChannels > 0 ? 2 : 1;
    }
    if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kOutput)
        return d.mainOutputChannels == 0 ? 0 : 1 + d.extraOutputBuses;
    if (type == Steinberg::Vst::kEvent && dir == Steinberg::Vst::kInput) return hasEventInput() ? 1 : 0;
    if (type == Steinberg::Vst::kEvent && dir == Steinberg::Vst::kOutput) return d.midiOutput ? 1 : 0;
    return 0;
}

// The single source for bus details: getBusInfo returns them and activateBus uses the result to
// check that the bus exists. It depends on the descriptor alone, so it also works before
// initialize.
bool Vst3Plugin::describeBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) const {
    const PluginDescriptor& d = *descriptor_;
    const char* name = nullptr;
    // Declared outside the branches because `name` may point into it until the text is widened at
    // the end.
    char numbered[32];
    bus = Steinberg::Vst::BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kInput && index == 0 &&
        d.mainInputChannels > 0) {
        bus.channelCount = d.mainInputChannels;
        name = "Input";
        bus.busType = Steinberg::Vst::kMain;
        bus.flags = Steinberg::Vst::BusInfo::kDefaultActive;
    } else if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kInput && index == 1 &&
               d.sidechainChannels > 0 && d.mainInputChannels > 0) {
        // No kDefaultActive flag here: the sidechain starts inactive and is used only once the
        // host turns it on through activateBus.
        bus.channelCount = d.sidechainChannels;
        name = "Sidechain";
        bus.busType = Steinberg::Vst::kAux;
    } else if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kOutput && index == 0 &&
               d.mainOutputChannels > 0) {
        bus.channelCount = d.mainOutputChannels;
        name = "Output";
        bus.busType = Steinberg::Vst::kMain;
        bus.flags = Steinberg::Vst::BusInfo::kDefaultActive;
    } else if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kOutput && index >= 1 &&
               index <= d.extraOutputBuses && d.mainOutputChannels > 0) {
        bus.channelCount = 2;
        // Numbering counts the main output as the first, so index 1 is shown as "Out 2".
        std::snprintf(numbered, sizeof(numbered), "Out %d", static_cast<int>(index) + 1);
        name = numbered;
        bus.busType = Steinberg::Vst::kAux;
    } else if (type == Steinberg::Vst::kEvent && dir == Steinberg::Vst::kInput && index == 0 &&
               hasEventInput()) {
        // For an event bus the channel count means MIDI channels, not audio channels.
        bus.channelCount = 16;
        name = "Events";
        bus.busType = Steinberg::Vst::kMain;
        bus.flags = Steinberg::Vst::BusInfo::kDefaultActive;
    } else if (type == Steinberg::Vst::kEvent && dir == Steinberg::Vst::kOutput && index == 0 &&
               d.midiOutput) {
        bus.channelCount = 16;
        name = "MIDI Out";
        bus.busType = Steinberg::Vst::kMain;
        bus.flags = Steinberg::Vst::BusInfo::kDefaultActive;
    } else {
        return false;
    }
    vst3_plugin::widen(name, bus.name);
    return true;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::getBusInfo(Steinberg::Vst::MediaType type,
                                                     Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::BusInfo& bus) {
    // Filled locally and copied only on success, so a bad index leaves the host's structure as it
    // was.
    Steinberg::Vst::BusInfo info;
    if (!describeBus(type, dir, index, info)) return Steinberg::kInvalidArgument;
    bus = info;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::getRoutingInfo(Steinberg::Vst::RoutingInfo&,
                                                         Steinberg::Vst::RoutingInfo&) {
    return Steinberg::kNotImplemented;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::activateBus(Steinberg::Vst::MediaType type,
                                                      Steinberg::Vst::BusDirection dir,
                                                      Steinberg::int32 index, Steinberg::TBool state) {
    Steinberg::Vst::BusInfo info;
    if (!describeBus(type, dir, index, info)) return Steinberg::kInvalidArgument;
    // Only the sidechain has a state worth keeping: hostSidechain reads it in each block.
    // Activation of the other buses is accepted without being recorded, since process goes by the
    // buffers it is given.
    if (type == Steinberg::Vst::kAudio && dir == Steinberg::Vst::kInput && index == 1)
        sidechainActive_.store(state != 0, std::memory_order_relaxed);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::setActive(Steinberg::TBool state) {
    if (!isInitialized()) return Steinberg::kNotInitialized;
    // Activation resets the core, so audio from before a stop does not carry over. Deactivation
    // needs no work. A failed reset is reported as lack of memory.
    if (state && !core_.reset()) return Steinberg::kOutOfMemory;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::setState(Steinberg::IBStream* stream) {
    if (stream == nullptr) return Steinberg::kInvalidArgument;
    if (!isInitialized()) return Steinberg::kNotInitialized;

    // The blob starts where the host left the stream: a host may hand a stream positioned at this
    // plug-in's chunk inside a larger file. A stream left at its end (after the host wrote it) is read
    // from the start.
    Steinberg::int64 start = 0;
    // A stream that cannot tell its position is treated as being at 0.
    if (stream->tell(&start) != Steinberg::kResultOk || start < 0) start = 0;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    Steinberg::int64 end = 0;
    // Seeking to the end is the way to learn the length. It moves the read position, so the seek
    // back to `start` below must come before any read.
    const bool seekable =
        stream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end) == Steinberg::kResultOk && end >= 0;
    if (seekable) {
        // This also covers an empty stream: start and end are both 0, nothing is read, and the
        // size test further down rejects it.
        if (start >= end) start = 0;
        if (stream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk)
            return Steinberg::kResultFalse;
        // A blob is never longer than kMaxStateBytes; whatever follows it is not ours.
        const size_t wanted = static_cast<size_t>(std::min<Steinberg::int64>(
            end - start, static_cast<Steinberg::int64>(vst3_plugin::kMaxStateBytes)));
        // At least one byte is allocated, so an empty stream still gets a real buffer and a null
        // pointer can only mean that memory ran out.
        bytes.reset(new (std::nothrow) uint8_t[std::max<size_t>(wanted, 1)]);
        if (!bytes) return Steinberg::kOutOfMemory;
        if (!vst3_plugin::readFully(stream, bytes.get(), wanted, size) || size < wanted) {
            // A stream that delivers fewer bytes than it reported has ended early.
            stream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
            return Steinberg::kResultFalse;
        }
    } else {
        // Without a length the blob is read from the current position on, and its size is known
        // only when the stream ends.
        const Steinberg::tresult result = vst3_plugin::readChunks(stream, bytes, size);
        if (result != Steinberg::kResultOk) return result;
    }

    size_t consumed = 0;
    // The buffer may hold more than the blob, for example the rest of a larger file, so the core
    // reports how much it used. On failure the stream goes back to where the blob began.
    if (size == 0 || !core_.setState(bytes.get(), size, &consumed)) {
        stream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
        return Steinberg::kResultFalse;
    }
    // The host reads on after this plug-in's chunk: leave the stream just past the blob.
    stream->seek(start + static_cast<Steinberg::int64>(consumed), Steinberg::IBStream::kIBSeekSet, nullptr);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::getState(Steinberg::IBStream* stream) {
    if (stream == nullptr) return Steinberg::kInvalidArgument;
    if (!isInitialized()) return Steinberg::kNotInitialized;
    const size_t size = core_.getStateSize();
    // The size is checked before allocating, so that no blob is written which setState would be
    // too limited to read back in full.
    if (size == 0 || size > vst3_plugin::kMaxStateBytes) return Steinberg::kResultFalse;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return Steinberg::kOutOfMemory;
    // The core may write fewer bytes than it announced; only that many go to the stream. Zero
    // means it produced nothing, and the stream is not touched.
    const size_t written = core_.getState(bytes.get(), size);
    if (written == 0) return Steinberg::kResultFalse;
    Steinberg::int32 stored = 0;
    const Steinberg::tresult result =
        stream->write(bytes.get(), static_cast<Steinberg::int32>(written), &stored);
    if (result != Steinberg::kResultOk) return result;
    // A stream can report success and still store only part of the data, so a short write counts
    // as failure: a truncated state could not be restored.
    return stored == static_cast<Steinberg::int32>(written) ? Steinberg::kResultOk : Steinberg::kResultFalse;
}

// --- IAudioProcessor ---

Steinberg::tresult PLUGIN_API Vst3Plugin::setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                             Steinberg::int32 numIns,
                                                             Steinberg::Vst::SpeakerArrangement* outputs,
                                                             Steinberg::int32 numOuts) {
    if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return Steinberg::kInvalidArgument;
    const PluginDescriptor& d = *descriptor_;
    const Steinberg::int32 minIns = d.mainInputChannels > 0 ? 1 : 0;
    const Steinberg::int32 maxIns = d.sidechainChannels > 0 ? 2 : minIns;
    const Steinberg::int32 minOuts = d.mainOutputChannels > 0 ? 1 : 0;
    const Steinberg::int32 maxOuts = 1 + d.extraOutputBuses;
    if (numIns < minIns || numIns > maxIns || numOuts < minOuts || numOuts > maxOuts)
        return Steinberg::kResultFalse;
    if (numIns > 0 && inputs[0] != vst3_plugin::arrangementOf(d.mainInputChannels))
        return Steinberg::kResultFalse;
    if (numIns > 1 && inputs[1] != vst3_plugin::arrangementOf(d.sidechainChannels))
        return Steinberg::kResultFalse;
    if (numOuts > 0 && outputs[0] != vst3_plugin::arrangementOf(d.mainOutputChannels))
        return Steinberg::kResultFalse;
    // Each extra output is stereo, in agreement with describeBus and getBusArrangement.
    for (Steinberg::int32 i = 1; i < numOuts; ++i) {
        if (outputs[i] != Steinberg::Vst::SpeakerArr::kStereo) return Steinberg::kResultFalse;
    }
    return Steinberg::kResultOk;
}

// Uses the same existence conditions as describeBus, so a bus listed there also has an arrangement
// here. `arr` is written only on success.
Steinberg::tresult PLUGIN_API Vst3Plugin::getBusArrangement(Steinberg::Vst::BusDirection dir,
                                                            Steinberg::int32 index,
                                                            Steinberg::Vst::SpeakerArrangement& arr) {
    const PluginDescriptor& d = *descriptor_;
    if (dir == Steinberg::Vst::kInput && index == 0 && d.mainInputChannels > 0) {
        arr = vst3_plugin::arrangementOf(d.mainInputChannels);
        return Steinberg::kResultOk;
    }
    if (dir == Steinberg::Vst::kInput && index == 1 && d.sidechainChannels > 0 && d.mainInputChannels > 0) {
        arr = vst3_plugin::arrangementOf(d.sidechainChannels);
        return Steinberg::kResultOk;
    }
    if (dir == Steinberg::Vst::kOutput && index == 0 && d.mainOutputChannels > 0) {
        arr = vst3_plugin::arrangementOf(d.mainOutputChannels);
        return Steinberg::kResultOk;
    }
    if (dir == Steinberg::Vst::kOutput && index >= 1 && index <= d.extraOutputBuses &&
        d.mainOutputChannels > 0) {
        arr = Steinberg::Vst::SpeakerArr::kStereo;
        return Steinberg::kResultOk;
    }
    return Steinberg::kInvalidArgument;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::canProcessSampleSize(Steinberg::int32 symbolicSampleSize) {
    // Only 32-bit samples are accepted, because the processing code reads channelBuffers32
    // throughout.
    return symbolicSampleSize == Steinberg::Vst::kSample32 ? Steinberg::kResultOk : Steinberg::kResultFalse;
}

Steinberg::uint32 PLUGIN_API Vst3Plugin::getLatencySamples() {
    if (!isInitialized()) return 0;
    // The processor is reached only after the initialized check. A negative latency is raised to
    // 0, since the cast would otherwise report around four billion samples.
    return static_cast<Steinberg::uint32>(std::max(core_.processor()->getLatencySamples(), 0));
}

// Checks the host's setup, allocates, then sets up the core. This must succeed before process
// makes sound; until then process clears the outputs.
Steinberg::tresult PLUGIN_API Vst3Plugin::setupProcessing(Steinberg::Vst::ProcessSetup& setup) {
    if (!isInitialized()) return Steinberg::kNotInitialized;
    if (setup.symbolicSampleSize != Steinberg::Vst::kSample32) return Steinberg::kResultFalse;
    // The rate tests are written as negations so that NaN, for which every comparison is false, is
    // rejected too.
    if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0.0) ||
        !(setup.sampleRate <= PluginCore::kMaxSampleRate)) {
        return Steinberg::kInvalidArgument;
    }
    const PluginDescriptor& d = *descriptor_;
    // Longer host blocks are processed in pieces, so nothing needs more than the working block.
    const uint32_t maxBlock =
        std::min(static_cast<uint32_t>(setup.maxSamplesPerBlock), PluginCore::kMaxBlockSize);
    std::unique_ptr<float[]> scratch;
    // Scratch stands in for extra outputs the host does not supply. It holds one stereo pair, left
    // in the first maxBlock samples and right in the second, and all missing buses share it
    // because nobody reads it.
    if (d.extraOutputBuses > 0) {
        scratch.reset(new (std::nothrow) float[2 * size_t(maxBlock)]);
        if (!scratch) return Steinberg::kOutOfMemory;
        std::fill_n(scratch.get(), 2 * size_t(maxBlock), 0.0f);
    }
    const qza::ProcessSetup coreSetup{setup.sampleRate,     maxBlock,           d.mainInputChannels,
                                      d.mainOutputChannels, d.extraOutputBuses, d.sidechainChannels};
    // The rate and layout were checked above, so the core can only fail to allocate.
    if (!core_.setupProcessing(coreSetup)) return Steinberg::kOutOfMemory;
    // The old scratch is replaced only after the core has accepted the setup, since mapOutputs
    // finds the right channel by the core's block size.
    auxScratch_ = std::move(scratch);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::setProcessing(Steinberg::TBool) {
    return Steinberg::kResultOk;
}

// Moves the host's automation into the parameter store and turns changes of MIDI parameters into
// events. Runs on each process call before takeEvents, so these events come first in events_.
void Vst3Plugin::takeParameterChanges(Steinberg::Vst::IParameterChanges* changes) noexcept {
    if (changes == nullptr) return;
    ParamStore& store = core_.store();
    const Steinberg::int32 count = changes->getParameterCount();
    for (Steinberg::int32 i = 0; i < count; ++i) {
        Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const Steinberg::int32 points = queue->getPointCount();
        if (points <= 0) continue;
        // Automation applies once per block: only the last point counts.
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0.0;
        // A failed read or a value that is not finite drops this one queue; the others still
        // apply.
        if (queue->getPoint(points - 1, offset, value) != Steinberg::kResultOk || !std::isfinite(value))
            continue;
        const Steinberg::Vst::ParamID id = queue->getParameterId();
        // The MIDI parameters have their own id range and are not in the store. Testing the lower
        // bound first keeps the unsigned subtraction below from wrapping.
        if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount) {
            const uint32_t k = id - kMidiParamBase;
            const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
            midiParamValues_[k].store(v, std::memory_order_relaxed);
            // When the event array is full the value is still remembered for getParamNormalized,
            // but no event is added. The event keeps the offset of the point it came from.
            if (eventCount_ < PluginCore::kMaxEvents)
                events_[eventCount_++] = vst3::pseudoParamEvent(k, offset, v);
            continue;
        }
        const Steinberg::int32 index = store.indexOfId(id);
        // An id the store does not know gives a negative index and is skipped. The clamp absorbs
        // hosts that overshoot 0..1 slightly.
        if (index >= 0) store.setNormalized(index, static_cast<float>(std::clamp(value, 0.0, 1.0)));
    }
}

// Appends the host's notes after the parameter events already in events_. The two share one limit,
// and once it is reached the remaining host events are dropped.
void Vst3Plugin::takeEvents(Steinberg::Vst::IEventList* events) noexcept {
    if (events == nullptr) return;
    const Steinberg::int32 count = events->getEventCount();
    for (Steinberg::int32 i = 0; i < count && eventCount_ < PluginCore::kMaxEvents; ++i) {
        Steinberg::Vst::Event e{};
        if (events->getEvent(i, e) != Steinberg::kResultOk) continue;
        MidiEvent m;
        if (vst3::toMidiEvent(e, m)) events_[eventCount_++] = m;
    }
}

// Clears each buffer the host supplied, extra buses included, and skips null buses and channels,
// because it runs when the layout may be incomplete.
void Vst3Plugin::silenceOutputs(const Steinberg::Vst::ProcessData& data) const noexcept {
    if (data.outputs == nullptr) return;
    const auto frames = static_cast<size_t>(data.numSamples);
    for (Steinberg::int32 b = 0; b < data.numOutputs; ++b) {
        const Steinberg::Vst::AudioBusBuffers& bus = data.outputs[b];
        if (bus.channelBuffers32 == nullptr) continue;
        for (Steinberg::int32 c = 0; c < bus.numChannels; ++c) {
            if (bus.channelBuffers32[c] != nullptr) std::fill_n(bus.channelBuffers32[c], frames, 0.0f);
        }
    }
}

// Builds the flat channel list the core writes to: main channels first, then a pair per extra bus.
// The caller must already have checked the main bus. With a stereo main and two extra buses of
// which only the first is given, entries 0 to 3 are host buffers and 4 and 5 are scratch.
uint32_t Vst3Plugin::mapOutputs(const Steinberg::Vst::ProcessData& data) noexcept {
    const PluginDescriptor& d = *descriptor_;
    uint32_t n = 0;
    for (uint32_t c = 0; c < d.mainOutputChannels; ++c) {
        outputChannels_[n] = data.outputs[0].channelBuffers32[c];
        outputFromHost_[n++] = true;
    }
    const size_t frames = core_.setup().maxBlockSize;
    for (uint32_t k = 1; k <= d.extraOutputBuses; ++k) {
        // A bus counts only if both channels are usable; a half-supplied one goes to scratch as a
        // whole, so the core gets a valid pointer for each channel.
        const bool given = static_cast<Steinberg::int32>(k) < data.numOutputs &&
                           vst3_plugin::channelsPresent(data.outputs[k], 2);
        outputChannels_[n] = given ? data.outputs[k].channelBuffers32[0] : auxScratch_.get();
        // Records who owns the buffer, because process moves host pointers forward through the
        // block but must leave scratch pointers where they are.
        outputFromHost_[n++] = given;
        outputChannels_[n] = given ? data.outputs[k].channelBuffers32[1] : auxScratch_.get() + frames;
        outputFromHost_[n++] = given;
    }
    return n;
}

// Returns the host's sidechain channels, or null when the bus is undeclared, inactive or too
// narrow. Single channels in the returned array may still be null; process passes those on as
// null.
const float* const* Vst3Plugin::hostSidechain(const Steinberg::Vst::ProcessData& data) const noexcept {
    const uint16_t wanted = descriptor_->sidechainChannels;
    if (wanted == 0) return nullptr;
    const bool given = sidechainActive_.load(std::memory_order_relaxed) != 0 && data.numInputs > 1 &&
                       data.inputs[1].numChannels >= wanted && data.inputs[1].channelBuffers32 != nullptr;
    return given ? data.inputs[1].channelBuffers32 : nullptr;
}

// Picks the events that fall into one chunk and rebases them to its start. With 512-sample chunks,
// an event at 600 is skipped for the first chunk and gets offset 88 in the second. Events keep
// their order.
uint32_t Vst3Plugin::eventsOfChunk(uint32_t start, uint32_t length, bool last) noexcept {
    uint32_t count = 0;
    for (uint32_t i = 0; i < eventCount_; ++i) {
        const auto offset = static_cast<uint32_t>(events_[i].sampleOffset);
        // The last chunk also takes events a host placed beyond the block.
        if (offset < start || (!last && offset >= start + length)) continue;
        chunkEvents_[count] = events_[i];
        chunkEvents_[count++].sampleOffset = static_cast<int32_t>(offset - start);
    }
    return count;
}

// Sends the host what the core emitted for the chunk just processed. The core counts from the
// start of its chunk, so `start` is added: offset 10 in a chunk starting at 512 becomes 522.
void Vst3Plugin::sendOutputEvents(Steinberg::Vst::IEventList* out, uint32_t start) noexcept {
    const MidiEvent* events = core_.outEvents();
    const uint32_t count = core_.outEventCount();
    for (uint32_t i = 0; i < count; ++i) {
        Steinberg::Vst::Event e = vst3::toHostEvent(events[i]);
        e.sampleOffset += static_cast<Steinberg::int32>(start);
        out->addEvent(e);
    }
}

Steinberg::tresult PLUGIN_API Vst3Plugin::process(Steinberg::Vst::ProcessData& data) {
    if (!isInitialized()) return Steinberg::kNotInitialized;
    if (data.symbolicSampleSize != Steinberg::Vst::kSample32 || data.numSamples < 0)
        return Steinberg::kInvalidArgument;

    // The event list belongs to one call, so it is emptied before parameter changes and notes are
    // collected.
    eventCount_ = 0;
    takeParameterChanges(data.inputParameterChanges);
    takeEvents(data.inputEvents);
    // Hosts send empty blocks to deliver parameter changes without audio, so this return must come
    // after the changes have been taken.
    if (data.numSamples == 0) return Steinberg::kResultOk;

    // A block that cannot be processed (before setupProcessing, main buses missing or short) still must
    // not leave the host's output buffers holding whatever they held: they are cleared.
    const PluginDescriptor& d = *descriptor_;
    const bool inputsGiven =
        d.mainInputChannels == 0 || (data.numInputs >= 1 && data.inputs != nullptr &&
                                     vst3_plugin::channelsPresent(data.inputs[0], d.mainInputChannels));
    const bool outputsGiven =
        d.mainOutputChannels == 0 || (data.numOutputs >= 1 && data.outputs != nullptr &&
                                      vst3_plugin::channelsPresent(data.outputs[0], d.mainOutputChannels));
    if (!core_.prepared() || !inputsGiven || !outputsGiven) {
        silenceOutputs(data);
        return Steinberg::kResultOk;
    }
    const float* const* inputs = d.mainInputChannels > 0 ? data.inputs[0].channelBuffers32 : nullptr;
    const uint32_t outputCount = d.mainOutputChannels > 0 ? mapOutputs(data) : 0;
    const float* const* sidechain = hostSidechain(data);
    // This is the host's own channel count, which may be larger than the declared sidechain; the
    // loop below limits it to what the pointer array can hold.
    const uint32_t sidechainCount =
        sidechain != nullptr ? static_cast<uint32_t>(data.inputs[1].numChannels) : 0;
    // Taken once per block: all pieces of a long block receive the same transport, that of the
    // block's start.
    const Transport transport = vst3::toTransport(data.processContext);

    // Blocks longer than the working block (the promised maximum, at most PluginCore::kMaxBlockSize) run
    // in pieces of it, one after the other: the DSP and the ramps see one continuous signal.
    const auto frames = static_cast<uint32_t>(data.numSamples);
    // The block size the core was set up with, which is also the length of each scratch channel.
    // 1000 frames at a size of 512 run as 512 and then 488.
    const uint32_t chunk = core_.setup().maxBlockSize;
    const float* chunkInputs[PluginCore::kMaxMainChannels];
    float* chunkOutputs[kMaxOutputChannels];
    const float* chunkSidechain[PluginCore::kMaxSidechainChannels];
    for (uint32_t start = 0; start < frames; start += chunk) {
        const uint32_t length = std::min(chunk, frames - start);
        for (uint32_t c = 0; c < d.mainInputChannels; ++c)
            chunkInputs[c] = inputs[c] + start;
        // Host buffers cover the whole block and move on with `start`. Scratch is only one chunk
        // long, so each chunk overwrites it from the beginning.
        for (uint32_t c = 0; c < outputCount; ++c)
            chunkOutputs[c] = outputFromHost_[c] ? outputChannels_[c] + start : outputChannels_[c];
        const uint32_t keys = std::min(sidechainCount, PluginCore::kMaxSidechainChannels);
        for (uint32_t c = 0; c < keys; ++c)
            chunkSidechain[c] = sidechain[c] != nullptr ? sidechain[c] + start : nullptr;
        // Bound anew for each chunk and ahead of the core's process call, since the pointers move.
        // Passing null tells the core that there is no sidechain this time.
        core_.bindSidechain(sidechain != nullptr ? chunkSidechain : nullptr, keys);
        const uint32_t events = eventsOfChunk(start, length, start + length >= frames);
        const bool ran =
            core_.process(inputs != nullptr ? chunkInputs : nullptr, outputCount > 0 ? chunkOutputs : nullptr,
                          length, transport, chunkEvents_, events);
        // Output events are read before the next chunk runs, while `start` still fits their
        // offsets, and only if the core processed the chunk.
        if (ran && data.outputEvents != nullptr && d.midiOutput) sendOutputEvents(data.outputEvents, start);
    }

    if (data.outputs != nullptr) {
        // A set bit would mark a channel as silent and let the host skip it. The output is not
        // inspected for silence, so the bits are cleared.
        for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = 0;
    }
    return Steinberg::kResultOk;
}

Steinberg::uint32 PLUGIN_API Vst3Plugin::getTailSamples() {
    if (!isInitialized()) return 0;
    const double tail = double(core_.processor()->getTailSeconds()) * core_.setup().sampleRate;
    // Written as a negation so that NaN gives no tail, just like zero and negative values.
    if (!(tail > 0.0)) return 0;
    // A tail too long for 32 bits, or an infinite one, saturates at 0xFFFFFFFF, which VST3 reads
    // as endless. 2.5 seconds at 48000 Hz gives 120000.
    return tail >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<Steinberg::uint32>(tail);
}

// --- IProcessContextRequirements ---

Steinberg::uint32 PLUGIN_API Vst3Plugin::getProcessContextRequirements() {
    using namespace vst3_plugin;
    return kNeedProjectTimeMusic | kNeedBarPositionMusic | kNeedCycleMusic | kNeedTempo | kNeedTimeSignature |
           kNeedTransportState;
}

// --- IEditController ---

Steinberg::tresult PLUGIN_API Vst3Plugin::setComponentState(Steinberg::IBStream*) {
    // Nothing to copy: the component and the controller are one object, and setState has already
    // updated the store that both use.
    return Steinberg::kResultOk;
}

Steinberg::int32 PLUGIN_API Vst3Plugin::getParameterCount() {
    // MIDI parameters are listed after the plug-in's own, and getParameterInfo relies on that
    // order.
    return descriptor_->paramCount + (listsMidiParams() ? Steinberg::int32(kMidiParamCount) : 0);
}

int32_t Vst3Plugin::indexOfId(Steinberg::Vst::ParamID id) const noexcept {
    return core_.store().indexOfId(id);
}

Steinberg::tresult PLUGIN_API Vst3Plugin::getParameterInfo(Steinberg::int32 paramIndex,
                                                           Steinberg::Vst::ParameterInfo& info) {
    // Describes a parameter by position, not by id. The result is built in `out` and copied only
    // on success.
    if (!isInitialized()) return Steinberg::kNotInitialized;
    const Steinberg::int32 count = descriptor_->paramCount;
    Steinberg::Vst::ParameterInfo out{};
    if (paramIndex >= 0 && paramIndex < count) {
        const ParamSpec& p = descriptor_->params[paramIndex];
        out.id = static_cast<Steinberg::Vst::ParamID>(p.id);
        vst3_plugin::widen(p.name, out.title);
        vst3_plugin::widen(p.name, out.shortTitle);
        vst3_plugin::widen(p.units, out.units);
        out.stepCount = p.stepCount;
        // Specs hold defaults in plain units, while the host expects 0..1, so the store converts.
        out.defaultNormalizedValue = core_.store().plainToNormalized(paramIndex, p.defaultValue);
        if (p.flags & kParamAutomatable) out.flags |= Steinberg::Vst::ParameterInfo::kCanAutomate;
        if (p.flags & kParamBypass) out.flags |= Steinberg::Vst::ParameterInfo::kIsBypass;
        if (p.flags & kParamHidden) out.flags |= Steinberg::Vst::ParameterInfo::kIsHidden;
        info = out;
        return Steinberg::kResultOk;
    }
    if (!listsMidiParams() || paramIndex < count || paramIndex >= count + Steinberg::int32(kMidiParamCount)) {
        return Steinberg::kInvalidArgument;
    }
    // Positions past the plug-in's own parameters become MIDI numbers: with 10 own parameters,
    // position 10 is CC 0, 138 is aftertouch and 139 is pitch bend.
    const Steinberg::int32 k = paramIndex - count;
    char name[32];
    if (k == vst3_plugin::kControllerPitchBend) {
        std::snprintf(name, sizeof(name), "MIDI Pitch Bend");
    } else if (k == vst3_plugin::kControllerAftertouch) {
        std::snprintf(name, sizeof(name), "MIDI Aftertouch");
    } else {
        std::snprintf(name, sizeof(name), "MIDI CC %d", static_cast<int>(k));
    }
    out.id = kMidiParamBase + static_cast<Steinberg::Vst::ParamID>(k);
    vst3_plugin::widen(name, out.title);
    vst3_plugin::widen(name, out.shortTitle);
    // 0.5 is the wheel at rest, which pseudoParamEvent turns into a bend of 0.
    out.defaultNormalizedValue = k == vst3_plugin::kControllerPitchBend ? 0.5 : 0.0;
    // These exist only as targets for getMidiControllerAssignment, so they are hidden from the
    // user and not offered for automation.
    out.flags = Steinberg::Vst::ParameterInfo::kIsHidden;
    info = out;
    return Steinberg::kResultOk;
}

// Formats a given value, not the current one: normalized to plain, then to text by the store, then
// widened. Only ids known to the store are answered.
Steinberg::tresult PLUGIN_API Vst3Plugin::getParamStringByValue(Steinberg::Vst::ParamID id,
                                                                Steinberg::Vst::ParamValue valueNormalized,
                                                                Steinberg::Vst::String128 string) {
    if (string == nullptr) return Steinberg::kInvalidArgument;
    if (!isInitialized()) return Steinberg::kNotInitialized;
    const int32_t index = indexOfId(id);
    if (index < 0) return Steinberg::kInvalidArgument;
    const ParamStore& store = core_.store();
    const float plain = store.normalizedToPlain(index, vst3_plugin::toFloat(valueNormalized));
    char text[vst3_plugin::kTextChars] = {};
    store.formatValue(index, plain, text, sizeof(text));
    vst3_plugin::widen(text, string);
    return Steinberg::kResultOk;
}

// The way back from getParamStringByValue: narrow, let the store parse a plain value, then
// normalize. Text that does not parse leaves valueNormalized unchanged.
Steinberg::tresult PLUGIN_API Vst3Plugin::getParamValueByString(Steinberg::Vst::ParamID id,
                                                                Steinberg::TChar* string,
                                                                Steinberg::Vst::ParamValue& valueNormalized) {
    if (string == nullptr) return Steinberg::kInvalidArgument;
    if (!isInitialized()) return Steinberg::kNotInitialized;
    const int32_t index = indexOfId(id);
    if (index < 0) return Steinberg::kInvalidArgument;
    char text[vst3_plugin::kTextChars];
    vst3_plugin::narrow(string, text);
    float plain = 0.0f;
    const ParamStore& store = core_.store();
    if (!store.parseValue(index, text, &plain)) return Steinberg::kResultFalse;
    valueNormalized = store.plainToNormalized(index, plain);
    return Steinberg::kResultOk;
}

// The interface has no way to report an error here, so an unknown id or an uninitialized object
// yields 0.0, as in the next two getters.
Steinberg::Vst::ParamValue PLUGIN_API
Vst3Plugin::normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) {
    if (!isInitialized()) return 0.0;
    const int32_t index = indexOfId(id);
    if (index < 0) return 0.0;
    return core_.store().normalizedToPlain(index, vst3_plugin::toFloat(valueNormalized));
}

Steinberg::Vst::ParamValue PLUGIN_API
Vst3Plugin::plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) {
    if (!isInitialized()) return 0.0;
    const int32_t index = indexOfId(id);
    if (index < 0) return 0.0;
    return core_.store().plainToNormalized(index, vst3_plugin::toFloat(plainValue));
}

Steinberg::Vst::ParamValue PLUGIN_API Vst3Plugin::getParamNormalized(Steinberg::Vst::ParamID id) {
    if (!isInitialized()) return 0.0;
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount) {
        // The last value set by the host or seen in process. Both sides may touch it from
        // different threads, so it is atomic; each value stands alone, so relaxed order is enough.
        return midiParamValues_[id - kMidiParamBase].load(std::memory_order_relaxed);
    }
    const int32_t index = indexOfId(id);
    if (index < 0) return 0.0;
    const ParamStore& store = core_.store();
    // The store is read in plain units, so the value is normalized again on the way out.
    return store.plainToNormalized(index, store.plain(index));
}

// Called for edits made on the host's controller side. Values that are not finite are refused and
// the rest are clamped to 0..1, the same treatment as in takeParameterChanges.
Steinberg::tresult PLUGIN_API Vst3Plugin::setParamNormalized(Steinberg::Vst::ParamID id,
                                                             Steinberg::Vst::ParamValue value) {
    if (!isInitialized()) return Steinberg::kNotInitialized;
    if (!std::isfinite(value)) return Steinberg::kInvalidArgument;
    const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    if (id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount) {
        // Only the value is remembered. The MIDI event itself arises when the change comes in
        // through process.
        midiParamValues_[id - kMidiParamBase].store(v, std::memory_order_relaxed);
        return Steinberg::kResultOk;
    }
    const int32_t index = indexOfId(id);
    if (index < 0) return Steinberg::kInvalidArgument;
    core_.store().setNormalized(index, v);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Plugin::setComponentHandler(Steinberg::Vst::IComponentHandler* handler) {
    if (handler == componentHandler_) return Steinberg::kResultOk;
    // The new handler is retained before the old one is let go. The early return above keeps a
    // repeated call with the same handler from taking a second reference.
    if (handler != nullptr) handler->addRef();
    releaseComponentHandler();
    componentHandler_ = handler;
    return Steinberg::kResultOk;
}

void Vst3Plugin::releaseComponentHandler() noexcept {
    // The member is cleared before the release, so if the release calls back into this object it
    // finds no stale pointer and nothing to release twice.
    Steinberg::Vst::IComponentHandler* held = componentHandler_;
    componentHandler_ = nullptr;
    if (held != nullptr) held->release();
}

Steinberg::IPlugView* PLUGIN_API Vst3Plugin::createView(Steinberg::FIDString name) {
    // "editor" is the one view name VST3 defines. Null is tested first because strcmp must not
    // receive it, and no view is made without an initialized core.
    if (name == nullptr || std::strcmp(name, "editor") != 0 || !isInitialized()) return nullptr;
    return createPlatformView(this);
}

// --- IMidiMapping ---

Steinberg::tresult PLUGIN_API Vst3Plugin::getMidiControllerAssignment(
    Steinberg::int32 busIndex, Steinberg::int16 channel, Steinberg::Vst::CtrlNumber midiControllerNumber,
    Steinberg::Vst::ParamID& id) {
    if (descriptor_->mainInputChannels != 0 || busIndex != 0 || channel != 0) return Steinberg::kResultFalse;
    if (midiControllerNumber < 0 ||
        midiControllerNumber >= static_cast<Steinberg::Vst::CtrlNumber>(kMidiParamCount)) {
        return Steinberg::kResultFalse;
    }
    // The same id that getParameterInfo lists, so CC 1 leads to kMidiParamBase + 1 and returns
    // through takeParameterChanges as a controller event.
    id = kMidiParamBase + static_cast<Steinberg::Vst::ParamID>(midiControllerNumber);
    return Steinberg::kResultOk;
}

} // namespace qza
