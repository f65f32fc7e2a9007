// qza::PluginCore: the host-independent heart of one plug-in instance. It owns the parameter store, the
// smoothing ramps, the block's event lists, the sidechain binding, the audio tap and the DSP, and turns
// the host's block-wise calls into one Processor::process per block. It also writes and parses the state.
#pragma once

#include "plugin/EditRing.h"
#include "plugin/ParamStore.h"
#include "plugin/PluginDescriptor.h"
#include "plugin/Processor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class AudioTap;
}

namespace Steinberg::Vst {
class IComponentHandler;
}

namespace qza {

// Makes the product's DSP; null when it cannot.
using ProcessorFactory = std::unique_ptr<Processor> (*)();

// Threads:
// - host control thread (initialize, destroy, setupProcessing, reset; the host calls them while processing
//   is stopped): owns the descriptor, the processor pointer, every array's allocation, `setup_` and
//   `prepared_`;
// - audio thread (process, bindSidechain): owns the ramps, lastPlain/dspValues, the event lists, the
//   sidechain pointers and the block record while processing runs;
// - shared: the store's values, the MIDI-learn tables, the output trim and the carried state value are
//   relaxed atomics, written by the host's UI or loader thread (state, parameters) and read by the audio
//   thread at its next block; the editor fields are atomics shared by the host UI and application threads;
// - application thread (the editor): the edit operations, the producer side of the edit ring;
// - host UI thread: uiTick, the consumer side of the edit ring.
class PluginCore {
public:
    static constexpr uint32_t kMaxMainChannels = 8;
    static constexpr uint32_t kMaxExtraOutputBuses = 16;
    static constexpr uint32_t kMaxSidechainChannels = 8;
    static constexpr uint32_t kMaxEvents = 256;
    // The longest block processed in one piece: setupProcessing keeps the promised maximum below it, so
    // what the core and the processor allocate per block stays small whatever a host promises; the
    // VST3 binding splits longer blocks.
    static constexpr uint32_t kMaxBlockSize = 4096;
    // The fastest sample rate accepted: far beyond any audio interface, and below the rates at which the
    // DSP's time step becomes too small to mean anything.
    static constexpr double kMaxSampleRate = 10'000'000.0;
    static constexpr uint32_t kMaxOutEvents = 2048;
    // Largest state blob written or accepted; hosts hand back at most this much.
    static constexpr size_t kMaxStateBytes = 0x4000000;
    // "QZAS", first character in the most significant byte.
    static constexpr uint32_t kStateMagic = 0x515A4153;
    static constexpr uint32_t kStateFormatVersion = 1;
    // The output trim a state may set, in dB; values outside are clamped when read. +24 dB still leaves
    // room above any level a host sends, and -120 dB is silence for any practical purpose.
    static constexpr float kMinOutputTrimDb = -120.0f;
    static constexpr float kMaxOutputTrimDb = 24.0f;

    // Set by the product editor, read by the editor view when it sizes the window.
    struct EditorConstraints {
        std::atomic<int32_t> extraWidth{0};
        std::atomic<int32_t> extraHeight{0};
        std::atomic<float> aspectRatio{0.0f}; // 0: free
        std::atomic<uint8_t> resizeRequested{0};
    };

    PluginCore();
    ~PluginCore();
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    // Mounts the platform file system as "platform" when nothing is mounted yet, checks the descriptor's
    // bus layout, allocates the per-parameter state, creates the audio tap when the descriptor asks for
    // one and the processor through `factory`. False, with the core left empty, for a null descriptor, a
    // layout beyond the limits, a failed allocation or no processor. A core that is initialised already
    // is destroyed first.
    bool initialize(const PluginDescriptor* descriptor, ProcessorFactory factory);
    // Frees everything that initialize made (the host's terminate); the core can be initialised again.
    void destroy();
    bool isInitialized() const noexcept { return processor_ != nullptr; }

    // Stores the setup (its maximum block size held to kMaxBlockSize), derives every ramp's step,
    // configures the audio tap and the sidechain's silence and tells the processor. False, and nothing
    // changes, before initialize, for a sample rate that is not positive or above kMaxSampleRate, for
    // channel counts that are not the descriptor's, or when an allocation (here or in the processor)
    // fails.
    bool setupProcessing(const ProcessSetup& setup);
    // At activation: every ramp and the DSP's values jump to the current plain values; the processor
    // starts from silence. False, and nothing changes, before initialize or when the processor cannot
    // get the memory to start again.
    bool reset();

    // The host's sidechain channels for the next process call (null or missing channels read silence).
    void bindSidechain(const float* const* channels, uint32_t channelCount) noexcept;
    // One block on the audio thread: takes the parameter values and at most kMaxEvents events, runs the
    // processor, applies the output trim and feeds the audio tap. Never locks or allocates. Answers
    // whether the processor ran: false before setupProcessing, for 0 samples (values and events are still
    // taken), for missing main buses (outputs untouched), and for a block longer than the setup's maximum
    // (outputs silenced).
    bool process(const float* const* inputs, float* const* outputs, uint32_t numSamples,
                 const Transport& transport, const MidiEvent* events, uint32_t eventCount) noexcept;

    // MIDI learn: one controller (0..127) per parameter and one parameter per controller.
    // -1 for none or an index out of range.
    int32_t getMidiLearnCC(int32_t index) const noexcept;
    // A controller outside 0..127 clears the parameter's assignment. Ignored for an index out of range.
    void setMidiLearnCC(int32_t index, int32_t controller) noexcept;

