// qza::Processor, the abstract DSP that the plug-in core drives, and the records it sees: the processing
// setup, one block (qza::ProcessBlock) with its transport, events and parameter ramps. Host-independent:
// nothing here knows VST3.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qza {

class ParamStore;
class PluginCore;

// What the host promised for processing. The channel counts are the plug-in's own layout.
struct ProcessSetup {
    double sampleRate = 44100.0;
    uint32_t maxBlockSize = 0;
    uint16_t mainInputChannels = 0;
    uint16_t mainOutputChannels = 0;
    uint16_t extraOutputBuses = 0;
    uint16_t sidechainChannels = 0;
};

// One input or output event of a block.
struct MidiEvent {
    enum Kind : uint8_t {
        kNoteOn = 0,
        kNoteOff = 1,
        kController = 2,
        kPitchBend = 3,
        kChannelAftertouch = 4,
        kPolyPressure = 5,
    };
    int32_t sampleOffset = 0;
    uint8_t kind = kNoteOn;
    uint8_t data1 = 0;  // pitch or controller number
    uint8_t data2 = 0;  // channel
    float value = 0.0f; // velocity, controller value 0..1, pressure, or pitch bend -1..1
};

// The host's transport for one block; the defaults stand when the host gives no context.
struct Transport {
    double tempo = 120.0;
    double projectTimeMusic = 0.0; // quarter notes
    double barPositionMusic = 0.0;
    double cycleStartMusic = 0.0;
    double cycleEndMusic = 0.0;
    int64_t projectTimeSamples = 0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    uint8_t playing = 0;
    uint8_t recording = 0;
    uint8_t cycleActive = 0;
    uint8_t hasContext = 0;
    uint8_t barPositionValid = 0;
    uint8_t cycleValid = 0;
    uint8_t projectTimeSamplesValid = 0;
};

// Smoothing of one parameter. The core sets the target when a value changes; the processor advances
// `current` towards it by at most `step` per sample.
struct ParamRamp {
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f; // largest change per sample; 0 means the value jumps
    uint8_t snap = 0;  // when set, the next change jumps
};

// The processor's whole view of one block. Pointers stay valid for the call only.
struct ProcessBlock {
    const float* const* inputs = nullptr; // main input channels; a channel pointer may be null
    float* const* outputs = nullptr;      // main output channels, then the extra buses' channels
    uint32_t numSamples = 0;
    Transport transport;
    const MidiEvent* events = nullptr; // sorted by sample offset
    uint32_t eventCount = 0;
    const ParamStore* params = nullptr;
    const float* values = nullptr; // plain values by parameter index, updated at block start
    ParamRamp* ramps = nullptr;    // by parameter index; the processor advances them
    uint32_t paramCount = 0;
    int32_t bypassIndex = -1;
    MidiEvent* outEvents = nullptr; // null when the plug-in has no event output
    uint32_t outEventCount = 0;     // 0 before each block; the processor appends
    uint32_t outEventCapacity = 0;
    const float* const* sidechain = nullptr; // always valid: silence when no key is connected
    uint16_t sidechainChannels = 0;
    uint8_t sidechainConnected = 0;
};

// The product's DSP. The core owns it and calls it on these threads: attach, setSampleRate, prepare and
// the state operations on the host's control threads while processing is stopped (state also while it
// runs); onParamChanged and process on the audio thread, which must neither lock nor allocate; idle on
// the host's UI thread. Nothing here may throw: setSampleRate and prepare report a failed allocation by
// answering false, and then keep what they had.
class Processor {
public:
    virtual ~Processor() = default;

    // Once, after the core has been initialised.
    virtual void attach(PluginCore& core) { (void)core; }
    // False when the processor cannot run at this setup (it then keeps the previous one).
    virtual bool setSampleRate(const ProcessSetup& setup) = 0;
    // At activation: start from silence. False when that needs memory it cannot get (the processor then
    // keeps its previous state).
    virtual bool prepare() { return true; }
    virtual void process(ProcessBlock& block) = 0;
    // The parameter's plain value changed; called at block start before process.
    virtual void onParamChanged(uint32_t index) { (void)index; }
    virtual int32_t getLatencySamples() { return 0; }
    virtual float getTailSeconds() { return 0.0f; }
    // About every 33 ms on the host's UI thread while an editor is open.
    virtual void idle(PluginCore& core) { (void)core; }
    virtual bool reservedQuery() { return false; }

    // Called before the state is sized or written.
    virtual void prepareState() {}
    // Bytes of the processor's own state.
    virtual size_t getStateSize() { return 0; }
    // Writes at most `capacity` bytes; answers the bytes written.
    virtual size_t writeState(uint8_t* destination, size_t capacity) {
        (void)destination;
        (void)capacity;
        return 0;
    }
    // False when the bytes cannot be read; then the plug-in state is left as it was.
    virtual bool readState(const uint8_t* source, size_t size, uint32_t stateVersion) {
        (void)source;
        (void)size;
        (void)stateVersion;
        return true;
    }
};

} // namespace qza
