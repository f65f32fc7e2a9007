// Retained draw lists: allocation, invalidation through replays, release.
#include "qz/core/RetainedListTable.h"

#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawCommands.h"

#include <cstring>

namespace qz {

// Takes two resources in turn, a table handle and then a command list, and gives the handle back
// when the second cannot be had, so a failed call uses up no slot.
uint16_t RetainedListTable::allocate(uint32_t kind) {
    const uint16_t handle = pool_.allocate();
    if (handle == kInvalidHandle) return kInvalidHandle;
    const uint16_t list = context_ ? context_->createList(kind) : kInvalidHandle;
    if (list == kInvalidHandle) {
        pool_.release(handle);
        return kInvalidHandle;
    }
    RetainedListEntry& e = entries_[handle];
    e.list.listHandle = list;
    e.list.saveDepth = 0;
    e.list.transformMark = -1;
    e.frame = 0;
    e.flags = 0;
    // Invalidation resets recordedBytes but leaves the segments, so a reused slot would otherwise
    // start with its former owner's.
    e.children.segments.clear();
    e.children.recordedBytes = 0;
    return handle;
}

RetainedListEntry* RetainedListTable::entry(uint16_t handle) {
    return pool_.isValid(handle) ? &entries_[handle] : nullptr;
}

// Walks the command stream header by header, looking for a NestedList command whose payload starts
// with the given list handle. Only direct replays are found; invalidate follows the longer chains.
bool RetainedListTable::replays(const RetainedListEntry& e, uint16_t listHandle) const {
    if (!context_ || e.list.listHandle == kInvalidHandle) return false;
    const pmw::DrawListRecord* record = context_->list(e.list.listHandle);
    if (!record || !record->commands) return false;
    for (uint32_t at = 0; at + pmw::kCommandHeaderBytes <= record->commandUsed;) {
        pmw::CommandHeader header;
        std::memcpy(&header, record->commands + at, sizeof(header));
        const uint32_t payload = at + pmw::kCommandHeaderBytes;
        if (header.type == static_cast<uint32_t>(pmw::Cmd::NestedList) && header.size >= sizeof(uint16_t) &&
            payload + sizeof(uint16_t) <= record->commandUsed) {
            uint16_t nested;
            std::memcpy(&nested, record->commands + payload, sizeof(nested));
            if (nested == listHandle) return true;
        }
        // The loop condition keeps payload within commandUsed, so this subtraction cannot wrap,
        // while payload + header.size could.
        if (header.size > record->commandUsed - payload) return false; // a truncated stream ends the scan
        at = payload + header.size;
    }
    return false;
}

// Goes depth first: if B replays A and C replays B, invalidating A empties C, then B, then A. Each
// entry's commands must stay until its turn, since the scan reads them to find who replays whom.
void RetainedListTable::invalidate(uint16_t handle) {
    RetainedListEntry* e = entry(handle);
    if (!e) return;
    // Marks the entry as under way, so lists that replay each other in a circle do not recurse
    // without end.
    e->flags |= RetainedListEntry::kInvalidating;
    for (uint16_t position = 0; position < pool_.count(); ++position) {
        const uint16_t other = pool_.handleAt(position);
        RetainedListEntry& f = entries_[other];
        if (other == handle || (f.flags & RetainedListEntry::kInvalidating)) continue;
        if (replays(f, e->list.listHandle)) invalidate(other);
    }
    e->flags &= ~(RetainedListEntry::kRecorded | RetainedListEntry::kInvalidating);
    e->frame = 0;
    e->list.clear();
    e->children.recordedBytes = 0;
}

void RetainedListTable::release(uint16_t handle) {
    RetainedListEntry* e = entry(handle);
    if (!e) return;
    // Must run while the entry still holds its list handle, which is what the scan matches;
    // otherwise lists replaying it would keep naming a destroyed list.
    invalidate(handle);
    if (context_) context_->destroyList(e->list.listHandle);
    e->list.listHandle = kInvalidHandle;
    pool_.release(handle);
}

void RetainedListTable::releaseAll() {
    // Each release shrinks the pool, so position 0 is read afresh every time instead of stepping
    // an index through a changing order.
    while (pool_.count() > 0)
        release(pool_.handleAt(0));
}

// Needs no search for replaying lists, since every live list is emptied; flags, frame and child
// segments are left as they are.
void RetainedListTable::clearAll() {
    for (uint16_t position = 0; position < pool_.count(); ++position)
        entries_[pool_.handleAt(position)].list.clear();
}

} // namespace qz
