// The in-memory host objects: streams, parameter queues, event lists, component handler, audio buses.
#include "plugin/vst3/testing/HostObjects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace testhost {

namespace {

// The new position of a seek, or -1 when the mode is unknown.
int64 seekTarget(int64 current, int64 size, int64 pos, int32 mode) {
    switch (mode) {
    case IBStream::kIBSeekSet:
        // There is no upper limit, so a target beyond the end is accepted. Reads there deliver
        // nothing.
        return pos;
    case IBStream::kIBSeekCur:
        return current + pos;
    case IBStream::kIBSeekEnd:
        // A valid mode can give a negative target too: size 10 and pos -12 make -2. Both callers
        // reject every negative value, so this case and the unknown mode end the same way.
        return size + pos;
    default:
        return -1;
    }
}

} // namespace

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    // Counted before any check, so rejected calls also use up a number that failingRead can refer
    // to.
    ++readCalls_;
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // Fails before the position moves, so a repeated read starts at the same byte.
    if (readCalls_ == failingRead) return kResultFalse;
    int64 end = static_cast<int64>(bytes_.size());
    if (endsAfter >= 0) end = std::min(end, endsAfter);
    // The lower bound of 0 covers a position already past the end. With 10 bytes, endsAfter 6,
    // position 4 and 8 bytes requested, end is 6 and n is 2. The end of the stream shows as
    // kResultOk with a count of 0.
    int64 n = std::max<int64>(0, std::min<int64>(numBytes, end - pos_));
    if (readLimit >= 0) n = std::min<int64>(n, readLimit);
    // With n at 0 the position may lie beyond the vector, where even forming the source pointer
    // would be invalid.
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (failWrites) return kResultFalse;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const int32 n = writeLimit >= 0 ? std::min(numBytes, writeLimit) : numBytes;
    // The position cannot be negative, because seek refuses such targets, so the cast keeps its
    // value.
    const size_t end = static_cast<size_t>(pos_) + static_cast<size_t>(n);
    // Only grows: a write in the middle keeps the bytes after it. With size 10, position 8 and n 5
    // the stream becomes 13 bytes. After a seek past the end, the gap is filled with zeros.
    if (bytes_.size() < end) bytes_.resize(end);
    std::memcpy(bytes_.data() + pos_, buffer, static_cast<size_t>(n));
    pos_ += n;
    if (numBytesWritten) *numBytesWritten = n;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    // Leaves the position and *result untouched. tell still works on such a stream.
    if (!seekable) return kResultFalse;
    const int64 target = seekTarget(pos_, static_cast<int64>(bytes_.size()), pos, mode);
    if (target < 0) return kInvalidArgument;
    pos_ = target;
    if (result) *result = pos_;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = pos_;
    return kResultOk;
}

tresult PLUGIN_API ZeroStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // The minimum is taken in 64 bits, so a remainder above the int32 range is not cut off, and n
    // never exceeds numBytes.
    const int64 n = std::max<int64>(0, std::min<int64>(numBytes, size_ - pos_));
    std::memset(buffer, 0, static_cast<size_t>(n));
    pos_ += n;
    // Adds up over all reads and is not reset by seek, so it shows how much a reader really
    // consumed.
    bytesRead_ += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult PLUGIN_API ZeroStream::write(void*, int32, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    return kResultFalse;
}

tresult PLUGIN_API ZeroStream::seek(int64 pos, int32 mode, int64* result) {
    if (!seekable) return kResultFalse;
    const int64 target = seekTarget(pos_, size_, pos, mode);
    if (target < 0) return kInvalidArgument;
    pos_ = target;
    if (result) *result = pos_;
    return kResultOk;
}

tresult PLUGIN_API ZeroStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = pos_;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (unreadable || index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points_[static_cast<size_t>(index)].first;
    value = points_[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Appended as given, without sorting by offset or merging equal offsets, so a caller can also
    // build an unordered queue. The index returned is the last position.
    points_.emplace_back(sampleOffset, value);
    index = getPointCount() - 1;
    return kResultOk;
}

int32 PLUGIN_API ParamChanges::getParameterCount() {
    // With two queues and the switch on, this reports 3, and index 2 then gets null from
    // getParameterData.
    return static_cast<int32>(queues_.size()) + (countsMissingQueue ? 1 : 0);
}

IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index) {
    if (index < 0 || index >= static_cast<int32>(queues_.size())) return nullptr;
    // The list keeps ownership and adds no reference; the pointer lives as long as this object.
    return queues_[static_cast<size_t>(index)].get();
}

// Returns the existing queue for a known id, or else appends an empty one. If add has created
// several queues with the same id, the first one is found.
IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index) {
    for (size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i]->getParameterId() != id) continue;
        index = static_cast<int32>(i);
        return queues_[i].get();
    }
    // Each queue has its own allocation, so pointers handed out earlier stay valid when the vector
    // grows.
    queues_.push_back(std::make_unique<ParamQueue>(id));
    index = static_cast<int32>(queues_.size()) - 1;
    return queues_.back().get();
}

ParamQueue& ParamChanges::add(ParamID id, std::initializer_list<std::pair<int32, ParamValue>> points) {
    // Does not look for an existing queue, unlike addParameterData: adding the same id twice gives
    // two queues.
    queues_.push_back(std::make_unique<ParamQueue>(id));
    ParamQueue& queue = *queues_.back();
    for (const auto& [offset, value] : points) {
        int32 index = 0;
        queue.addPoint(offset, value, index);
    }
    return queue;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
    events.push_back(e);
    return kResultOk;
}

Event noteOnEvent(int32 sampleOffset, int16 pitch, float velocity) {
    // Zeroes the fields not set below, so the event sits on bus 0 with no flags and a length of 0.
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = 0;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    return e;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
    // Calls without a value store 0.0, so that whole Call records can be compared with ==.
    calls.push_back({Kind::Begin, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
    calls.push_back({Kind::Perform, id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
    calls.push_back({Kind::End, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    calls.push_back({Kind::Restart, static_cast<Steinberg::uint32>(flags), 0.0});
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    // Recorded before the answer is applied, so refused requests appear as well.
    requests.push_back(*newSize);
    // Runs inside the view's own resizeView call, and a nested request from onSize would be
    // recorded after this one.
    if (answer == kResultOk) view->onSize(newSize);
    return answer;
}

AudioBus::AudioBus(int channels, int frames)
    : channels_(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f)) {
    // The addresses are taken once all channels exist at their full length. Nothing resizes them
    // later, so the pointers stay valid.
    for (auto& c : channels_)
        pointers_.push_back(c.data());
    buffers_.numChannels = channels;
    // Stays 0 whatever the samples hold; fill does not update it, so a scenario that wants silence
    // flagged sets it through buffers().
    buffers_.silenceFlags = 0;
    buffers_.channelBuffers32 = pointers_.empty() ? nullptr : pointers_.data();
}

void AudioBus::fill(float value) {
    for (auto& c : channels_)
        std::fill(c.begin(), c.end(), value);
}

} // namespace testhost
