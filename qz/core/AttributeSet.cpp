// Attribute tables and their process-wide pool.
#include "qz/core/AttributeSet.h"

#include "jx/Hash.h"
#include "qz/base/HandlePool.h"

#include <llvm/ADT/SmallVector.h>

#include <mutex>

namespace qz {

namespace {

using Entries = llvm::SmallVector<AttributeEntry, 4>;

// One mutex guards the pool's handle bookkeeping for every thread. It is held to allocate, look
// up, count or release a table, not while a table's entries are read or changed.
struct AttributePool {
    std::mutex lock;
    GrowableHandlePool<Entries> tables;
};

// Initialising a function-local static is thread-safe, so threads racing to the first call still
// share one pool and one mutex.
AttributePool& attributePool() {
    static AttributePool instance; // created on first use; its destructor only frees memory
    return instance;
}

// The element's table, or null; records never move while their handle is live.
Entries* attributeTableOf(const css::WidgetStyleKey& element) {
    if (element.attributeHandle == css::WidgetStyleKey::kNoAttributes) return nullptr;
    AttributePool& p = attributePool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.tables.get(element.attributeHandle);
}

// Linear scan by name hash. The result points into the table, so a later set that appends, or a
// release, can invalidate it; callers read it at once.
const AttributeEntry* findAttribute(const css::WidgetStyleKey& element, uint32_t key) {
    const Entries* entries = attributeTableOf(element);
    if (!entries) return nullptr;
    for (const AttributeEntry& entry : *entries) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

} // namespace

bool AttributeSet::set(css::WidgetStyleKey& element, uint32_t key, const jx::ImmutableString& text) {
    Entries* entries = attributeTableOf(element);
    if (!entries) {
        AttributePool& p = attributePool();
        std::lock_guard<std::mutex> guard(p.lock);
        // Allocating and fetching the new table happen under one lock. On failure the element's
        // handle is left as it was.
        const uint16_t handle = p.tables.allocate();
        if (handle == kInvalidHandle) return false;
        element.attributeHandle = handle;
        entries = p.tables.get(handle);
    }
    const uint32_t valueHash = jx::hashId(text.view());
    // Overwriting in place keeps each key unique, which the first-match lookup and the summed hash
    // rely on.
    for (AttributeEntry& entry : *entries) {
        if (entry.key != key) continue;
        entry.valueHash = valueHash;
        entry.text = text;
        return true;
    }
    entries->push_back({key, valueHash, text});
    return true;
}

uint32_t AttributeSet::hash(const css::WidgetStyleKey& element) {
    const Entries* entries = attributeTableOf(element);
    if (!entries || entries->empty()) return 0;
    // Each entry is mixed on its own and then added, so the order in which attributes were set
    // does not change the result.
    uint32_t sum = 0;
    for (const AttributeEntry& entry : *entries) {
        uint32_t h = (entry.key * 0x9E3779B1u) ^ entry.valueHash;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        sum += h;
    }
    // Zero is reserved for "no attributes": a lone entry with key 0 and value hash 0 mixes to 0
    // and is reported as 1.
    return sum == 0 ? 1 : sum;
}

jx::ImmutableString AttributeSet::text(const css::WidgetStyleKey& element, uint32_t key) {
    const AttributeEntry* entry = findAttribute(element, key);
    return entry ? entry->text : jx::ImmutableString();
}

uint32_t AttributeSet::valueHash(const css::WidgetStyleKey& element, uint32_t key) {
    const AttributeEntry* entry = findAttribute(element, key);
    return entry ? entry->valueHash : 0;
}

bool AttributeSet::contains(const css::WidgetStyleKey& element, uint32_t key) {
    // Tests for the entry itself, so an attribute set to an empty text still counts as present.
    return findAttribute(element, key) != nullptr;
}

void AttributeSet::release(css::WidgetStyleKey& element) {
    if (element.attributeHandle == css::WidgetStyleKey::kNoAttributes) return;
    AttributePool& p = attributePool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.tables.release(element.attributeHandle); // destroys the entries and their texts
    // With the handle reset, a second release returns early and a later set allocates a fresh
    // table.
    element.attributeHandle = css::WidgetStyleKey::kNoAttributes;
}

uint32_t AttributeSet::liveCount() {
    AttributePool& p = attributePool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.tables.count();
}

} // namespace qz
