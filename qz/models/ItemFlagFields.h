// The fields kept in an item flags word, as item readers and item property tables see them: plain bits set
// or cleared, and the check kind coded in bits 0x8 and 0x10 (none: neither, check mark: 0x8, radio: both).
#pragma once

#include "qz/models/ItemSource.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>

namespace qz {

inline void setItemFlag(uint32_t& flags, uint32_t bit, bool on) {
    flags = on ? flags | bit : flags & ~bit;
}

inline ItemCheckKind checkKindOfFlags(uint32_t flags) {
    if ((flags & ItemFlags::kCheckKindMask) == ItemFlags::kCheckKind2) return ItemCheckKind::Radio;
    return (flags & ItemFlags::kCheckKind1) ? ItemCheckKind::Checkmark : ItemCheckKind::None;
}

// Any kind other than check mark and radio clears both bits.
inline uint32_t flagsWithCheckKind(uint32_t flags, ItemCheckKind kind) {
    flags &= ~ItemFlags::kCheckKindMask;
    if (kind == ItemCheckKind::Checkmark) return flags | ItemFlags::kCheckKind1;
    if (kind == ItemCheckKind::Radio) return flags | ItemFlags::kCheckKind2;
    return flags;
}

} // namespace qz
