// The registry's id table: linear probing from the id's start slot, wrapping at the end.
#include "qz/widgets/windowsets/WindowRegistry.h"

#include "jx/Hash.h"

namespace qz {

// Gives window kinds handles in order of registration and finds them again by the hash of their id
// text. add fills the next entry, then files its handle in the probe table through setSlot, and in
// the cache when its place there is free. Entries are not removed, so handles stay valid and an
// empty slot can end a search.
WindowRegistry::Handle WindowRegistry::add(std::string_view text, Factory factory, uint8_t flags,
                                           int32_t maxInstances) {
    if (count >= kMaxEntries || text.empty()) return kNoEntry;
    const uint32_t id = jx::hashId(text);
    if (find(id) != kNoEntry) return kNoEntry;
    // 64 entries in 96 slots: a free slot always exists.
    uint32_t slot = startSlot(id);
    while (slotHandles[slot] != kNoEntry)
        slot = (slot + 1) % kIndexSlots;
    const Handle h = static_cast<Handle>(count++);
    Entry& e = entries[h];
    e.idText = jx::ImmutableString(text.data(), text.size());
    e.factory = std::move(factory);
    e.flags = flags;
    e.maxInstances = maxInstances;
    e.id = id;
    setSlot(slot, id, h);
    CachedId& cached = idCache[id & (kCacheSlots - 1)];
    // The first id of a cache place keeps it: 0x105 and 0x205 share place 5, and the later one is
    // found through the table.
    if (cached.handle == kNoEntry) cached = {id, h};
    ++idCount;
    return h;
}

WindowRegistry::WindowRegistry() {
    // Zero is a valid handle, so empty slots need this explicit mark.
    for (Handle& h : slotHandles)
        h = kNoEntry;
}

void WindowRegistry::setSlot(uint32_t slot, uint32_t key, Handle handle) noexcept {
    slotKeys[slot] = key;
    slotHandles[slot] = handle;
    if (slot < kMirrorSlots) {
        slotKeys[kIndexSlots + slot] = key;
        slotHandles[kIndexSlots + slot] = handle;
    }
}

int32_t WindowRegistry::slotOf(uint32_t id) const noexcept {
    const uint32_t start = startSlot(id);
    uint32_t slot = start;
    do {
        // Tested before the key, because empty slots hold key 0 and would otherwise match an id of
        // 0.
        if (slotHandles[slot] == kNoEntry) return -1;
        if (slotKeys[slot] == id) return int32_t(slot);
        slot = slot + 1 == kIndexSlots ? 0 : slot + 1;
    } while (slot != start);
    return -1;
}

jx::ImmutableString WindowRegistry::idText(uint32_t id) const {
    if (const Entry* e = entry(find(id))) return e->idText;
    for (const RememberedText& r : rememberedIdTexts)
        if (r.id == id) return r.text;
    return {};
}

void WindowRegistry::rememberIdText(const jx::ImmutableString& text, uint32_t id) {
    for (const RememberedText& r : rememberedIdTexts)
        if (r.id == id) return;
    rememberedIdTexts.push_back({text, id});
}

} // namespace qz
