// A face's compiled "calt" table: a read-only automaton in flat arrays, written once by the builder on a
// worker thread, plus scratch buffers that applyLigatures reuses from call to call on the application
// thread. Applying it maps UTF-8 text to glyphs, runs the lookups in LookupList order and reports the
// byte ranges in which a rule applied; the substituted glyphs stay in `glyphs` until the next call.
#pragma once

#include <llvm/ADT/SmallVector.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

struct LigatureNode {
    int32_t rule = -1;           // index into rules, -1 for none
    uint32_t forwardFirst = 0;   // children one glyph to the right: edges[forwardFirst, +forwardCount)
    uint32_t backtrackFirst = 0; // children one glyph left of the match start
    uint16_t forwardCount = 0;
    uint16_t backtrackCount = 0;
};

// Child slices are sorted ascending by glyph, each glyph at most once.
struct LigatureEdge {
    uint16_t glyph = 0;
    uint32_t node = 0;
};

// Lower priority wins, then lower ruleOrdinal.
struct LigatureRule {
    int32_t matchLength = 0; // input glyphs
    int32_t priority = 0;
    int32_t ruleOrdinal = 0;
    int32_t spanStart = 0; // minus the backtrack length
    int32_t spanEnd = 0;   // input plus lookahead length
    uint32_t outputFirst = 0;
    uint32_t outputCount = 0;
};

// One compiled "calt" lookup, in ascending LookupList order.
struct LigatureLookup {
    uint32_t rootFirst = 0;
    uint16_t rootCount = 0;
    uint8_t forward = 0; // 1 chaining contextual, 0 reverse chaining
};

struct LigatureGlyphEntry {
    uint16_t count = 0;
    uint32_t first = 0; // into glyphLookups
};

// The positions a pending lookup walks, and the row of `positionMarks` that flags the positions whose
// glyph starts it (-1: no row, every position of the range is tried).
struct LigatureRange {
    int32_t first = -1;
    int32_t end = -1;
    int32_t markRow = -1;
};

// A range of text, in byte offsets [start, end).
struct LigatureSpan {
    int32_t start = 0;
    int32_t end = 0;

    bool operator==(const LigatureSpan&) const = default;
};

inline constexpr uint16_t kNoSubstitute = 0xFFFF;

struct LigatureTable {
    // Compiled members (written by the builder only).
    std::vector<LigatureNode> nodes;
    std::vector<LigatureEdge> edges;
    std::vector<LigatureRule> rules;
    std::vector<uint16_t> outputs; // one per input glyph of a rule; kNoSubstitute leaves the glyph
    std::vector<LigatureLookup> lookups;
    std::vector<uint32_t> glyphLookups;
    std::vector<LigatureGlyphEntry> glyphIndex; // one entry per glyph from minGlyph on
    uint16_t minGlyph = 0;

    // Scratch of applyLigatures (application thread). `glyphs` holds the glyphs of the last run after the
    // lookups rewrote them; lookupRanges are all {-1, -1} and pending is empty between calls.
    llvm::SmallVector<uint16_t, 128> glyphs;
    llvm::SmallVector<uint32_t, 129> clusters;
    std::vector<LigatureRange> lookupRanges;
    llvm::SmallVector<uint32_t, 16> pending;
    llvm::SmallVector<uint64_t, 32> positionMarks; // one bit row per pending lookup
    std::array<int32_t, 128> asciiGlyphs{};
    bool asciiReady = false;

    // Usable when it has lookups.
    bool usable() const { return !lookups.empty(); }
    // Back to the state the builder starts from: everything empty, the ASCII cache zeroed.
    void reset();
};

// The glyph of a code point. A glyph that comes from a fallback font is no glyph of this table's font and
// must be answered as 0.
using LigatureGlyphOf = uint16_t (*)(void* context, uint32_t codePoint);

// Clears `spans`, then fills it with the byte ranges of `text` where a rule applied, sorted and not
// overlapping, each covering the rule's backtrack, input and lookahead glyphs. Allocates nothing for runs
// of up to 128 glyphs once the table's scratch exists.
void applyLigatures(LigatureTable& table, std::string_view text, LigatureGlyphOf glyphOf, void* context,
                    std::vector<LigatureSpan>& spans);

} // namespace qz
