// The plug-in core: initialisation, processing setup, the per-block path on the audio thread, MIDI learn.
// The state blob lives in PluginCoreState.cpp.
#include "plugin/PluginCore.h"

#include "jx/Hash.h"
#include "plugin/AudioTap.h"
#include "qz/base/FileSystem.h"
#include "qz/base/PlatformFileSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define QZA_HAVE_MXCSR 1
#endif

namespace qza {

namespace plugin_core {

// Flush-to-zero and denormals-are-zero for the whole block, so the DSP needs no denormal guards; the
// host's control word comes back on every exit.
class DenormalGuard {
public:
#if defined(QZA_HAVE_MXCSR)
    // Sets two bits of the SSE control word, 0x8000 for flush-to-zero and 0x0040 for
    // denormals-are-zero. Combining them with the saved word keeps the host's rounding mode and
    // exception masks. The word belongs to the calling thread, so the guard has to live on the
    // stack of the thread that runs the DSP.
    DenormalGuard() noexcept : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | 0x8040u);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved_);
    }

private:
    unsigned int saved_;
#else
    // Where the control word is not available the guard changes nothing, and denormals are treated
    // as the thread already treats them.
    DenormalGuard() noexcept {}
#endif
};

// Stable insertion sort by sample offset; offsets compare as unsigned so that a negative offset (which
// no host should send) sorts last instead of first.
void sortByOffset(MidiEvent* events, uint32_t count) noexcept {
    for (uint32_t i = 1; i < count; ++i) {
        const MidiEvent e = events[i];
        uint32_t j = i;
        while (j > 0 && uint32_t(events[j - 1].sampleOffset) > uint32_t(e.sampleOffset)) {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = e;
    }
}

// The first plug-in instance gives the toolkit access to the host's files when nothing else has mounted
// any file system yet. Two instances may initialise at once on different threads.
void mountPlatformFileSystem() {
    // Shared by all instances in the process, so the test for existing mounts and the mount itself
    // act as one step, and two instances cannot both mount.
    static std::mutex mountMutex;
    std::lock_guard lock(mountMutex);
    try {
        qz::FileSystem& fs = qz::fileSystem();
        if (!fs.getMounts().empty()) return;
        fs.mount(std::make_unique<qz::PlatformFileSystem>("./"), jx::hashId("platform"));
    } catch (...) {
        // Without the mount the plug-in still processes audio; the editor then finds no host files.
    }
}

// Gives null instead of throwing when memory runs out. A count of 0 still allocates one element,
// so a plug-in without parameters is not taken for a failed allocation. Floats start out
// uninitialised; the caller has to fill them.
template <typename T>
std::unique_ptr<T[]> allocateArray(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[std::max<size_t>(count, 1)]);
}

} // namespace plugin_core

PluginCore::PluginCore() {
    // The value -1 means "no parameter"; 0 would be the index of the first one.
    for (auto& entry : ccMap_)
        entry.store(-1, std::memory_order_relaxed);
}

PluginCore::~PluginCore() {
    destroy();
}

// These limits keep later loops inside the fixed arrays: bindSidechain, for one, writes as many
// entries of sidechainPtrs_ as the descriptor asks for. A sidechain is accepted only beside a main
// input.
bool PluginCore::checkLayout(const PluginDescriptor& d) const noexcept {
    if (d.mainInputChannels > kMaxMainChannels) return false;
    if (d.mainOutputChannels > kMaxMainChannels) return false;
    if (d.extraOutputBuses > kMaxExtraOutputBuses) return false;
    if (d.sidechainChannels > kMaxSidechainChannels) return false;
    if (d.sidechainChannels > 0 && d.mainInputChannels == 0) return false;
    return true;
}

