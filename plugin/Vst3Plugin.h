// qza::Vst3Plugin: the one object a host creates through the factory. It is both the audio processor and
// the edit controller (IComponent, IAudioProcessor, IProcessContextRequirements, IEditController,
// IMidiMapping) and translates the host's calls into calls of the embedded qza::PluginCore.
#pragma once

#include "plugin/PluginCore.h"
#include "plugin/PluginDescriptor.h"
#include "plugin/vst3/Vst3Controller.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qza {

// The MIDI pseudo-parameters: controllers 0..127, channel aftertouch (128) and pitch bend (129), with ids
// from kMidiParamBase. Listed to the host only by plug-ins without an audio input.
constexpr uint32_t kMidiParamBase = 0x40000000;
constexpr uint32_t kMidiParamCount = 130;

// Conversions between host records and the core's, shared with the tests.
namespace vst3 {

// The host's input event as a core event; false for event types the core does not take.
bool toMidiEvent(const Steinberg::Vst::Event& in, MidiEvent& out) noexcept;
// The core event that a MIDI pseudo-parameter's point stands for.
MidiEvent pseudoParamEvent(uint32_t index, int32_t sampleOffset, float value) noexcept;
// A processor's output event as a host event.
Steinberg::Vst::Event toHostEvent(const MidiEvent& in) noexcept;
// The transport of a block; the defaults stand when the host gives no context.
Transport toTransport(const Steinberg::Vst::ProcessContext* context) noexcept;

} // namespace vst3

// Threads:
// - host control threads (lifecycle, buses, setupProcessing, setActive, state): `initialized_`'s writes,
//   the core's allocations, `auxScratch_`;
// - host UI thread: `componentHandler_` (one reference held), the controller calls;
// - audio thread (process): `events_`, `chunkEvents_`, `outputChannels_`, the core's processing state;
// - shared between them: the core's parameter values, `midiParamValues_`, `sidechainActive_` and
//   `initialized_` are relaxed atomics.
class Vst3Plugin final : public Steinberg::Vst::IComponent,
                         public Steinberg::Vst::IAudioProcessor,
                         public Steinberg::Vst::IProcessContextRequirements,
                         public Steinberg::Vst::IEditController,
                         public Steinberg::Vst::IMidiMapping {
public:
    // `descriptor` must outlive the object; `processors` makes the DSP at initialize.
    Vst3Plugin(const PluginDescriptor* descriptor, ProcessorFactory processors);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    // FUnknown, shared by all interfaces: one count for the whole object, which starts at 1 and deletes
    // the object when it reaches 0.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase, for the component and the controller alike. Calls that need the core answer
    // kNotInitialized outside initialize..terminate; terminate leaves an object that can be initialised
    // again.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent.
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                            Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    // kInvalidArgument for a bus that does not exist.
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                              Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    // The state blob through the host's stream, for component and controller alike. setState reads from
    // the stream's position (from its start when it stands at its end) and leaves it just past the blob,
    // so a host can keep its own data around the plug-in's. A blob that does not parse, or a stream that
    // fails or ends early, gives kResultFalse, changes nothing and (when the stream can seek) puts the
    // position back.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor.
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    // Audio thread; never locks, allocates or waits. kInvalidArgument for 64-bit samples or a negative
    // sample count. A block longer than the promised maximum is processed in pieces of it; a block that
    // cannot be processed (main buses missing or short, no setup yet) gets its given outputs cleared.
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements.
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IEditController.
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    // Holds one reference to the host's handler (none for null), given back when another handler is set,
    // at terminate and at the last release.
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    // "editor" (exactly) gives a new editor view while the instance is initialised; anything else null.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IMidiMapping.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // The core while initialised, else null.
    PluginCore* core() noexcept { return isInitialized() ? &core_ : nullptr; }
    const PluginDescriptor* descriptor() const noexcept { return descriptor_; }
    Steinberg::Vst::IComponentHandler* componentHandler() const noexcept { return componentHandler_; }

    static constexpr uint32_t kMaxOutputChannels =
        PluginCore::kMaxMainChannels + 2 * PluginCore::kMaxExtraOutputBuses;

private:
    bool isInitialized() const noexcept { return initialized_.load(std::memory_order_relaxed); }
    bool listsMidiParams() const noexcept { return descriptor_->mainInputChannels == 0; }
    bool hasEventInput() const noexcept {
        return descriptor_->mainInputChannels == 0 || descriptor_->eventInput;
    }
    // Fills `bus` for a bus the plug-in has; false for any other.
    bool describeBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                     Steinberg::Vst::BusInfo& bus) const;
    // Index of a listed parameter id in the table, -1 for anything else.
    int32_t indexOfId(Steinberg::Vst::ParamID id) const noexcept;

    // Steps of process.
    void takeParameterChanges(Steinberg::Vst::IParameterChanges* changes) noexcept;
    void takeEvents(Steinberg::Vst::IEventList* events) noexcept;
    // Clears every output channel the host gave.
    void silenceOutputs(const Steinberg::Vst::ProcessData& data) const noexcept;
    // Fills outputChannels_ (main channels, then the extra buses' or auxScratch_) and answers their count.
    uint32_t mapOutputs(const Steinberg::Vst::ProcessData& data) noexcept;
    // The host's sidechain channels when the bus is active and complete, else null.
    const float* const* hostSidechain(const Steinberg::Vst::ProcessData& data) const noexcept;
    // Copies the block's events that fall into one piece into chunkEvents_, offsets made relative to it.
    uint32_t eventsOfChunk(uint32_t start, uint32_t length, bool last) noexcept;
    void releaseComponentHandler() noexcept;
    // The processor's events of the piece just processed (starting at `start`), in offset order.
    void sendOutputEvents(Steinberg::Vst::IEventList* out, uint32_t start) noexcept;

    std::atomic<uint32_t> refCount_{1};
    const PluginDescriptor* descriptor_;
    ProcessorFactory processorFactory_;
    PluginCore core_;
    Steinberg::Vst::IComponentHandler* componentHandler_ = nullptr;
    std::atomic<bool> initialized_{false};
    std::atomic<float> midiParamValues_[kMidiParamCount];
    std::unique_ptr<float[]> auxScratch_; // 2 x maximum block size, for extra outputs the host left out
    std::atomic<uint8_t> sidechainActive_{0};

    MidiEvent events_[PluginCore::kMaxEvents];
    uint32_t eventCount_ = 0;
    MidiEvent chunkEvents_[PluginCore::kMaxEvents];
    float* outputChannels_[kMaxOutputChannels] = {};
    bool outputFromHost_[kMaxOutputChannels] = {}; // false: a piece of auxScratch_, never offset
};

} // namespace qza
