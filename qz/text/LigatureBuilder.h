// Building a face's ligature table from its "GSUB" bytes: read the table, compile every subtable of every
// "calt" lookup into one glyph automaton, merge each lookup's subtables into one root, index which glyphs
// start which lookup, and emit the automaton into the table's flat arrays. Runs on a worker thread of the
// task pool; it touches nothing but its arguments, and everything but the table is released on return.
#pragma once

#include "qz/text/GlyphAutomaton.h"
#include "qz/text/LigatureTable.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace qz {

// Glyphs taken from range edges into the first-glyph index, for a whole build.
inline constexpr uint64_t kRangeGlyphBudget = 1048577;
// Table edges beyond which ranges are no longer expanded.
inline constexpr uint64_t kTableEdgeLimit = 1048576;

// Fills `table` (first reset to its empty state) from the GSUB table `bytes`. A non-zero byte at `cancel`
// (optional) stops the build between lookups and leaves the table without lookups. The table comes back
// without lookups, too, when the font has no usable "calt" lookup.
LigatureTable& buildLigatureTable(LigatureTable& table, const uint8_t* bytes, uint64_t length,
                                  const std::atomic<uint8_t>* cancel = nullptr);

// One compiled lookup before emission.
struct LigatureLookupEntry {
    int32_t root = -1;
    uint8_t forward = 0;
};

// (glyph, lookup entry) pairs: the glyphs that can start each lookup, entries ascending per glyph.
using FirstGlyphMap = std::vector<std::pair<uint16_t, uint32_t>>;

// Emits the lookups' roots and everything they reach, each automaton node once, and the glyph index.
void emitTable(LigatureTable& table, const std::vector<LigatureLookupEntry>& entries,
               GlyphAutomaton& automaton, FirstGlyphMap firstGlyphs);

} // namespace qz