// Starts from an empty core, so it can be called again on a used one. Any failure leaves the core
// empty: the early returns come before anything is kept, the later ones go through destroy. Audio
// cannot run yet after success; setupProcessing has to follow.
bool PluginCore::initialize(const PluginDescriptor* descriptor, ProcessorFactory factory) {
    destroy();
    plugin_core::mountPlatformFileSystem();

    if (descriptor == nullptr || factory == nullptr) return false;
    if (!checkLayout(*descriptor)) return false;
    if (!store_.init(descriptor)) return false;
    descriptor_ = descriptor;

    const uint32_t n = store_.count();
    ramps_ = plugin_core::allocateArray<ParamRamp>(n);
    lastPlain_ = plugin_core::allocateArray<float>(n);
    dspValues_ = plugin_core::allocateArray<float>(n);
    ccOfParam_ = plugin_core::allocateArray<std::atomic<int8_t>>(n);
    if (!ramps_ || !lastPlain_ || !dspValues_ || !ccOfParam_) {
        destroy();
        return false;
    }
    bypassIndex_ = -1;
    for (uint32_t i = 0; i < n; ++i) {
        const float value = descriptor->params[i].defaultValue;
        // The current and target values start equal, so there is nothing to glide to. The step
        // stays 0 until setupProcessing knows the sample rate, and with a step of 0 a change takes
        // effect at once.
        ramps_[i] = ParamRamp{value, value, 0.0f, 0};
        lastPlain_[i] = value;
        dspValues_[i] = value;
        ccOfParam_[i].store(-1, std::memory_order_relaxed);
        // When several parameters carry the flag, the last one is used.
        if ((descriptor->params[i].flags & kParamBypass) != 0) bypassIndex_ = int32_t(i);
    }
    for (auto& entry : ccMap_)
        entry.store(-1, std::memory_order_relaxed);

    // Fills in what stays the same from block to block. The pointers lead into arrays this core
    // owns, so they are valid until destroy; process adds the per-block buffers, counts and
    // transport.
    block_ = ProcessBlock{};
    block_.params = &store_;
    block_.values = dspValues_.get();
    block_.ramps = ramps_.get();
    block_.paramCount = n;
    block_.bypassIndex = bypassIndex_;
    block_.sidechain = sidechainPtrs_;
    block_.sidechainChannels = descriptor->sidechainChannels;
    if (descriptor->midiOutput != 0) {
        block_.outEvents = midiOut_;
        block_.outEventCapacity = kMaxOutEvents;
    }

    if (descriptor->tapSource != kTapNone) {
        audioTap_.reset(new (std::nothrow) qz::AudioTap());
        if (!audioTap_) {
            destroy();
            return false;
        }
    }

    processor_ = factory();
    if (!processor_) {
        destroy();
        return false;
    }
    // Comes last, so the processor meets a core whose store, arrays and tap are complete.
    processor_->attach(*this);
    return true;
}

// Also works on a core that was never initialised or only halfway, which initialize relies on. It
// must not run while another thread is inside process, since it frees what a block uses.
void PluginCore::destroy() {
    // No editor outlives the contents it shows.
    closeEditorWindows();
    ccOfParam_.reset();
    for (auto& entry : ccMap_)
        entry.store(-1, std::memory_order_relaxed);
    // The processor goes before the ramps, values, tap and store, because it was attached to this
    // core and works on a block that points to them.
    processor_.reset();
    ramps_.reset();
    lastPlain_.reset();
    dspValues_.reset();
    audioTap_.reset();
    silentBuffer_.reset();
    store_.destroy();
    descriptor_ = nullptr;
    bypassIndex_ = -1;
    block_ = ProcessBlock{};
    setup_ = ProcessSetup{};
    std::fill(std::begin(sidechainPtrs_), std::end(sidechainPtrs_), nullptr);
    sidechainConnected_ = 0;
    outputTrimDb_.store(0.0f, std::memory_order_relaxed);
    stateTag_.store(-1, std::memory_order_relaxed);
    prepared_ = false;
}

