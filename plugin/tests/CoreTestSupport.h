// Test support for the plug-in core: a processor that records what it is given, descriptor variants,
// and a tiny in-memory host that drives a core block by block the way the VST3 binding does.
#pragma once

#include "plugin/PassThroughProcessor.h"
#include "plugin/PluginCore.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"

#include <cstring>
#include <memory>
#include <vector>

namespace coretest {

// Records the last block and every call; optionally carries state bytes of its own. Passes the audio
// through so that output checks see the input.
class RecordingProcessor : public qza::Processor {
public:
    void attach(qza::PluginCore& core) override { attachedTo = &core; }
    bool setSampleRate(const qza::ProcessSetup& s) override {
        ++setSampleRateCalls;
        if (refuseSetup) return false;
        setup = s;
        return passThrough.setSampleRate(s);
    }
    bool prepare() override {
        ++prepareCalls;
        return !refusePrepare;
    }
    void onParamChanged(uint32_t index) override { changed.push_back(index); }

    void process(qza::ProcessBlock& block) override {
        ++processCalls;
        numSamples = block.numSamples;
        events.assign(block.events, block.events + block.eventCount);
        transport = block.transport;
        sidechainConnected = block.sidechainConnected;
        sidechain.assign(block.sidechain, block.sidechain + block.sidechainChannels);
        if (block.sidechainChannels > 0 && block.sidechain[0] != nullptr && block.numSamples > 0)
            firstSidechainSample = block.sidechain[0][block.numSamples - 1];
        values.assign(block.values, block.values + block.paramCount);
        ramps.assign(block.ramps, block.ramps + block.paramCount);
        if (snapParam >= 0) block.ramps[snapParam].snap = 1;
        passThrough.process(block);
        for (const qza::MidiEvent& e : emit) {
            if (block.outEvents == nullptr || block.outEventCount >= block.outEventCapacity) break;
            block.outEvents[block.outEventCount++] = e;
        }
    }

    void prepareState() override { ++prepareStateCalls; }
    size_t getStateSize() override { return announcedSize ? *announcedSize : state.size(); }
    size_t writeState(uint8_t* destination, size_t capacity) override {
        if (overWrite) return capacity + 1;
        const size_t n = std::min(capacity, state.size());
        if (n > 0) std::memcpy(destination, state.data(), n);
        return n;
    }
    bool readState(const uint8_t* source, size_t size, uint32_t version) override {
        ++readStateCalls;
        lastReadVersion = version;
        if (!acceptState) return false;
        state.assign(source, source + size);
        return true;
    }

    qza::PluginCore* attachedTo = nullptr;
    qza::ProcessSetup setup;
    int setSampleRateCalls = 0, prepareCalls = 0, processCalls = 0, prepareStateCalls = 0, readStateCalls = 0;
    std::vector<uint32_t> changed;
    uint32_t numSamples = 0;
    std::vector<qza::MidiEvent> events, emit;
    qza::Transport transport;
    uint8_t sidechainConnected = 0;
    std::vector<const float*> sidechain;
    float firstSidechainSample = -1.0f;
    std::vector<float> values;
    std::vector<qza::ParamRamp> ramps;
    std::vector<uint8_t> state;
    const size_t* announcedSize = nullptr;
    bool overWrite = false;
    bool acceptState = true;
    bool refuseSetup = false;   // setSampleRate answers false, as after a failed allocation
    bool refusePrepare = false; // prepare answers false
    uint32_t lastReadVersion = 0;
    int snapParam = -1; // sets this ramp's snap flag during the next block

private:
    qza::PassThroughProcessor passThrough;
};

inline std::unique_ptr<qza::Processor> makeRecording() {
    return std::make_unique<RecordingProcessor>();
}
inline std::unique_ptr<qza::Processor> makeNothing() {
    return nullptr;
}

inline RecordingProcessor& recorder(qza::PluginCore& core) {
    return *static_cast<RecordingProcessor*>(core.processor());
}

// The setup the VST3 binding passes for a descriptor.
inline qza::ProcessSetup setupFor(const qza::PluginDescriptor& d, double rate, uint32_t maxBlock) {
    qza::ProcessSetup s;
    s.sampleRate = rate;
    s.maxBlockSize = maxBlock;
    s.mainInputChannels = d.mainInputChannels;
    s.mainOutputChannels = d.mainOutputChannels;
    s.extraOutputBuses = d.extraOutputBuses;
    s.sidechainChannels = d.sidechainChannels;
    return s;
}

// Stereo main buses and a stereo sidechain of fixed capacity, like a host's buffers.
struct Buffers {
    explicit Buffers(uint32_t capacity)
        : in(2, std::vector<float>(capacity)), out(2, std::vector<float>(capacity)),
          key(2, std::vector<float>(capacity)) {
        for (int c = 0; c < 2; ++c) {
            inPtrs[c] = in[c].data();
            outPtrs[c] = out[c].data();
            keyPtrs[c] = key[c].data();
        }
    }
    std::vector<std::vector<float>> in, out, key;
    const float* inPtrs[2];
    float* outPtrs[2];
    const float* keyPtrs[2];
};

// One parameter change as a host sends it: a normalized value for an id.
struct HostChange {
    uint32_t id;
    double normalized;
};

// Drives a core as the VST3 binding would: parameter changes by id (normalized, last point of a queue),
// sidechain binding, one core process per block.
class MockHost {
public:
    explicit MockHost(qza::ProcessorFactory factory = makeRecording,
                      const qza::PluginDescriptor* descriptor = valdora::getDescriptor())
        : descriptor_(descriptor) {
        initialized = core.initialize(descriptor, factory);
    }

    bool start(double rate, uint32_t maxBlock) {
        buffers = std::make_unique<Buffers>(maxBlock);
        if (!core.setupProcessing(setupFor(*descriptor_, rate, maxBlock))) return false;
        core.reset();
        return true;
    }

    // A host change for an id that is in the table; others are ignored like the binding does.
    void applyChange(const HostChange& change) {
        const int32_t index = core.store().indexOfId(change.id);
        if (index >= 0) core.store().setNormalized(index, float(change.normalized));
    }

    bool processBlock(uint32_t n, const std::vector<HostChange>& changes = {},
                      const std::vector<qza::MidiEvent>& events = {}, bool sidechain = false) {
        for (const HostChange& c : changes)
            applyChange(c);
        core.bindSidechain(sidechain ? buffers->keyPtrs : nullptr, sidechain ? 2 : 0);
        qza::Transport transport;
        return core.process(buffers->inPtrs, buffers->outPtrs, n, transport, events.data(),
                            uint32_t(events.size()));
    }

    qza::PluginCore core;
    bool initialized = false;
    std::unique_ptr<Buffers> buffers;

private:
    const qza::PluginDescriptor* descriptor_;
};

} // namespace coretest
