// qz::shortcutToText and qz::keyName: the words a menu shows for a keyboard shortcut, as text ("Ctrl",
// "PgUp") or as symbols ("⌃", "⇞").
#pragma once

#include "jx/ImmutableString.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>

namespace qz {

// A shortcut packs the key code in its low 32 bits and the modifier bits (1 ctrl, 2 shift, 4 alt, 8 super)
// in the byte above.
inline constexpr uint64_t packShortcut(uint32_t keyCode, uint32_t modifiers) noexcept {
    return uint64_t(keyCode) | (uint64_t(modifiers & 0xFF) << 32);
}

// The word of one key; empty for a key without one (and for Insert as a symbol).
jx::ImmutableString keyName(uint32_t keyCode, bool symbols);

// Appends the modifier words (ctrl, alt, shift, super, whatever their bit order) and then the key's word;
// a key code of 0 appends nothing.
void shortcutToText(uint64_t shortcut, llvm::SmallVectorImpl<jx::ImmutableString>& out, bool symbols);

} // namespace qz
