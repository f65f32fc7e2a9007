// qz::WindowRegistry: the kinds of tool window an application offers, each with its factory, its flags and
// its instance limit, found by the 32-bit id hash of its id text through a small open-addressing table.
#pragma once

#include "jx/Function.h"
#include "jx/ImmutableString.h"

#include <cstdint>
#include <string_view>
#include <vector>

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
    static constexpr uint8_t HideOnClose = 0x2;     // closing hides; the next show brings the same window back

    using Factory = jx::Function<QZWindow*()>;

    struct Entry {
        jx::ImmutableString idText;
        Factory factory;  // may be empty or answer null
        uint8_t flags = 0;
        int32_t maxInstances = 0; // 0: no limit
        uint32_t id = 0;          // hash of idText
    };

    // Registers a kind under the hash of idText; kNoEntry when the 64 entries are taken, the text is empty
    // or its id is registered already.
    Handle add(std::string_view idText, Factory factory, uint8_t flags, int32_t maxInstances);

    // kNoEntry when no entry has the id.
    Handle find(uint32_t id) const noexcept;
    // The registered text of the id, else a remembered one, else empty.
    jx::ImmutableString idText(uint32_t id) const;
    // Keeps the text of an id no entry knows (met in a layout file) so that it is written back unchanged;
    // the first text of an id stays.
    void rememberIdText(const jx::ImmutableString& text, uint32_t id);

    // Null for kNoEntry and for handles past the registered ones.
    const Entry* entry(Handle h) const noexcept { return h < count ? &entries[h] : nullptr; }
    Entry* entry(Handle h) noexcept { return h < count ? &entries[h] : nullptr; }
    int32_t entryCount() const noexcept { return count; }
    uint16_t getIdCount() const noexcept { return idCount; }

    // The id table's slot that holds the id, -1 when none does (the probe order made visible).
    int32_t slotOf(uint32_t id) const noexcept;

    // The first slot a lookup of the id probes.
    static uint32_t startSlot(uint32_t id) noexcept {
        const uint32_t mixed = id * 0x85EBCA77u;
        const uint32_t rotated = (mixed << 13) | (mixed >> 19);
        return (rotated * 0x9E3779B1u) % kIndexSlots;
    }

private:
    struct Slot {
        uint32_t key = 0;
        Handle handle = kNoEntry;
    };
    struct RememberedText {
        jx::ImmutableString text;
        uint32_t id = 0;
    };

    Entry entries[kMaxEntries];
    int32_t count = 0;
    Slot idIndex[kIndexSlots];
    uint16_t idCount = 0;
    std::vector<RememberedText> rememberedIdTexts;
};

} // namespace qz
