// The work one fuzzing input drives through the plug-in's state reader: the input's first two bytes pick
// how the host's stream behaves (seekable or a pipe, ending early, short reads, a failing read, host
// bytes before the blob) and the rest is the blob, handed to IComponent::setState and to the controller's
// setComponentState of one initialised plug-in. A refused blob must change nothing; an accepted one must
// save and load again to the same bytes. A broken promise traps. Shared by the libFuzzer target and the
// test that replays the seeds.
#pragma once

#include "plugin/Vst3Plugin.h"
#include "plugin/vst3/testing/HostObjects.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qza::fuzzing {

// Bits of the first byte; the second byte is the measure of the behaviour picked.
enum StreamBehaviour : uint8_t {
    kPipe = 0x01,        // every seek fails
    kEndsEarly = 0x02,   // reads stop after the measure, though the end seek reports the whole size
    kShortReads = 0x04,  // each read delivers at most measure + 1 bytes
    kFailingRead = 0x08, // read call number measure % 4 + 1 fails
    kHostPrefix = 0x10,  // measure % 32 bytes of the host's own before the blob, where the stream stands
};

inline std::vector<uint8_t> savedState(Vst3Plugin& plugin) {
    testhost::MemoryStream saved;
    if (plugin.getState(&saved) != Steinberg::kResultOk) __builtin_trap();
    return saved.bytes();
}

inline std::unique_ptr<testhost::MemoryStream> makeStateStream(const uint8_t* data, size_t size,
                                                               std::vector<uint8_t>& bytes) {
    const uint8_t behaviour = size > 0 ? data[0] : 0;
    const uint8_t measure = size > 1 ? data[1] : 0;
    const size_t skip = size < 2 ? size : 2;
    const size_t prefix = behaviour & kHostPrefix ? measure % 32 : 0;
    bytes.assign(prefix, 0xA5);
    bytes.insert(bytes.end(), data + skip, data + size);
    auto stream = std::make_unique<testhost::MemoryStream>(bytes);
    stream->seekable = !(behaviour & kPipe);
    if (behaviour & kEndsEarly) stream->endsAfter = prefix + measure;
    if (behaviour & kShortReads) stream->readLimit = Steinberg::int32(measure) + 1;
    if (behaviour & kFailingRead) stream->failingRead = measure % 4 + 1;
    if (prefix > 0 && stream->seekable)
        stream->seek(Steinberg::int64(prefix), Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

inline void runStateBlob(Vst3Plugin& plugin, const uint8_t* data, size_t size) {
    const std::vector<uint8_t> before = savedState(plugin);
    std::vector<uint8_t> bytes;
    const std::unique_ptr<testhost::MemoryStream> stream = makeStateStream(data, size, bytes);
    const Steinberg::tresult result = plugin.setState(stream.get());
    if (result != Steinberg::kResultOk && result != Steinberg::kResultFalse) __builtin_trap();
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    plugin.setComponentState(stream.get());

    const std::vector<uint8_t> after = savedState(plugin);
    if (result != Steinberg::kResultOk) {
        if (after != before) __builtin_trap();
        return;
    }
    // What an accepted blob left is saved, loaded and saved again unchanged.
    testhost::MemoryStream again(after);
    if (plugin.setState(&again) != Steinberg::kResultOk || savedState(plugin) != after) __builtin_trap();
    // The next input starts from the same state.
    testhost::MemoryStream reset(before);
    if (plugin.setState(&reset) != Steinberg::kResultOk) __builtin_trap();
}

} // namespace qza::fuzzing
