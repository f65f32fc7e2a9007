// qz::WindowRegistry: the kinds of tool window an application offers, each with its factory, its flags and
// its instance limit, found by the 32-bit id hash of its id text through a small open-addressing table.
#pragma once

#include "jx/Function.h"
#include "jx/ImmutableString.h"

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

class QZWindow;

// Application thread only.
class WindowRegistry {
public:
    using Handle = uint16_t;
    static constexpr Handle kNoEntry = 0xFFFF;
    static constexpr int32_t kMaxEntries = 64;
    static constexpr uint32_t kIndexSlots = 96;

    // Entry flags.
    static constexpr uint8_t ExcludeFromSets = 0x1; // capture does not record windows of the kind
    static constexpr uint8_t HideOnClose = 0x2; // closing hides; the next show brings the same window back

    using Factory = jx::Function<QZWindow*()>;

    struct Entry {
        jx::ImmutableString idText;
        Factory factory; // may be empty or answer null
        uint8_t flags = 0;
        int32_t maxInstances = 0; // 0: no limit
        uint32_t id = 0;          // hash of idText
    };

    WindowRegistry();

    // Registers a kind under the hash of idText; kNoEntry when the 64 entries are taken, the text is empty
    // or its id is registered already.
    Handle add(std::string_view idText, Factory factory, uint8_t flags, int32_t maxInstances);

    // kNoEntry when no entry has the id. Inline: capture and matching look ids up in their inner loops.
    Handle find(uint32_t id) const noexcept {
        // Most registered ids answer from the direct-mapped cache; the others, and absent ids, probe the
        // table.
        const CachedId& cached = idCache[id & (kCacheSlots - 1)];
        if (cached.key == id && cached.handle != kNoEntry) return cached.handle;
        const uint32_t start = startSlot(id);
#if defined(__SSE2__)
        // The first eight slots of the probe at once: the first that holds the id or is empty answers.
        // Slots are never emptied again, so an empty one ends the probe as "absent" (its handle).
        const __m128i key = _mm_set1_epi32(int32_t(id));
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slotKeys + start));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slotKeys + start + 4));
        const __m128i same = _mm_packs_epi32(_mm_cmpeq_epi32(low, key), _mm_cmpeq_epi32(high, key));
        const __m128i handles = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slotHandles + start));
        const __m128i empty = _mm_cmpeq_epi16(handles, _mm_set1_epi16(-1));
        const uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_or_si128(same, empty)));
        if (hits) return slotHandles[start + (uint32_t(std::countr_zero(hits)) >> 1)];
        return probeFrom(id, start, kMirrorSlots);
#else
        return probeFrom(id, start, 0);
#endif
    }

    // The registered text of the id, else a remembered one, else empty.
    jx::ImmutableString idText(uint32_t id) const;
    // Keeps the text of an id no entry knows (met in a layout file) so that it is written back unchanged;
    // the first text of an id stays.
    void rememberIdText(const jx::ImmutableString& text, uint32_t id);

    // Null for kNoEntry and for handles past the registered ones.
    const Entry* entry(Handle h) const noexcept {
        return h < count ? &entries[h] : nullptr;
    }
    Entry* entry(Handle h) noexcept {
        return h < count ? &entries[h] : nullptr;
    }
    int32_t entryCount() const noexcept {
        return count;
    }
    uint16_t getIdCount() const noexcept {
        return idCount;
    }

    // The id table's slot that holds the id, -1 when none does (the probe order made visible).
    int32_t slotOf(uint32_t id) const noexcept;

    // The first slot a lookup of the id probes.
    static uint32_t startSlot(uint32_t id) noexcept {
        const uint32_t mixed = id * 0x85EBCA77u;
        const uint32_t rotated = (mixed << 13) | (mixed >> 19);
        return (rotated * 0x9E3779B1u) % kIndexSlots;
    }

private:
    // Slots past the table mirror its first ones, so that a probe reads eight slots without wrapping.
    static constexpr uint32_t kMirrorSlots = 8;

    // The probe from its `skipped`-th slot on, one slot at a time.
    Handle probeFrom(uint32_t id, uint32_t start, uint32_t skipped) const noexcept {
        uint32_t slot = (start + skipped) % kIndexSlots;
        for (uint32_t probes = skipped; probes < kIndexSlots; ++probes) {
            if (slotKeys[slot] == id || slotHandles[slot] == kNoEntry) return slotHandles[slot];
            slot = slot + 1 == kIndexSlots ? 0 : slot + 1;
        }
        return kNoEntry;
    }
    void setSlot(uint32_t slot, uint32_t key, Handle handle) noexcept;

    // A copy of table entries indexed by the id's low bits, the first registered id of each index.
    static constexpr uint32_t kCacheSlots = 256;
    struct CachedId {
        uint32_t key = 0;
        Handle handle = kNoEntry;
    };

    struct RememberedText {
        jx::ImmutableString text;
        uint32_t id = 0;
    };

    Entry entries[kMaxEntries];
    int32_t count = 0;
    // The id table: slot i holds {slotKeys[i], slotHandles[i]}; a handle of kNoEntry marks it empty.
    alignas(16) uint32_t slotKeys[kIndexSlots + kMirrorSlots] = {};
    alignas(16) Handle slotHandles[kIndexSlots + kMirrorSlots];
    CachedId idCache[kCacheSlots];
    uint16_t idCount = 0;
    std::vector<RememberedText> rememberedIdTexts;
};

} // namespace qz
