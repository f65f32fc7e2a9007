// The plug-in core's state blob: sizing, writing and the all-or-nothing parse. Every field is
// little-endian without padding:
//   magic u32, format version u32, state version u32, N u32, N x {id u32, plain f32},
//   L u32, L processor bytes, output trim f32, M u32, M x {id u32, controller i32}, carried value i32.
// The fields after the processor bytes are optional when reading.
#include "plugin/PluginCore.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qza {

namespace plugin_core_state {

void putU32(uint8_t* at, uint32_t v) noexcept {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

uint32_t getU32(const uint8_t* at) noexcept {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

void putF32(uint8_t* at, float v) noexcept {
    putU32(at, std::bit_cast<uint32_t>(v));
}
float getF32(const uint8_t* at) noexcept {
    return std::bit_cast<float>(getU32(at));
}

// Where the sections of a blob that parsed lie; offsets are from the blob's start.
struct Layout {
    uint32_t stateVersion = 0;
    uint32_t paramEntries = 0; // N
    size_t processorOffset = 0;
    uint32_t processorSize = 0; // L
    bool hasTrim = false;
    float trim = 0.0f;
    bool hasMidiLearn = false;
    size_t midiOffset = 0;
    uint32_t midiEntries = 0; // entries actually present, at most M
    int32_t tag = -1;
    size_t end = 0; // bytes the blob takes; anything after them belongs to someone else
};

// Checks the whole blob without touching anything.
bool parse(const uint8_t* bytes, size_t size, Layout& out) noexcept {
    if (bytes == nullptr || size < 20) return false;
    if (getU32(bytes) != PluginCore::kStateMagic) return false;
    if (getU32(bytes + 4) != PluginCore::kStateFormatVersion) return false;
    out.stateVersion = getU32(bytes + 8);
    out.paramEntries = getU32(bytes + 12);
    if (out.paramEntries > (size - 20) / 8) return false;

    size_t at = 16 + size_t(out.paramEntries) * 8;
    out.processorSize = getU32(bytes + at);
    at += 4;
    if (out.processorSize > size - at) return false;
    out.processorOffset = at;
    at += out.processorSize;

    if (size - at >= 4) {
        out.hasTrim = true;
        out.trim = getF32(bytes + at);
        at += 4;
    }
    if (size - at >= 4) {
        out.hasMidiLearn = true;
        const uint32_t declared = getU32(bytes + at);
        at += 4;
        out.midiOffset = at;
        out.midiEntries = uint32_t(std::min<size_t>(declared, (size - at) / 8));
        at += size_t(out.midiEntries) * 8;
    }
    if (size - at >= 4) {
        out.tag = int32_t(getU32(bytes + at));
        at += 4;
    }
    out.end = at;
    return true;
}

} // namespace plugin_core_state

uint32_t PluginCore::savedParamCount() const noexcept {
    uint32_t count = 0;
    for (uint32_t i = 0; i < store_.count(); ++i) {
        if ((descriptor_->params[i].flags & kParamNotSaved) == 0) ++count;
    }
    return count;
}

uint32_t PluginCore::learnedParamCount() const noexcept {
    uint32_t count = 0;
    for (uint32_t i = 0; i < store_.count(); ++i) {
        if (ccOfParam_[i].load(std::memory_order_relaxed) >= 0) ++count;
    }
    return count;
}

size_t PluginCore::getStateSize() {
    if (!isInitialized()) return 0;
    processor_->prepareState();
    const size_t fixed = 32 + 8 * size_t(savedParamCount()) + 8 * size_t(learnedParamCount());
    const size_t processorSize = processor_->getStateSize();
    // The processor's length field is 32 bits, and a host hands back at most kMaxStateBytes.
    if (processorSize > kMaxStateBytes || fixed + processorSize > kMaxStateBytes) return 0;
    return fixed + processorSize;
}

size_t PluginCore::getState(uint8_t* buffer, size_t capacity) {
    using namespace plugin_core_state;
    if (buffer == nullptr) return 0;
    const size_t size = getStateSize();
    if (size == 0 || capacity < size) return 0;

    const uint32_t saved = savedParamCount();
    putU32(buffer, kStateMagic);
    putU32(buffer + 4, kStateFormatVersion);
    putU32(buffer + 8, descriptor_->stateVersion);
    putU32(buffer + 12, saved);
    size_t at = 16;
    for (uint32_t i = 0; i < store_.count(); ++i) {
        const ParamSpec& p = descriptor_->params[i];
        if ((p.flags & kParamNotSaved) != 0) continue;
        putU32(buffer + at, uint32_t(p.id));
        putF32(buffer + at + 4, store_.plain(int32_t(i)));
        at += 8;
    }

    // Room for the processor is what is left once the fields after it are accounted for, so that
    // a processor that writes more than it announced is caught before anything overruns.
    const uint32_t learned = learnedParamCount();
    const size_t after = 4 + 4 + 8 * size_t(learned) + 4;
    const size_t lengthField = at;
    at += 4;
    if (capacity - at < after) return 0;
    const size_t room = capacity - at - after;
    const size_t written = processor_->writeState(buffer + at, room);
    if (written > room) return 0;
    putU32(buffer + lengthField, uint32_t(written));
    at += written;

    putF32(buffer + at, outputTrimDb_.load(std::memory_order_relaxed));
    at += 4;
    const size_t countField = at;
    at += 4;
    uint32_t entries = 0;
    for (uint32_t i = 0; i < store_.count() && entries < learned; ++i) {
        const int32_t controller = ccOfParam_[i].load(std::memory_order_relaxed);
        if (controller < 0) continue;
        putU32(buffer + at, uint32_t(descriptor_->params[i].id));
        putU32(buffer + at + 4, uint32_t(controller));
        at += 8;
        ++entries;
    }
    putU32(buffer + countField, entries);
    putU32(buffer + at, uint32_t(stateTag_.load(std::memory_order_relaxed)));
    at += 4;
    return at;
}

bool PluginCore::setState(const uint8_t* bytes, size_t size, size_t* consumed) {
    using namespace plugin_core_state;
    if (!isInitialized()) return false;
    Layout layout;
    if (!parse(bytes, size, layout)) return false;
    if (consumed != nullptr) *consumed = layout.end;
    if (!processor_->readState(bytes + layout.processorOffset, layout.processorSize, layout.stateVersion)) {
        return false;
    }

    // Everything below only applies what parsed.
    for (uint32_t e = 0; e < layout.paramEntries; ++e) {
        const uint8_t* entry = bytes + 16 + size_t(e) * 8;
        const int32_t index = store_.indexOfId(getU32(entry));
        if (index < 0) continue;
        if ((descriptor_->params[index].flags & kParamNotSaved) != 0) continue;
        store_.setPlain(index, getF32(entry + 4));
    }
    // A corrupt trim must never turn the output into NaN or infinity.
    if (layout.hasTrim) {
        const float trim =
            std::isfinite(layout.trim) ? std::clamp(layout.trim, kMinOutputTrimDb, kMaxOutputTrimDb) : 0.0f;
        outputTrimDb_.store(trim, std::memory_order_relaxed);
    }
    if (layout.hasMidiLearn) {
        for (uint32_t i = 0; i < store_.count(); ++i)
            setMidiLearnCC(int32_t(i), -1);
        for (uint32_t e = 0; e < layout.midiEntries; ++e) {
            const uint8_t* entry = bytes + layout.midiOffset + size_t(e) * 8;
            const int32_t index = store_.indexOfId(getU32(entry));
            if (index >= 0) setMidiLearnCC(index, int32_t(getU32(entry + 4)));
        }
    }
    stateTag_.store(layout.tag, std::memory_order_relaxed);
    return true;
}

} // namespace qza