    // Bytes of the state blob; 0 when not initialised or when the state would exceed kMaxStateBytes.
    size_t getStateSize();
    // Writes the blob; answers its size, 0 (nothing usable written) when the capacity is too small.
    size_t getState(uint8_t* buffer, size_t capacity);
    // Parses the whole blob first and applies it only when it is sound: false, and nothing changes, for
    // a blob that does not parse or that the processor refuses. Bytes after a complete blob are not
    // read; `consumed`, when given, receives how many bytes the blob took.
    bool setState(const uint8_t* bytes, size_t size, size_t* consumed = nullptr);

    const PluginDescriptor* descriptor() const noexcept { return descriptor_; }
    ParamStore& store() noexcept { return store_; }
    const ParamStore& store() const noexcept { return store_; }
    Processor* processor() const noexcept { return processor_.get(); }
    const ProcessSetup& setup() const noexcept { return setup_; }
    bool prepared() const noexcept { return prepared_; }
    const ParamRamp* ramps() const noexcept { return ramps_.get(); }
    int32_t bypassIndex() const noexcept { return bypassIndex_; }
    // The events the processor emitted in the last block, sorted by offset (none without an event output).
    const MidiEvent* outEvents() const noexcept { return midiOut_; }
    uint32_t outEventCount() const noexcept { return block_.outEventCount; }
    // Null when the descriptor asks for no tap.
    qz::AudioTap* audioTap() const noexcept { return audioTap_.get(); }
    float outputTrimDb() const noexcept { return outputTrimDb_.load(std::memory_order_relaxed); }
    int32_t stateTag() const noexcept { return stateTag_.load(std::memory_order_relaxed); }

    // Editor windows, one per attached view (host UI thread). openEditorWindow opens one as a child of the
    // host's `parent` at the size the host last gave (both values positive), else the descriptor's editor
    // size, with this core as its owner; it answers the window and writes the size it was made with, or
    // answers null. closeEditorWindow closes a window this core opened and forgets it; a window it does
    // not hold (closed already by destroy) is left alone. destroy closes every window still open.
    void* openEditorWindow(void* parent, int32_t& width, int32_t& height);
    void closeEditorWindow(void* window);
    // Open editor windows of this core, and of every core in the process (any thread).
    int32_t editorViewCount() const noexcept { return editorViewCount_.load(std::memory_order_acquire); }
    static int32_t openEditorViews() noexcept;
    // The size the host last gave the view (0 when none); written by the host UI thread, read by the
    // application thread.
    int32_t editorWidth() const noexcept { return editorWidth_.load(std::memory_order_relaxed); }
    int32_t editorHeight() const noexcept { return editorHeight_.load(std::memory_order_relaxed); }
    void setEditorSize(int32_t width, int32_t height) noexcept;
    EditorConstraints& editorConstraints() noexcept { return editorConstraints_; }

    // Restart bits for the host, collected until the next UI tick. Bit 0 asks the host to query the
    // latency again.
    static constexpr uint32_t kRestartLatency = 0x1;
    void requestRestart(uint32_t bits) noexcept { restartWord_.fetch_or(bits, std::memory_order_acq_rel); }

    // Edit gestures from the editor (application thread), queued for the host. Ignored for an index
    // outside the table. performEdit stores the value (clamped and, for a stepped parameter, rounded to
    // its step) and queues what it stored.
    void beginEdit(int32_t index);
    void performEdit(int32_t index, float plain);
    void endEdit(int32_t index);
    EditRing& editRing() noexcept { return editRing_; }

    // One UI tick on the host UI thread, before the view's own resize step: hands the queued edits to
    // the host's handler as normalized values (without a handler they stay queued), passes a restart
    // request on, and gives the processor its idle call.
    void uiTick(Steinberg::Vst::IComponentHandler* handler);

private:
    bool checkLayout(const PluginDescriptor& d) const noexcept;
    void takeEvents(const MidiEvent* events, uint32_t eventCount) noexcept;
    void applyLearnedControllers() noexcept;
    void applyParameterChanges() noexcept;
    void silenceOutputs(float* const* outputs, uint32_t numSamples) const noexcept;
    void applyOutputTrim(float* const* outputs, uint32_t numSamples) const noexcept;
    void writeAudioTap(const float* const* inputs, float* const* outputs, uint32_t numSamples) noexcept;
    void unbindSidechain() noexcept;
    uint32_t savedParamCount() const noexcept;
    uint32_t learnedParamCount() const noexcept;

    std::unique_ptr<std::atomic<int8_t>[]> ccOfParam_; // controller per parameter, -1 none
    std::atomic<int16_t> ccMap_[128];                  // parameter index per controller, -1 none
    const PluginDescriptor* descriptor_ = nullptr;
    std::unique_ptr<Processor> processor_;
    bool prepared_ = false;
    ParamStore store_;
    std::unique_ptr<ParamRamp[]> ramps_;
    std::unique_ptr<float[]> lastPlain_; // the plain values last handed to the processor
    std::unique_ptr<float[]> dspValues_; // what the processor reads
    int32_t bypassIndex_ = -1;
    void closeEditorWindows();

    std::vector<void*> editorWindows_; // host UI thread
    std::atomic<int32_t> editorViewCount_{0};
    std::atomic<int32_t> editorWidth_{0};
    std::atomic<int32_t> editorHeight_{0};
    EditorConstraints editorConstraints_;
    std::atomic<uint32_t> restartWord_{0};
    EditRing editRing_;
    ProcessSetup setup_;
    ProcessBlock block_;
    MidiEvent events_[kMaxEvents];
    MidiEvent midiOut_[kMaxOutEvents];
    const float* sidechainPtrs_[kMaxSidechainChannels] = {};
    uint8_t sidechainConnected_ = 0;
    std::unique_ptr<float[]> silentBuffer_;
    std::unique_ptr<qz::AudioTap> audioTap_;
    std::atomic<float> outputTrimDb_{0.0f};
    std::atomic<int32_t> stateTag_{-1};
};

} // namespace qza
