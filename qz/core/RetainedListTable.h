// qz::RetainedListTable: a UI context's retained draw lists, up to 512 addressed by 16-bit handles. A
// viewport records its tree into one each time it paints, and a caching widget records its subtree into
// its own. A list may replay another; invalidating a list invalidates every list that replays it, directly
// or through others, so no cached picture shows stale content. The commands live in the vector-graphics
// context, which the table gets when its UI context starts.
#pragma once

#include "qz/base/HandlePool.h"
#include "qz/core/ChildSegments.h"
#include "qz/graphics/render/DrawList.h"

#include <cstdint>
#include <vector>

namespace pmw {
class Context;
}

namespace qz {

class UIContext;

struct RetainedListEntry {
    static constexpr uint8_t kRecorded = 0x1;
    static constexpr uint8_t kInvalidating = 0x2;

    DrawList list;
    uint64_t frame = 0; // frame of the last recording, 0 never
    uint8_t flags = 0;
    ChildSegmentTable children; // the children a caching widget painted straight into the list

    bool isRecorded() const noexcept { return (flags & kRecorded) != 0; }
};

// Application thread of its UI context only.
class RetainedListTable {
public:
    static constexpr uint16_t kCapacity = 512;

    explicit RetainedListTable(UIContext* owner) : owner_(owner) {}
    ~RetainedListTable() { releaseAll(); }
    RetainedListTable(const RetainedListTable&) = delete;
    RetainedListTable& operator=(const RetainedListTable&) = delete;

    void setContext(pmw::Context* context) noexcept { context_ = context; }
    void clearContext() noexcept { context_ = nullptr; }
    pmw::Context* context() const noexcept { return context_; }

    // A new entry with a fresh command list of the kind (list flags); 0xFFFF when the table is full, there
    // is no context, or the context has no list free.
    uint16_t allocate(uint32_t kind);
    // The entry of a live handle, else null.
    RetainedListEntry* entry(uint16_t handle);
    // Empties the entry and every entry that replays it; nothing for 0xFFFF or a dead handle.
    void invalidate(uint16_t handle);
    // Invalidates the entry, destroys its command list and frees the handle.
    void release(uint16_t handle);
    void releaseAll();
    // Empties every live entry's list, keeping the entries.
    void clearAll();

    uint16_t count() const noexcept { return pool_.count(); }
    UIContext* owner() const noexcept { return owner_; }

    // The innermost recording of a caching widget's list under way, or null; set by the recordings.
    ChildSegmentRecording* recording() const noexcept { return recording_; }
    void setRecording(ChildSegmentRecording* recording) noexcept { recording_ = recording; }
    // Copies of lists being recorded again, taken before they are cleared; a stack, one per recording.
    std::vector<uint8_t>& snapshots() noexcept { return snapshots_; }

private:
    // Whether the entry's commands replay the command list `listHandle`.
    bool replays(const RetainedListEntry& entry, uint16_t listHandle) const;

    UIContext* owner_;
    pmw::Context* context_ = nullptr;
    HandlePool<kCapacity> pool_;
    RetainedListEntry entries_[kCapacity];
    ChildSegmentRecording* recording_ = nullptr;
    std::vector<uint8_t> snapshots_;
};

} // namespace qz
