// Compiling the subtables of one "calt" lookup into paths of the glyph automaton. Each rule becomes a
// forward chain over its input and then its lookahead glyphs, with a backward chain over its backtrack
// glyphs hanging off the last forward node, whose accept carries the rule's result. Substitutions come
// from the single-substitution lookups that a chaining rule's SubstLookupRecords name; nested lookups of
// other types, and a second substitution at one position, contribute nothing.
#pragma once

#include "qz/text/GlyphAutomaton.h"
#include "qz/text/GsubReader.h"

#include <cstdint>
#include <vector>

namespace qz {

// One glyph (end == first + 1) or the glyphs first .. end - 1. Items made from a Coverage carry the
// coverage index of `first`.
struct GlyphItem {
    uint16_t first = 0;
    uint32_t end = 0;
    int32_t coverageIndex = -1;

    bool single() const { return end == uint32_t(first) + 1; }
};

// Each returns the root state of the subtable; `priority` is the subtable's number among the lookup's
// subtables of its kind. Compiling stops taking coverage items once the automaton is full.
// Formats 1 and 2 compile every rule from a root of its own and answer those roots merged into one state.
int32_t compileChainContext1(const ChainContextFormat1& sub, const std::vector<GsubLookup>& lookups,
                             int32_t priority, GlyphAutomaton& automaton);
int32_t compileChainContext2(const ChainContextFormat2& sub, const std::vector<GsubLookup>& lookups,
                             int32_t priority, GlyphAutomaton& automaton);
int32_t compileChainContext3(const ChainContextFormat3& sub, const std::vector<GsubLookup>& lookups,
                             int32_t priority, GlyphAutomaton& automaton);
int32_t compileReverseChain(const ReverseChainSubst& sub, int32_t priority, GlyphAutomaton& automaton);

// The glyph items of a Coverage: its glyphs, or per RangeRecord a glyph or a range (a range that ends at
// 0xFFFF becomes the range up to 0xFFFF plus the glyph 0xFFFF).
std::vector<GlyphItem> coverageItems(const Coverage& coverage);
// The glyph items of the ranges of `classDef` whose class is `value`, converted alike.
std::vector<GlyphItem> classItems(const ClassDef& classDef, uint16_t value);

struct ClassedItem {
    GlyphItem item;
    int32_t cls = -1; // -1: no range lists these glyphs
};
// Cuts an item into maximal runs of one class (or of no class). A ClassDef without ranges gives the item
// back without a class.
std::vector<ClassedItem> splitByClass(const ClassDef& classDef, const GlyphItem& item);

} // namespace qz