// Everything that can fail happens before the first member is changed, so on false the previous
// setup remains usable.
bool PluginCore::setupProcessing(const ProcessSetup& setup) {
    if (!isInitialized()) return false;
    // Written as negated comparisons so that NaN, for which every comparison is false, is rejected
    // together with zero, negative and too large rates.
    if (!(setup.sampleRate > 0.0) || !(setup.sampleRate <= kMaxSampleRate)) return false;
    const PluginDescriptor& d = *descriptor_;
    // The channel layout was fixed by the descriptor at initialize; the host may only confirm it,
    // not choose another.
    if (setup.mainInputChannels != d.mainInputChannels || setup.mainOutputChannels != d.mainOutputChannels ||
        setup.extraOutputBuses != d.extraOutputBuses || setup.sidechainChannels != d.sidechainChannels) {
        return false;
    }

    // A larger request is cut to kMaxBlockSize, not refused. The processor receives the cut value,
    // and process treats any block above it as too long.
    const uint32_t maxBlock = std::min(setup.maxBlockSize, kMaxBlockSize);
    std::unique_ptr<float[]> silence;
    if (d.sidechainChannels > 0) {
        const size_t length = std::max<uint32_t>(maxBlock, 1);
        silence.reset(new (std::nothrow) float[length]);
        if (!silence) return false;
        std::fill_n(silence.get(), length, 0.0f);
    }

    ProcessSetup next = setup;
    next.maxBlockSize = maxBlock;
    // The processor goes first: when it cannot take the new setup, everything stays as it was.
    if (!processor_->setSampleRate(next)) return false;
    setup_ = next;
    // The step is the change per sample that crosses the parameter's whole range in smoothingMs. A
    // range of 0 to 10 with 20 ms at 48000 Hz covers 960 samples, giving about 0.0104. Shorter
    // moves therefore finish sooner. A smoothing time of 0 gives a step of 0, which means a jump.
    for (uint32_t i = 0; i < store_.count(); ++i) {
        const ParamSpec& p = d.params[i];
        double step = 0.0;
        if (p.smoothingMs > 0.0f) {
            step = (double(p.maxValue) - double(p.minValue)) /
                   (double(p.smoothingMs) * 0.001 * setup.sampleRate);
        }
        ramps_[i].step = float(step);
    }
    if (audioTap_) {
        const int32_t channels = d.tapSource == kTapMainInput ? d.mainInputChannels : d.mainOutputChannels;
        audioTap_->configure(setup.sampleRate, channels);
    }
    if (d.sidechainChannels > 0) silentBuffer_ = std::move(silence);
    // Has to follow the exchange of the buffer: until then the sidechain pointers still lead to
    // the old silence, which has just been freed.
    unbindSidechain();
    prepared_ = true;
    return true;
}

// Brings ramps and DSP values straight to what the store holds, so the next block starts without a
// glide. As lastPlain_ is brought along, applyParameterChanges reports only what changes after
// this point.
bool PluginCore::reset() {
    if (!isInitialized()) return false;
    if (!processor_->prepare()) return false;
    for (uint32_t i = 0; i < store_.count(); ++i) {
        const float value = store_.plain(int32_t(i));
        lastPlain_[i] = value;
        dspValues_[i] = value;
        ramps_[i].current = value;
        ramps_[i].target = value;
    }
    return true;
}

// Points each channel at the shared silence, or at null for a plug-in without a sidechain, which
// has no such buffer.
void PluginCore::unbindSidechain() noexcept {
    for (uint32_t i = 0; i < kMaxSidechainChannels; ++i)
        sidechainPtrs_[i] = silentBuffer_.get();
    sidechainConnected_ = 0;
}

// Takes effect for the next process call only, which unbinds again at its end. Missing channels
// read silence: with two wanted and one supplied, the second points to silentBuffer_ and the
// sidechain still counts as connected.
void PluginCore::bindSidechain(const float* const* channels, uint32_t channelCount) noexcept {
    const uint32_t wanted = descriptor_ != nullptr ? descriptor_->sidechainChannels : 0;
    bool connected = false;
    for (uint32_t i = 0; i < wanted; ++i) {
        const float* host = (channels != nullptr && i < channelCount) ? channels[i] : nullptr;
        sidechainPtrs_[i] = host != nullptr ? host : silentBuffer_.get();
        connected = connected || host != nullptr;
    }
    sidechainConnected_ = connected ? 1 : 0;
}

