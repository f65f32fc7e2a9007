// The host side of the VST3 conversation, kept in memory: a byte stream, parameter change queues, an
// event list and a component handler. The test host hands them to a plug-in the way a DAW does; switches
// on each object let a scenario play a badly behaved host.
#pragma once

#include "plugin/vst3/Vst3Controller.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace testhost {

// Reference counting for host objects that live on the scenario's stack: release never deletes, the
// count only shows whether the plug-in kept its references balanced.
template <class Interface>
class HostObject : public Interface {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (!obj) return Steinberg::kInvalidArgument;
        if (Steinberg::FUnknown::iid.equals(iid) || Interface::iid.equals(iid)) {
            *obj = static_cast<Interface*>(this);
            addRef();
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
    Steinberg::uint32 PLUGIN_API release() override { return --refs_; }

    Steinberg::uint32 refCount() const { return refs_.load(); }

private:
    std::atomic<Steinberg::uint32> refs_{1};
};

// A seekable byte stream over a vector.
class MemoryStream : public HostObject<Steinberg::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    Steinberg::int64 position() const { return pos_; }
    int readCalls() const { return readCalls_; }

    // Every seek fails, as with a pipe.
    bool seekable = true;
    // Reads deliver no byte beyond this position although a seek to the end reports the whole size:
    // a stream that ends early. -1: no limit.
    Steinberg::int64 endsAfter = -1;
    // Each read delivers at most this many bytes, as a file read in pieces does. -1: no limit.
    Steinberg::int32 readLimit = -1;
    // The read call with this number (counted from 1) fails. 0: none.
    int failingRead = 0;
    // Every write fails.
    bool failWrites = false;
    // A write stores at most this many bytes and reports that many. -1: no limit.
    Steinberg::int32 writeLimit = -1;

private:
    std::vector<uint8_t> bytes_;
    Steinberg::int64 pos_ = 0;
    int readCalls_ = 0;
};

// A read-only stream of `size` zero bytes that stores nothing, for streams too large to hold.
class ZeroStream : public HostObject<Steinberg::IBStream> {
public:
    explicit ZeroStream(Steinberg::int64 size) : size_(size) {}

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    Steinberg::int64 bytesRead() const { return bytesRead_; }
    bool seekable = true;

private:
    Steinberg::int64 size_;
    Steinberg::int64 pos_ = 0;
    Steinberg::int64 bytesRead_ = 0;
};

// The automation points of one parameter in one block.
class ParamQueue : public HostObject<Steinberg::Vst::IParamValueQueue> {
public:
    explicit ParamQueue(Steinberg::Vst::ParamID id) : id_(id) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override {
        return static_cast<Steinberg::int32>(points_.size());
    }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    // Every getPoint fails although points are counted.
    bool unreadable = false;

private:
    Steinberg::Vst::ParamID id_;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points_;
};

class ParamChanges : public HostObject<Steinberg::Vst::IParameterChanges> {
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    // Adds a queue with the given points (sample offset, normalized value).
    ParamQueue& add(Steinberg::Vst::ParamID id,
                    std::initializer_list<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points);

    // One more queue is counted than exists; asking for it answers null.
    bool countsMissingQueue = false;

private:
    std::vector<std::unique_ptr<ParamQueue>> queues_;
};

class EventList : public HostObject<Steinberg::Vst::IEventList> {
public:
    Steinberg::int32 PLUGIN_API getEventCount() override {
        return static_cast<Steinberg::int32>(events.size());
    }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    std::vector<Steinberg::Vst::Event> events;
};

Steinberg::Vst::Event noteOnEvent(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity);

// Records the edit gestures and restart requests a plug-in sends, in order.
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler> {
public:
    enum class Kind : uint8_t { Begin, Perform, End, Restart };
    struct Call {
        Kind kind;
        Steinberg::uint32 id;             // the parameter id; the flags for Restart
        Steinberg::Vst::ParamValue value; // normalized value of a Perform, else 0

        bool operator==(const Call&) const = default;
    };

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    std::vector<Call> calls;
};

// The host's frame around an editor view: records every resize the view asks for and, when it grants one,
// resizes the view as a host does (onSize inside resizeView).
class PlugFrame : public HostObject<Steinberg::IPlugFrame> {
public:
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

    std::vector<Steinberg::ViewRect> requests;
    // What resizeView answers.
    Steinberg::tresult answer = Steinberg::kResultOk;
};

// Channel buffers of one audio bus and the record the host hands over for it.
class AudioBus {
public:
    AudioBus(int channels, int frames);

    float* channel(int c) { return channels_[c].data(); }
    Steinberg::Vst::AudioBusBuffers& buffers() { return buffers_; }
    void fill(float value);

private:
    std::vector<std::vector<float>> channels_;
    std::vector<float*> pointers_;
    Steinberg::Vst::AudioBusBuffers buffers_{};
};

} // namespace testhost
