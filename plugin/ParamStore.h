// qza::ParamStore: the current value of every parameter, plain (in its own units, authoritative) and
// normalized (0..1, what the host automates), and every conversion between plain, normalized and text
// that the parameter records describe.
#pragma once

#include "plugin/PluginDescriptor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qza {

// Threads: init and destroy run while no other thread uses the store. The values are single relaxed
// atomics written by the host's UI thread, the audio thread, the editor and the state loader alike; a
// reader sees each value whole, and the plain/normalized pair of one parameter may briefly disagree.
// The conversions read only the read-only descriptor and may run on any thread.
class ParamStore {
public:
    ParamStore() = default;
    ~ParamStore() = default;
    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // Allocates the arrays and sets every parameter to its default. False for a null descriptor or a
    // table that is null while its count is not 0; the store is then empty.
    bool init(const PluginDescriptor* descriptor);
    void destroy();

    const PluginDescriptor* descriptor() const noexcept { return descriptor_; }
    uint32_t count() const noexcept { return count_; }
    // Null for an index out of range.
    const ParamSpec* spec(int32_t index) const noexcept;

    // Table index of a host id, -1 when absent.
    int32_t indexOfId(uint32_t id) const noexcept;

    // Values by table index; 0 for an index out of range.
    float plain(int32_t index) const noexcept;
    float normalized(int32_t index) const noexcept;
    // The plain value becomes clampAndQuantize(plain), the normalized value follows it.
    // False, and nothing changes, for an index out of range.
    bool setPlain(int32_t index, float plain) noexcept;
    // The normalized value becomes n clamped to 0..1, the plain value follows it.
    bool setNormalized(int32_t index, float n) noexcept;

    // NaN gives the default; the value is clamped to the range and, for a stepped parameter, rounded to
    // the nearest step. 0 for an index out of range.
    float clampAndQuantize(int32_t index, float v) const noexcept;
    // Steps do not enter this direction: a stepped value maps to its linear position.
    float plainToNormalized(int32_t index, float plain) const noexcept;
    // n is clamped to 0..1; a stepped parameter cuts it into stepCount + 1 equal bands.
    float normalizedToPlain(int32_t index, float n) const noexcept;

    // Writes the text of a plain value (always NUL-terminated when size > 0); answers the characters
    // written, 0 for an index out of range, a null buffer or size 0.
    int formatValue(int32_t index, float plain, char* buffer, size_t size) const;
    // Reads a plain value from text; false when nothing can be read or the index is out of range.
    bool parseValue(int32_t index, const char* text, float* out) const;

private:
    struct IdIndex {
        uint32_t id;
        uint32_t index;
    };

    const PluginDescriptor* descriptor_ = nullptr;
    uint32_t count_ = 0;
    std::unique_ptr<std::atomic<float>[]> plain_;
    std::unique_ptr<std::atomic<float>[]> normalized_;
    std::unique_ptr<IdIndex[]> idIndex_; // sorted by id
};

static_assert(std::atomic<float>::is_always_lock_free, "parameter values are exchanged without locks");

} // namespace qza