// The events are copied because the host's array is read-only and has to be sorted. Past
// kMaxEvents the rest is dropped in order of arrival, before sorting. A null array counts as no
// events.
void PluginCore::takeEvents(const MidiEvent* events, uint32_t eventCount) noexcept {
    const uint32_t count = events != nullptr ? std::min(eventCount, kMaxEvents) : 0;
    std::copy_n(events, count, events_);
    plugin_core::sortByOffset(events_, count);
    block_.events = events_;
    block_.eventCount = count;
}

// Works for the block as a whole, not at sample positions: the events are already sorted, so of
// several values for one controller the latest in the block remains. The events also stay in the
// block, so the processor sees them too.
void PluginCore::applyLearnedControllers() noexcept {
    for (uint32_t e = 0; e < block_.eventCount; ++e) {
        const MidiEvent& event = events_[e];
        if (event.kind != MidiEvent::kController || event.data1 > 127) continue;
        const int32_t index = ccMap_[event.data1].load(std::memory_order_relaxed);
        if (index < 0 || uint32_t(index) >= store_.count()) continue;
        // Goes through the store like any other change, so applyParameterChanges picks it up in
        // the same block.
        store_.setNormalized(index, event.value);
    }
}

// Finds changes by comparing the store with the values of the last pass, so writers need no queue.
// Several writes between two blocks become one notification, and a value that moves away and back
// in between gives none.
void PluginCore::applyParameterChanges() noexcept {
    for (uint32_t i = 0; i < store_.count(); ++i) {
        const float value = store_.plain(int32_t(i));
        if (value == lastPlain_[i]) continue;
        lastPlain_[i] = value;
        dspValues_[i] = value;
        ParamRamp& ramp = ramps_[i];
        ramp.target = value;
        // Without smoothing, or with snap set, the value jumps. Otherwise only the target moves,
        // and current stays where it was as the start of the glide.
        if (ramp.step == 0.0f || ramp.snap != 0) ramp.current = value;
        // Called after the DSP value and the ramp are updated, so the processor can read both from
        // within the call.
        processor_->onParamChanged(i);
    }
}

void PluginCore::silenceOutputs(float* const* outputs, uint32_t numSamples) const noexcept {
    if (outputs == nullptr) return;
    // Each extra bus is a stereo pair after the main channels: 2 main channels and 3 extra buses
    // make 8 pointers.
    const uint32_t channels = uint32_t(setup_.mainOutputChannels) + 2u * setup_.extraOutputBuses;
    for (uint32_t c = 0; c < channels; ++c) {
        if (outputs[c] != nullptr) std::fill_n(outputs[c], numSamples, 0.0f);
    }
}

// Affects the main outputs only; the extra buses keep their level. The trim is read once, so the
// gain is constant within a block: 6 dB gives about 1.995. At exactly 0 dB the samples are not
// touched.
void PluginCore::applyOutputTrim(float* const* outputs, uint32_t numSamples) const noexcept {
    const float trimDb = outputTrimDb_.load(std::memory_order_relaxed);
    if (trimDb == 0.0f || outputs == nullptr) return;
    const float gain = float(std::pow(10.0, 0.05 * double(trimDb)));
    for (uint32_t c = 0; c < setup_.mainOutputChannels; ++c) {
        float* channel = outputs[c];
        if (channel == nullptr) continue;
        // A finite sample near the float range's end must not become infinite; NaN and infinity pass
        // as they came (clamp leaves NaN alone, and an infinite sample stays infinite).
        for (uint32_t s = 0; s < numSamples; ++s) {
            const float scaled = channel[s] * gain;
            channel[s] = std::isinf(channel[s]) ? scaled : std::clamp(scaled, -FLT_MAX, FLT_MAX);
        }
    }
}

void PluginCore::writeAudioTap(const float* const* inputs, float* const* outputs,
                               uint32_t numSamples) noexcept {
    // Skips the copying while nobody reads, which is the case with no display open.
    if (!audioTap_ || !audioTap_->hasReaders()) return;
    if (descriptor_->tapSource == kTapMainInput) {
        audioTap_->write(inputs, setup_.mainInputChannels, numSamples);
        return;
    }
    audioTap_->write(outputs, setup_.mainOutputChannels, numSamples);
}

// Parameter and controller changes are taken in even when no audio can run, so a call with 0
// samples still delivers them. True means the processor ran; false covers an unprepared core, an
// empty or too long block and missing buffer arrays.
bool PluginCore::process(const float* const* inputs, float* const* outputs, uint32_t numSamples,
                         const Transport& transport, const MidiEvent* events, uint32_t eventCount) noexcept {
    plugin_core::DenormalGuard denormals;
    block_.outEventCount = 0; // a block that does not run emits nothing
    if (!prepared_) {
        unbindSidechain();
        return false;
    }

    // The order matters: controllers are read from the sorted copy, and they write to the store
    // before it is scanned for changes. Swapping the last two would delay each learned controller
    // by a block.
    takeEvents(events, eventCount);
    applyLearnedControllers();
    applyParameterChanges();

    bool ran = false;
    const bool missingInput = setup_.mainInputChannels > 0 && inputs == nullptr;
    const bool missingOutput =
        (setup_.mainOutputChannels > 0 || setup_.extraOutputBuses > 0) && outputs == nullptr;
    if (numSamples > setup_.maxBlockSize) {
        // The sidechain's silence and the processor's buffers only cover the promised maximum.
        silenceOutputs(outputs, numSamples);
    } else if (numSamples > 0 && !missingInput && !missingOutput) {
        block_.inputs = inputs;
        block_.outputs = outputs;
        block_.numSamples = numSamples;
        block_.transport = transport;
        block_.sidechainConnected = sidechainConnected_;
        processor_->process(block_);
        // The processor writes this count itself. Without MIDI output the capacity is not raised
        // from its default, and the sort is skipped because there is no event array.
        block_.outEventCount = std::min(block_.outEventCount, block_.outEventCapacity);
        if (block_.outEvents != nullptr) plugin_core::sortByOffset(block_.outEvents, block_.outEventCount);
        // The trim comes before the tap, so a tap on the main output shows the level the host
        // receives.
        applyOutputTrim(outputs, numSamples);
        writeAudioTap(inputs, outputs, numSamples);
        ran = true;
    }

    // The host's sidechain pointers are not kept beyond the block, so a host that binds nothing
    // next time gets silence, not old memory.
    unbindSidechain();
    return ran;
}

int32_t PluginCore::getMidiLearnCC(int32_t index) const noexcept {
    if (index < 0 || uint32_t(index) >= store_.count() || !ccOfParam_) return -1;
    return ccOfParam_[index].load(std::memory_order_relaxed);
}

// Keeps ccMap_ and ccOfParam_ as mirror images, with at most one parameter per controller and one
// controller per parameter. A controller outside 0..127 only removes the assignment.
void PluginCore::setMidiLearnCC(int32_t index, int32_t controller) noexcept {
    if (index < 0 || uint32_t(index) >= store_.count() || !ccOfParam_) return;
    const int32_t previous = ccOfParam_[index].load(std::memory_order_relaxed);
    // The old controller is released only if it still points to this parameter; it may have passed
    // to another since.
    if (previous >= 0 && previous < 128 && ccMap_[previous].load(std::memory_order_relaxed) == index) {
        ccMap_[previous].store(-1, std::memory_order_relaxed);
    }
    ccOfParam_[index].store(-1, std::memory_order_relaxed);
    if (controller < 0 || controller > 127) return;

    // Takes the controller from its present holder. If parameter 3 has controller 7 and parameter
    // 5 now asks for it, entry 3 of ccOfParam_ becomes -1, entry 7 of ccMap_ becomes 5 and entry 5
    // of ccOfParam_ becomes 7.
    const int32_t holder = ccMap_[controller].load(std::memory_order_relaxed);
    if (holder >= 0 && uint32_t(holder) < store_.count())
        ccOfParam_[holder].store(-1, std::memory_order_relaxed);
    ccMap_[controller].store(int16_t(index), std::memory_order_relaxed);
    ccOfParam_[index].store(int8_t(controller), std::memory_order_relaxed);
}

} // namespace qza
